#pragma once
// Constant switches and diverters: route the incoming value by itself
// against up to 32 limits ("limit_1" ...) the description sets. A switch
// fires the highest-numbered set limit the value has reached, a diverter the
// highest-numbered limit equal to it; the numbered outputs carry no value,
// and "Else" (with the value, except in the VOID diverter) takes the rest.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

template <class Payload, bool kDiverter, bool kElseCarriesValue>
class TSConstRouter : public TSTarget {
public:
    using Value = typename Payload::Value;
    static constexpr int kRoom = 32;

    static void Describe(TSTargetDesc& desc);

    void Oninput(const Value& v);
    void Setlimit_(unsigned k, const Value& v) {
        if (k >= 1 && k <= unsigned(kRoom)) m_Limits[k - 1] = v;
    }
    Value& Getlimit_(u16 k) { return m_Limits[k >= 1 && k <= kRoom ? k - 1 : 0]; }

    static unsigned SignalElseIndex() { return m_ElseIndex; }
    static unsigned SignalSignalsIndex() { return m_SignalsIndex; }

    Value m_Limits[kRoom] = {};

private:
    static bool isUnset(Value limit);
    static inline unsigned m_ElseIndex = 0, m_SignalsIndex = 0;
};

// Logic types "ConstSwitchINT", "ConstSwitchFLOAT", "ConstDiverterVOID",
// "ConstDiverterINT".
class ConstSwitchINT : public TSConstRouter<TSPayloadINT, false, true> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ConstSwitchFLOAT : public TSConstRouter<TSPayloadFLOAT, false, true> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ConstDiverterVOID : public TSConstRouter<TSPayloadINT, true, false> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ConstDiverterINT : public TSConstRouter<TSPayloadINT, true, true> {
public:
    static TSTargetDesc* GetDescStatic();
};
