#pragma once
// State diverters and state switches: route an input by another object's
// state (a state holder's GetStateF) against per-output limits. A diverter
// (up to 32 outputs) picks the highest-numbered non-negative limit equal to
// the state, a switch (up to 16) the highest-numbered set limit the state
// has reached; "Else" takes the rest. The payload passes through unchanged.
//
// Subclasses elsewhere (the dot-matrix display's, for their own payloads)
// start their descriptor from the base's, add "input" calling HandleInput,
// "Else" and the numbered "Signal"s of their payload, and emit those from
// the two output operations.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

// The holder and the limits both bases keep; Room is their count.
template <int Room>
class TSStateRouterBase : public TSTarget {
public:
    static constexpr int kRoom = Room;

    // Reports, once, a router whose "StateHolder" names nothing: its inputs
    // then go nowhere.
    void Initialize() override;

    void SetStateHolder(StateHolder* const& v) { m_StateHolder = v; }
    StateHolder* GetStateHolder() const { return m_StateHolder; }
    void Setlimit_(unsigned k, const f32& v) {
        if (k >= 1 && k <= unsigned(Room)) m_Limits[k - 1] = v;
    }
    f32& Getlimit_(u16 k) { return m_Limits[k >= 1 && k <= Room ? k - 1 : 0]; }

    StateHolder* m_StateHolder = nullptr;
    f32 m_Limits[Room] = {};

protected:
    static void describeBase(TSTargetDesc& desc);
    int outputsInUse() const { return m_InstanceCount < Room ? int(m_InstanceCount) : Room; }
};

// Logic type "StateDiverterBase".
class StateDiverterBase : public TSStateRouterBase<32> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc) { describeBase(desc); }

    void HandleInput(void* data);
    // Emit output index + 1, or "Else"; nothing in the base.
    virtual void CallSignalSignals(int index, void* data) {
        (void)index;
        (void)data;
    }
    virtual void CallElseSignal(void* data) { (void)data; }
};

// Logic type "StateSwitchBase".
class StateSwitchBase : public TSStateRouterBase<16> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc) { describeBase(desc); }

    void HandleInput(void* data);
    virtual void CallSignal(int index, void* data) {
        (void)index;
        (void)data;
    }
    virtual void CallElse(void* data) { (void)data; }
};

// The concrete classes: "input", "Else" and "Signal1" ... of one payload.
template <class Base, class Payload>
class TSStateRouter : public Base {
public:
    using Value = typename Payload::Value;
    static constexpr bool kVoid = std::is_same_v<Payload, TSPayloadVOID>;

    static void Describe(TSTargetDesc& desc);

    void Oninput(const Value& v) { this->HandleInput(kVoid ? nullptr : const_cast<Value*>(&v)); }
    static unsigned SignalElseIndex() { return m_ElseIndex; }
    static unsigned SignalSignalsIndex() { return m_SignalsIndex; }

protected:
    void emit(unsigned signal, void* data) {
        const s64 zero = 0;
        this->GetConnection(signal)._Call(this, kVoid || !data ? static_cast<const void*>(&zero) : data);
    }
    static inline unsigned m_ElseIndex = 0, m_SignalsIndex = 0;
};

template <class Payload>
class TSStateDiverter : public TSStateRouter<StateDiverterBase, Payload> {
public:
    void CallSignalSignals(int index, void* data) override { this->emit(this->m_SignalsIndex + unsigned(index), data); }
    void CallElseSignal(void* data) override { this->emit(this->m_ElseIndex, data); }
};

template <class Payload>
class TSStateSwitch : public TSStateRouter<StateSwitchBase, Payload> {
public:
    void CallSignal(int index, void* data) override { this->emit(this->m_SignalsIndex + unsigned(index), data); }
    void CallElse(void* data) override { this->emit(this->m_ElseIndex, data); }
};

class StateDiverterVOID : public TSStateDiverter<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateDiverterINT : public TSStateDiverter<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateDiverterFLOAT : public TSStateDiverter<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateDiverterSTRING : public TSStateDiverter<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
// "StateDiverterINT" under a second name.
class StateDiverterInt : public StateDiverterINT {
public:
    static TSTargetDesc* GetDescStatic();
};

class StateSwitchVOID : public TSStateSwitch<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateSwitchINT : public TSStateSwitch<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateSwitchFLOAT : public TSStateSwitch<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateSwitchSTRING : public TSStateSwitch<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateSwitchInt : public StateSwitchINT {
public:
    static TSTargetDesc* GetDescStatic();
};
