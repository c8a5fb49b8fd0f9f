/*
 * Decides whether the table's frame may run, holds its sounds back when asked, and turns the
 * events of a game into log lines and calls on the GUI hooks. A frame passes the GUI's pause
 * state, then the resume countdown, then the pause switch before the base table advances. While
 * deferral is on, the frame's sounds and its rolling update wait for flushSounds, which is due
 * before the next frame. The reports from gameBegin_ to gameEnd or endHotseatGame share the
 * in-progress, game-over and invalid flags, which later calls test.
 */
#include "table/PlayTable.h"

#include "tablelist/TableList.h"

#include <cmath>

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "shell/Controller.h"
#include "shell/GameServiceGlue.h"
#include "shell/UserProfile.h"
#include "table/GameFlowObject_Table.h"

namespace {
// The game's reports at INFO: a headless run's log tells how its games went.
Qe::Log log_game(Qe::log, "game", Qe::INFO);
} // namespace

PlayTable::PlayTable(const TableInfo& info) : Table(info) {}

PlayTable::~PlayTable() = default;

// Looked up afresh on each use and null when no flow exists, so every caller tests the result.
TablePauseMenu* PlayTable::pauseMenu() const {
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    return flow ? flow->pauseMenu() : nullptr;
}

// ---- Life cycle ------------------------------------------------------------------

void PlayTable::shutdown() {
    // Queued sounds are dropped unplayed, and clearing the pending flag keeps a later flushSounds
    // from running a rolling update.
    m_Sounds.clear();
    m_RollingPending = false;
    m_Logic = nullptr;
}

void PlayTable::initialize(bool multiplay) {
    m_Multiplay = multiplay;
    m_GameOver = false;
}

void PlayTable::reset(bool) {
    if (TablePauseMenu* menu = pauseMenu()) {
        menu->ResetNotify();
        menu->OnResetTable();
    }
}

void PlayTable::restart() {
    m_GameOver = false;
    if (TablePauseMenu* menu = pauseMenu()) menu->ResetNotify();
}

// ---- Frame -----------------------------------------------------------------------

bool PlayTable::readGuiPause() {
    TablePauseMenu* menu = pauseMenu();
    if (menu && menu->IsTablePaused()) return true;
    return tableGuiHooks.isMessageBoxActive.callFirst(false);
}

f32 PlayTable::deviceTiltOf(const float acceleration[3]) {
    const f32 tilt = acceleration[1] - acceleration[2];
    // The finite test has to come before the clamp: fmax(-1, NaN) gives -1, so a broken reading
    // would pass for a device held upright instead of giving 0.
    return std::isfinite(tilt) ? std::fmin(1.0f, std::fmax(-1.0f, tilt)) : 0.0f;
}

void PlayTable::samplePauseState() {
    m_GuiPause = readGuiPause();
    m_GuiPauseSampled = true;
}

bool PlayTable::process(f32 dt, f32 timeScale) {
    // The GUI's state: as sampled on the main thread for this frame, else
    // read now (the caller is the main thread then).
    const bool guiPause = m_GuiPauseSampled ? m_GuiPause : readGuiPause();
    // One sample serves one frame. It is cleared ahead of the early returns, or a later frame
    // without a new sample would reuse the old answer.
    m_GuiPauseSampled = false;
    if (guiPause) return false;
    // The countdown runs whatever the logic's switch says: the logic holds
    // the table while the countdown keeps the view from changing.
    if (m_ResumeCountdown > 0.0f) {
        // Counts in dt, not scaled by timeScale, and stands still while the GUI pauses. The call
        // that reaches zero still returns false: with 0.01 left and a dt of 0.016 it is set to 0,
        // and the table can run from the next call.
        m_ResumeCountdown -= dt;
        if (m_ResumeCountdown < 0.0f) m_ResumeCountdown = 0.0f;
        return false;
    }
    if (m_Pause) return false;
    return Table::process(dt, timeScale);
}

// A message box or the table's own pause switch does not block the change.
bool PlayTable::isCameraViewChangeOk() {
    if (m_ResumeCountdown > 0.0f) return false;
    TablePauseMenu* menu = pauseMenu();
    return !(menu && menu->IsTablePaused());
}

void PlayTable::playPhysicalSound(Sfx wave, f32 volume, const Qe::Point3_float& position) {
    if (m_DeferSounds) {
        m_Sounds.push_back({wave, volume, position});
        return;
    }
    emitPhysicalSound(wave, volume, position);
}

void PlayTable::emitPhysicalSound(Sfx wave, f32 volume, const Qe::Point3_float& position) {
    Table::playPhysicalSound(wave, volume, position);
}

// Only the latest dt is kept: two deferred frames of 0.016 without a flush between them give one
// rolling update of 0.016, not 0.032.
void PlayTable::processRollingSounds(f32 dt) {
    if (m_DeferSounds) {
        m_RollingPending = true;
        m_RollingDt = dt;
        return;
    }
    processRolling(dt);
}

// Calls emitPhysicalSound directly, so it works with deferral still on; playPhysicalSound would
// append to the queue while it is being walked.
void PlayTable::flushSounds() {
    // In the order the frame made them: the contacts during the step, then
    // the rolling voices after it.
    for (const QueuedSound& s : m_Sounds) emitPhysicalSound(s.wave, s.volume, s.position);
    m_Sounds.clear();
    if (m_RollingPending) {
        m_RollingPending = false;
        processRolling(m_RollingDt);
    }
}

// ---- Game reports ------------------------------------------------------------------

void PlayTable::gameBegin_(bool) {
    log_game.write(Qe::INFO, "game begin");
    m_GameInProgress = true;
    m_GameInvalid = false;
    if (TablePauseMenu* menu = pauseMenu()) menu->ResetNotify();
}

void PlayTable::gameEnd(u64 score, u64 bestOneMinute, u64 scoreSpeed, int legalState, bool flag) {
    log_game.write(Qe::INFO, "game end, score %n", score);
    m_GameInProgress = false;
    m_GameOver = true;
    if (TablePauseMenu* menu = pauseMenu()) menu->ResetNotify();
    // Other game types get only the flags and the menu reset above, with no result screen from
    // here.
    if (m_GameType != 0) return;

    void* finish = tableGuiHooks.createFinishSingleGameProcess.callFirst<void*>(nullptr, m_Info.contextId, score,
                                                                                  legalState, flag);
    SingleGameEnd end;
    end.score = score;
    if (m_Logic) {
        // Whole seconds, rounded; a clock that went back counts 0.
        const f32 played = m_Logic->GetLogicTime() - m_Logic->GetGameStartTime() + 0.5f;
        // 65.6 seconds played becomes 66.1 and is cut to 66. The sign is tested before the cast
        // because converting a float of -1 or less to an unsigned type is undefined.
        end.playSeconds = played > 0.0f ? static_cast<u32>(played) : 0u;
    }
    end.scoreSpeed = scoreSpeed;
    end.bestOneMinute = bestOneMinute;
    // The record carries a negative state as 0, while the finish hook above received the raw
    // value.
    end.legalState = legalState >= 0 ? legalState : 0;
    tableGuiHooks.onSingleGameEnd(end);
    tableGuiHooks.onSingleResultScreen(finish, m_Info);
    tableGuiHooks.showScreen("Screens", "ResultScreen", 128);
    tableGuiHooks.onContentProgress();
}

void PlayTable::gameAbandoned() {
    // Makes the call harmless on a reset with no game running, including one after gameEnd has
    // cleared the flag.
    if (!m_GameInProgress) return;
    log_game.write(Qe::INFO, "game abandoned");
    m_GameInProgress = false;
}

void PlayTable::setNBalls(int balls) {
    if (balls != m_NBalls) log_game.write(Qe::INFO, "balls left %n", balls);
    m_NBalls = balls;
}

void PlayTable::playerBallEnded(int player, int ball, u64 score) {
    log_game.write(Qe::INFO, "player %n: ball %n over, score %n", player + 1, ball, score);
}

void PlayTable::endHotseatGame(int playerCount, u64 score1, u64 score2, u64 score3, u64 score4) {
    // The count also indexes the four scores below, so 5 would read past the array.
    if (playerCount < 2 || playerCount > 4) Qe::fatal("PlayTable::endHotseatGame: a hot-seat game has 2 to 4 players");
    // The game is over before anyone hears of it: a restart then asks no
    // question, and no saved state keeps a finished game to resume.
    log_game.write(Qe::INFO, "hot-seat game end, %n players", playerCount);
    m_GameInProgress = false;
    const u64 scores[4] = {score1, score2, score3, score4};
    tableGuiHooks.clearHotseatResults();
    // Runs from the last player to the first: three players are added as 3, 2, 1.
    for (int player = playerCount; player >= 1; --player) tableGuiHooks.addHotseatResult(player, scores[player - 1]);
    tableGuiHooks.showScreen("Screens", "HSResultScreen", 0);
    tableGuiHooks.reportMetric("Local Hotseat GameEnd");
    tableGuiHooks.onHotseatGameEnd();
    m_GameOver = true;
}

void PlayTable::invalidateGame(int reason) {
    (void)reason;
    // Stays set until gameBegin_ clears it; meanwhile achievementEarned reports nothing.
    m_GameInvalid = true;
}

void PlayTable::ActivateFactorySettingsWarningWindow() {
    TableMessageBox box;
    box.text = "NOT_FACTORY_SETTINGS_POPUP";
    box.buttons[0].text = "MBOK";
    box.buttons[0].style = 0;
    box.buttons[1].text = "OPERATOR_MENU";
    box.buttons[1].style = 1;
    // The delegate is bound to this table, which therefore has to be alive when the button is
    // pressed.
    box.buttons[1].action = Qe::Delegate<void()>::create<PlayTable, &PlayTable::FactorySettingsReset>(this);
    box.buttonCount = 2;
    tableGuiHooks.showMessageBox(box);
}

void PlayTable::FactorySettingsReset() {
    if (!m_Logic) return;
    m_Logic->SetFactorySettings();
    m_Logic->Restart();
}

s64 PlayTable::multiplayPenalty() const { return m_MetaGame ? m_MetaGame->GetPenalty() : 0; }

void PlayTable::achievementEarned(int index) {
    if (index < 0 || index >= TableInfo::kAchievements) return;
    if (m_GameType != 0 || m_GameInvalid) return;
    const int id = m_Info.achievementIds[index];
    if (id == -1) return;
    if (!tableGuiHooks.achievementsEnabled.callFirst(false)) return;
    // One bit per index, so index 3 is 8 and kAchievements may not exceed 32. Nothing clears the
    // bits, so an achievement is reported once per table object. The bit is set after the checks
    // above, so one earned while achievements are disabled can still be reported later.
    const u32 bit = 1u << index;
    if (m_AchievementsReported & bit) return;
    m_AchievementsReported |= bit;
    if (!tableGuiHooks.isAchievementUnlocked.callFirst(false, id)) tableGuiHooks.setAchievementUnlocked(id);
    controller.zeroVibration();
    tableGuiHooks.playAchievementAnimation(*this, index);
}

void PlayTable::ResetLocalHighScore() {
    sTableNodeBase* node = userProfile.tableNode(m_Info.contextId);
    if (!node) return;
    // The table's own description, whether or not the table list holds it;
    // without high scores there, the list's entry of its context.
    if (m_Info.highScoreCount > 0) {
        setDefaultHighScores(*node, m_Info);
        return;
    }
    node->highScoreCount = 0;
    node->SetDefaultLocalHighscores(m_Info.contextId);
}

void PlayTable::SetCompetitionInfo(int kind, const Qe::PureUcs2& text) {
    if (TablePauseMenu* menu = pauseMenu()) menu->SetNotify(text);
    if (kind == 0) tableGuiHooks.onBeatOwnHighscore();
}

void PlayTable::setOperatorMenuMode(OperatorMenuMode mode, bool force) {
    if (mode == m_OperatorMenuMode && !force) return;
    // Runs even when the GUI is not up yet and the layer call below is skipped. A later call with
    // force repeats the work for an unchanged mode, so the layer can catch up.
    Table::setOperatorMenuMode(mode, force);
    // The layer exists only once the table's GUI is up.
    TablePauseMenu* menu = pauseMenu();
    if (!menu || !menu->isPostInitialized()) return;
    tableGuiHooks.setLayerActive("OpMenuLayer", mode == 1 || mode == 2);
}
