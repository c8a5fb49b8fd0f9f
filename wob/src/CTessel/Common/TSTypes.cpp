/*
 * Holds the descriptors of logic types and the registry that finds them by name. A descriptor
 * starts as a copy of its base, gathers its own properties, slots and signals, and is then
 * registered, which regroups its properties and appends it to its own type chain. The registry
 * keeps types in name order, so that a type's number is its position and lookups can search by
 * halves. FindType splits a name from a description into type and instance count before looking it
 * up. TSTypeInitializer collects registration functions first and runs them later, numbering the
 * types at the end.
 */
#include "CTessel/Common/TSTypes.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSMemory.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Print.h"

#include <algorithm>

// ---- member descriptors ------------------------------------------------------

TSPropertyDesc::TSPropertyDesc(int index_, const TSStr& name_, int threshold_, const TSStr& lookupName_,
                               TSSetter setter_, TSGetter getter_, TSPropertyValueProviderBase* provider_, int flags_,
                               u32 minVersion_, u32 maxVersion_)
    : index(index_), name(name_), threshold(threshold_), lookupName(lookupName_), setter(setter_), getter(getter_),
      provider(provider_), flags(flags_), minVersion(minVersion_), maxVersion(maxVersion_) {
    if (provider) typeText = provider->GetSignature();
}

// Slots and signals both pass their payload text through here, so an empty payload is spelled
// "void" in either descriptor.
TSStr TSPayloadTypeText(const TSStr& text) { return text == "TSVoid" ? TSStr("void") : text; }

TSSlotDesc::TSSlotDesc(int index_, const TSStr& name_, int threshold_, const TSStr& lookupName_, TSSetter handler_,
                       const TSStr& payloadTypeText)
    : index(index_), name(name_), threshold(threshold_), lookupName(lookupName_), handler(handler_),
      payloadType(TSPayloadTypeText(payloadTypeText)) {}

TSSignalDesc::TSSignalDesc(int index_, const TSStr& name_, int threshold_, const TSStr& lookupName_,
                           const TSStr& payloadTypeText)
    : index(index_), name(name_), threshold(threshold_), lookupName(lookupName_),
      payloadType(TSPayloadTypeText(payloadTypeText)) {}

// Stem "In" and number 3 give "In3". The result comes from the global allocator because the local
// string is destroyed on return.
TSStr TSNumberedName(const TSStr& stem, int number) {
    Qe::String text;
    text.format("%n%n", stem.view(), number);
    return TSBlockAllocator::GetGlobalAllocator().Allocate(text);
}

// ---- TSTargetDesc ----------------------------------------------------------------

TSTargetDesc::TSTargetDesc() {
    // Every entry points at a function from the start, so Cast can call through the table without
    // testing for null.
    for (CastFunction& cast : m_Casts) cast = &NullInterfaceCastFunction;
}

void* TSTargetDesc::NullInterfaceCastFunction(TSTarget*) { return nullptr; }

// Replaces the member lists instead of appending to them, so it has to run before the type adds
// members of its own. Inherited members come first and keep their indices while the new ones are
// appended. Name, factory and type number are not copied; they belong to each type.
void TSTargetDesc::CopyFrom(const TSTargetDesc& base) {
    m_MinVersion = base.m_MinVersion;
    m_MaxVersion = base.m_MaxVersion;
    m_TypeChain = base.m_TypeChain;
    m_Properties = base.m_Properties;
    m_Slots = base.m_Slots;
    m_Signals = base.m_Signals;
    m_InterfaceNames = base.m_InterfaceNames;
    m_InstanceCounts = base.m_InstanceCounts;
    m_Groups = base.m_Groups;
    for (int i = 0; i < kMaxInterfaces; ++i) m_Casts[i] = base.m_Casts[i];
}

int TSTargetDesc::AddProperty(const TSStr& name, int threshold, const TSStr& lookupName, TSSetter setter,
                              TSGetter getter, TSPropertyValueProviderBase* provider, int flags, u32 minVersion,
                              u32 maxVersion) {
    // The index is the position the property is about to take. SortProperties may move the
    // property later, so the returned value holds only until registration when groups are
    // declared.
    const int index = m_Properties.count;
    m_Properties.add(
        TSPropertyDesc(index, name, threshold, lookupName, setter, getter, provider, flags, minVersion, maxVersion));
    return index;
}

int TSTargetDesc::AddSlot(const TSStr& name, int threshold, const TSStr& lookupName, TSSetter handler,
                          const TSStr& payload) {
    const int index = m_Slots.count;
    m_Slots.add(TSSlotDesc(index, name, threshold, lookupName, handler, payload));
    return index;
}

int TSTargetDesc::AddSignal(const TSStr& name, int threshold, const TSStr& lookupName, const TSStr& payload) {
    const int index = m_Signals.count;
    m_Signals.add(TSSignalDesc(index, name, threshold, lookupName, payload));
    return index;
}

// Adds `count` properties that share one setter and getter, told apart by the bound number. The
// threshold counts from 0 whatever the first number is: firstNumber 1 and count 3 give the numbers
// 1, 2, 3 with thresholds 0, 1, 2. Returns the index of the first one.
int TSTargetDesc::AddPropertyRun(const TSStr& stem, int firstNumber, int count, TSSetter setter, TSGetter getter,
                                 TSPropertyValueProviderBase* provider, int flags, u32 minVersion, u32 maxVersion) {
    const int first = m_Properties.count;
    for (int i = 0; i < count; ++i) {
        const int number = firstNumber + i;
        // Setter and getter are by-value parameters, so rebinding them here changes only what the
        // next AddProperty receives.
        setter.bound = u16(number);
        getter.bound = u16(number);
        AddProperty(stem, i, TSNumberedName(stem, number), setter, getter, provider, flags, minVersion, maxVersion);
    }
    return first;
}

int TSTargetDesc::AddSlotRun(const TSStr& stem, int firstNumber, int count, TSSetter handler, const TSStr& payload) {
    const int first = m_Slots.count;
    for (int i = 0; i < count; ++i) {
        const int number = firstNumber + i;
        handler.bound = u16(number);
        AddSlot(stem, i, TSNumberedName(stem, number), handler, payload);
    }
    return first;
}

int TSTargetDesc::AddSignalRun(const TSStr& stem, int firstNumber, int count, const TSStr& payload) {
    const int first = m_Signals.count;
    for (int i = 0; i < count; ++i) AddSignal(stem, i, TSNumberedName(stem, firstNumber + i), payload);
    return first;
}

// Only records the pair; the properties move when SortProperties runs during registration.
void TSTargetDesc::GroupProperties(const TSStr& a, const TSStr& b) { m_Groups.add(PropertyPair{a, b}); }

void TSTargetDesc::SetMultiSizes(std::initializer_list<int> counts) {
    // Drops the counts inherited through CopyFrom, so a derived type states its full list.
    m_InstanceCounts.removeAll();
    for (int count : counts) m_InstanceCounts.add(count);
}

// Thresholds start at 0, so the highest one plus 1 is the count that reaches every numbered
// member: a run of eight ends at threshold 7 and gives 8. With no threshold of 0 or more, the
// answer is 65535, the largest count ParseTypeName accepts.
int TSTargetDesc::GetMaxInstanceCount() const {
    int highest = -1;
    for (const TSPropertyDesc& p : m_Properties) highest = std::max(highest, p.threshold);
    for (const TSSlotDesc& s : m_Slots) highest = std::max(highest, s.threshold);
    for (const TSSignalDesc& s : m_Signals) highest = std::max(highest, s.threshold);
    return highest < 0 ? 65535 : highest + 1;
}

bool TSTargetDesc::SetInterface(int id, CastFunction cast, const TSStr& interfaceName) {
    if (id < 0 || id >= kMaxInterfaces) {
        log_ts.write(Qe::ERROR, "type \"%n\": interface \"%n\" has id %n, past the cast table", m_Name.view(),
                     interfaceName.view(), id);
        return false;
    }
    // A null cast is stored as the null function, which keeps every table entry callable.
    m_Casts[id] = cast ? cast : &NullInterfaceCastFunction;
    m_InterfaceNames.add(interfaceName);
    return true;
}

void* TSTargetDesc::Cast(TSTarget* object, int id) const {
    if (!object || id < 0 || id >= kMaxInterfaces) return nullptr;
    return m_Casts[id](object);
}

// Interleaves the properties named by a group's second name with those named by its first.
// Declared as a a a b b b, the a's have the keys 0, 1001, 2002 and the b's get 3, 1004, 2005,
// which sorts to a b a b a b.
void TSTargetDesc::SortProperties() {
    const int n = m_Properties.count;
    if (m_Groups.count == 0 || n < 2) return;
    // The key scheme below keeps families apart only while every index is
    // below 1000.
    if (n >= 1000) {
        log_ts.write(Qe::ERROR, "type \"%n\": %n properties are too many to group", m_Name.view(), n);
        return;
    }
    struct Keyed {
        long long key;
        int index;
    };
    Qe::DynamicArray<Keyed> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i) keys.add(Keyed{1001LL * i, i});
    for (const PropertyPair& group : m_Groups) {
        int firstA = -1;
        for (int i = 0; i < n && firstA < 0; ++i)
            if (m_Properties[i].name == group.a) firstA = i;
        // Without a property of the first name there is nothing to line up with, so the group
        // leaves the order alone.
        if (firstA < 0) continue;
        int k = 0;
        for (int i = 0; i < n; ++i) {
            if (m_Properties[i].name != group.b) continue;
            // The k-th b gets the thousands of position firstA + k, and its own index as the
            // remainder decides the order within that thousand.
            keys[i].key = 1000LL * firstA + 1000LL * k + i;
            ++k;
        }
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
    Qe::DynamicArray<TSPropertyDesc> sorted;
    sorted.reserve(n);
    for (int i = 0; i < n; ++i) {
        sorted.add(m_Properties[keys[i].index]);
        // Indices must equal positions again after the move.
        sorted.last().index = i;
    }
    m_Properties = static_cast<Qe::DynamicArray<TSPropertyDesc>&&>(sorted);
}

bool TSTargetDesc::IsA(const TSStr& typeName) const {
    // The own name is compared first, so the answer is right even before Register has put the
    // descriptor into its own chain.
    if (m_Name == typeName) return true;
    for (const TSTargetDesc* ancestor : m_TypeChain)
        if (ancestor && ancestor->m_Name == typeName) return true;
    return false;
}

// ---- TSTypeRegistry ----------------------------------------------------------------

TSTypeRegistry& TSTypeRegistry::GetGlobal() {
    // Built on the first call, so it is ready even for registrations that run during static
    // initialisation.
    static TSTypeRegistry registry;
    return registry;
}

// First position whose name is not below `name`, or the type count when all are below. Valid only
// while m_Types is in name order.
int TSTypeRegistry::lowerBound(const TSStr& name) const {
    int lo = 0;
    int hi = m_Types.count;
    while (lo < hi) {
        const int mid = (lo + hi) >> 1;
        if (m_Types[mid]->m_Name.Compare(name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool TSTypeRegistry::Register(TSTargetDesc* desc) {
    if (!desc) return false;
    // Set before the checks, so a refused descriptor also counts as built and TSDescribeClass does
    // not describe it again.
    if (desc->m_Initialized) *desc->m_Initialized = true;
    if (desc->m_Name.IsEmpty()) {
        log_ts.write(Qe::ERROR, "a logic type without a name cannot be registered");
        return false;
    }
    int saved = 0;
    for (const TSPropertyDesc& p : desc->m_Properties)
        if (p.IsSaved()) ++saved;
    if (saved > TSTargetDesc::kMaxSavedProperties) {
        log_ts.write(Qe::ERROR, "type \"%n\": %n saved properties, more than a save mask holds", desc->m_Name.view(),
                     saved);
        return false;
    }
    desc->SortProperties();
    // The descriptor ends its own chain, so a type that copies it later inherits it as an
    // ancestor. The test on the last entry keeps a repeated registration from adding it twice.
    if (desc->m_TypeChain.count == 0 || desc->m_TypeChain.last() != desc) desc->m_TypeChain.add(desc);

    // Replace a type of the same name; otherwise keep the order once numbered.
    for (int i = 0; i < m_Types.count; ++i) {
        if (m_Types[i] != desc && m_Types[i]->m_Name == desc->m_Name) {
            log_ts.write(Qe::ERROR, "logic type \"%n\" is registered twice; the later one is kept",
                         desc->m_Name.view());
            // The names are equal, so taking over slot and number leaves the name order and the
            // other types' numbers intact.
            desc->m_TypeNumber = m_Types[i]->m_TypeNumber;
            m_Types[i] = desc;
            return true;
        }
        if (m_Types[i] == desc) return true;
    }
    if (m_Sorted && m_Types.count > 0) {
        // Registered late, after numbering: the numbers follow the names.
        m_Types.addAt(lowerBound(desc->m_Name), desc);
        // Every type behind the insertion point moves up by one: with B and D numbered 0 and 1,
        // adding C makes D number 2. Numbers read earlier may therefore be out of date.
        Number();
    } else {
        m_Types.add(desc);
        // A single type is in order by itself, so the next registration already takes the sorted
        // branch above.
        m_Sorted = m_Types.count < 2;
    }
    return true;
}

void TSTypeRegistry::Number() {
    std::stable_sort(m_Types.begin(), m_Types.end(),
                     [](const TSTargetDesc* a, const TSTargetDesc* b) { return a->m_Name.Compare(b->m_Name) < 0; });
    for (int i = 0; i < m_Types.count; ++i) {
        m_Types[i]->m_TypeNumber = i;
        m_Types[i]->m_OldIndex = i; // old saves share the current numbers
    }
    m_Sorted = true;
}

TSTargetDesc* TSTypeRegistry::Find(const TSStr& name) const {
    // The search by halves needs the name order; an unsorted list is walked from the front.
    if (m_Sorted) {
        const int at = lowerBound(name);
        return at < m_Types.count && m_Types[at]->m_Name == name ? m_Types[at] : nullptr;
    }
    for (TSTargetDesc* desc : m_Types)
        if (desc->m_Name == name) return desc;
    return nullptr;
}

TSTargetDesc* TSTypeRegistry::GetTypeByOldIndex(int index) const {
    for (TSTargetDesc* desc : m_Types)
        if (desc->m_OldIndex == index) return desc;
    return nullptr;
}

void TSTypeRegistry::SetOldIndices(unsigned version) {
    (void)version;
    // The version plays no part: old index and current number become the same for every type.
    for (TSTargetDesc* desc : m_Types) desc->m_OldIndex = desc->m_TypeNumber;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits, capped just above the 16-bit range so no text overflows.
int digitsValue(const char* p, int n) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        value = value * 10 + (p[i] - '0');
        if (value > 65536) value = 65536;
    }
    return value;
}

} // namespace

// Cuts the instance count out of a type name. "StateSwitchX5INT" gives the base "StateSwitchINT",
// the X form "StateSwitchINTX" and count 5; "Switch12" gives "Switch", "SwitchX" and 12. A name
// without a count keeps its full text as base, sets count to -1 and still succeeds.
bool TSTypeRegistry::ParseTypeName(const TSStr& full, TSStr& baseName, TSStr& baseNameX, int& count) {
    const char* p = full.GetData();
    const int n = int(full.GetLength());
    count = -1;
    int digitsStart = -1;
    int digitsEnd = -1;
    int cutStart = n;
    int cutEnd = n;

    int x = -1;
    // Only the last X is considered, and never one at the very front, so the base cannot lose its
    // beginning.
    for (int i = n - 1; i >= 1; --i)
        if (p[i] == 'X') {
            x = i;
            break;
        }
    if (x >= 1 && x + 1 < n && isDigit(p[x + 1])) {
        digitsStart = x + 1;
        digitsEnd = digitsStart;
        while (digitsEnd < n && isDigit(p[digitsEnd])) ++digitsEnd;
        cutStart = x;
        cutEnd = digitsEnd;
    } else {
        int start = n;
        while (start > 0 && isDigit(p[start - 1])) --start;
        // A name made of digits alone is left whole, since cutting them would leave no base.
        if (start < n && start > 0) {
            digitsStart = start;
            digitsEnd = n;
            cutStart = start;
            cutEnd = n;
        }
    }

    Qe::String base(p, cutStart);
    base += Qe::PureString(p + cutEnd, n - cutEnd);
    baseName.Set(base);
    Qe::String withX(base);
    withX += 'X';
    baseNameX.Set(withX);

    if (digitsStart < 0) return true;
    count = digitsValue(p + digitsStart, digitsEnd - digitsStart);
    // digitsValue stops at 65536, so any larger number arrives here as that value and is refused.
    if (count > 65535) {
        log_ts.write(Qe::ERROR, "type name \"%n\": the instance count is above 65535", full.view());
        return false;
    }
    return true;
}

// Callers may use `count` only when this returns true: `desc` stays null on every failure, while
// `count` may already have been written.
bool TSTypeRegistry::FindType(const TSStr& full, TSTargetDesc*& desc, int& count) const {
    desc = nullptr;
    TSStr base;
    TSStr baseX;
    int parsed = -1;
    if (!ParseTypeName(full, base, baseX, parsed)) return false;
    // The full text goes first, so a type registered with digits in its own name is found under
    // it. The X form is preferred to the plain base when both are registered.
    TSTargetDesc* found = Find(full);
    if (!found) found = Find(baseX);
    if (!found) found = Find(base);
    if (!found) return false;
    count = parsed >= 0 ? parsed : found->GetDefaultInstanceCount();
    if (parsed >= 0 && parsed > found->GetMaxInstanceCount()) {
        // A class sizes its storage for its numbered members; a larger count
        // would let descriptions index past it.
        log_ts.write(Qe::ERROR, "type name \"%n\": the count %n is above the %n the type can hold", full.view(),
                     parsed, found->GetMaxInstanceCount());
        return false;
    }
    desc = found;
    return true;
}

bool TSTypeRegistry::IsInstanceOf(const TSTargetDesc* desc, const TSStr& typeName) {
    return desc && desc->IsA(typeName);
}

// ---- TSTypeInitializer ---------------------------------------------------------------

TSTypeInitializer& TSTypeInitializer::Get() {
    static TSTypeInitializer initializer;
    return initializer;
}

// Stores the function without running it; descriptors are built only once InitializeTypes is
// called.
bool TSTypeInitializer::Add(RegisterFunction function) {
    if (m_Count >= kMaxFunctions) {
        ++m_Refused;
        log_ts.write(Qe::ERROR, "more than %n logic types register; one is left out", int(kMaxFunctions));
        return false;
    }
    m_Functions[m_Count++] = function;
    return true;
}

void TSTypeInitializer::InitializeTypes() { Get().InitializeTypes(TSTypeRegistry::GetGlobal()); }

void TSTypeInitializer::InitializeTypes(TSTypeRegistry& registry) {
    if (m_Done == m_Count && registry.GetCount() > 0) return;
    // m_Done outlives the call, so a later call runs just the functions added since.
    for (; m_Done < m_Count; ++m_Done) {
        TSTargetDesc* desc = m_Functions[m_Done] ? m_Functions[m_Done]() : nullptr;
        // Functions built on TSDescribeClass have already registered their descriptor in the
        // global registry; the lookup avoids doing so again.
        if (desc && registry.Find(desc->m_Name) != desc) registry.Register(desc);
    }
    // Numbering by name makes the numbers independent of the order in which the functions were
    // added.
    registry.Number();
}
