#pragma once
// The wave the sound benchmarks play: 16-bit mono PCM at 22050 Hz, a square
// wave of period 100 frames.
#include "qe/Types.h"

#include <string>

namespace BenchWave {

// The RIFF file of `frames` frames.
inline std::string squareWave(int frames) {
    std::string out = "RIFF";
    auto put32 = [&](u32 v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
    auto put16 = [&](u16 v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>(v >> 8); };
    put32(36 + frames * 2);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    put32(44100);
    put16(2);
    put16(16);
    out += "data";
    put32(frames * 2);
    for (int i = 0; i < frames; ++i) put16(static_cast<u16>((i / 50) % 2 ? 8000 : -8000));
    return out;
}

} // namespace BenchWave
