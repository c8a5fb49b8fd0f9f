#pragma once
// The physics bodies of the playfield elements. Responsive bodies (the arm
// of a flipper, a spinner, a diverter flap, a vari-target) move under the
// ball with their own inertia; effectors (bumper, slingshot half) answer like
// a wall and then kick; a collider is a plain wall.
//
// Every number the logic writes here may come from a downloaded table
// description: a value that is not finite counts as 0 when the body uses it.
// Each body saves its own fields after the rigid-body state, big-endian, and
// a load that meets a short block, a non-finite number or a flag byte other
// than 0 or 1 fails and leaves the body as it was.
#include "physics/RigidBody.h"

// The flipper: swings about its node's local Z axis between the rest angle 0
// and the maximum angle, driven up while the stroke flag is set and pulled
// down always.
class Arm : public Physics::ResponsiveRigidBody {
public:
    Arm();

    // Hinge axis and rest orientation from the node (or the body's own matrix
    // without one); angle and speed 0, flags clear, factor 1.
    void initialize() override;
    // Back at rest with both flags clear (a table reset).
    void reset() override;
    void restart() override;
    void process(f32 dt) override;
    void onContact(Physics::Contact& contact, const Physics::ContactContext& context) override;
    void saveState(Physics::StateWriter& out) const override;
    void loadState(Physics::StateReader& in) override;

    // The inverse inertia tensor afresh: inverse moment x axis (x) axis.
    void setInertiaTensorInverse();

    const Qe::Vector3_float& axis() const { return m_Axis; }
    const f32* inverseInertiaTensor() const { return m_InverseInertiaTensor; }

    // Written by the logic.
    f32 m_MaxAngle = 0.9599311f;
    f32 m_UpwardAcceleration = 9000.0f;
    f32 m_UpwardRandomness = 0.1f;
    f32 m_UpwardDelta = 6000.0f;
    f32 m_DownwardAcceleration = 150.0f;
    f32 m_MaxAngularVelocity = 120.0f;
    f32 m_InverseMoment = 6000.0f;
    f32 m_InverseMomentRandomness = 0.0f;
    bool m_Hold = false;
    bool m_Stroke = false;

    // The swing, read by the logic and the tests.
    f32 m_Angle = 0.0f;
    f32 m_PreviousAngle = 0.0f;
    f32 m_W = 0.0f;
    f32 m_Factor = 1.0f;
    // Saved and loaded with the state; nothing else reads them.
    bool m_ResetTimeFlags[2] = {false, false};
    // Draws the stroke factor; separate from the scene's so strokes do not
    // depend on how many contacts happened elsewhere.
    Physics::Random m_Random;

private:
    void sanitize();
    void pose();

    Qe::Vector3_float m_Axis{0.0f, 0.0f, 1.0f};
    Qe::Matrix3x4c_float m_Rest = Qe::Matrix3x4c_float::identity;
    f32 m_InverseInertiaTensor[9] = {};
};

// A spinner turning about its node's local X axis (the axle), with a centre
// of mass off the axle, friction, up to eight springs and eight limits.
class Spinner : public Physics::ResponsiveRigidBody {
public:
    static constexpr int kSprings = 8;
    static constexpr int kLimits = 8;
    static constexpr u32 kLocked = 1u << 24;

    struct Spring {
        f32 angle = 0.0f;
        f32 strength = 0.0f;
    };
    struct Limit {
        f32 angle = 0.0f;
        f32 bounce = 0.0f;
        f32 sine = 0.0f;
        f32 cosine = 1.0f;
    };

    Spinner() = default;

    // Velocities 0, the current pose becomes the rest pose, no turns.
    void initialize() override;
    // Rest pose, no turns, every flag clear.
    void restart() override;
    void process(f32 dt) override;
    void onContact(Physics::Contact& contact, const Physics::ContactContext& context) override;
    void saveState(Physics::StateWriter& out) const override;
    void loadState(Physics::StateReader& in) override;

    // The angle from rest as a fraction of a full turn, in [0, 1).
    f32 rotation() const;
    bool isLocked() const { return (m_Flags & kLocked) != 0; }
    f32 angle() const { return m_Angle; }
    f32 angularSpeed() const { return m_W; }
    s32 turnCount() const { return m_TurnCount; }
    u32 flags() const { return m_Flags; }
    // Index 0 to 7.
    const Spring& spring(int index) const { return m_Springs[index & 7]; }
    const Limit& limit(int index) const { return m_Limits[index & 7]; }

    // Indices come from descriptions and saved states: one outside 0 to 7 is
    // ignored with a log, and the call answers false.
    bool setSpring(int index, f32 angle, f32 strength);
    bool setLimit(int index, f32 angle, f32 bounce);
    bool enableSpring(int index, bool on);
    bool enableLimit(int index, int side, bool on);
    void setLocked(bool locked);
    // Puts the spinner at an angle from rest turning at w (tests, tools).
    void setSwing(f32 angle, f32 w);

    f32 m_Mass = 0.0f;
    f32 m_InverseMoment = 0.0f;
    f32 m_CentreOfMassDistance = 0.0f;  // along the local Y axis
    f32 m_Friction[3] = {0.0f, 0.0f, 0.0f};

private:
    void sanitize();
    void pose();
    f32 gravityComponent() const;

    Spring m_Springs[kSprings];
    Limit m_Limits[kLimits];
    u32 m_Flags = 0;
    s32 m_TurnCount = 0;
    f32 m_PreviousGravityComponent = 0.0f;
    f32 m_Angle = 0.0f;
    f32 m_W = 0.0f;
    Qe::Matrix3x4c_float m_Rest = Qe::Matrix3x4c_float::identity;
};

// A flap hinged about its node's local X axis that swings under gravity and
// the ball, at most a quarter turn either way; a blocked side sends it back
// to rest and holds like a wall.
class Diverter : public Physics::ResponsiveRigidBody {
public:
    static constexpr f32 kSwingLimit = 1.5707964f;
    static constexpr f32 kSwingStop = 1.5697963f;
    static constexpr f32 kBlockAngle = 0.01f;

    Diverter() = default;

    // Velocities 0, both sides open, the current pose is the rest pose.
    void initialize() override;
    // Back to the rest pose.
    void restart() override;
    void process(f32 dt) override;
    void onContact(Physics::Contact& contact, const Physics::ContactContext& context) override;
    void saveState(Physics::StateWriter& out) const override;
    void loadState(Physics::StateReader& in) override;

    f32 angle() const { return m_Angle; }
    f32 angularSpeed() const { return m_W; }
    void setSwing(f32 angle, f32 w);

    f32 m_Mass = 0.0f;
    f32 m_InverseMoment = 0.0f;
    f32 m_CentreOfMassDistance = 0.0f;  // along the local Y axis
    f32 m_Friction[3] = {0.0f, 0.0f, 0.0f};
    bool m_Side0Blocked = false;
    bool m_Side1Blocked = false;

private:
    void sanitize();
    void pose();

    f32 m_Angle = 0.0f;
    f32 m_W = 0.0f;
    Qe::Matrix3x4c_float m_Rest = Qe::Matrix3x4c_float::identity;
};

// A drop-in target on a spring that slides along its local X axis (inwards
// positive); a ball that pushes it in locks it there for a while.
class VariTarget : public Physics::ResponsiveRigidBody {
public:
    VariTarget();

    // Rest position and axis from the current matrix; displacement and
    // velocity 0; lock timer -1.
    void initialize() override;
    void process(f32 dt) override;
    void onContact(Physics::Contact& contact, const Physics::ContactContext& context) override;
    void saveState(Physics::StateWriter& out) const override;
    void loadState(Physics::StateReader& in) override;

    const Qe::Vector3_float& axis() const { return m_Axis; }

    f32 m_Strength = 0.0f;
    f32 m_MassInverse = 0.0f;
    f32 m_MaxDistance = 1e20f;
    f32 m_Friction[3] = {0.0f, 0.0f, 0.0f};
    f32 m_VelocityLimit = 1e10f;
    f32 m_LockTime = 0.0f;
    f32 m_Displacement = 0.0f;
    f32 m_PreviousDisplacement = 0.0f;
    f32 m_Velocity = 0.0f;
    f32 m_LockTimer = -1.0f;

private:
    void sanitize();
    void place();

    Qe::Point3_float m_RestPosition;
    Qe::Vector3_float m_Axis{1.0f, 0.0f, 0.0f};
};

// A pop bumper: a wall that kicks the ball away from its centre when struck
// hard enough.
class Bumper : public Physics::Effector {
public:
    // Velocities 0, hit flag clear.
    void initialize();
    void onContact(Physics::Contact& contact, const Physics::ContactContext& context) override;

    f32 m_KickThreshold = 0.0f;
    f32 m_KickStrength = 0.0f;
    f32 m_KickRandomness = 0.0f;

private:
    void sanitize();
};

// One half of a slingshot: a wall that kicks along its local Z axis, harder
// the further along its local X axis the ball strikes.
class HalfSlingShot : public Physics::Effector {
public:
    // A contact is on the front face (the one the kick leaves from, facing
    // local +z) when its normal is within 45 degrees of -z; anywhere else
    // the ball is only bounced.
    static constexpr f32 kFrontFace = 0.7071f;

    void initialize();
    void onContact(Physics::Contact& contact, const Physics::ContactContext& context) override;

    f32 m_KickThreshold = 0.0f;
    f32 m_BaseStrength = 0.0f;
    f32 m_Strength = 0.0f;
    f32 m_Randomness = 0.0f;

private:
    void sanitize();
};

// A plain wall made from a named space, with no behaviour of its own.
class Collider : public Physics::RigidBody {};
