#include "qe/EAGLView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::unique_ptr<EAGLView> headlessView(int width, int height, float scale)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    return std::unique_ptr<EAGLView>(EAGLView::initWithFrame(width, height, scale, Qe::ViewBackend::headless));
}

Qe::TouchEvent touch(u64 finger, Qe::TouchPhase phase, float x = 0, float y = 0)
{
    return Qe::TouchEvent{finger, phase, x, y};
}

TEST(EAGLView, HeadlessSurfaceHasThePixelsOfItsScale)
{
    auto view = headlessView(320, 480, 2.0f);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pixelWidth(), 640);
    EXPECT_EQ(view->pixelHeight(), 960);
    EXPECT_EQ(view->surfaceWidth(), 320.0);
    EXPECT_NE(view->frameBuffer(), 0u);
    EXPECT_EQ(eaglTouches, &view->touches());
    view->setBackFrameBuffer();
    EXPECT_EQ(Qe::gl.checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // As deep as the window's: Mesa has 24-bit depth buffers.
    GLint depthBits = 0;
    Qe::gl.getIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 24);
    view.reset();
    EXPECT_EQ(eaglTouches, nullptr);
}

TEST(EAGLView, TouchesKeepTheirIdsAndOrder)
{
    auto view = headlessView(320, 480, 2.0f);
    ASSERT_NE(view, nullptr);
    const s32 firstId = globalTouchId;
    const Qe::TouchEvent down[] = {touch(7, Qe::TouchPhase::began, 80, 360),
                                   touch(9, Qe::TouchPhase::began, 160, 240)};
    view->touchesBegan(down, 2);
    const auto& list = view->touches();
    ASSERT_EQ(list.count, 2);
    // Points times scale over pixels: [0, 1] of the surface.
    EXPECT_FLOAT_EQ(list[0].x, 0.25f);
    EXPECT_FLOAT_EQ(list[0].y, 0.75f);
    EXPECT_FLOAT_EQ(list[1].x, 0.5f);
    EXPECT_FLOAT_EQ(list[1].y, 0.5f);
    EXPECT_EQ(list[0].id, firstId);
    EXPECT_EQ(list[1].id, firstId + 1);

    // Unknown fingers moving or ending change nothing; a stationary one neither.
    const Qe::TouchEvent strangers[] = {touch(8, Qe::TouchPhase::moved, 1, 1), touch(8, Qe::TouchPhase::ended),
                                        touch(8, Qe::TouchPhase::cancelled),
                                        touch(7, Qe::TouchPhase::stationary, 3, 3)};
    view->touchesMoved(strangers, 4);
    ASSERT_EQ(list.count, 2);
    EXPECT_FLOAT_EQ(list[0].x, 0.25f);

    const Qe::TouchEvent lift = touch(7, Qe::TouchPhase::ended);
    view->touchesEnded(&lift, 1);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list[0].id, firstId + 1);
    const Qe::TouchEvent move = touch(9, Qe::TouchPhase::moved, 32, 48);
    view->touchesMoved(&move, 1);
    EXPECT_FLOAT_EQ(list[0].x, 0.1f);
    EXPECT_FLOAT_EQ(list[0].y, 0.1f);

    const Qe::TouchEvent again = touch(7, Qe::TouchPhase::began, 0, 0);
    view->touchesBegan(&again, 1);
    EXPECT_EQ(list[1].id, firstId + 2);  // a new finger, a new id
    view->dropAllTouches();              // the window lost the focus
    EXPECT_EQ(list.count, 0);
}

TEST(EAGLView, SurfaceIsRebuiltOnlyForWholePointChanges)
{
    auto view = headlessView(100, 60, 1.0f);
    ASSERT_NE(view, nullptr);
    view->setAutoresizesEAGLSurface(true);
    const GLuint before = view->frameBuffer();
    view->setBounds(100.3, 59.8);  // rounds to the same size
    EXPECT_EQ(view->frameBuffer(), before);
    EXPECT_EQ(view->pixelWidth(), 100);
    // View points map onto the whole-point surface.
    double x = 50.15;
    double y = 29.9;
    double w = 100.3;
    double h = 59.8;
    view->convertRectFromViewToSurface(x, y, w, h);
    EXPECT_DOUBLE_EQ(x, 50.0);
    EXPECT_DOUBLE_EQ(y, 30.0);
    EXPECT_DOUBLE_EQ(w, 100.0);
    EXPECT_DOUBLE_EQ(h, 60.0);
    view->setBounds(120, 60);
    EXPECT_EQ(view->pixelWidth(), 120);
    EXPECT_EQ(view->surfaceWidth(), 120.0);
    view->setBackFrameBuffer();
    EXPECT_EQ(Qe::gl.checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Without automatic resizing the surface keeps its size.
    view->setAutoResizesSurface(false);
    view->setBounds(50, 50);
    EXPECT_EQ(view->pixelWidth(), 120);
}

TEST(EAGLView, AccelerometerSampleIsPublishedAsDelivered)
{
    auto view = headlessView(32, 32, 1.0f);
    ASSERT_NE(view, nullptr);
    view->accelerometerDidAccelerate(0.1f, -0.98f, 0.05f);
    EXPECT_FLOAT_EQ(eaglAcceleration[0], 0.1f);
    EXPECT_FLOAT_EQ(eaglAcceleration[1], -0.98f);
    EXPECT_FLOAT_EQ(eaglAcceleration[2], 0.05f);
}

TEST(EAGLView, SizeWithoutPixelsMakesNoView)
{
    EXPECT_EQ(headlessView(0, 480, 1.0f), nullptr);
    EXPECT_EQ(headlessView(320, 480, 0.0f), nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
