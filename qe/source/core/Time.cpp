/*
 * Converts between day counts, calendar dates and packed date-times, and measures clamped time
 * steps. Day 0 is 1 January of year 1 by Gregorian rules. DateTime::set splits a BigTime into a
 * day number and a second of the day, gets the date from toDateFromDaysSinceEpoch and packs the
 * fields; secondsSinceEpoch goes back, without the fraction.
 */
#include "qe/Time.h"

namespace Qe {
namespace {

constexpr int daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr bool isLeapYear(s64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Rounds down where plain division truncates towards zero: floorDiv(-1, 12) is -1, not 0.
constexpr s64 floorDiv(s64 a, s64 b)
{
    s64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

int daysSinceEpoch(int year, int month, int day)
{
    // A month outside 1-12 carries into the year rather than reading past
    // the month table.
    s64 y = s64(year) + floorDiv(s64(month) - 1, 12);
    // Month 14 of 2023 becomes month 2 of 2024, and month 0 becomes month 12 of the year before.
    int m = static_cast<int>(s64(month) - 1 - floorDiv(s64(month) - 1, 12) * 12) + 1;
    s64 before = y - 1;
    s64 days = before * 365 + floorDiv(before, 4) - floorDiv(before, 100) + floorDiv(before, 400);
    days += daysBeforeMonth[m - 1];
    if (m > 2 && isLeapYear(y))
        ++days;
    return static_cast<int>(days + day - 1);
}

void toDateFromDaysSinceEpoch(int days, int& year, int& month, int& day)
{
    // Counted in 400-year eras of 146097 days from 1 March of year 0, so the
    // leap day is the last day of each counted year.
    s64 z = s64(days) + 366 - 60;               // days since 0000-03-01
    s64 era = floorDiv(z, 146097);
    s64 dayOfEra = z - era * 146097;                                        // [0, 146096]
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 is 145999, which gives year 399 and not 400.
    s64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    s64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // [0, 365]
    // Five months from March last 153 days. Day 306 gives 1532 / 153 = 10, which is January.
    s64 monthFromMarch = (5 * dayOfYear + 2) / 153;                         // [0, 11]
    day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

void DateTime::set(BigTime t)
{
    s64 seconds = t.value >> 24;
    s64 dayNumber = floorDiv(seconds, 86400);
    s64 secondOfDay = seconds - dayNumber * 86400;
    int year, month, day;
    toDateFromDaysSinceEpoch(static_cast<int>(dayNumber), year, month, day);
    u32 hour = static_cast<u32>(secondOfDay / 3600);
    u32 minute = static_cast<u32>(secondOfDay / 60 % 60);
    u32 second = static_cast<u32>(secondOfDay % 60);
    m_time = (static_cast<u32>(t.value) & 0xFFFFFF) | (second << 24);
    // Minute takes bits 0-5, hour 6-10, day 11-15, month 16-19 and year the top 12.
    m_date = minute | (hour << 6) | (static_cast<u32>(day) << 11) | (static_cast<u32>(month) << 16) |
             (static_cast<u32>(year) << 20);
}

s64 DateTime::secondsSinceEpoch() const
{
    return s64(daysSinceEpoch(year(), month(), day())) * 86400 + hour() * 3600 + minute() * 60 + second();
}

float DeltaTimeCalculator::calculate()
{
    BigTime now;
    now.setToUptime();
    float step = static_cast<float>(static_cast<double>((now - m_last).value) * (1.0 / BigTime::OneSecond));
    // Stored before clamping, so time cut off by the maximum is not carried into the next step.
    m_last = now;
    if (step < m_minimum)
        return m_minimum;
    if (step > m_maximum)
        return m_maximum;
    return step;
}

} // namespace Qe
