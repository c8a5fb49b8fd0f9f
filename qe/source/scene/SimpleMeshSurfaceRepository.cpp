// The mesh-surface registry: its slots with their free list, and its list of
// graphics contexts.
#include "qe/SimpleMeshSurfaceRepository.h"

#include "qe/GraphicsContext.h"

namespace Qe {

SimpleMeshSurfaceRepository simpleMeshSurfaceRepository;

void SimpleMeshSurfaceRepository::addContext(GraphicsContext& context)
{
    contexts.add(&context);
}

void SimpleMeshSurfaceRepository::removeContext(GraphicsContext& context)
{
    for (int i = 0; i < contexts.count; ++i) {
        if (contexts[i] == &context) {
            contexts.removeAt(i);
            return;
        }
    }
}

int SimpleMeshSurfaceRepository::add(void* user)
{
    if (freeHead < 0) {
        slots.add(Slot{user, -1});
        nManagers = slots.count;
        return slots.count - 1;
    }
    const int index = freeHead;
    freeHead = slots[index].nextFree;
    slots[index] = Slot{user, -1};
    return index;
}

void SimpleMeshSurfaceRepository::release(int index)
{
    // The slot's next user starts from an empty record on every context:
    // a user freed while still uploaded would otherwise hand it its upload
    // count and buffer names.
    for (GraphicsContext* context : contexts)
        if (index < context->meshSurfaceSlots.count)
            context->meshSurfaceSlots[index] = SimpleMeshSurfaceManagerNode{};
    slots[index] = Slot{nullptr, freeHead};
    freeHead = index;
}

} // namespace Qe
