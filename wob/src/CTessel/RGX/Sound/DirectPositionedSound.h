#pragma once
// The announcement voices. Speech must not overlap: a table plays at most
// one announcement at a time on its single announcement channel (the voice
// now playing and a short queue of waiting requests, kept by TSTable). A
// request that comes while the channel is busy waits, at most `maxTimeOut`
// seconds, and the table's step feeds the channel one request at a time.
//
// The channel runs on the game's time, as the rest of the show does: an
// announcement holds it for its wave's length of logic time from its start
// (whether or not a voice was free), not for as long as the device takes to
// play it, which a paused, slowed or headless game does not follow. A voice
// its owner stopped frees it at once; a looping wave, or one of unknown
// length, holds it while its voice plays.
#include "CTessel/RGX/Sound/SampleBase.h"

// Logic type "DirectPositionedSoundBase".
class DirectPositionedSoundBase : public SampleBase {
public:
    // More waiting requests than this and a new one is dropped.
    static constexpr int kMaxWaiting = 4;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Takes the repeat interval from the object's own "maxRepeat" (later
    // changes of it are not seen).
    void Initialize() override;
    // False within the repeat interval; otherwise whether the channel is
    // free (no voice, or its voice has ended). Nothing changes.
    bool CheckPlayability() override;
    // Announcements take part in the operator menu's sound test.
    bool IsPhysicalSound() override { return false; }

    // Whether this voice may start now: within the repeat interval the
    // request is ignored; while the channel's voice plays it waits in the
    // channel's queue (dropped when more than kMaxWaiting wait already);
    // otherwise LastPlayed = now and the answer is true.
    bool TryPlay();

    // The channel's step, once per logic step after the grouped samples:
    // while the channel's voice plays nothing happens; otherwise the voice
    // is let go and the oldest request that has not waited its maxTimeOut
    // starts (one per step; a request its voice's interval holds back is
    // used up).
    static void CheckStack(TSTable* table);
    // An announcement holds the channel now.
    static bool ChannelBusy(const TSTable& table);

    void SetmaxTimeOut(const f32& v) { m_maxTimeOut = v; }

    f32 m_maxTimeOut = 2.0f;
    f32 m_RepeatInterval = 0.0f;

protected:
    // Starts the wave as the channel's voice when TryPlay allows it; the
    // volume decides the voice's volume.
    SfxInstance Announce(f32 volume);
};

// Logic type "VoiceOver": an announcement at the sample's volume, at most
// once per `maxRepeat` (120 s unless the description says otherwise).
class VoiceOver : public DirectPositionedSoundBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    SfxInstance Play() override { return Announce(m_vol); }

    void SetmaxRepeat(const f32& v) { m_maxRepeat = v; }
    f32 m_maxRepeat = 120.0f;
};

// Logic type "DirectPositionedSound": an announcement with eight channel
// volumes. This platform's mixer has no channels: it plays at volume 1.0
// whatever `vol` and the channel volumes say.
class DirectPositionedSound : public DirectPositionedSoundBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    SfxInstance Play() override { return Announce(1.0f); }

    void SetmaxRepeat(const f32& v) { m_maxRepeat = v; }
    void SetChannel(u16 channel, const f32& v) { m_Channels[channel] = v; }
    f32& GetChannel(u16 channel) { return m_Channels[channel]; }

    f32 m_maxRepeat = 0.0f;
    // FrontLeft, FrontRight, FrontCenter, LowFreqEmiter, RearLeft,
    // RearRight, XtraLeft, XtraRight.
    f32 m_Channels[8] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
