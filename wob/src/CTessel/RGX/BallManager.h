#pragma once
// The balls and the game flow: the arcade-effect base, the logic ball, the
// launchers and ball savers, the ball manager with its extra balls, score
// display, ball-out hooks, ranking, hot-seat hook and rules interface, ball
// pulls and slow boxes.
#include "CTessel/Common/TSMemory.h"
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

    // The masks of a sensor; 0 without one.
    static u32 Inside(const TSSensor* sensor);
    static u32 Entered(const TSSensor* sensor);
    static u32 Leaved(const TSSensor* sensor);

protected:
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

// Logic type "ExtraBallHandler": a player's extra balls: `Limit` still to
// win, `Reached` won and not yet played, `ExtraPerBall` a game allows. The
// base of the ball manager; a table may also make one on its own.
class ExtraBallHandler : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Awards an extra ball when one may still be won (emits extraBall).
    bool ExtraReached();
    // Plays a won extra ball (emits shootAgain).
    void UsingExtra();

    void SetLimit(const s32& v) { m_Limit = v; }
    void SetReached(const s32& v) { m_Reached = v; }
    void SetExtraPerBall(const s64& v) { m_ExtraPerBall = v; }

    static unsigned SignalextraBallIndex, SignalshootAgainIndex;

    s32 m_Limit = 0;
    s32 m_Reached = 0;
    s64 m_ExtraPerBall = 2;

private:
    void SlotHandlersetExtraPerBall(const s64& v);
};

class BallManager;
class DMInterface;
class Message;
class MsgBase;
class ScoreBoard;

// Logic type "ScoreDisplaySetup": the messages the ball manager shows the
// score, player, ball, score speed and best one-minute score with.
class ScoreDisplaySetup : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override {}

    void SetpointsMsg(Message* const& v) { m_PointsMsg = v; }
    void SetplayersMsg(Message* const& v) { m_PlayersMsg = v; }
    void SetScoreSpeedMessage(Message* const& v) { m_ScoreSpeedMessage = v; }
    void SetBestOneMinute(Message* const& v) { m_BestOneMinute = v; }
    void SetballsLeftMsg(Message* const& v) { m_BallsLeftMsg = v; }

    static unsigned SignalsetupActivatingIndex, SignalsetupActivatedIndex;

    Message* m_PointsMsg = nullptr;
    Message* m_PlayersMsg = nullptr;
    Message* m_ScoreSpeedMessage = nullptr;
    Message* m_BestOneMinute = nullptr;
    Message* m_BallsLeftMsg = nullptr;

private:
    void SlotHandlersetActive(const s64&);
};

// Logic type "BalloutBase": a hook the ball manager triggers, highest
// priority first, when a drain ends the player's ball. The base does
// nothing.
class BalloutBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void TriggerBallout() {}
    virtual bool IsConnected() { return false; }
    virtual s32 GetBPriority() { return -1; }
};

// Logic type "Ballout": emits `ballout`, ordered by its own `Priority`.
class Ballout : public BalloutBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void TriggerBallout() override { EmitVoid(SignalballoutIndex); }
    bool IsConnected() override;
    s32 GetBPriority() override { return s32(m_Priority); }

    void SetPriority(const s64& v) { m_Priority = v; }

    static unsigned SignalballoutIndex;
    s64 m_Priority = 0;
};

class TSResourceOwnerBase;

// Logic type "OwnedBallout": emits `Ballout` only while its game mode
// `owner` is activated, and sorts where that mode does.
class OwnedBallout : public BalloutBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override {}
    void TriggerBallout() override;
    bool IsConnected() override;
    s32 GetBPriority() override;

    void Setowner(TSResourceOwnerBase* const& v) { m_Owner = v; }

    static unsigned SignalBalloutIndex;
    TSResourceOwnerBase* m_Owner = nullptr;
};

// The ball manager's order of its hooks: highest priority first.
struct BalloutSortFunctor {
    bool operator()(BalloutBase* a, BalloutBase* b) const { return a->GetBPriority() > b->GetBPriority(); }
};

// Logic type "BallManager": the game flow of one table (players, balls,
// the end of a ball and of the game), the players' logic snapshots and
// their block of the stored table state, and the score texts.
//
// Phases: stopped (`Run` false) until Start; waiting for a game (`Run`,
// `BallsLeft` 0) until startGame; a ball in play until a drain leaves no
// more than `BalloutAt` balls, which hands the end of the ball to the rules
// (startBallOutGame, answered by balloutFinished; in the multiplayer modes
// penalty / penaltyFinished first); `PlayerChange` then makes the next
// Process pick the next ball or player or prepare the game over
// (prepareGameOver, answered by gameOverPrepared, which reports the result
// to the table and stops).
class BallManager : public ExtraBallHandler {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~BallManager() override;

    // ---- the table's entry points -----------------------------------------------------
    void PreInitialize() override;
    void PostInitialize() override;
    void Reset() override;
    void PreSave() override;
    bool PostLoad() override;
    // Under "HotseatSaveMode" only the player's own values (extra balls,
    // BalloutAt, the cached count and the score display setup).
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void AutoDump() override {}

    virtual void Start();
    virtual void InitialReset();
    virtual void Process(float dt);
    virtual bool IsActive();
    virtual u64 GetMaxScore();
    virtual int GetBallsLeftOnThePlayfield();
    // The balls on the table now, one bit per ball index: not captured and
    // not in the launcher's ball house.
    virtual u32 BallsInTable();
    // Balls in play (not captured) that are not in the ball house and whose
    // physics ball is active.
    virtual int BallsInGame();
    LauncherBase* GetLauncher() const { return m_Launcher; }
    // The table is tilted: the nudge manager's tiltLimit is 1 or more and
    // its Tilt has reached it.
    bool IsTilted() const;

    // ---- balls -------------------------------------------------------------------------
    // Makes the physics balls of the pending balls in index order, as far as
    // the indices run without a gap.
    void RegisterBalls();
    // Reports every ball still pending (a gap or a repeated index) once;
    // they get no physics ball.
    void ReportPendingBalls();
    Qe::DynamicArray<TSBall*> m_PendingBalls;
    s64 m_NextBallIndex = 0;

    // ---- game flow (the slots' work) -----------------------------------------------------
    void Onballout(s64 ball);
    void OnstartGame(s64 players);
    void OnballoutFinished();
    void OnpenaltyFinished();
    void OngameOverPrepared();
    void SelectPlayer(unsigned player);
    void PrepareGameOver();
    void GameOver();

    // ---- players (BallManagerStoredState.cpp) -------------------------------------------
    static constexpr int kPlayerSlots = 4;
    // The room of one player's snapshot.
    static constexpr int kSnapshotCapacity = 100000;

    // 0 beyond the player count; the running score for the current player;
    // else the score stored when the player's turn passed.
    virtual u64 GetPlayerScore(unsigned player);
    // Fills slot `player` with the logic state (a hot-seat snapshot when
    // `hotSeat`: only what belongs to a player). False, reported, with the
    // slot keeping its previous snapshot, when the state does not fit.
    bool StoreState(int player, bool hotSeat);
    // Brings slot `player` back; an empty slot resets the table's logic.
    // False, reported, when the engine refuses the snapshot.
    bool RestoreState(int player, bool hotSeat);
    // Snapshots the current player's complete logic state, then writes the
    // block. False, with nothing written, when the state or the block does
    // not fit.
    virtual bool GetStoredState(DataBufferIOHandler& out);
    // Reads the block written at `version` and restores the current
    // player's snapshot. False (the block refused) for a player count above
    // 4, a current player outside 0-3 or not below the count, a snapshot
    // longer than its slot or than the bytes left, or a snapshot of any
    // player the engine would refuse (the others' are checked, as hot-seat
    // snapshots, before anything is taken over).
    virtual bool SetStoredState(DataBufferIOHandler& in, unsigned version);
    // Empties every player's slot and score: what a refused block leaves.
    void ForgetSnapshots();

    // ---- score texts (BallManagerDisplay.cpp) --------------------------------------------
    // Rebuilds the live messages from the current ScoreDisplaySetup.
    void SetupTXT();
    // `Spec`; off blanks the score-speed and best-one-minute texts.
    virtual void SetDetailedScoreFeedback(bool on);
    void SetPlayerText();
    void SetBallText(s64 ball);
    void UpdateScoreTexts();

    // ---- properties --------------------------------------------------------------------
    void SetLegalState(const s32& v) { m_LegalState = v; }
    void SetDotmatrixVisible(const bool& v) { m_DotmatrixVisible = v; }
    void SetBallCollisionNudgeLimit(const f32& v) { m_BallCollisionNudgeLimit = v; }
    void SetBallsLeft(const s32& v) { m_BallsLeft = v; }
    void SetPlayers(const s32& v) { m_Players = v; }
    void SetPlayer(const s32& v) { m_Player = v; }
    void SetRun(const bool& v) { m_Run = v; }
    void SetSpec(const bool& v) { m_Spec = v; }
    void SetPlayerChange(const s32& v) { m_PlayerChange = v; }
    void SetActualyCalculatedBallsLeftOnThePlayfiled(const s32& v) { m_CachedBallsLeft = v; }
    void SetBalloutAt(const s32& v) { m_BalloutAt = v; }
    void SetScoreDisplaySetup(ScoreDisplaySetup* const& v);
    void SetballsContactCalculation(const bool& v) { m_BallsContactCalculation = v; }
    void SetdotmatrixDefaultPosition(const s64& v) { m_DotmatrixDefaultPosition = v; }
    void SetnoBalls(const s64& v) { m_NoBalls = v; }
    void SetDMI(DMInterface* const& v);
    void SetreplayValue(const s64& v) { m_ReplayValue = v; }
    void SetDefaultScoreDisplaySetup(ScoreDisplaySetup* const& v) { m_DefaultScoreDisplaySetup = v; }

    static constexpr s32 kNoCount = s32(0x80000000u);

    static unsigned SignalpenaltyIndex, SignalstartBallOutGameIndex, SignalmanualLaunchNeedIndex, SignalgameOverIndex,
        SignalStartStartGameGameIndex, SignalnetworkWaitingMessageIndex, SignalautoLaunchNeedIndex,
        SignalhideBallIndex, SignalballsLeftOnThePlayfieldIndex, SignalplayerSelectedIndex,
        SignalshutdownSequenceInitiatedIndex, SignalprepareGameOverIndex, SignalRESETIndex,
        SignalPIP_Config_ChangedIndex;

    s32 m_LegalState = 0;
    bool m_DotmatrixVisible = false;
    f32 m_BallCollisionNudgeLimit = 0.0f;
    s32 m_BallsLeft = 0;
    s32 m_Players = 0;
    s32 m_Player = 0;
    bool m_Run = false;
    // From prepareGameOver to the game over (the initials entry between):
    // the game has ended, no ball is in play.
    bool m_EndingGame = false;
    bool m_Spec = false;
    s32 m_PlayerChange = 0;
    s32 m_CachedBallsLeft = kNoCount;
    s32 m_BalloutAt = 0;
    ScoreDisplaySetup* m_ScoreDisplaySetup = nullptr;
    bool m_BallsContactCalculation = false;
    s64 m_DotmatrixDefaultPosition = 0;
    s64 m_NoBalls = 3;
    DMInterface* m_DMI = nullptr;
    s64 m_ReplayValue = 0;
    ScoreDisplaySetup* m_DefaultScoreDisplaySetup = nullptr;

    // ---- found at PreInitialize --------------------------------------------------------
    TSTable* m_Table = nullptr;
    LauncherBase* m_Launcher = nullptr;
    ScoreBoard* m_ScoreBoard = nullptr;
    Qe::DynamicArray<BalloutBase*> m_Ballouts;
    bool m_DescribedContactCalculation = false;
    s32 m_PipMode = -1;

    // ---- the players' slots ------------------------------------------------------------
    u64 m_PlayerScores[kPlayerSlots] = {};
    u32 m_SnapshotLengths[kPlayerSlots] = {};
    u8* m_Snapshots[kPlayerSlots] = {};
    // A store writes here first and swaps with the slot once it fits.
    u8* m_Scratch = nullptr;

    // ---- live score messages -----------------------------------------------------------
    TSPtr<MsgBase> m_ScoreMsg, m_PlayerMsg, m_BallMsg, m_ScoreSpeedMsg, m_BestOneMinuteMsg;

private:
    void SlotHandlerballout(const s64& ball) { Onballout(ball); }
    void SlotHandlerstartGame(const s64& players) { OnstartGame(players); }
    void SlotHandlerdebugBallReset(const s64&);
    void SlotHandlerballoutFinished(const s64&) { OnballoutFinished(); }
    void SlotHandlerpenaltyFinished(const s64&) { OnpenaltyFinished(); }
    void SlotHandlersetBallPerGame(const s64& v) { m_NoBalls = s64(s32(v)); }
    void SlotHandlergameOverPrepared(const s64&) { OngameOverPrepared(); }
    void SlotHandlersetBallsContactCalculation(const bool& v) { m_BallsContactCalculation = v; }
    void HideEveryBall();
    void TiltAll(bool enable);
    void DeactivateModes();
    void FinishBall();
    void NudgeFullReset();
    void EmitBallContacts();
    // Whether the engine would take a stored hot-seat snapshot.
    bool otherSnapshotLoads(const u8* data, int length);
    // How reports name the table.
    Qe::String Who() const;
};

// Logic type "Ranking": the final standings, lowest score first, handed
// out one place at a time.
class Ranking : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Reset() override;
    void OngetNext();

    void SetPlaceCounter(const s32& v) { m_PlaceCounter = v; }
    void SetPlayers(const Qe::DynamicArray<s64>& v) { m_Players = v; }
    void SetScores(const Qe::DynamicArray<s64>& v) { m_Scores = v; }

    static unsigned SignalplaceIndex, Signalplayer1_scoreIndex;

    s32 m_PlaceCounter = 0;
    Qe::DynamicArray<s64> m_Players;
    Qe::DynamicArray<s64> m_Scores;
    BallManager* m_BallManager = nullptr;

private:
    void SlotHandlerreset(const s64&) { Reset(); }
    void SlotHandlergetNext(const s64&) { OngetNext(); }
};

// Logic type "HotSeatHandler": `loaded` once the next player's state is
// back at a turn change.
class HotSeatHandler : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    static unsigned SignalloadedIndex;
};

// Logic type "BallManagerInterface": the rules' questions to the ball
// manager, its launcher and the launcher's ball saver, each answered by a
// signal at once.
class BallManagerInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    BallManager* m_BallManager = nullptr;

    static unsigned SignalextraballAvailableIndex, SignaltotalExtraBallsIndex, SignallockedExtraBallsIndex,
        SignalavailableExtraBallsIndex, SignalNumberOfPlayersIndex, SignalActualPlayerIndex, SignalPlayerScoreIndex,
        SignalballsLeftIndex, SignalballsLeftOnThePlayfieldIndex, SignalballSaverStatusIndex,
        SignalballSaver_OnceIndex, SignalballSaver_remainingTimeIndex, SignalextraBallAcceptedIndex,
        SignalextraBallDeniedIndex, SignallastPlayerIndex, SignalMultiplayerGameIndex, SignalremainingBallsIndex,
        SignalHotSeatGameIndex;

private:
    BallSaverBase* Saver() const;
    void SlotHandlergetBallSaverStatus(const s64&);
    void SlotHandlergetBallSaver_Once(const s64&);
    void SlotHandlergetBallSaver_remainingTime(const s64&);
    void SlotHandlerstartBallSaver(const f32& seconds);
    void SlotHandlerstartBallSaverOnce(const s64&);
    void SlotHandlerstartBallSaverOnceAtTime(const f32& seconds);
    void SlotHandlersaveBallOff(const s64&);
    void SlotHandlerextraBallReached(const s64&);
    void SlotHandlerlauncANewBall(const s64&);
    void SlotHandlerlauncANewBall_manual(const s64&);
    void SlotHandlergetNumberOfPlayers(const s64&);
    void SlotHandlergetBallsLeftOnThePlayfield(const s64&);
    void SlotHandlergetActualPlayer(const s64&);
    void SlotHandlergetPlayerScore(const s64& player);
    void SlotHandlergetAllPlayersScore(const s64&);
    void SlotHandlergetExtraballAvailable(const s64&);
    void SlotHandlersetBallsNumberOfBallout(const s64& v);
    void SlotHandlerisLastPlayer(const s64&);
    void SlotHandlerisMultiplayerGame(const s64&);
    void SlotHandlergetRemainingBalls(const s64&);
    void SlotHandlersetDotMatrixVisible(const bool& visible);
    void SlotHandlerisHotSeatGame(const s64&);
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
