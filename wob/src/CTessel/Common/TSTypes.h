#pragma once
// Type descriptors of logic classes and the registry that finds them by name.
//
// Each logic class describes itself once, in a TSTargetDesc: its logic type
// name, its factory, its properties, slots and signals (the base class's
// first, at the same indices), the interfaces it implements and the instance
// counts it accepts. The descriptors are built by the classes' static
// initialisers through TSTypeInitializer and numbered by name, so the order
// in which the linker happens to run those initialisers means nothing.
#include "CTessel/Common/TSString.h"
#include "qe/Array.h"
#include "qe/Types.h"

#include <initializer_list>
#include <type_traits>

class TSTarget;
class TSEngine;
class TSPropertyValueProviderBase;

// ---- bound member functions ------------------------------------------------------
// A setter (or slot handler) receives the object, the number bound to a
// numbered member (0xFFFF for none) and a pointer to the value. A getter
// answers the address of the value's storage.

struct TSSetter {
    using Function = void (*)(TSTarget* object, u16 bound, const void* value);
    Function fn = nullptr;
    u16 bound = 0xFFFF;

    void Call(TSTarget* object, const void* value) const {
        if (fn) fn(object, bound, value);
    }
};

struct TSGetter {
    using Function = void* (*)(TSTarget* object, u16 bound);
    Function fn = nullptr;
    u16 bound = 0xFFFF;

    void* Call(TSTarget* object) const { return fn ? fn(object, bound) : nullptr; }
};

namespace TSBindDetail {
template <class M>
struct Method;
template <class C, class R, class A>
struct Method<R (C::*)(A)> {
    using Class = C;
    using Value = std::remove_cvref_t<A>;
    static constexpr bool bound = false;
};
template <class C, class R, class B, class A>
struct Method<R (C::*)(B, A)> {
    using Class = C;
    using Value = std::remove_cvref_t<A>;
    static constexpr bool bound = true;
};
template <class M>
struct Getter;
template <class C, class V>
struct Getter<V C::*> {
    using Class = C;
    static void* get(C* object, V C::*member, u16) { return &(object->*member); }
};
template <class C, class V>
struct Getter<V& (C::*)()> {
    using Class = C;
    static void* get(C* object, V& (C::*method)(), u16) { return &(object->*method)(); }
};
template <class C, class V>
struct Getter<V& (C::*)(u16)> {
    using Class = C;
    static void* get(C* object, V& (C::*method)(u16), u16 bound) { return &(object->*method)(bound); }
};
} // namespace TSBindDetail

// A setter from `void C::SetX(const V&)`, or `void C::SetX(u16 number, const
// V&)` for a numbered member (the number is `bound`).
template <auto M>
TSSetter TSBindSetter(u16 bound = 0xFFFF) {
    using Info = TSBindDetail::Method<decltype(M)>;
    TSSetter setter;
    setter.bound = bound;
    setter.fn = [](TSTarget* object, u16 number, const void* value) {
        auto* self = static_cast<typename Info::Class*>(object);
        const auto& v = *static_cast<const typename Info::Value*>(value);
        if constexpr (Info::bound)
            (self->*M)(number, v);
        else
            (self->*M)(v);
    };
    return setter;
}
// Slot handlers bind the same way; they receive the payload.
template <auto M>
TSSetter TSBindSlot(u16 bound = 0xFFFF) {
    return TSBindSetter<M>(bound);
}
// A getter from a data member (`&C::m_Value`) or from `V& C::GetX()` /
// `V& C::GetX(u16 number)`.
template <auto M>
TSGetter TSBindGetter(u16 bound = 0xFFFF) {
    using Info = TSBindDetail::Getter<decltype(M)>;
    TSGetter getter;
    getter.bound = bound;
    getter.fn = [](TSTarget* object, u16 number) -> void* {
        return Info::get(static_cast<typename Info::Class*>(object), M, number);
    };
    return getter;
}

// ---- member descriptors ------------------------------------------------------------

struct TSPropertyDesc {
    // The bit of flags that saves the property with the logic state (and puts
    // it in the save-game hash). The bit of value 1 is recorded only.
    static constexpr int kFlagSaved = 2;

    TSPropertyDesc() = default;
    // Copies the provider's signature as the property's type text.
    TSPropertyDesc(int index, const TSStr& name, int threshold, const TSStr& lookupName, TSSetter setter,
                   TSGetter getter, TSPropertyValueProviderBase* provider, int flags, u32 minVersion = 0,
                   u32 maxVersion = 0xFFFFFFFFu);

    bool IsSaved() const { return (flags & kFlagSaved) != 0; }
    bool HasVersion(u32 version) const { return minVersion <= version && version <= maxVersion; }

    int index = 0;
    TSStr name;        // the stem of a numbered member ("limit_")
    int threshold = -1; // applies to objects whose instance count is above it
    TSStr lookupName;  // the name descriptions use ("limit_1")
    TSSetter setter;
    TSGetter getter;
    TSPropertyValueProviderBase* provider = nullptr;
    int flags = 0;
    u32 minVersion = 0;
    u32 maxVersion = 0xFFFFFFFFu;
    TSStr typeText;
};

struct TSSlotDesc {
    TSSlotDesc() = default;
    // A payload type text "TSVoid" is kept as "void".
    TSSlotDesc(int index, const TSStr& name, int threshold, const TSStr& lookupName, TSSetter handler,
               const TSStr& payloadTypeText);

    int index = 0;
    TSStr name;
    int threshold = -1;
    TSStr lookupName;
    TSSetter handler;
    TSStr payloadType;
};

struct TSSignalDesc {
    TSSignalDesc() = default;
    TSSignalDesc(int index, const TSStr& name, int threshold, const TSStr& lookupName, const TSStr& payloadTypeText);

    int index = 0;
    TSStr name;
    int threshold = -1;
    TSStr lookupName;
    TSStr payloadType;
};

// Two property families kept side by side: entry k of `b` right behind
// entry k of `a`.
struct PropertyPair {
    TSStr a;
    TSStr b;
};

// "void" for "TSVoid", else the text itself.
TSStr TSPayloadTypeText(const TSStr& text);
// The lookup name of a numbered member: the stem followed by the number
// ("limit_" 1 gives "limit_1"), kept in the global block allocator.
TSStr TSNumberedName(const TSStr& stem, int number);

// ---- the type descriptor ---------------------------------------------------------

class TSTargetDesc {
public:
    using CreateFunction = TSTarget* (*)(TSEngine* engine, TSTargetDesc* desc, int count, const TSStr& name,
                                         bool initialize);
    using CastFunction = void* (*)(TSTarget* object);

    static constexpr int kMaxInterfaces = 8;
    // A save mask is at most 128 bytes.
    static constexpr int kMaxSavedProperties = 1024;
    // Flag: the type's own objects stay out of the engine's per-type index.
    static constexpr u32 kNoTypeIndex = 1;

    TSTargetDesc();

    // No interface: the answer of every unused cast table entry.
    static void* NullInterfaceCastFunction(TSTarget* object);

    // Starts a derived type from its base: type chain, members, groups,
    // interface table and names, instance counts. Name, factory and flags
    // are the derived type's own to set.
    void CopyFrom(const TSTargetDesc& base);

    // Appends a member; its index is the current count of its array.
    int AddProperty(const TSStr& name, int threshold, const TSStr& lookupName, TSSetter setter, TSGetter getter,
                    TSPropertyValueProviderBase* provider, int flags, u32 minVersion = 0,
                    u32 maxVersion = 0xFFFFFFFFu);
    int AddProperty(const TSStr& name, TSSetter setter, TSGetter getter, TSPropertyValueProviderBase* provider,
                    int flags, u32 minVersion = 0, u32 maxVersion = 0xFFFFFFFFu) {
        return AddProperty(name, -1, name, setter, getter, provider, flags, minVersion, maxVersion);
    }
    int AddSlot(const TSStr& name, int threshold, const TSStr& lookupName, TSSetter handler, const TSStr& payload);
    int AddSlot(const TSStr& name, TSSetter handler, const TSStr& payload) {
        return AddSlot(name, -1, name, handler, payload);
    }
    int AddSignal(const TSStr& name, int threshold, const TSStr& lookupName, const TSStr& payload);
    int AddSignal(const TSStr& name, const TSStr& payload) { return AddSignal(name, -1, name, payload); }

    // A run of numbered members ("limit_1" .. "limit_32", "Item0" ..): `count`
    // members named `stem` with lookup names stem + number, numbers from
    // `firstNumber` (0 or 1), thresholds 0 .. count - 1. Setters, getters and
    // slot handlers are bound to each member's number. Answers the index of
    // the first member.
    int AddPropertyRun(const TSStr& stem, int firstNumber, int count, TSSetter setter, TSGetter getter,
                       TSPropertyValueProviderBase* provider, int flags, u32 minVersion = 0,
                       u32 maxVersion = 0xFFFFFFFFu);
    int AddSlotRun(const TSStr& stem, int firstNumber, int count, TSSetter handler, const TSStr& payload);
    int AddSignalRun(const TSStr& stem, int firstNumber, int count, const TSStr& payload);

    // Records that family `b` sorts behind family `a` at registration.
    void GroupProperties(const TSStr& a, const TSStr& b);
    // Replaces the accepted instance counts; callers may append more.
    void SetMultiSizes(std::initializer_list<int> counts);
    void AddMultiSize(int count) { m_InstanceCounts.add(count); }
    // The count of an object whose type name carries none: the first
    // accepted count, or 0.
    int GetDefaultInstanceCount() const { return m_InstanceCounts.count ? m_InstanceCounts[0] : 0; }
    // The largest count worth giving an object: one above the highest
    // threshold of the numbered members, or 65535 when there are none.
    int GetMaxInstanceCount() const;

    // Stores the cast of interface `id` and appends its name. False (with
    // an error in the log) for an id past the cast table.
    bool SetInterface(int id, CastFunction cast, const TSStr& interfaceName);
    // The object's interface part, or null.
    void* Cast(TSTarget* object, int id) const;

    // Re-orders the properties by their groups and renumbers them.
    void SortProperties();

    // True when this type or one of its ancestors has that logic type name.
    bool IsA(const TSStr& typeName) const;

    bool* m_Initialized = nullptr;
    int m_TypeNumber = -1;
    u32 m_MinVersion = 0;
    u32 m_MaxVersion = 0xFFFFFFFFu;
    TSStr m_Name;
    CreateFunction m_Create = nullptr;
    u32 m_Flags = 0;
    int m_OldIndex = -1; // the type's index in saves of older versions
    Qe::DynamicArray<TSTargetDesc*> m_TypeChain; // ancestors first, then itself
    Qe::DynamicArray<TSPropertyDesc> m_Properties;
    Qe::DynamicArray<TSSlotDesc> m_Slots;
    Qe::DynamicArray<TSSignalDesc> m_Signals;
    Qe::DynamicArray<TSStr> m_InterfaceNames;
    Qe::DynamicArray<int> m_InstanceCounts;
    Qe::DynamicArray<PropertyPair> m_Groups;
    CastFunction m_Casts[kMaxInterfaces];
};

// ---- the registry ----------------------------------------------------------------

// Descriptors by logic type name. The process has one (GetGlobal); tests may
// keep their own.
class TSTypeRegistry {
public:
    static TSTypeRegistry& GetGlobal();

    // Finishes a descriptor and enters it: sets its done flag, sorts its
    // property groups, appends it to its own type chain and files it under
    // its name (a second type of one name replaces the first, with an
    // error). False for a type with more saved properties than a save mask
    // can hold, or without a name.
    bool Register(TSTargetDesc* desc);
    // Sorts by name and numbers the types 0, 1, 2 ... in that order.
    void Number();

    TSTargetDesc* Find(const TSStr& name) const;
    int GetCount() const { return m_Types.count; }
    TSTargetDesc* GetAt(int index) const { return m_Types[index]; }
    // The type whose old save-file index is `index`, or null.
    TSTargetDesc* GetTypeByOldIndex(int index) const;
    // Old indices of an old save version: the current numbers serve every
    // version so far.
    void SetOldIndices(unsigned version);

    // Splits a logic type name as a description writes it into the base name
    // and the instance count: the digits behind the last capital X that is
    // not the first character ('StateSwitchX5INT' and 'StateSwitchINTX5' both
    // give 'StateSwitchINT' and 5), or else the digits at the end
    // ('StateDiverterINT5'). No count gives -1. `baseNameX` is the base name
    // followed by "X". False when the count does not fit in 16 bits.
    static bool ParseTypeName(const TSStr& full, TSStr& baseName, TSStr& baseNameX, int& count);
    // The descriptor under the full name, else under base name + "X", else
    // under the base name, and the object's instance count (the one in the
    // name, else the type's default). False (desc null) for an unknown type
    // or a count the type cannot hold.
    bool FindType(const TSStr& full, TSTargetDesc*& desc, int& count) const;
    static bool IsInstanceOf(const TSTargetDesc* desc, const TSStr& typeName);

private:
    int lowerBound(const TSStr& name) const;

    Qe::DynamicArray<TSTargetDesc*> m_Types; // by name once numbered
    bool m_Sorted = true;
};

// The registration functions the logic classes' static initialisers append
// (each answers its class's descriptor, building it on the first call).
class TSTypeInitializer {
public:
    using RegisterFunction = TSTargetDesc* (*)();
    // The whole program registers some 500 types; nothing saved or hashed
    // depends on this size. A type left out makes every description that
    // names it fail, so the refusals are counted for a start-up check.
    static constexpr int kMaxFunctions = 1024;

    static TSTypeInitializer& Get();

    // False (with an error in the log, and counted) past kMaxFunctions.
    bool Add(RegisterFunction function);
    // Calls every function once and numbers the registry by name. Runs once
    // for the global list; later calls only register late additions.
    static void InitializeTypes();
    // The same over a list and registry of one's own.
    void InitializeTypes(TSTypeRegistry& registry);
    static void SetOldIndices(unsigned version) { TSTypeRegistry::GetGlobal().SetOldIndices(version); }

    int GetCount() const { return m_Count; }
    // Registrations refused because the list was full.
    int GetRefusedCount() const { return m_Refused; }
    bool IsInitialized() const { return m_Done == m_Count && m_Count > 0; }

    TSTypeInitializer() = default;

private:
    RegisterFunction m_Functions[kMaxFunctions] = {};
    int m_Count = 0;
    int m_Done = 0; // functions already run
    int m_Refused = 0;
};
