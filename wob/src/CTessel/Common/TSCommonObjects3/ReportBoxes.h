#pragma once
// Report boxes gather many sources into one signal: whatever reaches a
// reporter's "report" the box it names emits as its own "Report", the box
// as sender, each report running to its end before the call returns.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

template <class Payload>
class TSReportBox : public TSTarget {
public:
    static void Describe(TSTargetDesc& desc) { SignalReportIndex = unsigned(desc.AddSignal("Report", Payload::kTypeText)); }
    static inline unsigned SignalReportIndex = 0;
};

class ReportBoxVOID : public TSReportBox<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReportBoxBOOL : public TSReportBox<TSPayloadBOOL> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReportBoxINT : public TSReportBox<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReportBoxFLOAT : public TSReportBox<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReportBoxSTRING : public TSReportBox<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};

// References to the boxes of each payload type.
class TSObjectPVPReportBoxVOID : public TSObjectPVP<ReportBoxVOID*> {
public:
    TSObjectPVPReportBoxVOID() : TSObjectPVP<ReportBoxVOID*>("ReportBoxVOID") {}
};
class TSObjectPVPReportBoxBOOL : public TSObjectPVP<ReportBoxBOOL*> {
public:
    TSObjectPVPReportBoxBOOL() : TSObjectPVP<ReportBoxBOOL*>("ReportBoxBOOL") {}
};
class TSObjectPVPReportBoxINT : public TSObjectPVP<ReportBoxINT*> {
public:
    TSObjectPVPReportBoxINT() : TSObjectPVP<ReportBoxINT*>("ReportBoxINT") {}
};
class TSObjectPVPReportBoxFLOAT : public TSObjectPVP<ReportBoxFLOAT*> {
public:
    TSObjectPVPReportBoxFLOAT() : TSObjectPVP<ReportBoxFLOAT*>("ReportBoxFLOAT") {}
};
class TSObjectPVPReportBoxSTRING : public TSObjectPVP<ReportBoxSTRING*> {
public:
    TSObjectPVPReportBoxSTRING() : TSObjectPVP<ReportBoxSTRING*>("ReportBoxSTRING") {}
};

// "ReportBox" (not saved) and the slot "report". A reporter without a box
// ignores its reports (reported once at initialisation).
template <class Payload, class Box, class BoxProvider>
class TSReporter : public TSTarget {
public:
    using Value = typename Payload::Value;

    static void Describe(TSTargetDesc& desc);
    void Initialize() override;
    void Onreport(const Value& v);

    void SetReportBox(Box* const& v) { m_ReportBox = v; }
    Box* GetReportBox() const { return m_ReportBox; }

    Box* m_ReportBox = nullptr;
};

class ReporterVOID : public TSReporter<TSPayloadVOID, ReportBoxVOID, TSObjectPVPReportBoxVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReporterBOOL : public TSReporter<TSPayloadBOOL, ReportBoxBOOL, TSObjectPVPReportBoxBOOL> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReporterINT : public TSReporter<TSPayloadINT, ReportBoxINT, TSObjectPVPReportBoxINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReporterFLOAT : public TSReporter<TSPayloadFLOAT, ReportBoxFLOAT, TSObjectPVPReportBoxFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReporterSTRING : public TSReporter<TSPayloadSTRING, ReportBoxSTRING, TSObjectPVPReportBoxSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
