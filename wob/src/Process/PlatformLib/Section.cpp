/*
 * Turns configuration text into typed members of named settings objects. Registration functions
 * wait in a queue until the registry is first asked for; each then files a description, under its
 * type name, that knows how to create a section and reach its members. Loading walks the children
 * of a configuration node, finds or creates the section each one names, and writes each recognised
 * value straight into the object through its property's getter. One lock guards both the queue and
 * the registration of types.
 */
#include "Process/PlatformLib/Section.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/Singleton.h"

namespace PlatformLib {

// ------------------------------------------------------------- properties

Qe::String BoolProperty::ToString(const bool& value) const { return Qe::String(value ? "true" : "false"); }

// "TRUE" gives true; "1" and "yes" give false and still count as parsed, so they don't stop a
// section's load.
bool BoolProperty::ParseValue(Qe::PureString text, bool& value) const {
    value = text.length() == 4 && text.compareIgnoreCase("true") == 0;
    return true;
}

void BoolProperty::Write(RCOReference<WriteBuffer> buffer, const bool& value) const { buffer->WriteUInt8(value ? 1 : 0); }

void BoolProperty::Read(ReadBuffer& buffer, bool& value) const { value = buffer.ReadUInt8() != 0; }

bool StringProperty::ParseValue(Qe::PureString text, Qe::String& value) const {
    value = Qe::String(text);
    return true;
}

void StringProperty::Write(RCOReference<WriteBuffer> buffer, const Qe::String& value) const {
    buffer->WriteText(value);
    // GetSize counts this byte too: "abc" takes 4.
    buffer->WriteUInt8(0);
}

void StringProperty::Read(ReadBuffer& buffer, Qe::String& value) const { value = buffer.ReadQeString(); }

// ------------------------------------------------------------ SectionDesc

SectionDesc::~SectionDesc() {
    // Deletes only what AddProperty created here. The properties list can also hold pointers
    // copied from a base description, which would otherwise be freed twice.
    for (int i = 0; i < m_Owned.count; ++i) delete m_Owned.items[i];
}

// Call it before adding properties, since it replaces the list: after a base with 3 properties,
// the next one added gets id 3. The type name and create function are the base's until the caller
// sets its own. The base must outlive this description, because the property pointers are shared.
void SectionDesc::CopyFrom(const SectionDesc& base) {
    typeName = base.typeName;
    reserved0 = base.reserved0;
    reserved1 = base.reserved1;
    create = base.create;
    properties = base.properties;
    chain = base.chain;
}

// -------------------------------------------------------- SectionRegistry

void SectionRegistry::Shutdown() { m_Map.Destroy(); }

SectionDesc* SectionRegistry::Get(Qe::PureString typeName) {
    SectionDesc** found = m_Map.Find(Qe::String(typeName));
    return found ? *found : nullptr;
}

void SectionRegistry::Add(SectionDesc* desc) {
    if (m_Map.GetBucketCount() == 0) m_Map.Init(32); // used again after a shutdown
    m_Map.InsertElement(desc->typeName) = desc;
}

// -------------------------------------------------- SectionTypeInitializer

bool SectionTypeInitializer::Add(Function function) {
    if (m_Count >= kCapacity) {
        LogMessage(eLogLevel::Error, "Too many section types; registration dropped");
        return false;
    }
    m_Functions[m_Count++] = function;
    if (m_Ran) function(); // queued after the first run: register at once
    return true;
}

void SectionTypeInitializer::RunOnce() {
    if (m_Ran) return;
    // Set before the loop because the registrations come back here through RegisterSection and
    // GetRegistry; the nested call must return at once rather than start the queue again.
    m_Ran = true;
    for (int i = 0; i < m_Count; ++i) m_Functions[i]();
}

// ---------------------------------------------------------------- Section

SectionDesc& Section::GetDescStatic() {
    static SectionDesc empty;
    return empty;
}

// A function-local static is built on first use, so static initialisers in other files can queue
// registrations whatever the initialisation order.
PLock& Section::GetLock() {
    static PLock lock;
    return lock;
}

SectionRegistry& Section::GetRegistry() {
    PLockScope hold(GetLock());
    static SectionRegistry* registry = new SectionRegistry();
    // Runs with the lock held, and registrations take the same lock again on this thread, so it
    // must allow re-entry. The registry pointer is already set by then, so nested calls can use
    // it.
    Singleton<SectionTypeInitializer>::Get()->RunOnce();
    return *registry;
}

bool Section::QueueRegistration(SectionTypeInitializer::Function function) {
    PLockScope hold(GetLock());
    return Singleton<SectionTypeInitializer>::Get()->Add(function);
}

bool Section::RegisterSection(SectionDesc* desc) {
    PLockScope hold(GetLock());
    SectionRegistry& registry = GetRegistry();
    if (desc->initialized) *desc->initialized = true;
    // Appended after the entries copied from the base, which keeps the order base first.
    // Registering a description twice would list it twice.
    desc->chain.add(desc);
    registry.Add(desc);
    return true;
}

RCOReference<Section> Section::Create(Qe::PureString typeName, Qe::PureString name) {
    SectionDesc* desc = GetRegistry().Get(typeName);
    if (!desc || !desc->create) return RCOReference<Section>();
    return desc->create(desc, name);
}

void Section::ParseName(Qe::PureString text, Qe::String& first, Qe::String& second) {
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == ':') {
            // "clock:GameServerTime" splits at i = 5 into "clock" and the 20 - 5 - 1 = 14
            // characters after the colon. Later colons stay in the second part: "a:b:c" gives "a"
            // and "b:c".
            first = Qe::String(text.data(), i);
            second = Qe::String(text.data() + i + 1, text.length() - i - 1);
            return;
        }
    first = Qe::String(text);
    second = Qe::String("", 0);
}

int Section::FindProperty(Qe::PureString name, bool) const {
    if (!m_Desc) return -1;
    for (int i = 0; i < m_Desc->properties.count; ++i)
        if (m_Desc->properties.items[i]->name == name) return i;
    return -1;
}

void Section::Reset() {
    if (!m_Desc) return;
    for (int i = 0; i < m_Desc->properties.count; ++i) m_Desc->properties.items[i]->ResetToDefault(this);
}

bool Section::LoadFromConfig(ConfigPosition position) {
    if (!m_Desc) return false;
    if (position.index != 0) {
        Qe::String type;
        ParseName(position.GetName(), m_Name, type);
        if (!(type == m_Desc->typeName)) return false;
    }
    for (ConfigPosition child = position.GetFirstChild(); child.IsValid(); child = child.GetNextSibling()) {
        const int index = FindProperty(child.GetName());
        if (index < 0) continue;
        PropertyBase* property = m_Desc->properties.items[index];
        // A property's id equals its index, so this is the property just found. The value is
        // parsed in place, without the setter; members the file doesn't mention keep their current
        // values.
        void* value = m_Desc->properties.items[property->id]->getter._Call(this);
        if (!value || !property->LoadFromConfig(child, value)) return false;
    }
    return true;
}

// ------------------------------------------------------------- Serializer

int Serializer::FindSection(Qe::PureString name) const {
    for (int i = 0; i < m_Sections.count; ++i)
        if (m_Sections.items[i]->GetName() == name) return i;
    return -1;
}

RCOReference<Section> Serializer::GetSection(Qe::PureString name) const {
    const int i = FindSection(name);
    return i >= 0 ? m_Sections.items[i] : RCOReference<Section>();
}

bool Serializer::LoadFromConfig(ConfigPosition position) {
    for (ConfigPosition child = position.GetFirstChild(); child.IsValid(); child = child.GetNextSibling()) {
        Qe::String name, type;
        Section::ParseName(child.GetName(), name, type);
        // A section added beforehand is filled in place, so references held by the caller see the
        // loaded values.
        RCOReference<Section> section = GetSection(name);
        if (!section) {
            section = Section::Create(type, name);
            if (section) m_Sections.add(section);
        }
        if (!section || !(section->GetDesc()->typeName == type)) continue;
        // The result is ignored, so a section that fails partway doesn't keep the following ones
        // from loading.
        section->LoadFromConfig(child);
    }
    return true;
}

bool Serializer::LoadFromConfigMemory(ReadBuffer& text) {
    ConfigFile file;
    file.Parse(text, false);
    return LoadFromConfig(file.GetRoot());
}

// False means the file itself couldn't be loaded; skipped or partly loaded sections still give
// true.
bool Serializer::LoadFromConfigFile(Qe::PureString path) {
    ConfigFile file;
    if (!file.LoadFromFile(path, false)) return false;
    LoadFromConfig(file.GetRoot());
    return true;
}

} // namespace PlatformLib
