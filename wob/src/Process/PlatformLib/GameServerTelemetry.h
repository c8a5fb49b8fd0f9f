#pragma once
// The one owner of telemetry: the registries of states, parameters and event
// types, the record intake (a ring of record buffers per priority and a
// min-heap of packets), the event groups sent on channel 'M' with their rate
// limit and resends, the saved queue ("GameStateCache.dat"), the per-user
// copies of values, and the server's configuration fed to every parameter.
//
// Everything runs on the main thread under one recursive lock;
// LockEventDataBuffer returns with it held so the caller writes its record
// and then releases it. Configuration replies, acknowledgements and the
// saved file are outside input: every count and length is checked against
// the bytes left before anything is reserved.
#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/GameServerTelemetryData.h"
#include "Process/PlatformLib/GameServerTime.h"
#include "Process/PlatformLib/HashMapProperty.h"
#include "Process/PlatformLib/Online.h"
#include "Process/PlatformLib/PriorityQueue.h"
#include "Process/PlatformLib/RingBuffer.h"
#include "Process/PlatformLib/Section.h"

namespace PlatformLib {

class TelemetryClientSection : public Section {
public:
    using TextMap = HashMap<Qe::String, Qe::String>;

    TelemetryClientSection(SectionDesc* desc, Qe::PureString name) : Section(desc, name) { Reset(); }

    static SectionDesc& Desc();
    static void Setup();

    TextMap systemParameters{32};
    TextMap gameParameters{32};
};

// The telemetry view of one account.
class GSTUser : public ReferenceCountedObject {
public:
    explicit GSTUser(u64 id) : userID(id) {}

    u64 userID;
    HashMap<int, RCOReference<WriteBuffer>> parameterValues{32};
    HashMap<int, RCOReference<WriteBuffer>> stateValues{32};
    HashMap<Qe::String, Qe::String> configTexts{32};
};

// The record buffers of one priority.
class GSEventQueue : public ReferenceCountedObject {
public:
    explicit GSEventQueue(eGSEventPriority p) : priority(p) {}
    eGSEventPriority priority;
    DynamicRingBuffer<65536> buffers;
};

struct GSEventPacket {
    u64 key = 0; // priority in the top 8 bits, then a running number
    u64 userID = 0;
    RCOReference<WriteBuffer> buffer;

    static u64 GetNextID();
    bool operator<(const GSEventPacket& other) const { return key < other.key; }
    u8 GetPriority() const { return static_cast<u8>(key >> 56); }
};

// The one open event group.
struct GSEventGroup {
    static constexpr int kHeaderSize = 36;
    static constexpr int kMaxRecords = 1024;
    static constexpr u8 kFormatVersion = 4;

    int size = kHeaderSize;
    u16 titleNumber = 0;
    u64 userID = 0;
    u64 deviceID = 0;
    u8 platform = 0;
    u8 connectionType = 0;
    u8 resendCounter = 0;
    u32 runningNumber = 0;
    u16 recordCount = 0;
    RCOReference<WriteBuffer> records[kMaxRecords];
    // A group read from a file keeps its stored records as one buffer.
    int count = 0;

    void Empty();
    // The record with its checksum (MD5 of bytes 9 to the end, folded).
    void Write(WriteBuffer& out) const;
};

// An empty marker: it exists once the telemetry service has begun to start.
class GameServerTelemetryInitChecker {};

class GameServerTelemetry : public Service, public GameServerChannel {
public:
    static constexpr u8 kFileVersion = 4;
    static constexpr int kMaxResends = 16;
    static constexpr double kConfigRequestInterval = 3600.0;
    static constexpr int kMinPacketSize = 64;
    static constexpr int kMaxPacketSize = 65533;

    enum eCommand : u8 { Command_ConfigRequest = 0, Command_EventGroup = 1 };
    enum eReply : u8 { Reply_Config = 0, Reply_Ack = 1 };

    struct SendQueueSettings {
        bool wifiOnly = false;
        int maxQueueSizeKB = 1024;
        int sendTimeoutSec = 30;
        int sendSizeB = 10240;
        int packetSizeB = 10240;
        int wifiRateKbps = 256;
        int miscRateKbps = 64;
        int forceStateSendFreqSec = 86400;
        int resendDelaySec = 5;
    };

    // On the game server's connection and time service.
    GameServerTelemetry();
    GameServerTelemetry(GameServerConnection* connection, GameServerTime* time);
    ~GameServerTelemetry() override;

    // The service, made on first use (from the first state, parameter or
    // event type). Find does not make one.
    static GameServerTelemetry* Get();
    static GameServerTelemetry* Find();
    // The service's end with the program's: stopped through its own stop
    // (a started service saves its queue and flushes first), taken out of
    // the process manager, then the job manager it runs on stopped with its
    // worker threads joined. The stopped service stays the instance, so a
    // late record queues in memory instead of making a new service. Nothing
    // when no service was made. The program's shutdown calls it once.
    static void ShutdownService();

    // ---- registry
    void RegisterState(GameServerStateBase* state);
    void RegisterParameter(GameServerParameterBase* parameter);
    void AddEventType(GameServerEventType* type);
    // Called by objects that go away (tests make and drop catalogues).
    void Forget(GameServerStateBase* state);
    void Forget(GameServerParameterBase* parameter);
    void Forget(GameServerEventType* type);

    GameServerStateBase* GetState(Qe::PureString name);
    GameServerParameterBase* GetParameter(Qe::PureString name);
    GameServerBoolParameter* GetBoolParameter(Qe::PureString name);
    // The same without copying the name (per-event group checks).
    GameServerBoolParameter* FindBoolParameter(const Qe::String& name);
    GameServerParameterBase* FindParameter(const Qe::String& name);
    GameServerIntParameter* GetIntParameter(Qe::PureString name);
    GameServerFloatParameter* GetFloatParameter(Qe::PureString name);
    GameServerStrParameter* GetStrParameter(Qe::PureString name);
    GameServerStrCollectionState* GetStrCollectionState(Qe::PureString name);
    GameServerEventType* GetEventTypeByName(Qe::PureString name);
    // Changes whenever a parameter is registered or forgotten.
    u32 GetParameterGeneration() const { return m_ParameterGeneration; }
    int GetEventTypeCount() const { return m_EventTypes.count; }
    GameServerEventType* GetEventType(int i) const { return m_EventTypes.items[i]; }
    // A view of text in the current user's map; empty when none.
    Qe::PureString GetConfigParam(Qe::PureString name, int index);

    bool GetBoolParameterValue(Qe::PureString name, bool defaultValue);
    Qe::String GetStrParameterValue(Qe::PureString name, Qe::PureString defaultValue);

    template <class... P>
    void CreateEvent(Qe::PureString name, const P&... params) {
        if (GameServerEventType* type = GetEventTypeByName(name)) GameServerEvent event(type, params...);
    }

    // ---- intake
    // Takes the lock and returns with it held: the caller writes the record
    // and calls Unlock.
    RCOReference<WriteBuffer> LockEventDataBuffer(eGSEventPriority priority, int size);
    void Unlock() { m_Lock.Unlock(); }
    RCOReference<WriteBuffer> CreateEventPacket(u64 user, eGSEventPriority priority, int size);
    int GetAvailableEventData();
    void CollectEventGarbage();
    // The longest record a group can carry.
    int GetMaxRecordSize() const { return m_Settings.packetSizeB - GSEventGroup::kHeaderSize; }

    // ---- configuration
    void UpdateParameters();
    void SendConfigRequest();
    // True when the reply loaded and held "TelemetryClient" (then taken).
    bool ProcessConfig(ReadBuffer& reply);
    void OnConfigChanged(bool useDefaults);
    void OnParamChanged(Qe::PureString name, GameServerParameterBase* parameter);

    // ---- service
    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnStop(double dt) override;
    void OnDataReceived(ReadBuffer& message) override;
    const char* GetID() const { return "GameServerTelemetry"; }
    void OnExit();
    void OnGamePaused();
    void OnConnectionChanged(eGameServerConnectionState state);
    void OnConnectionTypeChanged(NetworkType previous, NetworkType current);
    void OnUserAuthIDUpdated(GameServerConnection* connection);
    void OnTimeSynchronized(double seconds, double microseconds);
    void CheckSendStates();
    void CheckDelayedEvents(bool force);
    void CheckUser();

    // ---- sending and files
    void CheckSendData(bool force);
    int SendData(int maxBytes);
    void OnAcknowledged(u8 status);
    void Save();
    int GetDataLength();
    void SaveToStream(WriteBuffer& out);
    bool Load();
    // Outside input: reads as far as the data is sound. False without data.
    bool LoadFromStream(ReadBuffer& in);
    void SaveUserData();
    void LoadUserData();
    RCOReference<GSTUser> GetUser(u64 id);

    // ---- views for the application and tests
    PLock& GetLock() { return m_Lock; }
    const SendQueueSettings& GetSettings() const { return m_Settings; }
    const GSEventGroup& GetGroup() const { return m_Group; }
    int GetQueuedPacketCount() const { return m_SendQueue.GetCount(); }
    // The packet at heap position i (1-based, the internal order).
    const GSEventPacket& GetQueuedPacket(int i) const { return m_SendQueue.At(i); }
    int GetQueueCount() const { return m_Queues.count; }
    int GetConfigVersion() const { return m_ConfigVersion; }
    u8 GetFileVersion() const { return m_FileVersion; }
    u32 GetRecordsQueued() const { return m_RecordsQueued; }
    u32 GetSentRecords() const { return m_SentRecords; }
    const RCOReference<GSTUser>& GetCurrentUser() const { return m_CurrentUser; }
    int GetUserCount() const { return m_Users.count; }
    int GetStartStep() const { return m_StartStep; }
    // Tests drive the steps; a value outside 0 to 3 is fatal in OnStart and OnStop.
    void SetStartStep(int step) { m_StartStep = step; }
    bool IsExiting() const { return m_Exiting; }
    const DateTime& GetLastSnapshotTime() const { return m_LastSnapshotTime; }
    void SetLastSnapshotTime(const DateTime& t) { m_LastSnapshotTime = t; }
    GameServerTime* GetTimeService() const { return m_Time; }
    Serializer& GetSerializer() { return m_Serializer; }
    // A stamp of the attached time service (negated device clock without).
    s64 GetTimeStamp() const;
    GameServerConnection* GetTelemetryConnection() const { return m_ConnectionReference.Get(); }

    Event<void(Serializer&)> configLoaded;
    Event<void(Qe::PureString, GameServerParameterBase*)> parameterChanged;
    Event<void(Qe::PureString, Qe::PureString)> configTextChanged;

private:
    void Init();
    RCOReference<WriteBuffer> CreateSendBuffer(u8 command, int size);
    void SendGroup();
    void OpenGroup(u64 userID);
    bool SendingAllowedOnConnection() const;
    eGSConnectionType ConnectionType() const;
    u64 ConnectionUserID() const;
    void DiscardQueue();
    bool LoadPackets(ReadBuffer& in, u8 version);
    bool LoadUsers(ReadBuffer& in, u8 version);
    void LoadGroup(ReadBuffer& in);
    bool StartLoad(Qe::PureString name, eFileSecurityLevel level, bool deleteAfterLoad, bool gameData);

    static GameServerTelemetry* s_Instance;

    RCOReference<GameServerConnection> m_ConnectionReference;
    GameServerTime* m_Time;
    RCOReference<GameServerTime> m_TimeReference;
    PLock m_Lock;
    Serializer m_Serializer;
    Qe::DynamicArray<GameServerEventType*> m_EventTypes;
    HashMap<Qe::String, GameServerParameterBase*> m_Parameters{32};
    HashMap<Qe::String, GameServerStateBase*> m_States{32};
    s32 m_StartStep = 0;
    s32 m_ConfigVersion = 0;
    u8 m_FileVersion = kFileVersion;
    SendQueueSettings m_Settings;

    // Queue, group and rate limit.
    Qe::DynamicArray<RCOReference<GSEventQueue>> m_Queues;
    PriorityQueueBase<GSEventPacket, DefaultCompare, NoLock> m_SendQueue;
    GSEventGroup m_Group;
    u32 m_RecordsQueued = 0;
    u32 m_SentRecords = 0;
    int m_Allowance = 0;
    double m_LastSendTime = 0.0;
    double m_LastCheckTime = 0.0;
    double m_CoolDown = 0.0;
    double m_ResendTimer = 0.0;

    double m_LastConfigRequestTime = -3.4028234663852886e+38;
    DateTime m_LastSnapshotTime;
    bool m_Exiting = false;
    Qe::DynamicArray<RCOReference<GSTUser>> m_Users;
    RCOReference<GSTUser> m_CurrentUser;
    bool m_UserChanged = false;
    DynamicRingBuffer<65536> m_UserData;
    RCOReference<LoadFileJob> m_LoadJob;
    bool m_NetworkSubscribed = false;
    u32 m_ParameterGeneration = 0;
    u64 m_DeviceID = 0;
    bool m_HasDeviceID = false;
};

} // namespace PlatformLib
