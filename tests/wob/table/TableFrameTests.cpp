// The table's frame: processed objects in add order before the physics,
// sub-steps over the scaled frame, the pause switch, the reset, the nudge
// wobble, and the sample table playing.
#include "TableTestHelpers.h"

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

std::vector<std::string> journal;

class Logged : public Processable {
public:
    explicit Logged(const char* name) : m_Name(name) {}
    void process(f32 dt) override {
        journal.push_back(m_Name);
        lastDt = dt;
    }
    float lastDt = 0.0f;

private:
    const char* m_Name;
};

// A processable body that notes each physics sub-step.
class SubStepCounter : public Physics::ProcessableRigidBody {
public:
    void process(f32) override {
        if (journal.empty() || journal.back() != "physics") journal.push_back("physics");
        ++subSteps;
    }
    int subSteps = 0;
};

using TableFrame = SampleFixture;

TEST_F(TableFrame, ProcessedObjectsRunInAddOrderBeforeThePhysics) {
    journal.clear();
    Logged first("first"), second("second"), third("third");
    table().addProcessable(second);
    table().addProcessable(first);
    table().addProcessable(third);
    SubStepCounter counter;
    table().add("centre", counter);
    ASSERT_TRUE(table().process(1.0f / 60.0f, 0.5f));
    EXPECT_EQ(journal, (std::vector<std::string>{"second", "first", "third", "physics"}));
    EXPECT_FLOAT_EQ(first.lastDt, 0.5f / 60.0f) << "processed objects get the scaled frame";
}

TEST_F(TableFrame, SubStepsCoverTheScaledFrame) {
    SubStepCounter counter;
    table().add("centre", counter);
    table().setTimeSlice(0.0012f);
    struct Case {
        f32 dt, timeScale;
        int subSteps;
    };
    const Case cases[] = {{1.0f / 60.0f, 0.1f, 2}, {1.0f / 60.0f, 1.0f, 14}, {0.025f, 1.0f, 21}, {1.0f / 60.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeScale);
        counter.subSteps = 0;
        ASSERT_TRUE(table().process(c.dt, c.timeScale));
        EXPECT_EQ(table().lastSubSteps(), c.subSteps);
        EXPECT_EQ(counter.subSteps, c.subSteps);
    }
}

TEST_F(TableFrame, ThePauseSwitchStopsEverything) {
    journal.clear();
    Logged lamp("lamp");
    table().addProcessable(lamp);
    Physics::Ball* ball = sample->addBall({0.0f, 0.2f, 0.0f}, {0.5f, 0.0f, 0.0f});
    table().nudge(0.01f, -0.01f);
    const u32 frame = table().frameNumber();
    table().m_Pause = true;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(table().process(1.0f / 60.0f, 1.0f));
    EXPECT_EQ(ball->m_Position, Point3_float(0.0f, 0.2f, 0.0f));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(table().frameNumber(), frame);
    EXPECT_TRUE(table().isNudging()) << "the wobble waits too";
    table().m_Pause = false;
    EXPECT_TRUE(table().process(1.0f / 60.0f, 1.0f));
    EXPECT_NE(ball->m_Position, Point3_float(0.0f, 0.2f, 0.0f));
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(TableFrame, PreResetPutsTheTableAtRest) {
    const f32 restAxisX = table().space("col_flipper_l").getWorldMatrix().m[0];
    Physics::Ball* ball = sample->addBall({0.0f, Physics::Ball::kDefaultRadius, 0.48f}, {});
    sample->setFlippers(true, true);
    sample->leftFlipper.m_Hold = true;
    run(table(), 10);
    ASSERT_GT(sample->leftFlipper.m_Angle, 0.5f);
    ASSERT_NE(sample->drain.inside(), 0u) << "the ball lies in the drain, at " << ball->m_Position.y;
    sample->bumper.m_Contacts.add(Physics::Contact{});
    ball->m_GravityFactor = 0.5f;

    table().preReset(true);
    for (Arm* arm : {&sample->leftFlipper, &sample->rightFlipper}) {
        EXPECT_EQ(arm->m_Angle, 0.0f);
        EXPECT_EQ(arm->m_W, 0.0f);
        EXPECT_FALSE(arm->m_Stroke);
        EXPECT_FALSE(arm->m_Hold);
    }
    EXPECT_TRUE(sample->bumper.m_Contacts.isEmpty());
    EXPECT_EQ(sample->drain.m_Current, 0u);
    EXPECT_EQ(sample->drain.m_Previous, 0u);
    EXPECT_EQ(ball->m_GravityFactor, 1.0f);
    // The flipper's node shows it at rest again.
    const Qe::Matrix_float& node = table().space("col_flipper_l").getWorldMatrix();
    EXPECT_NEAR(node.m[0], restAxisX, 1e-6f);
}

TEST_F(TableFrame, ANudgeWobblesTheBallsForAWhileOnly) {
    // A ball floating without gravity feels only the wobble.
    Physics::Ball* ball = sample->addBall({0.0f, 0.3f, 0.0f}, {});
    ball->m_GravityFactor = 0.0f;
    table().nudge(0.02f, -0.01f);
    EXPECT_TRUE(table().isNudging());
    table().nudge(0.5f, 0.5f);  // ignored while the first runs
    run(table(), 6);
    EXPECT_NE(ball->m_Velocity.x, 0.0f);
    EXPECT_NE(ball->m_Velocity.z, 0.0f);
    EXPECT_LT(std::fabs(ball->m_Velocity.x), 0.02f * 2500.0f * 0.1f) << "the second nudge's amplitude never came";
    run(table(), 13);  // 19 frames: past 0.3 s
    EXPECT_FALSE(table().isNudging());
    const Vector3_float after = ball->m_Velocity;
    run(table(), 5);
    EXPECT_EQ(ball->m_Velocity, after) << "0.3 s after the nudge the balls feel nothing more";
    // A new nudge starts once the old one is over.
    table().nudge(0.01f, 0.0f);
    EXPECT_TRUE(table().isNudging());
}

TEST_F(TableFrame, TheSampleTablePlays) {
    // A ball dropped above the bumper bounces off it and rolls down to the
    // flippers; the bumper records the hit.
    Physics::Ball* ball = sample->addBall({-0.03f, 0.03f, -0.30f}, {0.0f, 0.0f, 1.2f});
    bool hit = false;
    for (int i = 0; i < 120 && !hit; ++i) {
        run(table(), 1);
        hit = sample->bumper.m_Hit || !sample->bumper.m_Contacts.isEmpty();
    }
    EXPECT_TRUE(hit);
    run(table(), 240);
    EXPECT_LT(ball->m_Position.y, 0.1f);
    EXPECT_GT(ball->m_Position.y, 0.0f) << "still on the playfield";
    EXPECT_LT(std::fabs(ball->m_Position.x), 0.5f * SampleTable::kWidth);
}

} // namespace

namespace {

TEST_F(TableFrame, ThePlungerLaunchesTheBallUpTheLane) {
    Physics::Ball* ball = sample->addBall(SampleTable::laneStart(), {});
    run(table(), 30);
    EXPECT_NEAR(ball->m_Position.z, SampleTable::laneStart().z, 0.01f) << "resting on the plunger";
    sample->setPlunger(1.0f);
    run(table(), 30);
    const f32 pulled = ball->m_Position.z;
    EXPECT_GT(pulled, SampleTable::laneStart().z + 0.01f) << "the ball follows the plunger back to the wall";
    sample->setPlunger(0.0f);
    f32 highest = pulled;
    for (int i = 0; i < 60; ++i) {
        run(table(), 1);
        highest = std::fmin(highest, ball->m_Position.z);
    }
    EXPECT_LT(highest, -0.2f) << "shot up the lane";
    // The lamps run and the plunger's clip stays idle: its spring drives it.
    EXPECT_FALSE(sample->plungerPlayer->m_Playing);
    EXPECT_TRUE(sample->lamps[0].m_Level > 0.0f || sample->lamps[1].m_Level > 0.0f);
}

// The plunger hands the contact solver the speed of its face: a ball lying
// on the pulled face leaves with the face's speed at the end of its travel,
// rising smoothly with the pull, up to near the ball's speed limit.
TEST_F(TableFrame, TheLaunchSpeedRisesSmoothlyWithThePull) {
    const f32 pulls[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    f32 launches[5] = {};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(testing::Message() << "pull " << pulls[k]);
        SampleTable s;
        ASSERT_TRUE(s.build());
        Physics::Ball* ball = s.addBall(SampleTable::laneStart(), {});
        run(s.table, 30);
        s.setPlunger(pulls[k]);
        run(s.table, 60);  // the ball rolls back onto the pulled face and settles
        s.setPlunger(0.0f);
        f32 fastest = 0.0f;
        f32 highest = ball->m_Position.z;
        for (int i = 0; i < 120; ++i) {
            run(s.table, 1);
            launches[k] = std::fmax(launches[k], -ball->m_Velocity.z);
            fastest = std::fmax(fastest, ball->m_Velocity.length());
            highest = std::fmin(highest, ball->m_Position.z);
        }
        EXPECT_LE(fastest, Physics::Ball::kSpeedLimit + 1e-4f);
        // The lane's inner wall ends 0.25 up the table.
        if (pulls[k] >= 0.5f) {
            EXPECT_LT(highest, -0.25f) << "out of the lane";
        }
    }
    EXPECT_LT(launches[0], 0.05f) << "no pull, no launch";
    for (int k = 1; k < 5; ++k) {
        EXPECT_GT(launches[k], launches[k - 1] + 0.3f) << pulls[k];
        // The face, pulled back 4 cm at a full pull, travels from rest with
        // constant acceleration: at the end it moves at 0.04 sqrt(2 a pull).
        const f32 face = 0.04f * std::sqrt(2.0f * sample->plunger.m_Acceleration * pulls[k]);
        EXPECT_NEAR(launches[k], std::fmin(face, Physics::Ball::kSpeedLimit), 0.15f * face) << pulls[k];
    }
    EXPECT_GT(launches[4], 0.85f * Physics::Ball::kSpeedLimit);
}

// Each sample lamp shows its level through a material of its own, and the
// running light lights them in turn; the gadget's plates show from the start.
TEST_F(TableFrame, TheSampleLampsShowTheirLevelsInTheirOwnMaterials) {
    Qe::EffectMaterial* materials[2];
    int amounts[2];
    for (int i = 0; i < 2; ++i) {
        materials[i] = sample->lamps[i].material(0);
        ASSERT_NE(materials[i], nullptr);
        EXPECT_EQ(static_cast<Qe::Material*>(materials[i]),
                  table().model().findMaterialByName(i == 0 ? "lamp_01" : "lamp_02"));
        amounts[i] = sample->lamps[i].brightnessParameter(0);
        ASSERT_EQ(amounts[i], materials[i]->findParameterIndexByName("amount"));
    }
    bool lit[2] = {false, false}, dark[2] = {false, false}, alone = false;
    for (int frame = 0; frame < 60; ++frame) {
        run(table(), 1);
        for (int i = 0; i < 2; ++i) {
            const f32 level = sample->lamps[i].m_Level;
            ASSERT_EQ(materials[i]->parameters[amounts[i]].floatValue(0), level) << "lamp " << i << ", frame " << frame;
            lit[i] = lit[i] || level == 1.0f;
            dark[i] = dark[i] || level == 0.0f;
        }
        alone = alone || (sample->lamps[0].m_Level == 1.0f) != (sample->lamps[1].m_Level == 1.0f);
    }
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(lit[i] && dark[i]) << "lamp " << i << " flashes";
    EXPECT_TRUE(alone) << "one lamp lit while the other is not";

    EXPECT_EQ(sample->gadget.visibleGeometry(), 0);
    for (int part = 0; part < 2; ++part) EXPECT_NE(sample->gadget.geometry(0).parts[part].node->visible, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
