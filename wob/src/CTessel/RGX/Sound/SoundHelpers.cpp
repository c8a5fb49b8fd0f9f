/*
 * Starts a sample at a named space, stops a held voice and swaps the table's music on request from
 * the rules. Describe binds the properties and slots, through which the On methods are called. The
 * player looks its space up in InitializeGeometry, which has to run before Onplay can do anything.
 * Juke boxes share the one music of the table: Onplay and Onrestore rewrite the playing flag of
 * every box in the engine, and PostLoad reads that flag to ask for the wave again.
 */
#include "CTessel/RGX/Sound/SoundHelpers.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"

// ---- PositionedPlay ------------------------------------------------------------------------

TSTargetDesc* PositionedPlay::GetDescStatic() {
    return TSDescribeClassOnce<PositionedPlay>(TSTarget::GetDescStatic(), "PositionedPlay");
}

void PositionedPlay::Describe(TSTargetDesc& desc) {
    static TSObjectPVPSampleBase sample;
    static TSGeometryPVPTable geometry;
    desc.AddProperty("sample", TSBindSetter<&PositionedPlay::Setsample>(), TSBindGetter<&PositionedPlay::m_sample>(),
                     &sample, 0);
    desc.AddProperty("geometry", TSBindSetter<&PositionedPlay::Setgeometry>(),
                     TSBindGetter<&PositionedPlay::m_geometry>(), &geometry, 0);
    desc.AddSlot("play", TSBindSlot<&PositionedPlay::Onplay>(), "void");
}

void PositionedPlay::InitializeGeometry() {
    // Cleared first, so a repeated call can't keep a space found by an earlier lookup.
    m_Space = nullptr;
    TSTable* table = TSTable::Of(GetEngine());
    if (table) m_Space = table->GetSpaceByName(m_geometry.view());
    // Reported only if there was a table to search; without one the space just stays null.
    if (!m_Space && table) table->ReportMissingSpace(this, m_geometry.view());
    if (!m_sample) log_ts.write(Qe::ERROR, "PositionedPlay \"%n\" names no sample; it stays silent", GetName().view());
}

void PositionedPlay::Onplay(const s64&) {
    if (m_sample && m_Space) m_sample->PositionedPlay(m_Space);
}

// ---- TSSfxInstance ---------------------------------------------------------------------------

unsigned TSSfxInstance::SignalchangedIndex = 0;

TSTargetDesc* TSSfxInstance::GetDescStatic() {
    return TSDescribeClassOnce<TSSfxInstance>(TSTarget::GetDescStatic(), "SfxInstance");
}

void TSSfxInstance::Describe(TSTargetDesc& desc) {
    desc.AddSlot("set", TSBindSlot<&TSSfxInstance::Onset>(), "SfxInstance");
    desc.AddSlot("stop", TSBindSlot<&TSSfxInstance::Onstop>(), "void");
    SignalchangedIndex = unsigned(desc.AddSignal("changed", "SfxInstance"));
}

// ---- JukeBox -------------------------------------------------------------------------------------

TSTargetDesc* JukeBox::GetDescStatic() { return TSDescribeClassOnce<JukeBox>(TSTarget::GetDescStatic(), "JukeBox"); }

void JukeBox::Describe(TSTargetDesc& desc) {
    static TSObjectPVPSampleBase sample;
    static TSBoolPVP playing;
    playing.SetDefaultValue(false);
    desc.AddProperty("sample", TSBindSetter<&JukeBox::Setsample>(), TSBindGetter<&JukeBox::m_sample>(), &sample, 2);
    // After `sample`: a state stored before it was added reads as not playing.
    desc.AddProperty("Playing", TSBindSetter<&JukeBox::SetPlaying>(), TSBindGetter<&JukeBox::m_Playing>(), &playing,
                     2);
    desc.AddSlot("play", TSBindSlot<&JukeBox::Onplay>(), "void");
    desc.AddSlot("restore", TSBindSlot<&JukeBox::Onrestore>(), "void");
}

// True only when the change was requested; Onplay relies on this before it touches any flag. Sound
// ID 0 is accepted, negative IDs are refused.
bool JukeBox::AskForWave() {
    TSTable* table = TSTable::Of(GetEngine());
    // -1 would mean the table's own music: a missing wave must not ask for it.
    if (!table || !table->GetPlayTable() || !m_sample || m_sample->GetSoundID() < 0) return false;
    table->GetPlayTable()->changeMusic(m_sample->GetSoundID());
    return true;
}

// Compares every object of the logic type with the argument, so one pass sets the new box and
// clears the previous one; null matches none.
void JukeBox::MarkPlaying(JukeBox* playing) {
    for (TSTypeManager::Iterator it = GetEngine()->GetIterator(TSStr("JukeBox"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        static_cast<JukeBox*>(object)->m_Playing = object == playing;
    }
}

// The flags move only after the request went out, so a failed play leaves the earlier box marked.
void JukeBox::Onplay(const s64&) {
    if (AskForWave()) MarkPlaying(this);
}

// The flags are cleared even without a table, where no music can be changed.
void JukeBox::Onrestore(const s64&) {
    MarkPlaying(nullptr);
    TSTable* table = TSTable::Of(GetEngine());
    if (table && table->GetPlayTable()) table->GetPlayTable()->changeMusic(-1);
}

bool JukeBox::PostLoad() {
    if (m_Playing) AskForWave();
    return false;
}
