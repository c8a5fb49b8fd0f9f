#pragma once
// The metric system: the listeners that turn the game's events into
// analytics events and game-server telemetry records, built at boot from the
// game data's "game_cfg.qep|metric_events.cfg", and a direct call for code
// that reports an analytics event without an event object.
//
//   gMetricSystem.AddMetricEvent("Purchase", "item", itemName, "price", cents);
//
// The configuration is the object notation of the GUI files; every top-level
// block is one listener:
//
//   TableEnd = { Class = cMetricEventListener
//     Event = cPinballSingleGameEndEvent      (before ParamList)
//     EventName = "%n Finished"               (the "%n" takes the first entry)
//     ConcatFirstParam = 1
//     ParamList = {
//       table = { Property = TableNameUTF8 Type = 4 Format = 3 }
//       score = { Property = Score Type = 2 Format = 1 Low = 0 High = 1000000 }
//     }
//   }
//
// Types: 0 boolean, 1 32-bit integer, 2 64-bit integer, 3 float, 4 8-bit
// text view, 5 16-bit text, 6 8-bit text object. Formats: 0 plain, 1
// doubling range, 2 fixed-step range (both need "Low" and "High", "High" at
// least 1), 3 text as is, 4 text as a string-table key. Patches may replace
// the file, so nothing in it stops the game: a block the reader cannot use
// is reported with the file and the block named, and the listener or the
// entry concerned does nothing (an entry refused keeps its key and sends an
// empty value).
#include "Events/EventEmitterRTIClass.h"
#include "qe/Array.h"
#include "qe/Print.h"
#include "qe/String.h"

class cConfigSerializer;
class cRTIProperty;

// The base of every metric listener the configuration can create.
class cMetricEventListenerBase {
public:
    static tAbstractClassRTI<cMetricEventListenerBase> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cMetricEventListenerBase() = default;
    // Once, after the object was built from the configuration.
    virtual void PostSerialize() {}
};

// The record of a configuration-driven listener: the keys no property
// claims go to the listener's SerializeCustom.
template <class T>
class tMetricEventListenerClass : public tClassRTI<T> {
public:
    using tClassRTI<T>::tClassRTI;
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        static_cast<T*>(object.m_Object)->SerializeCustom(node, serializer);
    }
};

// Every triggered event of one class becomes one analytics event.
class cMetricEventListener : public cMetricEventListenerBase {
public:
    static tMetricEventListenerClass<cMetricEventListener> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    static constexpr int MaxNameBytes = 64;
    static constexpr int MaxValueBytes = 256;

    enum eType : s8 {
        Type_Bool = 0,
        Type_Int = 1,
        Type_Int64 = 2,
        Type_Float = 3,
        Type_String = 4,
        Type_Ucs2 = 5,
        Type_StringObject = 6,
    };
    enum eFormat : s8 {
        Format_Plain = 0,
        Format_DoublingRange = 1,
        Format_FixedRange = 2,
        Format_Text = 3,
        Format_StringTableKey = 4,
    };

    struct sEventParam {
        Qe::String key;
        cRTIProperty* property = nullptr;
        s8 type = 0;
        s8 format = 0;
        s32 low = 0;
        s32 high = 0;
        // False for an entry refused when the file was read: it sends its
        // key with an empty value.
        bool valid = false;
    };

    // The value text of an entry, at most 256 bytes.
    using ValueText = Qe::EmbeddedString<MaxValueBytes>;

    cMetricEventListener() = default;
    ~cMetricEventListener() override;
    cMetricEventListener(const cMetricEventListener&) = delete;
    cMetricEventListener& operator=(const cMetricEventListener&) = delete;

    // "Event": the event class by exact name; the listener registers on its
    // handler list.
    void SetEvent(Qe::PureString className);
    // "EventName".
    void SetEventName(Qe::PureString name);
    void SetConcatFirstParam(bool concat) { m_ConcatFirstParam = concat; }
    // "ParamList"; every other key it receives is ignored.
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    void PostSerialize() override;

    void OnEvent(cObjectPtr event);

    // The value text of `entry` read from `event` (empty for a refused
    // entry or one whose property the class lacks).
    static void GetValueFrom(cObjectPtr event, const sEventParam& entry, ValueText& out);
    static void FormatIntParam(int format, s64 value, s64 low, s64 high, ValueText& out);
    static void FormatFloatParam(int format, float value, ValueText& out);
    static void FormatStringParam(int format, Qe::PureString text, ValueText& out);

    Qe::PureString GetEventName() const { return m_EventName; }
    bool GetConcatFirstParam() const { return m_ConcatFirstParam; }
    cClassRTIBase* GetEventClass() const { return m_EventClass; }
    Qe::PureString GetEventClassName() const { return m_EventClass ? m_EventClass->GetClassName() : Qe::PureString(); }
    const Qe::DynamicArray<sEventParam>& GetParams() const { return m_Params; }
    // False when the configuration left the listener unable to send.
    bool IsActive() const { return m_EventList != nullptr && !m_Broken; }

private:
    // Logs "<file>: <block>: <what>" and counts it with the serializer.
    void Refuse(cConfigSerializer* serializer, Qe::PureString entry, Qe::PureString what);
    void ReadEntry(const Qe::ConfigNode& child, cConfigSerializer* serializer);

    Qe::String m_Name; // the listener's block
    Qe::String m_EventName;
    bool m_ConcatFirstParam = false;
    bool m_Broken = false;
    cClassRTIBase* m_EventClass = nullptr;
    cEventEmitter::EventType* m_EventList = nullptr;
    Qe::DynamicArray<sEventParam> m_Params;
};

class MetricSystem {
public:
    static constexpr const char* ConfigPath = "game_cfg.qep|metric_events.cfg";

    // Builds the listeners the metric configuration lists (at boot; again,
    // the earlier ones are dropped first). A missing or unparsable file
    // leaves no listener.
    void Init();
    // The same from another file (tests, the fuzz target).
    void InitFrom(Qe::PureString path);
    // Raises the session-begin event (right after Init).
    void SessionStart();
    // Sends one analytics event named `name` with the pairs whose key is not
    // empty, in order; each value is printed as "%n" prints it.
    void AddMetricEvent(Qe::PureString name, Qe::PureString key1 = {}, const Qe::FormatParameter& value1 = noValue(),
                        Qe::PureString key2 = {}, const Qe::FormatParameter& value2 = noValue(),
                        Qe::PureString key3 = {}, const Qe::FormatParameter& value3 = noValue(),
                        Qe::PureString key4 = {}, const Qe::FormatParameter& value4 = noValue());

    int GetListenerCount() const { return m_Listeners.count; }
    cMetricEventListenerBase* GetListener(int i) const { return m_Listeners[i]; }
    // What the last build refused (blocks, entries, values).
    int GetErrorCount() const { return m_Errors; }
    // The listeners live to the end of the program; tests and the fuzz
    // target drop them.
    void Release();

    // The file being read, for the listeners' reports.
    static Qe::PureString CurrentPath();

private:
    static Qe::FormatParameter noValue();

    Qe::DynamicArray<cMetricEventListenerBase*> m_Listeners;
    int m_Errors = 0;
};

extern MetricSystem gMetricSystem;
