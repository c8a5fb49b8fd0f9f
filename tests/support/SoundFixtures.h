#pragma once
// Sound fixtures: a PCM wave made in memory, and OpenAL Soft pointed at its
// null backend (a test machine has no sound card). OpenAL Soft reads its
// setting file when the first device opens, so a process picks once.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace QeTest {

// A mono 16-bit PCM RIFF wave of `frames` frames: a square wave of period
// 100 frames between -`amplitude` and `amplitude`.
inline std::string pcmWave(int frames, int rate = 22050, int amplitude = 8000)
{
    std::string out;
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
    auto put16 = [&](std::uint16_t v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>(v >> 8); };
    out += "RIFF";
    put32(static_cast<std::uint32_t>(36 + frames * 2));
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate * 2));
    put16(2);
    put16(16);
    out += "data";
    put32(static_cast<std::uint32_t>(frames * 2));
    for (int i = 0; i < frames; ++i)
        put16(static_cast<std::uint16_t>((i / 50) % 2 ? amplitude : -amplitude));
    return out;
}

// Writes `folder`/alsoft.conf choosing the null backend and points
// ALSOFT_CONF at it.
inline void useNullSoundBackend(const std::filesystem::path& folder)
{
    const std::filesystem::path conf = folder / "alsoft.conf";
    std::ofstream(conf) << "drivers = null\n";
    ::setenv("ALSOFT_CONF", conf.c_str(), 1);
}

} // namespace QeTest
