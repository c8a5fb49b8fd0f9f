/*
 * Connects the online side of the game (catalogue data, friends' scores, achievements, push
 * notifications) to the shell, table and profile code, which reaches it through hooks. The small
 * functions at the top adapt each hook's signature to a call on a global object or singleton.
 * installOnlineServices registers them and removeOnlineServices takes the same ones out, so the
 * two lists have to be kept in step. releaseOnlineServices is separate: it destroys or empties the
 * objects behind the hooks and leaves the hooks registered.
 */
#include "Catalogue/OnlineServices.h"

#include "Catalogue/CrossPromotionManager.h"
#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/CommonEvents.h"
#include "Process/Online/SignInProcesses.h"
#include "Process/Online/AchievementHandler.h"
#include "Process/Online/FinishSingleGameProcess.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/Online/PopUpMessageBoxAtStartUpProcess.h"
#include "Process/Online/PushNotificationManager.h"
#include "Process/Online/UpdatePackageProcesses.h"
#include "shell/PushCommands.h"
#include "Process/Online/TextureManager.h"
#include "shell/ScoreLists.h"
#include "table/TableGuiHooks.h"
#include "shell/ShellHooks.h"
#include "shell/Net.h"
#include "shell/UserProfile.h"
#include "tablelist/TableList.h"

namespace {

// These adapters are named functions because removal finds an entry by its address; a lambda
// written once for adding and again for removing would not match.
void initPts() { gPTSHandler.Init(); }
void initHolder() { gTableInfoHolder.Init(); }
void updatePts(float dt) { gPTSHandler.Update(dt); }
// The hook passes the frame time, which this update does not need; the parameter is there to fit
// the signature.
void updateHolder(float) { gTableInfoHolder.Update(); }
void enumerateTables(float) { enumerateTables_process(); }
void profileLoaded() { gTableInfoHolder.OnProfileLoaded(); }
Qe::String startTipKey() { return gPTSHandler.m_StartTip.key; }

// ---- game service data and game end ----

void onlineUpdateNode(int id, long long score)
{
    // Tests Exists() first, so a score that arrives before the game data has loaded is dropped
    // here and does not go through Get().
    if (FriendsLBInfoHolder::Exists()) FriendsLBInfoHolder::Get()->UpdateNode(id, score);
}

// The friends' super scores: their entries of the combined board, the
// player's own left out. False while the board has no page.
bool onlineFriendsSuperScores(long long& sum)
{
    // Cleared before the first return, so the caller gets 0 along with false. True with a sum of 0
    // is also possible, when the board holds nobody but the player.
    sum = 0;
    if (!FriendsLBInfoHolder::Exists()) return false;
    FriendsLBInfoHolder* holder = FriendsLBInfoHolder::Get();
    const int at = holder->FindNode(FriendsLBInfoHolder::SuperScoreBoard);
    // The order matters: a negative index must not reach GetNode, and m_Data is read only once
    // HasData has confirmed the page.
    if (at < 0 || !holder->GetNode(at)->HasData()) return false;
    const FriendsLBInfoHolder::FriendLBData& data = *holder->GetNode(at)->m_Data;
    const s64 player = net.GetUserOnlineID().id;
    // With the player at 900 and two friends at 300 and 250 the sum is 550.
    for (int i = 0; i < data.GetCount(); ++i)
        if (data.GetEntry(i).id.id != player) sum += data.GetEntry(i).score;
    return true;
}

void* onlineCreateFinishProcess(int contextId, u64 score, int legalState, bool flag)
{
    // The process takes a signed score. A value above the signed maximum is held at that maximum,
    // where a plain cast would turn it negative.
    const long long s = score > 0x7FFFFFFFFFFFFFFFull ? 0x7FFFFFFFFFFFFFFFll : static_cast<long long>(score);
    return cPinballFinishSingleGameProcess::Create(contextId, s, legalState, flag).Get();
}

bool onlineAchievementsEnabled() { return cPinballAchievementHandler::Get()->AchievementsEnabled(); }
bool onlineIsAchievementUnlocked(int id) { return cPinballAchievementHandler::Get()->IsAchivementUnlocked(id); }
void onlineSetAchievementUnlocked(int id) { cPinballAchievementHandler::Get()->SetUnlocked(id); }
// Newly loaded achievements make the handler start over through Reset, so its state does not mix
// with what it held before.
void onlineAchievementsLoaded() { cPinballAchievementHandler::Get()->Reset(); }

void onlineGameDataLoaded()
{
    cPinballAchievementHandler* handler = cPinballAchievementHandler::Get();
    handler->Init();
    handler->InitFullGame(true);
    // The results are dropped on purpose: the calls are made so that the two holders exist from
    // here on, which the Exists() tests in the score hooks depend on.
    FriendsLBInfoHolder::Get();
    PinballKingInfoHolder::Get();
}

PlatformLib::RCOReference<cDebugAchievementUnlockerProcess>& onlineDebugUnlocker()
{
    // A function-local static is built on first use, so it does not depend on the order of static
    // initialization. Returning a reference lets onlineGameInit fill it and releaseOnlineServices
    // clear it.
    static PlatformLib::RCOReference<cDebugAchievementUnlockerProcess> unlocker;
    return unlocker;
}

// ---- push notifications, catalogue updates and start-up ----

PlatformLib::RCOReference<cCatalogUpdateProcess> onlineCatalogUpdate(int version)
{
    // The factory returns a reference to the catalogue's own process type; it is rewrapped as the
    // base type that the PTS handler's factory pointer expects.
    return PlatformLib::RCOReference<cCatalogUpdateProcess>(cUpdateTableCatalogProcess::Create(version).Get());
}

void pushTableReleased(const Qe::String& id, int table, int dialog, const Qe::String& key, const Qe::String& unique)
{
    cKPPushNotificationManager::Get()->TableReleased(id, table, dialog, key, unique);
}
void pushOpenURL(const Qe::String& id, const Qe::String& key, const Qe::String& unique)
{
    cKPPushNotificationManager::Get()->OpenURL(id, key, unique);
}
void pushInform(const Qe::String& id, const Qe::String& key) { cKPPushNotificationManager::Get()->Inform(id, key); }
void pushMultiTableReleased(const Qe::String& id, const Qe::String& key, const Qe::EmbeddedArray<Qe::String, 4>& names)
{
    cKPPushNotificationManager::Get()->MultiTableReleased(id, key, names);
}
void pushStartSkillzGame(const Qe::String& id) { cKPPushNotificationManager::Get()->StartSkillzGame(id); }
void pushSetStartWithNotification(bool start) { cKPPushNotificationManager::Get()->SetStartWithNotification(start); }
Qe::String pushLastMessageKey()
{
    // Asking for the last key should not bring the manager into being, so without one the answer
    // is an empty string.
    return cKPPushNotificationManager::Exists() ? cKPPushNotificationManager::Get()->m_LastMessageKey : Qe::String();
}

// The root screen's events belong to the menus, above this library: their
// records are found by name.
void tiePushManagerToRootScreen(bool attach)
{
    // Goes through Get(), so the callers that detach test Exists() first.
    cKPPushNotificationManager* manager = cKPPushNotificationManager::Get();
    cEventEmitter::EventType* opened = cEventEmitter::EventOf(cEventEmitter::FindRecord("cWOBMainMenuRootScreenOpened"));
    cEventEmitter::EventType* closed = cEventEmitter::EventOf(cEventEmitter::FindRecord("cWOBMainMenuRootScreenClosed"));
    // Unregistering comes first in both directions, so attaching twice still leaves one handler
    // per event. Either pointer can be null when the menus have no such event, and that event is
    // then skipped.
    if (opened) opened->UnregisterEventHandler(manager);
    if (closed) closed->UnregisterEventHandler(manager);
    if (!attach) return;
    if (opened)
        opened->RegisterEventHandler(
            Qe::Delegate<void(cObjectPtr)>::create<cKPPushNotificationManager,
                                                           &cKPPushNotificationManager::OnRootScreenOpened>(manager));
    if (closed)
        closed->RegisterEventHandler(
            Qe::Delegate<void(cObjectPtr)>::create<cKPPushNotificationManager,
                                                           &cKPPushNotificationManager::OnRootScreenClosed>(manager));
}

void onlineGameInit()
{
    // Guarded, so a second game start keeps the unlocker that is already there instead of making
    // another.
    if (onlineDebugUnlocker().IsNull())
        onlineDebugUnlocker() = PlatformLib::RCOReference<cDebugAchievementUnlockerProcess>(new cDebugAchievementUnlockerProcess());
    tiePushManagerToRootScreen(true);
}

void onlineStartupFinished()
{
    // Nothing in this file keeps the process: the local reference goes when the function returns.
    const PlatformLib::RCOReference<cStartupPaidAppProcess> startup(new cStartupPaidAppProcess());
}

} // namespace

void installOnlineServices()
{
    // Taken out first, so a second call registers nothing twice.
    removeOnlineServices();
    // Entries that share a list here have a rank each, so a new step in one of these lists needs a
    // rank chosen to fit. Hooks with a single entry from this file use the default.
    shellHooks.onLoadGameData.add(HookRank::PtsHandlerInit, &initPts);
    shellHooks.onLoadGameData.add(HookRank::TableInfo, &initializeTableInfo);
    shellHooks.onLoadGameData.add(HookRank::FsTableInfo, &refreshFsTableInfo);
    shellHooks.onLoadGameData.add(HookRank::TableInfoHolderInit, &initHolder);
    shellHooks.onAfterSubSteps.add(HookRank::PtsHandlerUpdate, &updatePts);
    shellHooks.onAfterSubSteps.add(HookRank::TableInfoHolderUpdate, &updateHolder);
    shellHooks.onAfterSubSteps.add(HookRank::EnumerateTables, &enumerateTables);
    shellHooks.onProfileLoaded.add(HookRank::Default, &profileLoaded);
    // This hook is a plain pointer with room for one function, so the assignment replaces whatever
    // was there, unlike add on the hook lists.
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
    shellHooks.onStartupFinished.add(HookRank::Default, &onlineStartupFinished);
    // Also a single pointer: the PTS handler makes its catalogue update process through this,
    // without knowing the concrete type.
    PTSHandler::s_CreateUpdateProcess = &onlineCatalogUpdate;
    pushHooks.TableReleased.add(HookRank::Default, &pushTableReleased);
    pushHooks.OpenURL.add(HookRank::Default, &pushOpenURL);
    pushHooks.Inform.add(HookRank::Default, &pushInform);
    pushHooks.MultiTableReleased.add(HookRank::Default, &pushMultiTableReleased);
    pushHooks.StartSkillzGame.add(HookRank::Default, &pushStartSkillzGame);
    pushHooks.SetStartWithNotification.add(HookRank::Default, &pushSetStartWithNotification);
    UserProfile::lastPushKeyHook = &pushLastMessageKey;
    installCommonEvents();
    installSignInProcesses();
}

void removeOnlineServices()
{
    // The two groups installed last are removed first, in reverse order.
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
    // A plain pointer is cleared only while it still holds this file's function, so a hook put
    // there by someone else in the meantime survives.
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
    shellHooks.onStartupFinished.remove(&onlineStartupFinished);
    if (PTSHandler::s_CreateUpdateProcess == &onlineCatalogUpdate) PTSHandler::s_CreateUpdateProcess = nullptr;
    pushHooks.TableReleased.remove(&pushTableReleased);
    pushHooks.OpenURL.remove(&pushOpenURL);
    pushHooks.Inform.remove(&pushInform);
    pushHooks.MultiTableReleased.remove(&pushMultiTableReleased);
    pushHooks.StartSkillzGame.remove(&pushStartSkillzGame);
    pushHooks.SetStartWithNotification.remove(&pushSetStartWithNotification);
    if (UserProfile::lastPushKeyHook == &pushLastMessageKey) UserProfile::lastPushKeyHook = nullptr;
    // Detaches only a manager that already exists, since Get() is not wanted during removal. As
    // installOnlineServices begins with this function, installing again also detaches the manager,
    // and it stays so until onlineGameInit runs.
    if (cKPPushNotificationManager::Exists()) tiePushManagerToRootScreen(false);
}

void releaseOnlineServices()
{
    // The game-service data's holders go while the GUI (their icons) and
    // the process manager still exist.
    cPinballFinishSingleGameProcess::ClearLast();
    // The process is cancelled before the reference is cleared, as clearing alone would only give
    // up this holder's share in it.
    if (!onlineDebugUnlocker().IsNull()) {
        onlineDebugUnlocker()->Cancel();
        onlineDebugUnlocker().Clear();
    }
    // Must come before Destroy: the events hold delegates with a bare pointer to the manager, and
    // one raised later would call into a destroyed object.
    if (cKPPushNotificationManager::Exists()) tiePushManagerToRootScreen(false);
    cKPPushNotificationManager::Destroy();
    // The manager itself stays; its promotions go, and with them the pictures they own, unless a
    // screen still holds a shared pointer to one.
    cCrossPromotionManager::Get().Clear();
    PinballKingInfoHolder::Destroy();
    FriendsLBInfoHolder::Destroy();
    TextureManager::Destroy();
    cPinballAchievementHandler::Destroy();
    // These two are global objects and not singletons made on demand, so they are reset in place
    // and can be initialized again through the load hooks.
    gTableInfoHolder.Reset();
    gPTSHandler.Reset();
    // The table lists are emptied last, once the holder and the handler have been reset.
    eraseTableInfo(fsTableInfo);
    eraseTableInfo(tableInfo);
}
