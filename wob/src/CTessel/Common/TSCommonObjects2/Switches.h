#pragma once
// Switches: route an input by a value kept in the switch ("Value", set
// through "setValue" / "intSetValue") against up to 32 limits; the input
// leaves on the highest-numbered set limit the value has reached, and is
// dropped when none is. Other classes read a switch through SwitchBase: its
// instance count, GetLimit and "Value".
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// Logic type "SwitchBase": "Value" and the two value slots, no outputs.
class SwitchBase : public TSTarget {
public:
    static constexpr int kRoom = 32;
    // Limits below this (the lowest float included) are not set.
    static constexpr f32 kUnsetBelow = -1.7014117e38f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The description's value is what Reset puts back.
    void Initialize() override { m_InitialValue = m_Value; }
    void Reset() override { m_Value = m_InitialValue; }

    // Emit output index + 1 with data; the base (and the VOID class) with no
    // value.
    virtual void CallSignal(int index, void* data);
    // Limit index + 1 (0-based index); the base has none set.
    virtual f32 GetLimit(unsigned index) {
        (void)index;
        return TSPayloadFLOAT::kNotSet;
    }

    void HandleInput(void* data);
    void SetValue(const f32& v) { m_Value = v; }
    f32 GetValue() const { return m_Value; }
    void OnsetValue(const f32& v) { m_Value = v; }
    void OnintSetValue(const s64& v) { m_Value = f32(v); }

    f32 m_Value = 0.0f;
    f32 m_InitialValue = 0.0f;
};

// A reference to a switch of any of the switch types.
class TSObjectPVPSwitchBase : public TSObjectPVP<SwitchBase*> {
public:
    TSObjectPVPSwitchBase() : TSObjectPVP<SwitchBase*>("SwitchBase") {}
};

template <class Payload>
class TSSwitch : public SwitchBase {
public:
    using Value = typename Payload::Value;
    static constexpr bool kVoid = std::is_same_v<Payload, TSPayloadVOID>;

    static void Describe(TSTargetDesc& desc);

    void CallSignal(int index, void* data) override;
    f32 GetLimit(unsigned index) override { return index < unsigned(kRoom) ? m_Limits[index] : TSPayloadFLOAT::kNotSet; }
    void Oninput(const Value& v) { HandleInput(kVoid ? nullptr : const_cast<Value*>(&v)); }
    void Setlimit_(unsigned k, const f32& v) {
        if (k >= 1 && k <= unsigned(kRoom)) m_Limits[k - 1] = v;
    }
    f32& Getlimit_(u16 k) { return m_Limits[k >= 1 && k <= kRoom ? k - 1 : 0]; }

    f32 m_Limits[kRoom] = {};
};

class SwitchVOID : public TSSwitch<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class SwitchInt : public TSSwitch<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class SwitchFloat : public TSSwitch<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class SwitchString : public TSSwitch<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
// Second names of the three above.
class SwitchINT : public SwitchInt {
public:
    static TSTargetDesc* GetDescStatic();
};
class SwitchFLOAT : public SwitchFloat {
public:
    static TSTargetDesc* GetDescStatic();
};
class SwitchSTRING : public SwitchString {
public:
    static TSTargetDesc* GetDescStatic();
};
