#include "tablelist/TableInfo.h"

TableInfo::TableInfo() : shortName("TABLE") {
    for (int i = 0; i < kAchievements; ++i) {
        achievementIds[i] = -1;
        friendsAchievementIds[i] = -1;
    }
}
