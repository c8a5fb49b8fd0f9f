#pragma once
// The emitters through which the rules fire dot-matrix events into a
// channel: EventEmiter fires one, EventEmiterNG up to four in a row, and
// EventEmiterInterface is a second set of slots onto an EventEmiter. Each
// can ask for a clean display first (topEvent), or have its events
// forwarded (applied without being shown) while the channel already shows a
// message or an animation.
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

// Logic type "EventEmiterInterface": the slots act on `emitter` (nothing
// without one); `key` is kept and saved but unused.
class EventEmiterInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override {}

    void Setkey(Event* const& v) { m_Key = v; }
    void Setemitter(EventEmiter* const& v) { m_Emitter = v; }

    Event* m_Key = nullptr;
    EventEmiter* m_Emitter = nullptr;

private:
    void SlotHandleremit(const s64&) {
        if (m_Emitter) m_Emitter->Emit();
    }
    void OnemitWithData(const TSUcs2& text) {
        if (!m_Emitter) return;
        m_Emitter->Setdata(text);
        m_Emitter->Emit();
    }
    void OnsetData(const TSUcs2& text) {
        if (m_Emitter) m_Emitter->Setdata(text);
    }
    void SlotHandlerclearDMI(const s64&);
};

// Logic type "EventEmiterNG", counted: its instance count (at most the four
// keys it offers) is how many of key_0 ... key_3 it fires, in order, into
// `DMI` with `data`. Only the first may clear the channel first.
class EventEmiterNG : public TSTarget {
public:
    static constexpr int kKeys = 4;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Reset() override;

    // Missing keys are passed over; without a channel nothing fires.
    void Onemit();

    void SettopEvent(const bool& v) { m_TopEvent = v; }
    void Setonly_if_no_other_message(const bool& v) { m_OnlyIfNoOtherMessage = v; }
    void Setonly_if_no_other_anim(const bool& v) { m_OnlyIfNoOtherAnim = v; }
    void Setdata(const TSUcs2& v) { m_Data.Set(v.view()); }
    void SetDMI(DMInterface* const& v) { m_DMI = v; }
    void Setkey_(unsigned k, Event* const& v) {
        if (k < unsigned(kKeys)) m_Keys[k] = v;
    }
    Event*& Getkey_(u16 k) { return m_Keys[k < kKeys ? k : 0]; }

    bool m_TopEvent = false;
    bool m_OnlyIfNoOtherMessage = false;
    bool m_OnlyIfNoOtherAnim = false;
    TSUcs2 m_Data;
    DMInterface* m_DMI = nullptr;
    Event* m_Keys[kKeys] = {};
    TSUcs2 m_InitialData;

private:
    void SlotHandleremit(const s64&) { Onemit(); }
    void OnemitWithData(const TSUcs2& text) {
        Setdata(text);
        Onemit();
    }
    void OnsetData(const TSUcs2& text) { Setdata(text); }
    void SlotHandlerclearDMI(const s64&);
};
