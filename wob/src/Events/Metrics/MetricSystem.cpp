/*
 * Turns game events into analytics events as a configuration file describes. InitFrom loads the
 * file and lets a serializer create the listeners; their setters subscribe each one to an event
 * class and ReadEntry resolves its parameters to properties of that class. When such an event is
 * raised, OnEvent reads the properties, formats them as text and sends the result. Configuration
 * mistakes are reported through Refuse and leave an empty value, a cut text or a silent listener,
 * so one bad entry does not stop the load. AddMetricEvent sends an event directly, without a
 * listener.
 */
#include "Events/Metrics/MetricSystem.h"

#include "Events/EventProperties.h"
#include "Events/SessionEvents.h"
#include "Events/TableNameUTF8.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/Log.h"
#include "shell/AnalyticsGlue.h"
#include "shell/StringTable.h"

MetricSystem gMetricSystem;

tAbstractClassRTI<cMetricEventListenerBase> cMetricEventListenerBase::s_ClassRTI("cMetricEventListenerBase");

// These setters run while the serializer reads a listener, before its PostSerialize. "Event" has
// to come before "ParamList" in the file, because the entries are resolved against the event
// class.
tMetricEventListenerClass<cMetricEventListener> cMetricEventListener::s_ClassRTI(
    "cMetricEventListener", [](tChildRTIClass& rti) {
        rti.AddParent<cMetricEventListenerBase>();
        rti.AddProperty(new tManualRTIProperty<cMetricEventListener, Qe::PureString>(
            "Event", &cMetricEventListener::SetEvent, &cMetricEventListener::GetEventClassName));
        rti.AddProperty(new tManualRTIProperty<cMetricEventListener, Qe::PureString>(
            "EventName", &cMetricEventListener::SetEventName, &cMetricEventListener::GetEventName));
        rti.AddProperty(new tManualRTIProperty<cMetricEventListener, bool>(
            "ConcatFirstParam", &cMetricEventListener::SetConcatFirstParam, &cMetricEventListener::GetConcatFirstParam));
    });

namespace {

Qe::Log log_metrics(Qe::log, "metrics", Qe::INFO);

const Qe::PureString kMetricNoValue;
// Used in error texts only: InitFrom points it at the file being read and puts it back to
// ConfigPath at the end.
Qe::PureString metricCurrentPath = MetricSystem::ConfigPath;
// The serializer of the build in progress, so setters without one can
// count what they refuse.
cConfigSerializer* metricSerializer = nullptr;

// The value of a child key of an entry; null when absent.
const Qe::ConfigValue* metricChildValue(const Qe::Config& block, Qe::PureString key, cConfigSerializer* serializer)
{
    // With duplicate keys the first one counts.
    for (int i = 0; i < block.nodes.count; ++i)
        if (block.nodes[i].name == key)
            return serializer ? &serializer->GetValue(block.nodes[i].value) : &block.nodes[i].value;
    return nullptr;
}

// Reads a whole number from low to high, both included. A missing, non-text or non-numeric value
// gives false. The output is written before the range check, so callers must not use it after
// false.
bool metricReadInt(const Qe::ConfigValue* value, s64 low, s64 high, s64& out)
{
    if (!value || !value->isText() || !value->getString().isS64()) return false;
    out = value->getString().asS64();
    return out >= low && out <= high;
}

// The typed property records the entry types read.
template <class T>
const tRTIPropertyBase<T>* metricTyped(const cRTIProperty* property)
{
    // Null for a null property as well as for one of another type, so the result doubles as a type
    // test.
    return dynamic_cast<const tRTIPropertyBase<T>*>(property);
}

// GetValueFrom uses the result of the same casts without a null check, so each type accepted here
// must match a case there. Type_Int covers signed and unsigned properties, Type_StringObject
// strings returned by reference or by value.
bool metricPropertyFitsType(const cRTIProperty* property, int type)
{
    switch (type) {
    case cMetricEventListener::Type_Bool: return metricTyped<bool>(property);
    case cMetricEventListener::Type_Int: return metricTyped<int>(property) || metricTyped<unsigned int>(property);
    case cMetricEventListener::Type_Int64: return metricTyped<long long>(property);
    case cMetricEventListener::Type_Float: return metricTyped<float>(property);
    case cMetricEventListener::Type_String: return metricTyped<Qe::PureString>(property);
    case cMetricEventListener::Type_Ucs2: return dynamic_cast<const cUcs2GetterPropertyBase*>(property);
    case cMetricEventListener::Type_StringObject:
        return metricTyped<const Qe::String&>(property) || metricTyped<Qe::String>(property);
    default: return false;
    }
}

// Rejects pairs that the Format functions would turn into empty text: ranges are for integers,
// string table lookups for the text types, and bool and float are plain only.
bool metricFormatFitsType(int type, int format)
{
    switch (type) {
    case cMetricEventListener::Type_Bool:
    case cMetricEventListener::Type_Float: return format == cMetricEventListener::Format_Plain;
    case cMetricEventListener::Type_Int:
    case cMetricEventListener::Type_Int64: return format >= 0 && format <= 2;
    case cMetricEventListener::Type_String:
    case cMetricEventListener::Type_Ucs2:
    case cMetricEventListener::Type_StringObject:
        return format == cMetricEventListener::Format_Text || format == cMetricEventListener::Format_StringTableKey;
    default: return false;
    }
}

} // namespace

// ---- cMetricEventListener -------------------------------------------------------

cMetricEventListener::~cMetricEventListener()
{
    // The event list holds a pointer to this listener; left registered, the next event would call
    // a deleted object.
    if (m_EventList) m_EventList->UnregisterEventHandler(static_cast<void*>(this));
}

// Reports a problem with the file, the listener and, if given, the entry it concerns. It changes
// no state; the caller decides whether the listener is broken or the entry stays empty.
void cMetricEventListener::Refuse(cConfigSerializer* serializer, Qe::PureString entry, Qe::PureString what)
{
    Qe::String where;
    if (entry.length() > 0)
        where.format("%n: %n: %n", metricCurrentPath, m_Name, entry);
    else
        where.format("%n: %n", metricCurrentPath, m_Name);
    // Property setters get no serializer, so during a load the one in progress is used and the
    // error is counted. Outside a load the message goes to the log.
    if (!serializer) serializer = metricSerializer;
    if (serializer)
        serializer->ReportError(where, what);
    else
        log_metrics.write(Qe::WARNING, "%n: %n", where, what);
}

void cMetricEventListener::SetEvent(Qe::PureString className)
{
    // Whichever member is read first takes the listener's name from the serializer, so that later
    // error texts can include it.
    if (metricSerializer && m_Name.length() == 0) m_Name = metricSerializer->GetCurrentName();
    // Dropping the old subscription first means that a second "Event" moves the listener instead
    // of leaving it registered with two lists.
    if (m_EventList) m_EventList->UnregisterEventHandler(static_cast<void*>(this));
    m_EventList = nullptr;
    m_EventClass = nullptr;
    cClassRTIBase* record = cEventEmitter::FindRecord(className);
    if (!record) {
        Qe::String what;
        what.format("\"Event\" %n names no event class: the listener sends nothing", className);
        Refuse(nullptr, Qe::PureString(), what);
        m_Broken = true;
        return;
    }
    // ReadEntry looks up properties in this record, so it has to be initialised by then.
    if (!record->IsInitialized()) record->InitClass();
    m_EventClass = record;
    m_EventList = cEventEmitter::EventOf(record);
    m_EventList->Register<cMetricEventListener, &cMetricEventListener::OnEvent>(this);
}

void cMetricEventListener::SetEventName(Qe::PureString name)
{
    if (metricSerializer && m_Name.length() == 0) m_Name = metricSerializer->GetCurrentName();
    if (name.length() > MaxNameBytes) {
        Qe::String what;
        what.format("\"EventName\" is longer than %n bytes: cut", MaxNameBytes);
        Refuse(nullptr, Qe::PureString(), what);
    }
    // The cut works on UTF-8 text and leaves a shorter name as it is.
    m_EventName = Analytics::CutUtf8(name, MaxNameBytes);
}

void cMetricEventListener::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (m_Name.length() == 0 && serializer) m_Name = serializer->GetCurrentName();
    // Other nodes that arrive here are ignored without a report.
    if (node.name != Qe::PureString("ParamList")) return;
    const Qe::Config* list = node.value.getConfig();
    if (!list) {
        Refuse(serializer, Qe::PureString(), "\"ParamList\" is not a block");
        return;
    }
    // Without an event class there is nothing to resolve the properties against. m_Broken tells
    // the two causes apart: an "Event" that was refused, or one that has not been read yet.
    if (!m_EventClass) {
        Refuse(serializer, Qe::PureString(),
               m_Broken ? "\"ParamList\" of a listener without an event class: the listener sends nothing"
                        : "\"ParamList\" before \"Event\": the listener sends nothing");
        m_Broken = true;
        return;
    }
    // Children that are not blocks are skipped silently and take no place in the list.
    for (int i = 0; i < list->nodes.count; ++i)
        if (list->nodes[i].value.isBlock()) ReadEntry(list->nodes[i], serializer);
}

void cMetricEventListener::ReadEntry(const Qe::ConfigNode& child, cConfigSerializer* serializer)
{
    // The entry is added before it is checked. A refused one keeps its key and position with valid
    // still false, so it sends an empty value and the first entry stays the one "ConcatFirstParam"
    // uses.
    sEventParam& entry = m_Params.add();
    entry.key = Analytics::CutUtf8(child.name, AppleTallyEvent::MaxKeyBytes);
    const Qe::Config& block = *child.value.getConfig();
    const Qe::ConfigValue* property = metricChildValue(block, "Property", serializer);
    s64 type = -1, format = -1, low = 0, high = 0;
    if (!property || !property->isText()) {
        Refuse(serializer, child.name, "no \"Property\": the entry sends an empty value");
        return;
    }
    if (!metricReadInt(metricChildValue(block, "Type", serializer), 0, 6, type)) {
        Refuse(serializer, child.name, "no \"Type\" from 0 to 6: the entry sends an empty value");
        return;
    }
    if (!metricReadInt(metricChildValue(block, "Format", serializer), 0, 4, format)) {
        Refuse(serializer, child.name, "no \"Format\" from 0 to 4: the entry sends an empty value");
        return;
    }
    // The range checks above make both casts lossless.
    entry.type = static_cast<s8>(type);
    entry.format = static_cast<s8>(format);
    if (!metricFormatFitsType(entry.type, entry.format)) {
        Refuse(serializer, child.name, "a format its type cannot take: the entry sends an empty value");
        return;
    }
    if (format == Format_DoublingRange || format == Format_FixedRange) {
        // The limits of a signed 32-bit number, so the casts to s32 below keep the value.
        const s64 lowest = -0x7FFFFFFFll - 1, highest = 0x7FFFFFFFll;
        if (!metricReadInt(metricChildValue(block, "Low", serializer), lowest, highest, low) ||
            !metricReadInt(metricChildValue(block, "High", serializer), lowest, highest, high)) {
            Refuse(serializer, child.name, "a range without 32-bit \"Low\" and \"High\": the entry sends an empty value");
            return;
        }
        // The range search grows from "High": below 1 it never ends.
        if (high < 1) {
            Refuse(serializer, child.name, "a range whose \"High\" is below 1: the entry sends an empty value");
            return;
        }
        entry.low = static_cast<s32>(low);
        entry.high = static_cast<s32>(high);
    }
    // A name the class does not know gives null. The entry still becomes valid, and GetValueFrom
    // tests the pointer separately.
    entry.property = m_EventClass->GetProperty(property->getString());
    // Without such a property the entry sends an empty value, as the game
    // always did; a property of another kind would be read as the wrong
    // type, so it is refused.
    if (entry.property && !metricPropertyFitsType(entry.property, entry.type)) {
        entry.property = nullptr;
        Refuse(serializer, child.name, "the property is not of the entry's type: the entry sends an empty value");
        return;
    }
    entry.valid = true;
}

// Checks that need the complete listener: the flag and the entries can come in either order, so
// neither setter could make them.
void cMetricEventListener::PostSerialize()
{
    if (m_ConcatFirstParam && m_Params.count == 0) {
        Refuse(nullptr, Qe::PureString(), "\"ConcatFirstParam\" without entries: the listener sends nothing");
        m_Broken = true;
    }
    // The entry joined to the name is not sent as a parameter: with the flag set, 11 entries send
    // 10.
    const int sent = m_Params.count - (m_ConcatFirstParam ? 1 : 0);
    if (sent > AppleTallyEvent::MaxParams) {
        Qe::String what;
        what.format("%n parameters: an analytics event takes %n, the later ones are dropped", sent,
                    AppleTallyEvent::MaxParams);
        Refuse(nullptr, Qe::PureString(), what);
    }
}

void cMetricEventListener::OnEvent(cObjectPtr event)
{
    // This also protects the access to the first entry below: PostSerialize marks a listener as
    // broken when it has the flag but no entries.
    if (m_Broken) return;
    int first = 0;
    ValueText value;
    // Room past the 64 bytes, so the analytics event's cut sees the
    // character it must not split.
    Qe::EmbeddedString<2 * MaxNameBytes> name;
    if (m_ConcatFirstParam) {
        GetValueFrom(event, m_Params[0], value);
        // The configured name is itself the format string: "Level_%n" with a first value of 3
        // gives "Level_3".
        name.format(m_EventName, value.view());
        first = 1;
    } else {
        name = m_EventName;
    }
    AppleTallyEvent analytics(name.view(), false);
    for (int i = first; i < m_Params.count; ++i) {
        // One buffer serves all entries; GetValueFrom empties it first, so no value carries over
        // from the previous entry.
        GetValueFrom(event, m_Params[i], value);
        analytics.AddParam(m_Params[i].key, value.view());
    }
    analytics.Send();
}

// Reads one property from the event and writes it as text. The unchecked casts rely on ReadEntry,
// which marks an entry valid only if its property is null or fits its type; null is handled at the
// start.
void cMetricEventListener::GetValueFrom(cObjectPtr event, const sEventParam& entry, ValueText& out)
{
    out = Qe::PureString();
    if (!entry.valid || !entry.property || event.IsNull()) return;
    const cRTIProperty* property = entry.property;
    switch (entry.type) {
    case Type_Bool:
        out = metricTyped<bool>(property)->GetProperty(event) ? Qe::PureString("TRUE") : Qe::PureString("FALSE");
        break;
    case Type_Int: {
        s64 v = 0;
        if (const auto* signedProperty = metricTyped<int>(property))
            v = signedProperty->GetProperty(event);
        else
            v = metricTyped<unsigned int>(property)->GetProperty(event);
        FormatIntParam(entry.format, v, entry.low, entry.high, out);
        break;
    }
    case Type_Int64:
        FormatIntParam(entry.format, metricTyped<long long>(property)->GetProperty(event), entry.low, entry.high, out);
        break;
    case Type_Float: FormatFloatParam(entry.format, metricTyped<float>(property)->GetProperty(event), out); break;
    case Type_String: FormatStringParam(entry.format, metricTyped<Qe::PureString>(property)->GetProperty(event), out); break;
    case Type_Ucs2: {
        char utf8[MaxValueBytes];
        // The text becomes UTF-8 before formatting, so a string table lookup uses the UTF-8 form
        // as its key. The explicit length means the buffer needs no terminator.
        const Qe::PureUcs2 text = static_cast<const cUcs2GetterPropertyBase*>(property)->GetText(event);
        const int length = cTableNameUTF8::EncodeCut(text, utf8, MaxValueBytes);
        FormatStringParam(entry.format, Qe::PureString(utf8, length), out);
        break;
    }
    case Type_StringObject:
        if (const auto* reference = metricTyped<const Qe::String&>(property)) {
            FormatStringParam(entry.format, reference->GetProperty(event), out);
        } else {
            // The property returns a new string; the named copy keeps its characters alive while
            // they are formatted.
            const Qe::String copy = metricTyped<Qe::String>(property)->GetProperty(event);
            FormatStringParam(entry.format, copy, out);
        }
        break;
    default: break;
    }
}

// Writes an integer as it is or as the range it falls in. Values up to high, including those below
// low, give "low - high"; larger ones give a range derived from high alone, open at the bottom and
// closed at the top.
void cMetricEventListener::FormatIntParam(int format, s64 value, s64 low, s64 high, ValueText& out)
{
    if (format == Format_Plain) {
        out.format("%n", value);
        return;
    }
    // Repeats the check of ReadEntry for direct callers: high is a divisor below and the start of
    // the doubling, so it has to be positive.
    if ((format != Format_DoublingRange && format != Format_FixedRange) || high < 1) {
        out = Qe::PureString();
        return;
    }
    // Bounds past the 64-bit range (a value near its top) are kept exact in
    // 128 bits and printed unsigned.
    __int128 from = low, to = high;
    if (value > high) {
        // Doubles until the upper bound reaches the value. With high 10 and value 35, d goes from
        // 10 to 20 and stops because 40 is not below 35, giving "20 - 40". A value of exactly 40
        // gives the same range.
        if (format == Format_DoublingRange) {
            __int128 d = high;
            while (2 * d < value) d *= 2;
            from = d;
            to = 2 * d;
        } else {
            // Rounds up to the next multiple of high, then steps one back. With high 10 and value
            // 35, 44 / 10 is 4, so k is 3 and the range is "30 - 40"; a value of 30 gives k = 2
            // and "20 - 30". The cast comes before the addition so that a value near the 64-bit
            // limit does not overflow.
            const __int128 k = (static_cast<__int128>(value) + high - 1) / high - 1;
            from = k * high;
            to = (k + 1) * high;
        }
    }
    // The derived upper bound is below twice the largest signed 64-bit value plus two, so it fits
    // an unsigned 64-bit number.
    if (from >= 0) {
        const unsigned long long a = static_cast<unsigned long long>(from), b = static_cast<unsigned long long>(to);
        out.format("%n - %n", a, b);
    } else {
        // A negative start can only be the configured low, with high as the end, so both fit a
        // signed 64-bit number.
        const long long a = static_cast<long long>(from), b = static_cast<long long>(to);
        out.format("%n - %n", a, b);
    }
}

void cMetricEventListener::FormatFloatParam(int format, float value, ValueText& out)
{
    if (format == Format_Plain)
        out.format("%n", value);
    else
        out = Qe::PureString();
}

void cMetricEventListener::FormatStringParam(int format, Qe::PureString text, ValueText& out)
{
    // Both branches limit the result to MaxValueBytes: plain text is cut as UTF-8, while a key is
    // replaced by its string table text, which is cut during encoding.
    if (format == Format_Text) {
        out = Analytics::CutUtf8(text, MaxValueBytes);
    } else if (format == Format_StringTableKey) {
        char utf8[MaxValueBytes];
        const int length = cTableNameUTF8::EncodeCut(StringTable::sInstance.getData(text), utf8, MaxValueBytes);
        out = Qe::PureString(utf8, length);
    } else {
        out = Qe::PureString();
    }
}

// ---- MetricSystem -----------------------------------------------------------------

Qe::FormatParameter MetricSystem::noValue() { return Qe::FormatParameter(kMetricNoValue); }

Qe::PureString MetricSystem::CurrentPath() { return metricCurrentPath; }

void MetricSystem::Init() { InitFrom(ConfigPath); }

void MetricSystem::InitFrom(Qe::PureString path)
{
    // A second boot in one process builds the list again, never twice.
    Release();
    cGUIDefaultConfigLoader defaultLoader;
    cGUIDefaultConfigLoader* loader = gGUIConfigLoader ? gGUIConfigLoader : &defaultLoader;
    Qe::Config* config = nullptr;
    if (loader->TryLoadConfig(path, config, nullptr) != 0 || !config) {
        // A failed load may still have handed out a configuration, which has to go back to the
        // loader. The listener list stays empty.
        if (config) loader->ReleaseConfig(*config);
        return;
    }
    // The listeners' keys and their class relations come with the records'
    // initialisation (the boot makes it; a tool or a test may not have).
    cClassRTIRegistry& registry = cClassRTIRegistry::GetInstance();
    if (!registry.IsInitialized()) registry.Initialize();
    // Keeps the path's text in place for error messages until the end of this function.
    const Qe::String pathCopy(path);
    metricCurrentPath = pathCopy;
    cConfigSerializer serializer;
    // Has to be set before Create, which runs the setters that read the listener's name and report
    // errors through it.
    metricSerializer = &serializer;
    serializer.Create(*config);
    for (int i = 0; i < serializer.GetObjects().count; ++i) {
        cObjectPtr object = serializer.GetObjects()[i];
        cMetricEventListenerBase* listener = object.Get<cMetricEventListenerBase>();
        if (!listener) {
            Qe::String what;
            what.format("%n: %n is not a metric listener: not used", pathCopy, object.m_Class->GetClassName());
            serializer.ReportError("metrics", what);
            // Objects that are not listeners are deleted here because they never enter
            // m_Listeners, whose contents Release deletes.
            object.Delete();
            continue;
        }
        m_Listeners.add(listener);
        // Runs while metricSerializer is still set, so its errors are in the count taken after the
        // loop.
        listener->PostSerialize();
    }
    m_Errors = serializer.GetErrorCount();
    // The serializer is local to this function; clearing the pointer sends later refusals to the
    // log instead of to a destroyed object.
    metricSerializer = nullptr;
    metricCurrentPath = ConfigPath;
    loader->ReleaseConfig(*config);
}

void MetricSystem::Release()
{
    // Deletes the listeners, last added first. Each cMetricEventListener unsubscribes in its
    // destructor, so later events no longer reach it.
    for (int i = m_Listeners.count - 1; i >= 0; --i) delete m_Listeners[i];
    m_Listeners.removeAll();
    m_Errors = 0;
}

// Raises the event like any other, so what is sent depends on the listeners loaded for it;
// InitFrom has to run first for them to see it.
void MetricSystem::SessionStart() { cSessionBeginEvent().Trigger(); }

// Sends one analytics event with up to four parameters, independent of the loaded configuration.
void MetricSystem::AddMetricEvent(Qe::PureString name, Qe::PureString key1, const Qe::FormatParameter& value1,
                                  Qe::PureString key2, const Qe::FormatParameter& value2, Qe::PureString key3,
                                  const Qe::FormatParameter& value3, Qe::PureString key4,
                                  const Qe::FormatParameter& value4)
{
    AppleTallyEvent event(name, false);
    const Qe::PureString keys[] = {key1, key2, key3, key4};
    const Qe::FormatParameter* values[] = {&value1, &value2, &value3, &value4};
    // An empty key skips only its own pair: with key1 and key3 set and key2 empty, two parameters
    // are sent.
    for (int i = 0; i < 4; ++i)
        if (keys[i].length() > 0) event.AddParam(keys[i], *values[i]);
    event.Send();
}
