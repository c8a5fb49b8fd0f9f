// The shipped tables score on the scale the super score (a table's best in
// millions) and the wizard-score trophies (100, 1,000 and 5,000) assume:
// every element's award within its bounds, and a game of the scripted
// player, who plunges, flips and sometimes misses, in the millions (on
// Harbour Night its first ball: its plunger lane has kept later balls).
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "qcontent/TableRun.h"
#include "table/PlayTable.h"

#include "DemoRunFiles.h"
#include "FlipperPlayer.h"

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

// The scripted player's presses as the run's key script.
void give(QContent::TableRun& run, std::vector<FlipperPlay::Press> const& presses)
{
    std::string script;
    for (FlipperPlay::Press const& p : presses) {
        char const* key = p.key == FlipperPlay::Key::Enter ? "enter" : p.key == FlipperPlay::Key::Left ? "lshift" : "rshift";
        script += "1 down " + std::string(key) + "\n" + std::to_string(1 + p.frames) + " up " + key + "\n";
    }
    std::string why;
    if (!script.empty()) {
        EXPECT_TRUE(run.queueKeys(script, why)) << why;
    }
}

// One whole game of the scripted player with that seed (or its first ball
// only): its final score (0 when it did not end within the limit).
u64 scriptedGame(char const* package, unsigned seed, bool firstBall, std::map<std::string, s64>* table = nullptr)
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
    FlipperPlay::Player player(seed);
    bool began = false;
    int firstBalls = 0;
    // Twelve minutes of play at most.
    for (int frame = 0; frame < 60 * 60 * 12; ++frame) {
        PlayTable& play = *run.playTable();
        // The last ball's end is the game's end for its score: nothing
        // scores after it (the initials entry the player does not answer).
        BallManager const* manager = run.table()->m_BallManager;
        bool const inGame = play.m_GameInProgress && !play.m_GameOver && !(manager && manager->m_EndingGame);
        began = began || inGame;
        if (inGame && !firstBalls)
            firstBalls = play.nBalls();
        // The first ball: until it is lost, or for a minute and a half.
        bool const firstOver = firstBall && firstBalls && (play.nBalls() != firstBalls || frame >= 90 * 60);
        if ((began && !inGame) || firstOver) {
            if (std::getenv("QE_TABLE_SCALE_SEEDS"))
                std::printf("%s seed %u: %llu after %d frames\n%s", package, seed,
                            static_cast<unsigned long long>(play.score()), frame, run.ledger().text().c_str());
            return play.score();
        }
        give(run, player.decide(*run.table(), inGame));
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

// QE_TABLE_SCALE_SEEDS=N prints N seeds' games of each table (calibration).
void calibrate(char const* package)
{
    char const* seeds = std::getenv("QE_TABLE_SCALE_SEEDS");
    for (int seed = 1; seeds && seed <= std::atoi(seeds); ++seed)
        std::printf("%s seed %d: %llu\n", package, seed, static_cast<unsigned long long>(scriptedGame(package, unsigned(seed), std::string(package) == "harbour.qep")));
}

TEST(TableScale, TheDemosAwardsAndAScriptedGameInTheMillions)
{
    calibrate("demo.qep");
    std::map<std::string, s64> found;
    u64 const score = scriptedGame("demo.qep", 1, false, &found);
    checkAwards(found, {
                           {"slingScore", 10000, 100000},
                           {"spinnerScore", 10000, 250000},
                           {"bumperScore", 50000, 500000},
                           {"targetScore", 250000, 2500000},
                           {"rampScore", 2500000, 25000000},
                           {"rampMultiballScore", 5000000, 50000000},
                           {"bankScore", 10000000, 100000000},
                       });
    // Wizard score 100 (the first trophy) with the demo alone: a public
    // super score of 100, a best of 100,000,000.
    EXPECT_GE(score, 100000000u) << "a newcomer's game";
    EXPECT_LE(score, 1000000000u) << "a newcomer's game";
}

TEST(TableScale, HarbourNightsAwardsAndAScriptedGameInTheMillions)
{
    calibrate("harbour.qep");
    std::map<std::string, s64> found;
    u64 const score = scriptedGame("harbour.qep", 1, true, &found);
    checkAwards(found, {
                           {"slingScore", 10000, 100000},
                           {"spinnerScore", 10000, 250000},
                           {"bumperScore", 50000, 500000},
                           {"inlaneScore", 50000, 500000},
                           {"dropScore", 250000, 2500000},
                           {"bankScore", 5000000, 50000000},
                           {"jackpotScore", 25000000, 250000000},
                       });
    // The first ball (or its first minute and a half).
    EXPECT_GE(score, 5000000u) << "a newcomer's first ball";
    EXPECT_LE(score, 200000000u) << "a newcomer's first ball";
}

} }  // namespace QE_TEST_FILE_SCOPE
