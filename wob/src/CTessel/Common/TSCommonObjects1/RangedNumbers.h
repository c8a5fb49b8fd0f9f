#pragma once
// Ranged numbers: numbers with an inclusive lower and upper bound. Every
// change that would leave the range is clamped to the bound it crosses and
// reported on "overflow" or "underflow"; the bounds move at run time, and a
// random value can be drawn within them.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"

// Appends to the number's vocabulary: properties "Min" and "Max" (0 by
// default); slots "setMinValue", "setMaxValue", "setMin", "setMax",
// "setRandom", "setDifferentRandom"; signals "overflow" and "underflow".
template <class Number>
class TSRangedNumber : public Number {
public:
    using T = typename Number::Value;

    static void Describe(TSTargetDesc& desc);

    // Above Max: to Max (when not there already), then "overflow"; below
    // Min likewise with "underflow"; else the number's plain set. The
    // clamped value goes through the plain set, so even bounds in the wrong
    // order from a description clamp once.
    void Onset(const T& x) override;
    // Moves a bound; one moved past the other drags it along, and a number
    // left outside is pulled in with the set signals and "underflow" or
    // "overflow".
    void OnsetMinValue(const T& v);
    void OnsetMaxValue(const T& v);
    // A random value of [Min, Max] other than the current one; nothing for a
    // range of one value, nor after 64 draws that all gave the current value.
    void OnsetDifferentRandom(const s64&);

    // Takes the bounds the description gave (and reports them out of order:
    // every set then ends at Max); the number is not clamped here.
    void Initialize() override;
    // Bounds and number back to the description's, silently.
    void Reset() override;

    void SetMin(const T& v) { m_Min = v; }
    void SetMax(const T& v) { m_Max = v; }
    const T& GetMin() const { return m_Min; }
    const T& GetMax() const { return m_Max; }

    static constexpr int kMaxDifferentDraws = 64;
    static inline unsigned SignaloverflowIndex = 0, SignalunderflowIndex = 0;

    T m_Min = T(0);
    T m_Max = T(0);
    T m_ResetMin = T(0);
    T m_ResetMax = T(0);

private:
    void SlotHandlersetMin(const s64&) { this->Onset(m_Min); }
    void SlotHandlersetMax(const s64&) { this->Onset(m_Max); }
    void SlotHandlersetRandom(const s64&);
    // A uniform draw of [Min, Max] from the engine's generator.
    T draw();
};

extern template class TSRangedNumber<IntNumber>;
extern template class TSRangedNumber<FloatNumber>;

// Logic type "IntRangedNumber": draws are uniform over every value of the
// range, the full 64-bit range included.
class IntRangedNumber : public TSRangedNumber<IntNumber> {
public:
    static TSTargetDesc* GetDescStatic();
};

// Logic type "FloatRangedNumber": draws lie in [Min, Max); a NaN is neither
// above nor below the range and is stored as it is.
class FloatRangedNumber : public TSRangedNumber<FloatNumber> {
public:
    static TSTargetDesc* GetDescStatic();
};
