/*
 * Provides three random number generators with one global instance of each, seeded from the uptime
 * clock through clockSeed or, for GoodRandom, from a given number. GoodRandom xors four
 * shift-register words and Random two, advanced by the same step functions. The bounded getters
 * mask a draw and retry until it is in range. No locking is done, so sharing an instance between
 * threads needs outside synchronization.
 */
#include "qe/Random.h"

#include "qe/Time.h"

#include <bit>

namespace Qe {

FastRandom fastRandom;
GoodRandom goodRandom;
Random random;

namespace {

// Spreads the low word of the uptime over all 32 bits.
u32 clockSeed()
{
    BigTime now;
    now.setToUptime();
    u32 x = static_cast<u32>(now.value);
    x = x - std::rotr(x, 9);
    x = x ^ std::rotr(x, 17);
    x = x + std::rotr(x, 12);
    x = x ^ std::rotr(x, 28);
    x = x - std::rotr(x, 14);
    x = x ^ std::rotr(x, 25);
    return x;
}

// The smallest 2^k - 1 that is >= max.
template <class T>
T maskFor(T max)
{
    // For max = 5 this gives 7. Zero is handled apart because shifting a 32-bit or 64-bit value by
    // its full width is undefined.
    T all = static_cast<T>(~T(0));
    return max == 0 ? T(0) : static_cast<T>(all >> std::countl_zero(max));
}

// Each step drops the lowest 1, 3, 4 or 7 bits of its word, and zero maps to zero. Seeds therefore
// need a higher bit set, which is why 2, 8, 16 and 128 appear below.
u32 step1(u32 z) { return ((z & 0xFFFFFFFEu) << 18) ^ (((z << 6) ^ z) >> 13); }
u32 step2(u32 z) { return ((z & 0xFFFFFFF8u) << 2) ^ (((z << 2) ^ z) >> 27); }
u32 step3(u32 z) { return ((z & 0xFFFFFFF0u) << 7) ^ (((z << 13) ^ z) >> 21); }
u32 step4(u32 z) { return ((z & 0xFFFFFF80u) << 13) ^ (((z << 3) ^ z) >> 12); }

} // namespace

void FastRandom::randomize()
{
    m_state = clockSeed();
}

u16 FastRandom::getU16(u16 max)
{
    // max itself can be returned. Retrying avoids the bias of a modulo: for max = 5, a masked 6 or
    // 7 is drawn again.
    u16 mask = maskFor<u16>(max);
    for (;;) {
        u16 v = static_cast<u16>(next() >> 16) & mask;
        if (v <= max)
            return v;
    }
}

u32 FastRandom::getU32(u32 max)
{
    u32 mask = maskFor(max);
    for (;;) {
        u32 v = next() & mask;
        if (v <= max)
            return v;
    }
}

u64 FastRandom::getU64(u64 max)
{
    u64 mask = maskFor(max);
    for (;;) {
        // Separate statements fix the order of the two draws, keeping sequences repeatable.
        u64 low = next();
        u64 high = next();
        u64 v = ((high << 32) | low) & mask;
        if (v <= max)
            return v;
    }
}

void GoodRandom::setSeed(u32 seed)
{
    m_z1 = (seed << 16) + 2;
    m_z2 = seed | 8;
    m_z3 = 16;
    // The warm-up rounds spread the seed bits before the first output.
    for (int i = 0; i < 32; ++i) {
        m_z1 = step1(m_z1);
        m_z2 = step2(m_z2);
        m_z3 = step3(m_z3);
    }
    m_z4 = 0x08A00026;
}

void GoodRandom::randomize()
{
    u32 x = clockSeed();
    m_z1 = (x << 16) | 2;
    m_z2 = x | 8;
    m_z3 = 16;
    m_z4 = 128;
    for (int i = 0; i < 32; ++i) {
        m_z1 = step1(m_z1);
        m_z2 = step2(m_z2);
        m_z3 = step3(m_z3);
        m_z4 = step4(m_z4);
    }
}

u32 GoodRandom::getU32()
{
    m_z1 = step1(m_z1);
    m_z2 = step2(m_z2);
    m_z3 = step3(m_z3);
    m_z4 = step4(m_z4);
    return m_z1 ^ m_z2 ^ m_z3 ^ m_z4;
}

u32 GoodRandom::getU32(u32 max)
{
    u32 mask = maskFor(max);
    for (;;) {
        u32 v = getU32() & mask;
        if (v <= max)
            return v;
    }
}

u64 GoodRandom::getU64(u64 max)
{
    u64 mask = maskFor(max);
    for (;;) {
        u64 low = getU32();
        u64 high = getU32();
        u64 v = ((high << 32) | low) & mask;
        if (v <= max)
            return v;
    }
}

void Random::randomize()
{
    // The shift keeps just the low 16 bits of x in m_z1; m_z2 takes the whole word.
    u32 x = clockSeed();
    m_z1 = (x << 16) | 2;
    m_z2 = x | 8;
    for (int i = 0; i < 32; ++i) {
        m_z1 = step1(m_z1);
        m_z2 = step2(m_z2);
    }
}

u32 Random::getU32()
{
    m_z1 = step1(m_z1);
    m_z2 = step2(m_z2);
    return m_z1 ^ m_z2;
}

} // namespace Qe
