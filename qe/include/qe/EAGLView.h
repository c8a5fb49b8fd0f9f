#pragma once
// The view that carries the GL drawable: it makes the GL context and the
// frame buffer the application draws into, rebuilds them when its size
// changes, presents, and turns touches and accelerometer readings into the
// touch list and the three numbers the input code reads every frame.
//
// On Linux the drawable comes from one of two back ends (Display.h): an SDL
// window whose GLES2 context SDL makes, where the view's frame buffer is the
// window's, or a context on EGL's surfaceless platform, where an offscreen
// frame buffer of the surface's size stands for the view's own. The SDL and
// EGL headers stay inside the view's own source folder.
#include "qe/Array.h"
#include "qe/Display.h"
#include "qe/Gl.h"

namespace Qe {

// One finger on the surface. `touch` identifies the finger as the platform
// knows it (SDL's finger id, or the mouse); `id` is ours, unique for the
// life of the process; x and y are in [0, 1] of the surface, y from the top.
struct EAGLTouch {
    u64 touch;
    s32 id;
    float x;
    float y;
};

enum class TouchPhase : s32 {
    began,
    moved,
    stationary,
    ended,
    cancelled,
};

// One touch of an event, its location in the view in points.
struct TouchEvent {
    u64 touch;
    TouchPhase phase;
    float x;
    float y;
};

} // namespace Qe

// The view's touch list in the order the touches began; null while no view exists.
extern Qe::DynamicArray<Qe::EAGLTouch>* eaglTouches;
// The last accelerometer sample, x, y, z in g, as delivered.
extern float eaglAcceleration[3];
// The id the next touch gets.
extern s32 globalTouchId;

class EAGLViewBackend;

class EAGLView {
public:
    // Makes the context and the surface for a view of `width` x `height`
    // points at `scale` pixels per point. Null when either cannot be made;
    // the reason (SDL's or EGL's message) is logged.
    static EAGLView* initWithFrame(s32 width, s32 height, float scale, Qe::ViewBackend backend);
    ~EAGLView();
    EAGLView(const EAGLView&) = delete;
    EAGLView& operator=(const EAGLView&) = delete;

    bool createSurface();
    void destroySurface();
    // Rebuilds the surface when automatic resizing is on and the bounds,
    // rounded to whole points, differ from the surface size.
    void layoutSubviews();
    void setAutoresizesEAGLSurface(bool on);
    bool autoResizesSurface() const { return m_autoResize; }
    void setAutoResizesSurface(bool on) { m_autoResize = on; }
    // The view's bounds in points (a window's new size, or a test's).
    void setBounds(double width, double height);

    void setBackFrameBuffer();
    void makeCurrent();
    void swap();

    // The touch update, for the touches of one event.
    void touchesBegan(const Qe::TouchEvent* touches, int count) { updateTouches(touches, count); }
    void touchesMoved(const Qe::TouchEvent* touches, int count) { updateTouches(touches, count); }
    void touchesEnded(const Qe::TouchEvent* touches, int count) { updateTouches(touches, count); }
    void touchesCancelled(const Qe::TouchEvent* touches, int count) { updateTouches(touches, count); }
    // Fingers whose end never comes (the window lost the focus) are dropped.
    void dropAllTouches();
    void accelerometerDidAccelerate(float x, float y, float z);

    // The shell's loop hands each SDL event here (a pointer to an SDL_Event):
    // fingers, the mouse as one finger, focus, size changes and sensor
    // readings. Returns whether the view used it.
    bool handleEvent(const void* sdlEvent);

    // Points of the view to points of the surface (a rectangle's size is
    // scaled the same way).
    void convertPointFromViewToSurface(double& x, double& y) const;
    void convertRectFromViewToSurface(double& x, double& y, double& width, double& height) const;

    double surfaceWidth() const { return m_width; }    // points
    double surfaceHeight() const { return m_height; }
    s32 pixelWidth() const { return m_pixelWidth; }
    s32 pixelHeight() const { return m_pixelHeight; }
    float scale() const { return m_scale; }
    GLuint frameBuffer() const { return m_frameBuffer; }
    const Qe::DynamicArray<Qe::EAGLTouch>& touches() const { return m_touches; }

private:
    EAGLView() = default;
    void updateTouches(const Qe::TouchEvent* touches, int count);

    EAGLViewBackend* m_backend = nullptr;
    GLuint m_frameBuffer = 0;
    GLuint m_renderBuffer = 0;
    double m_width = 0;         // surface size in points
    double m_height = 0;
    float m_ootx = 0;
    float m_ooty = 0;
    GLuint m_depthBuffer = 0;
    Qe::DynamicArray<Qe::EAGLTouch> m_touches;
    bool m_autoResize = false;
    bool m_ownsSensor = false;
    // The view's bounds in points, and the screen scale.
    double m_boundsWidth = 0;
    double m_boundsHeight = 0;
    float m_scale = 1;
    s32 m_pixelWidth = 0;
    s32 m_pixelHeight = 0;
};
