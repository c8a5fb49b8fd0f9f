/*
 * Moves a float position toward a goal step by step and signals each new position and the arrival.
 * Slots change the goal, the position or the step size; Check then decides whether processing
 * starts, stops or finishes, and Process makes the steps until GoalReached ends the motion. The
 * plain variant compares numbers directly, while the NG variant sends values through a metric
 * instance and obeys a mode that decides whether Process seeks the goal, counts or does nothing.
 * Restart, range changes and loading each have to leave position, goal and metric instance in
 * agreement. Signals run in the middle of these steps, so slots may change the fields before a
 * method goes on.
 */
#include "CTessel/Common/TSCommonObjects1/Interpolators.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSLog.h"

#include <cmath>

// A slower host makes longer steps and so gets a wider tolerance: epsilon 0.001 stays 0.001 at 60
// frames per second and becomes 0.002 at 30.
f32 TSInterpolatorTolerance(f32 epsilon) {
    const TSInterface* host = TSInterface::m_Instance;
    const f32 rate = host ? host->GetFrameRate() : 60.0f;
    return epsilon * 60.0f / rate;
}

namespace {

bool inHotseatLoad(const TSTarget& object) {
    TSEngine* engine = object.GetEngine();
    return engine && engine->IsHotseatSaveMode();
}

} // namespace

// ---- what both share ------------------------------------------------------------------

template <class C>
void TSInterpolatorBase<C>::DescribeMotion(TSTargetDesc& desc) {
    static TSBoolPVP original, enabled;
    static TSFloatPVP position, goal, lastDelta, delta;
    for (TSFloatPVP* p : {&position, &goal, &lastDelta, &delta}) p->SetDefaultValue(0.0f);
    TSDescribeProcessing<C>(desc, original, enabled);
    desc.AddProperty("Position", TSBindSetter<&C::SetPosition>(), TSBindGetter<&C::m_Position>(), &position, 3);
    desc.AddProperty("Goal", TSBindSetter<&C::SetGoal>(), TSBindGetter<&C::m_Goal>(), &goal, 3);
    desc.AddProperty("LastDelta", TSBindSetter<&C::SetLastDelta>(), TSBindGetter<&C::m_LastDelta>(), &lastDelta, 3);
    desc.AddProperty("Delta", TSBindSetter<&C::SetDelta>(), TSBindGetter<&C::m_Delta>(), &delta, 3);
}

template <class C>
void TSInterpolatorBase<C>::DescribeStart(TSTargetDesc& desc) {
    static TSBoolPVP skipHotSeat, smart, smoothStop;
    static TSFloatPVP startingPosition, epsilon, startingDelta;
    startingPosition.SetDefaultValue(0.0f);
    startingDelta.SetDefaultValue(0.0f);
    epsilon.SetDefaultValue(0.001f);
    smart.SetDefaultValue(true);
    constexpr int kSaved = TSPropertyDesc::kFlagSaved;
    desc.AddProperty("skipHotSeat", TSBindSetter<&C::SetskipHotSeat>(), TSBindGetter<&C::m_SkipHotSeat>(),
                     &skipHotSeat, kSaved);
    desc.AddProperty("PositionVsHotseat_SmartWorkaround", TSBindSetter<&C::SetPositionVsHotseat_SmartWorkaround>(),
                     TSBindGetter<&C::m_SmartWorkaround>(), &smart, kSaved);
    desc.AddProperty("startingPosition", TSBindSetter<&C::SetstartingPosition>(),
                     TSBindGetter<&C::m_StartingPosition>(), &startingPosition, kSaved);
    desc.AddProperty("epsilon", TSBindSetter<&C::Setepsilon>(), TSBindGetter<&C::m_Epsilon>(), &epsilon, kSaved);
    desc.AddProperty("startingDeltaPerFrame", TSBindSetter<&C::SetstartingDeltaPerFrame>(),
                     TSBindGetter<&C::m_StartingDelta>(), &startingDelta, kSaved);
    desc.AddProperty("smoothStop", TSBindSetter<&C::SetsmoothStop>(), TSBindGetter<&C::m_SmoothStop>(), &smoothStop,
                     kSaved);
}

template <class C>
void TSInterpolatorBase<C>::Restart() {
    // With both values equal there is no distance left to travel, and since the fields are written
    // directly no "position" signal goes out.
    m_Position = m_Goal = m_StartingPosition;
    m_LastDelta = 0.0f;
    m_Delta = m_StartingDelta;
}

// The order of the tests matters: an unsaved property is refused first, and outside a hot-seat
// load neither of the two switches has a say. Within one, skipHotSeat wins over the list of kept
// names.
template <class C>
bool TSInterpolatorBase<C>::SavedInSnapshot(const TSPropertyDesc& desc, std::initializer_list<const char*> kept) {
    if (!desc.IsSaved()) return false;
    if (!inHotseatLoad(*this)) return true;
    if (m_SkipHotSeat) return false;
    if (!m_SmartWorkaround) return true;
    for (const char* name : kept)
        if (desc.lookupName == name) return true;
    return false;
}

template <class C>
void TSInterpolatorBase<C>::GoalReached() {
    if (m_Goal != m_Position) {
        m_Position = m_Goal;
        EmitPosition();
    }
    m_LastDelta = 0.0f;
    // Processing goes off before the signal, so that a slot on "goalReached" can set the next goal
    // and switch it on again. In the other order that new motion would be stopped at once.
    DisableProcess();
    EmitVoid(C::SignalgoalReachedIndex);
}

// The template bodies are in this source file, so each interpolator class has to be instantiated
// here.
template class TSInterpolatorBase<Interpolator>;
template class TSInterpolatorBase<InterpolatorNG>;

// ---- Interpolator -------------------------------------------------------------------

unsigned Interpolator::SignalpositionIndex = 0;
unsigned Interpolator::SignalgoalReachedIndex = 0;

TSTargetDesc* Interpolator::GetDescStatic() {
    return TSDescribeClassOnce<Interpolator>(TSTarget::GetDescStatic(), "Interpolator");
}

void Interpolator::Describe(TSTargetDesc& desc) {
    DescribeMotion(desc);
    DescribeStart(desc);
    desc.AddSlot("setPosition", TSBindSlot<&Interpolator::OnsetPosition>(), "float");
    desc.AddSlot("setGoal", TSBindSlot<&Interpolator::OnsetGoal>(), "float");
    desc.AddSlot("setMaxDeltaPerFrame", TSBindSlot<&Interpolator::OnsetMaxDeltaPerFrame>(), "float");
    SignalpositionIndex = unsigned(desc.AddSignal("position", "float"));
    SignalgoalReachedIndex = unsigned(desc.AddSignal("goalReached", "void"));
}

void Interpolator::Initialize() {
    RegisterProcessable();
    Restart();
}

void Interpolator::Reset() {
    Restart();
    ResetProcess();
}

// Loading may have put the Goal away from the Position through the plain setters, which start
// nothing; Check sets the motion going.
bool Interpolator::PostLoad() {
    Check();
    return false;
}

bool Interpolator::IsPropertySerializable(const TSPropertyDesc& desc) {
    return SavedInSnapshot(desc, {"Goal"});
}

// With Delta 0.1 and dt 1/30, frames is 2 and the limit 0.2: from a distance of 1 the step is 0.2,
// from a distance of 0.05 it is 0.05, so the unsmoothed step does not pass the goal.
void Interpolator::Process(float dt) {
    const f32 frames = dt * 60.0f;
    const f32 distance = std::fabs(m_Position - m_Goal);
    const f32 limit = frames * m_Delta;
    f32 step = limit < distance ? limit : distance;
    if (step == 0.0f) return;
    // The sign is applied before smoothing because m_LastDelta is signed as well; after the goal
    // changes sides, the blend first uses up the old movement.
    if (m_Position > m_Goal) step = -step;
    if (m_SmoothStop) {
        // At one frame per step with Delta 0.1, starting from rest far from the goal, the first
        // step is 0.1 / 31, about 0.0032, and the next about 0.0063, so the speed builds up
        // gradually. Closer than Delta, at 0.08, the step is 0.04: the rest is halved each time,
        // and the epsilon test in the end finishes the approach.
        step = m_Delta > distance ? step * 0.5f : (step + 30.0f * m_LastDelta) / 31.0f;
        m_LastDelta = step;
    }
    m_Position += step;
    EmitPosition();
    // Afresh: a slot on "position" may have moved either.
    if (std::fabs(m_Position - m_Goal) <= frames * m_Epsilon) GoalReached();
}

// An idle interpolator already within the tolerance is left as it is, without a move or a signal.
// An active one there is finished through GoalReached, unless Delta is 0, which only stops it.
void Interpolator::Check() {
    const f32 tolerance = TSInterpolatorTolerance(m_Epsilon);
    const f32 distance = std::fabs(m_Position - m_Goal);
    if (IsActive()) {
        if (m_Delta == 0.0f)
            DisableProcess();
        else if (distance <= tolerance)
            GoalReached();
    } else if (distance > tolerance) {
        EnableProcess();
    }
}

// Check is not called, so moving an idle interpolator off its goal does not by itself start it.
void Interpolator::OnsetPosition(const f32& v) {
    if (v == m_Position) return;
    m_Position = v;
    EmitPosition();
}

void Interpolator::OnsetGoal(const f32& v) {
    m_Goal = v;
    Check();
}

void Interpolator::OnsetMaxDeltaPerFrame(const f32& v) {
    m_Delta = v;
    Check();
}

// ---- InterpolatorNG -----------------------------------------------------------------

unsigned InterpolatorNG::SignalpositionIndex = 0;
unsigned InterpolatorNG::SignalgoalReachedIndex = 0;
unsigned InterpolatorNG::SignalgoalAlreadySettedIndex = 0;
unsigned InterpolatorNG::SignalgoalAlreadyReachedIndex = 0;

TSTargetDesc* InterpolatorNG::GetDescStatic() {
    return TSDescribeClassOnce<InterpolatorNG>(TSTarget::GetDescStatic(), "InterpolatorNG");
}

void InterpolatorNG::Describe(TSTargetDesc& desc) {
    using C = InterpolatorNG;
    static TSFloatPVP origMin, origMax, rangeMin, rangeMax;
    static TSInt64PVP mode;
    static TSEnumPVP<MetricList, TSPointer<Metric>> metric;
    origMin.SetDefaultValue(0.0f);
    origMax.SetDefaultValue(0.0f);
    rangeMin.SetDefaultValue(0.0f);
    rangeMax.SetDefaultValue(1.0f);
    mode.SetDefaultValue(0);
    constexpr int kSaved = TSPropertyDesc::kFlagSaved;
    DescribeMotion(desc);
    desc.AddProperty("Mode", TSBindSetter<&C::SetMode>(), TSBindGetter<&C::m_Mode>(), &mode, 3);
    desc.AddProperty("orig_range_min", TSBindSetter<&C::Setorig_range_min>(), TSBindGetter<&C::m_OrigRangeMin>(),
                     &origMin, 3);
    desc.AddProperty("orig_range_max", TSBindSetter<&C::Setorig_range_max>(), TSBindGetter<&C::m_OrigRangeMax>(),
                     &origMax, 3);
    DescribeStart(desc);
    desc.AddProperty("range_min", TSBindSetter<&C::Setrange_min>(), TSBindGetter<&C::m_RangeMin>(), &rangeMin, kSaved);
    desc.AddProperty("range_max", TSBindSetter<&C::Setrange_max>(), TSBindGetter<&C::m_RangeMax>(), &rangeMax, kSaved);
    desc.AddProperty("Metric", TSBindSetter<&C::SetMetric>(), TSBindGetter<&C::m_Metric>(), &metric, 0);
    desc.AddSlot("setPosition", TSBindSlot<&C::OnsetPosition>(), "float");
    desc.AddSlot("setPosition_and_check", TSBindSlot<&C::OnsetPosition_and_check>(), "float");
    desc.AddSlot("setGoal", TSBindSlot<&C::OnsetGoal>(), "float");
    desc.AddSlot("setMaxDeltaPerFrame", TSBindSlot<&C::OnsetMaxDeltaPerFrame>(), "float");
    desc.AddSlot("manualControll", TSBindSlot<&C::SlotHandlermanualControll>(), "void");
    desc.AddSlot("setMin", TSBindSlot<&C::OnsetMin>(), "float");
    desc.AddSlot("setMax", TSBindSlot<&C::OnsetMax>(), "float");
    desc.AddSlot("setLastDelta", TSBindSlot<&C::OnsetLastDelta>(), "float");
    desc.AddSlot("countUp", TSBindSlot<&C::SlotHandlercountUp>(), "void");
    desc.AddSlot("countDown", TSBindSlot<&C::SlotHandlercountDown>(), "void");
    SignalpositionIndex = unsigned(desc.AddSignal("position", "float"));
    SignalgoalReachedIndex = unsigned(desc.AddSignal("goalReached", "void"));
    SignalgoalAlreadySettedIndex = unsigned(desc.AddSignal("goalAlreadySetted", "void"));
    SignalgoalAlreadyReachedIndex = unsigned(desc.AddSignal("goalAlreadyReached", "void"));
}

// The fallback to entry 0 leaves m_Metric unset, so Initialize can still report the missing
// metric. Once made, the instance stays in use until restart replaces it, whatever m_Metric
// becomes.
Metric& InterpolatorNG::GetInstance() {
    if (!m_Instance) {
        Metric* entry = m_Metric ? m_Metric.Get() : MetricList::GetValue(0).Get();
        m_Instance = entry->CreateInstance(m_RangeMin, m_RangeMax);
    }
    return *m_Instance;
}

// m_Metric is dereferenced unchecked; both callers fill it in beforehand.
void InterpolatorNG::restart() {
    Restart();
    m_Instance = m_Metric->CreateInstance(m_RangeMin, m_RangeMax);
}

void InterpolatorNG::Initialize() {
    RegisterProcessable();
    if (!m_Metric) {
        log_ts.write(Qe::WARNING, "InterpolatorNG %n: \"Metric\" names no metric; it is \"Linear\"", m_Name.view());
        m_Metric = MetricList::GetValue(0);
    }
    // Keeps the described range, since "setMin" and "setMax" overwrite the one in use; Reset
    // copies it back.
    m_OrigRangeMin = m_RangeMin;
    m_OrigRangeMax = m_RangeMax;
    restart();
}

void InterpolatorNG::Reset() {
    if (!m_Metric) m_Metric = MetricList::GetValue(0);
    // The range has to be back before restart, which builds the new instance from it.
    m_RangeMin = m_OrigRangeMin;
    m_RangeMax = m_OrigRangeMax;
    restart();
    m_Mode = kModeResting;
    ResetProcess();
}

bool InterpolatorNG::PostLoad() {
    // The property setters change only the fields, so a loaded range has to be handed to the
    // instance before Check measures with it.
    GetInstance().Init(m_RangeMin, m_RangeMax);
    if (inHotseatLoad(*this) ? m_SmartWorkaround : (m_Engine && m_Engine->GetLogicVersion() <= 5)) Check();
    return false;
}

bool InterpolatorNG::IsPropertySerializable(const TSPropertyDesc& desc) {
    // The Mode goes with the Goal because Check and Process follow a goal only in kModeGoal.
    return SavedInSnapshot(desc, {"Goal", "Mode"});
}

// Counting goes through OnsetPosition, so the metric decides what happens at the end of the range:
// a linear one holds the Position there and a circular one wraps it. Delta 0.1 with dt 1/30 counts
// by 0.2. Manual and resting modes match no branch and do nothing.
void InterpolatorNG::Process(float dt) {
    if (m_Mode == 1)
        OnsetPosition(m_Position + (m_Delta * dt) * 60.0f);
    else if (m_Mode == -1)
        OnsetPosition(m_Position + (m_Delta * dt) * -60.0f);
    else if (m_Mode == kModeGoal)
        ProcessMetric(dt);
}

void InterpolatorNG::ProcessMetric(float dt) {
    Metric& metric = GetInstance();
    // The distance is signed, Position relative to Goal, so its negative is the step that would
    // land on the goal. On a circle with origin 0 and period 1, going from 0.9 to 0.2 gives a
    // distance of -0.3, and the motion runs upward across the seam.
    const f32 distance = metric.Distance(m_Position, m_Goal);
    const f32 remaining = -distance;
    const f32 frames = dt * 60.0f;
    const f32 limit = frames * m_Delta;
    // Limits the step in both directions. With limit 0.1, a remaining way of 0.3 gives 0.1, -0.3
    // gives -0.1 and 0.05 is taken whole.
    f32 step = limit < remaining ? limit : (distance > limit ? -limit : remaining);
    if (step == 0.0f) return;
    if (m_SmoothStop) {
        step = m_Delta > std::fabs(distance) ? step * 0.5f : (step + 30.0f * m_LastDelta) / 31.0f;
        m_LastDelta = step;
    }
    // To the nearest 1/100000, halves upward.
    step = f32(std::floor(double(step) * 100000.0 + 0.5) / 100000.0);
    // A step of 0.0123456 has become 0.01235, and one of 0.000004 has become 0, in which case only
    // the nearness test below can still end the motion.
    OnsetPosition(m_Position + step);
    // The instance is fetched again because a slot on "position" may have reset the interpolator,
    // and restart replaces the instance.
    if (GetInstance().Near(m_Position, m_Goal, frames * m_Epsilon)) GoalReached();
}

void InterpolatorNG::Check() {
    // Counting has no goal to compare with, so it just keeps processing on.
    if (m_Mode == 1 || m_Mode == -1) {
        EnableProcess();
        return;
    }
    // Under manual control or at rest, a new Delta or range is stored but starts no motion.
    if (m_Mode != kModeGoal) return;
    const f32 tolerance = TSInterpolatorTolerance(m_Epsilon);
    // A NaN distance fails every comparison that follows, including the one with itself, so it
    // neither starts nor finishes a motion.
    const f32 distance = GetInstance().Distance(m_Position, m_Goal);
    if (IsActive()) {
        if (m_Delta == 0.0f)
            DisableProcess();
        else if (std::fabs(distance) <= tolerance)
            GoalReached();
    } else if (std::fabs(distance) > tolerance) {
        EnableProcess();
    } else if (distance != 0.0f && distance == distance) {
        // Resting just off the goal: it is put onto it.
        GoalReached();
    }
}

void InterpolatorNG::OnsetPosition(const f32& v) {
    // Normalised before comparing, so pushing against a limit stays quiet: on a linear range of 0
    // to 1, a Position of 1 set to 1.2 comes back as 1 and nothing is emitted.
    const f32 x = GetInstance().Normalize(v);
    if (x == m_Position) return;
    m_Position = x;
    EmitPosition();
}

void InterpolatorNG::OnsetPosition_and_check(const f32& v) {
    if (v == m_Position) return;
    OnsetPosition(v);
    Check();
}

void InterpolatorNG::OnsetGoal(const f32& v) {
    const f32 x = GetInstance().Normalize(v);
    // Both notices may go out for one call, and neither prevents the goal from being set. They run
    // before the assignments, so their slots still see the old Goal and Mode. If the interpolator
    // is idle and already exactly on the goal, Check adds no "goalReached".
    if (x == m_Goal) EmitVoid(SignalgoalAlreadySettedIndex);
    if (x == m_Position) EmitVoid(SignalgoalAlreadyReachedIndex);
    m_Goal = x;
    m_Mode = kModeGoal;
    Check();
}

void InterpolatorNG::OnsetMaxDeltaPerFrame(const f32& v) {
    m_Delta = v;
    Check();
}

void InterpolatorNG::OnsetMin(const f32& v) {
    m_RangeMin = v;
    rangeChanged();
}

void InterpolatorNG::OnsetMax(const f32& v) {
    m_RangeMax = v;
    rangeChanged();
}

void InterpolatorNG::rangeChanged() {
    GetInstance().Init(m_RangeMin, m_RangeMax);
    OnsetPosition(m_Position);
    m_Goal = GetInstance().Normalize(m_Goal);
    Check();
}

void InterpolatorNG::OnsetLastDelta(const f32& v) {
    // Turns a speed toward the goal into the signed step that smoothing expects: a negative
    // distance means the way leads upward, so v keeps its sign. At distance 0 it is stored as -v.
    m_LastDelta = GetInstance().Distance(m_Position, m_Goal) < 0.0f ? v : -v;
}

// From here the Position moves only when it is set or the range changes, until "setGoal",
// "countUp" or "countDown" selects another mode.
void InterpolatorNG::OnmanualControll() {
    DisableProcess();
    m_Mode = kModeManual;
}

// Processing is switched on whatever Delta is; with Delta 0 the count stands still until
// "setMaxDeltaPerFrame" supplies a step.
void InterpolatorNG::OncountUp() {
    EnableProcess();
    m_Mode = 1;
}

void InterpolatorNG::OncountDown() {
    EnableProcess();
    m_Mode = -1;
}

namespace {
// InterpolatorNG is added only if adding Interpolator returned true.
const bool registeredInterpolators = TSTypeInitializer::Get().Add(&Interpolator::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&InterpolatorNG::GetDescStatic);
}
