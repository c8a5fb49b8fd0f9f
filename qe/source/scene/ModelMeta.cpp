// The model reference tables (the material table so far).
#include "qe/ModelMeta.h"

#include "qe/Fatal.h"

namespace Qe {

int ModelMeta::add(Material& material)
{
    for (int i = 0; i < materials.count; ++i)
        if (materials[i].get() == &material)
            return i;
    materials.add(SharedPointer<Material>(&material));
    return materials.count - 1;
}

int ModelMeta::index(Material& material) const
{
    for (int i = 0; i < materials.count; ++i)
        if (materials[i].get() == &material)
            return i;
    fatal("ModelMeta: the material is not in the model's material table");
}

} // namespace Qe
