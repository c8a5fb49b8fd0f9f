#pragma once
// The registry of GPU-buffered mesh surfaces: each registered surface user
// has one slot record on every graphics context, so the registry reaches
// every context. Released slots go on a free list threaded through the
// slots themselves, so a slot index (and the context slot behind it) is
// reused before the table grows.
#include "qe/Array.h"

namespace Qe {

class GraphicsContext;

// One 64-byte slot record of a registered surface user on one context:
// upload count and GL buffer names, laid out by its user. Zero when new.
struct SimpleMeshSurfaceManagerNode {
    u32 words[16] = {};
};

class SimpleMeshSurfaceRepository {
public:
    void addContext(GraphicsContext& context);
    void removeContext(GraphicsContext& context);

    // Registers a user; its slot index. A released slot is reused first.
    int add(void* user);
    // Frees the slot: its record on every context is cleared (a user freed
    // while uploaded leaves its GL buffers to the context), then the slot
    // stores the current free-list head and becomes it.
    void release(int index);

    // Each slot holds its user, or the next free index while free.
    struct Slot {
        void* user = nullptr;
        s32 nextFree = -1;
    };
    DynamicArray<Slot> slots;
    s32 freeHead = -1;

    // The registered surface users (each has a slot on every context).
    s32 nManagers = 0;
    DynamicArray<GraphicsContext*> contexts;
};

extern SimpleMeshSurfaceRepository simpleMeshSurfaceRepository;

} // namespace Qe
