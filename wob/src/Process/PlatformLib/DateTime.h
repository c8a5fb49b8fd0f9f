#pragma once
// Calendar date-time in the engine's packed form, time spans in microseconds
// (also parsed from words such as "2h 30m"), and the platform library's
// process time.
#include "qe/String.h"
#include "qe/Time.h"
#include "qe/Types.h"

namespace PlatformLib {

class DateTimeBase {
public:
    virtual ~DateTimeBase() = default;
    virtual void Set(u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second, u16 millisecond) = 0;
    virtual int GetYear() const = 0;
    virtual int GetMonth() const = 0;
    virtual int GetDay() const = 0;
    virtual int GetHour() const = 0;
    virtual int GetMinute() const = 0;
    virtual int GetSecond() const = 0;
    virtual int GetMilisec() const = 0;
    virtual int GetDayOfWeek() const { return 0; }
};

// A signed count of microseconds.
struct DateTimeSpan {
    DateTimeSpan() = default;
    explicit DateTimeSpan(s64 microseconds) : m_Microseconds(microseconds) {}

    // Terms of a number and a unit word ("90s", "2h 30m", "-1d"); a number
    // without a unit is seconds. Always succeeds.
    bool Parse(Qe::PureString text);
    // Nearest integer, ties to even.
    static double _Round(double v);

    s64 m_Microseconds = 0;
};

// The length of a unit word ("s", "min", "hour", "d", "week"...) in
// microseconds, ignoring case; the empty word is seconds; any other word
// leaves `microseconds` unchanged. Always true.
bool ParseUnit(Qe::PureString word, s64& microseconds);

class DateTime : public DateTimeBase {
public:
    DateTime() = default;
    DateTime(u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second, u16 millisecond) {
        Set(year, month, day, hour, minute, second, millisecond);
    }

    void Set(u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second, u16 millisecond) override;
    int GetYear() const override { return static_cast<int>(m_Date >> 20); }
    int GetMonth() const override { return static_cast<int>((m_Date >> 16) & 0xF); }
    int GetDay() const override { return static_cast<int>((m_Date >> 11) & 0x1F); }
    int GetHour() const override { return static_cast<int>((m_Date >> 6) & 0x1F); }
    int GetMinute() const override { return static_cast<int>(m_Date & 0x3F); }
    int GetSecond() const override { return static_cast<int>(m_Time >> 24); }
    int GetMilisec() const override;

    // The fields read as UTC, in seconds since 1970.
    s64 ToUnixTime() const;
    // Sets the fields to the UTC calendar time of `t` (milliseconds 0).
    void FromUnixTime(u64 t);
    // Engine time: seconds since 1 January of year 1, shifted left 24, plus
    // the 24-bit fraction.
    s64 ToQeTime() const;
    void FromQeTime(s64 qeTime);

    // Exact integer conversions between microseconds and engine ticks, each
    // rounded to the nearest. A sum outside the years 1 to 4095 stops at the
    // first or last tick those years hold.
    DateTime& operator+=(DateTimeSpan span);
    DateTime operator+(DateTimeSpan span) const;
    DateTimeSpan operator-(const DateTime& other) const;
    bool operator==(const DateTime& other) const { return m_Time == other.m_Time && m_Date == other.m_Date; }

    u32 m_Time = 0; // bits 24-31 second, 0-23 fraction in 1/16777216 s
    u32 m_Date = 0; // bits 20-31 year, 16-19 month, 11-15 day, 6-10 hour, 0-5 minute
};

namespace Time {
// The engine's local time at the first call.
Qe::BigTime GetStartTime();
// Seconds since GetStartTime, in whole milliseconds.
double GetProcessTime();
} // namespace Time

} // namespace PlatformLib
