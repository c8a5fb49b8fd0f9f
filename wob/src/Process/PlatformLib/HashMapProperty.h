#pragma once
// A section property holding a map, keyed and valued by two other property
// kinds (for instance HashMapProperty<StringProperty, StringProperty>).
//
// In configuration text the map is an array named by the property: entries
// of basic kinds are plain pairs (name = "value"), others a structure "Item"
// with "Key" and "Value". Loading accepts both forms. In a data buffer it is
// a u32 entry count followed by each key and value in their own data form.
#include "Process/PlatformLib/HashMap.h"
#include "Process/PlatformLib/Section.h"
#include "qe/Fatal.h"

namespace PlatformLib {

template <class KeyProperty, class ValueProperty>
class HashMapProperty
    : public Property<HashMap<typename KeyProperty::ValueType, typename ValueProperty::ValueType>> {
public:
    using Key = typename KeyProperty::ValueType;
    using Value = typename ValueProperty::ValueType;
    using Map = HashMap<Key, Value>;

    explicit HashMapProperty(Qe::PureString name) : Property<Map>(name, Map(32)), m_Key("Key"), m_Value("Value") {}

    Qe::String ToString(const Map&) const override { return Qe::String("HashMap"); }
    bool ParseValue(Qe::PureString, Map&) const override {
        Qe::fatal("A map property cannot be parsed from one value");
        return false;
    }

    bool SaveToConfig(ConfigFile& file, Qe::PureString name, const Map& map) const override {
        if (!file.AddArray(name)) return false;
        const bool plain = m_Key.IsBasicProperty() && m_Value.IsBasicProperty();
        for (typename Map::Iterator it = map.GetIterator(); it.IsValid(); it.Next()) {
            if (plain) {
                file.AddValue(m_Key.ToString(it.Key()), m_Value.ToString(it.Value()));
            } else if (file.AddStruct("Item")) {
                m_Key.SaveToConfig(file, "Key", it.Key());
                m_Value.SaveToConfig(file, "Value", it.Value());
                file.EndStruct();
            }
        }
        file.EndArray();
        return true;
    }

    bool LoadFromConfig(ConfigPosition position, Map& map) const override {
        map.Init(32);
        for (ConfigPosition child = position.GetFirstChild(); child.IsValid(); child = child.GetNextSibling()) {
            Key key{};
            Value value{};
            if (child.GetType() == ConfigNode_Struct) {
                const ConfigPosition first = child.GetFirstChild();
                const ConfigPosition second = first.IsValid() ? first.GetNextSibling() : ConfigPosition();
                if (!first.IsValid() || !second.IsValid()) return false;
                if (!m_Key.LoadFromConfig(first, key) || !m_Value.LoadFromConfig(second, value)) return false;
            } else {
                if (!m_Key.ParseValue(child.GetName(), key) || !m_Value.LoadFromConfig(child, value)) return false;
            }
            map.InsertElement(key) = value;
        }
        return true;
    }

    int GetSize(const Map& map) const override {
        int size = 4;
        for (typename Map::Iterator it = map.GetIterator(); it.IsValid(); it.Next())
            size += m_Key.GetSize(it.Key()) + m_Value.GetSize(it.Value());
        return size;
    }
    void Write(RCOReference<WriteBuffer> buffer, const Map& map) const override {
        buffer->WriteUInt32(map.GetSize());
        for (typename Map::Iterator it = map.GetIterator(); it.IsValid(); it.Next()) {
            m_Key.Write(buffer, it.Key());
            m_Value.Write(buffer, it.Value());
        }
    }
    // The count is outside input: an entry takes at least two bytes, so a
    // count the bytes cannot hold reads as far as they go.
    void Read(ReadBuffer& buffer, Map& map) const override {
        map.Init(32);
        const u32 count = buffer.ReadUInt32();
        for (u32 i = 0; i < count && buffer.GetRemaining() >= 2; ++i) {
            Key key{};
            Value value{};
            m_Key.Read(buffer, key);
            m_Value.Read(buffer, value);
            map.InsertElement(key) = value;
        }
    }

private:
    KeyProperty m_Key;
    ValueProperty m_Value;
};

} // namespace PlatformLib
