#pragma once
// Glue to the platform's game service: the hot-seat meta game and the local
// player. The hot-seat meta game:
// the rules of a hot-seat match (several players taking turns on one
// device), created when a game of type 2 or more starts.
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Types.h"

class cHotSeatMetaGame {
public:
    // Not multiplayer-like, no limit, no penalty.
    cHotSeatMetaGame() = default;

    bool IsMultiplayLike() const { return m_MultiplayLike; }
    // >= 0: a score limit; < 0: a time limit of -limit seconds.
    s64 GetLimit() const { return m_Limit; }
    void SetLimit(s64 limit);
    s64 GetPenalty() const { return m_Penalty; }
    void SetPenalty(s64 penalty) { m_Penalty = penalty; }

    // A game starts: the time left is set from a time limit.
    void OnGameStart();
    void OnGameEnd() { m_Running = false; }
    // Counts the time left down while a game runs (never below 0).
    void Update(float dt);
    // Seconds; 0 without a time limit.
    float GetTimeLeft() const { return m_TimeLeft; }
    bool IsRunning() const { return m_Running; }

private:
    bool m_MultiplayLike = false;
    s64 m_Limit = 0;
    s64 m_Penalty = 0;
    float m_TimeLeft = 0.0f;
    bool m_Running = false;
};

// The platform game service's local player, kept by our own glue: tests
// (and later the sign-in flow) set it; friends are delivered on a later
// tick, as the service answers.

struct GameCenterLocalPlayer {
    bool authenticated = false;
    Qe::String playerID;
    Qe::String alias;
    Qe::DynamicArray<Qe::String> friends;
    // Achievements the service holds as unlocked (read at sign-in).
    Qe::DynamicArray<Qe::String> unlocked;
    // A test makes the service refuse reports with this description.
    Qe::String reportError;
};

namespace Qe {
class FileSystem;
}

class GameCenter {
public:
    using FriendsHandler = Qe::Delegate<void(const Qe::DynamicArray<Qe::String>&)>;

    static constexpr const char* MappingPath = "game_cfg.qep|GameService.cfg";

    // Boot (InitPlatform): reads the optional id mapping (MappingPath:
    // "LB_<id> = identifier" and "ACH_<id> = identifier" lines), then asks
    // for the local player: signed in already, OnAuthenticated runs.
    static void Start(Qe::FileSystem& fileSystem, Qe::ConstString mappingPath = MappingPath);
    // The local player signed in: the network's player id and name, the
    // player event, telemetry "SYSID" member 2 := the player id, and the
    // unlocked list read (the achievement handler resets from it).
    static void OnAuthenticated();
    static bool IsAuthenticated() { return LocalPlayer().authenticated; }

    // 900001 "VP_LB_ProScore", 900002 "VP_LB_TeamScore", an id of the
    // mapping its identifier, any other "VP_LB_<id>".
    static Qe::String convertLB(long long id);
    // The identifier of an achievement id: the mapping's, else "VP_ACH_<id>".
    static Qe::String convertAchievement(int id);
    // Reports the achievement complete (100 %); on success it joins the
    // unlocked list, on an error "Error in reporting achievements: " and the
    // description are logged. False on error.
    static bool unlockAchievement(Qe::PureString identifier);
    // Membership of the unlocked list; asks for authentication first when
    // the player should be signed in (internet) and is not.
    static bool isAchievementUnlocked(Qe::PureString identifier);
    // Drops the mapping (tests).
    static void ClearMapping();

    static GameCenterLocalPlayer& LocalPlayer();
    // The player's alias, zero-terminated UTF-8.
    static const char* GetUserName();
    static Qe::String GetUserIDFromLocalUser();
    // Hands the player's friend ids to `handler` on a later tick of the
    // process manager; `owner` (the handler's object) is kept alive until
    // then.
    static void LoadFriends(FriendsHandler handler,
                            PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> owner);
};

// The game service's dashboard (global gRankingSystem).
class cAppleRankingSystemHandler {
public:
    // Shows the service's view: authenticated, the view (no view on this
    // platform) and the pop-up event with true; otherwise authentication is
    // asked for and the pop-up event comes with false.
    void OpenDashboard();
    // No effect on this platform.
    void SetDashboardOrientation(int) {}
    int GetOpenCount() const { return m_OpenCount; }

private:
    int m_OpenCount = 0;
};

extern cAppleRankingSystemHandler gRankingSystem;

// Hide requests for the service's banners (global gAVCHandler); nothing is
// drawn on this platform, the count is kept.
class cPinballAVCHandler {
public:
    void Init() { m_HideRequests = 0; }
    void DisableDisplay() { ++m_HideRequests; }
    void EnableDisplay() {
        if (m_HideRequests > 0) --m_HideRequests;
    }
    bool IsDisplayEnabled() const { return m_HideRequests == 0; }
    int GetHideRequests() const { return m_HideRequests; }

private:
    int m_HideRequests = 0;
};

extern cPinballAVCHandler gAVCHandler;
