/*
 * Runs Qe::GraphicsContext against a recorder of GL calls and checks both the calls it makes and
 * the state it caches. A RecordingContext pairs a context with its recorder and starts with a call
 * count of zero, so a test counts just what it triggers itself. The setters are judged by what
 * they leave out: a value equal to the cached one must not reach GL. The last test also changes
 * the global mesh surface registry, from which a context takes its number of slots.
 */
#include "GlTestSupport.h"

#include "qe/GraphicsContext.h"
#include "qe/SimpleMeshSurfaceRepository.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::RecordingContext;
using GlCall = Qe::GlCall;

// Names count only as whole tokens between spaces. GL_OES_mapbufferX starts with the wanted name
// and XGL_OES_mapbuffer ends with it, so a plain substring search would wrongly turn hasMapBuffer
// on. Order, a double space and a trailing space make no difference.
TEST(GraphicsContext, ExtensionsAreWholeTokens)
{
    struct Case {
        const char* extensions;
        bool mapBuffer;
        bool anisotropic;
    };
    const Case cases[] = {
        {"GL_OES_mapbufferX GL_EXT_texture_filter_anisotropic", false, true},
        {"GL_OES_mapbuffer", true, false},
        {"GL_EXT_texture_filter_anisotropic  GL_OES_mapbuffer ", true, true},
        {"XGL_OES_mapbuffer GL_EXT_texture_filter_anisotropicY", false, false},
        {"", false, false},
        {nullptr, false, false},  // no extension string at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions ? c.extensions : "(none)");
        RecordingContext r(c.extensions);
        EXPECT_EQ(r.context->hasMapBuffer, c.mapBuffer);
        EXPECT_EQ(r.context->hasAnisotropicFiltering, c.anisotropic);
        // The stream buffer stands in for mapped buffers only.
        if (c.mapBuffer) {
            EXPECT_EQ(r.context->streamBuffer, nullptr);
        } else {
            ASSERT_NE(r.context->streamBuffer, nullptr);
            EXPECT_EQ(r.context->streamBufferSize, 0x100000);
            EXPECT_EQ(r.context->streamPosition, 0);
        }
    }
}

TEST(GraphicsContext, QuadIndexBufferHoldsTwoTrianglesPerQuad)
{
    // The recorder has to exist before the context, because the upload under test happens in the
    // constructor. It also outlives the context, as locals are destroyed in reverse order.
    Qe::GlRecorder recorder;
    Qe::Display display(Qe::DisplayConfig{320, 480});
    Qe::GraphicsContext context(display, nullptr);

    // 16384 quads of 6 two-byte indices make 196608 bytes. This is asserted, not just expected,
    // because the memcpy below reads that many.
    ASSERT_EQ(recorder.lastBufferData.count, 16384 * 6 * 2);
    const GlCall* data = recorder.findLast("glBufferData", GL_ELEMENT_ARRAY_BUFFER);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((*data)[3], GL_STATIC_DRAW);
    u16 indices[16384 * 6];
    std::memcpy(indices, recorder.lastBufferData.items, sizeof indices);
    // Quad q uses the vertices 4q to 4q + 3, and its triangles run along the shared edge 1-2 in
    // opposite directions, so both have the same winding. For q = 16383 the first vertex is 65532
    // and the last 65535, the largest value a u16 holds; one more quad would wrap around.
    const u16 first[6] = {0, 1, 2, 3, 2, 1};
    const u16 last[6] = {65532, 65533, 65534, 65535, 65534, 65533};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(indices[i], first[i]);
        EXPECT_EQ(indices[16383 * 6 + i], last[i]);
    }
    // Bound only while it is filled.
    const GlCall* unbind = recorder.findLast("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER);
    ASSERT_NE(unbind, nullptr);
    EXPECT_EQ((*unbind)[1], 0);
    EXPECT_NE(context.quadIndexBuffer, 0u);
}

TEST(GraphicsContext, FaceCullingCallsGlOnlyOnChange)
{
    RecordingContext r;
    Qe::GraphicsContext& c = *r.context;
    c.setFaceCulling_(Qe::FaceCullingBack);
    EXPECT_EQ(r.recorder.callCount(), 1);  // enable; GL_BACK is already the face
    c.setFaceCulling_(Qe::FaceCullingBack);
    EXPECT_EQ(r.recorder.callCount(), 1);

    // Culling is already on, so the change of face costs a single call.
    c.setFaceCulling_(Qe::FaceCullingFront);
    ASSERT_EQ(r.recorder.callCount(), 2);
    EXPECT_STREQ(r.recorder.calls().last().name, "glCullFace");
    EXPECT_EQ(r.recorder.calls().last()[0], GL_FRONT);

    c.setFaceCulling_(7);  // not a mode: nothing changes
    c.setFaceCulling_(Qe::FaceCullingNone);
    c.setFaceCulling_(Qe::FaceCullingNone);
    ASSERT_EQ(r.recorder.callCount(), 3);
    EXPECT_STREQ(r.recorder.calls().last().name, "glDisable");
    EXPECT_FALSE(c.cullEnabled);
    // glDisable leaves the GL face as it was, so the cached face must stay at front too.
    EXPECT_EQ(c.cullFace, static_cast<GLenum>(GL_FRONT));
}

TEST(GraphicsContext, AttributeMaskDisablesFirstThenEnables)
{
    RecordingContext r;
    Qe::GraphicsContext& c = *r.context;
    c.setVertexAttribArrayEnable(0b1011);
    r.recorder.clear();

    c.setVertexAttribArrayEnable(0b1011);
    EXPECT_EQ(r.recorder.callCount(), 0);

    // The old mask 1011 and the new one 0110 differ in bits 0, 2 and 3: 0 and 3 go off, 2 comes
    // on, and attribute 1, set in both, gets no call.
    c.setVertexAttribArrayEnable(0b0110 | 0x10000);  // bits above 15 are not attributes
    const auto& calls = r.recorder.calls();
    ASSERT_EQ(calls.count, 3);
    EXPECT_STREQ(calls[0].name, "glDisableVertexAttribArray");
    EXPECT_EQ(calls[0][0], 0);
    EXPECT_STREQ(calls[1].name, "glDisableVertexAttribArray");
    EXPECT_EQ(calls[1][0], 3);
    EXPECT_STREQ(calls[2].name, "glEnableVertexAttribArray");
    EXPECT_EQ(calls[2][0], 2);
    EXPECT_EQ(c.enabledAttributes, 0b0110u);
}

TEST(GraphicsContext, SyncReappliesEveryCachedState)
{
    RecordingContext r;
    Qe::GraphicsContext& c = *r.context;
    // The fields are written directly, past the setters, so the cache now differs from what GL was
    // told and only the sync can bring the two together.
    c.cullEnabled = true;
    c.cullFace = GL_FRONT;
    c.depthTest = true;
    c.depthWrite = true;
    c.blendEnabled = true;
    // The source factor sits in the upper 16 bits and the destination factor in the lower 16.
    c.blendFunc = (GL_SRC_ALPHA << 16) | GL_ONE_MINUS_SRC_ALPHA;
    c.enabledAttributes = 0x8001;
    c.currentProgram = 12;
    c.auxiliaryFlag = true;
    c.syncCachedStates();

    EXPECT_NE(r.recorder.findLast("glEnable", GL_CULL_FACE), nullptr);
    EXPECT_NE(r.recorder.findLast("glCullFace", GL_FRONT), nullptr);
    EXPECT_NE(r.recorder.findLast("glEnable", GL_DEPTH_TEST), nullptr);
    EXPECT_NE(r.recorder.findLast("glDepthMask", GL_TRUE), nullptr);
    EXPECT_NE(r.recorder.findLast("glEnable", GL_BLEND), nullptr);
    EXPECT_NE(r.recorder.findLast("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), nullptr);
    EXPECT_EQ(r.recorder.countOf("glEnableVertexAttribArray"), 2);
    EXPECT_EQ(r.recorder.countOf("glDisableVertexAttribArray"), 14);
    // The six are enable and face for culling, enable and mask for depth, enable and factors for
    // blending; the 16 are one call for each attribute, on or off. That leaves no room for a
    // glUseProgram.
    EXPECT_EQ(r.recorder.callCount(), 6 + 16);  // nothing for the auxiliary flag
    // The program is forgotten, not bound again, so the next useProgram(12) can't be skipped as
    // unchanged.
    EXPECT_EQ(c.currentProgram, 0u);
    EXPECT_TRUE(c.auxiliaryFlag);
}

TEST(GraphicsContext, CachedSettersSkipUnchangedStates)
{
    RecordingContext r;
    Qe::GraphicsContext& c = *r.context;
    // The second round repeats the values of the first, so five calls in total means one for each
    // setter.
    for (int i = 0; i < 2; ++i) {
        c.setDepthTest(true);
        c.setDepthWrite(true);
        c.setBlendEnabled(true);
        c.setBlendFunc(GL_SRC_ALPHA, GL_ONE);
        c.useProgram(5);
    }
    EXPECT_EQ(r.recorder.callCount(), 5);
    c.setBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(c.blendFunc, 0x10000u);
    c.unbind();
    EXPECT_EQ(c.currentProgram, 0u);
    EXPECT_NE(r.recorder.findLast("glUseProgram", 0), nullptr);
}

TEST(GraphicsContext, MeshSurfaceSlotsGrowAndKeepTheirRecords)
{
    // The registry is global: its count goes back as found (also after a
    // failed assertion), or a surface an earlier test registered would find
    // no slot on its next context.
    struct Restore {
        s32 registered = Qe::simpleMeshSurfaceRepository.nManagers;
        ~Restore() { Qe::simpleMeshSurfaceRepository.nManagers = registered; }
    } restore;
    // At least two slots are needed, as slot 1 carries the marker. The count is set before the
    // context is built, since the constructor sizes the slots from it.
    const int first = std::max(restore.registered, 2);
    Qe::simpleMeshSurfaceRepository.nManagers = first;
    RecordingContext r;
    Qe::GraphicsContext& c = *r.context;
    ASSERT_EQ(c.meshSurfaceSlots.count, first);
    c.meshSurfaceSlots[1].words[0] = 42;
    // Stands for three more surfaces registered while the context lives. Growing must carry the
    // marker 42 over and hand out the new slots zeroed.
    Qe::simpleMeshSurfaceRepository.nManagers = first + 3;
    c.updateManagers();
    ASSERT_EQ(c.meshSurfaceSlots.count, first + 3);
    EXPECT_EQ(c.meshSurfaceSlots[1].words[0], 42u);
    for (u32 word : c.meshSurfaceSlots[first + 2].words)
        EXPECT_EQ(word, 0u);
    // Every context is reachable from the registry while it lives.
    bool listed = false;
    for (Qe::GraphicsContext* each : Qe::simpleMeshSurfaceRepository.contexts)
        listed |= each == &c;
    EXPECT_TRUE(listed);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
