#pragma once
// Small helpers around samples: a player that starts a sample at a named
// place of the table model, a holder of a voice that can stop it, and the
// juke box that switches the table's music.
#include "CTessel/RGX/Sound/SampleBase.h"

// Logic type "PositionedPlay".
class PositionedPlay : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Finds `geometry` in the table model; a name the model lacks, or no
    // `sample`, leaves the player inert (reported once).
    void InitializeGeometry() override;
    // The sample starts at the space; its voice is let go.
    void Onplay(const s64& = 0);

    void Setsample(SampleBase* const& v) { m_sample = v; }
    void Setgeometry(const TSStr& v) { m_geometry = v; }

    SampleBase* m_sample = nullptr;
    TSStr m_geometry;
    Qe::Fp::Space* m_Space = nullptr;
};

// Logic type "SfxInstance": holds a voice handed to it by `set` so the
// rules can stop it.
class TSSfxInstance : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Holds the voice (one more reference) and lets the one held before go.
    void Onset(const SfxInstance& voice) { m_Voice = voice; }
    // Stops the held voice, marked as stopped by its owner so a resume
    // after a pause leaves it silent; the handle stays held.
    void Onstop(const s64& = 0) { m_Voice.stop(); }

    static unsigned SignalchangedIndex;

    SfxInstance m_Voice;
};

// Logic type "JukeBox".
class JukeBox : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The table's music becomes the sample's wave (a sample whose wave was
    // not found changes nothing); this juke box is the one playing.
    void Onplay(const s64& = 0);
    // The table's own music again; no juke box plays.
    void Onrestore(const s64& = 0);

    // `Playing` is saved, so a stored game resumes with the music it had:
    // a loaded juke box that was playing asks for its wave again.
    bool PostLoad() override;
    void Reset() override { m_Playing = false; }

    void Setsample(SampleBase* const& v) { m_sample = v; }
    void SetPlaying(const bool& v) { m_Playing = v; }

    SampleBase* m_sample = nullptr;
    bool m_Playing = false;

private:
    // Marks this juke box as the one playing, or none (null).
    void MarkPlaying(JukeBox* playing);
    bool AskForWave();
};
