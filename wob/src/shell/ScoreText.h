#pragma once
// Scores and ids as text. Digits are grouped by three with "," between the
// groups; a score at or above the limit is written in millions (truncated),
// followed by the GUI string table's text of "MILLION_SIGN". A limit of 0
// or below means no limit.
#include "qe/Types.h"
#include "qe/Ucs2.h"

void getScoreString(long long value, Qe::StaticUcs2& out, long long limit);
// The texts of the score-limit and penalty values of the hot-seat game.
// Their tables are not decided yet: every value answers the empty text.
Qe::PureUcs2 getScoreLimitString(int value);
Qe::PureUcs2 getPenaltyString(int value);
// A game-server user id in decimal.
void getUserIDString(u64 userId, Qe::StaticUcs2& out);
