#pragma once
// The reference tables of a model being loaded or copied: objects register
// here so records can refer to one another by index. Only the material
// table exists so far; the node, component, texture and animatable tables
// join with the scene objects.
#include "qe/Array.h"
#include "qe/Material.h"
#include "qe/SharedPointer.h"

namespace Qe {

class ModelMeta {
public:
    ModelMeta() = default;
    ModelMeta(const ModelMeta&) = delete;
    ModelMeta& operator=(const ModelMeta&) = delete;

    // The material's index in `materials`; a new one is appended with a
    // counted reference.
    int add(Material& material);
    // The material's index; a material that is not listed is a fatal error
    // (callers ask only for materials the model holds).
    int index(Material& material) const;

    DynamicArray<SharedPointer<Material>> materials;
};

} // namespace Qe
