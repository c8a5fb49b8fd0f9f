// The SDL window back end, run under SDL's offscreen video driver (the
// test's environment sets it), so no display is needed.
#include "qe/EAGLView.h"
#include "qe/Gl.h"
#include "qe/GraphicsContext.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::unique_ptr<Qe::GraphicsContext> windowContext(Qe::Display& display)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    return std::unique_ptr<Qe::GraphicsContext>(Qe::GraphicsContext::create(display));
}

TEST(SdlView, OffscreenWindowOpensAContextThatDraws)
{
    Qe::Display display(Qe::DisplayConfig{48, 32, 1.0f, Qe::ViewBackend::window});
    auto context = windowContext(display);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->view, nullptr);
    EXPECT_EQ(context->view->frameBuffer(), 0u);  // the window's own
    EXPECT_EQ(context->view->pixelWidth(), 48);
    const char* version = reinterpret_cast<const char*>(Qe::gl.getString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES"), std::string::npos) << version;
    // The tables put surfaces a millimetre apart at a metre and more from
    // the camera; 16 bits of depth make them fight.
    GLint depthBits = 0;
    Qe::gl.getIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 24);

    context->setBackFrameBuffer();
    Qe::gl.clearColor(0.0f, 1.0f, 0.0f, 1.0f);
    Qe::gl.clear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    Qe::gl.readPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    context->swap();
}

TEST(SdlView, EventsBecomeTouches)
{
    Qe::Display display(Qe::DisplayConfig{200, 100, 1.0f, Qe::ViewBackend::window});
    auto context = windowContext(display);
    ASSERT_NE(context, nullptr);
    EAGLView& view = *context->view;

    SDL_Event event{};
    event.type = SDL_FINGERDOWN;
    event.tfinger.fingerId = 5;
    event.tfinger.x = 0.25f;
    event.tfinger.y = 0.5f;
    EXPECT_TRUE(view.handleEvent(&event));
    // The mouse is one more finger.
    SDL_Event mouse{};
    mouse.type = SDL_MOUSEBUTTONDOWN;
    mouse.button.button = SDL_BUTTON_LEFT;
    mouse.button.x = 150;
    mouse.button.y = 25;
    EXPECT_TRUE(view.handleEvent(&mouse));
    ASSERT_EQ(view.touches().count, 2);
    EXPECT_FLOAT_EQ(view.touches()[0].x, 0.25f);
    EXPECT_FLOAT_EQ(view.touches()[0].y, 0.5f);
    EXPECT_FLOAT_EQ(view.touches()[1].x, 0.75f);
    EXPECT_FLOAT_EQ(view.touches()[1].y, 0.25f);
    // SDL's mouse copy of a finger is not a second finger.
    mouse.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(view.handleEvent(&mouse));
    EXPECT_EQ(view.touches().count, 2);

    // Fingers whose end never comes go with the focus.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    focus.window.windowID = 0;
    for (Uint32 id = 0; id < 64 && view.touches().count; ++id) {
        focus.window.windowID = id;
        view.handleEvent(&focus);
    }
    EXPECT_EQ(view.touches().count, 0);
}

TEST(SdlView, NoDisplayMeansNoContext)
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Qe::Display display(Qe::DisplayConfig{48, 32, 1.0f, Qe::ViewBackend::window});
    EXPECT_EQ(windowContext(display), nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
