#pragma once
// Run-time class records: each described class has a static record named
// s_ClassRTI that can create and destroy instances, knows its parents and
// the interfaces it offers, and lists its properties. Records register in
// one global registry while statics are built, so a configuration file can
// name a class and a script can reach its properties.
//
//   class cThing {
//   public:
//       static tClassRTI<cThing> s_ClassRTI;
//       virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
//       int m_Width = 0;
//   };
//   tClassRTI<cThing> cThing::s_ClassRTI("cThing", [](tChildRTIClass& rti) {
//       rti.AddParent<cBase>();
//       rti.AddProperty(new tSimpleRTIProperty<void*, int>("Width", RTI_OFFSET(cThing, m_Width)));
//   });
#include "GUI/RTISystem/ObjectPtr.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "Script/ScriptVM.h"
#include "qe/Array.h"
#include "qe/Config.h"
#include "qe/String.h"
#include "qe/Types.h"

#include <type_traits>

class cInterfaceDefinitionBase;

// Creating, destroying or configuring an abstract class: fatal.
[[noreturn]] void RTIAbstractUse();

class cClassRTIBase {
public:
    // Registers the record (the registry holds at most 512; one more is
    // fatal). `className` must outlive the record (a static text).
    explicit cClassRTIBase(const char* className);
    virtual ~cClassRTIBase();
    cClassRTIBase(const cClassRTIBase&) = delete;
    cClassRTIBase& operator=(const cClassRTIBase&) = delete;

    virtual void InitClass() = 0;
    virtual cObjectPtr CreateObject() = 0;
    // False for records that are never instantiated (bases, interfaces).
    virtual bool CanCreate() const { return true; }
    virtual void DestroyObject(cObjectPtr& object) = 0;
    virtual bool IsInstanceOf(const cClassRTIBase* record) const = 0;
    virtual void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, bool fromTemplate,
                               cConfigSerializer* serializer) = 0;
    virtual void SerializeFrom(cObjectPtr object, const Qe::ConfigValue& block, bool fromTemplate,
                               cConfigSerializer* serializer) = 0;
    // Keys no property claims ("Class", "Type", "Template" among them).
    virtual void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer);
    virtual void PostSerialize(cObjectPtr object, cConfigSerializer* serializer);
    // Asks the script VM for this record's script class.
    virtual void InitSquirrelClass();

    // With `replace`, a property of the same name is replaced in place (the
    // old one deleted); otherwise the property is appended. Takes ownership.
    void AddProperty(cRTIProperty* property, bool replace = false);
    int FindProperty(Qe::PureString name) const;
    cRTIProperty* GetProperty(Qe::PureString name) const;
    // Removes (and deletes) every listed definition that conflicts with the
    // new one, then appends it. Takes ownership.
    void AddInterface(cInterfaceDefinitionBase* definition, bool replace = false);
    cInterfaceDefinitionBase* FindInterfaceDefinition(const cClassRTIBase* interfaceClass) const;
    cObjectPtr GetInterface(cObjectPtr object, const cClassRTIBase* interfaceClass) const;
    // Deletes the properties and interface definitions.
    void Destroy();

    Qe::PureString GetClassName() const { return m_ClassName; }
    s16 GetRegistryIndex() const { return m_RegistryIndex; }
    bool IsInitialized() const { return m_Initialized; }
    const cSQRef& GetSQClass() const { return m_SQClass; }

    // The native handlers behind a script class; -1 is a script error.
    static SQInteger SQGetProperty(SQVM* vm);
    static SQInteger SQSetProperty(SQVM* vm);
    static SQInteger SQCallFunction(SQVM* vm);

    // Applies each key of a block to the object: a property of that name
    // reads it, other keys go to SerializeCustom. From a template, a key
    // 'child:Property' reaches the object built as 'child' under the object.
    static void SerializeBlock(cObjectPtr object, const Qe::ConfigValue& block, bool fromTemplate,
                               cConfigSerializer* serializer);

    Qe::PureString m_ClassName;
    Qe::DynamicArray<cRTIProperty*> m_Properties;
    Qe::DynamicArray<cInterfaceDefinitionBase*> m_Interfaces;
    bool m_Initialized = false;
    s16 m_RegistryIndex = -1;
    cSQRef m_SQClass;
};

// A record with parents. AddParent<P> lists P's record and runs P's class
// initialiser on this record, so a record lists its ancestors and their
// properties before its own.
class tChildRTIClass : public cClassRTIBase {
public:
    using Initializer = void (*)(tChildRTIClass& record);

    tChildRTIClass(const char* className, Initializer initializer)
        : cClassRTIBase(className), m_Initializer(initializer)
    {
    }

    bool IsInstanceOf(const cClassRTIBase* record) const override;

    template <class P>
    void AddParent()
    {
        m_Parents.add(&P::s_ClassRTI);
        P::s_ClassRTI.RunInitializer(*this);
    }
    // This class's initialiser applied to another record (a child's).
    void RunInitializer(tChildRTIClass& target) const
    {
        if (m_Initializer) m_Initializer(target);
    }

    Qe::DynamicArray<cClassRTIBase*> m_Parents;

protected:
    Initializer m_Initializer;
};

template <class T>
class tClassRTI : public tChildRTIClass {
public:
    using Creator = cObjectPtr (*)();
    using Destroyer = void (*)(cObjectPtr& object);

    tClassRTI(const char* className, Initializer initializer = nullptr, Creator creator = &DefaultCreate,
              Destroyer destroyer = &DefaultDestroy)
        : tChildRTIClass(className, initializer), m_Creator(creator), m_Destroyer(destroyer)
    {
    }

    void InitClass() override
    {
        if (m_Initialized) return;
        RunInitializer(*this);
        InitSquirrelClass();
        m_Initialized = true;
    }
    cObjectPtr CreateObject() override { return m_Creator ? m_Creator() : cObjectPtr(); }
    void DestroyObject(cObjectPtr& object) override
    {
        if (m_Destroyer) m_Destroyer(object);
        object = cObjectPtr();
    }
    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, bool fromTemplate,
                       cConfigSerializer* serializer) override;
    void SerializeFrom(cObjectPtr object, const Qe::ConfigValue& block, bool fromTemplate,
                       cConfigSerializer* serializer) override
    {
        SerializeBlock(object, block, fromTemplate, serializer);
    }

private:
    static cObjectPtr DefaultCreate()
    {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            return cObjectPtr(static_cast<void*>(new T()), &T::s_ClassRTI);
        else
            return cObjectPtr();
    }
    static void DefaultDestroy(cObjectPtr& object) { delete static_cast<T*>(object.m_Object); }

    Creator m_Creator;
    Destroyer m_Destroyer;
};

// A class that is never instantiated (a base or an interface).
template <class T>
class tAbstractClassRTI : public tChildRTIClass {
public:
    explicit tAbstractClassRTI(const char* className, Initializer initializer = nullptr)
        : tChildRTIClass(className, initializer)
    {
    }

    // The initialiser runs so the record knows its parents (an interface
    // class must answer IsInstanceOf for its bases); no script class.
    void InitClass() override
    {
        if (m_Initialized) return;
        RunInitializer(*this);
        m_Initialized = true;
    }
    bool CanCreate() const override { return false; }
    cObjectPtr CreateObject() override { RTIAbstractUse(); }
    void DestroyObject(cObjectPtr&) override { RTIAbstractUse(); }
    void SerializeFrom(cObjectPtr, const Qe::ConfigNode&, bool, cConfigSerializer*) override { RTIAbstractUse(); }
    void SerializeFrom(cObjectPtr, const Qe::ConfigValue&, bool, cConfigSerializer*) override { RTIAbstractUse(); }
    void SerializeCustom(cObjectPtr, const Qe::ConfigNode&, cConfigSerializer*) override { RTIAbstractUse(); }
    void PostSerialize(cObjectPtr, cConfigSerializer*) override { RTIAbstractUse(); }
};

// An interface a class offers: the interface's record and the cast from an
// implementing object to its interface view.
class cInterfaceDefinitionBase {
public:
    using CastFunction = cObjectPtr (*)(cObjectPtr object);

    cInterfaceDefinitionBase(cClassRTIBase* interfaceClass, CastFunction cast)
        : m_Interface(interfaceClass), m_Cast(cast)
    {
    }
    virtual ~cInterfaceDefinitionBase() = default;

    bool Implements(const cClassRTIBase* record) const { return m_Interface->IsInstanceOf(record); }
    bool Conflict(const cInterfaceDefinitionBase* other) const
    {
        return m_Interface->IsInstanceOf(other->m_Interface) || other->m_Interface->IsInstanceOf(m_Interface);
    }
    cObjectPtr Cast(cObjectPtr object) const { return object.IsNull() ? cObjectPtr() : m_Cast(object); }

    cClassRTIBase* m_Interface;
    CastFunction m_Cast;
};

// The definition for class C offering interface I (a base class of C with
// its own record).
template <class C, class I>
cInterfaceDefinitionBase* MakeRTIInterface()
{
    return new cInterfaceDefinitionBase(&I::s_ClassRTI, [](cObjectPtr object) {
        I* view = static_cast<C*>(object.m_Object);
        return cObjectPtr(static_cast<void*>(view), &I::s_ClassRTI);
    });
}

class cClassRTIRegistry {
public:
    static constexpr int MaxClasses = 512;

    static cClassRTIRegistry& GetInstance();

    // Initialises every record in registration order (records already
    // initialised are kept as they are).
    void Initialize();
    int FindClass(Qe::PureString name) const;
    cClassRTIBase* GetClass(Qe::PureString name) const;
    int GetCount() const { return m_Count; }
    cClassRTIBase* GetClassAt(int index) const { return index >= 0 && index < m_Count ? m_Classes[index] : nullptr; }
    bool IsInitialized() const { return m_Initialized; }

    // Called by the records themselves.
    s16 Register(cClassRTIBase* record);
    void Unregister(cClassRTIBase* record);

private:
    cClassRTIRegistry() = default;

    cClassRTIBase* m_Classes[MaxClasses] = {};
    s32 m_Count = 0;
    bool m_Initialized = false;
    bool m_Pending = true;
};

// ---- templates that need the records ----------------------------------------

template <class T>
void tClassRTI<T>::SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, bool fromTemplate,
                                 cConfigSerializer* serializer)
{
    SerializeBlock(object, node.value, fromTemplate, serializer);
}
