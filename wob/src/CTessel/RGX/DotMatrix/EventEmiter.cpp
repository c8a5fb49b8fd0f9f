#include "CTessel/RGX/DotMatrix/EventEmiter.h"

#include "CTessel/RGX/DotMatrix/DMInterface.h"

TSTargetDesc* EventEmiter::GetDescStatic() {
    return TSDescribeClassOnce<EventEmiter>(TSTarget::GetDescStatic(), "EventEmiter");
}

void EventEmiter::Describe(TSTargetDesc& desc) {
    static TSObjectPVPEvent key;
    static TSBoolPVP flag;
    static TSUcs2PVP data;
    static TSObjectPVPDMInterface dmi;
    desc.AddProperty("key", TSBindSetter<&EventEmiter::Setkey>(), TSBindGetter<&EventEmiter::m_Key>(), &key, 0);
    desc.AddProperty("topEvent", TSBindSetter<&EventEmiter::SettopEvent>(), TSBindGetter<&EventEmiter::m_TopEvent>(),
                     &flag, 0);
    desc.AddProperty("only_if_no_other_message", TSBindSetter<&EventEmiter::Setonly_if_no_other_message>(),
                     TSBindGetter<&EventEmiter::m_OnlyIfNoOtherMessage>(), &flag, 0);
    desc.AddProperty("only_if_no_other_anim", TSBindSetter<&EventEmiter::Setonly_if_no_other_anim>(),
                     TSBindGetter<&EventEmiter::m_OnlyIfNoOtherAnim>(), &flag, 0);
    desc.AddProperty("data", TSBindSetter<&EventEmiter::Setdata>(), TSBindGetter<&EventEmiter::m_Data>(), &data, 2);
    desc.AddProperty("DMI", TSBindSetter<&EventEmiter::SetDMI>(), TSBindGetter<&EventEmiter::m_DMI>(), &dmi, 0);
    desc.AddSlot("emit", TSBindSlot<&EventEmiter::SlotHandleremit>(), "void");
    desc.AddSlot("emitWithData", TSBindSlot<&EventEmiter::OnemitWithData>(), "TSUcs2");
    desc.AddSlot("setData", TSBindSlot<&EventEmiter::OnsetData>(), "TSUcs2");
    desc.AddSlot("clearDMI", TSBindSlot<&EventEmiter::SlotHandlerclearDMI>(), "void");
}

void EventEmiter::Initialize() { m_InitialData.Set(m_Data.view()); }

void EventEmiter::Reset() { m_Data.Set(m_InitialData.view()); }

void EventEmiter::Emit() {
    if (!m_DMI || !m_Key) return;
    if ((m_OnlyIfNoOtherAnim && m_DMI->GetAnimCount() > 0) ||
        (m_OnlyIfNoOtherMessage && m_DMI->GetMessageCount() > 0)) {
        m_DMI->ForwardEvent(m_Key, m_Data);
        return;
    }
    if (m_TopEvent)
        m_DMI->TopEvent(m_Key->GetName().view(), m_Data);
    else
        m_DMI->CallEvent(m_Key->GetName().view(), m_Data);
}

void EventEmiter::SlotHandlerclearDMI(const s64&) {
    if (m_DMI) m_DMI->Clear();
}

namespace {
const bool registered = TSTypeInitializer::Get().Add(&EventEmiter::GetDescStatic);
}
