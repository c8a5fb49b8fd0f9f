#include "CTessel/Common/TSCommonObjects1/VariableTesters.h"

#include <type_traits>

template <class State, class Signals>
void TSVariableTester<State, Signals>::Describe(TSTargetDesc& desc) {
    static TSObjectPVPStateHolder number;
    static typename State::Provider limit;
    limit.SetDefaultValue(Limit(0));
    desc.AddProperty("Number", TSBindSetter<&TSVariableTester::SetNumber>(),
                     TSBindGetter<&TSVariableTester::m_Number>(), &number, TSPropertyDesc::kFlagSaved);
    desc.AddProperty("limit", TSBindSetter<&TSVariableTester::Setlimit>(), TSBindGetter<&TSVariableTester::m_Limit>(),
                     &limit, TSPropertyDesc::kFlagSaved);
    desc.AddSlot("setLimit", TSBindSlot<&TSVariableTester::OnsetLimit>(), State::kTypeText);
    desc.AddSlot("test", TSBindSlot<&TSVariableTester::SlotHandlertest>(), "void");
    SignalunderIndex = unsigned(desc.AddSignal("under", Signals::kTypeText));
    SignaloverIndex = unsigned(desc.AddSignal("over", Signals::kTypeText));
    SignalequalsIndex = unsigned(desc.AddSignal("equals", Signals::kTypeText));
    SignalnotEqualsIndex = unsigned(desc.AddSignal("notEquals", Signals::kTypeText));
}

template <class State, class Signals>
void TSVariableTester<State, Signals>::Initialize() {
    m_ResetLimit = m_Limit;
    if (!m_Number) TSReportMissingStateHolder(this, "Number");
}

template <class State, class Signals>
void TSVariableTester<State, Signals>::emit(unsigned signal, Limit state) {
    if constexpr (std::is_same_v<Signals, TSPayloadVOID>) {
        (void)state;
        EmitVoid(signal);
    } else if constexpr (std::is_same_v<Limit, f32>) {
        EmitInt(signal, TSTruncateToS64(state));
    } else {
        EmitInt(signal, state);
    }
}

template <class State, class Signals>
void TSVariableTester<State, Signals>::Ontest() {
    if (!m_Number) return;
    Limit state;
    if constexpr (std::is_same_v<Limit, f32>)
        state = m_Number->GetStateF();
    else
        state = s64(m_Number->GetState());
    if (state < m_Limit)
        emit(SignalunderIndex, state);
    else if (state > m_Limit)
        emit(SignaloverIndex, state);
    // Again: a slot reached from "under" or "over" may have moved the limit.
    if (state == m_Limit)
        emit(SignalequalsIndex, state);
    else
        emit(SignalnotEqualsIndex, state);
}

template class TSVariableTester<TSPayloadINT, TSPayloadINT>;
template class TSVariableTester<TSPayloadINT, TSPayloadVOID>;
template class TSVariableTester<TSPayloadFLOAT, TSPayloadINT>;
template class TSVariableTester<TSPayloadFLOAT, TSPayloadVOID>;

TSTargetDesc* VariableTesterINT_INT::GetDescStatic() {
    return TSDescribeClassOnce<VariableTesterINT_INT>(TSTarget::GetDescStatic(), "VariableTesterINT_INT");
}
TSTargetDesc* VariableTesterINT_VOID::GetDescStatic() {
    return TSDescribeClassOnce<VariableTesterINT_VOID>(TSTarget::GetDescStatic(), "VariableTesterINT_VOID");
}
TSTargetDesc* VariableTesterFLOAT_INT::GetDescStatic() {
    return TSDescribeClassOnce<VariableTesterFLOAT_INT>(TSTarget::GetDescStatic(), "VariableTesterFLOAT_INT");
}
TSTargetDesc* VariableTesterFLOAT_VOID::GetDescStatic() {
    return TSDescribeClassOnce<VariableTesterFLOAT_VOID>(TSTarget::GetDescStatic(), "VariableTesterFLOAT_VOID");
}

namespace {
const bool registeredVariableTesters = TSTypeInitializer::Get().Add(&VariableTesterINT_INT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VariableTesterINT_VOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VariableTesterFLOAT_INT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VariableTesterFLOAT_VOID::GetDescStatic);
}
