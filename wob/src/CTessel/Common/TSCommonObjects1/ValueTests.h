#pragma once
// Value tests: compare each value received on "test" with the limit and emit
// "under" (limit above it), "over" (limit below it) or "equals" (neither:
// also any comparison with a NaN). The "_VOID" forms emit without a value.
// "setLimit" changes the limit until the logic's reset restores the
// description's.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

template <class Payload, bool Void>
class TSValueTest : public TSTarget {
public:
    using Value = typename Payload::Value;

    static void Describe(TSTargetDesc& desc);

    void Initialize() override { TSStorePayload(m_ResetLimit, m_Limit); }
    void Reset() override { TSStorePayload(m_Limit, m_ResetLimit); }

    void Ontest(const Value& value);
    void OnsetLimit(const Value& value) { TSStorePayload(m_Limit, value); }
    void Setlimit(const Value& value) { TSStorePayload(m_Limit, value); }
    const Value& Getlimit() const { return m_Limit; }

    static inline unsigned SignalunderIndex = 0, SignaloverIndex = 0, SignalequalsIndex = 0;

    Value m_Limit = Value();
    Value m_ResetLimit = Value();
};

extern template class TSValueTest<TSPayloadINT, false>;
extern template class TSValueTest<TSPayloadINT, true>;
extern template class TSValueTest<TSPayloadFLOAT, false>;
extern template class TSValueTest<TSPayloadFLOAT, true>;
extern template class TSValueTest<TSPayloadSTRING, false>;
extern template class TSValueTest<TSPayloadSTRING, true>;

#define TS_VALUE_TEST_CLASS(Name, Payload, Void)                                                                      \
    class Name : public TSValueTest<Payload, Void> {                                                                  \
    public:                                                                                                           \
        static TSTargetDesc* GetDescStatic();                                                                         \
    }
TS_VALUE_TEST_CLASS(TestINT, TSPayloadINT, false);
TS_VALUE_TEST_CLASS(TestINT_VOID, TSPayloadINT, true);
TS_VALUE_TEST_CLASS(TestFLOAT, TSPayloadFLOAT, false);
TS_VALUE_TEST_CLASS(TestFLOAT_VOID, TSPayloadFLOAT, true);
TS_VALUE_TEST_CLASS(TestSTR, TSPayloadSTRING, false);
TS_VALUE_TEST_CLASS(TestSTR_VOID, TSPayloadSTRING, true);
#undef TS_VALUE_TEST_CLASS
