// The sample table's few rules, driven frame by frame through the
// controller's first node: serving, the plunger, the flippers, nudge and
// pause.
#include "TableFlowTestHelpers.h"
#include "table_sample/SampleRulesTable.h"

#include <cmath>
#include <cstring>
#include <cstdint>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace TableFlowTest;

constexpr f32 kDt = 1.0f / 60.0f;

class SampleRules : public HookFixture {
protected:
    void SetUp() override {
        HookFixture::SetUp();
        node().reset();
        logic.AddToLoadRepository(repository, "table.qem", "score.qem");
        logic.Initialize();
    }
    void TearDown() override {
        node().reset();
        HookFixture::TearDown();
    }
    static Controller::Node& node() { return controller.m_Nodes[0]; }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            logic.PreProcess(kDt);
            PlayTable& play = *logic.GetPlayTable();
            const bool ran = play.process(kDt, 1.0f);
            play.postProcess(ran, kDt);
            logic.PostProcess(kDt, ran);
            node().pressedButtons = 0;
        }
    }
    void press(u32 bits) {
        node().pressedButtons = bits;
        run(1);
    }
    void holdLaunch(bool held) {
        node().launchButton = held;
        node().launchPressure = held ? 1.0f : 0.0f;
    }
    Physics::Ball& ball() { return logic.sample()->balls[0]; }

    Qe::LoadRepository repository;
    SampleRulesTable logic{SampleTable::info(), 0};
};

TEST_F(SampleRules, TheServedBallWaitsInTheLaneUntilThePlungerIsPulledAndReleased) {
    EXPECT_EQ(logic.serves(), 1);
    EXPECT_EQ(logic.sample()->ballCount(), 1);
    run(120);
    EXPECT_TRUE(logic.ballInLane()) << "left alone, the ball stays in the lane";
    EXPECT_NEAR(ball().m_Position.z, SampleTable::laneStart().z, 0.02f);

    holdLaunch(true);
    run(60);
    EXPECT_TRUE(logic.ballInLane()) << "pulling alone does not shoot";
    holdLaunch(false);
    run(120);
    EXPECT_FALSE(logic.ballInLane());
    EXPECT_EQ(logic.drains(), 0);
}

TEST_F(SampleRules, ADrainedBallIsServedAgain) {
    // Rolling down between the flippers into the drain.
    ball().m_Position = {0.0f, Physics::Ball::kDefaultRadius, 0.40f};
    ball().m_PreviousPosition = ball().m_Position;
    ball().m_Velocity = {0.0f, 0.0f, 0.5f};
    for (int i = 0; i < 60 && logic.drains() == 0; ++i) run(1);
    EXPECT_EQ(logic.drains(), 1);
    EXPECT_EQ(logic.serves(), 2);
    EXPECT_TRUE(logic.ballInLane());
    // A ball thrown off the table counts as drained too.
    ball().m_Position = {0.0f, -1.0f, 0.0f};
    ball().m_PreviousPosition = ball().m_Position;
    run(1);
    EXPECT_EQ(logic.drains(), 2);
    EXPECT_EQ(logic.serves(), 3);
}

TEST_F(SampleRules, TheFlippersFollowTheirButtons) {
    node().leftPressure = 1.0f;
    run(10);
    EXPECT_TRUE(logic.leftFlipperMoved());
    EXPECT_FALSE(logic.rightFlipperMoved());
    EXPECT_GT(std::fabs(logic.sample()->leftFlipper.m_Angle), 0.5f);
    node().leftPressure = 0.0f;
    node().rightPressure = 1.0f;
    run(60);
    EXPECT_TRUE(logic.rightFlipperMoved());
    EXPECT_LT(std::fabs(logic.sample()->leftFlipper.m_Angle), 0.05f) << "released: back down";
}

TEST_F(SampleRules, NudgeShakesTheTableAndBackPausesUntilLaunch) {
    press(PadBits::Nudge);
    EXPECT_TRUE(logic.GetPlayTable()->isNudging());

    press(PadBits::Back);
    EXPECT_TRUE(logic.paused());
    holdLaunch(true);
    const f32 before = logic.GetLogicTime();
    run(30);
    EXPECT_EQ(logic.GetLogicTime(), before) << "the physics stands still";
    EXPECT_TRUE(logic.ballInLane());
    holdLaunch(false);
    press(PadBits::Launch);
    EXPECT_FALSE(logic.paused());
    EXPECT_GT(logic.GetLogicTime(), before);
    // Start pauses as Back does.
    press(PadBits::Start);
    EXPECT_TRUE(logic.paused());
}

// What a scripted game saw.
struct GameRecord {
    int strikes = 0;          // flipper contacts that left the ball faster
    int bumperContacts = 0;   // contacts the physics reported, summed over frames
    int slingContacts = 0;
    int bumperHits = 0;       // frames with a contact after a frame without
    int slingHits = 0;
    int firstLowerThird = -1;  // frames
    int firstDrain = -1;
    int servesAfterDrain = 0;
    int sensorDrains = 0;     // drains the drain sensor saw
    bool servedIntoLane = false;
    uint64_t trace = 1469598103934665603ull;  // the ball's path, hashed

    void hash(f32 v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        trace = (trace ^ bits) * 1099511628211ull;
    }
};

// A game played on a timer from the controller: the plunger pulled for a
// second at the start of every 10 s (when the ball waits in the lane), both
// flippers up for 10 frames in every 45, for 60 s.
GameRecord playScriptedGame(SampleRulesTable& logic, Controller::Node& node) {
    GameRecord r;
    SampleTable& sample = *logic.sample();
    bool bumperBefore = false, slingBefore = false;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        const int inCycle = frame % 600;
        const bool launch = inCycle >= 30 && inCycle < 90 && logic.ballInLane();
        node.launchButton = launch;
        node.launchPressure = launch ? 1.0f : 0.0f;
        const bool flip = frame >= 120 && frame % 45 < 10;
        node.leftPressure = node.rightPressure = flip ? 1.0f : 0.0f;

        const Physics::Ball& ball = sample.balls[0];
        const f32 speedBefore = ball.m_Velocity.length();
        const int drainsBefore = logic.drains();
        logic.PreProcess(kDt);
        PlayTable& play = *logic.GetPlayTable();
        const bool ran = play.process(kDt, 1.0f);
        play.postProcess(ran, kDt);
        const int bumper = sample.bumper.m_Contacts.count;
        const int sling = sample.leftSling.m_Contacts.count + sample.rightSling.m_Contacts.count;
        const bool struck = sample.leftFlipper.m_Contacts.count + sample.rightFlipper.m_Contacts.count > 0 &&
                            ball.m_Velocity.length() > speedBefore + 0.05f;
        logic.PostProcess(kDt, ran);
        node.pressedButtons = 0;

        r.strikes += struck;
        r.bumperContacts += bumper;
        r.slingContacts += sling;
        r.bumperHits += bumper > 0 && !bumperBefore;
        r.slingHits += sling > 0 && !slingBefore;
        bumperBefore = bumper > 0;
        slingBefore = sling > 0;
        if (r.firstLowerThird < 0 && ball.m_Position.z > SampleTable::kLength / 6.0f) r.firstLowerThird = frame;
        if (logic.drains() > drainsBefore) {
            if (r.firstDrain < 0) r.firstDrain = frame;
            r.servedIntoLane = r.servedIntoLane || logic.ballInLane();
            r.sensorDrains += sample.drain.inside() != 0;
            ++r.servesAfterDrain;
        }
        for (const f32 v : {ball.m_Position.x, ball.m_Position.y, ball.m_Position.z}) r.hash(v);
    }
    return r;
}

// The sample table is a game: plunged, the ball reaches the lower third of
// the playfield, a flipper strikes it, it drains through the drain sensor
// and the next ball is served into the lane; the same script plays the
// same game twice.
TEST_F(SampleRules, AScriptedGameIsStruckByTheFlippersAndDrains) {
    const GameRecord first = playScriptedGame(logic, node());
    EXPECT_GE(first.firstLowerThird, 0);
    EXPECT_GE(first.strikes, 1);
    EXPECT_GE(first.firstDrain, 0);
    EXPECT_EQ(first.sensorDrains, first.servesAfterDrain) << "every drain goes through the drain sensor";
    EXPECT_TRUE(first.servedIntoLane);
    EXPECT_EQ(logic.serves(), 1 + first.servesAfterDrain);
    std::printf("scripted game: %d flipper strikes, %d drains (first at frame %d), bumper %d hits (%d contacts), "
                "slingshots %d hits (%d contacts)\n",
                first.strikes, first.servesAfterDrain, first.firstDrain, first.bumperHits, first.bumperContacts,
                first.slingHits, first.slingContacts);

    node().reset();
    SampleRulesTable again{SampleTable::info(), 0};
    Qe::LoadRepository repository2;
    again.AddToLoadRepository(repository2, "table.qem", "score.qem");
    again.Initialize();
    const GameRecord second = playScriptedGame(again, node());
    EXPECT_EQ(second.trace, first.trace) << "the same keys play the same game";
    EXPECT_EQ(second.strikes, first.strikes);
    EXPECT_EQ(second.servesAfterDrain, first.servesAfterDrain);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
