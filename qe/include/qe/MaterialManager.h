#pragma once
// The per-context table of materials: one entry per material-repository
// slot with the material's upload count on this context and its data there
// (for an effect material, its compiled programs). Finding a material's
// per-context data at draw time is one index, its repository slot.
// The context's GLSL cache lives beside it (GlslManager.h).
#include "qe/Array.h"
#include "qe/GlslManager.h"
#include "qe/Types.h"

namespace Qe {

class GraphicsContext;

class MaterialManager {
public:
    struct Entry {
        u32 useCount = 0;
        void* data = nullptr;  // owned by the material's class while uploaded
    };

    // Registers with the material repository, which sizes it at once.
    explicit MaterialManager(GraphicsContext& context_);
    // Leaves the repository's list, so a context can go before the program ends.
    ~MaterialManager();
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    // Appends {0, null} entries until there are n; never shrinks.
    void setNMaterials(int n);

    MaterialManager* previous = nullptr;
    MaterialManager* next = nullptr;
    GraphicsContext* context;
    DynamicArray<Entry> entries;
};

} // namespace Qe
