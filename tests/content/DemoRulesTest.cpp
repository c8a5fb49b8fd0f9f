// The demo table's scoring, lamps, extra ball, multiball and tilt, played
// headless on the package this build made: shots of the layout replayed
// inside a running game, balls moved by hand, and every point of the score
// checked against the score ledger.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Ball.h"
#include "qcontent/TableRun.h"
#include "table/Bodies.h"
#include "table/PlayTable.h"

#include "DemoRunFiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using DemoRun::contentDir;
using DemoRun::dataDir;
using DemoRun::keyScript;

// Where the harness puts balls: the middle of the drain, the ramp's two
// gates, the open playfield above the flippers.
struct At {
    float x, y, z;
};
At const kDrain{-0.0235f, 0.0f, 0.50f};
At const kRampIn{-0.074f, 0.0f, 0.0625f};
At const kRampOut{-0.074f, 0.06f, -0.4475f};
At const kMiddle{0.0f, 0.0f, 0.0f};

// A demo game started with one launch press: the ball is shot at frame
// 120 + 60 and runs from there.
struct RulesGame {
    explicit RulesGame(std::string const& keys = "120 down enter\n180 up enter\n") : run(contentDir(), "demo.qep")
    {
        std::string why;
        started = run.start(keys, 1, true, why) && run.readShots(dataDir() + "/tables/demo/layout.cfg", why);
        EXPECT_TRUE(started) << why;
    }
    TSTable& table() { return *run.table(); }
    PlayTable& play() { return *run.playTable(); }
    u64 score() { return play().score(); }
    int ballsLeft() { return play().nBalls(); }
    Physics::Ball& ball(int i) { return *table().m_Balls[i]->m_Ball; }
    void steps(int n)
    {
        for (int i = 0; i < n && started; ++i)
            run.step();
    }
    void put(int ball, At at, float vz = 0.0f) { EXPECT_TRUE(run.placeBallAt(ball, at.x, at.y, at.z, 0.0f, 0.0f, vz)); }
    // Holds ball 0 on the open playfield for `frames`, away from every
    // element.
    void hold(int frames, int ball = 0)
    {
        for (int i = 0; i < frames; i += 20) {
            put(ball, kMiddle);
            steps(20);
        }
    }
    // Into the game with ball 0 launched and held on the playfield.
    void launched()
    {
        steps(200);
        ASSERT_TRUE(play().m_GameInProgress);
        hold(40);
    }
    // A ramp run by hand: into its foot, out at its top `seconds` later.
    void rampRun(float seconds = 1.0f)
    {
        put(0, kRampIn, -1.0f);
        steps(2);
        hold(int(seconds * 60.0f) - 2);
        put(0, kRampOut, 0.5f);
        steps(2);
        hold(40);
    }
    // The points the ledger holds for the running game, by scoring object.
    std::map<std::string, QContent::ScoreLedgerEntry> ledger()
    {
        std::map<std::string, QContent::ScoreLedgerEntry> out;
        if (!run.ledger().games().empty())
            for (QContent::ScoreLedgerEntry const& e : run.ledger().games().back().entries)
                out[e.name] = e;
        return out;
    }
    s64 ledgerSum() { return run.ledger().games().empty() ? 0 : run.ledger().games().back().sum(); }
    s64 number(char const* name)
    {
        auto* n = dynamic_cast<IntNumber*>(table().FindObjectByShortID(TSStr(name)));
        EXPECT_NE(n, nullptr) << name;
        return n ? s64(n->m_Number) : -1;
    }
    float lamp(char const* name) { return run.lampLevel(name); }

    QContent::TableRun run;
    bool started = false;
};

char const* const kLamps[] = {"lamp_t1",    "lamp_t2",    "lamp_t3",    "lamp_shoot", "lamp_ramp",
                              "lamp_lock1", "lamp_lock2", "lamp_lock3", "lamp_extra"};

// Each element's shot, replayed in a game, adds exactly its award times
// the signals its scoring object got; a ramp run adds 50,000,000 once, one that
// takes 3.5 s adds nothing, and the second ball scores as the first (the
// interfaces are switched on again at every ball).
TEST(DemoRules, EachShotAddsItsAwardTimesItsSignals)
{
    RulesGame g;
    g.launched();
    struct Shot {
        char const* name;
        char const* scoring;  // the object that must score
    } const shots[] = {{"bumper", "bumperScore"}, {"sling", "slingScore"}, {"target_1", "targetScore"},
                       {"spinner", "spinnerScore"}, {"ramp", "rampScore"}};
    for (Shot const& s : shots) {
        SCOPED_TRACE(s.name);
        u64 const before = g.score();
        s64 const ledgerBefore = g.ledgerSum();
        s64 const countBefore = g.ledger()[s.scoring].count;
        ASSERT_TRUE(g.run.injectShot(s.name));
        g.steps(s.name == std::string("ramp") ? 150 : 60);
        EXPECT_GT(g.ledger()[s.scoring].count, countBefore) << g.run.ledger().text();
        EXPECT_EQ(s64(g.score() - before), g.ledgerSum() - ledgerBefore) << g.run.ledger().text();
        g.hold(40);
    }
    // The spinner may still turn down from its shot: the ramp's own share
    // is read off the ledger, the whole against the score.
    u64 before = g.score();
    s64 ledgerBefore = g.ledgerSum();
    EXPECT_EQ(g.ledger()["rampScore"].count, 1) << "the ramp shot";
    g.rampRun(1.0f);
    EXPECT_EQ(g.ledger()["rampScore"].count, 2);
    EXPECT_EQ(g.ledger()["rampScore"].points, 100000000);
    EXPECT_EQ(s64(g.score() - before), g.ledgerSum() - ledgerBefore);
    before = g.score();
    ledgerBefore = g.ledgerSum();
    g.rampRun(3.5f);
    EXPECT_EQ(g.ledger()["rampScore"].count, 2) << "too slow a run";
    EXPECT_EQ(s64(g.score() - before), g.ledgerSum() - ledgerBefore);

    // The second ball.
    int const left = g.ballsLeft();
    g.put(0, kDrain, 0.2f);
    for (int i = 0; i < 600 && g.ballsLeft() == left; ++i)
        g.steps(1);
    ASSERT_EQ(g.ballsLeft(), left - 1);
    g.steps(200);
    g.hold(40);
    s64 const bumpers = g.ledger()["bumperScore"].count;
    before = g.score();
    ASSERT_TRUE(g.run.injectShot("bumper"));
    g.steps(60);
    EXPECT_GT(g.ledger()["bumperScore"].count, bumpers);
    EXPECT_EQ(g.score() - before, u64(1000000 * (g.ledger()["bumperScore"].count - bumpers)));
    std::string why;
    EXPECT_TRUE(QContent::checkScoreLedger(g.run.ledger(), why)) << why;
}

// A ball that lies or rolls against a target scores it at most once, for
// seconds on end, while a shot at it, even a soft one, scores at once.
TEST(DemoRules, ATargetScoresAHitNotABallLyingAgainstIt)
{
    RulesGame g;
    g.launched();
    g.hold(480);  // past the saver
    float const against = -0.2206f;  // ball 0's centre touching col_target_1's face
    s64 const before = g.ledger()["targetScore"].count;
    // Three seconds against the face, leaning into it at 2 cm/s.
    for (int f = 0; f < 180; f += 10) {
        g.put(0, At{against, 0.0f, -0.16f});
        g.ball(0).m_Velocity = Qe::Vector3_float{-0.02f, 0.0f, 0.0f};
        g.steps(10);
    }
    EXPECT_LE(g.ledger()["targetScore"].count - before, 1) << g.run.ledger().text();
    g.hold(40);
    struct Shot {
        char const* what;
        float speed;
    } const shots[] = {{"a soft shot", 0.3f}, {"a shot", 1.0f}};
    for (Shot const& s : shots) {
        SCOPED_TRACE(s.what);
        s64 const count = g.ledger()["targetScore"].count;
        g.put(0, At{against + 0.03f, 0.0f, -0.16f});
        g.ball(0).m_Velocity = Qe::Vector3_float{-s.speed, 0.0f, 0.0f};
        g.steps(30);
        EXPECT_EQ(g.ledger()["targetScore"].count, count + 1) << g.run.ledger().text();
        g.hold(40);
    }
}

// A target hit lights its lamp within 3 frames; the third target blinks
// all three 0.2 s on, 0.2 s off for 2 s, then puts them out, adds 250,000,000
// and lights the extra ball; the next drain gives the same ball again.
// The shoot-again arrow blinks from the launch until the saver ends; in
// attract every lamp changes at least once a second.
TEST(DemoRules, TargetsLightTheExtraBallAndLampsShowWhatIsLit)
{
    RulesGame g;
    // Attract: frames 20 to 110, before the first press.
    g.steps(20);
    std::map<std::string, std::vector<float>> attract;
    for (int f = 20; f < 110; ++f) {
        g.steps(1);
        for (char const* l : kLamps)
            attract[l].push_back(g.lamp(l));
    }
    for (char const* l : kLamps) {
        std::vector<float> const& levels = attract[l];
        for (size_t from = 0; from + 60 <= levels.size(); from += 30) {
            bool changed = false;
            for (size_t i = from + 1; i < from + 60 && !changed; ++i)
                changed = std::fabs(levels[i] - levels[from]) > 0.5f;
            EXPECT_TRUE(changed) << l << " in attract from frame " << 20 + from;
        }
    }

    // The shoot-again arrow while the saver runs (8 s from the launch).
    g.steps(110);
    float low = 1.0f, high = 0.0f;
    for (int f = 0; f < 420; f += 2) {
        if (f % 20 == 0)
            g.put(0, kMiddle);
        g.steps(2);
        low = std::fmin(low, g.lamp("lamp_shoot"));
        high = std::fmax(high, g.lamp("lamp_shoot"));
    }
    EXPECT_LT(low, 0.1f);
    EXPECT_GT(high, 0.9f);
    g.hold(120);
    EXPECT_EQ(g.lamp("lamp_shoot"), 0.0f) << "the saver has ended";

    u64 const before = g.score();
    for (char const* target : {"target_1", "target_2"}) {
        ASSERT_TRUE(g.run.injectShot(target));
        u64 const s = g.score();
        int frames = 0;
        while (g.score() == s && frames++ < 60)
            g.steps(1);
        std::string const lamp = std::string("lamp_t") + target[7];
        g.steps(3);
        EXPECT_EQ(g.lamp(lamp.c_str()), 1.0f) << lamp;
        g.hold(40);
    }
    ASSERT_TRUE(g.run.injectShot("target_3"));
    int frames = 0;
    while (g.lamp("lamp_extra") < 1.0f && frames++ < 90)
        g.steps(1);
    EXPECT_EQ(g.lamp("lamp_extra"), 1.0f);
    EXPECT_EQ(g.score() - before, 3 * 5000000u + 250000000u);
    // 0.2 s on, 0.2 s off: over 2 s each lamp goes out and comes on again.
    std::map<std::string, int> changes;
    std::map<std::string, bool> lit;
    for (int f = 0; f < 110; ++f) {
        if (f % 20 == 0)
            g.put(0, kMiddle);
        g.steps(1);
        for (char const* l : {"lamp_t1", "lamp_t2", "lamp_t3"}) {
            bool const on = g.lamp(l) > 0.5f;
            if (f > 0 && on != lit[l])
                ++changes[l];
            lit[l] = on;
        }
    }
    g.hold(20);
    for (char const* l : {"lamp_t1", "lamp_t2", "lamp_t3"}) {
        EXPECT_GE(changes[l], 8) << l;
        EXPECT_LE(changes[l], 11) << l;
        EXPECT_EQ(g.lamp(l), 0.0f) << l << " after 2 s";
    }

    // Shoot again: the drain leaves the count and puts the lamp out.
    int const left = g.ballsLeft();
    g.put(0, kDrain, 0.2f);
    g.steps(300);
    EXPECT_EQ(g.ballsLeft(), left);
    EXPECT_EQ(g.lamp("lamp_extra"), 0.0f);
    std::string why;
    EXPECT_TRUE(QContent::checkScoreLedger(g.run.ledger(), why)) << why;
}

// Ramp runs 1 and 2 light the lock lamps, the third releases the parked
// ball into play; with two balls the first drain ends nothing, the second
// ends the ball; the next ball parks a ball again with the lock lamps out.
// A stored state one second into multiball comes back in a fresh table.
TEST(DemoRules, ThreeRampRunsReleaseTheParkedBallForTwoBallPlay)
{
    RulesGame g(keyScript("idle.keys"));
    g.launched();
    Physics::Ball const& parked = g.ball(1);
    EXPECT_NEAR(parked.m_Position.x, -0.19f, 0.002f);
    EXPECT_NEAR(parked.m_Position.z, -0.41f, 0.002f);
    g.hold(480);  // past the saver
    // The ramp's arrow blinks while the lock can be lit.
    float low = 1.0f, high = 0.0f;
    for (int f = 0; f < 30; ++f) {
        g.steps(1);
        low = std::fmin(low, g.lamp("lamp_ramp"));
        high = std::fmax(high, g.lamp("lamp_ramp"));
    }
    EXPECT_LT(low, 0.1f);
    EXPECT_GT(high, 0.9f);
    g.rampRun();
    EXPECT_EQ(g.lamp("lamp_lock1"), 1.0f);
    EXPECT_EQ(g.lamp("lamp_lock2"), 0.0f);
    g.rampRun();
    EXPECT_EQ(g.lamp("lamp_lock2"), 1.0f);
    EXPECT_EQ(g.number("lockCount"), 2);
    g.put(0, kRampIn, -1.0f);
    g.steps(2);
    g.hold(58);
    g.put(0, kRampOut, 0.5f);
    g.steps(3);
    float const speed = g.ball(1).m_Velocity.length();
    EXPECT_GE(speed, 0.5f);
    EXPECT_TRUE(g.ball(1).m_Active);
    EXPECT_EQ(std::popcount(g.table().m_BallsInPlay), 2);
    g.steps(15);
    EXPECT_EQ(g.lamp("lamp_ramp"), 0.0f) << "in multiball";

    // One second into multiball: the stored state into a fresh table.
    g.steps(57);
    u64 const score = g.score();
    int const left = g.ballsLeft();
    std::vector<float> levels;
    for (char const* l : kLamps)
        levels.push_back(g.lamp(l));
    std::string why;
    ASSERT_TRUE(g.run.reloadStoredState(why)) << why;
    EXPECT_TRUE(g.play().m_GameInProgress) << "leaving the resumed game must ask first";
    EXPECT_EQ(g.score(), score);
    EXPECT_EQ(g.ballsLeft(), left);
    EXPECT_EQ(std::popcount(g.table().m_BallsInPlay), 2);
    EXPECT_EQ(g.number("lockCount"), 3);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(g.lamp(kLamps[i]), levels[i], 0.05f) << kLamps[i];

    // A ramp run in multiball, then the two drains.
    u64 const before = g.score();
    g.rampRun();
    EXPECT_EQ(g.score() - before, 100000000u);
    g.put(1, kDrain, 0.2f);
    g.steps(200);
    EXPECT_EQ(g.ballsLeft(), left) << "one ball still plays";
    g.put(0, kDrain, 0.2f);
    g.steps(200);
    EXPECT_EQ(g.ballsLeft(), left - 1);
    g.steps(100);
    EXPECT_NEAR(g.ball(1).m_Position.x, -0.19f, 0.002f);
    EXPECT_FALSE(g.ball(1).m_Active);
    for (char const* l : {"lamp_lock1", "lamp_lock2", "lamp_lock3"})
        EXPECT_EQ(g.lamp(l), 0.0f) << l;
    EXPECT_EQ(g.number("lockCount"), 0);
    // The game goes on to its end.
    for (int i = 0; i < 4 && !g.play().m_GameOver; ++i) {
        g.steps(480);  // launched at the next press (idle.keys)
        g.put(0, kDrain, 0.2f);
        g.steps(200);
    }
    // A score above the lowest high score ends with the initials entry:
    // the script's launch presses take "AAA" and save it.
    auto ended = [&] { return g.run.events().text().find("game_end") != std::string::npos; };
    for (int i = 0; i < 5 && !ended(); ++i)
        g.steps(480);
    EXPECT_TRUE(ended()) << g.run.events().text();
    EXPECT_TRUE(QContent::checkScoreLedger(g.run.ledger(), why)) << why;
}

// Two strong nudges warn, a third within the decay time tilts: the flipper
// stays down, every lamp goes out, nothing scores, the drain ends the ball
// even inside the saver's time; the next ball plays normally. A weak nudge
// counts nothing.
TEST(DemoRules, ATiltTakesTheBallAndTheNextOnePlaysNormally)
{
    RulesGame g("120 down enter\n180 up enter\n300 down lshift\n");
    g.launched();
    NudgeManager& nudge = *g.table().m_NudgeManager;
    g.run.nudge(0.0f, 0.5f);
    g.steps(10);
    EXPECT_EQ(nudge.m_Tilt, 0) << "a weak nudge";
    for (s64 warning : {1, 2}) {
        g.run.nudge(0.0f, 1.0f);
        g.steps(10);
        EXPECT_EQ(nudge.m_Tilt, warning);
        EXPECT_FALSE(nudge.IsTilted());
    }
    g.steps(60);
    g.run.nudge(0.0f, 1.0f);
    g.steps(9);
    ASSERT_TRUE(nudge.IsTilted());
    for (char const* l : kLamps)
        EXPECT_EQ(g.lamp(l), 0.0f) << l;
    Arm* left = nullptr;
    for (int i = 0; i < g.table().GetObjectCount(); ++i)
        if (auto* a = dynamic_cast<TSArm*>(g.table().GetObject(unsigned(i))); a && a->m_Geometry == TSStr("col_flipper_L"))
            left = a->GetBody();
    ASSERT_NE(left, nullptr);
    EXPECT_LE(left->m_Angle, 0.01f) << "held, but down";
    // A tilted bumper does not kick or report; a ramp run still reports,
    // and the score board refuses its award.
    u64 const score = g.score();
    s64 const bumpers = g.ledger()["bumperScore"].count;
    ASSERT_TRUE(g.run.injectShot("bumper"));
    g.steps(60);
    EXPECT_EQ(g.ledger()["bumperScore"].count, bumpers);
    g.rampRun();
    EXPECT_EQ(g.score(), score);
    EXPECT_EQ(g.ledger()["rampScore"].count, 1);
    EXPECT_EQ(g.ledger()["rampScore"].refused, 1);
    EXPECT_EQ(g.ledger()["rampScore"].points, 0);
    int const balls = g.ballsLeft();
    g.put(0, kDrain, 0.2f);  // still inside the saver's 8 s
    g.steps(200);
    EXPECT_EQ(g.ballsLeft(), balls - 1);
    g.steps(200);
    EXPECT_FALSE(nudge.IsTilted());
    g.hold(40);
    ASSERT_TRUE(g.run.injectShot("bumper"));
    g.steps(60);
    EXPECT_GT(g.score(), score) << "the next ball scores";
    std::string why;
    EXPECT_TRUE(QContent::checkScoreLedger(g.run.ledger(), why)) << why;
}

// A whole game on flippers.keys ends with a score and a balanced ledger
// (that a run repeats exactly, DemoGame's two processes show). One seed:
// the seed reaches the engine's generators, while the kickers draw on the
// physics scene's, which starts from the table's state; seeds 1 to 3 play
// this same game.
TEST(DemoRules, AFlipperGameEndsWithAScoreAndABalancedLedger)
{
    for (u32 seed : {1u}) {
        SCOPED_TRACE(seed);
        QContent::TableRun run(contentDir(), "demo.qep");
        std::string why;
        ASSERT_TRUE(run.start(keyScript("flippers.keys"), seed, true, why)) << why;
        bool ended = false;
        while (run.frame() < 36000 && !ended) {
            run.step();
            ended = !run.ledger().games().empty() && run.ledger().games().front().over;
        }
        ASSERT_TRUE(ended);
        EXPECT_GT(run.ledger().games().front().score, 0u);
        // Ramp runs among them: a ball on the ramp is still on the playfield.
        EXPECT_EQ(run.events().text().find(" escaped "), std::string::npos) << run.events().text();
        EXPECT_GT(run.ledger().games().front().entries.size(), 3u) << run.ledger().text();
        EXPECT_TRUE(QContent::checkScoreLedger(run.ledger(), why)) << why << run.ledger().text();
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
