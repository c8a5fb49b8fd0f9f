#pragma once
// Interpolators: a float Position moving toward a Goal by at most Delta per
// 1/60-second frame (scaled by the step's real length), in queue 4, reporting
// every new Position on "position" and the arrival on "goalReached".
// Interpolator works on the plain number line; InterpolatorNG measures,
// limits and wraps through a metric (Metric.h) and can also count up or
// down or stay under manual control.
//
// Hot-seat snapshots carry, by default (PositionVsHotseat_SmartWorkaround),
// only the Goal (and the Mode), so after a change of player the interpolator
// moves from where it stands to that player's goal; skipHotSeat keeps it
// out of snapshots altogether.
#include "CTessel/Common/TSCommonObjects1/Metric.h"
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

#include <initializer_list>

// The tolerance of a check: epsilon per frame at the host's frame rate (60
// without a host).
f32 TSInterpolatorTolerance(f32 epsilon);

// What both interpolators share: the motion's values and their setters,
// their properties, the arrival and the hot-seat rule. C is the class, so
// each keeps property providers of its own.
template <class C>
class TSInterpolatorBase : public TSProcessableTarget<kProcessElements> {
public:
    void SetPosition(const f32& v) { m_Position = v; }
    void SetGoal(const f32& v) { m_Goal = v; }
    void SetLastDelta(const f32& v) { m_LastDelta = v; }
    void SetDelta(const f32& v) { m_Delta = v; }
    void SetskipHotSeat(const bool& v) { m_SkipHotSeat = v; }
    void SetPositionVsHotseat_SmartWorkaround(const bool& v) { m_SmartWorkaround = v; }
    void SetstartingPosition(const f32& v) { m_StartingPosition = v; }
    void Setepsilon(const f32& v) { m_Epsilon = v; }
    void SetstartingDeltaPerFrame(const f32& v) { m_StartingDelta = v; }
    void SetsmoothStop(const bool& v) { m_SmoothStop = v; }

    // Position onto the Goal (reported when it moves there), LastDelta 0,
    // processing off, "goalReached".
    void GoalReached();

    f32 m_Position = 0.0f;
    f32 m_Goal = 0.0f;
    f32 m_LastDelta = 0.0f;
    f32 m_Delta = 0.0f;
    bool m_SkipHotSeat = false;
    bool m_SmartWorkaround = true;
    f32 m_StartingPosition = 0.0f;
    f32 m_Epsilon = 0.001f;
    f32 m_StartingDelta = 0.0f;
    bool m_SmoothStop = false;

protected:
    // The processing vocabulary, then "Position", "Goal", "LastDelta" and
    // "Delta".
    static void DescribeMotion(TSTargetDesc& desc);
    // "skipHotSeat", "PositionVsHotseat_SmartWorkaround", "startingPosition",
    // "epsilon", "startingDeltaPerFrame", "smoothStop".
    static void DescribeStart(TSTargetDesc& desc);
    // Position and Goal at startingPosition, LastDelta 0, Delta at
    // startingDeltaPerFrame.
    void Restart();
    // Within a hot-seat snapshot: nothing with skipHotSeat, only `kept`
    // with the smart workaround; otherwise every saved property.
    bool SavedInSnapshot(const TSPropertyDesc& desc, std::initializer_list<const char*> kept);
    void EmitPosition() { GetConnection(C::SignalpositionIndex)._Call(this, &m_Position); }
};

class Interpolator;
class InterpolatorNG;
extern template class TSInterpolatorBase<Interpolator>;
extern template class TSInterpolatorBase<InterpolatorNG>;

// Logic type "Interpolator". With smoothStop a step blends with the last
// one (30 to 1) and halves once the goal is within one Delta. A step of 0
// (Delta 0, or the Position set exactly onto the Goal) keeps it active.
class Interpolator : public TSInterpolatorBase<Interpolator> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers the processable part; Position and Goal start at
    // startingPosition, Delta at startingDeltaPerFrame.
    void Initialize() override;
    bool PostLoad() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    // As Initialize, silently, and the processing flags as configured.
    void Reset() override;
    void Process(float dt) override;

    void OnsetPosition(const f32& v);
    void OnsetGoal(const f32& v);
    void OnsetMaxDeltaPerFrame(const f32& v);

    static unsigned SignalpositionIndex, SignalgoalReachedIndex;

private:
    // Starts, stops or finishes the motion after a change.
    void Check();
};

// Logic type "InterpolatorNG". Modes: 0 toward the Goal through the metric,
// 1 / -1 counting up / down by Delta per frame without end, 1000000 manual
// control, the lowest 64-bit value (after a reset) resting until "setGoal",
// "countUp" or "countDown". A "Metric" that names no entry is reported at
// initialisation and the interpolator is linear.
class InterpolatorNG : public TSInterpolatorBase<InterpolatorNG> {
public:
    static constexpr s64 kModeGoal = 0;
    static constexpr s64 kModeManual = 1000000;
    static constexpr s64 kModeResting = -9223372036854775807LL - 1;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~InterpolatorNG() override { m_Instance.Clear(); }

    void Initialize() override;
    // The loaded range in force, then a check for hot-seat snapshots (by
    // default) and for descriptions of logic version 5 and older.
    bool PostLoad() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;
    void Process(float dt) override;

    void ProcessMetric(float dt);
    void Check();

    void OnsetPosition(const f32& v);
    void OnsetPosition_and_check(const f32& v);
    void OnsetGoal(const f32& v);
    void OnsetMaxDeltaPerFrame(const f32& v);
    void OnsetMin(const f32& v);
    void OnsetMax(const f32& v);
    void OnsetLastDelta(const f32& v);
    void OnmanualControll();
    void OncountUp();
    void OncountDown();

    // The metric instance in use (made on demand before initialisation).
    Metric& GetInstance();

    void SetMode(const s64& v) { m_Mode = v; }
    void Setorig_range_min(const f32& v) { m_OrigRangeMin = v; }
    void Setorig_range_max(const f32& v) { m_OrigRangeMax = v; }
    void Setrange_min(const f32& v) { m_RangeMin = v; }
    void Setrange_max(const f32& v) { m_RangeMax = v; }
    // Selects the class only: the instance is made by Initialize and Reset.
    void SetMetric(const TSPointer<Metric>& v) { m_Metric = v; }

    static unsigned SignalpositionIndex, SignalgoalReachedIndex, SignalgoalAlreadySettedIndex,
        SignalgoalAlreadyReachedIndex;

    s64 m_Mode = 0;
    f32 m_OrigRangeMin = 0.0f;
    f32 m_OrigRangeMax = 0.0f;
    f32 m_RangeMin = 0.0f;
    f32 m_RangeMax = 1.0f;
    TSPointer<Metric> m_Metric;
    TSPtr<Metric> m_Instance;

private:
    void SlotHandlermanualControll(const s64&) { OnmanualControll(); }
    void SlotHandlercountUp(const s64&) { OncountUp(); }
    void SlotHandlercountDown(const s64&) { OncountDown(); }
    // Restart with a new instance.
    void restart();
    // The range in force, the Position reported into it, the Goal moved
    // silently, then a check.
    void rangeChanged();
};
