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

#include <SDL.h>

#include <cstdlib>

namespace {

void writePad() { inputStandIn.write(Qe::gamepads[0]); }

SDL_Keycode keycode(ScriptedKey key) {
    switch (key) {
    case ScriptedKey::Enter: return SDLK_RETURN;
    case ScriptedKey::Space: return SDLK_SPACE;
    case ScriptedKey::Escape: return SDLK_ESCAPE;
    case ScriptedKey::LeftShift: return SDLK_LSHIFT;
    case ScriptedKey::RightShift: return SDLK_RSHIFT;
    case ScriptedKey::LeftCtrl: return SDLK_LCTRL;
    case ScriptedKey::RightCtrl: return SDLK_RCTRL;
    case ScriptedKey::Left: return SDLK_LEFT;
    case ScriptedKey::Right: return SDLK_RIGHT;
    case ScriptedKey::Up: return SDLK_UP;
    case ScriptedKey::Down: return SDLK_DOWN;
    }
    return SDLK_UNKNOWN;
}

} // namespace

void AppShell::prepareVideo_() {
    if (m_Headless) {
        // An SDL window on the offscreen driver: GLES2 through EGL on
        // llvmpipe, no display, no sound card.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
    } else {
        setenv("SDL_VIDEO_X11_FORCE_EGL", "1", 0);
    }
}

void AppShell::afterContext_() {
    if (!m_Headless) {
        SDL_GL_SetSwapInterval(1);
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) inputStandIn.openAttached();
    }
    Qe::setPadWriter(&writePad);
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
        if (inputStandIn.handleEvent(event)) continue;
        if (m_Context && m_Context->view) m_Context->view->handleEvent(&event);
    }
    return open;
}

void AppShell::feedScriptedKeys_(int frame) {
    const Qe::DynamicArray<ScriptedKeyEvent>& keys = m_Options.keys;
    while (m_NextKey < keys.count && keys[m_NextKey].frame <= frame) {
        const ScriptedKeyEvent& k = keys[m_NextKey++];
        SDL_Event event{};
        event.type = k.down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = k.down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = keycode(k.key);
        event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
        inputStandIn.handleEvent(event);
    }
}
