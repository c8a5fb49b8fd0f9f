/*
 * Queues telemetry records for the game server and keeps the parameters, states and event types
 * that shape them. Records enter through LockEventDataBuffer or CreateEventPacket, which place a
 * packet in the send queue, and OnWork drives sending each frame. Configuration arrives from a
 * file during OnStart or from a server reply, passes through ProcessConfig, and OnConfigChanged
 * spreads it to the current user's texts, the parameters and the send settings. The registries,
 * packet queues and configuration are shared under m_Lock, which is taken again by nested calls
 * and so has to be recursive. Starting and stopping run in steps over several calls, counted by
 * m_StartStep.
 */
#include "Process/PlatformLib/GameServerTelemetry.h"

#include "Process/PlatformLib/MD5.h"
#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/System.h"
#include "qe/Fatal.h"
#include "qe/Print.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace PlatformLib {

namespace {
bool gTelemetrySectionRegistered = false;

RCOReference<Section> MakeTelemetrySection(SectionDesc* desc, Qe::PureString name) {
    return RCOReference<Section>(new TelemetryClientSection(desc, name));
}

// Evaluated during static initialization, so Setup is already queued before any configuration is
// parsed.
const bool gTelemetrySectionQueued = Section::QueueRegistration(&TelemetryClientSection::Setup);

std::string PathText(const Qe::String& s) {
    // A null data pointer or a length of zero or less gives an empty string, since std::string
    // must not be built from a null pointer.
    return std::string(s.data() ? s.data() : "", static_cast<std::size_t>(s.length() > 0 ? s.length() : 0));
}

// Tests by opening for reading, so a file that exists but cannot be opened counts as absent.
bool FileExists(const Qe::String& path) {
    std::FILE* f = std::fopen(PathText(path).c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Registry generations are unique across services, so a lookup remembered
// from one service never stands for another's.
u32 NextGeneration() {
    // Counting starts at 1, so 0 is not handed out unless the u32 wraps around.
    static u32 next = 0;
    return ++next;
}

// Floats from the configuration are rounded to whole numbers; one that is
// not a number or is past the int range keeps the setting as it was.
void TakeRounded(GameServerFloatParameter* p, int previous, int& setting) {
    // With no such parameter the setting keeps the default its caller put there, not the previous
    // value.
    if (!p) return;
    const float v = p->Get() + 0.5f;
    // Adding 0.5 and truncating turns 2.4 into 2 and 2.6 into 3. Both comparisons are false for
    // NaN, and the upper bound is 2^31 itself because a float cannot hold 2^31 - 1. Without this
    // test the cast would be undefined for such values.
    if (v >= -2147483648.0f && v < 2147483648.0f) {
        setting = static_cast<int>(v);
        return;
    }
    LogMessage(eLogLevel::Warning, "Telemetry setting out of range, kept", p->GetName());
    setting = previous;
}
} // namespace

// One descriptor for the whole program, built on first use. Its address doubles as the type check
// in ProcessConfig and OnConfigChanged before a section is cast to TelemetryClientSection.
SectionDesc& TelemetryClientSection::Desc() {
    static SectionDesc desc;
    return desc;
}

void TelemetryClientSection::Setup() {
    (void)gTelemetrySectionQueued;
    SectionDesc& desc = Desc();
    // The base description has to be copied first, because the assignments below replace parts of
    // it. Registration comes last, once the descriptor is complete.
    desc.CopyFrom(Section::GetDescStatic());
    desc.initialized = &gTelemetrySectionRegistered;
    desc.typeName = Qe::String("TelemetryClient");
    desc.create = &MakeTelemetrySection;
    desc.AddProperty<TelemetryClientSection, &TelemetryClientSection::systemParameters>(
        new HashMapProperty<StringProperty, StringProperty>("SystemParameters"));
    desc.AddProperty<TelemetryClientSection, &TelemetryClientSection::gameParameters>(
        new HashMapProperty<StringProperty, StringProperty>("GameParameters"));
    Section::RegisterSection(&desc);
}

// The counter is a plain static without its own lock; CreateEventPacket calls it while holding
// m_Lock.
u64 GSEventPacket::GetNextID() {
    static u64 next = 0;
    return next++;
}

// ------------------------------------------------------------------- group

void GSEventGroup::Empty() {
    // Clearing each slot drops the group's reference to that buffer. The size goes back to the
    // header size rather than zero, because an empty group still writes its header.
    for (int i = 0; i < count; ++i) records[i].Clear();
    count = 0;
    recordCount = 0;
    size = kHeaderSize;
}

// Writes 36 bytes of header and then the records. The version is at offset 0, the digest at 1 to
// 8, and everything from the title number at offset 9 onward is covered by the digest. A change of
// field order or width before offset 9 must also change the offsets used at the end.
void GSEventGroup::Write(WriteBuffer& out) const {
    const int start = out.GetPosition();
    out.WriteUInt8(kFormatVersion);
    // Holds the place of the digest, which can only be computed once the records are written.
    out.WriteUInt64(0);
    out.WriteUInt16(titleNumber);
    out.WriteUInt8(resendCounter);
    out.WriteUInt64(userID);
    out.WriteUInt64(deviceID);
    out.WriteUInt8(platform);
    out.WriteUInt8(connectionType);
    out.WriteUInt32(runningNumber);
    // This is the number of records, kept apart from count, which is the number of buffers in the
    // array.
    out.WriteUInt16(recordCount);
    for (int i = 0; i < count; ++i)
        if (records[i]) out.Write(records[i]->GetLength(), records[i]->GetData());
    const int end = out.GetPosition();
    // Positions are relative to start because the buffer may already hold bytes in front of the
    // group, such as a command byte. With start 2 and end 100 the digest covers 89 bytes from
    // offset 11.
    const MD5 digest(out.GetData() + start + 9, end - start - 9);
    int at = start + 1;
    // The qualified call picks the overload that writes at a given offset, so the digest lands in
    // the reserved bytes instead of after the records.
    out.DataBuffer::WriteUInt64(at, static_cast<u64>(digest));
}

// ----------------------------------------------------------------- service

GameServerTelemetry* GameServerTelemetry::s_Instance = nullptr;

// The singleton's constructor sets s_Instance through Init, so the second line returns the object
// just made. A service built directly with its own connection and clock is returned here as well.
GameServerTelemetry* GameServerTelemetry::Get() {
    if (!s_Instance) Singleton<GameServerTelemetry>::Get();
    return s_Instance;
}

// Unlike Get, this never creates the service and returns null when there is none.
GameServerTelemetry* GameServerTelemetry::Find() { return s_Instance; }

void GameServerTelemetry::ShutdownService() {
    if (GameServerTelemetry* telemetry = s_Instance) {
        // The extra reference keeps the object alive until the end of the block, even if
        // Unregister drops another one.
        RCOReference<GameServerTelemetry> keep(telemetry);
        telemetry->Shutdown();
        // The stop's steps, driven here: no frame ticks the manager any more.
        for (int i = 0; i < 16 && telemetry->Process::GetState() != eProcessState::Finished; ++i)
            telemetry->ProcessState(0.0);
        telemetry->Unregister();
    }
    // The check avoids creating a job manager only to stop it. It is stopped after the service,
    // whose exit steps run first.
    if (Singleton<JobManager>::Exists()) JobManager::Get()->StopAndWait();
}

GameServerTelemetry::GameServerTelemetry()
    : GameServerTelemetry(GameServer::Get()->GetConnection().Get(), GameServerTime::Get()) {}

// Init and the accessors accept null for either argument: without a connection the user id is 0,
// and without a clock the device time is used.
GameServerTelemetry::GameServerTelemetry(GameServerConnection* connection, GameServerTime* time)
    : Service("GameServerTelemetry", true), GameServerChannel(connection, 'M', "GameServerTelemetry"),
      m_ConnectionReference(connection), m_Time(time), m_TimeReference(time) {
    Init();
}

void GameServerTelemetry::Init() {
    m_ParameterGeneration = NextGeneration();
    // Set before the rest of Init, so a call to Get or Find made from there returns this object
    // instead of creating another.
    s_Instance = this;
    DependsOn(JobManager::Get());
    System::Get()->GetGamePausedEvent().Register<GameServerTelemetry, &GameServerTelemetry::OnGamePaused>(this);
    parameterChanged.Register<GameServerTelemetry, &GameServerTelemetry::OnParamChanged>(this);
    if (m_ConnectionReference) {
        m_ConnectionReference->stateChanged.Register<GameServerTelemetry, &GameServerTelemetry::OnConnectionChanged>(
            this);
        m_ConnectionReference->userAuthIDUpdated
            .Register<GameServerTelemetry, &GameServerTelemetry::OnUserAuthIDUpdated>(this);
    }
    if (m_Time) {
        m_Time->timeSynchronized.Register<GameServerTelemetry, &GameServerTelemetry::OnTimeSynchronized>(this);
    }
    m_LastSnapshotTime = m_Time ? m_Time->GetUTCTime(true) : GetDeviceUTCDateTime();
    // The all-ones id is a placeholder that keeps m_CurrentUser from being null, since it is
    // dereferenced unchecked. The first CheckUser sees a different id, even 0 without a
    // connection, and loads that user's data.
    m_CurrentUser = GetUser(~u64(0));
    // The built-in objects live for the program; a new service takes them in.
    GameServerEnumState<eGSConnectionType>& connectionType = GameServerTelemetryDefaultStates::StateConnectionType();
    // The state may still hold a switch parameter cached under an earlier service, so it is made
    // to look it up again.
    connectionType.ForgetEnableParameter();
    RegisterState(&connectionType);
    for (GameServerEventType* type : {GameServerStateChangedEvent::GetType(), GameServerParamChangedEvent::GetType()}) {
        type->ForgetEnableParameter();
        type->ClearDelayedEvent();
        AddEventType(type);
    }
    UpdateParameters();
}

// Each event this object registered with on another object must let go of it here, or a later
// signal would call into freed memory.
GameServerTelemetry::~GameServerTelemetry() {
    System::Get()->GetGamePausedEvent().UnregisterEventHandler(this);
    if (m_ConnectionReference) {
        m_ConnectionReference->stateChanged.UnregisterEventHandler(this);
        m_ConnectionReference->userAuthIDUpdated.UnregisterEventHandler(this);
    }
    // The subscription is only made in OnStart's second step, so a service that never got that far
    // has none to remove. The Exists check avoids creating Online during teardown.
    if (m_NetworkSubscribed && Singleton<Online>::Exists()) Online::Get()->networkTypeChanged.UnregisterEventHandler(this);
    if (m_Time) {
        m_Time->timeSynchronized.UnregisterEventHandler(this);
    }
    m_SendQueue.Clear();
    m_Group.Empty();
    // A newer service may have taken over the pointer, and destroying the older one must not clear
    // it.
    if (s_Instance == this) s_Instance = nullptr;
}

// ---------------------------------------------------------------- registry

void GameServerTelemetry::RegisterState(GameServerStateBase* state) {
    // A second state with the same name takes the entry over from the first.
    PLockScope scope(m_Lock);
    m_States[state->GetName()] = state;
}

void GameServerTelemetry::RegisterParameter(GameServerParameterBase* parameter) {
    PLockScope scope(m_Lock);
    m_Parameters[parameter->GetName()] = parameter;
    // A new generation tells holders of a remembered lookup, including a failed one, to search
    // again.
    m_ParameterGeneration = NextGeneration();
}

// Adding a type twice has no effect, so Forget can stop at its first match.
void GameServerTelemetry::AddEventType(GameServerEventType* type) {
    for (int i = 0; i < m_EventTypes.count; ++i)
        if (m_EventTypes.items[i] == type) return;
    m_EventTypes.add(type);
}

// The entry stays in the map with a null value, so loops over the registry have to skip nulls. An
// object whose name was taken over by a later one leaves that later entry alone.
void GameServerTelemetry::Forget(GameServerStateBase* state) {
    PLockScope scope(m_Lock);
    if (GameServerStateBase** found = m_States.Find(state->GetName()))
        if (*found == state) *found = nullptr;
}

void GameServerTelemetry::Forget(GameServerParameterBase* parameter) {
    PLockScope scope(m_Lock);
    if (GameServerParameterBase** found = m_Parameters.Find(parameter->GetName()))
        if (*found == parameter) *found = nullptr;
    // Raising the generation covers remembered lookups, while the calls below drop pointers
    // already cached in states and event types. Both are needed before the parameter can be
    // destroyed.
    m_ParameterGeneration = NextGeneration();
    // Objects may have cached it as their group switch.
    for (auto it = m_States.GetIterator(); it.IsValid(); it.Next())
        if (it.Value()) it.Value()->ForgetEnableParameter();
    for (int i = 0; i < m_EventTypes.count; ++i) m_EventTypes.items[i]->ForgetEnableParameter();
}

void GameServerTelemetry::Forget(GameServerEventType* type) {
    for (int i = 0; i < m_EventTypes.count; ++i)
        if (m_EventTypes.items[i] == type) {
            m_EventTypes.removeAt(i);
            return;
        }
}

GameServerStateBase* GameServerTelemetry::GetState(Qe::PureString name) {
    PLockScope scope(m_Lock);
    GameServerStateBase** found = m_States.Find(Qe::String(name));
    return found ? *found : nullptr;
}

GameServerParameterBase* GameServerTelemetry::GetParameter(Qe::PureString name) {
    return FindParameter(Qe::String(name));
}

GameServerParameterBase* GameServerTelemetry::FindParameter(const Qe::String& name) {
    PLockScope scope(m_Lock);
    GameServerParameterBase** found = m_Parameters.Find(name);
    return found ? *found : nullptr;
}

GameServerBoolParameter* GameServerTelemetry::GetBoolParameter(Qe::PureString name) {
    return FindBoolParameter(Qe::String(name));
}

// Parameter types are told apart by number: 0 int, 1 float, 2 string, 3 bool. The cast is only
// made after the number matches, so a name registered with another type gives null, as in the
// getters below.
GameServerBoolParameter* GameServerTelemetry::FindBoolParameter(const Qe::String& name) {
    GameServerParameterBase* p = FindParameter(name);
    return p && p->GetType() == 3 ? static_cast<GameServerBoolParameter*>(p) : nullptr;
}

GameServerIntParameter* GameServerTelemetry::GetIntParameter(Qe::PureString name) {
    GameServerParameterBase* p = GetParameter(name);
    return p && p->GetType() == 0 ? static_cast<GameServerIntParameter*>(p) : nullptr;
}

GameServerFloatParameter* GameServerTelemetry::GetFloatParameter(Qe::PureString name) {
    GameServerParameterBase* p = GetParameter(name);
    return p && p->GetType() == 1 ? static_cast<GameServerFloatParameter*>(p) : nullptr;
}

GameServerStrParameter* GameServerTelemetry::GetStrParameter(Qe::PureString name) {
    GameServerParameterBase* p = GetParameter(name);
    return p && p->GetType() == 2 ? static_cast<GameServerStrParameter*>(p) : nullptr;
}

GameServerStrCollectionState* GameServerTelemetry::GetStrCollectionState(Qe::PureString name) {
    GameServerStateBase* s = GetState(name);
    // Both tests are needed before the cast: the type number 2 tells the value type, and
    // IsCollection separates a collection from a single state.
    return s && s->GetType() == 2 && s->IsCollection() ? static_cast<GameServerStrCollectionState*>(s) : nullptr;
}

GameServerEventType* GameServerTelemetry::GetEventTypeByName(Qe::PureString name) {
    for (int i = 0; i < m_EventTypes.count; ++i)
        if (m_EventTypes.items[i]->GetName() == name) return m_EventTypes.items[i];
    return nullptr;
}

// Looks in the current user's texts for an indexed value first. Name "Rate" with index 3 tries
// "Rate:3", and if that is missing or empty falls back to plain "Rate". With kGSStandalone only
// the plain name is tried.
Qe::PureString GameServerTelemetry::GetConfigParam(Qe::PureString name, int index) {
    PLockScope scope(m_Lock);
    HashMap<Qe::String, Qe::String>& texts = m_CurrentUser->configTexts;
    if (index != kGSStandalone) {
        Qe::String key;
        key.format("%n:%n", name, index);
        if (const Qe::String* found = texts.Find(key))
            if (!found->isEmpty()) return *found;
    }
    return texts[Qe::String(name)];
}

// The default is also returned when the name belongs to a parameter of another type.
bool GameServerTelemetry::GetBoolParameterValue(Qe::PureString name, bool defaultValue) {
    GameServerBoolParameter* p = GetBoolParameter(name);
    return p ? p->Get() : defaultValue;
}

Qe::String GameServerTelemetry::GetStrParameterValue(Qe::PureString name, Qe::PureString defaultValue) {
    GameServerStrParameter* p = GetStrParameter(name);
    return p ? p->Get() : Qe::String(defaultValue);
}

s64 GameServerTelemetry::GetTimeStamp() const {
    // Without a game server clock the device time is returned negated, so callers must not treat
    // the value as a plain time.
    return m_Time ? m_Time->GetTimeStamp() : -GetDeviceUTCDateTime().ToQeTime();
}

// ------------------------------------------------------------------ intake

RCOReference<WriteBuffer> GameServerTelemetry::LockEventDataBuffer(eGSEventPriority priority, int size) {
    // Returns with m_Lock still held, and the caller has to release it after filling the buffer.
    // The packet is already in the send queue by then, so an early release would let a
    // half-written record be seen.
    m_Lock.Lock(true);
    ++m_RecordsQueued;
    return CreateEventPacket(ConnectionUserID(), priority, size);
}

RCOReference<WriteBuffer> GameServerTelemetry::CreateEventPacket(u64 user, eGSEventPriority priority, int size) {
    PLockScope scope(m_Lock);
    GSEventQueue* queue = nullptr;
    // Each priority has one queue with its own buffers, created the first time that priority is
    // used.
    for (int i = 0; i < m_Queues.count; ++i)
        if (m_Queues.items[i]->priority == priority) queue = m_Queues.items[i].Get();
    if (!queue) {
        m_Queues.add(RCOReference<GSEventQueue>(new GSEventQueue(priority)));
        queue = m_Queues.items[m_Queues.count - 1].Get();
    }
    GSEventPacket packet;
    // The priority fills the top byte and the running id the lower 56 bits, so priority 2 with id
    // 5 gives 0x0200000000000005. Keys therefore compare by priority first and by age within one
    // priority.
    packet.key = (static_cast<u64>(static_cast<u8>(priority)) << 56) | (GSEventPacket::GetNextID() & 0x00FFFFFFFFFFFFFFull);
    packet.userID = user;
    packet.buffer = queue->buffers.GetBuffer(size, 0);
    packet.buffer->SetPosition(0);
    // Taken before the packet is moved away. The caller and the queued packet share this buffer,
    // which is how bytes written afterwards reach the queue.
    RCOReference<WriteBuffer> buffer = packet.buffer;
    m_SendQueue.Push(static_cast<GSEventPacket&&>(packet));
    return buffer;
}

int GameServerTelemetry::GetAvailableEventData() {
    PLockScope scope(m_Lock);
    int bytes = 0;
    for (int i = 0; i < m_Queues.count; ++i) bytes += m_Queues.items[i]->buffers.GetUsedBytes();
    return bytes;
}

void GameServerTelemetry::CollectEventGarbage() {
    PLockScope scope(m_Lock);
    for (int i = 0; i < m_Queues.count; ++i) m_Queues.items[i]->buffers.CollectGarbage();
}

// ----------------------------------------------------------- configuration

void GameServerTelemetry::UpdateParameters() {
    PLockScope scope(m_Lock);
    // Starts from the defaults, so a setting whose parameter is missing returns to its default.
    // The float settings also receive the current value, which they keep when the new one is
    // unusable.
    SendQueueSettings s;
    if (GameServerBoolParameter* p = GetBoolParameter("SQ_wifi_only")) s.wifiOnly = p->Get();
    if (GameServerIntParameter* p = GetIntParameter("SQ_max_queue_size_kb")) s.maxQueueSizeKB = static_cast<int>(p->Get());
    TakeRounded(GetFloatParameter("SQ_send_timeout_sec"), m_Settings.sendTimeoutSec, s.sendTimeoutSec);
    if (GameServerIntParameter* p = GetIntParameter("SQ_send_size_b")) s.sendSizeB = static_cast<int>(p->Get());
    if (GameServerIntParameter* p = GetIntParameter("SQ_packet_size_b")) {
        // A group message (channel and command bytes and the group) must
        // fit one frame, and a group must hold its header and a record.
        const s64 v = p->Get();
        s.packetSizeB = static_cast<int>(v < kMinPacketSize ? kMinPacketSize : (v > kMaxPacketSize ? kMaxPacketSize : v));
    }
    TakeRounded(GetFloatParameter("SQ_wifi_rate_kbps"), m_Settings.wifiRateKbps, s.wifiRateKbps);
    TakeRounded(GetFloatParameter("SQ_misc_rate_kbps"), m_Settings.miscRateKbps, s.miscRateKbps);
    TakeRounded(GetFloatParameter("Force_state_send_freq_sec"), m_Settings.forceStateSendFreqSec,
                s.forceStateSendFreqSec);
    TakeRounded(GetFloatParameter("Resend_delay_sec"), m_Settings.resendDelaySec, s.resendDelaySec);
    // Stored in one assignment at the end, because the calls above still read the previous
    // settings.
    m_Settings = s;
}

// The size counts only the bytes after the command; room for the command byte is added here.
RCOReference<WriteBuffer> GameServerTelemetry::CreateSendBuffer(u8 command, int size) {
    RCOReference<WriteBuffer> buffer = GameServerChannel::CreateSendBuffer(size + 1);
    buffer->WriteUInt8(command);
    return buffer;
}

void GameServerTelemetry::SendConfigRequest() {
    Send(CreateSendBuffer(Command_ConfigRequest, 0));
    // Restarts the interval OnWork measures, whichever path sent the request.
    m_LastConfigRequestTime = TelemetrySecondsSinceStart();
}

// Expects a 4-byte length followed by a QEP package or plain configuration text. A false result
// means nothing was replaced, and OnDataReceived uses it to decide whether the reply may be
// cached.
bool GameServerTelemetry::ProcessConfig(ReadBuffer& reply) {
    if (reply.GetRemaining() < 4) return false;
    const u32 length = reply.ReadUInt32();
    // A length of 20 with 10 bytes left is refused, as is an empty configuration.
    if (length == 0 || length > static_cast<u32>(reply.GetRemaining())) return false;
    RCOReference<DataBuffer> text;
    const char* data = reply.GetData() + reply.GetPosition();
    if (reply.GetView().IsQEP(reply.GetPosition())) {
        // kMaxDownloadBytes caps the unpacked size, so a small package cannot grow without limit
        // in memory.
        text = reply.UnQEP(Qe::PureString(), -1, kMaxDownloadBytes);
        if (!text) {
            LogMessage(eLogLevel::Warning, "Telemetry configuration package unreadable, ignored");
            return false;
        }
    } else {
        text = DataBuffer::Copy(data, reply.GetRemaining());
    }
    // Loaded apart, so a reply that is not taken changes nothing.
    Serializer loaded;
    ReadBuffer reader(text);
    if (!loaded.LoadFromConfigMemory(reader)) return false;
    RCOReference<Section> section = loaded.GetSection("TelemetryClient");
    if (!section || section->GetDesc() != &TelemetryClientSection::Desc()) {
        LogMessage(eLogLevel::Warning, "Telemetry configuration without TelemetryClient, ignored");
        return false;
    }
    {
        PLockScope scope(m_Lock);
        m_Serializer = loaded;
    }
    OnConfigChanged(false);
    return true;
}

// Rebuilds the current user's texts from the loaded section, then lets each parameter take its
// default or update itself, tells the listeners, and rereads the send settings last so they see
// the final values. The configLoaded handlers run while m_Lock is held.
void GameServerTelemetry::OnConfigChanged(bool useDefaults) {
    PLockScope scope(m_Lock);
    RCOReference<Section> section = m_Serializer.GetSection("TelemetryClient");
    if (!section || section->GetDesc() != &TelemetryClientSection::Desc()) return;
    const TelemetryClientSection* client = static_cast<const TelemetryClientSection*>(section.Get());
    HashMap<Qe::String, Qe::String>& texts = m_CurrentUser->configTexts;
    texts.Init(32);
    for (auto it = client->gameParameters.GetIterator(); it.IsValid(); it.Next())
        texts.InsertElement(it.Key()) = it.Value();
    for (auto it = client->systemParameters.GetIterator(); it.IsValid(); it.Next())
        texts.InsertElement(it.Key()) = it.Value();
    ++m_ConfigVersion;
    for (auto it = m_Parameters.GetIterator(); it.IsValid(); it.Next()) {
        GameServerParameterBase* p = it.Value();
        // Forgotten parameters leave null entries behind.
        if (!p) continue;
        if (useDefaults)
            p->SetDefault();
        else
            p->Update();
    }
    Serializer copy = m_Serializer;
    configLoaded(copy);
    UpdateParameters();
}

// Any change rereads the whole set of settings, whichever parameter it came from.
void GameServerTelemetry::OnParamChanged(Qe::PureString, GameServerParameterBase*) { UpdateParameters(); }

// ----------------------------------------------------------------- service

bool GameServerTelemetry::StartLoad(Qe::PureString name, eFileSecurityLevel level, bool deleteAfterLoad,
                                    bool gameData) {
    // Game data is read from the shipped files, everything else from the external cache. There is
    // one job slot, so a new load replaces the previous job.
    if (gameData)
        m_LoadJob = new LoadFileJob(System::Get()->GetGameDataFilePath(name), level, deleteAfterLoad);
    else
        m_LoadJob = new LoadFileFromCacheJob(name, level, deleteAfterLoad);
    m_LoadJob->Start();
    return true;
}

// Called repeatedly until it returns true. Step 1 starts loading the saved telemetry, step 2 waits
// for it and, when Load does not succeed, starts loading a configuration file, and step 3 waits
// for that file and applies it.
bool GameServerTelemetry::OnStart(double) {
    switch (m_StartStep) {
    case 0:
        Singleton<GameServerTelemetryInitChecker>::Get();
        m_StartStep = 1;
        [[fallthrough]];
    case 1:
        // The sealed file is preferred to the plain one. Both are deleted once loaded, so saved
        // telemetry is not taken in twice.
        if (FileExists(System::Get()->GetExternalCacheFilePath("GameStateCache.dat")))
            StartLoad("GameStateCache.dat", FileSecurity_Sealed, true, false);
        else
            StartLoad("Telemetry.dat", FileSecurity_Plain, true, false);
        m_StartStep = 2;
        return false;
    case 2:
        if (m_LoadJob && !m_LoadJob->IsFinished()) return false;
        if (Load()) {
            m_LoadJob.Clear();
        } else if (FileExists(System::Get()->GetExternalCacheFilePath("SystemConfigCache.dat"))) {
            StartLoad("SystemConfigCache.dat", FileSecurity_Sealed, false, false);
        } else if (FileExists(System::Get()->GetExternalCacheFilePath("TelemetryConfigCache.qep"))) {
            StartLoad("TelemetryConfigCache.qep", FileSecurity_Plain, true, false);
        } else {
            StartLoad("SystemConfig.dat", FileSecurity_Sealed, false, true);
        }
        // A service that is stopped and started again passes this step twice, and the flag
        // prevents a second subscription.
        if (!m_NetworkSubscribed) {
            Online::Get()->networkTypeChanged.Register<GameServerTelemetry, &GameServerTelemetry::OnConnectionTypeChanged>(
                this);
            m_NetworkSubscribed = true;
        }
        m_StartStep = 3;
        return false;
    case 3:
        if (m_LoadJob) {
            if (!m_LoadJob->IsFinished()) return false;
            if (RCOReference<DataBuffer> data = m_LoadJob->GetResult()) {
                ReadBuffer reader(data);
                ProcessConfig(reader);
            }
            m_LoadJob.Clear();
        }
        return true;
    default:
        Qe::fatal("GameServerTelemetry: start step out of range");
    }
}

// Undoes the start in two calls. The first saves, sends and returns false; the second drops
// delayed events and returns true. A service stopped before its load began goes straight to the
// second part.
bool GameServerTelemetry::OnStop(double) {
    if (m_StartStep >= 2 && m_StartStep <= 3) {
        m_StartStep = 2;
        OnExit();
        m_StartStep = 1;
        return false;
    }
    if (m_StartStep == 1 || m_StartStep == 0) {
        m_StartStep = 0;
        for (int i = 0; i < m_EventTypes.count; ++i) m_EventTypes.items[i]->ClearDelayedEvent();
        return true;
    }
    Qe::fatal("GameServerTelemetry: stop step out of range");
}

void GameServerTelemetry::CheckUser() {
    m_UserChanged = false;
    const u64 id = ConnectionUserID();
    if (id == m_CurrentUser->userID) return;
    PLockScope scope(m_Lock);
    // The order matters: the old user's data is saved while m_CurrentUser still points to it, and
    // loading needs the new one in place.
    SaveUserData();
    m_CurrentUser = GetUser(id);
    LoadUserData();
    m_UserChanged = true;
}

// Snapshots and delayed events come before CheckSendData so that records they create can go out in
// the same frame. It returns false so that the work goes on next frame.
bool GameServerTelemetry::OnWork(double) {
    CheckUser();
    CheckSendStates();
    CheckDelayedEvents(false);
    CheckSendData(false);
    if (m_ConnectionReference) {
        const eGameServerConnectionState state = m_ConnectionReference->GetConnectionState();
        // A user change lasts one frame and is not acted on here while offline;
        // OnConnectionChanged asks for the configuration at sign-in instead. The comparison relies
        // on the order of the enum, so states after SignedIn count too.
        if ((state == eGameServerConnectionState::Connected || state >= eGameServerConnectionState::SignedIn) &&
            (m_UserChanged || TelemetrySecondsSinceStart() - m_LastConfigRequestTime > kConfigRequestInterval))
            SendConfigRequest();
    }
    return false;
}

void GameServerTelemetry::OnDataReceived(ReadBuffer& message) {
    if (message.GetRemaining() < 1) return;
    const u8 code = message.ReadUInt8();
    if (code == Reply_Config) {
        // The bytes are copied because the save job below uses them after this message is gone.
        // The copy starts at the length field, so the cached file has the form ProcessConfig
        // expects when OnStart reads it back.
        RCOReference<DataBuffer> copy = DataBuffer::Copy(message.GetData() + message.GetPosition(), message.GetRemaining());
        if (!copy) return;
        ReadBuffer reader(copy);
        const bool accepted = ProcessConfig(reader);
        std::remove(PathText(System::Get()->GetExternalCacheFilePath("TelemetryConfigCache.qep")).c_str());
        // Only a reply that was taken may replace the cache: the next start
        // would otherwise load it in place of the shipped configuration.
        if (accepted) {
            RCOReference<SaveFileToCacheJob> job(new SaveFileToCacheJob("SystemConfigCache.dat", copy, FileSecurity_Sealed));
            job->Start();
        }
    } else if (code == Reply_Ack) {
        if (message.GetRemaining() < 1) return;
        OnAcknowledged(message.ReadUInt8());
    }
}

void GameServerTelemetry::OnExit() {
    // Save runs before the forced send, and the flush follows to push out what was just handed to
    // the connection.
    Save();
    CheckSendData(true);
    if (m_ConnectionReference) m_ConnectionReference->Flush();
    m_Exiting = true;
}

// Does the same work as OnExit but leaves m_Exiting alone, because the game may resume.
void GameServerTelemetry::OnGamePaused() {
    Save();
    CheckSendData(true);
    if (m_ConnectionReference) m_ConnectionReference->Flush();
}

void GameServerTelemetry::OnConnectionChanged(eGameServerConnectionState state) {
    if (state == eGameServerConnectionState::SignedIn) SendConfigRequest();
}

void GameServerTelemetry::OnConnectionTypeChanged(NetworkType, NetworkType current) {
    // Translates the platform's network type into the value stored in the connection state. Types
    // 4 and 255 both count as mobile, and a type not listed stops the program.
    eGSConnectionType type = GSConnectionType_None;
    switch (current) {
    case 0: type = GSConnectionType_None; break;
    case 1: type = static_cast<eGSConnectionType>(5); break;
    case 2: type = GSConnectionType_Wifi; break;
    case 3: type = static_cast<eGSConnectionType>(1); break;
    case 4: type = GSConnectionType_Mobile; break;
    case 255: type = GSConnectionType_Mobile; break;
    case 5: type = static_cast<eGSConnectionType>(3); break;
    default: Qe::fatal("GameServerTelemetry: unknown network type");
    }
    GameServerTelemetryDefaultStates::StateConnectionType().Set(type);
}

void GameServerTelemetry::OnUserAuthIDUpdated(GameServerConnection* connection) {
    GameServerStrCollectionState* sysid = GetStrCollectionState("SYSID");
    if (!sysid || !connection) return;
    // The collection holds one entry per authentication type, so ids of different types do not
    // overwrite each other.
    sysid->GetState(connection->GetRegisterAuthType())->Set(connection->GetUniqueID());
}

void GameServerTelemetry::OnTimeSynchronized(double seconds, double microseconds) {
    CreateEvent("TimeSync", static_cast<float>(seconds), static_cast<float>(microseconds));
}

void GameServerTelemetry::CheckSendStates() {
    PLockScope scope(m_Lock);
    // A frequency of 0 turns the regular snapshots off.
    if (m_Settings.forceStateSendFreqSec == 0) return;
    const DateTime now = m_Time ? m_Time->GetUTCTime(true) : GetDeviceUTCDateTime();
    // The setting is in seconds and the difference in microseconds, so 60 becomes 60000000.
    // Widening to s64 before multiplying matters, since an int would overflow from 2148 seconds
    // on.
    if ((now - m_LastSnapshotTime).m_Microseconds < static_cast<s64>(m_Settings.forceStateSendFreqSec) * 1000000)
        return;
    m_LastSnapshotTime = now;
    for (auto it = m_States.GetIterator(); it.IsValid(); it.Next())
        if (it.Value()) it.Value()->OnChanged();
    for (auto it = m_Parameters.GetIterator(); it.IsValid(); it.Next())
        if (it.Value()) GameServerParamChangedEvent::Create(it.Value());
}

void GameServerTelemetry::CheckDelayedEvents(bool force) {
    PLockScope scope(m_Lock);
    for (int i = 0; i < m_EventTypes.count; ++i) m_EventTypes.items[i]->CheckDelayedEvent(force);
}

eGSConnectionType GameServerTelemetry::ConnectionType() const {
    return GameServerTelemetryDefaultStates::StateConnectionType().Get();
}

u64 GameServerTelemetry::ConnectionUserID() const {
    return m_ConnectionReference ? m_ConnectionReference->GetUserID() : 0;
}

// Finds the user or creates one, so there is one object per id. Users stay in the list, and
// switching back to an earlier id returns the same object.
RCOReference<GSTUser> GameServerTelemetry::GetUser(u64 id) {
    PLockScope scope(m_Lock);
    for (int i = 0; i < m_Users.count; ++i)
        if (m_Users.items[i]->userID == id) return m_Users.items[i];
    m_Users.add(RCOReference<GSTUser>(new GSTUser(id)));
    return m_Users.items[m_Users.count - 1];
}

} // namespace PlatformLib
