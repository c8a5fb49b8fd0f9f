#pragma once
// Texts the logic shows the player: scores with digit grouping, and the rule
// that decides whether a localised text comes in the player's language or in
// English.
#include "CTessel/Common/TSString.h"
#include "qe/String.h"

class TSEngine;

// True when a localised text must be the English one: always while the
// engine's dot-matrix localisation switch is off, else when the host has
// localisation disabled. A null engine counts as switched on; without a host
// localisation counts as enabled.
bool TSEnglishOnly(const TSEngine* engine);

// The host's text for `key` under the rule above; without a host, the key
// itself widened to 16 bits.
TSUcs2 TSLocalisedString(const TSEngine* engine, const Qe::PureString& key);

// A score as 16-bit text: decimal digits with "," between groups of three
// counted from the right ("1,234,567"). With `convertMillion`, a non-zero
// whole multiple of a million is written as the count of millions, a blank
// and the localised "Million" (exactly one) or "Million_s" (more).
TSUcs2 Point2Str(const TSEngine* engine, unsigned long long value, bool convertMillion);
