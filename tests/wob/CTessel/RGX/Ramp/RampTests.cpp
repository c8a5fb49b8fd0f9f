// The ramp on the rig: head, tail and off sensors with masks set by hand,
// logic time moved by the rig's frames.
#include "CTessel/RGX/Ramp/Ramp.h"
#include "PlayfieldRig.h"

#include <gtest/gtest.h>

#include <utility>

namespace { namespace QE_TEST_FILE_SCOPE {

// Sends ball masks through a ramp's sensors at chosen logic times and checks which passes count as
// a shot. An entry at the head stores the time under the ball's index in m_EnteredTimes; an entry
// at the tail soon enough after it sends the hit signals and sets the slot back to kNoRun, as the
// off sensor does without a hit. The ramp hears its sensors by registering as their listener,
// which depends on its owner running. A test therefore activates the owner, switches the ramp on
// and then makes passes with rising times.
const char* const kRamp = "head = Sensor()\ntail = Sensor()\noff = Sensor()\n"
                          "ramp = Ramp()\nramp.Owner = mode\nramp.head = head\nramp.tail = tail\nramp.off = off\n"
                          "hit = SignalProbe()\nball = SignalProbe()\n"
                          "connect(ramp.hit, hit.void)\nconnect(ramp.hitWithBall, ball.int)\n";

struct RampRig : PlayfieldRig {
    explicit RampRig(int engineParameter = 1, const std::string& more = "")
        : PlayfieldRig(kRamp + more, false, engineParameter) {
        ramp = Get<Ramp>("ramp");
        // The sensors of the description have no physics sensor of their own, and without one a
        // mask can't be set.
        for (const char* id : {"head", "tail", "off"}) GiveSensor(Get<TSSensor>(id));
    }
    // Ball mask `mask` enters sensor `id` in the frame that brings the logic
    // time to `time`.
    void EnterAt(const char* id, u32 mask, f32 time) {
        // The mask must be in place before the frame that processes it. That frame lasts from now
        // to `time`, so times have to rise from call to call.
        GiveSensor(Get<TSSensor>(id), 0, mask);
        rig.Frame(time - rig.Table().GetLogicTime());
        // Cleared at once, or the next frame would see the same entry again.
        GiveSensor(Get<TSSensor>(id), 0, 0);
    }
    bool Registered(const char* id) {
        const TSSensor* s = Get<TSSensor>(id);
        for (int i = 0; i < s->m_Listeners.count; ++i)
            if (s->m_Listeners[i] == ramp) return true;
        return false;
    }
    Ramp* ramp = nullptr;
};

TEST(Ramp, AShotCountsWhenTheTailFollowsTheHeadInTime) {
    // `entryAfter` is what ball 0's slot holds at the end: kNoRun after a hit or a cancel, the
    // entry time while the run is unspent.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, f32>> passes;  // ball 0 at each sensor at that time
        Lines lines;
        f32 entryAfter;
    };
    // 2.5 s from head to tail counts, 3 s does not. The second tail pass at 12.8 is also within
    // time but finds the run spent. In the third case 13.5 - 11 = 2.5 counts, while from the first
    // entry it would be 3.5.
    const Case cases[] = {
        {"in time", {{"head", 10.0f}, {"tail", 12.5f}, {"tail", 12.8f}}, {"hit.void", "ball.int(0)"}, Ramp::kNoRun},
        {"too late", {{"head", 10.0f}, {"tail", 13.0f}}, {}, 10.0f},
        {"timed from the second entry", {{"head", 10.0f}, {"head", 11.0f}, {"tail", 13.5f}},
         {"hit.void", "ball.int(0)"}, Ramp::kNoRun},
        {"cancelled", {{"head", 10.0f}, {"off", 11.0f}, {"tail", 11.5f}}, {}, Ramp::kNoRun},
        {"tail alone", {{"tail", 10.0f}}, {}, Ramp::kNoRun},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, since logic time only moves forward and the passes start at
        // 10 again.
        RampRig r;
        r.Activate();
        Call(r.ramp, "setOn");
        for (const auto& [sensor, time] : c.passes) r.EnterAt(sensor, 0x01, time);
        EXPECT_EQ(r.Take(), c.lines) << c.name;
        // Holds for "tail alone" too: an entry at the tail also grows the list to cover its ball.
        ASSERT_GE(r.ramp->m_EnteredTimes.count, 1) << c.name;
        EXPECT_EQ(r.ramp->m_EnteredTimes[0], c.entryAfter) << c.name;
    }
}

TEST(Ramp, EntriesGrowTheListAndEachBallIsTimedAlone) {
    RampRig r;
    r.Activate();
    Call(r.ramp, "setOn");
    EXPECT_EQ(r.ramp->m_EnteredTimes.count, 0);
    // Mask 0x04 is ball 2, so the list grows to three slots and the two below it are filled with
    // kNoRun.
    r.EnterAt("head", 0x04, 1.0f);
    ASSERT_EQ(r.ramp->m_EnteredTimes.count, 3);
    EXPECT_EQ(r.ramp->m_EnteredTimes[0], Ramp::kNoRun);
    EXPECT_EQ(r.ramp->m_EnteredTimes[1], Ramp::kNoRun);
    EXPECT_EQ(r.ramp->m_EnteredTimes[2], 1.0f);
    r.EnterAt("head", 0x01, 2.0f);
    // Mask 0x05 is balls 0 and 2, timed 1.5 s and 2.5 s after their own entries. Both count, lower
    // index first, with a "hit" for each.
    r.EnterAt("tail", 0x05, 3.5f);
    EXPECT_EQ(r.Take(), (Lines{"hit.void", "ball.int(0)", "hit.void", "ball.int(2)"}));
}

TEST(Ramp, APausedOwnerMakesItIgnoreEveryEntry) {
    RampRig r;
    r.Activate();
    Call(r.ramp, "setOn");
    r.EnterAt("head", 0x01, 1.0f);
    r.Mode()->Pause(false);
    EXPECT_FALSE(r.Registered("head"));
    EXPECT_TRUE(r.ramp->m_State);
    // Called directly, since the sensors no longer reach the ramp: it must refuse on its own.
    // Otherwise the tail would score ball 0 and the head would add a second slot.
    r.ramp->EnteredCB(r.Get<TSSensor>("tail"), 0x01);
    r.ramp->EnteredCB(r.Get<TSSensor>("head"), 0x02);
    EXPECT_TRUE(r.Take().empty());
    EXPECT_EQ(r.ramp->m_EnteredTimes.count, 1);
    EXPECT_EQ(r.ramp->m_EnteredTimes[0], 1.0f);
    r.Mode()->Continue();
    EXPECT_TRUE(r.Registered("head") && r.Registered("tail") && r.Registered("off"));
    // The run begun before the pause is still open: 2.0 - 1.0 = 1 s.
    r.EnterAt("tail", 0x01, 2.0f);
    EXPECT_EQ(r.Take(), (Lines{"hit.void", "ball.int(0)"}));
}

TEST(Ramp, SetOnWhileTheOwnerDoesNotRunDependsOnTheEngineParameter) {
    for (int parameter : {5, 6}) {
        RampRig r(parameter);
        Call(r.ramp, "setOn");
        // With 5 the state is set though the sensors are not yet registered; with 6 the call is
        // ignored.
        EXPECT_EQ(r.ramp->m_State, parameter == 5) << parameter;
        EXPECT_FALSE(r.Registered("head"));
        CallBool(r.ramp, "set", true);  // "set" always switches
        EXPECT_TRUE(r.ramp->m_State);
    }
    // The continue after a pause registers a ramp switched on meanwhile.
    RampRig r(5);
    r.Activate();
    r.Mode()->Pause(false);
    Call(r.ramp, "setOn");
    r.Mode()->Continue();
    EXPECT_TRUE(r.Registered("head"));
}

TEST(Ramp, TheResetSlotClearsRunsButStaysRegistered) {
    RampRig r;
    r.Activate();
    Call(r.ramp, "setOn");
    r.EnterAt("head", 0x03, 1.0f);
    Call(r.ramp, "Reset");
    EXPECT_FALSE(r.ramp->m_State);
    // Mask 0x03 made two slots. The reset sets them to kNoRun but keeps the length.
    EXPECT_EQ(r.ramp->m_EnteredTimes.count, 2);
    EXPECT_EQ(r.ramp->m_EnteredTimes[1], Ramp::kNoRun);
    EXPECT_TRUE(r.Registered("head"));
    r.EnterAt("tail", 0x01, 1.5f);
    EXPECT_TRUE(r.Take().empty());
    // A new run counts although m_State is false: being registered with a running owner is enough.
    r.EnterAt("head", 0x01, 2.0f);
    r.EnterAt("tail", 0x01, 2.5f);
    EXPECT_EQ(r.Take(), (Lines{"hit.void", "ball.int(0)"}));
    // A table reset empties the sensors' lists instead.
    r.rig.Table().Reset();
    EXPECT_FALSE(r.Registered("head"));
}

TEST(Ramp, ReleasingASensorUnregistersFromItFromParameter2On) {
    for (int parameter : {1, 2}) {
        RampRig r(parameter);
        r.Activate();
        Call(r.ramp, "setOn");
        Call(r.Mode(), "deactivate");
        // The state stays on for both parameters, so m_State does not tell whether the ramp is
        // registered.
        EXPECT_EQ(r.Registered("head"), parameter < 2) << parameter;
        EXPECT_TRUE(r.ramp->m_State);
    }
}

TEST(Ramp, RunsSurviveASavedState) {
    RampRig r;
    r.Activate();
    Call(r.ramp, "setOn");
    r.EnterAt("head", 0x02, 1.0f);
    const std::vector<u8> state = r.Save();
    // Clears the run, so the time found after the load can only come from the saved state.
    Call(r.ramp, "Reset");
    ASSERT_TRUE(r.Load(state));
    ASSERT_EQ(r.ramp->m_EnteredTimes.count, 2);
    EXPECT_EQ(r.ramp->m_EnteredTimes[1], 1.0f);
    EXPECT_TRUE(r.ramp->m_State);
}

TEST(Ramp, WithoutAHeadOrTailItStaysOff) {
    PlayfieldRig r("t = Sensor()\nramp = Ramp()\nramp.Owner = mode\nramp.tail = t\n", false);
    r.Activate();
    auto* ramp = r.Get<Ramp>("ramp");
    Call(ramp, "setOn");
    EXPECT_FALSE(ramp->m_State);
    EXPECT_EQ(r.Get<TSSensor>("t")->m_Listeners.count, 0);
    // Called directly because nothing is registered. With the head missing, even the list stays
    // empty, unlike a lone tail pass on a complete ramp.
    ramp->EnteredCB(r.Get<TSSensor>("t"), 1);
    ramp->Continue();
    EXPECT_EQ(ramp->m_EnteredTimes.count, 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
