#pragma once
// The registry of GPU-buffered mesh surfaces: each registered surface user
// has one slot record on every graphics context, so the registry reaches
// every context. Only the context list and the count of registered users
// exist so far; the mesh surfaces that register come with the static mesh.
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

    // The registered surface users (each has a slot on every context).
    s32 nManagers = 0;
    DynamicArray<GraphicsContext*> contexts;
};

extern SimpleMeshSurfaceRepository simpleMeshSurfaceRepository;

} // namespace Qe
