#pragma once
// A typed handle: an object and the class record that describes it. Two
// words, passed by value, owning nothing.
#include "qe/String.h"

class cClassRTIBase;
class cConfigSerializer;
class cRTIProperty;

namespace Qe {
class ConfigValue;
struct ConfigNode;
} // namespace Qe

struct cObjectPtr {
    cObjectPtr() = default;
    cObjectPtr(void* object, cClassRTIBase* record) : m_Object(object), m_Class(record) {}

    bool IsNull() const { return m_Object == nullptr; }
    void* GetObject() const { return m_Object; }
    cClassRTIBase* GetClass() const { return m_Class; }
    bool operator==(const cObjectPtr& other) const { return m_Object == other.m_Object && m_Class == other.m_Class; }

    // Forwarded to the class record with this object.
    void SerializeFrom(const Qe::ConfigNode& node, bool fromTemplate, cConfigSerializer* serializer) const;
    void SerializeFrom(const Qe::ConfigValue& block, bool fromTemplate, cConfigSerializer* serializer) const;
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) const;

    cRTIProperty* GetProperty(Qe::PureString name) const;
    bool IsInstanceOf(const cClassRTIBase* record) const;
    // The object seen as that interface class, or a null handle.
    cObjectPtr GetInterface(const cClassRTIBase* interfaceClass) const;
    // Destroys the object through its record; nothing for a null handle.
    void Delete();

    // The object as a T when its class is T or derives from it (T's record
    // is T::s_ClassRTI), or when it offers T as an interface; else null.
    template <class T>
    T* Get() const
    {
        if (!m_Object || !m_Class) return nullptr;
        if (IsInstanceOf(&T::s_ClassRTI)) return static_cast<T*>(m_Object);
        return static_cast<T*>(GetInterface(&T::s_ClassRTI).m_Object);
    }

    void* m_Object = nullptr;
    cClassRTIBase* m_Class = nullptr;
};
