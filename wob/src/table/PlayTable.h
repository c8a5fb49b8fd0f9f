#pragma once
// The play table: the 3D table of one logic table, with what a game
// reports to the menus, the result screens, events and achievements.
//
// A frame first reads the pause state: the table's pause switch, the pause
// menu's IsTablePaused(), a message box on screen, or the countdown after a
// resume; any of them and the frame does not run (`process` answers false
// and the logic hears that the physics stood still). When the table runs
// off the main thread (the second table of split play) the GUI state is
// sampled on the main thread beforehand, and the sounds it makes wait in a
// queue that the main thread plays after the join, in their order.
#include "qe/Gamepad.h"
#include "table/Competition.h"
#include "table/Table.h"
#include "table/TableGuiHooks.h"

#include <vector>

class PlayTable : public Table {
public:
    explicit PlayTable(const TableInfo& info);
    ~PlayTable() override;

    void setLogicTable(LogicTable* logic) { m_Logic = logic; }
    LogicTable* logicTable() const { return m_Logic; }
    // The game type of the flow (0 single play, -1 split, 1 online, 2-4
    // hot seat); achievements count only in single play.
    void setGameType(int gameType) { m_GameType = gameType; }
    int gameType() const { return m_GameType; }

    // ---- Life cycle ----
    virtual void shutdown();
    // Clears the game-over flag.
    virtual void initialize(bool multiplay);
    using Table::initialize;
    // The notify window and the table GUI hear of the reset.
    virtual void reset(bool full);
    // Clears the game-over flag.
    virtual void restart();
    virtual void onPyTableRestart() {}

    // ---- Frame ----
    // False (nothing advanced) while paused; else the table's frame.
    bool process(f32 dt, f32 timeScale) override;
    // False while the pause menu is open or the resume countdown runs.
    virtual bool isCameraViewChangeOk();
    // Main thread: takes the GUI's part of the pause state for the next
    // `process`, which may then run on another thread.
    void samplePauseState();
    // Main thread: the six-axis camera's tilt from the pad's acceleration
    // (`deviceTiltOf`), for the next `process`.
    void sampleDeviceTilt(const Qe::Gamepad& pad) { setDeviceTilt(deviceTiltOf(pad.acceleration)); }
    // How far the device is tipped between upright and flat, from its
    // acceleration in the landscape screen's axes (x right, y up, z out of
    // the screen, in g): y - z, clamped to -1..1. Held upright (gravity down
    // the screen) it is -1, lying flat (screen up) 1, at 45 degrees 0; with
    // no reading (0, 0, 0) it is 0, the view half way.
    static f32 deviceTiltOf(const float acceleration[3]);
    // The table waits this long before it runs again.
    void startResumeCountdown(f32 seconds) { m_ResumeCountdown = seconds > 0.0f ? seconds : 0.0f; }
    f32 resumeCountdown() const { return m_ResumeCountdown; }
    // While set, sounds are queued instead of played; `flushSounds` plays
    // the queue (main thread).
    void setDeferSounds(bool defer) { m_DeferSounds = defer; }
    void flushSounds();
    void playPhysicalSound(Sfx wave, f32 volume, const Qe::Point3_float& position) override;

    // ---- Game reports ----
    virtual void gameBegin_(bool flag);
    virtual void gameEnd(u64 score, u64 bestOneMinute, u64 scoreSpeed, int legalState, bool flag);
    // The game in progress was given up by a reset of the table (a restart,
    // the operator menu): none runs now, and none ended with a result.
    void gameAbandoned();
    // Only 2, 3 or 4 players; any other count is a programming error.
    virtual void endHotseatGame(int playerCount, u64 score1, u64 score2, u64 score3, u64 score4);
    // The running game no longer counts for rankings.
    virtual void invalidateGame(int reason);
    bool isGameInvalid() const { return m_GameInvalid; }
    virtual void ActivateFactorySettingsWarningWindow();
    // The warning's "OPERATOR_MENU" button: factory settings, then a restart.
    void FactorySettingsReset();
    // The count is logged ("balls left N") when it changes; the begin and
    // end of a game are logged too ("game begin", "game end, score S").
    virtual void setNBalls(int balls);
    // In hot seat, logged as each player's ball ends ("player P: ball B
    // over, score S", the player counted from 1).
    void playerBallEnded(int player, int ball, u64 score);
    virtual void setScore(u64 score) { m_Score = score; }
    int nBalls() const { return m_NBalls; }
    u64 score() const { return m_Score; }
    // The hot-seat meta game's penalty; 0 without one.
    virtual s64 multiplayPenalty() const;
    virtual void updateBookings(LogicTable*) {}
    bool isMultiplayGameStarted() const { return true; }
    void onPlayerChange(int) {}
    void achievementEarned(int index);
    // The profile's local high scores of this table back to its defaults.
    void ResetLocalHighScore();
    // A competition entry beaten: the in-game notification, and for the
    // player's own best (kind 0) the event.
    void SetCompetitionInfo(int kind, const Qe::PureUcs2& text);
    void setDMVisible(bool visible) { m_DMVisible = visible; }
    // The competitions of this table (none are ever loaded yet).
    CompetitionHandler& competitionHandler() { return m_CompetitionHandler; }
    const CompetitionHandler& competitionHandler() const { return m_CompetitionHandler; }

    void setOperatorMenuMode(OperatorMenuMode mode, bool force) override;

    bool m_GameOver = false;

protected:
    // Where a sound goes when it is played (tests listen here).
    virtual void emitPhysicalSound(Sfx wave, f32 volume, const Qe::Point3_float& position);
    void processRollingSounds(f32 dt) override;

private:
    struct QueuedSound {
        Sfx wave;
        f32 volume;
        Qe::Point3_float position;
    };

    TablePauseMenu* pauseMenu() const;
    bool readGuiPause();

    LogicTable* m_Logic = nullptr;
    CompetitionHandler m_CompetitionHandler;
    int m_GameType = 0;
    bool m_Multiplay = false;
    bool m_GameInvalid = false;
    int m_NBalls = 0;
    u64 m_Score = 0;
    u32 m_AchievementsReported = 0;
    f32 m_ResumeCountdown = 0.0f;
    // The GUI's pause state taken on the main thread, for one frame.
    bool m_GuiPauseSampled = false;
    bool m_GuiPause = false;
    bool m_DeferSounds = false;
    std::vector<QueuedSound> m_Sounds;
    bool m_RollingPending = false;
    f32 m_RollingDt = 0.0f;
};
