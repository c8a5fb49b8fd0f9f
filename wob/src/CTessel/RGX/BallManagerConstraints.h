#pragma once
// Logic that holds balls or answers questions about one: the pendulum, the
// spline attachment, the capture switch, the ball-pair collision values and
// the measurements (distance, speed, directional speed, the last launched
// ball). All address a ball by its index in the table's ball list; an index
// that names no ball (descriptions are downloaded) does nothing.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/Common/TSValueProvider.h"
#include "physics/Ball.h"
#include "qe/Types.h"

#include <memory>

namespace Qe::Fp {
class Space;
}
class BallManager;
class SampleBase;
class TSTable;

// The logic ball of index `i` of the engine's table (the payload taken as a
// 32-bit integer), or null: no table, outside the list, an empty slot.
TSBall* LogicBallAt(TSEngine* engine, s64 i);
// The same, only when the ball has its physics ball.
Physics::Ball* PhysicsBallAt(TSEngine* engine, s64 i);

struct TSObjectPVPTSBall : TSObjectPVP<TSBall*> {
    TSObjectPVPTSBall() : TSObjectPVP<TSBall*>("Ball") {}
};

// Logic type "PendulumBallConstraint": keeps attached balls between
// minLength and maxLength from a centre, a space of the table or the ball
// ballCenter. A centre that cannot be found leaves the pendulum inert (one
// report); a ball whose four constraint places are taken is not attached.
class TSPendulumBallConstraint : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSPendulumBallConstraint() override;
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    void Initialize() override;
    void PreLoad() override;
    bool PostLoad() override;
    // Nothing of a pendulum belongs to a player's snapshot.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;

    void Attach(s64 ball);
    void Detach(s64 ball);

    void SetAttached(const s32& v) { m_Attached = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void SetballCenter(TSBall* const& v) { m_BallCenter = v; }
    void SetminLength(const f32& v) { m_MinLength = v; }
    void SetmaxLength(const f32& v) { m_MaxLength = v; }

    s32 m_Attached = 0;
    TSStr m_Geometry;
    TSBall* m_BallCenter = nullptr;
    f32 m_MinLength = 1.0f;
    f32 m_MaxLength = 1.0f;
    // Null while the pendulum is inert.
    std::unique_ptr<Physics::PendulumBallConstraint> m_Constraint;
    BallManager* m_BallManager = nullptr;

private:
    bool hotseat();
    // The centre ball's physics ball, once it exists; false (reported once)
    // when it never will.
    bool bindCentreBall(bool report);
    // Appends the constraint to ball i and captures it; false when the
    // ball cannot take it (no ball, four constraints already).
    bool hold(int i);
    void SlotHandlerattach(const s64& ball) { Attach(ball); }
    void SlotHandlerdetach(const s64& ball) { Detach(ball); }
    void SlotHandlerreset(const s64&) { Reset(); }
    bool m_Reported = false;
};

// Logic type "AttachBallToSpline": puts a ball on one of the table's ball
// splines and takes it off, capturing it meanwhile when setCaptured is set.
// A spline the model lacks leaves the object inert (one report).
class AttachBallToSpline : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    void Setspline(const TSStr& v) { m_Spline = v; }
    void SetsetCaptured(const bool& v) { m_SetCaptured = v; }

    TSStr m_Spline;
    bool m_SetCaptured = false;
    bool m_Usable = true;

private:
    void SlotHandlerattach(const s64& ball);
    void SlotHandlerdetach(const s64& ball);
};

// Logic type "BallCaptureInterface": marks balls held or free and answers
// whether one is held.
class BallCaptureInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    static unsigned SignalballCapturedIndex;
    BallManager* m_BallManager = nullptr;

private:
    void SlotHandlersetCaptured(const s64& ball);
    void SlotHandlerunSetCaptured(const s64& ball);
    void SlotHandlergetCaptured(const s64& ball);
};

// Logic type "BallCollisionParameters": restitution and collision sound of
// one pair of ball materials, written into both orders of the physics
// scene's pair records. A change takes the previous registration's sound
// back before registering anew, so no list keeps a stale wave. Materials
// outside 0-3 and a seventeenth sound of a pair are refused with a report.
class BallCollisionParameters : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    void Setmaterial_0(const s64& v) { m_Material0 = v; }
    void Setmaterial_1(const s64& v) { m_Material1 = v; }
    void SetRestitutionCoefficient(const f32& v) { m_Restitution = v; }
    void SetSfxMinVelocity(const f32& v) { m_SfxMinVelocity = v; }
    void SetSfxMaxVelocity(const f32& v) { m_SfxMaxVelocity = v; }
    void SetSfxMinVolume(const f32& v) { m_SfxMinVolume = v; }
    void SetcollisionSfx(SampleBase* const& v) { m_CollisionSfx = v; }

    s64 m_Material0 = 0;
    s64 m_Material1 = 0;
    f32 m_Restitution = 0.9f;
    f32 m_SfxMinVelocity = 0.05f;
    f32 m_SfxMaxVelocity = 2.0f;
    f32 m_SfxMinVolume = 0.05f;
    SampleBase* m_CollisionSfx = nullptr;

private:
    // Writes the values and appends the wave; remembers what it appended.
    void Register();
    // Takes back the wave appended by the last registration.
    void Unregister();
    // Unregister, store through `set`, register.
    template <class F>
    void Change(F&& set) {
        Unregister();
        set();
        Register();
    }
    Physics::Scene* scene();

    // The registration in force: its pair and the wave it appended (-1: none).
    bool m_Registered = false;
    int m_RegisteredA = 0, m_RegisteredB = 0;
    Physics::Sfx m_RegisteredWave = -1;

    void SlotHandlersetMaterial_0(const s64& v);
    void SlotHandlersetMaterial_1(const s64& v);
    void SlotHandlersetRestitutionCoefficient(const f32& v);
    void SlotHandlersetSfxMinVelocity(const f32& v);
    void SlotHandlersetSfxMaxVelocity(const f32& v);
    void SlotHandlersetSfxMinVolume(const f32& v);
    void SlotHandlersetcollisionSfx(SampleBase* const& v);
};

// Logic type "DistanceMeter": the distance of a ball from a space.
class DistanceMeter : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override;

    void Setgeometry(const TSStr& v) { m_Geometry = v; }

    static unsigned SignaldistanceIndex, SignaldistanceSquaredIndex;
    TSStr m_Geometry;
    Qe::Fp::Space* m_Space = nullptr;

private:
    // False (nothing emitted) without a ball or a space.
    bool offset(s64 ball, Qe::Vector3_float& d);
    void SlotHandlergetDistance(const s64& ball);
    void SlotHandlergetDistanceSquared(const s64& ball);
};

// Logic type "BallInformer": a ball's speed.
class BallInformer : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    static unsigned SignalballSpeedIndex;

private:
    void SlotHandlergetSpeed(const s64& ball);
};

// Logic type "DirectionalSpeed": a ball's velocity along a space's X axis
// (scaled with the space).
class DirectionalSpeed : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void PostInitialize() override;

    void Setgeometry(const TSStr& v) { m_Geometry = v; }

    static unsigned SignalspeedIndex;
    TSStr m_Geometry;
    Qe::Fp::Space* m_Space = nullptr;

private:
    void SlotHandlergetSpeed(const s64& ball);
};

// Logic type "DebugLastLaunched": one number per table (per logic engine),
// shared by every such object of the table; neither reset nor saved.
class DebugLastLaunched : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&);

    void Initialize() override;
    // Forgets every table's number.
    static void CleanupGlobalMemory();

    static unsigned SignalballIndex;

private:
    void SlotHandlerget(const s64&);
    void SlotHandlersetLast(const s64& value);
};
