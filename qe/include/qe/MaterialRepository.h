#pragma once
// The material repository: every live material of the engine, one slot
// each. The slot index is the material's entry in every context's material
// manager. Effect materials that can share compiled programs are grouped
// into prototypes through 512 hash chains threaded through the slots, and
// `cleanup` frees the materials nobody but the repository holds any more.
//
// No lock: the loader thread adds (without touching the managers) only
// while the main thread leaves the repository alone; everything else runs
// on the main thread.
#include "qe/Array.h"
#include "qe/Material.h"
#include "qe/SharedPointer.h"
#include "qe/Types.h"

namespace Qe {

class EffectMaterial;
class MaterialManager;

class MaterialRepository {
public:
    static constexpr int BucketCount = 512;

    struct Slot {
        SharedPointer<Material> material;  // the repository's reference
        s32 next = -1;                      // next slot of the same prototype chain
    };

    MaterialRepository();
    ~MaterialRepository();
    MaterialRepository(const MaterialRepository&) = delete;
    MaterialRepository& operator=(const MaterialRepository&) = delete;

    // Gives `m` a slot and takes a reference; a listed material changes
    // nothing. The highest free slot is reused, else one is appended; only
    // an append with `updateManagers` resizes the managers.
    void add(Material& m, bool updateManagers);
    // Gives `m` (already in a slot) the prototype index of the first
    // material in its hash chain with the same prototype hash whose
    // prototype equals it, else a new index; `m` joins the chain then.
    void setPrototypeIndexOn(EffectMaterial& m);
    // Frees the materials only the repository holds; their per-context
    // entries go back to {0, null} on every manager, so a material added
    // later into the slot uploads afresh.
    void cleanup();
    void resolveBitmapReferences();
    void updateMaterialManagers();
    void registerMaterialManager(MaterialManager& manager);
    void unregisterMaterialManager(MaterialManager& manager);
    // Releases every material (program end, and the system's shutdown).
    void shutdown();

    int nSlots() const { return slots.count; }
    Material* material(int slot) const { return slots[slot].material.get(); }

    DynamicArray<Slot> slots;
    MaterialManager* firstManager = nullptr;
    MaterialManager* lastManager = nullptr;
    s32 prototypeCount = 0;
    s32 bucketHeads[BucketCount];

private:
    // Empties the slot's entry on every context; an effect material still
    // uploaded there gives its per-context data back first.
    void resetManagerEntries_(int slot, Material* material);
    void relinkChains_();
};

extern MaterialRepository materialRepository;

} // namespace Qe
