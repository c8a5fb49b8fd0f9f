#pragma once
// What a scene node draws. Only the counted handle exists so far: the scene
// and its drawing interface join with the scene renderer.
#include "qe/SharedPointer.h"

namespace Qe::Fp {

class Renderable : public VSharedObject {
public:
    ~Renderable() override = default;
};

} // namespace Qe::Fp
