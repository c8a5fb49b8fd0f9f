/*
 * Connects debug keys and debug slots to the table. A DebugKeys object registers itself with the
 * table when it is initialized, and its Press turns a key press into signals. TableDebugInterface
 * looks the table up once, in Initialize, and its working slots do nothing without one. The slots
 * for god mode and speed also mark the game's legal state, and the two snapshot slots share one
 * file path and one configuration switch.
 */
#include "CTessel/RGX/DebugKeys.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/TSTable.h"
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/FileJob.h"
#include "qe/Log.h"
#include "shell/GameConfig.h"

namespace {
// Signal numbers of DebugKeys, in registration order.
constexpr unsigned kPressed = 0;
constexpr unsigned kReleased = 1;
} // namespace

// ---- DebugKeys ----------------------------------------------------------------------------

TSTargetDesc* DebugKeys::GetDescStatic() {
    return TSDescribeClassOnce<DebugKeys>(TSTarget::GetDescStatic(), "DebugKeys");
}

void DebugKeys::Describe(TSTargetDesc& desc) {
    // Static, so that the addresses handed to the description stay valid after this call.
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    static TSStringPVP key;
    static TSStringPVP sequence;
    original.SetDefaultValue(false);
    enabled.SetDefaultValue(false);
    DescribeProcessing(desc, original, enabled);
    desc.AddProperty("Key", TSBindSetter<&DebugKeys::SetKey>(), TSBindGetter<&DebugKeys::m_Key>(), &key, 0);
    desc.AddProperty("xbox36_key_sequence_ABXYUDLR", TSBindSetter<&DebugKeys::SetSequence>(),
                     TSBindGetter<&DebugKeys::m_Sequence>(), &sequence, 0);
    // The order of these two calls must match kPressed and kReleased, because Press emits by
    // number.
    desc.AddSignal("pressed", "void");
    desc.AddSignal("released", "void");
}

void DebugKeys::Initialize() {
    RegisterProcessable();
    // Brings Key to upper case in a copy and writes it back, so "q1" is kept as "Q1". Only the
    // letters a to z change; other bytes stay as they are.
    Qe::String upper(m_Key.view());
    for (int i = 0; i < upper.length(); ++i) {
        const char c = upper.data()[i];
        if (c >= 'a' && c <= 'z') upper.data()[i] = char(c - 'a' + 'A');
    }
    m_Key.Set(upper);
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    // The sequence is registered whatever Key holds; the Key follows as a second registration of
    // the same object only if it passes the test below.
    table->RegisterDebugKey(this, m_Sequence);
    if (m_Key.IsEmpty()) return;
    // Only the first character decides: "7" and "7A" are registered, "A7" is not. The test for an
    // empty Key has to come before this read.
    const char first = m_Key.GetData()[0];
    if (first == ' ' || (first >= '0' && first <= '9')) table->RegisterDebugKey(this, m_Key);
}

// One press gives both signals within the same call, pressed first, so the time between them says
// nothing about how long a key was held.
void DebugKeys::Press() {
    if (!IsActive()) return;
    EmitVoid(kPressed);
    if (GetConnection(kReleased).IsConnected()) EmitVoid(kReleased);
}

// ---- TableDebugInterface ------------------------------------------------------------------

TSTargetDesc* TableDebugInterface::GetDescStatic() {
    return TSDescribeClassOnce<TableDebugInterface>(TSTarget::GetDescStatic(), "TableDebugInterface");
}

void TableDebugInterface::Describe(TSTargetDesc& desc) {
    using T = TableDebugInterface;
    desc.AddSlot("dump", TSBindSlot<&T::Ondump>(), "void");
    desc.AddSlot("om", TSBindSlot<&T::Onom>(), "void");
    desc.AddSlot("setPause", TSBindSlot<&T::OnsetPause>(), "bool");
    desc.AddSlot("setGodMode", TSBindSlot<&T::OnsetGodMode>(), "bool");
    desc.AddSlot("pauseToggle", TSBindSlot<&T::OnpauseToggle>(), "void");
    desc.AddSlot("toggleGodMode", TSBindSlot<&T::OntoggleGodMode>(), "void");
    desc.AddSlot("setSpeed", TSBindSlot<&T::OnsetSpeed>(), "float");
    desc.AddSlot("debugSave", TSBindSlot<&T::OndebugSave>(), "void");
    desc.AddSlot("debugLoad", TSBindSlot<&T::OndebugLoad>(), "void");
    desc.AddSlot("OMG", TSBindSlot<&T::OnOMG>(), "Qe::s64");
    desc.AddSlot("reloadTS", TSBindSlot<&T::OnreloadTS>(), "void");
    desc.AddSlot("reloadTS_and_LoadLastSave", TSBindSlot<&T::OnreloadTS_and_LoadLastSave>(), "void");
    desc.AddSignal("GOD_SaveTheBall", "Qe::s64");
    desc.AddSignal("GOD_NotSaveTheBall", "Qe::s64");
}

void TableDebugInterface::Initialize() { m_Table = TSTable::Of(m_Engine); }

Qe::String TableDebugInterface::SnapshotPath() {
    Qe::String path = getDocumentPath();
    // Adds the slash only when it is missing: both "/docs" and "/docs/" give "/docs/DEBUG.SAVE".
    // An empty folder gets no slash, which leaves a path relative to the working directory.
    if (path.length() > 0 && path.data()[path.length() - 1] != '/') path += Qe::PureString("/");
    path += Qe::PureString("DEBUG.SAVE");
    return path;
}

// Asked at each save or load and not cached; a missing key counts as off.
bool TableDebugInterface::debugToolsOn() const { return gGameConfig.GetBool(kDebugToolsKey, false); }

void TableDebugInterface::Onom(const s64&) {
    if (m_Table) m_Table->StartOpMenu();
}

void TableDebugInterface::OnsetPause(const bool& on) {
    if (m_Table) m_Table->m_Paused = on;
}

void TableDebugInterface::OnsetGodMode(const bool& on) {
    if (!m_Table) return;
    // A god-mode game never counts.
    if (on) m_Table->ModifyLegalState(1);
    // Switching off changes only this flag; the legal state set by an earlier switching on stays.
    m_Table->m_GodMode = on;
}

void TableDebugInterface::OnpauseToggle(const s64&) {
    if (!m_Table) return;
    const bool paused = !m_Table->m_Paused;
    m_Table->m_Paused = paused;
    // The state is dumped only on the way into the pause, not on leaving it; setPause never dumps.
    if (paused) m_Table->DumpState();
}

void TableDebugInterface::OntoggleGodMode(const s64&) {
    // Goes through OnsetGodMode so that toggling on marks the legal state as well.
    if (m_Table) OnsetGodMode(!m_Table->m_GodMode);
}

void TableDebugInterface::OnsetSpeed(const f32& factor) {
    if (!m_Table) return;
    // Any other speed makes the game easier or harder than everyone else's.
    if (factor != 1.0f) m_Table->ModifyLegalState(1);
    // Going back to 1.0 does not take the mark away: after 0.5 and then 1.0 the game still has its
    // legal state modified.
    m_Table->m_SpeedFactor = factor;
}

void TableDebugInterface::OndebugSave(const s64&) {
    if (!m_Table || !debugToolsOn()) return;
    // The reference holds the buffer for the length of this call, so the early return below needs
    // no cleanup.
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(
        new PlatformLib::DataBuffer(TSTable::kStoredStateCapacity, false));
    DataBufferIOHandler out(buffer.Get());
    // A state that did not fit whole is not kept: a cut snapshot would
    // replace a good one.
    if (!m_Table->GetStoredState(out, true)) {
        m_Engine->Report(Qe::WARNING, Qe::PureString("debugSave: the table state did not fit; nothing written"));
        return;
    }
    // Writes only the bytes the state filled, up to the handler's position, not the whole capacity
    // of the buffer.
    if (!PlatformLib::SaveFileJob::WriteFileAtomically(SnapshotPath(), buffer->GetData(), out.GetPosition()))
        m_Engine->Report(Qe::WARNING, Qe::PureString("debugSave: DEBUG.SAVE could not be written"));
}

void TableDebugInterface::OndebugLoad(const s64&) {
    if (!m_Table || !debugToolsOn()) return;
    // The file lies in a folder the user can edit: a file larger than any
    // snapshot is not read.
    PlatformLib::RCOReference<PlatformLib::DataBuffer> data = PlatformLib::LoadFileJob::LoadData(
        SnapshotPath(), PlatformLib::FileSecurity_Plain, false, TSTable::kStoredStateCapacity + TSHash::kSize);
    // When no data comes back the slot ends without a report; only a state the table refuses is
    // reported.
    if (!data.Get()) return;
    DataBufferIOHandler in(data.Get());
    if (!m_Table->SetStoredState(in, true))
        m_Engine->Report(Qe::WARNING, Qe::PureString("debugLoad: DEBUG.SAVE does not fit this table"));
}

namespace {
// Evaluated during static initialization, which makes both types known without an explicit call.
// The second is added only if adding the first returned true.
const bool registeredDebugKeys = TSTypeInitializer::Get().Add(&DebugKeys::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TableDebugInterface::GetDescStatic);
}
