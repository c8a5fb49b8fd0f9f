#pragma once
// Variable interfaces: a handle on a number kept elsewhere in the logic.
// Every change goes through the number's own Onset (so its signals fire and
// a ranged number clamps), and the interface then reports on its own
// signals: "setted" always, "changed" when the number differs afterwards
// from what it was before, both carrying the number's stored value.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSTarget.h"

// "Number", slots "set", "test", "add", "sub", "mul", "div", "inc1", "dec1",
// "get"; signals "changed", "setted", "equals", "Number_above_N",
// "N_above_Number", "number". Without a number every slot does nothing.
template <class T, class Number, class NumberProvider>
class TSVariableInterface : public TSTarget {
public:
    using Payload = typename TSNumberTraits<T>::Payload;

    static void Describe(TSTargetDesc& desc);

    // Reports an interface that names no number.
    void Initialize() override;

    void SetNumber(Number* const& v) { m_Number = v; }
    Number* GetNumber() const { return m_Number; }

    void Onset(const T& v);
    void Ontest(const T& n);
    void Onadd(const T& n);
    void Onsub(const T& n);
    void Onmul(const T& n);
    // A divisor of 0 (or -0) changes and emits nothing.
    void Ondiv(const T& n);

    static inline unsigned SignalchangedIndex = 0, SignalsettedIndex = 0, SignalequalsIndex = 0,
                           SignalNumber_above_NIndex = 0, SignalN_above_NumberIndex = 0, SignalnumberIndex = 0;

    Number* m_Number = nullptr;

private:
    void SlotHandlerinc1(const s64&);
    void SlotHandlerdec1(const s64&);
    void SlotHandlerget(const s64&);
    void emitNumber(unsigned signal) { GetConnection(signal)._Call(this, &m_Number->m_Number); }
};

// Logic type "VariableInterfaceInt".
class VariableInterfaceInt : public TSVariableInterface<s64, IntNumber, TSObjectPVPIntNumber> {
public:
    static TSTargetDesc* GetDescStatic();
};
// Logic type "VariableInterface": a second name of the one above.
class VariableInterface : public VariableInterfaceInt {
public:
    static TSTargetDesc* GetDescStatic();
};
// Logic type "VariableInterfaceFloat".
class VariableInterfaceFloat : public TSVariableInterface<f32, FloatNumber, TSObjectPVPFloatNumber> {
public:
    static TSTargetDesc* GetDescStatic();
};
