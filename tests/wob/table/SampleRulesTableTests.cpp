// The sample table's few rules, driven frame by frame through the
// controller's first node: serving, the plunger, the flippers, nudge and
// pause.
#include "TableFlowTestHelpers.h"
#include "table_sample/SampleRulesTable.h"

#include <cmath>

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

} // namespace
