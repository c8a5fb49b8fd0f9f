// Damaged WAV files: fixed-seed mutations of builder-made and sox-made
// files, read and, when they load, decoded whole and in random stretches.
// The sanitizers turn any access outside a buffer into a failure; the checks
// ask that a file either fails softly or gives a sample whose counts agree
// with its bytes.
#include "WavBuilder.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

std::vector<Bytes> seeds()
{
    std::vector<Bytes> out;
    Bytes ramp;
    for (int i = 0; i < 600; ++i)
        ramp.push_back(static_cast<unsigned char>(i * 37));
    out.push_back(WavBuilder().pcmFormat(2, 16).chunk("junk", Bytes(5, 1)).data(ramp).sampler({{1, 9}}).file());
    out.push_back(WavBuilder().pcmFormat(1, 8).data(Bytes(ramp.begin(), ramp.begin() + 7)).sampler({{2, 5}, {0, 1}}, 8).file());
    out.push_back(WavBuilder().extensibleFormat(2, 16).data(ramp).file());
    Bytes blocks;
    for (int b = 0; b < 3; ++b) {
        Bytes codes(ramp.begin() + b * 50, ramp.begin() + b * 50 + 50);
        const Bytes block = adpcmBlock(64, {b, 6 - b}, {16 + b, 300}, {100, -7}, {-30000, 32767}, codes);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    out.push_back(WavBuilder().adpcmFormat(2, 64, 52).chunk("fact", Bytes(4, 0)).data(blocks).sampler({{3, 100}}).file());
    out.push_back(WavBuilder().adpcmFormat(1, 64, 116).data(blocks).file());
    for (const char* name : {"sounds/adpcm-stereo.wav", "sounds/adpcm-mono.wav", "sounds/pcm8-mono.wav"})
        out.push_back(readFixture(name));
    return out;
}

void mutate(std::mt19937& rng, Bytes& file)
{
    switch (rng() % 5) {
    case 0:  // flip a few bytes
        flipBytes(rng, file);
        break;
    case 1:  // cut short
        cutShort(rng, file);
        break;
    case 2: {  // a header word set to something large or small
        const size_t at = 4 + (rng() % 24) * 2;
        const u32 values[] = {0, 1, 2, 7, 13, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 65535, static_cast<u32>(rng())};
        const u32 v = values[rng() % 10];
        const int bytes = rng() % 2 ? 4 : 2;
        for (int i = 0; i < bytes && at + static_cast<size_t>(i) < file.size(); ++i)
            file[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
        break;
    }
    case 3:  // a byte of a block header
        if (file.size() > 90)
            file[78 + rng() % 12] = static_cast<unsigned char>(rng());
        break;
    default:  // bytes appended
        appendBytes(rng, file);
        break;
    }
}

TEST(WavFuzz, DamagedFilesFailSoftlyOrDecodeWithinTheirBytes)
{
    const std::vector<Bytes> corpus = seeds();
    std::mt19937 rng(0x5eed16);
    int loaded = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes file = corpus[rng() % corpus.size()];
        for (int m = 0, n = 1 + static_cast<int>(rng() % 3); m < n; ++m)
            mutate(rng, file);
        Qe::MemoryInputStream stream(file.data(), static_cast<int>(file.size()));
        Qe::SimpleWav wav;
        if (!wav.load(stream, nullptr, 0)) {
            ASSERT_EQ(wav.data, nullptr);
            continue;
        }
        ++loaded;
        const int channels = wav.stereo ? 2 : 1;
        ASSERT_LE(wav.dataSize, static_cast<int>(file.size()));
        ASSERT_TRUE(wav.loopStart == -1 || (wav.loopStart >= 0 && wav.loopStart <= wav.loopEnd &&
                                            wav.loopEnd <= wav.sampleCount));
        if (wav.bitsPerSample != 4) {
            ASSERT_LE(static_cast<long long>(wav.sampleCount) * channels * (wav.bitsPerSample / 8), wav.dataSize);
            continue;
        }
        ASSERT_LE(static_cast<long long>(wav.sampleCount),
                  static_cast<long long>(wav.samplesPerBlock) * (wav.dataSize / wav.blockAlign));
        Qe::MsAdpcmDecoder decoder;
        decoder.initialize(wav);
        std::vector<short> out(static_cast<size_t>(wav.sampleCount + 8) * channels);
        ASSERT_EQ(decoder.decode(out.data(), 0, wav.sampleCount), wav.sampleCount);
        for (int i = 0; i < 4; ++i) {
            const int start = static_cast<int>(rng() % static_cast<u32>(wav.sampleCount + 8)) - 4;
            const int count = static_cast<int>(rng() % 8);
            // Room for every frame asked for; only those inside are written.
            std::vector<short> piece(static_cast<size_t>(count + 1) * channels);
            decoder.decode(piece.data(), start, count);
        }
    }
    EXPECT_GT(loaded, 200) << "the mutations should leave many files readable";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
