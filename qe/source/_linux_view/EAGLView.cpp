// The view: surface, presenting, touches and the accelerometer.
#include "qe/EAGLView.h"

#include "EAGLViewBackend.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace Qe {
Log log_view(log_qe, "view", NOTICE);
}

using Qe::log_view;

// Borrowed pointer into the newest view's m_touches. initWithFrame sets it last, and the
// destructor clears it only while it still points at the dying view's own list, so an older view
// can go without cutting off a newer one.
Qe::DynamicArray<Qe::EAGLTouch>* eaglTouches = nullptr;
// The x, y and z of the latest sample. handleEvent divides SDL's metres per second squared by
// standard gravity first, so a device at rest reads about 1 in length.
float eaglAcceleration[3] = {0.0f, 0.0f, 0.0f};
// Shared by all views and raised once per touch that begins, so a finger that lifts and lands
// again gets a new id even when SDL reuses its own.
s32 globalTouchId = 0;

namespace {

// The mouse is one finger; SDL's finger ids never take this value.
constexpr u64 mouseTouch = ~u64(0);

SDL_Sensor* accelerometer = nullptr;
// Window views holding the sensor: the first opens it, the last closes it.
int sensorUsers = 0;

// Must be paired with one closeAccelerometer, because the count rises before anything can fail. A
// second view returns early and shares the device that is already open.
void openAccelerometer()
{
    if (sensorUsers++ > 0 || SDL_InitSubSystem(SDL_INIT_SENSOR) != 0)
        return;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        // The first accelerometer found wins; with none, the pointer stays null and handleEvent
        // turns sensor events away.
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            accelerometer = SDL_SensorOpen(i);
            break;
        }
    }
}

// The depth buffer's format: 24 bits where the driver has them, as the
// window's (with 16 the in-play cameras' depth steps at the backbox are
// millimetres, and surfaces a millimetre apart fight in stripes).
GLenum depthBufferFormat()
{
    const char* list = reinterpret_cast<const char*>(Qe::gl.getString(GL_EXTENSIONS));
    const char* found = list ? std::strstr(list, "GL_OES_depth24") : nullptr;
    // Whole-word test: the name has 14 characters, so found[14] is the one after it. A longer name
    // that merely starts the same way has neither a space nor the end there and does not count.
    const bool listed = found && (found[14] == ' ' || found[14] == '\0');
    return listed ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16;
}

void closeAccelerometer()
{
    // With two window views the count goes from 2 to 1 and the sensor stays open; from 1 to 0 it
    // is closed.
    if (--sensorUsers > 0)
        return;
    if (accelerometer)
        SDL_SensorClose(accelerometer);
    // Cleared so that a sensor event still in SDL's queue is refused by handleEvent instead of
    // reaching a closed device.
    accelerometer = nullptr;
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

} // namespace

// Builds in stages and gives null if one fails: check the arguments, make the back end, make the
// surface, then take the shared sensor and touch pointer. A view that fails therefore never
// touches the shared state.
EAGLView* EAGLView::initWithFrame(s32 width, s32 height, float scale, Qe::ViewBackend backend)
{
    // Written as a negation so that a scale that is not a number is refused as well.
    if (width <= 0 || height <= 0 || !(scale > 0.0f)) {
        log_view.write(Qe::ERROR, "a view of %nx%n points cannot be made", width, height);
        return nullptr;
    }
    EAGLViewBackend* made = backend == Qe::ViewBackend::window ? EAGLViewBackend::createWindow(width, height)
                                                               : EAGLViewBackend::createHeadless();
    if (!made)
        return nullptr;
    auto* view = new EAGLView;
    // The back end, bounds and scale must be in place before createSurface, which reads all of
    // them.
    view->m_backend = made;
    view->m_boundsWidth = width;
    view->m_boundsHeight = height;
    view->m_scale = scale;
    if (!view->createSurface()) {
        // The destructor also deletes the back end, so it must not be deleted here a second time.
        delete view;
        return nullptr;
    }
    if (backend == Qe::ViewBackend::window) {
        openAccelerometer();
        view->m_ownsSensor = true;
    }
    eaglTouches = &view->m_touches;
    return view;
}

EAGLView::~EAGLView()
{
    if (eaglTouches == &m_touches)
        eaglTouches = nullptr;
    if (m_ownsSensor)
        closeAccelerometer();
    // The surface goes first: its GL objects can be deleted only while the back end's context
    // still exists.
    if (m_backend) {
        destroySurface();
        delete m_backend;
    }
}

// Makes the context current and leaves it so, with the view's frame buffer bound and the viewport
// covering it. On false no GL objects of the view remain.
bool EAGLView::createSurface()
{
    makeCurrent();
    // Extension entry points are looked up with the context current and stored in the shared
    // Qe::gl table, so the surface made last decides them. swap tests this one for null before
    // calling it.
    Qe::gl.discardFramebufferEXT =
        reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(m_backend->procAddress("glDiscardFramebufferEXT"));
    Qe::gl.mapBufferOES = reinterpret_cast<PFNGLMAPBUFFEROESPROC>(m_backend->procAddress("glMapBufferOES"));
    Qe::gl.unmapBufferOES = reinterpret_cast<PFNGLUNMAPBUFFEROESPROC>(m_backend->procAddress("glUnmapBufferOES"));
    // The headless back end multiplies bounds by scale, so 320 points at 2 give 640 pixels; the
    // window back end asks SDL and ignores the bounds and scale passed in.
    m_backend->drawableSize(m_boundsWidth, m_boundsHeight, m_scale, m_pixelWidth, m_pixelHeight);
    if (m_pixelWidth <= 0 || m_pixelHeight <= 0) {
        log_view.write(Qe::ERROR, "the surface has no pixels");
        return false;
    }
    if (m_backend->needsOwnFrameBuffer()) {
        // The frame buffer that stands for the window's: colour and depth
        // render buffers of the surface's size.
        Qe::gl.genFramebuffers(1, &m_frameBuffer);
        Qe::gl.bindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
        Qe::gl.genRenderbuffers(1, &m_renderBuffer);
        Qe::gl.bindRenderbuffer(GL_RENDERBUFFER, m_renderBuffer);
        Qe::gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, m_pixelWidth, m_pixelHeight);
        Qe::gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderBuffer);
        Qe::gl.genRenderbuffers(1, &m_depthBuffer);
        Qe::gl.bindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
        Qe::gl.renderbufferStorage(GL_RENDERBUFFER, depthBufferFormat(), m_pixelWidth, m_pixelHeight);
        Qe::gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
        // Storage or attachment problems show up here at the latest; the objects made so far are
        // deleted before giving up.
        if (Qe::gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            log_view.write(Qe::ERROR, "the view's frame buffer of %nx%n pixels is not complete", m_pixelWidth,
                           m_pixelHeight);
            destroySurface();
            return false;
        }
    } else {
        // The window's own frame buffer, with the depth buffer SDL asked for.
        m_frameBuffer = 0;
        Qe::gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The surface's size in whole points, kept apart from the bounds so that layoutSubviews can
    // tell when they have drifted.
    m_width = std::round(m_boundsWidth);
    m_height = std::round(m_boundsHeight);
    // Factors from points to a fraction of the surface. With 320 points at scale 2 and 640 pixels,
    // m_ootx is 2 / 640 = 1 / 320, so a touch at x = 160 becomes 0.5.
    m_ootx = m_scale / static_cast<float>(m_pixelWidth);
    m_ooty = m_scale / static_cast<float>(m_pixelHeight);
    log_view.write(Qe::INFO, "surface of %nx%n pixels at %n pixels per point", m_pixelWidth, m_pixelHeight,
                   m_scale);
    Qe::gl.viewport(0, 0, m_pixelWidth, m_pixelHeight);
    Qe::gl.scissor(0, 0, m_pixelWidth, m_pixelHeight);
    return true;
}

// May run while another context is current: it borrows this view's context for the deletes and
// then puts the other one back. Zeroing the names makes a second call do nothing, which happens
// when createSurface fails and the destructor follows.
void EAGLView::destroySurface()
{
    bool wasCurrent = m_backend->isCurrent();
    if (!wasCurrent) {
        m_backend->rememberCurrent();
        m_backend->makeCurrent();
    }
    if (m_depthBuffer)
        Qe::gl.deleteRenderbuffers(1, &m_depthBuffer);
    if (m_renderBuffer)
        Qe::gl.deleteRenderbuffers(1, &m_renderBuffer);
    // Zero is the window's own frame buffer, which is not the view's to delete.
    if (m_frameBuffer)
        Qe::gl.deleteFramebuffers(1, &m_frameBuffer);
    m_depthBuffer = 0;
    m_renderBuffer = 0;
    m_frameBuffer = 0;
    if (!wasCurrent)
        m_backend->restoreCurrent();
}

// Rebuilds the surface when the bounds, rounded to whole points, no longer match it. A change from
// 320 to 320.3 rounds to the same 320 and costs nothing.
void EAGLView::layoutSubviews()
{
    if (!m_autoResize)
        return;
    if (std::round(m_boundsWidth) == m_width && std::round(m_boundsHeight) == m_height)
        return;
    destroySurface();
    createSurface();
}

void EAGLView::setAutoresizesEAGLSurface(bool on)
{
    m_autoResize = on;
    // Catches up with bounds that changed while resizing was off.
    if (on)
        layoutSubviews();
}

// The bounds are stored even with automatic resizing off; the surface then keeps its old size, and
// the convert methods bridge the difference.
void EAGLView::setBounds(double width, double height)
{
    m_boundsWidth = width;
    m_boundsHeight = height;
    layoutSubviews();
}

void EAGLView::setBackFrameBuffer()
{
    // Needs this view's context to be current. For a window the name is 0, which binds the
    // window's own buffer.
    Qe::gl.bindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
}

void EAGLView::makeCurrent()
{
    if (!m_backend->makeCurrent())
        log_view.write(Qe::WARNING, "Failed to set current context in -[EAGLView makeCurrent]");
}

// Shows the frame and leaves the caller's current context as it was. The view's frame buffer must
// be bound, since the discard below acts on whatever is bound.
void EAGLView::swap()
{
    bool wasCurrent = m_backend->isCurrent();
    if (!wasCurrent) {
        m_backend->rememberCurrent();
        m_backend->makeCurrent();
    }
    if (m_renderBuffer)
        Qe::gl.bindRenderbuffer(GL_RENDERBUFFER, m_renderBuffer);
    // Depth is not needed once the frame is drawn; discarding it before presenting spares
    // tile-based GPUs from writing it out to memory.
    if (Qe::gl.discardFramebufferEXT) {
        // The window's own frame buffer names its depth buffer differently.
        GLenum depth = m_frameBuffer ? GL_DEPTH_ATTACHMENT : GL_DEPTH_EXT;
        Qe::gl.discardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
    }
    if (!m_backend->present())
        log_view.write(Qe::WARNING, "Failed to swap renderbuffer in -[EAGLView swap]");
    if (!wasCurrent)
        m_backend->restoreCurrent();
}

// Applies events in order to the touch list: began appends, moved updates in place, stationary
// changes nothing, and the remaining phases remove. Positions arrive in points and are stored as
// fractions of the surface.
void EAGLView::updateTouches(const Qe::TouchEvent* touches, int count)
{
    for (int i = 0; i < count; ++i) {
        const Qe::TouchEvent& event = touches[i];
        if (event.phase == Qe::TouchPhase::began) {
            m_touches.add(Qe::EAGLTouch{event.touch, globalTouchId++, m_ootx * event.x, m_ooty * event.y});
            continue;
        }
        if (event.phase == Qe::TouchPhase::stationary)
            continue;
        int found = -1;
        for (int j = 0; j < m_touches.count; ++j) {
            if (m_touches[j].touch == event.touch) {
                found = j;
                break;
            }
        }
        // A touch may be unknown here: after dropAllTouches, the moves and the release of a finger
        // still held down find no entry and are ignored.
        if (found < 0)
            continue;
        if (event.phase == Qe::TouchPhase::moved) {
            m_touches[found].x = m_ootx * event.x;
            m_touches[found].y = m_ooty * event.y;
        } else {
            m_touches.removeAt(found);
        }
    }
}

void EAGLView::dropAllTouches()
{
    m_touches.resize(0);
}

void EAGLView::accelerometerDidAccelerate(float x, float y, float z)
{
    eaglAcceleration[0] = x;
    eaglAcceleration[1] = y;
    eaglAcceleration[2] = z;
}

// Scales by surface size over bounds. With bounds 640 wide and a surface still 320 wide, x = 100
// becomes 50. Neither bound may be zero.
void EAGLView::convertPointFromViewToSurface(double& x, double& y) const
{
    x = x / m_boundsWidth * m_width;
    y = y / m_boundsHeight * m_height;
}

void EAGLView::convertRectFromViewToSurface(double& x, double& y, double& width, double& height) const
{
    convertPointFromViewToSurface(x, y);
    width = width / m_boundsWidth * m_width;
    height = height / m_boundsHeight * m_height;
}

// Takes an SDL_Event and tells whether the view used it. Fingers and the left mouse button both
// end up in updateTouches, one event at a time.
bool EAGLView::handleEvent(const void* sdlEvent)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    Qe::TouchEvent touch{};
    switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        // Finger positions come in [0, 1] of the window.
        touch.touch = static_cast<u64>(event.tfinger.fingerId);
        touch.phase = event.type == SDL_FINGERDOWN     ? Qe::TouchPhase::began
                      : event.type == SDL_FINGERMOTION ? Qe::TouchPhase::moved
                                                       : Qe::TouchPhase::ended;
        // Brought to points, which is what updateTouches expects; mouse positions below are in
        // points already.
        touch.x = event.tfinger.x * static_cast<float>(m_boundsWidth);
        touch.y = event.tfinger.y * static_cast<float>(m_boundsHeight);
        updateTouches(&touch, 1);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            return false;  // SDL's copy of a finger, or not the finger button
        touch.touch = mouseTouch;
        touch.phase = event.type == SDL_MOUSEBUTTONDOWN ? Qe::TouchPhase::began : Qe::TouchPhase::ended;
        touch.x = static_cast<float>(event.button.x);
        touch.y = static_cast<float>(event.button.y);
        updateTouches(&touch, 1);
        return true;
    case SDL_MOUSEMOTION:
        // Motion without the left button held is hovering, which a finger cannot do.
        if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK))
            return false;
        touch.touch = mouseTouch;
        touch.phase = Qe::TouchPhase::moved;
        touch.x = static_cast<float>(event.motion.x);
        touch.y = static_cast<float>(event.motion.y);
        updateTouches(&touch, 1);
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != m_backend->windowId())
            return false;
        // The release of a held finger or button may never arrive once focus is gone, so touches
        // are dropped rather than left stuck down.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            dropAllTouches();
            return true;
        }
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            setBounds(event.window.data1, event.window.data2);
            return true;
        }
        return false;
    case SDL_SENSORUPDATE:
        // Events carry the sensor's instance id, not the device index used to open it.
        if (!accelerometer || event.sensor.which != SDL_SensorGetInstanceID(accelerometer))
            return false;
        accelerometerDidAccelerate(event.sensor.data[0] / SDL_STANDARD_GRAVITY,
                                   event.sensor.data[1] / SDL_STANDARD_GRAVITY,
                                   event.sensor.data[2] / SDL_STANDARD_GRAVITY);
        return true;
    default:
        return false;
    }
}
