/*
 * Keeps one variable per object and reports what happens to it. The arithmetic slots compute a
 * result from the current number and hand it to the virtual Onset, which stores it and sends the
 * signals; Ontest only compares and emits. One template body serves both value types by picking
 * the overloaded add, sub, mul, power, divide and modulo. Describe fills the signal indices and
 * has to run before a slot emits.
 */
#include "CTessel/Common/TSCommonObjects1/Numbers.h"

#include <cmath>
#include <type_traits>

// ---- the bare levels ------------------------------------------------------------------

TSTargetDesc* NumberBase::GetDescStatic() {
    return TSDescribeClassOnce<NumberBase>(*StateHolder::GetDescStatic(), "NumberBase");
}
TSTargetDesc* NumberBaseINT::GetDescStatic() {
    return TSDescribeClassOnce<NumberBaseINT>(*NumberBase::GetDescStatic(), "NumberBaseINT");
}
TSTargetDesc* NumberBaseFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<NumberBaseFLOAT>(*NumberBase::GetDescStatic(), "NumberBaseFLOAT");
}

// ---- arithmetic of the two value types --------------------------------------------------
// Integers compute in unsigned 64-bit form, which wraps without undefined
// behaviour; the conversion back is modular.

namespace {

// Adding 1 to 9,223,372,036,854,775,807 gives -9,223,372,036,854,775,808.
s64 add(s64 a, s64 b) { return s64(u64(a) + u64(b)); }
s64 sub(s64 a, s64 b) { return s64(u64(a) - u64(b)); }
s64 mul(s64 a, s64 b) { return s64(u64(a) * u64(b)); }
f32 add(f32 a, f32 b) { return a + b; }
f32 sub(f32 a, f32 b) { return a - b; }
f32 mul(f32 a, f32 b) { return a * b; }

// A float carries 24 significant bits, so large results are rounded: 3 to the power 17 is
// 129,140,163 but comes out near it, as 129,140,160. A fraction is cut off, so 2 to the power -1
// gives 0.
s64 power(s64 a, s64 b) { return TSTruncateToS64(powf(f32(a), f32(b))); }
f32 power(f32 a, f32 b) { return powf(a, b); }

// Callers have ruled out b == 0.
s64 divide(s64 a, s64 b) { return b == -1 ? sub(0, a) : a / b; }
f32 divide(f32 a, f32 b) { return a / b; }

// (a rem b + b) rem b, truncating remainders: the floored modulo whenever
// the sum does not overflow. A divisor of -1 always gives 0 (and would
// fault on the smallest value).
s64 modulo(s64 a, s64 b) {
    if (b == -1) return 0;
    // For -7 and 3 the remainder -1 plus 3 is 2, and 2 rem 3 stays 2. For 7 and -3 the remainder 1
    // plus -3 is -2, which stays -2.
    return add(a % b, b) % b;
}
f32 modulo(f32 a, f32 b) {
    const double r = std::fmod(double(a), double(b));
    return f32(std::fmod(r + double(b), double(b)));
}

} // namespace

// ---- TSNumber -------------------------------------------------------------------------------

template <class T, class Base>
void TSNumber<T, Base>::Describe(TSTargetDesc& desc) {
    using Payload = typename Traits::Payload;
    static typename Payload::Provider number;
    static TSBoolPVP skipHotseat;
    number.SetDefaultValue(kNotSet);
    const char* value = Payload::kTypeText;
    desc.AddProperty("Number", TSBindSetter<&TSNumber::SetNumber>(), TSBindGetter<&TSNumber::m_Number>(), &number,
                     TSPropertyDesc::kFlagSaved);
    desc.AddProperty("skipHotseat", TSBindSetter<&TSNumber::SetskipHotseat>(),
                     TSBindGetter<&TSNumber::m_SkipHotseat>(), &skipHotseat, TSPropertyDesc::kFlagSaved);
    desc.AddSlot("set", TSBindSlot<&TSNumber::Onset>(), value);
    desc.AddSlot("test", TSBindSlot<&TSNumber::Ontest>(), value);
    desc.AddSlot("add", TSBindSlot<&TSNumber::Onadd>(), value);
    desc.AddSlot("sub", TSBindSlot<&TSNumber::Onsub>(), value);
    desc.AddSlot("mul", TSBindSlot<&TSNumber::Onmul>(), value);
    desc.AddSlot("pow", TSBindSlot<&TSNumber::Onpow>(), value);
    desc.AddSlot("div", TSBindSlot<&TSNumber::Ondiv>(), value);
    desc.AddSlot("mod", TSBindSlot<&TSNumber::Onmod>(), value);
    desc.AddSlot("inc1", TSBindSlot<&TSNumber::SlotHandlerinc1>(), "void");
    desc.AddSlot("dec1", TSBindSlot<&TSNumber::SlotHandlerdec1>(), "void");
    desc.AddSlot("get", TSBindSlot<&TSNumber::SlotHandlerget>(), "void");
    SignalequalsIndex = unsigned(desc.AddSignal("equals", "void"));
    SignalnotEqualsIndex = unsigned(desc.AddSignal("notEquals", "void"));
    SignalsettedIndex = unsigned(desc.AddSignal("setted", value));
    SignaloldIndex = unsigned(desc.AddSignal("old", value));
    SignalchangedIndex = unsigned(desc.AddSignal("changed", value));
    SignalnumberIndex = unsigned(desc.AddSignal("number", value));
    SignalNumber_above_NIndex = unsigned(desc.AddSignal("Number_above_N", "void"));
    SignalN_above_NumberIndex = unsigned(desc.AddSignal("N_above_Number", "void"));
    SignalmaxIndex = unsigned(desc.AddSignal("max", value));
    SignalminIndex = unsigned(desc.AddSignal("min", value));
}

template <class T, class Base>
void TSNumber<T, Base>::Onset(const T& x) {
    // The old value is needed after the store. Setting 8 over 5 sends "old" 5, "setted" 8 and
    // "changed" 8; the same 8 again sends "setted" alone.
    const T old = m_Number;
    m_Number = x;
    // Comparisons as the type has them: a NaN differs from everything, so
    // NaN over NaN is a change again.
    if (m_Number != old && old != kNotSet) Emit(SignaloldIndex, old);
    Emit(SignalsettedIndex, m_Number);
    // Compared again, since a slot on "setted" may have put the old value back; then no change is
    // reported.
    if (m_Number != old) Emit(SignalchangedIndex, m_Number);
}

template <class T, class Base>
void TSNumber<T, Base>::Ontest(const T& n) {
    // Copied because n may refer to the field of another number, which a slot connected here can
    // change between the emissions.
    const T value = n;
    if (value == m_Number)
        this->EmitVoid(SignalequalsIndex);
    else
        this->EmitVoid(SignalnotEqualsIndex);
    // With the number at 5 and a test of 8 this sends "N_above_Number", then "max" 8 and "min" 5.
    // A NaN passes neither comparison, so "max" and "min" both carry the number.
    if (value < m_Number)
        this->EmitVoid(SignalNumber_above_NIndex);
    else if (value > m_Number)
        this->EmitVoid(SignalN_above_NumberIndex);
    // The number's own field unless the value wins, as its signals carry it.
    if (value > m_Number)
        Emit(SignalmaxIndex, value);
    else
        Emit(SignalmaxIndex, m_Number);
    if (value < m_Number)
        Emit(SignalminIndex, value);
    else
        Emit(SignalminIndex, m_Number);
}

template <class T, class Base>
void TSNumber<T, Base>::Onadd(const T& n) {
    // Integer sums have wrapped before Onset sees them, so a range applies to the wrapped value.
    Onset(add(m_Number, n));
}

template <class T, class Base>
void TSNumber<T, Base>::Onsub(const T& n) {
    Onset(sub(m_Number, n));
}

template <class T, class Base>
void TSNumber<T, Base>::Onmul(const T& n) {
    Onset(mul(m_Number, n));
}

template <class T, class Base>
void TSNumber<T, Base>::Onpow(const T& n) {
    Onset(power(m_Number, n));
}

template <class T, class Base>
void TSNumber<T, Base>::Ondiv(const T& n) {
    // Negative zero equals T(0) as well, so a float is divided by neither zero; "setted" stays
    // silent too.
    if (n == T(0)) return;
    Onset(divide(m_Number, n));
}

template <class T, class Base>
void TSNumber<T, Base>::Onmod(const T& n) {
    if (n == T(0)) return;
    Onset(modulo(m_Number, n));
}

template <class T, class Base>
void TSNumber<T, Base>::SlotHandlerinc1(const s64&) {
    // A float of 16,777,216 cannot reach the next whole number, so adding 1 gives 16,777,216 again
    // and only "setted" goes out.
    Onset(add(m_Number, T(1)));
}

template <class T, class Base>
void TSNumber<T, Base>::SlotHandlerdec1(const s64&) {
    Onset(sub(m_Number, T(1)));
}

template <class T, class Base>
s32 TSNumber<T, Base>::GetState() {
    if constexpr (std::is_same_v<T, s64>)
        return Round(static_cast<long long>(m_Number));
    else
        return Round(m_Number);
}

template <class T, class Base>
f32 TSNumber<T, Base>::GetStateF() {
    return f32(m_Number);
}

// The header declares both instantiations extern, so the member bodies are emitted here alone; a
// further value type needs its traits and a line in both places.
template class TSNumber<s64, NumberBaseINT>;
template class TSNumber<f32, NumberBaseFLOAT>;

// ---- the registered classes ------------------------------------------------------------------

TSTargetDesc* IntNumber::GetDescStatic() {
    return TSDescribeClassOnce<IntNumber>(*NumberBaseINT::GetDescStatic(), "IntNumber");
}
TSTargetDesc* FloatNumber::GetDescStatic() {
    return TSDescribeClassOnce<FloatNumber>(*NumberBaseFLOAT::GetDescStatic(), "FloatNumber");
}

namespace {
// Each GetDescStatic asks for its parent's descriptor first, so the chain is built whatever the
// order here.
const bool registeredNumbers = TSTypeInitializer::Get().Add(&NumberBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&NumberBaseINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&NumberBaseFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&IntNumber::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&FloatNumber::GetDescStatic);
}
