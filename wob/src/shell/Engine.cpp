#include "shell/Engine.h"

#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/Process.h"
#include "Script/ScriptVM.h"
#include "qe/Gamepad.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Log.h"
#include "qe/Random.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/DisplayManager.h"
#include "shell/GameFlow.h"
#include "shell/InitAppObject.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/ShellHooks.h"
#include "shell/SoundManager.h"
#include "shell/UserProfile.h"

#include <memory>


namespace Qe {

namespace {

// What the flow objects draw with on the main context (a table's scene).
std::unique_ptr<Graphics> mainGraphics;

Log log_engine(log, "engine", INFO);

PadWriter padWriter = nullptr;
StepObserver stepObserver = nullptr;
FrameStatistics statistics;
bool paused = false;

void observe(const char* stage) {
    if (stepObserver) stepObserver(stage);
}

void subStep(float h) {
    Gamepad::processAll(h);
    if (padWriter) padWriter();
    observe("controller");
    controller.process(h);
    observe("gameflow");
    gameFlow.process(h);
    observe("skin");
    guiSkinProcess(h);
    observe("processes");
    PlatformLib::gProcessManager.Update();
    observe("net");
    net.Update();
}

} // namespace

void initialize(int width, int height, GraphicsContext* context) {
    shellHooks.onInitializeFirst();
    // The applet and the log level keep their defaults until the boot
    // fills them (PreInit).
    displayManager.setSize(width, height);
    if (context && context->display) mainGraphics = std::make_unique<Graphics>(*context);
    displayManager.setMainContext(context, mainGraphics.get(), gameFlow);
    displayManager.setSize(width, height);
    GamepadConfig pads;
    for (bool& flag : pads.flags) flag = true;
    for (Gamepad& pad : gamepads) pad.initialize(pads);
    shellHooks.createHostInterface();
    gSQVM.GetVM();
    cClassRTIRegistry::GetInstance().Initialize();
    sfxManager.init();
    fastRandom.randomize();
    goodRandom.randomize();
    random.randomize();
    statistics = FrameStatistics();
    paused = false;
    // An earlier boot's failure would stop this one before its first step.
    InitAppObject::clearBootError();
    // The boot object is current before the first frame: its switch has
    // nothing to load, so the loader thread ends at once.
    gameFlow.start(*new InitAppObject);
    while (gameFlow.isChanging()) {
        gameFlow.waitForLoader();
        const int progress = gameFlow.getFlowManager().process();
        if (progress == FlowManager::ChangeAddFailed || progress == FlowManager::ChangeCancelled) break;
    }
    log_engine.write(INFO, "engine started, %nx%n", width, height);
}

void step(float dt) {
    shellHooks.onFrameBegin(dt);
    ++statistics.frames;
    statistics.lastDt = dt;
    // "Exceeds": exactly 0.025 s stays one sub-step.
    const int n = dt > 0.025f ? 2 : 1;
    const float h = dt / static_cast<float>(n);
    for (int i = 0; i < n; ++i) subStep(h);
    shellHooks.onAfterSubSteps(dt);
    sfxManager.setFrameFlags(paused);
    displayManager.releaseFrame();
    gameFlow.prerender();
    gameFlow.render();
    userProfile.process(dt);
    sfxManager.process();
}

void shutdown() {
    gameFlow.shutdown();
    shellHooks.onShutdown();
    // Saves run on the file worker, which ends with the process: a requested
    // profile save is made now and every save in flight is waited for.
    userProfile.flush();
    sfxManager.shutdown();
    displayManager.setMainContext(nullptr, nullptr, gameFlow);
    mainGraphics.reset();
}

void seedRandom(u32 seed) {
    fastRandom = FastRandom(seed);
    goodRandom.setSeed(seed);
    // Qe::random runs the first two components of the same generator: a
    // seeded run starts them where goodRandom's start.
    random.m_z1 = goodRandom.m_z1;
    random.m_z2 = goodRandom.m_z2;
}

void setPadWriter(PadWriter writer) { padWriter = writer; }
void setPaused(bool p) { paused = p; }
bool isPaused() { return paused; }
const FrameStatistics& frameStatistics() { return statistics; }
void setStepObserver(StepObserver observer) { stepObserver = observer; }

} // namespace Qe
