// Rotation, transform, matrix, Euler-angle and container channels, and the
// packed key formats.
#include "AnimationFixtures.h"
#include "support/FatalTrap.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace AnimTest;
using Qe::AnimationChannel_float;
using Qe::SharedPointer;

// The sub-channels keep their order, which carries meaning: in a three-part container the position
// selects the value index or the axis.
QeAnim::Channel container(uint32_t type, std::vector<QeAnim::Channel> subs)
{
    QeAnim::Channel c;
    c.type = type;
    c.subs = std::move(subs);
    return c;
}

// An empty slot in a container. It keeps its position, so the sub-channels after it still count
// from the right place.
QeAnim::Channel absent()
{
    return QeAnim::Channel{};
}

// A packed rotation payload of hand-made keys after a header with
// 10 ticks per frame and the given step codes.
std::vector<u8> packedRotation(u16 first, u16 second, std::vector<std::vector<u8>> const& keys)
{
    // The header takes 12 bytes: the float at 0, the key count at 4 and the two step codes at 8
    // and 10. Keys follow without padding, since their lengths vary with their control bytes.
    std::vector<u8> b;
    putF(b, 10.0f);
    put32(b, static_cast<u32>(keys.size()));
    put16(b, first);
    put16(b, second);
    for (auto const& k : keys) b.insert(b.end(), k.begin(), k.end());
    return b;
}

// The fourth component is the root of 32767^2 minus the three squares. For three times 16384 that
// is 1073676289 - 805306368 = 268369921, whose root is just under 16382. With no difference left,
// the result is 0 instead of the root of a negative number.
TEST(AnimationPackedKeys, RebuiltComponent)
{
    struct Case {
        int a, b, c;
        bool negate;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0, false, 32767},
        {0, 0, 0, true, -32767},
        {32767, 32767, 0, false, 0},  // squares above 32767^2
        {32767, 0, 0, false, 0},      // a difference below 1
        {16384, 16384, 16384, false, 16382},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(Qe::rebuildPackedComponent(c.a, c.b, c.c, c.negate), c.expected);
    }
}

TEST(AnimationPackedKeys, RotationKeysFromControlBytes)
{
    // Control 3: x, y, z stored as 16-bit values, w rebuilt; bit 2 negates.
    std::vector<u8> zeros = {0, 0, 0, 0, 0, 0};
    std::vector<u8> identity = {0x03};
    identity.insert(identity.end(), zeros.begin(), zeros.end());
    std::vector<u8> negated = {0x07};
    negated.insert(negated.end(), zeros.begin(), zeros.end());
    // Step code 9: the first step is 10 ticks; bit 3 set: x as a byte delta.
    std::vector<u8> delta = {0x03 | 0x08, 5, 0, 0, 0, 0};
    SharedPointer<AnimationChannel_float> channel(fromBytes(0x3083, packedRotation(9, 0, {identity, negated, delta})));
    ASSERT_TRUE(channel);
    // The cast is unchecked and holds because type id 0x3083 creates this class; another id in the
    // call above would make it invalid.
    auto& keys = static_cast<Qe::AnimationChannel_float_Lerp_Quaternion_float_A&>(*channel).keys;
    ASSERT_EQ(keys.count, 3);
    EXPECT_EQ(keys[0].time, 0);
    // The first step code is 9, so each of the two later keys adds 10 ticks. The first key stays
    // at 0 and takes no step.
    EXPECT_EQ(keys[1].time, 10);
    EXPECT_EQ(keys[2].time, 20);
    EXPECT_EQ(keys[0].rotation.q[3], 32767);
    EXPECT_EQ(keys[1].rotation.q[3], -32767);
    EXPECT_EQ(keys[2].rotation.q[0], 5) << "a byte adds to the previous component";

    // 10 ticks per frame: the keys lie at frames 0 and 1.
    Recorder r;
    // Frame 1 is tick 10, the time of the negated key, whose w is -32767 / 32767 = -1. Frame -3
    // lies before the first key and gives that key unchanged.
    channel->apply(1, r, 0);
    EXPECT_FLOAT_EQ(r.last().v[3], -1.0f) << "at a key: the key's components / 32767, not normalised";
    channel->apply(-3, r, 0);
    EXPECT_FLOAT_EQ(r.last().v[3], 1.0f);

    // The second step code and the one-byte and 16-bit steps.
    std::vector<u8> second = {0x83, 0, 0, 0, 0, 0, 0};
    std::vector<u8> byteStep = {0x43, 7, 0, 0, 0, 0, 0, 0};
    std::vector<u8> wordStep = {0xC3, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    SharedPointer<AnimationChannel_float> steps(fromBytes(0x3083, packedRotation(0, 4, {identity, second, byteStep, wordStep})));
    ASSERT_TRUE(steps);
    auto& k = static_cast<Qe::AnimationChannel_float_Lerp_Quaternion_float_A&>(*steps).keys;
    EXPECT_EQ(k[0].time, 0);
    EXPECT_EQ(k[1].time, 5);
    EXPECT_EQ(k[2].time, 12);
    EXPECT_EQ(k[3].time, 268);
}

TEST(AnimationPackedKeys, MalformedPackedKeys)
{
    std::vector<u8> key = {0x03, 0, 0, 0, 0, 0, 0};
    // With step code 0 the first two keys are at ticks 0 and 1. Adding 65535 to 1 gives 65536,
    // which is 0 in 16 bits and so lies before the key at 1.
    std::vector<u8> late = {0xC3, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // wraps past 65535: earlier than the key before
    struct Case {
        const char* what;
        std::vector<u8> payload;
    };
    std::vector<Case> cases = {
        {"no keys", packedRotation(0, 0, {})},
        {"times that wrap round", packedRotation(0, 0, {key, key, late})},
        {"cut inside a key", packedRotation(0, 0, {{0x03, 0, 0}})},
    };
    auto big = packedRotation(0, 0, {key});
    // Bytes 4 to 7 hold the key count, low byte first; the top byte stays 0. The count must be
    // checked against the remaining data before room for that many keys is reserved.
    big[4] = 0xFF;
    big[5] = 0xFF;
    big[6] = 0xFF;  // count 0x00FFFFFF: more keys than bytes
    cases.push_back({"count beyond the data", big});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fromBytes(0x3083, c.payload), nullptr);
    }
}

TEST(AnimationPackedKeys, TranslationDigitZeroOnTheFirstKeyGivesTheMinimum)
{
    std::vector<u8> b;
    putF(b, 10.0f);
    for (float f : {1.0f, 2.0f, 3.0f, 0.5f, 0.5f, 0.5f}) putF(b, f);  // minimum, step
    put32(b, 2);
    put16(b, 0);
    put16(b, 0);
    // Key 0: digits 0, rotation byte 3 with zeros. Key 1: x digit 2 (16-bit
    // value 4), y digit 1 (byte +2), rotation repeated (bit 5).
    for (int v : {0x00, 0x03, 0, 0, 0, 0, 0, 0}) b.push_back(v);
    // The digits are in base 3: 2 for x, plus 1 * 3 for y, with z left at 0. The x value is stored
    // whole as 4, 0 and the y value as a one-byte change of 2.
    for (u8 v : {u8(2 + 3 + 0x20), u8(4), u8(0), u8(2)}) b.push_back(v);
    SharedPointer<AnimationChannel_float> channel(fromBytes(0x3225, b));
    ASSERT_TRUE(channel);
    Recorder r;
    channel->apply(0, r, 0);
    ASSERT_EQ(r.last().kind, Recorder::Matrix);
    EXPECT_FLOAT_EQ(r.last().v[12], 1.0f);
    EXPECT_FLOAT_EQ(r.last().v[13], 2.0f);
    EXPECT_FLOAT_EQ(r.last().v[14], 3.0f);
    EXPECT_FLOAT_EQ(r.last().v[0], 1.0f) << "identity rotation";
    // Frame 0.1 at 10 ticks per frame is tick 1, where key 1 lies. x is 1 + 4 * 0.5 = 3 and y is 2
    // + 2 * 0.5 = 3, while z has digit 0 and repeats the previous key's 3.
    channel->apply(0.1f, r, 0);
    EXPECT_FLOAT_EQ(r.last().v[12], 3.0f);
    EXPECT_FLOAT_EQ(r.last().v[13], 3.0f);
    EXPECT_FLOAT_EQ(r.last().v[14], 3.0f);
    EXPECT_FLOAT_EQ(r.last().v[15], 1.0f);
}

// The sizes are in bytes and fix how much of a shared buffer each channel takes, so a wrong one
// would shift the data of the channels after it. A container adds up its parts: the transform has
// 4 + 16 = 20 bytes of state and 4 + 4 = 8 of cache.
TEST(AnimationTransformChannels, SizesAndStateSupportAsTabled)
{
    QeAnim::Channel constant;
    constant.type = QeAnim::Const_Translation_Quaternion_Scale;
    auto bezier = keyed(QeAnim::Bezier_float, {{0, 1, 0, 0, 0, 1, 0, 0}});
    auto linear = keyed(QeAnim::Linear_float, {{0, 0}});
    auto tcb = keyed(QeAnim::MaxTcb_float, {{0, 0, 0, 0, 0, 0, 0}});
    auto stepped = keyed(QeAnim::List_float, {{0, 0}});
    struct Case {
        QeAnim::Channel channel;
        int state;
        int cache;
        bool states;
    };
    QeAnim::Channel euler = container(QeAnim::IndependentEulerAngles3_float, {linear, bezier, linear});
    // One stepped angle is enough to deny state support to the whole rotation, although its state
    // size is still three floats. The Channel3 row with a Tcb part behaves alike, but there the 8
    // bytes come from the linear and Bezier parts alone.
    QeAnim::Channel eulerStepped = container(QeAnim::IndependentEulerAngles3_float, {linear, stepped, linear});
    const Case cases[] = {
        {keyed(QeAnim::Slerp_Quaternion_float, {{0, 0, 0, 0, 1}}), 16, 0, true},
        {keyed(QeAnim::Lerp_Quaternion_float, {{0, 0, 0, 0, 1}}), 16, 4, true},
        {keyed(QeAnim::Lerp_Quaternion_float_A, {{0, 0, 0, 0, 1}}), 16, 4, true},
        {container(QeAnim::Channel3, {absent(), absent(), bezier}), 4, 4, true},
        {container(QeAnim::Channel3, {linear, tcb, bezier}), 8, 4, false},
        {euler, 12, 4, true},
        {eulerStepped, 12, 0, false},
        {container(QeAnim::Transform, {bezier, keyed(QeAnim::Lerp_Quaternion_float, {{0, 0, 0, 0, 1}})}), 20, 8, true},
        {keyed(QeAnim::Matrix3x4, {std::vector<float>(13, 0.0f)}), 48, 4, true},
        {keyed(QeAnim::Lerp_Translation_Lerp_Quaternion, {{0, 0, 0, 0, 0, 0, 0, 1}}), 28, 4, true},
        {keyed(QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale, {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}}), 40, 4, true},
        {keyed(QeAnim::Lerp_Translation_Lerp_Quaternion_A, {{0, 0, 0, 0, 0, 0, 0, 1}}), 28, 4, true},
        {keyed(QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A, {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}}), 40, 4, true},
        {constant, 40, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel.type);
        SharedPointer<AnimationChannel_float> channel = make(c.channel);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->stateSize(), c.state);
        EXPECT_EQ(channel->cacheSize(), c.cache);
        EXPECT_EQ(channel->supportsStates(), c.states);
        // Cloning is a fatal stop for each kind in the table, so code that needs a second user of
        // a channel shares it through its reference count.
        EXPECT_FATAL(channel->clone());
    }
}

TEST(AnimationTransformChannels, MalformedContainers)
{
    auto linear = keyed(QeAnim::Linear_float, {{0, 0}});
    auto rotation = keyed(QeAnim::Lerp_Quaternion_float, {{0, 0, 0, 0, 1}});
    auto euler = [&](std::vector<QeAnim::Channel> subs, uint32_t order) {
        QeAnim::Channel c = container(QeAnim::IndependentEulerAngles3_float, std::move(subs));
        c.axisOrder = order;
        return c;
    };
    // Written by hand where the writer refuses.
    std::vector<u8> missingAngle;
    put32(missingAngle, 0x3006);
    putF(missingAngle, 1);
    put32(missingAngle, 0);
    put32(missingAngle, 0x3006);
    putF(missingAngle, 1);
    put32(missingAngle, 1);
    EXPECT_EQ(fromBytes(0x3201, missingAngle), nullptr);

    // The first description has valid angles and an axis order of 12, one above the highest value
    // accepted below. The second has a valid order, but a rotation where a single float is needed.
    for (const QeAnim::Channel& c : {euler({linear, linear, linear}, 12), euler({linear, rotation, linear}, 1)}) {
        QeAnim::Bytes bytes;
        ASSERT_TRUE(QeAnim::QeaWriter::writeChannel(c, bytes));
        // fromBytes() takes the type separately, so the 4-byte id that the writer put in front is
        // cut off.
        EXPECT_EQ(fromBytes(c.type, std::vector<u8>(bytes.begin() + 4, bytes.end())), nullptr);
    }
    EXPECT_TRUE(make(euler({linear, linear, linear}, 11)));

    // Containers nested until the stack would run out stop at a fixed depth.
    QeAnim::Channel nested = linear;
    // Wraps the linear channel once per allowed level. One more wrap must be refused by the
    // reader, although the writer still accepts it.
    for (int depth = 0; depth < Qe::MaxChannelDepth; ++depth) nested = container(QeAnim::Channel3, {nested, absent(), absent()});
    EXPECT_TRUE(make(nested)) << "the deepest nesting allowed";
    nested = container(QeAnim::Channel3, {nested, absent(), absent()});
    QeAnim::Bytes bytes;
    ASSERT_TRUE(QeAnim::QeaWriter::writeChannel(nested, bytes));
    EXPECT_EQ(fromBytes(nested.type, std::vector<u8>(bytes.begin() + 4, bytes.end())), nullptr);

    // Each word opens another container inside the one before, so 400000 bytes ask for 100000
    // levels of recursion. The depth limit has to stop this early, before the stack is used up.
    std::vector<u8> deep;
    for (int i = 0; i < 100000; ++i) put32(deep, 0x3220);
    EXPECT_EQ(fromBytes(0x3220, deep), nullptr);
}

TEST(AnimationTransformChannels, Channel3DrivesConsecutiveValueIndices)
{
    auto bezier = keyed(QeAnim::Bezier_float, {{0, 10, 0, 0, 0, 1, 0, 0}});
    SharedPointer<AnimationChannel_float> only2 = make(container(QeAnim::Channel3, {absent(), absent(), bezier}));
    Recorder r;
    // The 77s are markers: the first must be overwritten by the cursor and the second must
    // survive, which shows that absent sub-channels take no cache.
    s32 cache[2] = {77, 77};
    Qe::Pointer p{reinterpret_cast<u8*>(cache)};
    only2->setToAndApply(5, r, 10, p);
    ASSERT_EQ(r.writes.size(), 1u);
    // The base index 10 plus slot 2; the two empty slots still use up an index each.
    EXPECT_EQ(r.last().index, 12);
    EXPECT_EQ(cache[0], 0) << "its cache holds the one sub-channel's cursor";
    EXPECT_EQ(cache[1], 77);
    // The channel moves the caller's pointer past the bytes it used, so that the next channel in a
    // shared buffer starts in the right place.
    EXPECT_EQ(p.p, reinterpret_cast<u8*>(cache) + 4);
}

TEST(AnimationTransformChannels, ConstantTransform)
{
    Recorder r;
    QeAnim::Channel c;
    c.type = QeAnim::Const_Translation_Quaternion_Scale;
    c.flags = 1;
    c.translation[0] = 5;
    SharedPointer<AnimationChannel_float> translationOnly = make(c);
    translationOnly->apply(0, r, 0);
    EXPECT_TRUE(r.writes.empty()) << "without a rotation apply writes nothing";

    // States use translation 0, the identity rotation and scale 1 for the
    // parts the flags leave out.
    c.flags = 2;
    c.rotation[0] = 0;
    c.rotation[3] = 1;
    SharedPointer<AnimationChannel_float> rotationOnly = make(c);
    rotationOnly->apply(0, r, 0);
    EXPECT_EQ(r.last().kind, Recorder::Rotation);
    float state[10];
    Qe::Pointer s{reinterpret_cast<u8*>(state)};
    rotationOnly->getState(0, s);
    // Ten floats: translation in 0-2, rotation x, y, z, w in 3-6 and scale in 7-9.
    const float expected[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(state[i], expected[i]) << i;
    // getState() advanced the pointer past the ten floats, so it is set back before the same state
    // is read.
    s.p = reinterpret_cast<u8*>(state);
    rotationOnly->applyState(s, r, 3);
    // Applying a state writes a full matrix even though the same channel's apply() writes a plain
    // rotation.
    EXPECT_EQ(r.last().kind, Recorder::Matrix);
    EXPECT_EQ(r.last().v[0], 1.0f);

    // With all three parts present apply() writes a matrix: x translation at element 12 and y
    // scale at element 5.
    c.flags = 7;
    c.scale[1] = 2;
    SharedPointer<AnimationChannel_float> all = make(c);
    all->apply(0, r, 0);
    EXPECT_EQ(r.last().kind, Recorder::Matrix);
    EXPECT_EQ(r.last().v[12], 5.0f);
    EXPECT_EQ(r.last().v[5], 2.0f);
}

TEST(AnimationTransformChannels, Matrix3x4IsStepped)
{
    std::vector<float> first(13, 0.0f), second(13, 0.0f);
    for (int i = 0; i < 12; ++i) {
        // Element 0 of a row is the key's time, so the matrix values start at 1. The two keys hold
        // 0-11 at frame 0 and 100-111 at frame 10.
        first[1 + i] = static_cast<float>(i);
        second[1 + i] = static_cast<float>(100 + i);
    }
    second[0] = 10;
    SharedPointer<AnimationChannel_float> matrix = make(keyed(QeAnim::Matrix3x4, {first, second}));
    Recorder r;
    // Before the first key and up to just short of the second, the first key is written unblended;
    // interpolation would already show 50 for element 0 at frame 5.
    for (float t : {-1.0f, 0.0f, 5.0f, 9.99f}) {
        matrix->apply(t, r, 0);
        ASSERT_EQ(r.last().kind, Recorder::Matrix3x4);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(r.last().v[i], static_cast<float>(i)) << t;
    }
    matrix->apply(10, r, 0);
    EXPECT_EQ(r.last().v[0], 100.0f);
}

TEST(AnimationTransformChannels, EulerAnglesAboutZ)
{
    const float c = 0.7f;
    auto angle = [](float v) { return keyed(QeAnim::Constant_float, {{v}}); };
    QeAnim::Channel d = container(QeAnim::IndependentEulerAngles3_float, {angle(0), angle(0), angle(c)});
    d.axisOrder = 1;
    SharedPointer<AnimationChannel_float> euler = make(d);
    Recorder r;
    euler->apply(0, r, 2);
    ASSERT_EQ(r.last().kind, Recorder::Matrix3x3);
    const float expected[12] = {std::cos(c), std::sin(c), 0, 0, -std::sin(c), std::cos(c), 0, 0, 0, 0, 1, 0};
    // The recorder keeps 16 floats for a 3x3 write; the last four are left unchecked.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(r.last().v[i], expected[i], 1e-6f) << i;

    // Forward playback writes the same rotation as a quaternion.
    Qe::Pointer none{nullptr};
    // Constant angles need no cursor, so a null cache pointer is enough. For a turn of 0.7 about z
    // the quaternion's z is sin(0.35), about 0.343, and its w is cos(0.35), about 0.939.
    euler->forwardToAndApply(1, r, 2, none);
    ASSERT_EQ(r.last().kind, Recorder::Rotation);
    EXPECT_NEAR(r.last().v[2], std::sin(c / 2), 1e-5f);
    EXPECT_NEAR(std::fabs(r.last().v[3]), std::cos(c / 2), 1e-5f);
}

TEST(AnimationTransformChannels, TransformWritesScaleOnlyFromApply)
{
    auto position = keyed(QeAnim::Linear_Point3_float, {{0, 1, 2, 3}});
    auto rotation = keyed(QeAnim::Slerp_Quaternion_float, {{0, 0, 0, 0, 1}});
    // The container has a position and a rotation but no scale part, so the scale that apply()
    // writes is supplied by the transform channel itself.
    SharedPointer<AnimationChannel_float> transform = make(container(QeAnim::Transform, {position, rotation}));
    Recorder r;
    transform->apply(0, r, 6);
    ASSERT_EQ(r.writes.size(), 3u);
    EXPECT_EQ(r.writes[0].kind, Recorder::Point);
    EXPECT_EQ(r.writes[1].kind, Recorder::Rotation);
    EXPECT_EQ(r.writes[2].kind, Recorder::Scale);
    EXPECT_EQ(r.writes[2].index, 6);
    r.writes.clear();
    Qe::Pointer none{nullptr};
    // Only the two real sub-channels write here; a target that was given a scale by apply() does
    // not get a new one during iterator playback.
    transform->setToAndApply(0, r, 6, none);
    EXPECT_EQ(r.writes.size(), 2u);
}

TEST(AnimationTransformChannels, RotationsBetweenKeys)
{
    const float h = std::sqrt(0.5f);
    // The second key is a turn of 90 degrees about z, so half way is 45 degrees and the
    // quaternion's z is sin(22.5 degrees), about 0.383.
    std::vector<std::vector<float>> rows = {{0, 0, 0, 0, 1}, {10, 0, 0, h, h}};
    SharedPointer<AnimationChannel_float> slerp = make(keyed(QeAnim::Slerp_Quaternion_float, rows));
    SharedPointer<AnimationChannel_float> lerp = make(keyed(QeAnim::Lerp_Quaternion_float, rows));
    Recorder r;
    slerp->apply(5, r, 0);
    EXPECT_NEAR(r.last().v[2], std::sin(3.14159265f / 8), 1e-5f);
    lerp->apply(5, r, 0);
    float len = std::sqrt(r.last().v[2] * r.last().v[2] + r.last().v[3] * r.last().v[3]);
    EXPECT_NEAR(len, 1.0f, 1e-6f) << "normalised";
    // The plain average is z 0.354 and w 0.854, with length 0.924; dividing z by that gives 0.383,
    // the same as slerp. The two methods agree here because the midpoint is symmetric, and would
    // differ slightly at other fractions.
    EXPECT_NEAR(r.last().v[2], std::sin(3.14159265f / 8), 1e-5f) << "half way on a symmetric pair";

    // Cross-fade states turn the to rotation to the from side.
    float from[4] = {0, 0, 0, 1}, to[4] = {0, 0, 0, -1}, out[4];
    Qe::Pointer o{reinterpret_cast<u8*>(out)};
    Qe::ConstPointer a{reinterpret_cast<u8*>(from)}, b{reinterpret_cast<u8*>(to)};
    lerp->interpolateState(o, 0.5f, a, b);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
}

TEST(AnimationTransformChannels, PackedRotationFlagsWriteMatrices)
{
    QeAnim::Channel d = keyed(QeAnim::Lerp_Quaternion_float_A, {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 1}});
    // On this channel flags 3 adds a constant translation and a constant scale to the rotation
    // keys, which turns the output of setToAndApply() into a matrix.
    d.flags = 3;
    d.translation[1] = 4;
    d.scale[2] = 3;
    SharedPointer<AnimationChannel_float> channel = make(d);
    Recorder r;
    channel->apply(0.5f, r, 0);
    EXPECT_EQ(r.last().kind, Recorder::Rotation) << "apply ignores the flags";
    s32 cursor = 0;
    Qe::Pointer p{reinterpret_cast<u8*>(&cursor)};
    channel->setToAndApply(0.5f, r, 0, p);
    ASSERT_EQ(r.last().kind, Recorder::Matrix);
    EXPECT_FLOAT_EQ(r.last().v[13], 4.0f);
    EXPECT_FLOAT_EQ(r.last().v[10], 3.0f);

    Qe::Fp::AnimationBlender blender;
    // Registers the target and value index with the blender and returns the entry that later blend
    // calls must name.
    int e = channel->regTo(blender, r, 0);
    // The earlier setToAndApply() moved the pointer beyond the single cursor, so it has to be set
    // back before it is used again.
    p.p = reinterpret_cast<u8*>(&cursor);
    channel->setToAndBlend(0.5f, blender, e, 0.5f, p);
    // Each part is added times the weight 0.5 and not divided by it again: 4 gives 2, 3 gives 1.5
    // and the rotation's w of 1 gives 0.5.
    EXPECT_FLOAT_EQ(blender.tqs[e].translation.y, 2.0f);
    EXPECT_FLOAT_EQ(blender.tqs[e].scale.z, 1.5f);
    EXPECT_FLOAT_EQ(blender.tqs[e].rotation.w, 0.5f);
}

TEST(AnimationTransformChannels, TranslationRotationKeysAndBlends)
{
    SharedPointer<AnimationChannel_float> tq =
        make(keyed(QeAnim::Lerp_Translation_Lerp_Quaternion, {{0, 0, 0, 0, 0, 0, 0, 1}, {10, 10, 0, 0, 0, 0, 0, 1}}));
    Recorder r;
    tq->apply(2.5f, r, 0);
    EXPECT_FLOAT_EQ(r.last().v[12], 2.5f);
    Qe::Fp::AnimationBlender blender;
    Qe::Pointer none{nullptr};
    s32 cursor;
    Qe::Pointer p{reinterpret_cast<u8*>(&cursor)};
    int e = tq->regTo(blender, r, 1);
    tq->setToAndBlend(5, blender, e, 2, p);
    // At frame 5 the x translation is 5, and weight 2 makes it 10. The sum of weights is kept
    // beside it, so a weight above 1 is not clamped at this stage.
    EXPECT_FLOAT_EQ(blender.tqs[e].translation.x, 10.0f);
    EXPECT_FLOAT_EQ(blender.tqs[e].rotationWeight, 2.0f);

    SharedPointer<AnimationChannel_float> tqs =
        make(keyed(QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale, {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}}));
    // Not each transform channel can be blended: the variant with scale keys stops at
    // registration, and so does the slerp rotation below, although both play normally through
    // apply().
    EXPECT_FATAL(tqs->regTo(blender, r, 0));
    tqs->apply(0, r, 0);
    EXPECT_EQ(r.last().kind, Recorder::Matrix);
    EXPECT_FATAL(make(keyed(QeAnim::Slerp_Quaternion_float, {{0, 0, 0, 0, 1}}))->regTo(blender, r, 0));
    (void)none;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
