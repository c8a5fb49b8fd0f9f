#pragma once
// The balls and the game flow: the arcade-effect base, the logic ball, the
// ball manager, launchers and ball pulls. The ball manager, launcher and
// ball pull are stand-ins with the members the table calls (recorded in
// StandInCalls) until their classes are built.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

#include <vector>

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

    // ---- players and the stored table state (BallManagerStoredState.cpp) -------------
    // Until the game flow is built the stand-in keeps the players' scores
    // and logic snapshots as plain data and reads and writes their block of
    // the stored table state: players (u8), current player (u8; one more
    // byte up to version 14, no players byte below version 2), then per
    // player slot the score (u64) and the snapshot (u32 length, the bytes of
    // TSEngine::Save).
    static constexpr int kPlayerSlots = 4;
    // The room of one player's snapshot.
    static constexpr int kSnapshotCapacity = 100000;

    // The live score of the current player is its slot's; 0 beyond the
    // player count.
    virtual u64 GetPlayerScore(unsigned player);
    // Switching it off clears the score-feedback texts (once they exist).
    virtual void SetDetailedScoreFeedback(bool on) { m_DetailedScoreFeedback = on; }
    // Snapshots the current player's logic state, then writes the block.
    // False when a field did not fit.
    virtual bool GetStoredState(DataBufferIOHandler& out);
    // Reads the block written at `version` and restores the current
    // player's snapshot. False (nothing restored) when the players or the
    // current player are out of range or a snapshot claims more bytes than
    // are left.
    virtual bool SetStoredState(DataBufferIOHandler& in, unsigned version);

    u8 m_Players = 1;
    u8 m_CurrentPlayer = 0;
    u64 m_PlayerScores[kPlayerSlots] = {};
    std::vector<u8> m_Snapshots[kPlayerSlots];
    bool m_DetailedScoreFeedback = true;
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
