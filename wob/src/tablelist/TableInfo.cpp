/*
 * Builds, copies and destroys a table description while keeping its two counted icon pointers
 * balanced. Copy construction goes through assignment, and assignment and destruction both drop
 * icons through releaseIcons. The assignment copies field by field, so a field added to the struct
 * must be added there too.
 */
#include "tablelist/TableInfo.h"

#include "qe/Texture.h"

TableInfo::TableInfo() : shortName("TABLE") {
    for (int i = 0; i < kAchievements; ++i) {
        achievementIds[i] = -1;
        friendsAchievementIds[i] = -1;
    }
}

// The data path already ends in its separator: "x.qep|" gives "x.qep|game".
Qe::String TableInfo::gameDataPathPlatform() const {
    Qe::String path(dataPath);
    path += "game";
    return path;
}

Qe::String TableInfo::gameDataPathCommon() const { return gameDataPathPlatform(); }

// The field initialisers have already set both icons to null, so the release inside the assignment
// finds nothing to drop.
TableInfo::TableInfo(const TableInfo& other) { *this = other; }

TableInfo::~TableInfo() { releaseIcons(); }

void TableInfo::releaseIcons() {
    for (Qe::PlaneTexture** slot : {&icon, &icon2}) {
        Qe::PlaneTexture* texture = *slot;
        *slot = nullptr;
        // A result of 1 means this was the last reference, so the texture is deleted here.
        if (texture && texture->releaseReference() == 1) delete texture;
    }
}

TableInfo& TableInfo::operator=(const TableInfo& other) {
    // Needed for more than speed: on self-assignment releaseIcons would null the very icon fields
    // that are copied from further down.
    if (&other == this) return *this;
    // Counted first, so an icon both copies share survives the release.
    if (other.icon) other.icon->addReference();
    if (other.icon2) other.icon2->addReference();
    releaseIcons();
    dataPath = other.dataPath;
    soundFolder = other.soundFolder;
    graphicsFolder = other.graphicsFolder;
    name = other.name;
    packName = other.packName;
    description = other.description;
    nameWithLeadingGlyph = other.nameWithLeadingGlyph;
    nameWithTrailingGlyph = other.nameWithTrailingGlyph;
    shortName = other.shortName;
    contextId = other.contextId;
    platformTableId = other.platformTableId;
    groupId = other.groupId;
    guiIndex = other.guiIndex;
    guiCategory = other.guiCategory;
    leaderboardIdAllTime = other.leaderboardIdAllTime;
    appVersion = other.appVersion;
    version = other.version;
    tesselVersion = other.tesselVersion;
    gfxVersion = other.gfxVersion;
    skinFolder = other.skinFolder;
    for (int i = 0; i < 3; ++i) {
        skinColor1[i] = other.skinColor1[i];
        skinColor2[i] = other.skinColor2[i];
    }
    icon = other.icon;
    icon2 = other.icon2;
    iconsLoaded = other.iconsLoaded;
    baseTable = other.baseTable;
    skinOfTable = other.skinOfTable;
    hideForMirror = other.hideForMirror;
    for (int i = 0; i < kAchievements; ++i) {
        achievementIds[i] = other.achievementIds[i];
        friendsAchievementIds[i] = other.friendsAchievementIds[i];
    }
    spokenNameSound = other.spokenNameSound;
    for (int i = 0; i < kMaxHighScores; ++i) highScores[i] = other.highScores[i];
    highScoreCount = other.highScoreCount;
    for (int i = 0; i < kMaxPlungers; ++i) plungers[i] = other.plungers[i];
    plungerCount = other.plungerCount;
    return *this;
}
