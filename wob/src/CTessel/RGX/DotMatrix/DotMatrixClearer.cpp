#include "CTessel/RGX/DotMatrix/DotMatrixClearer.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"

TSTargetDesc* DotMatrixClearer::GetDescStatic() {
    return TSDescribeClassOnce<DotMatrixClearer>(TSTarget::GetDescStatic(), "DotMatrixClearer");
}

void DotMatrixClearer::Describe(TSTargetDesc& desc) {
    using C = DotMatrixClearer;
    static TSBoolPVP flag;
    desc.AddProperty("State1", TSBindSetter<&C::SetState1>(), TSBindGetter<&C::m_State1>(), &flag, 3);
    desc.AddProperty("State2", TSBindSetter<&C::SetState2>(), TSBindGetter<&C::m_State2>(), &flag, 3);
    desc.AddProperty("ignore_unclearable_background_interfaces",
                     TSBindSetter<&C::Setignore_unclearable_background_interfaces>(),
                     TSBindGetter<&C::m_IgnoreUnclearable>(), &flag, 2);
    desc.AddSlot("clear", TSBindSlot<&C::SlotHandlerclear>(), "void");
    desc.AddSlot("arm_1_up", TSBindSlot<&C::SlotHandlerarm_1_up>(), "void");
    desc.AddSlot("arm_1_down", TSBindSlot<&C::SlotHandlerarm_1_down>(), "void");
    desc.AddSlot("arm_2_up", TSBindSlot<&C::SlotHandlerarm_2_up>(), "void");
    desc.AddSlot("arm_2_down", TSBindSlot<&C::SlotHandlerarm_2_down>(), "void");
}

void DotMatrixClearer::Onclear() {
    auto* root = m_Engine ? static_cast<DotMatrix*>(m_Engine->GetSingleton("DotMatrix", false)) : nullptr;
    if (!root) return;
    // A cleared channel leaves the list and its clear may list or re-sort
    // others: the walk goes over the channels listed when it starts, each
    // once, in that order, passing over those no longer listed when their
    // turn comes.
    // (A clear may run the rules, and they may clear again: the list is the
    // walk's own.)
    Qe::DynamicArray<DMInterfaceBase*> walk;
    for (DMInterfaceBase* channel : root->GetList()) walk.add(channel);
    for (int i = 0; i < walk.count; ++i) {
        DMInterfaceBase* channel = walk[i];
        if (!root->IsRegistered(channel)) continue;
        if (!channel->m_UserClearAllowed && !m_IgnoreUnclearable) return;
        const bool stops = channel->m_StopProcess;
        if (channel->m_UserClearAllowed) channel->Clear();
        if (stops) return;
    }
}

namespace {
const bool registeredDotMatrixClearer = TSTypeInitializer::Get().Add(&DotMatrixClearer::GetDescStatic);
}
