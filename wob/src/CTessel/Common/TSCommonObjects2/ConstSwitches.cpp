/*
 * Compares an incoming value with a row of limits and fires the signal of the first match,
 * searching from the highest number down. One template covers switches (value at or above the
 * limit) and diverters (value equal to it), and a further flag decides whether "Else" carries the
 * value. Describe stores the signal indices that Oninput later emits on, separately for each
 * instantiation.
 */
#include "CTessel/Common/TSCommonObjects2/ConstSwitches.h"

#include <algorithm>

template <class Payload, bool kDiverter, bool kElseCarriesValue>
void TSConstRouter<Payload, kDiverter, kElseCarriesValue>::Describe(TSTargetDesc& desc) {
    static typename Payload::Provider limit;
    // The default is the marker that isUnset recognises, so a limit left at it takes no part in
    // the search.
    limit.SetDefaultValue(Payload::kNotSet);
    // The switches' limits went out of the saved state after version 8.
    desc.AddPropertyRun("limit_", 1, kRoom, TSBindSetter<&TSConstRouter::Setlimit_>(),
                        TSBindGetter<&TSConstRouter::Getlimit_>(), &limit, 2, 0, kDiverter ? 0xFFFFFFFFu : 8u);
    desc.AddSlot("input", TSBindSlot<&TSConstRouter::Oninput>(), Payload::kTypeText);
    // The declared type must agree with what Oninput sends on "Else". This signal takes an index
    // ahead of the numbered run, so both indices are stored.
    m_ElseIndex = unsigned(desc.AddSignal("Else", kElseCarriesValue ? Payload::kTypeText : "void"));
    m_SignalsIndex = unsigned(desc.AddSignalRun("Signal", 1, kRoom, "void"));
}

template <class Payload, bool kDiverter, bool kElseCarriesValue>
bool TSConstRouter<Payload, kDiverter, kElseCarriesValue>::isUnset(Value limit) {
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if constexpr (std::is_same_v<Value, f32>)
        return !(limit > Payload::kNotSet); // the lowest float, below it, or NaN
    else
        return limit == Payload::kNotSet;
}

template <class Payload, bool kDiverter, bool kElseCarriesValue>
void TSConstRouter<Payload, kDiverter, kElseCarriesValue>::Oninput(const Value& v) {
    const Value value = v; // the payload may live in a slot that changes it
    // The cap keeps the loop inside m_Limits.
    const int n = std::min<int>(m_InstanceCount, kRoom);
    // The number decides, not the size of the limit. With limits 10, 20, 30, a switch sends 25 to
    // "Signal2" and 5 to "Else"; with limits 30, 10, it sends 35 to "Signal2" because limit_2 is
    // tried first. Among equal limits the highest number wins.
    for (int k = n; k >= 1; --k) {
        const Value limit = m_Limits[k - 1];
        if (isUnset(limit)) continue;
        if (kDiverter ? value == limit : value >= limit) {
            EmitVoid(m_SignalsIndex + unsigned(k - 1));
            return;
        }
    }
    if constexpr (kElseCarriesValue)
        GetConnection(m_ElseIndex)._Call(this, &value);
    else
        EmitVoid(m_ElseIndex);
}

template class TSConstRouter<TSPayloadINT, false, true>;
template class TSConstRouter<TSPayloadFLOAT, false, true>;
template class TSConstRouter<TSPayloadINT, true, false>;
// Differs from the line above only in the "Else" payload, yet is a separate class with its own
// signal indices.
template class TSConstRouter<TSPayloadINT, true, true>;

TSTargetDesc* ConstSwitchINT::GetDescStatic() {
    return TSDescribeClassOnce<ConstSwitchINT>(TSTarget::GetDescStatic(), "ConstSwitchINT");
}
TSTargetDesc* ConstSwitchFLOAT::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<ConstSwitchFLOAT>(desc, done, TSTarget::GetDescStatic(), "ConstSwitchFLOAT",
                                             [](TSTargetDesc& d) {
                                                 Describe(d);
                                                 d.m_MinVersion = 8; // saved from version 8 on
                                             });
}
TSTargetDesc* ConstDiverterVOID::GetDescStatic() {
    return TSDescribeClassOnce<ConstDiverterVOID>(TSTarget::GetDescStatic(), "ConstDiverterVOID");
}
TSTargetDesc* ConstDiverterINT::GetDescStatic() {
    return TSDescribeClassOnce<ConstDiverterINT>(TSTarget::GetDescStatic(), "ConstDiverterINT");
}

namespace {
const bool registeredConstSwitches = TSTypeInitializer::Get().Add(&ConstSwitchINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstSwitchFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstDiverterVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstDiverterINT::GetDescStatic);
}
