#pragma once
// Glue to the platform's game service. For now the hot-seat meta game only:
// the rules of a hot-seat match (several players taking turns on one
// device), created when a game of type 2 or more starts.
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
