#pragma once
// The table's sounds as logic objects. A sample names one wave of the table
// and starts it through the sound manager, at most once per `maxRepeat`
// seconds of logic time. The announcement voices (DirectPositionedSound.h)
// and the sample interfaces (SampleInterface.h) are built on it; the
// dot-matrix channels, the physics materials and the operator menu's sound
// test use samples directly.
//
// Every start answers the voice as a counted handle (SfxInstance), empty
// when nothing started; whoever has no further use for it lets it go at
// once.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "shell/SoundManager.h"

class TSEngine;
class TSTable;

namespace Qe::Fp {
class Space;
}

// Logic type "SampleBase": the properties and slots every sound shares. A
// plain SampleBase starts nothing.
class SampleBase : public TSTarget {
public:
    // LastPlayed after a reset: so long ago that the first start is never
    // held back.
    static constexpr f32 kNeverPlayed = -1.0e9f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Names the wave to the sound manager: a name without any "." gets
    // ".xma". A name that is absolute or climbs out of the table's data
    // ("..") is refused with a report, and so is a wave that is not found:
    // the wave index stays -1 and nothing of it ever plays.
    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    // LastPlayed is saved relative to the logic time, so a loaded game
    // resumes with the interval it had left; PostSave puts the absolute
    // value back for the play that goes on after a save.
    void PreSave() override;
    void PostSave() override;
    // LastPlayed absolute again; a value that is not a number counts as
    // never played.
    bool PostLoad() override;
    void Reset() override;

    // Whether a start now would play (nothing changes).
    virtual bool CheckPlayability() { return true; }
    // Starts the wave; the handle of its voice, empty when nothing started.
    // A caller that does not watch the voice drops the handle at once.
    virtual SfxInstance Play() { return SfxInstance(); }
    // Starts the wave at a place of the table model.
    virtual SfxInstance PositionedPlay(Qe::Fp::Space* space) {
        (void)space;
        return SfxInstance();
    }
    // A table-mechanics sound, left out of the operator menu's sound test.
    virtual bool IsPhysicalSound() { return false; }

    // The wave index (-1: none), read by the physics materials and the
    // sound test.
    Sfx GetSoundID() const { return m_SoundID; }
    f32 Now() const;

    void SetLastPlayed(const f32& v) { m_LastPlayed = v; }
    void SetskipTest(const bool& v) { m_skipTest = v; }
    void Setsample(const TSStr& v) { m_sample = v; }
    void Setvol(const f32& v) { m_vol = v; }

    static unsigned SignalplayCheckResultIndex;

    f32 m_LastPlayed = 0.0f;
    bool m_skipTest = false;
    TSStr m_sample;
    f32 m_vol = 1.0f;
    // Not a property: known once the wave is named.
    Sfx m_SoundID = -1;

private:
    void OnplayCheck(const s64&);
    void Onplay(const s64&);

    // The absolute LastPlayed between PreSave and PostSave.
    f32 m_SavedLastPlayed = 0.0f;
};

// A reference to a sound object (type text "SampleBase").
struct TSObjectPVPSampleBase : TSObjectPVP<SampleBase*> {
    TSObjectPVPSampleBase() : TSObjectPVP<SampleBase*>("SampleBase") {}
};

// Logic type "Sample": a sound effect (or, with `efx` false, a physical
// sound) with a minimum interval between two starts.
class Sample : public SampleBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // now - LastPlayed >= maxRepeat.
    bool CheckPlayability() override;
    // Within maxRepeat of the last start: an empty handle and nothing
    // changes. Otherwise LastPlayed = now and the wave starts (a wave that
    // was not found starts nothing).
    SfxInstance Play() override;
    // The same, at the space's world position (this platform's mixer does
    // not place sounds).
    SfxInstance PositionedPlay(Qe::Fp::Space* space) override;
    bool IsPhysicalSound() override { return !m_efx; }

    void SetmaxRepeat(const f32& v) { m_maxRepeat = v; }
    void Setefx(const bool& v) { m_efx = v; }

    f32 m_maxRepeat = 0.0f;
    bool m_efx = true;

private:
    // The interval test and LastPlayed; false when held back.
    bool start();
    int voiceType() const { return m_efx ? SfxManager::Type_Sfx : SfxManager::Type_Physical; }
};
