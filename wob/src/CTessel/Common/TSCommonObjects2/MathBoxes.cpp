/*
 * Turns each slot call into one calculation and one signal. The slot passes its operation and
 * payload to operate, which gets the second operand from the concrete box, lets the TSMathCompute
 * overload for the payload type do the sum and picks the signal from the outcome. The boxes differ
 * in where the second operand comes from, a constant or a referenced number, and in which
 * operations they describe as slots. A calculation changes no member of the box, so calls do not
 * depend on each other.
 */
#include "CTessel/Common/TSCommonObjects2/MathBoxes.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"

#include <cmath>
#include <cstring>

namespace {

// The guard in intDiv works only if this is the lowest s64. The same value marks an integer
// "const" that was never set.
constexpr s64 kLowest = TSPayloadINT::kNotSet;

// The sums are done unsigned because signed overflow is undefined in C++, while u64 wraps. The
// highest s64 plus 1 thus becomes the lowest.
s64 wrap(u64 v) { return s64(v); }

// Single-precision power, + 0.5, cut to 32 bits (NaN 0, beyond: the limit).
s64 intPow(s64 base, s64 exponent) {
    // An f32 holds whole numbers exactly only up to 16777216, so larger operands may be rounded
    // before the power is taken. For 2 and 10 the result is 1024.5, cut to 1024; for 2 and -1 it
    // is 0.5 + 0.5, so 1; for 4 and -1 it is 0.75, so 0.
    const f32 p = std::pow(f32(base), f32(exponent));
    return s64(TSTruncateToS32(p + 0.5f));
}

// The lowest s64 divided by -1 does not fit and is undefined, so the wrapped quotient, the same
// value, is returned. The caller must have ruled out c == 0. Division truncates: -7 / 2 gives -3.
s64 intDiv(s64 x, s64 c) { return (x == kLowest && c == -1) ? kLowest : x / c; }
// The remainder by -1 is 0 for any x, so the shortcut changes no result and avoids the undefined
// case of the lowest s64. As in intDiv, c must not be 0.
s64 intMod(s64 x, s64 c) { return c == -1 ? 0 : x % c; }
f32 floatMod(f32 x, f32 c) { return f32(std::fmod(double(x), double(c))); }

void reportMissingNumber(const TSTarget* box) {
    log_ts.write(Qe::WARNING, "%n %n: \"number\" names no number; it does nothing", box->GetTypeName().view(),
                 box->GetName().view());
}

} // namespace

// Writes r only when it returns kResult. The inverse operations swap the operands: with x = 2 and
// c = 10, kSub gives -8, kInvSub 8, kDiv 0 and kInvDiv 5.
TSMathOutcome TSMathCompute(TSMathOp op, s64 x, s64 c, s64& r) {
    switch (op) {
    case TSMathOp::kAdd: r = wrap(u64(x) + u64(c)); break;
    case TSMathOp::kSub: r = wrap(u64(x) - u64(c)); break;
    case TSMathOp::kInvSub: r = wrap(u64(c) - u64(x)); break;
    case TSMathOp::kMul: r = wrap(u64(x) * u64(c)); break;
    case TSMathOp::kDiv:
        if (c == 0) return TSMathOutcome::kDivisionByZero;
        r = intDiv(x, c);
        break;
    case TSMathOp::kInvDiv:
        // The payload is the divisor here, so the zero test is on x and not on c.
        if (x == 0) return TSMathOutcome::kDivisionByZero;
        r = intDiv(c, x);
        break;
    case TSMathOp::kMod:
        if (c == 0) return TSMathOutcome::kDivisionByZero;
        r = intMod(x, c);
        break;
    case TSMathOp::kInvMod:
        if (x == 0) return TSMathOutcome::kDivisionByZero;
        r = intMod(c, x);
        break;
    case TSMathOp::kPow: r = intPow(x, c); break;
    case TSMathOp::kInvPow: r = intPow(c, x); break;
    // Negated in unsigned arithmetic, so the lowest s64, which has no positive counterpart, comes
    // back unchanged instead of overflowing.
    case TSMathOp::kAbs: r = x < 0 ? wrap(0 - u64(x)) : x; break;
    // Integers have no logarithm here, and no integer box describes a "log_const" slot. The case
    // keeps the switch complete.
    case TSMathOp::kLogConst: return TSMathOutcome::kUnknownOperation;
    }
    return TSMathOutcome::kResult;
}

TSMathOutcome TSMathCompute(TSMathOp op, f32 x, f32 c, f32& r) {
    switch (op) {
    case TSMathOp::kAdd: r = x + c; break;
    case TSMathOp::kSub: r = x - c; break;
    case TSMathOp::kInvSub: r = c - x; break;
    case TSMathOp::kMul: r = x * c; break;
    case TSMathOp::kDiv:
        // Also true for -0.0, which compares equal to 0. A NaN divisor passes the test and gives a
        // NaN result.
        if (c == 0.0f) return TSMathOutcome::kDivisionByZero;
        r = x / c;
        break;
    case TSMathOp::kInvDiv:
        if (x == 0.0f) return TSMathOutcome::kDivisionByZero;
        r = c / x;
        break;
    case TSMathOp::kMod:
        if (c == 0.0f) return TSMathOutcome::kDivisionByZero;
        r = floatMod(x, c);
        break;
    case TSMathOp::kInvMod:
        if (x == 0.0f) return TSMathOutcome::kDivisionByZero;
        r = floatMod(c, x);
        break;
    // Not checked: a negative base with a fractional exponent gives NaN, which goes out as an
    // ordinary result.
    case TSMathOp::kPow: r = std::pow(x, c); break;
    case TSMathOp::kInvPow: r = std::pow(c, x); break;
    case TSMathOp::kLogConst:
        // Written as a negated "greater than" so that a NaN operand is refused as well, along with
        // zero and negative values. For x = 8 and c = 2 the result is about 3.
        if (!(c > 0.0f && x > 0.0f)) return TSMathOutcome::kUnknownOperation;
        r = f32(std::log(double(x)) / std::log(double(c)));
        break;
    case TSMathOp::kAbs: r = std::fabs(x); break;
    }
    return TSMathOutcome::kResult;
}

// ---- the shared box -------------------------------------------------------------------

template <class T, class Self>
void TSMathBox<T, Self>::describeMembers(TSTargetDesc& desc, std::initializer_list<TSMathOp> ops) {
    // Every box inherits all the On... methods, but only the operations listed here become slots
    // that the table logic can call by name.
    for (TSMathOp op : ops) {
        switch (op) {
        case TSMathOp::kAdd: desc.AddSlot("add", TSBindSlot<&TSMathBox::Onadd>(), kTypeText); break;
        case TSMathOp::kSub: desc.AddSlot("sub", TSBindSlot<&TSMathBox::Onsub>(), kTypeText); break;
        case TSMathOp::kInvSub: desc.AddSlot("inv_sub", TSBindSlot<&TSMathBox::Oninv_sub>(), kTypeText); break;
        case TSMathOp::kMul: desc.AddSlot("mul", TSBindSlot<&TSMathBox::Onmul>(), kTypeText); break;
        case TSMathOp::kDiv: desc.AddSlot("div", TSBindSlot<&TSMathBox::Ondiv>(), kTypeText); break;
        case TSMathOp::kInvDiv: desc.AddSlot("inv_div", TSBindSlot<&TSMathBox::Oninv_div>(), kTypeText); break;
        case TSMathOp::kPow: desc.AddSlot("pow", TSBindSlot<&TSMathBox::Onpow>(), kTypeText); break;
        case TSMathOp::kLogConst: desc.AddSlot("log_const", TSBindSlot<&TSMathBox::Onlog_const>(), kTypeText); break;
        case TSMathOp::kInvPow: desc.AddSlot("inv_pow", TSBindSlot<&TSMathBox::Oninv_pow>(), kTypeText); break;
        case TSMathOp::kMod: desc.AddSlot("mod", TSBindSlot<&TSMathBox::Onmod>(), kTypeText); break;
        case TSMathOp::kInvMod: desc.AddSlot("inv_mod", TSBindSlot<&TSMathBox::Oninv_mod>(), kTypeText); break;
        case TSMathOp::kAbs: desc.AddSlot("abs", TSBindSlot<&TSMathBox::Onabs>(), kTypeText); break;
        }
    }
    // The indices are statics of each instantiation, so BaseMathINT and MathINT have their own,
    // while ConstMathINT shares those of BaseMathINT.
    SignaloutputIndex = unsigned(desc.AddSignal("output", kTypeText));
    SignaldivisionByZeroIndex = unsigned(desc.AddSignal("divisionByZero", "void"));
}

template <class T, class Self>
void TSMathBox<T, Self>::operate(TSMathOp op, const T& x) {
    T c{};
    // Self is known at compile time, so this needs no virtual call. The test comes before every
    // operation, which means that a number box without a number does nothing even for "abs",
    // although that needs no second operand.
    if (!static_cast<const Self*>(this)->SecondOperand(c)) return;
    T result{};
    switch (TSMathCompute(op, x, c, result)) {
    case TSMathOutcome::kResult: GetConnection(SignaloutputIndex)._Call(this, &result); break;
    case TSMathOutcome::kDivisionByZero: EmitVoid(SignaldivisionByZeroIndex); break;
    // Only kLogConst leads here, and only BaseMathFLOAT lists it. That class also adds the signal;
    // for the other boxes the index stays kNotFound.
    case TSMathOutcome::kUnknownOperation: EmitVoid(SignalunknownOperationIndex); break;
    }
}

template class TSMathBox<s64, BaseMathINT>;
template class TSMathBox<f32, BaseMathFLOAT>;
template class TSMathBox<s64, MathINT>;
template class TSMathBox<f32, MathFLOAT>;

namespace {
// Holds no powers and no logarithm, so number boxes have no such slots and need no
// "unknownOperation" signal.
constexpr std::initializer_list<TSMathOp> kNumberOps = {TSMathOp::kAdd,    TSMathOp::kSub, TSMathOp::kInvSub,
                                                         TSMathOp::kMul,    TSMathOp::kDiv, TSMathOp::kInvDiv,
                                                         TSMathOp::kMod,    TSMathOp::kInvMod, TSMathOp::kAbs};
}

// ---- constant boxes ---------------------------------------------------------------------

TSTargetDesc* BaseMathINT::GetDescStatic() {
    return TSDescribeClassOnce<BaseMathINT>(TSTarget::GetDescStatic(), "BaseMathINT");
}
TSTargetDesc* ConstMathINT::GetDescStatic() {
    // The second name has its own description and done flag, with the BaseMathINT description as
    // its base.
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<ConstMathINT>(desc, done, *BaseMathINT::GetDescStatic(), "ConstMathINT");
}

void BaseMathINT::Describe(TSTargetDesc& desc) {
    static TSInt64PVP constant;
    // Must be the value that Initialize compares with, or an unset constant would not be
    // recognised in older tables.
    constant.SetDefaultValue(TSPayloadINT::kNotSet);
    desc.AddProperty("const", TSBindSetter<&BaseMathINT::Setconst>(), TSBindGetter<&BaseMathINT::m_Const>(), &constant,
                     2);
    describeMembers(desc, {TSMathOp::kAdd, TSMathOp::kSub, TSMathOp::kInvSub, TSMathOp::kMul, TSMathOp::kDiv,
                           TSMathOp::kInvDiv, TSMathOp::kPow, TSMathOp::kInvPow, TSMathOp::kMod, TSMathOp::kInvMod,
                           TSMathOp::kAbs});
}

void BaseMathINT::Initialize() {
    // At version 6 an unset constant makes "add" return its payload and "div" emit
    // "divisionByZero". At later versions, or without an engine, the marker value stays and is
    // used as an ordinary operand.
    if (m_Const == TSPayloadINT::kNotSet && m_Engine && m_Engine->GetLogicVersion() <= 6) m_Const = 0;
}

TSTargetDesc* BaseMathFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<BaseMathFLOAT>(TSTarget::GetDescStatic(), "BaseMathFLOAT");
}
TSTargetDesc* ConstMathFLOAT::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<ConstMathFLOAT>(desc, done, *BaseMathFLOAT::GetDescStatic(), "ConstMathFLOAT");
}

void BaseMathFLOAT::Describe(TSTargetDesc& desc) {
    static TSFloatPVP constant;
    constant.SetDefaultValue(TSPayloadFLOAT::kNotSet);
    desc.AddProperty("const", TSBindSetter<&BaseMathFLOAT::Setconst>(), TSBindGetter<&BaseMathFLOAT::m_Const>(),
                     &constant, 2);
    describeMembers(desc, {TSMathOp::kAdd, TSMathOp::kSub, TSMathOp::kInvSub, TSMathOp::kMul, TSMathOp::kDiv,
                           TSMathOp::kInvDiv, TSMathOp::kPow, TSMathOp::kLogConst, TSMathOp::kInvPow, TSMathOp::kMod,
                           TSMathOp::kInvMod, TSMathOp::kAbs});
    // Added after describeMembers, so it follows "output" and "divisionByZero" in the order of
    // signals.
    SignalunknownOperationIndex = unsigned(desc.AddSignal("unknownOperation", "void"));
}

void BaseMathFLOAT::Initialize() {
    if (m_Const == TSPayloadFLOAT::kNotSet && m_Engine && m_Engine->GetLogicVersion() <= 6) m_Const = 0.0f;
}

// ---- number boxes -----------------------------------------------------------------------

TSTargetDesc* MathINT::GetDescStatic() { return TSDescribeClassOnce<MathINT>(TSTarget::GetDescStatic(), "MathINT"); }

void MathINT::Describe(TSTargetDesc& desc) {
    static TSObjectPVPIntNumber number;
    desc.AddProperty("number", TSBindSetter<&MathINT::Setnumber>(), TSBindGetter<&MathINT::m_Number>(), &number, 2);
    describeMembers(desc, kNumberOps);
}

void MathINT::Initialize() {
    // This only warns. SecondOperand tests the pointer again on each call, so a number set later
    // makes the box work.
    if (!m_Number) reportMissingNumber(this);
}

TSTargetDesc* MathFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<MathFLOAT>(TSTarget::GetDescStatic(), "MathFLOAT");
}

void MathFLOAT::Describe(TSTargetDesc& desc) {
    static TSObjectPVPFloatNumber number;
    desc.AddProperty("number", TSBindSetter<&MathFLOAT::Setnumber>(), TSBindGetter<&MathFLOAT::m_Number>(), &number,
                     2);
    describeMembers(desc, kNumberOps);
}

void MathFLOAT::Initialize() {
    if (!m_Number) reportMissingNumber(this);
}

namespace {
// Adds the description functions during static initialisation. Each Add must return true for the
// next one to run.
const bool registeredMathBoxes = TSTypeInitializer::Get().Add(&BaseMathINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstMathINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&MathINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&BaseMathFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstMathFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&MathFLOAT::GetDescStatic);
}
