#pragma once
// Settings objects of the platform library. A section type registers a
// description of its members (properties); a Serializer holds named sections
// and fills them from a configuration file with one structure per section:
//
//   clock:GameServerTime = {
//   	server = "time.example"
//   	enabled = "true"
//   }
#include "CTessel/Common/Memory/Shutdownable.h"
#include "Process/PlatformLib/ConfigFile.h"
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/HashMap.h"
#include "Process/PlatformLib/Lock.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace PlatformLib {

class Section;
class PropertyBase;
struct SectionDesc;

// Stores a value into a section; `value` points at a value of the
// property's type.
struct PropertySetter {
    using Function = void (*)(Section* section, const void* value);
    Function function = nullptr;
    void _Call(Section* section, const void* value) const {
        if (function) function(section, value);
    }
};

// The address of the value inside a section.
struct PropertyGetter {
    using Function = void* (*)(const Section* section);
    Function function = nullptr;
    void* _Call(const Section* section) const { return function ? function(section) : nullptr; }
};

// Getter and setter of a data member, for SectionDesc::AddProperty.
template <class S, auto Member>
void* GetSectionMember(const Section* section) {
    return &(const_cast<S*>(static_cast<const S*>(section))->*Member);
}
template <class S, auto Member>
void SetSectionMember(Section* section, const void* value) {
    using T = std::remove_reference_t<decltype(static_cast<S*>(section)->*Member)>;
    static_cast<S*>(section)->*Member = *static_cast<const T*>(value);
}

class PropertyBase {
public:
    PropertyBase(Qe::PureString name) : name(name) {}
    virtual ~PropertyBase() = default;
    PropertyBase(const PropertyBase&) = delete;
    PropertyBase& operator=(const PropertyBase&) = delete;

    virtual bool IsSerializable(int version) const { return version >= minVersion && version <= maxVersion; }
    virtual const void* GetDefaultValue() const = 0;
    virtual void ResetToDefault(Section* section) = 0;
    virtual bool IsValid(const void* value) const = 0;
    virtual bool IsBasicProperty() const { return false; }
    virtual Qe::String ToString(const void* value) const = 0;
    virtual bool SaveToConfig(ConfigFile& file, Qe::PureString name, const void* value) const = 0;
    virtual bool LoadFromConfig(ConfigPosition position, void* value) const = 0;
    virtual int GetSize(const void* value) const = 0;
    virtual void Write(RCOReference<WriteBuffer> buffer, const void* value) const = 0;
    virtual void Read(ReadBuffer& buffer, void* value) const = 0;

    u16 minVersion = 0;
    u16 maxVersion = 0xFFFF;
    s32 id = -1;
    Qe::String name;
    PropertySetter setter;
    PropertyGetter getter;
    Qe::String comment;
};

template <class T>
class Property : public PropertyBase {
public:
    using ValueType = T;

    Property(Qe::PureString name, const T& defaultValue) : PropertyBase(name), m_Default(defaultValue) {}

    const void* GetDefaultValue() const override { return &m_Default; }
    void ResetToDefault(Section* section) override {
        if (setter.function)
            setter._Call(section, &m_Default);
        else if (void* value = getter._Call(section))
            *static_cast<T*>(value) = m_Default;
    }
    bool IsValid(const void* value) const override { return IsValid(*static_cast<const T*>(value)); }
    Qe::String ToString(const void* value) const override { return ToString(*static_cast<const T*>(value)); }
    bool SaveToConfig(ConfigFile& file, Qe::PureString name, const void* value) const override {
        return SaveToConfig(file, name, *static_cast<const T*>(value));
    }
    bool LoadFromConfig(ConfigPosition position, void* value) const override {
        return LoadFromConfig(position, *static_cast<T*>(value));
    }
    int GetSize(const void* value) const override { return GetSize(*static_cast<const T*>(value)); }
    void Write(RCOReference<WriteBuffer> buffer, const void* value) const override {
        Write(buffer, *static_cast<const T*>(value));
    }
    void Read(ReadBuffer& buffer, void* value) const override { Read(buffer, *static_cast<T*>(value)); }

    virtual bool IsValid(const T&) const { return true; }
    virtual Qe::String ToString(const T& value) const = 0;
    virtual bool ParseValue(Qe::PureString text, T& value) const = 0;
    virtual bool SaveToConfig(ConfigFile& file, Qe::PureString name, const T& value) const {
        return file.AddValue(name, ToString(value));
    }
    virtual bool LoadFromConfig(ConfigPosition position, T& value) const { return ParseValue(position.GetValue(), value); }
    // The raw bytes of T by default.
    virtual int GetSize(const T&) const { return static_cast<int>(sizeof(T)); }
    virtual void Write(RCOReference<WriteBuffer> buffer, const T& value) const {
        buffer->Write(static_cast<int>(sizeof(T)), reinterpret_cast<const char*>(&value));
    }
    virtual void Read(ReadBuffer& buffer, T& value) const {
        buffer.Read(static_cast<int>(sizeof(T)), reinterpret_cast<char*>(&value));
    }

    const T& GetDefault() const { return m_Default; }

protected:
    T m_Default;
};

template <class T>
class BasicProperty : public Property<T> {
public:
    using Property<T>::Property;
    bool IsBasicProperty() const override { return true; }
};

class BoolProperty : public BasicProperty<bool> {
public:
    BoolProperty(Qe::PureString name, bool defaultValue = false) : BasicProperty<bool>(name, defaultValue) {}
    Qe::String ToString(const bool& value) const override;
    // True exactly for "true" in any letter case; always succeeds.
    bool ParseValue(Qe::PureString text, bool& value) const override;
    int GetSize(const bool&) const override { return 1; }
    void Write(RCOReference<WriteBuffer> buffer, const bool& value) const override;
    void Read(ReadBuffer& buffer, bool& value) const override;
};

class StringProperty : public BasicProperty<Qe::String> {
public:
    StringProperty(Qe::PureString name, Qe::PureString defaultValue = Qe::PureString())
        : BasicProperty<Qe::String>(name, Qe::String(defaultValue)) {}
    bool IsValid(const Qe::String& value) const override { return value.data() != nullptr; }
    Qe::String ToString(const Qe::String& value) const override { return value; }
    bool ParseValue(Qe::PureString text, Qe::String& value) const override;
    int GetSize(const Qe::String& value) const override { return value.length() + 1; }
    // The bytes and a 0 byte.
    void Write(RCOReference<WriteBuffer> buffer, const Qe::String& value) const override;
    void Read(ReadBuffer& buffer, Qe::String& value) const override;
};

// The description of one section type: a static object of that type.
struct SectionDesc {
    using CreateFunction = RCOReference<Section> (*)(SectionDesc* desc, Qe::PureString name);

    bool* initialized = nullptr;
    Qe::String typeName;
    s32 reserved0 = 0;
    s32 reserved1 = 1;
    CreateFunction create = nullptr;
    Qe::DynamicArray<PropertyBase*> properties; // owned by the description
    Qe::DynamicArray<SectionDesc*> chain;       // from the base type to this one

    SectionDesc() = default;
    SectionDesc(const SectionDesc&) = delete;
    SectionDesc& operator=(const SectionDesc&) = delete;
    ~SectionDesc();

    // Copies a base description (the base's properties stay owned by it).
    void CopyFrom(const SectionDesc& base);
    // Adds a property of the data member `Member` of S; the property's id is
    // its index.
    template <class S, auto Member, class P>
    P* AddProperty(P* property) {
        property->id = properties.count;
        property->getter.function = &GetSectionMember<S, Member>;
        property->setter.function = &SetSectionMember<S, Member>;
        properties.add(property);
        m_Owned.add(property);
        return property;
    }

private:
    Qe::DynamicArray<PropertyBase*> m_Owned;
};

// Type name to description. Emptied by Shutdown at exit.
class SectionRegistry : public ::Shutdownable {
public:
    SectionRegistry() : m_Map(32) {}
    void Shutdown() override;
    SectionDesc* Get(Qe::PureString typeName);
    void Add(SectionDesc* desc);

private:
    HashMap<Qe::String, SectionDesc*> m_Map;
};

// The registrations of the section types, queued by static initialisers and
// run once when the registry is first needed.
class SectionTypeInitializer {
public:
    using Function = void (*)();
    static constexpr int kCapacity = 64;

    // False (logged) when the queue is full.
    bool Add(Function function);
    void RunOnce();

private:
    Function m_Functions[kCapacity] = {};
    int m_Count = 0;
    bool m_Ran = false;
};

class Section : public ReferenceCountedObject {
public:
    Section(SectionDesc* desc, Qe::PureString name) : m_Name(name), m_Desc(desc) {}
    ~Section() override = default;

    virtual void Upgrade(int) {}

    static SectionDesc& GetDescStatic();
    static bool RegisterSection(SectionDesc* desc);
    static SectionRegistry& GetRegistry();
    static PLock& GetLock();
    // Queues a section type's registration for the registry's first use.
    static bool QueueRegistration(SectionTypeInitializer::Function function);

    // A new section of a registered type, or null.
    static RCOReference<Section> Create(Qe::PureString typeName, Qe::PureString name);
    // Splits "first:second" at the first colon; without one, second is empty.
    static void ParseName(Qe::PureString text, Qe::String& first, Qe::String& second);

    int FindProperty(Qe::PureString name, bool = false) const;
    void Reset();
    // Takes the node's section name; a different type part fails. Children
    // that name no property are skipped; a property that fails to parse
    // stops the load (false).
    bool LoadFromConfig(ConfigPosition position);

    const Qe::String& GetName() const { return m_Name; }
    SectionDesc* GetDesc() const { return m_Desc; }

protected:
    Qe::String m_Name;
    SectionDesc* m_Desc;
};

class Serializer {
public:
    int FindSection(Qe::PureString name) const;
    RCOReference<Section> GetSection(Qe::PureString name) const;
    // Adds a section made by the caller, so it can keep a typed reference.
    void AddSection(RCOReference<Section> section) { m_Sections.add(section); }
    int GetSectionCount() const { return m_Sections.count; }

    // Every child of `position` names a section "name:type": the section of
    // that name is loaded, or created when the type is registered.
    bool LoadFromConfig(ConfigPosition position);
    bool LoadFromConfigMemory(ReadBuffer& text);
    bool LoadFromConfigFile(Qe::PureString path);

private:
    Qe::DynamicArray<RCOReference<Section>> m_Sections;
};

} // namespace PlatformLib
