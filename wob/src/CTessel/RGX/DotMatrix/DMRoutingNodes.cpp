/*
 * Describes and registers nodes that route a value from an input slot to one or more output
 * signals. The value is either a record (DMI_AND_Data_Ref) or a render payload, and the templates
 * hold what both kinds share. The concrete classes below supply the type names and parent
 * descriptors. Describe fixes the signal order and stores the indexes that are needed later, so it
 * has to run before a node sends through a stored index. The reporter differs from the others: it
 * sends through the signal of a separate box.
 */
#include "CTessel/RGX/DotMatrix/DMRoutingNodes.h"

#include "CTessel/RGX/DotMatrix/DMING.h"

// ---- shared families ---------------------------------------------------------------------

template <class Payload, int Outputs>
void TSDMReplicator<Payload, Outputs>::Describe(TSTargetDesc& desc) {
    // Oninput addresses the outputs as connections 0 to Outputs - 1, so this run has to supply the
    // first signals of the type: Signal1 is connection 0.
    desc.AddSlot("input", TSBindSlot<&TSDMReplicator::Oninput>(), Payload::kTypeText);
    desc.AddSignalRun("Signal", 1, Outputs, Payload::kTypeText);
}

// Passes one input value to the outputs in rising order, so Signal1 is called before Signal2. The
// outputs all get the address of the same local copy, not a fresh one each.
template <class Payload, int Outputs>
void TSDMReplicator<Payload, Outputs>::Oninput(const Value& v) {
    // A record travels as a copy of its own: a chain may change the text the
    // incoming one refers to.
    Value value;
    // Decided at compile time, because the payload type of the render nodes need not have these
    // members. The text is set from its view rather than by assigning the whole record, which
    // could carry the reference over.
    if constexpr (std::is_same_v<Value, DMI_AND_Data_Ref>) {
        value.m_DMI = v.m_DMI;
        value.m_Data.Set(v.m_Data.view());
    } else {
        value = v;
    }
    for (unsigned i = 0; i < unsigned(Outputs); ++i) GetConnection(i)._Call(this, &value);
}

template <class Payload>
void TSDMCase<Payload>::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0;  // the concrete cases are indexed
    desc.AddSlot("input", TSBindSlot<&TSDMCase::Oninput>(), Payload::kTypeText);
    // The whole run of case slots shares one handler from CaseBase, and these slots take no
    // payload.
    desc.AddSlotRun("case", 1, kOutputs, TSBindSlot<&CaseBase::SlotHandlercases>(), "void");
    desc.AddSignalRun("Signal", 1, kOutputs, Payload::kTypeText);
}

template <class Payload>
void TSDMStateCase<Payload>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&TSDMStateCase::Oninput>(), Payload::kTypeText);
    // The first index of the run is stored, so the position does not have to be assumed to be 0.
    m_SignalsIndex = unsigned(desc.AddSignalRun("Signal", 1, kOutputs, Payload::kTypeText));
}

template <class Payload>
void TSDMStateDiverter<Payload>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&TSDMStateDiverter::Oninput>(), Payload::kTypeText);
    // Else is added before the run and so comes ahead of Signal1. Both positions are taken from
    // the returned values, which keeps them right if signals are added in front.
    m_ElseIndex = unsigned(desc.AddSignal("Else", Payload::kTypeText));
    m_SignalsIndex = unsigned(desc.AddSignalRun("Signal", 1, kRoom, Payload::kTypeText));
}

template <class Payload>
void TSDMGameModeSwitch<Payload>::Describe(TSTargetDesc& desc) {
    // Static because the descriptor is given its address and needs it after this call.
    static TSObjectPVPTSResourceOwnerBase owner;
    desc.AddProperty("resource_owner", TSBindSetter<&TSDMGameModeSwitch::Setresource_owner>(),
                     TSBindGetter<&TSDMGameModeSwitch::m_ResourceOwner>(), &owner, 2);
    desc.AddSlot("input", TSBindSlot<&TSDMGameModeSwitch::Oninput>(), Payload::kTypeText);
    // Two outputs with the same payload type as the input, so the value can go on unchanged
    // whichever is taken.
    m_RunningIndex = unsigned(desc.AddSignal("running", Payload::kTypeText));
    m_NotRunningIndex = unsigned(desc.AddSignal("notRunning", Payload::kTypeText));
}

// The template bodies above are defined in a source file, so other sources can link to them only
// for the combinations listed here. A new payload or output count needs its own line, placed after
// the definitions. Records get 32 replicator outputs and render payloads 16.
template class TSDMReplicator<DMPayloadRecord, 32>;
template class TSDMReplicator<DMPayloadRender, 16>;
template class TSDMCase<DMPayloadRecord>;
template class TSDMCase<DMPayloadRender>;
template class TSDMStateCase<DMPayloadRecord>;
template class TSDMStateCase<DMPayloadRender>;
template class TSDMStateDiverter<DMPayloadRecord>;
template class TSDMStateDiverter<DMPayloadRender>;
template class TSDMGameModeSwitch<DMPayloadRecord>;
template class TSDMGameModeSwitch<DMPayloadRender>;

// ---- record nodes -------------------------------------------------------------------------

unsigned Cast_DMI_AND_Data_Ref_VOID::SignalsignalIndex = 0;

TSTargetDesc* Cast_DMI_AND_Data_Ref_VOID::GetDescStatic() {
    return TSDescribeClassOnce<Cast_DMI_AND_Data_Ref_VOID>(TSTarget::GetDescStatic(), "Cast_DMI_AND_Data_Ref_VOID");
}

// The input carries a record but the signal is void, so neither the channel nor the text reaches
// the nodes behind it.
void Cast_DMI_AND_Data_Ref_VOID::Describe(TSTargetDesc& desc) {
    desc.AddSlot("cast", TSBindSlot<&Cast_DMI_AND_Data_Ref_VOID::Oncast>(), "DMI_AND_Data_Ref");
    SignalsignalIndex = unsigned(desc.AddSignal("signal", "void"));
}

TSTargetDesc* ReplicatorDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorDMI_AND_Data_Ref>(TSTarget::GetDescStatic(), "ReplicatorDMI_AND_Data_Ref");
}

// The parent here is CaseBase and not TSTarget. Its descriptor is an argument of the call, so it
// is fetched before this one is described.
TSTargetDesc* CaseDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<CaseDMI_AND_Data_Ref>(*CaseBase::GetDescStatic(), "CaseDMI_AND_Data_Ref");
}

TSTargetDesc* StateCaseDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<StateCaseDMI_AND_Data_Ref>(*StateCaseBase::GetDescStatic(), "StateCaseDMI_AND_Data_Ref");
}

TSTargetDesc* StateDiverterDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<StateDiverterDMI_AND_Data_Ref>(*StateDiverterBase::GetDescStatic(),
                                                              "StateDiverterDMI_AND_Data_Ref");
}

TSTargetDesc* StateSwitchDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<StateSwitchDMI_AND_Data_Ref>(*StateSwitchBase::GetDescStatic(), "StateSwitchDMI_AND_Data_Ref");
}

// Written out here instead of coming from a shared template, with the same order as the diverter:
// Else first, then the numbered run.
void StateSwitchDMI_AND_Data_Ref::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&StateSwitchDMI_AND_Data_Ref::Oninput>(), "DMI_AND_Data_Ref");
    m_ElseIndex = unsigned(desc.AddSignal("Else", "DMI_AND_Data_Ref"));
    m_SignalsIndex = unsigned(desc.AddSignalRun("Signal", 1, kRoom, "DMI_AND_Data_Ref"));
}

TSTargetDesc* GameModeSwitchDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<GameModeSwitchDMI_AND_Data_Ref>(TSTarget::GetDescStatic(),
                                                               "GameModeSwitchDMI_AND_Data_Ref");
}

TSTargetDesc* CircularRandomSwitchDMI_AND_DataRef::GetDescStatic() {
    return TSDescribeClassOnce<CircularRandomSwitchDMI_AND_DataRef>(*CircularRandomSwitchBase::GetDescStatic(),
                                                                    "CircularRandomSwitchDMI_AND_DataRef");
}

// The position of the run is not stored here, unlike in the state switch.
void CircularRandomSwitchDMI_AND_DataRef::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&CircularRandomSwitchDMI_AND_DataRef::Oninput>(), "DMI_AND_Data_Ref");
    desc.AddSignalRun("Signal", 1, kOutputs, "DMI_AND_Data_Ref");
}

// Stays 0 until Describe has run; ReporterDMI_AND_Data_Ref reads it to find the signal.
unsigned ReportBoxDMI_AND_Data_Ref::SignalReportIndex = 0;

TSTargetDesc* ReportBoxDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<ReportBoxDMI_AND_Data_Ref>(TSTarget::GetDescStatic(), "ReportBoxDMI_AND_Data_Ref");
}

// The box has no slot of its own here, only the signal that reporters send through.
void ReportBoxDMI_AND_Data_Ref::Describe(TSTargetDesc& desc) {
    SignalReportIndex = unsigned(desc.AddSignal("Report", "DMI_AND_Data_Ref"));
}

TSTargetDesc* ReporterDMI_AND_Data_Ref::GetDescStatic() {
    return TSDescribeClassOnce<ReporterDMI_AND_Data_Ref>(TSTarget::GetDescStatic(), "ReporterDMI_AND_Data_Ref");
}

void ReporterDMI_AND_Data_Ref::Describe(TSTargetDesc& desc) {
    // The property refers to a box object elsewhere, which lets several reporters share one box
    // and its listeners.
    static TSObjectPVPReportBoxDMI_AND_Data_Ref box;
    desc.AddProperty("ReportBox", TSBindSetter<&ReporterDMI_AND_Data_Ref::SetReportBox>(),
                     TSBindGetter<&ReporterDMI_AND_Data_Ref::m_ReportBox>(), &box, 0);
    desc.AddSlot("report", TSBindSlot<&ReporterDMI_AND_Data_Ref::Onreport>(), "DMI_AND_Data_Ref");
}

// Fires the box's Report signal with the box as the sender, so listeners connect to the box and
// not to each reporter. Without a box the record is dropped. The record goes on by its address
// without the copy the replicator makes.
void ReporterDMI_AND_Data_Ref::Onreport(const DMI_AND_Data_Ref& record) {
    if (m_ReportBox) m_ReportBox->GetConnection(ReportBoxDMI_AND_Data_Ref::SignalReportIndex)._Call(m_ReportBox, &record);
}

// ---- render nodes ------------------------------------------------------------------------------

TSTargetDesc* ReplicatorDMING_Interface::GetDescStatic() {
    // The render nodes below repeat the record families under their own type names.
    return TSDescribeClassOnce<ReplicatorDMING_Interface>(TSTarget::GetDescStatic(), "ReplicatorDMING_Interface");
}

TSTargetDesc* CaseDMING::GetDescStatic() {
    return TSDescribeClassOnce<CaseDMING>(*CaseBase::GetDescStatic(), "CaseDMING");
}

TSTargetDesc* StateCaseDMING::GetDescStatic() {
    return TSDescribeClassOnce<StateCaseDMING>(*StateCaseBase::GetDescStatic(), "StateCaseDMING");
}

TSTargetDesc* StateDiverterDMING::GetDescStatic() {
    return TSDescribeClassOnce<StateDiverterDMING>(*StateDiverterBase::GetDescStatic(), "StateDiverterDMING");
}

TSTargetDesc* GameModeSwitchDMING::GetDescStatic() {
    return TSDescribeClassOnce<GameModeSwitchDMING>(TSTarget::GetDescStatic(), "GameModeSwitchDMING");
}

namespace {
// Runs during static initialisation and registers the types in the order given. The && chain stops
// at the first Add that returns false, so later types depend on the earlier ones succeeding. A
// node type added to this file needs its own Add here.
const bool registeredDMRoutingNodes = TSTypeInitializer::Get().Add(&Cast_DMI_AND_Data_Ref_VOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ReplicatorDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CaseDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateDiverterDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&GameModeSwitchDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CircularRandomSwitchDMI_AND_DataRef::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ReportBoxDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ReporterDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateSwitchDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateCaseDMI_AND_Data_Ref::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ReplicatorDMING_Interface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CaseDMING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateCaseDMING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateDiverterDMING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&GameModeSwitchDMING::GetDescStatic);
}
