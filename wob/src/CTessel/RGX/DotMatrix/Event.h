#pragma once
// A dot-matrix event (logic type "Event"): what the rules ask the display
// for in one show (a message from a template, an animation, a score, a
// lamp, a sound, all optional), the channel that shows it and what happens
// when that channel is busy. The event keeps no state of a showing: the
// channel reports back through the event's signals.
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"

class DMInterface;
struct DMI_AND_Data_Ref;

class Event : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Enters the event in the table's event map under its name.
    void Initialize() override;
    // "BALL" (any case) as the score space is the empty name; another name
    // the table model lacks is reported once and the score goes where the
    // score board puts it.
    void InitializeGeometry() override;

    // Shows this event on the record's channel (by name, through the event
    // map, so its target shows it when it has one). Without a channel: nothing.
    void Onemit_on_this(const DMI_AND_Data_Ref& record);

    // Emits one of the report signals with (channel, data).
    void Report(unsigned signal, DMInterface* channel, const TSUcs2& data);
    bool IsConnected(unsigned signal) const { return GetConnection(signal).IsConnected(); }

    void Settarget(DMInterfaceBase* const& v) { m_Target = v; }
    void SetOnlyShowIfAvailable(const bool& v) { m_OnlyShowIfAvailable = v; }
    void SetmessageClip(DotmatrixMessageClip* const& v) { m_MessageClip = v; }
    void SetalwaysPlaySound(const bool& v) { m_AlwaysPlaySound = v; }
    void SetdisableForward(const bool& v) { m_DisableForward = v; }
    void SetendReport_Only_NaturalDeath(const bool& v) { m_EndReportOnlyNaturalDeath = v; }
    void Setmsg(MessageBase* const& v) { m_Msg = v; }
    void Setlamp(TSLightControllerBase* const& v) { m_Lamp = v; }
    void Setanimation(DotmatrixAnimation* const& v) { m_Animation = v; }
    void Setsound(SampleBase* const& v) { m_Sound = v; }
    void Setscore(const s64& v) { m_Score = v; }
    void SetscoreGeometry(const TSStr& v) { m_ScoreGeometry = v; }

    static unsigned SignaleventSkippedIndex;
    static unsigned SignalemittedIndex;
    static unsigned Signalanim_endIndex;
    static unsigned Signalmsg_endIndex;
    static unsigned Signalanim_clearedIndex;
    static unsigned Signalmsg_clearedIndex;
    static unsigned Signallast_message_endIndex;

    DMInterfaceBase* m_Target = nullptr;
    bool m_OnlyShowIfAvailable = true;
    DotmatrixMessageClip* m_MessageClip = nullptr;
    bool m_AlwaysPlaySound = false;
    bool m_DisableForward = false;
    bool m_EndReportOnlyNaturalDeath = false;
    MessageBase* m_Msg = nullptr;
    TSLightControllerBase* m_Lamp = nullptr;
    DotmatrixAnimation* m_Animation = nullptr;
    SampleBase* m_Sound = nullptr;
    s64 m_Score = 0;
    TSStr m_ScoreGeometry;
};

// "BALL" in any letter case: a score space that means the ball's place.
bool IsBallScoreSpace(const Qe::PureString& name);

struct TSObjectPVPEvent : TSObjectPVP<Event*> {
    TSObjectPVPEvent() : TSObjectPVP<Event*>("Event") {}
};

using TSEventListPVP = TSArrayPVP<Event*, TSObjectPVPEvent>;
