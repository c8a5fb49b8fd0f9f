// A GLES2 context on Mesa's surfaceless EGL platform: no display, no window;
// the view draws into a frame buffer of its own.
#include "EAGLViewBackend.h"

#include "qe/Gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace {

using Qe::log_view;

// eglGetError clears the error as it returns it, so callers pass it straight in after the failing
// call, before other EGL calls replace it.
const char* eglErrorText(EGLint error)
{
    switch (error) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    default: return "EGL error";
    }
}

// The surfaceless display is initialised once, with the first view, and
// kept for the life of the process: terminating it unloads Mesa's driver,
// whose allocations would then show as leaks without an owner.
EGLDisplay sharedDisplay = EGL_NO_DISPLAY;

// Stores the display only after eglInitialize succeeds, so a failed attempt leaves sharedDisplay
// empty and the next view tries again from the start.
EGLDisplay acquireDisplay()
{
    if (sharedDisplay != EGL_NO_DISPLAY)
        return sharedDisplay;
    // Asked without a display, this gives the client's extensions, or null where EGL does not
    // support such a query. Only its presence is tested; the platform itself is tried below.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!clientExtensions || !getPlatformDisplay) {
        log_view.write(Qe::ERROR, "EGL has no platform displays: %n", eglErrorText(eglGetError()));
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        log_view.write(Qe::ERROR, "no surfaceless EGL display: %n", eglErrorText(eglGetError()));
        return EGL_NO_DISPLAY;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
        log_view.write(Qe::ERROR, "cannot initialise EGL: %n", eglErrorText(eglGetError()));
        return EGL_NO_DISPLAY;
    }
    sharedDisplay = display;
    return display;
}

// Owns one context, while the display is shared and outlives it. Because there is no surface,
// drawing works only into the frame buffer the view creates.
class EglBackend final : public EAGLViewBackend {
public:
    ~EglBackend() override {
        if (m_context != EGL_NO_CONTEXT) {
            // EGL puts off destroying a context that is still current, so it is released first.
            if (eglGetCurrentContext() == m_context)
                eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
    }

    // On false the object may be half made; createHeadless deletes it, and the destructor copes
    // with a missing context.
    bool initialize() {
        m_display = acquireDisplay();
        if (m_display == EGL_NO_DISPLAY)
            return false;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            log_view.write(Qe::ERROR, "EGL has no OpenGL ES: %n", eglErrorText(eglGetError()));
            return false;
        }
        // Surfaceless displays offer no window configurations; a context
        // without one draws into frame buffer objects only, which is all a
        // headless view uses.
        EGLConfig config = EGL_NO_CONFIG_KHR;
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLint found = 0;
        // eglChooseConfig can succeed with no match at all, so the count is tested too. Either way
        // the context is then made without a configuration.
        if (!eglChooseConfig(m_display, configAttributes, &config, 1, &found) || found < 1)
            config = EGL_NO_CONFIG_KHR;
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_context == EGL_NO_CONTEXT) {
            log_view.write(Qe::ERROR, "cannot make an OpenGL ES 2 context: %n", eglErrorText(eglGetError()));
            return false;
        }
        return true;
    }

    bool isCurrent() const override { return eglGetCurrentContext() == m_context; }

    bool makeCurrent() override {
        return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }

    // Display, context and both surfaces are saved because eglMakeCurrent needs all four to put
    // them back. There is one slot: a second call before restoreCurrent overwrites the first.
    void rememberCurrent() override {
        m_previousDisplay = eglGetCurrentDisplay();
        m_previousContext = eglGetCurrentContext();
        m_previousDraw = eglGetCurrentSurface(EGL_DRAW);
        m_previousRead = eglGetCurrentSurface(EGL_READ);
    }

    void restoreCurrent() override {
        // This context was current already, so there is nothing to put back.
        if (m_previousContext == m_context)
            return;
        // Nothing was current before, so the context is released rather than left behind on this
        // thread.
        if (m_previousContext == EGL_NO_CONTEXT || m_previousDisplay == EGL_NO_DISPLAY)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        else
            eglMakeCurrent(m_previousDisplay, m_previousDraw, m_previousRead, m_previousContext);
    }

    // With no window to show, this just hands the queued GL commands to the driver and reports
    // success.
    bool present() override {
        Qe::gl.flush();
        return true;
    }

    bool needsOwnFrameBuffer() const override { return true; }

    // Adding 0.5 before the cast rounds positive sizes to the nearest pixel: 33 points at 1.5 are
    // 49.5 and become 50, where the cast alone would give 49.
    void drawableSize(double width, double height, float scale, s32& pixelWidth, s32& pixelHeight) override {
        pixelWidth = static_cast<s32>(width * scale + 0.5);
        pixelHeight = static_cast<s32>(height * scale + 0.5);
    }

    void* procAddress(const char* name) override {
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLDisplay m_previousDisplay = EGL_NO_DISPLAY;
    EGLContext m_previousContext = EGL_NO_CONTEXT;
    EGLSurface m_previousDraw = EGL_NO_SURFACE;
    EGLSurface m_previousRead = EGL_NO_SURFACE;
};

} // namespace

// The caller owns the result; EAGLView deletes it in its destructor.
EAGLViewBackend* EAGLViewBackend::createHeadless()
{
    auto* backend = new EglBackend;
    if (!backend->initialize()) {
        delete backend;
        return nullptr;
    }
    return backend;
}
