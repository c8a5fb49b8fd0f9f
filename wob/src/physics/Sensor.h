#pragma once
// Volumes that report which balls are in them, as 32-bit ball masks.
// The scene rolls the masks once per frame (current becomes previous) and
// ORs in every ball it finds during the frame's sub-steps.
#include "physics/Anchor.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsTypes.h"

namespace Physics {

class Scene;
class Ball;

class SensorBase {
public:
    virtual ~SensorBase() = default;

    BallMask inside() const { return m_Current; }
    BallMask entered() const { return m_Current & ~m_Previous; }
    BallMask leaved() const { return m_Previous & ~m_Current; }

    BallMask m_Previous = 0;
    BallMask m_Current = 0;
};

// A sphere or mesh volume bound to a node of the table.
class Sensor : public SensorBase {
public:
    Sensor() = default;
    ~Sensor() override;
    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    const CollisionShape& shape() const { return m_Shape; }
    void setShape(CollisionShape&& shape) { m_Shape = static_cast<CollisionShape&&>(shape); }
    // Sphere: centre distance below the sum of the radii; mesh: the ball
    // touches one of its triangles.
    bool contains(const Ball& ball) const;

    // The volume's world transform (rigid; the identity until placed).
    Qe::Matrix3x4c_float m_Matrix = Qe::Matrix3x4c_float::identity;
    Anchor* m_Space = nullptr;  // followed each frame when set

private:
    friend class Scene;
    CollisionShape m_Shape;
    Scene* m_Scene = nullptr;
};

// A wire gate hinged on a node, swinging about the node's local X axis in
// steps; a ball that touches it counts as inside and swings it out of its way.
class WireSensor : public SensorBase {
public:
    static constexpr f32 kStepAngle = 0.0413367f;
    static constexpr int kDefaultSwingSteps = 38;

    WireSensor() = default;
    ~WireSensor() override;
    WireSensor(const WireSensor&) = delete;
    WireSensor& operator=(const WireSensor&) = delete;

    // Tests one ball in a sub-step (the scene skips balls already inside).
    void test(const Ball& ball);
    // Whether the ball touches the wire swung by `step` steps.
    bool touches(const Ball& ball, int step) const;
    // Turns the node to show the wire at its step.
    void showPose();

    Qe::Point3_float m_P0, m_P1, m_P2;  // node frame: segments p0-p1 and p1-p2
    s32 m_SwingSteps = kDefaultSwingSteps;
    bool m_LooseDetection = false;
    s32 m_Step = 0;
    Qe::Matrix3x4c_float m_Matrix = Qe::Matrix3x4c_float::identity;  // rest pose in world space
    Anchor* m_Node = nullptr;

private:
    friend class Scene;
    Scene* m_Scene = nullptr;
};

} // namespace Physics
