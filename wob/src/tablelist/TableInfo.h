#pragma once
// The description of one installed table, as the table list reads it from
// the table's "meta/table.cfg" (see tablelist/TableList.h). Every copy holds
// its own references to the icons, so a refresh of the list leaves no copy
// with a texture that was freed.
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

namespace Qe {
class PlaneTexture;
}

struct TableInfo {
    static constexpr int kAchievements = 15;
    static constexpr int kMaxHighScores = 10;
    static constexpr int kMaxPlungers = 10;

    struct HighScore {
        u8 initialsLength = 0;
        char initials[4] = {};
        s64 score = 0;
    };
    struct Plunger {
        u8 prefixLength = 0;
        char prefix[128] = {};
        f32 values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    TableInfo();
    TableInfo(const TableInfo& other);
    TableInfo& operator=(const TableInfo& other);
    ~TableInfo();
    // Drops the references to the icons (the fields become null).
    void releaseIcons();

    // Where the table's game data lies: the data path followed by "game"
    // (one folder serves every platform here). The logic folder is "TS"
    // under it.
    Qe::String gameDataPathPlatform() const;
    Qe::String gameDataPathCommon() const;

    Qe::String dataPath;
    Qe::String soundFolder;
    Qe::String graphicsFolder;
    Qe::Ucs2 name;
    Qe::Ucs2 packName;
    Qe::Ucs2 description;
    Qe::Ucs2 nameWithLeadingGlyph;
    Qe::Ucs2 nameWithTrailingGlyph;
    Qe::String shortName;
    s32 contextId = -1;
    s32 platformTableId = -1;
    s32 groupId = -1;
    s32 guiIndex = -1;
    s32 guiCategory = -1;
    s32 leaderboardIdAllTime = -1;
    s32 appVersion = 1;
    s32 version = 0;
    u32 tesselVersion = 1;
    u32 gfxVersion = 0;
    Qe::String skinFolder;
    f32 skinColor1[3] = {1.0f, 1.0f, 1.0f};
    f32 skinColor2[3] = {1.0f, 1.0f, 1.0f};
    // Each holds one reference while set.
    Qe::PlaneTexture* icon = nullptr;
    Qe::PlaneTexture* icon2 = nullptr;
    bool iconsLoaded = false;
    bool baseTable = false;
    s8 skinOfTable = -1;
    // Model spaces the playfield reflection does not draw.
    Qe::DynamicArray<Qe::String> hideForMirror;
    s32 achievementIds[kAchievements];
    s32 friendsAchievementIds[kAchievements];
    s32 spokenNameSound = -1;
    HighScore highScores[kMaxHighScores];
    s32 highScoreCount = 0;
    Plunger plungers[kMaxPlungers];
    s32 plungerCount = 0;
};
