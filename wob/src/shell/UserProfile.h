#pragma once
// The user profile (global userProfile): settings, table records, local high
// scores, the score list and the game-server account, kept in "profile.dat"
// in the documents folder (read and written by the profile processes of
// UserProfileProcesses.h):
//
//   u32 L, u32 CRC-32 of the L bytes that follow, then sections
//   (u16 id, u32 size, size bytes whose first is the section's version);
//   little-endian. An unknown id, or a version newer than this code knows,
//   is skipped by its size.
//
// A file that fails a check (length, checksum, a section's own lengths)
// leaves every setting at its default and marks the profile corrupt; a
// missing file is simply a new player. init() starts the load process,
// which reads the file on the process manager's next tick; process(dt)
// applies it once finished. Each save starts a save process that hands the
// bytes to the platform library's save job (temporary file, checked writes,
// sync, rename), so an interrupted save leaves the old file loadable. The
// job runs on the platform library's file worker: the game thread only
// serialises, and process(dt) picks up the outcome (a failed save logs a
// warning and leaves the score list marked changed). The job is never
// dropped, a later load of the file waits for it, and flush() (at shutdown)
// waits for it too.
//
// write() only asks for a save: the first request arms a 1.0 s timer that
// process(dt) runs down, so many requests in a row make one file write.
#include "Process/PlatformLib/FileJob.h"
#include "shell/UserProfileProcesses.h"
#include "qe/Ucs2.h"
#include "shell/UserProfileGameServerSection.h"
#include "shell/UserProfileSections.h"

class UserProfile {
public:
    enum Control_Nudge : int { Nudge_NoSensitivity = 17, Nudge_MotionSensor = 18 };
    static constexpr float SaveDelay = 1.0f;
    static constexpr int SectionCount = 9;

    // Hooks to subsystems built later. Default high scores of a table (its
    // description's "highScore" lines): fills up to `max` entries, answers
    // how many. The push manager's last message key and the start tip's key.
    using DefaultHighscoresHook = int (*)(int contextId, sLocalHighScore* out, int max);
    using KeyHook = Qe::String (*)();
    static DefaultHighscoresHook defaultHighscoresHook;
    static KeyHook lastPushKeyHook;
    static KeyHook startTipKeyHook;

    UserProfile();
    UserProfile(const UserProfile&) = delete;
    UserProfile& operator=(const UserProfile&) = delete;

    // Starts the load process of "profile.dat"; process applies what it
    // read once it has finished.
    void init();
    // Applies a finished load (then the profile-loaded hook) and runs the
    // timed save.
    void process(float dt);
    void write();
    // Serialises and saves at once (clears the corrupt and copied marks).
    void forceWrite(bool clearMarks);
    // Builds the file's bytes and starts their save on the file worker.
    void write_(bool unused);
    // Waits for the save in flight, if any, and applies its outcome: false
    // when it failed.
    bool finishSave();
    // A requested save made now, and every save waited for (at shutdown).
    void flush();

    // The file's bytes for the current values.
    void serialize(ProfileWriter& out) const;
    // Reads a whole file's bytes; false (defaults kept, corrupt set) when a
    // check fails. Exposed for the fuzz target and the benchmark.
    bool deserialize(const u8* data, int size);
    static Qe::String getProfileName();

    bool isCorrupt() const { return m_Corrupt || m_Copied; }
    bool isCopied() const { return m_Copied; }
    int writeRequestCount() const { return m_WriteRequests; }
    int fileWriteCount() const { return m_FileWrites; }
    bool isSavePending() const { return m_SaveArmed; }
    // init() started a load that process() has not applied yet.
    bool isLoadPending() const { return m_LoadPending; }
    // Back to a new player's values (marks cleared).
    void setDefaults();

    // Settings.
    float sfxVolume() const { return m_Sfx.sfx; }
    void setSfxVolume(float v) { m_Sfx.sfx = v; }
    // These six ask cUserProfileHandler::IsValid first (made on the first
    // call): its sections when valid, the local ones otherwise (always).
    float physicalSfxVolume() const;
    void setPhysicalSfxVolume(float v) { m_Sfx.physical = v; }
    float musicVolume() const { return m_Sfx.music; }
    void setMusicVolume(float v) { m_Sfx.music = v; }
    void setDefaultVolumes() { m_Sfx.reset(); }
    unsigned short tableHudLayout() const;
    void setTableHudLayout(int layout) { m_Hud.layout = static_cast<u32>(layout) & 0xFFFFu; }
    void resetTableHudLayoutToDefault() { m_Hud.reset(); }
    int popupScore() const;
    void setPopupScore(int v) { m_ArcadeFX.popupScore = v; }
    int majorPopupScore() const;
    void setMajorPopupScore(int v) { m_ArcadeFX.majorPopupScore = v; }
    bool ballTrailEnabled() const;
    void setBallTrailEnabled(bool v) { m_ArcadeFX.ballTrail = v; }
    bool competitionNotifyEnabled() const;
    void setCompetitionNotifyEnabled(bool v) { m_ArcadeFX.competitionNotify = v; }
    void resetArcadeFXToDefault(bool alsoCompetition) { m_ArcadeFX.reset(alsoCompetition); }
    u8& screenOrientation() { return m_Misc.screenOrientation; }
    float depth3D() const { return m_Misc.depth3D; }
    void setDepth3D(float v) { m_Misc.depth3D = v; }
    int control_nudge() const { return m_Control.nudgeType; }
    void setControl_nudge(int type) { m_Control.nudgeType = type; }
    float control_nudgeSensitivity() const { return m_Control.nudgeSensitivity; }
    void SetControl_nudgeSensitivity(float v) { m_Control.nudgeSensitivity = v; }
    bool vibrationEnabled() const { return m_Control.vibration; }
    void setVibrationEnabled(bool v) { m_Control.vibration = v; }
    u8 rateUsCounter() const { return m_Misc.rateUsCounter; }
    void setRateUsCounter(u8 v) { m_Misc.rateUsCounter = v; }

    // Table records; null outside context ids 0-127.
    sTableNodeBase* tableNode(int contextId);
    sTableNodeAlt* tableNodeAlt(int contextId);
    void AddLocalHighScore(int contextId, const Qe::PureUcs2& initials, long long score);
    // Every table whose list is empty gets its defaults.
    void SetDefaultLocalHighscores();
    bool checkStartTip(int stamp, int limit);

    UserProfileGameServerSection& gameServer() { return m_GameServer; }
    ScoreListHandler& scoreList() { return m_ScoreList.list; }

private:
    UserProfileSection* section_(u16 id);
    void saveNow_();
    // The outcome of the finished save in flight.
    bool applySaveOutcome_();

    UserProfileTablesSection m_Tables;
    UserProfileGameServerSection m_GameServer;
    UserProfileScoreListSection m_ScoreList;
    UserProfileArcadeFXSection m_ArcadeFX;
    UserProfileSFXSection m_Sfx;
    UserProfileMiscSection m_Misc;
    UserProfileTablesAltSection m_TablesAlt;
    UserProfileTableHUDSection m_Hud;
    UserProfileControlSection m_Control;
    UserProfileSection* m_Sections[SectionCount];

    bool m_Corrupt = false;
    bool m_Copied = false;
    bool m_LoadPending = false;
    PlatformLib::RCOReference<cPinballLoadProfileProcess> m_LoadProcess;
    bool m_SaveArmed = false;
    float m_SaveTimer = 0.0f;
    int m_WriteRequests = 0;
    int m_FileWrites = 0;
    PlatformLib::RCOReference<cPinballSaveProfileProcess> m_SaveProcess;
    PlatformLib::RCOReference<PlatformLib::SaveFileJob> m_Saving;
    bool m_SavingListChanged = false; // the score list's mark when the save began
};

extern UserProfile userProfile;
