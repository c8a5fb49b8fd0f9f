#pragma once
// Where a physics object meets the 3D scene: the node a body follows, the
// space a magnet pulls towards, the hinge of a wire, the centre of a
// pendulum. The table runtime adapts its scene nodes to this; tests and tools
// use FixedAnchor.
#include "qe/Matrix.h"

namespace Physics {

class Anchor {
public:
    virtual ~Anchor() = default;
    // The node's world transform, brought up to date first when stale.
    virtual Qe::Matrix3x4c_float worldTransform() = 0;
    // Moves the node (a wire showing its swing, a pendulum's turn).
    virtual void setWorldTransform(const Qe::Matrix3x4c_float& transform) = 0;
};

// An anchor that is just a transform (the identity until set).
class FixedAnchor : public Anchor {
public:
    FixedAnchor() = default;
    explicit FixedAnchor(const Qe::Matrix3x4c_float& transform) : m_Transform(transform) {}

    Qe::Matrix3x4c_float worldTransform() override { return m_Transform; }
    void setWorldTransform(const Qe::Matrix3x4c_float& transform) override { m_Transform = transform; }

private:
    Qe::Matrix3x4c_float m_Transform = Qe::Matrix3x4c_float::identity;
};

} // namespace Physics
