// The demo table played headless from key scripts on the package this build
// made: a whole three-ball game and the next one, the ball saver, the
// flippers, and runs that repeat exactly.
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DebugKeys.h"
#include "CTessel/RGX/TSTable.h"
#include "support/FreshProcess.h"
#include "support/TempFolder.h"
#include "qcontent/TableRun.h"
#include "shell/GameConfig.h"
#include "table/DebugKeyInput.h"
#include "table/Bodies.h"
#include "table/PlayTable.h"

#include "DemoRunFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using DemoRun::contentDir;
using DemoRun::keyScript;

struct Event {
    int frame = 0;
    std::string kind;
    std::string data;
};

std::vector<Event> parse(QContent::EventLog const& log)
{
    std::vector<Event> events;
    for (std::string const& line : log.lines()) {
        std::istringstream in(line);
        Event e;
        in >> e.frame >> e.kind;
        std::getline(in >> std::ws, e.data);
        events.push_back(e);
    }
    return events;
}

std::vector<Event> play(std::string const& keys, u32 seed, int frames, QContent::ScriptedGameResult* out = nullptr)
{
    QContent::ScriptedGame game;
    game.dataDir = contentDir();
    game.package = "demo.qep";
    game.keys = keyScript(keys);
    game.frames = frames;
    game.seed = seed;
    game.seeded = true;
    QContent::ScriptedGameResult result;
    std::string why;
    EXPECT_TRUE(QContent::runScriptedGame(game, result, why)) << why;
    if (out)
        *out = result;
    return parse(result.events);
}

// idle.keys presses Enter at these frames (after its start tap at 60).
bool isLaunchPress(int frame) { return frame >= 120 && (frame - 120) % 240 == 0; }

// Left alone, every ball drains: the start tap begins the game with 3
// balls, each of the three lost balls counts down, the game ends
// with the score its ledger holds (the shot ball scores on its way down),
// and 3 s later the table is back in attract, where the next
// launch press begins a new game. Nothing leaves the playfield.
TEST(DemoGame, AnIdleGameLosesThreeBallsEndsAndTheNextPressBeginsTheNext)
{
    QContent::ScriptedGameResult result;
    std::vector<Event> const events = play("idle.keys", 1, 3400, &result);
    ASSERT_FALSE(result.ledger.games().empty());
    std::string const endScore = std::to_string(result.ledger.games().front().sum());
    std::string why;
    EXPECT_TRUE(QContent::checkScoreLedger(result.ledger, why)) << why;
    std::vector<std::string> seen;
    int gameEnd = -1, nextBegin = -1, lost = 0;
    for (Event const& e : events) {
        EXPECT_NE(e.kind, "escaped") << e.frame;
        if (gameEnd < 0) {
            if (e.kind == "game_begin" || e.kind == "balls_left" || e.kind == "game_end")
                seen.push_back(e.kind + " " + e.data);
            if (e.kind == "game_begin") {
                EXPECT_EQ(e.frame, 60) << "the start tap";
            }
            lost += e.kind == "drain";
            if (e.kind == "game_end")
                gameEnd = e.frame;
        } else if (e.kind == "game_begin" && nextBegin < 0) {
            nextBegin = e.frame;
        } else if (nextBegin >= 0 && e.frame == nextBegin) {
            EXPECT_EQ(e.kind + " " + e.data, "balls_left 3");
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"game_begin ", "balls_left 3", "balls_left 2", "balls_left 1",
                                              "game_end " + endScore}));
    EXPECT_EQ(lost, 3);
    ASSERT_GT(gameEnd, 0);
    EXPECT_LT(gameEnd, 7200);
    // Back in attract 3 s after the end; the first press after that begins.
    ASSERT_GT(nextBegin, gameEnd + 180);
    EXPECT_TRUE(isLaunchPress(nextBegin)) << nextBegin;
    for (int f = gameEnd + 180 + 1; f < nextBegin; ++f)
        EXPECT_FALSE(isLaunchPress(f)) << "a press in attract at " << f << " began nothing";
}

// Other seeds: each game ends well before frame 7200 and no ball escapes.
TEST(DemoGame, IdleGamesOfOtherSeedsEndWithoutEscapes)
{
    for (u32 seed : {2u, 5u}) {
        std::vector<Event> const events = play("idle.keys", seed, 3000);
        int ends = 0;
        for (Event const& e : events) {
            EXPECT_NE(e.kind, "escaped") << seed << " at " << e.frame;
            ends += e.kind == "game_end";
        }
        EXPECT_EQ(ends, 1) << seed;
    }
}

// A frame-by-frame run of the demo on idle.keys.
struct DemoRun {
    DemoRun() : run(contentDir(), "demo.qep")
    {
        std::string why;
        started = run.start(keyScript("idle.keys"), 1, true, why);
        EXPECT_TRUE(started) << why;
    }
    // Steps until an event of that kind (false after `limit` frames).
    bool until(char const* kind, int limit) { return started && ::DemoRun::stepUntilEvent(run, kind, limit); }
    void steps(int n)
    {
        for (int i = 0; i < n && started; ++i)
            run.step();
    }
    // The events after the first `from` lines.
    std::vector<std::string> since(size_t from) const
    {
        std::vector<std::string> const& lines = run.events().lines();
        return std::vector<std::string>(lines.begin() + std::min(from, lines.size()), lines.end());
    }
    // Into the middle of the drain, rolling down.
    bool drainBall() { return run.placeBallAt(0, -0.0235f, 0.0f, 0.50f, 0.0f, 0.0f, 0.2f); }

    QContent::TableRun run;
    bool started = false;
};

bool hasKind(std::vector<std::string> const& lines, std::string const& kind)
{
    for (std::string const& line : lines)
        if (line.find(" " + kind) != std::string::npos)
            return true;
    return false;
}

// A ball drained 2 s after its launch is saved: moved to the lane and shot
// again without a key, the balls left unchanged. One drained 10 s after its
// launch (the saver runs 8 s) is lost.
TEST(DemoGame, TheSaverGivesBackABallDrainedEarlyButNotOneDrainedLate)
{
    DemoRun r;
    ASSERT_TRUE(r.until("launch", 400));
    r.steps(120);
    size_t const before = r.run.events().lines().size();
    ASSERT_TRUE(r.drainBall());
    ASSERT_TRUE(r.until("saved", 30));
    ASSERT_TRUE(r.until("launch", 60)) << "the saved ball is shot within a second";
    std::vector<std::string> const saved = r.since(before);
    EXPECT_FALSE(hasKind(saved, "balls_left")) << ::testing::PrintToString(saved);
    EXPECT_FALSE(hasKind(saved, "drain")) << ::testing::PrintToString(saved);

    // Kept on the playfield for 10 s, then drained.
    for (int i = 0; i < 20; ++i) {
        r.run.placeBallAt(0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        r.steps(30);
    }
    size_t const late = r.run.events().lines().size();
    ASSERT_TRUE(r.drainBall());
    r.steps(200);
    std::vector<std::string> const lost = r.since(late);
    EXPECT_TRUE(hasKind(lost, "drain")) << ::testing::PrintToString(lost);
    EXPECT_FALSE(hasKind(lost, "saved")) << ::testing::PrintToString(lost);
    EXPECT_TRUE(hasKind(lost, "balls_left 2")) << ::testing::PrintToString(lost);
}

// The plunger's launcher (the one the in-game GUI's touch plunger drives
// and shows its hint for) is on while a ball is in the lane and off once it
// has left; the operator menu resets the table, and Back on its top menu
// leaves it, the launcher on again for the ball back in the lane.
TEST(DemoGame, TheLauncherIsOnWhileABallIsInTheLaneAndBackLeavesTheOperatorMenu)
{
    DemoRun r;
    r.steps(100);
    ASSERT_TRUE(r.started && r.run.table());
    TSTable& table = *r.run.table();
    std::vector<TSControllerInterfaceBase*> launchers;
    for (TSTypeManager::Iterator it = table.GetIterator(TSStr("TSControllerInterfaceBase"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object))
            break;
        if (auto* launcher = dynamic_cast<TSControllerInterfaceBase*>(object); launcher && launcher->IsLauncher())
            launchers.push_back(launcher);
    }
    ASSERT_EQ(launchers.size(), 1u);
    TSControllerInterfaceBase& launcher = *launchers[0];
    EXPECT_TRUE(launcher.IsEnabled()) << "the ball waits in the lane in attract";
    ASSERT_TRUE(r.until("launch", 400));
    r.steps(60);
    EXPECT_FALSE(launcher.IsEnabled()) << "the ball has left the lane";

    table.OpenOperatorMenu();
    r.steps(30);
    ASSERT_TRUE(table.IsOperatorMenuActive());
    EXPECT_EQ(r.run.playTable()->operatorMenuMode(), 1);
    std::string why;
    ASSERT_TRUE(r.run.queueKeys("1 down escape\n3 up escape\n", why)) << why;
    r.steps(30);
    EXPECT_FALSE(table.IsOperatorMenuActive()) << "Back on the top menu leaves it";
    EXPECT_EQ(r.run.playTable()->operatorMenuMode(), 0);
    EXPECT_FALSE(r.run.playTable()->m_GameInProgress);
    r.steps(60);
    EXPECT_TRUE(launcher.IsEnabled()) << "the ball is back in the lane";
}

// The flippers are dead in attract; in a game a held key brings the bat to
// its up stop within 6 frames and back to rest within 12 of the release.
TEST(DemoGame, FlippersRiseAndFallOnTheirKeysOnlyInAGame)
{
    QContent::TableRun run(contentDir(), "demo.qep");
    std::string why;
    ASSERT_TRUE(run.start("20 down lshift\n20 down rshift\n50 up lshift\n50 up rshift\n"
                          "120 down enter\n180 up enter\n"
                          "300 down lshift\n330 up lshift\n400 down rshift\n430 up rshift\n",
                          1, true, why))
        << why;
    auto arm = [&](char const* space) -> Arm* {
        TSTable* t = run.table();
        for (int i = 0; t && i < t->GetObjectCount(); ++i)
            if (auto* a = dynamic_cast<TSArm*>(t->GetObject(unsigned(i))); a && a->m_Geometry == TSStr(space))
                return a->GetBody();
        return nullptr;
    };
    struct Watch {
        char const* space;
        int down, up;
        int raisedAt = -1, restedAt = -1;
        bool movedInAttract = false;
    } watches[] = {{"col_flipper_L", 300, 330}, {"col_flipper_R", 400, 430}};
    while (run.frame() < 460) {
        run.step();
        for (Watch& w : watches) {
            Arm* body = arm(w.space);
            // The table comes in during the first frames.
            if (!body) {
                ASSERT_LT(run.frame(), 20) << w.space;
                continue;
            }
            if (run.frame() < 120 && body->m_Angle > 0.01f)
                w.movedInAttract = true;
            if (run.frame() >= w.down && w.raisedAt < 0 && body->m_Angle >= body->m_MaxAngle - 0.01f)
                w.raisedAt = run.frame();
            if (run.frame() >= w.up && w.restedAt < 0 && body->m_Angle <= 0.01f)
                w.restedAt = run.frame();
        }
    }
    for (Watch const& w : watches) {
        EXPECT_FALSE(w.movedInAttract) << w.space;
        EXPECT_GE(w.raisedAt, w.down) << w.space;
        EXPECT_LE(w.raisedAt, w.down + 6) << w.space;
        EXPECT_GE(w.restedAt, w.up) << w.space;
        EXPECT_LE(w.restedAt, w.up + 12) << w.space;
    }
}

// The debug keys as the program's --keys gives them, only while the game
// configuration turns the debug tools on: the table's own sequence
// "LRBYUD" (left, right, Back, Y, up, down: on the keyboard left, right,
// Escape, Space, up, down) asks the launcher for a launch that waits for
// the player, and a digit presses the debug key of that name once however
// long it is held.
TEST(DemoGame, DebugKeysPressOnlyWithTheDebugToolsOn)
{
    struct Probe : DebugKeysBase {
        int presses = 0;
        void Press() override { ++presses; }
    } seven;
    // The game configuration is the process's: the tools go off whatever
    // the test's end.
    struct ToolsOff {
        ~ToolsOff() { gGameConfig.Set(DebugKeyInput::kDebugToolsKey, "0"); }
    } const toolsOff;
    QContent::TableRun run(contentDir(), "demo.qep");
    std::string why;
    ASSERT_TRUE(run.start("", 1, true, why)) << why;
    for (int i = 0; i < 120; ++i)
        run.step();
    TSTable& table = *run.table();
    LauncherBase* launcher = table.m_BallManager->GetLauncher();
    ASSERT_NE(launcher, nullptr);
    ASSERT_EQ(launcher->m_LaunchRequests, 0) << "the ball waits in the lane in attract";
    table.CreateDebugKey(&seven, TSStr("7"));
    char const* const keys = "1 down left\n2 up left\n3 down right\n4 up right\n5 down escape\n6 up escape\n"
                             "7 down space\n8 up space\n9 down up\n10 up up\n11 down down\n12 up down\n"
                             "13 down 7\n20 up 7\n";
    for (char const* tools : {"0", "1"}) {
        gGameConfig.Set(DebugKeyInput::kDebugToolsKey, tools);
        ASSERT_TRUE(run.queueKeys(keys, why)) << why;
        for (int i = 0; i < 30; ++i)
            run.step();
        int const on = tools[0] - '0';
        EXPECT_EQ(launcher->m_LaunchRequests, on) << "DebugTools " << tools;
        EXPECT_FALSE(launcher->m_AutoLaunch) << "DebugTools " << tools;
        EXPECT_EQ(seven.presses, on) << "DebugTools " << tools;
    }
    EXPECT_FALSE(hasKind(run.events().lines(), "launch")) << "the launch waits for the plunger";
}

// Two runs of one script and seed, each in a process of its own, write the
// same events, the same sounds, the same display at frames 600 and 1800
// and the same stored table state at frame 1800.
TEST(DemoGame, RunsOfOneScriptAndSeedRepeatInSeparateProcesses)
{
    QeTest::TempFolder const scratch("demo_runs", QeTest::TempFolder::SharedWithFreshProcesses{});
    std::string const& folder = scratch.path();
    for (int i = 0; i < 2; ++i) {
        std::string const out = folder + "/demo_run" + std::to_string(i);
        QeTest::inFreshProcess([&] {
            QContent::ScriptedGame game;
            game.dataDir = contentDir();
            game.package = "demo.qep";
            game.keys = keyScript("flippers.keys");
            game.frames = 1800;
            game.stateFrame = 1800;
            game.displayFrames = {600, 1800};
            game.seed = 7;
            game.seeded = true;
            QContent::ScriptedGameResult result;
            std::string why;
            ASSERT_TRUE(QContent::runScriptedGame(game, result, why)) << why;
            EXPECT_FALSE(result.state.empty());
            std::ofstream(out + ".events") << result.events.text();
            std::ofstream(out + ".sounds") << result.sounds.text();
            ASSERT_EQ(result.displays.size(), 2u);
            std::ofstream display(out + ".display", std::ios::binary);
            for (QContent::DisplayCapture const& d : result.displays)
                display.write(reinterpret_cast<char const*>(d.dots.data()), std::streamsize(d.dots.size()));
            std::ofstream(out + ".state", std::ios::binary)
                .write(reinterpret_cast<char const*>(result.state.data()), std::streamsize(result.state.size()));
        });
    }
    auto read = [&](std::string const& name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::string const events = read("demo_run0.events");
    EXPECT_NE(events.find("game_begin"), std::string::npos) << events;
    EXPECT_EQ(events, read("demo_run1.events"));
    // The rolling ball's sound is asked for again while no voice holds it,
    // and which voices are free depends on how far the null output played
    // in real time: its lines are left out.
    auto withoutRolling = [&](std::string const& name) {
        std::istringstream in(read(name));
        std::string line, kept;
        while (std::getline(in, line))
            if (line.find("roll_LOOP") == std::string::npos)
                kept += line + "\n";
        return kept;
    };
    std::string const sounds = withoutRolling("demo_run0.sounds");
    EXPECT_NE(sounds.find("flipper_up"), std::string::npos) << sounds;
    EXPECT_EQ(sounds, withoutRolling("demo_run1.sounds"));
    std::string const display = read("demo_run0.display");
    EXPECT_EQ(display.size(), 2u * 128 * 32);
    EXPECT_NE(display.find('\x02'), std::string::npos) << "lit dots";
    EXPECT_TRUE(display == read("demo_run1.display")) << "the displays differ";
    std::string const state = read("demo_run0.state");
    EXPECT_FALSE(state.empty());
    EXPECT_TRUE(state == read("demo_run1.state")) << "the stored states differ";
}

} }  // namespace QE_TEST_FILE_SCOPE
