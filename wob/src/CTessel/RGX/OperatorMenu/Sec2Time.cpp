/*
 * Turns seconds into "HH:MM:SS" text, led by a day count and the host's word for "day" from 24
 * hours up.
 */
#include "CTessel/RGX/OperatorMenu/Sec2Time.h"

#include "CTessel/Common/TSInterface.h"

#include <cmath>
#include <cstdio>
#include <string>

TSUcs2 Sec2Time(TSEngine*, float seconds) {
    // Held to what the counters can mean, so nothing converts out of range.
    double value = std::isnan(seconds) || seconds < 0.0f ? 0.0 : double(seconds);
    // Infinity is cut here as well.
    if (value > 2147483647.0) value = 2147483647.0;
    s64 s = s64(value);
    // Only the seconds within the minute are rounded: 5.6 gives s = 5 but secs = 6.
    const s64 rounded = s64(value - double(60 * (s / 60)) + 0.5);
    s64 secs = rounded;
    if (secs >= 60) {
        // 59.5 s or more rounds to a whole minute.
        s = 60 * (s / 60) + 60;
        secs = 0;
    }
    const s64 days = s / 86400;
    const s64 hours = s / 3600 - 24 * days;
    const s64 minutes = s / 60 - 60 * (s / 3600);
    char clock[64];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", (long long)hours, (long long)minutes, (long long)secs);

    std::u16string text;
    if (s >= 86400) {
        char number[24];
        std::snprintf(number, sizeof number, "%lld ", (long long)days);
        for (const char* c = number; *c; ++c) text.push_back(char16_t(*c));
        TSUcs2 day;
        // Without a host the plain word "day" is used.
        if (TSInterface* host = TSInterface::m_Instance)
            day = host->GetString(Qe::PureString("day"), false);
        else
            day.SetWidened(Qe::PureString("day"));
        text.append(reinterpret_cast<const char16_t*>(day.GetData()), day.GetLength());
        text.push_back(u' ');
    }
    for (const char* c = clock; *c; ++c) text.push_back(char16_t(*c));
    TSUcs2 out;
    out.Set(reinterpret_cast<const u16*>(text.data()), unsigned(text.size()));
    return out;
}
