// Whole games on both tables, from the menus to their result screens, as
// a player who only plunges, flips and now and then nudges plays them: the
// program's engine in this process (the program's installs, Qe::initialize,
// Qe::step, nothing drawn) on the build's packages, keys through the
// program's input stand-in, the seeded scripted player of ScriptedPlayer.h.
// Single games and hot-seat games of two on the demo and Harbour Night,
// one after the other on one booted engine. A game fails when it has not
// reached its result screen within its frame bound, when a ball is shot
// more than five times without leaving the plunger lane, or when the log
// has an ERROR line; each game prints its score, frames and plunges.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/InitAppObject.h"
#include "table/PlayTable.h"

#include "ProgramEngine.h"
#include "ProgramTable.h"
#include "ScriptedPlayer.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

struct Game {
    char const* table;  // "demo" or "harbour"
    int players;        // 1, or 2 in hot seat
    u32 seed;
    // The game's start by the program's keys first: Enter tapped starts
    // the game and serves the ball, which must lie still on the plunger
    // for two seconds once settled; Enter then held for a second must shoot it out of
    // the lane within two seconds of the release. The player goes on.
    bool opening = false;
};

// A player's game is over well within this many frames (a long one with
// multiball and both modes takes some 12,000).
constexpr int kFramesPerPlayer = 36000;
// Shots of one ball that may stay in the lane.
constexpr int kLaneShots = 5;
// The player reacts to a ball coming onto a flipper one frame in this
// many: quick enough for multiball now and then, slow enough that a game
// lasts a minute or two.
constexpr int kReaction = 40;

class Soak {
public:
    explicit Soak(std::string const& folder) : m_Press([this](ScriptedKey key) { return press(key); })
    {
        ProgramEngine::install(folder);
        ProgramEngine::start();
    }
    ~Soak() { ProgramEngine::stop(); }
    bool booted() const { return !InitAppObject::bootFailed(); }

    // One game from the collection back to it; false with `why` when it
    // failed.
    bool play(Game const& game, std::string& why)
    {
        ScriptedPlay::ScriptedPlayer player{game.seed, kReaction};
        int const start = m_Frame;
        int const limit = start + kFramesPerPlayer * game.players + 3000;
        enum class Step { Collection, TableScreen, Players, Opening, Playing, Result, Home } step = Step::Collection;
        int laneShots = 0, plunges = 0, tableFrames = 0;
        int begun = -1, released = -1, plungesSeen = 0;
        u64 scores[2] = {};
        std::string loaded;
        for (; m_Frame < limit; step_()) {
            std::string const shown = ProgramTable::shown();
            TSTable* t = ProgramTable::table();
            switch (step) {
            case Step::Collection:
                if (shown != "CollectionScreen")
                    break;
                // The collection keeps its focus: the demo's icon first,
                // Harbour Night's right of it.
                if (std::string(game.table) == "harbour" && !m_OnHarbour) {
                    m_OnHarbour = press(ScriptedKey::Right);
                    break;
                }
                if (press(ScriptedKey::Enter))
                    step = Step::TableScreen;
                break;
            case Step::TableScreen:
                // An Enter the collection took before it took keys.
                if (shown == "CollectionScreen" && m_Frame >= m_Busy + 60)
                    step = Step::Collection;
                if (shown == "TableScreen" &&
                    ProgramTable::choose(game.players == 1 ? "GUI_PLAY" : "GUI_HOTSEAT", m_Press))
                    step = game.players > 1 ? Step::Players : game.opening ? Step::Opening : Step::Playing;
                break;
            case Step::Players:
                if (shown == "HotSeatScreen" && ProgramTable::choose("GUI_HOTSEAT_2", m_Press))
                    step = Step::Playing;
                break;
            case Step::Opening: {
                if (!t)
                    break;
                ScriptedPlay::TableView const view = ProgramTable::view(*t);
                if (begun < 0) {
                    if (view.gameRunning)
                        begun = m_Frame;
                    else
                        press(ScriptedKey::Enter);
                    break;
                }
                // Served, the ball settles in a few frames.
                if (m_Frame < begun + 10)
                    break;
                if (m_Frame < begun + 130) {
                    if (!view.ballOnPlunger || !view.balls.empty()) {
                        why = "the start press did not leave the ball resting on the plunger (frame " +
                              std::to_string(m_Frame - begun) + " of the game)";
                        return false;
                    }
                    break;
                }
                if (released < 0) {
                    m_Keys.press(m_Frame + 1, ScriptedKey::Enter, 60);
                    m_Busy = m_Frame + 70;
                    released = m_Frame + 61;
                    ++plunges;
                    break;
                }
                if (!view.balls.empty()) {
                    step = Step::Playing;
                    break;
                }
                if (m_Frame > released + 120) {
                    why = "Enter held a second did not shoot the ball out of the lane";
                    return false;
                }
                break;
            }
            case Step::Playing: {
                if (shown == "ResultScreen" || shown == "HSResultScreen") {
                    step = Step::Result;
                    break;
                }
                if (!t)
                    break;
                if (loaded.empty()) {
                    loaded = ProgramTable::package(*t);
                    if (loaded != game.table) {
                        why = "the collection entered " + loaded;
                        return false;
                    }
                }
                ++tableFrames;
                ScriptedPlay::TableView const view = ProgramTable::view(*t);
                if (view.gameRunning) {
                    BallManager& balls = *t->m_BallManager;
                    for (int p = 0; p < game.players && p < 2; ++p)
                        scores[p] = balls.GetPlayerScore(unsigned(p));
                }
                // A ball out of the lane has left it.
                if (!view.balls.empty())
                    laneShots = 0;
                for (ScriptedKeyEvent const& e : player.act(m_Frame + 1, view))
                    m_Keys.give(e);
                if (player.plunges() != plungesSeen) {
                    plunges += player.plunges() - plungesSeen;
                    plungesSeen = player.plunges();
                    if (++laneShots > kLaneShots) {
                        why = "frame " + std::to_string(m_Frame - start) + ": the ball was shot " +
                              std::to_string(laneShots) + " times without leaving the plunger lane (the last hold " +
                              std::to_string(player.lastHold()) + " frames), score " + std::to_string(scores[0]);
                        return false;
                    }
                }
                break;
            }
            case Step::Result:
                // Home (the screen's Escape), again if a press came before
                // the screen took keys.
                if (m_Frame >= m_Busy + 50 && press(ScriptedKey::Escape))
                    step = Step::Home;
                break;
            case Step::Home:
                if (shown == "ResultScreen" || shown == "HSResultScreen")
                    step = Step::Result;
                if (shown == "CollectionScreen") {
                    std::string line = std::string(game.table) + " " + std::to_string(game.players) + " player" +
                                       (game.players > 1 ? "s" : "") + " seed " + std::to_string(game.seed) +
                                       ": score";
                    for (int p = 0; p < game.players; ++p)
                        line += " " + std::to_string(scores[p]);
                    line += ", " + std::to_string(tableFrames) + " frames, " +
                            std::to_string(plunges) + " plunges";
                    std::printf("%s\n", line.c_str());
                    std::fflush(stdout);
                    return true;
                }
                break;
            }
        }
        why = "no result screen within " + std::to_string(limit - start) + " frames (step " +
              std::to_string(int(step)) + " on \"" + ProgramTable::shown() + "\", " + std::to_string(tableFrames) +
              " on the table, " + std::to_string(plunges) + " plunges, score " + std::to_string(scores[0]) + ")";
        return false;
    }

private:
    // The keys of the menus' steps: one press, two frames, then a pause.
    bool press(ScriptedKey key)
    {
        if (m_Frame < m_Busy)
            return false;
        m_Keys.press(m_Frame + 1, key, 2);
        m_Busy = m_Frame + 12;
        return true;
    }
    void step_() { m_Keys.step(++m_Frame); }

    int m_Frame = 0;
    int m_Busy = 0;
    bool m_OnHarbour = false;
    ProgramEngine::Keys m_Keys;
    std::function<bool(ScriptedKey)> m_Press;
};

// Six single games and two hot-seat games of two on each table, each seed
// a game of its own: every one ends on its result screen, no ball sticks
// in the plunger lane, nothing is logged as an error; each table's first
// game starts with the start press's check (Game::opening).
TEST(Soak, GamesOnBothTablesStartOnThePlungerAndReachTheirResultScreens)
{
    QeTest::inFreshProcess([] {
        std::string const folder = ::testing::TempDir() + "/soak";
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder + "/docs");
        std::vector<Game> games;
        for (char const* table : {"demo", "harbour"}) {
            for (u32 seed = 1; seed <= 6; ++seed)
                games.push_back({table, 1, seed, seed == 1});
            for (u32 seed = 7; seed <= 8; ++seed)
                games.push_back({table, 2, seed});
        }
        ProgramTable::Errors log;
        {
            Soak soak(folder);
            ASSERT_TRUE(soak.booted());
            for (Game const& game : games) {
                std::string why;
                bool const ended = soak.play(game, why);
                ASSERT_TRUE(ended) << game.table << ", " << game.players << " player(s), seed " << game.seed << ": "
                                   << why;
            }
        }
        for (std::string const& line : log.lines)
            ADD_FAILURE() << "an error: " << line;
        std::filesystem::remove_all(folder, ignored);
    });
}

} }  // namespace QE_TEST_FILE_SCOPE
