// The simple dynamic renderable on the recording GL table: layout offsets
// and limits, buffer sets per context, the drawn set, empty ranges, mapping
// failures, and counts raised after the first upload.
#include "ModelFixtures.h"
#include "qe/graphics/GlTestSupport.h"
#include "qe/Graphics.h"
#include "qe/Scene.h"
#include "qe/SimpleDynamicRenderable.h"
#include "qe/SimpleMeshSurfaceRepository.h"

#include <gtest/gtest.h>

#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::SimpleDynamicRenderable;

// Sets up a renderable with a text-like vertex layout, a material that reads it, and a recording
// context. Tests upload first, then fill a buffer set, then draw and inspect the recorded calls.
class DynamicRenderable : public ::testing::Test {
protected:
    DynamicRenderable()
    {
        material = new ModelTest::ScriptedMaterial;
        // Every attribute starts as -1, not used by the shader, so that only position and texture
        // coordinate 0 get a location. The draw test relies on this when it expects exactly two
        // attribute pointers.
        for (auto& a : material->parameters.attributes)
            a = -1;
        material->parameters.attributes[Qe::PassParameters_::Attribute_Pos] = 0;
        material->parameters.attributes[Qe::PassParameters_::Attribute_Tex0] = 1;
        r.setMaterial(*material);
        // The GUI text layout: position and one texture coordinate.
        r.addVertexElement(Qe::VertexElementType_Float3, Qe::VertexElementUsage_Position, 0);
        r.addVertexElement(Qe::VertexElementType_Float2, Qe::VertexElementUsage_TexCoord, 0);
        // The stride covers both elements: 12 bytes of Float3 and 8 bytes of Float2.
        r.addStream(20);
        // Selects 16-bit indices, matching the two bytes per index written in fill and the
        // GL_UNSIGNED_SHORT expected from draws.
        r.indexType = 1;
        // The counts must be in place before the first upload, which sizes the buffers of every
        // set from them.
        r.vertexCount = 4;
        r.indexCount = 6;
    }
    // Runs before the members are destroyed, while the context still exists. It undoes one upload,
    // so each test has to end with the renderable uploaded exactly once.
    ~DynamicRenderable() override { r.removeFrom(*gl.context); }

    // Writes a quad into the current set and draws it.
    void fill(int vertices, int indices)
    {
        // Set before locking, because the lock grows the current set's buffers to these counts;
        // locking first would leave the writes below longer than the buffer.
        r.vertexCount = vertices;
        r.indexCount = indices;
        // A lock can return null, and then both the write and the unlock are skipped: an unlock
        // belongs only to a lock that succeeded.
        if (void* v = r.lockVertexStream(*gl.context, 0)) {
            std::memset(v, 0x11, static_cast<size_t>(20 * vertices));
            r.unlockVertexStream(*gl.context, 0);
        }
        if (void* i = r.lockIndexStream(*gl.context)) {
            std::memset(i, 0, static_cast<size_t>(2 * indices));
            r.unlockIndexStream(*gl.context);
        }
        // One range from index 0 over all indices; its type 3 is drawn as GL_TRIANGLES.
        r.ranges[0] = {3, 0, indices};
        r.rangeCount = 1;
    }
    void draw()
    {
        Qe::Graphics graphics(*gl.context);
        float matrices[48] = {};
        r.render(graphics, &material->parameters, matrices, 0);
    }

    // Announces the extension that provides buffer mapping on OpenGL ES 2.0, which the stream
    // locks need.
    QeTest::RecordingContext gl{"GL_OES_mapbuffer"};
    Qe::SharedPointer<ModelTest::ScriptedMaterial> material;
    SimpleDynamicRenderable r;
};

TEST(SimpleDynamicRenderableLayout, OffsetsFollowTheFurthestElementAndLimitsAreChecked)
{
    SimpleDynamicRenderable r;
    EXPECT_EQ(r.addVertexElement(Qe::VertexElementType_Float3, Qe::VertexElementUsage_Position, 0), 0);
    // Each offset is the end of the element before it: 0 + 12 gives 12 here, and 12 + 8 gives 20
    // for the colour.
    EXPECT_EQ(r.addVertexElement(Qe::VertexElementType_Float2, Qe::VertexElementUsage_TexCoord, 0), 12);
    EXPECT_EQ(r.addVertexElement(Qe::VertexElementType_UByte4N, Qe::VertexElementUsage_Color, 0), 20);
    // Adds 13 elements to the three above and so reaches the limit of 16 exactly.
    for (int i = 3; i < 16; ++i)
        EXPECT_GE(r.addVertexElement(Qe::VertexElementType_Float2, Qe::VertexElementUsage_TexCoord, 1), 0);
    EXPECT_EQ(r.addVertexElement(Qe::VertexElementType_Float2, Qe::VertexElementUsage_TexCoord, 1), -1)
        << "a 17th element is refused";
    EXPECT_EQ(r.addStream(20), 0);
    EXPECT_EQ(r.addStream(8), 1);
    EXPECT_EQ(r.addStream(8), -1) << "a third stream is refused";
    EXPECT_EQ(r.renderable.get(), static_cast<Qe::Fp::Renderable*>(&r)) << "its own renderable";
}

TEST_F(DynamicRenderable, UploadsCreateBuffersOnceAndResetTheSet)
{
    r.upload(*gl.context, false);
    // Three sets with one vertex and one index buffer each make six.
    EXPECT_EQ(gl.recorder.countOf("glGenBuffers"), 6) << "a vertex and an index buffer per set";
    EXPECT_EQ(r.currentSet, 0);
    // Moved off 0 so that the reset by the next upload can be seen.
    r.currentSet = 2;
    gl.recorder.clear();
    r.upload(*gl.context, false);
    EXPECT_EQ(gl.recorder.countOf("glGenBuffers"), 0);
    EXPECT_EQ(r.currentSet, 0);
    // Uploads to a context are counted. There were two, so this removal only lowers the count and
    // the buffers go with the second.
    r.removeFrom(*gl.context);
    EXPECT_EQ(gl.recorder.countOf("glDeleteBuffers"), 0) << "deleted only by the last removal";
    r.removeFrom(*gl.context);
    EXPECT_EQ(gl.recorder.countOf("glDeleteBuffers"), 6);
    r.upload(*gl.context, false);  // for the fixture's removal
}

TEST_F(DynamicRenderable, EmptyRangesDrawNothingAndBindNoBuffer)
{
    r.upload(*gl.context, false);
    fill(4, 6);
    // Covers both kinds of empty draw: no range at all, and one range whose count is zero.
    for (int ranges : {0, 1}) {
        SCOPED_TRACE(ranges);
        r.rangeCount = ranges;
        r.ranges[0].count = 0;
        gl.recorder.clear();
        draw();
        EXPECT_EQ(gl.recorder.calls().count, 0);
    }
}

TEST_F(DynamicRenderable, DrawsTheCurrentOrThePreviousSet)
{
    r.upload(*gl.context, false);
    GLuint vertexBuffers[3];
    // Reads the vertex buffer's name out of the context's slot for each set, since the bound
    // buffer is what later shows which set was drawn.
    for (int set = 0; set < 3; ++set)
        vertexBuffers[set] = gl.context->meshSurfaceSlots[r.bufferSlots[set]].words[1];
    // fill writes only the current set, so each of the three is selected and filled in turn.
    for (int set = 0; set < 3; ++set) {
        r.currentSet = set;
        fill(4, 6);
    }
    struct Case {
        int current;
        bool previous;
        int drawn;
    };
    // The previous set is taken around the ring of three: before 0 comes 2, and before 2 comes 1.
    // Without the previous flag the current set itself is drawn.
    for (const Case& c : {Case{0, true, 2}, Case{0, false, 0}, Case{2, true, 1}}) {
        SCOPED_TRACE(c.current);
        r.currentSet = c.current;
        r.drawPrevious = c.previous;
        gl.recorder.clear();
        draw();
        const Qe::GlCall* bind = gl.recorder.findLast("glBindBuffer", GL_ARRAY_BUFFER, vertexBuffers[c.drawn]);
        EXPECT_NE(bind, nullptr);
        const auto draws = gl.recorder.callsTo("glDrawElements");
        ASSERT_EQ(draws.count, 1);
        EXPECT_EQ(draws[0][0], GL_TRIANGLES);
        EXPECT_EQ(draws[0][1], 6);
        EXPECT_EQ(draws[0][2], GL_UNSIGNED_SHORT);
    }
    // The recorder was cleared at the start of each case, so these are the pointers of the last
    // draw only.
    const auto pointers = gl.recorder.callsTo("glVertexAttribPointer");
    ASSERT_EQ(pointers.count, 2);
    EXPECT_EQ(pointers[1][0], 1) << "texture coordinate 0";
    EXPECT_EQ(pointers[1][1], 2);
    EXPECT_EQ(pointers[1][4], 20) << "the stream's stride";
}

TEST_F(DynamicRenderable, LargerCountsLaterGrowTheBuffersInsteadOfWritingPastThem)
{
    r.upload(*gl.context, false);
    fill(4, 6);
    // Forty quads where the first upload sized four vertices: the lock
    // grows this set's buffers (ASan would catch a write past them).
    fill(160, 240);
    // The second fill needs 160 x 20 = 3200 vertex bytes where the first upload made room for 4 x
    // 20 = 80.
    gl.recorder.clear();
    draw();
    auto draws = gl.recorder.callsTo("glDrawElements");
    ASSERT_EQ(draws.count, 1);
    EXPECT_EQ(draws[0][1], 240);

    // Another set still holds the first size: its draw is refused rather
    // than reading garbage past its buffers.
    r.currentSet = 1;
    gl.recorder.clear();
    draw();
    EXPECT_EQ(gl.recorder.countOf("glDrawElements"), 0);
    // A range past the index count is refused too.
    r.currentSet = 0;
    // Start 200 plus count 60 ends at 260, beyond the 240 indices.
    r.ranges[0] = {3, 200, 60};
    gl.recorder.clear();
    draw();
    EXPECT_EQ(gl.recorder.countOf("glDrawElements"), 0);
    // The first range is valid again, so it is the number of ranges that refuses the draw.
    r.rangeCount = 3;
    r.ranges[0] = {3, 0, 6};
    draw();
    EXPECT_EQ(gl.recorder.countOf("glDrawElements"), 0) << "more than two ranges";
}

TEST_F(DynamicRenderable, ARefusedMappingGivesNull)
{
    r.upload(*gl.context, false);
    gl.recorder.mapFails = true;
    EXPECT_EQ(r.lockVertexStream(*gl.context, 0), nullptr);
    EXPECT_EQ(r.lockIndexStream(*gl.context), nullptr);
    EXPECT_EQ(r.lockVertexStream(*gl.context, 1), nullptr) << "a stream that was never declared";
    gl.recorder.mapFails = false;
    // A refused mapping must not leave the stream locked: the same lock works once mapping does.
    EXPECT_NE(r.lockVertexStream(*gl.context, 0), nullptr);
    r.unlockVertexStream(*gl.context, 0);
}

TEST_F(DynamicRenderable, AScenesDrawsItAsItsOwnSurface)
{
    r.upload(*gl.context, false);
    fill(4, 6);
    Qe::Fp::Scene scene;
    // The qualified name picks the node's own function that takes a scene; removeFrom also exists
    // on this class for a context.
    r.Qe::Fp::Space::addTo(scene);
    ASSERT_EQ(scene.renderables.count, 1);
    Qe::Graphics graphics(*gl.context);
    gl.recorder.clear();
    scene.render(graphics, Qe::RenderFlags{});
    EXPECT_EQ(gl.recorder.countOf("glDrawElements"), 1);
    // Taken out while the scene is still alive, since the scene is local and is destroyed before
    // the fixture's renderable.
    r.Qe::Fp::Space::removeFrom(scene);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
