#include "CTessel/Common/TSCommonObjects1/ValueTests.h"

#include <type_traits>

template <class Payload, bool Void>
void TSValueTest<Payload, Void>::Describe(TSTargetDesc& desc) {
    static typename Payload::Provider limit;
    if constexpr (std::is_same_v<Payload, TSPayloadSTRING>)
        limit.SetDefaultValue("?");
    else
        limit.SetDefaultValue(Payload::kNotSet);
    desc.AddProperty("limit", TSBindSetter<&TSValueTest::Setlimit>(), TSBindGetter<&TSValueTest::m_Limit>(), &limit,
                     TSPropertyDesc::kFlagSaved);
    desc.AddSlot("test", TSBindSlot<&TSValueTest::Ontest>(), Payload::kTypeText);
    desc.AddSlot("setLimit", TSBindSlot<&TSValueTest::OnsetLimit>(), Payload::kTypeText);
    const char* signal = Void ? "void" : Payload::kTypeText;
    SignalunderIndex = unsigned(desc.AddSignal("under", signal));
    SignaloverIndex = unsigned(desc.AddSignal("over", signal));
    SignalequalsIndex = unsigned(desc.AddSignal("equals", signal));
}

template <class Payload, bool Void>
void TSValueTest<Payload, Void>::Ontest(const Value& value) {
    unsigned signal = SignalequalsIndex;
    if constexpr (std::is_same_v<Payload, TSPayloadSTRING>) {
        const int order = m_Limit.Compare(value);
        signal = order > 0 ? SignalunderIndex : (order < 0 ? SignaloverIndex : SignalequalsIndex);
    } else if (m_Limit > value) {
        signal = SignalunderIndex;
    } else if (m_Limit < value) {
        signal = SignaloverIndex;
    }
    if constexpr (Void)
        EmitVoid(signal);
    else
        GetConnection(signal)._Call(this, &value);
}

template class TSValueTest<TSPayloadINT, false>;
template class TSValueTest<TSPayloadINT, true>;
template class TSValueTest<TSPayloadFLOAT, false>;
template class TSValueTest<TSPayloadFLOAT, true>;
template class TSValueTest<TSPayloadSTRING, false>;
template class TSValueTest<TSPayloadSTRING, true>;

#define TS_VALUE_TEST_DESC(Name)                                                                                      \
    TSTargetDesc* Name::GetDescStatic() { return TSDescribeClassOnce<Name>(TSTarget::GetDescStatic(), #Name); }
TS_VALUE_TEST_DESC(TestINT)
TS_VALUE_TEST_DESC(TestINT_VOID)
TS_VALUE_TEST_DESC(TestFLOAT)
TS_VALUE_TEST_DESC(TestFLOAT_VOID)
TS_VALUE_TEST_DESC(TestSTR)
TS_VALUE_TEST_DESC(TestSTR_VOID)
#undef TS_VALUE_TEST_DESC

namespace {
const bool registeredValueTests = TSTypeInitializer::Get().Add(&TestINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestINT_VOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestFLOAT_VOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestSTR::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestSTR_VOID::GetDescStatic);
}
