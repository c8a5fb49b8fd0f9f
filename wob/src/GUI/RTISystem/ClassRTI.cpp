// Class records, the registry, typed handles and the native handlers behind
// script classes.
#include "GUI/RTISystem/ClassRTI.h"

#include "GUI/RTISystem/ConfigSerializer.h"
#include "Script/sqcompat.h"
#include "qe/Fatal.h"
#include "qe/Print.h"

// Implements what class records share: property and interface lookup, the application of
// configuration blocks to objects, the script handlers and the registry that holds the records. A
// record enters the registry in its constructor, but its properties and parents are filled in
// later, when Initialize runs each record's InitClass. From then on configuration keys and script
// accesses end in the same property list: SerializeBlock looks a key up by name, and the script
// handlers find the record through the instance's type tag. cObjectPtr pairs an object with its
// record and forwards calls to that record.
void RTIAbstractUse()
{
    Qe::fatal("an abstract class cannot be created, destroyed or configured");
}

// ---- cObjectPtr ----------------------------------------------------------------

void cObjectPtr::SerializeFrom(const Qe::ConfigNode& node, bool fromTemplate, cConfigSerializer* serializer) const
{
    // The handle must carry a record here; unlike GetProperty or IsInstanceOf below, there is no
    // fallback for an empty one.
    m_Class->SerializeFrom(*this, node, fromTemplate, serializer);
}

void cObjectPtr::SerializeFrom(const Qe::ConfigValue& block, bool fromTemplate, cConfigSerializer* serializer) const
{
    m_Class->SerializeFrom(*this, block, fromTemplate, serializer);
}

void cObjectPtr::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) const
{
    m_Class->SerializeCustom(*this, node, serializer);
}

cRTIProperty* cObjectPtr::GetProperty(Qe::PureString name) const
{
    return m_Class ? m_Class->GetProperty(name) : nullptr;
}

bool cObjectPtr::IsInstanceOf(const cClassRTIBase* record) const
{
    return m_Class && m_Class->IsInstanceOf(record);
}

cObjectPtr cObjectPtr::GetInterface(const cClassRTIBase* interfaceClass) const
{
    return m_Class ? m_Class->GetInterface(*this, interfaceClass) : cObjectPtr();
}

void cObjectPtr::Delete()
{
    // Other copies of the handle are not cleared and still hold the old address; this one ends up
    // empty, so a second Delete on it does nothing.
    if (m_Object && m_Class) m_Class->DestroyObject(*this);
    *this = cObjectPtr();
}

// ---- cClassRTIBase ---------------------------------------------------------------

cClassRTIBase::cClassRTIBase(const char* className) : m_ClassName(className)
{
    // Only the pointer is stored at this point: the derived part of the record is not built yet,
    // so InitClass has to wait for Initialize.
    m_RegistryIndex = cClassRTIRegistry::GetInstance().Register(this);
}

cClassRTIBase::~cClassRTIBase()
{
    Destroy();
    cClassRTIRegistry::GetInstance().Unregister(this);
}

void cClassRTIBase::SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    // No property claims the key and the class reads no others.
    if (serializer) serializer->UnknownKey(object, node);
}

void cClassRTIBase::PostSerialize(cObjectPtr, cConfigSerializer*) {}

void cClassRTIBase::InitSquirrelClass()
{
    m_SQClass = gSQVM.CreateClass(this, &SQGetProperty, &SQSetProperty, &SQCallFunction);
}

void cClassRTIBase::AddProperty(cRTIProperty* property, bool replace)
{
    // Replacing in place keeps the property's index, which script function closures use to find
    // it. Without `replace`, a property with an inherited name lands behind the inherited one, and
    // FindProperty keeps returning the earlier entry.
    if (replace) {
        const int at = FindProperty(property->m_Name);
        if (at >= 0) {
            delete m_Properties[at];
            m_Properties[at] = property;
            return;
        }
    }
    m_Properties.add(property);
}

int cClassRTIBase::FindProperty(Qe::PureString name) const
{
    for (int i = 0; i < m_Properties.count; ++i)
        if (m_Properties[i]->m_Name == name) return i;
    return -1;
}

cRTIProperty* cClassRTIBase::GetProperty(Qe::PureString name) const
{
    const int at = FindProperty(name);
    return at >= 0 ? m_Properties[at] : nullptr;
}

void cClassRTIBase::AddInterface(cInterfaceDefinitionBase* definition, bool)
{
    // Walks backwards because removeAt shifts the later entries down; going forwards would skip
    // the one after each removal.
    for (int i = m_Interfaces.count - 1; i >= 0; --i) {
        if (m_Interfaces[i]->Conflict(definition)) {
            delete m_Interfaces[i];
            m_Interfaces.removeAt(i);
        }
    }
    m_Interfaces.add(definition);
}

cInterfaceDefinitionBase* cClassRTIBase::FindInterfaceDefinition(const cClassRTIBase* interfaceClass) const
{
    // A definition also answers for the bases of its interface: if B derives from A and the class
    // offers B, a request for A finds B's definition, and Cast then yields the view of B.
    for (int i = 0; i < m_Interfaces.count; ++i)
        if (m_Interfaces[i]->Implements(interfaceClass)) return m_Interfaces[i];
    return nullptr;
}

cObjectPtr cClassRTIBase::GetInterface(cObjectPtr object, const cClassRTIBase* interfaceClass) const
{
    const cInterfaceDefinitionBase* definition = FindInterfaceDefinition(interfaceClass);
    return definition ? definition->Cast(object) : cObjectPtr();
}

void cClassRTIBase::Destroy()
{
    // The arrays hold raw pointers, so the entries are deleted one by one before the arrays are
    // dropped.
    for (int i = 0; i < m_Properties.count; ++i)
        delete m_Properties[i];
    for (int i = 0; i < m_Interfaces.count; ++i)
        delete m_Interfaces[i];
    m_Properties.destroy();
    m_Interfaces.destroy();
}

void cClassRTIBase::SerializeBlock(cObjectPtr object, const Qe::ConfigValue& block, bool fromTemplate,
                                   cConfigSerializer* serializer)
{
    const Qe::Config* config = block.getConfig();
    // A value that is not a block has no keys, so the object is left as it is.
    if (!config) return;
    for (int i = 0; i < config->nodes.count; ++i) {
        const Qe::ConfigNode& node = config->nodes[i];
        cObjectPtr target = object;
        Qe::PureString name = node.name;
        // The last colon splits the key. With the current path 'root', the key 'a:b:Width' looks
        // up the object 'root:a:b' and sets its 'Width'. This relies on the template having been
        // applied first, so that its children are already registered. If no such child exists, the
        // whole key, colon included, is tried on the object itself.
        if (fromTemplate && serializer) {
            int colon = -1;
            for (int c = 0; c < name.length(); ++c)
                if (name[c] == ':') colon = c;
            if (colon >= 0) {
                Qe::String path;
                path.format("%n:%n", serializer->GetCurrentPath(), name.sub(0, colon));
                const cObjectPtr child = serializer->GetObject(path);
                if (!child.IsNull()) {
                    target = child;
                    name = name.sub(colon + 1, name.length() - colon - 1);
                }
            }
        }
        if (target.IsNull() || !target.m_Class) continue;
        // The lookup uses the target's own record, which for a child key differs from the record
        // of the object being read.
        if (cRTIProperty* property = target.m_Class->GetProperty(name))
            property->SerializeFrom(target, node, serializer);
        else
            target.m_Class->SerializeCustom(target, node, serializer);
    }
}

// Script access: slot 1 is the instance, slot 2 the key (and slot 3 the
// value for a write); a function closure pushes its property index on top.
namespace {

cClassRTIBase* InstanceRecord(SQVM* vm, void*& object)
{
    // `object` is written only after both the user pointer and the type tag are found, so a null
    // result leaves the caller's variable unchanged.
    if (sq_gettype(vm, 1) != OT_INSTANCE) return nullptr;
    SQUserPointer up = nullptr;
    SQUserPointer tag = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, 1, &up, nullptr)) || !up) return nullptr;
    if (SQ_FAILED(sq_gettypetag(vm, 1, &tag)) || !tag) return nullptr;
    object = up;
    return static_cast<cClassRTIBase*>(tag);
}

cRTIProperty* NamedProperty(SQVM* vm, cClassRTIBase* record)
{
    const SQChar* name = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 2, &name)) || !name) return nullptr;
    cRTIProperty* property = record->GetProperty(name);
    // Functions are refused here because they are not values to read or assign; they are reached
    // through SQCallFunction.
    return property && !property->IsFunction() ? property : nullptr;
}

} // namespace

SQInteger cClassRTIBase::SQGetProperty(SQVM* vm)
{
    void* object = nullptr;
    cClassRTIBase* record = InstanceRecord(vm, object);
    if (!record) return -1;
    cRTIProperty* property = NamedProperty(vm, record);
    if (!property) return -1;
    return property->PushToSQStack(vm, cObjectPtr(object, record));
}

SQInteger cClassRTIBase::SQSetProperty(SQVM* vm)
{
    void* object = nullptr;
    cClassRTIBase* record = InstanceRecord(vm, object);
    if (!record) return -1;
    cRTIProperty* property = NamedProperty(vm, record);
    if (!property) return -1;
    return property->PopFromSQStack(vm, cObjectPtr(object, record));
}

SQInteger cClassRTIBase::SQCallFunction(SQVM* vm)
{
    void* object = nullptr;
    cClassRTIBase* record = InstanceRecord(vm, object);
    if (!record) return -1;
    // Squirrel pushes a native closure's free variables on top of the arguments, so the property
    // index is at -1. It is checked for range and for being a function before the cast, then
    // popped so that CallFromSQStack finds just the instance and the arguments.
    SQInteger index = -1;
    if (SQ_FAILED(sq_getinteger(vm, -1, &index))) return -1;
    if (index < 0 || index >= record->m_Properties.count) return -1;
    cRTIProperty* property = record->m_Properties[static_cast<int>(index)];
    if (!property->IsFunction()) return -1;
    sq_poptop(vm);
    return static_cast<cRTIFunctionProperty*>(property)->CallFromSQStack(vm, cObjectPtr(object, record));
}

// ---- tChildRTIClass ----------------------------------------------------------------

bool tChildRTIClass::IsInstanceOf(const cClassRTIBase* record) const
{
    // A record counts as an instance of itself. Parents are listed by the initialiser, so before
    // InitClass has run nothing but the record itself matches.
    if (record == this) return true;
    for (int i = 0; i < m_Parents.count; ++i)
        if (m_Parents[i]->IsInstanceOf(record)) return true;
    return false;
}

// ---- cClassRTIRegistry ---------------------------------------------------------------

cClassRTIRegistry& cClassRTIRegistry::GetInstance()
{
    // Built on the first call, because records in other source files register during static
    // construction in no fixed order. It is complete before any record's constructor ends, so it
    // also outlives the records that unregister in their destructors.
    static cClassRTIRegistry registry;
    return registry;
}

s16 cClassRTIRegistry::Register(cClassRTIBase* record)
{
    if (m_Count >= MaxClasses) Qe::fatal("class registry is full (512 records)");
    m_Classes[m_Count] = record;
    return static_cast<s16>(m_Count++);
}

void cClassRTIRegistry::Unregister(cClassRTIBase* record)
{
    const int at = record->GetRegistryIndex();
    if (at < 0 || at >= m_Count || m_Classes[at] != record) return;
    // The slot is emptied, not closed up, so the other records keep their indexes. The count
    // shrinks over trailing gaps only: with five records, removing index 3 leaves the count at 5,
    // and removing index 4 next brings it to 3.
    m_Classes[at] = nullptr;
    while (m_Count > 0 && !m_Classes[m_Count - 1])
        --m_Count;
}

void cClassRTIRegistry::Initialize()
{
    m_Pending = false;
    // Registration order does not matter for inheritance: AddParent runs the parent's initialiser
    // directly on the child, whether or not the parent itself has been initialised.
    for (int i = 0; i < m_Count; ++i)
        if (m_Classes[i]) m_Classes[i]->InitClass();
    m_Initialized = true;
}

int cClassRTIRegistry::FindClass(Qe::PureString name) const
{
    // Slots emptied by Unregister are skipped; if two records share a name, the one registered
    // first is found.
    for (int i = 0; i < m_Count; ++i)
        if (m_Classes[i] && m_Classes[i]->GetClassName() == name) return i;
    return -1;
}

cClassRTIBase* cClassRTIRegistry::GetClass(Qe::PureString name) const
{
    const int at = FindClass(name);
    return at >= 0 ? m_Classes[at] : nullptr;
}
