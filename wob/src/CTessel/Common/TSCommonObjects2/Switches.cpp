/*
 * Routes an input to the highest-numbered output whose limit the kept value has reached. The
 * "input" slot of a payload class passes its payload by address (null for VOID) to
 * SwitchBase::HandleInput, which reads limits through the virtual GetLimit and emits through the
 * virtual CallSignal, so one search serves every payload type here. The descriptors are layered
 * the same way: SwitchBase contributes the value and its two slots, TSSwitch the limits, the input
 * and the outputs.
 */
#include "CTessel/Common/TSCommonObjects2/Switches.h"

#include "CTessel/Common/TSCommonObjects2/TypeAliases.h"

TSTargetDesc* SwitchBase::GetDescStatic() {
    return TSDescribeClassOnce<SwitchBase>(TSTarget::GetDescStatic(), "SwitchBase");
}

void SwitchBase::Describe(TSTargetDesc& desc) {
    static TSFloatPVP value;
    value.SetDefaultValue(0.0f);
    desc.AddProperty("Value", TSBindSetter<&SwitchBase::SetValue>(), TSBindGetter<&SwitchBase::m_Value>(), &value, 2);
    desc.AddSlot("setValue", TSBindSlot<&SwitchBase::OnsetValue>(), "float");
    desc.AddSlot("intSetValue", TSBindSlot<&SwitchBase::OnintSetValue>(), "Qe::s64");
}

void SwitchBase::CallSignal(int index, void* data) {
    (void)data;
    // The output index is used unchanged as the signal index, so "Signal1" has to be signal 0 of
    // the descriptor.
    EmitVoid(unsigned(index));
}

void SwitchBase::HandleInput(void* data) {
    const f32 value = m_Value;
    const int n = m_InstanceCount < kRoom ? int(m_InstanceCount) : kRoom;
    // Counts down so that the highest-numbered reached limit wins even if the limits are not in
    // ascending order. With limits 0, 10, 20 and value 15, output 3 fails, output 2 matches and
    // CallSignal gets index 1.
    for (int k = n; k >= 1; --k) {
        const f32 limit = GetLimit(unsigned(k - 1));
        // An unset limit is so low that ordinary values would all reach it, so it is skipped
        // before the comparison.
        if (limit < kUnsetBelow) continue;
        if (value >= limit) {
            CallSignal(k - 1, data);
            return;
        }
    }
}

template <class Payload>
void TSSwitch<Payload>::Describe(TSTargetDesc& desc) {
    static TSFloatPVP limit;
    limit.SetDefaultValue(TSPayloadFLOAT::kNotSet);
    desc.AddPropertyRun("limit_", 1, kRoom, TSBindSetter<&TSSwitch::Setlimit_>(), TSBindGetter<&TSSwitch::Getlimit_>(),
                        &limit, 0);
    desc.AddSlot("input", TSBindSlot<&TSSwitch::Oninput>(), Payload::kTypeText);
    desc.AddSignalRun("Signal", 1, kRoom, Payload::kTypeText);
}

template <class Payload>
void TSSwitch<Payload>::CallSignal(int index, void* data) {
    // Without a payload to forward, the base's valueless emission is used.
    if (kVoid || !data)
        SwitchBase::CallSignal(index, data);
    else
        GetConnection(unsigned(index))._Call(this, data);
}

// Describe and CallSignal have their bodies here and not in the header, so a further payload type
// needs its own instantiation in this list.
template class TSSwitch<TSPayloadVOID>;
template class TSSwitch<TSPayloadINT>;
template class TSSwitch<TSPayloadFLOAT>;
template class TSSwitch<TSPayloadSTRING>;

TSTargetDesc* SwitchVOID::GetDescStatic() {
    return TSDescribeClassOnce<SwitchVOID>(*SwitchBase::GetDescStatic(), "SwitchVOID");
}
TSTargetDesc* SwitchInt::GetDescStatic() {
    return TSDescribeClassOnce<SwitchInt>(*SwitchBase::GetDescStatic(), "SwitchInt");
}
TSTargetDesc* SwitchFloat::GetDescStatic() {
    return TSDescribeClassOnce<SwitchFloat>(*SwitchBase::GetDescStatic(), "SwitchFloat");
}
TSTargetDesc* SwitchString::GetDescStatic() {
    return TSDescribeClassOnce<SwitchString>(*SwitchBase::GetDescStatic(), "SwitchString");
}
TSTargetDesc* SwitchINT::GetDescStatic() { return TSDescribeAlias<SwitchINT, SwitchInt>("SwitchINT"); }
TSTargetDesc* SwitchFLOAT::GetDescStatic() { return TSDescribeAlias<SwitchFLOAT, SwitchFloat>("SwitchFLOAT"); }
TSTargetDesc* SwitchSTRING::GetDescStatic() { return TSDescribeAlias<SwitchSTRING, SwitchString>("SwitchSTRING"); }

namespace {
const bool registeredSwitches =
    TSTypeInitializer::Get().Add(&SwitchBase::GetDescStatic) && TSTypeInitializer::Get().Add(&SwitchVOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&SwitchInt::GetDescStatic) && TSTypeInitializer::Get().Add(&SwitchFloat::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&SwitchString::GetDescStatic) && TSTypeInitializer::Get().Add(&SwitchINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&SwitchFLOAT::GetDescStatic) && TSTypeInitializer::Get().Add(&SwitchSTRING::GetDescStatic);
}
