#pragma once
// The physics ball, the constraints that can hold it, and the hooks the
// table runtime gives it (particle systems, spline guidance).
#include "physics/Anchor.h"
#include "physics/PhysicsTypes.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace Physics {

class Scene;

// A particle system of the ball's model, as the physics sees it.
class ParticleEmitter {
public:
    virtual ~ParticleEmitter() = default;
    virtual Qe::PureString name() const = 0;
    // Runs or stops a continuous system (speed-dependent trails).
    virtual void setRunning(bool running) = 0;
    // Emits one burst at a point (collision effects).
    virtual void fire(const Qe::Point3_float& position) = 0;
    // Back to the state after loading.
    virtual void reset() = 0;
};

struct ParticleSlot {
    ParticleEmitter* system = nullptr;
    f32 threshold = 0.0f;  // 1000.0 switches a speed slot off
};

// Something that steers a ball along a path (a ball spline of the table).
class BallGuide {
public:
    virtual ~BallGuide() = default;
    // Called every sub-step after the ball moved; may change its position and
    // velocity, or release it (set the ball's guide to null).
    virtual void guide(class Ball& ball, f32 h) = 0;
};

// A rule applied to one ball every sub-step, after it moved.
class BallConstraint {
public:
    virtual ~BallConstraint() = default;
    virtual void apply(Ball& ball, f32 h) = 0;
};

// Keeps a ball between a minimum and a maximum distance from a centre space
// or a centre ball.
class PendulumBallConstraint : public BallConstraint {
public:
    Anchor* m_CentreSpace = nullptr;
    Ball* m_CentreBall = nullptr;
    f32 m_MinLength = 0.0f;
    f32 m_MaxLength = 0.0f;

    void apply(Ball& ball, f32 h) override;
};

// One ball-to-ball contact of this physics frame, as seen from one ball.
struct BallContact {
    Ball* other = nullptr;
    Qe::Vector3_float normal;    // from the lower-indexed ball to the higher
    f32 distanceSquared = 0.0f;  // (centre distance - lower ball's radius)^2
    f32 approachSpeed = 0.0f;
};

// The surface a ball rolled on in this physics frame: the latest contact
// whose normal points down far enough for its material to count as a floor
// (material slot -1: none). The table's rolling sounds read it.
struct FloorContact {
    s32 material = -1;
    Qe::Vector3_float normal;  // from the ball's centre towards the surface
    Qe::Vector3_float velocity;  // the ball's, relative to the surface
};

struct PendingSound {
    Sfx wave = -1;
    f32 volume = 0.0f;
    Qe::Point3_float position;
};

class Ball {
public:
    static constexpr f32 kSpeedLimit = 4.0f;
    static constexpr int kMaxConstraints = 4;
    static constexpr int kParticleSlots = 32;
    static constexpr f32 kDefaultRadius = 0.0135f;
    static constexpr f32 kDefaultMass = 120.0f;  // grams

    Ball();
    ~Ball();
    Ball(const Ball&) = delete;
    Ball& operator=(const Ball&) = delete;

    // Per sub-step of length h: speed limit, position and orientation, then
    // the slow-down of angular and linear speed. `gained` is the velocity
    // the sub-step's forces have just added: the ball travels at the mean of
    // its speeds before and after them, which is exact under a constant
    // force, so free flight neither gains nor loses energy whatever the
    // slice.
    void move(f32 h, const Qe::Vector3_float& gained = {});

    // False, and nothing added, when the list already holds four.
    bool addConstraint(BallConstraint& constraint);
    // A constraint that is not in the list is fatal.
    void removeConstraint(BallConstraint& constraint);
    int constraintCount() const { return m_ConstraintCount; }
    BallConstraint* constraint(int i) const { return m_Constraints[i]; }

    // Slot 0 to 31 of the particle system of that name; 32 when none.
    int particleIndex(const Qe::PureString& name) const;

    s32 index() const { return m_Index; }
    BallMask bit() const { return m_Bit; }
    Scene* scene() const { return m_Scene; }
    f32 inverseInertia() const { return m_InvMass * m_InvInertiaFactor; }

    // Kinetic energy (linear and rotational) in joules for the mass m = 1 / inverse mass.
    f32 kineticEnergy() const;

    // Read and written by the logic and the table runtime.
    Qe::Point3_float m_Position;
    Qe::Vector3_float m_Velocity;
    Qe::Quaternion_float m_Orientation;
    Qe::Vector3_float m_AngularVelocity;
    f32 m_Radius = kDefaultRadius;
    f32 m_InvInertiaFactor = 1.0f / (0.4f * kDefaultRadius * kDefaultRadius);
    f32 m_InvMass = 1000.0f / kDefaultMass;
    s32 m_Material = 0;
    f32 m_Restitution = 1.0f;
    f32 m_GravityFactor = 1.0f;
    bool m_Active = true;
    f32 m_LinearSlow[3] = {0.0f, 0.0f, 0.0f};
    f32 m_AngularSlow[3] = {0.0f, 0.0f, 0.0f};
    f32 m_ShadowLevel = 0.0f;
    ParticleSlot m_Particles[kParticleSlots];
    ParticleSlot m_CollisionParticles[kParticleSlots];  // one per material slot

    // This physics frame's ball-to-ball contacts, one per other ball.
    Qe::EmbeddedFenceArray<BallContact, kMaxBalls> m_BallContacts;
    // Largest contact speed against fixed bodies in the current step.
    f32 m_MaxFixedContactSpeed = 0.0f;
    BallGuide* m_Spline = nullptr;
    f32 m_SplineParameter = 0.0f;
    PendingSound m_PendingSound;
    FloorContact m_FloorContact;
    void* m_ModelInstance = nullptr;  // the table runtime's

    // Kept by the scene.
    Qe::Point3_float m_PreviousPosition;
    u32 m_CollisionParticleHits = 0;  // materials met above their threshold this frame
    Qe::Vector3_float m_StepStartVelocity;  // before this sub-step's forces
    // The body the ball was put back against, at its moment of first touch,
    // in this sub-step; null when none.
    const RigidBodyBase* m_StruckBody = nullptr;

private:
    friend class Scene;

    BallConstraint* m_Constraints[kMaxConstraints] = {};
    int m_ConstraintCount = 0;
    s32 m_Index = -1;
    BallMask m_Bit = 0;
    Scene* m_Scene = nullptr;
};

} // namespace Physics
