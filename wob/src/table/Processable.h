#pragma once
// What the table processes every frame before the physics steps, in the
// order it was added: lamps and light controllers.
#include "qe/Types.h"

class Processable {
public:
    virtual ~Processable() = default;
    virtual void process(f32 dt) = 0;
};
