// The static mesh: byte orders, refused surfaces, draw calls with the
// culling-node walk on the recording GL table, shared uploads, copies,
// bounds and picking.
#include "ModelFixtures.h"
#include "qe/graphics/GlTestSupport.h"
#include "qe/Frustum.h"
#include "qe/Graphics.h"
#include "qe/Mesh.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Scene.h"
#include "qe/SimpleMeshSurfaceRepository.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using ModelTest::load;
using ModelTest::oneMesh;
using Qe::MultiStreamStaticMesh;
using QeModel::CullNode;
using QeModel::QemWriter;
using QeModel::StaticMesh;
using QeModel::Surface;

using ModelTest::ScriptedFrustum;

// Checks static meshes from written description to recorded GL calls: small models are built in
// memory, serialised, loaded back, and then drawn, picked or measured. The helpers below build
// surfaces with culling nodes, and the fixture loads, uploads and renders them on a recording
// context, returning the index counts and types of the draws. Visibility is scripted rather than
// computed, with a sphere's centre x as the key that selects its class. The material repository is
// shared between cases, so the fixture shuts it down after each one and the load and query cases
// do so themselves. Uploads must come before rendering, and the recorder is cleared between the
// two so that counts cover the draw alone.
CullNode node(float x, u32 first, u32 count, u32 second)
{
    CullNode n;
    // The centre x doubles as the node's key in the scripted frustum, so trees number their nodes
    // 0, 1, 2 and so on. Two nodes with the same x would get the same class.
    n.sphere[0] = x;
    n.sphere[3] = 0.5f;
    n.firstIndex = first;
    n.indexCount = count;
    // Zero marks a leaf: index 0 is the root, which can't be a child. An inner node names just its
    // second child, because the first follows directly after it.
    n.secondChild = second;
    return n;
}

// Four triangles over four vertices; index ranges of 3 each.
Surface fourTriangles(uint8_t indexFormat, std::vector<CullNode> nodes)
{
    Surface s = QemWriter::quad(0, 0, 1, 1, 0, indexFormat);
    // Replaces the quad's own indices but keeps its four vertices, so valid values are 0 to 3. The
    // twelve entries let a tree split the list at 3, 6 or 9 without cutting a triangle.
    s.indices = {0, 1, 2, 0, 2, 3, 0, 1, 3, 1, 2, 3};
    s.nodes = std::move(nodes);
    return s;
}

// The cast is unchecked: the model must have loaded, and its root must carry a static mesh. The
// result is borrowed and lives no longer than the model's own reference.
MultiStreamStaticMesh* meshOf(Qe::Fp::Model& model)
{
    return static_cast<MultiStreamStaticMesh*>(model.root->renderable.get());
}

// One entry per recorded draw, in matching order in both lists, so a test can compare how index
// ranges were merged as well as the index width used.
struct Draws {
    std::vector<int> counts;
    std::vector<GLenum> types;
};

Draws drawsOf(const Qe::GlRecorder& recorder)
{
    Draws d;
    for (const Qe::GlCall& c : recorder.callsTo("glDrawElements")) {
        // Arguments follow glDrawElements(mode, count, type, indices), so 1 is the count and 2 the
        // type.
        d.counts.push_back(static_cast<int>(c[1]));
        d.types.push_back(static_cast<GLenum>(c[2]));
    }
    return d;
}

class StaticMeshDraw : public ::testing::Test {
protected:
    // Materials outlive the model that loaded them unless the repository is emptied, and would
    // otherwise carry over into the next case.
    void TearDown() override { Qe::materialRepository.shutdown(); }

    // Loads, uploads and draws the mesh of `model` with the mesh sphere
    // (centre x 100) given class `meshClass`.
    Draws draw(const QeModel::Model& description, int meshClass, const std::map<int, int>& nodeClasses)
    {
        Qe::Fp::Model model;
        EXPECT_TRUE(load(QemWriter::write(description), model));
        // EXPECT_TRUE records a failed load but does not stop, so this check keeps the code below
        // from following a null root.
        if (!model.root)
            return {};
        model.upload(*r.context, false);
        Qe::Graphics graphics(*r.context);
        ScriptedFrustum frustum;
        frustum.classes = nodeClasses;
        // Set after the node classes are copied, so the mesh sphere's class wins over any entry at
        // 100. Class 0 means outside, 1 wholly inside and 3 partly inside; in the cases here, just
        // 3 leads to a walk of the nodes.
        frustum.classes[100] = meshClass;
        graphics.frustum = &frustum;
        // Drops the calls made by the upload, leaving those of the render.
        r.recorder.clear();
        meshOf(model)->render(graphics, Qe::Matrix_float::identity, Qe::RenderFlags{});
        Draws d = drawsOf(r.recorder);
        // The GL buffers are released while the context and the model both still exist.
        model.removeFrom(*r.context);
        return d;
    }

    // Built anew for each test. The named extension is what permits 32-bit index draws, which
    // several cases use for their second format.
    QeTest::RecordingContext r{"GL_OES_element_index_uint"};
};

StaticMesh meshWith(Surface s)
{
    StaticMesh m;
    // Centre 100 lies well away from the node keys 0 to 4, so the mesh and its nodes can be given
    // different classes.
    m.sphere[0] = 100;
    m.sphere[3] = 1;
    m.surfaces.push_back(std::move(s));
    return m;
}

// The walk gathers the index ranges of visible nodes and joins one to the previous when it starts
// where that one ended. Leaves 2 and 3 cover 0 to 3 and 3 to 6, giving one draw of 6. With leaf 3
// outside, 0 to 3 and 6 to 12 do not touch, giving draws of 3 and 6.
TEST_F(StaticMeshDraw, VisibleLeavesWithAdjacentRangesMergeAndAGapSplits)
{
    // Root 0 over all; node 1 inner (first child 2, second 3); node 4 the
    // root's second child.
    const std::vector<CullNode> tree = {node(0, 0, 12, 4), node(1, 0, 6, 3), node(2, 0, 3, 0), node(3, 3, 3, 0),
                                        node(4, 6, 6, 0)};
    struct Case {
        const char* name;
        std::map<int, int> classes;
        std::vector<int> counts;
    };
    // When inner node 1 is itself inside, its range of 6 is drawn without consulting its children,
    // so that case gives them no class.
    const Case cases[] = {
        {"siblings adjacent", {{1, 3}, {2, 1}, {3, 1}, {4, 0}}, {6}},
        {"gap between leaves", {{1, 3}, {2, 1}, {3, 0}, {4, 1}}, {3, 6}},
        {"inner node inside", {{1, 1}, {4, 0}}, {6}},
        {"all leaves adjacent", {{1, 3}, {2, 1}, {3, 1}, {4, 1}}, {12}},
        {"nothing visible", {{1, 0}, {4, 0}}, {}},
    };
    // Format 1 holds 16-bit indices and 2 holds 32-bit ones. Counts must agree between them, since
    // ranges are measured in indices and not in bytes.
    for (uint8_t format : {uint8_t(1), uint8_t(2)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == 2 ? " (32-bit)" : " (16-bit)"));
            const Draws d = draw(oneMesh(meshWith(fourTriangles(format, tree))), 3, c.classes);
            EXPECT_EQ(d.counts, c.counts);
            for (GLenum t : d.types)
                EXPECT_EQ(t, format == 2 ? GLenum(GL_UNSIGNED_INT) : GLenum(GL_UNSIGNED_SHORT));
        }
    }
}

// The mesh class alone settles the two plain outcomes: inside draws the full 12 indices and
// outside draws nothing, whatever the nodes say.
TEST_F(StaticMeshDraw, WholeSurfacesWhenInsideOrWithoutATreeAndNothingOutside)
{
    const std::vector<CullNode> tree = {node(0, 0, 12, 0), node(1, 0, 6, 0)};
    struct Case {
        const char* name;
        std::vector<CullNode> nodes;
        int meshClass;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"wholly visible mesh", tree, 1, {12}},
        {"partly visible, one node", {node(0, 0, 12, 0)}, 3, {12}},
        // Without nodes a partly visible surface is drawn whole rather than
        // walking a node that is not there.
        {"partly visible, no nodes", {}, 3, {12}},
        {"outside", tree, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Node 1 is scripted as outside in each case. A walk that wrongly ran for the wholly
        // visible mesh could lose its range, so the expected 12 also shows that the nodes were not
        // consulted.
        EXPECT_EQ(draw(oneMesh(meshWith(fourTriangles(1, c.nodes))), c.meshClass, {{1, 0}}).counts, c.counts);
    }
}

TEST_F(StaticMeshDraw, OneCallPerSurfaceAndPassInPassOrder)
{
    QeModel::Model description = oneMesh(meshWith(fourTriangles(1, {node(0, 0, 12, 0)})));
    // Gives the shared material two passes, so two surfaces yield 2 x 2 = 4 draws of 12 indices.
    description.materials[0] = ModelTest::scripted("two", 0, 2);
    description.meshes[0].surfaces.push_back(fourTriangles(2, {node(0, 0, 12, 0)}));
    // The call log is shared by the scripted materials and must be emptied before the draw, or
    // entries from earlier cases would precede the expected ones.
    ModelTest::calls.clear();
    const Draws d = draw(description, 1, {});
    EXPECT_EQ(d.counts, (std::vector<int>{12, 12, 12, 12}));
    // A surface finishes both passes, from begin to end, before the next surface starts. Passes
    // are not grouped across surfaces, even though the two share a material.
    const std::vector<std::string> expected = {"begin 0",        "pass 0", "render 0 0x10000", "endPass 0",
                                               "pass 1",         "render 1 0x10001",          "endPass 1",
                                               "end 2",          "begin 0", "pass 0",        "render 0 0x10000",
                                               "endPass 0",      "pass 1", "render 1 0x10001", "endPass 1",
                                               "end 2"};
    EXPECT_EQ(ModelTest::calls, expected);
}

TEST_F(StaticMeshDraw, ThirtyTwoBitIndicesNeedTheExtension)
{
    // A second context with an empty extension string replaces the fixture's own for this case.
    QeTest::RecordingContext plain("");
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(oneMesh(meshWith(fourTriangles(2, {node(0, 0, 12, 0)})))), model));
    model.upload(*plain.context, false);
    Qe::Graphics graphics(*plain.context);
    plain.recorder.clear();
    meshOf(model)->render(graphics, Qe::Matrix_float::identity, Qe::RenderFlags{});
    // Loading and uploading still succeed without the extension; it is the draw that is left out.
    EXPECT_EQ(plain.recorder.countOf("glDrawElements"), 0);
    model.removeFrom(*plain.context);
    Qe::materialRepository.shutdown();
}

TEST_F(StaticMeshDraw, CopiesShareBuffersAndRemovalDeletesThemAtTheLastUser)
{
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(oneMesh(meshWith(fourTriangles(1, {node(0, 0, 12, 0)})))), model));
    MultiStreamStaticMesh* mesh = meshOf(model);
    model.upload(*r.context, false);
    // One glGenBuffers call makes both buffer names, while each buffer needs its own glBufferData.
    EXPECT_EQ(r.recorder.countOf("glGenBuffers"), 1);
    EXPECT_EQ(r.recorder.countOf("glBufferData"), 2) << "index list and one stream";

    Qe::SharedPointer<Qe::Fp::Mesh> copy(mesh->clone(false, false));
    r.recorder.clear();
    copy->surface(0)->upload(*r.context, false);
    EXPECT_EQ(r.recorder.countOf("glGenBuffers"), 0);
    EXPECT_EQ(r.recorder.countOf("glBufferData"), 0);
    const int slot = mesh->surfaces[0].geometry->repositoryIndex;
    // Word 0 of the slot counts the uploads in this context. The copy's upload raised it from 1 to
    // 2 and created no buffers.
    EXPECT_EQ(r.context->meshSurfaceSlots[slot].words[0], 2u);

    copy->surface(0)->removeFrom(*r.context);
    // The count falls from 2 to 1 here, so the original can still draw. The next removal takes it
    // to 0 and deletes the buffers with a single call.
    EXPECT_EQ(r.recorder.countOf("glDeleteBuffers"), 0);
    model.removeFrom(*r.context);
    EXPECT_EQ(r.recorder.countOf("glDeleteBuffers"), 1);
    EXPECT_EQ(r.context->meshSurfaceSlots[slot].words[12], 0u);
    EXPECT_EQ(mesh->surfaces[0].geometry, static_cast<MultiStreamStaticMesh*>(copy.get())->surfaces[0].geometry);
    EXPECT_EQ(mesh->surfaces[0].material(), copy->surface(0)->material());
    // This count is separate from the upload count: mesh and copy each hold a reference to the
    // geometry, and leaving the context does not change that.
    EXPECT_EQ(mesh->surfaces[0].geometry->referenceCount, 2);
}

TEST_F(StaticMeshDraw, ASurfaceFreedWhileUploadedLeavesItsSlotEmptyForTheNextUser)
{
    const std::vector<u8> bytes = QemWriter::write(oneMesh(meshWith(fourTriangles(1, {node(0, 0, 12, 0)}))));
    // Declared outside the block so the slot number survives the first model, which is destroyed
    // without being removed from the context.
    int slot = -1;
    {
        Qe::Fp::Model first;
        ASSERT_TRUE(load(bytes, first));
        first.upload(*r.context, false);
        slot = meshOf(first)->surfaces[0].geometry->repositoryIndex;
        ASSERT_NE(r.context->meshSurfaceSlots[slot].words[12], 0u);
    }
    // A stale count would make the next surface in this slot look already uploaded, so it would
    // skip its upload and draw with the old buffers.
    EXPECT_EQ(r.context->meshSurfaceSlots[slot].words[0], 0u);
    EXPECT_EQ(r.context->meshSurfaceSlots[slot].words[12], 0u);

    Qe::Fp::Model second;
    ASSERT_TRUE(load(bytes, second));
    ASSERT_EQ(meshOf(second)->surfaces[0].geometry->repositoryIndex, slot) << "the freed slot is reused";
    r.recorder.clear();
    second.upload(*r.context, false);
    EXPECT_EQ(r.recorder.countOf("glGenBuffers"), 1) << "buffers of its own, not the freed user's";
    // Word 1 holds the vertex buffer's name. The draw must bind this very name, which ties the
    // rendering to the second model's own upload.
    const u32 vertices = r.context->meshSurfaceSlots[slot].words[1];
    Qe::Graphics graphics(*r.context);
    ScriptedFrustum frustum;  // everything inside
    graphics.frustum = &frustum;
    r.recorder.clear();
    meshOf(second)->render(graphics, Qe::Matrix_float::identity, Qe::RenderFlags{});
    EXPECT_NE(r.recorder.findLast("glBindBuffer", GL_ARRAY_BUFFER, vertices), nullptr);
    EXPECT_EQ(r.recorder.countOf("glDrawElements"), 1);
    second.removeFrom(*r.context);
}

// ---- byte order -----------------------------------------------------------------

TEST(StaticMeshLoad, BigEndianFloatsAndIndicesAreReversedOtherElementsAreNot)
{
    // Stride 32: Float3 position, UByte4N colour, Half2 texcoord, Float2 texcoord 1, pad.
    Surface s;
    // Format 2 makes each index four bytes, so a missed reversal would be plain to see: 2 would
    // read back as 0x02000000.
    s.indexFormat = 2;
    QeModel::VertexStream st;
    st.stride = 32;
    st.elements = {{0, QeModel::Position, 0, QeModel::Float3, 0},
                   {12, QeModel::Color, 0, QeModel::UByte4N, 0},
                   {16, QeModel::TexCoord, 0, 0x00B08045, 0},
                   {20, QeModel::TexCoord, 1, QeModel::Float2, 0}};
    for (int v = 0; v < 3; ++v) {
        st.f32(1.5f * v).f32(2.0f).f32(-3.0f);
        // The four bytes differ from one another, so reversing the colour as if it were one 32-bit
        // value would fail the comparison below. The half pair that follows serves the same
        // purpose.
        st.u8(0x11).u8(0x22).u8(0x33).u8(static_cast<uint8_t>(v));
        st.u8(0x3C).u8(0x00).u8(0x40).u8(0x01);
        st.f32(0.25f).f32(0.75f);
        st.u8(0).u8(0).u8(0).u8(0);
    }
    s.streams.push_back(st);
    s.indices = {2, 1, 0x0};
    // The same surface is written for both platforms and must load to identical memory, which a
    // reversal applied to too many or too few elements would break.
    for (uint8_t platform : {uint8_t(0), uint8_t(3)}) {
        SCOPED_TRACE(platform);
        s.platform = platform;
        Qe::Fp::Model model;
        ASSERT_TRUE(load(QemWriter::write(oneMesh(meshWith(s))), model));
        const auto& g = *meshOf(model)->surfaces[0].geometry;
        ASSERT_EQ(g.streams[0].data.count, static_cast<int>(st.data.size()));
        EXPECT_EQ(std::memcmp(g.streams[0].data.items, st.data.data(), st.data.size()), 0)
            << "the device sees the data as written";
        u32 indices[3];
        // Three indices of four bytes make 12. Copying them out avoids relying on the type or
        // alignment of the stored data.
        std::memcpy(indices, g.indexData.items, 12);
        EXPECT_EQ(indices[0], 2u);
        EXPECT_EQ(indices[1], 1u);
        Qe::materialRepository.shutdown();
    }
}

// Each case changes a description known to load in one respect, and the loader must refuse the
// result as a whole rather than drop the bad part.
TEST(StaticMeshLoad, MalformedSurfacesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(QeModel::Model&)> spoil;
    };
    // The cases capture this helper by reference, so it has to stay in scope while they run.
    const auto surface = [](QeModel::Model& m) -> Surface& { return m.meshes[0].surfaces[0]; };
    const Case cases[] = {
        {"three streams", [&](QeModel::Model& m) { surface(m).streams.resize(3, surface(m).streams[0]); }},
        {"element past the stride", [&](QeModel::Model& m) { surface(m).streams[0].elements[0].offset = 4; }},
        {"texture set 8",
         [&](QeModel::Model& m) {
             // Offset 0 and Float2 would fit the vertex, so the set number is the sole reason for
             // refusal.
             surface(m).streams[0].elements.push_back({0, QeModel::TexCoord, 8, QeModel::Float2, 0});
         }},
        {"material outside the table", [&](QeModel::Model& m) { surface(m).material = 5; }},
        {"empty material entry",
         [&](QeModel::Model& m) {
             // Inserting at the front moves the real entries up by one, so index 0 now names the
             // empty one.
             m.materials.insert(m.materials.begin(), QeModel::Material{});
         }},
        {"second child before its node", [&](QeModel::Model& m) { surface(m).nodes = {node(0, 0, 6, 0), node(1, 0, 6, 1)}; }},
        {"second child past the count", [&](QeModel::Model& m) { surface(m).nodes = {node(0, 0, 6, 7)}; }},
        {"index past the vertex count", [&](QeModel::Model& m) { surface(m).indices[4] = 4; }},
        {"range past the index count", [&](QeModel::Model& m) { surface(m).nodes = {node(0, 4, 6, 0)}; }},
        {"legacy joint weights", [&](QeModel::Model& m) { surface(m).streams[0].elements[0] = {0, 0, 0, 0, 7}; }},
        {"unknown platform", [&](QeModel::Model& m) { surface(m).platform = 11; }},
        {"mesh index outside the collection", [&](QeModel::Model& m) { m.root.mesh = 1; }},
        {"mesh node without meshes", [&](QeModel::Model& m) { m.meshes.clear(); }},
        // The draw goes by index ranges, and the picking, bounds and
        // skinning read positions as floats or halves from stream 0.
        {"index format 0", [&](QeModel::Model& m) { surface(m).indexFormat = 0; }},
        {"index format 3", [&](QeModel::Model& m) { surface(m).indexFormat = 3; }},
        {"position as Float2",
         [&](QeModel::Model& m) { surface(m).streams[0].elements[0].type = QeModel::Float2; }},
        {"position as UByte4N",
         [&](QeModel::Model& m) { surface(m).streams[0].elements[0].type = Qe::VertexElementType_UByte4N; }},
        {"stream 0 without a position",
         [&](QeModel::Model& m) { surface(m).streams[0].elements[0].usage = QeModel::Normal; }},
    };
    // The unspoiled description loads.
    {
        // Proves the starting description valid, so the refusals below come from the change made
        // and not from the fixture.
        Qe::Fp::Model model;
        EXPECT_TRUE(load(QemWriter::write(oneMesh(meshWith(QemWriter::quad(0, 0, 1, 1, 0, 1)))), model));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeModel::Model description = oneMesh(meshWith(QemWriter::quad(0, 0, 1, 1, 0, 1)));
        c.spoil(description);
        Qe::Fp::Model model;
        EXPECT_FALSE(load(QemWriter::write(description), model));
        // A refused load must leave the model empty, with no half-built spaces or root for a
        // caller to stumble on.
        EXPECT_EQ(model.spaces.count, 0);
        EXPECT_EQ(model.root, nullptr);
    }
    Qe::materialRepository.shutdown();
}

// Elements the draw cannot feed (a usage it does not know, joint data in a
// static surface, a type without a GL form) load and are left out of the
// draw: the surface draws with the rest.
TEST_F(StaticMeshDraw, ElementsTheDrawCannotFeedAreLeftOut)
{
    Surface s = fourTriangles(1, {node(0, 0, 12, 0)});
    // Six floats and four bytes: 6 x 4 + 4 = 28. Two of the added elements share offset 12, which
    // is allowed because elements may overlap within the stride.
    s.streams[0].stride = 28;
    s.streams[0].elements.push_back({12, 5, 0, QeModel::Float3, 0});
    s.streams[0].elements.push_back({12, QeModel::JointWeights, 0, QeModel::Float3, 0});
    s.streams[0].elements.push_back({24, QeModel::TexCoord, 0, Qe::VertexElementType_UByte4Reversed, 0});
    QeModel::VertexStream& st = s.streams[0];
    // The quad's bytes were laid out for its former stride, so the stream is rebuilt. Bits 0 and 1
    // of v give x and y, placing the corners at (0,0), (1,0), (0,1) and (1,1).
    st.data.clear();
    for (int v = 0; v < 4; ++v)
        st.f32(static_cast<float>(v & 1)).f32(static_cast<float>(v >> 1)).f32(0).f32(0).f32(0).f32(0).u8(0).u8(0).u8(0).u8(0);
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(oneMesh(meshWith(s))), model));
    model.upload(*r.context, false);
    Qe::Graphics graphics(*r.context);
    ScriptedFrustum frustum;
    graphics.frustum = &frustum;
    r.recorder.clear();
    meshOf(model)->render(graphics, Qe::Matrix_float::identity, Qe::RenderFlags{});
    EXPECT_EQ(r.recorder.countOf("glDrawElements"), 1);
    EXPECT_LE(r.recorder.countOf("glVertexAttribPointer"), 1) << "the position at most";
    model.removeFrom(*r.context);
}

TEST(StaticMeshLoad, ALegacyPositionElementLoads)
{
    Surface s = QemWriter::quad(0, 0, 2, 3, 0, 1);
    // The element leaves its type at zero and relies on the legacy code in the last field. Code 0
    // is read as a position, while code 7 is among the refused surfaces above.
    s.streams[0].elements[0] = {0, 0, 0, 0, 0};
    s.platform = 0;
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(oneMesh(meshWith(s))), model));
    Qe::Aabb_float box;
    // The box is worked out from the loaded positions, so a maximum of 2 by 3 shows that the
    // legacy element was understood and not merely accepted.
    meshOf(model)->calculateAabb(box);
    EXPECT_FLOAT_EQ(box.max.x, 2.0f);
    EXPECT_FLOAT_EQ(box.max.y, 3.0f);
    Qe::materialRepository.shutdown();
}

// ---- queries ----------------------------------------------------------------------

TEST(StaticMeshQueries, PickingTakesTheFirstOfEqualHitsAndAMissLeavesTheSurface)
{
    StaticMesh mesh = meshWith(QemWriter::quad(-1, -1, 1, 1, 0, 1));
    mesh.surfaces.push_back(QemWriter::quad(-1, -1, 1, 1, 0, 2));  // the same square again
    mesh.surfaces.push_back(QemWriter::quad(5, 5, 6, 6, 0, 1));
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(oneMesh(mesh)), model));
    MultiStreamStaticMesh* m = meshOf(model);

    const Qe::Fp::RenderableSurface* hit = nullptr;
    // The third argument is a direction with length, not an end point: z = 1 - 2t reaches the
    // square at t = 0.5. Surfaces 0 and 1 tie there, and the earlier one is kept.
    const float t = m->intersectSegmentMin(*model.root, {0, 0, 1}, {0, 0, -2}, hit);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_EQ(hit, m->surface(0));

    // Moved by the node: the segment through the origin now misses.
    static_cast<Qe::Fp::Transformable*>(model.root)->setTranslation({10, 0, 0});
    const Qe::Fp::RenderableSurface* untouched = m->surface(2);
    hit = untouched;
    // The square now spans x from 9 to 11. A miss returns 2, beyond the segment's range of 0 to 1,
    // and leaves the caller's surface pointer as it was.
    EXPECT_FLOAT_EQ(m->intersectSegmentMin(*model.root, {0, 0, 1}, {0, 0, -2}, hit), 2.0f);
    EXPECT_EQ(hit, untouched);
    // The third square has moved to x 15 to 16, and 1 - 4t = 0 gives t = 0.25.
    EXPECT_FLOAT_EQ(m->intersectSegmentMin(*model.root, {15.5f, 5.5f, 1}, {0, 0, -4}, hit), 0.25f);
    EXPECT_EQ(hit, m->surface(2));
    Qe::materialRepository.shutdown();
}

TEST(StaticMeshQueries, BoxesSlotsAndSurfacelessMeshes)
{
    Qe::Fp::Model model;
    StaticMesh mesh = meshWith(QemWriter::quad(-1, -2, 3, 4, 0, 1));
    ASSERT_TRUE(load(QemWriter::write(oneMesh(mesh)), model));
    Qe::Aabb_float box;
    meshOf(model)->calculateAabb(box);
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.max.y, 4.0f);

    Qe::Fp::Model empty;
    StaticMesh none;
    ASSERT_TRUE(load(QemWriter::write(oneMesh(none)), empty));
    // The box still holds the previous mesh's extent, so the call must reset it even with no
    // surfaces to visit.
    meshOf(empty)->calculateAabb(box);
    EXPECT_TRUE(box.isEmpty());
    // Declared after both models, so it is destroyed before the models it refers to.
    Qe::Fp::Scene scene;
    scene.add(empty);
    EXPECT_EQ(scene.renderables.count, 0) << "a mesh without surfaces never enters a render list";
    scene.add(model);
    EXPECT_EQ(scene.renderables.count, 1);
    Qe::materialRepository.shutdown();
}

// Slots are handed out by growth until one is released, and released slots are then reused last
// in, first out.
TEST(SurfaceRepository, ReleasedSlotsAreReusedFirst)
{
    Qe::SimpleMeshSurfaceRepository repository;
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(repository.add(&a), 0);
    EXPECT_EQ(repository.add(&b), 1);
    repository.release(0);
    EXPECT_EQ(repository.add(&c), 0);
    EXPECT_EQ(repository.add(&a), 2);
    repository.release(2);
    repository.release(1);
    EXPECT_EQ(repository.add(&b), 1) << "the last released slot first";
    // The same pointer may occupy two slots: c already holds slot 0 and now takes slot 2 as well.
    EXPECT_EQ(repository.add(&c), 2);
    // Six additions needed just three slots, because reuse does not raise the count.
    EXPECT_EQ(repository.nManagers, 3);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
