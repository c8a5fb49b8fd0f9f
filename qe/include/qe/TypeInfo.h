#pragma once
// The type registry: every loadable engine class declares a static
// descriptor (numeric id, name, parent). Descriptors are constructed during
// static initialisation in any order, linked into trees and numbered once at
// start-up (`TypeInfo::update`), so "is B a kind of A" is an index-range test
// and a loader finds the creator of a class by its id under a family's root.
//
// Also here: the start and exit hook tables that modules fill during static
// initialisation, the program arguments (`Qe::system`) and the
// target-platform byte order.
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Types.h"

#include <typeinfo>

namespace Qe {

class TypeInfo {
public:
    // A root descriptor, appended to the root list.
    TypeInfo(int id, const char* name);
    // A descriptor under `parent`; pending until the next `update`. Only the
    // parent's address is kept, so the parent may be constructed later.
    TypeInfo(int id, const char* name, TypeInfo& parent);
    ~TypeInfo();
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    // Links every pending descriptor (oldest first) under its parent, then
    // numbers all trees in root order with one running counter.
    static void update();
    // Detaches every descendant of every root back onto the pending list.
    static void unlink();

    // Depth-first search of this subtree (this descriptor first); null when
    // no descriptor in it has `id`.
    const TypeInfo* find(unsigned id) const;

    // True when this type is `base` or derives from it (valid after update).
    bool isKindOf(const TypeInfo& base) const
    {
        return base.m_firstIndex <= m_firstIndex && m_firstIndex <= base.m_lastIndex;
    }

    int id() const { return m_id; }
    const char* name() const { return m_name; }
    const TypeInfo* parent() const { return m_parent; }
    const TypeInfo* firstChild() const { return m_firstChild; }
    const TypeInfo* nextSibling() const { return m_next; }
    s32 firstIndex() const { return m_firstIndex; }
    s32 lastIndex() const { return m_lastIndex; }

    static const TypeInfo* firstRoot();

private:
    friend struct TypeInfoLists;

    TypeInfo* m_previous = nullptr;
    TypeInfo* m_next = nullptr;
    TypeInfo* m_firstChild = nullptr;
    TypeInfo* m_lastChild = nullptr;
    TypeInfo* m_parent = nullptr;
    s32 m_firstIndex = -1;
    s32 m_lastIndex = -1;
    const char* m_name;
    s32 m_id;
};

// A descriptor that also carries the family's static creator object (whose
// virtual operation makes a new instance). Every descriptor of a family
// shares this layout, so a lookup under the root yields a creator whatever
// the depth of the class found.
template <class Creator>
class TypeInfo_WithCreatorRoot : public TypeInfo {
public:
    using RootInfo = TypeInfo_WithCreatorRoot<Creator>;
    using RootCreator = Creator;

    TypeInfo_WithCreatorRoot(int id, const char* name, const Creator& creator)
        : TypeInfo(id, name), m_creator(&creator)
    {
    }

    const Creator& creator() const { return *m_creator; }

    // The descriptor with `id` in this family (null when absent).
    const RootInfo* findWithCreator(unsigned id) const
    {
        return static_cast<const RootInfo*>(find(id));
    }

protected:
    TypeInfo_WithCreatorRoot(int id, const char* name, TypeInfo& parent, const Creator& creator)
        : TypeInfo(id, name, parent), m_creator(&creator)
    {
    }

private:
    const Creator* m_creator;
};

// `Creator` derives from the parent's creator class; `ParentInfo` is the
// parent's descriptor type (a root or another derived form).
template <class Creator, class ParentInfo>
class TypeInfo_WithCreatorDerived : public ParentInfo::RootInfo {
public:
    using RootInfo = typename ParentInfo::RootInfo;

    TypeInfo_WithCreatorDerived(int id, const char* name, ParentInfo& parent, const Creator& creator)
        : RootInfo(id, name, parent, creator)
    {
    }

    const Creator& creator() const { return static_cast<const Creator&>(RootInfo::creator()); }
};

// Mix-ins through which a loadable class reaches its descriptor. The root
// class of a family derives from TypeInfoableRoot<Self, Info>; each derived
// class from TypeInfoableDerived<Self, Info, Parent> in place of Parent. Each
// class defines its descriptor once, next to its definition:
//   template <> const Info Qe::TypeInfoableRoot<Self, Info>::m_stypeInfo{id, "Self", creator};
template <class Self, class Info>
class TypeInfoableRoot {
public:
    static const Info m_stypeInfo;

    virtual ~TypeInfoableRoot() = default;
    virtual const TypeInfo& typeInfo() const { return m_stypeInfo; }
    bool isKindOf(const TypeInfo& base) const { return typeInfo().isKindOf(base); }
    // Whether the object is of the class typeInfo() describes, not of a
    // class derived from it without a descriptor of its own (which may
    // replace any of its virtual functions).
    virtual bool typeInfoIsExact() const { return typeid(*this) == typeid(Self); }
};

template <class Self, class Info, class Parent>
class TypeInfoableDerived : public Parent {
public:
    using Parent::Parent;
    static const Info m_stypeInfo;

    const TypeInfo& typeInfo() const override { return m_stypeInfo; }
    bool typeInfoIsExact() const override { return typeid(*this) == typeid(Self); }
};

// Start and exit hooks: tables of up to 128 entries each, filled by modules
// during static initialisation. Recording more is a fatal error (the tables
// have a fixed size).
//
// Start hooks run once, in ascending priority (equal priorities in the order
// recorded), when the system starts, after the type registry is numbered.
// Running them empties the table. Exit hooks are only recorded:
// the services that record them are torn down by the system's shutdown
// directly, and the interned strings must outlive it.
enum { MaxHooks = 128 };

void addAtStart(void (*function)(void*), void* argument, int priority);
void addAtExit(void (*function)(void*), void* argument, int priority);

// Runs and removes the recorded start hooks, including those the hooks
// record themselves (called by the system start-up).
void runStartHooks();
int startHookCount();
int exitHookCount();

// The program's arguments: one view per argument, pointing at the process's
// own argument strings. Filled by Qe::initializeSystem, freed at exit.
extern Array<ConstString> system;

// Target platforms, numbered 1 to 10.
using QePlatform = int;

// True for platforms 3, 4, 5, 6, 7, 8 and 10, false for 1, 2 and 9; any
// other number is a fatal error.
bool isLittleEndian(QePlatform platform);

} // namespace Qe
