#pragma once
// Bodies the balls collide with. Every body has a rigid transform, surface
// velocities, a collision shape and a list of the contacts it recorded in the
// latest physics frame. The kinds differ in how the scene drives them:
//   RigidBody            static: moves only when its node moves (follow flag)
//   ResponsiveRigidBody  has its own inertia and answers contacts (flippers)
//   ProcessableRigidBody processed every sub-step, static response (springs)
//   Effector             static response plus an effect (bumpers, slings)
#include <cfloat>

#include "physics/Anchor.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsTypes.h"
#include "physics/StateIO.h"
#include "qe/Array.h"

namespace Physics {

class Scene;

enum class BodyKind : u8 { Static, Responsive, Processable, Effector };

// What a contact callback gets besides the contact.
struct ContactContext {
    Scene* scene = nullptr;
    const MaterialProperties* material = nullptr;
    f32 h = 0.0f;                 // sub-step length
    f32 restitutionScale = 1.0f;  // 1 in separation passes, 0 in blunt passes
    // The part of the approach speed that gravity gave the ball in this
    // sub-step while it already lay against the surface: it does not bounce,
    // so a resting ball stays still, while the rest of the approach (a real
    // impact) bounces in full.
    f32 restingSpeed = 0.0f;
    // The ball glides along the surface (a still surface it did not strike
    // in this sub-step, met at a glancing angle; see isGlancing): the
    // approach is turned along the surface, the speed kept less `liftCost`,
    // what pushing the ball back out of the surface against gravity takes
    // from its squared speed (negative out of a surface above it, where
    // gravity gives), so a glide neither gains nor loses energy.
    bool glide = false;
    f32 liftCost = 0.0f;
};

// Steepest approach, beyond gravity's share, that still counts as gliding
// along a surface rather than striking it: tan(10 degrees). A ball rolling
// over the crease between two faces of a finely tessellated curve meets the
// next face at a few degrees; taken as a strike, every crease would bounce
// the ball (losing what restitution keeps back) and a smooth ramp would
// brake it.
constexpr f32 kGlideSlope = 0.176f;

// Whether a ball approaching a surface at speed `approach` along the normal,
// `restingSpeed` of it from gravity, while moving `tangential` along the
// surface, glides along it.
inline bool isGlancing(f32 approach, f32 tangential, f32 restingSpeed) {
    return approach - nonNegative(restingSpeed) <= tangential * kGlideSlope;
}

// Speed the contact gives back along the normal for approach speed vn.
inline f32 bounceSpeed(f32 vn, f32 e, const ContactContext& context) {
    const f32 lively = vn - nonNegative(context.restingSpeed);
    return lively > 0.0f ? e * lively : 0.0f;
}

// The response of a body that does not move under the ball: an impulse along
// the normal with restitution (material x ball), Coulomb friction at the
// contact point, which also spins the ball. A glide (context.glide) is not
// bounced but turned along the surface, the speed kept. Never adds energy. Element bodies call it where they behave "as a static body".
void resolveStaticContact(Contact& contact, const ContactContext& context);

// A body turning about a fixed hinge: where the hinge passes, its unit axis
// (world space) and the inverse moment of inertia about it.
struct Hinge {
    Qe::Point3_float pivot;
    Qe::Vector3_float axis;
    f32 inverseMoment = 0.0f;
};

// The response of a hinged body that answers the ball with its own inertia
// (flippers, spinners, diverters): one normal impulse with the effective
// mass of ball and body together (K = ball inverse mass + inverse moment x
// (axis . (lever x normal))^2), and Coulomb friction at the contact point as
// the static response has it, shared by ball and body the same way. The
// impulse also turns the body: returns the change of its angular speed about
// the axis, already added to its angular velocity. Never adds energy.
f32 resolveHingedContact(Contact& contact, const ContactContext& context, const Hinge& hinge);

class RigidBodyBase {
public:
    explicit RigidBodyBase(BodyKind kind) : m_Kind(kind) {}
    virtual ~RigidBodyBase();
    RigidBodyBase(const RigidBodyBase&) = delete;
    RigidBodyBase& operator=(const RigidBodyBase&) = delete;

    BodyKind kind() const { return m_Kind; }
    Scene* scene() const { return m_Scene; }

    // Resolves one ball contact (the deepest of its ball with this body in
    // this iteration). The scene records it afterwards when its normal
    // velocity exceeds the registration velocity.
    virtual void onContact(Contact& contact, const ContactContext& context);

    // The rigid-body state: matrix (12 f32), linear and angular velocity.
    // A load refuses speeds no running table reaches: the fastest element,
    // a flipper, turns at about 120 rad/s and no surface moves faster than
    // some 10 m/s, so these bounds leave a wide margin while keeping every
    // contact product far from overflow.
    static constexpr f32 kStateSpeedLimit = 100.0f;   // m/s
    static constexpr f32 kStateSpinLimit = 1000.0f;   // rad/s
    virtual void saveState(StateWriter& out) const;
    virtual void loadState(StateReader& in);

    // Velocity of the body's surface at a world point.
    Qe::Vector3_float velocityAt(const Qe::Point3_float& p) const {
        return m_LinearVelocity + cross(m_AngularVelocity, p - m_Matrix.getTranslation());
    }

    const CollisionShape& shape() const { return m_Shape; }
    // Takes the shape over (the previous owner keeps none).
    void setShape(CollisionShape&& shape) {
        m_Shape = static_cast<CollisionShape&&>(shape);
        m_BoundsValid = false;
    }
    // Places the body and, when it follows a node, takes that node's pose as
    // the starting point for its velocity.
    void setMatrix(const Qe::Matrix3x4c_float& m) {
        m_Matrix = m;
        m_LastNodeMatrix = m;
        m_BoundsValid = false;
    }

    // Rigid: orthonormal axes plus a translation; a new body stands at the origin.
    Qe::Matrix3x4c_float m_Matrix = Qe::Matrix3x4c_float::identity;
    Qe::Vector3_float m_LinearVelocity;
    Qe::Vector3_float m_AngularVelocity;
    bool m_Follow = true;
    bool m_Translating = false;
    bool m_Rotating = false;
    bool m_Active = true;
    Anchor* m_Node = nullptr;  // the node the body follows
    s32 m_Material = 0;
    // A new body records nothing.
    f32 m_ContactRegistrationVelocity = FLT_MAX;
    Qe::DynamicArray<Contact> m_Contacts;

protected:
    void saveRigidState(StateWriter& out) const;
    void loadRigidState(StateReader& in);

private:
    friend class Scene;

    BodyKind m_Kind;
    CollisionShape m_Shape;
    Scene* m_Scene = nullptr;
    Qe::Matrix3x4c_float m_LastNodeMatrix = Qe::Matrix3x4c_float::identity;  // the node's pose when the frame began
    // The pose when the current sub-step began: the side of a surface a ball
    // came from is judged against where the surface was then, so a body that
    // moves further than a ball's radius in one sub-step still pushes the
    // ball out on the side it approached from.
    Qe::Matrix3x4c_float m_SubStepStartMatrix = Qe::Matrix3x4c_float::identity;
    // For the scene's broad test: the bounds and the matrix they were
    // computed from, so a matrix written directly never leaves them stale.
    Qe::Aabb_float m_WorldBounds = Qe::Aabb_float::empty();
    Qe::Matrix3x4c_float m_BoundsMatrix = Qe::Matrix3x4c_float::identity;
    bool m_BoundsValid = false;
    // Whether the body moved in the current sub-step, and the bounds of all
    // it swept through then.
    bool m_MovedInSubStep = false;
    Qe::Aabb_float m_SweptBounds = Qe::Aabb_float::empty();
};

// A static body: no state of its own to save.
class RigidBody : public RigidBodyBase {
public:
    RigidBody() : RigidBodyBase(BodyKind::Static) {}
    void saveState(StateWriter&) const override {}
    void loadState(StateReader&) override {}
};

// A body with inertia of its own; the element classes give the behaviour.
class ResponsiveRigidBody : public RigidBodyBase {
public:
    ResponsiveRigidBody() : RigidBodyBase(BodyKind::Responsive) {}
    virtual void initialize() {}
    virtual void reset() {}
    virtual void restart() {}
    // Every sub-step, before the balls move.
    virtual void process(f32 /*dt*/) {}
};

// A body processed every sub-step whose contacts are resolved as static.
class ProcessableRigidBody : public RigidBodyBase {
public:
    ProcessableRigidBody() : RigidBodyBase(BodyKind::Processable) {}
    virtual void initialize() {}
    virtual void process(f32 /*dt*/) {}
};

// A static-response body with an effect; its hit flag is cleared by reset(),
// which the scene calls once per frame.
class Effector : public RigidBodyBase {
public:
    Effector() : RigidBodyBase(BodyKind::Effector) {}
    virtual void reset() { m_Hit = false; }

    bool m_Hit = false;
};

} // namespace Physics
