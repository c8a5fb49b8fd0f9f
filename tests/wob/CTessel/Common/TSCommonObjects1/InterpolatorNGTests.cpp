/*
 * Tests InterpolatorNG, which moves a position toward a goal or counts up and down by a largest
 * step per frame, and the metrics that define its range. A metric clamps, mirrors or wraps values
 * and gives the signed distance that decides the direction of travel. Slots set goal, position,
 * range and mode, and motion happens as the rig steps the logic, though setting a goal can also
 * report its arrival at once. The later tests cover resting and manual control, saved state, and
 * the shared ownership of the metric instance.
 */
#include "CTessel/Common/TSCommonObjects1/Interpolators.h"
#include "LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

constexpr f32 kFrame = 1.0f / 60.0f;
// Kept for the rows that check how an infinite input ends at a bound.
const f32 kInf = std::numeric_limits<f32>::infinity();

// Describes one interpolator named "i"; lines in "more" follow it and may set further properties
// of it. std::to_string writes six decimals, enough for the ranges used here.
std::string ng(const char* metric, f32 min, f32 max, const std::string& more = "") {
    return std::string("i = InterpolatorNG()\ni.Metric = \"") + metric + "\"\ni.range_min = " + std::to_string(min) +
           "\ni.range_max = " + std::to_string(max) + "\n" + more;
}

TEST(Metric, NormalizeBringsValuesIntoTheRange) {
    // The elastic metric mirrors at both ends, so it repeats after twice the range: over 0 to 10,
    // 25 - 20 is 5, and -97 + 100 is 3. The circular ones move by whole periods: -90 + 360 is 270,
    // and with 100 to 200 the 250 becomes 150. Both ends of a circle are valid results: 720 ends
    // at 0, but -360 at 360.
    struct Case {
        const char* metric;
        f32 min, max, x, expected;
    } const cases[] = {
        {"Linear", 0.0f, 1.0f, 5.0f, 1.0f},
        {"Linear", 0.0f, 1.0f, -2.0f, 0.0f},
        {"LinearElastic", 0.0f, 10.0f, 12.0f, 8.0f},
        {"LinearElastic", 0.0f, 10.0f, -3.0f, 3.0f},
        {"LinearElastic", 0.0f, 10.0f, 25.0f, 5.0f},
        {"LinearElastic", 0.0f, 10.0f, 45.0f, 5.0f},
        {"LinearElastic", 0.0f, 10.0f, -97.0f, 3.0f},
        {"LinearElastic", 0.0f, 10.0f, kInf, 10.0f},
        {"LinearElastic", 0.0f, 10.0f, -kInf, 0.0f},
        // A range with no inside is its min.
        {"LinearElastic", 5.0f, 5.0f, 7.0f, 5.0f},
        {"LinearElastic", 10.0f, 0.0f, 7.0f, 10.0f},
        {"Circular", 0.0f, 360.0f, -90.0f, 270.0f},
        {"Circular", 0.0f, 360.0f, 720.0f, 0.0f},
        {"Circular", 0.0f, 360.0f, -360.0f, 360.0f},
        {"CircularCW", 100.0f, 200.0f, 250.0f, 150.0f},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(ng(c.metric, c.min, c.max)));
        EXPECT_EQ(rig.Get<InterpolatorNG>("i")->GetInstance().Normalize(c.x), c.expected)
            << c.metric << " " << c.min << ".." << c.max << " of " << c.x;
    }
    // Far outside, mirroring one period at a time would never end in floats.
    LogicRig rig;
    ASSERT_TRUE(rig.Build(ng("LinearElastic", 0.0f, 10.0f)));
    // At 1e30 neighbouring floats lie so far apart that taking away 20 changes nothing. The exact
    // phase is lost there, so only the bounds are checked.
    for (const f32 x : {1e30f, -1e30f, 3.4e38f, 16777217.0f}) {
        const f32 y = rig.Get<InterpolatorNG>("i")->GetInstance().Normalize(x);
        EXPECT_TRUE(y >= 0.0f && y <= 10.0f) << x << " gave " << y;
    }
    // NaN passes through instead of being turned into a bound.
    EXPECT_TRUE(std::isnan(rig.Get<InterpolatorNG>("i")->GetInstance().Normalize(std::nanf(""))));
}

TEST(InterpolatorNG, DefaultsClampToZeroToOneAndMoveStepByStep) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("d = InterpolatorNG()\n" + ng("Linear", 0.0f, 10.0f, "i.startingDeltaPerFrame = 1.0\n")));
    // "d" has no range in its description, so the goal 5 is cut to 1 and the position -2 to 0.
    rig.CallFloat("d", "setGoal", 5.0f);
    rig.CallFloat("d", "setPosition", -2.0f);
    EXPECT_EQ(rig.Get<InterpolatorNG>("d")->m_Goal, 1.0f);
    EXPECT_EQ(rig.Get<InterpolatorNG>("d")->m_Position, 0.0f);
    rig.WatchAll("i");
    rig.CallFloat("i", "setGoal", 3.0f);
    // Three steps of 1 reach the goal, and the fourth shows that no further position is sent.
    rig.StepLogic(kFrame, 4);
    EXPECT_EQ(rig.TakeLines(), (Lines{"i.position(1)", "i.position(2)", "i.position(3)", "i.goalReached"}));
    // "setMin" over the Position reports it moved into the range.
    rig.CallFloat("i", "setMin", 5.0f);
    EXPECT_EQ(rig.TakeLines(), Lines{"i.position(5)"});
}

TEST(InterpolatorNG, CircularRangesWrapAndTakeTheirWay) {
    // Circular takes the shorter way, so 350 to 10 goes up 20 degrees across the seam, where 360
    // is reported as 0. CircularCW goes only upward and CircularCCW only downward: from 10 toward
    // 30 the latter passes 0 and comes to 350. A delta of 1000 is larger than the way left, so the
    // position lands on the goal and does not overshoot.
    struct Case {
        const char* metric;
        f32 from, to, delta;
        Lines expected;
    } const cases[] = {
        {"Circular", 350.0f, 10.0f, 5.0f, {"i.position(355)", "i.position(0)", "i.position(5)", "i.position(10)",
                                            "i.goalReached"}},
        // Exactly half a period round goes downward.
        {"Circular", 0.0f, 180.0f, 60.0f, {"i.position(300)", "i.position(240)", "i.position(180)", "i.goalReached"}},
        {"CircularCW", 10.0f, 350.0f, 1000.0f, {"i.position(350)", "i.goalReached"}},
        {"CircularCCW", 10.0f, 350.0f, 1000.0f, {"i.position(350)", "i.goalReached"}},
        {"CircularCCW", 10.0f, 30.0f, 10.0f, {"i.position(0)", "i.position(350)"}},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(ng(c.metric, 0.0f, 360.0f,
                                 "i.startingPosition = " + std::to_string(c.from) +
                                     "\ni.startingDeltaPerFrame = " + std::to_string(c.delta) + "\n")));
        rig.WatchAll("i");
        rig.CallFloat("i", "setGoal", c.to);
        // One step for each expected line; where "goalReached" is expected that leaves one step
        // more than there are positions.
        rig.StepLogic(kFrame, int(c.expected.size()));
        EXPECT_EQ(rig.TakeLines(), c.expected) << c.metric << " " << c.from << " to " << c.to;
    }
    // The way CircularCW and CircularCCW measure from 10 to 350.
    LogicRig rig;
    ASSERT_TRUE(rig.Build(ng("CircularCW", 0.0f, 360.0f) + "j = InterpolatorNG()\nj.Metric = \"CircularCCW\"\n"
                                                           "j.range_max = 360.0\n"));
    // Distance is negative for an upward way, so the sign is turned to read as travel: 340 up for
    // CircularCW, 20 down for CircularCCW.
    EXPECT_EQ(-rig.Get<InterpolatorNG>("i")->GetInstance().Distance(10.0f, 350.0f), 340.0f);
    EXPECT_EQ(-rig.Get<InterpolatorNG>("j")->GetInstance().Distance(10.0f, 350.0f), -20.0f);
}

TEST(InterpolatorNG, NoticesWhenANewGoalChangesNothing) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(ng("Linear", 0.0f, 10.0f, "i.startingPosition = 2.0\ni.startingDeltaPerFrame = 1.0\n")));
    rig.WatchAll("i");
    // Sends both notices but no "goalReached", as nothing was moving. The call with 3 below comes
    // during the motion toward 4 and ends it, so "goalReached" is sent there.
    rig.CallFloat("i", "setGoal", 2.0f); // both the Goal and the Position
    rig.CallFloat("i", "setGoal", 4.0f);
    rig.CallFloat("i", "setGoal", 4.0f); // the Goal only
    rig.StepLogic(kFrame);
    rig.CallFloat("i", "setGoal", 3.0f); // the Position only
    EXPECT_EQ(rig.TakeLines(), (Lines{"i.goalAlreadySetted", "i.goalAlreadyReached", "i.goalAlreadySetted",
                                      "i.position(3)", "i.goalAlreadyReached", "i.goalReached"}));
    // Resting just off the goal: a check puts it onto the goal.
    rig.CallFloat("i", "setGoal", 3.0005f);
    // 3.00049996 is the float nearest to 3.0005. The gap of 0.0005 is closed within the call
    // itself, without a logic step.
    EXPECT_EQ(rig.TakeLines(), (Lines{"i.position(3.00049996)", "i.goalReached"}));
    EXPECT_FALSE(rig.Get<InterpolatorNG>("i")->IsActive());
}

TEST(InterpolatorNG, CountingManualControlAndTheLastDelta) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(ng("Linear", 0.0f, 10.0f, "i.startingPosition = 9.0\ni.startingDeltaPerFrame = 0.5\n")));
    auto* i = rig.Get<InterpolatorNG>("i");
    rig.Watch("i", "position");
    rig.Call("i", "countUp");
    // Two steps bring 9 to the end at 10. The other two send nothing, yet the counting stays
    // active.
    rig.StepLogic(kFrame, 4);
    EXPECT_EQ(rig.TakeLines(), (Lines{"i.position(9.5)", "i.position(10)"}));
    EXPECT_TRUE(i->IsActive());
    rig.Call("i", "countDown");
    rig.StepLogic(kFrame);
    EXPECT_EQ(rig.TakeLines(), Lines{"i.position(9.5)"});

    // The last delta is signed toward the goal.
    rig.CallFloat("i", "setGoal", 10.0f);
    // The slot takes a size, and the sign comes from the goal: from 9.5 toward 10 it is +0.2,
    // toward 0 it is -0.2.
    rig.CallFloat("i", "setLastDelta", 0.2f);
    EXPECT_EQ(i->m_LastDelta, 0.2f);
    rig.CallFloat("i", "setGoal", 0.0f);
    rig.CallFloat("i", "setLastDelta", 0.2f);
    EXPECT_EQ(i->m_LastDelta, -0.2f);

    // Manual control stops the motion; Delta does not restart it, a goal does.
    rig.Call("i", "manualControll");
    EXPECT_FALSE(i->IsActive());
    rig.CallFloat("i", "setMaxDeltaPerFrame", 1.0f);
    rig.StepLogic(kFrame);
    EXPECT_FALSE(i->IsActive());
    // The check moves the position away from the goal but may not start a motion under manual
    // control.
    rig.CallFloat("i", "setPosition_and_check", 4.0f);
    EXPECT_FALSE(i->IsActive());
    rig.CallFloat("i", "setGoal", 0.0f);
    EXPECT_TRUE(i->IsActive());

    // After a reset nothing moves it until a goal or a count.
    rig.ResetLogic();
    // After a reset the object rests, and like manual control that mode ignores a new delta and a
    // position check.
    EXPECT_EQ(i->m_Mode, InterpolatorNG::kModeResting);
    rig.CallFloat("i", "setMaxDeltaPerFrame", 1.0f);
    rig.CallFloat("i", "setPosition_and_check", 1.0f);
    EXPECT_FALSE(i->IsActive());
    // Drops the lines of the calls above, so only the step from 1 to 2 is compared.
    rig.TakeLines();
    rig.CallFloat("i", "setGoal", 3.0f);
    rig.StepLogic(kFrame);
    EXPECT_EQ(rig.TakeLines(), Lines{"i.position(2)"});
}

TEST(InterpolatorNG, NoMetricIsReportedAndLinearAndAZeroCircleEnds) {
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build("i = InterpolatorNG()\ni.Metric = None\ni.range_max = 10.0\ni.startingDeltaPerFrame = 1.0\n"
                          "c = InterpolatorNG()\nc.Metric = \"Circular\"\nc.range_min = 5.0\nc.range_max = 5.0\n"
                          "c.startingDeltaPerFrame = 1.0\n"));
    EXPECT_EQ(log.Count("names no metric"), 1);
    // Without a metric the range still clamps as Linear does, so 12 becomes 10.
    rig.CallFloat("i", "setPosition", 12.0f);
    EXPECT_EQ(rig.Get<InterpolatorNG>("i")->m_Position, 10.0f);
    rig.Watch("c", "position");
    rig.CallFloat("c", "setGoal", 7.0f);
    // A circle from 5 to 5 has period 0, and no number of turns brings 7 into it. What matters is
    // that stepping and setting come back at all; the position ends up as NaN.
    rig.StepLogic(kFrame, 3);
    rig.CallFloat("c", "setPosition", 3.0f);
    EXPECT_TRUE(std::isnan(rig.Get<InterpolatorNG>("c")->m_Position));
}

// Hot-seat: only Goal and Mode by default; the post-load check of an
// ordinary load belongs to logic versions up to 5.
TEST(InterpolatorNG, SnapshotsAndThePostLoadCheck) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(ng("Linear", 0.0f, 10.0f, "i.startingDeltaPerFrame = 1.0\n")));
    auto* i = rig.Get<InterpolatorNG>("i");
    rig.Call("i", "countUp");
    rig.StepLogic(kFrame, 2);
    // Taken while counting up at position 2, with the goal still 0. The lines after it change
    // goal, mode and last delta, to show which of them the snapshot brings back.
    const std::vector<u8> snapshot = rig.SaveSnapshot();
    rig.CallFloat("i", "setGoal", 7.0f);
    rig.Call("i", "manualControll");
    i->m_LastDelta = 0.5f;
    ASSERT_TRUE(rig.LoadSnapshot(snapshot));
    EXPECT_EQ(i->m_Mode, 1);
    EXPECT_EQ(i->m_Goal, 0.0f);
    // Still 2 because nothing moved since the snapshot, not because the load restored it. The last
    // delta keeps its 0.5, as it is not part of the snapshot.
    EXPECT_EQ(i->m_Position, 2.0f);
    EXPECT_EQ(i->m_LastDelta, 0.5f);
    // The restored counting mode has to start the motion again, which manual control had stopped.
    EXPECT_TRUE(i->IsActive());

    for (const int version : {5, 6}) {
        LogicRig old(version);
        ASSERT_TRUE(old.Build(ng("Linear", 0.0f, 10.0f, "i.startingDeltaPerFrame = 1.0\n")));
        auto* moved = old.Get<InterpolatorNG>("i");
        // Writing the member passes by setGoal, so nothing starts. Goal 4 and position 0 then
        // differ, and only a check after the load can notice that, which happens with version 5
        // and not with 6.
        moved->m_Goal = 4.0f;
        const std::vector<u8> state = old.Save();
        ASSERT_TRUE(old.Load(state, false));
        EXPECT_EQ(moved->IsActive(), version == 5) << version;
    }
}

TEST(InterpolatorNG, ReleasesItsMetricInstanceOnce) {
    // Declared outside the block so that this reference outlives the rig and can watch the count.
    TSPtr<Metric> kept;
    {
        LogicRig rig;
        ASSERT_TRUE(rig.Build(ng("Circular", 0.0f, 360.0f)));
        kept = &rig.Get<InterpolatorNG>("i")->GetInstance();
        // One reference is held here and one by the interpolator.
        EXPECT_EQ(kept->GetReferenceCount(), 2);
        // A reset makes a new instance and lets the old one go.
        rig.ResetLogic();
        EXPECT_EQ(kept->GetReferenceCount(), 1);
        // Assigning the new instance gives up the last reference to the old one.
        kept = &rig.Get<InterpolatorNG>("i")->GetInstance();
        EXPECT_EQ(kept->GetReferenceCount(), 2);
    }
    // Destroying the rig releases the interpolator's reference exactly once: a missed release
    // would leave 2, and a second one would destroy the object still held here.
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    // The cast is valid because the description asked for "Circular"; the period is max minus min,
    // 360 - 0.
    EXPECT_EQ(static_cast<CircularMetric*>(kept.Get())->m_Period, 360.0f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
