// The engine's entry points, the boot steps and the application delegate's
// life cycle, without a window.
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Script/ScriptVM.h"
#include "ShellTestSupport.h"
#include "qe/FileSystem.h"
#include "qe/Gamepad.h"
#include "qe/Random.h"
#include "qe/System.h"
#include "qepack/PackageWriter.h"
#include "shell/AppShell.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/GameServiceGlue.h"
#include "shell/InitAppObject.h"
#include "shell/ShellHooks.h"
#include "shell/ShellStarterObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Hooks and probes append here in the order they run. Tests compare the whole list, so a hook that
// runs twice, too early or not at all shows up as a difference.
std::vector<std::string> calls;
// Counted by stepFrame alone. makeStarter writes it into the list, which ties the starter's
// creation to a frame.
int frame = 0;

void record(const char* what) { calls.push_back(what); }

// A class record whose initialisation notes whether the script VM is open.
class cBootProbe {
public:
    static tAbstractClassRTI<cBootProbe> s_ClassRTI;
};
// The callback runs when the registry initialises its records, long after this static is built, so
// the line it records tells whether the VM was open by then.
tAbstractClassRTI<cBootProbe> cBootProbe::s_ClassRTI("cBootProbe", [](tChildRTIClass&) {
    record(gSQVM.IsOpen() ? "registry (vm open)" : "registry (vm closed)");
});

// One string covers two conditions: plain "telemetry" appears only if the VM is still closed and
// the registry still uninitialised. If either came first, the text changes and the comparison
// fails.
void onTelemetry() {
    record(gSQVM.IsOpen() || cClassRTIRegistry::GetInstance().IsInitialized() ? "telemetry late" : "telemetry");
}
void onHostInterface() { record("host interface"); }
void onMetricInit() { record("MetricSystem::Init"); }
void onSessionStart() { record("MetricSystem::SessionStart"); }
void onLanguage(Qe::PureString) { record("language"); }
void onLoadGameData() { record("load game data"); }

class TestStarter : public GameFlowObject {};
GameFlowObject* makeStarter() {
    calls.push_back("starter at frame " + std::to_string(frame));
    return new TestStarter;
}

// The wall clock for every case: SetUp puts it at 1000 s, and it moves only when a test changes
// it, so frame times don't depend on the machine's speed.
Qe::WallClockReading fakeNow;
Qe::WallClockReading readFake() { return fakeNow; }

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program starts the system first (file pools, packages); it
        // stays started for the rest of the process.
        static const bool started = [] {
            char name[] = "wob_shell_tests";
            // argv ends with a null pointer, as main's does, and argc counts the name alone.
            char* argv[] = {name, nullptr};
            Qe::initializeSystem(1, argv);
            return true;
        }();
        (void)started;
        calls.clear();
        frame = 0;
        setDocumentPathOverride((folder.path() + "/docs").c_str());
        setCachePathOverride((folder.path() + "/cache").c_str());
        fakeNow = Qe::WallClockReading{1000, 0};
        // The call returns the source it replaces; TearDown needs it to put the clock back.
        previousClock = Qe::setWallClockSource(&readFake);
        // Both folders are process-wide and change with a boot, so they are noted before the case
        // can touch them.
        previousDataFolder = Qe::String(gApplet.GetGameDataFolder());
        previousBaseFolder = Qe::fileSystem_default.m_baseFolder;
    }
    void TearDown() override {
        // A case that stopped early, or never started the engine, leaves
        // no flow object or boot error behind.
        Qe::shutdown();
        InitAppObject::clearBootError();
        // The boot pointed the data folders into this case's folder, which
        // goes with it.
        gApplet.SetGameDataFolder(previousDataFolder);
        // The platform layer keeps a data folder of its own, apart from the applet's, so it has to
        // be reset as well.
        PlatformLib::System::Get()->SetGameDataFolder("");
        // TearDown runs before the fixture's members are destroyed, so the case's folder still
        // exists while the file system is turned away from it and its cache is closed.
        Qe::fileSystem_default.m_baseFolder = previousBaseFolder;
        Qe::fileSystem_default.closeCached();
        Qe::setWallClockSource(previousClock);
        // The boot read the game service's file and saves it from then on.
        LocalGameService::Get().Clear();
        LocalGameService::Get().SetPersistent(false);
        setDocumentPathOverride("");
        setCachePathOverride("");
        // The observer is one process-wide pointer; left set, it would go on journalling the steps
        // of later cases.
        Qe::setStepObserver(nullptr);
    }
    // A data folder with game_cfg.qep (Config.cfg and strings_eng.lst).
    std::string writeGameData() {
        std::vector<QePack::MemberSpec> members(2);
        members[0].name = "Config.cfg";
        const std::string config = "GameVersion = 1\n";
        members[0].data.assign(config.begin(), config.end());
        members[1].name = "strings_eng.lst";
        const std::string strings = "MBOK=OK\n";
        members[1].data.assign(strings.begin(), strings.end());
        QePack::Bytes bytes;
        QePack::PackageOptions options;
        options.variant = 2;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
        // used in a function that returns a string.
        EXPECT_TRUE(QePack::writePackage(members, options, bytes));
        EXPECT_TRUE(QePack::writeFile(folder.file("game_cfg.qep"), bytes));
        return folder.path();
    }
    void stepFrame() {
        // Counted before the step, so a hook that runs inside the ninth call reads 9.
        ++frame;
        // Waiting for the loader first makes the number of frames repeatable: a load begun in one
        // frame is finished before the next, however slow the thread is.
        gameFlow.waitForLoader();
        Qe::step(1.0f / 60.0f);
    }

    ShellTest::TempFolder folder;
    Qe::WallClockSource previousClock = nullptr;
    Qe::String previousDataFolder;
    Qe::String previousBaseFolder;
    // The cases add hooks and don't remove them; they leave that to this member's lifetime.
    ShellTest::ScopedShellHooks hooks;
    // The sound manager opens OpenAL Soft's null output.
    ShellTest::ScopedEnv drivers{"ALSOFT_DRIVERS", "null"};
};

TEST_F(EngineTest, InitializeOrderThenOneBootStepPerFrame) {
    // The script VM opens and the class records initialise once per process:
    // the order is that of the process's first initialize.
    QeTest::inFreshProcess([this] {
        shellHooks.onInitializeFirst.add(HookRank::Default, &onTelemetry);
        shellHooks.createHostInterface.add(HookRank::Default, &onHostInterface);
        // Registered in the wrong order: the ranks decide.
        shellHooks.onInitGame.add(HookRank::MetricSessionStart, &onSessionStart);
        shellHooks.onInitGame.add(HookRank::MetricInit, &onMetricInit);
        shellHooks.onLanguageApplied.add(HookRank::Default, &onLanguage);
        shellHooks.onLoadGameData.add(HookRank::Default, &onLoadGameData);
        shellHooks.makeStarterFlowObject.add(HookRank::Default, &makeStarter);
        gApplet.SetGameDataFolder(writeGameData().c_str());

        Qe::initialize(320, 480, nullptr);
        // Before the first frame only these three have run: telemetry ahead of the VM and the
        // registry, then the host interface, then the records with the VM open. The onInitGame,
        // language and data hooks wait for the boot's frames.
        EXPECT_EQ(calls, (std::vector<std::string>{"telemetry", "host interface", "registry (vm open)"}));
        ASSERT_NE(dynamic_cast<InitAppObject*>(gameFlow.getCurrent()), nullptr);
        // The cast is sound because the assertion above has checked the type. The reference is
        // good only while the boot object exists, which is why the loop below stops using it in
        // time.
        auto& boot = static_cast<InitAppObject&>(*gameFlow.getCurrent());

        calls.clear();
        for (int f = 1; f <= 9; ++f) {
            stepFrame();
            // After frame f the boot stands at step f, so 1 after the first frame and 8 after the
            // eighth. Frame 9 makes the starter and begins the change away from the boot object,
            // so its step is no longer read.
            if (f < 9) {
                EXPECT_EQ(boot.step(), f) << "frame " << f;
            }
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"MetricSystem::Init", "MetricSystem::SessionStart", "language",
                                                   "load game data", "starter at frame 9"}));
        EXPECT_FALSE(InitAppObject::bootFailed())
            << std::string(InitAppObject::bootError().data(), InitAppObject::bootError().length());
        // Making the starter does not make it current at once; the switch takes further frames.
        // The limit of 20 turns a switch that never ends into a failed expectation instead of a
        // hang.
        for (int f = 0; f < 20 && !dynamic_cast<TestStarter*>(gameFlow.getCurrent()); ++f) stepFrame();
        EXPECT_NE(dynamic_cast<TestStarter*>(gameFlow.getCurrent()), nullptr);
        Qe::shutdown();
    });
}

// No makeStarterFlowObject hook is added here, so the boot has to fall back on ShellStarterObject.
// Thirty frames leave room for the nine boot steps and the switch after them.
TEST_F(EngineTest, WithoutAStarterTheShellsOwnRuns) {
    gApplet.SetGameDataFolder(writeGameData().c_str());
    Qe::initialize(320, 480, nullptr);
    for (int f = 0; f < 30 && !dynamic_cast<ShellStarterObject*>(gameFlow.getCurrent()); ++f) stepFrame();
    EXPECT_NE(dynamic_cast<ShellStarterObject*>(gameFlow.getCurrent()), nullptr);
    Qe::shutdown();
}

TEST_F(EngineTest, AMissingGameConfigurationStopsTheBootNamingThePath) {
    // The folder exists but writeGameData was not called, so there is no game_cfg.qep in it.
    gApplet.SetGameDataFolder(folder.path().c_str());
    shellHooks.onInitGame.add(HookRank::MetricInit, &onMetricInit);
    Qe::initialize(320, 480, nullptr);
    // If this is the process's first initialize, the registry probe has added its line; dropping
    // it lets the empty check below speak for the boot's frames alone.
    calls.clear();
    for (int f = 0; f < 6; ++f) stepFrame();
    ASSERT_TRUE(InitAppObject::bootFailed());
    const std::string error(InitAppObject::bootError().data(), InitAppObject::bootError().length());
    EXPECT_NE(error.find("game_cfg.qep|Config.cfg"), std::string::npos) << error;
    EXPECT_NE(error.find(folder.path()), std::string::npos) << error;
    EXPECT_TRUE(gameFlow.hasQuit());
    // The metric hook was registered and still did not run: the boot stops at the missing
    // configuration before it reaches onInitGame.
    EXPECT_TRUE(calls.empty());
    Qe::shutdown();
}

// The engine initialised again in one process boots from its own data
// folder: no package read by the earlier boot, nor its failure or quit,
// carries over.
TEST_F(EngineTest, EachInitializeBootsAfreshFromItsOwnDataFolder) {
    const std::string data = writeGameData();
    ShellTest::TempFolder empty;
    // One boot up to its outcome. The flags are checked straight after initialize, before any
    // frame, so a failure or quit left from the previous boot is caught there. The loop then ends
    // on a failure, on the starter becoming current, or after 30 frames.
    auto boot = [&](const std::string& dataFolder) {
        gApplet.SetGameDataFolder(dataFolder.c_str());
        Qe::initialize(320, 480, nullptr);
        EXPECT_FALSE(InitAppObject::bootFailed());
        EXPECT_FALSE(gameFlow.hasQuit());
        for (int f = 0; f < 30 && !InitAppObject::bootFailed() &&
                        !dynamic_cast<ShellStarterObject*>(gameFlow.getCurrent());
             ++f)
            stepFrame();
    };
    boot(data);
    EXPECT_NE(dynamic_cast<ShellStarterObject*>(gameFlow.getCurrent()), nullptr);
    Qe::shutdown();
    // The empty folder comes second on purpose: only after a good boot could a cached package hide
    // that the file is missing.
    boot(empty.path());
    EXPECT_TRUE(InitAppObject::bootFailed()) << "the first boot's game_cfg.qep answered";
    EXPECT_TRUE(gameFlow.hasQuit());
    Qe::shutdown();
    // The good folder again, now after a failed boot, which shows that the failure and the quit
    // are cleared too.
    boot(data);
    EXPECT_FALSE(InitAppObject::bootFailed());
    EXPECT_NE(dynamic_cast<ShellStarterObject*>(gameFlow.getCurrent()), nullptr);
    Qe::shutdown();
}

// A seed given after the start makes the three shared generators draw the
// same numbers in every run; each start without one seeds from the clock again,
// so an earlier run's seed is not kept.
TEST_F(EngineTest, ASeedAfterTheStartRepeatsTheSharedGeneratorsDraws) {
    gApplet.SetGameDataFolder(writeGameData().c_str());
    // Each call is a complete run from initialize to shutdown. It takes four rounds from the three
    // generators in turn, twelve numbers, so a generator that ignores the seed breaks the
    // comparison.
    auto seededDraws = [](bool seeded) {
        Qe::initialize(320, 480, nullptr);
        // This has to follow initialize, which seeds the generators itself and would overwrite an
        // earlier seed.
        if (seeded) Qe::seedRandom(1);
        std::vector<u32> draws;
        for (int i = 0; i < 4; ++i) {
            draws.push_back(Qe::fastRandom.next());
            draws.push_back(Qe::goodRandom.getU32());
            draws.push_back(Qe::random.getU32());
        }
        Qe::shutdown();
        return draws;
    };
    const std::vector<u32> first = seededDraws(true);
    EXPECT_EQ(seededDraws(true), first);
    EXPECT_NE(seededDraws(false), first) << "a start without a seed kept the earlier one";
    // No engine is running here; the generators are globals and can be seeded and drawn from after
    // shutdown. A different seed must give a different list, or the equality above would prove
    // nothing.
    Qe::seedRandom(2);
    std::vector<u32> other;
    for (int i = 0; i < 4; ++i) {
        other.push_back(Qe::fastRandom.next());
        other.push_back(Qe::goodRandom.getU32());
        other.push_back(Qe::random.getU32());
    }
    EXPECT_NE(other, first);
}

std::vector<std::string> stages;
void onStage(const char* stage) { stages.push_back(stage); }
std::vector<float> skinSteps;
void onSkin(float h) { skinSteps.push_back(h); }

TEST_F(EngineTest, StepRunsTwoHalvesOnlyWhenDtExceeds25Milliseconds) {
    Qe::setStepObserver(&onStage);
    shellHooks.guiSkinProcess.add(HookRank::Default, &onSkin);
    // The stages of one sub-step in order. For two sub-steps the whole list is expected twice
    // over, ten entries, and not each stage doubled in place.
    const std::vector<std::string> one = {"controller", "gameflow", "skin", "processes", "net"};
    // The limit itself still counts as one step: 0.025 runs once with h = 0.025, while 0.03 is
    // split into two of 0.015 and 0.05 into two of 0.025.
    const struct {
        float dt;
        int subSteps;
        float h;
    } cases[] = {{0.03f, 2, 0.015f}, {0.025f, 1, 0.025f}, {0.01f, 1, 0.01f}, {0.05f, 2, 0.025f}};
    const u64 framesBefore = Qe::frameStatistics().frames;
    for (const auto& c : cases) {
        stages.clear();
        skinSteps.clear();
        Qe::step(c.dt);
        std::vector<std::string> expected;
        for (int i = 0; i < c.subSteps; ++i) expected.insert(expected.end(), one.begin(), one.end());
        EXPECT_EQ(stages, expected) << c.dt;
        ASSERT_EQ(skinSteps.size(), static_cast<size_t>(c.subSteps)) << c.dt;
        for (float h : skinSteps) EXPECT_FLOAT_EQ(h, c.h) << c.dt;
    }
    // Frames are counted per call of step, not per sub-step: the four calls ran 2 + 1 + 1 + 2 = 6
    // sub-steps.
    EXPECT_EQ(Qe::frameStatistics().frames - framesBefore, 4u);
}

std::vector<float> nudgeSteps;
// Sampled at "gameflow", which follows "controller" in each sub-step, so the value is the one just
// computed. This gives one sample per sub-step.
void onNudgeStage(const char* stage) {
    if (!std::strcmp(stage, "gameflow")) nudgeSteps.push_back(controller.m_Nodes[0].nudgeY);
}
// Installed as the pad writer, this presses the button again whenever the pads are written, so the
// button stays held until the writer is taken away.
void holdNudge() {
    Qe::gamepads[0].buttonCount = 32;
    Qe::gamepads[0].buttons[3] = 1;  // the nudge, the pad's Y
}

// The controller counts the nudge control's hold in the sub-steps' time:
// in frames of two sub-steps of 25 ms the hard nudge comes a quarter second
// after the press, ten sub-steps later.
TEST_F(EngineTest, TheControllerTimesTheNudgesHoldInSubSteps) {
    Qe::step(0.05f);  // nothing held before
    nudgeSteps.clear();
    Qe::setStepObserver(&onNudgeStage);
    Qe::setPadWriter(&holdNudge);
    // Twelve frames of two sub-steps give 24 samples with the button held; the frame after the
    // release adds two more, hence the 26 expected below.
    for (int i = 0; i < 12; ++i) Qe::step(0.05f);
    Qe::setPadWriter(nullptr);
    Qe::step(0.05f);
    ASSERT_EQ(nudgeSteps.size(), 26u);
    const auto hard = std::find(nudgeSteps.begin(), nudgeSteps.end(), PadBits::HardNudgeDeflection);
    ASSERT_NE(hard, nudgeSteps.end());
    // 0.25 s / 0.025 s = 10 sub-steps. One either way is allowed for the rounding of the summed
    // time.
    EXPECT_NEAR(int(hard - nudgeSteps.begin()), 10, 1);
    // With 25 of the 26 samples at zero, the hard nudge lasts a single sub-step and neither
    // further holding nor the release brings another.
    EXPECT_EQ(std::count(nudgeSteps.begin(), nudgeSteps.end(), 0.0f), 25) << "one nudge in all";
}

TEST_F(EngineTest, FrameTimeIsClampedTo10And50Milliseconds) {
    AppOptions options;
    AppShell shell(options);
    Qe::DeltaTimeCalculator& dt = shell.deltaTime();
    // The first call only sets the reading that later ones are measured from, so its result is
    // dropped.
    dt.calculate();
    // 1 ms and 0 ms are raised to 10 ms, 200 ms is cut to 50 ms, and 20 ms lies inside the range
    // and passes unchanged.
    const struct {
        int microseconds;
        float dt;
    } cases[] = {{1000, 0.01f}, {200000, 0.05f}, {20000, 0.02f}, {0, 0.01f}};
    for (const auto& c : cases) {
        fakeNow.microseconds += c.microseconds;
        // The carry into seconds must come before the remainder is taken, or a full second would
        // be lost.
        fakeNow.seconds += fakeNow.microseconds / 1000000;
        fakeNow.microseconds %= 1000000;
        EXPECT_NEAR(dt.calculate(), c.dt, 1e-4) << c.microseconds;
    }
    // Without a display the shell runs headless at fixed 1/60 s steps.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        EXPECT_TRUE(shell.isHeadless());
        EXPECT_FLOAT_EQ(shell.frameTime(), 1.0f / 60.0f);
    }
}

struct LifeCycle {
    void paused() { record("system paused"); }
    void resumed() { record("system resumed"); }
};
void onSessionEnd() { record("session end"); }
void onSessionBegin() { record("session begin"); }

class PauseProbe : public GameFlowObject {
public:
    void onPauseRequest(bool pause) override { record(pause ? "pause request" : "resume request"); }
};

TEST_F(EngineTest, BackgroundAndForegroundTellTheSessionFirst) {
    LifeCycle life;
    PlatformLib::System::Get()->GetGamePausedEvent().Register<LifeCycle, &LifeCycle::paused>(&life);
    PlatformLib::System::Get()->GetGameResumedEvent().Register<LifeCycle, &LifeCycle::resumed>(&life);
    shellHooks.onSessionEnd.add(HookRank::Default, &onSessionEnd);
    shellHooks.onSessionBegin.add(HookRank::Default, &onSessionBegin);
    // The flow takes over the object made with new. The loop then drives the flow manager directly
    // until the switch is done, because a pause request reaches only an object that is already
    // current.
    gameFlow.start(*new PauseProbe);
    while (gameFlow.isChanging()) {
        gameFlow.waitForLoader();
        gameFlow.getFlowManager().process();
    }
    AppOptions options;
    AppShell shell(options);
    shell.applicationDidEnterBackground();
    shell.applicationDidEnterBackground();  // once only
    EXPECT_TRUE(Qe::isPaused());
    // The first "session end" comes from the delegate, ahead of the system event. The second comes
    // from the game flow, which ends the session after telling its object. The repeated call adds
    // nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"session end", "system paused", "pause request", "session end"}));
    calls.clear();
    shell.applicationWillEnterForeground();
    EXPECT_FALSE(Qe::isPaused());
    // PauseProbe would record "resume request", but the list has none: coming to the foreground
    // does not pass the resume to the flow object.
    EXPECT_EQ(calls, (std::vector<std::string>{"session begin", "system resumed"}));
    calls.clear();
    shell.applicationWillTerminate();
    shell.applicationWillTerminate();
    EXPECT_EQ(calls, (std::vector<std::string>{"session end"}));
    // The events hold a pointer to the local life, so it must be unregistered before it goes out
    // of scope.
    PlatformLib::System::Get()->GetGamePausedEvent().UnregisterEventHandler(&life);
    PlatformLib::System::Get()->GetGameResumedEvent().UnregisterEventHandler(&life);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
