/*
 * Numbers each arriving input and sends it on through one of two signals. Oninput of a payload
 * class calls Count, which raises the counter and emits "count"; Evaluate then compares counter
 * and limit, and its answer picks "true" or "false". State queries use the same Evaluate without
 * counting. Describe stores the signal indices that these calls emit through, so a class has to be
 * described before its first input.
 */
#include "CTessel/Common/TSCommonObjects1/CounterFilters.h"

namespace {
// Indexed by the values of TSExpressionList, so the order here must follow that enum, and a new
// comparison needs an entry in both.
const char* const kExpressionLabels[] = {"First Occurrence (=)", "Every Occurrence (mod)", ">= Occurrence",
                                         "> Occurrence",         "< Occurrence",           "<= Occurrence"};
} // namespace

const char* TSExpressionList::GetLabel(unsigned index) { return index < kCount ? kExpressionLabels[index] : ""; }

unsigned CounterFilterBase::SignalcountIndex = 0;

TSTargetDesc* CounterFilterBase::GetDescStatic() {
    return TSDescribeClassOnce<CounterFilterBase>(*StateHolder::GetDescStatic(), "CounterFilterBase");
}

void CounterFilterBase::Describe(TSTargetDesc& desc) {
    static TSIntPVP counter;
    static TSEnumPVP<TSExpressionList, s32> expression;
    static TSInt64PVP limit;
    counter.SetDefaultValue(0);
    limit.SetDefaultValue(1);
    desc.AddProperty("counter", TSBindSetter<&CounterFilterBase::Setcounter>(),
                     TSBindGetter<&CounterFilterBase::m_Counter>(), &counter, 3);
    desc.AddProperty("expression", TSBindSetter<&CounterFilterBase::Setexpression>(),
                     TSBindGetter<&CounterFilterBase::m_Expression>(), &expression, 0);
    desc.AddProperty("limit", TSBindSetter<&CounterFilterBase::Setlimit>(), TSBindGetter<&CounterFilterBase::m_Limit>(),
                     &limit, TSPropertyDesc::kFlagSaved);
    desc.AddSlot("reset", TSBindSlot<&CounterFilterBase::SlotHandlerreset>(), "void");
    desc.AddSlot("resetCounter", TSBindSlot<&CounterFilterBase::SlotHandlerresetCounter>(), "void");
    desc.AddSlot("setLimit", TSBindSlot<&CounterFilterBase::OnsetLimit>(), "Qe::s64");
    SignalcountIndex = unsigned(desc.AddSignal("count", "Qe::s64"));
}

// "setLimit" changes only m_Limit, so the limit that Initialize kept can be put back here.
void CounterFilterBase::Reset() {
    m_Counter = 0;
    m_Limit = m_ResetLimit;
}

bool CounterFilterBase::Evaluate() const {
    const s64 counter = m_Counter;
    const s64 limit = m_Limit;
    switch (m_Expression) {
    case TSExpressionList::kFirst:
        return counter == limit;
    // Limit 3 passes occurrences 3, 6 and 9. A counter of 0 would divide evenly by anything, hence
    // the test for at least 1, and a limit of 0 passes nothing.
    case TSExpressionList::kEveryMod:
        // The counter is a widened 32-bit value, so the remainder cannot
        // overflow whatever the limit.
        return counter >= 1 && limit != 0 && counter % limit == 0;
    // Limit 3 passes occurrences 1, 2 and 3; kBefore stops after 2, kAfter starts at 4 and kFrom
    // at 3.
    case TSExpressionList::kAtMost:
        return limit >= counter;
    case TSExpressionList::kBefore:
        return limit > counter;
    case TSExpressionList::kAfter:
        return limit < counter;
    case TSExpressionList::kFrom:
        return limit <= counter;
    default:
        return false;
    }
}

bool CounterFilterBase::Count() {
    // Added as unsigned because signed overflow is undefined: 2147483647 is followed by
    // -2147483648.
    m_Counter = s32(u32(m_Counter) + 1u);
    EmitInt(SignalcountIndex, s64(m_Counter));
    return Evaluate();
}

// Each payload has its own pair of indices, filled in here.
template <class Payload>
void TSCounterFilter<Payload>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&TSCounterFilter::Oninput>(), Payload::kTypeText);
    SignaltrueIndex = unsigned(desc.AddSignal("true", Payload::kTypeText));
    SignalfalseIndex = unsigned(desc.AddSignal("false", Payload::kTypeText));
}

// The template's Describe is defined only in this source file and the header declares these
// instantiations extern, so a new payload needs a line here too.
template class TSCounterFilter<TSPayloadVOID>;
template class TSCounterFilter<TSPayloadBOOL>;
template class TSCounterFilter<TSPayloadINT>;
template class TSCounterFilter<TSPayloadFLOAT>;
template class TSCounterFilter<TSPayloadSTRING>;

#define TS_COUNTER_FILTER_DESC(Name)                                                                                  \
    TSTargetDesc* Name::GetDescStatic() {                                                                             \
        return TSDescribeClassOnce<Name>(*CounterFilterBase::GetDescStatic(), #Name);                                 \
    }
TS_COUNTER_FILTER_DESC(CounterFilterVOID)
TS_COUNTER_FILTER_DESC(CounterFilterBOOL)
TS_COUNTER_FILTER_DESC(CounterFilterINT)
TS_COUNTER_FILTER_DESC(CounterFilterFLOAT)
TS_COUNTER_FILTER_DESC(CounterFilterSTRING)
#undef TS_COUNTER_FILTER_DESC

namespace {
// The chain stops at the first Add that returns false, leaving the later types unregistered.
const bool registeredCounterFilters = TSTypeInitializer::Get().Add(&CounterFilterBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CounterFilterVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CounterFilterBOOL::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CounterFilterINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CounterFilterFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CounterFilterSTRING::GetDescStatic);
}
