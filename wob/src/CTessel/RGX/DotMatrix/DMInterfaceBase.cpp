/*
 * Keeps a display channel's priority and running state in step with the DotMatrix root. Initialize
 * finds the root, On and Off register and unregister the channel as m_Run changes, and a priority
 * change of a running channel has the root sort its channels. PostLoad brings the root's list back
 * in line after a load.
 */
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"

TSTargetDesc* DMInterfaceBase::GetDescStatic() {
    return TSDescribeClassOnce<DMInterfaceBase>(*StateHolder::GetDescStatic(), "DMInterfaceBase");
}

void DMInterfaceBase::Describe(TSTargetDesc& desc) {
    static TSIntPVP priority;
    static TSBoolPVP run;
    static TSObjectPVPTSResourceOwnerBase owner;
    static TSInt64PVP delta;
    static TSBoolPVP userClear;
    static TSBoolPVP stopProcess;
    static TSBoolPVP delayedPaint;
    static bool defaults = [] {
        priority.SetDefaultValue(0);
        run.SetDefaultValue(false);
        delta.SetDefaultValue(0);
        userClear.SetDefaultValue(false);
        stopProcess.SetDefaultValue(true);
        delayedPaint.SetDefaultValue(false);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("Priority", TSBindSetter<&DMInterfaceBase::SetPriority>(),
                     TSBindGetter<&DMInterfaceBase::m_Priority>(), &priority, 3);
    desc.AddProperty("Run", TSBindSetter<&DMInterfaceBase::SetRun>(), TSBindGetter<&DMInterfaceBase::m_Run>(), &run, 3);
    desc.AddProperty("Owner", TSBindSetter<&DMInterfaceBase::SetOwner>(), TSBindGetter<&DMInterfaceBase::m_Owner>(),
                     &owner, 0);
    desc.AddProperty("priorityDelta", TSBindSetter<&DMInterfaceBase::SetpriorityDelta>(),
                     TSBindGetter<&DMInterfaceBase::m_PriorityDelta>(), &delta, 0);
    desc.AddProperty("userClearAllowed", TSBindSetter<&DMInterfaceBase::SetuserClearAllowed>(),
                     TSBindGetter<&DMInterfaceBase::m_UserClearAllowed>(), &userClear, 0);
    desc.AddProperty("stopProcess", TSBindSetter<&DMInterfaceBase::SetstopProcess>(),
                     TSBindGetter<&DMInterfaceBase::m_StopProcess>(), &stopProcess, 0);
    desc.AddProperty("delayedPaint", TSBindSetter<&DMInterfaceBase::SetdelayedPaint>(),
                     TSBindGetter<&DMInterfaceBase::m_DelayedPaint>(), &delayedPaint, 0);
    desc.AddSlot("setPriority", TSBindSlot<&DMInterfaceBase::SlotsetPriority>(), "Qe::s64");
}

// Keeps the low 32 bits of the slot's value: 4294967301, which is 2^32 + 5, becomes 5.
void DMInterfaceBase::OnsetPriority(const s64& value) { SetPriority(s32(u32(u64(value)))); }

void DMInterfaceBase::SetPriority(const s32& value) {
    m_Priority = value;
    // A channel that is not running needs no sort.
    if (m_Run && m_Root) m_Root->SortDMIs();
}

void DMInterfaceBase::Initialize() {
    // Without an engine the root stays null, and the methods below then change only the channel's
    // own fields.
    m_Root = m_Engine ? static_cast<DotMatrix*>(m_Engine->GetSingleton("DotMatrix", true)) : nullptr;
    m_PostLoadOrder = 42;
}

bool DMInterfaceBase::PostLoad() {
    if (!m_Root) return false;
    m_Root->SortDMIs();
    // m_Run may disagree with the root's list after a load. On and Off cannot repair that, as they
    // return early when the flag already has the wanted value, so the root is called directly.
    const bool listed = m_Root->IsRegistered(this);
    if (m_Run && !listed) m_Root->RegisterDMI(this);
    if (!m_Run && listed) m_Root->UnRegisterDMI(this);
    return false;
}

// The early return keeps a running channel from being registered twice, so callers may call this
// at every step.
void DMInterfaceBase::On() {
    if (m_Run) return;
    m_Run = true;
    if (m_Root) m_Root->RegisterDMI(this);
}

void DMInterfaceBase::Off() {
    if (!m_Run) return;
    m_Run = false;
    if (m_Root) m_Root->UnRegisterDMI(this);
}

namespace {
const bool registeredDMInterfaceBase = TSTypeInitializer::Get().Add(&DMInterfaceBase::GetDescStatic);
}
