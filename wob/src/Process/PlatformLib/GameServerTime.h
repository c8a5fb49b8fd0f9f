#pragma once
// One clock for the whole program that agrees with the game server: five
// time answers on channel 'D' give the offset between the server's clock and
// the device's UTC clock; from then on the time is the device's running
// clock plus that offset. A stamp taken before that is handed out negated,
// so every consumer can tell a trusted stamp by its sign.
//
// "GameServerTime.cfg" in the cache folder lets a tester freeze the clock to
// the device's clock or shift it by a fixed span.
#include "Process/PlatformLib/DateTime.h"
#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/Section.h"

namespace PlatformLib {

class GameServerTimeSection : public Section {
public:
    GameServerTimeSection(SectionDesc* desc, Qe::PureString name) : Section(desc, name) { Reset(); }

    static SectionDesc& Desc();
    static void Setup();

    bool enableDebugTime = false;
    bool useLocalTime = true;
    Qe::String offset;
};

// The device's UTC clock as a DateTime (engine time counts from year 1).
DateTime GetDeviceUTCDateTime();

class GameServerTime : public Service, public GameServerChannel {
public:
    static constexpr int kSampleCount = 5;
    static constexpr double kAnswerTimeLimit = 3000.0;
    static constexpr int kAnswerSize = 9;
    // The largest offset a sync can measure (answers name years 1 to 4095),
    // 4096 Gregorian years in microseconds: a stored offset beyond it is not
    // one this class saved, and would overflow the clock arithmetic.
    static constexpr s64 kMaxOffset = 4096LL * 31556952LL * 1000000LL;

    struct Sample {
        double requestTime = 0.0;
        double replyTime = 0.0;
        DateTime serverTime;
    };

    // On the game server's connection.
    GameServerTime();
    explicit GameServerTime(GameServerConnection* connection);
    ~GameServerTime() override;

    static GameServerTime* Get() { return Singleton<GameServerTime>::Get(); }

    bool OnWork(double dt) override;
    void OnDataReceived(ReadBuffer& answer) override;

    DateTime GetUTCTime(bool applyDebugSettings) const;
    s64 GetTimeStamp() const;
    void Reset();
    void OnGameResumed();
    void LoadConfig();
    void SendRequest();
    void ProcessSamples();

    const char* GetID() const { return "GameServerTime"; }
    int GetDataLength() const { return 8; }
    void Save(WriteBuffer& out) const;
    // The stored offset; a short or out-of-range one is ignored (logged).
    void Load(ReadBuffer& in);

    int GetSyncState() const { return m_SyncState; }
    int GetSampleCount() const { return m_SampleCount; }
    s64 GetOffset() const { return m_Offset; }
    bool GetUseLocalTime() const { return m_UseLocalTime; }
    DateTimeSpan GetDebugOffset() const { return m_DebugOffset; }
    // Tests drive the states; a value outside 0 to 4 is fatal at the next tick.
    void SetSyncState(int state) { m_SyncState = state; }

    // Telemetry's hook for the synchronisation report ("TimeSync"): the new
    // offset in seconds and in microseconds.
    Event<void(double, double)> timeSynchronized;

private:
    eGameServerConnectionState ConnectionState() const;

    RCOReference<GameServerConnection> m_ConnectionReference;
    s32 m_SyncState = 0;
    double m_RequestTime = 0.0;
    DateTime m_BaseTime;
    double m_BaseProcessTime = 0.0;
    s64 m_Offset = 0;
    bool m_UseLocalTime = false;
    DateTimeSpan m_DebugOffset;
    Sample m_Samples[kSampleCount];
    s32 m_SampleCount = 0;
};

} // namespace PlatformLib
