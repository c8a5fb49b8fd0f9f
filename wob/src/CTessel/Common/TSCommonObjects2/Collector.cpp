/*
 * Converts between numbered signals and a number. The collector's handler is bound to its slot
 * number and emits that number, while the diverter takes a number and fires the signal with that
 * index.
 */
#include "CTessel/Common/TSCommonObjects2/Collector.h"

unsigned Collector::m_OutputIndex = 0;
unsigned DiverterX::m_ElseIndex = 0;

TSTargetDesc* Collector::GetDescStatic() {
    return TSDescribeClassOnce<Collector>(TSTarget::GetDescStatic(), "Collector");
}

void Collector::Describe(TSTargetDesc& desc) {
    desc.SetMultiSizes({2, 4, 8, 10, 16, 24, 32, 64});
    desc.AddSlotRun("Select_", 0, kRoom, TSBindSlot<&Collector::SlotHandlerSelect_s>(), "void");
    m_OutputIndex = unsigned(desc.AddSignal("Output", "Qe::s64"));
}

TSTargetDesc* DiverterX::GetDescStatic() {
    return TSDescribeClassOnce<DiverterX>(TSTarget::GetDescStatic(), "DiverterX");
}

void DiverterX::Describe(TSTargetDesc& desc) {
    desc.SetMultiSizes({2, 4, 8, 10, 16, 32, 64, 128});
    desc.AddSlot("select", TSBindSlot<&DiverterX::Onselect>(), "Qe::s64");
    // The run is added first so that "Value_" v has signal index v, which Onselect relies on.
    desc.AddSignalRun("Value_", 0, kRoom, "void");
    m_ElseIndex = unsigned(desc.AddSignal("Else", "void"));
}

void DiverterX::Onselect(const s64& v) {
    const s64 n = m_InstanceCount < kRoom ? m_InstanceCount : kRoom;
    // The test comes before the cast, so large values cannot wrap. With 8 instances, 7 fires
    // "Value_7"; 8 and -1 fire "Else".
    if (v >= 0 && v < n)
        EmitVoid(unsigned(v));
    else
        EmitVoid(m_ElseIndex);
}

namespace {
const bool registeredCollector =
    TSTypeInitializer::Get().Add(&Collector::GetDescStatic) && TSTypeInitializer::Get().Add(&DiverterX::GetDescStatic);
}
