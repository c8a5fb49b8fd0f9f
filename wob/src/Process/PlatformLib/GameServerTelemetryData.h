#pragma once
// What telemetry reports: named states (facts about the account or device,
// sent when they change and in periodic snapshots), named parameters (values
// the server configures, reported back) and typed events. Each encodes
// itself as typed values: a one-byte tag, then the payload, integers
// big-endian, floats little-endian.
//
//   kind     type code  tag  payload                     size
//   integer  0          0    s64                         9
//   float    1          1    f32                         5
//   string   2          4    u16 length, bytes           length + 3
//   bool     3          3    u8 0 or 1                   2
//
// The telemetry service (GameServerTelemetry) keeps the registries these
// objects enter and queues the event records; the free functions declared
// at the end are its side of that contract.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/HashMap.h"
#include "Process/PlatformLib/Lock.h"
#include "qe/Fatal.h"
#include "qe/String.h"

#include <climits>
#include <type_traits>

namespace PlatformLib {

// An ordered connection class: 0 none, 1 to 3 mobile, 4 and 5 Wi-Fi class.
enum eGSConnectionType : s32 {
    GSConnectionType_None = 0,
    GSConnectionType_Mobile = 2,
    GSConnectionType_Wifi = 4,
};

// Lower values leave the queue first.
using eGSEventPriority = s32;
constexpr eGSEventPriority kGSEventPriorityDefault = 15;

constexpr int kGSStandalone = INT_MIN;

class GameServerStateBase;
class GameServerParameterBase;
class GameServerBoolParameter;
class GameServerEventType;
class GameServerEvent;

// ------------------------------------------------------------ typed values

namespace TelemetryValue {
enum eTag : u8 { Tag_Int = 0, Tag_Float = 1, Tag_Bool = 3, Tag_String = 4 };

inline int StringLength(Qe::PureString s) { return s.length() > 65535 ? 65535 : (s.length() > 0 ? s.length() : 0); }

// The value kind's type code, size and encoding.
template <class T, class Enable = void>
struct Traits;

template <>
struct Traits<s64> {
    static constexpr int kType = 0;
    static int Size(const s64&) { return 9; }
    static void Write(WriteBuffer& out, const s64& v) {
        out.WriteUInt8(Tag_Int);
        out.WriteInt64(v);
    }
    static void Read(ReadBuffer& in, int, s64& v) {
        in.ReadUInt8();
        v = in.ReadInt64();
    }
    static Qe::String ToText(const s64& v);
};

template <class E>
struct Traits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr int kType = 0;
    static int Size(const E&) { return 9; }
    static void Write(WriteBuffer& out, const E& v) {
        out.WriteUInt8(Tag_Int);
        out.WriteInt64(static_cast<s64>(v));
    }
    static void Read(ReadBuffer& in, int, E& v) {
        in.ReadUInt8();
        v = static_cast<E>(static_cast<s32>(in.ReadInt64()));
    }
    static Qe::String ToText(const E& v) { return Traits<s64>::ToText(static_cast<s64>(v)); }
};

template <>
struct Traits<float> {
    static constexpr int kType = 1;
    static int Size(const float&) { return 5; }
    static void Write(WriteBuffer& out, const float& v) {
        out.WriteUInt8(Tag_Float);
        out.WriteFloat32(v);
    }
    static void Read(ReadBuffer& in, int, float& v) {
        in.ReadUInt8();
        v = in.ReadFloat32();
    }
    static Qe::String ToText(const float& v);
};

template <>
struct Traits<bool> {
    static constexpr int kType = 3;
    static int Size(const bool&) { return 2; }
    static void Write(WriteBuffer& out, const bool& v) {
        out.WriteUInt8(Tag_Bool);
        out.WriteUInt8(v ? 1 : 0);
    }
    static void Read(ReadBuffer& in, int, bool& v) {
        in.ReadUInt8();
        v = in.ReadUInt8() != 0;
    }
    static Qe::String ToText(const bool& v) { return Qe::String(v ? "True" : "False"); }
};

template <>
struct Traits<Qe::String> {
    static constexpr int kType = 2;
    static int Size(const Qe::String& v) { return StringLength(v) + 3; }
    static void Write(WriteBuffer& out, const Qe::String& v) {
        out.WriteUInt8(Tag_String);
        out.WriteQeString2L(v);
    }
    // Version 1 data has one-byte lengths; a length past the end is cut.
    static void Read(ReadBuffer& in, int version, Qe::String& v) {
        in.ReadUInt8();
        v = Qe::String(version == 1 ? in.ReadQeString1L() : in.ReadQeString2L());
    }
    static Qe::String ToText(const Qe::String& v) { return v; }
};
} // namespace TelemetryValue

// -------------------------------------------------------------- states

class GameServerStateBase {
public:
    GameServerStateBase(Qe::PureString name, int id, Qe::PureString group, int index, int rangeA, int rangeB);
    virtual ~GameServerStateBase();
    GameServerStateBase(const GameServerStateBase&) = delete;
    GameServerStateBase& operator=(const GameServerStateBase&) = delete;

    virtual Qe::String ValueToString() const = 0;
    virtual bool IsCollection() const { return false; }
    // Reports the change (a StateChanged event) when enabled.
    virtual void OnChanged();
    virtual int GetType() const = 0;
    virtual int GetDataSize() const = 0;
    virtual int GetEventDataSize() const = 0;
    virtual void Write(WriteBuffer& out) const = 0;
    virtual void EventWrite(WriteBuffer& out) const = 0;
    virtual void Read(ReadBuffer& in, int version) = 0;
    virtual Qe::String ToString() const;

    // Off while a registered bool parameter "Group_<group>_enabled" is false.
    bool IsEnabled();
    // Standalone states with a name enter the service's registry.
    void Register();
    Qe::String ParamToString() const;

    int GetID() const { return m_ID; }
    const Qe::String& GetName() const { return m_Name; }
    const Qe::String& GetGroup() const { return m_Group; }
    int GetIndex() const { return m_Index; }
    int GetRangeA() const { return m_RangeA; }
    int GetRangeB() const { return m_RangeB; }
    void ForgetEnableParameter() { m_EnableParameter = nullptr; }

protected:
    void SetFields(Qe::PureString name, int id, Qe::PureString group, int index, int rangeA, int rangeB);

    int m_ID;
    Qe::String m_Name;
    Qe::String m_Group;
    int m_Index;
    int m_RangeA;
    int m_RangeB;
    GameServerBoolParameter* m_EnableParameter = nullptr;
    Qe::String m_EnableName; // "Group_<group>_enabled"
};

template <class T>
class GameServerState : public GameServerStateBase {
public:
    using ValueType = T;
    using Traits = TelemetryValue::Traits<T>;
    static constexpr int kType = Traits::kType;

    GameServerState(Qe::PureString name, int id, Qe::PureString group, int index = kGSStandalone, int rangeA = 0,
                    int rangeB = 999999, const T& value = T())
        : GameServerStateBase(name, id, group, index, rangeA, rangeB), m_Previous(value), m_Value(value) {}

    // The range attributes come before the index here.
    void Create(Qe::PureString name, int id, Qe::PureString group, int rangeA, int rangeB, int index, const T& value) {
        SetFields(name, id, group, index, rangeA, rangeB);
        Set(value);
        Register();
    }

    void Set(const T& value) {
        if (value == m_Value) return;
        m_Previous = m_Value;
        m_Value = value;
        OnChanged();
        m_Previous = m_Value;
    }
    const T& Get() const { return m_Value; }
    const T& GetPrevious() const { return m_Previous; }

    Qe::String ValueToString() const override { return Traits::ToText(m_Value); }
    int GetType() const override { return kType; }
    int GetDataSize() const override { return Traits::Size(m_Value); }
    int GetEventDataSize() const override {
        return Traits::Size(m_Previous) + (m_Index == kGSStandalone ? 9 : 18) + Traits::Size(m_Value);
    }
    void Write(WriteBuffer& out) const override { Traits::Write(out, m_Value); }
    void EventWrite(WriteBuffer& out) const override {
        TelemetryValue::Traits<s64>::Write(out, m_ID);
        if (m_Index != kGSStandalone) TelemetryValue::Traits<s64>::Write(out, m_Index);
        Traits::Write(out, m_Previous);
        Traits::Write(out, m_Value);
    }
    // Replaces the current value only; nothing is reported.
    void Read(ReadBuffer& in, int version) override { Traits::Read(in, version, m_Value); }

    // Collection members start with the value as previous and current.
    void SetBoth(const T& value) { m_Previous = m_Value = value; }

protected:
    T m_Previous;
    T m_Value;
};

using GameServerBoolState = GameServerState<bool>;
using GameServerIntState = GameServerState<s64>;
using GameServerFloatState = GameServerState<float>;
using GameServerStrState = GameServerState<Qe::String>;
template <class E>
using GameServerEnumState = GameServerState<E>;

// A state made of member states keyed by element index. Members are never
// registered; the collection reports each of them.
template <class S>
class GameServerStateCollection : public GameServerStateBase {
public:
    using Member = S;

    GameServerStateCollection(Qe::PureString name, int id, Qe::PureString group, int index = kGSStandalone,
                              int rangeA = 0, int rangeB = 999999)
        : GameServerStateBase(name, id, group, index, rangeA, rangeB), m_States(32) {}
    ~GameServerStateCollection() override { Clear(); }

    // The member for an element index, made on first use.
    S* GetState(int index) {
        if (S** found = m_States.Find(index)) return *found;
        S* state = new S(m_Name, m_ID, m_Group, index, m_RangeA, m_RangeB);
        m_States[index] = state;
        return state;
    }
    int GetCount() const { return static_cast<int>(m_States.GetSize()); }

    bool IsCollection() const override { return true; }
    Qe::String ValueToString() const override { return Qe::String("..."); }
    int GetType() const override { return S::kType; }
    void OnChanged() override {
        for (auto it = m_States.GetIterator(); it.IsValid(); it.Next()) it.Value()->OnChanged();
    }
    int GetDataSize() const override {
        int size = 2;
        for (auto it = m_States.GetIterator(); it.IsValid(); it.Next()) size += 4 + it.Value()->GetDataSize();
        return size;
    }
    int GetEventDataSize() const override { return 0; }
    void Write(WriteBuffer& out) const override {
        out.WriteUInt16(static_cast<u16>(m_States.GetSize()));
        for (auto it = m_States.GetIterator(); it.IsValid(); it.Next()) {
            out.WriteInt32(it.Key());
            it.Value()->Write(out);
        }
    }
    // Stored data is outside input: a member needs at least its index and a
    // tag, so a count the bytes cannot hold reads as far as they go.
    void Read(ReadBuffer& in, int version) override {
        Clear();
        const int count = in.ReadUInt16();
        for (int i = 0; i < count && in.GetRemaining() >= 5; ++i) {
            const int index = in.ReadInt32();
            S* state = GetState(index);
            state->Read(in, version);
            state->SetBoth(state->Get());
        }
    }

    // Not meaningful on a collection: programming errors.
    void EventWrite(WriteBuffer&) const override { Qe::fatal("EventWrite on a state collection"); }
    template <class V>
    void Set(const V&) {
        Qe::fatal("Set on a state collection");
    }
    void Get() const { Qe::fatal("Get on a state collection"); }

private:
    void Clear() {
        for (auto it = m_States.GetIterator(); it.IsValid(); it.Next()) delete it.Value();
        m_States.Init(32);
    }

    HashMap<int, S*> m_States;
};

template <class E>
using GameServerEnumCollectionState = GameServerStateCollection<GameServerEnumState<E>>;
using GameServerStrCollectionState = GameServerStateCollection<GameServerStrState>;
using GameServerBoolCollectionState = GameServerStateCollection<GameServerBoolState>;

// ---------------------------------------------------------- parameters

class GameServerParameterBase {
public:
    GameServerParameterBase(Qe::PureString name, int id, int index);
    virtual ~GameServerParameterBase();
    GameServerParameterBase(const GameServerParameterBase&) = delete;
    GameServerParameterBase& operator=(const GameServerParameterBase&) = delete;

    virtual void ParseConfig() = 0;
    virtual void OnChanged() = 0;
    virtual Qe::String ValueToString() const = 0;
    virtual void SetDefault() = 0;
    // Applies new configuration text, if any.
    virtual void Update();
    virtual int GetType() const = 0;
    virtual int GetEventDataSize() const = 0;
    virtual int GetDataSize() const = 0;
    virtual void Write(WriteBuffer& out) const = 0;
    virtual void Read(ReadBuffer& in, int version) = 0;
    virtual void EventWrite(WriteBuffer& out) const = 0;
    virtual Qe::String ToString() const;

    // 1 when nothing changed, 0 when new configuration text was taken.
    int CheckConfig();
    void TriggerChangedEvent();
    void TriggerConfigChangedEvent();
    Qe::String ParamToString() const;

    int GetID() const { return m_ID; }
    const Qe::String& GetName() const { return m_Name; }
    int GetIndex() const { return m_Index; }
    bool HasValue() const { return m_HasValue; }
    const Qe::String& GetConfigText() const { return m_ConfigText; }

protected:
    void SetFields(Qe::PureString name, int id, int index);

    int m_ID;
    Qe::String m_Name;
    int m_Index;
    int m_ConfigVersion = -1;
    Qe::String m_ConfigText;
    bool m_HasValue = false;
};

template <class T>
class GameServerParameter : public GameServerParameterBase {
public:
    using ValueType = T;
    using Traits = TelemetryValue::Traits<T>;
    using ChangeEvent = Event<void(const T&, const T&)>;

    GameServerParameter(Qe::PureString name, int id, int index = kGSStandalone, const T& value = T())
        : GameServerParameterBase(name, id, index), m_Previous(value), m_Value(value) {
        valueChanged.SetOnRegister(ChangeEvent::Notification::template create<GameServerParameter,
                                                                              &GameServerParameter::OnEventHandlerAdded>(this));
    }

    void Create(Qe::PureString name, int id, int index) { SetFields(name, id, index); }

    const T& Get() {
        Update();
        return m_Value;
    }
    // The value without applying new configuration.
    const T& Peek() const { return m_Value; }
    const T& GetPrevious() const { return m_Previous; }

    void OnChanged() override {
        m_Previous = m_Value;
        ParseConfig();
        if (m_Value == m_Previous) return;
        m_HasValue = true;
        configChanged(m_Previous, m_Value);
        TriggerConfigChangedEvent();
        valueChanged(m_Previous, m_Value);
        TriggerChangedEvent();
    }
    void SetDefault() override {
        CheckConfig();
        ParseConfig();
        m_Previous = m_Value;
        valueChanged(m_Value, m_Value);
        TriggerChangedEvent();
    }
    Qe::String ValueToString() const override { return Traits::ToText(m_Value); }
    int GetType() const override { return Traits::kType; }
    int GetDataSize() const override { return Traits::Size(m_Value); }
    int GetEventDataSize() const override {
        return Traits::Size(m_Previous) + (m_Index == kGSStandalone ? 9 : 18) + Traits::Size(m_Value);
    }
    void Write(WriteBuffer& out) const override { Traits::Write(out, m_Value); }
    void EventWrite(WriteBuffer& out) const override {
        TelemetryValue::Traits<s64>::Write(out, m_ID);
        if (m_Index != kGSStandalone) TelemetryValue::Traits<s64>::Write(out, m_Index);
        Traits::Write(out, m_Previous);
        Traits::Write(out, m_Value);
    }
    void Read(ReadBuffer& in, int version) override {
        Traits::Read(in, version, m_Value);
        m_ConfigText = Qe::String();
        m_Previous = m_Value;
        valueChanged(m_Value, m_Value);
        TriggerChangedEvent();
    }

    // (previous, current) of every change; a handler added after the
    // configuration gave a value is called at once.
    ChangeEvent valueChanged;
    ChangeEvent configChanged;

protected:
    void OnEventHandlerAdded(void* object, typename ChangeEvent::DelegateType::Wrapper) {
        if (!m_HasValue) return;
        for (int i = valueChanged.GetDelegateCount() - 1; i >= 0; --i)
            if (valueChanged.GetDelegate(i).getObject() == object) {
                const typename ChangeEvent::DelegateType d = valueChanged.GetDelegate(i);
                d(m_Previous, m_Value);
                return;
            }
    }

    T m_Previous;
    T m_Value;
};

class GameServerBoolParameter : public GameServerParameter<bool> {
public:
    using GameServerParameter<bool>::GameServerParameter;
    // "True"/"Yes" and "False"/"No" in any case, or a whole number (nonzero
    // is true); no text is false and other text keeps the value.
    void ParseConfig() override;
};

class GameServerIntParameter : public GameServerParameter<s64> {
public:
    using GameServerParameter<s64>::GameServerParameter;
    // A whole 64-bit number, otherwise 0.
    void ParseConfig() override;
};

class GameServerFloatParameter : public GameServerParameter<float> {
public:
    using GameServerParameter<float>::GameServerParameter;
    // A whole float, otherwise 0.
    void ParseConfig() override;
};

class GameServerStrParameter : public GameServerParameter<Qe::String> {
public:
    using GameServerParameter<Qe::String>::GameServerParameter;
    void ParseConfig() override;
};

// -------------------------------------------------------------- events

// One event parameter: a value (scalars are copied, strings viewed) and the
// handler functions of its kind. A default one is absent.
class GSEParam {
public:
    struct Handler {
        int (*GetEventParamNum)(const GSEParam&);
        int (*GetType)(const GSEParam&);
        int (*GetSize)(const GSEParam&);
        void (*Write)(const GSEParam&, WriteBuffer&);
    };

    GSEParam() = default;
    GSEParam(s64 v);
    GSEParam(int v) : GSEParam(static_cast<s64>(v)) {}
    GSEParam(float v);
    GSEParam(bool v);
    // The text is viewed, not copied: it must outlive the report.
    GSEParam(Qe::PureString v);
    GSEParam(const Qe::String& v) : GSEParam(static_cast<Qe::PureString>(v)) {}
    GSEParam(const char* v) : GSEParam(Qe::PureString(v)) {}
    GSEParam(GameServerStateBase* state);
    GSEParam(GameServerParameterBase* parameter);

    bool IsPresent() const { return m_Handler != nullptr; }
    int GetEventParamNum() const { return m_Handler->GetEventParamNum(*this); }
    int GetType() const { return m_Handler->GetType(*this); }
    int GetSize() const { return m_Handler->GetSize(*this); }
    void Write(WriteBuffer& out) const { m_Handler->Write(*this, out); }

    union {
        s64 i;
        float f;
        bool b;
        GameServerStateBase* state;
        GameServerParameterBase* parameter;
    } value{};
    Qe::PureString text;

private:
    const Handler* m_Handler = nullptr;
};

// One kind of event, made once by the catalogue.
class GameServerEventType {
public:
    static constexpr int kDelayedCapacity = 1024;

    GameServerEventType(int id, Qe::PureString name, Qe::PureString group, float interval,
                        eGSConnectionType connectionType, eGSEventPriority priority);
    ~GameServerEventType();
    GameServerEventType(const GameServerEventType&) = delete;
    GameServerEventType& operator=(const GameServerEventType&) = delete;

    bool IsEnabled();
    bool CanSaveEvent();
    void ProcessEvent(GameServerEvent& event);
    void CheckDelayedEvent(bool force);
    // Re-reads the next sequence number from m_NextIDMap (0 when absent).
    void Load();
    void SaveNextID();
    u32 TakeSequenceNumber();
    void ClearDelayedEvent() { m_DelayedSize = 0; }

    int GetID() const { return m_ID; }
    const Qe::String& GetName() const { return m_Name; }
    const Qe::String& GetGroup() const { return m_Group; }
    eGSEventPriority GetPriority() const { return m_Priority; }
    u32 GetNextSequenceNumber() const { return m_NextID; }
    int GetDelayedSize() const { return m_DelayedSize; }
    const char* GetDelayedData() const { return m_Delayed; }
    void ForgetEnableParameter() { m_EnableParameter = nullptr; }

    // The u16 count, then (u16 type id, u32 next number) per entry.
    static void Save(WriteBuffer& out);
    // Outside input: the count is checked against the bytes left.
    static void Load(ReadBuffer& in);
    static HashMap<int, u32>& NextIDMap();

private:
    int m_ID;
    Qe::String m_Name;
    Qe::String m_Group;
    float m_Interval;
    eGSConnectionType m_ConnectionType;
    eGSEventPriority m_Priority;
    u32 m_NextID = 0;
    PLock m_IDLock;
    double m_LastSaveTime = -3.4028234663852886e+38;
    char m_Delayed[kDelayedCapacity];
    int m_DelayedSize = 0;
    GameServerBoolParameter* m_EnableParameter = nullptr;
    Qe::String m_EnableName;
};

// One report: constructing it processes it.
class GameServerEvent {
public:
    static constexpr int kMaxParams = 20;
    static constexpr int kHeaderSize = 15;

    template <class... P>
    explicit GameServerEvent(GameServerEventType* type, const P&... params) : m_Type(type) {
        static_assert(sizeof...(P) <= kMaxParams, "at most 20 event parameters");
        if (!type || !type->IsEnabled()) return;
        (Add(GSEParam(params)), ...);
        type->ProcessEvent(*this);
    }

    int GetSize() const;
    // Header (type id, the next sequence number, time stamp, value count)
    // and the parameters.
    void Write(WriteBuffer& out) const;
    int GetParamCount() const { return m_Count; }
    GameServerEventType* GetType() const { return m_Type; }

private:
    void Add(const GSEParam& param) {
        if (param.IsPresent()) m_Params[m_Count++] = param;
    }

    GameServerEventType* m_Type;
    GSEParam m_Params[kMaxParams];
    int m_Count = 0;
};

// ------------------------------------------------------------- built-ins

class GameServerTelemetryDefaultStates {
public:
    // "ConnectionType", id 1, group "Global", range 1 to 999999.
    static GameServerEnumState<eGSConnectionType>& StateConnectionType();
};

class GameServerStateChangedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(GameServerStateBase* state);
};

class GameServerParamChangedEvent {
public:
    static GameServerEventType* GetType();
    static void Create(GameServerParameterBase* parameter);
};

// Seconds since the platform library's start time, in milliseconds.
double TelemetrySecondsSinceStart();

} // namespace PlatformLib
