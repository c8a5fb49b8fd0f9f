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

// The wave with a sampler chunk holding one forward loop over frames
// `first` to `last` appended (the RIFF size grown to match).
inline std::string withSamplerLoop(std::string wave, std::uint32_t first, std::uint32_t last)
{
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wave += static_cast<char>(v >> (8 * i)); };
    wave += "smpl";
    put32(36 + 24);
    // manufacturer, product, period, unity note, pitch, SMPTE format and
    // offset, loop count, sampler data; then the loop: id, type, start,
    // end, fraction, play count.
    for (std::uint32_t v : {0u, 0u, 45351u, 60u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, first, last, 0u, 0u})
        put32(v);
    const std::uint32_t riff = static_cast<std::uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i) wave[4 + i] = static_cast<char>(riff >> (8 * i));
    return wave;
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
