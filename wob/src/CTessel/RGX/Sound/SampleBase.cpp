/*
 * Resolves a sample's wave name to a sound index, then starts that wave subject to a minimum
 * interval. AddToLoadRepository must have found the wave before Sample can start anything, since
 * the index is -1 until then. The interval rests on m_LastPlayed, which is absolute logic time
 * during play and relative to the current time between PreSave and PostSave. The play and
 * playCheck slots call virtual methods, so derived sounds change the behaviour without describing
 * the slots again.
 */
#include "CTessel/RGX/Sound/SampleBase.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/TSTable.h"
#include "tablelist/TableInfo.h"
#include "qe/Space.h"

#include <cmath>

namespace {

// A wave name from a downloaded description may only reach files of the
// table's data: no absolute path, no ".." component.
bool isInsideTableData(Qe::PureString name) {
    const char* text = name.data();
    const int length = name.length();
    if (length <= 0) return true;
    if (text[0] == '/' || text[0] == '\\') return false;
    // Refuses a drive prefix such as "C:".
    if (length >= 2 && text[1] == ':') return false;
    int start = 0;
    // Runs one past the last character so that the final component is tested as well: in "a/.." it
    // starts at 2 and ends at 4, and is refused. Names such as "..." or "a..b" pass, because the
    // whole component must be exactly two dots.
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != '/' && text[i] != '\\' && text[i] != '|') continue;
        if (i - start == 2 && text[start] == '.' && text[start + 1] == '.') return false;
        start = i + 1;
    }
    return true;
}

// Looks at the whole name, so a dot in a folder part also keeps ".xma" from being added.
bool hasDot(Qe::PureString name) {
    for (int i = 0; i < name.length(); ++i)
        if (name.data()[i] == '.') return true;
    return false;
}

} // namespace

// ---- SampleBase ---------------------------------------------------------------------

unsigned SampleBase::SignalplayCheckResultIndex = 0;

TSTargetDesc* SampleBase::GetDescStatic() {
    return TSDescribeClassOnce<SampleBase>(TSTarget::GetDescStatic(), "SampleBase");
}

void SampleBase::Describe(TSTargetDesc& desc) {
    static TSFloatPVP lastPlayed;
    static TSBoolPVP skipTest;
    static TSSamplePVP sample;
    static TSFloatPVP vol;
    lastPlayed.SetDefaultValue(0.0f);
    vol.SetDefaultValue(1.0f);
    desc.AddProperty("LastPlayed", TSBindSetter<&SampleBase::SetLastPlayed>(), TSBindGetter<&SampleBase::m_LastPlayed>(),
                     &lastPlayed, 2);
    desc.AddProperty("skipTest", TSBindSetter<&SampleBase::SetskipTest>(), TSBindGetter<&SampleBase::m_skipTest>(),
                     &skipTest, 0);
    desc.AddProperty("sample", TSBindSetter<&SampleBase::Setsample>(), TSBindGetter<&SampleBase::m_sample>(), &sample,
                     0);
    desc.AddProperty("vol", TSBindSetter<&SampleBase::Setvol>(), TSBindGetter<&SampleBase::m_vol>(), &vol, 0);
    desc.AddSlot("playCheck", TSBindSlot<&SampleBase::OnplayCheck>(), "void");
    desc.AddSlot("play", TSBindSlot<&SampleBase::Onplay>(), "void");
    SignalplayCheckResultIndex = unsigned(desc.AddSignal("playCheckResult", "bool"));
}

f32 SampleBase::Now() const { return m_Engine ? m_Engine->GetLogicTime() : 0.0f; }

void SampleBase::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    // Cleared first, so that an empty or refused name does not leave the index of an earlier wave
    // in place.
    m_SoundID = -1;
    const Qe::PureString given = m_sample.view();
    if (given.length() <= 0) return;
    if (!isInsideTableData(given)) {
        log_ts.write(Qe::ERROR, "sample \"%n\": the wave \"%n\" lies outside the table's data; it stays silent",
                     GetName().view(), given);
        return;
    }
    Qe::String name(given);
    if (!hasDot(given)) name += ".xma";
    // The table's own sound folder first: two tables side by side each
    // name a "bumper", and a bare name finds the one of whichever table's
    // folder the sound manager searches first.
    const TSTable* table = TSTable::Of(GetEngine());
    const TableInfo* info = table ? table->GetTableInfo() : nullptr;
    if (info && info->soundFolder.length() > 0) {
        Qe::String own(info->soundFolder);
        own += name;
        // The folder and the name are joined as they stand, with no separator added between them.
        m_SoundID = sfxManager.addWave(own, SfxManager::Style_Table, -1);
    }
    if (m_SoundID < 0) m_SoundID = sfxManager.addWave(name, SfxManager::Style_Table, -1);
    if (m_SoundID < 0)
        log_ts.write(Qe::WARNING, "sample \"%n\": no wave \"%n\" found; it stays silent", GetName().view(), given);
}

void SampleBase::PreSave() {
    // The copy brings back the exact value; adding Now() again after the subtraction could differ
    // through f32 rounding.
    m_SavedLastPlayed = m_LastPlayed;
    // A start at 95 s saved at 100 s is stored as -5. Loaded at logic time 3 it becomes -2, so 5 s
    // of the interval still count as elapsed.
    m_LastPlayed -= Now();
}

// Needs a PreSave before it, as it overwrites m_LastPlayed with whatever was kept last.
void SampleBase::PostSave() { m_LastPlayed = m_SavedLastPlayed; }

bool SampleBase::PostLoad() {
    m_LastPlayed = std::isfinite(m_LastPlayed) ? m_LastPlayed + Now() : kNeverPlayed;
    // The sum is tested again because it can be non-finite even when the loaded value was finite.
    if (!std::isfinite(m_LastPlayed)) m_LastPlayed = kNeverPlayed;
    return false;
}

// With the member's initial 0, a sound with a 120 s interval would be held back until logic time
// 120.
void SampleBase::Reset() { m_LastPlayed = kNeverPlayed; }

void SampleBase::OnplayCheck(const s64&) { EmitBool(SignalplayCheckResultIndex, CheckPlayability()); }

// The handle returned by Play is dropped here, so a voice started through this slot cannot be
// stopped by this object.
void SampleBase::Onplay(const s64&) { Play(); }

// ---- Sample ---------------------------------------------------------------------------

TSTargetDesc* Sample::GetDescStatic() { return TSDescribeClassOnce<Sample>(*SampleBase::GetDescStatic(), "Sample"); }

void Sample::Describe(TSTargetDesc& desc) {
    static TSFloatPVP maxRepeat;
    static TSBoolPVP efx;
    maxRepeat.SetDefaultValue(0.0f);
    efx.SetDefaultValue(true);
    desc.AddProperty("maxRepeat", TSBindSetter<&Sample::SetmaxRepeat>(), TSBindGetter<&Sample::m_maxRepeat>(),
                     &maxRepeat, 0);
    desc.AddProperty("efx", TSBindSetter<&Sample::Setefx>(), TSBindGetter<&Sample::m_efx>(), &efx, 2);
}

bool Sample::CheckPlayability() { return Now() - m_LastPlayed >= m_maxRepeat; }

bool Sample::start() {
    const f32 now = Now();
    // The exact complement of CheckPlayability: with maxRepeat 0.5 and a start at 10 s, 10.4 s is
    // held back and 10.5 s is not.
    if (now - m_LastPlayed < m_maxRepeat) return false;
    // Moves on even when the wave is missing, so CheckPlayability then reports false for the rest
    // of the interval although nothing was heard.
    m_LastPlayed = now;
    return m_SoundID >= 0;
}

SfxInstance Sample::Play() {
    if (!start()) return SfxInstance();
    return sfxManager.play(m_SoundID, m_vol, voiceType(), false);
}

SfxInstance Sample::PositionedPlay(Qe::Fp::Space* space) {
    // Tested before the space is touched, so a start that is held back does not cause its matrix
    // to be recomputed. Without a space the sound is placed at the origin.
    if (!start()) return SfxInstance();
    // getWorldMatrix recomputes a matrix marked out of date and clears the mark.
    const Qe::Point3_float where = space ? space->getWorldMatrix().getTranslation() : Qe::Point3_float{0, 0, 0};
    return sfxManager.play(m_SoundID, m_vol, where, voiceType(), false);
}
