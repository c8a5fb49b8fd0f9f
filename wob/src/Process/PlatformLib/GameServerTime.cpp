/*
 * Keeps a running clock as a base time plus the process time elapsed since that base was taken,
 * and corrects it by the averaged difference between server and device time. OnWork drives this
 * through m_SyncState: 0 waits for a connection, 1 sends a request, 2 waits for OnDataReceived to
 * store a sample, 3 starts another round or averages the samples, and 4 is synchronised.
 * m_BaseTime and m_BaseProcessTime describe the same instant, so a new base replaces both
 * together. Reset goes back to state 0 on the plain device clock.
 */
#include "Process/PlatformLib/GameServerTime.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/System.h"
#include "qe/Fatal.h"

namespace PlatformLib {

// ------------------------------------------------- GameServerTimeSection

namespace {
bool gTimeSectionRegistered = false;

RCOReference<Section> MakeTimeSection(SectionDesc* desc, Qe::PureString name) {
    return RCOReference<Section>(new GameServerTimeSection(desc, name));
}

const bool gTimeSectionQueued = Section::QueueRegistration(&GameServerTimeSection::Setup);

// Days from 0001-01-01 to 1970-01-01: engine time counts from year 1, the
// device's UTC clock from 1970.
constexpr s64 kDaysFromYear1To1970 = 719162;
} // namespace

SectionDesc& GameServerTimeSection::Desc() {
    static SectionDesc desc;
    return desc;
}

void GameServerTimeSection::Setup() {
    SectionDesc& desc = Desc();
    desc.CopyFrom(Section::GetDescStatic());
    desc.initialized = &gTimeSectionRegistered;
    desc.typeName = Qe::String("GameServerTime");
    desc.create = &MakeTimeSection;
    desc.AddProperty<GameServerTimeSection, &GameServerTimeSection::enableDebugTime>(
        new BoolProperty("EnableDebugTime", false));
    desc.AddProperty<GameServerTimeSection, &GameServerTimeSection::useLocalTime>(new BoolProperty("UseLocalTime", true));
    desc.AddProperty<GameServerTimeSection, &GameServerTimeSection::offset>(new StringProperty("Offset", ""));
    Section::RegisterSection(&desc);
}

DateTime GetDeviceUTCDateTime() {
    Qe::BigTime utc;
    utc.setToUtcTime();
    DateTime t;
    // The product is taken before the shift: 719162 * 86400 = 62135596800 seconds, then moved up
    // 24 bits because engine time counts 1/16777216 of a second. The result, about 1.04e18, fits
    // in s64.
    t.FromQeTime(utc.value + (kDaysFromYear1To1970 * 86400 << 24));
    return t;
}

// --------------------------------------------------------- GameServerTime

GameServerTime::GameServerTime() : GameServerTime(GameServer::Get()->GetConnection().Get()) {}

GameServerTime::GameServerTime(GameServerConnection* connection)
    : Service("GameServerTime", true), GameServerChannel(connection, 'D', "GameServerTime"),
      m_ConnectionReference(connection) {
    (void)gTimeSectionQueued;
    // Until the first synchronisation GetUTCTime runs from this pair, so callers get device time
    // from the start.
    m_BaseTime = GetDeviceUTCDateTime();
    m_BaseProcessTime = Time::GetProcessTime();
    System::Get()->GetGameResumedEvent().Register<GameServerTime, &GameServerTime::OnGameResumed>(this);
}

GameServerTime::~GameServerTime() {
    // The handler is keyed by this object and has to go before the object does. At shutdown System
    // may already be gone, and then there is nothing to unregister from.
    if (Singleton<System>::Exists()) System::Get()->GetGameResumedEvent().UnregisterEventHandler(static_cast<void*>(this));
}

eGameServerConnectionState GameServerTime::ConnectionState() const {
    GameServerConnection* connection = GetConnection();
    return connection ? connection->GetConnectionState() : eGameServerConnectionState::Disconnected;
}

bool GameServerTime::OnWork(double) {
    using S = eGameServerConnectionState;
    const S connection = ConnectionState();
    switch (m_SyncState) {
    case 0:
        // A round starts only in these two states, while the wait in state 2 accepts anything from
        // Connected upward, so a connection that moves on during a request does not lose the
        // series.
        if (connection != S::Connected && connection != S::SignedIn) return false;
        LoadConfig();
        m_SyncState = 1;
        [[fallthrough]];
    case 1:
        SendRequest();
        m_SyncState = 2;
        [[fallthrough]];
    case 2:
        // On the tick that sends the request control falls through to here with almost no time
        // elapsed, so it simply returns and waits.
        if (connection >= S::Connected && Time::GetProcessTime() - m_RequestTime <= kAnswerTimeLimit) return false;
        // Lost the connection, or no answer for 50 minutes: a new series.
        m_SampleCount = 0;
        m_SyncState = 0;
        return false;
    case 3:
        // The count is kept on the way back to state 0, so five rounds fill the array. Each round
        // passes through LoadConfig again.
        if (m_SampleCount < kSampleCount) {
            m_SyncState = 0;
            return false;
        }
        ProcessSamples();
        m_SyncState = 4;
        return false;
    case 4: return false;
    default: Qe::fatal("GameServerTime: synchronisation state out of range");
    }
}

void GameServerTime::SendRequest() {
    // Taken before the send so that the round trip covers all of it. It is also the start of the
    // time limit checked in state 2.
    m_RequestTime = Time::GetProcessTime();
    RCOReference<WriteBuffer> request = CreateSendBuffer(1);
    request->WriteUInt8(0);
    Send(request);
}

void GameServerTime::OnDataReceived(ReadBuffer& answer) {
    // The size check covers the nine bytes read below (2+1+1+1+1+1+2), and the count check keeps
    // the write inside m_Samples. An ignored answer leaves state 2 as it is, so the time limit
    // keeps running.
    if (m_SyncState != 2 || answer.GetRemaining() < kAnswerSize || m_SampleCount >= kSampleCount) return;
    const u16 year = answer.ReadUInt16();
    const u8 month = answer.ReadUInt8();
    const u8 day = answer.ReadUInt8();
    const u8 hour = answer.ReadUInt8();
    const u8 minute = answer.ReadUInt8();
    const u8 second = answer.ReadUInt8();
    const u16 millisecond = answer.ReadUInt16();
    // A field out of range would spill into its neighbours in the packed
    // form: such an answer is ignored like a short one.
    if (year < 1 || year > 4095 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || millisecond > 999)
        return;
    Sample& sample = m_Samples[m_SampleCount++];
    sample.requestTime = m_RequestTime;
    sample.replyTime = Time::GetProcessTime();
    sample.serverTime.Set(year, month, day, hour, minute, second, millisecond);
    m_SyncState = 3;
}

void GameServerTime::ProcessSamples() {
    m_Offset = 0;
    // Both clocks are read once, so the samples are all measured against one instant, which then
    // becomes the new base.
    const double now = Time::GetProcessTime();
    const DateTime device = GetDeviceUTCDateTime();
    m_BaseProcessTime = now;
    m_BaseTime = device;
    // Without samples the divisor is 1, the offset stays 0 and the base is the device clock.
    const int n = m_SampleCount > 0 ? m_SampleCount : 1;
    for (int i = 0; i < m_SampleCount; ++i) {
        const Sample& sample = m_Samples[i];
        // Example: request at 10.0, reply at 10.4, now 20.0. The round trip is 0.4, the stamp
        // counts as made at 10.2, and it is carried forward by 10.0 - 0.2 = 9.8 seconds.
        const double roundTrip = sample.replyTime - sample.requestTime;
        // The server is taken to have answered half-way through the round
        // trip; its stamp is carried forward to now.
        const double travelled = (now - sample.requestTime) - roundTrip * 0.5;
        const DateTime atNow = sample.serverTime + DateTimeSpan(static_cast<s64>(DateTimeSpan::_Round(travelled * 1e6)));
        m_Offset += (atNow - device).m_Microseconds;
    }
    m_Offset /= n;
    m_BaseTime = device + DateTimeSpan(m_Offset);
    // Raised before OnWork moves to state 4, so GetTimeStamp still negates its result at this
    // point.
    timeSynchronized(static_cast<double>(m_Offset) / 1e6, static_cast<double>(m_Offset));
}

DateTime GameServerTime::GetUTCTime(bool applyDebugSettings) const {
    const double elapsed = Time::GetProcessTime() - m_BaseProcessTime;
    const DateTime t = m_BaseTime + DateTimeSpan(static_cast<s64>(DateTimeSpan::_Round(elapsed * 1e6)));
    if (applyDebugSettings) {
        // Local time wins over the debug offset and applies in any state; the offset below counts
        // only once synchronised.
        if (m_UseLocalTime) return GetDeviceUTCDateTime();
        if (m_SyncState == 4) return t + m_DebugOffset;
    }
    return t;
}

s64 GameServerTime::GetTimeStamp() const {
    const s64 stamp = GetUTCTime(false).ToQeTime();
    return m_SyncState == 4 ? stamp : -stamp;
}

// m_Offset is left alone, so Save still writes the last known offset until the next
// synchronisation replaces it.
void GameServerTime::Reset() {
    m_SyncState = 0;
    m_SampleCount = 0;
    m_BaseTime = GetDeviceUTCDateTime();
    m_BaseProcessTime = Time::GetProcessTime();
}

void GameServerTime::OnGameResumed() { Reset(); }

void GameServerTime::LoadConfig() {
    const Qe::String path = System::Get()->GetExternalCacheFilePath("GameServerTime.cfg");
    Serializer serializer;
    // A missing file, a missing section or one of another type leaves the current debug settings
    // unchanged.
    if (!serializer.LoadFromConfigFile(path)) return;
    RCOReference<Section> section = serializer.GetSection("GameServerTime");
    // Comparing the descriptor is what makes the static_cast below valid.
    if (!section || section->GetDesc() != &GameServerTimeSection::Desc()) return;
    const GameServerTimeSection* settings = static_cast<const GameServerTimeSection*>(section.Get());
    if (settings->enableDebugTime) {
        m_UseLocalTime = settings->useLocalTime;
        // The file is a tester's: a shift beyond what a sync can measure
        // is a typing slip, bounded as stored offsets are.
        DateTimeSpan shift;
        shift.Parse(settings->offset);
        if (shift.m_Microseconds < -kMaxOffset || shift.m_Microseconds > kMaxOffset) {
            LogMessage(eLogLevel::Warning, "GameServerTime: the debug offset is out of range and is ignored");
            shift = DateTimeSpan();
        }
        m_DebugOffset = shift;
    } else {
        // LoadConfig runs repeatedly, so switching debug time off in the file has to undo what an
        // earlier load set.
        m_UseLocalTime = false;
        m_DebugOffset = DateTimeSpan();
    }
}

void GameServerTime::Save(WriteBuffer& out) const { out.WriteInt64(m_Offset); }

void GameServerTime::Load(ReadBuffer& in) {
    if (in.GetRemaining() < 8) return;
    const s64 offset = in.ReadInt64();
    if (offset < -kMaxOffset || offset > kMaxOffset) {
        LogMessage(eLogLevel::Warning, "GameServerTime: the stored offset is out of range and is ignored");
        return;
    }
    // A measured offset takes precedence over a stored one. Otherwise the stored offset shifts the
    // clock, but the state does not change, so stamps stay negated until a real synchronisation.
    if (m_SyncState == 4) return;
    m_Offset = offset;
    m_BaseTime += DateTimeSpan(offset);
}

} // namespace PlatformLib
