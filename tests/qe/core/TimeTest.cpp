/*
 * Checks calendar arithmetic, the packed date and time, clock readings, frame times and sleeping.
 * Time values are fixed-point: whole seconds above a 24-bit fraction, so one second is 0x1000000.
 * The Clock fixture replaces the wall clock with a variable that tests set and advance, which
 * makes uptime and frame times exact. The sleep tests use the real clock and check only that the
 * sleep was not too short.
 */
#include "qe/System.h"
#include "qe/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sys/time.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::BigTime;

TEST(Calendar, DayNumbers)
{
    struct Case {
        int year, month, day;
        int expected;
    };
    // Day 0 is 1 January of year 1. The pairs around the end of February show the leap rule: 2000
    // has a 29 February, so 1 March is 730179 and the 29th is 730178, while in 1900 and 2100 the
    // 28th comes directly before 1 March.
    const Case cases[] = {
        {1, 1, 1, 0},
        {1, 12, 31, 364},
        {2, 1, 1, 365},
        {1970, 1, 1, 719162},
        {2000, 3, 1, 730179},
        {2000, 2, 29, 730178},
        {1900, 3, 1, 693654},
        {1900, 2, 28, 693653},  // 1900 has no 29 February
        {2100, 3, 1, 766703},
        {2100, 2, 28, 766702},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qe::daysSinceEpoch(c.year, c.month, c.day), c.expected)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(Calendar, MonthsOutsideTheYearCarryIntoIt)
{
    EXPECT_EQ(Qe::daysSinceEpoch(1999, 13, 1), Qe::daysSinceEpoch(2000, 1, 1));
    EXPECT_EQ(Qe::daysSinceEpoch(2000, 0, 1), Qe::daysSinceEpoch(1999, 12, 1));
    // Month 1 is January, so month -11 lies twelve months before it and lands on January 1999.
    EXPECT_EQ(Qe::daysSinceEpoch(2000, -11, 1), Qe::daysSinceEpoch(1999, 1, 1));
}

TEST(Calendar, DatesFromDayNumbersInvertDayNumbers)
{
    int year = 0, month = 0, day = 0;
    Qe::toDateFromDaysSinceEpoch(730179, year, month, day);
    EXPECT_EQ(year, 2000);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 1);

    // Every day from 1 January 1 to the year 2800: the date is valid, the
    // next day follows it, and its day number comes back.
    int previousYear = 1, previousMonth = 1, previousDay = 0;
    const int lastDay = Qe::daysSinceEpoch(2800, 12, 31);
    for (int n = 0; n <= lastDay; ++n) {
        Qe::toDateFromDaysSinceEpoch(n, year, month, day);
        ASSERT_EQ(Qe::daysSinceEpoch(year, month, day), n) << n;
        // Exactly one kind of step has to fit: a day within the month, the first of the next
        // month, or 1 January after a December. A month that ended on the wrong day would fail the
        // round trip above.
        bool nextDay = year == previousYear && month == previousMonth && day == previousDay + 1;
        bool nextMonth = year == previousYear && month == previousMonth + 1 && day == 1;
        bool nextYear = year == previousYear + 1 && month == 1 && day == 1 && previousMonth == 12;
        ASSERT_TRUE(nextDay || nextMonth || nextYear) << n;
        previousYear = year;
        previousMonth = month;
        previousDay = day;
    }
}

TEST(DateTime, PacksTheCalendarTime)
{
    Qe::DateTime t;
    // 719162 days of 86400 seconds are 62135596800 seconds, shifted above the fraction; 1 << 23
    // adds half a second.
    t.set(BigTime((s64(86400) * 719162 << 24) + (1 << 23)));
    EXPECT_EQ(t.year(), 1970);
    EXPECT_EQ(t.month(), 1);
    EXPECT_EQ(t.day(), 1);
    EXPECT_EQ(t.hour(), 0);
    EXPECT_EQ(t.minute(), 0);
    EXPECT_EQ(t.second(), 0);
    EXPECT_EQ(t.fraction(), 1u << 23);
    EXPECT_EQ(t.secondsSinceEpoch(), 62135596800);

    s64 seconds = s64(Qe::daysSinceEpoch(2024, 2, 29)) * 86400 + 23 * 3600 + 59 * 60 + 58;
    t.set(BigTime((seconds << 24) | 0x123456));
    // The time word holds the seconds from bit 24 up, with the 24-bit fraction below them.
    EXPECT_EQ(t.m_time, (58u << 24) | 0x123456u);
    // The date word holds the minute from bit 0, the hour from bit 6, the day from bit 11, the
    // month from bit 16 and the year from bit 20.
    EXPECT_EQ(t.m_date, 59u | (23u << 6) | (29u << 11) | (2u << 16) | (2024u << 20));
    EXPECT_EQ(t.secondsSinceEpoch(), seconds);
}

// A wall clock the tests move by hand.
Qe::WallClockReading fakeNow;

Qe::WallClockReading readFakeClock()
{
    return fakeNow;
}

// Installs the fake clock for each test and puts the previous source back afterwards. Tests should
// set the time before they read it, because fakeNow keeps its value from one test to the next.
class Clock : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Qe::setWallClockSource(&readFakeClock); }
    void TearDown() override
    {
        // The source must go back first, since the uptime origin is taken from whichever clock is
        // installed at that moment.
        Qe::setWallClockSource(m_previous);
        // Leave the uptime counting from a real instant again.
        BigTime::initializeUptimeCounter();
    }

    static void set(s64 seconds, s32 microseconds) { fakeNow = {seconds, microseconds}; }
    static void advance(s64 microseconds)
    {
        // Works in total microseconds so that the fraction carries into the seconds: 1001 s and
        // 900000 us plus 200000 us becomes 1002 s and 100000 us. The total has to stay positive,
        // because % would give a negative remainder otherwise.
        s64 total = fakeNow.seconds * 1000000 + fakeNow.microseconds + microseconds;
        fakeNow = {total / 1000000, static_cast<s32>(total % 1000000)};
    }

    Qe::WallClockSource m_previous = nullptr;
};

TEST_F(Clock, UtcTimeCountsFrom1970WithTheFractionInTheLowBits)
{
    set(946684800, 500000);  // 2000-01-01T00:00:00.5Z
    BigTime t;
    t.setToUtcTime();
    // 946684800 is 0x386D4380, and the low 24 bits, 0x800000, are the half second.
    EXPECT_EQ(t.value, 0x386D4380800000);

    set(0, 0);
    t.setToUtcTime();
    EXPECT_EQ(t.value, 0);
}

TEST_F(Clock, LocalTimeAddsTheZoneOffset)
{
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string savedZone = saved ? saved : "";
    // POSIX zone offsets are what is added to local time to reach UTC, so a zone ahead of UTC has
    // a negative one.
    setenv("TZ", "XYZ-2", 1);  // two hours east of UTC
    tzset();
    set(946684800, 0);
    BigTime local, utc;
    local.setToLocalTime();
    utc.setToUtcTime();
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library has to reread TZ after the change, or later tests would keep the two-hour
    // zone.
    tzset();
    EXPECT_EQ(local.value - utc.value, s64(2 * 3600) << 24);
}

TEST_F(Clock, UptimeCountsFromTheOrigin)
{
    set(1000, 900000);
    BigTime::initializeUptimeCounter();
    BigTime t;
    t.setToUptime();
    EXPECT_EQ(t.value, 0);

    advance(1000000);
    t.setToUptime();
    // The tolerance of 16 units is just under a microsecond, which leaves room for rounding when
    // microseconds become a binary fraction.
    EXPECT_NEAR(static_cast<double>(t.value), 0x1000000, 16);

    // The microseconds borrow from the seconds: 1.9 s -> 2.1 s is 0.2 s.
    advance(200000);
    // The clock now reads 1002.1 s and the origin is 1000.9 s. The microseconds differ by -800000,
    // so one second is borrowed and 1.2 s remain.
    t.setToUptime();
    EXPECT_NEAR(t.toSeconds(), 1.2, 1e-6);
}

TEST_F(Clock, FrameTimeIsTheClampedGapBetweenCalls)
{
    set(5000, 0);
    BigTime::initializeUptimeCounter();
    advance(10 * 1000000);
    Qe::DeltaTimeCalculator frame;
    // The uptime is already 10 s, so the gap from 0 is cut to the upper bound.
    EXPECT_FLOAT_EQ(frame.calculate(), 0.05f);  // first call: far from 0

    struct Case {
        s64 gapMicroseconds;
        float expected;
    };
    const Case cases[] = {
        {1000, 1.0f / 60.0f},   // below the minimum
        {200000, 0.05f},        // above the maximum
        {30000, 0.03f},         // inside: the gap itself
        {-500000, 1.0f / 60.0f},// the clock went back
    };
    for (const Case& c : cases) {
        advance(c.gapMicroseconds);
        EXPECT_NEAR(frame.calculate(), c.expected, 1e-6) << c.gapMicroseconds;
    }

    // The application narrows the bounds.
    frame.m_minimum = 0.01f;
    // Under the default minimum 12 ms would be raised to 1/60 s. Getting 0.012 also shows that the
    // earlier step back became the new reference; measured from the older, later reading the gap
    // would be negative.
    advance(12000);
    EXPECT_NEAR(frame.calculate(), 0.012f, 1e-6);
}

TEST(Sleep, LastsAtLeastTheDuration)
{
    // In 1/0x1000000 second units these are about 1.5 ms and 62.5 ms.
    for (s64 units : {s64(0x6000), s64(0x100000)}) {
        auto start = std::chrono::steady_clock::now();
        Qe::sleep(BigTime(units));
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(elapsed, static_cast<double>(units) / BigTime::OneSecond) << units;
    }
    Qe::sleep(BigTime(-1));  // returns at once
    Qe::sleep(BigTime(0));
}

void ignoreSignal(int) {}

TEST(Sleep, ResumesAfterASignal)
{
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = &ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no automatic restart: nanosleep returns EINTR
    sigaction(SIGALRM, &action, &previous);
    itimerval timer{};
    // An alarm every 20 ms interrupts the 150 ms sleep several times, so a sleep that gave up at
    // the first signal would last only about 20 ms.
    timer.it_value.tv_usec = 20000;
    timer.it_interval.tv_usec = 20000;
    setitimer(ITIMER_REAL, &timer, nullptr);

    auto start = std::chrono::steady_clock::now();
    Qe::sleep(BigTime::fromSeconds(0.15));
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The timer has to stop before the old handler returns, because the default action of SIGALRM
    // ends the process.
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(elapsed, 0.15 - 1e-3);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
