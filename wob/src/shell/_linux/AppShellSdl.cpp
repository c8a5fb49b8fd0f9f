// The SDL side of the application delegate: video drivers, vsync, game
// controllers, the window's events and the scripted keys.
#include "shell/AppShell.h"

#include "qe/EAGLView.h"
#include "qe/Gamepad.h"
#include "qe/GraphicsContext.h"
#include "shell/DisplayManager.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/_linux/InputStandIn.h"
#include "shell/_linux/TextInputSink.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace {

void writePad() { inputStandIn.writeAll(); }

} // namespace

void AppShell::prepareVideo_() {
    if (m_Headless) {
        // An SDL window on the offscreen driver: GLES2 through EGL on
        // llvmpipe, no display, no sound card.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
    } else {
        setenv("SDL_VIDEO_X11_FORCE_EGL", "1", 0);
        // Only the display servers the environment names: when none of them
        // answers, SDL would otherwise fall back to a driver that shows
        // nothing, and the game would run unseen until killed. A driver the
        // caller chose is kept.
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool x11 = display && *display, onWayland = wayland && *wayland;
        setenv("SDL_VIDEODRIVER", x11 && onWayland ? "wayland,x11" : onWayland ? "wayland" : "x11", 0);
    }
}

namespace {

// The game's window: its title, and a size that fits the display's usable
// area (panels and the window's own frame left out) with the surface's
// shape kept; the player may resize it, the cameras follow the viewport.
void fitWindow(SDL_Window* window) {
    SDL_SetWindowTitle(window, AppShell::WindowTitle);
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const int room[2] = {usable.w - left - right, usable.h - top - bottom};
    if (width <= 0 || height <= 0 || room[0] <= 0 || room[1] <= 0) return;
    if (width <= room[0] && height <= room[1]) return;
    const double scale = std::min(static_cast<double>(room[0]) / width, static_cast<double>(room[1]) / height);
    const int w = std::max(1, static_cast<int>(width * scale)), h = std::max(1, static_cast<int>(height * scale));
    SDL_SetWindowSize(window, w, h);
    SDL_SetWindowPosition(window, usable.x + left + (room[0] - w) / 2, usable.y + top + (room[1] - h) / 2);
}

} // namespace

void AppShell::afterContext_() {
    if (!m_Headless) {
        if (SDL_Window* window = SDL_GL_GetCurrentWindow()) fitWindow(window);
        SDL_GL_SetSwapInterval(1);
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) inputStandIn.openAttached();
    }
    Qe::setPadWriter(&writePad);
}

const char* AppShell::windowTitle_() const {
    SDL_Window* window = m_Headless ? nullptr : SDL_GL_GetCurrentWindow();
    return window ? SDL_GetWindowTitle(window) : "";
}

bool AppShell::pumpEvents_() {
    SDL_Event event;
    bool open = true;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: open = false; continue;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                inputStandIn.releaseAll();
                applicationDidEnterBackground();
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_FOCUS_GAINED: applicationWillEnterForeground(); break;
            case SDL_WINDOWEVENT_CLOSE: open = false; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (m_Context && m_Context->view) {
                    m_Context->view->handleEvent(&event);
                    m_Context->view->layoutSubviews();
                    displayManager.onResize(m_Context->view->pixelWidth(), m_Context->view->pixelHeight(), gameFlow);
                }
                continue;
            default: break;
            }
            break;
        default: break;
        }
        if (TextInputSink sink = textInputSink(); sink && sink(event)) continue;
        if (inputStandIn.handleEvent(event)) continue;
        if (m_Context && m_Context->view) m_Context->view->handleEvent(&event);
    }
    return open;
}

void AppShell::feedScriptedKeys_(int frame) {
    const Qe::DynamicArray<ScriptedKeyEvent>& keys = m_Options.keys;
    while (m_NextKey < keys.count && keys[m_NextKey].frame <= frame) inputStandIn.handleScriptedKey(keys[m_NextKey++]);
}
