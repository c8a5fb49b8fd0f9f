#pragma once
// Vari-targets: a resource that owns the physics body of a target the ball
// pushes back along a track (a spring returns it, each push holds it for a
// while), and the resource interface that turns the body's state into
// "hit", "targetLocked", "peek", "targetUnlocked" and "posUpTo0" each frame
// while its game mode runs.
#include "CTessel/Common/TSResource.h"

class VariTarget;

// Logic type "VariTarget". Its properties reach the body once, when the
// geometry is initialised; later only the interface's slots change it.
class TSVariTarget : public TSResourceTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSVariTarget() override;

    void InitializeGeometry() override;
    void DestroyGeometry() override;
    // The hold ends; the spring brings the target back.
    void Reset() override;

    VariTarget* GetBody() const { return m_Body; }

    TSStr m_Geometry;
    f32 m_Strength = 200.0f;
    f32 m_MassInverse = 2.0f;
    f32 m_MaxDistance = 1.0f;
    f32 m_Friction0 = 0.0f;
    f32 m_Friction1 = 0.0f;
    f32 m_Friction2 = 0.0f;
    f32 m_Velocity = 0.1f;
    f32 m_LockTime = 1.0f;

    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void Setstrength(const f32& v) { m_Strength = v; }
    void SetmassInverse(const f32& v) { m_MassInverse = v; }
    void SetmaxDistance(const f32& v) { m_MaxDistance = v; }
    void Setfriction0(const f32& v) { m_Friction0 = v; }
    void Setfriction1(const f32& v) { m_Friction1 = v; }
    void Setfriction2(const f32& v) { m_Friction2 = v; }
    void Setvelocity(const f32& v) { m_Velocity = v; }
    void SetlockTime(const f32& v) { m_LockTime = v; }

private:
    VariTarget* m_Body = nullptr;
};

class TSObjectPVPTSVariTarget : public TSObjectPVP<TSVariTarget*> {
public:
    TSObjectPVPTSVariTarget() : TSObjectPVP<TSVariTarget*>("VariTarget") {}
};

// Logic type "VariTargetInterface" (queue 2). Without a Resource it never
// processes and its slots do nothing.
class VariTargetInterface : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Reset() override;
    void Pause(bool release) override;
    void Continue() override;
    void Process(float dt) override;
    void EnableProcess() override;
    void DisableProcess() override;
    void Deallocate(TSResource* resource) override;
    // The "set" slot: while the owner runs, processing on or off; otherwise
    // only remembered.
    virtual void Onset(const bool& on) { SwitchProcess(on, m_LastProcessEnabled); }

    void SetLastProcessEnabled(const bool& v) { m_LastProcessEnabled = v; }
    void SetLocked(const bool& v) { m_Locked = v; }
    void SetHitted(const bool& v) { m_Hitted = v; }
    void SetResource(TSVariTarget* const& v) { m_Resource = v; }

    bool m_LastProcessEnabled = false;
    bool m_Locked = false;
    bool m_Hitted = false;
    TSVariTarget* m_Resource = nullptr;

    static unsigned SignalposUpTo0, Signalpeek, SignaltargetLocked, SignaltargetUnlocked, Signalhit;

    void OnsetOn(const s64&) { Onset(true); }
    void OnsetOff(const s64&) { Onset(false); }
    void OnSet(const bool& v) { Onset(v); }

private:
    VariTarget* body() const;
    void Onunlock(const s64&);
    void OnsetStrength(const f32& v);
    void OnsetLockTime(const f32& v);
};
