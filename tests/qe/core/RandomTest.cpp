/*
 * Pins the exact number sequences of the generators and the rules for bounded draws: the bound
 * itself is included, a value above it is drawn again, and 64-bit values take the low word first.
 * Coverage tests draw thousands of values from fixed starting states, so their outcome is the same
 * in each run. The last test replaces the clock source, so that two generators seeded one after
 * the other read the same time.
 */
#include "qe/Random.h"
#include "qe/Time.h"

#include <gtest/gtest.h>

#include <set>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::FastRandom;
using Qe::GoodRandom;

TEST(FastRandom, StepsTheLinearCongruentialSequence)
{
    // The default state is 0, so the first output is the increment alone; next() returns the new
    // state itself.
    FastRandom r;
    const u32 expected[] = {1013904223u, 1196435762u, 3519870697u, 2868466484u, 1649599747u, 2670642822u};
    for (u32 value : expected)
        EXPECT_EQ(r.next(), value);
}

TEST(FastRandom, BoundedDrawsUseTheHighHalfAndRetryAboveTheBound)
{
    FastRandom r;
    // getU16(0): one step, result 0.
    EXPECT_EQ(r.getU16(0), 0);
    EXPECT_EQ(r.m_state, 1013904223u);

    // getU16(5) masks with 7 and redraws 6 and 7; from state 0 the draws
    // (bits 16-31 of each state, masked) give this sequence.
    FastRandom s;
    // The high halves of the first six states, masked with 7, are 6, 0, 4, 1, 2 and 6: both sixes
    // are thrown away, so the first result already takes two steps.
    const u16 expected[] = {0, 4, 1, 2, 1, 5, 0, 1, 3, 2};
    for (u16 value : expected)
        EXPECT_EQ(s.getU16(5), value);
}

TEST(FastRandom, BoundedDrawsCoverTheWholeRangeAndNoMore)
{
    // 7 fills a three-bit mask and 8 is the first bound beyond it. The set sizes below are max + 1
    // because the bound is included.
    for (u32 max : {1u, 5u, 7u, 8u, 100u}) {
        FastRandom a(12345), b(12345), c(12345);
        std::set<u32> seen16, seen32;
        for (int i = 0; i < 4000; ++i) {
            u32 v16 = a.getU16(static_cast<u16>(max));
            u32 v32 = b.getU32(max);
            u64 v64 = c.getU64(max);
            ASSERT_LE(v16, max);
            ASSERT_LE(v32, max);
            ASSERT_LE(v64, max);
            seen16.insert(v16);
            seen32.insert(v32);
        }
        EXPECT_EQ(seen16.size(), max + 1) << "max " << max;
        EXPECT_EQ(seen32.size(), max + 1) << "max " << max;
    }
}

TEST(FastRandom, WideBoundsReachTheTopBits)
{
    FastRandom r(7);
    bool high16 = false, high64 = false;
    for (int i = 0; i < 200; ++i) {
        high16 |= r.getU16(0xFFFF) >= 0x8000;
        high64 |= (r.getU64(~0ull) >> 63) != 0;
    }
    EXPECT_TRUE(high16);
    EXPECT_TRUE(high64);
}

TEST(FastRandom, Get64TakesTwoStepsLowWordFirst)
{
    FastRandom r;
    u64 v = r.getU64(~0ull);
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(v, (u64(1196435762u) << 32) | 1013904223u);
    EXPECT_EQ(r.m_state, 1196435762u);
}

TEST(GoodRandom, DefaultStateGivesAFixedSequence)
{
    GoodRandom r;
    const u32 expected[] = {0x00180820u, 0x000419C8u, 0x42200624u, 0x00828214u, 0x31412E59u};
    for (u32 value : expected)
        EXPECT_EQ(r.getU32(), value);
}

TEST(GoodRandom, SeedingSetsTheWarmedUpComponents)
{
    GoodRandom r;
    r.setSeed(12345);
    EXPECT_EQ(r.m_z3, 0x01140018u);
    EXPECT_EQ(r.m_z4, 0x08A00026u);
    EXPECT_EQ(r.getU32(), 0x22EB992Cu);
    EXPECT_EQ(r.getU32(), 0x4B1A0174u);
    EXPECT_EQ(r.getU32(), 0xAC5A7B5Bu);

    // randomize() gives a GoodRandom the same two components as setSeed(12345), although nothing
    // here fixes the clock.
    GoodRandom c;
    c.randomize();
    EXPECT_EQ(c.m_z3, 0x01140018u);
    EXPECT_EQ(c.m_z4, 0x08A00026u);
}

TEST(GoodRandom, BoundedDrawsStayInRangeAndLowWordComesFirst)
{
    GoodRandom r;
    std::set<u32> seen;
    for (int i = 0; i < 2000; ++i) {
        u32 v = r.getU32(9);
        ASSERT_LE(v, 9u);
        seen.insert(v);
        // The bound needs 40 bits, so both words take part.
        ASSERT_LE(r.getU64(1000000000000ull), 1000000000000ull);
    }
    EXPECT_EQ(seen.size(), 10u);

    GoodRandom a, b;
    u64 low = b.getU32();
    u64 high = b.getU32();
    EXPECT_EQ(a.getU64(~0ull), (high << 32) | low);
    EXPECT_EQ(a.getU32(0), 0u);
}

Qe::WallClockReading fixedClock()
{
    return {1000, 250000};
}

TEST(Randomize, SeedsFromTheUptimeClock)
{
    Qe::WallClockSource previous = Qe::setWallClockSource(&fixedClock);
    // Same clock reading, same seed; every generator ends up in a state
    // other than its default.
    FastRandom f1, f2;
    f1.randomize();
    f2.randomize();
    GoodRandom g1, g2;
    g1.randomize();
    g2.randomize();
    Qe::Random r1, r2;
    r1.randomize();
    r2.randomize();
    // Restored before the checks; the fixed clock is needed only while randomize() runs.
    Qe::setWallClockSource(previous);

    EXPECT_EQ(f1.m_state, f2.m_state);
    EXPECT_EQ(g1.getU32(), g2.getU32());
    EXPECT_EQ(r1.getU32(), r2.getU32());
    EXPECT_NE(g1.getU32(), GoodRandom().getU32());
    EXPECT_NE(r1.m_z1, 2u);
    EXPECT_NE(r1.m_z2, 8u);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
