#pragma once
// The application delegate of this platform: it launches the engine in a
// window (or on an offscreen surface), runs the frame loop, turns the
// window's events into the application's life cycle, and ends the program.
//
//   launch:  network flags cleared, network-status thread, phone or tablet,
//            window and GL context, Qe::initialize, "SYSID" member 10, the
//            analytics session, a push payload given on the command line
//   tick:    dt from the frame-time calculator (0.01 to 0.05 s; headless a
//            fixed 1/60 s), Qe::step(dt), swap; headless, then wait for the
//            GL to finish the frame
//   background (minimised, focus lost): onSessionEnd, the system's paused
//            event, the game flow's pause request, sound paused;
//   foreground (restored, focus back): onSessionBegin, the resumed event,
//            sound resumed; terminate (window closed, quit): onSessionEnd.
//
// The SDL side (events, vsync, scripted keys) lives in _linux.
#include "qe/Time.h"
#include "shell/AppOptions.h"

namespace Qe {
class GraphicsContext;
class Display;
} // namespace Qe

class AppShell {
public:
    static constexpr float MinimumFrameTime = 0.01f;
    static constexpr float MaximumFrameTime = 0.05f;
    static constexpr float HeadlessFrameTime = 1.0f / 60.0f;
    // The surface of a phone and of a tablet, in pixels.
    static constexpr int PhoneWidth = 480, PhoneHeight = 800;
    static constexpr int TabletWidth = 768, TabletHeight = 1024;
    static constexpr const char* WindowTitle = "Pinball";

    explicit AppShell(const AppOptions& options);
    ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // Launch, the frame loop and the teardown: the program's exit status
    // (0, or 1 when no GL context could be made, the boot stopped or the
    // screenshot could not be written).
    int run();

    // The frame time of the next tick.
    float frameTime();
    // One frame; `last` reads the frame back for the screenshot before the
    // swap (so does the frame in which the game quits). A frame still
    // empty (one colour: nothing drawn yet while the table loads) is not
    // written: the screenshot waits for the first drawn frame.
    void tick(bool last = false);
    // Frames a screenshot waits at most for the first drawn frame.
    static constexpr int MaxScreenshotWait = 600;

    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    bool isInBackground() const { return m_Background; }

    bool isHeadless() const { return m_Headless; }
    Qe::PureString screenshotPath() const { return m_Screenshot; }
    Qe::DeltaTimeCalculator& deltaTime() { return m_DeltaTime; }

private:
    bool launch_();
    void teardown_();
    enum class Capture { Written, Empty, Failed };
    Capture writeScreenshot_(bool evenEmpty, Qe::PureString path);
    // The --shots entry of this frame, -1 for none.
    int shotNow_() const;

    // _linux: SDL's side.
    void prepareVideo_();          // drivers and hints before the window
    void afterContext_();          // vsync, game controllers, pad writer
    const char* windowTitle_() const;  // the title the window shows ("" without one)
    bool pumpEvents_();            // false once the window closed
    void feedScriptedKeys_(int frame);

    AppOptions m_Options;
    bool m_Headless = false;
    bool m_Background = false;
    bool m_Terminated = false;
    int m_NextKey = 0;
    int m_Frame = 0;
    Qe::DeltaTimeCalculator m_DeltaTime;
    Qe::Display* m_Display = nullptr;
    Qe::GraphicsContext* m_Context = nullptr;
    Qe::String m_Screenshot;
    bool m_ScreenshotWritten = false;
    bool m_ScreenshotFailed = false;
    int m_ScreenshotWaited = -1;  // frames waited for a drawn frame; -1: not waiting
};
