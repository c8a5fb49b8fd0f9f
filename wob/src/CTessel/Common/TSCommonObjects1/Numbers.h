#pragma once
// Numbers: the table logic's variables. IntNumber holds a signed 64-bit
// integer, FloatNumber a 32-bit float; both change on incoming signals, report
// each change, compare themselves with an incoming value, and are state
// holders. Every change goes through the virtual Onset, so a number's own
// signals fire whoever changes it and a ranged number applies its range.
//
// The two share one template (TSNumber); the differences are the value type
// and its arithmetic: integers wrap, and their "pow" goes through a float.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// Levels of the descriptor hierarchy only: state 0, nothing to wire.
class NumberBase : public StateHolder {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
};
class NumberBaseINT : public NumberBase {
public:
    static TSTargetDesc* GetDescStatic();
};
class NumberBaseFLOAT : public NumberBase {
public:
    static TSTargetDesc* GetDescStatic();
};

template <class T>
struct TSNumberTraits;
template <>
struct TSNumberTraits<s64> {
    using Payload = TSPayloadINT;
};
template <>
struct TSNumberTraits<f32> {
    using Payload = TSPayloadFLOAT;
};

// Properties "Number" (not set by default) and "skipHotseat"; slots "set",
// "test", "add", "sub", "mul", "pow", "div", "mod", "inc1", "dec1", "get";
// signals "equals", "notEquals", "setted", "old", "changed", "number",
// "Number_above_N", "N_above_Number", "max", "min". Every step that follows
// an emission reads the number again: any connected slot may change it.
template <class T, class Base>
class TSNumber : public Base {
public:
    using Value = T;
    using Traits = TSNumberTraits<T>;
    static constexpr T kNotSet = Traits::Payload::kNotSet;

    static void Describe(TSTargetDesc& desc);

    // Stores x; "old" (unless the value was not set) when it changes,
    // "setted" always, "changed" when the value differs afterwards.
    virtual void Onset(const T& x);
    // "equals" or "notEquals", "Number_above_N" or "N_above_Number" (neither
    // when equal), then "max" and "min" of the two.
    void Ontest(const T& n);
    void Onadd(const T& n);
    void Onsub(const T& n);
    void Onmul(const T& n);
    void Onpow(const T& n);
    // A divisor of 0 changes and emits nothing.
    void Ondiv(const T& n);
    // Floored modulo: the result takes the divisor's sign.
    void Onmod(const T& n);

    // Integers: the low 32 bits; floats: rounded half away from zero.
    s32 GetState() override;
    f32 GetStateF() override;
    // The value the description gave, restored silently by Reset.
    void PostInitialize() override { m_ResetValue = m_Number; }
    void Reset() override { m_Number = m_ResetValue; }
    // With skipHotseat the number keeps its value across a change of player.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return this->IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
    }

    T& GetNumber() { return m_Number; }
    void SetNumber(const T& v) { m_Number = v; }
    void SetskipHotseat(const bool& v) { m_SkipHotseat = v; }

    static inline unsigned SignalequalsIndex = 0, SignalnotEqualsIndex = 0, SignalsettedIndex = 0,
                           SignaloldIndex = 0, SignalchangedIndex = 0, SignalnumberIndex = 0,
                           SignalNumber_above_NIndex = 0, SignalN_above_NumberIndex = 0, SignalmaxIndex = 0,
                           SignalminIndex = 0;

    T m_Number = kNotSet;
    bool m_SkipHotseat = false;
    T m_ResetValue = kNotSet;

protected:
    void Emit(unsigned signal, const T& value) { this->GetConnection(signal)._Call(this, &value); }

private:
    void SlotHandlerinc1(const s64&);
    void SlotHandlerdec1(const s64&);
    void SlotHandlerget(const s64&) { Emit(SignalnumberIndex, m_Number); }
};

extern template class TSNumber<s64, NumberBaseINT>;
extern template class TSNumber<f32, NumberBaseFLOAT>;

// Logic type "IntNumber": 64-bit arithmetic that wraps; "pow" computes in
// single precision and saturates back to 64 bits.
class IntNumber : public TSNumber<s64, NumberBaseINT> {
public:
    static TSTargetDesc* GetDescStatic();
};

// Logic type "FloatNumber": single-precision arithmetic, IEEE comparisons
// (a NaN equals nothing).
class FloatNumber : public TSNumber<f32, NumberBaseFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};

// References to numbers (type texts "IntNumber" and "FloatNumber").
class TSObjectPVPIntNumber : public TSObjectPVP<IntNumber*> {
public:
    TSObjectPVPIntNumber() : TSObjectPVP<IntNumber*>("IntNumber") {}
};
class TSObjectPVPFloatNumber : public TSObjectPVP<FloatNumber*> {
public:
    TSObjectPVPFloatNumber() : TSObjectPVP<FloatNumber*>("FloatNumber") {}
};
