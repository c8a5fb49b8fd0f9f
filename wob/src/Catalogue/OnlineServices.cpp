#include "Catalogue/OnlineServices.h"

#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/CommonEvents.h"
#include "Process/Online/SignInProcesses.h"
#include "Process/Online/AchievementHandler.h"
#include "Process/Online/FinishSingleGameProcess.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/Online/TextureManager.h"
#include "shell/ScoreLists.h"
#include "table/TableGuiHooks.h"
#include "shell/ShellHooks.h"
#include "shell/Net.h"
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

// ---- game service data and game end ----

void onlineUpdateNode(int id, long long score)
{
    if (FriendsLBInfoHolder::Exists()) FriendsLBInfoHolder::Get()->UpdateNode(id, score);
}

// The friends' super scores: their entries of the combined board, the
// player's own left out. False while the board has no page.
bool onlineFriendsSuperScores(long long& sum)
{
    sum = 0;
    if (!FriendsLBInfoHolder::Exists()) return false;
    FriendsLBInfoHolder* holder = FriendsLBInfoHolder::Get();
    const int at = holder->FindNode(FriendsLBInfoHolder::SuperScoreBoard);
    if (at < 0 || !holder->GetNode(at)->HasData()) return false;
    const FriendsLBInfoHolder::FriendLBData& data = *holder->GetNode(at)->m_Data;
    const s64 player = net.GetUserOnlineID().id;
    for (int i = 0; i < data.GetCount(); ++i)
        if (data.GetEntry(i).id.id != player) sum += data.GetEntry(i).score;
    return true;
}

void* onlineCreateFinishProcess(int contextId, u64 score, int legalState, bool flag)
{
    const long long s = score > 0x7FFFFFFFFFFFFFFFull ? 0x7FFFFFFFFFFFFFFFll : static_cast<long long>(score);
    return cPinballFinishSingleGameProcess::Create(contextId, s, legalState, flag).Get();
}

bool onlineAchievementsEnabled() { return cPinballAchievementHandler::Get()->AchievementsEnabled(); }
bool onlineIsAchievementUnlocked(int id) { return cPinballAchievementHandler::Get()->IsAchivementUnlocked(id); }
void onlineSetAchievementUnlocked(int id) { cPinballAchievementHandler::Get()->SetUnlocked(id); }
void onlineAchievementsLoaded() { cPinballAchievementHandler::Get()->Reset(); }

void onlineGameDataLoaded()
{
    cPinballAchievementHandler* handler = cPinballAchievementHandler::Get();
    handler->Init();
    handler->InitFullGame(true);
    FriendsLBInfoHolder::Get();
    PinballKingInfoHolder::Get();
}

PlatformLib::RCOReference<cDebugAchievementUnlockerProcess>& onlineDebugUnlocker()
{
    static PlatformLib::RCOReference<cDebugAchievementUnlockerProcess> unlocker;
    return unlocker;
}

void onlineGameInit()
{
    if (onlineDebugUnlocker().IsNull())
        onlineDebugUnlocker() = PlatformLib::RCOReference<cDebugAchievementUnlockerProcess>(new cDebugAchievementUnlockerProcess());
}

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
    cPinballLocalScoreHolder::updateNodeHook = &onlineUpdateNode;
    cPinballScoreCounter::friendsSuperScoresHook = &onlineFriendsSuperScores;
    tableGuiHooks.createFinishSingleGameProcess.add(HookRank::Default, &onlineCreateFinishProcess);
    tableGuiHooks.achievementsEnabled.add(HookRank::Default, &onlineAchievementsEnabled);
    tableGuiHooks.isAchievementUnlocked.add(HookRank::Default, &onlineIsAchievementUnlocked);
    tableGuiHooks.setAchievementUnlocked.add(HookRank::Default, &onlineSetAchievementUnlocked);
    shellHooks.onAchievementsLoaded.add(HookRank::Default, &onlineAchievementsLoaded);
    shellHooks.onGameDataLoaded.add(HookRank::Default, &onlineGameDataLoaded);
    shellHooks.onGameInit.add(HookRank::Default, &onlineGameInit);
    installCommonEvents();
    installSignInProcesses();
}

void removeOnlineServices()
{
    removeSignInProcesses();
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
    if (cPinballLocalScoreHolder::updateNodeHook == &onlineUpdateNode) cPinballLocalScoreHolder::updateNodeHook = nullptr;
    if (cPinballScoreCounter::friendsSuperScoresHook == &onlineFriendsSuperScores)
        cPinballScoreCounter::friendsSuperScoresHook = nullptr;
    tableGuiHooks.createFinishSingleGameProcess.remove(&onlineCreateFinishProcess);
    tableGuiHooks.achievementsEnabled.remove(&onlineAchievementsEnabled);
    tableGuiHooks.isAchievementUnlocked.remove(&onlineIsAchievementUnlocked);
    tableGuiHooks.setAchievementUnlocked.remove(&onlineSetAchievementUnlocked);
    shellHooks.onAchievementsLoaded.remove(&onlineAchievementsLoaded);
    shellHooks.onGameDataLoaded.remove(&onlineGameDataLoaded);
    shellHooks.onGameInit.remove(&onlineGameInit);
}

void releaseOnlineServices()
{
    // The game-service data's holders go while the GUI (their icons) and
    // the process manager still exist.
    cPinballFinishSingleGameProcess::ClearLast();
    if (!onlineDebugUnlocker().IsNull()) {
        onlineDebugUnlocker()->Cancel();
        onlineDebugUnlocker().Clear();
    }
    PinballKingInfoHolder::Destroy();
    FriendsLBInfoHolder::Destroy();
    TextureManager::Destroy();
    cPinballAchievementHandler::Destroy();
    gTableInfoHolder.Reset();
    gPTSHandler.Reset();
    eraseTableInfo(fsTableInfo);
    eraseTableInfo(tableInfo);
}
