#pragma once
// Engine time: BigTime counts 2^-24 s in a signed 64-bit value (whole
// seconds above bit 23), SmallTime the same unit in 32 bits (budgets and
// short waits). Calendar conversions, the packed DateTime and the frame-time
// calculator of the main loop.
//
// Every clock reading comes from one wall-clock source (seconds and
// microseconds since 1970-01-01 UTC). Tests replace it to drive the uptime,
// the calendar time and the frame time deterministically.
#include "qe/Types.h"

#include <compare>

namespace Qe {

struct WallClockReading {
    s64 seconds = 0;        // since 1970-01-01 00:00:00 UTC
    s32 microseconds = 0;   // 0 to 999999
};

using WallClockSource = WallClockReading (*)();

// Installs `source` (null restores the system clock) and returns the
// previous one. Safe to call from any thread, but meant for start-up and
// tests.
WallClockSource setWallClockSource(WallClockSource source);
WallClockReading readWallClock();

class BigTime {
public:
    static constexpr s64 OneSecond = s64(1) << 24;

    constexpr BigTime() = default;
    constexpr explicit BigTime(s64 units) : value(units) {}

    static constexpr BigTime fromSeconds(double seconds) { return BigTime(static_cast<s64>(seconds * OneSecond)); }
    constexpr double toSeconds() const { return static_cast<double>(value) / OneSecond; }

    // Takes the uptime origin from the wall clock (done by the system start-up).
    static void initializeUptimeCounter();

    // Time since the uptime origin (before the origin is set: since 1970).
    void setToUptime();
    // Calendar time since 1970-01-01 00:00:00 in the local time zone / in UTC.
    void setToLocalTime();
    void setToUtcTime();

    static BigTime uptime()
    {
        BigTime t;
        t.setToUptime();
        return t;
    }

    constexpr BigTime operator+(BigTime other) const { return BigTime(value + other.value); }
    constexpr BigTime operator-(BigTime other) const { return BigTime(value - other.value); }
    constexpr BigTime& operator+=(BigTime other) { value += other.value; return *this; }
    constexpr BigTime& operator-=(BigTime other) { value -= other.value; return *this; }
    constexpr auto operator<=>(const BigTime&) const = default;

    s64 value = 0;
};

class SmallTime {
public:
    constexpr SmallTime() = default;
    constexpr explicit SmallTime(s32 units) : value(units) {}

    constexpr BigTime toBigTime() const { return BigTime(value); }
    constexpr double toSeconds() const { return static_cast<double>(value) / BigTime::OneSecond; }
    constexpr auto operator<=>(const SmallTime&) const = default;

    s32 value = 0;
};

// Day number of a proleptic Gregorian date; day 0 is 1 January of year 1.
int daysSinceEpoch(int year, int month, int day);
// The inverse of daysSinceEpoch.
void toDateFromDaysSinceEpoch(int days, int& year, int& month, int& day);

// A calendar time packed in two words. Its BigTime counts from 1 January of
// year 1 (not from 1970).
class DateTime {
public:
    // Stores the date and time of `t`, seconds since 0001-01-01 << 24.
    void set(BigTime t);
    // Seconds since 0001-01-01 00:00:00; the fraction is dropped.
    s64 secondsSinceEpoch() const;

    u32 fraction() const { return m_time & 0xFFFFFF; }
    int second() const { return static_cast<int>(m_time >> 24); }
    int minute() const { return static_cast<int>(m_date & 0x3F); }
    int hour() const { return static_cast<int>((m_date >> 6) & 0x1F); }
    int day() const { return static_cast<int>((m_date >> 11) & 0x1F); }
    int month() const { return static_cast<int>((m_date >> 16) & 0xF); }
    int year() const { return static_cast<int>(m_date >> 20); }

    u32 m_time = 0;     // bits 0-23 fraction, 24-31 second
    u32 m_date = 0;     // bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 year
};

// The frame step of the main loop: the uptime elapsed since the previous
// call, clamped to [minimum, maximum]. The first call returns the maximum.
class DeltaTimeCalculator {
public:
    float calculate();

    BigTime m_last;
    float m_minimum = 1.0f / 60.0f;
    float m_maximum = 0.05f;
};

} // namespace Qe
