// The balls' particle systems: the emitters of a ball's model instance
// become its systems, trails emit only while the ball is faster than their
// threshold, collision effects burst where the ball meets a body of their
// material, a full reset restarts them, and the state block leaves them out.
#include "TableTestHelpers.h"

#include "physics/StateIO.h"
#include "physics/TestTable.h"
#include "qe/EffectElement.h"
#include "qe/Graphics.h"
#include "qe/graphics/GlTestSupport.h"
#include "table/Bodies.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;
using Qe::Fp::ParticleEmitter;

namespace {

QeModel::Curve line(float a, float b) {
    QeModel::Curve c;
    c.start = a;
    c.end = b;
    return c;
}

// An emitter of `rate` particles a second that live `life` seconds and stay
// where they were born (speed 0), so each shows where its emitter was.
QeModel::Node emitterNode(const char* name, float rate, float life = 0.5f) {
    QeModel::EmitterDesc e;
    e.name = name;
    e.duration = 1;
    e.flags = ParticleEmitter::Looping;
    e.maxParticles = 256;
    e.seed = 11;
    e.curves[ParticleEmitter::EmissionRate] = line(rate, rate);
    e.curves[ParticleEmitter::LifetimeMin] = line(life, life);
    e.curves[ParticleEmitter::LifetimeMax] = line(life, life);
    for (int s : {ParticleEmitter::SizeMin, ParticleEmitter::SizeMax, ParticleEmitter::SizeXOverLife,
                  ParticleEmitter::SizeYOverLife, ParticleEmitter::AlphaOverLife})
        e.curves[s] = line(0.01f, 0.01f);
    QeModel::Node n;
    n.type = QeModel::ParticleElement;
    n.name = name;
    n.payload = QeModel::QemWriter::emitter(e);
    return n;
}

// A ball model: a trail, a plain node and a burst effect, in that order.
QeModel::Model effectBallModel() {
    QeModel::Model m;
    SampleTable::addEffectMaterials(m, {"fx"});
    m.root = node("ball");
    m.root.children.push_back(emitterNode("trail", 60.0f));
    m.root.children.push_back(node("marker"));
    m.root.children.push_back(emitterNode("sparks", 100.0f, 2.0f));
    return m;
}

// A floor box of material 3 under x 0.4 to 0.6, z -0.2 to 0.2, top at y 0.05.
QeModel::Model floorModel() {
    QeModel::Model m = boxModel("col_floor", 3);
    EXPECT_TRUE(QeModel::QemWriter::addCollisionBlocks(m));
    return m;
}

// A table with the floor bound and the effect ball model loaded; balls
// made after it leave the scene before it goes.
struct Rig {
    Rig() {
        table = std::make_unique<Table>(SampleTable::info());
        table->addModelRepository("ball.qem");
        EXPECT_TRUE(loadInto(floorModel(), table->model()));
        EXPECT_TRUE(loadInto(effectBallModel(), *table->extraModel("ball.qem")));
        Qe::UploadRepository uploads;
        table->initialize(uploads);
        table->add("col_floor", floor);
    }
    // A ball floating with a constant velocity (no gravity).
    Physics::Ball& floating(Physics::Ball& ball, Point3_float at, Vector3_float velocity) {
        table->add("ball.qem", ball);
        ball.m_Position = ball.m_PreviousPosition = at;
        ball.m_Velocity = velocity;
        ball.m_GravityFactor = 0.0f;
        return ball;
    }

    std::unique_ptr<Table> table;
    Collider floor;
};

BallParticleSystem& system(const Physics::Ball& ball, const char* name) {
    const int k = ball.particleIndex(name);
    EXPECT_LT(k, Physics::Ball::kParticleSlots) << name;
    return *static_cast<BallParticleSystem*>(ball.m_Particles[k].system);
}

ParticleEmitter& emitter(const Physics::Ball& ball, const char* name) { return system(ball, name).emitter(); }

class BallEffects : public testing::Test {
protected:
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(BallEffects, TheInstanceEmittersBecomeEachBallsOwnSystemsInModelOrder) {
    Rig rig;
    Physics::Ball balls[2];
    for (Physics::Ball& b : balls) rig.table->add("ball.qem", b);
    for (const Physics::Ball& b : balls) {
        EXPECT_EQ(b.particleIndex("trail"), 0);
        EXPECT_EQ(b.particleIndex("sparks"), 1);
        EXPECT_EQ(b.particleIndex("marker"), Physics::Ball::kParticleSlots) << "not an emitter";
        EXPECT_EQ(b.m_Particles[2].system, nullptr);
        for (const Physics::ParticleSlot& slot : b.m_Particles) EXPECT_EQ(slot.threshold, 1000.0f) << "off at first";
        for (const Physics::ParticleSlot& slot : b.m_CollisionParticles) EXPECT_EQ(slot.system, nullptr);
        // The system is the emitter of this ball's own instance, drawn with
        // the table.
        auto* instance = static_cast<Qe::Fp::Model*>(b.m_ModelInstance);
        EXPECT_EQ(&system(b, "trail").element(), instance->findSpaceByName("trail"));
        bool drawn = false;
        for (Qe::Fp::Space* s : rig.table->scene().renderables) drawn = drawn || s == &system(b, "trail").element();
        EXPECT_TRUE(drawn);
    }
    EXPECT_NE(&emitter(balls[0], "trail"), &emitter(balls[1], "trail")) << "each ball's effects run apart";
    const auto* source = static_cast<Qe::Fp::EffectElement_ParticleEmitter*>(
        rig.table->extraModel("ball.qem")->findSpaceByName("trail"));
    EXPECT_NE(&emitter(balls[0], "trail"), source->emitter());
}

TEST_F(BallEffects, ATrailEmitsOnlyWhileTheBallIsFasterThanItsThreshold) {
    struct Case {
        const char* what;
        f32 threshold;
        f32 speed;
        bool active;
        bool emits;
    };
    const Case cases[] = {
        {"off", 1000.0f, 1.0f, true, false},
        {"below the threshold", 2.0f, 1.0f, true, false},
        {"above the threshold", 0.5f, 1.0f, true, true},
        {"at rest, threshold 0", 0.0f, 0.0f, true, false},
        {"an inactive ball", 0.5f, 1.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        Physics::Ball ball;
        rig.floating(ball, {-0.2f, 0.3f, 0.0f}, {c.speed, 0.0f, 0.0f});
        ball.m_Active = c.active;
        ball.m_Particles[ball.particleIndex("trail")].threshold = c.threshold;
        run(*rig.table, 30);
        EXPECT_EQ(system(ball, "trail").isRunning(), c.emits);
        ParticleEmitter& trail = emitter(ball, "trail");
        EXPECT_EQ(emitter(ball, "sparks").particleCount, 0) << "a system left off stays off";
        if (!c.emits) {
            EXPECT_EQ(trail.particleCount, 0);
            continue;
        }
        // 60 a second living 0.5 s: about 30 alive, each left where the ball
        // was in its frame, along the ball's path.
        EXPECT_GE(trail.particleCount, 25);
        EXPECT_LE(trail.particleCount, 31);
        for (const Qe::Fp::Particle& p : trail.liveParticles()) {
            EXPECT_GE(p.position[0], -0.2f);
            EXPECT_LE(p.position[0], ball.m_Position.x + 1e-5f);
            EXPECT_NEAR(p.position[1], 0.3f, 1e-5f);
            EXPECT_NEAR(p.position[2], 0.0f, 1e-5f);
        }
        // Slowed below the threshold: no new particles, the old ones die.
        ball.m_Velocity = {0.2f, 0.0f, 0.0f};
        run(*rig.table, 1);
        EXPECT_FALSE(system(ball, "trail").isRunning());
        run(*rig.table, 40);
        EXPECT_EQ(trail.particleCount, 0);
    }
}

TEST_F(BallEffects, ACollisionEffectBurstsWhereTheBallMeetsItsMaterialFasterThanTheThreshold) {
    struct Case {
        const char* what;
        int material;
        f32 threshold;
        bool bursts;
    };
    const Case cases[] = {
        {"the floor's material, slower threshold", 3, 0.5f, true},
        {"the floor's material, faster threshold", 3, 5.0f, false},
        {"switched off", 3, 1000.0f, false},
        {"another material", 2, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        Physics::Ball ball;
        // Straight down onto the floor at 1 unit a second.
        rig.floating(ball, {0.5f, 0.05f + ball.m_Radius + 0.01f, 0.0f}, {0.0f, -1.0f, 0.0f});
        // As the logic does: the effect a material names is one of the
        // ball's own systems.
        ball.m_CollisionParticles[c.material] = {ball.m_Particles[ball.particleIndex("sparks")].system, c.threshold};
        run(*rig.table, 3);
        ParticleEmitter& sparks = emitter(ball, "sparks");
        EXPECT_GT(ball.m_Velocity.y, -0.5f) << "the ball met the floor";
        EXPECT_FALSE(system(ball, "sparks").isRunning()) << "a burst leaves the emitter stopped";
        if (!c.bursts) {
            EXPECT_EQ(sparks.particleCount, 0);
            continue;
        }
        // One step of 0.1 s at 100 a second, where the ball met the floor.
        EXPECT_EQ(sparks.particleCount, 10);
        for (const Qe::Fp::Particle& p : sparks.liveParticles()) {
            EXPECT_NEAR(p.position[0], 0.5f, 1e-4f);
            EXPECT_NEAR(p.position[1], 0.05f + ball.m_Radius, 0.011f);
        }
        // Bounced off: no more bursts.
        run(*rig.table, 10);
        EXPECT_EQ(sparks.particleCount, 10);
    }
}

TEST_F(BallEffects, ABurstOnARunningTrailKeepsItRunning) {
    Rig rig;
    Physics::Ball ball;
    rig.floating(ball, {0.5f, 0.3f, 0.0f}, {0.0f, 1.0f, 0.0f});
    BallParticleSystem& trail = system(ball, "trail");
    trail.setRunning(true);
    trail.fire({0.0f, 1.0f, 2.0f});
    EXPECT_TRUE(trail.isRunning());
    ASSERT_EQ(trail.emitter().particleCount, 6);
    EXPECT_NEAR(trail.emitter().particles[0].position[2], 2.0f, 1e-6f) << "at the point given";
    trail.setRunning(false);
    trail.fire({0.0f, 1.0f, 2.0f});
    EXPECT_FALSE(trail.isRunning());
}

TEST_F(BallEffects, AFullResetRestartsEveryBallsSystems) {
    Rig rig;
    Physics::Ball balls[2];
    for (int i = 0; i < 2; ++i) {
        rig.floating(balls[i], {-0.2f, 0.3f + 0.1f * static_cast<f32>(i), 0.0f}, {1.0f, 0.0f, 0.0f});
        balls[i].m_Particles[0].threshold = 0.5f;
        balls[i].m_Particles[1].threshold = 0.5f;
    }
    run(*rig.table, 20);
    for (const Physics::Ball& b : balls)
        for (const char* name : {"trail", "sparks"}) ASSERT_GT(emitter(b, name).particleCount, 0);
    rig.table->preReset(true);
    for (const Physics::Ball& b : balls)
        for (const char* name : {"trail", "sparks"}) {
            const ParticleEmitter& e = emitter(b, name);
            EXPECT_EQ(e.particleCount, 0) << name;
            EXPECT_EQ(e.time, 0.0f) << name;
            EXPECT_EQ(e.random.m_state, e.seed) << name << ": the same particles again";
        }
    // The thresholds are the logic's: a reset keeps them.
    EXPECT_EQ(balls[0].m_Particles[0].threshold, 0.5f);
}

TEST_F(BallEffects, ABallThatOutlivesItsTableKeepsNoSystemOfIt) {
    Physics::Ball ball;
    {
        Rig rig;
        rig.floating(ball, {0.0f, 0.3f, 0.0f}, {1.0f, 0.0f, 0.0f});
        ball.m_CollisionParticles[3] = ball.m_Particles[1];
        ASSERT_EQ(ball.particleIndex("trail"), 0);
    }
    // The table's instances went with it; asking for a name reads nothing freed.
    EXPECT_EQ(ball.particleIndex("trail"), Physics::Ball::kParticleSlots);
    EXPECT_EQ(ball.m_CollisionParticles[3].system, nullptr);
}

TEST_F(BallEffects, TheStateBlockLeavesTheEffectsOut) {
    // Two tables run the same frames, one with its trail on: the effects
    // neither enter the block nor change the physics.
    auto runTable = [](bool trail) {
        Rig rig;
        Physics::Ball ball;
        rig.table->add("ball.qem", ball);
        ball.m_Position = ball.m_PreviousPosition = {0.45f, 0.2f, 0.05f};
        ball.m_Velocity = {0.3f, 0.0f, 0.1f};
        if (trail) ball.m_Particles[0].threshold = 0.1f;
        run(*rig.table, 60);
        EXPECT_EQ(emitter(ball, "trail").particleCount > 0, trail);
        std::vector<u8> bytes(4096);
        Physics::StateWriter out(bytes.data(), bytes.size());
        EXPECT_TRUE(rig.table->saveState(out));
        bytes.resize(out.size());
        // Loading gives the physics back and leaves the effects as they are.
        const int alive = emitter(ball, "trail").particleCount;
        Physics::StateReader in(bytes.data(), bytes.size());
        EXPECT_TRUE(rig.table->loadState(in, 18));
        EXPECT_EQ(emitter(ball, "trail").particleCount, alive);
        EXPECT_EQ(ball.m_Particles[0].threshold, trail ? 0.1f : 1000.0f);
        return bytes;
    };
    EXPECT_EQ(runTable(true), runTable(false));
}

TEST_F(BallEffects, ABallsEmittersGoOntoTheContextWithItsFirstDrawAndLeaveWithTheStage) {
    QeTest::RecordingContext r{"GL_OES_mapbuffer"};
    // Only the uniforms a drawable pass may use are there (the recording
    // table answers every name by default).
    for (const char* name : {"worldInverseTranspose", "worldView", "worldViewInverse", "viewInverse", "viewProjection",
                             "worldViewThirdRow"})
        r.recorder.absentUniforms.add(name);
    {
        Rig rig;
        TableModel& ballModel = *rig.table->extraModel("ball.qem");
        rig.table->model().upload(*r.context, false);
        ballModel.upload(*r.context, false);
        Physics::Ball ball;
        rig.floating(ball, {-0.2f, 0.3f, 0.0f}, {1.0f, 0.0f, 0.0f});
        ball.m_Particles[0].threshold = 0.5f;
        run(*rig.table, 10);
        const int alive = emitter(ball, "trail").particleCount;
        ASSERT_GT(alive, 0);

        Qe::Graphics graphics(*r.context);
        r.recorder.clear();
        rig.table->render(graphics);
        EXPECT_EQ(r.recorder.countOf("glGenBuffers"), 2) << "two buffers for each of the two emitters";
        EXPECT_NE(r.recorder.findLast("glDrawElements", GL_TRIANGLES, 6.0 * alive), nullptr) << "the trail drawn";
        r.recorder.clear();
        rig.table->render(graphics);
        EXPECT_EQ(r.recorder.countOf("glGenBuffers"), 0) << "once per context";
        EXPECT_NE(r.recorder.findLast("glDrawElements", GL_TRIANGLES, 6.0 * alive), nullptr);

        r.recorder.clear();
        rig.table->removeFrom();
        EXPECT_EQ(r.recorder.countOf("glDeleteBuffers"), 2);
        rig.table->removeFrom();
        EXPECT_EQ(r.recorder.countOf("glDeleteBuffers"), 2) << "nothing left to remove";
        ballModel.removeFrom(*r.context);
        rig.table->model().removeFrom(*r.context);
    }
}

using SampleBallEffects = SampleFixture;

TEST_F(SampleBallEffects, TheSampleBallLeavesATrailWhenSwitchedOn) {
    Physics::Ball* ball = sample->addBall({0.0f, Physics::Ball::kDefaultRadius, 0.2f}, {0.0f, 0.0f, -1.5f});
    ASSERT_EQ(ball->particleIndex("ball_trail"), 0);
    run(table(), 10);
    EXPECT_EQ(emitter(*ball, "ball_trail").particleCount, 0) << "off until the logic switches it on";
    ball->m_Particles[0].threshold = 1.0f;
    run(table(), 10);
    EXPECT_GT(emitter(*ball, "ball_trail").particleCount, 5);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
