#pragma once
// The balls and the game flow: the arcade-effect base, the logic ball, the
// ball manager, launchers and ball pulls. The ball manager, launcher and
// ball pull are stand-ins with the members the table calls (recorded in
// StandInCalls) until their classes are built.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"
#include "qe/Vector.h"

#include <vector>

namespace Physics {
class Ball;
}
namespace Qe::Fp {
class Space;
}
class BallManager;

// Logic type "ArcadeFX": the base of the objects whose effects follow the
// player's arcade-effect settings (bit 0 collision particles, bit 1 trails,
// bit 2 score pop-ups, bit 3 full effects). A plain "ArcadeFX" does nothing.
class ArcadeFX : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void SetArcadeFXs(unsigned flags) { (void)flags; }
};

class SlowBox;
class StickBarrier;
class MaterialPhysicsDescriptor;
class TSTable;

// Logic type "Ball": one ball and its physics ball. The index is negative
// until the table gives it one; the physics ball exists from the ball
// manager's RegisterBalls on (balls are made in index order, so a ball's
// index is its position in the physics scene). A ball whose description is
// unusable (model, material) is reported and gets no physics ball.
class TSBall : public ArcadeFX {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSBall() override;

    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    void Initialize() override;
    void PostInitialize() override;
    void PreSave() override;
    bool PostLoad() override;
    // Nothing of a ball takes part in hot-seat snapshots.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;
    void SetArcadeFXs(unsigned flags) override;

    // Creates and configures the physics ball (the ball manager calls it
    // once, in index order).
    void RegisterBall();
    // Held by a mechanism (true) or free; keeps the table's in-play mask.
    void BallCaptured(bool captured);
    // The description's model name is a plain file name of the table folder.
    bool GeometryUsable() const;

    void SetCaptured(const bool& v) { m_Captured = v; }
    void SetActiveSave(const bool& v) { m_ActiveSave = v; }
    void Setindex(const s64& v) { m_Index = v; }
    void SetballMaterialID(const s64& v) { m_BallMaterialID = v; }
    void SetdefaultRestitutionCoefficient(const f32& v) { m_DefaultRestitutionCoefficient = v; }
    void SetgravityMultiplier(const f32& v) { m_GravityMultiplier = v; }
    void SetdefaultSlow(SlowBox* const& v) { m_DefaultSlow = v; }
    void SetGeometry(const TSStr& v) { m_Geometry = v; }
    void SetdefaultShadowLevel(const TSStr& v) { m_DefaultShadowLevelName = v; }
    void SetdefaultPhysics(const bool& v) { m_DefaultPhysics = v; }
    void SetMass(const f32& v) { m_Mass = v; }
    void SetRadius(const f32& v) { m_Radius = v; }

    static unsigned SignalIndexIndex, SignalmassIndex, SignalBallContactIndex;

    bool m_ActiveSave = true;
    bool m_Captured = false;
    s64 m_Index = -1;
    s64 m_BallMaterialID = 0;
    f32 m_DefaultRestitutionCoefficient = 1.0f;
    f32 m_GravityMultiplier = 1.0f;
    SlowBox* m_DefaultSlow = nullptr;
    TSStr m_Geometry;
    TSStr m_DefaultShadowLevelName;
    bool m_DefaultPhysics = true;
    f32 m_Mass = 120.0f;
    f32 m_Radius = 0.0135f;
    StickBarrier* m_StickBarrier = nullptr;
    // The physics ball others read; null until made.
    Physics::Ball* m_Ball = nullptr;
    // The physics ball this ball made and deletes.
    Physics::Ball* m_Owned = nullptr;
    f32 m_DefaultShadowLevel = 0.0f;
    Qe::DynamicArray<MaterialPhysicsDescriptor*> m_CollisionEffects;
    // Reported once and given no physics ball.
    bool m_Refused = false;

private:
    TSTable* table() const;
    void SlotHandlergetIndex(const s64&);
    void SlotHandlerphysics(const bool& on);
    void SlotHandlergetMass(const s64&);
    void SlotHandlersetMass(const f32& mass);
    void SlotHandlersetGravityMultiplier(const f32& factor);
};

// Logic type "VapourTail": a named particle system of chosen balls worn as
// a trail while the player's trail setting is on.
class VapourTrail : public ArcadeFX {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Reset() override;
    // Applies every ball with the player's current flags, whatever `flags`.
    void SetArcadeFXs(unsigned flags) override;
    void Apply(int ball, unsigned flags);

    void SetStates(const s32& v) { m_States = v; }
    void Setfxname(const TSStr& v) { m_FxName = v; }
    void SetthresholdVelocity(const f32& v) { m_ThresholdVelocity = v; }

    s32 m_States = 0;
    TSStr m_FxName;
    f32 m_ThresholdVelocity = 1.0f;
    BallManager* m_BallManager = nullptr;

private:
    unsigned currentFlags() const;
    void SlotHandlerapplyToBall(const s64& ball);
    void SlotHandlerremoveFromBall(const s64& ball);
};

// Logic type "ShadowBox": moves a ball's shadow plane to a space's height
// and back to the ball's default.
class ShadowBox : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override;
    void Initialize() override;

    void Setgeometry(const TSStr& v) { m_GeometryName = v; }

    TSStr m_GeometryName;
    Qe::Fp::Space* m_Space = nullptr;
    BallManager* m_BallManager = nullptr;

private:
    void SlotHandlersetShadowLevel(const s64& ball);
    void SlotHandlerresetShadowLevel(const s64& ball);
};

class BallSaverBase;
class Timer;
class TSSensor;

// Logic type "LauncherBase": launch requests (0 to 5), the launch sequence
// state (0 idle, 1 ball asked for, 2 ball prepared, 3 shot and waiting) and
// the ball house. The subclasses run the sequence.
class LauncherBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    virtual int BallsInHouse() { return 0; }
    virtual void Process(float dt) { (void)dt; }
    // A new ball wanted by the rules or the stuck-ball barrier, shot by the
    // launcher itself or by the player. The base ignores both.
    virtual void RequestAutoLaunch() {}
    virtual void RequestManualLaunch() {}

    // One more launch request, at most 5 pending.
    void IncLaunchReq();

    void SetAutoLaunch(const bool& v) { m_AutoLaunch = v; }
    void SetlaunchReq(const s32& v) { m_LaunchRequests = v; }
    void SetLaunchSequenceInitiated(const s32& v) { m_State = v; }
    void SetballHouse(TSSensor* const& v) { m_BallHouse = v; }

    bool m_AutoLaunch = false;
    s32 m_LaunchRequests = 0;
    s32 m_State = 0;
    TSSensor* m_BallHouse = nullptr;
    BallSaverBase* m_BallSaver = nullptr;
    bool m_Reported = false;

protected:
    // The masks of a sensor; 0 without one.
    static u32 Inside(const TSSensor* sensor);
    static u32 Entered(const TSSensor* sensor);
    static u32 Leaved(const TSSensor* sensor);
    // The table's ball saver; a table without one and a launcher without its
    // sensors are reported once here.
    void FindSaverAndReport(bool needsLane, TSSensor* lane);
    void SaverProcess(float dt);
    void SaverStartOnce();
    void Clear();
    // The launch slots both launcher kinds declare: one more request, shot
    // by the player (launchManual) or by the launcher (launchAuto).
    void SlotHandlerlaunchManual(const s64&);
    void SlotHandlerlaunchAuto(const s64&);
};

// Logic type "PlungerLauncher": the table's connections prepare and shoot
// the ball; the launcher starts the saver after a manual launch.
class PlungerLauncher : public LauncherBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void AutoDump() override {}
    int BallsInHouse() override;
    void Process(float dt) override;
    void RequestAutoLaunch() override { EmitVoid(SignalautoLaunchNeedIndex); }
    void RequestManualLaunch() override { EmitVoid(SignalmaunualLaunchNeedIndex); }
    virtual void OnballLaunched();
    virtual void PostManualLaunch();

    static unsigned SignalprepareBallIndex, SignalAutoLaunchIndex, SignalautoLaunchNeedIndex,
        SignalmaunualLaunchNeedIndex;

protected:
    void SlotHandlerballPrepared(const s64&);
    void SlotHandlerballLaunched(const s64&) { OnballLaunched(); }
    void SlotHandlergetAutoLaunch(const s64&) { EmitBool(SignalAutoLaunchIndex, m_AutoLaunch); }
};

// Logic type "PlungerLauncer_preNG": only a launch that consumed a request
// starts the saver, and through the table's connections.
class PlungerLauncer_preNG : public PlungerLauncher {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void OnballLaunched() override;
    void PostManualLaunch() override { EmitVoid(SignalstartBallSaverAfterLaunchIndex); }

    static unsigned SignalstartBallSaverAfterLaunchIndex;
};

// Logic type "Launcher": a self-contained sequence with a lane sensor, a
// time-out timer and roll-back handling.
class Launcher : public LauncherBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    int BallsInHouse() override;
    void Process(float dt) override;
    // The automatic request is a launchAuto; the player's is ignored (the
    // lane's ball waits for the launch button anyway).
    void RequestAutoLaunch() override { SlotHandlerlaunchAuto(0); }

    void SethandlePushBack(const bool& v) { m_HandlePushBack = v; }
    void SetlaunchTimeOut(const f32& v) { m_LaunchTimeOut = v; }
    void Setballin_sensor(TSSensor* const& v) { m_BallIn = v; }

    static unsigned SignallaunchIndex, SignalballLaunchedManualyIndex, SignalstartBallCamIndex;

    bool m_HandlePushBack = true;
    f32 m_LaunchTimeOut = 1.0f;
    TSSensor* m_BallIn = nullptr;
    Timer* m_Timer = nullptr;

private:
    void arm();
    void cancel();
    void SlotHandlerballPrepared(const s64&);
    void SlotHandlerlaunchButtonPressed(const s64&);
    void SlotHandlerballLaunched(const s64&);
    // No signal of a Launcher carries the flag: nothing.
    void SlotHandlergetAutoLaunch(const s64&) {}
};

// Logic type "BallSaverBase": never saves a ball; its subclasses do.
class BallSaverBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Makes the save timer ("<name>._SaveTimer") once.
    void PreInitialize() override;
    void Initialize() override { m_Once = false; }

    virtual void OnsaveBallOff() {}
    virtual void SaveBall(float seconds) { (void)seconds; }
    virtual void SaveBallOnce(float seconds) { (void)seconds; }
    virtual bool BallSaverIsOn() { return false; }
    virtual void Process(float dt) { (void)dt; }
    // Asked when a ball has gone out: true saves it.
    virtual bool Save() { return false; }

    void SetOnce(const bool& v) { m_Once = v; }
    void SetdefaultTime(const f32& v) { m_DefaultTime = v; }

    static unsigned SignalonIndex, SignaloffIndex, SignalballSavedIndex;

    bool m_Once = false;
    f32 m_DefaultTime = 0.0f;
    Timer* m_Timer = nullptr;

protected:
    // The start time: `seconds` when above 0, else defaultTime, times the
    // table's factor.
    f32 StartTime(float seconds) const;
    bool TimerRunning() const;
    f32 TimerRemaining() const;
    bool TimerAlarmed() const;
    void Arm(f32 t);
    void Cancel();

private:
    void SlotHandlersaveBall(const s64&) { SaveBall(0.0f); }
    void SlotHandlersaveBallOnce(const s64&) { SaveBallOnce(m_DefaultTime); }
    void SlotHandlersaveBallOff(const s64&) { OnsaveBallOff(); }
    void SlotHandlersetDefaultTime(const f32& v) { m_DefaultTime = v; }
};

// Logic type "BallSaver": on until the time is up; in once mode it saves one
// ball and goes off.
class BallSaver : public BallSaverBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void OnsaveBallOff() override;
    void SaveBall(float seconds) override;
    void SaveBallOnce(float seconds) override;
    bool BallSaverIsOn() override;
    void Process(float dt) override;
    bool Save() override;

    void SetRun(const bool& v) { m_Run = v; }
    bool m_Run = false;
};

// Logic type "BallSaverNG": 0 off, 1 on, 2 switching off (prepareOff sent,
// offReady awaited, balls still saved). A start never shortens the time.
class BallSaverNG : public BallSaverBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Reset() override { Initialize(); }
    void AutoDump() override {}
    void OnsaveBallOff() override;
    void SaveBall(float seconds) override;
    void SaveBallOnce(float seconds) override;
    bool BallSaverIsOn() override { return m_Active != 0; }
    void Process(float dt) override;
    bool Save() override;
    void OnoffReady();

    void SetActive(const s32& v) { m_Active = v; }

    static unsigned SignalprepareOffIndex;
    s32 m_Active = 0;

private:
    void SlotHandlersaveBall_time(const f32& seconds) { SaveBall(seconds); }
    void SlotHandleroffReady(const s64&) { OnoffReady(); }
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

    // Makes the physics balls of the pending balls in index order, as far as
    // the indices run without a gap.
    void RegisterBalls();
    // Reports every ball still pending (a gap or a repeated index) once;
    // they get no physics ball.
    void ReportPendingBalls();
    Qe::DynamicArray<TSBall*> m_PendingBalls;
    s64 m_NextBallIndex = 0;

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

// Logic type "Vacuum": a ball pull. A fast ball near the tail that already
// heads almost straight for the head is aimed exactly at it, keeping its
// speed. The table initialises the pulls once in priority order
// (InitVacuum turns the angles into cosines and the distances into squared
// table units) and asks them in that order each frame until one answers
// true.
class Vacuum : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override { m_InitialProcessEnabled = m_ProcessEnabled; }
    void Reset() override { m_ProcessEnabled = m_InitialProcessEnabled; }
    virtual void InitVacuum();
    // True when this pull dealt with a ball this frame.
    virtual bool Process();

    void Setpriority(const s64& v) { m_Priority = v; }
    void SetHead(const TSStr& v) { m_Head = v; }
    void SetTail(const TSStr& v) { m_Tail = v; }
    void SetHeadAngleThreshold(const f32& v) { m_HeadAngleThreshold = v; }
    void SetTailAngleThreshold(const f32& v) { m_TailAngleThreshold = v; }
    void SetTailAngleThreshold2(const f32& v) { m_TailAngleThreshold2 = v; }
    void SetSpeedLimit(const f32& v) { m_SpeedLimit = v; }
    void SetminDistance(const f32& v) { m_MinDistance = v; }
    void SetmaxDistance(const f32& v) { m_MaxDistance = v; }
    void SetRgb(const s64& v) { m_Red = v; }
    void SetrGb(const s64& v) { m_Green = v; }
    void SetrgB(const s64& v) { m_Blue = v; }
    void SetprocessEnabled(const bool& v) { m_ProcessEnabled = v; }

    static unsigned SignalcorrectedIndex;

    s64 m_Priority = 0;
    TSStr m_Head;
    TSStr m_Tail;
    f32 m_HeadAngleThreshold = 1.75f;
    f32 m_TailAngleThreshold = 2.5f;
    f32 m_TailAngleThreshold2 = 5.0f;
    f32 m_SpeedLimit = 1.5f;
    f32 m_MinDistance = 10.0f;
    f32 m_MaxDistance = 200.0f;
    s64 m_Red = 255, m_Green = 0, m_Blue = 0;
    bool m_ProcessEnabled = false;
    bool m_InitialProcessEnabled = false;
    // Fixed by InitVacuum; a pull whose spaces are missing stays inert.
    Qe::Point3_float m_HeadPoint, m_TailPoint;
    bool m_Usable = false;
    TSTable* m_Table = nullptr;

private:
    void SlotHandlerenableProcess(const s64&) { m_ProcessEnabled = true; }
    void SlotHandlerdisableProcess(const s64&) { m_ProcessEnabled = false; }
};

// Logic type "SlowBox": six slow-down coefficients (speed and spin: constant,
// linear, quadratic) written into a ball on request; a ball's defaultSlow
// gives it the linear three again at every reset.
class SlowBox : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Setv0(const f32& v) { m_V0 = v; }
    void Setv1(const f32& v) { m_V1 = v; }
    void Setv2(const f32& v) { m_V2 = v; }
    void Setangular_v0(const f32& v) { m_AngularV0 = v; }
    void Setangular_v1(const f32& v) { m_AngularV1 = v; }
    void Setangular_v2(const f32& v) { m_AngularV2 = v; }
    f32 m_V0 = 0.0f, m_V1 = 0.0f, m_V2 = 0.0f;
    f32 m_AngularV0 = 0.0f, m_AngularV1 = 0.0f, m_AngularV2 = 0.025f;

private:
    void SlotHandlersetup(const s64& ball);
};

struct TSObjectPVPSlowBox : TSObjectPVP<SlowBox*> {
    TSObjectPVPSlowBox() : TSObjectPVP<SlowBox*>("SlowBox") {}
};

struct TSObjectPVPLauncherBase : TSObjectPVP<LauncherBase*> {
    TSObjectPVPLauncherBase() : TSObjectPVP<LauncherBase*>("LauncherBase") {}
};
