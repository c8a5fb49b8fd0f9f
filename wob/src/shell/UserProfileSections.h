#pragma once
// The sections of the local profile file, by id:
//   0 table records (v3)      3 arcade effects (v1)   6 table extras (v1)
//   1 game server (v1)        4 sounds (v1)           7 table HUD (v1)
//   2 score list (v1)         5 miscellaneous (v1)    8 controls (v2)
#include "Process/PlatformLib/DataBuffer.h"
#include "qe/Ucs2.h"
#include "shell/ScoreLists.h"
#include "shell/UserProfileSection.h"

// One local high score: up to three initials (UCS-2) and the score.
struct sLocalHighScore {
    static constexpr int MaxInitials = 3;
    u16 initials[MaxInitials] = {};
    int initialsLength = 0;
    long long score = 0;

    Qe::PureUcs2 getInitials() const { return Qe::PureUcs2(initials, initialsLength); }
    void setInitials(const Qe::PureUcs2& text);
};

// The record of one table (by context id).
struct sTableNodeBase {
    static constexpr int MaxHighScores = 10;

    long long bestScore = 0;
    // Bit 0: the player leads the friends' leaderboard.
    u32 flags = 0;
    int highScoreCount = 0;
    sLocalHighScore highScores[MaxHighScores];  // best first

    // Sorted insert: a full list ignores a score not above its lowest, else
    // the lowest goes; an equal score goes after the equal ones.
    void AddLocalHighScore(const Qe::PureUcs2& initials, long long score);
    // The table description's defaults, only when the list is empty.
    void SetDefaultLocalHighscores(int contextId);
    bool isDefault() const { return bestScore == 0 && flags == 0 && highScoreCount == 0; }
};

// The second record of a table: skins and the table's own settings.
struct sTableNodeAlt {
    // Bit value 2: the selected skin of a base table.
    u32 flags = 0;
    s8 baseTableId = -1;
    u8 installedSkinCount = 0;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> settings;  // may be absent
    bool settingsWritten = false;

    bool isDefault() const { return flags == 0 && baseTableId == -1 && installedSkinCount == 0 && !settings; }
};

constexpr int MaxContextIds = 128;

class UserProfileTablesSection : public UserProfileSection {
public:
    UserProfileTablesSection() : UserProfileSection(0, 3) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override;
    sTableNodeBase nodes[MaxContextIds];
};

class UserProfileScoreListSection : public UserProfileSection {
public:
    // An entry's extra bytes are at most this long in the file.
    static constexpr int MaxExtraBytes = 4096;
    UserProfileScoreListSection() : UserProfileSection(2, 1) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override { list.Clear(); }
    ScoreListHandler list;
};

class UserProfileArcadeFXSection : public UserProfileSection {
public:
    static constexpr int DefaultPopupScore = 0;
    static constexpr int NoMajorPopupScore = 2147483647;
    UserProfileArcadeFXSection() : UserProfileSection(3, 1) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override { reset(true); }
    void reset(bool alsoCompetition);
    int popupScore = DefaultPopupScore;
    int majorPopupScore = NoMajorPopupScore;
    bool ballTrail = true;
    bool competitionNotify = true;
};

class UserProfileSFXSection : public UserProfileSection {
public:
    UserProfileSFXSection() : UserProfileSection(4, 1) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override { sfx = physical = music = 0.5f; }
    float sfx = 0.5f;
    float physical = 0.5f;
    float music = 0.5f;
};

class UserProfileMiscSection : public UserProfileSection {
public:
    UserProfileMiscSection() : UserProfileSection(5, 1) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override;
    u8 rateUsCounter = 0;
    s32 startTipStamp = 0;
    s32 startTipCount = 0;
    u8 screenOrientation = 0;
    float depth3D = 0.0f;
    bool copied = false;
    // CRC-32 of the identity of the device that wrote the file (a copy from
    // another device is marked); the identity itself is not stored.
    u32 writerDevice = 0;
};

class UserProfileTablesAltSection : public UserProfileSection {
public:
    static constexpr int MaxSettingsBytes = 65536;
    UserProfileTablesAltSection() : UserProfileSection(6, 1) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override;
    sTableNodeAlt nodes[MaxContextIds];
};

class UserProfileTableHUDSection : public UserProfileSection {
public:
    static constexpr u32 DefaultLayout = 0;
    UserProfileTableHUDSection() : UserProfileSection(7, 1) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override { layout = DefaultLayout; }
    // Stored as 32 bits; the game uses the low 16.
    u32 layout = DefaultLayout;
};

class UserProfileControlSection : public UserProfileSection {
public:
    UserProfileControlSection() : UserProfileSection(8, 2) {}
    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override;
    int nudgeType = 18;
    float nudgeSensitivity = 0.6f;
    bool vibration = true;
};
