// The scene: slots, the sort order of surfaces, culling bits with the
// mirror rule, mode 1, and material runs whose begin draws nothing.
#include "ModelFixtures.h"
#include "qe/graphics/GlTestSupport.h"
#include "qe/Camera.h"
#include "qe/Graphics.h"
#include "qe/Light.h"
#include "qe/Scene.h"

#include <cstring>

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using ModelTest::load;
using QeModel::QemWriter;

// What a test varies about one node. The priority goes to the node's material, while the other
// three fields go to the node itself as matrix elements 0 and 14 and as its flag word.
struct Placed {
    u32 priority;
    float z;
    // A negative value mirrors the node along x, which turns the winding of its triangles around.
    float scaleX = 1.0f;
    u32 nodeFlags = 0;
};

// One mesh node per entry, each with its own material of that priority.
QeModel::Model placed(const std::vector<Placed>& nodes)
{
    QeModel::Model m;
    m.root.name = "root";
    // The index i is shared by material, mesh and node: node i shows mesh i, whose surface uses
    // material i. Tests rely on this when they replace one material or read a slot number as a
    // position in their input.
    for (size_t i = 0; i < nodes.size(); ++i) {
        m.materials.push_back(ModelTest::scripted("m" + std::to_string(i), nodes[i].priority));
        QeModel::StaticMesh mesh;
        mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, static_cast<uint32_t>(i), 1));
        m.meshes.push_back(mesh);
        QeModel::Node n;
        n.type = QeModel::Transformable_Mesh;
        n.name = "n" + std::to_string(i);
        n.mesh = static_cast<uint32_t>(i);
        n.matrix[0] = nodes[i].scaleX;
        n.matrix[14] = nodes[i].z;
        n.nodeFlags = nodes[i].nodeFlags;
        m.root.children.push_back(n);
    }
    return m;
}

class SceneTest : public ::testing::Test {
protected:
    // The material repository is global and outlives the fixture, so it is shut down after each
    // test to keep one test's materials from reaching the next.
    void TearDown() override { Qe::materialRepository.shutdown(); }

    // The slots of the sorted draw list.
    std::vector<int> order(const std::vector<Placed>& nodes)
    {
        Qe::Fp::Model model;
        EXPECT_TRUE(load(QemWriter::write(placed(nodes)), model));
        Qe::Fp::Scene scene;
        scene.add(model);
        Qe::Graphics graphics(*r.context);
        // Collecting fills and sorts the draw list without drawing, so the models need no upload
        // to the context here.
        scene.collect_(graphics, Qe::RenderFlags{});
        std::vector<int> slots;
        // Nodes take their slots in the order of the input, so the slots returned are positions in
        // the test's own list, given in draw order.
        for (const auto& n : scene.renderNodes)
            slots.push_back(n.slot);
        return slots;
    }

    QeTest::RecordingContext r;
};

TEST_F(SceneTest, PriorityFirstThenDepthForBlendedSurfaces)
{
    struct Case {
        const char* name;
        std::vector<Placed> nodes;
        std::vector<int> slots;
    };
    // The wrapping rows, worked: 0x4000, 0xFFFFC000 and 0 become 0xC000, 0x4000 and 0x8000 after
    // adding 0x8000 in 32 bits, so ascending order is slots 1, 2, 0. In the last row 0x7FFC
    // becomes 0xFFFC and 0xFFFF8000 becomes 0, which puts slot 1 first.
    const Case cases[] = {
        {"4 before 5 whatever the depth", {{5, -1}, {4, -100}, {4, 50}}, {1, 2, 0}},
        {"two of 5: smaller view z first", {{5, -1}, {5, -10}, {5, -3}}, {1, 2, 0}},
        // (P + 0x8000) wraps: a signed difference of these keys overflows.
        {"0x8000 apart", {{0x4000, 0}, {0xFFFFC000u, 0}, {0, 0}}, {1, 2, 0}},
        {"far apart", {{0x7FFC, 0}, {0xFFFF8000u, 0}}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order(c.nodes), c.slots);
    }
}

TEST_F(SceneTest, CullBitsFollowCullingMirrorsAndMode)
{
    Qe::Fp::Model model;
    // Slot 0 is a plain node, slot 1 is mirrored by its scale of -1, and slot 2 carries node flag
    // 1, which matters only for mode 1 at the end.
    ASSERT_TRUE(load(QemWriter::write(placed({{0, 0}, {0, 0, -1.0f}, {0, 0, 1.0f, 1}})), model));
    Qe::Fp::Scene scene;
    scene.add(model);
    ASSERT_EQ(scene.renderables.count, 3);
    Qe::Graphics graphics(*r.context);
    ModelTest::ScriptedFrustum outside;
    outside.classes[0] = 0;
    graphics.frustum = &outside;

    scene.collect_(graphics, Qe::RenderFlags{});
    // The mirror bit, 4, is kept apart from visibility: a culled mirrored node still has it, while
    // a culled plain node has no bits at all.
    EXPECT_EQ(scene.cullBits[0], 4 & 0) << "culled: no visibility bits";
    EXPECT_EQ(scene.cullBits[1], 4) << "mirrored node";
    EXPECT_EQ(scene.renderNodes.count, 0);

    // With culling off the frustum no longer rejects anything, so each node gains the visible bit
    // 1 and the mirrored one holds 1 + 4 = 5.
    scene.cullingEnabled = false;
    scene.collect_(graphics, Qe::RenderFlags{});
    EXPECT_EQ(scene.cullBits[0], 1);
    EXPECT_EQ(scene.cullBits[1], 5);
    EXPECT_EQ(scene.cullBits[2], 1);
    EXPECT_EQ(scene.renderNodes.count, 3);

    // Mirroring counts by parity over view and node. The plain node is now mirrored once and gets
    // 5, while two mirrors cancel for slot 1 and leave 1.
    graphics.view.m[0] = -1.0f;  // a mirrored view
    scene.collect_(graphics, Qe::RenderFlags{});
    EXPECT_EQ(scene.cullBits[0], 5);
    EXPECT_EQ(scene.cullBits[1], 1) << "mirrored twice";

    // A marker value that none of the earlier passes produced, so finding it again shows that the
    // mode 1 pass did not write this slot.
    scene.cullBits[0] = 0x40;
    Qe::RenderFlags mode1;
    mode1.mode = 1;
    scene.collect_(graphics, mode1);
    EXPECT_EQ(scene.cullBits[0], 0x40) << "skipped nodes keep their bits";
    ASSERT_EQ(scene.renderNodes.count, 1);
    EXPECT_EQ(scene.renderNodes[0].slot, 2);
}

TEST_F(SceneTest, SlotsAreReusedAndFreedSlotsTakenFirst)
{
    // Declared before the scene, so they are destroyed after it and the pointers it still lists
    // stay valid for its whole life.
    Qe::Fp::Transformable a, b, c;
    Qe::Fp::Scene scene;
    scene.addRenderable(a);
    scene.addRenderable(b);
    scene.removeRenderable(a);
    scene.addRenderable(a);
    EXPECT_EQ(scene.renderables[0], &a);
    // Emptying slot 1 and adding a third object must fill that hole. The count stays at 2, and the
    // object in slot 0 keeps its index.
    scene.removeRenderable(b);
    scene.addRenderable(c);
    EXPECT_EQ(scene.renderables[1], &c);
    EXPECT_EQ(scene.renderables.count, 2);
    EXPECT_EQ(scene.cullBits.count, 2);
    // Two slots of 48 floats each; the matrix array grows with the slots and not with the number
    // of additions.
    EXPECT_EQ(scene.matrices.count, 96);
    scene.removeRenderable(b);  // absent: ignored
}

TEST_F(SceneTest, RunsDrawPassesAndABeginOfZeroDrawsNothing)
{
    QeModel::Model description = placed({{0, 0}, {0, 0}});
    // Replaces the material of the second node's surface with one scripted for zero passes, so its
    // begin is followed directly by its end.
    description.materials[1] = ModelTest::scripted("none", 0, 0);
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(description), model));
    model.upload(*r.context, false);
    Qe::Fp::Scene scene;
    scene.add(model);
    Qe::Graphics graphics(*r.context);
    Qe::RenderFlags flags;
    // 0x10 is the 16 that appears in the expected calls below.
    flags.materialFlags = 0x10;
    // Both logs are cleared after loading and uploading, so that they hold just what the render
    // call does.
    ModelTest::calls.clear();
    r.recorder.clear();
    scene.render(graphics, flags);
    EXPECT_EQ(r.recorder.countOf("glDrawElements"), 1);
    std::vector<std::string> expected = {"begin 16", "pass 16", "render 16 0x10010", "endPass 16", "end 17",
                                         "begin 16", "end 16"};
    // The two materials sort by repository slot; the zero-pass one may come first.
    if (ModelTest::calls.size() == expected.size() && ModelTest::calls[0] == "begin 16" &&
        ModelTest::calls[1] == "end 16")
        expected = {"begin 16", "end 16", "begin 16", "pass 16", "render 16 0x10010", "endPass 16", "end 17"};
    EXPECT_EQ(ModelTest::calls, expected);
    model.removeFrom(*r.context);
}

} // namespace

namespace {

TEST_F(SceneTest, ModelsBringTheirCamerasAndLights)
{
    QeModel::Model m = placed({{0, 0}});
    QeModel::Node camera;
    camera.type = 0x1202;  // perspective camera: field of view, aspect, near, far
    camera.name = "eye";
    for (float f : {1.0f, 1.5f, 1.0f, 100.0f}) {
        u32 u;
        std::memcpy(&u, &f, 4);
        // Writes each float low byte first, as the records are read: 1.0f is 0x3F800000 and
        // becomes 00 00 80 3F.
        for (int i = 0; i < 4; ++i)
            camera.payload.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    QeModel::Node light;
    light.type = 0x1102;  // ambient light: one colour word
    light.name = "sky";
    light.payload = {0x10, 0x20, 0x30, 0xFF};
    // A node that holds a material but nothing to draw, so the scene must still count one
    // renderable, the mesh node.
    QeModel::Node library;
    library.type = QeModel::Transformable_MaterialLib;
    library.materials = {0};
    m.root.children.push_back(camera);
    m.root.children.push_back(light);
    m.root.children.push_back(library);
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));
    Qe::Fp::Scene scene;
    scene.add(model);
    EXPECT_EQ(scene.renderables.count, 1);
    ASSERT_EQ(scene.cameras.count, 1);
    EXPECT_EQ(static_cast<Qe::Fp::Space*>(scene.cameras[0].camera), model.findSpaceByName("eye"));
    ASSERT_EQ(scene.lights.count, 1);
    EXPECT_EQ(static_cast<Qe::Fp::Space*>(scene.lights[0]), model.findSpaceByName("sky"));
    scene.remove(model);
    EXPECT_EQ(scene.cameras.count, 0);
    EXPECT_EQ(scene.lights.count, 0);
    // Removal clears the slot to null and leaves it in the array, which is why index 0 can still
    // be read.
    EXPECT_EQ(scene.renderables[0], nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
