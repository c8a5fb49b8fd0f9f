#pragma once
// Routing nodes for the two payloads of the dot-matrix display: the record
// of a channel and a text that events and channels pass along
// (DMI_AND_Data_Ref), and the render-signal channel a `render` signal
// carries (DMING*). A signal drives one slot, so fanning one payload out, or
// choosing where it goes by a case, a state, a game mode or chance, takes
// one of these. Every output is delivered before the handler returns.
#include "CTessel/Common/TSCommonObjects2/Cases.h"
#include "CTessel/Common/TSCommonObjects2/StateSwitches.h"
#include "CTessel/Common/TSCommonObjects3/CircularRandomSwitches.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/DotMatrix/DMIEventEntry.h"

class DMING;

struct DMPayloadRecord {
    using Value = DMI_AND_Data_Ref;
    static constexpr const char* kTypeText = "DMI_AND_Data_Ref";
};
struct DMPayloadRender {
    using Value = DMING*;
    static constexpr const char* kTypeText = "PDMING";
};

// ---- record nodes -----------------------------------------------------------------------

// Logic type "Cast_DMI_AND_Data_Ref_VOID": a record in, a pulse out.
class Cast_DMI_AND_Data_Ref_VOID : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const DMI_AND_Data_Ref&) { EmitVoid(SignalsignalIndex); }
    static unsigned SignalsignalIndex;
};

// Fans out to Signal1 ... in order: records a copy of the record (the
// channel and its own copy of the text) on all 32, renders the channel on
// all 16.
template <class Payload, int Outputs>
class TSDMReplicator : public TSTarget {
public:
    using Value = typename Payload::Value;
    static void Describe(TSTargetDesc& desc);
    void Oninput(const Value& v);
};
class ReplicatorDMI_AND_Data_Ref : public TSDMReplicator<DMPayloadRecord, 32> {
public:
    static TSTargetDesc* GetDescStatic();
};

// The input goes out on output Case; "case1" ... "case8" choose it.
template <class Payload>
class TSDMCase : public CaseBase {
public:
    using Value = typename Payload::Value;
    static constexpr int kOutputs = 8;
    static void Describe(TSTargetDesc& desc);
    void Oninput(const Value& v) { GetConnection(unsigned(m_Case))._Call(this, &v); }
};
class CaseDMI_AND_Data_Ref : public TSDMCase<DMPayloadRecord> {
public:
    static TSTargetDesc* GetDescStatic();
};

// The state holder's state, clamped to the outputs, chooses one of eight.
template <class Payload>
class TSDMStateCase : public StateCaseBase {
public:
    using Value = typename Payload::Value;
    static constexpr int kOutputs = 8;
    static void Describe(TSTargetDesc& desc);
    void Oninput(const Value& v) { HandleInput(v); }
    void CallSignalSignals(int index, void* data) override {
        if (index >= 0 && index < kOutputs) GetConnection(m_SignalsIndex + unsigned(index))._Call(this, data);
    }

private:
    static inline unsigned m_SignalsIndex = 0;
};
class StateCaseDMI_AND_Data_Ref : public TSDMStateCase<DMPayloadRecord> {
public:
    static TSTargetDesc* GetDescStatic();
};

// The highest output whose non-negative limit equals the state, else "Else".
template <class Payload>
class TSDMStateDiverter : public StateDiverterBase {
public:
    using Value = typename Payload::Value;
    static void Describe(TSTargetDesc& desc);
    void Oninput(const Value& v) { HandleInput(const_cast<Value*>(&v)); }
    void CallSignalSignals(int index, void* data) override {
        GetConnection(m_SignalsIndex + unsigned(index))._Call(this, data);
    }
    void CallElseSignal(void* data) override { GetConnection(m_ElseIndex)._Call(this, data); }

private:
    static inline unsigned m_ElseIndex = 0, m_SignalsIndex = 0;
};
class StateDiverterDMI_AND_Data_Ref : public TSDMStateDiverter<DMPayloadRecord> {
public:
    static TSTargetDesc* GetDescStatic();
};

// The highest output whose set limit the state has reached, else "Else".
class StateSwitchDMI_AND_Data_Ref : public StateSwitchBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oninput(const DMI_AND_Data_Ref& v) { HandleInput(const_cast<DMI_AND_Data_Ref*>(&v)); }
    void CallSignal(int index, void* data) override {
        GetConnection(m_SignalsIndex + unsigned(index))._Call(this, data);
    }
    void CallElse(void* data) override { GetConnection(m_ElseIndex)._Call(this, data); }

private:
    static inline unsigned m_ElseIndex = 0, m_SignalsIndex = 0;
};

// "running" while the resource owner runs (activated and not paused), else
// "notRunning"; without an owner the input goes nowhere.
template <class Payload>
class TSDMGameModeSwitch : public TSTarget {
public:
    using Value = typename Payload::Value;
    static void Describe(TSTargetDesc& desc);
    void Initialize() override {}
    void Oninput(const Value& v) {
        if (!m_ResourceOwner) return;
        GetConnection(m_ResourceOwner->IsRunning() ? m_RunningIndex : m_NotRunningIndex)._Call(this, &v);
    }
    void Setresource_owner(TSResourceOwnerBase* const& v) { m_ResourceOwner = v; }

    TSResourceOwnerBase* m_ResourceOwner = nullptr;

private:
    static inline unsigned m_RunningIndex = 0, m_NotRunningIndex = 0;
};
class GameModeSwitchDMI_AND_Data_Ref : public TSDMGameModeSwitch<DMPayloadRecord> {
public:
    static TSTargetDesc* GetDescStatic();
};

// One connected output at random, none again until all have had their turn.
class CircularRandomSwitchDMI_AND_DataRef : public CircularRandomSwitchBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oninput(const DMI_AND_Data_Ref& v) { HandleInput(const_cast<DMI_AND_Data_Ref*>(&v)); }
    void CallSignal(int index, void* data) override { GetConnection(unsigned(index))._Call(this, data); }
};

// A box many reporters emit their records through, as the box.
class ReportBoxDMI_AND_Data_Ref : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static unsigned SignalReportIndex;
};
struct TSObjectPVPReportBoxDMI_AND_Data_Ref : TSObjectPVP<ReportBoxDMI_AND_Data_Ref*> {
    TSObjectPVPReportBoxDMI_AND_Data_Ref() : TSObjectPVP<ReportBoxDMI_AND_Data_Ref*>("ReportBoxDMI_AND_Data_Ref") {}
};

// Emits what reaches "report" on its box's "Report"; without a box, nothing.
class ReporterDMI_AND_Data_Ref : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Initialize() override {}
    void Onreport(const DMI_AND_Data_Ref& record);
    void SetReportBox(ReportBoxDMI_AND_Data_Ref* const& v) { m_ReportBox = v; }

    ReportBoxDMI_AND_Data_Ref* m_ReportBox = nullptr;
};

// ---- render nodes --------------------------------------------------------------------------

class ReplicatorDMING_Interface : public TSDMReplicator<DMPayloadRender, 16> {
public:
    static TSTargetDesc* GetDescStatic();
};
class CaseDMING : public TSDMCase<DMPayloadRender> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateCaseDMING : public TSDMStateCase<DMPayloadRender> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateDiverterDMING : public TSDMStateDiverter<DMPayloadRender> {
public:
    static TSTargetDesc* GetDescStatic();
};
class GameModeSwitchDMING : public TSDMGameModeSwitch<DMPayloadRender> {
public:
    static TSTargetDesc* GetDescStatic();
};
