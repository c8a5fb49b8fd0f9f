/*
 * Turns slot calls from the rules into events on a dot-matrix channel. An emitter stores the text
 * it was given, checks whether the channel is busy in the ways its flags name, and then either
 * forwards the event or has it shown, by name, through TopEvent or CallEvent. EventEmiterNG does
 * the same for a row of keys, while EventEmiterInterface holds no text or channel and works on
 * those of its emitter. The text stays set after an emission, so Initialize keeps the starting
 * value for Reset to restore.
 */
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
    // Handlers of slots declared "void" still take an s64, which they ignore; the two text slots
    // receive the TSUcs2 itself.
    desc.AddSlot("emit", TSBindSlot<&EventEmiter::SlotHandleremit>(), "void");
    desc.AddSlot("emitWithData", TSBindSlot<&EventEmiter::OnemitWithData>(), "TSUcs2");
    desc.AddSlot("setData", TSBindSlot<&EventEmiter::OnsetData>(), "TSUcs2");
    desc.AddSlot("clearDMI", TSBindSlot<&EventEmiter::SlotHandlerclearDMI>(), "void");
}

// Has to run once the `data` property is in place, since whatever is there now is what Reset
// returns to.
void EventEmiter::Initialize() { m_InitialData.Set(m_Data.view()); }

// Undoes setData and emitWithData. With `data` "A", an emitWithData of "B" makes later plain emits
// send "B" as well, until this brings "A" back.
void EventEmiter::Reset() { m_Data.Set(m_InitialData.view()); }

void EventEmiter::Emit() {
    if (!m_DMI || !m_Key) return;
    // Each flag looks at its own count only, and one hit is enough. With only_if_no_other_anim
    // alone set, a channel showing a message but no animation still gets the event shown.
    if ((m_OnlyIfNoOtherAnim && m_DMI->GetAnimCount() > 0) ||
        (m_OnlyIfNoOtherMessage && m_DMI->GetMessageCount() > 0)) {
        // Forwarding hands over the event itself instead of its name, and topEvent plays no part
        // in it.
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

// ---- the emitter's second set of slots -----------------------------------------------------

TSTargetDesc* EventEmiterInterface::GetDescStatic() {
    return TSDescribeClassOnce<EventEmiterInterface>(TSTarget::GetDescStatic(), "EventEmiterInterface");
}

void EventEmiterInterface::Describe(TSTargetDesc& desc) {
    using I = EventEmiterInterface;
    static TSObjectPVPEvent key;
    static TSObjectPVPEventEmiter emitter;
    desc.AddProperty("key", TSBindSetter<&I::Setkey>(), TSBindGetter<&I::m_Key>(), &key, 2);
    desc.AddProperty("emitter", TSBindSetter<&I::Setemitter>(), TSBindGetter<&I::m_Emitter>(), &emitter, 2);
    desc.AddSlot("emit", TSBindSlot<&I::SlotHandleremit>(), "void");
    desc.AddSlot("emitWithData", TSBindSlot<&I::OnemitWithData>(), "TSUcs2");
    desc.AddSlot("setData", TSBindSlot<&I::OnsetData>(), "TSUcs2");
    desc.AddSlot("clearDMI", TSBindSlot<&I::SlotHandlerclearDMI>(), "void");
}

// The channel belongs to the emitter, so both pointers are tested; the emitter's text is left as
// it is.
void EventEmiterInterface::SlotHandlerclearDMI(const s64&) {
    if (m_Emitter && m_Emitter->m_DMI) m_Emitter->m_DMI->Clear();
}

// ---- the emitter of several events -----------------------------------------------------------

TSTargetDesc* EventEmiterNG::GetDescStatic() {
    return TSDescribeClassOnce<EventEmiterNG>(TSTarget::GetDescStatic(), "EventEmiterNG");
}

void EventEmiterNG::Describe(TSTargetDesc& desc) {
    using E = EventEmiterNG;
    static TSObjectPVPEvent key;
    static TSBoolPVP flag;
    static TSUcs2PVP data;
    static TSObjectPVPDMInterface dmi;
    desc.AddProperty("topEvent", TSBindSetter<&E::SettopEvent>(), TSBindGetter<&E::m_TopEvent>(), &flag, 2);
    desc.AddProperty("only_if_no_other_message", TSBindSetter<&E::Setonly_if_no_other_message>(),
                     TSBindGetter<&E::m_OnlyIfNoOtherMessage>(), &flag, 2);
    desc.AddProperty("only_if_no_other_anim", TSBindSetter<&E::Setonly_if_no_other_anim>(),
                     TSBindGetter<&E::m_OnlyIfNoOtherAnim>(), &flag, 2);
    desc.AddProperty("data", TSBindSetter<&E::Setdata>(), TSBindGetter<&E::m_Data>(), &data, 2);
    desc.AddProperty("DMI", TSBindSetter<&E::SetDMI>(), TSBindGetter<&E::m_DMI>(), &dmi, 2);
    // Registers key_0 to key_3 through one indexed setter and getter. Setkey_ ignores an index
    // outside the array, and Getkey_ falls back to the first key so that it can return a
    // reference.
    desc.AddPropertyRun("key_", 0, kKeys, TSBindSetter<&E::Setkey_>(), TSBindGetter<&E::Getkey_>(), &key, 2);
    desc.AddSlot("emit", TSBindSlot<&E::SlotHandleremit>(), "void");
    desc.AddSlot("emitWithData", TSBindSlot<&E::OnemitWithData>(), "TSUcs2");
    desc.AddSlot("setData", TSBindSlot<&E::OnsetData>(), "TSUcs2");
    desc.AddSlot("clearDMI", TSBindSlot<&E::SlotHandlerclearDMI>(), "void");
}

void EventEmiterNG::Initialize() { m_InitialData.Set(m_Data.view()); }

void EventEmiterNG::Reset() { m_Data.Set(m_InitialData.view()); }

void EventEmiterNG::Onemit() {
    if (!m_DMI) return;
    // Decided once, before the first event. If it were read inside the loop, a message shown by
    // key_0 would make the channel busy and turn key_1 into a forwarded event.
    const bool busy = (m_OnlyIfNoOtherAnim && m_DMI->GetAnimCount() > 0) ||
                      (m_OnlyIfNoOtherMessage && m_DMI->GetMessageCount() > 0);
    // The count is read again after every event (the events' chains may run
    // anything); never past the four keys there are.
    for (int i = 0; i < int(m_InstanceCount) && i < kKeys; ++i) {
        Event* key = m_Keys[i];
        // An empty key still uses up its position. With two instances, topEvent set and key_0
        // empty, key_1 goes out through CallEvent, because only index 0 may use TopEvent.
        if (!key) continue;
        if (busy)
            m_DMI->ForwardEvent(key, m_Data);
        else if (m_TopEvent && i == 0)
            m_DMI->TopEvent(key->GetName().view(), m_Data);
        else
            m_DMI->CallEvent(key->GetName().view(), m_Data);
    }
}

void EventEmiterNG::SlotHandlerclearDMI(const s64&) {
    if (m_DMI) m_DMI->Clear();
}

namespace {
// The && chain registers in this order, and each Add runs only if the one before it returned true.
const bool registeredEventEmiter = TSTypeInitializer::Get().Add(&EventEmiter::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&EventEmiterInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&EventEmiterNG::GetDescStatic);
}
