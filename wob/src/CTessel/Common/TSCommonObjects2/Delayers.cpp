/*
 * Delays one signal at a time: an input is stored, a private Timer is armed, and the Timer's alarm
 * leads to Send, which emits the payload. HandleInput is the way in, and the alarm, the force
 * slots and a pause in Force mode all go out through the same virtual Send. The Timer holds the
 * idle, running or paused state, so the methods ask it instead of keeping a flag of their own.
 * Initialize has to run first, because without a Timer input is dropped and nothing is ever sent.
 */
#include "CTessel/Common/TSCommonObjects2/Delayers.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"

// The labels stand in the order of the enum values, so index 2 gives "Force" for kForce. A new
// mode needs a label here, a higher bound and a higher GetCount. An index past the end gives an
// empty string, not null.
const char* PauseModeList::GetLabel(unsigned index) {
    static const char* const labels[] = {"Pause", "Cancel", "Force", "Restart"};
    return index < 4 ? labels[index] : "";
}

// ---- DelayerBase ----------------------------------------------------------------------

unsigned DelayerBase::SignalremainingTimeIndex = 0;

namespace {
// Goes through DelayerBase because TSResource is a second base at another address inside the
// object. The void pointer must already point at that part, since whoever turns it back into a
// TSResource can no longer adjust it.
void* castDelayerResource(TSTarget* object) { return static_cast<TSResource*>(static_cast<DelayerBase*>(object)); }
} // namespace

TSTargetDesc* DelayerBase::GetDescStatic() {
    return TSDescribeClassOnce<DelayerBase>(*StateHolder::GetDescStatic(), "DelayerBase");
}

void DelayerBase::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original, enabled, autoOn, autoOff, sendOut, ignored, skipHotseat;
    static TSFloatPVP timeout, godModeScale;
    static TSObjectPVPTSResourceOwnerBase owner;
    static TSEnumPVP<PauseModeList, s32> pauseMode;
    timeout.SetDefaultValue(1.0f);
    godModeScale.SetDefaultValue(1.0f);
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&DelayerBase::SetOriginalProcessEnabled>(),
                     TSBindGetter<&DelayerBase::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&DelayerBase::SetProcessEnabled>(),
                     TSBindGetter<&DelayerBase::m_ProcessEnabled>(), &enabled, 2);
    desc.AddProperty("AutoOn", TSBindSetter<&DelayerBase::SetAutoOn>(), TSBindGetter<&DelayerBase::m_AutoOn>(), &autoOn,
                     3);
    desc.AddProperty("AutoOff", TSBindSetter<&DelayerBase::SetAutoOff>(), TSBindGetter<&DelayerBase::m_AutoOff>(),
                     &autoOff, 3);
    desc.AddProperty("timeout", TSBindSetter<&DelayerBase::Settimeout>(), TSBindGetter<&DelayerBase::m_Timeout>(),
                     &timeout, 2);
    desc.AddProperty("send_out_if_a_new_input_comming", TSBindSetter<&DelayerBase::Setsend_out_if_a_new_input_comming>(),
                     TSBindGetter<&DelayerBase::m_SendOutIfNewInput>(), &sendOut, 0);
    desc.AddProperty("new_input_ignored", TSBindSetter<&DelayerBase::Setnew_input_ignored>(),
                     TSBindGetter<&DelayerBase::m_NewInputIgnored>(), &ignored, 0);
    desc.AddProperty("Owner", TSBindSetter<&DelayerBase::SetOwner>(), TSBindGetter<&DelayerBase::m_Owner>(), &owner, 0);
    desc.AddProperty("PauseMode", TSBindSetter<&DelayerBase::SetPauseMode>(), TSBindGetter<&DelayerBase::m_PauseMode>(),
                     &pauseMode, 0);
    desc.AddProperty("skipHotseat", TSBindSetter<&DelayerBase::SetskipHotseat>(),
                     TSBindGetter<&DelayerBase::m_SkipHotseat>(), &skipHotseat, 0);
    desc.AddProperty("DEBUG_godMode_scale", TSBindSetter<&DelayerBase::SetDEBUG_godMode_scale>(),
                     TSBindGetter<&DelayerBase::m_GodModeScale>(), &godModeScale, 0);
    desc.AddSlot("enableProcess", TSBindSlot<&DelayerBase::SlotHandlerenableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&DelayerBase::SlotHandlerdisableProcess>(), "void");
    desc.AddSlot("getRemainingTime", TSBindSlot<&DelayerBase::SlotHandlergetRemainingTime>(), "void");
    desc.AddSlot("setTimeout", TSBindSlot<&DelayerBase::OnsetTimeout>(), "float");
    desc.AddSlot("cancel", TSBindSlot<&DelayerBase::SlotHandlercancel>(), "void");
    desc.AddSlot("force", TSBindSlot<&DelayerBase::SlotHandlerforce>(), "void");
    desc.AddSlot("ultraForce", TSBindSlot<&DelayerBase::SlotHandlerultraForce>(), "void");
    desc.AddSlot("pause", TSBindSlot<&DelayerBase::SlotHandlerpause>(), "void");
    desc.AddSlot("cont", TSBindSlot<&DelayerBase::SlotHandlercont>(), "void");
    desc.AddSlot("multiplyRemainingTime", TSBindSlot<&DelayerBase::OnmultiplyRemainingTime>(), "float");
    // The index is kept because OngetRemainingTime answers through this signal and not by a return
    // value.
    SignalremainingTimeIndex = unsigned(desc.AddSignal("remainingTime", "float"));
    desc.SetInterface(Interface<TSResource>::StaticGetInterfaceID(), &castDelayerResource, "TSResource");
    desc.SetInterface(Interface<TSAlarmable>::StaticGetInterfaceID(), &TSAlarmable::CastFrom<DelayerBase>,
                      "TSAlarmable");
}

void DelayerBase::Initialize() {
    if (m_Engine) {
        Qe::String name;
        name.format("%n._Timer", m_Name.view());
        // The Timer gets the string from the engine's allocator, as the local one ends with this
        // block.
        const TSStr timerName = m_Engine->GetAllocator().Allocate(name);
        // An object of another type under this name makes the cast give null, which leads to the
        // warning below just as a failed creation does.
        m_Timer = dynamic_cast<Timer*>(m_Engine->AddObject(TSStr("Timer"), timerName, timerName, true));
    }
    if (!m_Timer)
        log_ts.write(Qe::WARNING, "%n %n: no timer could be made; it ignores its input", GetTypeName().view(),
                     m_Name.view());
    else
        m_Timer->SetskipHotseat(m_SkipHotseat);
    // Taken before any setTimeout call can change m_Timeout. With 1 configured and 5 set later,
    // Reset goes back to 1.
    m_ConfiguredTimeout = m_Timeout;
    // This is a virtual call, so a typed delayer also sets a "Data" value from its description
    // back to 0 here.
    SetVData(nullptr);
    if (m_Owner) m_Owner->AddEntry(nullptr, this);
}

bool DelayerBase::IsPropertySerializable(const TSPropertyDesc& desc) {
    return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
}

void DelayerBase::Reset() {
    // Must come before ResetProcess, because stop switches processing off and would undo what
    // ResetProcess sets up.
    stop();
    m_Timeout = m_ConfiguredTimeout;
    ResetProcess();
}

// An alarmed Timer still counts as running: its payload has not been sent yet, so force and the
// new-input rules still apply to it.
bool DelayerBase::IsDelayRunning() const { return m_Timer && (m_Timer->IsRunning() || m_Timer->IsAlarmed()); }

bool DelayerBase::IsDelayPaused() const { return m_Timer && m_Timer->IsPaused(); }

s32 DelayerBase::GetState() {
    if (IsDelayRunning()) return 1;
    return IsDelayPaused() ? 2 : 0;
}

void DelayerBase::EnableProcess() {
    EnableProcessInternal();
    if (!m_Timer) return;
    TSTarget* const self = this;
    // Removing before adding keeps a single entry however often this is called; a second entry
    // would bring a second alarm call.
    m_Timer->RemoveFromCallbacks(self);
    m_Timer->GetCallbacks().add(self);
}

void DelayerBase::DisableProcess() {
    DisableProcessInternal();
    TSTarget* const self = this;
    if (m_Timer) m_Timer->RemoveFromCallbacks(self);
}

void DelayerBase::stop() {
    // The payload is gone after this, so a caller that still needs it must copy it first, as
    // TSDelayer::Send does.
    SetVData(nullptr);
    if (m_Timer) m_Timer->Oncancel();
    DisableProcess();
}

void DelayerBase::Alarmed(Timer* timer) {
    (void)timer;
    Send();
}

void DelayerBase::HandleInput(const void* payload) {
    if (m_Owner && !m_Owner->IsRunning()) return;
    // A negative timeout switches input off; so does a NaN one, which would
    // otherwise arm a delay that never ends.
    if (!(m_Timeout >= 0.0f) || !m_Timer) return;
    // Ignoring is tested first and so wins when both flags are set. Take a timeout of 2, input 5
    // at time 0 and input 7 at time 1. With neither flag, 7 replaces 5 and leaves at 3; with
    // ignoring, 5 leaves at 2; with sending out, 5 leaves at 1 and 7 at 3.
    if (IsDelayRunning() && m_NewInputIgnored) return;
    // Has to happen before SetVData, which overwrites the payload that is still waiting.
    if (IsDelayRunning() && m_SendOutIfNewInput) Send();
    SetVData(payload);
    m_Timer->OnsetAlarmDelta(m_Timeout);
    EnableProcess();
}

void DelayerBase::Onpause() {
    if (!m_Timer || IsDelayPaused()) return;
    switch (m_PauseMode) {
    case PauseModeList::kPause:
    // Both modes freeze the Timer in the same way; they differ only in what Oncont does
    // afterwards.
    case PauseModeList::kRestart:
        m_Timer->Onpause();
        break;
    case PauseModeList::kCancel:
        stop();
        break;
    case PauseModeList::kForce:
        // The test keeps an idle delayer from emitting an output on pause.
        if (IsDelayRunning()) Send();
        break;
    default:
        break;
    }
    // Takes the delayer off the Timer's callbacks, which is why Oncont has to call EnableProcess
    // again.
    DisableProcess();
}

void DelayerBase::Oncont() {
    if (!m_Timer || !IsDelayPaused()) return;
    // Restart waits the full timeout again, while Pause goes on with what was left. With a timeout
    // of 3 and a pause after 2, the output comes 3 after the continue in the first case and 1 in
    // the second.
    if (m_PauseMode == PauseModeList::kRestart) {
        m_Timer->OnsetAlarmDelta(m_Timeout);
        EnableProcess();
    } else if (m_PauseMode == PauseModeList::kPause) {
        m_Timer->Oncont();
        EnableProcess();
    }
}

void DelayerBase::Pause(bool release) {
    (void)release;
    Onpause();
}

void DelayerBase::Continue() { Oncont(); }

void DelayerBase::OnmultiplyRemainingTime(const f32& factor) {
    if (m_Timer) m_Timer->MulRemainingTime(factor);
}

void DelayerBase::OngetRemainingTime() { EmitFloat(SignalremainingTimeIndex, m_Timer ? m_Timer->Remaining() : 0.0f); }

void DelayerBase::SlotHandlerforce(const s64&) {
    if (IsDelayRunning()) Send();
}

void DelayerBase::SlotHandlerultraForce(const s64&) {
    // Unlike force, this also sends a paused payload without waiting for the continue.
    if (IsDelayRunning() || IsDelayPaused()) Send();
}

// ---- typed delayers ---------------------------------------------------------------------

template <class Payload>
void TSDelayer<Payload>::Describe(TSTargetDesc& desc) {
    // The VOID class gets no "Data" property, as it has no payload to save.
    if constexpr (kHasData) {
        static typename Payload::Provider data;
        data.SetDefaultValue(Value(0));
        desc.AddProperty("Data", TSBindSetter<&TSDelayer::SetData>(), TSBindGetter<&TSDelayer::m_Data>(), &data, 2);
    }
    desc.AddSlot("input", TSBindSlot<&TSDelayer::Oninput>(), Payload::kTypeText);
    SignaloutputIndex = unsigned(desc.AddSignal("output", Payload::kTypeText));
}

template <class Payload>
void TSDelayer<Payload>::Send() {
    // Copied first because stop clears m_Data: with 7 pending, copy holds 7, m_Data becomes 0 and
    // the output still carries 7.
    const Value copy = kHasData ? m_Data : Value(0);
    stop();
    GetConnection(SignaloutputIndex)._Call(this, &copy);
}

// Describe and Send are defined only in this source file, so each payload type needs its
// instantiation here to link elsewhere.
template class TSDelayer<TSPayloadVOID>;
template class TSDelayer<TSPayloadINT>;
template class TSDelayer<TSPayloadFLOAT>;

TSTargetDesc* DelayerVOID::GetDescStatic() {
    return TSDescribeClassOnce<DelayerVOID>(*DelayerBase::GetDescStatic(), "DelayerVOID");
}
TSTargetDesc* DelayerINT::GetDescStatic() {
    return TSDescribeClassOnce<DelayerINT>(*DelayerBase::GetDescStatic(), "DelayerINT");
}
TSTargetDesc* DelayerFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<DelayerFLOAT>(*DelayerBase::GetDescStatic(), "DelayerFLOAT");
}

namespace {
// Runs during static initialisation; the bool exists only to make the calls happen. The chain
// stops at the first Add that returns false, and the types after it are then not added.
const bool registeredDelayers = TSTypeInitializer::Get().Add(&DelayerBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DelayerVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DelayerINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DelayerFLOAT::GetDescStatic);
}
