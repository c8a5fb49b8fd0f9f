#pragma once
// Math boxes: the table logic's calculator. The slot that is called names
// the operation, the payload is its first operand and the second is the
// box's constant ("const") or the value of a referenced number ("number");
// each call emits "output" with the result or, when there is none,
// "divisionByZero" or (float boxes with a constant) "unknownOperation".
// Nothing is stored and the number is only read.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

#include <type_traits>

enum class TSMathOp { kAdd, kSub, kInvSub, kMul, kDiv, kInvDiv, kPow, kLogConst, kInvPow, kMod, kInvMod, kAbs };
enum class TSMathOutcome { kResult, kDivisionByZero, kUnknownOperation };

// The operations on x (the payload) and c (the second operand). Integers
// wrap; their "div" and "mod" truncate (the remainder takes x's sign) and
// their powers go through single precision, + 0.5, truncated to 32 bits.
// Floats: single precision, remainders in double, "log_const" as
// ln x / ln c in double for c > 0 and x > 0.
TSMathOutcome TSMathCompute(TSMathOp op, s64 x, s64 c, s64& result);
TSMathOutcome TSMathCompute(TSMathOp op, f32 x, f32 c, f32& result);

// The slots and signals every box shares; Self answers the second operand
// (false: there is none, and the call does nothing).
template <class T, class Self>
class TSMathBox : public TSTarget {
public:
    static constexpr const char* kTypeText = std::is_same_v<T, s64> ? "Qe::s64" : "float";

    void Onadd(const T& x) { operate(TSMathOp::kAdd, x); }
    void Onsub(const T& x) { operate(TSMathOp::kSub, x); }
    void Oninv_sub(const T& x) { operate(TSMathOp::kInvSub, x); }
    void Onmul(const T& x) { operate(TSMathOp::kMul, x); }
    void Ondiv(const T& x) { operate(TSMathOp::kDiv, x); }
    void Oninv_div(const T& x) { operate(TSMathOp::kInvDiv, x); }
    void Onpow(const T& x) { operate(TSMathOp::kPow, x); }
    void Onlog_const(const T& x) { operate(TSMathOp::kLogConst, x); }
    void Oninv_pow(const T& x) { operate(TSMathOp::kInvPow, x); }
    void Onmod(const T& x) { operate(TSMathOp::kMod, x); }
    void Oninv_mod(const T& x) { operate(TSMathOp::kInvMod, x); }
    void Onabs(const T& x) { operate(TSMathOp::kAbs, x); }

    static inline unsigned SignaloutputIndex = 0, SignaldivisionByZeroIndex = 0,
                           SignalunknownOperationIndex = TSTarget::kNotFound;

protected:
    // The slots of `ops` in that order, then "output" and "divisionByZero".
    static void describeMembers(TSTargetDesc& desc, std::initializer_list<TSMathOp> ops);
    void operate(TSMathOp op, const T& x);
};

// Logic type "BaseMathINT" (and "ConstMathINT", the same under a second name).
class BaseMathINT : public TSMathBox<s64, BaseMathINT> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    // Older descriptions (logic version 6 and below) meant 0 by an unset const.
    void Initialize() override;
    bool SecondOperand(s64& c) const {
        c = m_Const;
        return true;
    }
    void Setconst(const s64& v) { m_Const = v; }
    s64 m_Const = TSPayloadINT::kNotSet;
};
class ConstMathINT : public BaseMathINT {
public:
    static TSTargetDesc* GetDescStatic();
};

// Logic type "BaseMathFLOAT" (and "ConstMathFLOAT").
class BaseMathFLOAT : public TSMathBox<f32, BaseMathFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Initialize() override;
    bool SecondOperand(f32& c) const {
        c = m_Const;
        return true;
    }
    void Setconst(const f32& v) { m_Const = v; }
    f32 m_Const = TSPayloadFLOAT::kNotSet;
};
class ConstMathFLOAT : public BaseMathFLOAT {
public:
    static TSTargetDesc* GetDescStatic();
};

// Logic types "MathINT" and "MathFLOAT": the second operand is the
// referenced number's value at the moment of the call. Without a number
// (reported once when initialised) a call does nothing.
class MathINT : public TSMathBox<s64, MathINT> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Initialize() override;
    bool SecondOperand(s64& c) const {
        if (!m_Number) return false;
        c = m_Number->m_Number;
        return true;
    }
    void Setnumber(IntNumber* const& v) { m_Number = v; }
    IntNumber* m_Number = nullptr;
};
class MathFLOAT : public TSMathBox<f32, MathFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Initialize() override;
    bool SecondOperand(f32& c) const {
        if (!m_Number) return false;
        c = m_Number->m_Number;
        return true;
    }
    void Setnumber(FloatNumber* const& v) { m_Number = v; }
    FloatNumber* m_Number = nullptr;
};
