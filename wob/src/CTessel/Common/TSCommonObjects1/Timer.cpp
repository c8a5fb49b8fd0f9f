/*
 * Runs one-shot alarms and a stopwatch on the engine's logic time. OnsetAlarmDelta and Oncont
 * compute an absolute m_AlarmTime and join the timer queue; Process compares it with the clock on
 * each pass and calls fire, and the pass after that takes the Timer out again. m_PauseSave is both
 * the stored time and the paused mark: a negative value means not paused, so arming, continuing,
 * cancelling and resetting all write -1. Slots and callbacks run inside fire and may re-arm or
 * cancel the same Timer, which makes the order of its steps matter.
 */
#include "CTessel/Common/TSCommonObjects1/Timer.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"

namespace {

// A delay of exactly 0 still waits for the logic time to move on.
constexpr f32 kShortestDelay = 0.00001f;
// "Remaining" of a Timer that was not running when saved.
constexpr f32 kNotRunning = -3.4028235e38f;

} // namespace

// ---- TSAlarmable ------------------------------------------------------------------

TSAlarmable* TSAlarmable::Of(TSTarget* object) {
    // The cast goes through the object's description by interface number. The void pointer it
    // yields must already point at the TSAlarmable part, as CastFrom makes it, because the
    // static_cast here adjusts nothing.
    if (!object || !object->GetDesc()) return nullptr;
    return static_cast<TSAlarmable*>(object->GetDesc()->Cast(object, StaticGetInterfaceID()));
}

// ---- Timer --------------------------------------------------------------------------

unsigned Timer::SignalalarmIndex = 0;
unsigned Timer::SignalbeforeAlarmIndex = 0;
unsigned Timer::SignalpausedAlarmIndex = 0;
unsigned Timer::SignalafterAlarmIndex = 0;

TSTargetDesc* Timer::GetDescStatic() { return TSDescribeClassOnce<Timer>(TSTarget::GetDescStatic(), "Timer"); }

void Timer::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    static TSFloatPVP remaining;
    static TSFloatPVP pauseSave;
    static TSBoolPVP alarmed;
    static TSBoolPVP skipHotseat;
    static TSArrayPVP<TSTarget*, TSObjectPVP<TSTarget*>> callbacks;
    remaining.SetDefaultValue(0.0f);
    pauseSave.SetDefaultValue(0.0f);
    DescribeProcessing(desc, original, enabled);
    desc.AddProperty("Remaining", TSBindSetter<&Timer::SetRemaining>(), TSBindGetter<&Timer::m_Remaining>(),
                     &remaining, 3);
    desc.AddProperty("PauseSave", TSBindSetter<&Timer::SetPauseSave>(), TSBindGetter<&Timer::m_PauseSave>(),
                     &pauseSave, 3);
    desc.AddProperty("Alarmed", TSBindSetter<&Timer::SetAlarmed>(), TSBindGetter<&Timer::m_Alarmed>(), &alarmed, 3);
    desc.AddProperty("skipHotseat", TSBindSetter<&Timer::SetskipHotseat>(), TSBindGetter<&Timer::m_SkipHotseat>(),
                     &skipHotseat, 3);
    desc.AddProperty("Callbacks", TSBindSetter<&Timer::SetCallbacks>(), TSBindGetter<&Timer::m_Callbacks>(),
                     &callbacks, 3);
    desc.AddSlot("pause", TSBindSlot<&Timer::SlotHandlerpause>(), "void");
    desc.AddSlot("cont", TSBindSlot<&Timer::SlotHandlercont>(), "void");
    desc.AddSlot("cancel", TSBindSlot<&Timer::SlotHandlercancel>(), "void");
    desc.AddSlot("alarmStatus", TSBindSlot<&Timer::SlotHandleralarmStatus>(), "void");
    desc.AddSlot("setAlarmDelta", TSBindSlot<&Timer::OnsetAlarmDelta>(), "float");
    SignalalarmIndex = unsigned(desc.AddSignal("alarm", "void"));
    SignalbeforeAlarmIndex = unsigned(desc.AddSignal("beforeAlarm", "void"));
    SignalpausedAlarmIndex = unsigned(desc.AddSignal("pausedAlarm", "void"));
    SignalafterAlarmIndex = unsigned(desc.AddSignal("afterAlarm", "void"));
    // There may be many (every delayer owns one): never searched by type.
    desc.m_Flags = TSTargetDesc::kNoTypeIndex;
}

// Without an engine the time reads as 0, so alarm times are then counted from 0.
f32 Timer::now() const { return m_Engine ? m_Engine->GetLogicTime() : 0.0f; }

void Timer::EnableProcess() {
    m_Clock = m_Engine;
    EnableProcessInternal();
}

// At logic time 10 a delay of 2.5 sets the alarm time to 12.5, and the first pass later than that
// fires. Arming a waiting Timer replaces its old alarm. A negative delay puts the alarm time in
// the past, so it is due at once.
void Timer::OnsetAlarmDelta(const f32& delay) {
    const f32 d = delay == 0.0f ? kShortestDelay : delay;
    m_PauseSave = -1.0f;
    m_AlarmTime = now() + d;
    EnableProcess();
    // Needed when a slot or callback re-arms the Timer during its own alarm: with Alarmed left
    // set, the next pass would take the Timer for a spent one and drop it from the queue.
    m_Alarmed = false;
}

// Clears a stored pause as well, so a later "cont" has nothing to resume. Cancelling from within
// an alarm does not stop the notifications of that alarm which are still to come.
void Timer::Oncancel() {
    m_PauseSave = -1.0f;
    m_Alarmed = false;
    DisableProcess();
    m_AlarmTime = 0.0f;
}

void Timer::Onpause() {
    // Protects the stored time: a second pause would find the Timer inactive and overwrite it with
    // -1.
    if (m_PauseSave >= 0.0f) return;
    if (!IsActive()) {
        m_PauseSave = -1.0f;
        return;
    }
    // An alarm time of 12.5 paused at 11 stores 1.5. An alarmed Timer is already past its time, so
    // it stores 0, which still counts as paused.
    const f32 left = m_AlarmTime - now();
    m_PauseSave = left > 0.0f ? left : 0.0f;
    DisableProcess();
}

void Timer::Oncont() {
    // Written as a negation so that a NaN is turned away too. A stored 1.5 continued at logic time
    // 20 gives an alarm time of 21.5.
    if (!(m_PauseSave >= 0.0f)) return;
    const f32 t = m_PauseSave == 0.0f ? kShortestDelay : m_PauseSave;
    m_AlarmTime = now() + t;
    m_PauseSave = -1.0f;
    EnableProcess();
    m_Alarmed = false;
}

// "afterAlarm" is also the answer of a cancelled Timer, and of a running one whose alarm time
// equals the logic time although it has not fired yet.
void Timer::OnalarmStatus() {
    if (m_PauseSave >= 0.0f)
        EmitVoid(SignalpausedAlarmIndex);
    else if (IsActive() && now() < m_AlarmTime)
        EmitVoid(SignalbeforeAlarmIndex);
    else
        EmitVoid(SignalafterAlarmIndex);
}

f32 Timer::Remaining() const {
    // Tested before IsActive, because a paused Timer is inactive and would otherwise report 0.
    if (m_PauseSave >= 0.0f) return m_PauseSave;
    if (!IsActive()) return 0.0f;
    const f32 left = m_AlarmTime - now();
    return left > 0.0f ? left : 0.0f;
}

void Timer::MulRemainingTime(f32 factor) {
    const f32 t = now();
    // The negated comparisons also refuse a NaN factor or alarm time. At logic time 10, an alarm
    // time of 14 and a factor of 0.5 give 14 + 4 * 0.5 = 16, so 6 seconds are left instead of 4.
    if (!(m_PauseSave < 0.0f) || !IsActive() || !(m_AlarmTime > t) || !(factor > 0.0f)) return;
    m_AlarmTime = m_AlarmTime + (m_AlarmTime - t) * factor;
}

// Compacts the list in place: removing A from A, B, A, C moves B and C to the front and cuts the
// list to 2 entries. The pointer is copied first because these moves could change what the
// reference refers to.
void Timer::RemoveFromCallbacks(TSTarget* const& object) {
    TSTarget* const gone = object; // the argument may be an entry itself
    int kept = 0;
    for (int i = 0; i < m_Callbacks.count; ++i)
        if (m_Callbacks[i] != gone) m_Callbacks[kept++] = m_Callbacks[i];
    m_Callbacks.chop(kept);
}

void Timer::Initialize() {
    RegisterProcessable();
    DisableProcess();
    for (int i = 0; i < m_Callbacks.count; ++i) {
        TSTarget* entry = m_Callbacks[i];
        // A null entry is reported as well, under the name "None". Reported entries stay in the
        // list, so fire has to repeat this test.
        if (!TSAlarmable::Of(entry))
            log_ts.write(Qe::WARNING, "Timer %n: Callbacks entry %n (%n) cannot be alarmed; it is skipped",
                         m_Name.view(), i, entry ? entry->GetName().view() : Qe::PureString("None"));
    }
}

void Timer::PreSave() {
    if (!IsActive()) {
        m_Remaining = kNotRunning;
        return;
    }
    if (m_PauseSave >= 0.0f) {
        m_Remaining = m_PauseSave;
        return;
    }
    const f32 left = m_AlarmTime - now();
    m_Remaining = left > 0.0f ? left : 0.0f;
}

// A Timer saved at logic time 10 with its alarm at 12.5 holds 2.5 in Remaining; loaded at logic
// time 3 it gets the alarm time 5.5.
bool Timer::PostLoad() {
    m_AlarmTime = now() + m_Remaining;
    return false;
}

bool Timer::IsPropertySerializable(const TSPropertyDesc& desc) {
    return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
}

void Timer::Reset() {
    m_PauseSave = -1.0f;
    m_Alarmed = false;
    DisableProcess();
    m_AlarmTime = 0.0f;
    // Has to come last, since DisableProcess would undo a start made here. A Timer started this
    // way has the alarm time 0 and fires once the logic time is above 0.
    ResetProcess();
}

void Timer::Process(float dt) {
    (void)dt;
    if (m_Alarmed) {
        // The pass after the one that fired.
        m_Alarmed = false;
        DisableProcess();
        return;
    }
    // Strict, so equal times never fire; a NaN alarm time never does.
    // EnableProcess noted the engine; one enabled another way has none noted.
    const TSEngine* clock = m_Clock ? m_Clock : m_Engine;
    if (clock && clock->GetLogicTime() > m_AlarmTime) fire();
}

// Apart from Process, which runs for every waiting timer every step and so
// stays small.
void Timer::fire() {
    // Set before anything is emitted, so that a slot or callback which re-arms the Timer can clear
    // it. Setting it afterwards would mark the fresh alarm as spent.
    m_Alarmed = true;
    EmitVoid(SignalalarmIndex);
    // The list is copied after "alarm" was emitted, so a slot on that signal can still change who
    // is notified, while changes made by the callbacks themselves count from the next alarm.
    m_Dispatch.removeAll();
    for (TSTarget* entry : m_Callbacks) m_Dispatch.add(entry);
    for (int i = 0; i < m_Dispatch.count; ++i)
        if (TSAlarmable* alarmable = TSAlarmable::Of(m_Dispatch[i])) alarmable->Alarmed(this);
    m_Dispatch.removeAll();
}

// ---- Stopper ------------------------------------------------------------------------

unsigned Stopper::SignaltimeIndex = 0;

TSTargetDesc* Stopper::GetDescStatic() { return TSDescribeClassOnce<Stopper>(TSTarget::GetDescStatic(), "Stopper"); }

void Stopper::Describe(TSTargetDesc& desc) {
    static TSFloatPVP paused;
    paused.SetDefaultValue(0.0f);
    desc.AddProperty("Paused", TSBindSetter<&Stopper::SetPaused>(), TSBindGetter<&Stopper::m_Paused>(), &paused, 3);
    desc.AddSlot("start", TSBindSlot<&Stopper::SlotHandlerstart>(), "void");
    desc.AddSlot("getTime", TSBindSlot<&Stopper::SlotHandlergetTime>(), "void");
    SignaltimeIndex = unsigned(desc.AddSignal("time", "float"));
}

// Leaves Paused alone, so a value above 0 there still decides what "getTime" emits after a new
// start.
void Stopper::SlotHandlerstart(const s64&) { m_StartTime = m_Engine ? m_Engine->GetLogicTime() : 0.0f; }

// Started at logic time 4 and asked at 10, it emits 6; with Paused at 2 it emits 2 whatever the
// clock says.
void Stopper::OngetTime() {
    const f32 now = m_Engine ? m_Engine->GetLogicTime() : 0.0f;
    f32 value = 0.0f;
    if (m_Paused > 0.0f)
        value = m_Paused;
    else if (m_StartTime > 0.0f)
        value = now - m_StartTime;
    EmitFloat(SignaltimeIndex, value);
}

namespace {
// Runs during static initialisation. The && means that Stopper is added only if adding Timer
// succeeded.
const bool registeredTimer =
    TSTypeInitializer::Get().Add(&Timer::GetDescStatic) && TSTypeInitializer::Get().Add(&Stopper::GetDescStatic);
}
