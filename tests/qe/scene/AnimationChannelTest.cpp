// Channel registry, key search, cursors and the float, point and flag
// channels.
#include "AnimationFixtures.h"
#include "support/FatalTrap.h"

#include <cmath>
#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace AnimTest;
using Qe::AnimationChannel_float;
using Qe::SharedPointer;

// Applies the channel once to a fresh recorder and gives back the float it received. No cursor is
// passed in, so a test can ask for times in any order.
float evaluate(AnimationChannel_float& channel, float t)
{
    Recorder r;
    channel.apply(t, r, 0);
    return r.lastFloat();
}

TEST(AnimationChannelRegistry, EveryClassIsFoundByIdWithItsParent)
{
    linkTypes();
    struct Case {
        unsigned id;
        const char* name;
        unsigned parent;
    };
    const Case cases[] = {
        {0x3002, "AnimationChannel_float_float", 0x3001},
        {0x3003, "AnimationChannel_float_Linear_float", 0x3002},
        {0x3004, "AnimationChannel_float_Bezier_float", 0x3002},
        {0x3005, "AnimationChannel_float_MaxTcb_float", 0x3002},
        {0x3006, "AnimationChannel_float_Constant_float", 0x3002},
        {0x3007, "AnimationChannel_float_List_float", 0x3002},
        {0x3008, "AnimationChannel_float_MaxNoise_float", 0x3002},
        {0x3040, "AnimationChannel_float_Point3_float", 0x3001},
        {0x3041, "AnimationChannel_float_Linear_Point3_float", 0x3040},
        {0x3042, "AnimationChannel_float_Bezier_Point3_float", 0x3040},
        {0x3043, "AnimationChannel_float_MaxTcb_Point3_float", 0x3040},
        {0x3060, "AnimationChannel_float_bool", 0x3001},
        {0x3061, "AnimationChannel_float_List_bool", 0x3060},
        {0x3080, "AnimationChannel_float_Quaternion_float", 0x3001},
        {0x3081, "AnimationChannel_float_Slerp_Quaternion_float", 0x3080},
        {0x3082, "AnimationChannel_float_Lerp_Quaternion_float", 0x3080},
        {0x3083, "AnimationChannel_float_Lerp_Quaternion_float_A", 0x3080},
        {0x3200, "AnimationChannel_float_Channel3", 0x3001},
        {0x3201, "AnimationChannel_float_IndependentEulerAngles3_float", 0x3001},
        {0x3220, "AnimationChannel_float_Transform", 0x3001},
        {0x3221, "AnimationChannel_float_Matrix3x4", 0x3001},
        {0x3223, "AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float", 0x3001},
        {0x3224, "AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float", 0x3001},
        {0x3225, "AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_A", 0x3001},
        {0x3226, "AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float_A", 0x3001},
        {0x3227, "AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float", 0x3001},
    };
    // Lookups start from the float-time channel class, so each id in the table has to be reachable
    // below it.
    const Qe::TypeInfo& root = Qe::AnimationChannel_float::m_stypeInfo;
    EXPECT_EQ(root.parent()->id(), 0x3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The null check has to be an ASSERT, since the next lines read through the pointer.
        const Qe::TypeInfo* found = root.find(c.id);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->name(), c.name);
        EXPECT_EQ(found->parent()->id(), static_cast<int>(c.parent));
    }
    // The ids around this one, 0x3221 and 0x3223, are registered; the gap between them must give
    // null and not a neighbour.
    EXPECT_EQ(root.find(0x3222), nullptr);
}

TEST(AnimationChannelRegistry, UnknownAndAbstractIdsAreMalformed)
{
    const std::vector<u8> payload(64, 0);
    // 0x3002, 0x3040, 0x3060 and 0x3080 are registered, as the parents in the table above, yet
    // cannot be built from a file. 0x3222 is not registered at all. Both kinds must end in a null
    // channel.
    for (u32 id : {0x3000u, 0x3001u, 0x3002u, 0x3040u, 0x3060u, 0x3080u, 0x3222u, 0x1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fromBytes(id, payload), nullptr);
    }
}

// Each payload starts with a 32-bit key count, and each case breaks one thing about what follows.
// The reader must answer with null rather than a partly filled channel.
TEST(AnimationChannelRegistry, MalformedPayloadsGiveNoChannel)
{
    struct Case {
        const char* what;
        u32 type;
        std::vector<u8> payload;
    };
    std::vector<Case> cases;
    {
        // A bare zero count. The key search needs at least one key to stand on, so an empty
        // channel is refused when read instead of being handled at each evaluation.
        std::vector<u8> b;
        put32(b, 0);
        cases.push_back({"no keys", 0x3003, b});
        cases.push_back({"no segments", 0x3004, b});
        cases.push_back({"no flag keys", 0x3061, b});
        cases.push_back({"no rotation keys", 0x3082, b});
    }
    {
        std::vector<u8> b;
        // A linear key is a time and a value, 8 bytes, so this count asks for 8,000,000 bytes
        // while 8 follow. The count has to be checked against the bytes left before it is used.
        put32(b, 1000000);  // far more keys than bytes
        putF(b, 0);
        putF(b, 1);
        cases.push_back({"count beyond the data", 0x3003, b});
        cases.push_back({"rotation count beyond the data", 0x3082, b});
        cases.push_back({"matrix count beyond the data", 0x3221, b});
    }
    {
        std::vector<u8> b;
        // As a signed number this count is -1, and multiplied by the 28 bytes of a TCB key it no
        // longer fits in 32 bits, so it probes both the sign and the size arithmetic of the check.
        put32(b, 0xFFFFFFFFu);
        cases.push_back({"largest count", 0x3005, b});
    }
    {
        std::vector<u8> b;
        put32(b, 2);
        // Two complete keys, (10, 1) and (5, 2). The length is right and only the order of the
        // times is wrong; the key search relies on times that do not decrease.
        for (float f : {10.0f, 1.0f, 5.0f, 2.0f}) putF(b, f);
        cases.push_back({"decreasing times", 0x3003, b});
        cases.push_back({"decreasing stepped times", 0x3007, b});
    }
    {
        std::vector<u8> b;
        // Two keys need 16 bytes after the count, but only 12 are written.
        put32(b, 2);
        putF(b, 0);
        putF(b, 1);
        putF(b, 10);  // the second key's value is missing
        cases.push_back({"ends inside a key", 0x3003, b});
    }
    {
        std::vector<u8> b;
        put32(b, 0);
        putF(b, 1);
        cases.push_back({"noise cut short", 0x3008, b});
    }
    {
        // One key at a time that is not a number: every comparison with it
        // fails, so an order test alone lets it through.
        auto oneKeyAtNaN = [](int floatsPerKey) {
            // Builds one key with a NaN time and zeros for the rest. The caller passes the exact
            // key length of the class (2 for linear, 8 for a segment, 7 for TCB, 24 for three
            // segments, 5 for a rotation), so the payload is long enough and the time is the only
            // ground for refusal.
            std::vector<u8> b;
            put32(b, 1);
            putF(b, std::nanf(""));
            for (int i = 1; i < floatsPerKey; ++i) putF(b, 0);
            return b;
        };
        cases.push_back({"a key time that is not a number", 0x3003, oneKeyAtNaN(2)});
        cases.push_back({"a segment time that is not a number", 0x3004, oneKeyAtNaN(8)});
        cases.push_back({"a TCB key time that is not a number", 0x3005, oneKeyAtNaN(7)});
        cases.push_back({"a point segment time that is not a number", 0x3042, oneKeyAtNaN(24)});
        cases.push_back({"a rotation key time that is not a number", 0x3082, oneKeyAtNaN(5)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fromBytes(c.type, c.payload), nullptr);
    }
}

// Sizes shift every later channel's cursor in the shared buffers: each
// class as tabled.
TEST(AnimationChannelSizes, StateAndCacheSizesAsTabled)
{
    // The state and cache fields are byte counts, and the last field is the expected answer of
    // supportsStates. In these rows a class without state support reports a state size of 0.
    struct Case {
        QeAnim::Channel channel;
        int state;
        int cache;
        bool states;
    };
    // Noise is computed from parameters and has no keys, so it is set up directly rather than
    // through keyed.
    QeAnim::Channel noise;
    noise.type = QeAnim::MaxNoise_float;
    const Case cases[] = {
        {keyed(QeAnim::Linear_float, {{0, 0}}), 4, 0, true},
        {keyed(QeAnim::Bezier_float, {{0, 1, 0, 0, 0, 1, 0, 0}}), 4, 4, true},
        {keyed(QeAnim::MaxTcb_float, {{0, 0, 0, 0, 0, 0, 0}}), 0, 0, false},
        {keyed(QeAnim::Constant_float, {{3}}), 4, 0, true},
        {keyed(QeAnim::List_float, {{0, 0}}), 4, 0, true},
        {noise, 4, 0, true},
        {keyed(QeAnim::Linear_Point3_float, {{0, 1, 2, 3}}), 0, 0, false},
        {keyed(QeAnim::Bezier_Point3_float, {std::vector<float>(24, 0.0f)}), 12, 0, true},
        {keyed(QeAnim::MaxTcb_Point3_float, {std::vector<float>(9, 0.0f)}), 0, 0, false},
        {keyed(QeAnim::List_bool, {{0, 1}}), 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel.type);
        SharedPointer<AnimationChannel_float> channel = make(c.channel);
        // Stops the test on a null channel, which the lines below would dereference.
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->stateSize(), c.state);
        EXPECT_EQ(channel->cacheSize(), c.cache);
        EXPECT_EQ(channel->supportsStates(), c.states);
    }
}

// Operations a class does not offer must stop the program rather than return quietly, because a
// caller that went on would use state bytes nobody wrote.
TEST(AnimationChannelSizes, UnsupportedOperationsAreFatal)
{
    Recorder r;
    Qe::Fp::AnimationBlender blender;
    u8 buffer[64] = {};
    Qe::Pointer p{buffer};
    Qe::ConstPointer a{buffer}, b{buffer};

    // This class reports a state size of 0, so each call that works on states, and registering for
    // a blend, has to be refused.
    SharedPointer<AnimationChannel_float> tcb = make(keyed(QeAnim::MaxTcb_float, {{0, 1, 0, 0, 0, 0, 0}}));
    EXPECT_FATAL(tcb->getState(0, p));
    EXPECT_FATAL(tcb->interpolateState(p, 0.5f, a, b));
    EXPECT_FATAL(tcb->applyState(p, r, 0));
    EXPECT_FATAL(tcb->regTo(blender, r, 0));
    // The cast is needed to reach valueState, which is called through the float-valued base class.
    EXPECT_FATAL(static_cast<Qe::AnimationChannel_float_float&>(*tcb).valueState(p));

    SharedPointer<AnimationChannel_float> linearPoint = make(keyed(QeAnim::Linear_Point3_float, {{0, 1, 2, 3}}));
    EXPECT_FATAL(linearPoint->getState(0, p));
    EXPECT_FATAL(linearPoint->applyState(p, r, 0));
    EXPECT_FATAL(linearPoint->clone());
    EXPECT_FATAL(linearPoint->regTo(blender, r, 0));

    SharedPointer<AnimationChannel_float> tcbPoint = make(keyed(QeAnim::MaxTcb_Point3_float, {std::vector<float>(9, 0.0f)}));
    EXPECT_FATAL(tcbPoint->interpolateState(p, 0.5f, a, b));

    SharedPointer<AnimationChannel_float> stepped = make(keyed(QeAnim::List_float, {{0, 1}}));
    // A stepped channel does support states, 4 bytes of them, but still refuses valueState, so the
    // two abilities must not be taken for one.
    EXPECT_FATAL(static_cast<Qe::AnimationChannel_float_float&>(*stepped).valueState(p));
    SharedPointer<AnimationChannel_float> flags = make(keyed(QeAnim::List_bool, {{0, 1}}));
    EXPECT_FATAL(flags->clone());

    // A target that takes floats only refuses a point.
    class FloatsOnly : public Qe::Animatable {
    public:
        u32 animatableCategory() const override { return 0x200000; }
        Qe::IString animatableName() const override { return Qe::IString(); }
        using Qe::Animatable::animatableSet;
        // Only the float overload is replaced, and the using declaration keeps the point overload
        // callable, so the point sent by the channel ends in the base class.
        void animatableSet(int, float) override {}
    } floatsOnly;
    EXPECT_FATAL(linearPoint->apply(0, floatsOnly, 0));
}

TEST(AnimationChannelFloat, LinearAndSteppedKeys)
{
    SharedPointer<AnimationChannel_float> linear = make(keyed(QeAnim::Linear_float, {{0, 0}, {10, 100}}));
    SharedPointer<AnimationChannel_float> stepped = make(keyed(QeAnim::List_float, {{0, 1}, {10, 2}}));
    struct Case {
        // A plain pointer that owns nothing; the two shared pointers above keep the channels alive
        // while the table is used.
        AnimationChannel_float* channel;
        float t;
        float expected;
    };
    // Linear keys blend, so time 5 gives 0 + 0.5 * 100 = 50, and times outside the keys hold the
    // nearest end value. Stepped keys hold their value up to the next key: 9.99 still gives 1, and
    // 10 itself already gives 2.
    const Case cases[] = {
        {linear.get(), -5, 0},  {linear.get(), 5, 50},       {linear.get(), 10, 100},
        {linear.get(), 20, 100}, {stepped.get(), 9.99f, 1}, {stepped.get(), 10, 2},
        {stepped.get(), -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(evaluate(*c.channel, c.t), c.expected);
    }
}

// Forward playback lands on a key's exact time as `apply` does: the key.
TEST(AnimationChannelFloat, SteppedForwardPlaybackOntoAKeyShowsThatKey)
{
    // A matrix key is a time followed by twelve matrix entries, hence 13 floats. The first element
    // is then overwritten with the time.
    std::vector<float> matrixFirst(13, 1.0f), matrixSecond(13, 2.0f);
    matrixFirst[0] = 0;
    matrixSecond[0] = 10;
    const QeAnim::Channel channels[] = {
        keyed(QeAnim::List_float, {{0, 1}, {10, 2}}),
        keyed(QeAnim::List_bool, {{0, 1}, {10, 0}}),
        keyed(QeAnim::Matrix3x4, {matrixFirst, matrixSecond}),
    };
    for (const QeAnim::Channel& c : channels) {
        SharedPointer<AnimationChannel_float> channel = make(c);
        SCOPED_TRACE(channel->typeInfo().name());
        Recorder applied, played;
        channel->apply(10, applied, 0);
        // At least 4 bytes are allocated, so data() points at real storage even for a class whose
        // cache size is 0, such as the stepped float and flag channels.
        std::vector<u8> cache(std::max(channel->cacheSize(), 4), 0);
        Qe::Pointer cursor{cache.data()};
        channel->setToAndApply(5, played, 0, cursor);
        // Makes sure the two keys can be told apart; otherwise the comparison after the forward
        // step would pass without any movement.
        EXPECT_NE(played.last().v, applied.last().v) << "key 0 shows at 5";
        // A call may move the cursor pointer past the bytes it used, so it goes back to the start
        // for the forward step to find the state left by the first call.
        cursor.p = cache.data();
        channel->forwardToAndApply(10, played, 0, cursor);
        EXPECT_EQ(played.last().v, applied.last().v);
    }
}

// A time that is not a number (a clip's frame rate can make one) passes both
// bounds of the key search; the search still ends, on the first key.
TEST(AnimationChannelFloat, TimeThatIsNotANumberEndsTheSearch)
{
    const float nan = std::nanf("");
    SharedPointer<AnimationChannel_float> one = make(keyed(QeAnim::Linear_float, {{0, 7}}));
    SharedPointer<AnimationChannel_float> tcb = make(keyed(QeAnim::MaxTcb_float, {{0, 7, 0, 0, 0, 0, 0}}));
    SharedPointer<AnimationChannel_float> bezier = make(keyed(QeAnim::Bezier_float, {{0, 10, 0, 0, 7, 0, 0, 0}}));
    // Each channel has a single key or segment that starts at value 7, so 7 shows both that the
    // search ended and that the NaN did not spread into the result.
    EXPECT_FLOAT_EQ(evaluate(*one, nan), 7.0f);
    EXPECT_FLOAT_EQ(evaluate(*tcb, nan), 7.0f);
    EXPECT_FLOAT_EQ(evaluate(*bezier, nan), 7.0f);
}

// A segment holds its start time, three further time coefficients and then B0 to B3. The time
// polynomial is solved for u, and u is put into the value polynomial. At time 5, 10u = 5 gives u =
// 0.5 and the value 0 + 1 * 0.5. At time 15 the second segment gives 5 + 0.5.
TEST(AnimationChannelFloat, BezierBisectsTheTimePolynomial)
{
    SharedPointer<AnimationChannel_float> bezier =
        make(keyed(QeAnim::Bezier_float, {{0, 10, 0, 0, 0, 1, 0, 0}, {10, 10, 0, 0, 5, 1, 0, 0}}));
    // The root is found by halving an interval, so the result is close but not exact; the
    // tolerance is about 0.0000019.
    EXPECT_NEAR(evaluate(*bezier, 5), 0.5f, 1.0f / (1 << 19));
    EXPECT_FLOAT_EQ(evaluate(*bezier, -3), 0.0f) << "before the first segment: its B0";
    EXPECT_NEAR(evaluate(*bezier, 15), 5.5f, 1e-5f);
    EXPECT_FLOAT_EQ(evaluate(*bezier, 20), 6.0f) << "at the end: B0 + B1 + B2 + B3";
    EXPECT_FLOAT_EQ(evaluate(*bezier, 99), 6.0f);

    // With one segment the end at time 10 is also the end of the channel, so there is no next
    // segment to take over and the value stays at B0 + B1 = 1.
    SharedPointer<AnimationChannel_float> single = make(keyed(QeAnim::Bezier_float, {{0, 10, 0, 0, 0, 1, 0, 0}}));
    EXPECT_FLOAT_EQ(evaluate(*single, 10), 1.0f);
    EXPECT_FLOAT_EQ(evaluate(*single, 11), 1.0f);
}

TEST(AnimationChannelFloat, CursorsStepForwardFromWhereTheyStood)
{
    // Segments at 0-10 and 10-20; the cursor starts before the first.
    SharedPointer<AnimationChannel_float> bezier =
        make(keyed(QeAnim::Bezier_float, {{0, 10, 0, 0, 0, 1, 0, 0}, {10, 10, 0, 0, 5, 1, 0, 0}}));
    Recorder r;
    // A start value that no valid cursor has, so the check for -1 proves that setToAndApply writes
    // the cursor and does not depend on its old content.
    s32 cursor = 99;
    Qe::Pointer p{reinterpret_cast<u8*>(&cursor)};
    bezier->setToAndApply(-1, r, 0, p);
    EXPECT_EQ(cursor, -1);
    // The pointer moves on by the 4 bytes of this class's cache, which is how the next channel in
    // a shared buffer finds its own cursor. It therefore has to be set back before each further
    // call here.
    EXPECT_EQ(p.p, reinterpret_cast<u8*>(&cursor) + 4);
    p.p = reinterpret_cast<u8*>(&cursor);
    bezier->forwardToAndApply(5, r, 0, p);
    EXPECT_EQ(cursor, 0) << "moving past the first key picks up the first segment";
    EXPECT_NEAR(r.lastFloat(), 0.5f, 1e-5f);
    p.p = reinterpret_cast<u8*>(&cursor);
    // One call crosses both segments, from 0 to beyond 20, so the step forward must loop and must
    // stop at the count. The value stays at the end of the last segment, 5 + 1 = 6.
    bezier->forwardToAndApply(25, r, 0, p);
    EXPECT_EQ(cursor, 2) << "past the end: the segment count";
    EXPECT_FLOAT_EQ(r.lastFloat(), 6.0f);

    // A cursor from a buffer nobody set stays inside the keys.
    cursor = 1000;
    p.p = reinterpret_cast<u8*>(&cursor);
    bezier->forwardToAndApply(12, r, 0, p);
    // Valid positions run from -1, before the first segment, through 0 and 1 to 2, past the end.
    // Only the range is checked, not which position is chosen.
    EXPECT_GE(cursor, -1);
    EXPECT_LE(cursor, 2);
}

// A key holds time, value, tension, continuity, bias, ease-to and ease-from, in that order. The
// cases below change one group at a time so that its effect can be worked out by hand.
TEST(AnimationChannelFloat, TensionContinuityBias)
{
    // Tension, continuity and bias 0 on three evenly spaced keys: through
    // every key.
    SharedPointer<AnimationChannel_float> smooth =
        make(keyed(QeAnim::MaxTcb_float, {{0, 1, 0, 0, 0, 0, 0}, {10, 5, 0, 0, 0, 0, 0}, {20, -2, 0, 0, 0, 0, 0}}));
    EXPECT_FLOAT_EQ(evaluate(*smooth, 0), 1.0f);
    EXPECT_NEAR(evaluate(*smooth, 10), 5.0f, 1e-5f);
    EXPECT_NEAR(evaluate(*smooth, 9.9999f), 5.0f, 1e-3f) << "the first segment ends on the middle key";
    EXPECT_FLOAT_EQ(evaluate(*smooth, 20), -2.0f);

    // Tension 1 at both keys: zero tangents, a smooth step (0.5 at u = 0.5).
    SharedPointer<AnimationChannel_float> tense =
        make(keyed(QeAnim::MaxTcb_float, {{0, 2, 1, 0, 0, 0, 0}, {10, 4, 1, 0, 0, 0, 0}}));
    EXPECT_FLOAT_EQ(evaluate(*tense, 5), 3.0f);
    // The smooth step is 3u^2 - 2u^3. With u = 0.25 it is 0.15625, so the value is 2 + 2 * 0.15625
    // = 2.3125.
    EXPECT_NEAR(evaluate(*tense, 2.5f), 2.0f + 2.0f * (3 * 0.0625f - 2 * 0.015625f), 1e-5f);

    // Unequal eases: ease-from 0.5 on the first key, none on the second.
    // Two keys without tension are a straight line, so the value shows the
    // eased parameter: u = 0.25 becomes (1 / 1.5) * 0.25^2 / 0.5 = 1/12.
    SharedPointer<AnimationChannel_float> eased =
        make(keyed(QeAnim::MaxTcb_float, {{0, 0, 0, 0, 0, 0, 0.5f}, {10, 10, 0, 0, 0, 0, 0}}));
    EXPECT_NEAR(evaluate(*eased, 2.5f), 10.0f / 12.0f, 1e-4f);
    // With k = 2/3, a = 0.5 and u = 0.5 the eased parameter is 2/3 * (1 - 0.5) = 1/3, so the value
    // is about 3.333. At u = 1 the same formula gives 2/3 * 1.5 = 1, which is why the next check
    // lands on the key.
    EXPECT_NEAR(evaluate(*eased, 5.0f), 10.0f * (2.0f / 3.0f) * 0.5f, 1e-4f) << "past the ease: k (2u - a)";
    EXPECT_NEAR(evaluate(*eased, 10.0f), 10.0f, 1e-4f);
    SharedPointer<AnimationChannel_float> easedIn =
        make(keyed(QeAnim::MaxTcb_float, {{0, 0, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0.5f, 0}}));
    EXPECT_NEAR(evaluate(*easedIn, 7.5f), 10.0f - 10.0f / 12.0f, 1e-4f) << "ease-to mirrors ease-from";

    // Keys at one time: the later value, never NaN.
    SharedPointer<AnimationChannel_float> same =
        make(keyed(QeAnim::MaxTcb_float, {{0, 1, 0, 0, 0, 0, 0}, {5, 2, 0, 0, 0, 0.5f, 0.5f}, {5, 7, 0, 0, 0, 0.5f, 0.5f},
                                          {10, 3, 0, 0, 0, 0, 0}}));
    // The two keys at time 5 enclose a segment of length zero, where dividing by the length would
    // give NaN. The times cover both sides of it, the point itself, and beyond the last key.
    for (float t : {0.0f, 2.5f, 4.999f, 5.0f, 7.5f, 10.0f, 12.0f}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(std::isnan(evaluate(*same, t)));
    }
    EXPECT_FLOAT_EQ(evaluate(*same, 5), 7.0f);
    SharedPointer<AnimationChannel_float> two =
        make(keyed(QeAnim::MaxTcb_float, {{3, 1, 0, 0, 0, 1, 1}, {3, 9, 0, 0, 0, 1, 1}}));
    // Here no segment has any length. At the shared time the later key wins, and before it the
    // first key holds.
    EXPECT_FLOAT_EQ(evaluate(*two, 3), 9.0f);
    EXPECT_FLOAT_EQ(evaluate(*two, 2), 1.0f);
}

TEST(AnimationChannelFloat, NoiseTables)
{
    bool seen[256] = {};
    // Marks each value that occurs. A value missing from the table leaves its slot false and is
    // reported by its number.
    for (u8 v : Qe::maxNoisePermutation) seen[v] = true;
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << i;
    EXPECT_EQ(sizeof Qe::maxNoise1d / sizeof Qe::maxNoise1d[0], 256u);
    for (int k = 0; k < 256; ++k) {
        // n / 256 rounded half away from zero to six places.
        double n = std::round(static_cast<double>(Qe::maxNoise1d[k]) * 256.0);
        // The magnitude is rounded first and the sign put back afterwards. For entry 0, n is -218:
        // 218 / 256 = 0.8515625 rounds to 0.851563, and the sign makes it -0.851563.
        double expected = std::round(std::fabs(n) / 256.0 * 1e6) / 1e6 * (n < 0 ? -1 : 1);
        EXPECT_GE(n, -256);
        EXPECT_LE(n, 255);
        EXPECT_FLOAT_EQ(Qe::maxNoise1d[k], static_cast<float>(expected)) << k;
    }
    // The loop above accepts any order of well-formed entries, so a few fixed positions are
    // checked too.
    EXPECT_FLOAT_EQ(Qe::maxNoise1d[0], -0.851563f);
    EXPECT_FLOAT_EQ(Qe::maxNoise1d[158], -0.972656f);
    EXPECT_FLOAT_EQ(Qe::maxNoise1d[82], -0.636719f);
}

TEST(AnimationChannelFloat, NoiseValues)
{
    QeAnim::Channel d;
    d.type = QeAnim::MaxNoise_float;
    d.noise.seed = 0;
    d.noise.frequency = 0.25f;
    d.noise.amplitude = 2;
    d.noise.offset = 1;
    SharedPointer<AnimationChannel_float> noise = make(d);
    // The noise term is exactly zero at time 0, which leaves the offset of 1.
    EXPECT_EQ(evaluate(*noise, 0), 1.0f);
    EXPECT_NEAR(evaluate(*noise, 0.25f), 0.832031f, 1e-6f);
    // Frames from the clip's start on (x then never falls below P[seed]).
    for (int i = 0; i < 1000; ++i) {
        // The times run from 0 to about 370. The value must stay within offset plus or minus
        // amplitude, 1 - 2 = -1 to 1 + 2 = 3.
        float v = evaluate(*noise, i * 0.37f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 3.0f) << i;
        // Asking twice for one time must give the same bits, so an evaluation may not leave
        // anything behind that changes the next.
        ASSERT_EQ(v, evaluate(*noise, i * 0.37f));
    }
    // Far outside any clip the table index stays in range.
    EXPECT_FALSE(std::isnan(evaluate(*noise, 1e30f)));

    d.noise.fractal = true;
    d.noise.roughness = 0.5f;
    SharedPointer<AnimationChannel_float> fractal = make(d);
    auto& f = static_cast<Qe::AnimationChannel_float_MaxNoise_float&>(*fractal);
    // Weight i is 2 to the power i, raised to minus the roughness. With roughness 0.5 that is
    // about 0.707 for i = 1 and about 0.177 for i = 5.
    EXPECT_FLOAT_EQ(f.weights[1], std::pow(2.0f, -0.5f));
    EXPECT_FLOAT_EQ(f.weights[5], std::pow(32.0f, -0.5f));
}

TEST(AnimationChannelFloat, ValueEditsAndClones)
{
    SharedPointer<AnimationChannel_float> linear = make(keyed(QeAnim::Linear_float, {{0, 1}, {10, 3}}));
    auto& f = static_cast<Qe::AnimationChannel_float_float&>(*linear);
    SharedPointer<AnimationChannel_float> copy = linear->clone();
    // The edits apply in call order: (3 + 1) * 2 = 8 at the last key. The copy was taken before
    // them and must still give 3.
    f.addToValues(1);
    f.multiplyValues(2);
    EXPECT_FLOAT_EQ(evaluate(*linear, 10), 8.0f);
    EXPECT_FLOAT_EQ(evaluate(*copy, 10), 3.0f) << "a clone owns its keys";
    // The copy starts with a single holder and does not take over the count of its source.
    EXPECT_EQ(copy->getReferenceCount(), 1);

    SharedPointer<AnimationChannel_float> bezier = make(keyed(QeAnim::Bezier_float, {{0, 10, 0, 0, 1, 1, 0, 0}}));
    auto& b = static_cast<Qe::AnimationChannel_float_float&>(*bezier);
    // B0 is the constant term, so adding to it alone shifts the whole curve. B0 and B1 go from 1,
    // 1 to 2, 1 and then 4, 2, which sum to 6 at the end; adding to every B would have given 12.
    b.addToValues(1);     // B0 only
    b.multiplyValues(2);  // every B
    EXPECT_FLOAT_EQ(evaluate(*bezier, 10), 6.0f);
}

TEST(AnimationChannelFloat, BlendsAddWeightedValues)
{
    SharedPointer<AnimationChannel_float> linear = make(keyed(QeAnim::Linear_float, {{0, 0}, {10, 100}}));
    SharedPointer<AnimationChannel_float> flag = make(keyed(QeAnim::List_bool, {{0, 0}, {5, 1}}));
    Recorder r;
    Qe::Fp::AnimationBlender blender;
    // Both classes used here have a cache size of 0, so no cursor storage is provided.
    Qe::Pointer none{nullptr};
    int e = linear->regTo(blender, r, 2);
    // A flag blends as a float. Registered for the same target and index, it must share the entry
    // of the linear channel.
    EXPECT_EQ(flag->regTo(blender, r, 2), e);
    linear->setToAndBlend(5, blender, e, 0.5f, none);
    flag->setToAndBlend(6, blender, e, 0.25f, none);
    // The linear channel adds 0.5 * 50 = 25 and the flag 0.25 * 1. The sum is not divided by the
    // weight of 0.75.
    EXPECT_FLOAT_EQ(blender.floats[e].sum, 25.25f);
    EXPECT_FLOAT_EQ(blender.floats[e].weight, 0.75f);
}

TEST(AnimationChannelFlag, StatesTakeTheToFlag)
{
    SharedPointer<AnimationChannel_float> flag = make(keyed(QeAnim::List_bool, {{0, 0}, {5, 1}}));
    s32 from = 0, to = 1, out = -1;
    Qe::Pointer o{reinterpret_cast<u8*>(&out)};
    Qe::ConstPointer a{reinterpret_cast<u8*>(&from)}, b{reinterpret_cast<u8*>(&to)};
    // Even at 1 percent of the way the result is the later flag, since a flag has no value in
    // between.
    flag->interpolateState(o, 0.01f, a, b);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(a.p, reinterpret_cast<u8*>(&from) + 4) << "the from cursor moves on too";

    Recorder r;
    Qe::Pointer s{reinterpret_cast<u8*>(&out)};
    flag->getState(2, s);
    EXPECT_EQ(out, 0);
    s.p = reinterpret_cast<u8*>(&out);
    // Sets the opposite of what getState just wrote, so the recorded flag can only come from the
    // state buffer and not from the keys.
    out = 1;
    flag->applyState(s, r, 4);
    EXPECT_EQ(r.last().kind, Recorder::Bool);
    EXPECT_EQ(r.last().index, 4);
    EXPECT_EQ(r.lastFloat(), 1.0f);
}

TEST(AnimationChannelFlag, CutKeepsTheFlagInForceAtStart)
{
    struct Case {
        const char* what;
        float start, end;
        std::vector<std::pair<float, bool>> expected;
    };
    // The source keys are 0 on, 5 off, 10 on and 15 off. A start between keys needs a new key
    // there with the flag in force, or the flag before the next key would be lost. For the last
    // row, 9.99995 + 0.0001 reaches 10, so that key is kept.
    const Case cases[] = {
        {"a key at the flag in force is put in front", 3, 12, {{3, true}, {5, false}, {10, true}}},
        {"keys exactly at the range", 5, 10, {{5, false}, {10, true}}},
        {"no key in range", 6, 9, {{6, false}}},
        {"before every key: the first flag, nothing added", -5, 1, {{0, true}}},
        {"the end takes keys within 0.0001", 2, 9.99995f, {{2, true}, {5, false}, {10, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedPointer<AnimationChannel_float> flag = make(keyed(QeAnim::List_bool, {{0, 1}, {5, 0}, {10, 1}, {15, 0}}));
        flag->cut(c.start, c.end);
        auto& keys = static_cast<Qe::AnimationChannel_float_List_bool&>(*flag).keys;
        // The count must match before the loop, which indexes the expected list by the channel's
        // own count.
        ASSERT_EQ(keys.count, static_cast<int>(c.expected.size()));
        for (int i = 0; i < keys.count; ++i) {
            EXPECT_FLOAT_EQ(keys[i].time, c.expected[i].first);
            EXPECT_EQ(keys[i].flag, c.expected[i].second);
        }
    }
}

TEST(AnimationChannelPoint, LinearBezierAndTcbPoints)
{
    Recorder r;
    SharedPointer<AnimationChannel_float> linear = make(keyed(QeAnim::Linear_Point3_float, {{0, 0, 0, 0}, {10, 10, 20, -10}}));
    linear->apply(5, r, 1);
    EXPECT_EQ(r.last().kind, Recorder::Point);
    EXPECT_FLOAT_EQ(r.last().v[1], 10.0f);
    EXPECT_FLOAT_EQ(r.last().v[2], -5.0f);

    // Three segments of 8 floats, one each for x, y and z, each with its own time coefficients. At
    // time 5 each has u = 0.5, giving 0 + 0.5, 2 + 1 and 5 - 0.5.
    std::vector<float> segment = {0, 10, 0, 0, 0, 1, 0, 0,  0, 10, 0, 0, 2, 2, 0, 0,  0, 10, 0, 0, 5, -1, 0, 0};
    SharedPointer<AnimationChannel_float> bezier = make(keyed(QeAnim::Bezier_Point3_float, {segment}));
    bezier->apply(5, r, 0);
    EXPECT_NEAR(r.last().v[0], 0.5f, 1e-5f);
    EXPECT_NEAR(r.last().v[1], 3.0f, 1e-5f);
    EXPECT_NEAR(r.last().v[2], 4.5f, 1e-5f);
    // Its states are three floats.
    float from[3] = {0, 0, 0}, to[3] = {2, 4, 6}, out[3];
    Qe::Pointer o{reinterpret_cast<u8*>(out)};
    Qe::ConstPointer a{reinterpret_cast<u8*>(from)}, b{reinterpret_cast<u8*>(to)};
    bezier->interpolateState(o, 0.25f, a, b);
    // States blend linearly per component: the z value is 0 + 0.25 * 6 = 1.5.
    EXPECT_FLOAT_EQ(out[2], 1.5f);

    SharedPointer<AnimationChannel_float> tcb =
        make(keyed(QeAnim::MaxTcb_Point3_float, {{0, 1, 2, 3, 1, 0, 0, 0, 0}, {10, 3, 4, 5, 1, 0, 0, 0, 0}}));
    // Tension 1 on both keys gives the smooth step, which is 0.5 halfway, so x lies between 1 and
    // 3 at 2 and z between 3 and 5 at 4.
    tcb->apply(5, r, 0);
    EXPECT_FLOAT_EQ(r.last().v[0], 2.0f);
    EXPECT_FLOAT_EQ(r.last().v[2], 4.0f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
