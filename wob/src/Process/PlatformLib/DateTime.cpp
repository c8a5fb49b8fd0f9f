#include "Process/PlatformLib/DateTime.h"

#include <cmath>
#include <ctime>

namespace PlatformLib {

// ------------------------------------------------------------- DateTime

void DateTime::Set(u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second, u16 millisecond) {
    const u32 fraction = static_cast<u32>(static_cast<u64>(millisecond) * 16777216u / 1000u) & 0xFFFFFF;
    m_Time = static_cast<u32>(second) << 24 | fraction;
    m_Date = static_cast<u32>(year) << 20 | static_cast<u32>(month & 0xF) << 16 | static_cast<u32>(day & 0x1F) << 11 |
             static_cast<u32>(hour & 0x1F) << 6 | static_cast<u32>(minute & 0x3F);
}

int DateTime::GetMilisec() const { return static_cast<int>(static_cast<u64>(m_Time & 0xFFFFFF) * 1000u / 16777216u); }

s64 DateTime::ToUnixTime() const {
    // UTC: timegm, not mktime, so the value does not depend on the device's
    // zone or on daylight saving.
    std::tm fields{};
    fields.tm_year = GetYear() - 1900;
    fields.tm_mon = GetMonth() - 1;
    fields.tm_mday = GetDay();
    fields.tm_hour = GetHour();
    fields.tm_min = GetMinute();
    fields.tm_sec = GetSecond();
    return static_cast<s64>(timegm(&fields));
}

void DateTime::FromUnixTime(u64 t) {
    const std::time_t seconds = static_cast<std::time_t>(t);
    std::tm fields{};
    if (!gmtime_r(&seconds, &fields)) {
        m_Time = m_Date = 0;
        return;
    }
    Set(static_cast<u16>(fields.tm_year + 1900), static_cast<u8>(fields.tm_mon + 1), static_cast<u8>(fields.tm_mday),
        static_cast<u8>(fields.tm_hour), static_cast<u8>(fields.tm_min), static_cast<u8>(fields.tm_sec), 0);
}

s64 DateTime::ToQeTime() const {
    const s64 days = Qe::daysSinceEpoch(GetYear(), GetMonth(), GetDay());
    const s64 seconds = days * 86400 + GetHour() * 3600 + GetMinute() * 60 + GetSecond();
    return (seconds << 24) + (m_Time & 0xFFFFFF);
}

void DateTime::FromQeTime(s64 qeTime) {
    Qe::DateTime packed;
    packed.set(Qe::BigTime(qeTime));
    m_Time = packed.m_time;
    m_Date = packed.m_date;
}

namespace {
// Engine ticks are 1/2^24 s: a microsecond is 2^24 / 10^6 = 2^18 / 15625
// ticks, so spans convert exactly in integers, with nothing lost to floats.
constexpr s64 kTickNumerator = 1LL << 18;
constexpr s64 kMicrosecondDenominator = 15625;

// a = quotient * b + rest with 0 <= rest < b (b > 0). The rest comes from
// the remainder, never from a - quotient * b, which overflows for an a near
// the bottom of the range.
struct FloorDivision {
    s64 quotient, rest;
};
FloorDivision floorDivide(s64 a, s64 b) {
    FloorDivision d{a / b, a % b};
    if (d.rest < 0) {
        d.rest += b;
        --d.quotient;
    }
    return d;
}

// The engine times a packed date holds: 0001-01-01 to the last tick of 4095.
s64 lastPackedTick() {
    static const s64 last = (static_cast<s64>(Qe::daysSinceEpoch(4096, 1, 1)) * 86400 << 24) - 1;
    return last;
}
} // namespace

DateTime& DateTime::operator+=(DateTimeSpan span) {
    // Whole 15625-microsecond steps are exact tick counts; the rest rounds to
    // the nearest tick (it never falls half-way: 15625 is odd).
    const auto [steps, rest] = floorDivide(span.m_Microseconds, kMicrosecondDenominator);
    const s64 last = lastPackedTick();
    // A span longer than the whole packed range lands beyond it either way.
    const s64 maxSteps = last / kTickNumerator + 2;
    s64 t;
    if (steps > maxSteps) {
        t = last;
    } else if (steps < -maxSteps) {
        t = 0;
    } else {
        const s64 ticks = steps * kTickNumerator + (rest * kTickNumerator + kMicrosecondDenominator / 2) / kMicrosecondDenominator;
        t = ToQeTime() + ticks;
    }
    // Beyond year 4095 or before year 1 the packed fields would wrap: the
    // time stops at the ends instead.
    FromQeTime(t < 0 ? 0 : t > last ? last : t);
    return *this;
}

DateTime DateTime::operator+(DateTimeSpan span) const {
    DateTime copy(*this);
    copy += span;
    return copy;
}

DateTimeSpan DateTime::operator-(const DateTime& other) const {
    // Ticks to microseconds exactly, ties to even as the rounding of spans.
    const s64 ticks = ToQeTime() - other.ToQeTime();
    const auto [steps, rest] = floorDivide(ticks, kTickNumerator);
    const s64 scaled = rest * kMicrosecondDenominator;
    s64 part = scaled / kTickNumerator;
    const s64 remainder = scaled - part * kTickNumerator;
    if (remainder * 2 > kTickNumerator || (remainder * 2 == kTickNumerator && (part & 1) != 0)) ++part;
    return DateTimeSpan(steps * kMicrosecondDenominator + part);
}

// --------------------------------------------------------- DateTimeSpan

double DateTimeSpan::_Round(double v) { return std::rint(v); }

bool ParseUnit(Qe::PureString word, s64& microseconds) {
    struct Unit {
        const char* word;
        s64 microseconds;
    };
    static const Unit kUnits[] = {
        {"S", 1000000ll},       {"SEC", 1000000ll},       {"SECOND", 1000000ll},     {"M", 60000000ll},
        {"MIN", 60000000ll},    {"MINUTE", 60000000ll},   {"H", 3600000000ll},       {"HOUR", 3600000000ll},
        {"D", 86400000000ll},   {"DAY", 86400000000ll},   {"W", 604800000000ll},     {"WEEK", 604800000000ll},
    };
    if (word.isEmpty()) {
        microseconds = 1000000;
        return true;
    }
    for (const Unit& unit : kUnits)
        if (word.compareIgnoreCase(unit.word) == 0) {
            microseconds = unit.microseconds;
            return true;
        }
    return true;
}

bool DateTimeSpan::Parse(Qe::PureString text) {
    m_Microseconds = 0;
    const int n = text.length();
    int i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && text[i] == '-') {
        negative = true;
        ++i;
    }
    // The unit word is collected in a small buffer; a longer word cannot be
    // a unit and is kept as an unknown word of the buffer's length.
    constexpr int kWordCapacity = 20;
    char word[kWordCapacity + 1];
    int wordLength = 0;
    bool wordTooLong = false;
    u32 number = 0;
    s64 unit = 0; // an unknown first unit counts as 0
    u64 total = 0;
    auto addTerm = [&] {
        ParseUnit(wordTooLong ? Qe::PureString("?") : Qe::PureString(word, wordLength), unit);
        total += static_cast<u64>(static_cast<s64>(static_cast<s32>(number))) * static_cast<u64>(unit);
        number = 0;
        wordLength = 0;
        wordTooLong = false;
    };
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number = number * 10 + static_cast<u32>(c - '0');
        } else if (c == ' ') {
            addTerm();
        } else if (wordLength < kWordCapacity) {
            word[wordLength++] = c;
        } else {
            wordTooLong = true;
        }
    }
    addTerm();
    const s64 value = static_cast<s64>(total);
    m_Microseconds = negative ? static_cast<s64>(0ull - total) : value;
    return true;
}

// ------------------------------------------------------------------ Time

namespace Time {

Qe::BigTime GetStartTime() {
    static const Qe::BigTime start = [] {
        Qe::BigTime t;
        t.setToLocalTime();
        return t;
    }();
    return start;
}

double GetProcessTime() {
    const Qe::BigTime start = GetStartTime();
    Qe::BigTime now;
    now.setToLocalTime();
    const s64 milliseconds = (now.value - start.value) / 16777;
    return static_cast<double>(milliseconds) / 1000.0;
}

} // namespace Time

} // namespace PlatformLib
