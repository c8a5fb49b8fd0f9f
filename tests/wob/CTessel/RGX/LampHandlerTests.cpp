// Light controllers, lamp handlers, lamp lists and the global lamp switch
// on a rig table whose model holds a row of lamps.
#include "LampRig.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace LampTest;

// An effect that counts how often it is applied (and otherwise lights its
// rows steadily, as a count-0 running light).
class CountingFx : public LampFx {
public:
    // The description builds on that of LampFx, and the name given here is the one the rig scripts
    // use to create the effect.
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<CountingFx>(*LampFx::GetDescStatic(), "CountingFxForLampTests");
    }
    // Adds no properties; isOnAtBegin, which the scripts set, comes from LampFx.
    static void Describe(TSTargetDesc&) {}
    // Counts are kept by object id in one static map, so they outlive the rig that made the
    // effects and must be cleared between tests.
    static std::map<std::string, int>& Applied() {
        static std::map<std::string, int> applied;
        return applied;
    }
    void Apply(SimpleLightController* controller, bool keep) override {
        // Counted before the null check, so a call without a controller is recorded too.
        ++Applied()[std::string(GetName().view().data(), size_t(GetName().view().length()))];
        // m_IsOnAtBegin decides between lit and dark, which is how one class serves as both the on
        // and the off effect.
        if (controller) controller->setRunningLight_idx(0.1f, 0.1f, 0, m_IsOnAtBegin, 0.0f, keep);
    }
};
// The variable exists for its initialiser, which registers the type during static initialisation,
// before a test's script can name it.
const bool counting = TSTypeInitializer::Get().Add(&CountingFx::GetDescStatic);

// Asking for an id that was never applied creates its entry and answers 0.
int Applied(const char* id) { return CountingFx::Applied()[id]; }

// Counting effects: on (lit), off (dark), blink (lit), change (lit).
const char* const kFx = "on = CountingFxForLampTests()\noff = CountingFxForLampTests()\noff.isOnAtBegin = false\n"
                        "blink = CountingFxForLampTests()\nchange = CountingFxForLampTests()\n";

// Cleared before and after each test, since the counts are static and every script from kFx uses
// the same ids.
class Lamps_ : public ::testing::Test {
protected:
    void SetUp() override { CountingFx::Applied().clear(); }
    void TearDown() override { CountingFx::Applied().clear(); }
};

// One number for each lamp: -1 released, 0 off, 1 on, 2 blinking.
std::vector<s32> States(LampHandler* h) {
    std::vector<s32> out;
    for (int i = 0; i < h->GetLampCount(); ++i) out.push_back(h->GetLampState(i));
    return out;
}

// ---- light controllers ------------------------------------------------------------------------

using LightControllers = Lamps_;

// c1 and c2 have the same list and priority and so drive one runtime controller, while c3 at
// priority 8 gets another. As one controller runs one program, a load must know which of the
// sharing objects was activated last.
TEST_F(LightControllers, ControllersOnOneListAndPriorityShareAndRestoreOnlyTheLastActivated) {
    LampRig t(List(2) + "one = Flash()\none.count = 0\n"
              "two = RunningLight_idx()\ntwo.count = 20\ntwo.onTime = 1\ntwo.delta = 0.5\n"
              "c1 = LightController()\nc1.lamplist = l\nc1.prg = one\n"
              "c2 = LightController()\nc2.lamplist = l\nc2.prg = two\n"
              "c3 = LightController()\nc3.lamplist = l\nc3.prg = one\nc3.priority = 8\n");
    t.Start();
    auto* c1 = t.Get<TSLightController>("c1");
    auto* c2 = t.Get<TSLightController>("c2");
    ASSERT_NE(c1->GetController(), nullptr);
    EXPECT_EQ(c1->GetController(), c2->GetController());
    EXPECT_NE(c1->GetController(), t.Get<TSLightController>("c3")->GetController()) << "another priority";
    t.Slot("c1", "activate");
    t.Slot("c2", "activate");
    // Both were activated, but the later one, c2, owns the running program.
    EXPECT_EQ(t.All().GetLastFx(c1->GetController()), c2);
    t.Run(0.2f);
    EXPECT_EQ(c2->GetState(), 1);

    const std::vector<u8> saved = t.Save();
    // Saving tells the two apart: 2 marks the object whose program is to be restarted, 3 the one
    // whose shared controller is running another object's program.
    EXPECT_EQ(c1->m_ControllerState, 3);
    EXPECT_EQ(c2->m_ControllerState, 2);
    t.Slot("c1", "activate");  // the other program, and c1 last
    t.Run(0.6f);
    ASSERT_TRUE(t.Load(saved));
    SimpleLightController* rows = c2->GetController();
    EXPECT_TRUE(rows->m_Active);
    EXPECT_EQ(t.All().GetLastFx(rows), c2) << "only the second restarts";
    // With delta 0.5, row 1 starts 1 * 0.5 s after row 0. The program had run for 0.2 s when it
    // was saved, so a full 0.5 shows a restart and not a resumption.
    EXPECT_FLOAT_EQ(rows->row(1).delay, 0.5f) << "its program from the start";
    // All 20 changes of the count are still to come.
    EXPECT_EQ(rows->row(0).changesLeft, 20);
}

// One priority with the brightness of A expected after the flash and the controller state expected
// in the save.
struct HeldCase {
    int priority;
    std::vector<float> levels;  // the lamp after the flash (A lit below at 5)
    // 0 is saved for a controller that is off, 1 for one that has finished but still holds its
    // lamps.
    s64 saved;
};

// At priority 10 the finished flash lets its lamp go and the lit controller at 5 shows again. At 7
// it keeps the lamp in its last state, dark.
TEST_F(LightControllers, AFiniteFlashFallsBackOrHoldsByPriority) {
    for (const HeldCase& c : {HeldCase{10, {1.0f}, 0}, HeldCase{7, {0.0f}, 1}}) {
        SCOPED_TRACE(c.priority);
        // A single lamp can stand where a lamp list is expected: c.lamplist is A itself.
        LampRig t(Lamps(1) + "lit = Flash()\nlit.count = 0\nfl = Flash()\n"
                  "low = SingleLightController()\nlow.lamp = A\nlow.prg = lit\nlow.priority = 5\n"
                  "c = LightController()\nc.lamplist = A\nc.prg = fl\nc.priority = " +
                  std::to_string(c.priority) + "\n");
        t.Start();
        t.Slot("low", "activate");
        t.Slot("c", "activate");
        // Half a second is enough for the flash to run out, so the levels show what follows it.
        t.Run(0.5f);
        EXPECT_EQ(t.Levels({"A"}), c.levels);
        auto* controller = t.Get<TSLightController>("c");
        const std::vector<u8> saved = t.Save();
        EXPECT_EQ(controller->m_ControllerState, c.saved);
        SimpleLightController* rows = controller->GetController();
        // Switched off meanwhile: the load brings it back as saved.
        t.Slot("c", "off");
        ASSERT_TRUE(t.Load(saved));
        // A controller saved as off stays off after the load; one saved as holding becomes active
        // again.
        EXPECT_EQ(rows->m_Active, c.saved == 1);
        if (c.saved == 1) {
            EXPECT_TRUE(rows->row(0).claimed) << "held again";
            EXPECT_EQ(rows->row(0).changesLeft, 0) << "not replayed";
            EXPECT_FALSE(rows->row(0).lit);
            // Time passes and A stays dark, so the restored hold still covers the lit controller
            // at priority 5.
            t.Run(0.2f);
            EXPECT_EQ(t.Level("A"), 0.0f);
        }
    }
}

// Valid states are 0 to 3. The values lie just below, just above and far outside; 2^40 cut to 32
// bits would be 0 and pass as a valid state, so the full value must be tested.
TEST_F(LightControllers, ALoadedStateOutsideItsRangeChangesNothing) {
    LampRig t(Lamps(1) + "lit = Flash()\nlit.count = 0\nc = SingleLightController()\nc.lamp = A\nc.prg = lit\n");
    t.Start();
    auto* c = t.Get<SingleLightController>("c");
    t.Slot("c", "activate");
    for (s64 state : {s64(-1), s64(4), s64(1) << 40}) {
        // The field is set by hand and PostLoad called directly, as if a save had brought the
        // value. The refusal must leave the running controller alone.
        c->m_ControllerState = state;
        EXPECT_FALSE(c->PostLoad());
        EXPECT_TRUE(c->GetController()->m_Active) << state;
    }
}

// fxFinished is sent once, when the last row has been let go. At priority 7 the rows are held
// after the effect, so the end never comes and no signal is sent.
TEST_F(LightControllers, TheProcessableControllerReportsTheEndOnce) {
    for (int priority : {10, 7}) {
        SCOPED_TRACE(priority);
        LampRig t(List(2) + "fl = RunningLight_idx()\nfl.delta = 0.1\n"
                  "pc = ProcessableLightControllerForBetterFXs()\npc.lamplist = l\npc.prg = fl\npc.priority = " +
                  std::to_string(priority) + "\np = SignalProbe()\nconnect(pc.fxFinished, p.void)\n");
        ProbeJournal journal;
        t.Start();
        auto* pc = t.Get<ProcessableLightControllerForBetterFXs>("pc");
        t.Slot("pc", "activate");
        // Processing is switched on by activation and off again after the end, so an idle
        // controller takes no part in the frames.
        EXPECT_TRUE(pc->m_ProcessEnabled);
        SimpleLightController* rows = pc->GetController();
        int frame = 0;
        // The journal is looked at before each frame, so a signal sent while rows are still
        // controlled fails the test. The limit of 60 frames ends the loop for the priority that
        // never lets go.
        for (; frame < 60 && rows->hasControlledLights(); ++frame) {
            EXPECT_TRUE(SignalProbe::Journal().empty()) << "frame " << frame;
            t.Frames(1);
        }
        if (priority == 7) {
            EXPECT_TRUE(rows->hasControlledLights()) << "kept: never ends";
            EXPECT_TRUE(SignalProbe::Journal().empty());
            continue;
        }
        EXPECT_EQ(SignalProbe::Journal().size(), 1u) << "in the pass after the last row was let go";
        EXPECT_FALSE(pc->m_ProcessEnabled);
        EXPECT_FALSE(rows->m_Active);
        // A second run is stopped after two frames. The following second would be long enough for
        // the effect to end, yet the count stays at 1.
        t.Slot("pc", "activate");
        t.Frames(2);
        t.Slot("pc", "off");
        t.Run(1.0f);
        EXPECT_EQ(SignalProbe::Journal().size(), 1u) << "off before the end: nothing";
    }
}

// Two single controllers on one lamp use the same runtime controller, just as list controllers do.
// A handler's controller is separate, so its requests do not replace the program those two share.
TEST_F(LightControllers, SingleControllersShareButHandlersGetTheirOwn) {
    LampRig t(Lamps(1) + kFx + "s1 = SingleLightController()\ns1.lamp = A\ns1.prg = on\n"
              "s2 = SingleLightController()\ns2.lamp = A\ns2.prg = on\n"
              "h = LampHandler()\nh.lamps = A\nh.OnFx = on\n");
    t.Start();
    SimpleLightController* shared = t.Get<SingleLightController>("s1")->GetController();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(t.Get<SingleLightController>("s2")->GetController(), shared);
    EXPECT_NE(t.Get<LampHandler>("h")->GetLampController(0), shared);
}

TEST_F(LightControllers, ObjectsWithoutTheirLampsDoNothingAndAreReported) {
    // Capturing starts before the rig is built, so reports made while loading are caught as well
    // as those from Start.
    QeTest::LogCapture log(Qe::WARNING);
    // c, s, h and base have an effect but no lamps, and n has a lamp but no effect. Either gap
    // must turn later requests into calls without effect.
    LampRig t(Lamps(1) + kFx + "c = LightController()\nc.prg = on\ns = SingleLightController()\ns.prg = on\n"
              "n = SingleLightController()\nn.lamp = A\nh = LampHandler()\nh.OnFx = on\n"
              "base = LightControllerBase()\nbase.prg = on\n");
    t.Start();
    for (const char* id : {"c", "s", "n", "base"}) {
        t.Slot(id, "activate");
        t.Slot(id, "off");
    }
    t.Slot("h", "allOn");
    EXPECT_EQ(Applied("on"), 0);
    EXPECT_EQ(t.Get<LampHandler>("h")->GetLampCount(), 0);
    int reports = 0;
    for (const std::string& line : log.lines) reports += line.find("it does nothing") != std::string::npos;
    // A lower bound, because base may add a report of its own.
    EXPECT_GE(reports, 4) << "c, s, n (no prg) and h";
}

// The table's listing names every runtime controller that shows lamps.
TEST_F(LightControllers, TheTableListsTheControllersThatShow) {
    LampRig t(Lamps(2) + kFx + "h = LampHandler()\nh.lamps = A\nh.OnFx = on\n"
              "c = SingleLightController()\nc.lamp = B\nc.prg = on\n"
              "idle = LightController()\nidle.lamplist = B\nidle.prg = on\nidle.priority = 3\n"
              "sw = GlobalLampOnOffHandler()\nsw.OnFx = on\n");
    t.Start();
    auto* sw = t.Get<GlobalLampOnOffHandler>("sw");
    // The switch gets its controller for A here, after the start, and the listing has to include
    // it all the same.
    ASSERT_TRUE(sw->AddHandler(t.Lamp("A")));
    sw->On(t.Lamp("A"));
    t.Slot("h", "on", 0);
    t.Slot("c", "activate");
    // Opened after the set-up, so an earlier message that happens to contain "idle" cannot upset
    // the last check.
    QeTest::LogCapture log(Qe::INFO);
    t.rig.Table().DumpLightControllers();
    std::string all;
    // Joined into one text because the order of the listing is not part of what is tested.
    for (const std::string& line : log.lines) all += line + "\n";
    // A handler's controllers are listed by handler id and lamp index, so h/0 is the first lamp of
    // h.
    EXPECT_NE(all.find("h/0 (h): priority 7, 1 rows"), std::string::npos) << all;
    EXPECT_NE(all.find("c (c)"), std::string::npos) << all;
    EXPECT_NE(all.find("GlobalLampOnOffHandler A (sw)"), std::string::npos) << all;
    EXPECT_EQ(all.find("idle"), std::string::npos) << "off: not listed";
}

// ---- lamp handlers --------------------------------------------------------------------------------

using LampHandlers = Lamps_;

// Level n switches lamps 0 to n - 1 on and the rest off, after limiting n to the number of lamps:
// -4 acts as 0 and 99 as 5. The change effect plays once for a call that alters any lamp, however
// many it alters, and not at all if none changes.
TEST_F(LampHandlers, SetLevelSwitchesAPrefixOnAndPlaysTheChangeOnce) {
    LampRig t(List(5) + kFx + "h = LampHandler()\nh.lamps = l\nh.OnFx = on\nh.OffFx = off\nh.ChangeFx = change\n");
    t.Start();
    auto* h = t.Get<LampHandler>("h");
    ASSERT_NE(h->GetChangeController(), nullptr);
    struct Step {
        s64 level;
        std::vector<s32> states;
        int changes;
    };
    for (const Step& s : {Step{3, {1, 1, 1, 0, 0}, 1}, Step{3, {1, 1, 1, 0, 0}, 0}, Step{-4, {0, 0, 0, 0, 0}, 1},
                          Step{99, {1, 1, 1, 1, 1}, 1}, Step{99, {1, 1, 1, 1, 1}, 0}}) {
        SCOPED_TRACE(s.level);
        // Reset for each step, so the expected number belongs to one call and is not a running
        // total.
        CountingFx::Applied()["change"] = 0;
        t.Slot("h", "setLevel", s.level);
        EXPECT_EQ(States(h), s.states);
        EXPECT_EQ(Applied("change"), s.changes);
    }
    t.Run(0.2f);
    EXPECT_EQ(t.Levels({"A", "B", "C", "D", "E"}), std::vector<float>(5, 1.0f));
}

// Requests for one lamp act when its state differs from the one recorded. A second "on" for lamp 2
// therefore applies neither the on effect nor the change effect.
TEST_F(LampHandlers, OneLampRequests) {
    LampRig t(List(5) + kFx + "h = LampHandler()\nh.lamps = l\nh.OnFx = on\nh.OffFx = off\nh.BlinkFx = blink\n"
              "h.ChangeFx = change\n");
    t.Start();
    auto* h = t.Get<LampHandler>("h");
    t.Slot("h", "on", 2);
    t.Slot("h", "on", 2);
    EXPECT_EQ(Applied("on"), 1) << "the same state again changes nothing";
    EXPECT_EQ(Applied("change"), 1);
    t.Slot("h", "release", 2);
    EXPECT_EQ(Applied("change"), 1) << "a release plays no change";
    EXPECT_FALSE(h->GetLampController(2)->m_Active);
    // With five lamps, 5 is the first index past the end; the slot also has to cope with a number
    // that does not fit in 32 bits.
    for (s64 bad : {s64(-1), s64(5), (s64(1) << 32) + 5}) t.Slot("h", "on", bad);
    EXPECT_EQ(Applied("on"), 1) << "lamps outside the handler are ignored";

    t.Slot("h", "allOn");
    // onlyOn gives the other lamps state 0, not a release, so they are held dark over lower
    // priorities.
    t.Slot("h", "onlyOn", 1);
    EXPECT_EQ(States(h), (std::vector<s32>{0, 1, 0, 0, 0}));
    t.Slot("h", "allBlink");
    EXPECT_EQ(States(h), std::vector<s32>(5, 2));
    // The effect is applied once for each of the five lamps, since each has its own controller.
    EXPECT_EQ(Applied("blink"), 5);
}

// (Without a pausing owner, ignoreWhenOwnerPaused ignores nothing.)
TEST_F(LampHandlers, AStateWithoutItsEffectShowsTheControllersBelow) {
    // h has an off effect but no on effect. Switching it on records the state and leaves its
    // controller inactive, so it does not cover low at priority 5.
    LampRig t(Lamps(1) + kFx + "low = LampHandler()\nlow.lamps = A\nlow.OnFx = on\nlow.priority = 5\n"
              "h = LampHandler()\nh.lamps = A\nh.OffFx = off\nh.ignoreWhenOwnerPaused = True\n");
    t.Start();
    t.Slot("low", "on", 0);
    t.Slot("h", "on", 0);
    auto* h = t.Get<LampHandler>("h");
    EXPECT_EQ(h->GetLampState(0), 1) << "recorded";
    EXPECT_FALSE(h->GetLampController(0)->m_Active);
    t.Run(0.2f);
    EXPECT_EQ(t.Level("A"), 1.0f) << "the lower handler shows";
    // This state does have an effect, so h becomes active and its darkness covers the lit lamp
    // below.
    t.Slot("h", "off", 0);
    t.Run(0.3f);
    EXPECT_EQ(t.Level("A"), 0.0f) << "held dark over it";
}

// One lamp under three handlers, two of them equal at 7. The highest active priority shows, among
// equals the one attached first, and each release uncovers the next in line.
TEST_F(LampHandlers, HigherPrioritiesCoverAndTheFirstAttachedWinsTies) {
    LampRig t(Lamps(1) + kFx + "h7 = LampHandler()\nh7.lamps = A\nh7.OnFx = on\nh7.OffFx = off\n"
              "h8 = LampHandler()\nh8.lamps = A\nh8.OnFx = on\nh8.OffFx = off\nh8.priority = 8\n"
              "e7 = LampHandler()\ne7.lamps = A\ne7.OnFx = on\ne7.OffFx = off\n");
    t.Start();
    t.Slot("h7", "on", 0);
    t.Slot("h8", "off", 0);
    t.Run(0.2f);
    EXPECT_EQ(t.Level("A"), 0.0f) << "8 over 7";
    t.Slot("h8", "release", 0);
    t.Run(0.2f);
    EXPECT_EQ(t.Level("A"), 1.0f) << "then the 7 below";
    // e7 becomes active too, but h7 is attached ahead of it at the same priority, so its off does
    // not show yet.
    t.Slot("e7", "off", 0);
    t.Run(0.2f);
    EXPECT_EQ(t.Level("A"), 1.0f) << "the first attached among equals";
    // With h7 gone, the off that e7 has been holding all along appears without a new request.
    t.Slot("h7", "release", 0);
    t.Run(0.2f);
    EXPECT_EQ(t.Level("A"), 0.0f);
    t.Slot("e7", "release", 0);
    t.Run(0.2f);
    // With all three released, the lamp belongs to the controller that covers all lamps.
    EXPECT_EQ(t.Runtime("A")->currentController(), t.All().GetAllController()) << "then the background";
}

// Letting go after a finite blink takes both autoOff and priority 9: at 8 with autoOff, or at 9
// without it, the last state is held.
TEST_F(LampHandlers, AutoOffAtNineLetsAFiniteBlinkFallBack) {
    struct Case {
        int priority;
        bool autoOff;
        bool held;
    };
    for (const Case& c : {Case{9, true, false}, Case{8, true, true}, Case{9, false, true}}) {
        SCOPED_TRACE(c.priority);
        LampRig t(Lamps(1) + "lit = Flash()\nlit.count = 0\nbl = Flash()\nbl.count = 3\n"
                  "low = LampHandler()\nlow.lamps = A\nlow.OnFx = lit\nlow.priority = 5\n"
                  "h = LampHandler()\nh.lamps = A\nh.BlinkFx = bl\nh.priority = " + std::to_string(c.priority) +
                  "\nh.autoOff = " + (c.autoOff ? "True" : "False") + "\n");
        t.Start();
        t.Slot("low", "on", 0);
        t.Slot("h", "blink", 0);
        // Long enough for the three changes of bl to be over.
        t.Run(0.8f);
        // A row stays claimed while its controller holds the lamp, even when no changes are left.
        EXPECT_EQ(t.Get<LampHandler>("h")->GetLampController(0)->row(0).claimed, c.held);
        // Three changes end dark: held dark, or the lit handler below.
        EXPECT_EQ(t.Level("A"), c.held ? 0.0f : 1.0f);
    }
}

// Pausing the owner saves the handler's states on its stack and releases the lamps; continuing
// brings the stack back. Requests in between are written to the stack, or dropped if the handler
// ignores them while paused.
TEST_F(LampHandlers, APausedOwnerParksRequestsUntilItContinues) {
    LampRig t(Lamps(2) + kFx + "mode = ResourceOwner()\n"
              "h = LampHandler()\nh.lamps = A\nh.OnFx = on\nh.OffFx = off\nh.PauserOwner = mode\n"
              "g = LampHandler()\ng.lamps = B\ng.OnFx = on\ng.PauserOwner = mode\ng.ignoreWhenOwnerPaused = True\n");
    t.Start();
    auto* mode = t.Get<TSResourceOwner>("mode");
    auto* h = t.Get<LampHandler>("h");
    auto* g = t.Get<LampHandler>("g");
    mode->Activate();
    // Gives h a state of 0 before the pause, so its snapshot can be told from a released lamp,
    // which is -1.
    t.Slot("h", "off", 0);
    mode->Pause(false);
    EXPECT_EQ(h->GetLampState(0), kLampRelease) << "let go while paused";
    EXPECT_EQ(h->m_Stack[0], 0) << "the snapshot";
    EXPECT_EQ(g->m_Stack[0], kLampRelease) << "ignoring: no snapshot";
    // For h the request replaces the 0 in the snapshot with 1, and that 1 is what Continue
    // applies. For g the stack keeps -1.
    t.Slot("h", "on", 0);
    t.Slot("g", "on", 0);
    EXPECT_EQ(h->m_Stack[0], 1);
    EXPECT_EQ(h->GetLampState(0), kLampRelease) << "parked, not shown";
    EXPECT_FALSE(h->GetLampController(0)->m_Active);
    EXPECT_EQ(g->m_Stack[0], kLampRelease) << "ignored";
    mode->Continue();
    EXPECT_EQ(h->GetLampState(0), 1);
    EXPECT_EQ(g->GetLampState(0), kLampRelease) << "the stack as the last push left it";
    t.Run(0.2f);
    EXPECT_EQ(t.Level("A"), 1.0f);
    mode->Ondeactivate();
    EXPECT_EQ(h->GetLampState(0), kLampRelease) << "deallocated: let go";
}

// The logic version decides whether releasing everything also empties the pushed states. With
// version 2 the later pop brings lamp 1 back on; with version 3 there is nothing left to restore.
TEST_F(LampHandlers, ReleaseAllControllerClearsTheStackFromLogicVersionThree) {
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        LampRig t(Lamps(2) + kFx + "l = LampList()\nl.Lamp_00 = A\nl.Lamp_01 = B\n"
                  "h = LampHandler()\nh.lamps = l\nh.OnFx = on\nh.ChangeFx = change\n",
                  Row(), version);
        t.Start();
        auto* h = t.Get<LampHandler>("h");
        t.Slot("h", "on", 1);
        // Pushed while lamp 1 is on and lamp 0 untouched, so the stack holds -1 and 1.
        t.Slot("h", "push1");
        t.Slot("h", "releaseAllController");
        EXPECT_EQ(States(h), (std::vector<s32>{-1, -1}));
        EXPECT_FALSE(h->GetChangeController()->GetController()->m_Active);
        t.Slot("h", "pop1");
        EXPECT_EQ(States(h), (version == 2 ? std::vector<s32>{-1, 1} : std::vector<s32>{-1, -1}));
    }
}

// Which pass restores the states depends on the owner. With one, PostLoad restores them and
// returns false; without one, PostLoad returns true and leaves the work to PostPostLoad.
TEST_F(LampHandlers, SavedStatesComeBackAfterALoad) {
    for (bool owner : {false, true}) {
        SCOPED_TRACE(owner);
        LampRig t(List(3) + kFx + "mode = FakeResourceOwner()\n" +
                  "h = LampHandlerX1()\nh.lamps = l\nh.OnFx = on\nh.BlinkFx = blink\n" +
                  (owner ? "h.PauserOwner = mode\n" : ""));
        t.Start();
        auto* h = t.Get<LampHandler>("h");
        t.Slot("h", "on", 0);
        t.Slot("h", "blink", 2);
        const std::vector<u8> saved = t.Save();
        t.Slot("h", "releaseAllController");
        // Emptied so that the states checked after the load can come from the saved data alone.
        h->m_StoredStates.removeAll();
        ASSERT_TRUE(t.Load(saved));
        EXPECT_EQ(States(h), (std::vector<s32>{1, -1, 2}));
        EXPECT_EQ(h->GetPostLoadOrder(), 42);
        // Which pass restores them.
        t.Slot("h", "releaseAllController");
        EXPECT_EQ(h->PostLoad(), !owner);
        EXPECT_EQ(States(h), (owner ? std::vector<s32>{1, -1, 2} : std::vector<s32>{-1, -1, -1}));
        h->PostPostLoad();
        // Holds in both cases: with an owner the second pass leaves the states already restored as
        // they are.
        EXPECT_EQ(States(h), (std::vector<s32>{1, -1, 2}));
    }
}

// Saved arrays come from the profile: entries outside -1 to 2, and missing
// ones, are releases.
TEST_F(LampHandlers, AlteredSavedArraysReleaseTheirLamps) {
    // Three lamps but two stored values. Of 7 and 2, the first is out of range and becomes a
    // release, the second is a valid blink, and the missing third is a release as well. The stack
    // with -9 and 0 follows the same rule.
    LampRig t(List(3) + kFx + "h = LampHandler()\nh.lamps = l\nh.OnFx = on\nh.OffFx = off\nh.BlinkFx = blink\n");
    t.Start();
    auto* h = t.Get<LampHandler>("h");
    // All lamps are on first, so a release is a visible change and not just the starting state.
    t.Slot("h", "allOn");
    h->m_StoredStates.removeAll();
    for (s32 v : {7, 2}) h->m_StoredStates.add(v);
    h->PostPostLoad();
    EXPECT_EQ(States(h), (std::vector<s32>{-1, 2, -1}));
    h->m_Stack.removeAll();
    for (s32 v : {-9, 0}) h->m_Stack.add(v);
    t.Slot("h", "pop1");
    EXPECT_EQ(States(h), (std::vector<s32>{-1, 0, -1}));
}

// The number in the type name does not limit or pad the lamps: a list of three gives three in both
// X8 and X1.
TEST_F(LampHandlers, TheSizedTypesTakeTheirLampsFromTheList) {
    LampRig t(List(3) + kFx + "h8 = LampHandlerX8()\nh8.lamps = l\nh1 = LampHandlerX1()\nh1.lamps = l\n");
    t.Start();
    EXPECT_EQ(t.Get<LampHandler>("h8")->GetLampCount(), 3);
    EXPECT_EQ(t.Get<LampHandler>("h1")->GetLampCount(), 3);
    EXPECT_TRUE(t.rig.Find("h8")->IsInstanceOf(TSStr("LampHandler")));
}

// ---- lamp lists ------------------------------------------------------------------------------------

TEST(LampList, FlattensItsMembersInOrder) {
    // Nested lists are expanded in place, empty slots are skipped and repeats are kept: A, then B
    // and C from bc, then A again makes four.
    LampRig t(Lamps(3) + "bc = LampList()\nbc.Lamp_00 = B\nbc.Lamp_01 = C\n"
              "l = LampListX8()\nl.Lamp_00 = A\nl.Lamp_03 = bc\nl.Lamp_05 = A\nempty = LampList()\n");
    ASSERT_TRUE(t.rig.Table().IsLoaded());
    auto* l = t.Get<LampList>("l");
    // Asked before the engine's pass: it initialises on demand, once.
    ASSERT_EQ(l->GetLampNum(), 4);
    const TSLight* expected[] = {t.Lamp("A"), t.Lamp("B"), t.Lamp("C"), t.Lamp("A")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l->GetLamp(unsigned(i)), expected[i]) << i;
    EXPECT_EQ(l->GetLamp(4u), nullptr);
    // Too late to count, since the lamps were collected by the first question above.
    l->SetMember(6, t.Lamp("B"));
    t.Start();
    EXPECT_EQ(l->GetLampNum(), 4) << "fixed once initialised";
    EXPECT_EQ(t.Get<LampList>("empty")->GetLampNum(), 0);
    // Slot names have at least two digits, so Lamp_07 is found and Lamp_7 is not. Lamp_100 is
    // found even on a list of the X8 type.
    EXPECT_NE(l->FindProperty(TSStr("Lamp_07")), TSTarget::kNotFound);
    EXPECT_NE(l->FindProperty(TSStr("Lamp_100")), TSTarget::kNotFound);
    EXPECT_EQ(l->FindProperty(TSStr("Lamp_7")), TSTarget::kNotFound);
}

// A member that leads back to a list still being collected is left out and reported. Collecting x
// takes A, then y, which takes B and stops at x. That gives x two lamps, and y stays at one
// because its lamps were fixed during that pass.
TEST(LampList, AListThatReachesItselfStops) {
    QeTest::LogCapture log(Qe::WARNING);
    LampRig t(Lamps(2) + "self = LampList()\nself.Lamp_00 = A\nself.Lamp_01 = self\n"
              "x = LampList()\ny = LampList()\nx.Lamp_00 = A\nx.Lamp_01 = y\ny.Lamp_00 = B\ny.Lamp_01 = x\n");
    t.Start();
    EXPECT_EQ(t.Get<LampList>("self")->GetLampNum(), 1);
    EXPECT_EQ(t.Get<LampList>("x")->GetLampNum(), 2);
    EXPECT_EQ(t.Get<LampList>("y")->GetLampNum(), 1);
    int reports = 0;
    for (const std::string& line : log.lines) reports += line.find("LampList") != std::string::npos;
    // One report for self and one for the circle of x and y, which is cut at a single place.
    EXPECT_EQ(reports, 2);
}

// ---- the global lamp switch --------------------------------------------------------------------

using GlobalSwitch = Lamps_;

// The switch keeps one state and one controller for each registered set. Calls return the state
// that holds afterwards, and an effect is applied when the state changes, not for a repeat.
TEST_F(GlobalSwitch, SwitchesARegisteredSetAndAnswersItsState) {
    LampRig t(Lamps(2) + kFx + "sw = GlobalLampOnOffHandler()\nsw.OnFx = on\nsw.OffFx = off\nsw.BlinkFx = blink\n");
    t.Start();
    auto* sw = GlobalLampOnOffHandler::Of(&t.rig.Table());
    ASSERT_EQ(sw, t.rig.Find("sw"));
    TSLight* a = t.Lamp("A");
    ASSERT_TRUE(sw->AddHandler(a));
    SimpleLightController* controller = sw->GetEntryController(a);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->m_Priority, 7);
    EXPECT_FALSE(controller->m_Active);
    // A new entry starts with state 0, so Off is no change here and applies nothing.
    EXPECT_EQ(sw->Off(a), 0) << "already off: the controller stays off";
    EXPECT_FALSE(controller->m_Active);
    EXPECT_EQ(sw->On(a), 1);
    EXPECT_EQ(sw->On(a), 1);
    EXPECT_EQ(Applied("on"), 1);
    EXPECT_EQ(sw->Off(a), 0);
    EXPECT_EQ(Applied("off"), 1);
    EXPECT_TRUE(controller->m_Active) << "held dark";
    EXPECT_EQ(sw->Release(a), -1);
    EXPECT_FALSE(controller->m_Active);
    EXPECT_EQ(sw->Release(a), -1);
    // After a release the state is -1, so the same call is now a change and applies the off
    // effect.
    EXPECT_EQ(sw->Off(a), 0);
    EXPECT_EQ(Applied("off"), 2) << "off after release applies again";
    // 5 is not a state; the answer is the present state, 0.
    EXPECT_EQ(sw->SetState(a, 5), 0) << "changes nothing";
    EXPECT_EQ(sw->SetState(a, 2), 2);
    EXPECT_EQ(Applied("blink"), 1);
    // Reset also ends at state 0 but with the controller off, unlike Off, which keeps it active to
    // hold the lamp dark.
    sw->Reset();
    EXPECT_EQ(sw->GetState(a), 0);
    EXPECT_FALSE(controller->m_Active);
}

// A set registered after start-up keeps the background under every lamp: a
// lamp let go by its handler goes dark.
TEST_F(GlobalSwitch, ASetRegisteredLateKeepsTheBackground) {
    // B is not in the late set, yet it must still go dark on release: the controller for all lamps
    // has to stay active when a new set is added.
    LampRig t(Lamps(2) + kFx + "h = LampHandler()\nh.lamps = B\nh.OnFx = on\nsw = GlobalLampOnOffHandler()\n");
    t.Start();
    t.Slot("h", "on", 0);
    t.Run(0.2f);
    // Confirms that B was lit, as the darkness at the end would otherwise prove nothing.
    ASSERT_EQ(t.Level("B"), 1.0f);
    ASSERT_TRUE(t.Get<GlobalLampOnOffHandler>("sw")->AddHandler(t.Lamp("A")));
    EXPECT_TRUE(t.All().GetAllController()->m_Active);
    t.Slot("h", "release", 0);
    t.Run(0.3f);
    EXPECT_EQ(t.Level("B"), 0.0f);
}

TEST_F(GlobalSwitch, RefusesWhatItCannotSwitch) {
    LampRig t(Lamps(2) + kFx + "empty = LampList()\nsw = GlobalLampOnOffHandler()\nsw.OnFx = on\n");
    t.Start();
    // Opened after Start, so the two lines counted below are one for the empty list and one for
    // the null pointer.
    QeTest::LogCapture log(Qe::WARNING);
    auto* sw = t.Get<GlobalLampOnOffHandler>("sw");
    EXPECT_FALSE(sw->AddHandler(t.Get<LampList>("empty")));
    EXPECT_FALSE(sw->AddHandler(nullptr));
    EXPECT_EQ(log.lines.size(), 2u);
    TSLight* b = t.Lamp("B");
    // A set without an entry answers -1, the same number as a released one, and no effect is
    // applied.
    EXPECT_EQ(sw->On(b), -1) << "never registered";
    EXPECT_EQ(sw->Blink(nullptr), -1);
    EXPECT_EQ(Applied("on"), 0);
    ASSERT_TRUE(sw->AddHandler(b));
    // The state is stored even though the switch has no effect for it, as with a lamp handler.
    EXPECT_EQ(sw->Blink(b), 2) << "recorded";
    EXPECT_FALSE(sw->GetEntryController(b)->m_Active) << "no blink effect: nothing shown";
}

TEST_F(GlobalSwitch, PrioritiesAgainstLampHandlers) {
    // The switch's entries have priority 7. That ties with h7, which was attached when the table
    // started, and lies below h8.
    LampRig t(Lamps(2) + kFx + "h7 = LampHandler()\nh7.lamps = A\nh7.OnFx = on\n"
              "sw = GlobalLampOnOffHandler()\nsw.OnFx = on\nsw.OffFx = off\n"
              "h8 = LampHandler()\nh8.lamps = B\nh8.OnFx = on\nh8.priority = 8\n");
    t.Start();
    auto* sw = t.Get<GlobalLampOnOffHandler>("sw");
    ASSERT_TRUE(sw->AddHandler(t.Lamp("A")));
    ASSERT_TRUE(sw->AddHandler(t.Lamp("B")));
    t.Slot("h7", "on", 0);
    t.Slot("h8", "on", 0);
    sw->Off(t.Lamp("A"));
    sw->On(t.Lamp("B"));
    sw->Off(t.Lamp("B"));
    t.Run(0.3f);
    EXPECT_EQ(t.Level("A"), 1.0f) << "the handler attached first wins at 7";
    EXPECT_EQ(t.Level("B"), 1.0f) << "8 over the switch";
}

// Saving writes the states by lamp name into m_State, and loading applies them to the registered
// entries and then empties the map.
TEST_F(GlobalSwitch, SavesItsStatesAndRestoresThem) {
    LampRig t(Lamps(2) + kFx + "sw = GlobalLampOnOffHandler()\nsw.OnFx = on\nsw.BlinkFx = blink\n");
    t.Start();
    auto* sw = t.Get<GlobalLampOnOffHandler>("sw");
    TSLight* a = t.Lamp("A");
    ASSERT_TRUE(sw->AddHandler(a));
    sw->Blink(a);
    const std::vector<u8> saved = t.Save();
    // B was never registered, so A is the one entry written.
    ASSERT_EQ(sw->m_State.GetCount(), 1);
    EXPECT_TRUE(sw->m_State.GetKey(0) == "A");
    EXPECT_EQ(sw->m_State.GetValue(0), 2);
    // Changes the state after the save, so a 2 after loading can only come from the saved data.
    sw->Release(a);
    ASSERT_TRUE(t.Load(saved));
    EXPECT_EQ(sw->GetState(a), 2);
    // Applied once by the request and once more by the load, which runs the effect again and does
    // not just set the number.
    EXPECT_EQ(Applied("blink"), 2);
    EXPECT_EQ(sw->m_State.GetCount(), 0) << "emptied after the load";
    // Names without an entry, and states outside -1 to 2, are skipped.
    sw->m_State.Add(TSStr("B"), 1);
    sw->m_State.Add(TSStr("nobody"), 1);
    sw->m_State.Add(TSStr("A"), 9);
    // None of the three entries can be used: B and nobody have no entry in the switch and 9 is not
    // a state. A therefore keeps its 2 and the on effect is never applied.
    sw->PostLoad();
    EXPECT_EQ(sw->GetState(a), 2);
    EXPECT_EQ(sw->GetState(t.Lamp("B")), -1);
    EXPECT_EQ(Applied("on"), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
