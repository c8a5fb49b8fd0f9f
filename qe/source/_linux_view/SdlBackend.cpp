// A window with a GLES2 context, both made by SDL.
#include "EAGLViewBackend.h"

#include <SDL.h>

namespace {

using Qe::log_view;

// SDL's video subsystem is started with the first window and kept for the
// life of the process: stopping it unloads the GL libraries SDL loaded, and
// their allocations would then show as leaks without an owner.
bool videoStarted = false;

class SdlBackend final : public EAGLViewBackend {
public:
    ~SdlBackend() override {
        if (m_context) {
            if (SDL_GL_GetCurrentContext() == m_context)
                SDL_GL_MakeCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_context);
        }
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    bool initialize(s32 width, s32 height) {
        // Mesa's GLES comes through EGL also under X; the environment may say otherwise.
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
        if (!videoStarted) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                log_view.write(Qe::ERROR, "cannot start SDL video: %n", SDL_GetError());
                return false;
            }
            videoStarted = true;
            // SDL unloads the GL library with the last window, and Mesa's
            // allocations would then show as leaks without an owner; one
            // more load keeps it for the life of the process, like video.
            if (SDL_GL_LoadLibrary(nullptr) != 0)
                log_view.write(Qe::WARNING, "cannot keep the GL library loaded: %n", SDL_GetError());
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        // 24 bits: with 16, the in-play cameras' depth steps at the backbox
        // are millimetres, and surfaces a millimetre apart (the translite
        // on its box, the apron's label, a flipper's top) fight in stripes.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m_window) {
            log_view.write(Qe::ERROR, "cannot open a window: %n", SDL_GetError());
            return false;
        }
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context) {
            log_view.write(Qe::ERROR, "cannot make an OpenGL ES 2 context: %n", SDL_GetError());
            return false;
        }
        return true;
    }

    bool isCurrent() const override { return SDL_GL_GetCurrentContext() == m_context; }

    bool makeCurrent() override { return SDL_GL_MakeCurrent(m_window, m_context) == 0; }

    void rememberCurrent() override {
        m_previousWindow = SDL_GL_GetCurrentWindow();
        m_previousContext = SDL_GL_GetCurrentContext();
    }

    void restoreCurrent() override {
        if (m_previousContext != m_context)
            SDL_GL_MakeCurrent(m_previousWindow, m_previousContext);
    }

    bool present() override {
        SDL_GL_SwapWindow(m_window);
        return true;
    }

    bool needsOwnFrameBuffer() const override { return false; }

    void drawableSize(double, double, float, s32& pixelWidth, s32& pixelHeight) override {
        int w = 0;
        int h = 0;
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        pixelWidth = w;
        pixelHeight = h;
    }

    void* procAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }

    u32 windowId() const override { return SDL_GetWindowID(m_window); }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    SDL_Window* m_previousWindow = nullptr;
    SDL_GLContext m_previousContext = nullptr;
};

} // namespace

EAGLViewBackend* EAGLViewBackend::createWindow(s32 width, s32 height)
{
    auto* backend = new SdlBackend;
    if (!backend->initialize(width, height)) {
        delete backend;
        return nullptr;
    }
    return backend;
}
