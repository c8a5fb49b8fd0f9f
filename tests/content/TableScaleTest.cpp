// The shipped tables score on the scale the super score (a table's best in
// millions) and the wizard-score trophies (100, 1,000 and 5,000) assume:
// every element's award within its bounds, and a whole game of the scripted
// player of ScriptedPlayer.h (a newcomer's reaction) within the bounds its
// games span over seeds. A game that does not end fails.
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "qcontent/TableRun.h"
#include "table/PlayTable.h"

#include "DemoRunFiles.h"
#include "ProgramTable.h"
#include "ScriptedPlayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using DemoRun::contentDir;

struct Bounds {
    char const* element;
    s64 low, high;
};

// Each element's award, by its logic object's name.
std::map<std::string, s64> awards(TSTable& table)
{
    std::map<std::string, s64> found;
    for (TSTypeManager::Iterator it = table.GetIterator(TSStr("Score"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object))
            break;
        std::string const name(object->GetName().view().data(), size_t(object->GetName().view().length()));
        found[name] = static_cast<Score const*>(object)->m_Score;
    }
    return found;
}

// The player's key events as the run's key script (each for the next step).
void give(QContent::TableRun& run, std::vector<ScriptedKeyEvent> const& events)
{
    std::string script;
    for (ScriptedKeyEvent const& e : events) {
        char const* key = e.key == ScriptedKey::Enter        ? "enter"
                          : e.key == ScriptedKey::LeftShift  ? "lshift"
                          : e.key == ScriptedKey::RightShift ? "rshift"
                                                             : "space";
        script += std::string("1 ") + (e.down ? "down " : "up ") + key + "\n";
    }
    std::string why;
    if (!script.empty()) {
        EXPECT_TRUE(run.queueKeys(script, why)) << why;
    }
}

// One whole game of the scripted player with that seed: its final score (0
// when it did not end within the limit).
u64 scriptedGame(char const* package, unsigned seed, std::map<std::string, s64>* table = nullptr)
{
    QContent::TableRun run(contentDir(), package);
    std::string why;
    EXPECT_TRUE(run.start("", seed, true, why)) << why;
    for (int i = 0; i < 600 && !(run.table() && run.table()->IsLoaded() && run.playTable()); ++i)
        run.step();
    if (!run.table() || !run.table()->IsLoaded())
        return 0;
    if (table)
        *table = awards(*run.table());
    ScriptedPlay::ScriptedPlayer player(seed, ScriptedPlay::ScriptedPlayer::kNewcomer);
    bool began = false;
    // Twelve minutes of play at most.
    for (int frame = 0; frame < 60 * 60 * 12; ++frame) {
        PlayTable& play = *run.playTable();
        // The last ball's end is the game's end for its score: nothing
        // scores after it (the initials entry the player does not answer).
        BallManager const* manager = run.table()->m_BallManager;
        bool const inGame = play.m_GameInProgress && !play.m_GameOver && !(manager && manager->m_EndingGame);
        began = began || inGame;
        if (began && !inGame) {
            if (std::getenv("QE_TABLE_SCALE_SEEDS"))
                std::printf("%s seed %u: %llu after %d frames, %d plunges\n%s", package, seed,
                            static_cast<unsigned long long>(play.score()), frame, player.plunges(),
                            run.ledger().text().c_str());
            return play.score();
        }
        give(run, player.act(run.frame() + 1, ProgramTable::view(*run.table())));
        run.step();
    }
    ADD_FAILURE() << package << " seed " << seed << ": the game did not end, score " << run.playTable()->score();
    return 0;
}

void checkAwards(std::map<std::string, s64> const& found, std::initializer_list<Bounds> bounds)
{
    for (Bounds const& b : bounds) {
        auto const at = found.find(b.element);
        ASSERT_NE(at, found.end()) << b.element;
        EXPECT_GE(at->second, b.low) << b.element;
        EXPECT_LE(at->second, b.high) << b.element;
    }
    // No element left out of the scale: every award is a thousand or more.
    for (auto const& [name, award] : found)
        EXPECT_GE(award, 1000) << name;
}

// QE_TABLE_SCALE_SEEDS=N prints N seeds' games of each table with their
// ledgers, for calibration, instead of the checks.
bool calibrated(char const* package)
{
    char const* seeds = std::getenv("QE_TABLE_SCALE_SEEDS");
    for (int seed = 1; seeds && seed <= std::atoi(seeds); ++seed)
        scriptedGame(package, unsigned(seed));
    return seeds != nullptr;
}

// The table's awards within their bounds and the scripted game of seed 1
// from `low` to `high`.
void checkScale(char const* package, std::initializer_list<Bounds> bounds, u64 low, u64 high)
{
    if (calibrated(package))
        return;
    std::map<std::string, s64> found;
    u64 const score = scriptedGame(package, 1, &found);
    checkAwards(found, bounds);
    EXPECT_GE(score, low) << "a newcomer's game";
    EXPECT_LE(score, high) << "a newcomer's game";
}

// The demo has few elements, so each is worth more than Harbour Night's
// like: its games land beside Harbour Night's. The game's bounds: seeds 1 to
// 12 of whole games scored 39,300,000 to 182,600,000 (half of them from
// 82,700,000 to 140,800,000).
TEST(TableScale, TheDemosAwardsAndAScriptedGameInTheMillions)
{
    checkScale("demo.qep",
               {
                   {"slingScore", 50000, 500000},
                   {"spinnerScore", 100000, 1000000},
                   {"bumperScore", 500000, 2500000},
                   {"targetScore", 2500000, 25000000},
                   {"rampScore", 25000000, 250000000},
                   {"rampMultiballScore", 50000000, 500000000},
                   {"bankScore", 100000000, 1000000000},
               },
               20000000u, 1000000000u);
}

// The game's bounds: seeds 1 to 12 of whole games scored 46,760,000 to
// 297,600,000 (half of them from 105,000,000 to 232,000,000).
TEST(TableScale, HarbourNightsAwardsAndAScriptedGameInTheMillions)
{
    checkScale("harbour.qep",
               {
                   {"slingScore", 10000, 100000},
                   {"spinnerScore", 10000, 250000},
                   {"bumperScore", 50000, 500000},
                   {"inlaneScore", 50000, 500000},
                   {"dropScore", 250000, 2500000},
                   {"bankScore", 5000000, 50000000},
                   {"jackpotScore", 25000000, 250000000},
               },
               20000000u, 1000000000u);
}

} }  // namespace QE_TEST_FILE_SCOPE
