#pragma once
// The 64-bit Mersenne Twister (MT19937-64), used through
// Singleton<Random64>::Get().
#include "Process/PlatformLib/Shutdown.h"
#include "qe/Types.h"

namespace PlatformLib {

class Random64 : public Shutdownable {
public:
    static constexpr int kStateSize = 312;

    // Seeded from the engine's uptime clock.
    Random64();
    explicit Random64(u64 seed);

    void Seed(u64 seed);
    u64 GetNext();
    // a + (b - a) x a value in [0, 1) made from 23 random mantissa bits.
    f32 GetFloat32(f32 a, f32 b);

    // Deletes the singleton instance.
    void Shutdown_AtExit() override;

private:
    void Regenerate();

    u64 m_State[kStateSize];
    s32 m_Index = kStateSize;
};

} // namespace PlatformLib
