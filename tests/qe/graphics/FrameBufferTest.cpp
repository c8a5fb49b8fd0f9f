/*
 * Checks how a graphics context makes, resizes and removes frame buffers. One test renders on the
 * headless context and judges by GL's completeness status and the pixels read back; the others use
 * the recording context and judge by the GL calls made. Textures are followed from the buffer
 * through their repositoryIndex to the context's own node, which holds the GL name.
 */
#include "GlTestSupport.h"

#include "qe/BitmapRepository.h"
#include "qe/EAGLView.h"
#include "qe/FrameBuffer.h"
#include "qe/Graphics.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::RecordingContext;

// The minification filter last set on a 2D texture, taken from the call's third argument. It gives
// -1 when none was set, which matches no GL filter.
double lastFilter(const Qe::GlRecorder& recorder)
{
    const Qe::GlCall* call = recorder.findLast("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER);
    return call ? (*call)[2] : -1.0;
}

TEST(FrameBuffer, ColourAndDepthBufferIsCompleteAndClears)
{
    QeTest::HeadlessContext headless(32, 32);
    ASSERT_NE(headless.context, nullptr);
    Qe::GraphicsContext& context = *headless.context;
    Qe::FrameBuffer* buffer = context.addFrameBuffer(Qe::FrameBufferConfig{64, 64, 0, 32, 89});
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Qe::gl.checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The depth render buffer's name lives in the depth texture's slot.
    EXPECT_NE(context.bitmapManager->nodes[buffer->depthTexture.repositoryIndex].name, 0u);
    EXPECT_NE(context.bitmapManager->nodes[buffer->colorTexture.repositoryIndex].name, 0u);

    Qe::Graphics graphics(context);
    context.setFrameBuffer(*buffer);
    graphics.lock();
    graphics.setClearColor(Qe::ColorRgba4u8::fromU32(0xFF204080u));
    graphics.clear(3);
    const auto pixels = QeTest::readPixels(0, 0, 64, 64);
    // The colour 0xFF204080 has red in its lowest byte: red 0x80, green 0x40, blue 0x20, alpha
    // 0xFF.
    const unsigned char expected[4] = {0x80, 0x40, 0x20, 0xFF};
    bool same = true;
    // Allows each byte to be off by one, for rounding between float and 8-bit colour.
    for (size_t i = 0; i < pixels.size(); ++i)
        same &= std::abs(pixels[i] - expected[i % 4]) <= 1;
    // The streamed part is evaluated only when the check fails, so a passing run writes no
    // picture.
    EXPECT_TRUE(same) << QeTest::saveFailedFrame("frame-buffer-clear", pixels, 64, 64);

    // Removing the bound buffer returns to the view's own.
    context.removeFrameBuffer(buffer);
    EXPECT_EQ(context.frameBuffer, nullptr);
    GLint bound = -1;
    Qe::gl.getIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), context.view->frameBuffer());
}

TEST(FrameBuffer, ResizeRemakesOnlyWhatIsThere)
{
    RecordingContext r;
    // The final -1 asks for no depth buffer, hence the render buffer counts of 0 below.
    Qe::FrameBuffer* buffer = r.context->addFrameBuffer(Qe::FrameBufferConfig{64, 32, 0, 32, -1});
    // Read before the resize, which gives the colour texture a new name.
    const GLuint oldTexture = r.context->bitmapManager->nodes[buffer->colorTexture.repositoryIndex].name;
    r.recorder.clear();
    buffer->resize(128, 16);
    EXPECT_EQ(r.recorder.countOf("glDeleteFramebuffers"), 1);
    EXPECT_EQ(r.recorder.countOf("glGenFramebuffers"), 1);
    EXPECT_NE(r.recorder.findLast("glDeleteTextures", 1, oldTexture), nullptr);
    EXPECT_EQ(r.recorder.countOf("glGenTextures"), 1);
    EXPECT_EQ(r.recorder.countOf("glGenRenderbuffers"), 0);
    EXPECT_EQ(r.recorder.countOf("glDeleteRenderbuffers"), 0);
    const Qe::GlCall* image = r.recorder.findLast("glTexImage2D");
    ASSERT_NE(image, nullptr);
    // Arguments 3 and 4 of glTexImage2D are the width and height.
    EXPECT_EQ((*image)[3], 128);
    EXPECT_EQ((*image)[4], 16);
    EXPECT_EQ(lastFilter(r.recorder), GL_NEAREST);
    EXPECT_EQ(buffer->width, 128);
    // Remaking the texture must not count the context a second time.
    EXPECT_EQ(buffer->colorTexture.contextCount, 1);
    r.context->removeFrameBuffer(buffer);
}

TEST(FrameBuffer, NoAttachmentsStillBound)
{
    RecordingContext r;
    Qe::FrameBuffer* buffer = r.context->addFrameBuffer(Qe::FrameBufferConfig{16, 16, 0, -1, -1});
    EXPECT_NE(r.recorder.findLast("glBindFramebuffer", GL_FRAMEBUFFER, buffer->name), nullptr);
    EXPECT_EQ(r.recorder.countOf("glFramebufferTexture2D"), 0);
    EXPECT_EQ(r.recorder.countOf("glFramebufferRenderbuffer"), 0);
    EXPECT_EQ(r.recorder.countOf("glGenTextures"), 0);
    // Kept in locals because the entries are looked up again after the buffer is removed.
    const int colour = buffer->colorTexture.repositoryIndex;
    const int depth = buffer->depthTexture.repositoryIndex;
    EXPECT_TRUE(Qe::bitmapRepository.hasTexture(colour));
    EXPECT_TRUE(Qe::bitmapRepository.hasTexture(depth));
    r.context->removeFrameBuffer(buffer);
    // Both texture entries go back to the repository.
    EXPECT_FALSE(Qe::bitmapRepository.hasTexture(colour));
    EXPECT_FALSE(Qe::bitmapRepository.hasTexture(depth));

    r.recorder.clear();
    r.context->removeFrameBuffer(nullptr);
    EXPECT_EQ(r.recorder.callCount(), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
