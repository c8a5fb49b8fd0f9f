#pragma once
// The logic engine of one table: it owns the table's logic objects (in its
// block allocator), finds them by index, short id, type and interface, holds
// the signal connections and the processing queues, runs the initialisation
// passes and the reset, and saves and loads the whole logic state.
#include "CTessel/Common/TSData.h"
#include "CTessel/Common/TSMemory.h"
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSTypes.h"
#include "qe/Array.h"
#include "qe/Log.h"
#include "qe/Random.h"
#include "qe/String.h"
#include "qe/Types.h"

// Objects filed under names (type names, interface names), each list in
// creation order.
class TSTypeManager {
public:
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(const Qe::DynamicArray<TSTarget*>* list) : m_List(list) {}
        // The next object; false at the end.
        bool GetNext(TSTarget*& object) {
            if (!m_List || m_Position >= m_List->count) {
                object = nullptr;
                return false;
            }
            object = (*m_List)[m_Position++];
            return true;
        }

    private:
        const Qe::DynamicArray<TSTarget*>* m_List = nullptr;
        int m_Position = 0;
    };

    TSTypeManager() = default;
    ~TSTypeManager();
    TSTypeManager(const TSTypeManager&) = delete;
    TSTypeManager& operator=(const TSTypeManager&) = delete;

    void Add(const TSStr& name, TSTarget* object);
    // Iterates the objects under `name` (none for a name nothing is under).
    Iterator GetIterator(const TSStr& name) const { return Iterator(Find(name)); }
    int GetCount(const TSStr& name) const;
    // The first object under `name`, or null. With `report`, absence and
    // more than one object are reported.
    TSTarget* GetSingleton(const TSStr& name, bool report) const;
    void Clear();

private:
    struct Entry {
        TSStr name;
        Qe::DynamicArray<TSTarget*>* objects;
    };
    const Qe::DynamicArray<TSTarget*>* Find(const TSStr& name) const;
    int lowerBound(const TSStr& name) const;

    Qe::DynamicArray<Entry> m_Entries; // sorted by name
};

// The user flags the table's engine answers (TSEngine::CheckUserFlag).
struct TSUserFlags {
    // Set while the table saves or restores a player's hot-seat snapshot.
    static constexpr const char* kHotseatSaveMode = "HotseatSaveMode";
    // The table's god-mode switch.
    static constexpr const char* kGodMode = "GodMode";
};

class TSEngine {
public:
    // The most objects an engine holds: index 0xFFFF never names one.
    static constexpr int kMaxObjects = 0xFFFF;
    static constexpr int kMaxConnectors = 0xFFFF;

    // `capacity` reserves room for that many objects; `logicVersion` is the
    // table's logic version, which classes read to keep older behaviour.
    explicit TSEngine(int capacity = 10000, int logicVersion = 1);
    virtual ~TSEngine();
    TSEngine(const TSEngine&) = delete;
    TSEngine& operator=(const TSEngine&) = delete;

    // ---- overridable by the table ---------------------------------------------------
    virtual void Shutdown() {}
    virtual TSStr GetID() { return m_ID; }
    // Every object's Reset, in reset order (ascending, stable).
    virtual void Reset();
    virtual void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b);
    // The passes: each walks the objects by index, re-reading the count, so
    // objects created during a pass take part; the flags keep any hook from
    // running twice on one object.
    virtual void PreInitialize();
    virtual void InitializeGeometry();
    virtual void DestroyGeometry();
    virtual void Initialize();
    // Also builds the reset list.
    virtual void PostInitialize();
    virtual void DumpState();
    virtual void PreProcess(float dt) { (void)dt; }
    virtual void Process(float dt) { (void)dt; }
    virtual void PostProcess(float dt) { (void)dt; }
    virtual bool CheckUserFlag(const TSStr& flag) {
        (void)flag;
        return false;
    }
    virtual void Dump() {}
    // CheckUserFlag of TSUserFlags::kHotseatSaveMode.
    bool IsHotseatSaveMode() { return CheckUserFlag(TSUserFlags::kHotseatSaveMode); }

    // ---- objects ------------------------------------------------------------------------
    // Creates an object and adds it: index = the current count; filed under
    // its short id, its type and ancestors (unless its type keeps out of the
    // index) and its interfaces. With `initialize` it is initialised at once.
    // Null (reported) for an unknown type or a full engine.
    TSTarget* AddObject(const TSStr& typeName, const TSStr& shortId, const TSStr& name, bool initialize);
    // Adds an object created elsewhere; its index, or -1 when the engine is full.
    int AddObject(TSTarget* object, const TSStr& shortId);
    TSTarget* GetObject(unsigned index) const {
        return index < unsigned(m_Objects.count) ? m_Objects[int(index)] : nullptr;
    }
    int GetObjectCount() const { return m_Objects.count; }
    // Null for "None" and unknown ids; a later object with the same id wins.
    TSTarget* FindObjectByShortID(const TSStr& shortId) const;
    TSTarget* FindObjectByID(const TSStr& shortId) const { return FindObjectByShortID(shortId); }
    // Accepts every name and records nothing.
    bool SetItemOwner(TSTarget* object, const TSStr& name, bool unused) {
        (void)object;
        (void)name;
        (void)unused;
        return true;
    }

    TSTypeManager& GetTypeManager() { return m_TypeManager; }
    TSTypeManager::Iterator GetIterator(const TSStr& typeName) const { return m_TypeManager.GetIterator(typeName); }
    TSTarget* GetSingleton(const TSStr& typeName, bool report) const {
        return m_TypeManager.GetSingleton(typeName, report);
    }
    // The objects whose types declare the interface name.
    TSTypeManager::Iterator GetInterfaceIterator(const TSStr& interfaceName) const {
        return m_InterfaceIndex.GetIterator(interfaceName);
    }

    // ---- connections ----------------------------------------------------------------------
    // Connects signal `signal` of `source` to slot `slot` of `target`. A
    // connected signal is re-pointed (with a warning): a signal has one
    // connection. Refused (false, reported) for indices out of range, for
    // payload types that differ (unless the slot takes "void", which reads
    // nothing), and past the connector limit.
    bool Connect(TSTarget* source, unsigned signal, TSTarget* target, unsigned slot);
    const TSConnector& GetConnector(unsigned index) const;
    int GetConnectorCount() const { return m_Connectors.count; }

    // ---- processing ----------------------------------------------------------------------
    // The queue of a type, created on first use; null for a type out of range.
    ProcessableQueue* GetQueue(int type);
    void AddToQueue(TSProcessableBase* object);
    void ProcessQueue(int type, float dt);
    void ClearQueues();
    void RegisterPostLoadDelegate(TSProcessableBase* object);

    // ---- saved state -------------------------------------------------------------------------
    // The 32-byte instance hash (or zeros), the logic time and every object's
    // properties, in index order.
    void Save(DataBufferIOHandler& handler, bool withHash);
    // Reads what Save wrote. With `checkHash`, a state written by an engine
    // with other objects is refused (false) before anything changes. With
    // `loadTime`, the logic time is taken from the state. A state that ends
    // before its last object or after it (the handler holds the state and
    // nothing more), or holds a value no property takes (see CheckState), is
    // refused as a whole before anything changes.
    bool Load(DataBufferIOHandler& handler, bool checkHash, bool loadTime);
    // Whether Load would take the state at the handler's position (behind
    // its hash, which is not checked); reads a copy of the handler, changes
    // nothing, reports nothing.
    bool CheckState(const DataBufferIOHandler& handler);
    // While CheckState runs: readers that would make lasting objects read
    // through them instead.
    bool IsCheckingState() const { return m_CheckingState; }
    // A new number at every Save and Load, drawn before any object runs.
    u64 GetSavePassID() const { return m_SavePassID; }
    // The objects' layout: types and instance counts in index order, the
    // save version and the type hash.
    TSHash GetInstanceHash() const;
    // All type names, member names and type texts of the registered types.
    static TSHash GetTypeHash();
    // The saved layout of every type at `version`; also selects the old
    // type indices of that version.
    static TSHash GetSaveGameHash(unsigned version);

    // ---- descriptions (TSDescription.cpp) ----------------------------------------------------
    // Reads a text or binary logic description: creates its objects (not
    // initialised), sets their properties, connects them and sets the id
    // text. Every problem goes to the "TS" log and, when given, to
    // `messages`. Strict, any error answers false; otherwise the statements
    // in error are skipped and the answer is true. Either way a binary
    // description that is cut short or inconsistent answers false. Objects
    // created before a failure stay in the engine.
    bool ParseTxt(Qe::InputStream& in, bool strict, Qe::TextFileMessages* messages = nullptr);
    bool ParseBin(Qe::InputStream& in, bool strict, Qe::TextFileMessages* messages = nullptr);

    // ---- game modes (TSResource.cpp) -----------------------------------------------------------
    // The game modes are the objects of type "ResourceOwner" and its derived
    // types, in index order.
    // CRC-32 over each mode's priority as 8 bytes, little-endian.
    u32 GetResourceOwnerCRC() const;
    // One bit per mode (bit i in byte i / 8, value 1 << (i % 8)), set for the
    // modes activated since the engine was made; ceil(modes / 8) bytes, at
    // most 128.
    Qe::String GetResourceOwnerUsageReport() const;
    // Dump(true) of every mode, last to first: the running ones, then the others.
    void DumpResourceOwners();

    // ---- state -------------------------------------------------------------------------------
    unsigned GetSaveVersion() const { return m_SaveVersion; }
    void SetSaveVersion(unsigned version) { m_SaveVersion = version; }
    f32 GetLogicTime() const { return m_LogicTime; }
    void SetLogicTime(f32 seconds) { m_LogicTime = seconds; }
    f32 GetRunTime() const { return m_RunTime; }
    void SetRunTime(f32 seconds) { m_RunTime = seconds; }
    void SetID(const TSStr& id);
    int GetLogicVersion() const { return m_LogicVersion; }
    bool GetDotmatrixLocalisation() const { return m_DotmatrixLocalisation; }
    void SetDotmatrixLocalisation(bool on) { m_DotmatrixLocalisation = on; }
    Qe::GoodRandom& GetRandom() { return m_Random; }
    TSBlockAllocator& GetAllocator() { return m_Allocator; }
    // A copy of the text in the engine's allocator; a text held there
    // already is answered as it is.
    TSStr KeepText(const TSStr& text);

    // The logic engine's report: the "TS" log.
    void Report(Qe::LogLevel level, const Qe::PureString& text) const;

    // The functions value providers use to reach engines, installed while
    // at least one engine exists (constructor and destructor see to it).
    static void InstallEngineAccess();
    static void UninstallEngineAccess();

protected:
    void fileObject(TSTarget* object, const TSStr& shortId);
    void insertIntoResetList(TSTarget* object);

    TSBlockAllocator m_Allocator;
    unsigned m_SaveVersion = 0xFFFFFFFFu;
    bool m_CheckingState = false;
    f32 m_LogicTime = 0.0f;
    f32 m_RunTime = 0.0f;
    TSStr m_ID;
    int m_LogicVersion;
    bool m_DotmatrixLocalisation = true;
    Qe::GoodRandom m_Random;
    u64 m_SavePassID = 0;

    struct ShortId {
        TSStr id;
        TSTarget* object;
    };
    Qe::DynamicArray<TSTarget*> m_Objects;
    Qe::DynamicArray<ShortId> m_ShortIds; // sorted by id
    TSTypeManager m_TypeManager;
    TSTypeManager m_InterfaceIndex;
    Qe::DynamicArray<TSConnector> m_Connectors;
    ProcessableQueue* m_Queues[kProcessableTypeCount] = {};
    Qe::DynamicArray<TSProcessableBase*> m_PostLoadDelegates;
    Qe::DynamicArray<TSTarget*> m_ResetList;
    bool m_ResetListBuilt = false;
};
