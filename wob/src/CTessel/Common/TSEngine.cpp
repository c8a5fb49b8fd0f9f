/*
 * Keeps the objects of one logic engine, finds them by short id, type or interface, wires their
 * signals to slots and runs them through their life cycle. An object enters through AddObject,
 * which gives it its index and files it in the sorted lookups; Connect then links objects by those
 * lists. The passes walk the object list in creation order, and PostInitialize builds the separate
 * ordered list that Reset walks. Processable objects wait in queues by type until ProcessQueue
 * runs them. Value providers reach the engine through a global hook table shared by all live
 * engines.
 */
#include "CTessel/Common/TSEngine.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Print.h"

// ---- TSTypeManager ------------------------------------------------------------------------

TSTypeManager::~TSTypeManager() { Clear(); }

// Frees the per-name lists only. The objects in them belong to the engine, which deletes them
// itself.
void TSTypeManager::Clear() {
    for (Entry& entry : m_Entries) delete entry.objects;
    m_Entries.removeAll();
}

namespace {

// The first position in `list` (sorted by the text member `key`) whose text
// is not below `text`.
template <class T>
int lowerBound(const Qe::DynamicArray<T>& list, TSStr T::*key, const TSStr& text) {
    // Binary search. With "a", "c", "e" and the text "d": mid 1 is below, so lo = 2; mid 2 is not,
    // so hi = 2, and 2 is returned. A text above every entry gives list.count, so callers must
    // test the position before they read the entry there.
    int lo = 0;
    int hi = list.count;
    while (lo < hi) {
        const int mid = (lo + hi) >> 1;
        if ((list[mid].*key).Compare(text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

int TSTypeManager::lowerBound(const TSStr& name) const { return ::lowerBound(m_Entries, &Entry::name, name); }

const Qe::DynamicArray<TSTarget*>* TSTypeManager::Find(const TSStr& name) const {
    const int at = lowerBound(name);
    return at < m_Entries.count && m_Entries[at].name == name ? m_Entries[at].objects : nullptr;
}

// Inserting at the lower bound keeps the entries sorted, which the search relies on. Within one
// name, objects stay in the order they were filed.
void TSTypeManager::Add(const TSStr& name, TSTarget* object) {
    const int at = lowerBound(name);
    if (at < m_Entries.count && m_Entries[at].name == name) {
        m_Entries[at].objects->add(object);
        return;
    }
    // Names are type and interface names, which live as long as the
    // registry; they are referenced, not copied.
    m_Entries.addAt(at, Entry{name, new Qe::DynamicArray<TSTarget*>()});
    m_Entries[at].objects->add(object);
}

int TSTypeManager::GetCount(const TSStr& name) const {
    const Qe::DynamicArray<TSTarget*>* list = Find(name);
    return list ? list->count : 0;
}

// With several objects the earliest filed is returned, whether or not `report` is set; the flag
// only controls the logging.
TSTarget* TSTypeManager::GetSingleton(const TSStr& name, bool report) const {
    const Qe::DynamicArray<TSTarget*>* list = Find(name);
    if (!list || list->count == 0) {
        if (report) log_ts.write(Qe::ERROR, "no object of type \"%n\"", name.view());
        return nullptr;
    }
    if (list->count > 1 && report)
        log_ts.write(Qe::ERROR, "%n objects of type \"%n\" where one is expected; the first is used", list->count,
                     name.view());
    return (*list)[0];
}

// ---- engine access for value providers -----------------------------------------------------

namespace {

// Its address also serves as the mark by which UninstallEngineAccess recognises this file's hooks.
TSBlockAllocator* engineAllocator(TSEngine* engine) { return &engine->GetAllocator(); }

// Engines alive: the provider hooks are installed while there is one.
int liveEngines = 0;

} // namespace

void TSEngine::InstallEngineAccess() {
    TSEngineAccess& access = TSEngineAccess::Get();
    access.getAllocator = &engineAllocator;
    access.findObjectByShortID = [](TSEngine* engine, const TSStr& id) { return engine->FindObjectByShortID(id); };
    access.getObject = [](TSEngine* engine, unsigned index) { return engine->GetObject(index); };
    access.getObjectIndex = [](const TSTarget* object) -> unsigned { return object->GetIndex(); };
    access.getObjectName = [](const TSTarget* object) { return object->GetName(); };
    access.getObjectDesc = [](const TSTarget* object) -> const TSTargetDesc* { return object->GetDesc(); };
}

// The table is reset only while it still holds this file's allocator hook, so hooks put there by
// someone else survive.
void TSEngine::UninstallEngineAccess() {
    TSEngineAccess& access = TSEngineAccess::Get();
    if (access.getAllocator == &engineAllocator) access = TSEngineAccess();
}

// ---- construction -------------------------------------------------------------------------------

TSEngine::TSEngine(int capacity, int logicVersion) : m_LogicVersion(logicVersion) {
    // Only the step from 0 to 1 engines installs the hooks, and only the step back to 0 removes
    // them: with two engines, destroying one leaves the other's providers working.
    if (liveEngines++ == 0) InstallEngineAccess();
    TSTypeInitializer::InitializeTypes();
    m_Random.setSeed(Qe::goodRandom.getU32());
    // Only a reservation: 0 or a negative capacity gives 16, and larger ones are cut to
    // kMaxObjects. The limit itself is enforced in AddObject.
    m_Objects.reserve(capacity > 0 ? (capacity < kMaxObjects ? capacity : kMaxObjects) : 16);
}

// The order matters: geometry goes while every object still exists, the queues are emptied before
// the objects they point to are deleted, and the hooks are dropped last, so object destructors can
// still use them. Objects are deleted whatever their reference count, so no counted pointer to
// them may be used after the engine is gone.
TSEngine::~TSEngine() {
    DestroyGeometry();
    for (int i = 0; i < kProcessableTypeCount; ++i) {
        if (m_Queues[i]) m_Queues[i]->Clear();
        delete m_Queues[i];
        m_Queues[i] = nullptr;
    }
    // Reverse creation order: later objects may refer to earlier ones.
    for (int i = m_Objects.count - 1; i >= 0; --i) delete m_Objects[i];
    m_Objects.removeAll();
    if (--liveEngines == 0) UninstallEngineAccess();
}

void TSEngine::SetID(const TSStr& id) { m_ID = KeepText(id); }

// The result refers to memory of this engine's allocator and must not outlive it. The check goes
// by address, so an equal text stored elsewhere is still copied.
TSStr TSEngine::KeepText(const TSStr& text) {
    if (text.IsEmpty()) return TSStr();
    // A text kept already is referenced, not copied again.
    if (m_Allocator.Holds(text.GetData())) return text;
    return m_Allocator.Allocate(text.view());
}

// The text is passed as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void TSEngine::Report(Qe::LogLevel level, const Qe::PureString& text) const { log_ts.write(level, "%n", text); }

// ---- objects --------------------------------------------------------------------------------------

TSTarget* TSEngine::AddObject(const TSStr& typeName, const TSStr& shortId, const TSStr& name, bool initialize) {
    // Tested before creation, so the filing step below cannot refuse for lack of room and leave a
    // created object without an owner.
    if (m_Objects.count >= kMaxObjects) {
        log_ts.write(Qe::ERROR, "the logic engine is full (%n objects); \"%n\" is not created", m_Objects.count,
                     name.view());
        return nullptr;
    }
    // Created uninitialised: it must be filed (and have its index) before any
    // of its hooks runs.
    TSTarget* object = TSTarget::Create(this, typeName, name, false);
    if (!object) {
        log_ts.write(Qe::ERROR, "unknown logic type \"%n\" (object \"%n\")", typeName.view(), name.view());
        return nullptr;
    }
    AddObject(object, shortId);
    // For objects added outside the engine's passes. Otherwise PreInitialize, Initialize and
    // PostInitialize make the same calls for the whole list.
    if (initialize) {
        object->CheckPreInitialized();
        object->CheckInitialized();
        object->CheckPostInitialized();
    }
    return object;
}

int TSEngine::AddObject(TSTarget* object, const TSStr& shortId) {
    if (!object) return -1;
    if (m_Objects.count >= kMaxObjects) {
        log_ts.write(Qe::ERROR, "the logic engine is full (%n objects)", m_Objects.count);
        return -1;
    }
    // The index is the position in m_Objects and stays valid because objects are only appended
    // until the engine is destroyed. kMaxObjects has to keep it within u16.
    object->m_Index = u16(m_Objects.count);
    if (!object->m_Engine) object->m_Engine = this;
    m_Objects.add(object);
    // The engine holds a reference of its own, so counted pointers never
    // destroy an object the engine still lists.
    object->AddRef();
    fileObject(object, shortId);
    // Before PostInitialize there is no list to keep up to date; after it, a late object must be
    // inserted here or Reset would miss it.
    if (m_ResetListBuilt) insertIntoResetList(object);
    return object->m_Index;
}

void TSEngine::fileObject(TSTarget* object, const TSStr& shortId) {
    if (!shortId.IsEmpty()) {
        const int at = lowerBound(m_ShortIds, &ShortId::id, shortId);
        if (at < m_ShortIds.count && m_ShortIds[at].id == shortId)
            m_ShortIds[at].object = object; // the later object wins
        else
            m_ShortIds.addAt(at, ShortId{KeepText(shortId), object});
    }
    const TSTargetDesc* desc = object->GetDesc();
    // An object without a description can be found by its short id only.
    if (!desc) return;
    // The flag keeps an object out of the type index, but its interfaces are filed all the same.
    if (!(desc->m_Flags & TSTargetDesc::kNoTypeIndex)) {
        // Filing under every type of the chain lets a search for a base type find objects of
        // derived types.
        for (const TSTargetDesc* type : desc->m_TypeChain)
            if (type && !type->m_Name.IsEmpty()) m_TypeManager.Add(type->m_Name, object);
        // Adds the object's own type only if the chain does not already end with it. Filed twice,
        // a single object would count as 2 in GetCount and make GetSingleton report a duplicate.
        if (desc->m_TypeChain.count == 0 || desc->m_TypeChain.last() != desc) m_TypeManager.Add(desc->m_Name, object);
    }
    for (const TSStr& name : desc->m_InterfaceNames) m_InterfaceIndex.Add(name, object);
}

TSTarget* TSEngine::FindObjectByShortID(const TSStr& shortId) const {
    // "None" is reserved as the text for no object, so an object filed under that id is not found
    // here.
    if (shortId.IsEmpty() || shortId == "None") return nullptr;
    const int at = lowerBound(m_ShortIds, &ShortId::id, shortId);
    return at < m_ShortIds.count && m_ShortIds[at].id == shortId ? m_ShortIds[at].object : nullptr;
}

// ---- connections -------------------------------------------------------------------------------------

bool TSEngine::Connect(TSTarget* source, unsigned signal, TSTarget* target, unsigned slot) {
    if (!source || !target || !source->GetDesc() || !target->GetDesc() || !source->m_Connections ||
        signal >= unsigned(source->GetDesc()->m_Signals.count) || slot >= unsigned(target->GetDesc()->m_Slots.count)) {
        log_ts.write(Qe::ERROR, "connection refused: no such signal or slot");
        return false;
    }
    const TSSignalDesc& signalDesc = source->GetDesc()->m_Signals[int(signal)];
    const TSSlotDesc& slotDesc = target->GetDesc()->m_Slots[int(slot)];
    // A handler reads its payload as the type it declares: a payload of
    // another type would be read as the wrong thing. A "void" slot reads none.
    if (slotDesc.payloadType != "void" && slotDesc.payloadType != signalDesc.payloadType) {
        Qe::String sends;
        sends.format("%n.%n sends %n", source->GetName().view(), signalDesc.lookupName.view(),
                     signalDesc.payloadType.view());
        Qe::String takes;
        takes.format("%n.%n takes %n", target->GetName().view(), slotDesc.lookupName.view(),
                     slotDesc.payloadType.view());
        log_ts.write(Qe::ERROR, "connection refused: %n, %n", Qe::PureString(sends), Qe::PureString(takes));
        return false;
    }
    // Taken by reference because it is written below. 0xFFFF marks a signal without a connection;
    // any other value is its position in m_Connectors, so a signal drives at most one slot.
    u16& entry = source->m_Connections[signal];
    if (entry != 0xFFFF) {
        log_ts.write(Qe::WARNING, "%n.%n was connected already; the later connection replaces it",
                     source->GetName().view(), signalDesc.lookupName.view());
        // Overwrites the connector in place: a signal holding entry 3 keeps 3, and the list does
        // not grow. The checks above come first, so a refused connection leaves the earlier one
        // intact.
        m_Connectors[entry] = TSConnector(target, int(slot));
        return true;
    }
    // Positions are stored as u16 and 0xFFFF means none, so kMaxConnectors must keep every
    // position below that.
    if (m_Connectors.count >= kMaxConnectors) {
        log_ts.write(Qe::ERROR, "connection refused: more than %n connections", int(kMaxConnectors));
        return false;
    }
    entry = u16(m_Connectors.count);
    m_Connectors.add(TSConnector(target, int(slot)));
    return true;
}

// An index out of range yields a shared empty connector instead of failing. Don't hold the
// reference across Connect, which may move the list as it grows.
const TSConnector& TSEngine::GetConnector(unsigned index) const {
    static const TSConnector empty;
    return index < unsigned(m_Connectors.count) ? m_Connectors[int(index)] : empty;
}

// ---- processing ----------------------------------------------------------------------------------------

ProcessableQueue* TSEngine::GetQueue(int type) {
    if (type < 0 || type >= kProcessableTypeCount) return nullptr;
    // Queues are created on first use. ProcessQueue tests for null instead of calling this, so
    // running an unused type creates nothing.
    if (!m_Queues[type]) m_Queues[type] = new ProcessableQueue(type);
    return m_Queues[type];
}

void TSEngine::AddToQueue(TSProcessableBase* object) {
    if (!object) return;
    if (ProcessableQueue* queue = GetQueue(object->GetProcessableType()))
        queue->Add(object);
    else
        log_ts.write(Qe::ERROR, "processable type %n has no queue", object->GetProcessableType());
}

void TSEngine::ProcessQueue(int type, float dt) {
    if (type < 0 || type >= kProcessableTypeCount || !m_Queues[type]) return;
    m_Queues[type]->Process(dt);
}

void TSEngine::ClearQueues() {
    for (ProcessableQueue* queue : m_Queues)
        if (queue) queue->Clear();
}

void TSEngine::RegisterPostLoadDelegate(TSProcessableBase* object) {
    if (object) m_PostLoadDelegates.add(object);
}

// ---- passes -----------------------------------------------------------------------------------------------

void TSEngine::AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) {
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->AddToLoadRepository(a, b);
}

void TSEngine::PreInitialize() {
    // The count is read anew each round, so an object that a hook adds during the pass is visited
    // too, and walking by index survives the list moving. The other passes work the same way.
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->CheckPreInitialized();
}

void TSEngine::InitializeGeometry() {
    for (int i = 0; i < m_Objects.count; ++i) {
        TSTarget* object = m_Objects[i];
        if (object->m_InitFlags & TSTarget::kGeometryInitialized) continue;
        // Set before the hook runs, so a nested call does not initialise the same object again.
        object->m_InitFlags |= TSTarget::kGeometryInitialized;
        object->InitializeGeometry();
    }
}

void TSEngine::DestroyGeometry() {
    for (int i = 0; i < m_Objects.count; ++i) {
        TSTarget* object = m_Objects[i];
        // Only objects with geometry are handled, so the destructor's call does nothing after an
        // explicit one. With the flag cleared, InitializeGeometry can build the geometry again.
        if (!(object->m_InitFlags & TSTarget::kGeometryInitialized)) continue;
        object->m_InitFlags &= u8(~TSTarget::kGeometryInitialized);
        object->DestroyGeometry();
    }
}

void TSEngine::Initialize() {
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->CheckInitialized();
}

void TSEngine::PostInitialize() {
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->CheckPostInitialized();
    // Rebuilt from nothing after all the hooks have run, so objects they added are included once
    // and reset orders they changed count. A later change of m_ResetOrder does not move an object.
    m_ResetList.removeAll();
    m_ResetList.reserve(m_Objects.count);
    m_ResetListBuilt = true;
    for (int i = 0; i < m_Objects.count; ++i) insertIntoResetList(m_Objects[i]);
}

void TSEngine::insertIntoResetList(TSTarget* object) {
    // Behind every object of the same or a lower order: stable by index.
    int lo = 0;
    int hi = m_ResetList.count;
    // With orders 0, 0, 5 and a new 0: mid 1 holds 0, so lo = 2; mid 2 holds 5, so hi = 2, and the
    // object goes in at 2. Using < instead of <= would put it ahead of its equals.
    while (lo < hi) {
        const int mid = (lo + hi) >> 1;
        if (m_ResetList[mid]->m_ResetOrder <= object->m_ResetOrder)
            lo = mid + 1;
        else
            hi = mid;
    }
    m_ResetList.addAt(lo, object);
}

void TSEngine::Reset() {
    // The engine has no profiler sections of its own; the list order is what
    // matters here ("Reseting" in the table's profile).
    for (int i = 0; i < m_ResetList.count; ++i) m_ResetList[i]->Reset();
}

void TSEngine::DumpState() {
    // Walks the object list rather than the reset list, so it also works before PostInitialize.
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->AutoDump();
}
