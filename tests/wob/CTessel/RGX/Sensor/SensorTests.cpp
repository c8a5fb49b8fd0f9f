// Sensors, their interface and the ball-mask objects on the rig. Masks are
// set by hand on the sensors' physics sensors; the rig's frames run the
// sensors' processing.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Sensor/SensorInterface.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "PlayfieldRig.h"
#include "physics/Ball.h"
#include "physics/Sensor.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

// A sensor "s" with a probe on each of its signals, and an interface "si"
// of the game mode with a probe on each of its own.
const char* const kSensor =
    "s = Sensor()\n"
    "en = SignalProbe()\nenl = SignalProbe()\nle = SignalProbe()\nlel = SignalProbe()\nem = SignalProbe()\n"
    "no = SignalProbe()\nin = SignalProbe()\ninl = SignalProbe()\n"
    "connect(s.entered, en.void)\nconnect(s.enteredList, enl.int)\nconnect(s.leaved, le.void)\n"
    "connect(s.leavedList, lel.int)\nconnect(s.empty, em.void)\nconnect(s.nothingInside, no.void)\n"
    "connect(s.inside, in.void)\nconnect(s.insideList, inl.int)\n"
    "si = SensorInterface()\nsi.Owner = mode\nsi.sensor = s\n"
    "ien = SignalProbe()\nienl = SignalProbe()\nile = SignalProbe()\nilel = SignalProbe()\niem = SignalProbe()\n"
    "ino = SignalProbe()\niin = SignalProbe()\nib = SignalProbe()\nifi = SignalProbe()\n"
    "connect(si.entered, ien.void)\nconnect(si.enteredList, ienl.int)\nconnect(si.leaved, ile.void)\n"
    "connect(si.leavedList, ilel.int)\nconnect(si.empty, iem.void)\nconnect(si.nothingInside, ino.void)\n"
    "connect(si.inside, iin.void)\nconnect(si.insideBits, ib.int)\nconnect(si.bagBits, ib.int)\n"
    "connect(si.insideFirst, ifi.int)\nconnect(si.ballInside, ib.bool)\n";

// The sensor's probes and the interface's have different names, the interface's starting with "i",
// so one journal shows which of the two spoke and in what order. The sensors start without a
// physics sensor; a test supplies one through Step or GiveSensor before it sets masks.
struct SensorRig : PlayfieldRig {
    explicit SensorRig(const std::string& more = "") : PlayfieldRig(kSensor + more, false) {
        sensor = Get<TSSensor>("s");
        si = Get<TSSensorInterface>("si");
    }
    // One frame in which the physics saw `previous` then `current` inside.
    Lines Step(u32 previous, u32 current) {
        // Bits in `current` but not in `previous` are entries, bits in `previous` but not in
        // `current` are exits. The masks must be set before the frame, which is when the sensor
        // compares them.
        GiveSensor(sensor, previous, current);
        rig.Frame(1.0f / 60);
        return Take();
    }
    TSSensor* sensor = nullptr;
    TSSensorInterface* si = nullptr;
};

TEST(Sensor, EntriesThenExitsWithTheListenersLast) {
    SensorRig r;
    r.Activate();
    // Registers the interface as listener, which also switches the sensor's processing on; without
    // that no frame would report anything.
    Call(r.si, "setOn");
    EXPECT_TRUE(r.sensor->m_ProcessEnabled);
    // Mask 0x24 has bits 2 and 5 set, so balls 2 and 5 entered. The sensor's own signals all come
    // before those of the interface.
    EXPECT_EQ(r.Step(0, 0x24), (Lines{"en.void", "enl.int(2)", "enl.int(5)", "ien.void", "ienl.int(2)",
                                      "ienl.int(5)"}));
    EXPECT_EQ(r.sensor->m_Bag, 0x24);
    // Another ball still inside: no "empty".
    EXPECT_EQ(r.Step(0x24, 0x20), (Lines{"le.void", "lel.int(2)", "ile.void", "ilel.int(2)"}));
    // The last one goes: the sensor's "empty" before its list, the
    // interface's after.
    EXPECT_EQ(r.Step(0x20, 0), (Lines{"le.void", "em.void", "lel.int(5)", "ile.void", "ilel.int(5)", "iem.void"}));
    EXPECT_EQ(r.sensor->m_Bag, 0);
    // In and out in one frame of the physics: entries first.
    EXPECT_EQ(r.Step(0x01, 0x02), (Lines{"en.void", "enl.int(1)", "ien.void", "ienl.int(1)", "le.void",
                                         "lel.int(0)", "ile.void", "ilel.int(0)"}));
}

TEST(Sensor, QueriesAnswerFromThePhysicsAndTheBag) {
    SensorRig r;
    // Processing off: the queries still answer.
    EXPECT_FALSE(r.sensor->m_ProcessEnabled);
    // Gives the sensor an empty physics sensor. Each of the three queries then answers
    // nothingInside.
    r.GiveSensor(r.sensor, 0, 0);
    for (const char* slot : {"getInside", "getInsideList", "getInsideListFirst"}) Call(r.sensor, slot);
    EXPECT_EQ(r.Take(), (Lines{"no.void", "no.void", "no.void"}));
    // Mask 0x0C is balls 2 and 3. getInside answers once, getInsideList once per ball and
    // getInsideListFirst with the lowest, making four lines from three calls.
    r.GiveSensor(r.sensor, 0, 0x0C);
    for (const char* slot : {"getInside", "getInsideList", "getInsideListFirst"}) Call(r.sensor, slot);
    EXPECT_EQ(r.Take(), (Lines{"in.void", "inl.int(2)", "inl.int(3)", "inl.int(2)"}));

    // Set to balls 1 and 3, unlike the balls inside, to show that getSafeInsideListFirst reads the
    // Bag. Each call takes out the lowest ball: 1, then 3, then nothing is left.
    r.sensor->m_Bag = 0x0A;
    for (int i = 0; i < 3; ++i) Call(r.sensor, "getSafeInsideListFirst");
    EXPECT_EQ(r.Take(), (Lines{"inl.int(1)", "inl.int(3)", "no.void"}));
    EXPECT_EQ(r.sensor->m_Bag, 0);
    // enableProcess reloads the Bag from the balls inside.
    Call(r.sensor, "enableProcess");
    // The balls taken out above don't matter any more: the Bag is again the mask of the physics,
    // 0x0C.
    EXPECT_EQ(r.sensor->m_Bag, 0x0C);
    Call(r.sensor, "disableProcess");
    // Switching off empties the Bag even though balls 2 and 3 are still inside.
    EXPECT_EQ(r.sensor->m_Bag, 0);
}

TEST(Sensor, ListenersSwitchProcessingUnlessConfiguredOn) {
    for (bool configured : {false, true}) {
        SensorRig r(configured ? "s.processEnabled = True\n" : "");
        TSSensor* s = r.sensor;
        // Balls 1 and 2 are put inside before a listener comes, so that loading the Bag can be
        // seen.
        r.GiveSensor(s, 0, 0x06);
        auto* a = r.Get<TSSensorInterface>("si");
        // The same object as `a`, reached through its base type. The sensor must recognise it and
        // refuse the second registration.
        auto* b = static_cast<TSSensorInterfaceBase*>(r.Find("si"));
        EXPECT_EQ(s->m_ProcessEnabled, configured);
        EXPECT_TRUE(s->AddListener(a));
        EXPECT_FALSE(s->AddListener(b));
        EXPECT_TRUE(s->m_ProcessEnabled);
        EXPECT_EQ(s->m_Bag, configured ? 0 : 0x06) << configured;  // loaded by the switch only
        EXPECT_EQ(s->m_Listeners.count, 1);
        s->RemoveListener(a);
        // Removing a listener that is no longer there must do nothing.
        s->RemoveListener(a);
        // When the last listener goes, processing returns to what the description asked for, so a
        // sensor configured on keeps running.
        EXPECT_EQ(s->m_ProcessEnabled, configured);
        EXPECT_EQ(s->m_Listeners.count, 0);
    }
}

TEST(Sensor, AfterALoadTheBagFollowsTheBallsInside) {
    SensorRig r("idle = Sensor()\n");
    // A second sensor without listeners, whose processing is off throughout.
    TSSensor* idle = r.Get<TSSensor>("idle");
    r.GiveSensor(idle, 0, 0x01);
    r.Activate();
    Call(r.si, "setOn");
    r.Step(0, 0x03);
    EXPECT_EQ(r.sensor->m_Bag, 0x03);
    idle->m_Bag = 0x10;
    const std::vector<u8> state = r.Save();
    // Changes the balls inside between save and load: the state was saved with 0x03, the physics
    // now shows 0x05.
    r.GiveSensor(r.sensor, 0x03, 0x05);
    r.sensor->m_Bag = 0;
    ASSERT_TRUE(r.Load(state));
    // Neither the saved 0x03 nor the 0 set just before the load: a processing sensor takes the
    // balls inside now.
    EXPECT_EQ(r.sensor->m_Bag, 0x05);
    // Ball 0 is inside this one, but it doesn't process, so its Bag ends empty instead of as the
    // saved 0x10.
    EXPECT_EQ(idle->m_Bag, 0);
    // The load must not register the interface a second time.
    EXPECT_EQ(r.sensor->m_Listeners.count, 1);

    // Hot-seat snapshots hold no Bag; a suspend state does.
    const TSPropertyDesc* bag = nullptr;
    // The property is found by its lookup name, and the pointer refers into the sensor's
    // description, which outlives the loop.
    for (const TSPropertyDesc& p : r.sensor->GetDesc()->m_Properties)
        if (p.lookupName == "Bag") bag = &p;
    ASSERT_NE(bag, nullptr);
    EXPECT_TRUE(r.sensor->IsPropertySerializable(*bag));
    // The answer depends on the table's save mode at the moment of asking, not on the property
    // alone.
    r.rig.Table().m_HotseatSaveMode = true;
    EXPECT_FALSE(r.sensor->IsPropertySerializable(*bag));
    r.rig.Table().m_HotseatSaveMode = false;
}

TEST(Sensor, APlainSensorHasNoPhysicsSensorAndReadsEveryMaskAs0) {
    SensorRig r;
    // No GiveSensor here, unlike in the other tests: both the frame and the queries must cope with
    // the null pointer.
    ASSERT_EQ(r.sensor->m_PhysicsSensor, nullptr);
    Call(r.sensor, "enableProcess");
    r.rig.Frame(1.0f / 60);
    for (const char* slot : {"getInside", "getInsideList", "getInsideListFirst", "getSafeInsideListFirst"})
        Call(r.sensor, slot);
    EXPECT_EQ(r.Take(), (Lines{"no.void", "no.void", "no.void", "no.void"}));
}

TEST(Sensor, ATableResetDropsListenersAndTheBag) {
    SensorRig r;
    r.Activate();
    Call(r.si, "setOn");
    // Puts ball 0 in the Bag, so the reset has a listener, a Bag and a running sensor to clear.
    r.Step(0, 0x01);
    r.rig.Table().Reset();
    EXPECT_EQ(r.sensor->m_Listeners.count, 0);
    EXPECT_EQ(r.sensor->m_Bag, 0);
    EXPECT_FALSE(r.sensor->m_ProcessEnabled);
    EXPECT_FALSE(r.si->m_State);
}

TEST(Sensor, PolyAndWireSensorsOnTheSampleModel) {
    PlayfieldRig r("poly = PolySensor()\npoly.Geometry = \"sen_drain\"\n"
                   "strict = WireSensor()\nstrict.Geometry = \"centre\"\nstrict.p1_Y = -0.02\n"
                   "loose = WireSensor()\nloose.Geometry = \"centre\"\nloose.rgx2_mode = False\n");
    auto* poly = r.Get<PolySensor>("poly");
    auto* sensor = dynamic_cast<Physics::Sensor*>(poly->m_PhysicsSensor);
    ASSERT_NE(sensor, nullptr);
    // The shape is built from the named geometry of the sample model; an empty one could detect no
    // ball.
    EXPECT_FALSE(sensor->shape().isEmpty());
    for (const char* id : {"strict", "loose"}) {
        auto* wire = dynamic_cast<Physics::WireSensor*>(r.Get<TSWireSensor>(id)->m_PhysicsSensor);
        ASSERT_NE(wire, nullptr) << id;
        EXPECT_EQ(wire->m_SwingSteps, 38);
        // Loose detection is the opposite of rgx2_mode, which is on unless the description turns
        // it off.
        EXPECT_EQ(wire->m_LooseDetection, std::string(id) == "loose");
        // Points the description leaves alone are the same for both sensors; p1_Y moved just
        // m_P1.y of the strict one.
        EXPECT_EQ(wire->m_P0.y, -0.00987f);
        EXPECT_EQ(wire->m_P2.z, 0.00094f);
    }
    // The 38 swing steps together cover just under a quarter turn, pi / 2 being 1.5707963.
    EXPECT_FLOAT_EQ(38 * Physics::WireSensor::kStepAngle, 1.5707946f);
    auto* strict = dynamic_cast<Physics::WireSensor*>(r.Get<TSWireSensor>("strict")->m_PhysicsSensor);
    EXPECT_EQ(strict->m_P1.y, -0.02f);
}

// ---- sensor interface ------------------------------------------------------------------

TEST(SensorInterface, BagAndInsideBitsAndTheirSigns) {
    SensorRig r;
    r.Activate();
    Call(r.si, "setOn");
    r.GiveSensor(r.sensor, 0x80000000u, 0x80000000u);
    // Bit 31 shows the difference in sign: the Bag is a signed 32-bit value and reports
    // -2147483648, while the inside mask is taken as unsigned and reports 2147483648.
    r.sensor->m_Bag = s32(0x80000000u);
    Call(r.si, "getBagBits");
    Call(r.si, "getInsideBits");
    EXPECT_EQ(r.Take(), (Lines{"ib.int(-2147483648)", "ib.int(2147483648)"}));

    // removeFromBag sets the ball's bit, insertToBag clears it.
    r.sensor->m_Bag = 0;
    CallInt(r.si, "removeFromBag", 3);
    EXPECT_EQ(r.sensor->m_Bag, 8);
    CallInt(r.si, "insertToBag", 3);
    EXPECT_EQ(r.sensor->m_Bag, 0);
    // The ball number is taken modulo 32: 35 becomes 3, so bit 3, value 8, is set.
    CallInt(r.si, "removeFromBag", 35);
    EXPECT_EQ(r.sensor->m_Bag, 8);
    // 31 + 64 = 95 becomes 31 modulo 32, which is the ball inside.
    CallInt(r.si, "isBallInside", 31 + 64);
    CallInt(r.si, "isBallInside", 0);
    EXPECT_EQ(r.Take(), (Lines{"ib.bool(true)", "ib.bool(false)"}));
}

TEST(SensorInterface, SwitchingOnAndOffReportsTheBallsInsideAsAsked) {
    struct Case {
        bool onEntered, offLeaved;
        Lines on, off;
    };
    const Case cases[] = {
        {true, false, {"ien.void", "ienl.int(1)", "ienl.int(4)"}, {}},
        {false, true, {}, {"ile.void", "ilel.int(1)", "ilel.int(4)"}},  // still inside: no "empty"
    };
    for (const Case& c : cases) {
        SensorRig r(std::string("si.OnEntered = ") + (c.onEntered ? "True" : "False") +
                    "\nsi.OffLeaved = " + (c.offLeaved ? "True" : "False") + "\n");
        // Balls 1 and 4 are inside in both masks, so no entry or exit is pending and the lines
        // must come from the switching itself.
        r.GiveSensor(r.sensor, 0x12, 0x12);
        Call(r.si, "setOn");  // the owner does not run: the wish only
        EXPECT_TRUE(r.si->m_SavedState);
        EXPECT_FALSE(r.si->m_State);
        r.Activate();
        Call(r.si, "setOn");
        // No frame has run. Nothing was taken since the first setOn, so activating the owner and
        // the second setOn together must make exactly one report.
        EXPECT_EQ(r.Take(), c.on);
        Call(r.si, "setOn");  // on already
        EXPECT_TRUE(r.Take().empty());
        Call(r.si, "setOff");
        EXPECT_EQ(r.Take(), c.off);
        EXPECT_EQ(r.sensor->m_Listeners.count, 0);
    }
}

TEST(SensorInterface, QueriesOnlyWhileOnButTheBagWhatever) {
    SensorRig r;
    r.GiveSensor(r.sensor, 0, 0x04);
    // Balls 1 and 2 are in the Bag but only ball 2 is inside, so the two sources can be told
    // apart.
    r.sensor->m_Bag = 0x06;
    for (const char* slot : {"getInside", "getInsideBits", "getInsideFirst", "getSafeInsideFirst"}) Call(r.si, slot);
    // Off: no answers, yet a ball left the Bag.
    EXPECT_TRUE(r.Take().empty());
    // getSafeInsideFirst took out ball 1, the lowest, before the interface found that it must not
    // answer. A caller that asks while it is off loses that ball.
    EXPECT_EQ(r.sensor->m_Bag, 0x04);
    r.Activate();
    Call(r.si, "setOn");
    // Drops what switching on reported, leaving the answers to the queries.
    r.Take();
    for (const char* slot : {"getInside", "getInsideBits", "getInsideFirst", "getSafeInsideFirst",
                             "getSafeInsideFirst"})
        Call(r.si, slot);
    // The first getSafeInsideFirst takes ball 2 out of the Bag, so the second answers
    // nothingInside although the ball has not moved.
    EXPECT_EQ(r.Take(), (Lines{"iin.void", "ib.int(4)", "ifi.int(2)", "ifi.int(2)", "ino.void"}));
}

TEST(SensorInterface, PauseAndContinueRegisterAgain) {
    for (bool release : {false, true}) {
        SensorRig r;
        r.Activate();
        Call(r.si, "setOn");
        r.Mode()->Pause(release);
        EXPECT_EQ(r.sensor->m_Listeners.count, 0) << release;
        // The pause takes the interface off the sensor's list but keeps the wish to be on, which
        // Continue uses to register it again.
        EXPECT_TRUE(r.si->m_SavedState);
        r.Mode()->Continue();
        EXPECT_EQ(r.sensor->m_Listeners.count, 1) << release;
        EXPECT_TRUE(r.si->m_State);
        r.Take();
        // An entry must be reported once by the interface: silence would mean a lost registration,
        // a repeat a double one.
        EXPECT_EQ(r.Step(0, 0x01), (Lines{"en.void", "enl.int(0)", "ien.void", "ienl.int(0)"})) << release;
    }
}

TEST(SensorInterface, WithoutASensorNorAnOwnerItIgnoresEverything) {
    // "a" has an owner but no sensor, "b" a sensor but no owner. Either gap must keep the
    // interface off and make its slots do nothing.
    PlayfieldRig r("a = SensorInterface()\na.Owner = mode\nb = SensorInterface()\ns = Sensor()\nb.sensor = s\n");
    r.Activate();
    for (const char* id : {"a", "b"}) {
        auto* si = r.Get<TSSensorInterface>(id);
        Call(si, "setOn");
        EXPECT_FALSE(si->m_State) << id;
        for (const char* slot : {"getInside", "getInsideBits", "getInsideFirst", "getSafeInsideFirst", "getBagBits"})
            Call(si, slot);
        CallInt(si, "removeFromBag", 1);
        // The callbacks get a null sensor and ball 0's bit; an interface that is off must return
        // without using the pointer.
        si->EnteredCB(nullptr, 1);
        si->LeftCB(nullptr, 1);
    }
    EXPECT_EQ(r.Get<TSSensor>("s")->m_Listeners.count, 0);
}

// ---- ball masks ----------------------------------------------------------------------------

TEST(Bits2Balls, SplitsTheLow32Bits) {
    PlayfieldRig r("b = Bits2Balls()\nballs = SignalProbe()\nfirst = SignalProbe()\ncount = SignalProbe()\n"
                   "empty = SignalProbe()\nconnect(b.balls, balls.int)\nconnect(b.first, first.int)\n"
                   "connect(b.count, count.int)\nconnect(b.empty, empty.void)\n",
                   false);
    struct Case {
        s64 mask;
        Lines lines;
    };
    // Mask 0x14 is balls 2 and 4: "first" follows the first ball at once and the count comes last.
    // Bit 40 lies above the 32 used, so it counts as empty. 0x80000000 is ball 31, not a negative
    // number.
    for (const Case& c : {Case{0x14, {"balls.int(2)", "first.int(2)", "balls.int(4)", "count.int(2)"}},
                          Case{0, {"count.int(0)", "empty.void"}},
                          Case{s64(1) << 40, {"count.int(0)", "empty.void"}},
                          Case{s64(0x80000000u), {"balls.int(31)", "first.int(31)", "count.int(1)"}}}) {
        CallInt(r.Find("b"), "bits", c.mask);
        EXPECT_EQ(r.Take(), c.lines) << c.mask;
    }
}

TEST(BallSelector, TheHighestBallTiesToTheLowerIndex) {
    PlayfieldRig r("b0 = Ball()\nb0.Geometry = \"ball.qem\"\nb1 = Ball()\nb1.Geometry = \"ball.qem\"\n"
                   "b2 = Ball()\nb2.Geometry = \"ball.qem\"\nb3 = Ball()\nb3.Geometry = \"ball.qem\"\n"
                   "sel = BallSelector()\ntop = SignalProbe()\nnone = SignalProbe()\n"
                   "connect(sel.topBall, top.int)\nconnect(sel.noBall, none.void)\n");
    // Readers pass over an empty slot of the ball list.
    r.rig.Table().m_Balls[2] = nullptr;
    Physics::Ball balls[3];
    // Ball b3 keeps index 3 although slot 2 was emptied, so the answers are slots of the table's
    // list, not positions in this array.
    const char* ids[3] = {"b0", "b1", "b3"};
    // Balls 0 and 1 tie in y at 0.2, and ball 3 has the largest z, 0.9, so the two orders give
    // different winners.
    const Qe::Point3_float at[3] = {{0.0f, 0.2f, 0.5f}, {0.0f, 0.2f, 0.1f}, {0.0f, 0.1f, 0.9f}};
    for (int i = 0; i < 3; ++i) {
        balls[i].m_Position = at[i];
        r.Get<TSBall>(ids[i])->m_Ball = &balls[i];
    }
    // With 0x0F ball 0 wins the tie; 0x0E leaves ball 0 out, so ball 1 wins. A mask that isn't
    // zero but names no ball gives topBall(-1), even for bit 33; noBall comes for a mask of 0.
    struct Case {
        const char* slot;
        s64 mask;
        Lines lines;
    };
    // Slot 2 holds no ball: its bit names nothing.
    for (const Case& c : {Case{"getTopBallfromBits", 0x0F, {"top.int(0)"}},
                          Case{"getTopBallfromBitsBy_Y", 0x0E, {"top.int(1)"}},
                          Case{"getTopBallfromBitsBy_Z", 0x0F, {"top.int(3)"}},
                          Case{"getTopBallfromBits", 0x04, {"top.int(-1)"}},
                          Case{"getTopBallfromBits", s64(1) << 33, {"top.int(-1)"}},
                          Case{"getTopBallfromBitsBy_Z", 0, {"none.void"}}}) {
        CallInt(r.Find("sel"), c.slot, c.mask);
        EXPECT_EQ(r.Take(), c.lines) << c.slot << " " << c.mask;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
