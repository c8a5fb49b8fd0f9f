/*
 * Runs the program from launch to exit status, in a window or headless. run() calls launch_(),
 * then for each frame pumps events, feeds the scripted keys and calls tick(), which steps the
 * engine, takes the pictures due and swaps the buffers. m_Frame carries the frame number to
 * shotNow_(), and the screenshot fields carry the state of the capture back, so that run() can put
 * off the end while a picture is awaited. teardown_() can run more than once.
 */
#include "shell/AppShell.h"

#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "qe/AudioSession.h"
#include "qe/Display.h"
#include "qe/EAGLView.h"
#include "qe/Gl.h"
#include "qe/GraphicsContext.h"
#include "qe/Log.h"
#include "qe/PngWriter.h"
#include "shell/AnalyticsGlue.h"
#include "shell/Applet.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/Globals.h"
#include "shell/InitAppObject.h"
#include "shell/PushCommands.h"
#include "shell/ShellHooks.h"
#include "shell/SoundManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
Qe::Log log_app(Qe::log, "app", Qe::INFO);
}

AppShell::AppShell(const AppOptions& options) : m_Options(options) {
    m_DeltaTime.m_minimum = MinimumFrameTime;
    m_DeltaTime.m_maximum = MaximumFrameTime;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDisplay = (display && *display) || (wayland && *wayland);
    // No display server named in the environment means headless even without the option. Such a
    // run has no window to close, so it gets a frame count, 300, when none was given.
    m_Headless = options.headless || !hasDisplay;
    if (m_Headless && m_Options.frames == 0) m_Options.frames = AppOptions::DefaultHeadlessFrames;
    m_Screenshot = options.screenshotPath;
}

// After run() this is a second call: it finds null pointers and skips the engine.
AppShell::~AppShell() { teardown_(); }


float AppShell::frameTime() {
    // A constant step keeps the picture at a given frame independent of the machine's speed.
    if (m_Headless) return HeadlessFrameTime;
    return m_DeltaTime.calculate();
}

bool AppShell::launch_() {
    // Network flags cleared, then the status thread probes every 2 s.
    PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kNone);
    PlatformLib::NetworkStatus::Start();
    applePlatform = m_Options.tablet ? 0 : 1;
    gApplet.SetGameDataFolder(m_Options.dataFolder);
    setMailOutboxFolder(m_Options.outboxFolder);
    // Headless, a frame number means the same picture in every run.
    gameFlow.setUploadBudgeted(!m_Headless);

    const int width = m_Options.tablet ? TabletWidth : PhoneWidth;
    const int height = m_Options.tablet ? TabletHeight : PhoneHeight;
    prepareVideo_();
    m_Display = new Qe::Display(Qe::DisplayConfig{width, height, 1.0f, Qe::ViewBackend::window});
    m_Context = Qe::GraphicsContext::create(*m_Display);
    // m_Context also tells teardown_() whether the engine was started: no return lies between this
    // check and Qe::initialize(), and after a failure here Qe::shutdown() is not called.
    if (!m_Context) {
        if (!m_Headless) {
            const char* display = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            std::fprintf(stderr,
                         "pinball: cannot open a window (DISPLAY=%s, WAYLAND_DISPLAY=%s): no display server answers "
                         "there; --headless runs without one\n",
                         display ? display : "", wayland ? wayland : "");
        }
        std::fprintf(stderr, "pinball: no OpenGL ES 2 context could be made (the log above says why)\n");
        return false;
    }
    afterContext_();
    Qe::initialize(width, height, m_Context);
    // The seed goes in after Qe::initialize() but before the push payload and the first step, so a
    // seeded run has its numbers fixed from the first frame.
    if (m_Options.hasSeed) {
        Qe::seedRandom(m_Options.seed);
        log_app.write(Qe::INFO, "random generators seeded with %n", m_Options.seed);
    }
    // No advertising identifier on this platform.
    shellHooks.setTelemetrySysId(10, "-1");
    Analytics::StartSession();
    if (m_Options.hasPush)
        ProcessPushNotification(m_Options.pushPayload.data(), m_Options.pushPayload.length(), true);
    if (m_Headless)
        log_app.write(Qe::INFO, "launched headless, %nx%n", width, height);
    else
        log_app.write(Qe::INFO, "launched in a window \"%n\", %nx%n", windowTitle_(), width, height);
    return true;
}

void AppShell::tick(bool last) {
    if (m_Headless) gameFlow.waitForLoader();
    // Goes false once the picture is written or has failed, so the --screenshot file is written at
    // most once.
    const bool capturing = !m_Screenshot.isEmpty() && m_Context && !m_ScreenshotWritten && !m_ScreenshotFailed;
    const int shot = m_Context ? shotNow_() : -1;
    if ((capturing && (last || m_ScreenshotWaited >= 0)) || shot >= 0) {
        // A frame that draws nothing then reads back as one colour, not
        // whatever the buffer held before.
        m_Context->setBackFrameBuffer();
        Qe::gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT);
    }
    const float dt = frameTime();
    Qe::step(dt);
    // Asked after the step, because the step itself can make the game quit. After a failed boot no
    // picture is taken, and run() reports the boot's reason.
    const bool wanted = last || m_ScreenshotWaited >= 0 || gameFlow.hasQuit();
    if (wanted && capturing && !InitAppObject::bootFailed()) {
        // The game's last frame, or the one it quit in; waited for while
        // nothing has been drawn, unless the game ends now.
        const bool ending = gameFlow.hasQuit() || m_ScreenshotWaited >= MaxScreenshotWait;
        switch (writeScreenshot_(ending, m_Screenshot)) {
        case Capture::Written: m_ScreenshotWritten = true; break;
        case Capture::Failed: m_ScreenshotFailed = true; break;
        case Capture::Empty:
            if (m_ScreenshotWaited < 0)
                log_app.write(Qe::INFO, "nothing drawn yet: the screenshot waits for the first drawn frame");
            ++m_ScreenshotWaited;
            break;
        }
    }
    // Pictures are read before swap(), after which the back buffer's contents are undefined. A
    // failed shot is logged but leaves the exit status alone, unlike --screenshot.
    if (shot >= 0 && writeScreenshot_(true, m_Options.shots[shot].path) == Capture::Failed)
        log_app.write(Qe::ERROR, "the shot %n could not be written", Qe::PureString(m_Options.shots[shot].path));
    if (m_Context) m_Context->swap();
    // Headless, nothing waits for the frame (no vsync, no compositor): wait
    // for it here, or the renderer's queued frames and their fences pile up.
    if (m_Headless && m_Context) Qe::gl.finish();
}

// The index in m_Options.shots of an entry for this frame, or -1. run() counts frames from 1, in
// step with the lowest frame parseShots() accepts.
int AppShell::shotNow_() const {
    for (int i = 0; i < m_Options.shots.count; ++i)
        if (m_Options.shots[i].frame == m_Frame) return i;
    return -1;
}

AppShell::Capture AppShell::writeScreenshot_(bool evenEmpty, Qe::PureString path) {
    const int width = m_Context->view ? m_Context->view->pixelWidth() : m_Display->width;
    const int height = m_Context->view ? m_Context->view->pixelHeight() : m_Display->height;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    m_Context->setBackFrameBuffer();
    // Rows must come tightly packed, as the buffer is sized. With an alignment of 8, rows of 3
    // pixels (12 bytes) would take 16 bytes each and run past its end.
    Qe::gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    Qe::gl.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // A frame of one colour shows nothing yet: cleared before the step and
    // not drawn (fully transparent), or only the background cleared while
    // the table's first frame comes.
    bool drawn = false;
    // Each pixel is compared with the first one, alpha included, up to the first that differs.
    for (size_t i = 4; i < pixels.size() && !drawn; i += 4)
        drawn = std::memcmp(pixels.data(), pixels.data() + i, 4) != 0;
    if (!drawn && !evenEmpty) return Capture::Empty;
    return Qe::writePngBottomUp(path, pixels.data(), width, height) ? Capture::Written : Capture::Failed;
}

// The flag makes a repeated call harmless, so the session's end and the pause are told once per
// stay in the background.
void AppShell::applicationDidEnterBackground() {
    if (m_Background) return;
    m_Background = true;
    shellHooks.onSessionEnd();
    PlatformLib::System::Get()->GetGamePausedEvent()();
    gameFlow.onPauseRequest(true);
    Qe::setPaused(true);
    AudioNotifyHandler(&sfxManager).handleInterruption(AudioNotifyHandler::InterruptionBegan);
}

void AppShell::applicationWillEnterForeground() {
    if (!m_Background) return;
    m_Background = false;
    shellHooks.onSessionBegin();
    PlatformLib::System::Get()->GetGameResumedEvent()();
    Qe::setPaused(false);
    AudioNotifyHandler(&sfxManager).handleInterruption(AudioNotifyHandler::InterruptionEnded);
    // The clock restarts from now; otherwise the first step back would be measured from the last
    // frame before the pause.
    m_DeltaTime.m_last.setToUptime();
}

void AppShell::applicationWillTerminate() {
    if (m_Terminated) return;
    m_Terminated = true;
    // GameFlow::quit has told the session's end already.
    if (!gameFlow.hasQuit()) shellHooks.onSessionEnd();
}

int AppShell::run() {
    if (!launch_()) {
        teardown_();
        return 1;
    }
    int frame = 0;
    bool open = true;
    while (open && !gameFlow.hasQuit()) {
        ++frame;
        if (!pumpEvents_()) break;
        feedScriptedKeys_(frame);
        m_Frame = frame;
        // Stays true past the limit: with 300 frames and nothing drawn at frame 300, frame 301 is
        // tried as the last one too, until the picture is written or fails.
        const bool last = m_Options.frames > 0 && frame >= m_Options.frames;
        tick(last);
        // The last frame ends the run, unless the screenshot still waits
        // for something drawn.
        const bool waiting = m_ScreenshotWaited >= 0 && !m_ScreenshotWritten && !m_ScreenshotFailed;
        if (m_Options.frames > 0 && frame >= m_Options.frames && !waiting) open = false;
    }
    applicationWillTerminate();
    int status = 0;
    if (InitAppObject::bootFailed()) {
        std::fprintf(stderr, "pinball: %s\n", static_cast<const char*>(Qe::StringZeroTerminator<1024>(InitAppObject::bootError())));
        status = 1;
    } else if (!m_Screenshot.isEmpty()) {
        if (m_ScreenshotWritten) {
            std::printf("screenshot: %s\n", static_cast<const char*>(Qe::StringZeroTerminator<1024>(m_Screenshot)));
        } else {
            if (!m_ScreenshotFailed) std::fprintf(stderr, "pinball: the game ended before the screenshot frame\n");
            status = 1;
        }
    }
    // stdout is buffered when it goes to a pipe or a file; the flush puts the screenshot line out
    // before teardown_() runs.
    std::fflush(stdout);
    log_app.write(Qe::INFO, "ended after %n frames", frame);
    teardown_();
    return status;
}

// The order matters: the engine shuts down while its context is alive and current, then the
// context goes, then the display it was made on. gameFlow is not owned by the shell, so the
// budgeting that a headless launch turned off is turned on again.
void AppShell::teardown_() {
    PlatformLib::NetworkStatus::Stop();
    gameFlow.setUploadBudgeted(true);
    if (m_Context) {
        m_Context->makeCurrent();
        Qe::shutdown();
        delete m_Context;
        m_Context = nullptr;
    }
    delete m_Display;
    m_Display = nullptr;
}
