// The engine's clocks on Linux: the wall clock (replaceable for tests), the
// uptime counted from an origin taken at start-up, calendar time, and sleep.
#include "qe/System.h"
#include "qe/Time.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace Qe {
namespace {

WallClockReading systemWallClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return WallClockReading{static_cast<s64>(now.tv_sec), static_cast<s32>(now.tv_nsec / 1000)};
}

std::atomic<WallClockSource> wallClockSource{&systemWallClock};

// Written once at start-up, read from any thread.
std::atomic<s64> originSeconds{0};
std::atomic<s32> originMicroseconds{0};

void setToCalendarTime(BigTime& time, bool local)
{
    WallClockReading now = readWallClock();
    time_t seconds = static_cast<time_t>(now.seconds);
    tm parts{};
    if (local)
        localtime_r(&seconds, &parts);
    else
        gmtime_r(&seconds, &parts);
    s64 days = daysSinceEpoch(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday) - s64(719162);
    s64 wholeSeconds = days * 86400 + parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
    // 1125899907 / 2^26 is 2^24 / 10^6: microseconds to 2^-24 s.
    time.value = (wholeSeconds << 24) + ((s64(now.microseconds) * 1125899907) >> 26);
}

} // namespace

WallClockSource setWallClockSource(WallClockSource source)
{
    return wallClockSource.exchange(source ? source : &systemWallClock);
}

WallClockReading readWallClock()
{
    return wallClockSource.load()();
}

void BigTime::initializeUptimeCounter()
{
    WallClockReading now = readWallClock();
    originSeconds.store(now.seconds, std::memory_order_relaxed);
    originMicroseconds.store(now.microseconds, std::memory_order_relaxed);
}

void BigTime::setToUptime()
{
    WallClockReading now = readWallClock();
    s64 seconds = now.seconds - originSeconds.load(std::memory_order_relaxed);
    s64 microseconds = s64(now.microseconds) - originMicroseconds.load(std::memory_order_relaxed);
    // 17592186 / 2^20 is 2^24 / 10^6.
    value = (seconds << 24) + ((microseconds * 17592186) >> 20);
}

void BigTime::setToLocalTime()
{
    setToCalendarTime(*this, true);
}

void BigTime::setToUtcTime()
{
    setToCalendarTime(*this, false);
}

void sleep(BigTime duration)
{
    if (duration.value <= 0)
        return;
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(duration.value >> 24);
    remaining.tv_nsec = static_cast<long>(((duration.value & 0xFFFFFF) * 1000000000) >> 24);
    // A signal cuts the sleep short; go on with what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace Qe
