/*
 * Turns the controller's nudge input into a push on the table, counts the hard nudges and tilts
 * the table when they reach a limit. Nudge() raises the count and restarts a timer; Process()
 * takes one off each time that timer runs out. TiltActivated() then switches scoring, lamps and
 * the Tiltable objects off, and FullReset() brings them back. Initialize() has to come first,
 * since it finds the table, collects the objects to switch and makes the timers.
 */
#include "CTessel/RGX/Nudge.h"

#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"

#include <cmath>

namespace {
// Nudges stronger than this count as warnings and are announced.
constexpr f32 kHardNudge = 0.8f;
// The all-lamps background: in play, and dark while tilted.
constexpr s32 kLampsInPlay = 1;
constexpr s32 kLampsTilted = 10000;

} // namespace

unsigned NudgeManager::SignaltiltWarnIndex = TSTarget::kNotFound;
unsigned NudgeManager::SignaltiltReachedIndex = TSTarget::kNotFound;
unsigned NudgeManager::SignalresetedIndex = TSTarget::kNotFound;
unsigned NudgeManager::SignalNudgeIndex = TSTarget::kNotFound;

TSTargetDesc* NudgeManager::GetDescStatic() {
    return TSDescribeClassOnce<NudgeManager>(TSTarget::GetDescStatic(), "NudgeManager");
}

void NudgeManager::Describe(TSTargetDesc& desc) {
    using N = NudgeManager;
    static TSBoolPVP on;
    static TSInt64PVP tilt, limit;
    static TSFloatPVP timeout, disableTime;
    on.SetDefaultValue(true);
    tilt.SetDefaultValue(0);
    limit.SetDefaultValue(3);
    timeout.SetDefaultValue(7.0f);
    disableTime.SetDefaultValue(1.0f);
    desc.AddProperty("EnableNudge", TSBindSetter<&N::SetEnableNudge>(), TSBindGetter<&N::m_EnableNudge>(), &on, 2);
    desc.AddProperty("ControllerTiltActivated", TSBindSetter<&N::SetControllerTiltActivated>(),
                     TSBindGetter<&N::m_ControllerTiltActivated>(), &on, 2);
    desc.AddProperty("Enabled", TSBindSetter<&N::SetEnabled>(), TSBindGetter<&N::m_Enabled>(), &on, 2);
    desc.AddProperty("Tilt", TSBindSetter<&N::SetTilt>(), TSBindGetter<&N::m_Tilt>(), &tilt, 2);
    desc.AddProperty("tiltLimit", TSBindSetter<&N::SettiltLimit>(), TSBindGetter<&N::m_TiltLimit>(), &limit, 2);
    desc.AddProperty("tiltTimeout", TSBindSetter<&N::SettiltTimeout>(), TSBindGetter<&N::m_TiltTimeout>(), &timeout,
                     2);
    desc.AddProperty("temporaryDisableTime", TSBindSetter<&N::SettemporaryDisableTime>(),
                     TSBindGetter<&N::m_TemporaryDisableTime>(), &disableTime, 2);
    desc.AddSlot("TemporaryDisable", TSBindSlot<&N::SlotHandlerTemporaryDisable>(), "void");
    desc.AddSlot("setTiltLimit", TSBindSlot<&N::SlotHandlersetTiltLimit>(), "Qe::s64");
    desc.AddSlot("resetTiltCounter", TSBindSlot<&N::SlotHandlerresetTiltCounter>(), "void");
    desc.AddSlot("disableTiltCounting", TSBindSlot<&N::SlotHandlerdisableTiltCounting>(), "void");
    desc.AddSlot("enableTiltCounting", TSBindSlot<&N::SlotHandlerenableTiltCounting>(), "void");
    desc.AddSlot("enableNudge", TSBindSlot<&N::SlotHandlerenableNudge>(), "void");
    desc.AddSlot("disableNudge", TSBindSlot<&N::SlotHandlerdisableNudge>(), "void");
    SignaltiltWarnIndex = unsigned(desc.AddSignal("tiltWarn", "Qe::s64"));
    SignaltiltReachedIndex = unsigned(desc.AddSignal("tiltReached", "void"));
    SignalresetedIndex = unsigned(desc.AddSignal("reseted", "void"));
    SignalNudgeIndex = unsigned(desc.AddSignal("Nudge", "float"));
}

void NudgeManager::Initialize() {
    m_Table = TSTable::Of(GetEngine());
    // Both lists are rebuilt from the engine's objects, so a second start does not enter an object
    // twice.
    m_Tiltables.removeAll();
    m_TiltBoxes.removeAll();
    TSEngine* engine = GetEngine();
    const int id = Tiltable::StaticGetInterfaceID();
    for (int i = 0; i < engine->GetObjectCount(); ++i) {
        TSTarget* object = engine->GetObject(unsigned(i));
        // Cast gives an untyped pointer to the interface with this id, or null if the object lacks
        // it. The static_cast is right only because the id is Tiltable's own.
        if (void* tiltable = object->GetDesc()->Cast(object, id)) m_Tiltables.add(static_cast<Tiltable*>(tiltable));
    }
    for (TSTypeManager::Iterator it = engine->GetIterator(TSStr("TiltBox"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        m_TiltBoxes.add(object);
    }
    // A table started again keeps the timers it made.
    if (!m_TiltTimer) {
        Qe::String name;
        name.format("%n._TiltTimer", GetName().view());
        m_TiltTimer = TSMakeOwnTimer(*this, name);
    }
    if (!m_TemporaryDisableTimer) {
        Qe::String name;
        name.format("%n._TemporaryDisableTimer", GetName().view());
        m_TemporaryDisableTimer = TSMakeOwnTimer(*this, name);
    }
    m_EnableNudge = true;
}

// Pushes the table for any input, but only strong nudges go on to the tilt count and the signal.
void NudgeManager::Nudge() {
    BallManager* manager = m_Table ? m_Table->m_BallManager : nullptr;
    if (!manager || !manager->m_Run) return;
    // Suspended while the timer runs and in the frame after it ran out.
    if (m_TemporaryDisableTimer && (m_TemporaryDisableTimer->IsRunning() || m_TemporaryDisableTimer->IsAlarmed()))
        return;
    if (!m_EnableNudge) return;
    TSController* controller = m_Table->m_Controller;
    const f32 x = controller ? controller->m_NudgeX : 0.0f;
    const f32 y = controller ? controller->m_NudgeY : 0.0f;
    const f32 strength = controller ? controller->m_NudgeStrength : 0.0f;
    // The sign of y is dropped, so the table is pushed the same way along that axis for either
    // direction: x = 50 with y = 30 or y = -30 both give 0.5 and -0.5.
    m_Table->Nudge(x / 100.0f, -std::fabs(y / 60.0f));
    // Written as a negation so that a strength that is no number also stops here. Exactly 0.8 is
    // not yet a hard nudge.
    if (!(strength > kHardNudge)) return;

    const LauncherBase* launcher = manager->GetLauncher();
    // A nudge counts only with counting on, god mode off, the launcher absent or in state 0, and
    // more balls on the playfield than m_BalloutAt. One that does not count is still announced by
    // the Nudge signal below.
    const bool counts = m_Enabled && !m_Table->m_GodMode && (!launcher || launcher->m_State == 0) &&
                        manager->GetBallsLeftOnThePlayfield() > manager->m_BalloutAt;
    if (counts) {
        ++m_Tilt;
        // Each counted nudge starts the wait afresh, so the count begins to fall only after a full
        // m_TiltTimeout without another.
        if (m_TiltTimer) m_TiltTimer->OnsetAlarmDelta(m_TiltTimeout);
        // With a limit of 3, counts 1 and 2 send tiltWarn and count 3 tilts the table. Testing for
        // equality keeps later nudges from running TiltActivated again.
        if (m_Tilt == m_TiltLimit)
            TiltActivated();
        else if (m_Tilt >= 1)
            EmitInt(SignaltiltWarnIndex, m_Tilt);
    }
    EmitFloat(SignalNudgeIndex, strength);
}

// Forgives one nudge per timeout, not all at once: a count of 2 needs two quiet periods to return
// to 0. A tilted table keeps its count until it is reset.
void NudgeManager::Process() {
    BallManager* manager = m_Table ? m_Table->m_BallManager : nullptr;
    if (!manager || !manager->m_Run || m_Tilt == 0 || IsTilted() || !m_TiltTimer || !m_TiltTimer->IsAlarmed()) return;
    --m_Tilt;
    m_TiltTimer->OnsetAlarmDelta(m_TiltTimeout);
}

void NudgeManager::TiltActivated() {
    // Set before the signals go out, so a handler that calls setTiltLimit does not start a second
    // tilt. PostLoad also restores the tilt from this flag.
    m_ControllerTiltActivated = true;
    BallManager* manager = m_Table ? m_Table->m_BallManager : nullptr;
    LauncherBase* launcher = manager ? manager->GetLauncher() : nullptr;
    if (launcher && launcher->m_BallSaver) launcher->m_BallSaver->OnsaveBallOff();
    // Nudge() compares the balls left with this value, so from here on a single ball on the
    // playfield is enough for that test.
    if (manager) manager->m_BalloutAt = 0;
    SetControllerTilt(true);
    SetScoring(false);
    SetAllLampsPriority(kLampsTilted);
    TiltDisableAll();
    // The signals come last, so their handlers find scoring, lamps and mechanisms already
    // switched.
    EmitVoid(SignaltiltReachedIndex);
    for (int i = 0; i < m_TiltBoxes.count; ++i) m_TiltBoxes[i]->EmitVoid(TiltBox::SignaltiltActivatedIndex);
}

// Clears the tilt state, timer, scoring and lamps, but neither enables the Tiltable objects nor
// emits a signal. FullReset adds both.
void NudgeManager::Reset() {
    m_ControllerTiltActivated = false;
    SetControllerTilt(false);
    SetScoring(true);
    if (m_TiltTimer) m_TiltTimer->Oncancel();
    m_Tilt = 0;
    m_Enabled = true;
    m_EnableNudge = true;
    SetAllLampsPriority(kLampsInPlay);
}

void NudgeManager::FullReset() {
    // The controller's flag has to be read before Reset() clears it. The boxes hear of a reset
    // only if the table was tilted.
    if (m_Table && m_Table->m_Controller && m_Table->m_Controller->m_Tilt)
        for (int i = 0; i < m_TiltBoxes.count; ++i) m_TiltBoxes[i]->EmitVoid(TiltBox::SignaltiltResetedIndex);
    Reset();
    TiltEnableAll();
    EmitVoid(SignalresetedIndex);
}

// Carries the loaded tilt flag over to the controller and the Tiltable objects, which do not get
// it otherwise here. The timer is cancelled, so a loaded count waits for the next counted nudge
// before it can run down. The result tells whether the table is tilted.
bool NudgeManager::PostLoad() {
    SetControllerTilt(m_ControllerTiltActivated);
    if (m_ControllerTiltActivated) TiltDisableAll();
    if (m_TiltTimer) m_TiltTimer->Oncancel();
    return IsTilted();
}

// Darkens the lamps without testing for a tilt itself; the result of PostLoad is what tells that.
void NudgeManager::PostPostLoad() { SetAllLampsPriority(kLampsTilted); }

void NudgeManager::TiltEnableAll() {
    for (int i = 0; i < m_Tiltables.count; ++i) m_Tiltables[i]->TiltEnable();
}

void NudgeManager::TiltDisableAll() {
    for (int i = 0; i < m_Tiltables.count; ++i) m_Tiltables[i]->TiltDisable();
}

void NudgeManager::SetAllLampsPriority(s32 priority) {
    if (m_Table) m_Table->m_LightController.SetPriority(priority);
}

void NudgeManager::SetControllerTilt(bool on) {
    if (m_Table && m_Table->m_Controller) m_Table->m_Controller->m_Tilt = on;
}

void NudgeManager::SetScoring(bool on) {
    if (m_Table && m_Table->m_ScoreBoard) m_Table->m_ScoreBoard->m_Enabled = on;
}

void NudgeManager::SlotHandlerTemporaryDisable(const s64&) {
    if (m_TemporaryDisableTimer) m_TemporaryDisableTimer->OnsetAlarmDelta(m_TemporaryDisableTime);
}

// Nudge() tilts only when the count equals the limit, so a limit dropped below the count would be
// missed there. With a count of 3, lowering the limit from 5 to 2 tilts at once.
void NudgeManager::SlotHandlersetTiltLimit(const s64& limit) {
    m_TiltLimit = limit;
    // A limit lowered to the count or below tilts the table now, so a table
    // that counts as tilted never keeps live flippers and lit lamps.
    if (IsTilted() && !m_ControllerTiltActivated) TiltActivated();
}

// Forgets the counted nudges only. A tilt already in effect stays, since m_ControllerTiltActivated
// and the switched objects are left alone.
void NudgeManager::SlotHandlerresetTiltCounter(const s64&) {
    m_Tilt = 0;
    if (m_TiltTimer) m_TiltTimer->Oncancel();
}

// ---- TiltBox ---------------------------------------------------------------------------

unsigned TiltBox::SignaltiltActivatedIndex = TSTarget::kNotFound;
unsigned TiltBox::SignaltiltResetedIndex = TSTarget::kNotFound;

TSTargetDesc* TiltBox::GetDescStatic() { return TSDescribeClassOnce<TiltBox>(TSTarget::GetDescStatic(), "TiltBox"); }

// A box only declares its signals here. NudgeManager emits them on each box it collected, from
// TiltActivated and FullReset.
void TiltBox::Describe(TSTargetDesc& desc) {
    SignaltiltActivatedIndex = unsigned(desc.AddSignal("tiltActivated", "void"));
    SignaltiltResetedIndex = unsigned(desc.AddSignal("tiltReseted", "void"));
}

namespace {
// Runs during static initialization, which makes both classes known by name before the engine
// needs them. The second is added only if the first succeeded.
const bool registeredNudge = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&NudgeManager::GetDescStatic) && types.Add(&TiltBox::GetDescStatic);
}();
} // namespace
