/*
 * Passes what arrives at a reporter's slot on to the signal of the box it refers to, with one pair
 * of classes per payload type. Describe publishes the box property and the slot, while the box's
 * own Describe stores the signal index that Onreport uses, so the box type must be described
 * before a report is sent. Several reporters may share one box, and a reporter keeps nothing of
 * the value itself.
 */
#include "CTessel/Common/TSCommonObjects3/ReportBoxes.h"

#include "CTessel/Common/TSCommonObjects3/MissingReference.h"

#include <type_traits>

template <class Payload, class Box, class BoxProvider>
void TSReporter<Payload, Box, BoxProvider>::Describe(TSTargetDesc& desc) {
    static BoxProvider box;
    desc.AddProperty("ReportBox", TSBindSetter<&TSReporter::SetReportBox>(), TSBindGetter<&TSReporter::m_ReportBox>(),
                     &box, 0);
    desc.AddSlot("report", TSBindSlot<&TSReporter::Onreport>(), Payload::kTypeText);
}

template <class Payload, class Box, class BoxProvider>
void TSReporter<Payload, Box, BoxProvider>::Initialize() {
    if (!m_ReportBox) TSReportMissingReference(this, "ReportBox", "report box");
}

template <class Payload, class Box, class BoxProvider>
void TSReporter<Payload, Box, BoxProvider>::Onreport(const Value& v) {
    if (!m_ReportBox) return;
    // A void report has no value and so its own emit call. The other payloads hand on the address
    // of v, which belongs to the caller.
    if constexpr (std::is_same_v<Payload, TSPayloadVOID>)
        m_ReportBox->EmitVoid(Box::SignalReportIndex);
    else
        m_ReportBox->GetConnection(Box::SignalReportIndex)._Call(m_ReportBox, &v);
}

// The member templates are defined in this source, so each payload needs its instantiation here
// for the classes derived in the header to link.
template class TSReporter<TSPayloadVOID, ReportBoxVOID, TSObjectPVPReportBoxVOID>;
template class TSReporter<TSPayloadBOOL, ReportBoxBOOL, TSObjectPVPReportBoxBOOL>;
template class TSReporter<TSPayloadINT, ReportBoxINT, TSObjectPVPReportBoxINT>;
template class TSReporter<TSPayloadFLOAT, ReportBoxFLOAT, TSObjectPVPReportBoxFLOAT>;
template class TSReporter<TSPayloadSTRING, ReportBoxSTRING, TSObjectPVPReportBoxSTRING>;

// The class name also becomes the logic type name through #C, so renaming a class renames its
// type.
#define TS_DESCRIBE(C) \
    TSTargetDesc* C::GetDescStatic() { return TSDescribeClassOnce<C>(TSTarget::GetDescStatic(), #C); }
TS_DESCRIBE(ReportBoxVOID)
TS_DESCRIBE(ReportBoxBOOL)
TS_DESCRIBE(ReportBoxINT)
TS_DESCRIBE(ReportBoxFLOAT)
TS_DESCRIBE(ReportBoxSTRING)
TS_DESCRIBE(ReporterVOID)
TS_DESCRIBE(ReporterBOOL)
TS_DESCRIBE(ReporterINT)
TS_DESCRIBE(ReporterFLOAT)
TS_DESCRIBE(ReporterSTRING)
#undef TS_DESCRIBE

namespace {
// Runs during static initialisation. The && chain stops at the first Add that returns false and
// leaves the types after it unregistered.
const bool registeredReportBoxes =
    TSTypeInitializer::Get().Add(&ReportBoxVOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReportBoxBOOL::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReportBoxINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReportBoxFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReportBoxSTRING::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReporterVOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReporterBOOL::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReporterINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReporterFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReporterSTRING::GetDescStatic);
}
