#pragma once
// A running table calls code of subsystems built after the table runtime:
// the table logic, the pause menu and message boxes, the result screens,
// events and metrics, achievements. They reach the runtime through the
// objects and slots here; an empty slot answers its fallback, so a table
// runs (unpaused, without screens or events) before any is registered.
//
//   tableGuiHooks.createLogicTable.add(HookRank::Default, &makeLogicTable);
#include "shell/ShellHooks.h"

#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

namespace Qe {
class LoadRepository;
class UploadRepository;
} // namespace Qe

class cHotSeatMetaGame;
class PlayTable;
struct TableInfo;

// The logic of one table as the flow object drives it. The logic table
// owns its play table: it makes it when it is built and deletes it in
// `Shutdown`.
class LogicTable {
public:
    virtual ~LogicTable() = default;

    // False when the table has no logic description or the parser refused
    // it: nothing else is called then except Shutdown.
    virtual bool IsLoaded() const = 0;
    virtual PlayTable* GetPlayTable() = 0;

    // Loader thread: queues the logic's resources, then the play table's.
    virtual void AddToLoadRepository(Qe::LoadRepository& repository, Qe::PureString tableModel,
                                     Qe::PureString scoreModel) = 0;
    // Main thread, once the play table is built: the logic starts. A table
    // that cannot start answers IsLoaded false afterwards.
    virtual void Initialize() = 0;
    virtual void PreProcess(float dt) = 0;
    virtual void PostProcess(float dt, bool physicsRan) = 0;
    virtual void Restart() = 0;
    virtual void Shutdown() = 0;

    // Scales every logic and physics step (slow motion).
    virtual float GetSpeedFactor() const = 0;
    // The logic time now and at the latest game begin.
    virtual float GetLogicTime() const = 0;
    virtual float GetGameStartTime() const = 0;
    // The operator settings back to the factory's, written to the profile.
    virtual void SetFactorySettings() = 0;
    // Restores a stored game; false when the blob is not this table's (the
    // caller restarts the table then).
    virtual bool SetStoredState(const char* data, int length) = 0;
    // Writes the stored game into `data` (the save job's buffer, while a
    // game runs); `length` gets its size. False, with nothing to keep, when
    // the table cannot store its game or the blob did not fit.
    virtual bool GetStoredState(char* data, int capacity, int& length) {
        (void)data;
        (void)capacity;
        length = 0;
        return false;
    }

    // The table guide's how-to-play demonstration: it starts, shows the
    // guide's page (0, 1, ... in the guide's order) and ends. A logic
    // without one does nothing.
    virtual void HowToPlayStart() {}
    virtual void HowToPlayPage(int page) { (void)page; }
    virtual void HowToPlayFinish() {}

    // What events report of the logic: the checksum of its game modes, one
    // bit per game mode reached so far, and the current score. A logic
    // without them answers 0, empty and 0.
    virtual u32 GetResourceOwnerCRC() const { return 0; }
    virtual Qe::String GetResourceOwnerUsageReport() const { return Qe::String(); }
    virtual u64 GetScore() { return 0; }

    // The audit statistics the statistics screen lists: how many, each
    // one's name and its value all-time (allTime 1) or since the counters
    // were last cleared (0), and clearing them. A logic without audits has
    // none, empty texts, and clears nothing.
    virtual int GetStatsNum() { return 0; }
    virtual Qe::Ucs2 GetStatName(int index)
    {
        (void)index;
        return Qe::Ucs2();
    }
    virtual Qe::Ucs2 GetStatValue(int index, int allTime)
    {
        (void)index;
        (void)allTime;
        return Qe::Ucs2();
    }
    virtual void ResetBookings() {}
};

// The GUI side of a running table: its layers, the pause screens, what is
// drawn and with which viewport. The flow object owns the one it gets.
class TablePauseMenu {
public:
    virtual ~TablePauseMenu() = default;

    // Loader thread: builds the layers from "pause_menu.cfg" (and the
    // meta-game layers of a multiplayer-like hot-seat game).
    virtual void addTo(Qe::LoadRepository& repository, cHotSeatMetaGame* metaGame, LogicTable* first,
                       LogicTable* second) = 0;
    virtual void initialize(Qe::UploadRepository& uploads) = 0;
    virtual void upload() = 0;
    virtual void postInitialize() = 0;
    virtual bool isPostInitialized() const = 0;
    virtual void removeFrom() = 0;
    virtual void destroy() = 0;
    virtual void setPlayerMode(int mode) = 0;

    virtual bool IsActive() = 0;
    virtual void process(float dt) = 0;
    virtual bool IsTablePaused() = 0;
    virtual bool IsPauseMenuActive() = 0;
    virtual void OnPause() = 0;
    virtual void ChangeToMainMenu() = 0;

    virtual bool RenderTable() = 0;
    virtual int GetRenderTargetFlags() = 0;
    virtual void setRenderFlags(int flags) = 0;
    virtual void prerender() = 0;
    virtual void render() = 0;
    virtual void RenderGUIToPrimary(int flags) = 0;
    virtual void SetTableViewport(float& aspect, bool& custom) = 0;
    virtual void PreRenderTableGUI() = 0;
    virtual bool IsNotifyCounterActive() = 0;

    virtual void ResetNotify() = 0;
    virtual void OnResetTable() = 0;
    virtual void SetNotify(const Qe::PureUcs2& text) = 0;
};

// A message box: a text key and up to two buttons, each with its style and
// what pressing it does (nothing when the delegate is unbound).
struct TableMessageBox {
    struct Button {
        Qe::PureString text;
        int style = 0;
        Qe::Delegate<void()> action;
    };
    Qe::PureString text;
    Button buttons[2];
    int buttonCount = 0;
};

// What a single-play game reports at its end.
struct SingleGameEnd {
    u64 score = 0;
    u32 playSeconds = 0;
    u64 scoreSpeed = 0;
    u64 bestOneMinute = 0;
    int legalState = 0;
};

struct TableGuiHooks {
    // ---- The table logic ----
    // A logic table of that multiplayer mode for the table; null or one
    // that is not loaded when the table has no usable logic description.
    HookSlot<LogicTable*(TableInfo*, int mode)> createLogicTable;

    // ---- Menus, screens, message boxes ----
    HookSlot<TablePauseMenu*()> createPauseMenu;
    // Whether a message box is shown (main thread).
    HookSlot<bool()> isMessageBoxActive;
    HookSlot<void(const TableMessageBox&)> showMessageBox;
    // A GUI layer by name shown or hidden ("OpMenuLayer").
    HookSlot<void(Qe::PureString layer, bool active)> setLayerActive;
    // The layer shows the screen with these activation flags.
    HookSlot<void(Qe::PureString layer, Qe::PureString screen, int flags)> showScreen;
    // The menus' flow object, when a table goes back without a pause menu.
    HookSlot<GameFlowObject*()> makeMainMenuFlowObject;
    // Seconds the table waits after a resume before it runs; 0 by default.
    HookSlot<float()> resumeCountdown;

    // ---- Result screens and the finish process ----
    // The single-play finish process; what it returns goes to the result
    // screen with the table's description.
    HookSlot<void*(int contextId, u64 score, int legalState, bool flag)> createFinishSingleGameProcess;
    HookSlot<void(void* process, const TableInfo&)> onSingleResultScreen;
    HookSlot<void()> clearHotseatResults;
    HookSlot<void(int player, u64 score)> addHotseatResult;
    // Whether the hot-seat meta game still holds; false sends the table
    // back to the main menu.
    HookSlot<bool(cHotSeatMetaGame*)> isMetaGameValid;

    // ---- Events and metrics ----
    HookSlot<void()> onStartSession;
    HookSlot<void(const SingleGameEnd&)> onSingleGameEnd;
    HookSlot<void()> onContentProgress;
    HookSlot<void()> onHotseatGameEnd;
    HookSlot<void()> onBeatOwnHighscore;
    HookSlot<void(Qe::PureString)> reportMetric;

    // ---- Achievements ----
    HookSlot<bool()> achievementsEnabled;
    HookSlot<bool(int id)> isAchievementUnlocked;
    HookSlot<void(int id)> setAchievementUnlocked;
    HookSlot<void(PlayTable&, int index)> playAchievementAnimation;

    // Empties every slot (tests).
    void clear();
};

extern TableGuiHooks tableGuiHooks;
