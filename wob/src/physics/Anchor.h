#pragma once
// Where a physics object meets the 3D scene: the node a body follows, the
// space a magnet pulls towards, the hinge of a wire, the centre of a
// pendulum. The table runtime adapts its scene nodes to this; tests and tools
// use FixedAnchor.
#include "physics/PhysicsMath.h"

namespace Physics {

class Anchor {
public:
    virtual ~Anchor() = default;
    // The node's world transform, brought up to date first when stale.
    virtual Transform worldTransform() = 0;
    // Moves the node (a wire showing its swing, a pendulum's turn).
    virtual void setWorldTransform(const Transform& transform) = 0;
};

// An anchor that is just a transform.
class FixedAnchor : public Anchor {
public:
    FixedAnchor() = default;
    explicit FixedAnchor(const Transform& transform) : m_Transform(transform) {}

    Transform worldTransform() override { return m_Transform; }
    void setWorldTransform(const Transform& transform) override { m_Transform = transform; }

private:
    Transform m_Transform;
};

} // namespace Physics
