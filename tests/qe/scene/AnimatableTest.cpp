// Animation targets and the blend accumulator.
#include "qe/Animatable.h"
#include "qe/ModelMeta.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// A target that takes floats only.
class FloatTarget : public Qe::Animatable {
public:
    u32 animatableCategory() const override { return 0x200000; }
    Qe::IString animatableName() const override { return "float target"; }
    using Qe::Animatable::animatableSet;
    // This is the one overload replaced here. The using declaration above keeps the base overloads
    // visible; without it this override would hide them, and a call with a bool would quietly
    // convert to float and land here.
    void animatableSet(int, float v) override { value = v; }
    float value = 0;
};

// An entry belongs to a target and value index together, so repeating a pair returns its old
// entry, while a new index or target gets another.
TEST(AnimationBlender, EntriesAreKeptPerTargetAndValueIndex)
{
    FloatTarget a;
    FloatTarget b;
    Qe::Fp::AnimationBlender blender;
    const int first = blender.add_float(a, 0);
    EXPECT_EQ(blender.add_float(a, 0), first);
    const int other = blender.add_float(a, 1);
    EXPECT_NE(other, first);
    EXPECT_NE(blender.add_float(b, 0), first);
    EXPECT_EQ(blender.add_float3(a, 0), 0) << "each value type has its own table";
    EXPECT_EQ(blender.add_tqs(a, 0), 0);

    // Sums are weighted but not divided: 0.25 * 4 + 0.75 * 2 = 2.5, with weights adding to 1.
    blender.blend_float(first, 0.25f, 4.0f);
    blender.blend_float(first, 0.75f, 2.0f);
    EXPECT_FLOAT_EQ(blender.floats[first].sum, 2.5f);
    EXPECT_FLOAT_EQ(blender.floats[first].weight, 1.0f);
    const float v[3] = {1, 2, 3};
    blender.blend_float3(0, 0.5f, v);
    EXPECT_FLOAT_EQ(blender.float3s[0].sum[2], 1.5f);
}

TEST(AnimationBlender, OppositeQuaternionsReinforce)
{
    FloatTarget a;
    Qe::Fp::AnimationBlender blender;
    const int e = blender.add_tqs(a, 3);
    const Qe::Quaternion_float q(0.1f, 0.2f, 0.3f, 0.927f);
    // A quaternion and its negation are the same rotation. Added as they stand, equal weights
    // would cancel to zero, so the second must be flipped to the sign of the sum.
    const Qe::Quaternion_float minusQ(-q.x, -q.y, -q.z, -q.w);
    blender.blend_q(e, 0.5f, q);
    blender.blend_q(e, 0.5f, minusQ);
    const Qe::Quaternion_float& sum = blender.tqs[e].rotation;
    EXPECT_FLOAT_EQ(sum.x, q.x);  // 2 w q with w = 0.5
    EXPECT_FLOAT_EQ(sum.w, q.w);
    EXPECT_FLOAT_EQ(blender.tqs[e].rotationWeight, 1.0f);

    // Translation and scale sums beside the rotation.
    blender.blend_tqs(e, 2.0f, {1, 0, 0}, q, {1, 1, 2});
    // Weight 2 gives translation 2 * 1 and scale 2 * 2, while the rotation goes on from the
    // earlier weight of 1 to reach 3 q.
    EXPECT_FLOAT_EQ(blender.tqs[e].translation.x, 2.0f);
    EXPECT_FLOAT_EQ(blender.tqs[e].scale.z, 4.0f);
    EXPECT_FLOAT_EQ(blender.tqs[e].rotationWeight, 3.0f);
    EXPECT_FLOAT_EQ(blender.tqs[e].rotation.w, 3.0f * q.w);
}

TEST(Animatable, ValueTypesATargetDoesNotTakeAreFatal)
{
    FloatTarget target;
    target.animatableSet(0, 0.5f);
    EXPECT_FLOAT_EQ(target.value, 0.5f);
    // The calls below reach base class overloads that FloatTarget does not replace.
    EXPECT_FATAL(target.animatableSet(0, Qe::Point3_float(1, 2, 3)));
    EXPECT_FATAL(target.animatableSet(0, true));
    EXPECT_FATAL(target.animatableSet(0, Qe::Quaternion_float()));
    EXPECT_FATAL(target.animatableSet(0, Qe::Scale3_float(1, 1, 1)));
    EXPECT_FATAL(target.animatableSet(0, Qe::Matrix_float::identity));
    EXPECT_FATAL(target.animatableSet_3x3(0, Qe::Matrix_float::identity));
    const float twelve[12] = {};
    EXPECT_FATAL(target.animatableSet_3x4(0, twelve));

    int index = 7;
    // A plain target forwards to itself and leaves the index alone.
    EXPECT_EQ(target.animatableForward(index), &target);
    EXPECT_EQ(index, 7);
    Qe::ModelMeta meta;
    target.addTo(meta);
    // The second call must not add a duplicate.
    target.addTo(meta);
    EXPECT_EQ(meta.animatables.count, 1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
