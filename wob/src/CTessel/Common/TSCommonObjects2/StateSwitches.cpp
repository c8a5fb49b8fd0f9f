/*
 * Routes an input to one of several numbered outputs according to the current state of a
 * StateHolder, or to the else output when no limit fits. The diverters look for a limit equal to
 * the state, the switches for a limit the state has reached. Both read the state afresh for each
 * input and search from the highest output in use downwards, so the order of the limits matters.
 * The payload pointer is handed on without being looked at, which lets one search serve all the
 * payload types.
 */
#include "CTessel/Common/TSCommonObjects2/StateSwitches.h"

#include "CTessel/Common/TSCommonObjects2/TypeAliases.h"

namespace {
// Recognised by plain equality, so it must be a value that equals itself, which a NaN does not.
constexpr f32 kUnsetLimit = TSPayloadFLOAT::kNotSet;
}

template <int Room>
void TSStateRouterBase<Room>::describeBase(TSTargetDesc& desc) {
    static TSObjectPVPStateHolder holder;
    static TSFloatPVP limit;
    limit.SetDefaultValue(kUnsetLimit);
    desc.AddProperty("StateHolder", TSBindSetter<&TSStateRouterBase::SetStateHolder>(),
                     TSBindGetter<&TSStateRouterBase::m_StateHolder>(), &holder, 0);
    // The limits are numbered from 1 to Room, while m_Limits is indexed from 0; hence the k - 1 in
    // the searches.
    desc.AddPropertyRun("limit_", 1, Room, TSBindSetter<&TSStateRouterBase::Setlimit_>(),
                        TSBindGetter<&TSStateRouterBase::Getlimit_>(), &limit, 0);
}

template <int Room>
void TSStateRouterBase<Room>::Initialize() {
    // This only reports. The searches test the pointer themselves and drop the input, without even
    // using the else output.
    if (!m_StateHolder) TSReportMissingStateHolder(this, "StateHolder");
}

template class TSStateRouterBase<32>;
template class TSStateRouterBase<16>;

TSTargetDesc* StateDiverterBase::GetDescStatic() {
    return TSDescribeClassOnce<StateDiverterBase>(TSTarget::GetDescStatic(), "StateDiverterBase");
}

// With limits 1, 2, 2 and state 2, k = 3 matches first and index 2 is called, so the highest of
// equal limits wins. State 5 matches none and goes to the else output.
void StateDiverterBase::HandleInput(void* data) {
    if (!m_StateHolder) return;
    const f32 state = m_StateHolder->GetStateF();
    for (int k = outputsInUse(); k >= 1; --k) {
        const f32 limit = m_Limits[k - 1];
        // The match is exact, so a state of 2.5 does not fit a limit of 2. A negative limit never
        // matches, which makes it a way to switch an output off.
        if (limit >= 0.0f && state == limit) {
            CallSignalSignals(k - 1, data);
            return;
        }
    }
    CallElseSignal(data);
}

TSTargetDesc* StateSwitchBase::GetDescStatic() {
    return TSDescribeClassOnce<StateSwitchBase>(TSTarget::GetDescStatic(), "StateSwitchBase");
}

// With limits 0, 10, 20 and state 15, k = 3 fails, k = 2 fits and index 1 is called; state -1 goes
// to the else output. The limits should rise with the output number: with 20, 10 and state 25 the
// second output is taken and the first is never reached.
void StateSwitchBase::HandleInput(void* data) {
    if (!m_StateHolder) return;
    const f32 state = m_StateHolder->GetStateF();
    for (int k = outputsInUse(); k >= 1; --k) {
        const f32 limit = m_Limits[k - 1];
        // Skipped by its exact value and not by its sign, because a negative limit is a valid
        // threshold here, unlike in the diverter.
        if (limit == kUnsetLimit) continue;
        if (state >= limit) {
            CallSignal(k - 1, data);
            return;
        }
    }
    CallElse(data);
}

template <class Base, class Payload>
void TSStateRouter<Base, Payload>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&TSStateRouter::Oninput>(), Payload::kTypeText);
    m_ElseIndex = unsigned(desc.AddSignal("Else", Payload::kTypeText));
    m_SignalsIndex = unsigned(desc.AddSignalRun("Signal", 1, Base::kRoom, Payload::kTypeText));
}

// Describe is defined in this source file, so each pairing of a base and a payload has to be
// instantiated here.
template class TSStateRouter<StateDiverterBase, TSPayloadVOID>;
template class TSStateRouter<StateDiverterBase, TSPayloadINT>;
template class TSStateRouter<StateDiverterBase, TSPayloadFLOAT>;
template class TSStateRouter<StateDiverterBase, TSPayloadSTRING>;
template class TSStateRouter<StateSwitchBase, TSPayloadVOID>;
template class TSStateRouter<StateSwitchBase, TSPayloadINT>;
template class TSStateRouter<StateSwitchBase, TSPayloadFLOAT>;
template class TSStateRouter<StateSwitchBase, TSPayloadSTRING>;

TSTargetDesc* StateDiverterVOID::GetDescStatic() {
    return TSDescribeClassOnce<StateDiverterVOID>(*StateDiverterBase::GetDescStatic(), "StateDiverterVOID");
}
TSTargetDesc* StateDiverterINT::GetDescStatic() {
    return TSDescribeClassOnce<StateDiverterINT>(*StateDiverterBase::GetDescStatic(), "StateDiverterINT");
}
TSTargetDesc* StateDiverterFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<StateDiverterFLOAT>(*StateDiverterBase::GetDescStatic(), "StateDiverterFLOAT");
}
TSTargetDesc* StateDiverterSTRING::GetDescStatic() {
    return TSDescribeClassOnce<StateDiverterSTRING>(*StateDiverterBase::GetDescStatic(), "StateDiverterSTRING");
}
// The two names differ only in case. This one is described as an alias of StateDiverterINT and not
// as a further class below StateDiverterBase.
TSTargetDesc* StateDiverterInt::GetDescStatic() {
    return TSDescribeAlias<StateDiverterInt, StateDiverterINT>("StateDiverterInt");
}
TSTargetDesc* StateSwitchVOID::GetDescStatic() {
    return TSDescribeClassOnce<StateSwitchVOID>(*StateSwitchBase::GetDescStatic(), "StateSwitchVOID");
}
TSTargetDesc* StateSwitchINT::GetDescStatic() {
    return TSDescribeClassOnce<StateSwitchINT>(*StateSwitchBase::GetDescStatic(), "StateSwitchINT");
}
TSTargetDesc* StateSwitchFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<StateSwitchFLOAT>(*StateSwitchBase::GetDescStatic(), "StateSwitchFLOAT");
}
TSTargetDesc* StateSwitchSTRING::GetDescStatic() {
    return TSDescribeClassOnce<StateSwitchSTRING>(*StateSwitchBase::GetDescStatic(), "StateSwitchSTRING");
}
TSTargetDesc* StateSwitchInt::GetDescStatic() {
    return TSDescribeAlias<StateSwitchInt, StateSwitchINT>("StateSwitchInt");
}

namespace {
// Runs at static initialisation, and a false from one Add skips all the types after it.
const bool registeredStateSwitches = TSTypeInitializer::Get().Add(&StateDiverterBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateDiverterVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateDiverterINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateDiverterFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateDiverterSTRING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateDiverterInt::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateSwitchBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateSwitchVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateSwitchINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateSwitchFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateSwitchSTRING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateSwitchInt::GetDescStatic);
}
