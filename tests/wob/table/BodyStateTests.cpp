/*
 * Saves a body's state to bytes, loads them into a second body and compares what that body saves
 * in turn, so equality is judged on the saved form rather than field by field. The exercise
 * overloads move a body off its fresh state first, and two templates run the same checks over
 * several body types. A refused load must leave the receiver as it was. A body's block is 72
 * common bytes and then the type's own extension, so a test that patches a field addresses it as
 * 72 plus an offset. The last two tests load whole scene blocks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "BodyTestHelpers.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace BodyTest;

namespace {

// Moves a body away from its initial state so every saved field is non-trivial.
void exercise(Arm& a) {
    // The fields are written before the 12 steps of 1 ms, so the steps run on them and whatever
    // process() changes ends up in the saved bytes too.
    a.m_Stroke = true;
    a.m_Hold = true;
    a.m_ResetTimeFlags[1] = true;
    a.m_Factor = 1.07f;
    a.m_Random.state = 0x9E3779B9u;  // its own generator, drawn from
    for (int i = 0; i < 12; ++i) a.process(0.001f);
}
void exercise(Spinner& s) {
    s.enableLimit(2, 1, true);
    s.setLocked(true);
    s.setSwing(0.7f, -3.5f);
    s.setLocked(false);
    for (int i = 0; i < 5; ++i) s.process(0.001f);
}
void exercise(Diverter& d) {
    d.m_Side1Blocked = true;
    // No process() call follows, so the saved swing is exactly the angle -0.4 and speed 2 given
    // here.
    d.setSwing(-0.4f, 2.0f);
}
void exercise(VariTarget& t) {
    t.m_Strength = 900.0f;
    t.m_MassInverse = 12.0f;
    t.m_MaxDistance = 0.02f;
    t.m_LockTime = 0.25f;
    // Velocity and lock timer are written directly, so no ball has to strike the target first. The
    // timer of 0.1 lies inside the lock time of 0.25.
    t.m_Velocity = 0.8f;
    t.m_LockTimer = 0.1f;
    for (int i = 0; i < 5; ++i) t.process(0.001f);
}

// Saves an exercised body a and loads it into a fresh body b, first from each truncated prefix of
// the block and then from the whole. The order matters: b must still be fresh while the prefixes
// are tried. extension is the number of bytes the type adds to the common 72.
template <class Body>
void roundTrip(const char* what, size_t extension, const Qe::Matrix3x4c_float& node) {
    SCOPED_TRACE(what);
    Physics::Scene scene;
    Body a;
    a.setMatrix(node);
    scene.add(a);
    a.initialize();
    exercise(a);
    const Qe::DynamicArray<u8> bytes = savedBody(a);
    // savedBody returns no bytes when its writer fails, so this also stops the test before it goes
    // on with an empty block.
    ASSERT_EQ(static_cast<size_t>(bytes.count), 72 + extension);

    Body b;
    b.setMatrix(node);
    scene.add(b);
    b.initialize();
    const Qe::DynamicArray<u8> fresh = savedBody(b);
    // Tries lengths 0 to count - 1. For the arm, whose block is 72 + 20 = 92 bytes, that is 92
    // short loads into the same b, and each one is compared with the bytes b saved when fresh.
    for (int n = 0; n < bytes.count; ++n) {
        Physics::StateReader cut(bytes.items, static_cast<size_t>(n));
        b.loadState(cut);
        EXPECT_FALSE(cut.ok()) << n;
        EXPECT_LE(cut.position(), static_cast<size_t>(n)) << n;
        EXPECT_EQ(savedBody(b), fresh) << "a failed load changed the body, cut at " << n;
    }
    Physics::StateReader in(bytes.items, static_cast<size_t>(bytes.count));
    b.loadState(in);
    ASSERT_TRUE(in.ok());
    // Nothing may be left over: a loader that skipped a trailing field could otherwise still
    // report success.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(savedBody(b), bytes);
    // The loaded body goes on exactly as the saved one does.
    a.process(0.001f);
    // Equal bytes now do not prove equal behaviour, since a cached value outside the block could
    // differ. One more step on both bodies brings such a difference into the bytes.
    b.process(0.001f);
    EXPECT_EQ(savedBody(b), savedBody(a));
}

// Overwrites one float of an exercised body's block with a quiet NaN, high byte first, and expects
// the load to fail with the receiver unchanged. extensionOffset counts from the end of the 72
// common bytes and must be the start of a float field.
template <class Body>
void refusesNotANumber(size_t extensionOffset) {
    Body a;
    a.initialize();
    exercise(a);
    Qe::DynamicArray<u8> bytes = savedBody(a);
    const u8 nan[4] = {0x7F, 0xC0, 0x00, 0x00};
    std::memcpy(bytes.items + 72 + extensionOffset, nan, 4);
    Body b;
    b.initialize();
    const Qe::DynamicArray<u8> fresh = savedBody(b);
    Physics::StateReader in(bytes.items, static_cast<size_t>(bytes.count));
    b.loadState(in);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(savedBody(b), fresh);
}

} // namespace

// The sums list the extension field by field: 20 bytes for the arm, 12 for the spinner, 6 for the
// diverter (two flags and an angle) and 32 for the vari-target. A new saved field has to be added
// here and may shift the offsets used in the tests below.
TEST(BodyState, EveryExtensionRoundTripsAndEveryCutFails) {
    roundTrip<Arm>("arm", 4 + 4 + 4 + 4 + 4, flipperNode({0.1f, 0.0f, 0.3f}));
    roundTrip<Spinner>("spinner", 4 + 4 + 4, Physics::translationMatrix({0.0f, 0.05f, -0.1f}));
    roundTrip<Diverter>("diverter", 2 + 4, Physics::translationMatrix({0.05f, 0.02f, 0.0f}));
    roundTrip<VariTarget>("vari-target", 8 * 4, Physics::translationMatrix({-0.1f, 0.0f, 0.2f}));
}

TEST(BodyState, NonFiniteNumbersAndBadFlagsFailTheLoad) {
    refusesNotANumber<Arm>(0);       // w
    refusesNotANumber<Arm>(12);      // factor
    refusesNotANumber<Spinner>(0);   // previous gravity component
    refusesNotANumber<Diverter>(2);  // angle
    refusesNotANumber<VariTarget>(16);  // displacement
    // A flag byte other than 0 or 1.
    Arm a;
    a.initialize();
    Qe::DynamicArray<u8> bytes = savedBody(a);
    // Byte 8 of the arm's extension is a flag, between w at 0 and the factor at 12.
    bytes[72 + 8] = 2;
    Physics::StateReader in(bytes.items, static_cast<size_t>(bytes.count));
    a.loadState(in);
    EXPECT_FALSE(in.ok());
}

// A diverter's angle is read from its block, not worked out again from its
// matrix (which can differ in the last bit): across a sweep of angles the
// loaded flap holds the saved angle bit for bit and swings on exactly as the
// saved one; an angle the block says apart from its matrix is the one taken;
// a block of the layout before the angle was saved still takes it from the
// matrix.
TEST(BodyState, ADiverterResumesAtTheAngleItsBlockSaved) {
    const Qe::Matrix3x4c_float node = Physics::translationMatrix({0.05f, 0.02f, 0.0f});
    // Gives d the same unswung pose each time before loading, so a swung angle afterwards can only
    // come from the block. A single body's block is read here without a scene around it, so the
    // layout version is handed to the reader by the caller.
    auto loaded = [&](const Qe::DynamicArray<u8>& bytes, size_t size, int version, Diverter& d) {
        d.setMatrix(node);
        d.initialize();
        Physics::StateReader in(bytes.items, size);
        in.setVersion(version);
        d.loadState(in);
        EXPECT_TRUE(in.ok());
        EXPECT_EQ(in.remaining(), 0u);
    };
    // Compares the representation, because == on floats would take 0.0 and -0.0 as equal.
    auto bitsOf = [](f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        return bits;
    };
    for (int i = 0; i <= 40; ++i) {
        // Runs from -1.2 at i = 0 to about 1.2005 at i = 40. The small term, up to 0.0006, keeps
        // the angles off an even grid; at i = 20 the angle is about 0.0006 instead of 0.
        const f32 angle = -1.2f + 0.06f * f32(i) + 1e-4f * f32(i % 7);
        SCOPED_TRACE(angle);
        Diverter a;
        a.setMatrix(node);
        a.initialize();
        a.setSwing(angle, 0.3f);
        const Qe::DynamicArray<u8> bytes = savedBody(a);
        ASSERT_EQ(bytes.count, 72 + 2 + 4);
        Diverter b;
        loaded(bytes, size_t(bytes.count), Physics::kStateVersion, b);
        EXPECT_EQ(bitsOf(b.angle()), bitsOf(a.angle()));
        a.process(0.001f);
        b.process(0.001f);
        EXPECT_EQ(savedBody(b), savedBody(a));
    }

    Diverter a;
    a.setMatrix(node);
    a.initialize();
    a.setSwing(-0.4f, 0.0f);
    Qe::DynamicArray<u8> bytes = savedBody(a);
    // The matrix in the block still belongs to -0.4, so reading back 0.25 shows which of the two
    // the loader took.
    const f32 apart = 0.25f;
    const u32 bits = bitsOf(apart);
    for (int k = 0; k < 4; ++k) bytes[72 + 2 + k] = static_cast<u8>(bits >> (24 - 8 * k));  // big-endian
    Diverter b;
    loaded(bytes, size_t(bytes.count), Physics::kStateVersion, b);
    EXPECT_EQ(b.angle(), apart);
    // The older layout ends after the two flags.
    Diverter c;
    // Dropping 4 bytes removes the patched angle, and version 2 tells the loader not to expect it.
    // The result is -0.4 again, within a tolerance because it is recovered from the matrix.
    loaded(bytes, size_t(bytes.count) - 4, 2, c);
    EXPECT_NEAR(c.angle(), -0.4f, 1e-5f);
}

TEST(BodyState, AnArmSpinNoFlipperReachesFailsTheLoad) {
    struct Case {
        f32 w;
        bool loads;
    };
    const f32 limit = Physics::RigidBodyBase::kStateSpinLimit;
    // The limit itself is still accepted, in either direction, and 1% more is refused. -3e38 is a
    // finite float, so a check for finite numbers alone would let it through.
    const Case cases[] = {{120.0f, true}, {-limit, true}, {limit * 1.01f, false}, {-3e38f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Arm a;
        a.initialize();
        Qe::DynamicArray<u8> bytes = savedBody(a);
        u32 bits;
        std::memcpy(&bits, &c.w, 4);
        // w is the first field of the arm's extension, hence offset 72 + 0.
        for (int i = 0; i < 4; ++i) bytes[72 + i] = static_cast<u8>(bits >> (24 - 8 * i));  // big-endian
        Arm b;
        b.initialize();
        Physics::StateReader in(bytes.items, static_cast<size_t>(bytes.count));
        b.loadState(in);
        EXPECT_EQ(in.ok(), c.loads);
        // A refused load leaves the spin of the freshly initialised arm, which is 0.
        EXPECT_EQ(b.m_W, c.loads ? c.w : 0.0f);
    }
}

TEST(BodyState, TheSceneSavesTheBodiesAndEffectorHitFlags) {
    // One lambda fills both scenes, so the bodies have the same types, poses and order when the
    // block of one is loaded into the other.
    auto build = [](Physics::Scene& scene, Arm& arm, Spinner& spinner, Bumper& bumper) {
        arm.setMatrix(flipperNode({}));
        scene.add(arm);
        arm.initialize();
        scene.add(spinner);
        spinner.initialize();
        scene.add(bumper);
        bumper.initialize();
    };
    Physics::Scene a;
    Arm armA;
    Spinner spinnerA;
    Bumper bumperA;
    build(a, armA, spinnerA, bumperA);
    exercise(armA);
    exercise(spinnerA);
    // Set by hand, without any contact, so the flag in the second scene can only come from the
    // block.
    bumperA.m_Hit = true;
    u8 buffer[1024];
    Physics::StateWriter out(buffer, sizeof buffer);
    ASSERT_TRUE(a.saveState(out));

    Physics::Scene b;
    Arm armB;
    Spinner spinnerB;
    Bumper bumperB;
    build(b, armB, spinnerB, bumperB);
    Physics::StateReader in(buffer, out.size());
    ASSERT_TRUE(b.loadState(in));
    EXPECT_EQ(savedBody(armB), savedBody(armA));
    EXPECT_EQ(savedBody(spinnerB), savedBody(spinnerA));
    EXPECT_TRUE(bumperB.m_Hit);
    // Here only the refusal is checked, not whether the scene kept its state.
    for (size_t n = 0; n < out.size(); ++n) {
        Physics::StateReader cut(buffer, n);
        EXPECT_FALSE(b.loadState(cut)) << n;
    }
}

// Every older scene block a reader takes, kept as written then: a scene of
// one diverter swung to -0.4 rad at 2 rad/s with its second side blocked.
// "PTS2" has no saved angle (it comes from the matrix), "PTS1" no random
// generator either; the current "PTS3" block is the last one's.
TEST(BodyState, OlderSceneBlocksLoadAsTheyWereWritten) {
    const std::vector<u8> pts3 = {
        0x50, 0x54, 0x53, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x3F, 0x6B, 0xCA, 0xA7, 0xBE, 0xC7, 0x61, 0xD7, 0x00, 0x00, 0x00, 0x00, 0x3E, 0xC7, 0x61, 0xD7,
        0x3F, 0x6B, 0xCA, 0xA7, 0x3D, 0x4C, 0xCC, 0xCD, 0x3C, 0xA3, 0xD7, 0x0A, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xBE, 0xCC, 0xCC, 0xCD, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<u8> pts2 = {
        0x50, 0x54, 0x53, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x3F, 0x6B, 0xCA, 0xA7, 0xBE, 0xC7, 0x61, 0xD7, 0x00, 0x00, 0x00, 0x00, 0x3E, 0xC7, 0x61, 0xD7,
        0x3F, 0x6B, 0xCA, 0xA7, 0x3D, 0x4C, 0xCC, 0xCD, 0x3C, 0xA3, 0xD7, 0x0A, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<u8> pts1 = {
        0x50, 0x54, 0x53, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x3F, 0x80, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x6B, 0xCA, 0xA7,
        0xBE, 0xC7, 0x61, 0xD7, 0x00, 0x00, 0x00, 0x00, 0x3E, 0xC7, 0x61, 0xD7, 0x3F, 0x6B, 0xCA, 0xA7,
        0x3D, 0x4C, 0xCC, 0xCD, 0x3C, 0xA3, 0xD7, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Each block goes into a new scene with the same single diverter, unswung before the load. The
    // trace shows the last character of the block's tag, so a failure names the layout.
    for (const auto* block : {&pts3, &pts2, &pts1}) {
        SCOPED_TRACE(char((*block)[3]));
        Physics::Scene scene;
        Diverter d;
        d.setMatrix(Physics::translationMatrix({0.05f, 0.02f, 0.0f}));
        scene.add(d);
        d.initialize();
        Physics::StateReader in(block->data(), block->size());
        ASSERT_TRUE(scene.loadState(in));
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_NEAR(d.angle(), -0.4f, 1e-6f);
        EXPECT_TRUE(d.m_Side1Blocked);
        // Together with the line above this shows that the two side flags are not swapped.
        EXPECT_FALSE(d.m_Side0Blocked);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
