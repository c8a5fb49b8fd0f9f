#pragma once
// A magnet pulling the balls of its mask towards a space of the table.
#include "physics/Anchor.h"
#include "physics/PhysicsTypes.h"

namespace Physics {

class Ball;
class Scene;

class PointMagnet {
public:
    PointMagnet() = default;
    ~PointMagnet();
    PointMagnet(const PointMagnet&) = delete;
    PointMagnet& operator=(const PointMagnet&) = delete;

    // One sub-step's pull on one ball (the scene checks the mask and the
    // ball's activity): position by factor x strength x f x h^2 and velocity
    // by strength x f x h towards the space, f = 1 / r^2 (1e6 close up).
    void pull(Ball& ball, f32 h);

    Anchor* m_Space = nullptr;
    f32 m_Strength = 0.0f;
    f32 m_PositionFactor = 0.5f;
    BallMask m_Mask = 0;

private:
    friend class Scene;
    Scene* m_Scene = nullptr;
};

} // namespace Physics
