#include "Catalogue/OnlineServices.h"

#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/CommonEvents.h"
#include "shell/ShellHooks.h"
#include "shell/UserProfile.h"
#include "tablelist/TableList.h"

namespace {

void initPts() { gPTSHandler.Init(); }
void initHolder() { gTableInfoHolder.Init(); }
void updatePts(float dt) { gPTSHandler.Update(dt); }
void updateHolder(float) { gTableInfoHolder.Update(); }
void enumerateTables(float) { enumerateTables_process(); }
void profileLoaded() { gTableInfoHolder.OnProfileLoaded(); }
Qe::String startTipKey() { return gPTSHandler.m_StartTip.key; }

} // namespace

void installOnlineServices()
{
    // Taken out first, so a second call registers nothing twice.
    removeOnlineServices();
    shellHooks.onLoadGameData.add(HookRank::PtsHandlerInit, &initPts);
    shellHooks.onLoadGameData.add(HookRank::TableInfo, &initializeTableInfo);
    shellHooks.onLoadGameData.add(HookRank::FsTableInfo, &refreshFsTableInfo);
    shellHooks.onLoadGameData.add(HookRank::TableInfoHolderInit, &initHolder);
    shellHooks.onAfterSubSteps.add(HookRank::PtsHandlerUpdate, &updatePts);
    shellHooks.onAfterSubSteps.add(HookRank::TableInfoHolderUpdate, &updateHolder);
    shellHooks.onAfterSubSteps.add(HookRank::EnumerateTables, &enumerateTables);
    shellHooks.onProfileLoaded.add(HookRank::Default, &profileLoaded);
    UserProfile::startTipKeyHook = &startTipKey;
    installCommonEvents();
}

void removeOnlineServices()
{
    removeCommonEvents();
    shellHooks.onLoadGameData.remove(&initPts);
    shellHooks.onLoadGameData.remove(&initializeTableInfo);
    shellHooks.onLoadGameData.remove(&refreshFsTableInfo);
    shellHooks.onLoadGameData.remove(&initHolder);
    shellHooks.onAfterSubSteps.remove(&updatePts);
    shellHooks.onAfterSubSteps.remove(&updateHolder);
    shellHooks.onAfterSubSteps.remove(&enumerateTables);
    shellHooks.onProfileLoaded.remove(&profileLoaded);
    if (UserProfile::startTipKeyHook == &startTipKey) UserProfile::startTipKeyHook = nullptr;
}

void releaseOnlineServices()
{
    gTableInfoHolder.Reset();
    gPTSHandler.Reset();
    eraseTableInfo(fsTableInfo);
    eraseTableInfo(tableInfo);
}
