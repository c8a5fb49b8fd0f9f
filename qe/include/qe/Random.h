#pragma once
// Three pseudo-random generators, none locked (each user keeps to one
// thread). All `max` forms return a uniform value in [0, max] inclusive by
// masking draws to the smallest 2^k - 1 >= max and retrying above max.
#include "qe/Types.h"

#include <bit>

namespace Qe {

// Linear congruential: x = x * 1664525 + 1013904223 (mod 2^32). Cheap, for
// visuals and game play variety.
class FastRandom {
public:
    constexpr FastRandom() = default;
    constexpr explicit FastRandom(u32 state) : m_state(state) {}

    // Seeds from the uptime clock.
    void randomize();
    u32 next() { return m_state = m_state * 1664525u + 1013904223u; }
    // One step as a float in [0, 1): the top 23 bits of the new state become
    // the mantissa of a float in [1, 2). Particles and random vectors share it.
    float nextUnit() { return std::bit_cast<float>(0x3F800000u | (next() >> 9)) - 1.0f; }

    u16 getU16(u16 max);    // bits 16-31 of each new state
    u32 getU32(u32 max);
    u64 getU64(u64 max);    // two steps per draw: low word, then high word

    u32 m_state = 0;
};

// L'Ecuyer's combined Tausworthe generator LFSR113.
class GoodRandom {
public:
    constexpr GoodRandom() = default;

    void setSeed(u32 seed);
    void randomize();
    u32 getU32();
    u32 getU32(u32 max);
    u64 getU64(u64 max);    // low word first

    u32 m_z1 = 2, m_z2 = 8, m_z3 = 16, m_z4 = 128;
};

// The first two components of LFSR113 only.
class Random {
public:
    void randomize();
    u32 getU32();

    u32 m_z1 = 2, m_z2 = 8;
};

// The engine's shared generators, randomised during engine initialisation.
extern FastRandom fastRandom;
extern GoodRandom goodRandom;
extern Random random;

} // namespace Qe
