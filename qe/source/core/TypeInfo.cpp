/*
 * Keeps type descriptors as a forest, and tables of start and exit hooks. Constructors only queue
 * a descriptor, a root in the roots list and a derived one in the pending list. TypeInfo::update
 * then links the pending ones under their parents and numbers the forest, so it must run before
 * find can reach descendants; unlink undoes the linking. Roots, pending and child lists share the
 * same link pointers, so a descriptor may be in only one list at a time.
 */
#include "qe/TypeInfo.h"

#include "qe/Fatal.h"

namespace Qe {

Array<ConstString> system;

// List heads are plain pointers so they are valid (zero) before any
// descriptor's constructor runs, whatever the order of static initialisation.
struct TypeInfoLists {
    struct List {
        TypeInfo* first;
        TypeInfo* last;
    };

    static constinit List roots;
    static constinit List pending;

    static void append(List& list, TypeInfo* info)
    {
        info->m_previous = list.last;
        info->m_next = nullptr;
        if (list.last)
            list.last->m_next = info;
        else
            list.first = info;
        list.last = info;
    }

    // Expects info to be in this list or in none; with null links and neither end matching, the
    // list stays as it is.
    static void remove(List& list, TypeInfo* info)
    {
        if (info->m_previous)
            info->m_previous->m_next = info->m_next;
        else if (list.first == info)
            list.first = info->m_next;
        if (info->m_next)
            info->m_next->m_previous = info->m_previous;
        else if (list.last == info)
            list.last = info->m_previous;
        info->m_previous = info->m_next = nullptr;
    }

    // Returns a copy of the two end pointers, so a caller that changes the list must write them
    // back to the parent.
    static List childrenOf(TypeInfo* parent) { return {parent->m_firstChild, parent->m_lastChild}; }

    static void appendChild(TypeInfo* parent, TypeInfo* child)
    {
        List list = childrenOf(parent);
        append(list, child);
        parent->m_firstChild = list.first;
        parent->m_lastChild = list.last;
    }

    static void removeChild(TypeInfo* parent, TypeInfo* child)
    {
        List list = childrenOf(parent);
        remove(list, child);
        parent->m_firstChild = list.first;
        parent->m_lastChild = list.last;
    }

    // Gives `info` and its subtree consecutive indices from `counter`.
    static s32 number(TypeInfo* info, s32 counter)
    {
        // Numbers a parent before its children, so m_firstIndex to m_lastIndex spans the whole
        // subtree. A root with children A and B, where A has child C, gets 0-3, A 1-2, C 2-2 and B
        // 3-3.
        info->m_firstIndex = counter++;
        for (TypeInfo* child = info->m_firstChild; child; child = child->m_next)
            counter = number(child, counter);
        info->m_lastIndex = counter - 1;
        return counter;
    }

    static void detachDescendants(TypeInfo* info)
    {
        while (TypeInfo* child = info->m_firstChild) {
            // Must come before the append, which overwrites the links that tie the child to its
            // siblings.
            removeChild(info, child);
            append(pending, child);
            detachDescendants(child);
        }
    }

    static bool contains(const List& list, const TypeInfo* info)
    {
        for (const TypeInfo* at = list.first; at; at = at->m_next)
            if (at == info)
                return true;
        return false;
    }
};

constinit TypeInfoLists::List TypeInfoLists::roots{nullptr, nullptr};
constinit TypeInfoLists::List TypeInfoLists::pending{nullptr, nullptr};

TypeInfo::TypeInfo(int id, const char* name) : m_name(name), m_id(id)
{
    TypeInfoLists::append(TypeInfoLists::roots, this);
}

// Stores only the parent's address, because with static descriptors the parent may not be
// constructed yet. Linking waits for update.
TypeInfo::TypeInfo(int id, const char* name, TypeInfo& parent) : m_parent(&parent), m_name(name), m_id(id)
{
    TypeInfoLists::append(TypeInfoLists::pending, this);
}

TypeInfo::~TypeInfo()
{
    // Normally the registry is unlinked before static destructors run. When
    // it is not (a program that never shut the system down, a test's local
    // tree), whatever goes first must leave no link to itself behind: its
    // children return to the pending list, and it leaves the list it is in.
    while (TypeInfo* child = m_firstChild) {
        TypeInfoLists::removeChild(this, child);
        TypeInfoLists::append(TypeInfoLists::pending, child);
    }
    // The parent is touched only if this descriptor is not pending. A parent destroyed earlier has
    // moved its children to pending, and its pointer must no longer be followed.
    if (!m_parent)
        TypeInfoLists::remove(TypeInfoLists::roots, this);
    else if (TypeInfoLists::contains(TypeInfoLists::pending, this))
        TypeInfoLists::remove(TypeInfoLists::pending, this);
    else
        TypeInfoLists::removeChild(m_parent, this);
}

void TypeInfo::update()
{
    while (TypeInfo* info = TypeInfoLists::pending.first) {
        TypeInfoLists::remove(TypeInfoLists::pending, info);
        TypeInfoLists::appendChild(info->m_parent, info);
    }
    s32 counter = 0;
    for (TypeInfo* root = TypeInfoLists::roots.first; root; root = root->m_next)
        counter = TypeInfoLists::number(root, counter);
}

void TypeInfo::unlink()
{
    for (TypeInfo* root = TypeInfoLists::roots.first; root; root = root->m_next)
        TypeInfoLists::detachDescendants(root);
}

// Searches depth first, starting with this descriptor; the first match wins, and null means no
// match.
const TypeInfo* TypeInfo::find(unsigned id) const
{
    if (static_cast<unsigned>(m_id) == id)
        return this;
    for (const TypeInfo* child = m_firstChild; child; child = child->m_next)
        if (const TypeInfo* found = child->find(id))
            return found;
    return nullptr;
}

const TypeInfo* TypeInfo::firstRoot()
{
    return TypeInfoLists::roots.first;
}

namespace {

struct Hook {
    s32 priority;
    void (*function)(void*);
    void* argument;
};

struct HookTable {
    Hook entries[MaxHooks];
    s32 count;
};

constinit HookTable startHooks{};
constinit HookTable exitHooks{};

void record(HookTable& table, const char* what, void (*function)(void*), void* argument, int priority)
{
    if (table.count >= MaxHooks)
        fatal(what);
    table.entries[table.count++] = Hook{priority, function, argument};
}

} // namespace

void addAtStart(void (*function)(void*), void* argument, int priority)
{
    record(startHooks, "addAtStart: more than 128 start hooks", function, argument, priority);
}

void addAtExit(void (*function)(void*), void* argument, int priority)
{
    record(exitHooks, "addAtExit: more than 128 exit hooks", function, argument, priority);
}

void runStartHooks()
{
    // Hooks may record further start hooks; take them in rounds until the
    // table stays empty.
    while (startHooks.count > 0) {
        // Works on a copy and empties the table, since a hook that calls addAtStart writes to it.
        // A hook added that way waits for the next round, even if its priority is lower than those
        // still to run.
        HookTable round = startHooks;
        startHooks.count = 0;
        // Stable insertion sort: equal priorities keep their recording order.
        for (s32 i = 1; i < round.count; ++i) {
            Hook hook = round.entries[i];
            s32 j = i;
            // Lower priorities run first. The strict comparison keeps ties in order: 5, 1, 5
            // becomes 1, 5, 5 with the first 5 still ahead.
            for (; j > 0 && round.entries[j - 1].priority > hook.priority; --j)
                round.entries[j] = round.entries[j - 1];
            round.entries[j] = hook;
        }
        for (s32 i = 0; i < round.count; ++i)
            round.entries[i].function(round.entries[i].argument);
    }
}

int startHookCount()
{
    return startHooks.count;
}

int exitHookCount()
{
    return exitHooks.count;
}

bool isLittleEndian(QePlatform platform)
{
    if (platform < 1 || platform > 10)
        fatal("isLittleEndian: unknown platform number");
    // The constant is a bit table with platform n at bit n - 1: platform 3 shifts by 2 and finds a
    // set bit, platform 9 shifts by 8 and finds a clear one.
    return (764u >> (platform - 1)) & 1u;
}

} // namespace Qe
