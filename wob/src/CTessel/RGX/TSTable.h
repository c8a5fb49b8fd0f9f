#pragma once
// The logic engine of one table: it finds the table's logic description in
// the table's logic folder and parses it, starts the logic objects in a
// fixed order, runs them every frame around the physics step, applies the
// physics materials and slice, keeps the registries the logic objects fill
// and the score board, and commits the operator settings to the profile.
//
// The table flow makes one per table it shows through the logic-table
// factory (installTableLogic registers TSTable::create). A table whose
// description is missing, refused by the parser, or lacks one of the
// objects every table declares is not loaded (IsLoaded false, reported
// with the table and what is missing): the flow shows "TABLE_NOT_LOADED"
// and goes back to the menus; nothing of the table runs. A ball
// declaration that gets no physics ball (its model, material or index
// unusable, a gap or a repeat among the indices) stops the start the same
// way: Initialize reports each such ball and leaves IsLoaded false.
//
// Frame: PreProcess, the physics table's process, PostProcess(dt, ran);
// the logic step ProcessCoreTS runs inside PostProcess only when the
// physics ran, with the queues 5, 7, 6, 4, 0, 2, 3 and the table's
// services between them.
#include "CTessel/Common/PermanentStorage.h"
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DMICompare.h"
#include "CTessel/RGX/OSBInterface.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/TableFactoryInterface.h"
#include "Process/PlatformLib/HashMap.h"
#include "shell/SoundManager.h"
#include "table/TableGuiHooks.h"

#include <map>
#include <memory>
#include <utility>

class AnimationPlayer;
class AnimFinishedNotificationTarget;
class BallManager;
class CameraManager;
class DebugKeys;
class DebugKeysBase;
class DirectPositionedSoundBase;
class DMInterfaceBase;
class DotMatrix;
class Event;
class NudgeManager;
class OperatorMenu;
class ScoreBoard;
class SettingsHandler;
class StickBarrier;
class TSBall;
class TSController;
class Vacuum;
struct TableInfo;

namespace Qe::Fp {
class Space;
}

// -1 one of two tables side by side, 0 single table, 1 single-table
// multiplay (factory settings forced), 2 to 4 hot seat with that many players.
using RGXMultiplayerMode = int;
// 0 valid, 1 slow motion was used, 2 the operator settings are not the
// factory settings; 1 and 2 keep the game out of the rankings.
using RGXLegalState = int;
using OperatorMenuMode = int;

// A direct positioned sound waiting for its voice.
struct DPSEntry {
    DirectPositionedSoundBase* sound = nullptr;
    f32 time = 0.0f;
    s32 value = 0;
};

// One local high score as the logic sees it; `stored` is false for the
// entries read from the profile.
struct TSHighScoreEntry {
    TSUcs2 name;
    s64 score = 0;
    bool stored = false;
};

class TSTable : public TSEngine, public TableFactoryInterface, public LogicTable {
public:
    // The logic objects save and load at this version.
    static constexpr unsigned kSaveVersion = 18;
    // The logic interface version the cameras ask for.
    static constexpr int kVersion = 5;
    static constexpr int kObjectCapacity = 10000;
    static constexpr int kMaxBalls = 32;
    static constexpr int kOSBCount = OSB_Count;
    // The operator settings buffer.
    static constexpr int kSettingsBufferSize = 65536;

    // Makes the play table of a table (the rig's replaces the plain one).
    using PlayTableFactory = PlayTable* (*)(const TableInfo& info);
    static PlayTableFactory s_PlayTableFactory;
    static PlayTable* MakePlainPlayTable(const TableInfo& info);

    // The logic-table factory of the table flow: a table of the catalogue
    // entry in that multiplayer mode (not loaded when its logic is not
    // usable).
    static LogicTable* create(TableInfo* info, int mode);
    // The table whose engine this is; null for another engine.
    static TSTable* Of(TSEngine* engine);

    TSTable(TableInfo* info, RGXMultiplayerMode mode, int engineParameter, int logicVariant);
    ~TSTable() override;

    // ---- loading ------------------------------------------------------------------
    void LoadTessel();
    // The logic folder, or the empty text.
    Qe::String GetTSDir();
    // The logic description file, or the empty text.
    Qe::String GetTSFileName();
    // False when the file cannot be opened or the parser refuses it.
    bool Parse(const Qe::PureString& fileName);
    int GetPlatform() const;
    TSStr GetPlatformName() const;
    int GetVersion() const { return kVersion; }
    TSStr GetLanguage();
    int GetInstanceID() const { return m_InstanceID; }
    int GetLogicVariant() const { return m_LogicVariant; }
    const TableInfo* GetTableInfo() const { return m_TableInfo; }

    // ---- LogicTable (the table flow's view) ------------------------------------------
    bool IsLoaded() const override { return m_Loaded; }
    PlayTable* GetPlayTable() override { return m_PhysicsTable; }
    void AddToLoadRepository(Qe::LoadRepository& repository, Qe::PureString tableModel,
                             Qe::PureString scoreModel) override;
    float GetSpeedFactor() const override { return m_SpeedFactor; }
    float GetLogicTime() const override { return TSEngine::GetLogicTime(); }
    float GetGameStartTime() const override { return m_GameStartTime; }
    void SetFactorySettings() override;
    bool SetStoredState(const char* data, int length) override;
    // The engine's game modes and the score board's current score.
    u32 GetResourceOwnerCRC() const override { return TSEngine::GetResourceOwnerCRC(); }
    Qe::String GetResourceOwnerUsageReport() const override { return TSEngine::GetResourceOwnerUsageReport(); }

    // ---- engine passes -----------------------------------------------------------------
    void Shutdown() override;
    TSStr GetID() override;
    void Reset() override;
    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    void Initialize() override;
    void PostInitialize() override;
    void PreProcess(float dt) override;
    void Process(float dt) override;
    using TSEngine::PostProcess;
    void PostProcess(float dt, bool physicsRan) override;
    bool CheckUserFlag(const TSStr& flag) override;
    void Dump() override;

    // ---- start-up and frame -------------------------------------------------------------
    void PreInitPhysics();
    void InitPhysics();
    void InitVacuum();
    void ProcessCoreTS(float step);
    void Start();
    void Restart() override;
    void SoftReset();
    void CommitPermanent();

    // ---- game control ---------------------------------------------------------------------
    void GameBegin();
    void GameEnd(u64 score, u64 bestOneMinute, u64 scoreSpeed, int unused);
    void HotseatGameEnd(int players, u64 s1, u64 s2, u64 s3, u64 s4);
    // A hot-seat player's ball (player and ball counted from 0 and 1) ended
    // with that score.
    void PlayerBallEnded(int player, int ball, u64 score);
    u64 GetScore() override;
    void SetNBalls(int balls);
    void SetScorePS3(u64 score);
    bool IsGameOver() const;
    bool IsActive();
    void Nudge(float x, float y);
    void SetLegalState(RGXLegalState state);
    void ModifyLegalState(RGXLegalState state);
    RGXLegalState GetLegalState() const { return m_LegalState; }
    bool IsFactorySettings();
    void OperatorMenuFactorySettingsWarning();
    void OpenOperatorMenu();
    void StartOpMenu();
    void SetOperatorMenuMode(OperatorMenuMode mode);
    void SetOperatorMenuSize(int size);
    void SetOperatorMenuPosition(int position);
    bool IsOperatorMenuMode() const;
    // The operator menu is up (activated and not closed).
    bool IsOperatorMenuActive() const;
    void SetMultiDotmatrixColor(int player);
    void SetArcadeFXs(unsigned flags);
    void HandleArcadeFXsChanges();
    void GetHighScores();
    void AddLocalHighScore(const TSUcs2& name, long long score, bool stored);
    void SetFixedCameraMode(const Qe::PureString& name, bool immediately);
    void SetSixaxisCameraMode(const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                              const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                              const Qe::PureString& topCamera);
    void SetSingleBallCameraMode(int ball, const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                                 const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                                 const Qe::PureString& topCamera, bool immediately);
    int GetStatsNum() override;
    Qe::Ucs2 GetStatName(int index) override;
    Qe::Ucs2 GetStatValue(int index, int allTime) override;
    // Clears the audit counters through the operator menu.
    void ResetBookings() override;

    // ---- registries ------------------------------------------------------------------------
    // A ball of negative index takes the lowest free slot; an index of 32 or
    // more is refused (reported). False when refused.
    bool RegisterBall(TSBall* ball);
    void RegisterDebugKey(DebugKeys* keys, const TSStr& name);
    void CreateDebugKey(DebugKeysBase* key, const TSStr& name);
    void RegisterDMI(DMInterfaceBase* channel);
    void UnRegisterDMI(DMInterfaceBase* channel);
    void SortDMIs();
    // Entered by each dot-matrix event object under its name.
    void RegisterEvent(const TSStr& name, Event* event);
    Event* GetEvent(const Qe::PureString& name);
    AnimationPlayer* AddAnimationPlayer(const Qe::PureString& spaceName);
    AnimationPlayer* AddAnimationBallPlayer(const Qe::PureString& name, int ball);
    // Mechanisms (order 10) and hit targets (order 20) wait for a player.
    void AddAnimFinishedTarget(AnimationPlayer* player, s32 order, AnimFinishedNotificationTarget* target);
    void PushDPS(const DPSEntry& entry);
    int GetDPSStackSize() const { return int(m_DPSStack.count); }
    DPSEntry GetNextDPS();
    void SetOSBState(OSBComponent component, bool visible, bool enabled, OSBPosition position, const TSStr& texture,
                     const TSStr& disabledTexture);
    const OSBState& GetOSBState(int component) const { return m_OSBStates[component]; }
    void HowToPlayStart() override;
    void HowToPlayPage(int page) override;
    void HowToPlayFinish() override;

    // ---- diagnostics -----------------------------------------------------------------------
    // "table <data path>": how reports name this table.
    Qe::String Describe() const;
    void DumpProcessables();
    void DumpTaskManagers();
    void DumpLightControllers();

    // ---- stored table state (TSTableStoredState.cpp) ---------------------------------------
    // The blob that suspends a running game: physics, logic time, the
    // players' snapshots, multiplayer mode, on-screen buttons, game start
    // time; led by the save-game hash when asked. False when a field did
    // not fit (nothing of the blob may be kept then).
    bool GetStoredState(DataBufferIOHandler& out, bool withHash);
    // Resets the table and restores it from a blob of version 1 to 18.
    // False, reported, when the blob is refused; the table is left reset.
    bool SetStoredState(DataBufferIOHandler& in, bool withHash);
    bool GetStoredState(char* data, int capacity, int& length) override;
    // The "LANG_LANG" text for the dot-matrix display: English while the
    // engine's localisation switch is off or the host runs unlocalised.
    TSStr GetDMLanguage();
    // The save job's buffer, which every blob fits.
    static constexpr int kStoredStateCapacity = 524288;

    // ---- members ---------------------------------------------------------------------------
    const TableInfo* m_TableInfo = nullptr;
    int m_LogicVariant = 0;
    int m_InstanceID = 0;
    int m_MultiplayKind = 0;
    int m_ForcedPlayerCount = 0;
    f32 m_SpeedFactor = 1.0f;
    f32 m_HostTime = 0.0f;
    f32 m_GameStartTime = 0.0f;
    bool m_Started = false;
    f32 m_BallCollisionNudgeLimit = 1.5f;

    BallManager* m_BallManager = nullptr;
    CameraManager* m_CameraManager = nullptr;
    NudgeManager* m_NudgeManager = nullptr;
    StickBarrier* m_StickBarrier = nullptr;
    OperatorMenu* m_OperatorMenu = nullptr;
    SettingsHandler* m_SettingsHandler = nullptr;
    ScoreBoard* m_ScoreBoard = nullptr;
    TSTarget* m_HowToPlay = nullptr;
    DotMatrix* m_DotMatrix = nullptr;

    Qe::DynamicArray<Vacuum*> m_Vacuums;
    Qe::DynamicArray<TSHighScoreEntry> m_HighScores;
    Qe::DynamicArray<TSBall*> m_Balls;
    // Bit i set while ball i is not captured; only the balls write it, the
    // table clears it at the start of every reset.
    u32 m_BallsInPlay = 0;
    // Every ball-saver start multiplies its time by it; no host sets it.
    f32 m_BallSaverTimeFactor = 1.0f;
    // The announcement channel: the voice now playing (empty when none),
    // the logic time its wave ends (below 0: it ends with the voice) and
    // the requests waiting for it, oldest first (DirectPositionedSound.h).
    SfxInstance m_DPSVoice;
    f32 m_DPSVoiceEnd = 0.0f;
    Qe::DynamicArray<DPSEntry> m_DPSStack;
    // Sorted by (player, order); equal keys in the order they came.
    std::multimap<std::pair<AnimationPlayer*, s32>, AnimFinishedNotificationTarget*> m_MechaList;
    Qe::DynamicArray<DebugKeysBase*> m_DebugKeys;
    PlatformLib::HashMap<TSStr, Event*> m_Events{32};
    TSSortedArray<DMInterfaceBase*, DMICompare> m_DMIs;

    s64 m_StepBestAward = 0;
    Qe::Fp::Space* m_StepBestAwardSpace = nullptr;

    TSController* m_Controller = nullptr;
    AllLightController m_LightController{this};
    PermanentStorage m_Storage;
    OSBState m_OSBStates[kOSBCount];

    bool m_NudgeRequested = false;
    bool m_Paused = false;
    bool m_CommitPending = false;
    s32 m_MultiplayPenalty = 0;
    RGXLegalState m_LegalState = 0;
    unsigned m_ArcadeFXs = 0;
    bool m_HotseatSaveMode = false;
    int m_FrameCounter = 0;
    bool m_GodMode = false;
    bool m_DefaultDmdColour = false;
    bool m_SplitCamera = false;
    bool m_CheckOperatorSettings = true;
    // The audits' view: all-time values while set, else since the last reset.
    bool showAllTime = false;
    s64 m_ChallengeSelection = -1;

protected:
    // The required objects and the physics descriptor; false (reported,
    // naming the table and the type) when one is missing.
    bool FindSingletons();
    // Every ball declared has its physics ball; each that has none is
    // reported.
    bool BallsUsable();


    bool m_Loaded = false;
    // Frames run only once Initialize has.
    bool m_Initialized = false;
    std::unique_ptr<DebugKeysBase> m_SoftResetKey;

private:
    // Reports why a stored state is refused; answers false.
    bool refuseStoredState(const char* why);
    // SetStoredState's reading, after which a refused blob is reset away;
    // `asReset` takes the logic as the reading's reset leaves it.
    bool readStoredState(DataBufferIOHandler& in, bool withHash, DataBufferIOHandler& asReset);
};

// Fills the host-interface hook with RGXInterface and registers
// TSTable::create as a logic-table factory (after HookRank::Default, so a
// factory registered at Default answers first). Called by the program;
// calling it again changes nothing.
void installTableLogic();
