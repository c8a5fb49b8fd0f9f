#include "tablelist/TableInfo.h"

TableInfo::TableInfo() : shortName("TABLE") {
    for (int i = 0; i < kAchievements; ++i) {
        achievementIds[i] = -1;
        friendsAchievementIds[i] = -1;
    }
}

Qe::String TableInfo::gameDataPathPlatform() const {
    Qe::String path(dataPath);
    path += "game";
    return path;
}

Qe::String TableInfo::gameDataPathCommon() const { return gameDataPathPlatform(); }
