/*
 * Lets logic change, compare and read a number that another object owns, for 64-bit integers and
 * for floats. The arithmetic slots compute a new value with the overloaded helpers and pass it to
 * Onset, the one place that writes to the number and emits "setted" and "changed". Ontest and
 * "get" only read. The target is checked on each call, since the property can be left unset.
 */
#include "CTessel/Common/TSCommonObjects3/VariableInterfaces.h"

#include "CTessel/Common/TSCommonObjects2/TypeAliases.h"
#include "CTessel/Common/TSCommonObjects3/MissingReference.h"

#include <type_traits>

namespace {


// Integer arithmetic wraps (two's complement) instead of overflowing.
s64 add(s64 a, s64 b) { return s64(u64(a) + u64(b)); }
// Goes through u64 because signed overflow is undefined in C++: -9223372036854775808 minus 1 gives
// 9223372036854775807.
s64 sub(s64 a, s64 b) { return s64(u64(a) - u64(b)); }
s64 mul(s64 a, s64 b) { return s64(u64(a) * u64(b)); }
// The lowest s64 divided by -1 does not fit in s64, so -1 is handled as a wrapping negation, which
// returns that lowest value unchanged. Otherwise the quotient is cut towards zero, -7 / 2 being
// -3. The caller must rule out b == 0, as Ondiv does.
s64 div(s64 a, s64 b) { return b == -1 ? s64(u64(0) - u64(a)) : a / b; }
// The f32 overloads share the names of the integer ones, so the template picks the right
// arithmetic by T alone.
f32 add(f32 a, f32 b) { return a + b; }
f32 sub(f32 a, f32 b) { return a - b; }
f32 mul(f32 a, f32 b) { return a * b; }
f32 div(f32 a, f32 b) { return a / b; }

} // namespace

template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Describe(TSTargetDesc& desc) {
    static NumberProvider number;
    const char* type = Payload::kTypeText;
    desc.AddProperty("Number", TSBindSetter<&TSVariableInterface::SetNumber>(),
                     TSBindGetter<&TSVariableInterface::m_Number>(), &number, 0);
    desc.AddSlot("set", TSBindSlot<&TSVariableInterface::Onset>(), type);
    desc.AddSlot("test", TSBindSlot<&TSVariableInterface::Ontest>(), type);
    desc.AddSlot("add", TSBindSlot<&TSVariableInterface::Onadd>(), type);
    desc.AddSlot("sub", TSBindSlot<&TSVariableInterface::Onsub>(), type);
    desc.AddSlot("mul", TSBindSlot<&TSVariableInterface::Onmul>(), type);
    desc.AddSlot("div", TSBindSlot<&TSVariableInterface::Ondiv>(), type);
    desc.AddSlot("inc1", TSBindSlot<&TSVariableInterface::SlotHandlerinc1>(), "void");
    desc.AddSlot("dec1", TSBindSlot<&TSVariableInterface::SlotHandlerdec1>(), "void");
    desc.AddSlot("get", TSBindSlot<&TSVariableInterface::SlotHandlerget>(), "void");
    SignalchangedIndex = unsigned(desc.AddSignal("changed", type));
    SignalsettedIndex = unsigned(desc.AddSignal("setted", type));
    SignalequalsIndex = unsigned(desc.AddSignal("equals", "void"));
    SignalNumber_above_NIndex = unsigned(desc.AddSignal("Number_above_N", "void"));
    SignalN_above_NumberIndex = unsigned(desc.AddSignal("N_above_Number", "void"));
    SignalnumberIndex = unsigned(desc.AddSignal("number", type));
}

template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Initialize() {
    if (!m_Number) TSReportMissingReference(this, "Number", std::is_same_v<T, s64> ? "IntNumber" : "FloatNumber");
}

template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Onset(const T& v) {
    if (!m_Number) return;
    // Copied before the write, as it is the only record of the former value for the comparison at
    // the end.
    const T old = m_Number->m_Number;
    const T value = v; // v may be the number itself
    // The number decides what it stores. If it is limited to 10 and holds 8, adding 5 asks for 13
    // and stores 10, and both signals carry 10; adding 5 again emits only "setted".
    m_Number->Onset(value);
    // The comparison that follows reads the number after this signal's chain has run, so a change
    // made there counts too.
    emitNumber(SignalsettedIndex);
    // Floats: a NaN always counts as changed, 0 and -0 as equal.
    if (!(m_Number->m_Number == old)) emitNumber(SignalchangedIndex);
}

template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Ontest(const T& n) {
    if (!m_Number) return;
    const T number = m_Number->m_Number;
    // With the number at 7 and n at 5, "Number_above_N" is emitted. A float NaN on either side
    // fails both comparisons and ends in "equals".
    if (number < n)
        EmitVoid(SignalN_above_NumberIndex);
    else if (number > n)
        EmitVoid(SignalNumber_above_NIndex);
    else
        EmitVoid(SignalequalsIndex);
}

template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Onadd(const T& n) {
    // The sum goes through Onset, so adding 0 still emits "setted".
    if (m_Number) Onset(add(m_Number->m_Number, n));
}
template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Onsub(const T& n) {
    if (m_Number) Onset(sub(m_Number->m_Number, n));
}
template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Onmul(const T& n) {
    if (m_Number) Onset(mul(m_Number->m_Number, n));
}
template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::Ondiv(const T& n) {
    // The comparison with zero also catches -0, while a NaN divisor passes and makes the result
    // NaN. For integers 7 divided by 2 stores 3, if the number accepts it.
    if (m_Number && !(n == T(0))) Onset(div(m_Number->m_Number, n));
}
template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::SlotHandlerinc1(const s64&) {
    // T(1) is 1 or 1.0f, so the step has the number's own type and follows the same path as "add".
    Onadd(T(1));
}
template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::SlotHandlerdec1(const s64&) {
    Onsub(T(1));
}
template <class T, class Number, class NumberProvider>
void TSVariableInterface<T, Number, NumberProvider>::SlotHandlerget(const s64&) {
    // Emits "number" with the stored value and leaves the number untouched.
    if (m_Number) emitNumber(SignalnumberIndex);
}

// The template's members are defined in this source, so both instantiations are needed here for
// the derived classes to link.
template class TSVariableInterface<s64, IntNumber, TSObjectPVPIntNumber>;
template class TSVariableInterface<f32, FloatNumber, TSObjectPVPFloatNumber>;

TSTargetDesc* VariableInterfaceInt::GetDescStatic() {
    return TSDescribeClassOnce<VariableInterfaceInt>(TSTarget::GetDescStatic(), "VariableInterfaceInt");
}
TSTargetDesc* VariableInterface::GetDescStatic() {
    return TSDescribeAlias<VariableInterface, VariableInterfaceInt>("VariableInterface");
}
TSTargetDesc* VariableInterfaceFloat::GetDescStatic() {
    return TSDescribeClassOnce<VariableInterfaceFloat>(TSTarget::GetDescStatic(), "VariableInterfaceFloat");
}

namespace {
// Evaluated during static initialisation; an Add that returns false keeps the types after it from
// being registered.
const bool registeredVariableInterfaces = TSTypeInitializer::Get().Add(&VariableInterfaceInt::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VariableInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VariableInterfaceFloat::GetDescStatic);
}
