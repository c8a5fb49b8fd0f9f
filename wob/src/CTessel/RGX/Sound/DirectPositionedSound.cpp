/*
 * Runs the announcement channel, whose state lives in TSTable: the voice, its end time and the
 * waiting requests. A start goes from Play through Announce to TryPlay, which either claims the
 * channel or queues the request. CheckStack later frees the channel and calls Play again on a
 * waiting request, so that request passes the interval test a second time. A negative end time
 * means the voice itself decides how long the channel is held.
 */
#include "CTessel/RGX/Sound/DirectPositionedSound.h"

#include "CTessel/RGX/TSTable.h"

// ---- DirectPositionedSoundBase ---------------------------------------------------------

TSTargetDesc* DirectPositionedSoundBase::GetDescStatic() {
    return TSDescribeClassOnce<DirectPositionedSoundBase>(*SampleBase::GetDescStatic(), "DirectPositionedSoundBase");
}

void DirectPositionedSoundBase::Describe(TSTargetDesc& desc) {
    static TSFloatPVP maxTimeOut;
    maxTimeOut.SetDefaultValue(2.0f);
    desc.AddProperty("maxTimeOut", TSBindSetter<&DirectPositionedSoundBase::SetmaxTimeOut>(),
                     TSBindGetter<&DirectPositionedSoundBase::m_maxTimeOut>(), &maxTimeOut, 2);
}

// The base class has no maxRepeat member, as VoiceOver and DirectPositionedSound each declare
// their own, so the value is fetched by property name.
void DirectPositionedSoundBase::Initialize() { m_RepeatInterval = GetProperty<f32>(TSStr("maxRepeat"), TSStr("float")); }

bool DirectPositionedSoundBase::ChannelBusy(const TSTable& table) {
    // Tested before the end time, or a stopped voice would hold the channel until its wave's full
    // length had passed.
    if (table.m_DPSVoice.isStoppedByOwner()) return false;
    if (table.m_DPSVoiceEnd < 0.0f) return table.m_DPSVoice.isPlaying();
    // A 3 s wave started at 10 s holds the channel up to 13 s; at exactly 13 s it is free.
    return table.GetLogicTime() < table.m_DPSVoiceEnd;
}

bool DirectPositionedSoundBase::CheckPlayability() {
    if (Now() - m_LastPlayed < m_RepeatInterval) return false;
    TSTable* table = TSTable::Of(GetEngine());
    return !table || !ChannelBusy(*table);
}

bool DirectPositionedSoundBase::TryPlay() {
    const f32 now = Now();
    // Comes before the channel test, so a repeat inside the interval is dropped and never queued.
    if (now - m_LastPlayed < m_RepeatInterval) return false;
    TSTable* table = TSTable::Of(GetEngine());
    if (table && ChannelBusy(*table)) {
        // The size is read before the push: sizes 0 to 4 still accept a request, 5 does not.
        if (table->GetDPSStackSize() <= kMaxWaiting) {
            DPSEntry entry;
            entry.sound = this;
            entry.time = now;
            table->PushDPS(entry);
        }
        return false;
    }
    // Set before Announce looks at the wave index, so a sound without a wave uses up its interval
    // too.
    m_LastPlayed = now;
    return true;
}

SfxInstance DirectPositionedSoundBase::Announce(f32 volume) {
    if (!TryPlay()) return SfxInstance();
    // A wave that was not found is never handed to the manager.
    SfxInstance voice = m_SoundID >= 0 ? sfxManager.play(m_SoundID, volume, SfxManager::Type_Sfx, false)
                                       : SfxInstance();
    if (TSTable* table = TSTable::Of(GetEngine())) {
        table->m_DPSVoice = voice;
        // A missing or looping wave gets length 0, which becomes the end time -1 below. A 4 s wave
        // started at 50 s gets the end time 54.
        const f32 length = m_SoundID >= 0 && !sfxManager.waveLoops(m_SoundID) ? sfxManager.waveSeconds(m_SoundID)
                                                                                : 0.0f;
        table->m_DPSVoiceEnd = length > 0.0f ? Now() + length : -1.0f;
    }
    return voice;
}

void DirectPositionedSoundBase::CheckStack(TSTable* table) {
    if (!table || ChannelBusy(*table)) return;
    table->m_DPSVoice.release();
    // Zero, not a negative value, selects the timed test in ChannelBusy, which reports a free
    // channel from logic time 0 on. The Play below is therefore not queued again.
    table->m_DPSVoiceEnd = 0.0f;
    const f32 now = table->GetLogicTime();
    for (;;) {
        const DPSEntry entry = table->GetNextDPS();
        if (!entry.sound) return;
        // Counted from the time of the request: with maxTimeOut 2, a request made at 20 s can
        // start at 21.9 s but is discarded at 22 s, and the loop tries the next one.
        if (now >= entry.time + entry.sound->m_maxTimeOut) continue;
        // The channel keeps its own reference to the voice.
        entry.sound->Play();
        return;
    }
}

// ---- VoiceOver ------------------------------------------------------------------------------

TSTargetDesc* VoiceOver::GetDescStatic() {
    return TSDescribeClassOnce<VoiceOver>(*DirectPositionedSoundBase::GetDescStatic(), "VoiceOver");
}

void VoiceOver::Describe(TSTargetDesc& desc) {
    static TSFloatPVP maxRepeat;
    maxRepeat.SetDefaultValue(120.0f);
    desc.AddProperty("maxRepeat", TSBindSetter<&VoiceOver::SetmaxRepeat>(), TSBindGetter<&VoiceOver::m_maxRepeat>(),
                     &maxRepeat, 0);
}

// ---- DirectPositionedSound -------------------------------------------------------------------

TSTargetDesc* DirectPositionedSound::GetDescStatic() {
    return TSDescribeClassOnce<DirectPositionedSound>(*DirectPositionedSoundBase::GetDescStatic(),
                                                      "DirectPositionedSound");
}

void DirectPositionedSound::Describe(TSTargetDesc& desc) {
    static const char* const names[8] = {
        "volume_Chanel_FrontLeft", "volume_Chanel_FrontRight", "volume_Chanel_FrontCenter",
        "volume_Chanel_LowFreqEmiter", "volume_Chanel_RearLeft", "volume_Chanel_RearRight",
        "volume_Chanel_XtraLeft", "volume_Chanel_XtraRight"};
    static TSFloatPVP maxRepeat;
    static TSFloatPVP loud;
    static TSFloatPVP quiet;
    maxRepeat.SetDefaultValue(0.0f);
    loud.SetDefaultValue(1.0f);
    quiet.SetDefaultValue(0.0f);
    desc.AddProperty("maxRepeat", TSBindSetter<&DirectPositionedSound::SetmaxRepeat>(),
                     TSBindGetter<&DirectPositionedSound::m_maxRepeat>(), &maxRepeat, 0);
    // The index is bound into both accessors, so the order of the names must match m_Channels. The
    // three front channels default to 1 and the rest to 0, as the member's own initialisers do.
    for (u16 i = 0; i < 8; ++i)
        desc.AddProperty(names[i], TSBindSetter<&DirectPositionedSound::SetChannel>(i),
                         TSBindGetter<&DirectPositionedSound::GetChannel>(i), i < 3 ? &loud : &quiet, 2);
}
