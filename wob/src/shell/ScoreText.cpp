/*
 * Writes scores and user ids as decimal UCS-2 text. Digits come out lowest first, so they fill a
 * local buffer from its end; put then copies what fits into the output, and the length is set
 * last.
 */
#include "shell/ScoreText.h"

#include "shell/StringTable.h"

namespace {
// Digits of `magnitude` grouped by three, written backwards ending at `end`;
// the first character written.
u16* groupedDigits(unsigned long long magnitude, u16* end) {
    // The loop body runs at least once, so 0 gives "0". A comma is written only when another digit
    // follows, so 123 gets none and 1234567 becomes "1,234,567".
    u16* p = end;
    int inGroup = 0;
    do {
        if (inGroup == 3) {
            *--p = ',';
            inGroup = 0;
        }
        *--p = static_cast<u16>('0' + magnitude % 10);
        magnitude /= 10;
        ++inGroup;
    } while (magnitude != 0);
    return p;
}

void put(Qe::StaticUcs2& out, s32& at, const u16* text, s32 n) {
    u16* data = out.data();
    const s32 room = out.capacity() - at;
    // A text too long for the output loses its end.
    if (n > room) n = room;
    for (s32 i = 0; i < n; ++i) data[at + i] = text[i];
    at += n > 0 ? n : 0;
}
} // namespace

void getScoreString(long long value, Qe::StaticUcs2& out, long long limit) {
    // The longest case is 19 digits, 6 commas and a sign, 26 characters.
    u16 buffer[32];
    u16* end = buffer + 32;
    const bool negative = value < 0;
    // Negated as unsigned because the lowest long long has no positive counterpart.
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const bool millions = limit > 0 && value >= limit;
    if (millions) magnitude /= 1000000ull;
    u16* first = groupedDigits(magnitude, end);
    if (negative) *--first = '-';
    s32 at = 0;
    put(out, at, first, static_cast<s32>(end - first));
    if (millions) {
        const Qe::PureUcs2 sign = StringTable::sInstance.getData("MILLION_SIGN");
        put(out, at, sign.data(), sign.length());
    }
    out.setLength(at);
}

Qe::PureUcs2 getScoreLimitString(int) { return StringTable::sInstance.getEmptyText(); }

Qe::PureUcs2 getPenaltyString(int) { return StringTable::sInstance.getEmptyText(); }

void getUserIDString(u64 userId, Qe::StaticUcs2& out) {
    // A u64 has at most 20 digits.
    u16 buffer[24];
    u16* end = buffer + 24;
    u16* p = end;
    do {
        *--p = static_cast<u16>('0' + userId % 10);
        userId /= 10;
    } while (userId != 0);
    s32 at = 0;
    put(out, at, p, static_cast<s32>(end - p));
    out.setLength(at);
}
