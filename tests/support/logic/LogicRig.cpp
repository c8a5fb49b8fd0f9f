/*
 * Wraps one engine and drives it from a test: text is parsed and initialised, slots are called by
 * name, and signals are wired to probes whose deliveries land in one process-wide journal. Build
 * has to succeed before objects can be found, watched or stepped. Lookups and calls that go wrong
 * add a non-fatal test failure and answer null or false, so a test body carries on unless it
 * checks the answer. Because the journal, the host and Qe::goodRandom are shared by the whole
 * process, the constructor and destructor clear or restore them.
 */
#include "logic/LogicRig.h"

#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"
#include "CTessel/Common/TSCommonObjects3/Replicators.h"
#include "CTessel/Common/TSProcessable.h"
#include "qe/Random.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

namespace {

// Takes the length from the string itself, so a zero inside the text does not cut it short.
std::string str(const TSStr& s) { return std::string(s.GetData(), s.GetLength()); }

} // namespace

// Works only because LogicRig declares m_SavedRandom before m_Engine: members are built in that
// order and destroyed in reverse, so the state is read before the engine exists and put back after
// it is gone.
LogicRig::SavedRandom::SavedRandom()
    : state{Qe::goodRandom.m_z1, Qe::goodRandom.m_z2, Qe::goodRandom.m_z3, Qe::goodRandom.m_z4} {}

LogicRig::SavedRandom::~SavedRandom() {
    Qe::goodRandom.m_z1 = state[0];
    Qe::goodRandom.m_z2 = state[1];
    Qe::goodRandom.m_z3 = state[2];
    Qe::goodRandom.m_z4 = state[3];
}

// The journal is shared, so making a second rig while another is alive also empties what the first
// one collected.
LogicRig::LogicRig(int logicVersion) : m_Engine(logicVersion) { SignalProbe::Journal().clear(); }

// The body runs while m_Engine is still alive, since members are destroyed after it. The rig owns
// the probes it made in Watch, so pointers a test kept from Watch end here.
LogicRig::~LogicRig() {
    // Probes first: they live in the engine's allocator.
    for (TSTarget* probe : m_Probes) delete probe;
    SignalProbe::Journal().clear();
    // Only a rig that handed out a host removes it; one that never called Host() leaves the
    // process's host alone.
    if (m_Host) TSInterface::DestroyInterface();
}

void LogicRig::SetUserFlag(const char* flag, bool on) {
    if (on)
        m_Engine.flags.insert(flag);
    else
        m_Engine.flags.erase(flag);
}

// The description is read from the caller's bytes in place, so the text has to outlive the call,
// not the rig. On failure the reader's messages are put into the test failure before destroy() is
// called on them.
bool LogicRig::Parse(const std::string& text) {
    Qe::MemoryInputStream in(text.data(), int(text.size()));
    Qe::TextFileMessages messages("rig.py");
    const bool read = m_Engine.ParseTxt(in, true, &messages);
    if (!read) {
        const Qe::PureString all = messages.text;
        ADD_FAILURE() << "the description does not read:\n"
                      << std::string(all.data() ? all.data() : "", size_t(all.length() > 0 ? all.length() : 0));
    }
    messages.destroy();
    return read;
}

// The passes go over the engine as a whole and in this order, so everything a test describes
// should be parsed before them.
void LogicRig::Initialize() {
    m_Engine.PreInitialize();
    m_Engine.InitializeGeometry();
    m_Engine.Initialize();
    m_Engine.PostInitialize();
}

bool LogicRig::Build(const std::string& text) {
    if (!Parse(text)) return false;
    Initialize();
    return true;
}

// Time moves first, so whatever the queues or delayed calls send out is journalled with the new
// time: from 1.0 with a dt of 0.25, the entries of this step carry 1.25.
void LogicRig::StepLogic(float dt) {
    m_Engine.SetLogicTime(m_Engine.GetLogicTime() + dt);
    for (int queue : kTableQueueOrder) m_Engine.ProcessQueue(queue, dt);
    DelayedCallBase::ProcessDelayedCalls(&m_Engine);
}

// The time is zeroed before the objects reset, so a signal sent from an object's Reset is
// journalled at 0.
void LogicRig::ResetLogic() {
    m_Engine.SetLogicTime(0.0f);
    m_Engine.Reset();
    DelayedCallBase::ResetDelayedCalls(&m_Engine);
}

std::vector<u8> LogicRig::Save() {
    // The state has to fit into these 1,048,576 bytes; the buffer is then cut to the position the
    // handler reached, so two saves can be compared as whole vectors.
    std::vector<u8> buffer(1 << 20);
    DataBufferIOHandler handler(buffer.data(), int(buffer.size()));
    m_Engine.Save(handler, true);
    buffer.resize(size_t(handler.GetPosition()));
    return buffer;
}

bool LogicRig::Load(const std::vector<u8>& state, bool loadTime) {
    // The handler takes a writable buffer, so it works on a copy and the caller's state can be
    // loaded again.
    std::vector<u8> copy(state);
    DataBufferIOHandler handler(copy.data(), int(copy.size()));
    return m_Engine.Load(handler, true, loadTime);
}

std::vector<u8> LogicRig::SaveSnapshot() {
    // The earlier setting is remembered and put back, so a test that had set the flag itself still
    // has it set afterwards.
    const bool was = m_Engine.flags.count(TSUserFlags::kHotseatSaveMode) > 0;
    SetUserFlag(TSUserFlags::kHotseatSaveMode, true);
    std::vector<u8> snapshot = Save();
    SetUserFlag(TSUserFlags::kHotseatSaveMode, was);
    return snapshot;
}

bool LogicRig::LoadSnapshot(const std::vector<u8>& snapshot) {
    const bool was = m_Engine.flags.count(TSUserFlags::kHotseatSaveMode) > 0;
    SetUserFlag(TSUserFlags::kHotseatSaveMode, true);
    const bool loaded = Load(snapshot, false);
    SetUserFlag(TSUserFlags::kHotseatSaveMode, was);
    return loaded;
}

TSTarget* LogicRig::Find(const char* shortId) {
    TSTarget* object = m_Engine.FindObjectByShortID(TSStr(shortId));
    if (!object) ADD_FAILURE() << "no object \"" << shortId << "\"";
    return object;
}

// The value travels as an untyped pointer, so comparing the payload names is what keeps a slot
// from reading it as the wrong type. Calling an "Qe::s64" slot through Call gives "void" against
// "Qe::s64" and fails, while a "void" slot accepts CallInt.
bool LogicRig::call(const char* shortId, const char* slot, const char* payload, const void* value) {
    TSTarget* object = Find(shortId);
    if (!object) return false;
    const unsigned index = object->FindSlot(TSStr(slot));
    if (index == TSTarget::kNotFound) {
        ADD_FAILURE() << shortId << " has no slot \"" << slot << "\"";
        return false;
    }
    const TSSlotDesc& desc = object->GetDesc()->m_Slots[int(index)];
    if (desc.payloadType != "void" && desc.payloadType != payload) {
        ADD_FAILURE() << shortId << "." << slot << " takes " << str(desc.payloadType) << ", not " << payload;
        return false;
    }
    TSConnector(object, int(index))._Call(nullptr, value);
    return true;
}

bool LogicRig::Call(const char* shortId, const char* slot) {
    // Even a "void" handler receives a reference to an s64, as SignalProbe::OnVoid does, so a real
    // value has to stand behind the pointer.
    const s64 zero = 0;
    return call(shortId, slot, "void", &zero);
}

bool LogicRig::CallInt(const char* shortId, const char* slot, s64 value) {
    return call(shortId, slot, "Qe::s64", &value);
}

bool LogicRig::CallFloat(const char* shortId, const char* slot, f32 value) {
    return call(shortId, slot, "float", &value);
}

bool LogicRig::CallBool(const char* shortId, const char* slot, bool value) {
    return call(shortId, slot, "bool", &value);
}

bool LogicRig::CallText(const char* shortId, const char* slot, const std::u16string& value) {
    TSUcs2 text;
    text.Set(reinterpret_cast<const u16*>(value.data()), unsigned(value.size()));
    return call(shortId, slot, "TSUcs2", &text);
}

SignalProbe* LogicRig::Watch(const char* shortId, const char* signal) {
    TSTarget* object = Find(shortId);
    return object ? Watch(object, signal) : nullptr;
}

SignalProbe* LogicRig::Watch(TSTarget* object, const char* signal) {
    const unsigned index = object->FindSignal(TSStr(signal));
    if (index == TSTarget::kNotFound) {
        ADD_FAILURE() << str(object->GetName()) << " has no signal \"" << signal << "\"";
        return nullptr;
    }
    const TSStr& payload = object->GetDesc()->m_Signals[int(index)].payloadType;
    // Picks the probe slot by the signal's payload name. A type outside these five adds a failure
    // and answers null before any probe is made, so the signal keeps its connection.
    const char* slot = payload == "void"      ? "void"
                       : payload == "bool"    ? "bool"
                       : payload == "Qe::s64" ? "int"
                       : payload == "float"   ? "float"
                       : payload == "TSUcs2"  ? "string"
                                              : nullptr;
    if (!slot) {
        ADD_FAILURE() << "no probe slot takes " << str(payload);
        return nullptr;
    }
    const std::string label = str(object->GetName()) + "." + signal;
    auto* probe = static_cast<SignalProbe*>(TSTarget::Create(&m_Engine, "SignalProbe", TSStr(), true));
    probe->SetLabel(label);
    // Kept so the destructor can delete it.
    m_Probes.push_back(probe);
    m_Engine.Connect(object, index, probe, probe->FindSlot(TSStr(slot)));
    return probe;
}

void LogicRig::WatchAll(const char* shortId) {
    TSTarget* object = Find(shortId);
    if (!object) return;
    // A signal whose payload has no probe slot adds its failure and the loop goes on with the
    // rest.
    for (const TSSignalDesc& signal : object->GetDesc()->m_Signals) Watch(object, str(signal.lookupName).c_str());
}

std::vector<std::string> LogicRig::TakeLines() {
    std::vector<std::string> lines = Lines();
    SignalProbe::Journal().clear();
    return lines;
}

void LogicRig::Seed(u32 seed) {
    m_Engine.GetRandom().setSeed(seed);
    Qe::goodRandom.setSeed(seed);
}

void LogicRig::StartGame() { StartSignal::StartAll(m_Engine); }

void LogicRig::CallEverySlotWithZero() {
    // The count is read again on each turn, so objects a slot adds at the end are visited too.
    for (int i = 0; i < m_Engine.GetObjectCount(); ++i) {
        TSTarget* object = m_Engine.GetObject(unsigned(i));
        for (int s = 0; s < object->GetDesc()->m_Slots.count; ++s) {
            const TSStr& payload = object->GetDesc()->m_Slots[s].payloadType;
            const TSUcs2 empty;
            // Eight zero bytes read as 0, 0.0 or false, so one variable serves integer, float and
            // bool slots; a text slot needs a real text object instead.
            const s64 zero = 0;
            TSConnector(object, s)._Call(nullptr, payload == "TSUcs2" ? static_cast<const void*>(&empty) : &zero);
        }
    }
}

RigHost& LogicRig::Host() {
    // Later calls answer the same host, so string tables filled once stay for the rig's life.
    if (!m_Host) m_Host = TSInterface::CreateInterface<RigHost>();
    return *m_Host;
}
