/*
 * Decides which language a localised text comes in and turns scores into 16-bit text. Point2Str
 * lays out the digits itself and takes the word for millions from TSLocalisedString, which asks
 * TSEnglishOnly for the language and the host for the text.
 */
#include "CTessel/Common/TSText.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"

bool TSEnglishOnly(const TSEngine* engine) {
    if (engine && !engine->GetDotmatrixLocalisation()) return true;
    TSInterface* host = TSInterface::m_Instance;
    return host ? !host->IsLocalizationEnabled() : false;
}

TSUcs2 TSLocalisedString(const TSEngine* engine, const Qe::PureString& key) {
    const bool englishOnly = TSEnglishOnly(engine);
    if (TSInterface* host = TSInterface::m_Instance) return host->GetString(key, englishOnly);
    TSUcs2 text;
    text.SetWidened(key);
    return text;
}

namespace {

// Digits of `value` with group separators, written backwards from `end`;
// answers the first unit. 20 digits and 6 separators fit in 26 units.
u16* printGrouped(unsigned long long value, u16* end) {
    u16* at = end;
    int digits = 0;
    do {
        // The separator is written just before the digit that opens a new group, so 1234567 gets
        // one after three and after six digits but none in front. The loop tests at its end so
        // that 0 still prints as "0".
        if (digits && digits % 3 == 0) *--at = u16(',');
        *--at = u16('0' + value % 10);
        value /= 10;
        ++digits;
    } while (value);
    return at;
}

} // namespace

TSUcs2 Point2Str(const TSEngine* engine, unsigned long long value, bool convertMillion) {
    constexpr unsigned long long kMillion = 1000000ull;
    u16 buffer[32];
    u16* const end = buffer + 32;
    TSUcs2 text;
    // Zero is also a multiple of a million, hence its own test. 2000000 takes this branch with the
    // count 2; 1500000 does not and prints as "1,500,000".
    if (convertMillion && value != 0 && value % kMillion == 0) {
        const u16* first = printGrouped(value / kMillion, end);
        const TSUcs2 word = TSLocalisedString(engine, value == kMillion ? "Million" : "Million_s");
        const unsigned digits = unsigned(end - first);
        Qe::DynamicArray<u16> units;
        units.reserve(int(digits + 1 + word.GetLength()));
        for (const u16* p = first; p != end; ++p) units.add(*p);
        // An empty word leaves the bare count, without a trailing blank.
        if (word.GetLength()) units.add(u16(' '));
        for (unsigned i = 0; i < word.GetLength(); ++i) units.add(word.GetData()[i]);
        text.Set(units.begin(), unsigned(units.count));
        return text;
    }
    const u16* first = printGrouped(value, end);
    text.Set(first, unsigned(end - first));
    return text;
}
