/*
 * Connects resources to the game modes that use them. A resource interface finds its owner among
 * its own properties, then enters each resource it refers to in that owner's entry list.
 * Activating, pausing, continuing and stopping an owner walks this list to hand resources out or
 * take them back, with signals around each step. The flags activated, paused, allocated and
 * startedEmitted together decide what Continue has to do. Interfaces must have initialised their
 * resources before an owner has anything to allocate.
 */
#include "CTessel/Common/TSResource.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "qe/Checksum.h"
#include "qe/Print.h"

namespace {

// Compares by pointer and keeps the order of first arrival. Allocate depends on this: it runs
// again after a pause and must not list the same owner twice.
template <class T>
void addOnce(Qe::DynamicArray<T*>& list, T* item) {
    for (T* existing : list)
        if (existing == item) return;
    list.add(item);
}

// The object a property holds, when its provider holds object references.
// The provider's saved form (the object's index) reads the reference without
// knowing the C++ class it points to.
TSTarget* objectOfProperty(TSTarget* object, const TSPropertyDesc& property) {
    if (!property.provider || !property.provider->IsObject()) return nullptr;
    // A numbered property beyond the object's instance count has no storage.
    if (property.threshold >= 0 && property.threshold >= int(object->GetInstanceCount())) return nullptr;
    const void* value = property.getter.Call(object);
    if (!value || !object->GetEngine()) return nullptr;
    // The index is read low byte first, so bytes 0x05 0x01 give 261. The 0xFF filling makes the
    // index 65535 if the provider writes nothing.
    u8 bytes[2] = {0xFF, 0xFF};
    DataBufferIOHandler handler(bytes, 2);
    property.provider->SaveValue(handler, value, TSTarget::kAllVersions);
    const unsigned index = unsigned(bytes[0]) | (unsigned(bytes[1]) << 8);
    return index == TSTarget::kNoIndex ? nullptr : object->GetEngine()->GetObject(index);
}

const char* nameOf(TSTarget* object) { return object ? object->GetName().GetData() : "(none)"; }

} // namespace

// ---- TSResource ------------------------------------------------------------------------------

TSResource* TSResource::From(TSTarget* object) {
    // The cast goes through the descriptor, by interface id, because a TSTarget alone does not
    // tell whether the object is a resource. Callers may pass null and treat a null answer as "not
    // a resource".
    if (!object || !object->GetDesc()) return nullptr;
    return static_cast<TSResource*>(object->GetDesc()->Cast(object, StaticGetInterfaceID()));
}

void TSResource::AddInterface(TSResourceInterfaceBase* resourceInterface) { addOnce(m_Interfaces, resourceInterface); }

void TSResource::AddOwner(TSResourceOwnerBase* owner) { addOnce(m_Owners, owner); }

void TSResource::RemoveOwner(TSResourceOwnerBase* owner) {
    // AddOwner admits an owner only once, so the first match is the only one. An owner that is not
    // listed changes nothing.
    for (int i = 0; i < m_Owners.count; ++i)
        if (m_Owners[i] == owner) {
            m_Owners.removeAt(i);
            return;
        }
}

void TSResource::AutoDump() {
    log_ts.write(Qe::INFO, "resource \"%n\": %n owner(s)", Qe::PureString(nameOf(GetTSTarget())), m_Owners.count);
    // The owners are written without their entries, one resource's dump would otherwise list
    // everything its owners hold.
    for (TSResourceOwnerBase* owner : m_Owners) owner->Dump(false);
}

TSTargetDesc* TSResourceTarget::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    auto describe = [](TSTargetDesc& d) {
        d.m_Flags = TSTargetDesc::kNoTypeIndex; // an abstract base
        DeclareResource<TSResourceTarget>(d);
    };
    return TSDescribeClass<TSResourceTarget>(desc, done, TSTarget::GetDescStatic(), "ResourceTarget", describe);
}

// ---- resource interfaces -------------------------------------------------------------------

TSResourceOwnerBase* TSResourceInterfaceBase::GetOwner() {
    // Once found, the owner is kept for good by this method, so a later change of the property is
    // not noticed here.
    if (m_Owner) return m_Owner;
    TSTarget* self = GetTSTarget();
    if (!self || !self->GetDesc()) return nullptr;
    // Every property is looked at and the last owner found wins: classes
    // that add an owner property of their own override the inherited one.
    TSResourceOwnerBase* found = nullptr;
    for (const TSPropertyDesc& property : self->GetDesc()->m_Properties) {
        TSTarget* object = objectOfProperty(self, property);
        // The type name is checked first, which is what makes the static_cast valid. Properties
        // holding other kinds of objects are passed over.
        if (object && object->IsInstanceOf(TSStr("ResourceOwnerBase"))) found = static_cast<TSResourceOwnerBase*>(object);
    }
    // Only a found owner is kept: asked before the description has set the
    // properties, the interface looks again later.
    m_Owner = found;
    return m_Owner;
}

void TSResourceInterfaceBase::InitializeResources() {
    // The order matters: RegisterProcessable copies the flag in force into the configured flag,
    // and DisableProcess coming first would leave it a cleared flag to copy. Processing then stays
    // off until something enables it.
    RegisterProcessable();
    DisableProcess();
    TSTarget* self = GetTSTarget();
    TSResourceOwnerBase* owner = GetOwner();
    if (!self || !self->GetDesc()) return;
    if (!owner) {
        log_ts.write(Qe::WARNING, "resource interface \"%n\" has no owner; it holds no resources",
                     self->GetName().view());
        return;
    }
    // Every property is tried, and those that hold no object or no resource drop out through the
    // null from From. Two properties naming the same resource make two entries with the owner,
    // while the resource lists this interface once.
    for (const TSPropertyDesc& property : self->GetDesc()->m_Properties) {
        TSResource* resource = TSResource::From(objectOfProperty(self, property));
        if (!resource) continue;
        resource->AddInterface(this);
        owner->AddEntry(resource, this);
    }
}

bool TSResourceInterfaceBase::OwnerRuns() {
    TSResourceOwnerBase* owner = GetOwner();
    return owner && owner->IsRunning();
}

// While the owner is not running, the wish is only written to `remembered` and the queue is left
// alone. While it runs, the switch takes effect at once and `remembered` keeps its old value.
void TSResourceInterfaceBase::SwitchProcess(bool on, bool& remembered) {
    if (!OwnerRuns())
        remembered = on;
    else if (on)
        EnableProcess();
    else
        DisableProcess();
}

void TSResourceInterfaceBase::PauseProcess(bool& remembered) {
    // Saved before DisableProcess clears the flag. An interface that was on leaves true here, and
    // a SwitchProcess(false) made while the owner is not running turns it to false.
    remembered = GetProcessEnabledRef();
    DisableProcess();
}

// Does nothing without a running owner. ResetProcess and SpecPostLoad enable through this virtual
// method too, so they cannot queue an interface whose owner stands still either.
void TSResourceInterfaceBase::EnableProcess() {
    TSResourceOwnerBase* owner = GetOwner();
    if (owner && owner->IsRunning()) EnableProcessInternal();
}

void TSResourceInterface::DescribeResourceInterface(TSTargetDesc& desc) {
    // The descriptor is given the addresses of these providers, so they are static and outlive the
    // call.
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    static TSObjectPVPTSResourceOwnerBase owner;
    static TSBoolPVP autoOn;
    static TSBoolPVP autoOff;
    TSDescribeProcessing<TSResourceInterface>(desc, original, enabled);
    desc.AddProperty("Owner", TSBindSetter<&TSResourceInterface::SetOwner>(),
                     TSBindGetter<&TSResourceInterface::m_OwnerProperty>(), &owner, 0);
    desc.AddProperty("AutoOn", TSBindSetter<&TSResourceInterface::SetAutoOn>(),
                     TSBindGetter<&TSResourceInterface::m_AutoOn>(), &autoOn, 2);
    desc.AddProperty("AutoOff", TSBindSetter<&TSResourceInterface::SetAutoOff>(),
                     TSBindGetter<&TSResourceInterface::m_AutoOff>(), &autoOff, 2);
}

TSTargetDesc* TSResourceInterface::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<TSResourceInterface>(desc, done, TSTarget::GetDescStatic(), "ResourceInterface",
                                                &DescribeResourceInterface);
}

void TSResourceInterfaceRo::DescribeExclusive(TSTargetDesc& desc) {
    static TSBoolPVP exclusive;
    desc.AddProperty("Exclusive", TSBindSetter<&TSResourceInterfaceRo::SetExclusive>(),
                     TSBindGetter<&TSResourceInterfaceRo::m_Exclusive>(), &exclusive, 2);
}

// Asking for the parent's descriptor in the argument list gets the parent described first,
// whichever of the two classes is asked for first.
TSTargetDesc* TSResourceInterfaceRo::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<TSResourceInterfaceRo>(desc, done, *TSResourceInterface::GetDescStatic(),
                                                  "ResourceInterfaceRo", &DescribeExclusive);
}

// ---- owners ---------------------------------------------------------------------------------

void TSResourceOwnerBase::DescribePriority(TSTargetDesc& desc) {
    static TSInt64PVP priority;
    priority.SetDefaultValue(0);
    desc.AddProperty("priority", TSBindSetter<&TSResourceOwnerBase::SetPriority>(),
                     TSBindGetter<&TSResourceOwnerBase::m_Priority>(), &priority, 0);
}

TSTargetDesc* TSResourceOwnerBase::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<TSResourceOwnerBase>(desc, done, TSTarget::GetDescStatic(), "ResourceOwnerBase",
                                                &DescribePriority);
}

// No search for duplicates: one resource may be entered through several interfaces, and each pair
// is allocated on its own.
void TSResourceOwnerBase::AddEntry(TSResource* resource, TSResourceInterfaceBase* resourceInterface) {
    m_Entries.add(TSResourceEntry{resource, resourceInterface});
}

void TSResourceOwnerBase::Dump(bool withEntries) {
    log_ts.write(Qe::INFO, "owner \"%n\" priority %n, %n entries", GetName().view(), m_Priority, m_Entries.count);
    if (!withEntries) return;
    for (const TSResourceEntry& entry : m_Entries) {
        TSTarget* resource = entry.resource ? entry.resource->GetTSTarget() : nullptr;
        TSTarget* through = entry.resourceInterface ? entry.resourceInterface->GetTSTarget() : nullptr;
        log_ts.write(Qe::INFO, "  %n through %n", Qe::PureString(nameOf(resource)), Qe::PureString(nameOf(through)));
    }
}

// Has no describing function of its own and so adds no properties, slots or signals to those of
// ResourceOwnerBase.
TSTargetDesc* FakeResourceOwner::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<FakeResourceOwner>(desc, done, *TSResourceOwnerBase::GetDescStatic(), "FakeResourceOwner");
}

// ---- game modes -----------------------------------------------------------------------------

unsigned TSResourceOwner::SignalStarted = 0;
unsigned TSResourceOwner::SignalDelayedStart = 0;
unsigned TSResourceOwner::SignalBeforePause = 0;
unsigned TSResourceOwner::SignalPaused = 0;
unsigned TSResourceOwner::SignalContinued = 0;
unsigned TSResourceOwner::SignalBeforeStopped = 0;
unsigned TSResourceOwner::SignalStoped = 0;

void TSResourceOwner::DescribeOwner(TSTargetDesc& desc) {
    static TSBoolPVP activated;
    static TSBoolPVP paused;
    static TSBoolPVP allocated;
    static TSBoolPVP startedEmitted;
    desc.AddSlot("activate", TSBindSlot<&TSResourceOwner::OnActivate>(), "void");
    desc.AddSlot("deactivate", TSBindSlot<&TSResourceOwner::OnDeactivate>(), "void");
    // The numbers answered by AddSignal are shared by all owners and used by every EmitVoid below.
    // They are 0 until this has run, so the class must be described before an owner emits
    // anything.
    SignalStarted = unsigned(desc.AddSignal("started", "void"));
    SignalDelayedStart = unsigned(desc.AddSignal("delayedStart", "void"));
    SignalBeforePause = unsigned(desc.AddSignal("beforePause", "void"));
    SignalPaused = unsigned(desc.AddSignal("Paused", "void"));
    SignalContinued = unsigned(desc.AddSignal("continued", "void"));
    SignalBeforeStopped = unsigned(desc.AddSignal("beforeStopped", "void"));
    SignalStoped = unsigned(desc.AddSignal("stoped", "void"));
    desc.AddProperty("activated", TSBindSetter<&TSResourceOwner::SetActivated>(),
                     TSBindGetter<&TSResourceOwner::m_Activated>(), &activated, 3);
    desc.AddProperty("paused", TSBindSetter<&TSResourceOwner::SetPaused>(), TSBindGetter<&TSResourceOwner::m_Paused>(),
                     &paused, 3);
    desc.AddProperty("allocated", TSBindSetter<&TSResourceOwner::SetAllocated>(),
                     TSBindGetter<&TSResourceOwner::m_Allocated>(), &allocated, 3);
    desc.AddProperty("startedEmitted", TSBindSetter<&TSResourceOwner::SetStartedEmitted>(),
                     TSBindGetter<&TSResourceOwner::m_StartedEmitted>(), &startedEmitted, 3);
}

TSTargetDesc* TSResourceOwner::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<TSResourceOwner>(desc, done, *TSResourceOwnerBase::GetDescStatic(), "ResourceOwner",
                                            &DescribeOwner);
}

// Fills `out`, which must have room for kMaxDistinctInterfaces pointers, in order of first
// appearance. Entries through A, B and A again give A, B and a count of 2. Callers use it to
// address an interface once, however many resources it brings.
int TSResourceOwner::distinctInterfaces(TSResourceInterfaceBase** out) const {
    int count = 0;
    for (int i = 0; i < m_Entries.count && count < kMaxDistinctInterfaces; ++i) {
        TSResourceInterfaceBase* candidate = m_Entries[i].resourceInterface;
        if (!candidate) continue;
        bool seen = false;
        for (int k = 0; k < count && !seen; ++k) seen = out[k] == candidate;
        if (!seen) out[count++] = candidate;
    }
    return count;
}

// Calls the named slot on each interface whose boolean property `flag` is true; an interface
// without such a slot is skipped. The list is collected before the first call, so entries added by
// a slot do not disturb the loop.
void TSResourceOwner::switchInterfaces(const char* flag, const char* slot) {
    TSResourceInterfaceBase* interfaces[kMaxDistinctInterfaces];
    const int count = distinctInterfaces(interfaces);
    // Wide enough for any payload a slot reads; zero is each type's empty value.
    alignas(16) static const u8 zeroPayload[64] = {};
    for (int i = 0; i < count; ++i) {
        TSTarget* target = interfaces[i]->GetTSTarget();
        if (!target || !target->GetProperty<bool>(TSStr(flag))) continue;
        const unsigned index = target->FindSlot(TSStr(slot));
        if (index == TSTarget::kNotFound) continue;
        TSConnector(target, int(index))._Call(this, zeroPayload);
    }
}

void TSResourceOwner::emitStarted() {
    // Set before the signal goes out, so a handler that pauses and continues this owner does not
    // cause a second "started".
    m_StartedEmitted = true;
    EmitVoid(SignalStarted);
    switchInterfaces("AutoOn", "setOn");
}

void TSResourceOwner::Allocate() {
    m_Allocated = true;
    // By index, re-reading the count: an interface may add entries.
    for (int i = 0; i < m_Entries.count; ++i) {
        // A copy, not a reference: entries added during the calls below may move the array's
        // storage.
        const TSResourceEntry entry = m_Entries[i];
        if (entry.resource) entry.resource->AddOwner(this);
        if (entry.resourceInterface) entry.resourceInterface->Allocate(entry.resource);
    }
}

// Undoes Allocate entry by entry, the interface letting go before the resource forgets this owner.
// m_Allocated is deliberately not touched: after a releasing pause it stays true, which sends
// Continue to Allocate instead of a fresh start. Ondeactivate clears it itself.
void TSResourceOwner::Deallocate() {
    for (int i = 0; i < m_Entries.count; ++i) {
        const TSResourceEntry entry = m_Entries[i];
        if (entry.resourceInterface) {
            entry.resourceInterface->Deallocate(entry.resource);
            entry.resourceInterface->DisableProcess();
        }
        if (entry.resource) entry.resource->RemoveOwner(this);
    }
}

void TSResourceOwner::Activate() {
    if (m_Activated) return;
    m_Activated = true;
    m_Used = true;
    // Without resources the owner counts as activated but paused, with nothing allocated. Continue
    // recognises this state and tries the start again.
    if (!resourcesAvailable()) {
        m_Paused = true;
        EmitVoid(SignalDelayedStart);
        return;
    }
    Allocate();
    emitStarted();
}

void TSResourceOwner::Ondeactivate() {
    // The second test stops a handler of the signals below from starting the same shutdown again.
    if (!m_Activated || m_InDeactivate) return;
    m_InDeactivate = true;
    EmitVoid(SignalBeforeStopped);
    m_Activated = false;
    // The interfaces are switched off while they still hold their resources; after Deallocate a
    // setOff would come too late to act on them.
    switchInterfaces("AutoOff", "setOff");
    Deallocate();
    m_Allocated = false;
    m_StartedEmitted = false;
    EmitVoid(SignalStoped);
    m_InDeactivate = false;
}

void TSResourceOwner::Pause(bool release) {
    if (m_Paused) return;
    // An inactive owner only notes the pause: no signals are sent and no interface is told.
    if (!m_Activated) {
        m_Paused = true;
        return;
    }
    EmitVoid(SignalBeforePause);
    m_Paused = true;
    TSResourceInterfaceBase* interfaces[kMaxDistinctInterfaces];
    const int count = distinctInterfaces(interfaces);
    // Interfaces hear of the pause before their resources are taken away, so they can still save
    // what they need. PauseProcess, for one, must read the flag before Deallocate disables
    // processing.
    for (int i = 0; i < count; ++i) interfaces[i]->Pause(release);
    if (release) Deallocate();
    EmitVoid(SignalPaused);
}

void TSResourceOwner::Continue() {
    if (!m_Paused) return;
    m_Paused = false;
    if (!m_Activated) return;
    // This is the start that was put off: activated 1, paused 1, allocated 0. Activated goes back
    // to 0 because Activate returns at once otherwise. If resources are still lacking, Activate
    // pauses the owner again and repeats the delayedStart signal.
    if (!m_Allocated) {
        m_Activated = false;
        Activate();
        return;
    }
    // Runs whether or not the pause released anything, so an interface's Allocate can be called
    // twice for a resource with no Deallocate between.
    Allocate();
    // Covers an owner that is allocated but has not announced its start, as when the two flags
    // were set that way through their properties.
    if (!m_StartedEmitted) emitStarted();
    TSResourceInterfaceBase* interfaces[kMaxDistinctInterfaces];
    const int count = distinctInterfaces(interfaces);
    // Comes after Allocate, so the interfaces have their resources back when they resume.
    for (int i = 0; i < count; ++i) interfaces[i]->Continue();
    EmitVoid(SignalContinued);
}

void TSResourceOwner::Dump(bool withEntries) {
    Qe::String state;
    // An owner waiting for resources reads "activated, paused"; one paused after its start reads
    // "activated, paused, allocated", even if the pause released the resources.
    state += Qe::PureString(m_Activated ? "activated" : "inactive");
    if (m_Paused) state += Qe::PureString(", paused");
    if (m_Allocated) state += Qe::PureString(", allocated");
    log_ts.write(Qe::INFO, "game mode \"%n\": %n", GetName().view(), Qe::PureString(state));
    TSResourceOwnerBase::Dump(withEntries);
}

// ---- the engine's game modes ------------------------------------------------------------------

u32 TSEngine::GetResourceOwnerCRC() const {
    Qe::Crc32 crc;
    TSTypeManager::Iterator it = GetIterator(TSStr("ResourceOwner"));
    TSTarget* object = nullptr;
    while (it.GetNext(object)) {
        // Each priority is fed in as eight bytes, lowest first, so the sum does not depend on the
        // machine's byte order: 258 becomes 2, 1, 0, 0, 0, 0, 0, 0. The order in which the
        // iterator gives the owners does affect the result.
        const u64 priority = u64(static_cast<TSResourceOwnerBase*>(object)->GetPriority());
        u8 bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = u8(priority >> (8 * i));
        crc.add(bytes, 8);
    }
    return crc.value();
}

// One bit per owner, in iteration order, lowest bit first. With ten owners of which the first and
// the last were used, the bytes are 0x01 0x02, and (10 + 7) / 8 gives the length 2. The text is
// binary and may contain zero bytes, so its length must be used. Owners past 1024 are not
// reported.
Qe::String TSEngine::GetResourceOwnerUsageReport() const {
    constexpr int kMaxBytes = 128;
    u8 bits[kMaxBytes] = {};
    int owners = 0;
    TSTypeManager::Iterator it = GetIterator(TSStr("ResourceOwner"));
    TSTarget* object = nullptr;
    while (it.GetNext(object) && owners < kMaxBytes * 8) {
        if (static_cast<TSResourceOwner*>(object)->WasUsed()) bits[owners / 8] = u8(bits[owners / 8] | (1 << (owners & 7)));
        ++owners;
    }
    return Qe::String(Qe::PureString(reinterpret_cast<const char*>(bits), (owners + 7) / 8));
}

void TSEngine::DumpResourceOwners() {
    Qe::DynamicArray<TSResourceOwner*> owners;
    TSTypeManager::Iterator it = GetIterator(TSStr("ResourceOwner"));
    TSTarget* object = nullptr;
    while (it.GetNext(object)) owners.add(static_cast<TSResourceOwner*>(object));
    // Running owners come first, then the others, each group in reverse iteration order: for A, B,
    // C with only B running the log shows B, C, A.
    for (int i = owners.count - 1; i >= 0; --i)
        if (owners[i]->IsRunning()) owners[i]->Dump(true);
    for (int i = owners.count - 1; i >= 0; --i)
        if (!owners[i]->IsRunning()) owners[i]->Dump(true);
}

namespace {
// The && chain stops at the first Add that answers false, leaving the types after it unregistered.
// Base classes stand before the classes derived from them.
const bool registeredTSResource = TSTypeInitializer::Get().Add(&TSResourceTarget::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSResourceInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSResourceInterfaceRo::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSResourceOwnerBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&FakeResourceOwner::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSResourceOwner::GetDescStatic);
} // namespace
