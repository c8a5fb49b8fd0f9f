// The writer round-trips every channel class: read back by the engine and
// evaluated at its key times, a written channel gives the source keys
// (packed classes within their packing step).
#include "qe/Animation.h"
#include "qe/AnimationChannel.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qeanim/QeaWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Writes animation channels to bytes, lets the engine build channels from them, and compares what
// those channels deliver with the source numbers. keyed() and rotation() make the descriptions,
// readBack() does the round trip, and a channel's apply() pushes its value into a Recorder, whose
// values expectNear() then checks. The Recorder flattens each kind of value into a list of floats
// and keeps just the latest, so a check must follow its apply() before the next one. The last test
// instead feeds the writer animations it must refuse.
class Recorder : public Qe::Animatable {
public:
    u32 animatableCategory() const override { return Qe::AnimatableCategory_Space; }
    Qe::IString animatableName() const override { return Qe::IString(); }
    void animatableSet(int, bool v) override { values = {v ? 1.0f : 0.0f}; }
    void animatableSet(int, float v) override { values = {v}; }
    void animatableSet(int, Qe::Point3_float const& p) override { values = {p.x, p.y, p.z}; }
    void animatableSet(int, Qe::Quaternion_float const& q) override { values = {q.x, q.y, q.z, q.w}; }
    // Yields ten numbers: translation at 0 to 2, quaternion at 3 to 6, scale at 7 to 9. Callers
    // therefore pass 3 as the rotation offset.
    void animatableSet(int, Qe::Matrix_float const& m) override
    {
        // Translation, then the rotation back as a quaternion and the row
        // lengths (the scale).
        Qe::Matrix_float unscaled = m;
        float s[3];
        for (int r = 0; r < 3; ++r) {
            // The rotation can be extracted only from rows of unit length, so each row is divided
            // by its own: a row (0, 2, 0) gives scale 2 and becomes (0, 1, 0). A row of zero
            // length would divide by zero.
            s[r] = std::sqrt(m.m[4 * r] * m.m[4 * r] + m.m[4 * r + 1] * m.m[4 * r + 1] + m.m[4 * r + 2] * m.m[4 * r + 2]);
            for (int c = 0; c < 3; ++c) unscaled.m[4 * r + c] /= s[r];
        }
        Qe::Quaternion_float q;
        unscaled.setRotationTo(q);
        values = {m.m[12], m.m[13], m.m[14], q.x, q.y, q.z, q.w, s[0], s[1], s[2]};
    }
    // Kept as the raw twelve numbers, without splitting, so a matrix can be compared exactly.
    void animatableSet_3x4(int, float const* m) override { values.assign(m, m + 12); }

    std::vector<float> values;
};

// The stream opens with the type number, which is read here because createAnimationChannel takes
// it as an argument and reads the rest itself. Nothing may be left over afterwards, which catches
// a writer and reader that disagree on the length even when the values look right.
Qe::SharedPointer<Qe::AnimationChannel_float> readBack(QeAnim::Channel const& description)
{
    Qe::TypeInfo::update();
    QeAnim::Bytes bytes;
    std::string error;
    EXPECT_TRUE(QeAnim::QeaWriter::writeChannel(description, bytes, &error)) << error;
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    u32 type = in.fread_u32();
    Qe::SharedPointer<Qe::AnimationChannel_float> channel = Qe::createAnimationChannel(in, type);
    EXPECT_EQ(in.available(), 0);
    return channel;
}

// A row holds one key as flat numbers in the layout of its class. For Linear_float {5, -2} is time
// 5 and value -2, while a Constant_float row is the value alone.
QeAnim::Channel keyed(uint32_t type, std::vector<std::vector<float>> rows)
{
    QeAnim::Channel c;
    c.type = type;
    c.rows = std::move(rows);
    return c;
}

// Compares a written value with the source's numbers; rotations compare up
// to sign.
void expectNear(std::vector<float> const& got, std::vector<float> const& want, float tolerance, int rotationAt = -1)
{
    // Must stop here on a mismatch, since the loops below index both lists by the size of one.
    ASSERT_EQ(got.size(), want.size());
    float sign = 1.0f;
    if (rotationAt >= 0) {
        float dot = 0;
        for (int k = 0; k < 4; ++k) dot += got[rotationAt + k] * want[rotationAt + k];
        // q and -q are the same rotation, so a negative dot product means the result came back
        // with the opposite sign. The sign is then flipped for the four rotation numbers but not
        // for their neighbours.
        sign = dot < 0 ? -1.0f : 1.0f;
    }
    for (size_t i = 0; i < got.size(); ++i) {
        bool rotation = rotationAt >= 0 && static_cast<int>(i) >= rotationAt && static_cast<int>(i) < rotationAt + 4;
        EXPECT_NEAR(got[i], (rotation ? sign : 1.0f) * want[i], tolerance) << "component " << i;
    }
}

// A unit quaternion in x, y, z, w order. Dividing by the axis length lets callers pass any axis
// except zero: -1.2 about (0, 1, 0) gives roughly (0, -0.565, 0, 0.825).
std::vector<float> rotation(float angle, float ax, float ay, float az)
{
    float len = std::sqrt(ax * ax + ay * ay + az * az);
    float s = std::sin(angle / 2) / len;
    return {ax * s, ay * s, az * s, std::cos(angle / 2)};
}

TEST(QeaWriter, KeyedClassesGiveTheirKeysBack)
{
    struct Case {
        uint32_t type;
        std::vector<std::vector<float>> rows;
        // Which numbers of a row the target receives.
        int first, count;
    };
    auto q1 = rotation(0.3f, 1, 2, 3), q2 = rotation(-1.2f, 0, 1, 0), q3 = rotation(2.5f, 1, 0, 1);
    // Joins time, translation and rotation into one row; an empty translation leaves the five
    // numbers of a rotation key.
    auto tq = [](float t, std::vector<float> tr, std::vector<float> q) {
        std::vector<float> r = {t};
        r.insert(r.end(), tr.begin(), tr.end());
        r.insert(r.end(), q.begin(), q.end());
        return r;
    };
    const Case cases[] = {
        {QeAnim::Linear_float, {{0, 1}, {5, -2}, {12, 7}}, 1, 1},
        {QeAnim::List_float, {{0, 1}, {5, -2}, {12, 7}}, 1, 1},
        {QeAnim::List_bool, {{0, 1}, {5, 0}, {12, 1}}, 1, 1},
        {QeAnim::MaxTcb_float, {{0, 1, 0.2f, 0.1f, -0.3f, 0, 0}, {5, -2, 0, 0, 0, 0.5f, 0.5f}, {12, 7, 1, 0, 0, 0, 0}}, 1, 1},
        {QeAnim::Linear_Point3_float, {{0, 1, 2, 3}, {4, -1, 0, 5}}, 1, 3},
        {QeAnim::MaxTcb_Point3_float, {{0, 1, 2, 3, 0, 0, 0, 0, 0}, {4, -1, 0, 5, 0, 0, 0, 0, 0}}, 1, 3},
        {QeAnim::Slerp_Quaternion_float, {tq(0, {}, q1), tq(3, {}, q2), tq(9, {}, q3)}, 1, 4},
        {QeAnim::Lerp_Quaternion_float, {tq(0, {}, q1), tq(3, {}, q2), tq(9, {}, q3)}, 1, 4},
    };
    Recorder r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto channel = readBack(keyed(c.type, c.rows));
        ASSERT_TRUE(channel);
        for (auto const& row : c.rows) {
            channel->apply(row[0], r, 0);
            // No rotation offset is given, so quaternions must return with their original sign
            // too. For the MaxTcb classes the slice leaves out the numbers after the value, which
            // the target never receives.
            expectNear(r.values, std::vector<float>(row.begin() + c.first, row.begin() + c.first + c.count), 1e-5f);
        }
    }
}

TEST(QeaWriter, CurvesConstantsAndNoise)
{
    Recorder r;
    auto bezier = readBack(keyed(QeAnim::Bezier_float, {{0, 10, 0, 0, 2, 1, 0, 0}, {10, 5, 0, 0, 3, 0, 0, 1}}));
    bezier->apply(0, r, 0);
    EXPECT_NEAR(r.values[0], 2, 1e-5f);
    // Time 15 is the end of the second segment, start 10 plus length 5, where its last four
    // numbers add up: 3 + 0 + 0 + 1 = 4. At time 0 the first segment gives just the first of its
    // four, 2.
    bezier->apply(15, r, 0);
    EXPECT_NEAR(r.values[0], 4, 1e-5f);
    // One key holds three groups of eight numbers, one group per axis. At the end time 4 they give
    // 1 + 1, 2 + 2 and 3 + 3.
    std::vector<float> segment = {0, 4, 0, 0, 1, 1, 0, 0, 0, 4, 0, 0, 2, 2, 0, 0, 0, 4, 0, 0, 3, 3, 0, 0};
    auto point = readBack(keyed(QeAnim::Bezier_Point3_float, {segment}));
    point->apply(4, r, 0);
    expectNear(r.values, {2, 4, 6}, 1e-5f);
    auto constant = readBack(keyed(QeAnim::Constant_float, {{4.5f}}));
    constant->apply(100, r, 0);
    EXPECT_EQ(r.values[0], 4.5f);

    QeAnim::Channel noise;
    noise.type = QeAnim::MaxNoise_float;
    noise.noise = {7, 0.5f, 3, -1, 0.25f, {1, 2, 3, 4}, true};
    auto n = readBack(noise);
    // Noise is checked by its stored fields, not by evaluating it. The reference points into the
    // object n owns, and the cast relies on the type written above.
    auto& read = static_cast<Qe::AnimationChannel_float_MaxNoise_float&>(*n);
    EXPECT_EQ(read.seed, 7u);
    EXPECT_EQ(read.unused[3], 4u);
    EXPECT_TRUE(read.fractal);
    EXPECT_EQ(read.roughness, 0.25f);
}

TEST(QeaWriter, TransformsAndContainers)
{
    Recorder r;
    auto q1 = rotation(0.3f, 1, 2, 3), q2 = rotation(-1.2f, 0, 1, 0);
    std::vector<float> k1 = {0, 1, 2, 3}, k2 = {10, -4, 5, 0.5f};
    k1.insert(k1.end(), q1.begin(), q1.end());
    k2.insert(k2.end(), q2.begin(), q2.end());
    auto tq = readBack(keyed(QeAnim::Lerp_Translation_Lerp_Quaternion, {k1, k2}));
    for (auto const* k : {&k1, &k2}) {
        tq->apply((*k)[0], r, 0);
        std::vector<float> want(k->begin() + 1, k->end());
        // These keys carry no scale, but the Recorder measures one from the matrix rows, so a
        // scale of 1 is expected on each axis.
        want.insert(want.end(), {1, 1, 1});
        expectNear(r.values, want, 1e-5f, 3);
    }
    std::vector<float> s1 = k1, s2 = k2;
    s1.insert(s1.end(), {1, 2, 3});
    // Unequal scales show that each one lands on its own matrix row.
    s2.insert(s2.end(), {0.5f, 0.5f, 4});
    auto tqs = readBack(keyed(QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale, {s1, s2}));
    tqs->apply(10, r, 0);
    expectNear(r.values, std::vector<float>(s2.begin() + 1, s2.end()), 1e-5f, 3);

    std::vector<float> m(13);
    // Element 0 is the time and the other twelve are the matrix. Small whole numbers are exact in
    // a float, so the tolerance can be 0.
    for (int i = 0; i < 13; ++i) m[i] = static_cast<float>(i);
    auto matrix = readBack(keyed(QeAnim::Matrix3x4, {m}));
    matrix->apply(0, r, 0);
    expectNear(r.values, std::vector<float>(m.begin() + 1, m.end()), 0);

    QeAnim::Channel constant;
    constant.type = QeAnim::Const_Translation_Quaternion_Scale;
    constant.flags = 7;
    // Components left unset are expected back as 0 for translation and 1 for scale, so this case
    // also depends on the defaults of a new Channel.
    constant.translation[2] = 9;
    std::copy(q2.begin(), q2.end(), constant.rotation);
    constant.scale[0] = 2;
    readBack(constant)->apply(0, r, 0);
    expectNear(r.values, {0, 0, 9, q2[0], q2[1], q2[2], q2[3], 2, 1, 1}, 1e-5f, 3);

    QeAnim::Channel euler;
    euler.type = QeAnim::IndependentEulerAngles3_float;
    euler.axisOrder = 7;
    euler.subs = {keyed(QeAnim::Constant_float, {{0.1f}}), keyed(QeAnim::Linear_float, {{0, 0}, {1, 1}}),
                  keyed(QeAnim::Constant_float, {{0.3f}})};
    auto e = readBack(euler);
    auto& angles = static_cast<Qe::AnimationChannel_float_IndependentEulerAngles3_float&>(*e);
    EXPECT_EQ(angles.axisOrder, 7u);
    // The middle angle runs from 0 at time 0 to 1 at time 1, so 0.5 shows that the nested channel
    // kept both its place and its keys.
    EXPECT_EQ(angles.angle[1]->value(0.5f), 0.5f);

    QeAnim::Channel three;
    three.type = QeAnim::Channel3;
    // A default Channel marks an empty slot. It must read back as null and still hold its place,
    // or the third channel would move to index 1.
    three.subs = {keyed(QeAnim::Constant_float, {{1}}), QeAnim::Channel{}, keyed(QeAnim::Constant_float, {{3}})};
    auto c3 = readBack(three);
    auto& subs = static_cast<Qe::AnimationChannel_float_Channel3&>(*c3).sub;
    EXPECT_TRUE(subs[0] && !subs[1] && subs[2]);

    QeAnim::Channel transform;
    transform.type = QeAnim::Transform;
    transform.subs = {QeAnim::Channel{}, keyed(QeAnim::Slerp_Quaternion_float, {{0, 0, 0, 0, 1}})};
    auto t = readBack(transform);
    EXPECT_TRUE(!static_cast<Qe::AnimationChannel_float_Transform&>(*t).sub[0]);
}

// Packed keys of random motion: every time-step code, byte and 16-bit
// deltas, repeated rotations.
TEST(QeaWriter, PackedClassesWithinTheirPackingStep)
{
    // A fixed seed repeats the same keys on each run of a build. The generator is shared by the
    // three types, so each type gets different numbers.
    std::mt19937 rng(20);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (uint32_t type : {uint32_t(QeAnim::Lerp_Quaternion_float_A), uint32_t(QeAnim::Lerp_Translation_Lerp_Quaternion_A),
                          uint32_t(QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A)}) {
        SCOPED_TRACE(type);
        QeAnim::Channel c;
        c.type = type;
        // Seven keys advance 47 frames, so 200 keys end at frame 1320, which is 10560 ticks and
        // well inside the 65535 a packed time can hold.
        c.ticksPerFrame = 8;
        float time = 0;
        std::vector<float> q = rotation(0.2f, 1, 1, 0), t = {0, 0, 0}, s = {1, 1, 1};
        for (int i = 0; i < 200; ++i) {
            int kind = i % 7;
            // Mostly steps of one frame, some of 2, a few long ones.
            time += kind == 5 ? 40.0f : (kind == 6 ? 2.0f : 1.0f);
            // Kind 3 keeps the rotation of the key before it. Adding 1.5 holds the last axis
            // component at 0.5 or more, so rotation() never divides by a length near zero.
            if (kind != 3) q = rotation(unit(rng) * 3.0f, unit(rng), unit(rng), unit(rng) + 1.5f);
            if (kind == 1) q = rotation(0.2f + i * 0.001f, 1, 1, 0);  // small changes: byte deltas
            // Translation wanders: tiny steps of up to 0.01, with a jump of up to 50 per axis on
            // kind 2.
            for (float& v : t) v += kind == 2 ? unit(rng) * 50.0f : unit(rng) * 0.01f;
            for (float& v : s) v = 1.0f + 0.5f * unit(rng);
            std::vector<float> row = {time};
            // Rows have 5, 8 or 11 numbers depending on the type, always with the time first and
            // the rotation after any translation.
            if (type != QeAnim::Lerp_Quaternion_float_A) row.insert(row.end(), t.begin(), t.end());
            row.insert(row.end(), q.begin(), q.end());
            if (type == QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A) row.insert(row.end(), s.begin(), s.end());
            c.rows.push_back(row);
        }
        auto channel = readBack(c);
        ASSERT_TRUE(channel);
        // Half a quantisation step of the widest range, and rotations to
        // about two units of 1/32767.
        float tolerance = 0;
        // Rotation-only rows have no translation at index 1, so they skip the loop. Otherwise the
        // axis with the widest range decides: a range of 131.07 gives 131.07 / 65535 = 0.002.
        for (int k = 0; k < 3 && type != QeAnim::Lerp_Quaternion_float_A; ++k) {
            float lo = 1e9f, hi = -1e9f;
            for (auto const& row : c.rows) {
                lo = std::min(lo, row[1 + k]);
                hi = std::max(hi, row[1 + k]);
            }
            tolerance = std::max(tolerance, (hi - lo) / 65535.0f);
        }
        Recorder r;
        for (auto const& row : c.rows) {
            channel->apply(row[0], r, 0);
            if (type == QeAnim::Lerp_Quaternion_float_A) {
                expectNear(r.values, std::vector<float>(row.begin() + 1, row.end()), 1e-4f, 0);
            } else {
                // The Recorder gives ten numbers even when the class has no scale. The first seven
                // share one tolerance of at least 2e-4, and the scale is checked apart, against a
                // tighter limit, for the class that has it.
                std::vector<float> got(r.values.begin(), r.values.begin() + 7);
                expectNear(got, std::vector<float>(row.begin() + 1, row.begin() + 8), std::max(tolerance, 2e-4f), 3);
                if (type == QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A)
                    expectNear(std::vector<float>(r.values.begin() + 7, r.values.end()),
                               std::vector<float>(row.begin() + 8, row.end()), 1e-4f);
            }
            // Ends the whole test after the first bad key, since expectNear can only leave itself
            // and the remaining keys would flood the log.
            if (HasFailure()) return;
        }
    }
}

TEST(QeaWriter, RefusesWhatCannotBeWritten)
{
    struct Case {
        const char* what;
        QeAnim::Animation animation;
    };
    std::vector<Case> cases;
    QeAnim::Animation longName;
    // The name is exactly 25 bytes, one above the limit.
    longName.clips = {{"a clip name of 25 bytes..", 0, 1}};
    cases.push_back({"a clip name above 24 bytes", longName});
    QeAnim::Animation noKeys;
    noKeys.nodes.push_back({});
    noKeys.nodes[0].channel.type = QeAnim::Linear_float;
    cases.push_back({"a keyed channel without keys", noKeys});
    QeAnim::Animation wrongWidth = noKeys;
    // A Linear_float key is a time and a value, so three numbers are one too many.
    wrongWidth.nodes[0].channel.rows = {{0, 1, 2}};
    cases.push_back({"a key of the wrong width", wrongWidth});
    QeAnim::Animation late = noKeys;
    late.nodes[0].channel.type = QeAnim::Lerp_Quaternion_float_A;
    // The five numbers are the right width for this class, leaving the time as the reason to
    // refuse. At 8 ticks per frame, for example, frame 10000 would be tick 80000.
    late.nodes[0].channel.rows = {{10000, 0, 0, 0, 1}};
    cases.push_back({"a packed time beyond 65535 ticks", late});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QeAnim::Bytes bytes;
        std::string error;
        // Goes through write() and not writeChannel(), because clip names belong to the whole
        // animation. The error text is new for each case, so it must come from this call.
        EXPECT_FALSE(QeAnim::QeaWriter::write(c.animation, bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
