// The general mesh and its modifiers: morph and skin arithmetic, welding and
// vertex maps, surface equality, picking, texture-coordinate kinds, refused
// records, copies, and that such a mesh never enters a scene.
#include "ModelFixtures.h"
#include "qe/GeneralMesh.h"
#include "qe/Scene.h"
#include "qe/Space.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using ModelTest::load;
using QeModel::QemSkinWriter;
using QeModel::QemWriter;
using Qe::Fp::GeneralMeshSurface;
using Qe::Fp::MeshSurfaceModifier_Morph;
using Qe::Fp::MeshSurfaceModifier_Skin;

// Each coordinate is compared within four float steps, so a result that is off by rounding passes
// while a zero must be all but exact. The checks are non-fatal, so one wrong axis does not hide
// the other two. It serves normals as well as positions.
void expectPoint(const Qe::Tuple3_float& p, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

// Builds a target holding one delta of each kind, so it fits only a source with a single vertex.
// It is made with new because the morph's target list takes pointers.
MeshSurfaceModifier_Morph::Target* target(float weight, Qe::Point3_float position, Qe::Vector3_float normal)
{
    auto* t = new MeshSurfaceModifier_Morph::Target;
    t->weight = weight;
    t->positionDeltas.add(position);
    t->normalDeltas.add(normal);
    return t;
}

TEST(MorphModifier, WeightedTargetsMoveVerticesAndTurnNormals)
{
    // One vertex at the origin makes the expected position simply the weighted sum of the deltas:
    // 0.5 * (2, 0, 0) + 1 * (0, 1, 0) = (1, 1, 0).
    GeneralMeshSurface source;
    source.positions.add({0, 0, 0});
    source.normals.add({0, 0, 1});
    MeshSurfaceModifier_Morph morph;
    morph.targets.add(target(0.5f, {2, 0, 0}, {0, 0, 0}));
    morph.targets.add(target(1.0f, {0, 1, 0}, {0, 2, -1}));
    GeneralMeshSurface result;
    morph.modify(source, result);
    ASSERT_EQ(result.positions.count, 1);
    expectPoint(result.positions[0], 1, 1, 0);
    {
        SCOPED_TRACE("(0, 0, 1) + (0, 2, -1), normalised");
        expectPoint(result.normals[0], 0, 1, 0);
    }

    // Weights are animatable by target index; others are ignored.
    morph.animatableSet(0, 0.0f);
    // With two targets, 5 lies past the end and -1 before the start. Neither may write a weight,
    // so only target 1 still acts in the next call and the vertex lands at (0, 1, 0).
    morph.animatableSet(5, 1.0f);
    morph.animatableSet(-1, 1.0f);
    // An empty result is needed here: modify builds on positions that the result already holds, so
    // reusing the first one would add the deltas a second time.
    GeneralMeshSurface again;
    morph.modify(source, again);
    expectPoint(again.positions[0], 0, 1, 0);

    // After another modifier the offsets add to what it wrote.
    again.positions[0] = {5, 5, 5};
    // The result now holds (5, 5, 5), and that is the base instead of the source's origin. Target
    // 0 still weighs 0, so only (0, 1, 0) is added.
    morph.modify(source, again);
    expectPoint(again.positions[0], 5, 6, 5);
}

// Works the skin by hand: a position is the weighted sum of what each bone makes of it, while a
// normal follows one bone only. Vertex 0 has two influences and vertex 1 has none, so both the
// blend and the empty case are covered.
TEST(SkinModifier, WeightedBonesMoveVerticesAndTheStrongestTurnsNormals)
{
    auto* skeleton = new Qe::Fp::Skeleton;
    // Declared before the skin, so this reference outlives it and the skeleton stays valid through
    // both modify calls.
    Qe::SharedPointer<Qe::Fp::Skeleton> keep(skeleton);
    skeleton->setNJoints(2);
    // With identity inverse bind matrices the matrix applied to a vertex is just the joint's world
    // matrix, which keeps the expected numbers easy to follow.
    for (int i = 0; i < 2; ++i)
        skeleton->inverseBindMatrices[i] = Qe::Matrix_float::identity;
    skeleton->jointLocals[0].localMatrix = Qe::Matrix_float::identity;
    skeleton->jointLocals[0].localMatrix.setTranslation({2, 0, 0});
    // Bone 1: a quarter turn about z at (0, 2, 0) in the world.
    Qe::Matrix_float turn = Qe::Matrix_float::identity;
    // Row i is the image of axis i: x goes to (0, 1, 0) and y to (-1, 0, 0), while z keeps its
    // identity row.
    turn.m[0] = 0, turn.m[1] = 1, turn.m[4] = -1, turn.m[5] = 0;
    turn.setTranslation({-2, 2, 0});
    // The 0 is the parent's index, so this local matrix is carried by bone 0 and its translation
    // is relative to (2, 0, 0).
    skeleton->jointLocals[1] = {turn, 0};
    // The local matrices were written straight into the array, so the stale bits are raised by
    // hand to have the matrices derived from them computed afresh.
    skeleton->staleFlags = 0xFFFFFFFFu;

    MeshSurfaceModifier_Skin skin;
    skin.skeleton = skeleton;
    // Each entry is a weight followed by a bone index. Vertex v owns the entries from
    // vertexStarts[v] up to but not including vertexStarts[v + 1], so there is always one start
    // more than there are vertices: 0, 2, 2 gives vertex 0 two entries and vertex 1 none.
    skin.weights.add({0.5f, 0});
    skin.weights.add({0.5f, 1});
    skin.vertexStarts.add(0);
    skin.vertexStarts.add(2);
    skin.vertexStarts.add(2);  // vertex 1 has no influences
    GeneralMeshSurface source;
    source.positions.add({0, 0, 0});
    source.positions.add({3, 3, 3});
    source.normals.add({1, 0, 0});
    source.normals.add({0, 0, 1});
    GeneralMeshSurface result;
    // Bone 0 takes the origin to (2, 0, 0) and bone 1 takes it to (0, 2, 0). Half of each gives
    // (1, 1, 0).
    skin.modify(source, result);
    // Bone 1's world translation is (2, 0, 0) + (-2, 2, 0) = (0, 2, 0).
    expectPoint(result.positions[0], 1, 1, 0);
    {
        // Both weights are 0.5, and a tie goes to the earlier entry. Bone 0 only translates, so
        // the normal keeps its direction; had bone 1 won, it would be (0, 1, 0).
        SCOPED_TRACE("bone 0, the first of equal weights, does not turn it");
        expectPoint(result.normals[0], 1, 0, 0);
    }
    {
        SCOPED_TRACE("no influences: the origin");
        expectPoint(result.positions[1], 0, 0, 0);
    }
    {
        SCOPED_TRACE("no influences: the source normal stays");
        expectPoint(result.normals[1], 0, 0, 1);
    }
    // The joint matrices include their parents' placement, so the skinned points already are in
    // world space and must not be moved by a node's matrix again.
    EXPECT_TRUE(skin.transformsToWorldSpace());

    // 0.75 now beats bone 0's 0.5, and the quarter turn sends (1, 0, 0) to (0, 1, 0). The weights
    // then sum to 1.25, but only the normal is checked after this change.
    skin.weights[1].weight = 0.75f;
    skin.modify(source, result);
    {
        SCOPED_TRACE("now bone 1 weighs most and turns it");
        expectPoint(result.normals[0], 0, 1, 0);
    }
}

// Matrices of mixed magnitudes and signs: any other order of the additions
// rounds differently for some of them.
Qe::Matrix_float awkwardMatrix(int seed)
{
    // Seed and element index together give k, so seeds that differ give separate runs of sixteen k
    // values. The same seed gives the same matrix on each run, which keeps a failure repeatable.
    Qe::Matrix_float m;
    for (int i = 0; i < 16; ++i) {
        const int k = seed * 16 + i;
        // The fraction lies between -0.43 and about 0.57 and is scaled by a power of two from -6
        // to 6. For k = 1, 7919 % 1999 is 1922, giving about 0.531, and the exponent is 31 % 13 -
        // 6 = -1, so the value is about 0.266. The largest k used here is near 64,600, and its
        // product with 7919 still fits an int.
        m.m[i] = std::ldexp(static_cast<float>((k * 7919) % 1999) / 1999.0f - 0.43f, (k * 31) % 13 - 6);
    }
    return m;
}

// local carried by parent as the engine has always computed it (axis rows
// by the parent's axes, the translation row started from the parent's):
// saved games replay bit for bit on these sums.
Qe::Matrix_float scalarAffine(const Qe::Matrix_float& local, const Qe::Matrix_float& parent)
{
    // The fourth element of each row is never read from either input, so the values awkwardMatrix
    // puts there have no effect on the result.
    const float* L = local.m;
    const float* P = parent.m;
    Qe::Matrix_float w;
    // Each sum runs left to right and begins with the first product, not with a zero. Both matter
    // for the bits: float addition is not associative, and a leading +0 would turn a sum of
    // negative zeros positive.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            w.m[4 * i + c] = L[4 * i] * P[c] + L[4 * i + 1] * P[4 + c] + L[4 * i + 2] * P[8 + c];
    // The parent's translation has to come first. In float, (1e8 - 1e8) + 1 is 1, but 1e8 + (-1e8
    // + 1) is 0, because the 1 is lost next to the large number.
    for (int c = 0; c < 3; ++c)
        w.m[12 + c] = P[12 + c] + L[12] * P[c] + L[13] * P[4 + c] + L[14] * P[8 + c];
    // Elements 3, 7 and 11 keep what a default-constructed matrix holds. expectSameBits compares
    // them too, so they are part of the expected result.
    w.m[15] = 1.0f;
    return w;
}

// Compares the bit patterns because == on floats treats +0 and -0 as equal and would miss a lost
// sign. It also tells apart values that differ only in the last bit.
void expectSameBits(const Qe::Matrix_float& got, const Qe::Matrix_float& want, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::bit_cast<u32>(got.m[i]), std::bit_cast<u32>(want.m[i])) << what << " value " << i;
}

// Recomputes world matrices, joint matrices, palette and skinned vertex with plain scalar sums and
// demands identical bits. Any rewrite of that arithmetic, such as a vectorised one, has to keep
// the order of the additions to pass.
TEST(SkinModifier, TreeSkeletonAndSkinKeepTheScalarRoundingBitForBit)
{
    // The offsets added to the seed below keep the matrices within one round different from each
    // other, so a mix-up of two nodes or bones shows as a mismatch.
    for (int seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        // A node under a parent, with a child of its own and a sibling: the
        // first reads ask each node its kind on the way, the reads after the
        // root moves find all three carried in one straight pass.
        Qe::Fp::Transformable parent, child, grandChild, sibling;
        parent.setLocalMatrix(awkwardMatrix(seed));
        parent.addChild(child);
        child.addChild(grandChild);
        parent.addChild(sibling);
        child.setLocalMatrix(awkwardMatrix(seed + 1000));
        grandChild.setLocalMatrix(awkwardMatrix(seed + 1100));
        sibling.setLocalMatrix(awkwardMatrix(seed + 1200));
        for (int pass = 0; pass < 2; ++pass) {
            expectSameBits(child.getWorldMatrix(), scalarAffine(child.localMatrix(), parent.getWorldMatrix()), "world");
            // The expected value starts from the child's world matrix, which was checked just
            // before, so a failure here points to the step from child to grandchild.
            expectSameBits(grandChild.getWorldMatrix(), scalarAffine(grandChild.localMatrix(), child.getWorldMatrix()),
                           "world below");
            expectSameBits(sibling.getWorldMatrix(), scalarAffine(sibling.localMatrix(), parent.getWorldMatrix()),
                           "sibling world");
            // Only the root moves, so the second pass also shows that its descendants notice: a
            // world matrix kept from the first pass would not match. The move at the end of the
            // second pass is read by nothing.
            parent.setTranslation({0.25f, -3.0f, 1e-3f});
        }

        // A chain of three bones and its palette.
        auto* skeleton = new Qe::Fp::Skeleton;
        Qe::SharedPointer<Qe::Fp::Skeleton> keep(skeleton);
        skeleton->setNJoints(3);
        for (int b = 0; b < 3; ++b) {
            // Parents are b - 1, so bone 0 gets -1 and has no parent, bone 1 hangs on bone 0 and
            // bone 2 on bone 1.
            skeleton->jointLocals[b] = {awkwardMatrix(seed + 2000 + b), b - 1};
            skeleton->inverseBindMatrices[b] = awkwardMatrix(seed + 3000 + b);
        }
        // This call comes before the reads of jointMatrices because those derive from the locals
        // just written. The reference is used again further down to work out the expected vertex.
        const Qe::DynamicArray<Qe::Matrix_float>& palette = skeleton->getVertexMatrices();
        // Starts at 1 because bone 0 has no parent matrix to multiply by.
        for (int b = 1; b < 3; ++b)
            expectSameBits(skeleton->jointMatrices[b],
                           scalarAffine(skeleton->jointLocals[b].localMatrix, skeleton->jointMatrices[b - 1]), "joint");
        // The inverse bind matrix is applied first and the joint second, so it stands in the place
        // of the local matrix.
        for (int b = 0; b < 3; ++b)
            expectSameBits(palette[b], scalarAffine(skeleton->inverseBindMatrices[b], skeleton->jointMatrices[b]),
                           "palette");

        // One vertex under all three bones: the weighted sum of the points
        // each bone gives, the normal turned by the strongest bone.
        MeshSurfaceModifier_Skin skin;
        skin.skeleton = skeleton;
        // Bone 1 is the strongest with 0.7 and is neither first nor last, so picking the normal's
        // bone by position in the list would fail.
        const float weights[3] = {0.2f, 0.7f, 0.1f};
        for (int b = 0; b < 3; ++b)
            skin.weights.add({weights[b], b});
        skin.vertexStarts.add(0);
        skin.vertexStarts.add(3);
        GeneralMeshSurface source, result;
        // Elements 0 to 2 serve as the position and 4 to 6 as the normal. That normal is not of
        // unit length, and the expected one is compared without being normalised.
        const Qe::Matrix_float v = awkwardMatrix(seed + 4000);
        source.positions.add({v.m[0], v.m[1], v.m[2]});
        source.normals.add({v.m[4], v.m[5], v.m[6]});
        skin.modify(source, result);
        // Follows the order the bits depend on: each point is transformed, then scaled by its
        // weight, then added, bone 0 first. Blending the matrices before transforming would round
        // differently.
        Qe::Tuple3_float want;
        for (int b = 0; b < 3; ++b) {
            Qe::Tuple3_float p = palette[b].transformPoint(source.positions[0]);
            p *= weights[b];
            want += p;
        }
        const Qe::Vector3_float n = palette[1].transformDirection(source.normals[0]);
        const float got[6] = {result.positions[0].x, result.positions[0].y, result.positions[0].z,
                              result.normals[0].x, result.normals[0].y, result.normals[0].z};
        const float wanted[6] = {want.x, want.y, want.z, n.x, n.y, n.z};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(std::bit_cast<u32>(got[i]), std::bit_cast<u32>(wanted[i])) << "skinned value " << i;
    }

    // A zero axis under a parent whose axes are all negative: each term is
    // -0 and so is their sum, which a sum started from +0 would lose.
    Qe::Fp::Transformable parent, flat;
    Qe::Matrix_float p = Qe::Matrix_float::identity;
    p.setAxisX({-1, -2, -3});
    p.setAxisY({-1, -1, -2});
    p.setAxisZ({-2, -1, -1});
    parent.setLocalMatrix(p);
    parent.addChild(flat);
    // Row 2 is zeroed, so element 8 of the world matrix is 0 * -1 + 0 * -1 + 0 * -2, a sum of
    // three negative zeros. The other rows keep ordinary values.
    Qe::Matrix_float f = awkwardMatrix(7);
    f.m[8] = f.m[9] = f.m[10] = 0.0f;
    flat.setLocalMatrix(f);
    expectSameBits(flat.getWorldMatrix(), scalarAffine(f, p), "signed zeros");
    // Checked on its own because the bit comparison only shows agreement with scalarAffine,
    // whereas this pins the sign itself.
    EXPECT_TRUE(std::signbit(flat.getWorldMatrix().m[8])) << "the zero axis keeps its sign";
}

// Covers what welding needs from a skin: telling whether two vertices are influenced alike, and
// rebuilding the lists for the vertices that remain.
TEST(SkinModifier, WeldingComparesSortedInfluencesAndMapReordersThem)
{
    MeshSurfaceModifier_Skin skin;
    // v0 {(0.3, 2), (0.7, 1)}, v1 {(0.7, 1), (0.3, 2)}, v2 {(0.7, 1), (0.31, 2)}, v3 {}
    for (auto w : {std::pair{0.3f, 2}, {0.7f, 1}, {0.7f, 1}, {0.3f, 2}, {0.7f, 1}, {0.31f, 2}})
        skin.weights.add({w.first, w.second});
    // Five starts describe four vertices. The repeated 6 gives vertex 3 an empty list.
    for (int s : {0, 2, 4, 6, 6})
        skin.vertexStarts.add(s);
    // Both vertices hold (0.7, 1) and (0.3, 2) but store them in opposite order, so comparing
    // entry by entry without sorting would call them different.
    EXPECT_TRUE(skin.areVerticesWeldable(0, 1));
    EXPECT_FALSE(skin.areVerticesWeldable(0, 2)) << "one weight differs";
    EXPECT_FALSE(skin.areVerticesWeldable(0, 3)) << "different counts";
    EXPECT_TRUE(skin.areVerticesWeldable(3, 3)) << "two empty lists";
    EXPECT_FALSE(skin.areVerticesWeldable(0, 9)) << "a vertex the skin lacks";

    // Entry n names the old vertex that becomes new vertex n, so the old vertex 2 comes first and
    // the old vertex 0 second. Old vertices 1 and 3 are named nowhere and drop out.
    Qe::DynamicArray<int> newToOld;
    newToOld.add(2);
    newToOld.add(0);
    // The weights become (0.7, 1), (0.31, 2), (0.3, 2), (0.7, 1) with starts 0, 2, 4. Each list
    // keeps its stored order, which also shows that the sorting done for the comparisons above
    // left the skin itself alone.
    skin.map(newToOld);
    ASSERT_EQ(skin.vertexStarts.count, 3);
    EXPECT_EQ(skin.vertexStarts[1], 2);
    EXPECT_EQ(skin.vertexStarts[2], 4);
    EXPECT_EQ(skin.weights[1].weight, 0.31f) << "vertex 2's influences first";
    EXPECT_EQ(skin.weights[2].weight, 0.3f) << "then vertex 0's";
}

// ---- the general mesh in model files ----------------------------------------------------

QeModel::GeneralSurface plainSurface()
{
    // The valid surface the tests start from. It has three vertices, and the modifiers used with
    // it have to match that count.
    QeModel::GeneralSurface s;
    s.indexed = true;
    s.positions = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    s.normals = {{{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}}};
    // Each set is a kind followed by its floats. Kind 0 turns six floats into three pairs, kind 4
    // turns four floats into one coordinate of four, and kind 6 has no data. It sits in the middle
    // so that reading too much or too little for it would spoil the set after it.
    s.texCoords = {{0, {0, 0, 1, 0, 0, 1}}, {6, {}}, {4, {1, 2, 3, 4}}};
    s.colors = {{{1, 0, 0, 1}}};
    return s;
}

// Surfaces of one general mesh on a node "g", with a skeleton of two bones.
QeModel::Model generalModel(std::vector<QeModel::GeneralSurface> surfaces)
{
    // Everything the surfaces may refer to is counted here: one material, one skeleton and two
    // bones. The refusal cases use indices just outside these counts, or further out, so adding
    // entries can turn a bad index into a good one.
    QeModel::Model m;
    m.materials.push_back(ModelTest::scripted("m"));
    QeModel::Bone root;
    QeModel::Bone second;
    second.parent = 0;
    // Puts bone 1 three units along x from bone 0, the offset that the skinned positions in the
    // modifier test come from.
    second.local[12] = 3;
    m.components.push_back(QemSkinWriter::skeletons({{root, second}}));
    QeModel::GeneralMesh mesh;
    mesh.surfaces = std::move(surfaces);
    m.otherMeshes.push_back(QemSkinWriter::generalMesh(mesh));
    m.root.name = "root";
    QeModel::Node node;
    node.type = QeModel::Transformable_Mesh;
    node.name = "g";
    m.root.children = {QemSkinWriter::joint("j0", 0, 0), node};
    return m;
}

// The cast is unchecked and the node is dereferenced at once, so it is meant for models made by
// generalModel, and the tests assert that the load succeeded before calling it.
Qe::Fp::GeneralMesh& generalOf(Qe::Fp::Model& model)
{
    return static_cast<Qe::Fp::GeneralMesh&>(*model.getSpaceByName("g")->renderable);
}

QeModel::SkinDesc skinOfThree()
{
    // Weights are pairs of weight and bone index. The record stores only the inner starts: the
    // leading 0 and the closing weight count are implied, so {1, 3} with three weights stands for
    // 0, 1, 3, 3.
    QeModel::SkinDesc skin;
    skin.weights = {{1.0f, 1}, {0.5f, 0}, {0.5f, 1}};
    skin.vertexCount = 3;
    skin.starts = {1, 3};  // v0 {(1, 1)}, v1 {(0.5, 0), (0.5, 1)}, v2 {}
    return skin;
}

class GeneralMeshTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when its local models are gone, and empties the
    // repository so that materials from one test cannot be found by the next.
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(GeneralMeshTest, SurfacesLoadCompareAndModifiersMakeThemUnequal)
{
    Qe::Fp::Model a, b;
    ASSERT_TRUE(load(QemWriter::write(generalModel({plainSurface()})), a));
    ASSERT_TRUE(load(QemWriter::write(generalModel({plainSurface()})), b));
    Qe::Fp::GeneralMesh& mesh = generalOf(a);
    ASSERT_EQ(mesh.surfaces.count, 1);
    const GeneralMeshSurface& s = *mesh.surfaces[0];
    ASSERT_EQ(s.texCoordSets.count, 3);
    EXPECT_EQ(s.texCoordSets[0].coords2.count, 3);
    EXPECT_EQ(s.texCoordSets[1].kind, 6);
    EXPECT_EQ(s.texCoordSets[1].coords2.count + s.texCoordSets[1].coords3.count + s.texCoordSets[1].coords4.count, 0)
        << "kind 6 reads nothing, so the next set still loads";
    EXPECT_EQ(s.texCoordSets[2].coords4.count, 1);
    EXPECT_EQ(s.texCoordSets[2].coords4[0].v[3], 4.0f);

    // The same material through the repository makes the two comparable.
    b.getSpaceByName("g")->renderable->surface(0)->setMaterial(*s.material());
    EXPECT_TRUE(mesh.equals(generalOf(b)));
    // A single changed component in one normal is enough to end the equality, which shows that
    // vertex data is compared and not just counts.
    generalOf(b).surfaces[0]->normals[1].x = 0.5f;
    EXPECT_FALSE(mesh.equals(generalOf(b)));

    QeModel::GeneralSurface morphed = plainSurface();
    // One target of weight 1 with three deltas of each kind, one for every vertex of the surface.
    // A different number would be refused on loading.
    morphed.modifiers.push_back(QemSkinWriter::morph({{1.0f, {{{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}}},
                                                       {{{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}}}));
    Qe::Fp::Model c;
    ASSERT_TRUE(load(QemWriter::write(generalModel({morphed})), c));
    EXPECT_FALSE(generalOf(c).equals(generalOf(c))) << "a surface with modifiers equals nothing, not even itself";
}

TEST_F(GeneralMeshTest, PickingNonIndexedSurfacesTakesPositionsThreeAtATime)
{
    QeModel::GeneralSurface s;
    s.indexed = false;
    // Two triangles at z 0 and z -1 over the unit corner, and a seventh
    // position that forms nothing.
    s.positions = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, -1}}, {{1, 0, -1}}, {{0, 1, -1}}, {{0, 0, 5}}};
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(generalModel({s})), model));
    const Qe::Fp::RenderableSurface* hit = nullptr;
    Qe::Fp::Space& node = *model.getSpaceByName("g");
    // The segment runs from z 4 to z -4. It meets the triangle at z 0 after 4 / 8 = 0.5 and the
    // one at z -1 after 5 / 8 = 0.625, and the smaller fraction wins.
    EXPECT_FLOAT_EQ(generalOf(model).intersectSegmentMin(node, {0.2f, 0.2f, 4}, {0, 0, -8}, hit), 0.5f);
    EXPECT_EQ(hit, generalOf(model).surfaces[0]);
    const Qe::Fp::RenderableSurface* untouched = nullptr;
    // The line at x 5, y 5 passes both triangles by. A miss returns 2, which lies beyond the
    // segment's end at 1, and leaves the surface pointer as the caller set it.
    EXPECT_EQ(generalOf(model).intersectSegmentMin(node, {5, 5, 4}, {0, 0, -8}, untouched), 2.0f);
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(GeneralMeshTest, AModelHoldingAGeneralMeshListsNoRenderableForItInAScene)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(generalModel({plainSurface()})), model));
    Qe::Fp::Scene scene;
    scene.add(model);
    // The general mesh is the only mesh in this model, so an empty list satisfies the test as
    // well.
    for (Qe::Fp::Space* listed : scene.renderables)
        EXPECT_NE(listed, model.getSpaceByName("g"));
    scene.remove(model);
}

TEST_F(GeneralMeshTest, ModifiersLoadResolveAndCopyWithTheModel)
{
    QeModel::GeneralSurface s = plainSurface();
    // The empty entry in the middle loads as a null modifier and keeps its slot, so the morph
    // stays at index 2. Code walking the modifiers has to allow for null.
    s.modifiers = {QemSkinWriter::skin(skinOfThree()), {}, QemSkinWriter::morph({})};
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(generalModel({s})), model));
    GeneralMeshSurface& surface = *generalOf(model).surfaces[0];
    ASSERT_EQ(surface.modifiers.count, 3);
    EXPECT_EQ(surface.modifiers[1], nullptr);
    auto& skin = static_cast<MeshSurfaceModifier_Skin&>(*surface.modifiers[0]);
    // The skin refers to the very skeleton the joint node holds, not to a copy, so moving that
    // joint also moves the skinned vertices.
    EXPECT_EQ(skin.skeleton.get(), static_cast<Qe::Fp::Joint*>(model.getSpaceByName("j0"))->skeleton.get());
    // Of the three slots only the skin works in world space; the null and the morph do not count.
    // The mesh carries the total of its surfaces.
    EXPECT_EQ(surface.worldSpaceModifierCount, 1);
    EXPECT_EQ(generalOf(model).worldSpaceModifierCount, 1);
    GeneralMeshSurface result;
    skin.modify(surface, result);
    // Vertex 0 follows bone 1 alone, so the origin goes to (3, 0, 0). Vertex 1 at (1, 0, 0) is
    // shared equally: 0.5 * 1 + 0.5 * 4 = 2.5.
    expectPoint(result.positions[0], 3, 0, 0);
    expectPoint(result.positions[1], 2.5f, 0, 0);

    // The morph modifier is an animatable of the model.
    bool listed = false;
    // The cast to the morph type is what lets the pointer convert to an Animatable for the
    // comparison.
    for (Qe::Animatable* a : model.animatables)
        listed = listed || a == static_cast<MeshSurfaceModifier_Morph*>(surface.modifiers[2]);
    EXPECT_TRUE(listed);

    Qe::Fp::Model copy;
    // With meshes cloned, the copy gets a surface of its own, and its modifiers have to be carried
    // over with it.
    model.copyTo(copy, Qe::Fp::CopyFlag_ShareName | Qe::Fp::CopyFlag_CloneMeshes, false);
    GeneralMeshSurface& copied = *generalOf(copy).surfaces[0];
    ASSERT_NE(&copied, &surface);
    auto& copiedSkin = static_cast<MeshSurfaceModifier_Skin&>(*copied.modifiers[0]);
    EXPECT_EQ(copiedSkin.skeletonIndex, 0);
    EXPECT_EQ(copiedSkin.weights.count, 3);
    EXPECT_NE(copied.modifiers[2], nullptr);
}

TEST_F(GeneralMeshTest, WeightCountZeroGivesEveryVertexNoInfluence)
{
    QeModel::SkinDesc none;
    // The vertex count still has to match the surface's three; only the weights are left out.
    none.vertexCount = 3;
    QeModel::GeneralSurface s = plainSurface();
    s.modifiers = {QemSkinWriter::skin(none)};
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(generalModel({s})), model));
    auto& skin = static_cast<MeshSurfaceModifier_Skin&>(*generalOf(model).surfaces[0]->modifiers[0]);
    // Three vertices need four starts even when there is nothing to point at, so a lookup of start
    // v + 1 works for the last vertex too.
    ASSERT_EQ(skin.vertexStarts.count, 4);
    for (s32 start : skin.vertexStarts)
        EXPECT_EQ(start, 0);
}

TEST_F(GeneralMeshTest, MalformedSurfacesAndModifiersFailTheLoad)
{
    // Each edit changes one thing in a fresh plainSurface. The unedited surface loads in the tests
    // above, so a refusal can be put down to the edit.
    struct Case {
        const char* name;
        std::function<void(QeModel::GeneralSurface&)> edit;
    };
    const Case cases[] = {
        {"a triangle naming a missing position", [](QeModel::GeneralSurface& s) { s.triangles = {{0, 1, 3}}; }},
        {"skin weight naming bone 2 of 2",
         [](QeModel::GeneralSurface& s) {
             QeModel::SkinDesc skin = skinOfThree();
             // The skeleton has bones 0 and 1, so 2 is the first index out of range.
             skin.weights[1].second = 2;
             s.modifiers = {QemSkinWriter::skin(skin)};
         }},
        {"skin starts that decrease",
         [](QeModel::GeneralSurface& s) {
             QeModel::SkinDesc skin = skinOfThree();
             // With the implied ends the starts read 0, 2, 1, 3, which would give vertex 1 a
             // negative number of influences.
             skin.starts = {2, 1};
             s.modifiers = {QemSkinWriter::skin(skin)};
         }},
        {"skin starts past the weight count",
         [](QeModel::GeneralSurface& s) {
             QeModel::SkinDesc skin = skinOfThree();
             // The starts become 0, 1, 4, 3, and only three weights exist, so vertex 1 would reach
             // one entry past the end.
             skin.starts = {1, 4};
             s.modifiers = {QemSkinWriter::skin(skin)};
         }},
        {"skin for another vertex count",
         [](QeModel::GeneralSurface& s) {
             QeModel::SkinDesc skin = skinOfThree();
             // The skin is sound in itself, with starts 0, 1, 3 for two vertices. It fails only
             // because the surface has three.
             skin.vertexCount = 2;
             skin.starts = {1};
             s.modifiers = {QemSkinWriter::skin(skin)};
         }},
        // No starts are stored without weights, so only the surface bounds
        // the count: refused before half a billion starts are made.
        {"weightless skin for half a billion vertices",
         [](QeModel::GeneralSurface& s) {
             QeModel::SkinDesc none;
             // This is 2 to the 29th, and at four bytes a start the array would take 2 GiB.
             none.vertexCount = 0x20000000;
             s.modifiers = {QemSkinWriter::skin(none)};
         }},
        {"skin's skeleton outside the collection",
         [](QeModel::GeneralSurface& s) {
             QeModel::SkinDesc skin = skinOfThree();
             skin.skeleton = 1;
             s.modifiers = {QemSkinWriter::skin(skin)};
         }},
        {"morph deltas for another vertex count",
         [](QeModel::GeneralSurface& s) {
             // Holds one delta of each kind for a surface of three vertices.
             s.modifiers = {QemSkinWriter::morph({{1.0f, {{{0, 0, 1}}}, {{{0, 0, 0}}}}})};
         }},
        {"an unknown modifier id", [](QeModel::GeneralSurface& s) { s.modifiers = {{0x9007, {}}}; }},
        {"the abstract modifier id", [](QeModel::GeneralSurface& s) { s.modifiers = {{0x9000, {}}}; }},
        {"a material outside the table", [](QeModel::GeneralSurface& s) { s.material = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeModel::GeneralSurface s = plainSurface();
        c.edit(s);
        Qe::Fp::Model model;
        EXPECT_FALSE(load(QemWriter::write(generalModel({s})), model));
        // A refused load must also leave the model empty, with no nodes from the part that was
        // read before the error.
        EXPECT_EQ(model.spaces.count, 0);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
