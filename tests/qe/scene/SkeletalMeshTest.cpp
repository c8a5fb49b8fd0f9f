// The skinned mesh: the palette upload and draw on the recording GL table,
// the scene's updatables, bounds that follow the skeleton and not the node,
// CPU skinning for picking, empty meshes, refused records and copies.
#include "ModelFixtures.h"
#include "qe/graphics/GlTestSupport.h"
#include "qe/Camera.h"
#include "qe/Graphics.h"
#include "qe/MultiStreamSkeletalMesh.h"
#include "qe/Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using ModelTest::load;
using ModelTest::translatedBone;
using QeModel::Bone;
using QeModel::QemSkinWriter;
using QeModel::QemWriter;

// One triangle of three vertices: position (Float3), joint indices (four
// bytes, `indexType`), weights (Float4); every vertex fully on `bone`.
QeModel::Surface triangle(uint32_t indexType, uint8_t bone, uint8_t indexFormat = 1)
{
    QeModel::Surface s;
    s.indexFormat = indexFormat;
    QeModel::VertexStream st;
    // The 32 bytes are 12 of position, 4 of joint indices and 16 of weights, which gives the
    // offsets 0, 12 and 16 below.
    st.stride = 32;
    st.elements = {{0, QeModel::Position, 0, QeModel::Float3, 0},
                   {12, QeModel::JointIndices, 0, indexType, 0},
                   {16, QeModel::JointWeights, 0, QeModel::Float4, 0}};
    const float corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& c : corners) {
        st.f32(c[0]).f32(c[1]).f32(0);
        // Only the first index byte names the bone and only the first weight is 1. The reversed
        // index format pairs that weight with the last byte instead, which is what the picking
        // test uses to tell the two formats apart.
        st.u8(bone).u8(0).u8(0).u8(0);
        st.f32(1).f32(0).f32(0).f32(0);
    }
    s.streams.push_back(st);
    s.indices = {0, 1, 2};
    return s;
}

// Bones: 0 at (10, 0, 0), 1 at (0, 20, 0) under 0; joints j0 > j1; a mesh
// node "mesh" showing the skeletal mesh of `surfaces`.
QeModel::Model skinned(std::vector<QeModel::SkeletalSurface> surfaces, uint32_t referenceJoint = 0)
{
    QeModel::Model m;
    m.materials.push_back(ModelTest::scripted("m"));
    // Bone 1 is placed relative to bone 0, so in the skeleton's space it stands at (10, 20, 0).
    m.components.push_back(QemSkinWriter::skeletons({{translatedBone(10, 0, 0, -1), translatedBone(0, 20, 0, 0)}}));
    QeModel::SkeletalMesh mesh;
    mesh.referenceJoint = referenceJoint;
    mesh.sphere[3] = 2;
    mesh.surfaces = std::move(surfaces);
    m.otherMeshes.push_back(QemSkinWriter::skeletalMesh(mesh));
    m.root.name = "root";
    // The joint nodes repeat the parent and child order of the bones, j1 below j0.
    QeModel::Node j0 = QemSkinWriter::joint("j0", 0, 0);
    j0.children.push_back(QemSkinWriter::joint("j1", 0, 1));
    QeModel::Node node;
    node.type = QeModel::Transformable_Mesh;
    node.name = "mesh";
    // The joint tree must stay the first child: the load test without a skeleton collection
    // removes the joints by erasing the first entry.
    m.root.children = {j0, node};
    return m;
}

// The cast and both dereferences are unchecked, so call this only on a model that loaded or was
// copied with its "mesh" node.
Qe::MultiStreamSkeletalMesh& meshOf(Qe::Fp::Model& model)
{
    return static_cast<Qe::MultiStreamSkeletalMesh&>(*model.getSpaceByName("mesh")->renderable);
}

// glUniform4fv with its values, caught beside the recorder.
std::vector<std::pair<int, std::vector<float>>> uniforms;
// Stands in for the GL entry. The count is in vectors of four floats, and the values are copied
// because the caller's array need not survive the call.
void GL_APIENTRY catchUniform4fv(GLint location, GLsizei count, const GLfloat* values)
{
    uniforms.emplace_back(count, std::vector<float>(values, values + 4 * count));
    (void)location;
}

class SkeletalMeshTest : public ::testing::Test {
protected:
    // Materials live in a global repository, so each test empties it for the next.
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(SkeletalMeshTest, DrawUploadsThePaletteAsThreeRowsPerJoint)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(skinned({{triangle(QeModel::UByte4, 1), 0}})), model));
    QeTest::RecordingContext r("GL_OES_element_index_uint");
    Qe::Fp::Scene scene;
    scene.add(model);
    ASSERT_EQ(scene.updatables.count, 1) << "the skeleton is updated by the scene";
    {
        // A second scene in its own block: adding the model twice must not list the skeleton
        // twice, or it would be updated twice per frame.
        Qe::Fp::Scene twice;
        twice.add(model);
        twice.add(model);
        EXPECT_EQ(twice.updatables.count, 1) << "and listed once";
    }
    scene.upload(*r.context, false);
    Qe::Fp::Skeleton& skeleton = *meshOf(model).surfaces[0].skeleton;
    // With a symmetric matrix a transposed upload would give the same values. Setting elements 0
    // and 1 to 2 and 3 makes rows and columns differ.
    skeleton.inverseBindMatrices[1].m[0] = 2.0f;  // a palette that is not symmetric
    skeleton.inverseBindMatrices[1].m[1] = 3.0f;
    // The inverse bind matrix was written directly, so every stale flag is raised to force the
    // palette to be computed again.
    skeleton.staleFlags = 0xFFFFFFFFu;
    // Must come before the render, which uploads the palette as it finds it.
    scene.updateOn(*r.context);
    EXPECT_EQ(skeleton.staleFlags & 2u, 0u) << "updateOn brings the palette up to date";

    uniforms.clear();
    // Replaces the entry in the GL function table so that the uploaded values are kept for
    // comparison.
    Qe::gl.uniform4fv = &catchUniform4fv;
    Qe::Graphics graphics(*r.context);
    r.recorder.clear();
    scene.render(graphics, Qe::RenderFlags{});
    ASSERT_EQ(uniforms.size(), 1u);
    EXPECT_EQ(uniforms[0].first, 6) << "3 rows x 2 joints";
    for (int j = 0; j < 2; ++j) {
        const float* V = skeleton.vertexMatrices[j].m;
        const float* row = uniforms[0].second.data() + 12 * j;
        // The matrix is stored by columns, so elements 0, 4, 8 and 12 form its first row. The
        // fourth row of an affine matrix is constant and is not sent, leaving 12 floats per joint;
        // joint 1 starts at float 12.
        const float expected[12] = {V[0], V[4], V[8], V[12], V[1], V[5], V[9], V[13], V[2], V[6], V[10], V[14]};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(row[i], expected[i]) << "joint " << j << " value " << i;
    }
    const auto draws = r.recorder.callsTo("glDrawElements");
    ASSERT_EQ(draws.count, 1);
    EXPECT_EQ(draws[0][1], 3);
    EXPECT_EQ(static_cast<GLenum>(draws[0][2]), GLenum(GL_UNSIGNED_SHORT));

    scene.remove(model);
    EXPECT_EQ(scene.updatables.count, 0);
    scene.removeFrom(*r.context);
}

TEST_F(SkeletalMeshTest, ThirtyTwoBitIndicesDrawWhereTheExtensionIs)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(skinned({{triangle(QeModel::UByte4, 0, 2), 0}})), model));
    // The same loaded model is drawn in one context with the extension and one without it, so the
    // context alone decides the outcome.
    for (const char* extensions : {"GL_OES_element_index_uint", ""}) {
        SCOPED_TRACE(extensions);
        QeTest::RecordingContext r(extensions);
        model.upload(*r.context, false);
        Qe::Graphics graphics(*r.context);
        auto* material = static_cast<ModelTest::ScriptedMaterial*>(meshOf(model).surfaces[0].material());
        float matrices[48] = {};
        r.recorder.clear();
        // Draws the surface directly, without a scene, and so has to supply the material
        // parameters and matrices itself.
        meshOf(model).surfaces[0].render(graphics, &material->parameters, matrices, 0);
        const auto draws = r.recorder.callsTo("glDrawElements");
        if (*extensions) {
            ASSERT_EQ(draws.count, 1);
            EXPECT_EQ(static_cast<GLenum>(draws[0][2]), GLenum(GL_UNSIGNED_INT));
        } else {
            // OpenGL ES 2.0 accepts 32-bit indices only with the extension, so the surface must
            // skip the draw instead of issuing an invalid one.
            EXPECT_EQ(draws.count, 0);
        }
        // The context ends with this pass of the loop, so the model has to leave it first.
        model.removeFrom(*r.context);
    }
}

TEST_F(SkeletalMeshTest, BoundsFollowTheSkeletonNotTheNode)
{
    Qe::Fp::Model model;
    // The reference joint is 1, so the sphere is carried by bone 1 at 10 + 0, 0 + 20.
    ASSERT_TRUE(load(QemWriter::write(skinned({{triangle(QeModel::UByte4, 0), 0}}, 1)), model));
    Qe::MultiStreamSkeletalMesh& mesh = meshOf(model);
    Qe::Fp::Space& node = *model.getSpaceByName("mesh");
    Qe::Fp::PerspectiveCamera camera;
    EXPECT_EQ(mesh.bound(node, camera), 3) << "never culled by the camera test";

    Qe::BoundingSphere_float before, after;
    mesh.getBoundingSphere(node, before);
    EXPECT_FLOAT_EQ(before.center.x, 10.0f) << "placed by the reference joint, bone 1";
    EXPECT_FLOAT_EQ(before.center.y, 20.0f);
    static_cast<Qe::Fp::Transformable&>(node).setTranslation({100, 0, 0});
    mesh.getBoundingSphere(node, after);
    EXPECT_EQ(after.center.x, before.center.x) << "moving the mesh's node does not move it";
    Qe::Matrix_float modelMatrix;
    // The joint matrices already bring the vertices to world space. The identity keeps the node's
    // own transform from being applied on top of them.
    EXPECT_EQ(mesh.getModelMatrix(node, modelMatrix), 0);
    EXPECT_EQ(std::memcmp(modelMatrix.m, Qe::Matrix_float::identity.m, 64), 0);

    // Moving the skeleton's parent space does.
    static_cast<Qe::Fp::Transformable&>(*model.root).setTranslation({0, 0, 5});
    mesh.getBoundingSphere(node, after);
    EXPECT_FLOAT_EQ(after.center.z, 5.0f);

    // A mirrored joint 0 flags the draw.
    Qe::Matrix_float mirror = Qe::Matrix_float::identity;
    // Negating one axis gives a negative determinant, which is what marks a mirrored transform.
    mirror.m[0] = -1;
    mesh.surfaces[0].skeleton->animatableSet(0, mirror);
    // The value 4 is the mirror bit that the scene's cull bits also use.
    EXPECT_EQ(mesh.getModelMatrix(node, modelMatrix), 4);
}

TEST_F(SkeletalMeshTest, PickingSkinsOnTheCpu)
{
    struct Case {
        const char* name;
        uint32_t indexType;
        float expectedX;  // bone 0 is at x 10, bone 1 at x 10 as well but y 20
        float expectedY;
    };
    // Bytes (1, 0, 0, 0) with weights (1, 0, 0, 0): in order weight 0 meets
    // byte 0 (bone 1); reversed it meets byte 3 (bone 0).
    const Case cases[] = {
        {"UByte4", QeModel::UByte4, 10, 20},
        {"UByte4Reversed", QeModel::UByte4Reversed, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qe::Fp::Model model;
        ASSERT_TRUE(load(QemWriter::write(skinned({{triangle(c.indexType, 1), 0}})), model));
        Qe::DynamicArray<Qe::Point3_float> points;
        meshOf(model).surfaces[0].getDeformedGeometry(points);
        ASSERT_EQ(points.count, 3);
        EXPECT_FLOAT_EQ(points[0].x, c.expectedX);
        EXPECT_FLOAT_EQ(points[0].y, c.expectedY);
        // The second corner lies one unit along x, and the bones only translate, so that distance
        // is kept.
        EXPECT_FLOAT_EQ(points[1].x, c.expectedX + 1);
    }

    // Both UByte4 and Float4 joint indices: two points per index.
    QeModel::Surface both = triangle(QeModel::UByte4, 0);
    QeModel::VertexStream& st = both.streams[0];
    // Appends 16 bytes of float indices at offset 32, the old stride, which makes the new stride
    // 48.
    st.elements.push_back({32, QeModel::JointIndices, 0, QeModel::Float4, 0});
    st.stride = 48;
    QeModel::VertexStream wider = st;
    wider.data.clear();
    // Interleaves the data again: the 32 old bytes of each vertex, then its 16 new ones. The old
    // stream is read through a reference, so it is replaced only after the loop.
    for (int v = 0; v < 3; ++v) {
        wider.data.insert(wider.data.end(), st.data.begin() + 32 * v, st.data.begin() + 32 * (v + 1));
        wider.f32(1).f32(0).f32(0).f32(0);  // bone 1 by the float indices
    }
    both.streams[0] = wider;
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(skinned({{both, 0}})), model));
    Qe::DynamicArray<Qe::Point3_float> points;
    meshOf(model).surfaces[0].getDeformedGeometry(points);
    // Three indices with two points each. The pairs lie side by side, so points 0 and 1 both
    // belong to the first vertex.
    ASSERT_EQ(points.count, 6);
    EXPECT_FLOAT_EQ(points[0].y, 0.0f) << "UByte4 first: bone 0";
    EXPECT_FLOAT_EQ(points[1].y, 20.0f) << "then Float4: bone 1";

    // A segment through the skinned triangle hits it, in world space.
    const Qe::Fp::RenderableSurface* hit = nullptr;
    // The segment runs from z = 1 to z = -1 and meets the plane z = 0 halfway, at t = 0.5. The
    // point (10.25, 0.25) lies inside the triangle with corners (10, 0), (11, 0) and (10, 1).
    const float t = meshOf(model).intersectSegmentMin(*model.getSpaceByName("mesh"), {10.25f, 0.25f, 1},
                                                      {0, 0, -2}, hit);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_EQ(hit, &meshOf(model).surfaces[0]);
}

TEST_F(SkeletalMeshTest, AMeshWithoutSurfacesNeverEntersASceneNorShows)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(skinned({})), model));
    Qe::MultiStreamSkeletalMesh& mesh = meshOf(model);
    Qe::Fp::Scene scene;
    scene.add(model);
    // Accepts an empty list as well as one with cleared slots; what matters is that no slot names
    // a node.
    for (Qe::Fp::Space* listed : scene.renderables)
        EXPECT_EQ(listed, nullptr);
    EXPECT_EQ(scene.updatables.count, 0);
    Qe::Fp::PerspectiveCamera camera;
    ModelTest::ScriptedFrustum frustum;
    // Both forms of the bounds test must answer 0, not visible, although a skinned mesh with
    // surfaces always passes the camera form.
    EXPECT_EQ(mesh.bound(*model.root, camera), 0);
    EXPECT_EQ(mesh.bound(frustum, Qe::Matrix_float::identity), 0);
    Qe::Matrix_float m;
    EXPECT_EQ(mesh.getModelMatrix(*model.root, m), 0);
    scene.remove(model);
}

TEST_F(SkeletalMeshTest, MalformedSkinnedSurfacesFailTheLoad)
{
    std::vector<Bone> many(78, translatedBone(0, 0, 0, 0));
    // Bone 0 must be a proper root, or the skeleton would be refused for a bone that is its own
    // parent and not for its size.
    many[0].parent = -1;
    struct Case {
        const char* name;
        // Each case changes a model that is otherwise valid, so the failure comes from that
        // change.
        std::function<void(QeModel::Model&)> edit;
    };
    const Case cases[] = {
        {"a skeleton of 78 bones",
         [&](QeModel::Model& m) { m.components[0] = QemSkinWriter::skeletons({{many}}); }},
        {"a vertex naming joint 2 of 2", [](QeModel::Model& m) {
             QeModel::SkeletalMesh mesh;
             // The skeleton has joints 0 and 1, so 2 is the first index outside it.
             mesh.surfaces = {{triangle(QeModel::UByte4, 2), 0}};
             m.otherMeshes[0] = QemSkinWriter::skeletalMesh(mesh);
         }},
        {"a surface's skeleton outside the collection", [](QeModel::Model& m) {
             QeModel::SkeletalMesh mesh;
             // The collection holds a single skeleton, so index 1 is already past its end.
             mesh.surfaces = {{triangle(QeModel::UByte4, 0), 1}};
             m.otherMeshes[0] = QemSkinWriter::skeletalMesh(mesh);
         }},
        {"the reference joint outside the skeleton", [](QeModel::Model& m) {
             QeModel::SkeletalMesh mesh;
             mesh.referenceJoint = 2;
             mesh.surfaces = {{triangle(QeModel::UByte4, 0), 0}};
             m.otherMeshes[0] = QemSkinWriter::skeletalMesh(mesh);
         }},
        {"no skeleton collection", [](QeModel::Model& m) {
             m.components.clear();
             // The joints go too, so that the skinned mesh is what still asks for the missing
             // collection.
             m.root.children.erase(m.root.children.begin());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeModel::Model m = skinned({{triangle(QeModel::UByte4, 0), 0}});
        c.edit(m);
        Qe::Fp::Model model;
        EXPECT_FALSE(load(QemWriter::write(m), model));
        // A failed load must leave no half-built nodes in the model.
        EXPECT_EQ(model.spaces.count, 0);
    }
}

TEST_F(SkeletalMeshTest, CopiesUseTheCopiedSkeleton)
{
    Qe::Fp::Model source;
    ASSERT_TRUE(load(QemWriter::write(skinned({{triangle(QeModel::UByte4, 1), 0}})), source));
    Qe::Fp::Model copy;
    // Asks for the meshes to be cloned; the assertion below first makes sure that the copy has a
    // mesh of its own before looking inside it.
    source.copyTo(copy, Qe::Fp::CopyFlag_ShareName | Qe::Fp::CopyFlag_CloneMeshes, false);
    Qe::MultiStreamSkeletalMesh& cloned = meshOf(copy);
    ASSERT_NE(&cloned, &meshOf(source));
    // The cloned surface must use the skeleton that the copy's joints drive. With the source's
    // skeleton, moving the copy would leave its skin behind.
    EXPECT_EQ(cloned.surfaces[0].skeleton.get(),
              static_cast<Qe::Fp::Joint*>(copy.getSpaceByName("j0"))->skeleton.get());
    EXPECT_EQ(cloned.surfaces[0].geometry, meshOf(source).surfaces[0].geometry) << "geometry is shared";
    EXPECT_EQ(cloned.surfaces[0].material(), meshOf(source).surfaces[0].material());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
