#pragma once
// The records the dot-matrix channels pass around: an event request (an
// event and the data text it was called with), kept where a channel owes an
// event its end signals and in the channel's event queue; and the payload of
// the events' end and report signals (the channel and the data text).
#include "CTessel/RGX/DotMatrix/Event.h"

class DMInterface;

struct DMIEventEntry {
    DMIEventEntry() = default;
    DMIEventEntry(Event* event, const TSUcs2& text) : m_Event(event) { m_Text.Set(text.view()); }

    // Both without event or with events of equal names, and equal texts.
    bool operator==(const DMIEventEntry& other) const;
    bool operator!=(const DMIEventEntry& other) const { return !(*this == other); }

    Event* m_Event = nullptr;
    TSUcs2 m_Text;
};

struct DMI_AND_Data_Ref {
    DMI_AND_Data_Ref() = default;
    // Owns a copy of the text.
    DMI_AND_Data_Ref(DMInterface* dmi, const TSUcs2& data) : m_DMI(dmi) { m_Data.Set(data.view()); }

    DMInterface* m_DMI = nullptr;
    TSUcs2 m_Data;
};

// "{event,text}" as text (never parsed back: every text gives the empty
// entry); saved as the event's object index and the text as TSUcs2PVP saves
// it; ordered by the events' names only.
class TSDMIEventEntryPVP : public TSPropertyValueProvider<DMIEventEntry> {
    using Base = TSPropertyValueProvider<DMIEventEntry>;

public:
    TS_PROVIDER_OVERLOADS(Base);
    TSDMIEventEntryPVP();

    TSStr ToString(TSEngine* engine, const DMIEventEntry& value) override;
    DMIEventEntry ParseValue(TSEngine* engine, const Qe::PureString& text) override;
    void SaveValue(DataBufferIOHandler& handler, const DMIEventEntry& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, DMIEventEntry& value, unsigned version) override;
    int Compare(const DMIEventEntry& a, const DMIEventEntry& b) override;
};
