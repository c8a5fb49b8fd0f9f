// Particle systems: curves, emitter shapes, force fields, the emitter's
// simulation step with its determinism, effect elements with warm-up and
// copies, and the refusal of malformed emitters.
#include "ParticleFixtures.h"
#include "qe/ForceField.h"
#include "qe/MaterialRepository.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Scene.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace ParticleTest;
using ModelTest::load;
using Qe::Matrix_float;
using Qe::Vector3_float;
using Qe::Fp::ForceField;
using Qe::Fp::Particle;
using Qe::Fp::ParticleParameter;
using QeModel::QemWriter;

// Writes the curve in the file's form and loads it through the real reader: a 32-bit key count,
// then time and value pairs, or start and end when the count is 0. The line from 2 to 4 takes 12
// bytes; the same slope as two keys takes 20.
ParticleParameter curveFrom(const QeModel::Curve& c)
{
    QeModel::EmitterDesc d;
    QeModel::Bytes bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(c.keys.size() >> (8 * i)));
    // Appends the float's bit pattern with the lowest byte first, whatever the byte order of the
    // machine running the test.
    const auto add = [&](float f) {
        const u32 u = std::bit_cast<u32>(f);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    };
    for (const auto& k : c.keys) {
        add(k.first);
        add(k.second);
    }
    // A count of zero is what tells the reader that a line follows, so both end values must be
    // written even for a constant.
    if (c.keys.empty()) {
        add(c.start);
        add(c.end);
    }
    ParticleParameter p;
    Qe::MemoryInputStream s(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(p.load(s));
    return p;
}

TEST(ParticleCurve, KeysAndLinesGiveTheSameValuesAndIntegrals)
{
    QeModel::Curve keyed;
    keyed.keys = {{0, 2}, {1, 4}};
    const ParticleParameter k = curveFrom(keyed);
    const ParticleParameter l = curveFrom(line(2, 4));
    // Both forms run from 2 to 4: the middle is 3, and so is the area over the unit interval, (2 +
    // 4) / 2.
    for (const ParticleParameter* c : {&k, &l}) {
        EXPECT_FLOAT_EQ(c->value(0.5f), 3.0f);
        EXPECT_FLOAT_EQ(c->integral(0.0f, 1.0f), 3.0f);
    }
    // Three segments: the integral is the area under them, in pieces too.
    QeModel::Curve bent;
    // A last key past 1 is accepted, here at 1.5. The curve is a triangle of height 4 over 0 to
    // 0.5, then a rise to 2.
    bent.keys = {{0, 0}, {0.25f, 4}, {0.5f, 0}, {1.5f, 2}};
    const ParticleParameter b = curveFrom(bent);
    // The triangle's area: 0.5 × 4 / 2 = 1.
    EXPECT_FLOAT_EQ(b.integrate_(0.0f, 0.5f), 1.0f);
    // The split at 0.3 falls inside the second segment, so both partial integrals have to cut a
    // segment at a point that is not a key.
    EXPECT_FLOAT_EQ(b.integrate_(0.1f, 0.3f) + b.integrate_(0.3f, 1.0f), b.integrate_(0.1f, 1.0f));
    EXPECT_FLOAT_EQ(b.value(0.125f), 2.0f);
    // Halfway between the keys at 0.5 and 1.5, hence halfway between 0 and 2.
    EXPECT_FLOAT_EQ(b.value(1.0f), 1.0f);
    // Equal bounds: 0 at once, even past the keys.
    EXPECT_EQ(b.integrate_(7.0f, 7.0f), 0.0f);
}

TEST(ParticleCurve, KeyedCurvesBreakingTheSearchRulesAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> keys;
        int count;  // stated count; -1: the keys' count
    };
    // Each entry breaks one rule. The NaN time needs care in the reader, because every ordered
    // comparison with NaN is false and a check such as "not later than the one before" would let
    // it pass.
    const Case cases[] = {
        {"one key", {{0, 1}}, -1},
        {"times not ascending", {{0, 1}, {0.7f, 1}, {0.5f, 1}, {1, 1}}, -1},
        {"equal times", {{0, 1}, {0.5f, 1}, {0.5f, 2}, {1, 1}}, -1},
        {"last key before 1", {{0, 1}, {0.9f, 1}}, -1},
        {"a time that is no number", {{0, 1}, {std::nanf(""), 1}, {1, 1}}, -1},
        {"negative count", {}, -3},
        {"count beyond the data", {{0, 1}, {1, 1}}, 1000},
    };
    for (const Case& c : cases) {
        QeModel::Bytes bytes;
        // -1 stands for the true count and is never written itself. -3 becomes 0xFFFFFFFD, which
        // reads back as a negative int, and 1000 promises far more keys than the 16 bytes that
        // follow.
        const u32 n = c.count == -1 ? static_cast<u32>(c.keys.size()) : static_cast<u32>(c.count);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
        for (const auto& k : c.keys)
            for (float f : {k.first, k.second}) {
                const u32 u = std::bit_cast<u32>(f);
                for (int i = 0; i < 4; ++i)
                    bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
            }
        ParticleParameter p;
        Qe::MemoryInputStream s(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_FALSE(p.load(s)) << c.what;
    }
}

// The state whose next draw is exactly 0.
u32 stateBeforeZero()
{
    // Newton's iteration for the inverse of the generator's multiplier modulo 2^32. An odd number
    // is its own inverse modulo 8, so the start has 3 correct bits. Each round doubles them, 3, 6,
    // 12, 24, 48, so five rounds are more than enough for 32.
    u32 inverse = 1664525u;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 1664525u * inverse;
    // Solves state × 1664525 + 1013904223 = 0 for the state. Unsigned wrap-around supplies the
    // modulus.
    return (0u - 1013904223u) * inverse;
}

TEST(ParticleShape, CylinderCapsFollowTheSignsOfTheRadii)
{
    for (float rx : {1.0f, -1.0f})
        for (float ry : {2.0f, -2.0f}) {
            Qe::Fp::ParticleEmitterShape_CylinderSurface c;
            // The two radii, the height 3 and a tilt range from 0 to 0.
            QeModel::Bytes bytes = QemWriter::floats({rx, ry, 3.0f, 0.0f, 0.0f});
            Qe::MemoryInputStream s(bytes.data(), static_cast<int>(bytes.size()));
            ASSERT_TRUE(c.load(s));
            // The sign of a radius is only a switch: rx turns the bottom cap on or off and ry the
            // top one. The size of the ellipse comes from the magnitudes, 1 and 2.
            EXPECT_EQ(c.bottomCap, rx > 0);
            EXPECT_EQ(c.topCap, ry > 0);
            Qe::FastRandom random(99);
            int bottom = 0, top = 0;
            for (int i = 0; i < 400; ++i) {
                Qe::Point3_float p;
                Vector3_float d;
                c.emit(random, p, d);
                // This is 1 on the side wall for every sign combination, because the radii enter
                // squared. Cap points within the tolerance of the rim are skipped along with the
                // wall.
                const float ellipse = p.x * p.x + p.y * p.y / 4.0f;
                if (std::fabs(ellipse - 1.0f) < 1e-4f)
                    continue;  // on the side
                // Whatever is not on the wall must lie exactly on one of the two cap planes.
                ASSERT_TRUE(p.z == 0.0f || p.z == 3.0f);
                (p.z == 0.0f ? bottom : top) += 1;
                EXPECT_FLOAT_EQ(d.z, p.z == 0.0f ? -1.0f : 1.0f) << "tilt range 0 leaves along the axis";
            }
            // Holds in both directions: an enabled cap is hit at least once in 400 draws, a
            // disabled one never. The fixed seed makes the outcome repeatable.
            EXPECT_EQ(bottom > 0, rx > 0);
            EXPECT_EQ(top > 0, ry > 0);
        }
}

TEST(ParticleShape, DiskCentreLeavesAlongZAndAFlatPlaneIsTheOmniConeTwoDrawsLater)
{
    Qe::Fp::ParticleEmitterShape_DiskJetZ disk;
    disk.dx = 4;
    disk.dy = 2;
    disk.a = 0.7f;
    disk.b = 1.4f;
    // The first draw is 0, which puts the point at the centre, where there is no outward direction
    // to tilt towards. The velocity must then be exactly +z even though the angles start at 0.7.
    Qe::FastRandom random(stateBeforeZero());
    Qe::Point3_float p;
    Vector3_float d;
    disk.emit(random, p, d);
    EXPECT_EQ(p, Qe::Point3_float(0, 0, 0));
    EXPECT_EQ(d, Vector3_float(0, 0, 1));

    Qe::Fp::ParticleEmitterShape_PlaneZ plane;
    Qe::Fp::ParticleEmitterShape_OmniZ omni;
    plane.a = omni.a = 0.2f;
    plane.b = omni.b = 0.9f;
    for (u32 seed : {1u, 12345u, 0xDEADBEEFu}) {
        Qe::FastRandom r1(seed), r2(seed);
        // The plane spends two draws on its position before it draws a direction. Skipping two on
        // the second generator lines both up.
        r2.next();
        r2.next();
        Qe::Point3_float p1, p2;
        Vector3_float d1, d2;
        plane.emit(r1, p1, d1);
        omni.emit(r2, p2, d2);
        EXPECT_EQ(p1, Qe::Point3_float(0, 0, 0));
        EXPECT_EQ(d1, d2);
        // Equal states prove that both shapes also use the same number of draws for the direction,
        // so whatever is drawn next agrees too.
        EXPECT_EQ(r1.m_state, r2.m_state);
    }
}

// Force fields: on a particle array, in world and emitter coordinates.
TEST(ForceFieldTest, ConstantFieldsScaleAndTurnWithTheirNodeAndStayInWorldForLocalEmitters)
{
    Qe::Fp::Transformable parent;
    auto* field = new Qe::Fp::ForceField_Constant;
    field->force = {0, 0, -1};
    parent.addChild(*field);
    Matrix_float scaled = Matrix_float::identity;
    // The diagonal of the upper 3x3 part, a uniform scale of 2, which turns the force of -1 into
    // -2.
    for (int i : {0, 5, 10})
        scaled.m[i] = 2;
    parent.setLocalMatrix(scaled);
    Particle p{};
    field->affect(p);
    EXPECT_EQ(p.acceleration, Vector3_float(0, 0, -2));

    // Back to an unscaled parent, so the world force below is (0, 0, -1) again.
    parent.setLocalMatrix(Matrix_float::identity);
    for (float angle : {0.0f, 0.8f, 2.5f}) {
        Matrix_float emitter = Matrix_float::identity;
        emitter.rotate_float(Vector3_float(1, 0, 0), angle);
        // The translation must have no effect, since a force is a direction and only the rotation
        // may act on it.
        emitter.setTranslation({3, 4, 5});
        Matrix_float inverse;
        emitter.getInverse(inverse);
        Particle q{};
        Particle array[1] = {};
        // The single-particle and the array overload get the same matrices and must agree. Both
        // write the acceleration in emitter coordinates.
        field->affect(emitter, inverse, q);
        field->affect(emitter, inverse, Qe::Fp::ParticleArray(array, 1));
        // Carried back into the world, the push points down.
        for (const Particle* x : {&q, &array[0]}) {
            const Vector3_float& a = x->acceleration;
            // Multiplies by the emitter's 3x3 part alone, leaving out elements 12 to 14, which
            // hold the translation.
            const Vector3_float world(a.x * emitter.m[0] + a.y * emitter.m[4] + a.z * emitter.m[8],
                                      a.x * emitter.m[1] + a.y * emitter.m[5] + a.z * emitter.m[9],
                                      a.x * emitter.m[2] + a.y * emitter.m[6] + a.z * emitter.m[10]);
            EXPECT_NEAR(world.x, 0, 1e-5f);
            EXPECT_NEAR(world.y, 0, 1e-5f);
            EXPECT_NEAR(world.z, -1, 1e-5f);
        }
    }
    // Unlinked first, because the parent is still alive when the field is deleted.
    field->remove();
    delete field;
}

TEST(ForceFieldTest, ExponentialFieldsWithoutDecayPullEvenlyAndLeaveTheCentreAlone)
{
    Qe::Fp::ForceField_PointExponentialDecay field;
    field.strength = 3;
    field.decay = 0;
    field.setTranslation({1, 1, 1});
    Particle particles[4] = {};
    // The first particle sits on the field's centre, where the direction would be 0 / 0; it must
    // get no push. The others are 10, 100 and 0.5 away, and without decay all feel the full
    // strength 3.
    particles[0].position = {1, 1, 1};
    particles[1].position = {11, 1, 1};
    particles[2].position = {1, -99, 1};
    particles[3].position = {1, 1, 1.5f};
    field.affect(Qe::Fp::ParticleArray(particles, 4));
    EXPECT_EQ(particles[0].acceleration, Vector3_float(0, 0, 0));
    EXPECT_EQ(particles[1].acceleration, Vector3_float(-3, 0, 0));
    EXPECT_EQ(particles[2].acceleration, Vector3_float(0, 3, 0));
    EXPECT_EQ(particles[3].acceleration, Vector3_float(0, 0, -3));

    field.decay = 0.5f;
    Particle far{};
    far.position = {3, 1, 1};
    field.affect(far);
    // The distance is 2 and the decay 0.5, so the strength 3 is scaled by exp(-0.5 × 2), pointing
    // back towards the centre.
    EXPECT_FLOAT_EQ(far.acceleration.x, -3.0f * std::exp(-1.0f));
}

// ---- the emitter ----------------------------------------------------------------------

class Emitter : public ::testing::Test {
protected:
    // Runs before the `model` member is destroyed, so the repository shuts down while the
    // fixture's model still exists.
    void TearDown() override { Qe::materialRepository.shutdown(); }
    // `extra` nodes follow the emitter in the model, so the first has space index 2; `forceFields`
    // entries refer to these indices. The returned emitter belongs to `model`.
    ParticleEmitter& loaded(const QeModel::EmitterDesc& d, std::vector<QeModel::Node> extra = {})
    {
        EXPECT_TRUE(load(QemWriter::write(modelWith(d, std::move(extra))), model));
        return *elementOf(model)->emitter();
    }
    Qe::Fp::Model model;
};

TEST_F(Emitter, ZeroDurationNeverSpawnsAndALongStepIsOneCycle)
{
    // A high rate and a long life, so that any spawn at all would show in the count.
    QeModel::EmitterDesc d = emitterDesc(100, 5);
    d.duration = 0;
    ParticleEmitter& e = loaded(d);
    for (int i = 0; i < 5; ++i)
        e.process(0.25f, Matrix_float::identity);
    EXPECT_EQ(e.particleCount, 0);
    EXPECT_EQ(e.time, 1.0f);
    EXPECT_EQ(e.loopCount, 4) << "du is 1 in every step: the first reaches 1, the others wrap";

    // The same emitter as `e`, now given a real duration. The reset clears the clock and the loop
    // count left by the steps above.
    ParticleEmitter& f = *elementOf(model)->emitter();
    f.duration = 2;
    f.reset();
    f.process(0.5f, Matrix_float::identity);
    const float before = f.time;
    // 7 s are 3.5 cycles of 2 s. Counted in full they would move the time by half a cycle; the
    // step is cut to one cycle, so the time is unchanged and the loop count rises by 1.
    f.process(7.0f, Matrix_float::identity);
    EXPECT_EQ(f.time, before) << "a whole cycle returns to the same time";
    EXPECT_EQ(f.loopCount, 1);
}

TEST_F(Emitter, AParticleAtAgeOneLivesAndDiesAboveIt)
{
    // The rate is 0, so the only particle is the one placed by hand.
    ParticleEmitter& e = loaded(emitterDesc(0, 1));
    e.particleCount = 1;
    e.particles[0] = Particle{};
    e.particles[0].age = 1.0f;
    e.particles[0].lifetime = 1.0f;
    // A step of zero length leaves the age at exactly 1, which is still alive. The next step takes
    // it past 1 and the particle is removed.
    e.process(0.0f, Matrix_float::identity);
    EXPECT_EQ(e.particleCount, 1);
    ModelTest::ScriptedFrustum outside;
    outside.classes[0] = 0;
    // Live particles give 3 even though the frustum is scripted to answer 0. Once the pool is
    // empty the answer is 0.
    EXPECT_EQ(e.bound(outside, Matrix_float::identity), 3);
    e.process(0.001f, Matrix_float::identity);
    EXPECT_EQ(e.particleCount, 0);
    EXPECT_EQ(e.bound(outside, Matrix_float::identity), 0);
}

TEST_F(Emitter, StoppedWithoutParticlesMovesOnlyTheClock)
{
    ParticleEmitter& e = loaded(emitterDesc(3.3f, 1));
    // 0.5 s at 3.3 per second makes 1.65 particles due, not a whole number, which gives the carry
    // something to preserve.
    e.process(0.5f, Matrix_float::identity);
    // The shortcut needs both conditions, no particles and emission stopped, so the pool is
    // emptied by hand.
    e.particleCount = 0;
    e.flags |= ParticleEmitter::EmissionStopped;
    const float carry = e.spawnCarry;
    const u32 state = e.random.m_state;
    e.process(0.7f, Matrix_float::identity);
    EXPECT_EQ(e.spawnCarry, carry);
    EXPECT_EQ(e.random.m_state, state);
    EXPECT_EQ(e.particleCount, 0);
    EXPECT_EQ(e.loopCount, 1);
    // 0.5 + 0.7 = 1.2 of a one-second cycle: one loop, and 0.2 into the next.
    EXPECT_NEAR(e.time, 0.2f, 1e-6f);
}

TEST_F(Emitter, ALoopingStepAcrossTheEndIntegratesBothPiecesAndWrapsSpawnTimes)
{
    // The lifetime is 10 + 10 τ, so each particle tells its spawn time.
    QeModel::EmitterDesc d = emitterDesc(40, 10);
    // Minimum and maximum are the same line, so the lifetime carries no randomness and can be
    // turned back into a spawn time.
    d.curves[ParticleEmitter::LifetimeMin] = line(10, 20);
    d.curves[ParticleEmitter::LifetimeMax] = line(10, 20);
    ParticleEmitter& e = loaded(d);
    e.time = 0.8f;
    // Runs from 0.8 across the end to 0.1. The lives are at least 10 s, so no particle dies before
    // it is looked at.
    e.process(0.3f, Matrix_float::identity);
    EXPECT_EQ(e.loopCount, 1);
    EXPECT_NEAR(e.time, 0.1f, 1e-6f);
    EXPECT_NEAR(e.particleCount, 12, 1) << "0.2 × 40 before the end and 0.1 × 40 after it";
    int before = 0, after = 0;
    for (int i = 0; i < e.particleCount; ++i) {
        // A lifetime of 18.5 means a spawn at 0.85 of the cycle. An unwrapped spawn time would
        // come out above 1 and fail the range check.
        const float tau = (e.particles[i].lifetime - 10.0f) / 10.0f;
        ASSERT_GE(tau, 0.0f);
        ASSERT_LE(tau, 1.0f);
        (tau < 0.5f ? after : before) += 1;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

TEST_F(Emitter, AShortLifeMakesNoParticleButConsumesTwoDraws)
{
    QeModel::EmitterDesc d = emitterDesc(1, 1e-9f);
    ParticleEmitter& e = loaded(d);
    const u32 start = e.random.m_state;
    e.process(1.0f, Matrix_float::identity);  // one spawn, long before the step's end
    EXPECT_EQ(e.particleCount, 0);
    // The spawn is dropped because it would already be past its life, but it has drawn twice by
    // then. The generator must move on by exactly those two draws or every later particle would
    // change.
    Qe::FastRandom expected(start);
    expected.next();
    expected.next();
    EXPECT_EQ(e.random.m_state, expected.m_state);
}

TEST_F(Emitter, InterpolationSpreadsSpawnsOnlyAfterAStepWithParticles)
{
    QeModel::EmitterDesc d = emitterDesc(40, 100);
    d.flags |= ParticleEmitter::InterpolateSpawnMatrix;
    // With no speed the particles stay where they were spawned, so x shows which matrix each one
    // got.
    d.curves[ParticleEmitter::SpeedOverLife] = line(0, 0);
    ParticleEmitter& e = loaded(d);
    Matrix_float far = Matrix_float::identity;
    far.setTranslation({10, 0, 0});
    // Interpolating from here would spread the first spawns over 0 to 10. All of them landing on
    // 10 shows that this matrix is not used.
    e.previousMatrix = Matrix_float::identity;
    e.process(0.1f, far);  // no particle lived: the previous matrix is `far`
    ASSERT_EQ(e.particleCount, 4);
    for (int i = 0; i < e.particleCount; ++i)
        EXPECT_FLOAT_EQ(e.particles[i].position.x, 10.0f);
    Matrix_float farther = far;
    farther.setTranslation({20, 0, 0});
    e.process(0.1f, farther);
    ASSERT_EQ(e.particleCount, 8);
    // The new particles are appended after the first four. Their spawn times divide the step into
    // quarters, so the emitter's x goes 12.5, 15, 17.5, 20.
    EXPECT_FLOAT_EQ(e.particles[4].position.x, 12.5f);
    EXPECT_FLOAT_EQ(e.particles[7].position.x, 20.0f);
}

// An exponential field of that strength (decay 0.1) at x = 1.
QeModel::Node pullAtXOne(float strength)
{
    QeModel::Node field;
    field.type = QeModel::ExponentialField;
    field.name = "pull";
    field.payload = QemWriter::floats({strength, 0.1f});
    // Element 12 is the x translation of the node.
    field.matrix[12] = 1;
    return field;
}

TEST_F(Emitter, TheSameStepsGiveBitIdenticalParticlesAlsoAfterReset)
{
    QeModel::EmitterDesc d = emitterDesc(60, 0.4f);
    d.shapeType = 0x2005;
    d.shape = {1, 0.5f, 0.1f, 0.6f};
    // The random flips and the spin sign bring more random choices into each particle, so a
    // generator that is not restored shows up in more fields.
    d.flags |= ParticleEmitter::RandomFlipU | ParticleEmitter::RandomFlipV | ParticleEmitter::RandomSpinSign;
    d.curves[ParticleEmitter::SpinMin] = line(-1, 1);
    d.curves[ParticleEmitter::SpinMax] = line(2, 3);
    d.curves[ParticleEmitter::AlphaOverLife].keys = {{0, 0}, {0.3f, 1}, {1, 0}};
    const QeModel::Node field = pullAtXOne(2);
    // Spaces are numbered root 0, emitter 1, then the extra nodes.
    d.forceFields = {2};
    ParticleEmitter& e = loaded(d, {field});
    ASSERT_EQ(e.forceFields.count, 1);
    const auto run = [](ParticleEmitter& x) {
        Matrix_float world = Matrix_float::identity;
        // 30 steps of 1/60 s make 0.5 s, more than the 0.4 s life, so removal from the pool is
        // repeated along with spawning. The emitter moves 0.1 each step to bring its matrix into
        // play.
        for (int i = 0; i < 30; ++i) {
            world.setTranslation({0.1f * static_cast<float>(i), 0, 0});
            x.process(1.0f / 60, world);
        }
        return bytesOf(x);
    };
    const auto first = run(e);
    ASSERT_GT(first.size(), 0u);
    // To pass, the reset has to restore everything the steps depend on, including the random
    // state, the clock and the spawn carry.
    e.reset();
    EXPECT_EQ(run(e), first);
    Qe::Fp::Model other;
    ASSERT_TRUE(load(QemWriter::write(modelWith(d, {field})), other));
    EXPECT_EQ(run(*elementOf(other)->emitter()), first) << "a second emitter from the same file";
}

TEST_F(Emitter, FinishedEmittersFreezeTheirParticlesUntilReset)
{
    QeModel::EmitterDesc d = emitterDesc(20, 10);
    // Without the looping flag the emitter is finished after its one second. The particles live 10
    // s, so they are still there when it stops.
    d.flags = 0;
    ParticleEmitter& e = loaded(d);
    e.process(2.0f, Matrix_float::identity);
    const auto frozen = bytesOf(e);
    ASSERT_FALSE(frozen.empty());
    e.process(0.5f, Matrix_float::identity);
    // Not even the ages advance, although a step of 0.5 s was given.
    EXPECT_EQ(bytesOf(e), frozen);
    e.reset();
    EXPECT_EQ(e.particleCount, 0);
}

// ---- effect elements --------------------------------------------------------------------

TEST_F(Emitter, WarmUpRunsItsStepsAndResetReturnsToTheLoadedParticles)
{
    QeModel::EmitterDesc d = emitterDesc(30, 0.7f);
    d.warmUpTime = 1;
    d.warmUpStep = 0.3f;
    ParticleEmitter& e = loaded(d);
    const auto afterLoad = bytesOf(e);
    ASSERT_FALSE(afterLoad.empty());

    Qe::Fp::Model manual;
    QeModel::EmitterDesc cold = d;
    // The same emitter without warm-up, stepped by hand below to reproduce what the load did.
    cold.warmUpTime = 0;
    ASSERT_TRUE(load(QemWriter::write(modelWith(cold)), manual));
    ParticleEmitter& m = *elementOf(manual)->emitter();
    EXPECT_EQ(m.particleCount, 0) << "no warm-up time: empty";
    // Steps of 0.3, 0.3, 0.3 and 0.1, as differences of the running time.
    int steps = 0;
    for (float t = 0.0f; t < 1.0f; ++steps) {
        // The last step is clamped to what is left. Passing `next - t` instead of 0.3 matters,
        // because the rounded difference has other low bits and the bytes are compared exactly.
        const float next = std::min(t + 0.3f, 1.0f);
        m.process(next - t, Matrix_float::identity);
        t = next;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(bytesOf(m), afterLoad);

    e.process(0.2f, Matrix_float::identity);
    // The reset of the element, unlike an emitter reset without warm-up, must end in the warmed-up
    // state and not in an empty pool.
    elementOf(model)->reset();
    EXPECT_EQ(bytesOf(e), afterLoad);
}

TEST_F(Emitter, WarmUpAtLoadFeelsTheForceFieldsAsResetDoes)
{
    QeModel::EmitterDesc d = emitterDesc(30, 2);
    d.warmUpTime = 1;
    d.warmUpStep = 0.25f;
    // The field's node comes after the emitter in the file. A warm-up that ran before the field
    // was connected would leave other particles than the reset, which runs with the field in
    // place.
    d.forceFields = {2};
    ParticleEmitter& e = loaded(d, {pullAtXOne(4)});
    ASSERT_EQ(e.forceFields.count, 1);
    const auto afterLoad = bytesOf(e);
    ASSERT_FALSE(afterLoad.empty());
    elementOf(model)->reset();
    EXPECT_EQ(bytesOf(e), afterLoad);
}

TEST_F(Emitter, AWarmUpStepOfZeroRunsOneStepOfTheWholeTime)
{
    QeModel::EmitterDesc d = emitterDesc(30, 5);
    d.warmUpTime = 0.5f;
    // Taken literally, a step of 0 would never reach the warm-up time, so the whole 0.5 s is run
    // at once: 30 × 0.5 = 15 particles.
    d.warmUpStep = 0;
    ParticleEmitter& e = loaded(d);
    Qe::Fp::Model manual;
    QeModel::EmitterDesc cold = d;
    cold.warmUpTime = 0;
    ASSERT_TRUE(load(QemWriter::write(modelWith(cold)), manual));
    ParticleEmitter& m = *elementOf(manual)->emitter();
    m.process(0.5f, Matrix_float::identity);
    EXPECT_EQ(bytesOf(e), bytesOf(m));
    EXPECT_EQ(e.particleCount, 15);
}

TEST_F(Emitter, CopiesShareOrCloneTheEmitterAndItsMeshes)
{
    QeModel::EmitterDesc d = emitterDesc(20, 1);
    d.flags |= 2u << ParticleEmitter::ParticleKindShift;
    d.meshes = {0};
    QeModel::Model description = modelWith(d);
    QeModel::StaticMesh mesh;
    mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, 0, 1));
    description.meshes.push_back(mesh);
    ASSERT_TRUE(load(QemWriter::write(description), model));
    ParticleEmitter& e = *elementOf(model)->emitter();
    ASSERT_EQ(e.meshes.count, 1);

    e.process(0.5f, Matrix_float::identity);
    const int before = e.particleCount;
    Qe::Fp::Model shared, sharedMeshes, clonedMeshes;
    // Flags 0 share the emitter itself, 0x4 gives the copy its own emitter but keeps the meshes
    // shared, and CopyFlag_CloneMeshes on top duplicates the meshes as well.
    model.copyTo(shared, 0, false);
    model.copyTo(sharedMeshes, 0x4, false);
    model.copyTo(clonedMeshes, 0x4 | Qe::Fp::CopyFlag_CloneMeshes, false);
    EXPECT_EQ(elementOf(shared)->emitter(), &e);
    elementOf(shared)->process(0.5f);
    EXPECT_GT(e.particleCount, before) << "processing the copy moves the shared particles";
    ParticleEmitter* own = elementOf(sharedMeshes)->emitter();
    EXPECT_NE(own, &e);
    EXPECT_EQ(own->meshes[0].get(), e.meshes[0].get());
    // The shared emitter has moved on since the copies were made, so an unchanged count also shows
    // that the two emitters are independent.
    EXPECT_EQ(own->particleCount, before) << "the copy starts with the source's particles";
    EXPECT_EQ(own->material(), e.material());
    EXPECT_NE(elementOf(clonedMeshes)->emitter()->meshes[0].get(), e.meshes[0].get());
}

TEST_F(Emitter, ACopiedEmitterUsesTheCopysForceFieldsAndOutlivesTheSource)
{
    QeModel::EmitterDesc d = emitterDesc(20, 2);
    d.forceFields = {2, 3};
    QeModel::Node push;
    push.type = QeModel::ConstantField;
    push.name = "push";
    push.payload = QemWriter::floats({0, 0, -5});
    QeModel::Node pull;
    pull.type = QeModel::ExponentialField;
    pull.name = "pull";
    pull.payload = QemWriter::floats({1, 0});
    ParticleEmitter& source = loaded(d, {push, pull});
    auto copy = std::make_unique<Qe::Fp::Model>();
    model.copyTo(*copy, 0x4, false);
    ParticleEmitter& e = *elementOf(*copy)->emitter();
    ASSERT_EQ(e.forceFields.count, 2);
    // The pointers have to be redirected to the nodes at the same indices in the copy. Left on the
    // source's nodes they would dangle after the destroy below.
    EXPECT_EQ(e.forceFields[0], copy->spaces[2]);
    EXPECT_EQ(e.forceFields[1], copy->spaces[3]);
    EXPECT_NE(e.forceFields[0], source.forceFields[0]);
    EXPECT_EQ(static_cast<Qe::Fp::ForceField_PointExponentialDecay*>(e.forceFields[1])->strength, 1.0f)
        << "the point field's copy keeps its class and parameters";
    model.destroy();
    // One second in all, within the 2 s life, so the oldest particle is still in slot 0.
    for (int i = 0; i < 20; ++i)
        elementOf(*copy)->process(0.05f);
    ASSERT_GT(e.particleCount, 0);
    // It starts at +1 and the constant field adds -5 per second, so a negative value proves that
    // the copied fields act.
    EXPECT_LT(e.particles[0].velocity.z, 0.0f);
}

TEST_F(Emitter, ASharedEmitterDropsTheFieldsOfADestroyedSource)
{
    QeModel::EmitterDesc d = emitterDesc(20, 2);
    d.forceFields = {2};
    QeModel::Node push;
    push.type = QeModel::ConstantField;
    push.payload = QemWriter::floats({0, 0, -5});
    ParticleEmitter& e = loaded(d, {push});
    Qe::Fp::Model copy;
    // Flags 0 make both models hold the same emitter, while the force field node still belongs to
    // the source alone.
    model.copyTo(copy, 0, false);
    ASSERT_EQ(elementOf(copy)->emitter(), &e);
    ASSERT_EQ(e.forceFields.count, 1);
    // The emitter survives through the copy, so `e` stays usable. The field dies with its model
    // and must be taken off the emitter's list, or the steps below would read a deleted node.
    model.destroy();
    EXPECT_EQ(e.forceFields.count, 0) << "the source's field died";
    for (int i = 0; i < 10; ++i)
        elementOf(copy)->process(0.05f);
    EXPECT_GT(e.particleCount, 0);
}

TEST_F(Emitter, SpritesLoadAndCopyButNeverEnterAScene)
{
    QeModel::Model m;
    m.materials.push_back(ModelTest::scripted("m"));
    QeModel::Node sprite;
    sprite.type = QeModel::SpriteElement;
    // Material index 0, width 32, height 16.
    sprite.payload = QemWriter::sprite(0, 32, 16);
    m.root.children.push_back(sprite);
    ASSERT_TRUE(load(QemWriter::write(m), model));
    auto* node = static_cast<Qe::Fp::EffectElement_Sprite3D*>(model.spaces[1]);
    EXPECT_EQ(node->sprite.spriteWidth, 32u);
    EXPECT_EQ(node->sprite.material(), model.findMaterialByName("m"));
    Qe::Fp::Scene scene;
    // Tried through the root and then directly on the node; neither way may register a renderable.
    model.root->addTo(scene);
    node->addTo(scene);
    EXPECT_EQ(scene.renderables.count, 0);
    Qe::Fp::Model copy;
    model.copyTo(copy, 0, false);
    auto* copied = static_cast<Qe::Fp::EffectElement_Sprite3D*>(copy.spaces[1]);
    EXPECT_EQ(copied->sprite.spriteHeight, 16u);
    EXPECT_EQ(copied->sprite.material(), node->sprite.material());
}

// ---- malformed emitters -----------------------------------------------------------------

TEST_F(Emitter, MalformedEmittersFailTheLoad)
{
    using Mutation = void (*)(QeModel::EmitterDesc&, std::vector<QeModel::Node>&);
    // The mutations are lambdas without captures, so they convert to plain function pointers.
    struct Case {
        const char* what;
        Mutation change;
    };
    // Every entry starts from a valid emitter and breaks one thing, often by the smallest step
    // past a limit: material 1 of one material, or loop start 4 with frames 0 to 3. The flags are
    // shifted by literal bit positions, 25 for the kind and 20 for the animation mode.
    const Case cases[] = {
        {"negative pool", [](auto& e, auto&) { e.maxParticles = -1; }},
        {"material out of range", [](auto& e, auto&) { e.material = 1; }},
        {"negative material", [](auto& e, auto&) { e.material = -1; }},
        {"shape id 0x2006", [](auto& e, auto&) { e.shapeType = 0x2006; }},
        {"shape id 0x2000", [](auto& e, auto&) { e.shapeType = 0x2000; }},
        {"kind 3", [](auto& e, auto&) { e.flags |= 3u << 25; }},
        {"animation mode 3", [](auto& e, auto&) { e.flags |= 3u << 20; }},
        {"frame count 0 animated", [](auto& e, auto&) { e.flags |= 1u << 20; e.frameCount = 0; }},
        {"loop start past the frames", [](auto& e, auto&) { e.flags |= 1u << 20; e.frameCount = 4; e.loopStartFrame = 4; }},
        {"atlas columns 3", [](auto& e, auto&) { e.flags |= 2u << 20; e.atlasColumns = 3; }},
        {"atlas rows 0", [](auto& e, auto&) { e.flags |= 2u << 20; e.atlasRows = 0; }},
        {"mesh index without meshes", [](auto& e, auto&) { e.flags |= 2u << 25; e.meshes = {0}; }},
        {"a bad curve", [](auto& e, auto&) { e.curves[19].keys = {{0, 1}, {0.5f, 1}}; }},
        {"field index past the spaces", [](auto& e, auto&) { e.forceFields = {9}; }},
        {"field index naming the root", [](auto& e, auto&) { e.forceFields = {0}; }},
        {"quadratic field", [](auto& e, auto& nodes) {
             // The node itself is well formed and index 2 exists, but its type is not accepted as
             // a force field for particles.
             QeModel::Node q;
             q.type = QeModel::QuadraticField;
             q.payload = QemWriter::floats({1});
             nodes.push_back(q);
             e.forceFields = {2};
         }},
    };
    for (const Case& c : cases) {
        QeModel::EmitterDesc d = emitterDesc();
        std::vector<QeModel::Node> nodes;
        c.change(d, nodes);
        Qe::Fp::Model m;
        EXPECT_FALSE(load(QemWriter::write(modelWith(d, nodes)), m)) << c.what;
        // Each case loads a material named "m" again, so the repository is emptied between them.
        Qe::materialRepository.shutdown();
    }
    // Every truncation of a full emitter fails cleanly.
    QeModel::EmitterDesc full = emitterDesc();
    // A keyed curve makes the cuts also fall inside a key list and not just inside fixed-size
    // fields.
    full.curves[19].keys = {{0, 1}, {1, 0}};
    const QeModel::Bytes bytes = QemWriter::write(modelWith(full));
    // Starts with an empty file and stops before the full length. A stride of 3 puts the cuts at
    // all four byte positions within a 32-bit value.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        Qe::Fp::Model m;
        EXPECT_FALSE(load(QeModel::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)), m));
        Qe::materialRepository.shutdown();
    }
}

TEST_F(Emitter, OversizedPoolsAreCappedAndFillWithoutHanging)
{
    // 1e9 per second over 0.01 s asks for ten million spawns, so the step has to stop spawning
    // once the pool is full.
    QeModel::EmitterDesc d = emitterDesc(1e9f, 100);
    d.maxParticles = 20000;
    ParticleEmitter& e = loaded(d);
    // The load lowers the requested 20000 to the limit instead of refusing the file.
    EXPECT_EQ(e.maxParticles, ParticleEmitter::MaxPool);
    e.process(0.01f, Matrix_float::identity);
    EXPECT_EQ(e.particleCount, ParticleEmitter::MaxPool);
    for (int i = 0; i < e.particleCount; ++i)
        ASSERT_TRUE(std::isfinite(e.particles[i].position.z));
}

TEST(FastRandomFloat, TheDrawIsTheStateMantissaMinusOne)
{
    Qe::FastRandom r(5);
    const u32 next = 5u * 1664525u + 1013904223u;
    // The state advances first, then its top 23 bits become the mantissa of a float in [1, 2), and
    // subtracting 1 moves that to [0, 1). For seed 5 the next state is 1022226848, which gives
    // about 0.238.
    EXPECT_EQ(r.nextUnit(), std::bit_cast<float>(0x3F800000u | (next >> 9)) - 1.0f);
    EXPECT_EQ(r.m_state, next);
    Qe::FastRandom zero(stateBeforeZero());
    EXPECT_EQ(zero.nextUnit(), 0.0f);
    Qe::FastRandom top(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        const float f = top.nextUnit();
        ASSERT_GE(f, 0.0f);
        // Strictly below 1: even with all mantissa bits set the draw is 1 - 2^-23.
        ASSERT_LT(f, 1.0f);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
