// The material repository and the per-context material managers.
#include "qe/MaterialRepository.h"

#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/MaterialManager.h"
#include "qe/TypeInfo.h"

namespace Qe {

// Owns the registered materials in numbered slots and keeps one manager per graphics context in
// step with them. A slot number is also the index of the material's entry in each manager, so
// slots are emptied and reused but not moved. Effect materials with equal prototypes share a
// prototype index, found through hash buckets whose chains run through the slots. A material must
// be added before it can ask for that index. Shutdown is registered by the constructor and empties
// slots, entries and chains.
MaterialRepository materialRepository;

namespace {

void shutdownAtExit(void* repository)
{
    static_cast<MaterialRepository*>(repository)->shutdown();
}

} // namespace

// ---- managers -------------------------------------------------------------------

MaterialManager::MaterialManager(GraphicsContext& context_) : context(&context_)
{
    materialRepository.registerMaterialManager(*this);
}

MaterialManager::~MaterialManager()
{
    materialRepository.unregisterMaterialManager(*this);
}

void MaterialManager::setNMaterials(int n)
{
    while (entries.count < n)
        entries.add(Entry{});
}

// ---- repository -----------------------------------------------------------------

MaterialRepository::MaterialRepository()
{
    // Slot 0 is a valid link, so an empty chain needs -1.
    for (s32& head : bucketHeads)
        head = -1;
    addAtExit(&shutdownAtExit, this, 1100);
}

MaterialRepository::~MaterialRepository()
{
    // The materials go with the slots; the managers went with their contexts.
    firstManager = lastManager = nullptr;
}

// The scan runs to the end even after a free slot is seen, because the material may already sit
// further on. With slots 2 and 5 free, 5 is taken. A caller that passes false for `updateManagers`
// has to call updateMaterialManagers itself once its additions are done.
void MaterialRepository::add(Material& m, bool updateManagers)
{
    int freeSlot = -1;
    for (int i = 0; i < slots.count; ++i) {
        if (slots[i].material.get() == &m)
            return;
        if (!slots[i].material)
            freeSlot = i;
    }
    if (freeSlot >= 0) {
        // The slot count stays, so the managers already have its entry.
        m.slot = freeSlot;
        slots[freeSlot].material = &m;
        return;
    }
    m.slot = slots.count;
    Slot& slot = slots.add();
    slot.material = &m;
    if (updateManagers)
        updateMaterialManagers();
}

void MaterialRepository::setPrototypeIndexOn(EffectMaterial& m)
{
    if (m.slot < 0 || m.slot >= slots.count || slots[m.slot].material.get() != &m)
        fatal("MaterialRepository: a prototype is asked for a material without a slot");
    const u32 hash = m.prototypeHash;
    // The mask acts as a modulus only while BucketCount is a power of two.
    s32& head = bucketHeads[hash & (BucketCount - 1)];
    if (head < 0) {
        m.prototypeIndex = prototypeCount++;
        head = m.slot;
        slots[m.slot].next = -1;
        return;
    }
    s32 last = -1;
    for (s32 at = head; at >= 0; at = slots[at].next) {
        last = at;
        // Only effect materials are ever chained.
        const auto* other = static_cast<const EffectMaterial*>(slots[at].material.get());
        // Different hashes can share a bucket, so the cheap hash test comes before the full
        // comparison. A match takes over the index and is not chained itself; the chain holds one
        // material per prototype.
        if (other->prototypeHash == hash && m.prototypeEquals(*other)) {
            m.prototypeIndex = other->prototypeIndex;
            return;
        }
    }
    m.prototypeIndex = prototypeCount++;
    slots[last].next = m.slot;
    slots[m.slot].next = -1;
}

void MaterialRepository::cleanup()
{
    bool freed = false;
    for (int i = 0; i < slots.count; ++i) {
        Slot& slot = slots[i];
        // A count of 1 means that only the slot still holds the material.
        if (!slot.material || slot.material->getReferenceCount() != 1)
            continue;
        // This must precede the reset below, as releasing from a context needs the living
        // material.
        resetManagerEntries_(i, slot.material.get());
        slot.material.reset();
        freed = true;
    }
    // setPrototypeIndexOn reads the material of each chained slot, so emptied slots have to leave
    // the chains before the next search.
    if (freed)
        relinkChains_();
}

void MaterialRepository::resetManagerEntries_(int slot, Material* material)
{
    const bool effect = material && material->typeInfo().isKindOf(EffectMaterial::m_stypeInfo);
    for (MaterialManager* manager = firstManager; manager; manager = manager->next) {
        // A manager can be shorter than the slot list when a material was added without updating
        // the managers.
        if (slot >= manager->entries.count)
            continue;
        if (effect && manager->entries[slot].useCount > 0)
            static_cast<EffectMaterial*>(material)->releaseFrom(*manager->context);
        manager->entries[slot] = MaterialManager::Entry{};
    }
}

// `link` points at the number that leads to the current slot, be it a head or a `next`, so both
// are unlinked alike. With slot 7 empty, 3 -> 7 -> 9 becomes 3 -> 9; `link` stays put then, which
// handles several empty slots in a row.
void MaterialRepository::relinkChains_()
{
    for (s32& head : bucketHeads) {
        s32* link = &head;
        while (*link >= 0) {
            Slot& slot = slots[*link];
            if (slot.material)
                link = &slot.next;
            else
                *link = slot.next;
        }
    }
}

void MaterialRepository::resolveBitmapReferences()
{
    for (int i = 0; i < slots.count; ++i)
        if (slots[i].material)
            slots[i].material->resolveBitmapReferences();
}

void MaterialRepository::updateMaterialManagers()
{
    for (MaterialManager* manager = firstManager; manager; manager = manager->next)
        manager->setNMaterials(slots.count);
}

void MaterialRepository::registerMaterialManager(MaterialManager& manager)
{
    manager.previous = lastManager;
    manager.next = nullptr;
    if (lastManager)
        lastManager->next = &manager;
    else
        firstManager = &manager;
    lastManager = &manager;
    // A manager created late gets entries for the slots that already exist.
    manager.setNMaterials(slots.count);
}

void MaterialRepository::unregisterMaterialManager(MaterialManager& manager)
{
    if (manager.previous)
        manager.previous->next = manager.next;
    else if (firstManager == &manager)
        firstManager = manager.next;
    if (manager.next)
        manager.next->previous = manager.previous;
    else if (lastManager == &manager)
        lastManager = manager.previous;
    manager.previous = manager.next = nullptr;
}

void MaterialRepository::shutdown()
{
    // Released from a copy, so a material's destructor finds the
    // repository already empty.
    DynamicArray<Slot> released(static_cast<DynamicArray<Slot>&&>(slots));
    slots.destroy();
    for (int i = 0; i < released.count; ++i)
        resetManagerEntries_(i, released[i].material.get());
    released.destroy();
    // No chain may lead into slots that are gone.
    for (s32& head : bucketHeads)
        head = -1;
}

} // namespace Qe
