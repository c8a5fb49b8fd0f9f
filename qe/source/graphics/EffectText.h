#pragma once
// Small text helpers the preprocessor tree and the effect parser share.
#include "qe/Log.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe::EffectText {

inline bool isTabOrSpace(char c) { return c == ' ' || c == '\t'; }
inline bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Moves the diagnostics to the next line; a #line near the top of the range
// must not make the count overflow.
inline void nextLine(TextFileMessages& messages)
{
    if (messages.line < 0x7FFFFFFF)
        ++messages.line;
}

inline PureString trimmed(PureString text)
{
    const char* b = text.begin();
    const char* e = text.end();
    while (b < e && isWhite(*b))
        ++b;
    while (e > b && isWhite(e[-1]))
        --e;
    return PureString(b, static_cast<s32>(e - b));
}

enum ChopResult {
    Chop_Ok,
    Chop_NoNumber,
    Chop_OutOfRange,
};

// Reads an integer in source-code notation from the front of `text`: an
// optional sign, then 0x hexadecimal, a leading-0 octal or decimal digits.
// The digits are consumed even when the value falls outside [min, max].
inline ChopResult chopInteger(ConstString& text, s64 min, s64 max, s64& value)
{
    s32 i = 0;
    const s32 n = text.length();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        const char d = i + 2 < n ? text[i + 2] : 0;
        const bool hexDigit = (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
        if (hexDigit) {
            base = 16;
            i += 2;
        }
    } else if (i < n && text[i] == '0') {
        base = 8;
    }
    const s32 digitsStart = i;
    bool overflow = false;
    u64 magnitude = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            break;
        if (magnitude > (u64(1) << 40))
            overflow = true;  // far outside any range asked for; stop growing
        else
            magnitude = magnitude * static_cast<u64>(base) + static_cast<u64>(digit);
    }
    if (i == digitsStart)
        return Chop_NoNumber;
    text.skip(i);
    const s64 signedValue = negative ? -static_cast<s64>(magnitude) : static_cast<s64>(magnitude);
    if (overflow || signedValue < min || signedValue > max)
        return Chop_OutOfRange;
    value = signedValue;
    return Chop_Ok;
}

} // namespace Qe::EffectText
