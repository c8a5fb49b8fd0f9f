#pragma once
// The balls and the game flow: the arcade-effect base, the logic ball, the
// ball manager, launchers and ball pulls. The ball manager, launcher and
// ball pull are stand-ins with the members the table calls (recorded in
// StandInCalls) until their classes are built.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

namespace Physics {
class Ball;
}

// Logic type "ArcadeFX": the base of the objects whose effects follow the
// player's arcade-effect settings (bit 0 collision particles, bit 1 trails,
// bit 2 score pop-ups, bit 3 full effects).
class ArcadeFX : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void SetArcadeFXs(unsigned flags) { (void)flags; }
};

// Logic type "Ball": one ball. Its `index` is negative until the table
// gives it one; the ball registers with its table when it initialises.
class TSBall : public ArcadeFX {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    void Setindex(const s64& v) { m_Index = v; }

    s64 m_Index = -1;
    // The physics ball; null until the ball is bound.
    Physics::Ball* m_Ball = nullptr;
};

// Logic type "LauncherBase".
class LauncherBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // One more launch request, at most 5 pending.
    void IncLaunchReq();
    void SetAutoLaunch(const bool& v) { m_AutoLaunch = v; }

    s32 m_LaunchRequests = 0;
    bool m_AutoLaunch = true;
};

// Logic type "BallManager".
class BallManager : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    virtual void Start();
    virtual void InitialReset();
    virtual void Process(float dt);
    virtual bool IsActive();
    virtual u64 GetMaxScore();
    virtual int GetBallsLeftOnThePlayfield();
    // The balls on the table now, one bit per ball index.
    virtual u32 BallsInTable();
    LauncherBase* GetLauncher() const { return m_Launcher; }

    void SetRun(const bool& v) { m_Run = v; }
    void SetdotmatrixDefaultPosition(const s64& v) { m_DotmatrixDefaultPosition = v; }
    void SetLauncher(LauncherBase* const& v) { m_Launcher = v; }

    static unsigned SignalRESETIndex;
    static unsigned SignalshutdownSequenceInitiatedIndex;

    bool m_Run = false;
    s64 m_DotmatrixDefaultPosition = -1;
    LauncherBase* m_Launcher = nullptr;
    // What the stand-in answers.
    bool m_Active = false;
    int m_BallsLeft = 0;
    u32 m_BallsInTable = 0;
    u64 m_MaxScore = 0;
};

// Logic type "Vacuum": a ball pull.
class Vacuum : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    virtual void InitVacuum();
    // True when it pulled a ball.
    virtual bool Process();

    void Setpriority(const s64& v) { m_Priority = v; }
    void SetprocessEnabled(const bool& v) { m_ProcessEnabled = v; }

    s64 m_Priority = 0;
    bool m_ProcessEnabled = true;
    // What the stand-in answers.
    bool m_Pulls = false;
};

struct TSObjectPVPLauncherBase : TSObjectPVP<LauncherBase*> {
    TSObjectPVPLauncherBase() : TSObjectPVP<LauncherBase*>("LauncherBase") {}
};
