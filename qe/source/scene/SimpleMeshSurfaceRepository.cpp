// The mesh-surface registry's list of graphics contexts.
#include "qe/SimpleMeshSurfaceRepository.h"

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

} // namespace Qe
