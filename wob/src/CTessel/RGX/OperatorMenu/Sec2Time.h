#pragma once
// A number of seconds as the time text of the audit counters: "hh:mm:ss",
// and from a day on "<days> <the word for day> hh:mm:ss".
#include "CTessel/Common/TSString.h"

class TSEngine;

// The seconds rounded to the nearest whole second, a rounded 60 carried into
// the minutes; a value that is no number or negative counts as 0, one
// past 2147483647 (infinity too) as 2147483647. The engine is not used.
TSUcs2 Sec2Time(TSEngine* engine, float seconds);
