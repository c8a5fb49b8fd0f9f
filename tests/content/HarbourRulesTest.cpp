// Harbour Night's rules played headless on the package this build made:
// every element's award and lamps, the extra ball, the two modes under the
// task manager, the lock, three-ball multiball with its jackpot, what the
// display, the announcer, the camera and the music do meanwhile, a stored
// state taken in a mode during multiball, and tilt; every point of the
// score checked against the score ledger.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSCommonObjects2/Delayers.h"
#include "CTessel/Common/TSCommonObjects3/Tasks.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/BallManagerConstraints.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/Diverter/Diverter.h"
#include "CTessel/RGX/DotMatrix/MsgBase.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/PointMagnet.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixPalette.h"
#include "physics/Ball.h"
#include "qcontent/TableRun.h"
#include "support/FreshProcess.h"
#include "support/TempFolder.h"
#include "table/PlayTable.h"

#include "DemoRunFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using DemoRun::contentDir;
using DemoRun::dataDir;
using DemoRun::keyScript;

// Where the harness puts balls: the middle of the drain, the open
// playfield above the slingshots, the middle drop target's face.
struct At {
    float x, y, z;
};
At const kDrain{-0.0235f, 0.0f, 0.50f};
At const kMiddle{-0.03f, 0.0f, 0.12f};
At const kDrop2{-0.14f, 0.0f, -0.08f};

// A Harbour Night game (or the game of another package's table) started
// with the first launch press of the script, which only serves the ball;
// by default the next press shoots it at its release (frame 180).
struct HarbourGame {
    explicit HarbourGame(std::string const& keys = "60 down enter\n63 up enter\n120 down enter\n180 up enter\n",
                         int gameType = 0,
                         char const* package = "harbour.qep")
        : run(contentDir(), package)
    {
        std::string why;
        run.setGameType(gameType);
        // The shots of the package's own layout (its folder is the package's name).
        std::string const folder = std::string(package).substr(0, std::string(package).find('.'));
        started = run.start(keys, 1, true, why) &&
                  run.readShots(dataDir() + "/tables/" + folder + "/layout.cfg", why);
        EXPECT_TRUE(started) << why;
    }
    TSTable& table() { return *run.table(); }
    PlayTable& play() { return *run.playTable(); }
    u64 score() { return play().score(); }
    int ballsLeft() { return play().nBalls(); }
    Physics::Ball& ball(int i) { return *table().m_Balls[i]->m_Ball; }
    int inPlay() { return std::popcount(table().m_BallsInPlay); }
    void steps(int n)
    {
        for (int i = 0; i < n && started; ++i)
            run.step();
    }
    void put(int ball, At at, float vx = 0.0f, float vz = 0.0f)
    {
        EXPECT_TRUE(run.placeBallAt(ball, at.x, at.y, at.z, vx, 0.0f, vz));
    }
    // Holds the ball on the open playfield for `frames`, away from every
    // element.
    void hold(int frames, int ball = 0)
    {
        for (int i = 0; i < frames; i += 20) {
            put(ball, kMiddle);
            steps(20);
        }
    }
    // Into the game with ball 0 launched, past the saver, held on the
    // playfield.
    void launched()
    {
        steps(200);
        ASSERT_TRUE(play().m_GameInProgress);
        hold(520);
    }
    // A layout shot replayed, `frames` frames to run its course, then the
    // ball held again.
    void shot(char const* name, int frames = 90)
    {
        ASSERT_TRUE(run.injectShot(name)) << name;
        // Caught above the flippers: the harness keeps the ball in play.
        for (int f = 0; f < frames && ball(0).m_Position.z < 0.36f; ++f)
            steps(1);
        hold(40);
    }
    // A ball drained and the frames for the drain to count, the other balls
    // in play held on the open playfield meanwhile.
    void drain(int drained, int frames = 200)
    {
        put(drained, kDrain, 0.0f, 0.2f);
        for (int f = 0; f < frames; f += 10) {
            for (int i = 0; i < 3; ++i)
                if (i != drained && (table().m_BallsInPlay & (1u << i)) && ball(i).m_Active)
                    put(i, At{kMiddle.x + 0.06f * float(i - 1), 0.0f, kMiddle.z});
            steps(10);
        }
    }
    // Runs `frames` frames with the spare balls held on the open playfield
    // (beside ball 0's place), ball 0 left to its shot.
    void spares(int frames)
    {
        for (int i = 0; i < frames; i += 5) {
            put(1, At{kMiddle.x + 0.06f, 0.0f, kMiddle.z});
            put(2, At{kMiddle.x - 0.06f, 0.0f, kMiddle.z});
            steps(5);
        }
    }
    // Two balls locked and the third into the lock lane: the post drops and
    // all three balls roll into play, then are held on the playfield.
    void multiball()
    {
        for (int lock = 1; lock <= 3; ++lock) {
            SCOPED_TRACE(lock);
            ASSERT_TRUE(run.injectShot("lock_hold"));
            for (int f = 0; f < 120 && number("lockCount") < lock; ++f)
                steps(1);
            ASSERT_EQ(number("lockCount"), lock);
            if (lock == 3) {
                // Its news is the multiball's alone, in this frame and on,
                // under its movie.
                for (int f = 0; f < 3; ++f) {
                    showsOnly("txtMultiball");
                    EXPECT_TRUE(plays("animMultiball"));
                    steps(1);
                }
                break;
            }
            steps(5);
            Physics::Ball const& held = ball(lock);
            EXPECT_NEAR(held.m_Position.x, -0.2345f, 0.002f);
            EXPECT_NEAR(held.m_Position.z, lock == 1 ? -0.2835f : -0.3105f, 0.002f);
            EXPECT_FALSE(held.m_Active);
            EXPECT_EQ(lamp(lock == 1 ? "lamp_lock_1" : "lamp_lock_2"), 1.0f);
            EXPECT_EQ(inPlay(), 1);
            hold(120);
        }
        steps(150);  // the post down, the locked balls released in turn
        ASSERT_EQ(inPlay(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(ball(i).m_Active) << "ball " << i;
            EXPECT_GT(ball(i).m_Position.z, -0.25f) << "ball " << i << " rolled out of the lock lane";
        }
        EXPECT_EQ(number("mbBalls"), 3);
        for (int i = 0; i < 60; i += 20) {
            put(0, kMiddle);
            spares(20);
        }
    }
    // The message channel holds one message, of that template, and the
    // display's message line (below the movies' 22 rows) is lit only
    // where it lies (its glyphs' outline one dot out).
    void showsOnly(char const* key)
    {
        auto* channel = object<DMInterface>("msgCh");
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->m_Messages.count, 1);
        MsgBase const& shown = *channel->m_Messages[0];
        EXPECT_TRUE(shown.m_Key == key) << std::string(shown.m_Key.view().data(), size_t(shown.m_Key.view().length()));
        QContent::DisplayCapture display;
        ASSERT_TRUE(run.captureDisplay(display));
        int inside = 0, outside = 0;
        for (int y = 22; y < 32; ++y)
            for (int x = 0; x < 128; ++x)
                if (display.at(x, y))
                    ++(x < shown.m_PosX - 1.0f || x > shown.m_PosX + shown.m_Width ? outside : inside);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0) << "dots of another message";
    }
    // The movie plays on the message channel now.
    bool plays(char const* movie)
    {
        auto* channel = object<DMInterface>("msgCh");
        auto* anim = object<DotmatrixAnimation>(movie);
        for (int i = 0; channel && anim && i < channel->m_Anims.count; ++i)
            if (channel->m_Anims[i] == anim)
                return true;
        return false;
    }
    // An audit's count since its last reset.
    s64 audit(char const* booking)
    {
        auto* b = object<BookingINT>(booking);
        return b ? s64(b->Get().m_Actual.AsInt()) : -1;
    }
    // A ball put on the buoy's mooring: how often the buoy caught it (and
    // scored); a caught one swings on the chain (at most 5 cm from its
    // centre) and goes free after 2 s.
    s64 buoyCatches(TSPendulumBallConstraint* buoy)
    {
        s64 const before = count("buoyScore");
        EXPECT_TRUE(run.placeBall(0, "pend_buoy", 0.0f, 0.0f, 0.1f));
        At const centre{ball(0).m_Position.x, 0.0f, ball(0).m_Position.z};
        steps(5);
        if (buoy->m_Attached == 1) {
            float farthest = 0.0f;
            for (int f = 0; f < 100; ++f) {
                steps(1);
                EXPECT_EQ(inPlay(), 1) << "in play on the chain";
                farthest = std::max(farthest, std::hypot(ball(0).m_Position.x - centre.x, ball(0).m_Position.z - centre.z));
            }
            EXPECT_LT(farthest, 0.052f);
            EXPECT_GT(farthest, 0.01f) << "it swings";
            steps(30);
            EXPECT_EQ(buoy->m_Attached, 0) << "let go after 2 s";
        }
        hold(40);
        return count("buoyScore") - before;
    }
    std::map<std::string, QContent::ScoreLedgerEntry> ledger()
    {
        std::map<std::string, QContent::ScoreLedgerEntry> out;
        if (!run.ledger().games().empty())
            for (QContent::ScoreLedgerEntry const& e : run.ledger().games().back().entries)
                out[e.name] = e;
        return out;
    }
    s64 count(char const* scoring) { return ledger()[scoring].count; }
    s64 ledgerSum() { return run.ledger().games().empty() ? 0 : run.ledger().games().back().sum(); }
    template <class T>
    T* object(char const* name)
    {
        auto* o = dynamic_cast<T*>(table().FindObjectByShortID(TSStr(name)));
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    s64 number(char const* name)
    {
        auto* n = object<IntNumber>(name);
        return n ? s64(n->m_Number) : -1;
    }
    // 2 running, 1 waiting (paused or not yet started), 0 idle.
    s32 task(char const* name)
    {
        auto* t = object<TaskBase>(name);
        return t ? t->GetState() : -1;
    }
    float lamp(char const* name) { return run.lampLevel(name); }
    // The lamp's lowest and highest level over `frames` frames.
    std::pair<float, float> range(char const* name, int frames = 30)
    {
        float low = 1.0f, high = 0.0f;
        for (int f = 0; f < frames; ++f) {
            steps(1);
            low = std::min(low, lamp(name));
            high = std::max(high, lamp(name));
        }
        return {low, high};
    }
    bool blinks(char const* name)
    {
        auto const [low, high] = range(name);
        return low < 0.1f && high > 0.9f;
    }
    bool steady(char const* name) { return range(name).first > 0.9f; }
    // The event log's lines of one kind since line `from`.
    std::vector<std::string> events(char const* kind, size_t from = 0)
    {
        std::vector<std::string> out;
        std::vector<std::string> const& lines = run.events().lines();
        for (size_t i = from; i < lines.size(); ++i) {
            size_t const space = lines[i].find(' ');
            if (lines[i].compare(space + 1, std::string(kind).size(), kind) == 0)
                out.push_back(lines[i].substr(space + 1));
        }
        return out;
    }
    bool balanced()
    {
        std::string why;
        bool const ok = QContent::checkScoreLedger(run.ledger(), why);
        EXPECT_TRUE(ok) << why << run.ledger().text();
        return ok;
    }

    QContent::TableRun run;
    bool started = false;
};

// Each element's shot adds exactly the points the ledger holds for it and
// at least one signal of its scoring object; a standing drop target's lamp
// blinks, a dropped one's is steady; all three down light the extra ball
// and rise a second later;
// the kickback fires only while lit and a wire ramp run lights it again.
TEST(HarbourRules, EveryElementScoresAndLightsItsLamps)
{
    HarbourGame g;
    g.launched();
    EXPECT_EQ(g.lamp("lamp_kickback"), 1.0f) << "lit at the ball's start";
    EXPECT_EQ(g.lamp("lamp_saucer"), 1.0f) << "CARGO RUN can be started";
    struct Shot {
        char const* name;
        char const* scoring;
        s64 award;
    } const shots[] = {
        {"kickback", "kickScore", 500000},       {"wire_ramp", "wireScore", 2500000},
        {"bumper", "bumperScore", 100000},       {"sling", "slingScore", 10000},
        {"spinner", "spinnerScore", 50000},      {"vari", "variScore", 250000},
        {"slow_lane", "inlaneScore", 100000},    {"diverter_open", "divPassScore", 1000000},
        {"drop_1", "dropScore", 500000},
    };
    for (Shot const& s : shots) {
        SCOPED_TRACE(s.name);
        u64 const before = g.score();
        s64 const ledgerBefore = g.ledgerSum();
        s64 const countBefore = g.count(s.scoring);
        // The vari-target scores as the ball drives it in; the ball is held
        // soon after, before its glance off the target rolls it into the
        // lock lane (a lock would serve ball 0 to the lane again).
        g.shot(s.name, s.name == std::string("wire_ramp") ? 180 : s.name == std::string("vari") ? 15 : 60);
        EXPECT_GT(g.count(s.scoring), countBefore) << g.run.ledger().text() << g.run.events().text();
        EXPECT_EQ(g.ledger()[s.scoring].award, s.award);
        EXPECT_EQ(s64(g.score() - before), g.ledgerSum() - ledgerBefore) << g.run.ledger().text();
    }
    // Each look at a lamp takes half a second: the ball waits on the open
    // playfield meanwhile.
    g.put(0, kMiddle);
    EXPECT_TRUE(g.steady("lamp_drop_1")) << "a dropped target's lamp";
    g.put(0, kMiddle);
    EXPECT_TRUE(g.blinks("lamp_drop_2")) << "a target still to drop";
    // The kickback was used by its shot and lit again by the wire ramp run.
    EXPECT_EQ(g.lamp("lamp_kickback"), 1.0f);
    s64 const kicks = g.count("kickScore");
    g.shot("kickback");
    EXPECT_EQ(g.count("kickScore"), kicks + 1);
    EXPECT_EQ(g.lamp("lamp_kickback"), 0.0f) << "used up";
    g.shot("kickback");
    EXPECT_EQ(g.count("kickScore"), kicks + 1) << "an unlit kickback does not fire";

    // The bank: the last two targets down score the bank and light the
    // extra ball; a second later all three stand and are dark again.
    ASSERT_TRUE(g.run.placeBallAt(0, kDrop2.x, kDrop2.y, kDrop2.z, -1.0f, 0.0f, 0.0f));
    g.steps(40);
    g.hold(40);
    g.shot("drop_3");
    EXPECT_EQ(g.count("dropScore"), 3) << g.run.ledger().text();
    EXPECT_EQ(g.count("bankScore"), 1);
    EXPECT_EQ(g.ledger()["bankScore"].award, 10000000);
    EXPECT_EQ(g.lamp("lamp_extra"), 1.0f);
    g.hold(60);
    for (char const* l : {"lamp_drop_1", "lamp_drop_2", "lamp_drop_3"}) {
        g.put(0, kMiddle);
        EXPECT_TRUE(g.blinks(l)) << l << " after the bank rose";
    }
    g.shot("drop_1");
    EXPECT_EQ(g.count("dropScore"), 4) << "the risen target drops again";

    // Shoot again: the drain leaves the count and puts the lamp out.
    int const left = g.ballsLeft();
    g.drain(0, 300);
    EXPECT_EQ(g.ballsLeft(), left);
    EXPECT_EQ(g.lamp("lamp_extra"), 0.0f);
    g.balanced();
}

// One game through both modes, the lock and multiball: the saucer starts
// CARGO RUN (the spinner is worth 500,000, the flap sends balls into the side
// lane); the third vari-target push starts STORM, which pauses CARGO RUN
// (bumpers 1,000); at STORM's end CARGO RUN goes on with the time it had
// left. Two balls locked, the third starts three-ball multiball: the camera
// and the music change, the wire ramp is the jackpot; a stored state taken
// in CARGO RUN during multiball resumes in the same mode with the same
// balls; two drains end multiball (camera and music back). The sound log
// holds the announcements.
TEST(HarbourRules, AGameReachesBothModesTheLockMultiballAndAJackpot)
{
    HarbourGame g(keyScript("idle.keys"));
    g.launched();

    // CARGO RUN from the saucer.
    u64 before = g.score();
    s64 ledgerBefore = g.ledgerSum();
    ASSERT_TRUE(g.run.injectShot("saucer"));
    for (int f = 0; f < 120 && g.task("cargoTask") != 2; ++f)
        g.steps(1);
    ASSERT_EQ(g.task("cargoTask"), 2) << g.run.ledger().text();
    EXPECT_EQ(g.count("saucerScore"), 1);
    g.steps(70);  // kicked out of the cup after a second
    EXPECT_LT(g.ball(0).m_Position.z, -0.045f) << "pushed up out of the cup";
    g.hold(20);
    EXPECT_TRUE(g.blinks("lamp_crane"));
    EXPECT_EQ(g.lamp("lamp_saucer"), 0.0f);
    s64 const spins = g.count("cargoSpinnerScore");
    g.shot("spinner");
    EXPECT_GT(g.count("cargoSpinnerScore"), spins);
    EXPECT_EQ(g.ledger()["cargoSpinnerScore"].award, 500000);
    g.shot("diverter_shut");  // the flap is shut by the mode, not the shot
    g.shot("diverter_open");
    EXPECT_GE(g.count("divSideScore"), 1) << g.run.ledger().text();
    EXPECT_EQ(s64(g.score() - before), g.ledgerSum() - ledgerBefore);

    // STORM from the third vari-target hit pauses CARGO RUN.
    g.shot("vari");
    g.shot("vari");
    EXPECT_EQ(g.number("variCount"), 2);
    ASSERT_TRUE(g.run.injectShot("vari"));
    for (int f = 0; f < 60 && g.task("stormTask") != 2; ++f)
        g.steps(1);
    ASSERT_EQ(g.task("stormTask"), 2);
    EXPECT_EQ(g.task("cargoTask"), 1) << "paused under STORM";
    EXPECT_EQ(g.number("variCount"), 0);
    g.hold(20);
    EXPECT_TRUE(g.blinks("lamp_vari"));
    EXPECT_EQ(g.lamp("lamp_crane"), 0.0f) << "CARGO RUN paused";
    g.shot("bumper");
    EXPECT_GE(g.count("stormBumperScore"), 1);
    EXPECT_EQ(g.ledger()["stormBumperScore"].award, 1000000);
    s64 const pausedSpins = g.count("cargoSpinnerScore");
    g.shot("spinner");
    EXPECT_EQ(g.count("cargoSpinnerScore"), pausedSpins) << "paused: the spinner is plain again";
    // The buoy catches the ball on its chain for 2 s, the ball in play
    // meanwhile, then lets it go.
    auto* buoy = g.object<TSPendulumBallConstraint>("buoy");
    ASSERT_NE(buoy, nullptr);
    EXPECT_EQ(g.buoyCatches(buoy), 1) << "caught in STORM";
    // STORM runs its 20 s; CARGO RUN continues, then ends on its own timer.
    for (int f = 0; f < 20 * 60 && g.task("stormTask") == 2; f += 20)
        g.hold(20);
    EXPECT_EQ(g.task("stormTask"), 0);
    EXPECT_EQ(g.buoyCatches(buoy), 0) << "calm again";
    EXPECT_EQ(g.task("cargoTask"), 2) << "CARGO RUN goes on";
    EXPECT_TRUE(g.blinks("lamp_crane"));
    EXPECT_EQ(g.lamp("lamp_vari"), 0.0f);
    int cargoLeft = 0;
    for (; cargoLeft < 40 * 60 && g.task("cargoTask") == 2; cargoLeft += 20)
        g.hold(20);
    EXPECT_EQ(g.task("cargoTask"), 0);
    g.steps(10);
    // Its 30 s less the time it ran before STORM (some 10 s of shots).
    EXPECT_GT(cargoLeft, 10 * 60);
    EXPECT_LT(cargoLeft, 25 * 60);
    EXPECT_EQ(g.lamp("lamp_saucer"), 1.0f);
    EXPECT_EQ(g.lamp("lamp_crane"), 0.0f);
    s64 const wireRuns = g.count("wireScore");

    // Multiball: the camera and the music change, the wire ramp is the
    // jackpot; two drains end it (camera and music back), the last drain
    // ends the ball and the modes with it.
    size_t const eventsBefore = g.run.events().lines().size();
    g.multiball();
    EXPECT_TRUE(g.blinks("lamp_wire")) << "the jackpot is lit";
    std::vector<std::string> const cameras = g.events("camera", eventsBefore);
    ASSERT_FALSE(cameras.empty()) << g.run.events().text();
    EXPECT_EQ(cameras.back(), "camera fixed");
    std::vector<std::string> const music = g.events("music", eventsBefore);
    ASSERT_FALSE(music.empty()) << g.run.events().text();
    EXPECT_EQ(music.back(), "music music_multiball");
    ASSERT_TRUE(g.run.injectShot("wire_ramp"));
    // Ball 0 rides the ramp down into the left inlane: caught there.
    for (int f = 0; f < 180; f += 5) {
        if (g.ball(0).m_Position.z > 0.2f)
            g.put(0, kMiddle);
        g.spares(5);
    }
    EXPECT_EQ(g.count("jackpotScore"), 1) << g.run.ledger().text();
    EXPECT_EQ(g.ledger()["jackpotScore"].award, 50000000);
    EXPECT_EQ(g.count("wireScore"), wireRuns) << "the jackpot instead of the plain award";

    // CARGO RUN during multiball, and a stored state taken then: into a
    // fresh table, the same mode with the same balls.
    g.put(0, kMiddle);
    ASSERT_TRUE(g.run.injectShot("saucer"));
    for (int f = 0; f < 120 && g.task("cargoTask") != 2; f += 5)
        g.spares(5);
    ASSERT_EQ(g.task("cargoTask"), 2) << "CARGO RUN during multiball";
    g.spares(90);
    u64 const score = g.score();
    int const left = g.ballsLeft();
    std::string why;
    ASSERT_TRUE(g.run.reloadStoredState(why)) << why;
    g.steps(1);
    EXPECT_EQ(g.events("music").back(), "music music_multiball") << "the juke box's choice resumes";
    EXPECT_TRUE(g.run.wavePlaying("music_multiball"));
    EXPECT_EQ(g.score(), score);
    EXPECT_EQ(g.ballsLeft(), left);
    EXPECT_EQ(g.inPlay(), 3);
    EXPECT_EQ(g.task("cargoTask"), 2);
    EXPECT_EQ(g.number("mbBalls"), 3);
    EXPECT_EQ(g.number("lockCount"), 3);
    EXPECT_TRUE(g.blinks("lamp_wire"));
    EXPECT_TRUE(g.blinks("lamp_crane"));

    // Two drains end multiball (ball 0's among them, so a spare plays on):
    // the jackpot goes out, the camera follows the ball again.
    size_t const inMultiball = g.run.events().lines().size();
    g.drain(2);
    EXPECT_EQ(g.ballsLeft(), left);
    EXPECT_EQ(g.number("mbBalls"), 2);
    g.drain(0);
    EXPECT_EQ(g.ballsLeft(), left) << "one ball still plays";
    EXPECT_EQ(g.number("mbBalls"), 0) << "multiball is over";
    EXPECT_EQ(g.lamp("lamp_lock_1"), 0.0f);
    g.hold(120, 1);
    EXPECT_EQ(g.lamp("lamp_wire"), 0.0f);
    std::vector<std::string> const back = g.events("camera", inMultiball);
    ASSERT_FALSE(back.empty()) << g.run.events().text();
    EXPECT_EQ(back.back(), "camera ball");
    std::vector<std::string> const musicBack = g.events("music", inMultiball);
    ASSERT_FALSE(musicBack.empty()) << g.run.events().text();
    EXPECT_EQ(musicBack.back(), "music table");

    // The spare's drain with an extra ball (lit by the bank the balls
    // completed, or given here) gives the ball again: ball 0 is served and
    // the spare leaves play, so ball 0's drain ends the ball and the next
    // one plays alone.
    BallManager& bm = *g.table().m_BallManager;
    bm.m_Reached = std::max(bm.m_Reached, 1);
    g.object<BallSaverBase>("saver")->m_DefaultTime = 0.5f;
    g.put(1, kDrain, 0.0f, 0.2f);
    ASSERT_TRUE(DemoRun::stepUntilEvent(g.run, "launch", 480)) << "shot again";
    EXPECT_EQ(g.ballsLeft(), left);
    EXPECT_EQ(g.inPlay(), 1);
    g.hold(60);
    g.put(0, kDrain, 0.0f, 0.2f);
    ASSERT_TRUE(DemoRun::stepUntilEvent(g.run, "launch", 480)) << "the next ball";
    EXPECT_EQ(g.ballsLeft(), left - 1) << "the ball is over" << g.run.events().text();
    EXPECT_EQ(g.inPlay(), 1) << "the next ball alone";
    EXPECT_EQ(g.task("cargoTask"), 0) << "the modes went with the ball";

    // The announcer spoke for each mode start, multiball and the jackpot
    // (the jackpot's call waits on the game's time for the voice before
    // it).
    for (char const* voice : {"voice_cargo", "voice_storm", "voice_multiball", "voice_jackpot"})
        EXPECT_GE(g.run.sounds().count(voice), 1) << voice << "\n" << g.run.sounds().text();
    EXPECT_GE(g.run.sounds().count("jackpot"), 1);

    g.balanced();
}

// Each mode's start, the multiball and the jackpot play their movie on the
// display and count in the audits; CARGO RUN shuts the flap and works the
// crane's magnet (2 s on, 1 s off), STORM switches the ball pull on and
// pauses CARGO RUN's mechanisms, whose end brings them back.
TEST(HarbourRules, EachModeMultiballAndJackpotPlaysItsMovieCountsAndWorksItsMechanisms)
{
    HarbourGame g(keyScript("idle.keys"));
    g.launched();
    EXPECT_EQ(g.audit("gamesStarted"), 1);
    EXPECT_EQ(g.audit("ballsPlayed"), 1);
    EXPECT_EQ(g.audit("modesStarted"), 0);
    EXPECT_EQ(g.audit("jackpotsScored"), 0);
    auto* diverter = g.object<TSDiverter>("diverter");
    auto* magnet = g.object<TSPointMagnet>("magnet");
    auto* pull = g.object<Vacuum>("pull");
    ASSERT_TRUE(diverter && diverter->GetBody() && magnet && pull);
    auto shut = [&] { return diverter->GetBody()->m_Side1Blocked; };
    auto grabbing = [&] { return magnet->GetAppliedStrength() > 0.0f; };
    EXPECT_FALSE(shut());
    EXPECT_FALSE(grabbing());
    EXPECT_FALSE(pull->m_ProcessEnabled);

    ASSERT_TRUE(g.run.injectShot("saucer"));
    for (int f = 0; f < 120 && g.task("cargoTask") != 2; ++f)
        g.steps(1);
    ASSERT_EQ(g.task("cargoTask"), 2);
    EXPECT_TRUE(g.plays("animCargo"));
    EXPECT_EQ(g.audit("modesStarted"), 1);
    EXPECT_TRUE(shut()) << "the flap sends balls into the side lane";
    // The crane, looked at every 20 frames from the start: on for 2 s (its
    // last look on the edge), off for 1 s, on again.
    std::string crane;
    for (int f = 0; f < 400; f += 20) {
        crane += grabbing() ? '+' : '-';
        g.hold(20);
    }
    EXPECT_EQ(crane, "+++++++---++++++---+");
    EXPECT_FALSE(pull->m_ProcessEnabled);

    g.shot("vari");
    g.shot("vari");
    ASSERT_TRUE(g.run.injectShot("vari"));
    for (int f = 0; f < 60 && g.task("stormTask") != 2; ++f)
        g.steps(1);
    ASSERT_EQ(g.task("stormTask"), 2);
    EXPECT_TRUE(g.plays("animStorm"));
    EXPECT_EQ(g.audit("modesStarted"), 2);
    EXPECT_TRUE(pull->m_ProcessEnabled) << "the ball pull draws balls into the saucer";
    EXPECT_FALSE(shut()) << "CARGO RUN paused";
    g.hold(60);
    EXPECT_FALSE(grabbing());
    ASSERT_TRUE(DemoRun::callSlot(g.table(), "stormTask", "Stop"));
    g.steps(2);
    EXPECT_EQ(g.task("stormTask"), 0);
    EXPECT_FALSE(pull->m_ProcessEnabled);
    EXPECT_EQ(g.task("cargoTask"), 2);
    EXPECT_TRUE(shut()) << "CARGO RUN goes on";
    EXPECT_EQ(g.audit("modesStarted"), 2) << "a mode going on is no new one";

    g.multiball();
    EXPECT_EQ(g.audit("jackpotsScored"), 0);
    ASSERT_TRUE(g.run.injectShot("wire_ramp"));
    for (int f = 0; f < 180 && g.count("jackpotScore") == 0; ++f) {
        if (g.ball(0).m_Position.z > 0.2f)
            g.put(0, kMiddle);
        g.spares(1);
    }
    ASSERT_EQ(g.count("jackpotScore"), 1) << g.run.ledger().text();
    EXPECT_TRUE(g.plays("animJackpot"));
    EXPECT_EQ(g.audit("jackpotsScored"), 1);
    EXPECT_EQ(g.audit("gamesStarted"), 1);
    g.balanced();
}

// Each operator setting's choices, set as the menu stores them, take effect
// in the rules at once and stay through the table's reset into the game:
// balls per game, the ball saver's time (off: a drain at once is lost), and
// the two modes' times; the presets set all four at once. The audits count
// the game and each ball served.
TEST(HarbourRules, EachOperatorSettingsChoiceTakesEffectInTheGame)
{
    HarbourGame g;
    // Before the script's start tap (frame 60).
    g.steps(50);
    ASSERT_FALSE(g.play().m_GameInProgress);
    BallManager& bm = *g.table().m_BallManager;
    auto* saver = g.object<BallSaverBase>("saver");
    auto* cargo = g.object<DelayerVOID>("cargoTimer");
    auto* storm = g.object<DelayerVOID>("stormTimer");
    ASSERT_TRUE(saver && cargo && storm);
    Setting* settings[] = {g.object<Setting>("ballsPerGame"), g.object<Setting>("ballSaverTime"),
                           g.object<Setting>("cargoTime"), g.object<Setting>("stormTime")};
    for (Setting* s : settings)
        ASSERT_NE(s, nullptr);
    struct Choice {
        int balls, saver, cargo, storm;  // the choices' indices
        s64 ballsPerGame;
        f32 saverTime, cargoTime, stormTime;
    } const choices[] = {
        {1, 3, 3, 3, 5, 12.0f, 60.0f, 30.0f},
        {0, 2, 2, 2, 3, 8.0f, 40.0f, 20.0f},
        {0, 1, 0, 1, 3, 5.0f, 20.0f, 15.0f},
        {1, 0, 1, 0, 5, 0.0f, 30.0f, 10.0f},  // played below
    };
    auto expectRules = [&](Choice const& c) {
        EXPECT_EQ(bm.m_NoBalls, c.ballsPerGame);
        EXPECT_EQ(saver->m_DefaultTime, c.saverTime);
        EXPECT_EQ(cargo->m_Timeout, c.cargoTime);
        EXPECT_EQ(storm->m_Timeout, c.stormTime);
    };
    for (Choice const& c : choices) {
        SCOPED_TRACE(testing::Message() << c.balls << c.saver << c.cargo << c.storm);
        settings[0]->Set(c.balls);
        settings[1]->Set(c.saver);
        settings[2]->Set(c.cargo);
        settings[3]->Set(c.storm);
        expectRules(c);
    }
    // The presets, each question answered "YES": easy (five balls, 12 s,
    // 40 s, 30 s), hard (three, 5 s, 20 s, 15 s), back to the factory's
    // (three, 8 s, 30 s, 20 s).
    struct Preset {
        char const* question;
        Choice rules;
    } const presets[] = {
        {"presetEasy", {0, 0, 0, 0, 5, 12.0f, 40.0f, 30.0f}},
        {"presetHard", {0, 0, 0, 0, 3, 5.0f, 20.0f, 15.0f}},
        {"presetFactory", {0, 0, 0, 0, 3, 8.0f, 30.0f, 20.0f}},
    };
    for (Preset const& p : presets) {
        SCOPED_TRACE(p.question);
        TSTarget* question = g.object<TSTarget>(p.question);
        ASSERT_NE(question, nullptr);
        unsigned const yes = question->FindSignal(TSStr("True"));
        ASSERT_NE(yes, TSTarget::kNotFound);
        question->EmitVoid(yes);
        expectRules(p.rules);
    }
    Choice const& played = choices[3];
    settings[0]->Set(played.balls);
    settings[1]->Set(played.saver);
    settings[2]->Set(played.cargo);
    settings[3]->Set(played.storm);

    // The game the script starts: five balls, no saver, the same times.
    ASSERT_TRUE(DemoRun::stepUntilEvent(g.run, "launch", 300)) << g.run.events().text();
    ASSERT_TRUE(g.play().m_GameInProgress);
    EXPECT_EQ(g.ballsLeft(), 5);
    expectRules(played);
    EXPECT_EQ(g.audit("gamesStarted"), 1);
    EXPECT_EQ(g.audit("ballsPlayed"), 1);
    g.hold(60);
    g.drain(0);
    EXPECT_EQ(g.ballsLeft(), 4) << "lost at once without a saver" << g.run.events().text();
    EXPECT_EQ(g.audit("ballsPlayed"), 2);
    EXPECT_EQ(g.audit("gamesStarted"), 1);
}

// Two strong nudges warn, a third tilts: the lamps go out, nothing scores,
// the drain ends the ball even inside the saver's time; the next ball plays
// normally.
TEST(HarbourRules, ATiltTakesTheBallAndTheNextOnePlaysNormally)
{
    HarbourGame g("120 down enter\n180 up enter\n300 down lshift\n");
    g.steps(200);
    g.hold(40);
    NudgeManager& nudge = *g.table().m_NudgeManager;
    for (s64 warning : {1, 2}) {
        g.run.nudge(0.0f, 1.0f);
        g.steps(10);
        EXPECT_EQ(nudge.m_Tilt, warning);
    }
    g.steps(60);
    g.run.nudge(0.0f, 1.0f);
    g.steps(9);
    ASSERT_TRUE(nudge.IsTilted());
    for (char const* l : {"lamp_kickback", "lamp_saucer", "lamp_shoot"})
        EXPECT_EQ(g.lamp(l), 0.0f) << l;
    u64 const score = g.score();
    g.shot("bumper");
    EXPECT_EQ(g.score(), score);
    int const balls = g.ballsLeft();
    g.drain(0);
    EXPECT_EQ(g.ballsLeft(), balls - 1);
    g.steps(300);
    EXPECT_FALSE(nudge.IsTilted());
    g.hold(40);
    g.shot("bumper");
    EXPECT_GT(g.score(), score) << "the next ball scores";
    g.balanced();
}

// Hot-seat play of three players: each plays a ball in turn with their own
// score; a target the first player dropped (its
// lamp steady) is up for the next two (its lamp blinking, as a target to
// shoot) and down and steady again at the first player's next turn. The
// game ends after the third round with the three scores.
TEST(HarbourRules, ThreePlayersTakeTurnsWithTheirOwnScoresAndLamps)
{
    HarbourGame g(keyScript("idle.keys"), 3);
    g.steps(30);
    ASSERT_NE(g.run.table(), nullptr);
    BallManager& bm = *g.table().m_BallManager;
    // A saver of half a second, before the players' first snapshots: a
    // drain after the turn's first second ends the turn.
    auto* saver = g.object<BallSaverBase>("saver");
    ASSERT_NE(saver, nullptr);
    saver->m_DefaultTime = 0.5f;
    std::vector<u64> scores;
    for (int turn = 0; turn < 9; ++turn) {
        SCOPED_TRACE(turn);
        int const player = turn % 3;
        // Each turn's ball: served, shot at the next launch press.
        for (int f = 0; f < 480 && !(g.play().m_GameInProgress && bm.m_Player == player &&
                                     g.ball(0).m_Position.z < 0.2f);
             ++f)
            g.steps(1);
        ASSERT_EQ(bm.m_Players, 3);
        ASSERT_EQ(bm.m_Player, player);
        // The display shows each player's turn in that player's colour.
        QContent::DisplayCapture display;
        ASSERT_TRUE(g.run.captureDisplay(display));
        int const presets[] = {7, 6, 2};
        EXPECT_TRUE(std::equal(display.colour.begin(), display.colour.end(), DotMatrixColors[presets[player]][8]))
            << "player " << player << "'s colour";
        g.hold(60);
        if (turn == 0) {
            g.shot("drop_1");
            EXPECT_TRUE(g.steady("lamp_drop_1"));
        } else if (turn == 1 || turn == 2) {
            EXPECT_TRUE(g.blinks("lamp_drop_1")) << "the first player's target is up for this one";
            EXPECT_LT(g.score(), 500000u) << "a score of their own, not the first player's";
            g.shot(turn == 1 ? "bumper" : "sling");
        } else if (turn == 3) {
            EXPECT_TRUE(g.steady("lamp_drop_1")) << "the first player's target is down again";
            s64 const drops = g.count("dropScore");
            g.shot("drop_1");
            EXPECT_EQ(g.count("dropScore"), drops) << "still down: no second award";
        }
        g.drain(0);
    }
    // The first player's score is above the empty list's: the initials
    // entry (the script's launch presses take "AAA"), then the game's end.
    for (int f = 0; f < 2400 && g.events("game_end").empty(); ++f)
        g.steps(1);
    ASSERT_FALSE(g.events("game_end").empty()) << g.run.events().text();
    for (int p = 0; p < 3; ++p)
        scores.push_back(bm.m_PlayerScores[p]);
    EXPECT_GE(scores[0], 500u) << "the target";
    EXPECT_GE(scores[1], 100u) << "the bumper";
    EXPECT_GE(scores[2], 10u) << "the slingshot";
    EXPECT_NE(scores[0], scores[1]);
}

// Two runs of one script and seed, each in a process of its own, write the
// same events and the same display and stored table state at frame 900.
TEST(HarbourRules, RunsOfOneScriptAndSeedRepeatInSeparateProcesses)
{
    QeTest::TempFolder const scratch("harbour_runs", QeTest::TempFolder::SharedWithFreshProcesses{});
    std::string const& folder = scratch.path();
    for (int i = 0; i < 2; ++i) {
        std::string const out = folder + "/run" + std::to_string(i);
        QeTest::inFreshProcess([&] {
            QContent::ScriptedGame game;
            game.dataDir = contentDir();
            game.package = "harbour.qep";
            game.keys = keyScript("flippers.keys");
            game.frames = 900;
            game.stateFrame = 900;
            game.displayFrames = {900};
            game.seed = 3;
            game.seeded = true;
            QContent::ScriptedGameResult result;
            std::string why;
            ASSERT_TRUE(QContent::runScriptedGame(game, result, why)) << why;
            ASSERT_EQ(result.displays.size(), 1u);
            std::ofstream(out + ".events") << result.events.text();
            std::ofstream(out + ".display", std::ios::binary)
                .write(reinterpret_cast<char const*>(result.displays[0].dots.data()),
                       std::streamsize(result.displays[0].dots.size()));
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
    std::string const events = read("run0.events");
    EXPECT_NE(events.find("game_begin"), std::string::npos) << events;
    EXPECT_EQ(events, read("run1.events"));
    EXPECT_TRUE(read("run0.display") == read("run1.display")) << "the displays differ";
    std::string const state = read("run0.state");
    EXPECT_FALSE(state.empty());
    EXPECT_TRUE(state == read("run1.state")) << "the stored states differ";
}

// A full plunge at the game's first ball goes round the top arch and is
// turned down into the upper playfield: for five seconds of play it never
// reaches the lock lane, so no launch or re-serve is locked. The lock is the
// left flipper's shot, which locks the ball.
TEST(HarbourRules, AFullPlungePlaysTheUpperPlayfieldAndTheLockIsAFlipperShot)
{
    HarbourGame g;
    g.steps(180);  // the release of the launch press
    float highest = 1.0f;
    for (int f = 0; f < 300 && g.started; ++f) {
        g.steps(1);
        highest = std::min(highest, g.ball(0).m_Position.z);
        ASSERT_EQ(g.number("lockCount"), 0) << "locked at frame " << g.run.frame();
    }
    EXPECT_FALSE(g.events("launch").empty()) << "the ball left the plunger lane";
    EXPECT_LT(highest, -0.45f) << "the ball got round the top arch";
    EXPECT_GT(g.score(), 0u);
    EXPECT_EQ(g.inPlay(), 1);

    ASSERT_TRUE(g.run.injectShot("lock_shot"));
    for (int f = 0; f < 150 && g.number("lockCount") < 1; ++f)
        g.steps(1);
    EXPECT_EQ(g.number("lockCount"), 1);
}

// What a player does first, with the program's keys: Enter tapped starts
// the game and only serves the ball, which lies still on the plunger. A
// weak plunge (a tap) climbs the lane and rolls back: the ball comes to
// rest on the plunger again and the next press, held a second, brings it
// into play, on either table.
TEST(HarbourRules, AStartTapServesTheBallAndAWeakPlungeFallsBackOntoThePlunger)
{
    for (char const* package : {"demo.qep", "harbour.qep"}) {
        SCOPED_TRACE(package);
        HarbourGame g("30 down enter\n32 up enter\n", 0, package);
        auto inLane = [&] { return g.ball(0).m_Position.x > 0.217f; };
        auto resting = [&] {
            Physics::Ball const& b = g.ball(0);
            return inLane() && b.m_Position.z > 0.45f && b.m_Velocity.length() < 0.01f;
        };
        g.steps(40);
        ASSERT_TRUE(g.play().m_GameInProgress) << "the tap started the game";
        float const served = g.ball(0).m_Position.z;
        for (int f = 0; f < 120; ++f) {
            g.steps(1);
            ASSERT_TRUE(resting()) << "the ball moved at frame " << g.run.frame();
            ASSERT_NEAR(g.ball(0).m_Position.z, served, 0.001f);
        }
        EXPECT_TRUE(g.events("launch").empty()) << "the start tap shot the ball";

        // A tap on the plunger: up the lane and back onto it.
        std::string why;
        ASSERT_TRUE(g.run.queueKeys("1 down enter\n3 up enter\n", why)) << why;
        float highest = 1.0f;
        bool moved = false, back = false;
        for (int f = 0; f < 600 && !back; ++f) {
            g.steps(1);
            highest = std::min(highest, g.ball(0).m_Position.z);
            moved = moved || !resting();
            back = moved && resting();
        }
        EXPECT_LT(highest, 0.2f) << "the tap's shot climbed the lane";
        ASSERT_TRUE(back) << "the ball came back to rest on the plunger";
        u64 const before = g.score();

        ASSERT_TRUE(g.run.queueKeys("1 down enter\n61 up enter\n", why)) << why;
        g.steps(61);
        bool played = false;
        for (int f = 0; f < 120 && !played; ++f) {
            g.steps(1);
            played = !inLane();
        }
        EXPECT_TRUE(played) << "the plunged ball left the lane";
        g.steps(120);
        EXPECT_GT(g.score(), before);
        EXPECT_EQ(g.inPlay(), 1);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
