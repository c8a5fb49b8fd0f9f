/*
 * Connects rule slots to samples in two ways. SampleInterface starts its sample at once and may
 * keep the voice in m_Voice, which Process watches and Onstop ends. GrouppedSampleInterface merely
 * enters itself in m_Groups, a static map shared by its instances and keyed by engine;
 * HandleGroups then starts the winners of the step. The map holds plain pointers, so an engine's
 * list must not outlive the objects in it.
 */
#include "CTessel/RGX/Sound/SampleInterface.h"

#include "CTessel/Common/TSLog.h"

namespace {

void reportNoSample(const TSTarget& object) {
    log_ts.write(Qe::ERROR, "%n \"%n\" names no sample; it stays silent", object.GetTypeName().view(),
                 object.GetName().view());
}

} // namespace

// ---- SampleInterface ---------------------------------------------------------------------

unsigned SampleInterface::SignalplayCheckResultIndex = 0;

TSTargetDesc* SampleInterface::GetDescStatic() {
    return TSDescribeClassOnce<SampleInterface>(TSTarget::GetDescStatic(), "SampleInterface");
}

void SampleInterface::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    static TSObjectPVPSampleBase sample;
    static TSBoolPVP forceInstance;
    DescribeProcessing(desc, original, enabled);
    desc.AddProperty("sample", TSBindSetter<&SampleInterface::Setsample>(), TSBindGetter<&SampleInterface::m_sample>(),
                     &sample, 0);
    desc.AddProperty("forceInstance", TSBindSetter<&SampleInterface::SetforceInstance>(),
                     TSBindGetter<&SampleInterface::m_forceInstance>(), &forceInstance, 0);
    desc.AddSlot("play", TSBindSlot<&SampleInterface::Onplay>(), "void");
    desc.AddSlot("stop", TSBindSlot<&SampleInterface::Onstop>(), "void");
    desc.AddSlot("playLooped", TSBindSlot<&SampleInterface::OnplayLooped>(), "void");
    desc.AddSlot("playCheck", TSBindSlot<&SampleInterface::OnplayCheck>(), "void");
    SignalplayCheckResultIndex = unsigned(desc.AddSignal("playCheckResult", "bool"));
}

void SampleInterface::Initialize() {
    TSProcessableTarget::Initialize();
    if (!m_sample) reportNoSample(*this);
}

void SampleInterface::Reset() {
    // Must come before ResetProcess: Onstop ends by disabling processing and would otherwise undo
    // the configured state.
    Onstop();
    ResetProcess();
}

void SampleInterface::Process(float) {
    // An empty handle means there is no voice to restart, either because none was held or because
    // Onstop let it go.
    if (m_Voice.isValid() && !m_Voice.isPlaying()) OnplayLooped();
}

void SampleInterface::Onplay(const s64&) {
    // Comes before the sample test, so even an interface without a sample stops processing on
    // play.
    Onstop();
    if (!m_sample) return;
    SfxInstance voice = m_sample->Play();
    // Without forceInstance the handle ends with this call, and Process has nothing to watch or
    // restart.
    if (m_forceInstance) m_Voice = voice;
}

void SampleInterface::OnplayLooped(const s64&) {
    Onstop();
    // When the sample's interval holds the start back, the stored handle is empty and Process will
    // not retry.
    if (m_sample) m_Voice = m_sample->Play();
}

void SampleInterface::Onstop(const s64&) {
    if (m_Voice.isValid()) {
        // The stop has to precede the release, after which this handle no longer leads to the
        // voice.
        m_Voice.stop();
        m_Voice.release();
    }
    // Outside the test on purpose of order: processing ends even when no voice is held.
    DisableProcess();
}

void SampleInterface::OnplayCheck(const s64&) {
    // Without a sample no signal is sent at all, not even a false result.
    if (m_sample) EmitBool(SignalplayCheckResultIndex, m_sample->CheckPlayability());
}

// ---- GrouppedSampleInterface ---------------------------------------------------------------

std::map<const TSEngine*, std::vector<GrouppedSampleInterface*>> GrouppedSampleInterface::m_Groups;
unsigned GrouppedSampleInterface::SignalnotPlayIndex = 0;
unsigned GrouppedSampleInterface::SignalplayCheckResultIndex = 0;

TSTargetDesc* GrouppedSampleInterface::GetDescStatic() {
    return TSDescribeClassOnce<GrouppedSampleInterface>(TSTarget::GetDescStatic(), "GrouppedSampleInterface");
}

void GrouppedSampleInterface::Describe(TSTargetDesc& desc) {
    static TSObjectPVPSampleBase sample;
    static TSInt64PVP soundGroup;
    static TSInt64PVP priority;
    // An unset group is negative and so is refused by Onplay.
    soundGroup.SetDefaultValue(soundGroup.GetInvalid());
    priority.SetDefaultValue(priority.GetInvalid());
    desc.AddProperty("sample", TSBindSetter<&GrouppedSampleInterface::Setsample>(),
                     TSBindGetter<&GrouppedSampleInterface::m_sample>(), &sample, 0);
    desc.AddProperty("soundGroup", TSBindSetter<&GrouppedSampleInterface::SetsoundGroup>(),
                     TSBindGetter<&GrouppedSampleInterface::m_soundGroup>(), &soundGroup, 0);
    desc.AddProperty("priority", TSBindSetter<&GrouppedSampleInterface::Setpriority>(),
                     TSBindGetter<&GrouppedSampleInterface::m_priority>(), &priority, 0);
    desc.AddSlot("play", TSBindSlot<&GrouppedSampleInterface::Onplay>(), "void");
    desc.AddSlot("playCheck", TSBindSlot<&GrouppedSampleInterface::OnplayCheck>(), "void");
    SignalnotPlayIndex = unsigned(desc.AddSignal("notPlay", "void"));
    SignalplayCheckResultIndex = unsigned(desc.AddSignal("playCheckResult", "bool"));
}

void GrouppedSampleInterface::Initialize() {
    // The lookup itself creates an empty list when the engine has none.
    m_Groups[m_Engine];
    if (!m_sample) reportNoSample(*this);
}

// Removes the engine's whole list, including requests by other instances; later destructors then
// find nothing to erase, which is harmless.
GrouppedSampleInterface::~GrouppedSampleInterface() { m_Groups.erase(m_Engine); }

void GrouppedSampleInterface::Onplay(const s64&) {
    if (!m_sample) return;
    // The range test also keeps the conversion to size_t valid and limits the list to 1024 slots.
    if (!m_sample->CheckPlayability() || m_soundGroup < 0 || m_soundGroup >= kMaxGroups) {
        EmitVoid(SignalnotPlayIndex);
        return;
    }
    std::vector<GrouppedSampleInterface*>& slots = m_Groups[m_Engine];
    const size_t group = size_t(m_soundGroup);
    // Group 5 on an empty list makes six slots, with 0 to 4 left null. The resize must come before
    // the reference to the slot is taken, as it may move the storage.
    if (slots.size() <= group) slots.resize(group + 1, nullptr);
    GrouppedSampleInterface*& slot = slots[group];
    // With priorities 3, 5 and 5 in that order, the second request ends up in the slot. The
    // requests that lose are not told through notPlay.
    if (!slot || slot->m_priority < m_priority) slot = this;
}

void GrouppedSampleInterface::OnplayCheck(const s64&) {
    if (m_sample) EmitBool(SignalplayCheckResultIndex, m_sample->CheckPlayability());
}

void GrouppedSampleInterface::HandleGroups(TSEngine* engine) {
    auto found = m_Groups.find(engine);
    if (found == m_Groups.end() || found->second.empty()) return;
    // Taken out first: a request made while these start waits for the next step.
    std::vector<GrouppedSampleInterface*> requests;
    // After the swap the loop walks a local list, so an Onplay triggered by a start can resize the
    // engine's list without disturbing it.
    requests.swap(found->second);
    // Onplay stores an instance only when it has a sample, and that sample must still be set here.
    // Play tests the interval again, so if two groups name one sample with a non-zero maxRepeat,
    // only the first starts.
    for (GrouppedSampleInterface* request : requests)
        if (request) request->m_sample->Play();
    // The emptied list keeps its room for the next step (unless a new one
    // was started meanwhile).
    requests.clear();
    // Looked up afresh because a start may have led to the entry being erased, which would leave
    // the earlier iterator invalid.
    found = m_Groups.find(engine);
    if (found != m_Groups.end() && found->second.empty()) found->second.swap(requests);
}

// Requests still waiting are dropped without being played or signalled.
void GrouppedSampleInterface::CleanupGlobalMemory() { m_Groups.clear(); }
