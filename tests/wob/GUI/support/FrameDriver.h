#pragma once
// Feeds input to a GUI root as the program does, one frame at a time: SDL
// key events into the input stand-in, touches into a headless view, then
// the pad step, the stand-in's write and the root's Process.
#include "GUI/GUI.h"
#include "qe/EAGLView.h"
#include "shell/_linux/InputStandIn.h"

#include <memory>

namespace GUITest {

class FrameDriver {
public:
    explicit FrameDriver(GUI::cGUI& gui) : m_Gui(gui) {}
    // Fingers go on `view` (a graphics context's, not owned) instead.
    FrameDriver(GUI::cGUI& gui, EAGLView* view) : m_Gui(gui), m_Borrowed(view) {}
    // Puts the pad back as it was found (empty) and lifts the fingers still
    // on a borrowed view.
    ~FrameDriver();

    void Key(bool down, SDL_Keycode key);
    // A finger on the headless view (made on first use), in view points.
    void Touch(u64 finger, Qe::TouchPhase phase, float x, float y);
    void Frame(float dt);
    // Null when no GL context can be made here.
    EAGLView* View();

private:
    GUI::cGUI& m_Gui;
    InputStandIn m_Input;
    std::unique_ptr<EAGLView> m_View;
    EAGLView* m_Borrowed = nullptr;
};

} // namespace GUITest
