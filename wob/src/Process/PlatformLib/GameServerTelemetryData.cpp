/*
 * Turns typed values, game states and configuration parameters into binary telemetry records.
 * States, parameters and event types register with the telemetry service as they are built and
 * leave it when destroyed. A parameter pulls its text from the service's configuration and parses
 * it, while a changed state creates an event if its group is enabled. An event type measures the
 * record, then writes it into a locked queue buffer or holds one record until connection, interval
 * and queue space permit. Sequence numbers live in the event types and pass through one shared map
 * when saved or loaded.
 */
#include "Process/PlatformLib/GameServerTelemetryData.h"

#include "Process/PlatformLib/DateTime.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "Process/PlatformLib/PlatformLog.h"
#include "qe/Print.h"
#include "qe/Time.h"

#include <cstring>

namespace PlatformLib {

namespace {
// The group "State" gives "Group_State_enabled", the parameter name that switches the whole group.
Qe::String EnableName(Qe::PureString group) {
    Qe::String name("Group_");
    name += group;
    name += "_enabled";
    return name;
}

// The cached group parameter decides once found; until then the object is
// enabled and looks again on the next call.
bool GroupEnabled(GameServerBoolParameter*& cached, const Qe::String& name) {
    if (!cached) {
        // Find is used because a mere enabled check must not create the service.
        GameServerTelemetry* telemetry = GameServerTelemetry::Find();
        if (!telemetry) return true;
        cached = telemetry->FindBoolParameter(name);
        if (!cached) return true;
    }
    return cached->Peek();
}
} // namespace

double TelemetrySecondsSinceStart() {
    Qe::BigTime now;
    now.setToLocalTime();
    // The whole division comes first and drops the remainder, so the result moves in steps of
    // 0.001: a difference of 33554 gives 2, then 0.002.
    return static_cast<double>((now.value - Time::GetStartTime().value) / 16777) / 1000.0;
}

Qe::String TelemetryValue::Traits<s64>::ToText(const s64& v) {
    Qe::String s;
    s.format("%n", v);
    return s;
}

Qe::String TelemetryValue::Traits<float>::ToText(const float& v) {
    Qe::String s;
    s.format("%n", v);
    return s;
}

// ------------------------------------------------------------------ states

GameServerStateBase::GameServerStateBase(Qe::PureString name, int id, Qe::PureString group, int index, int rangeA,
                                         int rangeB) {
    SetFields(name, id, group, index, rangeA, rangeB);
    Register();
}

GameServerStateBase::~GameServerStateBase() {
    // Find keeps a late destructor from creating a service just to be forgotten by it.
    if (GameServerTelemetry* telemetry = GameServerTelemetry::Find()) telemetry->Forget(this);
}

void GameServerStateBase::SetFields(Qe::PureString name, int id, Qe::PureString group, int index, int rangeA,
                                    int rangeB) {
    m_ID = id;
    m_Name = Qe::String(name);
    m_Group = Qe::String(group);
    m_Index = index;
    m_RangeA = rangeA;
    m_RangeB = rangeB;
    m_EnableName = EnableName(group);
    // The cached pointer belongs to the former group name, so it is cleared and looked up again on
    // the next check.
    m_EnableParameter = nullptr;
}

void GameServerStateBase::Register() {
    // Only standalone, named states enter the registry; one that carries an index is left out.
    if (m_Index == kGSStandalone && !m_Name.isEmpty()) GameServerTelemetry::Get()->RegisterState(this);
}

bool GameServerStateBase::IsEnabled() { return GroupEnabled(m_EnableParameter, m_EnableName); }

void GameServerStateBase::OnChanged() {
    if (IsEnabled()) GameServerStateChangedEvent::Create(this);
}

Qe::String GameServerStateBase::ParamToString() const {
    Qe::String s;
    if (m_Index != kGSStandalone) s.format(", Dim=%n", m_Index);
    return s;
}

Qe::String GameServerStateBase::ToString() const {
    Qe::String s;
    s.format("State[Name='%n'%n, Value=%n]", m_Name, ParamToString(), ValueToString());
    return s;
}

// -------------------------------------------------------------- parameters

GameServerParameterBase::GameServerParameterBase(Qe::PureString name, int id, int index) {
    SetFields(name, id, index);
    // Registration comes after SetFields because the service keeps parameters by name.
    if (index == kGSStandalone) GameServerTelemetry::Get()->RegisterParameter(this);
}

GameServerParameterBase::~GameServerParameterBase() {
    if (GameServerTelemetry* telemetry = GameServerTelemetry::Find()) telemetry->Forget(this);
}

void GameServerParameterBase::SetFields(Qe::PureString name, int id, int index) {
    m_ID = id;
    m_Name = Qe::String(name);
    m_Index = index;
}

// Returns 0 only when a new text was taken, and 1 when there is nothing to do. The version is
// stored together with a new text, so a parameter whose text is missing or unchanged looks it up
// again on each call. The text is copied because GetConfigParam returns a view into the current
// user's map.
int GameServerParameterBase::CheckConfig() {
    GameServerTelemetry* telemetry = GameServerTelemetry::Get();
    if (m_ConfigVersion == telemetry->GetConfigVersion()) return 1;
    const Qe::PureString text = telemetry->GetConfigParam(m_Name, m_Index);
    if (text.isNull()) return 1;
    if (text == m_ConfigText) return 1;
    m_ConfigVersion = telemetry->GetConfigVersion();
    m_ConfigText = Qe::String(text);
    return 0;
}

void GameServerParameterBase::Update() {
    if (CheckConfig() == 0) OnChanged();
}

void GameServerParameterBase::TriggerChangedEvent() {
    GameServerTelemetry::Get()->parameterChanged(m_Name, this);
}

void GameServerParameterBase::TriggerConfigChangedEvent() {
    // Listeners hear of the new text before the change is recorded as an event.
    GameServerTelemetry::Get()->configTextChanged(m_Name, m_ConfigText);
    GameServerParamChangedEvent::Create(this);
}

Qe::String GameServerParameterBase::ParamToString() const {
    Qe::String s;
    if (m_Index != kGSStandalone) s.format(", Dim=%n", m_Index);
    return s;
}

Qe::String GameServerParameterBase::ToString() const {
    Qe::String s;
    s.format("Parameter[Name='%n'%n, Value=%n]", m_Name, ParamToString(), ValueToString());
    return s;
}

// Text that matches no form leaves the earlier value in place: "yes" and "2" give true, "0" and an
// empty text give false, and "maybe" changes nothing.
void GameServerBoolParameter::ParseConfig() {
    const Qe::String& text = m_ConfigText;
    if (text.isEmpty()) {
        m_Value = false;
    } else if (text.compareIgnoreCase("True") == 0 || text.compareIgnoreCase("Yes") == 0) {
        m_Value = true;
    } else if (text.compareIgnoreCase("False") == 0 || text.compareIgnoreCase("No") == 0) {
        m_Value = false;
    } else if (text.isS32()) {
        m_Value = text.asS32() != 0;
    }
}

// Unlike the bool parameter, text that is not a number resets the value to 0 and does not keep the
// earlier one.
void GameServerIntParameter::ParseConfig() { m_Value = m_ConfigText.isS64() ? m_ConfigText.asS64() : 0; }

void GameServerFloatParameter::ParseConfig() { m_Value = m_ConfigText.isFloat() ? m_ConfigText.asFloat() : 0.0f; }

void GameServerStrParameter::ParseConfig() { m_Value = m_ConfigText; }

// ---------------------------------------------------------- event parameters

namespace {
int One(const GSEParam&) { return 1; }
int IntType(const GSEParam&) { return 0; }
// Each size must equal what the matching write function puts out, since the record buffer is
// requested from the sum before anything is written. Here it is one tag byte and eight value
// bytes.
int IntSize(const GSEParam&) { return 9; }
void IntWrite(const GSEParam& p, WriteBuffer& out) { TelemetryValue::Traits<s64>::Write(out, p.value.i); }
int FloatType(const GSEParam&) { return 1; }
int FloatSize(const GSEParam&) { return 5; }
void FloatWrite(const GSEParam& p, WriteBuffer& out) { TelemetryValue::Traits<float>::Write(out, p.value.f); }
int BoolType(const GSEParam&) { return 3; }
int BoolSize(const GSEParam&) { return 2; }
void BoolWrite(const GSEParam& p, WriteBuffer& out) { TelemetryValue::Traits<bool>::Write(out, p.value.b); }
int TextType(const GSEParam&) { return 2; }
// The 3 extra bytes are the tag and the two-byte length, so a text of length 5 takes 8.
int TextSize(const GSEParam& p) { return TelemetryValue::StringLength(p.text) + 3; }
void TextWrite(const GSEParam& p, WriteBuffer& out) {
    out.WriteUInt8(TelemetryValue::Tag_String);
    out.WriteQeString2L(p.text);
}
// One state counts as several values in the record's count byte: 3 when standalone, 4 when it has
// an index.
int StateNum(const GSEParam& p) { return p.value.state->GetIndex() == kGSStandalone ? 3 : 4; }
int StateType(const GSEParam& p) { return p.value.state->GetType(); }
int StateSize(const GSEParam& p) { return p.value.state->GetEventDataSize(); }
void StateWrite(const GSEParam& p, WriteBuffer& out) { p.value.state->EventWrite(out); }
int ParameterNum(const GSEParam& p) { return p.value.parameter->GetIndex() == kGSStandalone ? 3 : 4; }
int ParameterType(const GSEParam& p) { return p.value.parameter->GetType(); }
int ParameterSize(const GSEParam& p) { return p.value.parameter->GetEventDataSize(); }
void ParameterWrite(const GSEParam& p, WriteBuffer& out) { p.value.parameter->EventWrite(out); }

constexpr GSEParam::Handler kIntHandler{&One, &IntType, &IntSize, &IntWrite};
constexpr GSEParam::Handler kFloatHandler{&One, &FloatType, &FloatSize, &FloatWrite};
constexpr GSEParam::Handler kBoolHandler{&One, &BoolType, &BoolSize, &BoolWrite};
constexpr GSEParam::Handler kTextHandler{&One, &TextType, &TextSize, &TextWrite};
constexpr GSEParam::Handler kStateHandler{&StateNum, &StateType, &StateSize, &StateWrite};
constexpr GSEParam::Handler kParameterHandler{&ParameterNum, &ParameterType, &ParameterSize, &ParameterWrite};
} // namespace

GSEParam::GSEParam(s64 v) : m_Handler(&kIntHandler) { value.i = v; }
GSEParam::GSEParam(float v) : m_Handler(&kFloatHandler) { value.f = v; }
GSEParam::GSEParam(bool v) : m_Handler(&kBoolHandler) { value.b = v; }
GSEParam::GSEParam(Qe::PureString v) : text(v), m_Handler(&kTextHandler) {}
// The state handlers use the pointer without a check, so a null state gets no handler.
GSEParam::GSEParam(GameServerStateBase* state) : m_Handler(state ? &kStateHandler : nullptr) { value.state = state; }
GSEParam::GSEParam(GameServerParameterBase* parameter) : m_Handler(parameter ? &kParameterHandler : nullptr) {
    value.parameter = parameter;
}

// ------------------------------------------------------------- event types

HashMap<int, u32>& GameServerEventType::NextIDMap() {
    // Built on first use, so event types constructed during static initialisation can already rely
    // on it.
    static HashMap<int, u32> map(32);
    return map;
}

GameServerEventType::GameServerEventType(int id, Qe::PureString name, Qe::PureString group, float interval,
                                         eGSConnectionType connectionType, eGSEventPriority priority)
    : m_ID(id), m_Name(name), m_Group(group), m_Interval(interval), m_ConnectionType(connectionType),
      m_Priority(priority), m_EnableName(EnableName(group)) {
    // The sequence number is fetched before the service learns of the type; an id not in the map
    // starts at 0.
    Load();
    GameServerTelemetry::Get()->AddEventType(this);
}

GameServerEventType::~GameServerEventType() {
    if (GameServerTelemetry* telemetry = GameServerTelemetry::Find()) telemetry->Forget(this);
}

void GameServerEventType::Load() {
    const u32* next = NextIDMap().Find(m_ID);
    m_NextID = next ? *next : 0;
}

// The static Save writes the map and not the live counters, so this has to run for each type
// beforehand or its newest numbers are lost.
void GameServerEventType::SaveNextID() { NextIDMap()[m_ID] = m_NextID; }

// Returns the number before the increment; after 4294967295 the counter wraps to 0.
u32 GameServerEventType::TakeSequenceNumber() {
    PLockScope scope(m_IDLock);
    return m_NextID++;
}

bool GameServerEventType::IsEnabled() { return GroupEnabled(m_EnableParameter, m_EnableName); }

bool GameServerEventType::CanSaveEvent() {
    GameServerTelemetry* telemetry = GameServerTelemetry::Get();
    if (GameServerTelemetryDefaultStates::StateConnectionType().Get() < m_ConnectionType) return false;
    // A clock set back does not hold events until it catches up again.
    const double since = TelemetrySecondsSinceStart() - m_LastSaveTime;
    // With an interval of 5 and a last save at 100, an event at 103 is refused and one at 105
    // passes.
    if (since >= 0.0 && since < m_Interval) return false;
    // The record about to be added is not counted, so the queue can end up over the limit by its
    // size.
    return telemetry->GetAvailableEventData() < telemetry->GetSettings().maxQueueSizeKB * 1024;
}

// Handles an event in one of three ways: queued now, held in the single delayed slot, or dropped.
// A newer held event overwrites the older one, whose sequence number was already taken, so a gap
// stays: if 8 replaces 7, then 7 is never queued.
void GameServerEventType::ProcessEvent(GameServerEvent& event) {
    if (!IsEnabled()) return;
    GameServerTelemetry* telemetry = GameServerTelemetry::Get();
    const int size = event.GetSize();
    // A record no group can carry would block the queue for good.
    if (size > telemetry->GetMaxRecordSize()) {
        LogMessage(eLogLevel::Warning, "Telemetry event larger than a group, dropped", m_Name);
        return;
    }
    if (CanSaveEvent()) {
        // The lock is held from this call until Unlock, so no return may be put between them.
        RCOReference<WriteBuffer> buffer = telemetry->LockEventDataBuffer(m_Priority, size);
        event.Write(*buffer);
        telemetry->Unlock();
        // Set only after a record is queued, so held events do not restart the interval.
        m_LastSaveTime = TelemetrySecondsSinceStart();
        return;
    }
    if (size > kDelayedCapacity) return;
    RCOReference<WriteBuffer> delayed = WriteBuffer::Attach(m_Delayed, kDelayedCapacity);
    event.Write(*delayed);
    m_DelayedSize = size;
}

// Force skips the connection, interval and queue limits but not the size check, which is repeated
// because the packet size setting may differ from when the record was held. The bytes are copied
// as they are, so the record keeps its first sequence number and time stamp.
void GameServerEventType::CheckDelayedEvent(bool force) {
    if (m_DelayedSize == 0 || !(force || CanSaveEvent())) return;
    GameServerTelemetry* telemetry = GameServerTelemetry::Get();
    if (m_DelayedSize > telemetry->GetMaxRecordSize()) {
        m_DelayedSize = 0;
        return;
    }
    RCOReference<WriteBuffer> buffer = telemetry->LockEventDataBuffer(m_Priority, m_DelayedSize);
    buffer->Write(m_DelayedSize, m_Delayed);
    telemetry->Unlock();
    m_DelayedSize = 0;
    m_LastSaveTime = TelemetrySecondsSinceStart();
}

// Layout: a two-byte count, then six bytes per entry, two for the id and four for the next number.
// Two entries take 14 bytes.
void GameServerEventType::Save(WriteBuffer& out) {
    HashMap<int, u32>& map = NextIDMap();
    out.WriteUInt16(static_cast<u16>(map.GetSize()));
    for (auto it = map.GetIterator(); it.IsValid(); it.Next()) {
        out.WriteUInt16(static_cast<u16>(it.Key()));
        out.WriteUInt32(it.Value());
    }
}

// Fills only the map; event types that already exist keep their counters until their own Load
// runs.
void GameServerEventType::Load(ReadBuffer& in) {
    HashMap<int, u32>& map = NextIDMap();
    map.Init(32);
    const int count = in.ReadUInt16();
    // The stored count is only an upper bound: with a count of 10 and 20 bytes left, three entries
    // are read.
    for (int i = 0; i < count && in.GetRemaining() >= 6; ++i) {
        const int id = in.ReadUInt16();
        map[id] = in.ReadUInt32();
    }
}

// ----------------------------------------------------------------- events

int GameServerEvent::GetSize() const {
    // The header must cover the 15 bytes Write puts before the parameters: id 2, sequence number
    // 4, time stamp 8, count 1. An int and a bool add 9 and 2, 26 in all.
    int size = kHeaderSize;
    for (int i = 0; i < m_Count; ++i) size += m_Params[i].GetSize();
    return size;
}

void GameServerEvent::Write(WriteBuffer& out) const {
    // Counted ahead because the count precedes the values, and it can exceed the number of
    // parameters: a standalone state and an int make 4.
    int values = 0;
    for (int i = 0; i < m_Count; ++i) values += m_Params[i].GetEventParamNum();
    out.WriteUInt16(static_cast<u16>(m_Type->GetID()));
    out.WriteUInt32(m_Type->TakeSequenceNumber());
    GameServerTelemetry* telemetry = GameServerTelemetry::Find();
    // Without a service the stamp takes the same negated device clock form that GetTimeStamp uses
    // when no time service is attached.
    out.WriteInt64(telemetry ? telemetry->GetTimeStamp() : -GetDeviceUTCDateTime().ToQeTime());
    out.WriteUInt8(static_cast<u8>(values));
    for (int i = 0; i < m_Count; ++i) m_Params[i].Write(out);
}

// -------------------------------------------------------------- built-ins

GameServerEnumState<eGSConnectionType>& GameServerTelemetryDefaultStates::StateConnectionType() {
    // Starts at None, so event types that need a higher connection type are held until this state
    // is set.
    static GameServerEnumState<eGSConnectionType> state("ConnectionType", 1, "Global", kGSStandalone, 1, 999999,
                                                        GSConnectionType_None);
    return state;
}

GameServerEventType* GameServerStateChangedEvent::GetType() {
    // An interval of 0 means the time check in CanSaveEvent never holds these events back, so
    // quick successive changes are each recorded while the other limits allow.
    static GameServerEventType type(1, "StateChanged", "State", 0.0f, GSConnectionType_None, kGSEventPriorityDefault);
    return &type;
}

void GameServerStateChangedEvent::Create(GameServerStateBase* state) { GameServerEvent event(GetType(), state); }

GameServerEventType* GameServerParamChangedEvent::GetType() {
    static GameServerEventType type(2, "ParamChanged", "Parameter", 0.0f, GSConnectionType_None,
                                    kGSEventPriorityDefault);
    return &type;
}

void GameServerParamChangedEvent::Create(GameServerParameterBase* parameter) {
    GameServerEvent event(GetType(), parameter);
}

} // namespace PlatformLib
