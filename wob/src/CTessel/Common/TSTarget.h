#pragma once
// The logic object: typed properties (described by its TSTargetDesc and read
// and written through the descriptor's setters and getters), signals and
// slots, the life-cycle hooks the engine's passes call, and the saved form
// of its properties.
//
// Logic objects live in their engine's block allocator. A class's factory
// takes the memory, constructs the object and hands it to InitTarget, which
// writes every property's default through its setter: defaults override what
// the constructor wrote, and setters with side effects run once.
#include "CTessel/Common/TSData.h"
#include "CTessel/Common/TSMemory.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSTypes.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/String.h"
#include "qe/Types.h"

#include <cstddef>
#include <new>

class TSEngine;
class TSTarget;

struct TSMemStat {
    unsigned objects = 0;
    unsigned bytes = 0;
};

// One connection of a signal: the object and slot it delivers to.
class TSConnector {
public:
    // Deliveries nested deeper than this are dropped (reported once): a
    // description that wires a signal back into its own source would
    // otherwise recurse until the stack runs out.
    static constexpr int kMaxDepth = 256;

    TSConnector() = default;
    TSConnector(TSTarget* target, int slot) : m_Target(target), m_Slot(slot) {}

    // Runs the destination's slot handler with the payload, to completion,
    // before returning; nothing without a destination.
    void _Call(TSTarget* sender, const void* payload) const;
    bool IsConnected() const { return m_Target != nullptr; }

    // The sender of the delivery in progress on this thread (the innermost
    // one while deliveries nest), null outside any: a handler that must tell
    // its callers apart (a report box) asks here.
    static TSTarget* GetCurrentSender();

    TSTarget* m_Target = nullptr;
    int m_Slot = -1;
};

class TSTarget {
public:
    // Bits of m_InitFlags.
    static constexpr u8 kPreInitialized = 1;
    static constexpr u8 kGeometryInitialized = 2;
    static constexpr u8 kInitialized = 4;
    static constexpr u8 kPostInitialized = 8;
    static constexpr u16 kNoIndex = 0xFFFF;
    static constexpr unsigned kNotFound = 0xFFFFFFFFu;
    // The save version that reaches every property (private snapshots).
    static constexpr unsigned kAllVersions = 0xFFFFFFFFu;

    TSTarget() = default;
    TSTarget(const TSTarget&) = delete;
    TSTarget& operator=(const TSTarget&) = delete;
    virtual ~TSTarget() = default;

    // Storage comes from a block allocator (or a pool that frees it itself),
    // so deleting a logic object only runs its destructor.
    static void operator delete(void*) noexcept {}
    static void* operator new(std::size_t, void* where) noexcept { return where; }

    // ---- hooks (the base does nothing) ------------------------------------------
    virtual void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) {
        (void)a;
        (void)b;
    }
    virtual void PreInitialize() {}
    virtual void InitializeGeometry() {}
    virtual void DestroyGeometry() {}
    virtual void Initialize() {}
    virtual void PostInitialize() {}
    virtual void PreSave() {}
    virtual void GetMemStats(TSMemStat& stats, unsigned flags) {
        (void)stats;
        (void)flags;
    }
    // A bit mask of the properties serializable at `version`, then the saved
    // form of each one whose value differs from its default.
    virtual void Save(DataBufferIOHandler& handler, unsigned version);
    virtual void PostSave() {}
    virtual void PreLoad() {}
    // Reads what Save wrote: set bits straight into storage (no setter),
    // clear bits give the default through the setter.
    virtual void Load(DataBufferIOHandler& handler, unsigned version);
    // Reads the same bytes as Load into nothing, marking the handler refused
    // at a value no property of the object takes: the check before a state
    // is loaded.
    void Skim(DataBufferIOHandler& handler, unsigned version);
    // True asks for PostPostLoad once every object has run PostLoad.
    virtual bool PostLoad() { return false; }
    virtual void PostPostLoad() {}
    virtual bool IsPropertySerializable(const TSPropertyDesc& desc) { return desc.IsSaved(); }
    virtual void Reset() {}
    virtual void AutoDump() {}

    // ---- creation -------------------------------------------------------------------
    // An object of a type named as descriptions name it ("StateSwitchX5INT"),
    // not added to the engine's object list. Null for an unknown type.
    static TSTarget* Create(TSEngine* engine, const TSStr& typeName, const TSStr& name, bool initialize);
    // Stores engine, descriptor, instance count and name, writes every
    // property's default through its setter and, with `initialize`, runs
    // PreInitialize, Initialize and PostInitialize (each at most once).
    static TSTarget* InitTarget(TSEngine* engine, TSTarget* object, TSTargetDesc* desc, int count, const TSStr& name,
                                bool initialize);
    // The engine whose allocator the next factory call takes memory from.
    static TSEngine* m_Allocator;
    // Uninitialised storage in m_Allocator's block allocator (the global one
    // without an engine).
    static void* AllocateMemory(std::size_t size, std::size_t align = alignof(std::max_align_t));
    template <class T>
    static void* Allocate(TSBlockAllocator* allocator) {
        return allocator ? allocator->AllocateRaw(sizeof(T), alignof(T)) : AllocateMemory(sizeof(T), alignof(T));
    }
    // The factory of class C, for TSTargetDesc::m_Create.
    template <class C>
    static TSTarget* CreateInstance(TSEngine* engine, TSTargetDesc* desc, int count, const TSStr& name,
                                    bool initialize) {
        m_Allocator = engine;
        C* object = ::new (AllocateMemory(sizeof(C), alignof(C))) C();
        return InitTarget(engine, object, desc, count, name, initialize);
    }

    // ---- descriptors and registry (forwarding to the global registry) ---------------
    // The root descriptor: no name, no members; derived classes copy it.
    static TSTargetDesc& GetDescStatic();
    static bool RegisterTarget(TSTargetDesc* desc) { return TSTypeRegistry::GetGlobal().Register(desc); }
    static bool ParseTypeName(const TSStr& full, TSStr& baseName, TSStr& baseNameX, int& count) {
        return TSTypeRegistry::ParseTypeName(full, baseName, baseNameX, count);
    }
    static bool FindType(const TSStr& full, TSTargetDesc*& desc, int& count) {
        return TSTypeRegistry::GetGlobal().FindType(full, desc, count);
    }
    static bool IsInstanceOf(const TSTargetDesc* desc, const TSStr& typeName) {
        return TSTypeRegistry::IsInstanceOf(desc, typeName);
    }
    static TSTargetDesc* GetTypeByOldIndex(int index) { return TSTypeRegistry::GetGlobal().GetTypeByOldIndex(index); }
    bool IsInstanceOf(const TSStr& typeName) const { return IsInstanceOf(m_Desc, typeName); }

    // ---- life cycle --------------------------------------------------------------------
    // Each runs its hook unless it has run (the flag is set first, so a hook
    // that re-enters does not run twice).
    void CheckPreInitialized();
    void CheckInitialized();
    void CheckPostInitialized();
    bool IsInitialized() const { return (m_InitFlags & kInitialized) != 0; }

    // Every property (or, with `onlySaved`, every property saved at any
    // version) back to its default, through its setter.
    void SetPropertiesToDefault(bool onlySaved);
    bool DuplicateCheck(const TSStr& name);

    // ---- members by lookup name (exact bytes; kNotFound when absent) ---------------
    unsigned FindSignal(const TSStr& name, bool unused = false) const;
    unsigned FindSlot(const TSStr& name, bool unused = false) const;
    unsigned FindProperty(const TSStr& name, bool unused = false) const;

    // The value of a property read as T. A missing property, or one whose
    // provider holds another C++ type (reading it as T would reinterpret its
    // memory), gives a static default T, the latter with a warning. The
    // type text is not consulted.
    template <class T>
    T& GetProperty(const TSStr& name, const TSStr& typeText = TSStr()) {
        (void)typeText;
        void* value = GetPropertyAddress(name, TSValueTypeId<T>());
        if (value) return *static_cast<T*>(value);
        static T null;
        null = T();
        return null;
    }

    // ---- signals -----------------------------------------------------------------------
    // The connector of signal `index`, or a shared empty one when the signal
    // is unconnected or the index is not below the type's signal count.
    const TSConnector& GetConnection(unsigned index) const;
    // Emits a signal with its payload at its declared width.
    void EmitVoid(unsigned index) {
        const s64 zero = 0;
        GetConnection(index)._Call(this, &zero);
    }
    void EmitInt(unsigned index, s64 value) { GetConnection(index)._Call(this, &value); }
    void EmitBool(unsigned index, bool value) { GetConnection(index)._Call(this, &value); }
    void EmitFloat(unsigned index, f32 value) { GetConnection(index)._Call(this, &value); }
    void EmitText(unsigned index, const TSUcs2& value) { GetConnection(index)._Call(this, &value); }

    // ---- saved properties ---------------------------------------------------------------
    // Serializable at `version`: the object agrees (the virtual above), the
    // property is saved, applies to this instance count, and the version is
    // within both the type's and the property's range.
    bool IsPropertySerializable(const TSPropertyDesc& desc, unsigned version);
    bool IsTypeSavedAt(unsigned version) const;
    // The rule of classes with a skip-hot-seat property: a saved property,
    // unless `skipHotseat` is set while the engine saves or restores a
    // player's hot-seat snapshot.
    bool IsSavedOutsideSkippedHotseat(const TSPropertyDesc& desc, bool skipHotseat) const;

    // ---- text form --------------------------------------------------------------------
    // "[Type]name = \n{\n" + "lookupName = value\n" per property that applies
    // to the instance count + "}\n".
    Qe::String ToString();
    // Creates (initialised) the object a ToString text names: the type
    // between the leading "[" and the first "]", the name from there to the
    // blank before the first "=". Null for text not of that shape.
    static TSTarget* Parse(TSEngine* engine, const Qe::PureString& text);

    // ---- counting (TSPtr) ------------------------------------------------------------
    void AddRef() { m_RefCount.AddRef(); }
    // Destroys the object when the last holder lets go.
    void Release() {
        if (m_RefCount.ReleaseRef()) delete this;
    }

    // ---- accessors ----------------------------------------------------------------------
    TSEngine* GetEngine() const { return m_Engine; }
    TSTargetDesc* GetDesc() const { return m_Desc; }
    const TSStr& GetName() const { return m_Name; }
    const TSStr& GetTypeName() const;
    u16 GetIndex() const { return m_Index; }
    u16 GetInstanceCount() const { return m_InstanceCount; }
    u8 GetInitFlags() const { return m_InitFlags; }
    u8 GetResetOrder() const { return m_ResetOrder; }
    u8 GetPostLoadOrder() const { return m_PostLoadOrder; }
    u8 GetRefCount() const { return m_RefCount.Get(); }

private:
    void LoadSaved(DataBufferIOHandler& handler, unsigned version, bool skim);

protected:
    void Setup(TSEngine* engine, TSTargetDesc* desc, int count, const TSStr& name);
    void* GetPropertyAddress(const TSStr& name, const void* valueTypeId);

    TSEngine* m_Engine = nullptr;
    TSTargetDesc* m_Desc = nullptr;
    TSStr m_Name;
    u16 m_Index = kNoIndex;
    u16 m_InstanceCount = 0;
    u16* m_Connections = nullptr; // one entry per signal; 0xFFFF: unconnected
    u8 m_InitFlags = 0;
    u8 m_ResetOrder = 128;
    u8 m_PostLoadOrder = 0;
    TSRefCount8 m_RefCount;

    friend class TSEngine;
};

// The descriptor of logic class T, built on the first call: it starts from
// `base`, takes `name` and T's factory, `describe` (when given) adds T's own
// members and flags, and it is registered. A class keeps `desc` and `done`
// as statics of its GetDescStatic and answers this.
template <class T>
TSTargetDesc* TSDescribeClass(TSTargetDesc& desc, bool& done, const TSTargetDesc& base, const char* name,
                              void (*describe)(TSTargetDesc&) = nullptr) {
    if (!done) {
        desc.CopyFrom(base);
        desc.m_Name = name;
        desc.m_Create = &TSTarget::CreateInstance<T>;
        desc.m_Initialized = &done;
        if (describe) describe(desc);
        TSTarget::RegisterTarget(&desc);
    }
    return &desc;
}

// GetDescStatic of logic class C in one line: the descriptor built once from
// `base` under `name`, C::Describe adding C's members (statics of this
// function, one pair per class).
template <class C>
TSTargetDesc* TSDescribeClassOnce(const TSTargetDesc& base, const char* name) {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<C>(desc, done, base, name, &C::Describe);
}
