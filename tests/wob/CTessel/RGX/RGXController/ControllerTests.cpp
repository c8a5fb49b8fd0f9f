// The controller snapshot (vibration, edges, the nudge gesture) and the
// controller interfaces (flippers, plunger, view, release, owned switching)
// on a table rig whose frames read the active input node the tests write.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "PlayfieldRig.h"
#include "shell/Controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {
namespace QE_TEST_FILE_SCOPE {

// Drives the table by writing pressures, sticks and buttons into the global controller's active
// node and then running a frame, in which the table's snapshot reads the node. Controller
// interfaces built from a text description turn the snapshot into signals, and probes write those
// to a journal as lines the tests compare. Input must therefore be written before the frame, and
// the journal emptied before the lines of interest. Since the node and the vibration state are
// global, the fixture blanks the node for a test and puts the old state back afterwards.
constexpr f32 kFrame = 1.0f / 60.0f;

// The global controller's active node and vibration, put back when it goes.
struct InputNode {
    // Copies the node before blanking it, so a test starts with everything at rest whatever an
    // earlier one left behind. The pointer m_Active is not saved: the destructor writes the copy
    // into the node that is active then.
    InputNode() : saved(*controller.m_Active), sends(controller.m_VibrationSends) {
        *controller.m_Active = Controller::Node();
        sent[0] = controller.m_SentVibration[0];
        sent[1] = controller.m_SentVibration[1];
    }
    ~InputNode() {
        *controller.m_Active = saved;
        // The vibration state is assigned field by field, not through a vibration call, which
        // would change the send count being restored.
        controller.m_VibrationSends = sends;
        controller.m_SentVibration[0] = sent[0];
        controller.m_SentVibration[1] = sent[1];
    }
    Controller::Node& operator*() { return *controller.m_Active; }
    Controller::Node* operator->() { return controller.m_Active; }

    Controller::Node saved;
    u32 sends;
    unsigned short sent[2] = {};
};

// Every signal of the interface "ci" reaches a probe named after it.
std::string Probed(const char* object, const std::vector<std::string>& signals) {
    // Builds the table text that gives a signal its own probe. For "ci" and "leftPressed" it
    // yields "leftPressed = SignalProbe()" and "connect(ci.leftPressed, leftPressed.void)", so the
    // journal line reads "leftPressed.void".
    std::string text;
    for (const std::string& signal : signals) {
        // The slot must fit what the signal carries: the "...Changed" signals carry a float, the
        // others nothing. A new float signal without "Changed" in its name would be connected to
        // the wrong slot here.
        const char* slot = signal.find("Changed") != std::string::npos ? "float" : "void";
        text += signal + " = SignalProbe()\nconnect(" + object + "." + signal + ", " + signal + "." + slot + ")\n";
    }
    return text;
}

// The list order is just the order of connecting. The lines come in the interface's own order,
// which puts the left flipper before the right one.
const std::vector<std::string> kAllSignals = {
    "viewButtonJustPressed", "launchPressed",     "launchJustPressed", "launchJustReleased",
    "launchPressureChanged", "launchDetected",    "rightPressed",      "rightJustPressed",
    "rightJustReleased",     "leftPressed",       "leftJustPressed",   "leftJustReleased",
    "leftPressureChanged",   "rightPressureChanged"};

// The base is built before the node member, so the table is loaded before the input is blanked,
// and the input is put back before the table goes.
struct ControllerTable : PlayfieldRig {
    explicit ControllerTable(const std::string& description) : PlayfieldRig(description, false) {}
    TSController& Snapshot() { return *rig.Table().m_Controller; }
    // One frame; the probes' lines of it.
    Lines Step() {
        // Input written since the last step takes effect in this frame, and taking the lines
        // empties the journal for the next one.
        rig.Frame(kFrame);
        return Take();
    }
    InputNode node;
};

// The settings come after the defaults because the last assignment wins: "ci.processEnabled =
// false" passed in overrides the true above it. The probes come last, since they connect to an
// object that must exist by then.
std::string Interface(const std::string& settings, const std::vector<std::string>& signals = kAllSignals) {
    return "lim = FloatNumber()\nlim.Number = 0.5\nci = TSControllerInterface()\nci.pressureLimit = lim\n"
           "ci.processEnabled = true\n" +
           settings + Probed("ci", signals);
}

// ---- snapshot ----------------------------------------------------------------------------------

TEST(ControllerSnapshot, VibrationRunsForItsTimeAndIsClampedToTheMotorRange) {
    // The margin of 1e-4 stops the loop if the summed steps end just short of 2; without it one
    // more frame would run to 2.25.
    ControllerTable t("");
    while (t.rig.Table().GetLogicTime() < 2.0f - 1e-4f) t.rig.Frame(0.25f);
    ASSERT_NEAR(t.rig.Table().GetLogicTime(), 2.0f, 1e-4f);
    // The first argument is the running time, the second the strength. A time of 0 sets no end, so
    // the right motor still runs when the left one has stopped.
    t.Snapshot().SetRightVibration(0.0f, 0.25f);
    t.Snapshot().SetLeftVibration(0.25f, 0.5f);
    // Slot 0 is the left motor and slot 1 the right. Strengths 0.5 and 0.25 become half and a
    // quarter of the 16-bit range, 32768 and 16384.
    EXPECT_EQ(controller.m_SentVibration[0], 32768);
    EXPECT_EQ(controller.m_SentVibration[1], 16384);
    t.rig.Frame(0.2f);
    EXPECT_EQ(controller.m_SentVibration[0], 32768) << "0.2 s: still running";
    // That makes 0.3 s, past the 0.25 s asked for, yet the motor is switched off one frame later,
    // so the old value is still expected here.
    t.rig.Frame(0.1f); // the timer fires in this step
    EXPECT_EQ(controller.m_SentVibration[0], 32768);
    t.rig.Frame(kFrame);
    EXPECT_EQ(controller.m_SentVibration[0], 0) << "the next frame's snapshot switches it off";
    EXPECT_EQ(controller.m_SentVibration[1], 16384) << "the right motor is sent unchanged";

    // Strengths out of range would wrap in the device's 16 bits.
    const struct {
        // A full 1.0 must end at 65535, because 65536 would wrap to 0 in 16 bits. NaN fails every
        // comparison, so the clamp has to place it deliberately; 0 is expected.
        f32 strength;
        unsigned short sent;
    } cases[] = {{1.0f, 65535},    {0.0f, 0},     {1.5f, 65535}, {-0.5f, 0},
                 {std::numeric_limits<f32>::quiet_NaN(), 0}, {0.5f, 32768}};
    for (const auto& c : cases) {
        // Time 0 leaves no timer behind that could stop the motor during a later case.
        t.Snapshot().SetLeftVibration(0.0f, c.strength);
        EXPECT_EQ(controller.m_SentVibration[0], c.sent) << c.strength;
    }
}

TEST(ControllerSnapshot, SwitchedOffVibrationSendsNothingUntilReset) {
    ControllerTable t("");
    t.Snapshot().SetVibrationEnabled(false);
    // Taken after the switch-off, so a send made by switching off would not count. Counting sends
    // also catches one that repeats the strength already set.
    const u32 sends = controller.m_VibrationSends;
    t.Snapshot().SetLeftVibration(0.1f, 1.0f);
    t.Snapshot().SetRightVibration(0.0f, 1.0f);
    EXPECT_EQ(controller.m_VibrationSends, sends);
    // Reset enables vibration again. The count is not taken anew, so Reset itself must send
    // nothing for the total to be one more.
    t.Snapshot().Reset();
    t.Snapshot().SetLeftVibration(0.1f, 1.0f);
    EXPECT_EQ(controller.m_VibrationSends, sends + 1);
    EXPECT_EQ(controller.m_SentVibration[0], 65535);
}

TEST(ControllerSnapshot, LaunchEdgesAndTiltAreSeenFromTheNextSnapshot) {
    ControllerTable t("");
    // The edges last one frame: 0 to 0.5 is a press, 0.5 to 0.7 is still the same press, 0.7 to 0
    // is the release, and the second 0 reports nothing.
    const f32 pressures[] = {0.0f, 0.5f, 0.7f, 0.0f, 0.0f};
    const bool pressed[] = {false, true, false, false, false};
    const bool released[] = {false, false, false, true, false};
    for (int i = 0; i < 5; ++i) {
        t.node->launchPressure = pressures[i];
        t.rig.Frame(kFrame);
        EXPECT_EQ(t.Snapshot().m_LaunchJustPressed, pressed[i]) << i;
        EXPECT_EQ(t.Snapshot().m_LaunchJustReleased, released[i]) << i;
    }
    // Writing m_Tilt changes nothing within the current frame; the next snapshot carries it over
    // into m_TiltedNow, which keeps the value steady while a frame runs.
    t.Snapshot().m_Tilt = true;
    EXPECT_FALSE(t.Snapshot().m_TiltedNow);
    t.rig.Frame(kFrame);
    EXPECT_TRUE(t.Snapshot().m_TiltedNow);
}

TEST(ControllerSnapshot, OneDeflectionCapturesOnceAtItsPeak) {
    TSControllerAxis axis;
    // The peak is known only when the deflection shrinks. After 0.3 and 0.6 the drop to 0.4 shows
    // that 0.6 was the highest, so the capture comes with the fourth sample.
    const f32 samples[][2] = {{0.0f, 0.0f}, {0.0f, 0.3f}, {0.0f, 0.6f}, {0.0f, 0.4f}};
    f32 time = 0.0f;
    for (int i = 0; i < 4; ++i, time += kFrame) {
        axis.Update(time, samples[i][0], samples[i][1]);
        EXPECT_EQ(axis.justDetected, i == 3) << i;
    }
    EXPECT_EQ(axis.peakX, 0.0f);
    EXPECT_FLOAT_EQ(axis.peakY, 0.6f);
    // The magnitude is kept squared: 0 * 0 + 0.6 * 0.6 = 0.36.
    EXPECT_FLOAT_EQ(axis.peakMagnitude, 0.36f);
    // Held deflected: nothing more.
    for (int i = 0; i < 10; ++i, time += kFrame) {
        axis.Update(time, 0.0f, 0.4f);
        EXPECT_FALSE(axis.justDetected);
    }
    EXPECT_TRUE(axis.detected);
    // At rest: the capture clears once more than 0.04 s passed since the
    // last active sample (that was time - kFrame).
    const f32 lastActive = time - kFrame;
    // Samples at rest do not restart the wait. The second call comes 0.02 s after the first but
    // 0.05 s after the last deflected sample, so it clears the capture and its peak.
    axis.Update(lastActive + 0.03f, 0.0f, 0.0f);
    EXPECT_TRUE(axis.detected);
    axis.Update(lastActive + 0.05f, 0.0f, 0.0f);
    EXPECT_FALSE(axis.detected);
    EXPECT_EQ(axis.peakY, 0.0f);

    // x keeps the sign of the first x seen.
    TSControllerAxis left;
    // The first x, -0.3, fixes the sign, the largest size seen is 0.5, and the drop to 0.2
    // captures -0.5. A stick swinging to the other side thus doesn't turn the nudge round.
    left.Update(0.0f, -0.3f, 0.0f);
    left.Update(kFrame, 0.5f, 0.0f);
    left.Update(2 * kFrame, 0.2f, 0.0f);
    EXPECT_TRUE(left.justDetected);
    EXPECT_FLOAT_EQ(left.peakX, -0.5f);
}

TEST(ControllerSnapshot, ACapturedNudgePushesTheTableOnce) {
    ControllerTable t("");
    // The 0.6 is captured in the third frame, when the stick is back at 0. The fourth frame shows
    // that the flag lasts one frame while the nudge values stay readable.
    const f32 ys[] = {0.0f, 0.6f, 0.0f, 0.0f};
    int captures = 0;
    for (f32 y : ys) {
        t.node->nudgeY = y;
        t.rig.Frame(kFrame);
        captures += t.Snapshot().m_Axis.justDetected;
    }
    EXPECT_EQ(captures, 1);
    EXPECT_FLOAT_EQ(t.Snapshot().m_NudgeY, 0.6f);
    EXPECT_FLOAT_EQ(t.Snapshot().m_NudgeStrength, 0.36f);
}

// ---- interfaces --------------------------------------------------------------------------------

TEST(ControllerInterface, FlippersPressAboveTheLimitAndReportChanges) {
    // With the plunger signals connected, the first frame reports the rest position as
    // launchPressureChanged.float(0). The step below takes that line away so the lists that follow
    // hold flipper lines alone.
    ControllerTable t(Interface(""));
    t.Step();
    t.node->leftPressure = 0.5f; // equal to the limit: not pressed
    EXPECT_EQ(t.Step(), Lines({"leftPressureChanged.float(0.5)"}));
    t.node->leftPressure = 0.75f;
    // While the flipper is held, leftPressed repeats in each frame, the other two lines do not:
    // the edge is over and 0.75 has not changed.
    EXPECT_EQ(t.Step(), Lines({"leftPressed.void", "leftJustPressed.void", "leftPressureChanged.float(0.75)"}));
    EXPECT_EQ(t.Step(), Lines({"leftPressed.void"}));
    t.node->leftPressure = 0.0f;
    t.node->rightPressure = 1.0f;
    EXPECT_EQ(t.Step(), Lines({"leftJustReleased.void", "leftPressureChanged.float(0)", "rightPressed.void",
                               "rightJustPressed.void", "rightPressureChanged.float(1)"}));
    // Stopping while the right flipper is held releases it.
    Call(t.Find("ci"), "disableProcess");
    // The lines are there without a frame, so disableProcess reports them itself, and here the
    // change to 0 comes before the release. The node still holds 1.0, yet the next step stays
    // silent.
    EXPECT_EQ(t.Take(), Lines({"rightPressureChanged.float(0)", "rightJustReleased.void"}));
    EXPECT_EQ(t.Step(), Lines{});
}

TEST(ControllerInterface, WithoutAutoReleaseStoppingReportsNothing) {
    ControllerTable t(Interface("ci.autoRelease = false\n"));
    t.node->rightPressure = 1.0f;
    t.Step();
    Call(t.Find("ci"), "disableProcess");
    EXPECT_EQ(t.Take(), Lines{});
    // The press is forgotten although no signal told the receivers, so whoever turns autoRelease
    // off must let go of the flipper by other means.
    EXPECT_FALSE(t.Get<TSControllerInterface>("ci")->m_LastRight);
}

TEST(ControllerInterface, SidesItDoesNotHandleStaySilent) {
    // A side needs a limit and more than leftPressed alone. The owned interface further down has a
    // limit, leftPressed and leftJustPressed, and does report.
    const struct {
        const char* what;
        std::string description;
    } cases[] = {
        {"only leftPressed connected", Interface("", {"leftPressed"})},
        {"no pressureLimit", "ci = TSControllerInterface()\nci.processEnabled = true\n" +
                                 Probed("ci", {"leftPressed", "leftJustPressed", "leftPressureChanged"})},
    };
    for (const auto& c : cases) {
        ControllerTable t(c.description);
        // Full pressure lies well above the limit of 0.5, so the silence comes from the side not
        // being handled.
        t.node->leftPressure = 1.0f;
        EXPECT_EQ(t.Step(), Lines{}) << c.what;
        EXPECT_FALSE(t.Get<TSControllerInterface>("ci")->m_HandlesLeft) << c.what;
    }
}

TEST(ControllerInterface, ATiltedTableSilencesTiltableInterfaces) {
    {
        // The block ends this table and puts the input back before the second table saves and
        // blanks it.
        ControllerTable t(Interface(""));
        t.Step();
        // The tilt is set before the frame, whose snapshot takes it over, so the interface is
        // already silent in that same frame.
        t.Snapshot().m_Tilt = true;
        t.node->leftPressure = 1.0f;
        t.node->viewJustPressed = true;
        t.node->launchPressure = 1.0f;
        t.node->launchButton = true;
        EXPECT_EQ(t.Step(), Lines{});
    }
    // With one signal connected, the plunger's opening report cannot add a line to the expected
    // list.
    ControllerTable free(Interface("ci.tiltable = false\n", {"viewButtonJustPressed"}));
    free.Snapshot().m_Tilt = true;
    free.node->viewJustPressed = true;
    EXPECT_EQ(free.Step(), Lines({"viewButtonJustPressed.void"}));
}

TEST(ControllerInterface, PlungerPositionsAndLaunch) {
    const std::vector<std::string> plunger = {"launchPressureChanged", "launchDetected"};
    {
        ControllerTable t(Interface("", plunger));
        // Pressure is rescaled from 0.2..1 to 0..1: 0.2 gives 0, and 0.6 gives (0.6 - 0.2) / 0.8 =
        // 0.5. The position 0 is still reported once, as the first value.
        t.node->launchPressure = 0.2f;
        EXPECT_EQ(t.Step(), Lines({"launchPressureChanged.float(0)"})) << "0.2 is at rest";
        // A steady 0.6 (0.5 rescaled) climbs a sixth of the gap per frame.
        t.node->launchPressure = 0.6f;
        f32 position = 0.0f;
        for (int frame = 0; frame < 12; ++frame) {
            // Mirrors the smoothing: from 0 the first frame gives 0.0833, the second 0.0833 +
            // 0.4167 / 6 = 0.1528. The position moves in each frame, so one line per frame is
            // expected.
            position += (0.5f - position) / 6.0f;
            const Lines lines = t.Step();
            ASSERT_EQ(lines.size(), 1u) << frame;
            EXPECT_NEAR(t.Get<TSControllerInterface>("ci")->m_LastPos, position, 1e-6f) << frame;
        }
        // The same result in closed form: the gap shrinks to 5/6 per frame, leaving about 0.112 of
        // it after twelve, so the position is near 0.444.
        EXPECT_NEAR(t.Get<TSControllerInterface>("ci")->m_LastPos, 0.5f * (1 - std::pow(5.0f / 6.0f, 12.0f)), 1e-5f);
        t.node->launchPressure = 0.0f;
        // After twelve frames of pull the launch comes in the very frame of the release, unlike
        // the short pull below.
        EXPECT_EQ(t.Step(), Lines({"launchPressureChanged.float(0)", "launchDetected.void"}));
    }
    {
        // Three frames full, then let go: the position holds for the window
        // and the launch comes in the tenth frame.
        ControllerTable t(Interface("", plunger));
        // Takes the opening report of 0, which would otherwise be counted as a fifth value below.
        t.Step();
        std::vector<f32> reported;
        int detected = -1;
        for (int frame = 0; frame < 12; ++frame) {
            t.node->launchPressure = frame < 3 ? 1.0f : 0.0f;
            t.rig.Frame(kFrame);
            // Reads the raw journal instead of lines, to compare the floats with a tolerance and
            // to note the frame of the launch.
            for (const ProbeEntry& e : SignalProbe::Journal()) {
                if (e.kind == ProbeEntry::kFloat) reported.push_back(e.f);
                if (e.label == "launchDetected.void") detected = frame;
            }
            // Without this the next pass would count the same entries again.
            SignalProbe::Journal().clear();
        }
        ASSERT_EQ(reported.size(), 4u);
        // Towards 1.0 the steps are 1/6, then 1/6 + 5/36 = 11/36, then 11/36 + 25/216 = 91/216.
        // The held position is not reported again, so the fourth value is the drop to 0.
        EXPECT_NEAR(reported[0], 1.0f / 6, 1e-6f);
        EXPECT_NEAR(reported[1], 11.0f / 36, 1e-6f);
        EXPECT_NEAR(reported[2], 91.0f / 216, 1e-6f);
        EXPECT_EQ(reported[3], 0.0f);
        EXPECT_EQ(detected, 9);
    }
}

TEST(ControllerInterface, LaunchButtonEdges) {
    ControllerTable t(Interface("", {"launchPressed", "launchJustPressed", "launchJustReleased"}));
    t.Step();
    // The snapshot takes its launch edges from launchPressure, as the edge test above shows
    // without touching the button, so button and pressure are written together.
    t.node->launchButton = true;
    t.node->launchPressure = 1.0f;
    EXPECT_EQ(t.Step(), Lines({"launchPressed.void", "launchJustPressed.void"}));
    EXPECT_EQ(t.Step(), Lines({"launchPressed.void"}));
    t.node->launchButton = false;
    t.node->launchPressure = 0.0f;
    EXPECT_EQ(t.Step(), Lines({"launchJustReleased.void"}));
}

// A launch held when the interface comes on (the press that started the
// game as the ball is served) is no press until it is let go, its release
// included; the next press pulls as usual.
TEST(ControllerInterface, ALaunchHeldAsProcessingBeginsWaitsForItsRelease) {
    ControllerTable t(Interface("ci.processEnabled = false\n",
                                {"launchPressed", "launchJustPressed", "launchJustReleased", "launchPressureChanged",
                                 "launchDetected"}));
    // Button and pressure go together, as in a real press; by reference, so it acts on this
    // table's node.
    auto hold = [&](bool down) {
        t.node->launchButton = down;
        t.node->launchPressure = down ? 1.0f : 0.0f;
    };
    hold(true);
    EXPECT_EQ(t.Step(), Lines{}) << "off";
    Call(t.Get<TSControllerInterface>("ci"), "enableProcess");
    EXPECT_EQ(t.Step(), Lines({"launchPressureChanged.float(0)"})) << "on, at rest";
    // Twenty frames are a third of a second, far more than the nine a short pull waited for its
    // launch: the hold is ignored until release, not for a fixed time.
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_EQ(t.Step(), Lines{}) << frame;
    hold(false);
    EXPECT_EQ(t.Step(), Lines{}) << "its release";
    hold(true);
    const Lines pressed = t.Step();
    // The third line is launchPressureChanged; its value is checked through m_LastPos with a
    // tolerance. A full press from rest moves 1/6 in its first frame.
    ASSERT_EQ(pressed.size(), 3u);
    EXPECT_EQ(pressed[0], "launchPressed.void");
    EXPECT_EQ(pressed[1], "launchJustPressed.void");
    EXPECT_NEAR(t.Get<TSControllerInterface>("ci")->m_LastPos, 1.0f / 6, 1e-6f) << "the new press pulls";
    // A press begun while it is on pulls from its first frame.
    Call(t.Get<TSControllerInterface>("ci"), "disableProcess");
    // Let go while off, so that processing begins with nothing held and the next press has no
    // release to wait for.
    hold(false);
    t.Step();
    Call(t.Get<TSControllerInterface>("ci"), "enableProcess");
    t.Step();
    hold(true);
    t.Step();
    EXPECT_NEAR(t.Get<TSControllerInterface>("ci")->m_LastPos, 1.0f / 6, 1e-6f);
}

TEST(ControllerInterface, OwnedInterfaceSwitchedWhileItsOwnerIsPausedWaitsForContinue) {
    ControllerTable t("lim = FloatNumber()\nlim.Number = 0.5\noci = OwnedControllerInterface()\n"
                      "oci.pressureLimit = lim\noci.Owner = mode\n" +
                      Probed("oci", {"leftPressed", "leftJustPressed"}));
    OwnedControllerInterface* oci = t.Get<OwnedControllerInterface>("oci");
    t.Activate();
    // The owner must have been active first, so that it is the pause which keeps the interface
    // from switching on.
    t.Mode()->Pause(false);
    // The request is remembered, not carried out: processing stays off until the owner continues.
    Call(oci, "setOn");
    EXPECT_FALSE(oci->m_ProcessEnabled);
    t.node->leftPressure = 1.0f;
    EXPECT_EQ(t.Step(), Lines{});
    t.Mode()->Continue();
    EXPECT_TRUE(oci->m_ProcessEnabled);
    // The flipper was pressed during the pause, yet it counts as a new press once processing
    // begins, unlike a held launch.
    EXPECT_EQ(t.Step(), Lines({"leftPressed.void", "leftJustPressed.void"}));
}

TEST(ControllerInterface, StateSurvivesSaveAndLoadAndHeldFlippersAreReleased) {
    ControllerTable t(Interface(""));
    t.node->leftPressure = 1.0f;
    t.Step();
    const std::vector<u8> saved = t.Save();
    // The live input differs from the saved state on purpose: the state says held, the node says
    // let go. This step also takes the live release out of the way.
    t.node->leftPressure = 0.0f;
    t.Step();
    ASSERT_TRUE(t.Load(saved));
    // The load itself reports the release, with no frame run, so that receivers don't keep a
    // flipper up that the loaded flags call pressed.
    EXPECT_EQ(t.Take(), Lines({"leftJustReleased.void"}));
    EXPECT_TRUE(t.Get<TSControllerInterface>("ci")->m_LastLeft) << "the flags stay as loaded";
    EXPECT_TRUE(t.Get<TSControllerInterface>("ci")->m_ProcessEnabled);
}

// ---- the debugging stick and the free-view control method -------------------------------------

TEST(DebugStickInterface, ReportsEachStickAxisThatChangedInItsOrder) {
    // One probe hears all four axes, so the journal shows their order, and the distinct values
    // tell which axis a line belongs to.
    ControllerTable t("sticks = DEBUG_Stick_Interface()\nsticks.processEnabled = true\n"
                      "probe = SignalProbe()\n"
                      "connect(sticks.leftThumbStickY, probe.float)\nconnect(sticks.leftThumbStickX, probe.float)\n"
                      "connect(sticks.rightThumbStickY, probe.float)\nconnect(sticks.rightThumbStickX, probe.float)\n");
    EXPECT_EQ(t.Step(), Lines{}) << "at rest nothing changed";
    // Written in another order than reported. The lines come as right x, right y, left x, left y,
    // leaving out axes that did not change.
    t.node->leftStickY = -1.0f;
    t.node->rightStickX = 0.5f;
    t.node->leftStickX = 0.25f;
    EXPECT_EQ(t.Step(), (Lines{"probe.float(0.5)", "probe.float(0.25)", "probe.float(-1)"}));
    EXPECT_EQ(t.Step(), Lines{});
    t.node->rightStickY = 0.125f;
    EXPECT_EQ(t.Step(), Lines{"probe.float(0.125)"});
    // A reset forgets what was reported: the sticks held report again.
    auto* sticks = static_cast<DEBUG_Stick_Interface*>(t.Find("sticks"));
    // The remembered values go back to 0 while the node still holds all four deflections, so the
    // next processed frame sees four changes.
    sticks->Reset();
    EXPECT_EQ(sticks->m_RightX, 0.0f);
    EXPECT_EQ(sticks->m_LeftY, 0.0f);
    Call(sticks, "enableProcess");
    EXPECT_EQ(t.Step(), (Lines{"probe.float(0.5)", "probe.float(0.125)", "probe.float(0.25)", "probe.float(-1)"}));
}

TEST(ControlMethod, TheHostsControlMethodPicksTheSignal) {
    ControllerTable t("cm = ControlMethod()\nthumb = SignalProbe()\ngyro = SignalProbe()\nother = SignalProbe()\n"
                      "connect(cm.Thumbstic_FreeViewControlMethod, thumb.void)\n"
                      "connect(cm.Gyro_FreeViewControlMethod, gyro.void)\n"
                      "connect(cm.Other_FreeViewControlMethod, other.void)\n");
    // The control method is not part of what the fixture saves, so the test puts it back by hand
    // at the end.
    const u8 saved = controller.m_ControlMethod;
    const struct {
        u8 method;
        Lines heard;
    } cases[] = {{0, {"thumb.void"}}, {1, {"gyro.void"}}, {2, {"other.void"}}, {3, {}}};
    t.Take();
    for (const auto& c : cases) {
        controller.m_ControlMethod = c.method;
        Call(t.Find("cm"), "getFreeViewControlMethod");
        EXPECT_EQ(t.Take(), c.heard) << int(c.method);
    }
    controller.m_ControlMethod = saved;
}

} // namespace QE_TEST_FILE_SCOPE
} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
