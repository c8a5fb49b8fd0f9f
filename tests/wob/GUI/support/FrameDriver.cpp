#include "FrameDriver.h"

#include "GUI/GUIParamHolder.h"
#include "qe/Gamepad.h"

#include <cstdlib>

namespace GUITest {

FrameDriver::~FrameDriver()
{
    // A borrowed view outlives the driver, so fingers left down would carry over to its next user.
    if (m_Borrowed) m_Borrowed->dropAllTouches();
    m_View.reset();
    Qe::gamepads[0] = Qe::Gamepad();
}

void FrameDriver::Key(bool down, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    m_Input.handleEvent(event);
}

EAGLView* FrameDriver::View()
{
    if (m_Borrowed) return m_Borrowed;
    if (!m_View) {
        // The final 0 keeps a value already in the environment; it must be set before the view is
        // made.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        const auto* holder = m_Gui.GetParamHolder();
        const int width = holder ? holder->GetDisplayWidth() : 1024;
        const int height = holder ? holder->GetDisplayHeight() : 768;
        m_View.reset(EAGLView::initWithFrame(width, height, 1.0f, Qe::ViewBackend::headless));
    }
    // Null after a failed creation, which the next call tries again.
    return m_View.get();
}

void FrameDriver::Touch(u64 finger, Qe::TouchPhase phase, float x, float y)
{
    EAGLView* view = View();
    // Without a view the touch is dropped silently.
    if (!view) return;
    const Qe::TouchEvent event{finger, phase, x, y};
    if (phase == Qe::TouchPhase::began)
        view->touchesBegan(&event, 1);
    else if (phase == Qe::TouchPhase::ended)
        view->touchesEnded(&event, 1);
    else
        view->touchesMoved(&event, 1);
}

void FrameDriver::Frame(float dt)
{
    Qe::Gamepad::processAll(dt);
    // Written before Process, so keys sent since the last frame count in this one.
    m_Input.write(Qe::gamepads[0]);
    m_Gui.Process(dt);
}

} // namespace GUITest
