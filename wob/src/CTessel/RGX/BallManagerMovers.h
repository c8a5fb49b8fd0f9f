#pragma once
// Logic that moves balls without holding them: the ball movers, the body
// whose velocity the rules set, the explosion and the speed keeper (the
// slow box and the ball pull live beside the ball in BallManager.h). A ball
// index that names no ball, and a space the table model lacks, make the
// object do nothing (the space reported once).
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"
#include "qe/Vector.h"

#include <memory>

namespace Qe::Fp {
class Space;
}
namespace Physics {
class Ball;
}
class Collider;
class SampleBase;

// What the ball movers share: the target space and the way to the balls
// and the controller.
class BallMoverCommon : public TSTarget {
public:
    void SetGeometry(const TSStr& v) { m_Geometry = v; }
    void Setsound(SampleBase* const& v) { m_Sound = v; }

    TSStr m_Geometry;
    SampleBase* m_Sound = nullptr;
    Qe::Fp::Space* m_Space = nullptr;

protected:
    // The space of Geometry (reported once when the model lacks it).
    void ResolveSpace();
    // Position and orientation from the space's world matrix.
    void PlaceAtSpace(Physics::Ball& ball) const;
    // The space's X axis, normalised (zero without a space).
    Qe::Vector3_float SpaceAxis() const;
    // A left-motor pulse of 0.1 s at full strength.
    void Vibrate();
    void PlaySound();
};

// Logic type "BallMoverNG": places a ball at a space and fires it along the
// space's X axis; setLaunchPower holds until the next reset.
class BallMoverNG : public BallMoverCommon {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override { ResolveSpace(); }
    void Initialize() override { m_InitialLaunchPower = m_LaunchPower; }
    void Reset() override { m_LaunchPower = m_InitialLaunchPower; }

    void SetautoMoveBeforeLaunch(const bool& v) { m_AutoMoveBeforeLaunch = v; }
    void SetautoStopVelocity(const bool& v) { m_AutoStopVelocity = v; }
    void SetautoStopAngularVelocity(const bool& v) { m_AutoStopAngularVelocity = v; }
    void SetlaunchVibration(const bool& v) { m_LaunchVibration = v; }
    void SetlaunchPower(const f32& v) { m_LaunchPower = v; }

    bool m_AutoMoveBeforeLaunch = true;
    bool m_AutoStopVelocity = true;
    bool m_AutoStopAngularVelocity = true;
    bool m_LaunchVibration = true;
    f32 m_LaunchPower = 1.0f;
    f32 m_InitialLaunchPower = 1.0f;

private:
    void SlotHandlermove(const s64& ball);
    void SlotHandlerstopVelocity(const s64& ball);
    void SlotHandlerstopAngularVelocity(const s64& ball);
    void SlotHandlerlaunch(const s64& ball);
    void SlotHandlersetLaunchPower(const f32& power) { m_LaunchPower = power; }
};

// Logic type "BallMover": places a ball at a space and gives it Power along
// the space's X axis (0 stops it).
class BallMover : public BallMoverCommon {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override { ResolveSpace(); }
    void Move(int ball, float power);

    void SetjustLaunch(const bool& v) { m_JustLaunch = v; }
    void SetPower(const f32& v) { m_Power = v; }

    bool m_JustLaunch = false;
    f32 m_Power = 0.0f;

private:
    void SlotHandlermove(const s64& ball) { Move(int(s32(ball)), 0.0f); }
    void SlotHandlerlaunch(const s64& ball);
};

// Logic type "DBG_BallMover": places a ball, stopped, at a point given in
// hundredths of a table unit.
class DBG_BallMover : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetPos_X(const f32& v) { m_PosX = v; }
    void SetPos_Y(const f32& v) { m_PosY = v; }
    void SetPos_Z(const f32& v) { m_PosZ = v; }
    void SetjustLaunch(const bool& v) { m_JustLaunch = v; }
    void SetPower(const f32& v) { m_Power = v; }

    f32 m_PosX = 0.0f, m_PosY = 0.0f, m_PosZ = 0.0f;
    bool m_JustLaunch = false;
    f32 m_Power = 0.0f;

private:
    // False without such a ball.
    bool Move(s64 ball);
    void SlotHandlermove(const s64& ball) { Move(ball); }
    void SlotHandlerlaunch(const s64& ball);
};

// Logic type "RawVelocityController": a static body made from a space whose
// velocity the rules set along its X axis; a reset stops it and lets it
// follow its node again.
class RawVelocityController : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~RawVelocityController() override;
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    void Reset() override;

    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void SetmaxVelocity(const f32& v) { m_MaxVelocity = v; }

    TSStr m_Geometry;
    f32 m_MaxVelocity = 0.0f;
    // Null while unbound (a space the model lacks).
    std::unique_ptr<Collider> m_Body;

private:
    void SlotHandlersetVelocity(const f32& value);
    void SlotHandlerreset(const s64&) { Reset(); }
};

// Logic type "Explosion": pushes every ball nearer than Radius to a space
// straight away from it.
class Explosion : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override;
    void Explode();

    void SetGeometry(const TSStr& v) { m_Geometry = v; }
    void SetMaxZ_distance(const f32& v) { m_MaxZDistance = v; }
    void SetPower(const f32& v) { m_Power = v; }
    void SetRadius(const f32& v) { m_Radius = v; }

    TSStr m_Geometry;
    f32 m_MaxZDistance = 999.0f;
    f32 m_Power = 1.0f;
    f32 m_Radius = 1.0f;
    Qe::Fp::Space* m_Space = nullptr;

private:
    void SlotHandlerexplode(const s64&) { Explode(); }
};

// Logic type "WackySpeedKeeper" (queue 4): keeps the speed of the attached
// balls inside [min_speed, max_speed], pulling it towards `speed`. Loaded
// entries naming no ball are dropped.
class WackySpeedKeeper : public TSProcessableTarget<kProcessElements> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool PostLoad() override;
    void Reset() override;
    void EnableProcess() override;
    void DisableProcess() override;
    void Process(float dt) override;

    void Attach(s64 ball);
    void Detach(s64 ball);

    void SetBalls(const Qe::DynamicArray<s64>& v) { m_Balls = v; }
    void Setmin_speed(const f32& v) { m_MinSpeed = v; }
    void Setspeed(const f32& v) { m_Speed = v; }
    void Setmax_speed(const f32& v) { m_MaxSpeed = v; }
    void Setsmooth_change(const f32& v) { m_SmoothChange = v; }

    Qe::DynamicArray<s64> m_Balls;
    f32 m_MinSpeed = 0.2f;
    f32 m_Speed = 0.3f;
    f32 m_MaxSpeed = 5.0f;
    f32 m_SmoothChange = 0.0f;
    // speed x (1 - smooth_change), taken at every reset.
    f32 m_K = 0.0f;

private:
    void SlotHandlerattach(const s64& ball) { Attach(ball); }
    void SlotHandlerdetach(const s64& ball) { Detach(ball); }
};
