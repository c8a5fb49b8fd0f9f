/*
 * Routes each input to one of several numbered outputs, for void, integer, float and string
 * payloads. A case keeps its choice in m_Case, which the "case" slots or the property set
 * beforehand and Oninput then uses as a signal index. A state case keeps no choice: Oninput passes
 * through HandleInput to handleInput, which reads the holder's state, clamps it and calls the
 * virtual CallSignalSignals of the typed class. Signal indices are fixed when the Describe
 * functions run, so the order in which signals are added there matters to the emitting code.
 */
#include "CTessel/Common/TSCommonObjects2/Cases.h"

// ---- cases ------------------------------------------------------------------------------

TSTargetDesc* CaseBase::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    // The callback form is used because the flag has to be set after Describe; TSCase::Describe
    // clears it again for the concrete types.
    return TSDescribeClass<CaseBase>(desc, done, TSTarget::GetDescStatic(), "Case", [](TSTargetDesc& d) {
        Describe(d);
        d.m_Flags = TSTargetDesc::kNoTypeIndex;
    });
}

void CaseBase::Describe(TSTargetDesc& desc) {
    static TSIntPVP chosen;
    static TSBoolPVP skipHotseat;
    // The default is zero-based: 0 stands for "Signal1".
    chosen.SetDefaultValue(0);
    desc.AddProperty("Case", TSBindSetter<&CaseBase::SetCase>(), TSBindGetter<&CaseBase::m_Case>(), &chosen, 3);
    desc.AddProperty("SkipHotseat", TSBindSetter<&CaseBase::SetSkipHotseat>(), TSBindGetter<&CaseBase::m_SkipHotseat>(),
                     &skipHotseat, 2);
    desc.AddSlot("case", TSBindSlot<&CaseBase::Oncase>(), "Qe::s64");
}

void CaseBase::Oncase(const s64& v) {
    // The range test is done on the full 64 bits before narrowing; otherwise 4294967296 would wrap
    // to 0 and choose the first output. With 4 instances, 3 chooses "Signal4", while 4 and -1
    // leave the earlier choice standing.
    if (v >= 0 && v < s64(m_InstanceCount)) m_Case = s32(v);
}

template <class Payload, int Room>
void TSCase<Payload, Room>::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0; // the concrete cases are indexed
    if constexpr (!kVoid) desc.SetMultiSizes({2, 4, 8, 16, 24, 32});
    desc.AddSlot("input", TSBindSlot<&TSCase::Oninput>(), Payload::kTypeText);
    desc.AddSlotRun("case", 1, Room, TSBindSlot<&CaseBase::SlotHandlercases>(), "void");
    // Oninput uses m_Case directly as the signal index, so this run has to start at index 0. A
    // signal added ahead of it, here or in a base descriptor, would shift every choice.
    desc.AddSignalRun("Signal", 1, Room, Payload::kTypeText);
}

template <class Payload, int Room>
void TSCase<Payload, Room>::Oninput(const Value& v) {
    const s64 zero = 0;
    // A void case still passes a pointer to a real s64 of 0, so receivers get a readable payload.
    // It points to a local and is valid only during the call.
    const void* payload = kVoid ? static_cast<const void*>(&zero) : static_cast<const void*>(&v);
    // A negative choice becomes an index past every signal: nowhere.
    GetConnection(unsigned(m_Case))._Call(this, payload);
}

// The template bodies live in this file, so a new payload or room needs its own instantiation here
// to link.
template class TSCase<TSPayloadVOID, 16>;
template class TSCase<TSPayloadINT, 32>;
template class TSCase<TSPayloadFLOAT, 32>;
template class TSCase<TSPayloadSTRING, 32>;

// The base descriptor is fetched as an argument, so CaseBase is described before its subclass
// whatever the order of registration.
TSTargetDesc* CaseVOID::GetDescStatic() { return TSDescribeClassOnce<CaseVOID>(*CaseBase::GetDescStatic(), "CaseVOID"); }
TSTargetDesc* CaseINT::GetDescStatic() { return TSDescribeClassOnce<CaseINT>(*CaseBase::GetDescStatic(), "CaseINT"); }
TSTargetDesc* CaseFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<CaseFLOAT>(*CaseBase::GetDescStatic(), "CaseFLOAT");
}
TSTargetDesc* CaseSTRING::GetDescStatic() {
    return TSDescribeClassOnce<CaseSTRING>(*CaseBase::GetDescStatic(), "CaseSTRING");
}

// ---- state cases ------------------------------------------------------------------------

unsigned StateCaseBase::SignaloutOfRangeIndex = 0;

TSTargetDesc* StateCaseBase::GetDescStatic() {
    return TSDescribeClassOnce<StateCaseBase>(TSTarget::GetDescStatic(), "StateCaseBase");
}

void StateCaseBase::Describe(TSTargetDesc& desc) {
    static TSObjectPVPStateHolder holder;
    static TSBoolPVP rangeCheck, onlyWarning;
    desc.AddProperty("StateHolder", TSBindSetter<&StateCaseBase::SetStateHolder>(),
                     TSBindGetter<&StateCaseBase::m_StateHolder>(), &holder, 2);
    desc.AddProperty("RangeCheck", TSBindSetter<&StateCaseBase::SetRangeCheck>(),
                     TSBindGetter<&StateCaseBase::m_RangeCheck>(), &rangeCheck, 2);
    desc.AddProperty("onlyWarningInRangeCheck", TSBindSetter<&StateCaseBase::SetonlyWarningInRangeCheck>(),
                     TSBindGetter<&StateCaseBase::m_OnlyWarningInRangeCheck>(), &onlyWarning, 2);
    // One index serves all state cases, as their descriptors start from this one. "outOfRange" is
    // added before the typed "Signal" run, so that run does not start at 0.
    SignaloutOfRangeIndex = unsigned(desc.AddSignal("outOfRange", "void"));
}

void StateCaseBase::Initialize() {
    if (!m_StateHolder) TSReportMissingStateHolder(this, "StateHolder");
}

// Picks the output afresh for each input. With 4 instances the last index is 3: state 2 gives
// "Signal3", and state 7 is clamped to 3 and gives "Signal4", or "outOfRange" when the range check
// is on. Without a holder the input is dropped.
void StateCaseBase::handleInput(void* data) {
    if (!m_StateHolder) return;
    const s32 state = m_StateHolder->GetState();
    const s32 last = s32(m_InstanceCount < kRoom ? m_InstanceCount : kRoom) - 1;
    s32 chosen = state < last ? state : last;
    // The lower bound is applied last, so the index is never negative, even with no instances,
    // where last is -1. State -1 becomes 0, which the range check then sees as a difference.
    if (chosen < 0) chosen = 0;
    if (m_RangeCheck && state != chosen) {
        EmitVoid(SignaloutOfRangeIndex);
        return;
    }
    CallSignalSignals(chosen, data);
}

template <class Payload>
void TSStateCase<Payload>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&TSStateCase::Oninput>(), Payload::kTypeText);
    // The start of the run is kept per payload type, since the static member belongs to each
    // template instantiation.
    m_SignalsIndex = unsigned(desc.AddSignalRun("Signal", 1, kRoom, Payload::kTypeText));
}

template <class Payload>
void TSStateCase<Payload>::CallSignalSignals(int index, void* data) {
    const s64 zero = 0;
    // The index arrives already clamped from handleInput; nothing is checked here, and a larger
    // one would reach beyond the "Signal" run.
    GetConnection(m_SignalsIndex + unsigned(index))._Call(this, kVoid ? static_cast<const void*>(&zero) : data);
}

template class TSStateCase<TSPayloadVOID>;
template class TSStateCase<TSPayloadINT>;
template class TSStateCase<TSPayloadFLOAT>;
template class TSStateCase<TSPayloadSTRING>;

TSTargetDesc* StateCaseVOID::GetDescStatic() {
    return TSDescribeClassOnce<StateCaseVOID>(*StateCaseBase::GetDescStatic(), "StateCaseVOID");
}
TSTargetDesc* StateCaseINT::GetDescStatic() {
    return TSDescribeClassOnce<StateCaseINT>(*StateCaseBase::GetDescStatic(), "StateCaseINT");
}
TSTargetDesc* StateCaseFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<StateCaseFLOAT>(*StateCaseBase::GetDescStatic(), "StateCaseFLOAT");
}
TSTargetDesc* StateCaseSTRING::GetDescStatic() {
    return TSDescribeClassOnce<StateCaseSTRING>(*StateCaseBase::GetDescStatic(), "StateCaseSTRING");
}

namespace {
// Initialising this constant registers the types. The && chain stops at the first Add that returns
// false, leaving the later types unregistered.
const bool registeredCases =
    TSTypeInitializer::Get().Add(&CaseBase::GetDescStatic) && TSTypeInitializer::Get().Add(&CaseVOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&CaseINT::GetDescStatic) && TSTypeInitializer::Get().Add(&CaseFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&CaseSTRING::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateCaseBase::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateCaseVOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateCaseINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateCaseFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateCaseSTRING::GetDescStatic);
}
