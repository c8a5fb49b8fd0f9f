#include "CTessel/Common/TSCommonObjects1/Interpolators.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

constexpr f32 kFrame = 1.0f / 60.0f;
const char* const kMoving = "i = Interpolator()\ni.startingDeltaPerFrame = 1.0\n";

TEST(Interpolator, MovesByDeltaPerFrameAndStopsAtTheGoal) {
    for (const f32 dt : {kFrame, 2.0f * kFrame}) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(kMoving));
        rig.WatchAll("i");
        rig.CallFloat("i", "setGoal", 10.0f);
        EXPECT_TRUE(rig.Lines().empty());
        const int steps = dt == kFrame ? 10 : 5;
        rig.StepLogic(dt, steps + 2);
        Lines expected;
        for (int k = 1; k <= steps; ++k) expected.push_back("i.position(" + std::to_string(k * 10 / steps) + ")");
        expected.push_back("i.goalReached");
        EXPECT_EQ(rig.TakeLines(), expected) << dt;
        EXPECT_FALSE(rig.Get<Interpolator>("i")->IsActive());
    }
}

TEST(Interpolator, SmoothStopEasesInAndHalvesTheLastStretch) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(std::string(kMoving) + "i.smoothStop = True\n"));
    rig.Watch("i", "position");
    rig.Watch("i", "goalReached");
    rig.CallFloat("i", "setGoal", 2.0f);
    rig.StepLogic(kFrame);
    auto* i = rig.Get<Interpolator>("i");
    EXPECT_FLOAT_EQ(i->m_Position, 1.0f / 31.0f);
    EXPECT_FLOAT_EQ(i->m_LastDelta, 1.0f / 31.0f);
    // Once within one Delta each frame covers half the rest; the arrival
    // sets the goal exactly and reports it once more.
    i->m_Position = 1.5f;
    rig.TakeLines();
    rig.StepLogic(kFrame);
    EXPECT_FLOAT_EQ(i->m_Position, 1.75f);
    rig.StepLogic(kFrame, 20);
    const Lines lines = rig.TakeLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "i.position(2)");
    EXPECT_EQ(lines.back(), "i.goalReached");
    EXPECT_EQ(i->m_LastDelta, 0.0f);
}

TEST(Interpolator, ChecksStartStopAndFinishTheMotion) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(kMoving));
    rig.WatchAll("i");
    auto* i = rig.Get<Interpolator>("i");
    // A goal within epsilon of a resting interpolator changes nothing.
    rig.CallFloat("i", "setGoal", 0.0005f);
    EXPECT_FALSE(i->IsActive());
    EXPECT_EQ(i->m_Position, 0.0f);
    // Delta 0 while moving stops without arriving; Delta 1 starts again.
    rig.CallFloat("i", "setGoal", 5.0f);
    rig.StepLogic(kFrame);
    rig.CallFloat("i", "setMaxDeltaPerFrame", 0.0f);
    EXPECT_FALSE(i->IsActive());
    rig.StepLogic(kFrame);
    rig.CallFloat("i", "setMaxDeltaPerFrame", 1.0f);
    rig.StepLogic(kFrame);
    EXPECT_EQ(rig.TakeLines(), (Lines{"i.position(1)", "i.position(2)"}));
    // Set exactly onto the goal while moving: active, no arrival, until a check.
    rig.CallFloat("i", "setPosition", 5.0f);
    rig.StepLogic(kFrame, 3);
    EXPECT_TRUE(i->IsActive());
    EXPECT_EQ(rig.TakeLines(), Lines{"i.position(5)"});
    rig.CallFloat("i", "setGoal", 5.0f);
    EXPECT_EQ(rig.TakeLines(), Lines{"i.goalReached"});
    // A resting interpolator moved by "setPosition" stays where it is put.
    rig.CallFloat("i", "setPosition", 7.0f);
    rig.CallFloat("i", "setPosition", 7.0f);
    rig.StepLogic(kFrame);
    EXPECT_EQ(rig.TakeLines(), Lines{"i.position(7)"});
    // The reset puts Position and Goal back silently.
    rig.CallFloat("i", "setGoal", 3.0f);
    rig.StepLogic(kFrame);
    rig.TakeLines();
    rig.ResetLogic();
    rig.StepLogic(kFrame, 2);
    EXPECT_TRUE(rig.Lines().empty());
    EXPECT_EQ(i->m_Position, 0.0f);
    EXPECT_EQ(i->m_Goal, 0.0f);
    EXPECT_FALSE(i->IsActive());
}

// Hot-seat snapshots: by default only the Goal travels with the player, with
// skipHotSeat nothing, with both flags off everything.
TEST(Interpolator, HotseatSnapshotsCarryWhatTheFlagsSay) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = Interpolator()\na.startingDeltaPerFrame = 1.0\n"
                          "s = Interpolator()\ns.startingDeltaPerFrame = 1.0\ns.skipHotSeat = True\n"
                          "e = Interpolator()\ne.startingDeltaPerFrame = 1.0\n"
                          "e.PositionVsHotseat_SmartWorkaround = False\n"));
    for (const char* id : {"a", "s", "e"}) rig.CallFloat(id, "setGoal", 5.0f);
    rig.StepLogic(kFrame, 2);
    const std::vector<u8> snapshot = rig.SaveSnapshot();
    for (const char* id : {"a", "s", "e"}) {
        rig.CallFloat(id, "setGoal", 8.0f);
        rig.CallFloat(id, "setPosition", 1.0f);
        rig.CallFloat(id, "disableProcess", 0.0f);
    }
    ASSERT_TRUE(rig.LoadSnapshot(snapshot));
    auto* a = rig.Get<Interpolator>("a");
    auto* s = rig.Get<Interpolator>("s");
    auto* e = rig.Get<Interpolator>("e");
    EXPECT_EQ(a->m_Goal, 5.0f);
    EXPECT_EQ(a->m_Position, 1.0f);
    EXPECT_TRUE(a->IsActive()); // the post-load check moves it on to that goal
    EXPECT_EQ(s->m_Goal, 8.0f);
    EXPECT_EQ(s->m_Position, 1.0f);
    EXPECT_EQ(e->m_Goal, 5.0f);
    EXPECT_EQ(e->m_Position, 2.0f);
    // An ordinary save holds everything whatever the flags.
    const std::vector<u8> state = rig.Save();
    rig.CallFloat("s", "setPosition", 3.0f);
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(s->m_Position, 1.0f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
