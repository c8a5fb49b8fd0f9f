/*
 * Produces 64-bit pseudo-random numbers in blocks. Seeding fills the state array from a single
 * number, Regenerate renews the whole array in one pass, and GetNext hands out one scrambled word
 * per call until the block is spent. Equal seeds give equal sequences.
 */
#include "Process/PlatformLib/Random64.h"

#include "Process/PlatformLib/Singleton.h"
#include "qe/Time.h"

#include <bit>

namespace PlatformLib {

namespace {
constexpr int kMiddle = 156;
constexpr u64 kMatrix = 0xB5026F5AA96619E9ull;
constexpr u64 kUpperMask = 0xFFFFFFFF80000000ull; // top 33 bits
constexpr u64 kLowerMask = 0x7FFFFFFFull;         // low 31 bits
} // namespace

Random64::Random64() {
    Qe::BigTime now;
    now.setToUptime();
    Seed(static_cast<u64>(now.value));
}

Random64::Random64(u64 seed) { Seed(seed); }

void Random64::Seed(u64 seed) {
    m_State[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
        m_State[i] = 6364136223846793005ull * (m_State[i - 1] ^ (m_State[i - 1] >> 62)) + static_cast<u64>(i);
    // Marks the block as spent, so the first GetNext regenerates before it returns anything and
    // the raw seed words never come out.
    m_Index = kStateSize;
}

void Random64::Regenerate() {
    // Works in place, so order matters: from i = 156 on, the word mixed in is one this pass has
    // already renewed (i = 156 reads word 0).
    for (int i = 0; i < kStateSize; ++i) {
        const u64 x = (m_State[i] & kUpperMask) | (m_State[(i + 1) % kStateSize] & kLowerMask);
        m_State[i] = m_State[(i + kMiddle) % kStateSize] ^ (x >> 1) ^ ((x & 1) ? kMatrix : 0);
    }
    m_Index = 0;
}

u64 Random64::GetNext() {
    if (m_Index >= kStateSize) Regenerate();
    u64 x = m_State[m_Index++];
    x ^= (x >> 29) & 0x5555555555555555ull;
    x ^= (x << 17) & 0x71D67FFFEDA60000ull;
    x ^= (x << 37) & 0xFFF7EEE000000000ull;
    x ^= x >> 43;
    return x;
}

f32 Random64::GetFloat32(f32 a, f32 b) {
    // The exponent bits of 1.0f with a random mantissa give a value in [1, 2). Mantissa 0x400000
    // makes 1.5, hence unit 0.5, and the range 10 to 20 yields 15.
    const u32 bits = 0x3F800000u | static_cast<u32>(GetNext() & 0x7FFFFF);
    const f32 unit = std::bit_cast<f32>(bits) - 1.0f;
    return a + (b - a) * unit;
}

void Random64::Shutdown_AtExit() {
    if (Singleton<Random64>::Exists() && Singleton<Random64>::Get() == this) Singleton<Random64>::Delete();
}

} // namespace PlatformLib
