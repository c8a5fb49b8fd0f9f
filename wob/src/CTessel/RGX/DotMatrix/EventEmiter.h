#pragma once
// Fires one dot-matrix event into a channel (logic type "EventEmiter"):
// with a clean display first (topEvent), or forwarded (applied without
// being shown) while the channel already shows a message or an animation.
#include "CTessel/RGX/DotMatrix/Event.h"

class EventEmiter : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Keeps `data` as it is now; Reset brings it back.
    void Initialize() override;
    void Reset() override;

    // Fires `key` into `DMI`. Without either it does nothing.
    void Emit();

    void Setkey(Event* const& v) { m_Key = v; }
    void SettopEvent(const bool& v) { m_TopEvent = v; }
    void Setonly_if_no_other_message(const bool& v) { m_OnlyIfNoOtherMessage = v; }
    void Setonly_if_no_other_anim(const bool& v) { m_OnlyIfNoOtherAnim = v; }
    void Setdata(const TSUcs2& v) { m_Data.Set(v.view()); }
    void SetDMI(DMInterface* const& v) { m_DMI = v; }

    Event* m_Key = nullptr;
    bool m_TopEvent = false;
    bool m_OnlyIfNoOtherMessage = false;
    bool m_OnlyIfNoOtherAnim = false;
    TSUcs2 m_Data;
    DMInterface* m_DMI = nullptr;
    TSUcs2 m_InitialData;

private:
    void SlotHandleremit(const s64&) { Emit(); }
    void OnemitWithData(const TSUcs2& text) {
        Setdata(text);
        Emit();
    }
    void OnsetData(const TSUcs2& text) { Setdata(text); }
    void SlotHandlerclearDMI(const s64&);
};

struct TSObjectPVPEventEmiter : TSObjectPVP<EventEmiter*> {
    TSObjectPVPEventEmiter() : TSObjectPVP<EventEmiter*>("EventEmiter") {}
};
