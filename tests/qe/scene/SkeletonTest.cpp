// Skeletons and joints: value indices, clip binding through joints, joint
// and vertex matrices, staleness through the tree, the skeleton record's
// byte orders and its refused forms, copies and splines.
#include "ModelFixtures.h"
#include "qe/Animation.h"
#include "qe/Scene.h"
#include "qe/Skeleton.h"
#include "qe/Spline.h"
#include "qeanim/QeaWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using ModelTest::load;
using ModelTest::translatedBone;
using QeModel::Bone;
using QeModel::QemSkinWriter;
using QeModel::QemWriter;

// Root "P" holding a chain of joints j0 > j1 > j2 > j3 over one skeleton
// whose bones are translations by 1 along x (bone 0 at (5, 0, 0)).
QeModel::Model chain()
{
    // Bone 0 has parent index -1 and each later bone names the one before it, so the bones' x
    // positions add up down the chain to 5, 6, 7 and 8. The tests below take their expected
    // numbers from these sums.
    QeModel::Model m;
    m.materials.push_back(ModelTest::scripted("m"));
    m.components.push_back(QemSkinWriter::skeletons(
        {{translatedBone(5, 0, 0, -1), translatedBone(1, 0, 0, 0), translatedBone(1, 0, 0, 1),
          translatedBone(1, 0, 0, 2)}}));
    m.root.name = "P";
    QeModel::Node j3 = QemSkinWriter::joint("j3", 0, 3);
    QeModel::Node j2 = QemSkinWriter::joint("j2", 0, 2);
    QeModel::Node j1 = QemSkinWriter::joint("j1", 0, 1);
    QeModel::Node j0 = QemSkinWriter::joint("j0", 0, 0);
    // Children are held by value, so each push_back copies the node as it stands. The chain
    // therefore has to be joined from the leaf upwards; adding j1 to j0 first would leave j2 and
    // j3 out of the copy.
    j2.children.push_back(j3);
    j1.children.push_back(j2);
    j0.children.push_back(j1);
    m.root.children.push_back(j0);
    return m;
}

Qe::Fp::Joint& joint(Qe::Fp::Model& model, const char* name)
{
    // The cast is unchecked and the lookup result is dereferenced at once, so the name must belong
    // to a node that exists and is a joint.
    return static_cast<Qe::Fp::Joint&>(*model.getSpaceByName(name));
}

class SkeletonTest : public ::testing::Test {
protected:
    // The material repository is global, so it is shut down after each test to keep loaded
    // materials from reaching the next one. The test body has returned by then, so its local
    // models are already destroyed.
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(SkeletonTest, ValueIndicesAddressBoneAndComponent)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(chain()), model));
    Qe::Fp::Skeleton& s = *joint(model, "j0").skeleton;
    ASSERT_EQ(s.nJoints(), 4);

    // Cleared by hand so that the stale bits checked below can only come from animatableSet.
    s.staleFlags = 0;
    // A value index is four times the bone plus the component: 9 = 4 * 2 + 1, which is y of bone 2
    // and lands in m[13].
    s.animatableSet(9, 7.0f);
    EXPECT_EQ(s.jointLocals[2].localMatrix.m[13], 7.0f) << "value index 9: bone 2, y";
    EXPECT_EQ(s.jointLocals[2].localMatrix.m[12], 1.0f);
    EXPECT_EQ(s.staleFlags & 3u, 3u);

    Qe::Matrix_float m = Qe::Matrix_float::identity;
    m.m[0] = 2.0f;
    m.m[14] = -3.0f;
    // The matrix form takes the index of the bone's first value, 8 = 4 * 2, and replaces all 16
    // floats, including the y of 7 set above.
    s.animatableSet(8, m);
    EXPECT_EQ(std::memcmp(s.jointLocals[2].localMatrix.m, m.m, 64), 0);
    EXPECT_EQ(s.jointLocals[2].parentIndex, 1) << "the parent index stays";

    // Bones the skeleton lacks are ignored rather than written past.
    s.animatableSet(16, 1.0f);
    // With four bones the valid indices run from 0 to 15. 16 is the first one past the end, -1
    // lies before the start, and 400 would be bone 100.
    s.animatableSet(-1, 1.0f);
    s.animatableSet(400, m);
    EXPECT_EQ(s.jointLocals[3].localMatrix.m[12], 1.0f);
}

TEST_F(SkeletonTest, AClipOnAJointDrivesItsBoneInTheSkeleton)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(chain()), model));
    QeAnim::Animation clip;
    clip.length = 10;
    QeAnim::Node byName;
    // The category that transformable nodes report, so the clip node is matched to j3 by its name.
    byName.key = 0x200000;
    byName.name = "j3";
    byName.valueIndex = 0;
    byName.channel.type = QeAnim::Constant_float;
    byName.channel.rows = {{4.0f}};
    // A key naming the skeleton's own category reaches nothing (the
    // skeleton has no name to match).
    QeAnim::Node skeletonKey = byName;
    skeletonKey.key = -1;
    clip.nodes = {byName, skeletonKey};
    QeAnim::Bytes bytes;
    ASSERT_TRUE(QeAnim::QeaWriter::write(clip, bytes));
    Qe::Fp::Animation animation;
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(animation.loadableLoad("c.qea", stream, nullptr));

    Qe::Fp::AnimationInstance instance;
    model.createAnimationInstance(animation, instance);
    // Two nodes were written but only one binds; the one with key -1 is dropped although it
    // carries the name j3 as well.
    ASSERT_EQ(instance.nodes.count, 1);
    EXPECT_EQ(instance.nodes[0].animatable, joint(model, "j3").skeleton.get());
    // The joint redirects the binding to its skeleton and shifts the index by its bone: 4 * 3 + 0
    // = 12.
    EXPECT_EQ(instance.nodes[0].valueIndex, 12);
    // The skeleton is in the model's animatable table; joints are not.
    int skeletons = 0;
    // Counting matches, rather than stopping at the first, also catches a skeleton registered once
    // for each of the four joints that share it.
    for (Qe::Animatable* a : model.animatables)
        skeletons += a == joint(model, "j0").skeleton.get() ? 1 : 0;
    EXPECT_EQ(skeletons, 1);
}

TEST(Skeleton, OneBoneWithoutParentSpace)
{
    Qe::Fp::Skeleton s;
    // No Joint is attached to the bone, so the matrices have to come out without any node to
    // supply a parent matrix.
    s.setNJoints(1);
    Qe::Matrix_float local = Qe::Matrix_float::identity;
    local.m[0] = 0.0f;  // a quarter turn about z, then a translation
    local.m[1] = 1.0f;
    local.m[4] = -1.0f;
    local.m[5] = 0.0f;
    local.setTranslation({1, 2, 3});
    Qe::Matrix_float inverseBind = Qe::Matrix_float::identity;
    inverseBind.setTranslation({-1, 0, 0});
    s.jointLocals[0].localMatrix = local;
    s.inverseBindMatrices[0] = inverseBind;
    s.calculateVertexMatrices_();
    // With neither a parent bone nor a parent space, the joint matrix is the local matrix bit for
    // bit.
    EXPECT_EQ(std::memcmp(s.jointMatrices[0].m, local.m, 64), 0);
    Qe::Matrix_float expected;
    Qe::multiply(&expected, &local, &inverseBind);  // inverse bind first, then local
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(s.vertexMatrices[0].m[i], expected.m[i]) << i;
    EXPECT_EQ(s.staleFlags & 3u, 0u);
    // (1, 0, 0) in the bind pose goes to (0, 0, 0) in bone space, then to
    // the bone's origin.
    const Qe::Point3_float p = s.vertexMatrices[0].transformPoint({1, 0, 0});
    // The order of the product matters here: applying local first would turn (1, 0, 0) into (0, 1,
    // 0), move it to (1, 3, 3) and end at (0, 3, 3).
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 3);
}

TEST_F(SkeletonTest, MovingTheParentSpaceMovesTheChain)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(chain()), model));
    Qe::Fp::Joint& j1 = joint(model, "j1");
    EXPECT_FLOAT_EQ(j1.getWorldMatrix().m[12], 6.0f);
    Qe::Fp::Skeleton& s = *j1.skeleton;
    // Reading a joint's world matrix brings the skeleton up to date and clears bit 0, so the stale
    // flags seen after the move below are new.
    EXPECT_EQ(s.staleFlags & 1u, 0u);
    auto& parent = static_cast<Qe::Fp::Transformable&>(*model.root);
    parent.setTranslation({0, 10, 0});
    EXPECT_EQ(s.staleFlags, 0xFFFFFFFFu) << "dirtying an ancestor marks the skeleton stale";
    EXPECT_TRUE(j1.dirtyFlags() & Qe::Fp::Space::WorldMatrixDirty);
    const Qe::Matrix_float& world = j1.getWorldMatrix();
    EXPECT_FLOAT_EQ(world.m[12], 6.0f);
    EXPECT_FLOAT_EQ(world.m[13], 10.0f);
    // A bone change dirties its joint node and its subtree.
    s.animatableSet(4, 2.0f);
    // Value index 4 is x of bone 1, which goes from 1 to 2, so j3 ends at 5 + 2 + 1 + 1 = 9.
    EXPECT_FLOAT_EQ(joint(model, "j3").getWorldMatrix().m[12], 9.0f);
}

TEST(Skeleton, SetNJointsKeepsArraysOfTheRightSize)
{
    Qe::Fp::Skeleton s;
    s.setNJoints(3);
    const void* locals = s.jointLocals.items;
    const void* palette = s.vertexMatrices.items;
    // Asking for the current count must keep the storage, so the array addresses are compared, not
    // just the counts.
    s.setNJoints(3);
    EXPECT_EQ(s.jointLocals.items, locals);
    EXPECT_EQ(s.vertexMatrices.items, palette);
    s.setNJoints(5);
    EXPECT_EQ(s.jointLocals.count, 5);
    EXPECT_EQ(s.inverseBindMatrices.count, 5);
    EXPECT_EQ(s.joints.count, 5);
}

TEST_F(SkeletonTest, MatricesAreBigEndianAndCountsLittleEndian)
{
    QeModel::Model m = chain();
    m.components[0] = QemSkinWriter::skeletons({{translatedBone(1.5f, -2.25f, 1e-3f, -1)}});
    // The joints of the full chain have to go too: j1 to j3 would name bones this one-bone
    // skeleton lacks, and the load would be refused.
    m.root.children = {QemSkinWriter::joint("j0", 0, 0)};
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));
    const Qe::Fp::Skeleton& s = *joint(model, "j0").skeleton;
    EXPECT_EQ(s.jointLocals[0].localMatrix.m[12], 1.5f);
    EXPECT_EQ(s.jointLocals[0].localMatrix.m[13], -2.25f);
    EXPECT_EQ(s.jointLocals[0].localMatrix.m[14], 1e-3f);
    EXPECT_EQ(s.jointLocals[0].localMatrix.m[15], 1.0f);
    EXPECT_EQ(s.inverseBindMatrices[0].m[0], 1.0f);
}

TEST_F(SkeletonTest, MalformedSkeletonsAndJointsFailTheLoad)
{
    struct Case {
        const char* name;
        std::function<void(QeModel::Model&)> edit;
    };
    // Each case breaks one rule of a chain that loads when left alone. The index cases sit just
    // past the limit: skeleton 1 where only 0 exists, and bone 4 where 0 to 3 exist.
    const Case cases[] = {
        {"bone count beyond the data", [](QeModel::Model& m) { m.components[0].payload[4] = 0x50; }},
        {"parent not before the bone",
         [](QeModel::Model& m) {
             // Bone 1 names itself as parent. A parent must have a lower index than its bone, so
             // that its matrix is ready first when bones are worked through in order.
             m.components[0] = QemSkinWriter::skeletons({{translatedBone(0, 0, 0, -1), translatedBone(0, 0, 0, 1)}});
             m.root.children = {QemSkinWriter::joint("j0", 0, 0)};
         }},
        {"negative parent",
         [](QeModel::Model& m) {
             // Only bone 0 may have parent -1; here bone 1 has it too. The tree is cut to a single
             // valid joint so that the bones alone cause the refusal.
             m.components[0] = QemSkinWriter::skeletons({{translatedBone(0, 0, 0, -1), translatedBone(0, 0, 0, -1)}});
             m.root.children = {QemSkinWriter::joint("j0", 0, 0)};
         }},
        {"joint's skeleton outside the collection",
         [](QeModel::Model& m) { m.root.children[0] = QemSkinWriter::joint("j0", 1, 0); }},
        {"joint's bone outside the skeleton",
         [](QeModel::Model& m) { m.root.children[0] = QemSkinWriter::joint("j0", 0, 4); }},
        {"bone claimed twice", [](QeModel::Model& m) { m.root.children.push_back(QemSkinWriter::joint("x", 0, 0)); }},
        {"no skeleton collection", [](QeModel::Model& m) { m.components.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeModel::Model m = chain();
        c.edit(m);
        Qe::Fp::Model model;
        EXPECT_FALSE(load(QemWriter::write(m), model));
        // A refused load must leave no nodes behind in the model.
        EXPECT_EQ(model.spaces.count, 0);
    }
}

TEST_F(SkeletonTest, CopiesGetClonedSkeletonsInTheSameOrder)
{
    QeModel::Model m = chain();
    m.components[0] = QemSkinWriter::skeletons({{translatedBone(1, 0, 0, -1)}, {translatedBone(2, 0, 0, -1)}});
    // The joints use the skeletons crosswise: a, first in the tree, uses skeleton 1. Clones paired
    // up in the order the joints are met would give a the wrong bone, with x 1 instead of 2.
    m.root.children = {QemSkinWriter::joint("a", 1, 0), QemSkinWriter::joint("b", 0, 0)};
    Qe::Fp::Model source;
    ASSERT_TRUE(load(QemWriter::write(m), source));
    Qe::Fp::Model copy;
    source.copyTo(copy, Qe::Fp::CopyFlag_ShareName, false);
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        Qe::Fp::Joint& original = joint(source, name);
        Qe::Fp::Joint& cloned = joint(copy, name);
        ASSERT_TRUE(cloned.skeleton);
        EXPECT_NE(cloned.skeleton.get(), original.skeleton.get());
        // The clone's link back must lead to the copied joint, not to the one in the source model.
        EXPECT_EQ(cloned.skeleton->joints[0], &cloned);
        EXPECT_EQ(cloned.getWorldMatrix().m[12], original.getWorldMatrix().m[12]);
    }
    EXPECT_EQ(joint(copy, "a").getWorldMatrix().m[12], 2.0f);
}

// ---- splines -------------------------------------------------------------------

std::array<float, 12> constantSegment(float x)
{
    // The braces zero the array. With only the constant term of x set, the segment stays at (x, 0,
    // 0) for its whole length.
    std::array<float, 12> s{};
    s[0] = x;
    return s;
}

TEST(BezierSpline, EqualSharesPerSegmentAndClampedEnds)
{
    Qe::BezierSpline3_float spline;
    EXPECT_EQ(spline.getByT_float(0.5f).x, 0.0f) << "an empty spline gives the origin";
    spline.segments.resize(4);
    for (int i = 0; i < 4; ++i) {
        // x(u) = 10 i + u + 2u² + 3u³, y(u) = i, z(u) = -u
        float* c = spline.segments[i].c;
        // Each axis has four coefficients, constant term first: c[0] to c[3] for x, c[4] to c[7]
        // for y, c[8] to c[11] for z. Those not set here must be zero after resize for the
        // formulas above to hold.
        c[0] = 10.0f * i, c[1] = 1, c[2] = 2, c[3] = 3;
        c[4] = static_cast<float>(i);
        c[9] = -1;
    }
    struct Case {
        float t;
        float x, y, z;
    };
    // With four segments, t * 4 gives the segment and the position u in it. 0.5 gives 2.0, so
    // segment 2 at u = 0, not the end of segment 1, where x would be 16. 0.125 gives segment 0 at
    // u = 0.5. 1.0 would give segment 4, so it is held at segment 3 with u = 1: 30 + 1 + 2 + 3 =
    // 36.
    const Case cases[] = {
        {0.5f, 20, 2, 0},     // the start (all c0) of segment 2
        {1.0f, 36, 3, -1},    // the end of segment 3
        {0.125f, 0.5f + 0.5f + 0.375f, 0, -0.5f},
        {-0.5f, 0, 0, 0},     // clamped to the start
        {1.5f, 36, 3, -1},    // clamped to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Qe::Point3_float p = spline.getByT_float(c.t);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
        EXPECT_FLOAT_EQ(p.z, c.z);
    }
    // The caller owns the clone, and it is evaluated through the base class.
    std::unique_ptr<Qe::Spline3_float> copy(spline.clone());
    EXPECT_FLOAT_EQ(copy->getByT_float(1.0f).x, 36.0f);
}

class SplineNode : public SkeletonTest {};

TEST_F(SplineNode, LoadsSplinesAndCopiesBecomePlainTransformables)
{
    QeModel::Model m;
    m.root.name = "root";
    QeModel::SplineDesc path;
    path.segments = {constantSegment(1), constantSegment(2)};
    QeModel::SplineDesc empty;
    // Type 0 stands for an absent spline: it loads as a null entry that still takes its place in
    // the list, unlike the node "none", whose list is empty.
    empty.type = 0;
    m.root.children = {QemSkinWriter::splineNode("path", {path, empty}), QemSkinWriter::splineNode("none", {})};
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));
    Qe::Fp::Space* node = model.getSpaceByName("path");
    ASSERT_TRUE(node->isKindOf(Qe::Fp::Transformable_Spline3::m_stypeInfo));
    auto& splines = static_cast<Qe::Fp::Transformable_Spline3&>(*node).splines;
    ASSERT_EQ(splines.count, 2);
    ASSERT_NE(splines[0], nullptr);
    EXPECT_EQ(splines[1], nullptr);
    // 0.75 * 2 segments = 1.5, which falls in the second segment, where x is 2 throughout.
    EXPECT_FLOAT_EQ(splines[0]->getByT_float(0.75f).x, 2.0f);
    EXPECT_EQ(static_cast<Qe::Fp::Transformable_Spline3&>(*model.getSpaceByName("none")).splines.count, 0);

    // A spline node never enters a scene.
    Qe::Fp::Scene scene;
    scene.add(model);
    for (Qe::Fp::Space* listed : scene.renderables)
        EXPECT_NE(listed, node);

    // Kept as designed: a copy holds a plain transformable in its place.
    Qe::Fp::Model copy;
    model.copyTo(copy, Qe::Fp::CopyFlag_ShareName, false);
    Qe::Fp::Space* copied = copy.getSpaceByName("path");
    // Comparing the address of the type info demands exactly this class; isKindOf would accept a
    // spline node as well.
    EXPECT_EQ(&copied->typeInfo(), &Qe::Fp::Transformable::m_stypeInfo);
}

TEST_F(SplineNode, MalformedSplineRecordsFailTheLoad)
{
    struct Case {
        const char* name;
        std::function<void(QeModel::Node&)> edit;
    };
    // The edits overwrite single bytes of the node's payload: byte 2 belongs to the spline count,
    // byte 4 to the first spline's id and byte 8 to its segment count.
    const Case cases[] = {
        {"segment count beyond the data", [](QeModel::Node& n) { n.payload[8] = 0x40; }},
        {"spline count beyond the data", [](QeModel::Node& n) { n.payload[2] = 0x40; }},
        {"the abstract spline id", [](QeModel::Node& n) { n.payload[4] = 0x00; }},
        {"an unknown spline id", [](QeModel::Node& n) { n.payload[4] = 0x07; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeModel::SplineDesc path;
        path.segments = {constantSegment(1)};
        QeModel::Model m;
        m.root.children = {QemSkinWriter::splineNode("path", {path})};
        // The edit has to come after splineNode has built the payload and before the model is
        // written out.
        c.edit(m.root.children[0]);
        Qe::Fp::Model model;
        EXPECT_FALSE(load(QemWriter::write(m), model));
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
