/*
 * Runs logic objects from their type descriptors: it creates them by type name, sets default
 * values, finds members by name, delivers signals to slots, and saves, loads and prints
 * properties. Create() hands over to the descriptor's create function, while InitTarget() sets an
 * object up, applies the defaults and then runs the three initialisation phases in order. Save()
 * and LoadSaved() walk the properties in descriptor order with the same filter. The stream carries
 * no property names, so that shared order is what matches a value to its property.
 */
#include "CTessel/Common/TSTarget.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "qe/Print.h"

// The engine whose block allocator serves AllocateMemory(); while it is null, the global allocator
// does.
TSEngine* TSTarget::m_Allocator = nullptr;

// ---- connectors ---------------------------------------------------------------------

namespace {

// The delivery in progress on this thread: its sender and how deep it nests.
thread_local TSTarget* currentSender = nullptr;
thread_local int deliveryDepth = 0;

} // namespace

void TSConnector::_Call(TSTarget* sender, const void* payload) const {
    // An unconnected connector, or a slot index outside the target's descriptor, delivers nothing
    // and reports nothing.
    if (!m_Target) return;
    const TSTargetDesc* desc = m_Target->GetDesc();
    if (!desc || m_Slot < 0 || m_Slot >= desc->m_Slots.count) return;
    // A slot may emit signals that lead back to itself; without this limit such a loop would
    // exhaust the stack.
    if (deliveryDepth >= kMaxDepth) {
        // One flag serves all connectors, so only the first dropped delivery is logged.
        static bool reported = false;
        if (!reported) {
            reported = true;
            log_ts.write(Qe::ERROR, "signals nest deeper than %n deliveries (a loop in the description?); "
                         "%n.%n is not called", int(kMaxDepth), m_Target->GetName().view(),
                         desc->m_Slots[m_Slot].lookupName.view());
        }
        return;
    }
    // Deliveries nest: if a slot called by A makes B emit, the sender is B during the inner call
    // and A again after it.
    TSTarget* const outer = currentSender;
    currentSender = sender;
    ++deliveryDepth;
    desc->m_Slots[m_Slot].handler.Call(m_Target, payload);
    --deliveryDepth;
    currentSender = outer;
}

// Null while this thread is delivering nothing.
TSTarget* TSConnector::GetCurrentSender() { return currentSender; }

// ---- creation ---------------------------------------------------------------------------

TSTargetDesc& TSTarget::GetDescStatic() {
    // Built on the first call, so static initialisers in other files can already use it.
    static TSTargetDesc root;
    return root;
}

void* TSTarget::AllocateMemory(std::size_t size, std::size_t align) {
    TSBlockAllocator& allocator = m_Allocator ? m_Allocator->GetAllocator() : TSBlockAllocator::GetGlobalAllocator();
    return allocator.AllocateRaw(size, align);
}

TSTarget* TSTarget::Create(TSEngine* engine, const TSStr& typeName, const TSStr& name, bool initialize) {
    TSTargetDesc* desc = nullptr;
    int count = 0;
    // A known type without a create function cannot be instantiated and gives null, just like an
    // unknown name.
    if (!FindType(typeName, desc, count) || !desc || !desc->m_Create) return nullptr;
    return desc->m_Create(engine, desc, count, name, initialize);
}

void TSTarget::Setup(TSEngine* engine, TSTargetDesc* desc, int count, const TSStr& name) {
    m_Engine = engine;
    m_Desc = desc;
    // Clamped to 16 bits, so 70000 is kept as 65535. Property thresholds are compared with this
    // number when saving and printing.
    m_InstanceCount = u16(count < 0 ? 0 : (count > 0xFFFF ? 0xFFFF : count));
    m_Name = engine ? engine->KeepText(name) : TSBlockAllocator::GetGlobalAllocator().Allocate(name.view());
    const int signals = desc ? desc->m_Signals.count : 0;
    m_Connections = nullptr;
    if (signals > 0) {
        TSBlockAllocator& allocator = engine ? engine->GetAllocator() : TSBlockAllocator::GetGlobalAllocator();
        m_Connections = static_cast<u16*>(allocator.AllocateRaw(sizeof(u16) * size_t(signals), alignof(u16)));
        // 0xFFFF marks a signal without a connector, which leaves 0 to 65534 as usable connector
        // indexes. A type without signals keeps a null table.
        for (int i = 0; i < signals; ++i) m_Connections[i] = 0xFFFF;
    }
}

TSTarget* TSTarget::InitTarget(TSEngine* engine, TSTarget* object, TSTargetDesc* desc, int count, const TSStr& name,
                               bool initialize) {
    if (!object) return nullptr;
    object->Setup(engine, desc, count, name);
    // The defaults come before the phases, so PreInitialize() already sees every property that has
    // a provider at its default. With `initialize` false the phases do not run here.
    object->SetPropertiesToDefault(false);
    if (initialize) {
        object->CheckPreInitialized();
        object->CheckInitialized();
        object->CheckPostInitialized();
    }
    return object;
}

// ---- life cycle ---------------------------------------------------------------------------

void TSTarget::CheckPreInitialized() {
    if (m_InitFlags & kPreInitialized) return;
    // The flag is set before the call, so a nested request from inside PreInitialize() returns at
    // once instead of recursing.
    m_InitFlags |= kPreInitialized;
    PreInitialize();
}

void TSTarget::CheckInitialized() {
    // Each phase checks only its own flag; the caller has to keep the order of the three.
    if (m_InitFlags & kInitialized) return;
    m_InitFlags |= kInitialized;
    Initialize();
}

void TSTarget::CheckPostInitialized() {
    if (m_InitFlags & kPostInitialized) return;
    m_InitFlags |= kPostInitialized;
    PostInitialize();
}

void TSTarget::SetPropertiesToDefault(bool onlySaved) {
    if (!m_Desc) return;
    for (const TSPropertyDesc& p : m_Desc->m_Properties) {
        // The default value lives in the provider, so a property without one is left as it is. The
        // others go through their setters, including any side effects those have.
        if (!p.provider) continue;
        if (onlySaved && !IsPropertySerializable(p, kAllVersions)) continue;
        p.setter.Call(this, p.provider->GetDefaultValue());
    }
}

bool TSTarget::DuplicateCheck(const TSStr& name) { return m_Engine ? m_Engine->SetItemOwner(this, name, true) : true; }

const TSStr& TSTarget::GetTypeName() const {
    // A static, because the function returns a reference that must outlive the call.
    static const TSStr none;
    return m_Desc ? m_Desc->m_Name : none;
}

// ---- members ---------------------------------------------------------------------------------

namespace {

template <class Member>
unsigned findByLookupName(const Qe::DynamicArray<Member>& members, const TSStr& name) {
    // The result is the position in the descriptor's list, which also indexes m_Connections for
    // signals. If a name occurs twice, the first one wins.
    for (int i = 0; i < members.count; ++i)
        if (members[i].lookupName == name) return unsigned(i);
    return TSTarget::kNotFound;
}

} // namespace

unsigned TSTarget::FindSignal(const TSStr& name, bool) const {
    return m_Desc ? findByLookupName(m_Desc->m_Signals, name) : kNotFound;
}

unsigned TSTarget::FindSlot(const TSStr& name, bool) const {
    return m_Desc ? findByLookupName(m_Desc->m_Slots, name) : kNotFound;
}

unsigned TSTarget::FindProperty(const TSStr& name, bool) const {
    return m_Desc ? findByLookupName(m_Desc->m_Properties, name) : kNotFound;
}

void* TSTarget::GetPropertyAddress(const TSStr& name, const void* valueTypeId) {
    const unsigned index = FindProperty(name);
    if (index == kNotFound) return nullptr;
    const TSPropertyDesc& p = m_Desc->m_Properties[int(index)];
    // The caller will cast the untyped address, so the provider's type id must match the expected
    // one. A wrong type is logged, while an unknown name gives null silently.
    if (!p.provider || p.provider->GetValueTypeId() != valueTypeId) {
        log_ts.write(Qe::WARNING, "%n: property \"%n\" is not of the type asked for", m_Name.view(), name.view());
        return nullptr;
    }
    return p.getter.Call(this);
}

const TSConnector& TSTarget::GetConnection(unsigned index) const {
    static const TSConnector empty;
    if (!m_Desc || !m_Connections || index >= unsigned(m_Desc->m_Signals.count)) return empty;
    // The table holds indexes into the engine's connectors, so without an engine even a filled
    // entry cannot be resolved.
    const u16 entry = m_Connections[index];
    if (entry == 0xFFFF || !m_Engine) return empty;
    return m_Engine->GetConnector(entry);
}

// ---- saved properties -----------------------------------------------------------------------

bool TSTarget::IsTypeSavedAt(unsigned version) const {
    // Both ends of the version range are included.
    return m_Desc && m_Desc->m_MinVersion <= version && version <= m_Desc->m_MaxVersion;
}

bool TSTarget::IsPropertySerializable(const TSPropertyDesc& desc, unsigned version) {
    // The threshold must be below the instance count: with threshold 2 a property is left out at
    // count 2 and takes part at count 3.
    return IsPropertySerializable(desc) && desc.IsSaved() && desc.threshold < int(m_InstanceCount) &&
           IsTypeSavedAt(version) && desc.HasVersion(version);
}

bool TSTarget::IsSavedOutsideSkippedHotseat(const TSPropertyDesc& desc, bool skipHotseat) const {
    if (!desc.IsSaved()) return false;
    // While the engine is in hotseat save mode, a caller that asks to skip hotseat gets false for
    // every property.
    return !(skipHotseat && m_Engine && m_Engine->IsHotseatSaveMode());
}

void TSTarget::Save(DataBufferIOHandler& handler, unsigned version) {
    if (!m_Desc) return;
    // Which properties take part, and which of those differ from their
    // default; bit k of the mask is in byte k/8, value 1 << (k & 7).
    u8 mask[TSTargetDesc::kMaxSavedProperties / 8] = {};
    int bits = 0;
    const int count = m_Desc->m_Properties.count;
    for (int i = 0; i < count && bits < TSTargetDesc::kMaxSavedProperties; ++i) {
        const TSPropertyDesc& p = m_Desc->m_Properties[i];
        if (!p.provider || !IsPropertySerializable(p, version)) continue;
        const void* value = p.getter.Call(this);
        // A null value leaves its bit clear, so the second pass writes no value for it.
        if (value && p.provider->Compare(value, p.provider->GetDefaultValue()) != 0)
            mask[bits >> 3] = u8(mask[bits >> 3] | (1u << (bits & 7)));
        // Counts every participating property, changed or not, so bit positions do not depend on
        // the values.
        ++bits;
    }
    // The mask precedes the values and is rounded up to whole bytes: 10 participating properties
    // take 2 bytes, and the ninth is bit 0 of the second.
    handler.WriteRaw(mask, (bits + 7) / 8);
    int bit = 0;
    for (int i = 0; i < count && bit < bits; ++i) {
        const TSPropertyDesc& p = m_Desc->m_Properties[i];
        // This must repeat the first pass's filter exactly, or mask bits would be applied to the
        // wrong properties.
        if (!p.provider || !IsPropertySerializable(p, version)) continue;
        if (mask[bit >> 3] & (1u << (bit & 7))) p.provider->SaveValue(handler, p.getter.Call(this), version);
        ++bit;
    }
}

void TSTarget::Load(DataBufferIOHandler& handler, unsigned version) { LoadSaved(handler, version, false); }

void TSTarget::Skim(DataBufferIOHandler& handler, unsigned version) { LoadSaved(handler, version, true); }

void TSTarget::LoadSaved(DataBufferIOHandler& handler, unsigned version, bool skim) {
    // At a version outside the type's range the filter rejects every property and Save() writes no
    // bytes, so there is nothing to read.
    if (!m_Desc || !IsTypeSavedAt(version)) return;
    // The stream does not hold the number of mask bits; it is counted again from the descriptor,
    // the instance count and the version. These must agree with those used for saving.
    int bits = 0;
    const int count = m_Desc->m_Properties.count;
    for (int i = 0; i < count && bits < TSTargetDesc::kMaxSavedProperties; ++i) {
        const TSPropertyDesc& p = m_Desc->m_Properties[i];
        if (p.provider && IsPropertySerializable(p, version)) ++bits;
    }
    u8 mask[TSTargetDesc::kMaxSavedProperties / 8] = {};
    handler.ReadRaw(mask, (bits + 7) / 8);
    int bit = 0;
    for (int i = 0; i < count && bit < bits; ++i) {
        const TSPropertyDesc& p = m_Desc->m_Properties[i];
        if (!p.provider || !IsPropertySerializable(p, version)) continue;
        void* storage = p.getter.Call(this);
        // A stored value is loaded straight into the getter's storage, bypassing the setter. A
        // clear bit means the default, which is set explicitly so that an older value does not
        // survive the load. Skimming passes no storage and resets nothing.
        if ((mask[bit >> 3] & (1u << (bit & 7))) && storage) {
            if (skim)
                p.provider->SkimValue(m_Engine, handler, version);
            else
                p.provider->LoadValue(m_Engine, handler, storage, version);
        } else if (!skim) {
            p.setter.Call(this, p.provider->GetDefaultValue());
        }
        ++bit;
    }
}

// ---- text form ----------------------------------------------------------------------------------

Qe::String TSTarget::ToString() {
    Qe::String text;
    text += '[';
    text += GetTypeName().view();
    text += ']';
    text += m_Name.view();
    text += Qe::PureString(" = \n{\n");
    if (m_Desc)
        for (const TSPropertyDesc& p : m_Desc->m_Properties) {
            // Filters by threshold and provider only, so properties that are not saved are printed
            // too.
            if (p.threshold >= int(m_InstanceCount) || !p.provider) continue;
            const void* value = p.getter.Call(this);
            text += p.lookupName.view();
            text += Qe::PureString(" = ");
            if (value) text += p.provider->ToString(m_Engine, value).view();
            text += '\n';
        }
    text += Qe::PureString("}\n");
    return text;
}

TSTarget* TSTarget::Parse(TSEngine* engine, const Qe::PureString& text) {
    const char* p = text.data();
    const int n = p ? text.length() : 0;
    // Only the "[Type]Name =" header is read; a property block after it is ignored, so the new
    // object starts with its defaults.
    if (n < 1 || p[0] != '[') return nullptr;
    int close = 1;
    while (close < n && p[close] != ']') ++close;
    int equals = close + 1;
    while (equals < n && p[equals] != '=') ++equals;
    // A missing bracket or equals sign, or an empty type, gives null. An empty name is accepted.
    if (close >= n || equals >= n || close == 1) return nullptr;
    int nameEnd = equals;
    while (nameEnd > close + 1 && (p[nameEnd - 1] == ' ' || p[nameEnd - 1] == '\t')) --nameEnd;
    TSStr type;
    // For "[Lamp]left = " the bracket closes at 5 and the equals sign is at 11. Trimming the blank
    // moves nameEnd to 10, so type and name are 4 characters each.
    type.Set(p + 1, unsigned(close - 1));
    TSStr name;
    name.Set(p + close + 1, unsigned(nameEnd - close - 1));
    return Create(engine, type, name, true);
}
