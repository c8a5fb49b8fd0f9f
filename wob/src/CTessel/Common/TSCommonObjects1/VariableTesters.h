#pragma once
// Variable testers: on "test" the state of a state holder is compared with a
// stored limit, reported as "under" or "over" (neither when equal), then
// "equals" or "notEquals". The name reads VariableTester + the state
// compared (INT: GetState, FLOAT: GetStateF) + "_" + what the signals carry
// (INT: the state as an integer, VOID: nothing).
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

// State: TSPayloadINT or TSPayloadFLOAT; Signals: TSPayloadINT or
// TSPayloadVOID. Properties "Number" (the holder) and "limit", both saved;
// slots "setLimit" and "test"; signals "under", "over", "equals",
// "notEquals".
template <class State, class Signals>
class TSVariableTester : public TSTarget {
public:
    using Limit = typename State::Value;

    static void Describe(TSTargetDesc& desc);

    // The holder is read once; a tester without one does nothing (and was
    // reported at initialisation). A NaN is neither under nor over nor equal.
    void Ontest();
    void OnsetLimit(const Limit& v) { m_Limit = v; }

    // Takes the limit the description gave, restored by Reset.
    void Initialize() override;
    void Reset() override { m_Limit = m_ResetLimit; }

    void SetNumber(StateHolder* const& v) { m_Number = v; }
    void Setlimit(const Limit& v) { m_Limit = v; }

    static inline unsigned SignalunderIndex = 0, SignaloverIndex = 0, SignalequalsIndex = 0,
                           SignalnotEqualsIndex = 0;

    StateHolder* m_Number = nullptr;
    Limit m_Limit = Limit(0);
    Limit m_ResetLimit = Limit(0);

private:
    void SlotHandlertest(const s64&) { Ontest(); }
    void emit(unsigned signal, Limit state);
};

extern template class TSVariableTester<TSPayloadINT, TSPayloadINT>;
extern template class TSVariableTester<TSPayloadINT, TSPayloadVOID>;
extern template class TSVariableTester<TSPayloadFLOAT, TSPayloadINT>;
extern template class TSVariableTester<TSPayloadFLOAT, TSPayloadVOID>;

class VariableTesterINT_INT : public TSVariableTester<TSPayloadINT, TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class VariableTesterINT_VOID : public TSVariableTester<TSPayloadINT, TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
// The signals carry the float state cut toward zero (2.5 over a limit of
// 2.0 emits "over" with 2).
class VariableTesterFLOAT_INT : public TSVariableTester<TSPayloadFLOAT, TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class VariableTesterFLOAT_VOID : public TSVariableTester<TSPayloadFLOAT, TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
