// The lamp element, the all-lamps controller and the lamp effects on a rig
// table whose model holds a row of lamps one unit apart.
#include "LampRig.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace LampTest;

// Steady effects: lit, dark; and a handler that shows them on one lamp.
const char* const kSteady = "lit = Flash()\nlit.count = 0\n"
                            "dark = Flash()\ndark.count = 0\ndark.isOnAtBegin = false\n";

// ---- the lamp element --------------------------------------------------------------------------

TEST(TSLight, BindsItsSpaceAndTakesItsRates) {
    // Each rate is 1 / time in levels per second: the default 0.05 s gives 20 and 0.1 s gives 10,
    // while C's 0.5 s and 0.25 s give 2 and 4. B mixes a zero and a negative time so that both
    // kinds are covered.
    LampRig t(LampOn("A", "lA") + "B = Light()\nB.Altgeometry = \"lB\"\nB.onTime = 0\nB.offTime = -1\n" +
              "C = Light()\nC.geometry = \"lC\"\nC.onTime = 0.5\nC.offTime = 0.25\n");
    t.Start();
    EXPECT_FLOAT_EQ(t.Runtime("A")->m_RiseRate, 20.0f) << "0.05 s from dark to full";
    EXPECT_FLOAT_EQ(t.Runtime("A")->m_FallRate, 10.0f) << "0.1 s from full to dark";
    EXPECT_FLOAT_EQ(t.Runtime("C")->m_RiseRate, 2.0f);
    EXPECT_FLOAT_EQ(t.Runtime("C")->m_FallRate, 4.0f);
    // A time of 0 or less reaches the target in one frame.
    EXPECT_EQ(t.Runtime("B")->m_RiseRate, FLT_MAX);
    EXPECT_EQ(t.Runtime("B")->m_FallRate, FLT_MAX);
    // Every comparison with NaN is false, so a plain test for "0 or less" would let it through and
    // the rate would become NaN too. It has to end up with the times that finish in one frame.
    EXPECT_EQ(TSLight::RateFor(std::nanf("")), FLT_MAX);
    // Only Altgeometry: bound there, and geometry reads that name.
    EXPECT_TRUE(t.Lamp("B")->m_Geometry == "lB");
    EXPECT_EQ(t.Runtime("B")->space(), t.rig.Play().findSpace("lB"));
    EXPECT_EQ(t.Runtime("A")->space(), t.rig.Play().findSpace("lA"));
    // LampRig::Material uses this value as an index into the material's parameters, so a negative
    // one must not reach it.
    EXPECT_GE(t.Runtime("A")->brightnessParameter(0), 0) << "the lamp writes the material's amount";
    EXPECT_FLOAT_EQ(t.Runtime("A")->m_FullPower, 1.4f);
    EXPECT_EQ(t.Lamp("A")->GetLampNum(), 1);
    // The overload with an index returns the table element, not the runtime lamp that GetLamp()
    // returns. A single lamp answers with itself even for index 5, although GetLampNum is 1.
    EXPECT_EQ(t.Lamp("A")->GetLamp(5u), t.Lamp("A"));
}

TEST(TSLight, BrightensAndFadesAtItsRates) {
    LampRig t(LampOn("A", "lA") + "B = Light()\nB.geometry = \"lB\"\nB.onTime = 0\n" + kSteady +
              "h = LampHandler()\nh.lamps = A\nh.OnFx = lit\nh.OffFx = dark\n"
              "g = LampHandler()\ng.lamps = B\ng.OnFx = lit\n");
    t.Start();
    t.Slot("h", "on", 0);
    t.Slot("g", "on", 0);
    t.Frames(1);
    // One frame adds 20 / 60, about 0.33, so the third frame brings A to the end. The check after
    // it is exact, as is LampRig::Lit, so the level has to stop at 1.0 and not merely near it.
    EXPECT_FLOAT_EQ(t.Level("A"), 20.0f * kDt);
    EXPECT_EQ(t.Level("B"), 1.0f) << "onTime 0: full in one frame";
    t.Frames(2);
    EXPECT_EQ(t.Level("A"), 1.0f) << "full after 0.05 s";
    t.Slot("h", "off", 0);
    t.Frames(3);
    // Three frames take away 3 * 10 / 60 = 0.5 and three more reach 0. The half-way value is a sum
    // of rounded steps and gets a tolerance; the end value is compared exactly.
    EXPECT_NEAR(t.Level("A"), 1.0f - 3.0f * 10.0f * kDt, 1e-5f) << "fades at 10 a second";
    t.Frames(3);
    EXPECT_EQ(t.Level("A"), 0.0f);
}

TEST(TSLight, ResetDarkensAtOnceAndIntensityShowsInTheNextFrame) {
    LampRig t(LampOn("A", "lA") + kSteady + "h = LampHandler()\nh.lamps = A\nh.OnFx = lit\n");
    t.Start();
    t.Slot("h", "on", 0);
    t.Frames(4);
    ASSERT_EQ(t.Level("A"), 1.0f);
    EXPECT_FLOAT_EQ(t.Material("A"), 1.4f);

    // The level does not move when the intensity changes, so the level alone gives a frame no
    // reason to write the material again. Setting the applied level to kNeverApplied marks the
    // write as due, and the next frame carries it out.
    CallFloat(t.Lamp("A"), "setIntensity", 0.5f);
    EXPECT_FLOAT_EQ(t.Material("A"), 1.4f) << "not before the frame";
    EXPECT_EQ(t.Runtime("A")->m_AppliedLevel, Light1::kNeverApplied);
    t.Frames(1);
    EXPECT_FLOAT_EQ(t.Material("A"), 0.5f);
    EXPECT_EQ(t.Level("A"), 1.0f) << "the level stays";

    // No frame runs between the reset and the checks: the level drops to 0 directly instead of
    // fading at 10 a second. The applied level is marked again, so the material's write is still
    // to come.
    t.Lamp("A")->Reset();
    EXPECT_EQ(t.Level("A"), 0.0f);
    EXPECT_EQ(t.Runtime("A")->m_AppliedLevel, Light1::kNeverApplied);
}

TEST(TSLight, AutoHideHidesTheSpaceExactlyWhileDark) {
    LampRig t(LampOn("A", "lA") + LampOn("B", "lB", "B.autoHide = false\n") + kSteady +
              "h = LampHandler()\nh.lamps = A\nh.OnFx = lit\nh.OffFx = dark\n"
              "g = LampHandler()\ng.lamps = B\ng.OffFx = dark\n");
    t.Start();
    Qe::Fp::Space* a = t.Runtime("A")->space();
    Qe::Fp::Space* b = t.Runtime("B")->space();
    EXPECT_FALSE(a->visible) << "dark at the start";
    EXPECT_TRUE(b->visible);
    t.Slot("h", "on", 0);
    t.Frames(1);
    EXPECT_TRUE(a->visible) << "shown as soon as it rises";
    t.Frames(3);
    t.Slot("h", "off", 0);
    // The fade from full takes 6 frames at 10 a second. The limit of 10 ends the loop even if the
    // level never reaches 0, and the check after it then fails instead of the test hanging. The
    // last pass covers the frame in which the level becomes 0, where the space must already be
    // hidden.
    for (int i = 0; i < 10 && t.Level("A") > 0.0f; ++i) {
        t.Frames(1);
        EXPECT_EQ(bool(a->visible), t.Level("A") > 0.0f) << "frame " << i;
    }
    EXPECT_FALSE(a->visible);
    EXPECT_TRUE(b->visible) << "autoHide false keeps the space shown";
}

// A space the model lacks leaves the lamp unbound (reported), not stopped;
// the lamp still counts among the table's lamps.
TEST(TSLight, ASpaceTheModelLacksLeavesTheLampUnbound) {
    // The capture has to exist before the rig, so that a warning given while the table is built is
    // caught as well as one from Start.
    QeTest::LogCapture log(Qe::WARNING);
    LampRig t(LampOn("A", "nowhere") + LampOn("B", "lB") + kSteady + "h = LampHandler()\nh.lamps = A\nh.OnFx = lit\n");
    t.Start();
    EXPECT_EQ(t.Runtime("A")->space(), nullptr);
    // A keeps its place in the list without a space. Dropping it would shift B from index 1 to 0,
    // and the controller's rows follow the same order.
    EXPECT_EQ(t.All().GetLamps().count, 2);
    t.Slot("h", "on", 0);
    t.Frames(3);
    EXPECT_EQ(t.Level("A"), 0.0f) << "not processed";
    bool reported = false;
    for (const std::string& line : log.lines) reported = reported || line.find("nowhere") != std::string::npos;
    EXPECT_TRUE(reported);
}

// ---- the all-lamps controller ------------------------------------------------------------------

TEST(AllLightController, ListsLampsAndFlashersInRegistrationOrder) {
    // The index lists hold positions in the common list of lamps, not positions among their own
    // kind. With the flasher F in the middle, the lamps are 0 and 2 and the flasher is 1.
    LampRig t(LampOn("A", "lA") + LampOn("F", "lB", "F.isFlasher = True\n") + LampOn("C", "lC"));
    t.Start();
    AllLightController& all = t.All();
    ASSERT_EQ(all.GetLampIndices().count, 2);
    EXPECT_EQ(all.GetLampIndices()[0], 0);
    EXPECT_EQ(all.GetLampIndices()[1], 2);
    ASSERT_EQ(all.GetFlasherIndices().count, 1);
    EXPECT_EQ(all.GetFlasherIndices()[0], 1);
    SimpleLightController* background = all.GetAllController();
    ASSERT_EQ(background->lightCount(), 3);
    const char* ids[] = {"A", "F", "C"};
    for (int row = 0; row < 3; ++row) {
        // Row n of the background controller and entry n of GetLamps stand for the same lamp, once
        // as the runtime object and once as the table element. Code that goes from one to the
        // other by index relies on this.
        EXPECT_EQ(background->light(row), t.Runtime(ids[row])) << row;
        EXPECT_EQ(all.GetLamps()[row], t.Lamp(ids[row]));
    }
}

TEST(AllLightController, TheBackgroundIsCoveredInPlayAndCoversWhenTilted) {
    LampRig t(LampOn("A", "lA") + LampOn("B", "lB") + kSteady +
              "h = LampHandler()\nh.lamps = A\nh.OnFx = lit\nh.priority = 7\n");
    AllLightController& all = t.All();
    t.Start();
    EXPECT_TRUE(all.GetAllController()->m_Active);
    EXPECT_EQ(all.GetPriority(), kAllLampsPriority);
    EXPECT_EQ(t.Runtime("B")->currentController(), all.GetAllController()) << "unclaimed: the background";
    t.Frames(2);
    EXPECT_EQ(t.Level("B"), 0.0f);
    t.Slot("h", "on", 0);
    t.Frames(3);
    EXPECT_EQ(t.Level("A"), 1.0f) << "priority 7 over the background";
    all.SetPriority(kAllLampsTiltPriority);
    // Six frames are just what a full lamp needs to fade at 10 a second. The handler is not told
    // to let go; its claim of priority 7 is only covered by the tilt priority.
    t.Frames(6);
    EXPECT_EQ(t.Level("A"), 0.0f) << "tilted: all dark";
    // Lowering the background again is enough to bring A back: the handler's claim is still there,
    // and three frames at 20 a second lift the level from 0 to 1 with no new "on".
    all.InitAllCtrl2();
    EXPECT_EQ(all.GetPriority(), kAllLampsPriority);
    t.Frames(3);
    EXPECT_EQ(t.Level("A"), 1.0f);
}

TEST(AllLightController, ResetAllLetsEveryLampGoAndRearmsTheBackground) {
    LampRig t(LampOn("A", "lA") + kSteady +
              "h = LampHandler()\nh.lamps = A\nh.OnFx = lit\n"
              "c = LightController()\nc.lamplist = A\nc.prg = lit\nc.priority = 8\n");
    t.Start();
    AllLightController& all = t.All();
    t.Slot("h", "on", 0);
    t.Slot("c", "activate");
    all.SetPriority(kAllLampsTiltPriority);
    auto* handler = t.Get<LampHandler>("h");
    auto* controller = t.Get<TSLightController>("c");
    // ResetAll works on the claims themselves, unlike a change of the background's priority, which
    // leaves them in place underneath. The handler's state, its controller for the lamp and the
    // light controller are all checked without a frame in between, so the release must not wait
    // for one.
    all.ResetAll();
    EXPECT_EQ(handler->GetLampState(0), kLampRelease);
    EXPECT_FALSE(handler->GetLampController(0)->m_Active);
    EXPECT_FALSE(controller->GetController()->m_Active);
    EXPECT_EQ(all.GetPriority(), kAllLampsPriority);
    EXPECT_TRUE(all.GetAllController()->m_Active);
}

// Every runtime controller is listed with the table runtime, so the stored
// table state carries its rows and the lamps' levels.
TEST(AllLightController, TheStoredTableStateCarriesTheRowsAndLevels) {
    LampRig t(LampOn("A", "lA") + LampOn("B", "lB") + "l = LampList()\nl.Lamp_00 = A\nl.Lamp_01 = B\n" +
              "fx = RunningLight_idx()\nfx.count = -1\nfx.onTime = 1\nfx.offTime = 1\nfx.delta = 0.5\n"
              "c = LightController()\nc.lamplist = l\nc.prg = fx\n");
    t.Start();
    t.Slot("c", "activate");
    // Row 1 starts 0.5 s after row 0, so here it is 0.2 s into its lit second. At 2.0 s in all it
    // is half a second into its dark one, which makes both its time and its lit flag differ from
    // the stored state.
    t.Run(0.7f);
    SimpleLightController* rows = t.Get<TSLightController>("c")->GetController();
    // This is a copy and not a reference: the controller goes on changing the row in the frames
    // that follow.
    const SimpleLightController::Row before = rows->row(1);
    std::vector<char> blob(size_t(TSTable::kStoredStateCapacity));
    int length = 0;
    ASSERT_TRUE(t.rig.Table().GetStoredState(blob.data(), int(blob.size()), length));
    // A goes dark 1 s after the activation, so by now it has long faded. A level of 1 after the
    // restore can only come from the stored state, as no frame runs in between.
    t.Run(1.3f);
    ASSERT_NE(rows->row(1).periodTime, before.periodTime);
    ASSERT_TRUE(t.rig.Table().SetStoredState(blob.data(), length));
    EXPECT_EQ(rows->row(1).periodTime, before.periodTime);
    EXPECT_EQ(rows->row(1).lit, before.lit);
    EXPECT_EQ(t.Level("A"), 1.0f);
}

// A lamp whose geometry goes leaves the runtime's lists first: later frames
// and stored states no longer reach it.
TEST(TSLight, ALampThatGoesLeavesTheRuntime) {
    LampRig t(LampOn("A", "lA") + LampOn("B", "lB") + kSteady + "h = LampHandler()\nh.lamps = A\nh.OnFx = lit\n");
    t.Start();
    t.Slot("h", "on", 0);
    t.Lamp("A")->DestroyGeometry();
    // From here on LampRig's Runtime("A") is null, so Level("A"), Lit("A") and Material("A") must
    // not be called; they follow that pointer without a check.
    EXPECT_EQ(t.Lamp("A")->GetLamp(), nullptr);
    t.Frames(3);
    std::vector<char> blob(size_t(TSTable::kStoredStateCapacity));
    int length = 0;
    EXPECT_TRUE(t.rig.Table().GetStoredState(blob.data(), int(blob.size()), length));
    // The row is emptied and not removed, so the lamps after it keep their indices: B stays at row
    // 1. Code that walks the rows has to expect a null light.
    EXPECT_EQ(t.All().GetAllController()->light(0), nullptr) << "its row is empty";
    EXPECT_EQ(t.Get<LampHandler>("h")->GetLampController(0)->light(0), nullptr);
}

// ---- lamp effects --------------------------------------------------------------------------------

// One lamp row driven by a light controller of priority 7 (keep true) or 10
// (keep false) with the effect under test.
struct EffectCase {
    const char* name;
    std::string effect;  // the description of "fx"
    int priority;
    float seconds;       // when to look
    // Compared exactly, so `seconds` must fall where each lamp has settled at 0 or 1: with the
    // default rates at least 0.05 s after it turns on and 0.1 s after it turns off.
    std::vector<float> levels;  // lamps A..E
    bool claimed;        // whether row 0 is still claimed then
};

// The running lights turn on row by row. With delta 0.5 the rows start at 0, 0.5, 1, 1.5 and 2 s,
// so three are lit at 1.2 s. Radial at speed 2 gives the same times, and speed -2 reverses them,
// so D and E are lit at 0.7 s. Linear (2, 0, 0) at speed 1 starts them at 0, 2, 4, 6 and 8 s, so
// three are lit at 4.2 s. A row still waiting for its start is not yet claimed.
TEST(LampFx, EffectsProgramTheirRows) {
    const std::string lamps = LampOn("A", "lA") + LampOn("B", "lB") + LampOn("C", "lC") + LampOn("D", "lD") +
                              LampOn("E", "lE") + "l = LampListX8()\nl.Lamp_00 = A\nl.Lamp_01 = B\nl.Lamp_02 = C\n" +
                              "l.Lamp_03 = D\nl.Lamp_04 = E\n";
    // Lamps fade at 10 a second: look well inside a period.
    const std::vector<EffectCase> cases = {
        {"flash lit for 0.1 s", "fx = Flash()\nfx.onTime = 0.2\n", 7, 0.1f, {1, 0, 0, 0, 0}, true},
        {"flash then dark, held", "fx = Flash()\n", 7, 0.4f, {0, 0, 0, 0, 0}, true},
        {"flash then dark, released", "fx = Flash()\n", 10, 0.4f, {0, 0, 0, 0, 0}, false},
        {"flash on another row", "fx = Flash()\nfx.idx = 2\nfx.onTime = 0.5\n", 7, 0.2f, {0, 0, 1, 0, 0}, false},
        {"flash after its wait", "fx = Flash()\nfx.wait = 0.3\nfx.onTime = 1\n", 7, 0.2f, {0, 0, 0, 0, 0}, false},
        {"count 0 held lit", "fx = Flash()\nfx.count = 0\n", 7, 0.5f, {1, 0, 0, 0, 0}, true},
        {"count 0 released", "fx = Flash()\nfx.count = 0\n", 10, 0.5f, {0, 0, 0, 0, 0}, false},
        {"count -1 still blinking", "fx = Flash()\nfx.count = -1\nfx.onTime = 1\nfx.offTime = 1\n", 10, 2.5f,
         {1, 0, 0, 0, 0}, true},
        {"count 2: lit, dark, lit", "fx = Flash()\nfx.count = 2\nfx.onTime = 0.5\nfx.offTime = 0.5\n", 7, 1.3f,
         {1, 0, 0, 0, 0}, true},
        {"idx, delta 0: all at once", "fx = RunningLight_idx()\nfx.count = 0\n", 7, 0.2f, {1, 1, 1, 1, 1}, true},
        {"idx, delta 0.5", "fx = RunningLight_idx()\nfx.count = 0\nfx.delta = 0.5\n", 7, 1.2f, {1, 1, 1, 0, 0},
         true},
        {"idx, negative delta: row 0 only", "fx = RunningLight_idx()\nfx.count = 0\nfx.delta = -1\n", 7, 3.0f,
         {1, 0, 0, 0, 0}, true},
        {"radial outward", "fx = RunningLight_radial()\nfx.count = 0\nfx.center = \"centre\"\nfx.speed = 2\n", 7,
         1.2f, {1, 1, 1, 0, 0}, true},
        {"radial inward", "fx = RunningLight_radial()\nfx.count = 0\nfx.center = \"centre\"\nfx.speed = -2\n", 7,
         0.7f, {0, 0, 0, 1, 1}, false},
        {"radial speed 0: every row at once", "fx = RunningLight_radial()\nfx.count = 0\nfx.center = \"centre\"\n", 7,
         0.2f, {1, 1, 1, 1, 1}, true},
        {"linear (2, 0, 0) at 1", "fx = RunningLight_linear()\nfx.count = 0\nfx.X = 2\nfx.speed = 1\n", 7, 4.2f,
         {1, 1, 1, 0, 0}, true},
        {"linear speed 0: every row at once", "fx = RunningLight_linear()\nfx.count = 0\nfx.X = 1\n", 7, 0.2f,
         {1, 1, 1, 1, 1}, true},
        {"the base effect programs nothing", "fx = LampFx()\n", 7, 0.2f, {0, 0, 0, 0, 0}, false},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a table of its own, so no claim, level or elapsed time carries over from
        // the case before it.
        LampRig t(lamps + c.effect + "c = LightController()\nc.lamplist = l\nc.prg = fx\nc.priority = " +
                  std::to_string(c.priority) + "\n");
        t.Start();
        t.Slot("c", "activate");
        t.Run(c.seconds);
        EXPECT_EQ(t.Levels({"A", "B", "C", "D", "E"}), c.levels);
        SimpleLightController* controller = t.Get<TSLightController>("c")->GetController();
        // The levels can't tell a row held dark from one that was let go, since the background
        // keeps unclaimed lamps dark too. The claim can: the default flash at 0.4 s reads 0 with
        // either priority, but only priority 7 still holds the row.
        EXPECT_EQ(controller->row(0).claimed, c.claimed);
    }
}

// The wave's start times: the lamp at the centre at once, one 2 units away
// after 2 / speed; along (2, 0, 0) at speed 1 lamps 1 unit apart start 2 s
// apart.
TEST(LampFx, RunningLightsDelayEachRowByPosition) {
    LampRig t(LampOn("A", "lA") + LampOn("B", "lB") + LampOn("C", "lC") +
              "l = LampListX4()\nl.Lamp_00 = A\nl.Lamp_01 = B\nl.Lamp_02 = C\n"
              "out = RunningLight_radial()\nout.center = \"centre\"\nout.speed = 4\n"
              "in = RunningLight_radial()\nin.center = \"centre\"\nin.speed = -4\n"
              "far = RunningLight_radial()\nfar.center = \"two\"\nfar.speed = 1\n"
              "lin = RunningLight_linear()\nlin.X = 2\nlin.speed = 1\n"
              "c = LightController()\nc.lamplist = l\n");
    t.Start();
    auto* c = t.Get<TSLightController>("c");
    SimpleLightController* rows = c->GetController();
    // The controller has no prg, so the test activates it by hand and applies the effects itself.
    // No frame runs between Apply and the reading of the rows, because frames count the delays
    // down.
    SetLightControllerActive(rows, true);
    auto delays = [&](const char* fx) {
        t.Get<LampFx>(fx)->Apply(rows, true);
        return std::vector<float>{rows->row(0).delay, rows->row(1).delay, rows->row(2).delay};
    };
    EXPECT_EQ(delays("out"), (std::vector<float>{0.0f, 0.25f, 0.5f}));
    // A negative speed runs the wave inward: the farthest lamp, 2 units out, starts at once and
    // the others wait (2 - distance) / 4.
    EXPECT_EQ(delays("in"), (std::vector<float>{0.5f, 0.25f, 0.0f}));
    const std::vector<float> far = delays("far");
    EXPECT_FLOAT_EQ(far[0], 2.0f) << "2 units from the centre at speed 1";
    // From "two" at (0, 0, 2) to lC at (2, 0, 0) it is sqrt(4 + 4) units, about 2.83 s at speed 1.
    // The distance counts z as well as the row's own axis.
    EXPECT_FLOAT_EQ(far[2], std::sqrt(8.0f));
    EXPECT_EQ(delays("lin"), (std::vector<float>{0.0f, 2.0f, 4.0f}));
}

TEST(LampFx, ACentreTheModelLacksIsTheOriginAndReported) {
    // Captures from before the table is built, as the centre may be looked up at any point up to
    // the end of Start.
    QeTest::LogCapture log(Qe::WARNING);
    LampRig t(LampOn("A", "lA") + "r = RunningLight_radial()\nr.center = \"nowhere\"\nr.speed = 1\n");
    t.Start();
    EXPECT_EQ(t.Get<RunningLight_radial>("r")->m_CentrePoint, Qe::Point3_float());
    bool reported = false;
    for (const std::string& line : log.lines) reported = reported || line.find("\"r\"") != std::string::npos ||
                                                          line.find(" r:") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST(LampFx, ApplyingAgainRestartsEveryRow) {
    LampRig t(LampOn("A", "lA") + LampOn("B", "lB") + "l = LampList()\nl.Lamp_00 = A\nl.Lamp_01 = B\n" +
              "fx = RunningLight_idx()\nfx.count = 3\nfx.delta = 0.2\n"
              "c = LightController()\nc.lamplist = l\nc.prg = fx\n");
    t.Start();
    t.Slot("c", "activate");
    t.Run(0.25f);
    SimpleLightController* rows = t.Get<TSLightController>("c")->GetController();
    // These two asserts make sure there is something to restart: row 0 has used up a change and
    // row 1 has waited out its 0.2 s. Without them the checks below would also pass on rows that
    // never ran.
    ASSERT_LT(rows->row(0).changesLeft, 3);
    ASSERT_EQ(rows->row(1).delay, 0.0f);
    t.Slot("c", "activate");
    EXPECT_EQ(rows->row(0).changesLeft, 3);
    EXPECT_TRUE(rows->row(0).lit);
    EXPECT_FLOAT_EQ(rows->row(1).delay, 0.2f);
}

// Finished and turned on: the flash asks its row, the running lights every
// row (the linear one as the others, so its saved program restores alike).
TEST(LampFx, FinishedAndTurnOnFollowTheRows) {
    LampRig t(LampOn("A", "lA") + LampOn("B", "lB") + "l = LampList()\nl.Lamp_00 = A\nl.Lamp_01 = B\n" +
              "fl = Flash()\nfl.idx = 1\nmiss = Flash()\nmiss.idx = 7\n"
              "idx = RunningLight_idx()\nrad = RunningLight_radial()\nrad.center = \"centre\"\n"
              "lin = RunningLight_linear()\nbase = LampFx()\n"
              "c = LightController()\nc.lamplist = l\n");
    t.Start();
    SimpleLightController* rows = t.Get<TSLightController>("c")->GetController();
    SetLightControllerActive(rows, true);
    for (const char* id : {"fl", "idx", "rad", "lin"}) {
        SCOPED_TRACE(id);
        LampFx* fx = t.Get<LampFx>(id);
        // With keep false the rows are released when the program ends, which the claim check below
        // depends on. With true the last state would stay claimed.
        fx->Apply(rows, false);
        EXPECT_FALSE(fx->IsFinished(rows));
        t.Run(0.5f);
        EXPECT_TRUE(fx->IsFinished(rows));
        EXPECT_FALSE(rows->row(1).claimed) << "released at its end";
        fx->TurnOn(rows);
        EXPECT_TRUE(rows->row(1).claimed);
        // Row 1 is claimed by all four effects, as the flash has idx 1. Row 0 tells them apart:
        // the flash leaves it alone, and the running lights take it along with the others.
        EXPECT_EQ(rows->row(0).claimed, fx->IsMultiLamp());
        // Clears the rows that TurnOn claimed, so the next effect starts on an unclaimed
        // controller.
        SetLightControllerActive(rows, false);
        rows->initialize();
        SetLightControllerActive(rows, true);
    }
    // The controller has two rows, so idx 7 points past its end. Apply and TurnOn must leave the
    // rows alone, and IsFinished must answer true, since no row will ever run to an end for this
    // effect.
    LampFx* miss = t.Get<LampFx>("miss");
    miss->Apply(rows, true);
    miss->TurnOn(rows);
    EXPECT_TRUE(miss->IsFinished(rows)) << "a row the controller lacks";
    EXPECT_FALSE(rows->row(0).claimed);
    EXPECT_TRUE(t.Get<LampFx>("base")->IsFinished(rows));
}

} }  // namespace QE_TEST_FILE_SCOPE
