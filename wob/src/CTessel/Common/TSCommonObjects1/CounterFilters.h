#pragma once
// Counter filters: count the signals reaching "input" and pass each on
// through "true" or "false" by whether its occurrence number satisfies the
// chosen comparison with the limit. A filter is a state holder: its state is
// whether the current count passes.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// The comparisons of "expression"; each label reads limit, operator,
// occurrence number.
struct TSExpressionList {
    enum : s32 { kFirst, kEveryMod, kAtMost, kBefore, kAfter, kFrom, kCount };
    static unsigned GetCount() { return kCount; }
    static const char* GetLabel(unsigned index);
};

// Logic type "CounterFilterBase": the counter, the comparison and the limit,
// "reset", "resetCounter", "setLimit" and "count"; its members add "input".
class CounterFilterBase : public StateHolder {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The limit the description gave, for Reset.
    void Initialize() override { m_ResetLimit = m_Limit; }
    // Counter 0 and the description's limit, silently.
    void Reset() override;
    s32 GetState() override { return Evaluate() ? 1 : 0; }
    f32 GetStateF() override { return Evaluate() ? 1.0f : 0.0f; }

    // Whether the current counter passes; an unknown expression never does.
    bool Evaluate() const;
    // Counts one occurrence (wrapping at the 32-bit limit), emits "count",
    // then evaluates with the fields as a slot on "count" left them.
    bool Count();

    void Setcounter(const s32& v) { m_Counter = v; }
    void Setexpression(const s32& v) { m_Expression = v; }
    void Setlimit(const s64& v) { m_Limit = v; }
    void OnsetLimit(const s64& v) { m_Limit = v; }

    static unsigned SignalcountIndex;

    s32 m_Counter = 0;
    s32 m_Expression = 0;
    s64 m_Limit = 1;
    s64 m_ResetLimit = 1;

private:
    void SlotHandlerreset(const s64&) { Reset(); }
    void SlotHandlerresetCounter(const s64&) { m_Counter = 0; }
};

// The members: "input" of the payload type, passed on unchanged through
// "true" or "false" ("void" members pass nothing).
template <class Payload>
class TSCounterFilter : public CounterFilterBase {
public:
    static void Describe(TSTargetDesc& desc);
    void Oninput(const typename Payload::Value& value) {
        const bool passes = Count();
        GetConnection(passes ? SignaltrueIndex : SignalfalseIndex)._Call(this, &value);
    }
    static inline unsigned SignaltrueIndex = 0, SignalfalseIndex = 0;
};

extern template class TSCounterFilter<TSPayloadVOID>;
extern template class TSCounterFilter<TSPayloadBOOL>;
extern template class TSCounterFilter<TSPayloadINT>;
extern template class TSCounterFilter<TSPayloadFLOAT>;
extern template class TSCounterFilter<TSPayloadSTRING>;

#define TS_COUNTER_FILTER_CLASS(Name, Payload)                                                                        \
    class Name : public TSCounterFilter<Payload> {                                                                    \
    public:                                                                                                           \
        static TSTargetDesc* GetDescStatic();                                                                         \
    }
TS_COUNTER_FILTER_CLASS(CounterFilterVOID, TSPayloadVOID);
TS_COUNTER_FILTER_CLASS(CounterFilterBOOL, TSPayloadBOOL);
TS_COUNTER_FILTER_CLASS(CounterFilterINT, TSPayloadINT);
TS_COUNTER_FILTER_CLASS(CounterFilterFLOAT, TSPayloadFLOAT);
TS_COUNTER_FILTER_CLASS(CounterFilterSTRING, TSPayloadSTRING);
#undef TS_COUNTER_FILTER_CLASS
