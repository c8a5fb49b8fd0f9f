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
};

class GameCenter {
public:
    using FriendsHandler = Qe::Delegate<void(const Qe::DynamicArray<Qe::String>&)>;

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
