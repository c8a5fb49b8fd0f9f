/*
 * Drives Qe::Graphics on a recording context and checks the GL calls that come out, the state it
 * keeps and the matrices it derives. Graphics remembers its own viewport, culling request and
 * texture on top of the context's cache, so a repeated request can be dropped before the context
 * sees it. Some GL state is put off until lock(), which sets defaults the first time and applies
 * the stored viewport each time the tests call it. The vertex streamer is tested here as well,
 * without a context.
 */
#include "GlTestSupport.h"

#include "support/FatalTrap.h"

#include "qe/BitmapRepository.h"
#include "qe/Camera.h"
#include "qe/FrameBuffer.h"
#include "qe/Graphics.h"
#include "qe/Texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::RecordingContext;

// Looks at the latest glViewport only, so call it right after the step under test. The assertion
// leaves this helper, not the calling test, and keeps the null call from being read.
void expectViewport(const Qe::GlRecorder& recorder, int x, int y, int w, int h)
{
    const Qe::GlCall* call = recorder.findLast("glViewport");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ((*call)[0], x);
    EXPECT_EQ((*call)[1], y);
    EXPECT_EQ((*call)[2], w);
    EXPECT_EQ((*call)[3], h);
}

// GL counts y from the bottom edge while setViewport takes the distance from the top, so GL gets
// height - y - h. On the display, 480 high, that is 480 - 0 - 50 = 430 and then 480 - 400 - 80 =
// 0.
TEST(Graphics, ViewportIsMeasuredFromTheTopOfTheTarget)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    graphics.setViewport(0, 0, 100, 50);
    expectViewport(r.recorder, 0, 430, 100, 50);
    graphics.setViewport(10, 400, 20, 80);
    expectViewport(r.recorder, 10, 0, 20, 80);

    // With an offscreen frame buffer bound its height counts.
    Qe::FrameBuffer* buffer = r.context->addFrameBuffer(Qe::FrameBufferConfig{64, 32, 0, -1, -1});
    r.context->setFrameBuffer(*buffer);
    // The target is now 32 high: 32 - 0 - 8 = 24.
    graphics.setViewport(0, 0, 16, 8);
    expectViewport(r.recorder, 0, 24, 16, 8);
    r.context->setBackFrameBuffer();
    // The stored values are still the ones measured from the top, so the same viewport comes out
    // as 480 - 0 - 8 = 472. Storing the converted y of 24 would put it in the wrong place.
    graphics.lock();  // applies the stored viewport against the display again
    expectViewport(r.recorder, 0, 472, 16, 8);
    r.context->removeFrameBuffer(buffer);
}

TEST(Graphics, FirstLockSetsDefaultsOnce)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    EXPECT_EQ(graphics.viewport[2], 320);
    EXPECT_EQ(graphics.viewport[3], 480);
    graphics.lock();
    EXPECT_EQ(Qe::Graphics::m_activeGraphics, &graphics);
    EXPECT_EQ(graphics.shadingKind, 1);
    EXPECT_NE(r.recorder.findLast("glDepthFunc", GL_LEQUAL), nullptr);
    EXPECT_NE(r.recorder.findLast("glBlendFunc", GL_SRC_ALPHA, GL_ZERO), nullptr);
    r.recorder.clear();
    graphics.lock();
    ASSERT_EQ(r.recorder.callCount(), 1);  // only the viewport
    EXPECT_STREQ(r.recorder.calls()[0].name, "glViewport");
}

// A negative scale on one axis reverses the winding of the triangles on screen, so the face to
// cull has to be swapped for the same side of a surface to stay visible.
TEST(Graphics, MirroringModelMatrixSwapsTheCulledFace)
{
    struct Case {
        float scaleX;
        Qe::FaceCulling requested;
        GLenum culled;
    };
    const Case cases[] = {
        {1.0f, Qe::FaceCullingBack, GL_BACK},
        {-1.0f, Qe::FaceCullingBack, GL_FRONT},
        {-1.0f, Qe::FaceCullingFront, GL_BACK},
    };
    for (const Case& c : cases) {
        RecordingContext r;
        Qe::Graphics graphics(*r.context);
        // The request comes before the matrix, so setModelMatrix itself has to work out the culled
        // face again.
        graphics.setFaceCulling(c.requested);
        Qe::Matrix_float scaled = Qe::Matrix_float::identity;
        scaled.m[0] = c.scaleX;
        graphics.setModelMatrix(scaled);
        EXPECT_TRUE(r.context->cullEnabled);
        EXPECT_EQ(r.context->cullFace, c.culled) << c.scaleX << " " << c.requested;
        EXPECT_TRUE(graphics.changed & 1);
    }
    // Culling none stays none under a mirror.
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    Qe::Matrix_float mirror = Qe::Matrix_float::identity;
    // Element 5 scales y, a mirror on another axis than in the cases above. No culling was asked
    // for, so there is no face to swap.
    mirror.m[5] = -1.0f;
    graphics.setModelMatrix(mirror);
    EXPECT_FALSE(r.context->cullEnabled);
}

// Graphics compares with its own last request, not with the context. The context is at none here,
// so a request passed on would have produced a glEnable.
TEST(Graphics, SameFaceCullingMakesNoContextCall)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    graphics.setFaceCulling(Qe::FaceCullingBack);
    r.context->setFaceCulling_(Qe::FaceCullingNone);  // someone else turned it off
    r.recorder.clear();
    graphics.setFaceCulling(Qe::FaceCullingBack);
    EXPECT_EQ(r.recorder.callCount(), 0);
}

// glClear obeys the depth mask, and with writing off a depth clear would do nothing. The mask is
// therefore opened around the clear and closed again, in that order.
TEST(Graphics, DepthClearLendsTheDepthMaskOnlyWhenItIsOff)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    graphics.clear(2);
    const auto& calls = r.recorder.calls();
    ASSERT_EQ(calls.count, 3);
    EXPECT_STREQ(calls[0].name, "glDepthMask");
    EXPECT_EQ(calls[0][0], GL_TRUE);
    EXPECT_STREQ(calls[1].name, "glClear");
    EXPECT_EQ(calls[1][0], GL_DEPTH_BUFFER_BIT);
    EXPECT_STREQ(calls[2].name, "glDepthMask");
    EXPECT_EQ(calls[2][0], GL_FALSE);
    // The cached flag has to agree with GL after the loan, or a later setDepthWrite could be
    // skipped wrongly.
    EXPECT_FALSE(r.context->depthWrite);

    r.context->setDepthWrite(true);
    r.recorder.clear();
    graphics.clear(7);
    ASSERT_EQ(r.recorder.callCount(), 1);
    EXPECT_EQ(r.recorder.calls()[0][0], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// In 0xFF336600 the lowest byte 00 is red, then 66 green, 33 blue and FF alpha, each divided by
// 255.
TEST(Graphics, ClearColourChannelsFromTheLowByteUp)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    graphics.setClearColor(Qe::ColorRgba4u8::fromU32(0xFF336600u));
    const Qe::GlCall* call = r.recorder.findLast("glClearColor");
    ASSERT_NE(call, nullptr);
    EXPECT_FLOAT_EQ((*call)[0], 0.0f);
    EXPECT_FLOAT_EQ((*call)[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ((*call)[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ((*call)[3], 1.0f);
}

TEST(Graphics, SameTextureIsBoundOnce)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    Qe::PlaneTexture texture;
    texture.addReference();
    Qe::bitmapRepository.add(texture, true);
    // The GL name is planted by hand, so the bind can be recognised by 77 with no texture made in
    // GL.
    r.context->bitmapManager->nodes[texture.repositoryIndex].name = 77;

    graphics.setTexture(&texture);
    graphics.setTexture(&texture);
    EXPECT_EQ(r.recorder.countOf("glBindTexture"), 1);
    EXPECT_NE(r.recorder.findLast("glBindTexture", GL_TEXTURE_2D, 77), nullptr);
    graphics.setTexture(nullptr);  // forgets, binds nothing
    EXPECT_EQ(r.recorder.countOf("glBindTexture"), 1);
    EXPECT_EQ(graphics.texture, nullptr);

    // The repository is global and outlives this local texture, so the entry is taken out again.
    // The made-up name is cleared first because GL never issued it.
    r.context->bitmapManager->nodes[texture.repositoryIndex].name = 0;
    Qe::bitmapRepository.remove(texture);
    texture.releaseReference();
}

TEST(Graphics, CameraGivesViewAndProjection)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    Qe::Fp::PerspectiveCamera camera;
    camera.perspectiveFrustum.set(1.2f, 1.5f, 0.5f, 50.0f);
    camera.setTranslation(Qe::Tuple3_float{1, 2, 3});

    graphics.setCamera(camera);
    // setCamera brings the camera's world and view matrices up to date, which clears both dirty
    // flags.
    EXPECT_EQ(camera.dirtyFlags() & (Qe::Fp::Camera::WorldMatrixDirty | Qe::Fp::Camera::ViewMatrixDirty), 0u);
    // The view is the inverse of the camera's placement, so the translation (1, 2, 3) appears
    // negated, while cameraMatrix keeps it as it is.
    EXPECT_FLOAT_EQ(graphics.view.m[12], -1.0f);
    EXPECT_FLOAT_EQ(graphics.view.m[13], -2.0f);
    EXPECT_FLOAT_EQ(graphics.view.m[14], -3.0f);
    EXPECT_FLOAT_EQ(graphics.cameraMatrix.m[14], 3.0f);
    Qe::Matrix_float expected;
    expected.loadPerspective_openGl(1.2f, 1.5f, 0.5f, 50.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(graphics.projection.m[i], expected.m[i]) << i;
    // The pointer goes to the camera's own frustum, so the camera has to live as long as Graphics
    // uses it.
    EXPECT_EQ(graphics.frustum, &camera.frustum());
    // The model-view carries a point by the model first, then the view.
    Qe::Matrix_float model = Qe::Matrix_float::identity;
    model.setTranslation(Qe::Tuple3_float{0, 0, -10});
    graphics.setModelMatrix(model);
    // The origin moves to (0, 0, -10) by the model and to (-1, -2, -13) by the view.
    const Qe::Point3_float p = graphics.modelView.transformPoint(Qe::Tuple3_float{0, 0, 0});
    EXPECT_FLOAT_EQ(p.x, -1.0f);
    EXPECT_FLOAT_EQ(p.z, -13.0f);

    // A clean cached view is used as it is.
    camera.viewMatrix.m[12] = 99.0f;
    // No dirty flag is set, so the planted 99 must survive; a view computed afresh would give -1
    // again.
    graphics.setCamera(camera);
    EXPECT_FLOAT_EQ(graphics.view.m[12], 99.0f);
}

TEST(Graphics, StreamerLaysOutTheVertexInOrder)
{
    Qe::SimpleGraphicsStreamer streamer;
    // The offsets show the sizes: 12 bytes each for position and normal, 4 for the colour and 8
    // for the texture coordinate, 36 in all.
    streamer.begin(true, 0x100 | 0x20 | 0x10 | 0x1);
    const auto offset = [&](const void* p) { return static_cast<const unsigned char*>(p) - streamer.vertex; };
    EXPECT_EQ(offset(streamer.position), 0);
    EXPECT_EQ(offset(streamer.normal), 12);
    EXPECT_EQ(offset(streamer.color), 24);
    EXPECT_EQ(offset(streamer.texCoord), 28);
    EXPECT_EQ(streamer.vertexSize, 36);
    // A second begin starts the layout over. Without a position its pointer is null, and the
    // texture coordinate moves up to offset 0.
    streamer.begin(false, 0x2);
    EXPECT_EQ(streamer.position, nullptr);
    EXPECT_EQ(offset(streamer.texCoord), 0);
    EXPECT_EQ(streamer.vertexSize, 8);
}

TEST(Graphics, ImmediateModeIsFatal)
{
    RecordingContext r;
    Qe::Graphics graphics(*r.context);
    EXPECT_FATAL(graphics.position_float(0, 0, 0));
    EXPECT_FATAL(graphics.normal_float(0, 0, 1));
    EXPECT_FATAL(graphics.texCoord0_float(0, 0));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
