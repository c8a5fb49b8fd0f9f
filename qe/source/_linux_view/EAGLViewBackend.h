#pragma once
// What a view needs from the platform below it: a GL context made current,
// presenting, the drawable's size and the extension entry points.
#include "qe/Display.h"
#include "qe/Log.h"

namespace Qe {
extern Log log_view;
}

class EAGLViewBackend {
public:
    virtual ~EAGLViewBackend() = default;

    // Whether this back end's context is current on the calling thread.
    virtual bool isCurrent() const = 0;
    virtual bool makeCurrent() = 0;
    // Makes the previously current context current again (after a call
    // that made this one current for a moment).
    virtual void rememberCurrent() = 0;
    virtual void restoreCurrent() = 0;
    // Shows what was drawn; false on failure.
    virtual bool present() = 0;
    // True when the view must make a frame buffer of its own to draw into.
    virtual bool needsOwnFrameBuffer() const = 0;
    // The drawable's size in pixels for bounds in points at a scale.
    virtual void drawableSize(double width, double height, float scale, s32& pixelWidth, s32& pixelHeight) = 0;
    virtual void* procAddress(const char* name) = 0;
    // SDL only: the window's size in points and id, for its events.
    virtual u32 windowId() const { return 0; }

    // The back ends: null on failure, the reason logged.
    static EAGLViewBackend* createHeadless();
    static EAGLViewBackend* createWindow(s32 width, s32 height);
};
