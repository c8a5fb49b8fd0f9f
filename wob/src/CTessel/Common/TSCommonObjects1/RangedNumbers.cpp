/*
 * Holds a number inside [Min, Max] by overriding Onset, through which the inherited arithmetic,
 * the limit slots and the random draws pass. Moving one limit past the other carries that one
 * along and then pulls the number in. Initialize keeps the limits as described and Reset puts them
 * back.
 */
#include "CTessel/Common/TSCommonObjects1/RangedNumbers.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"

#include <cstring>
#include <type_traits>

template <class Number>
void TSRangedNumber<Number>::Describe(TSTargetDesc& desc) {
    using Payload = typename Number::Traits::Payload;
    static typename Payload::Provider min;
    static typename Payload::Provider max;
    min.SetDefaultValue(T(0));
    max.SetDefaultValue(T(0));
    desc.AddProperty("Min", TSBindSetter<&TSRangedNumber::SetMin>(), TSBindGetter<&TSRangedNumber::m_Min>(), &min,
                     TSPropertyDesc::kFlagSaved);
    desc.AddProperty("Max", TSBindSetter<&TSRangedNumber::SetMax>(), TSBindGetter<&TSRangedNumber::m_Max>(), &max,
                     TSPropertyDesc::kFlagSaved);
    desc.AddSlot("setMinValue", TSBindSlot<&TSRangedNumber::OnsetMinValue>(), Payload::kTypeText);
    desc.AddSlot("setMaxValue", TSBindSlot<&TSRangedNumber::OnsetMaxValue>(), Payload::kTypeText);
    desc.AddSlot("setMin", TSBindSlot<&TSRangedNumber::SlotHandlersetMin>(), "void");
    desc.AddSlot("setMax", TSBindSlot<&TSRangedNumber::SlotHandlersetMax>(), "void");
    desc.AddSlot("setRandom", TSBindSlot<&TSRangedNumber::SlotHandlersetRandom>(), "void");
    desc.AddSlot("setDifferentRandom", TSBindSlot<&TSRangedNumber::OnsetDifferentRandom>(), "void");
    SignaloverflowIndex = unsigned(desc.AddSignal("overflow", "void"));
    SignalunderflowIndex = unsigned(desc.AddSignal("underflow", "void"));
}

template <class Number>
void TSRangedNumber<Number>::Onset(const T& x) {
    // Copied first: the limit slots pass m_Number itself, which the inner Onset overwrites.
    const T value = x;
    if (value > m_Max) {
        // A number already at the limit is not set again. In 0 to 10, adding 5 to 8 sets 10 and
        // then sends "overflow"; adding 1 to that 10 sends "overflow" alone.
        if (this->m_Number != m_Max) Number::Onset(m_Max);
        this->EmitVoid(SignaloverflowIndex);
    } else if (value < m_Min) {
        if (this->m_Number != m_Min) Number::Onset(m_Min);
        this->EmitVoid(SignalunderflowIndex);
    } else {
        Number::Onset(value);
    }
}

template <class Number>
void TSRangedNumber<Number>::OnsetMinValue(const T& v) {
    const T value = v;
    m_Min = value;
    // The limit is stored before the other one is called, which ends the mutual call. In 0 to 10
    // with the number 4, a Min of 15 makes Max 15, and the number then goes to 15 with
    // "underflow".
    if (value > m_Max) OnsetMaxValue(value);
    if (this->m_Number < m_Min) this->Onset(this->m_Number);
}

template <class Number>
void TSRangedNumber<Number>::OnsetMaxValue(const T& v) {
    const T value = v;
    m_Max = value;
    if (value < m_Min) OnsetMinValue(value);
    if (this->m_Number > m_Max) this->Onset(this->m_Number);
}

template <class Number>
typename TSRangedNumber<Number>::T TSRangedNumber<Number>::draw() {
    Qe::GoodRandom& random = this->m_Engine->GetRandom();
    if constexpr (std::is_same_v<T, s64>) {
        // The unsigned difference is right even where Max - Min overflows s64. From -5 to 5 the
        // span is 10, and a draw of 7 gives 2.
        const u64 span = u64(m_Max) - u64(m_Min);
        return s64(u64(m_Min) + random.getU64(span));
    } else {
        // The top 23 bits of one output as the mantissa of a float in [1, 2).
        const u32 bits = 0x3F800000u | (random.getU32() >> 9);
        f32 one;
        std::memcpy(&one, &bits, sizeof one);
        return m_Min + (m_Max - m_Min) * (one - 1.0f);
    }
}

template <class Number>
void TSRangedNumber<Number>::SlotHandlersetRandom(const s64&) {
    if (!this->m_Engine) return;
    this->Onset(draw());
}

template <class Number>
void TSRangedNumber<Number>::OnsetDifferentRandom(const s64&) {
    if (!this->m_Engine || m_Min == m_Max) return;
    // A range of a few floats may hold little besides the current value.
    for (int i = 0; i < kMaxDifferentDraws; ++i) {
        const T candidate = draw();
        // If no draw differs within the allowed tries, the number stays and nothing is sent.
        if (candidate != this->m_Number) {
            this->Onset(candidate);
            return;
        }
    }
}

template <class Number>
void TSRangedNumber<Number>::Initialize() {
    Number::Initialize();
    m_ResetMin = m_Min;
    m_ResetMax = m_Max;
    // Only a warning; the limits stay crossed. With Min 10 and Max 5 a set of 7 gives 5, and a set
    // of 3 gives 10.
    if (m_Min > m_Max)
        log_ts.write(Qe::WARNING, "%n %n: Min is above Max; a set clamps to one of them", this->GetTypeName().view(),
                     this->GetName().view());
}

template <class Number>
void TSRangedNumber<Number>::Reset() {
    // Written directly, so no signal goes out and the limits do not push each other.
    m_Min = m_ResetMin;
    m_Max = m_ResetMax;
    Number::Reset();
}

template class TSRangedNumber<IntNumber>;
template class TSRangedNumber<FloatNumber>;

TSTargetDesc* IntRangedNumber::GetDescStatic() {
    return TSDescribeClassOnce<IntRangedNumber>(*IntNumber::GetDescStatic(), "IntRangedNumber");
}
TSTargetDesc* FloatRangedNumber::GetDescStatic() {
    return TSDescribeClassOnce<FloatRangedNumber>(*FloatNumber::GetDescStatic(), "FloatRangedNumber");
}

namespace {
// Asking for the IntNumber and FloatNumber descriptors as parents builds those first, whichever
// file's statics run first.
const bool registeredRangedNumbers = TSTypeInitializer::Get().Add(&IntRangedNumber::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&FloatRangedNumber::GetDescStatic);
}
