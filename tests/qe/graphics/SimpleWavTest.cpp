// WAV files: chunk layouts, the checks on every length and field, loops,
// loading into a caller's buffer, and Microsoft ADPCM decoding from any
// frame, against files made and decoded by sox.
#include "WavBuilder.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

// Byte i is (7 * i + 1) mod 256: 1, 8, 15 and so on. As 7 is odd, no value repeats within 256
// bytes, so data read from a wrong offset or with a byte lost differs from the expected run.
Bytes counting(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(i * 7 + 1));
    return b;
}

// The stream lives for this one call, so nothing in `wav` may depend on it afterwards. With the
// default null buffer the wav has to find its own memory, which ChunkLayouts checks through
// `ownsData`.
bool load(Qe::SimpleWav& wav, const Bytes& file, void* buffer = nullptr, int bufferSize = 0)
{
    Qe::MemoryInputStream stream(file.data(), static_cast<int>(file.size()));
    return wav.load(stream, buffer, bufferSize);
}

// `dataSize` is in bytes; `sampleCount` and the loop points are in frames, a frame being one
// sample per channel. A pair of -1 means that the file has no usable loop.
struct LayoutCase {
    const char* name;
    Bytes file;
    int dataSize;
    int sampleCount;
    int loopStart;
    int loopEnd;
    // ADPCM blocks begin with a predictor index per channel, so their data must be zeros here:
    // counting() would start a stereo block with 1 and 8, and an index above 6 is refused.
    bool zeroData = false;
};

TEST(SimpleWav, ChunkLayouts)
{
    // PCM frames are the bytes divided by channels times sample size: 400 / 4 = 100. The stereo
    // ADPCM file has 10340 bytes, which is ten blocks of 1024 and 100 bytes left over, so 10 *
    // 1012 = 10120 frames, though `dataSize` keeps the remainder. The mono block has a 7-byte
    // header giving two frames, and two frames per further byte: 2 + 57 * 2 = 116. With 10 frames
    // a loop end of 10 is kept and 11 is not.
    const std::vector<LayoutCase> cases = {
        {"odd chunk before data is skipped with its pad",
         WavBuilder().pcmFormat(2, 16).chunk("junk", counting(5)).data(counting(400)).file(), 400, 100, -1, -1},
        {"odd data then sampler: the pad is skipped and the loop found",
         WavBuilder().pcmFormat(1, 8).data(counting(7)).sampler({{2, 5}}).file(), 7, 7, 2, 5},
        {"two loops: the first counts",
         WavBuilder().pcmFormat(2, 8).data(counting(40)).sampler({{3, 9}, {1, 2}}).file(), 40, 20, 3, 9},
        {"sampler data is skipped, not read as a chunk",
         WavBuilder().pcmFormat(1, 16).sampler({{0, 4}}, 8).data(counting(20)).file(), 20, 10, 0, 4},
        {"sampler before data: the loop is kept",
         WavBuilder().pcmFormat(1, 16).sampler({{1, 10}}).chunk("LIST", counting(3)).data(counting(20)).file(), 20,
         10, 1, 10},
        {"a loop past the last frame is dropped",
         WavBuilder().pcmFormat(1, 16).data(counting(20)).sampler({{1, 11}}).file(), 20, 10, -1, -1},
        {"a loop ending before it starts is dropped",
         WavBuilder().pcmFormat(1, 16).data(counting(20)).sampler({{5, 4}}).file(), 20, 10, -1, -1},
        {"a loop start above the signed range is dropped",
         WavBuilder().pcmFormat(1, 16).data(counting(20)).sampler({{0x80000000u, 2}}).file(), 20, 10, -1, -1},
        {"extensible format reads as PCM",
         WavBuilder().extensibleFormat(1, 16).data(counting(30)).file(), 30, 15, -1, -1},
        {"an odd last chunk without its pad",
         WavBuilder().pcmFormat(1, 8).data(counting(9), false).file(), 9, 9, -1, -1},
        {"stereo ADPCM counts whole blocks",
         WavBuilder().adpcmFormat(2, 1024, 1012).chunk("fact", counting(4)).data(Bytes(10240 + 100, 0)).file(),
         10340, 10120, -1, -1, true},
        {"mono ADPCM, one short block", WavBuilder().adpcmFormat(1, 64, 116).data(Bytes(64, 0)).file(), 64, 116, -1,
         -1, true},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Qe::SimpleWav wav;
        // A failed assertion leaves the whole test, so the cases after a file that does not load
        // are not run.
        ASSERT_TRUE(load(wav, c.file));
        EXPECT_EQ(wav.dataSize, c.dataSize);
        EXPECT_EQ(wav.sampleCount, c.sampleCount);
        EXPECT_EQ(wav.loopStart, c.loopStart);
        EXPECT_EQ(wav.loopEnd, c.loopEnd);
        EXPECT_TRUE(wav.ownsData);
        // The sample bytes are the data chunk's, wherever it was.
        const Bytes expected = c.zeroData ? Bytes(c.dataSize, 0) : counting(c.dataSize);
        // Checked before the pointer is used as the start of a range.
        ASSERT_NE(wav.data, nullptr);
        EXPECT_EQ(Bytes(wav.data, wav.data + wav.dataSize), expected);
    }
}

TEST(SimpleWav, FormatFields)
{
    // One object takes both files, so the second load must replace what the first left: `stereo`
    // goes back to false and `samplesPerBlock` from 0 to 500.
    Qe::SimpleWav wav;
    ASSERT_TRUE(load(wav, WavBuilder().pcmFormat(2, 16, 44100).data(counting(8)).file()));
    EXPECT_TRUE(wav.stereo);
    EXPECT_EQ(wav.sampleRate, 44100u);
    EXPECT_EQ(wav.bitsPerSample, 16);
    // A frame is 2 channels of 2 bytes, which makes the block align 4 and the byte rate 44100 * 4.
    EXPECT_EQ(wav.byteRate, 44100u * 4);
    EXPECT_EQ(wav.blockAlign, 4);
    EXPECT_EQ(wav.samplesPerBlock, 0);

    // 500 is the most a mono block of 256 bytes can hold: 2 + (256 - 7) * 2.
    ASSERT_TRUE(load(wav, WavBuilder().adpcmFormat(1, 256, 500).data(Bytes(256, 0)).file()));
    EXPECT_FALSE(wav.stereo);
    EXPECT_EQ(wav.bitsPerSample, 4);
    EXPECT_EQ(wav.samplesPerBlock, 500);
    // The table is seven pairs, indexed 0 to 6. The negative entries fail if the 16-bit words are
    // read as unsigned.
    EXPECT_EQ(wav.coefficients[1][0], 512);
    EXPECT_EQ(wav.coefficients[1][1], -256);
    EXPECT_EQ(wav.coefficients[6][1], -232);
}

// Overwrites `bytes` bytes at offset `at` with `value`, low byte first as WAV stores its fields.
// The file is taken by value, so one good file serves many cases. The range must lie inside the
// file, as there is no check.
Bytes withWord(Bytes file, size_t at, u32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    return file;
}

TEST(SimpleWav, MalformedFilesFailWithoutOwningAnything)
{
    // In `pcm` the format chunk's size is at 16 and its body at 20: tag at 20, channels at 22,
    // block align at 32, bits at 34. The data size is at 40 and the 16 data bytes start at 44, so
    // a size of 17 is one more than the file has.
    const Bytes pcm = WavBuilder().pcmFormat(2, 16).data(counting(16)).file();
    // A stereo block of 64 bytes has 14 header bytes and then one frame per byte, so 2 + 50 = 52
    // frames is the limit and 53 is refused. The 128 bytes make two blocks, which lets a case
    // damage the predictor of the second block at 78 + 64.
    const Bytes adpcm = WavBuilder().adpcmFormat(2, 64, 52).data(Bytes(128, 0)).file();
    // In `adpcm`: fmt body at 20, data body at 20 + 50 + 8.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"RIFF header cut short", Bytes(pcm.begin(), pcm.begin() + 10)},
        {"not RIFF", withWord(pcm, 0, 0x46464952 + 1, 4)},
        {"not WAVE", withWord(pcm, 8, 0x45564157 + 1, 4)},
        {"format tag 3", withWord(pcm, 20, 3, 2)},
        {"no channels", withWord(pcm, 22, 0, 2)},
        {"three channels", withWord(pcm, 22, 3, 2)},
        {"block align 0", withWord(pcm, 32, 0, 2)},
        {"12 bits per sample", withWord(pcm, 34, 12, 2)},
        {"PCM format chunk of 18 bytes", withWord(WavBuilder().pcmFormat(1, 16).chunk("pad ", {}).data(counting(4)).file(), 16, 18, 4)},
        {"ADPCM extra size 30", WavBuilder().adpcmFormat(1, 64, 100, 22050, 30).data(Bytes(64, 0)).file()},
        {"ADPCM with 6 coefficients", WavBuilder().adpcmFormat(1, 64, 100, 22050, 32, 6).data(Bytes(64, 0)).file()},
        {"ADPCM with 8 bits", withWord(adpcm, 34, 8, 2)},
        {"ADPCM block smaller than its headers", WavBuilder().adpcmFormat(2, 13, 1).data(Bytes(26, 0)).file()},
        {"ADPCM 0 samples per block", withWord(adpcm, 38, 0, 2)},
        {"ADPCM samples per block beyond the block", WavBuilder().adpcmFormat(2, 64, 53).data(Bytes(64, 0)).file()},
        {"ADPCM predictor 7", withWord(adpcm, 78 + 64, 7, 1)},
        {"ADPCM predictor 255 in the second channel", withWord(adpcm, 78 + 1, 255, 1)},
        {"data before format", WavBuilder().data(counting(4)).pcmFormat(1, 16).file()},
        {"two format chunks", WavBuilder().pcmFormat(1, 16).pcmFormat(1, 16).data(counting(4)).file()},
        {"two data chunks", WavBuilder().pcmFormat(1, 16).data(counting(4)).data(counting(4)).file()},
        {"no data chunk", WavBuilder().pcmFormat(1, 16).sampler({{1, 2}}).file()},
        {"nothing but the header", WavBuilder().file()},
        {"a chunk larger than the RIFF data", withWord(pcm, 40, 17, 4)},
        {"a chunk of 4 GB", withWord(pcm, 40, 0xFFFFFFFFu, 4)},
        {"RIFF size beyond the file", Bytes(pcm.begin(), pcm.end() - 4)},
        {"sampler chunk too short for its loops",
         withWord(WavBuilder().pcmFormat(1, 16).data(counting(4)).sampler({{0, 1}}).file(), 44 + 12 + 28, 2, 4)},
        {"sampler chunk shorter than its fields", WavBuilder().pcmFormat(1, 16).chunk("smpl", Bytes(20, 0)).file()},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        // A new object per case, so a null pointer after the failure cannot be left from an
        // earlier one. The check also covers files whose fault comes after a complete data chunk,
        // such as a second data chunk or a short sampler chunk.
        Qe::SimpleWav wav;
        EXPECT_FALSE(load(wav, file));
        EXPECT_EQ(wav.data, nullptr);
        EXPECT_FALSE(wav.ownsData);
    }
}

TEST(SimpleWav, LoadsIntoTheCallersBufferOnlyWhenTheDataFits)
{
    const Bytes file = WavBuilder().pcmFormat(1, 16).data(counting(20)).file();
    unsigned char buffer[32];
    Qe::SimpleWav wav;
    // 20 is an exact fit for the 20 data bytes. The size passed is the limit, not the real size of
    // the array, so the next load can be refused at 19.
    ASSERT_TRUE(load(wav, file, buffer, 20));
    EXPECT_EQ(wav.data, buffer);
    EXPECT_FALSE(wav.ownsData);
    EXPECT_EQ(Bytes(buffer, buffer + 20), counting(20));
    wav.destroy();  // the buffer stays the caller's

    // 0xEE does not occur in counting(20), so even a partial copy would be seen.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_FALSE(load(wav, file, buffer, 19));
    EXPECT_EQ(wav.data, nullptr);
    for (unsigned char b : buffer)
        EXPECT_EQ(b, 0xEE) << "nothing written into a buffer that is too small";
}

// A mono block whose codes all say 0 keeps predicting from the header.
TEST(MsAdpcmDecoder, BlockHeaderGivesTheFirstTwoFrames)
{
    // Predictor 0 (256, 0): each code-0 frame repeats the previous sample.
    Bytes block = adpcmBlock(16, {0, 0}, {16, 16}, {1000, -1000}, {2000, -2000}, Bytes(9, 0x12));
    // The block has 14 header bytes and two code bytes, hence 2 + 2 = 4 frames. The second pair of
    // samples (2000, -2000) is frame 0 and the first pair (1000, -1000) is frame 1. In 0x12 the
    // high half is the left code and the low half the right.
    Qe::SimpleWav wav;
    ASSERT_TRUE(load(wav, WavBuilder().adpcmFormat(2, 16, 4).data(block).file()));
    ASSERT_EQ(wav.sampleCount, 4);
    Qe::MsAdpcmDecoder decoder;
    decoder.initialize(wav);

    // `start` and `count` are in frames, while `expected` holds left and right in turn, so two
    // entries per frame.
    struct Case {
        int start, count;
        std::vector<short> expected;    // then a sentinel that stays
    };
    // Code 1 then 2 per frame: sample1 + code * step, step 16 adapting to
    // 16 (230 * 16 >> 8 = 14, raised to the minimum).
    const std::vector<Case> cases = {
        {0, 1, {2000, -2000}},
        {1, 1, {1000, -1000}},
        {1, 2, {1000, -1000, 1016, -968}},
        {0, 4, {2000, -2000, 1000, -1000, 1016, -968, 1032, -936}},
        {3, 1, {1032, -936}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        // One stereo frame more than asked for. The filler after the expected samples must survive
        // the call.
        std::vector<short> out(c.expected.size() + 2, 0x5A5A);
        // Frame 3 asked for alone still needs frame 2 worked out first: left goes 1000, 1016, 1032
        // and right goes -1000, -968, -936.
        EXPECT_EQ(decoder.decode(out.data(), c.start, c.count), c.count);
        EXPECT_EQ(std::vector<short>(out.begin(), out.end() - 2), c.expected);
        EXPECT_EQ(out[c.expected.size()], 0x5A5A);
    }
}

Bytes fixtureFile(const char* name)
{
    return readFixture(std::string("sounds/") + name);
}

// The sox-made files: the engine's decoding equals sox's, frame for frame.
TEST(MsAdpcmDecoder, DecodesLikeSox)
{
    for (const char* name : {"adpcm-stereo", "adpcm-mono"}) {
        SCOPED_TRACE(name);
        Qe::SimpleWav adpcm, pcm;
        ASSERT_TRUE(load(adpcm, fixtureFile((std::string(name) + ".wav").c_str())));
        ASSERT_TRUE(load(pcm, fixtureFile((std::string(name) + "-decoded.wav").c_str())));
        ASSERT_EQ(pcm.bitsPerSample, 16);
        ASSERT_EQ(adpcm.stereo, pcm.stereo);
        // The ADPCM count is in whole blocks, so it may run past the end of the sound. The
        // comparison below therefore stops at the PCM file's count.
        ASSERT_GE(adpcm.sampleCount, pcm.sampleCount);
        // More than two blocks, so the decode has to cross block headers and restart from them.
        ASSERT_GT(pcm.sampleCount, 2 * adpcm.samplesPerBlock) << "several blocks";
        const int channels = adpcm.stereo ? 2 : 1;
        Qe::MsAdpcmDecoder decoder;
        decoder.initialize(adpcm);
        std::vector<short> out(static_cast<size_t>(adpcm.sampleCount * channels));
        ASSERT_EQ(decoder.decode(out.data(), 0, adpcm.sampleCount), adpcm.sampleCount);
        // Reading the bytes as shorts relies on the 16-bit check above and on a little-endian
        // machine, as the file's samples are little-endian.
        const short* expected = reinterpret_cast<const short*>(pcm.data);
        // Counted instead of checked one by one, so a wrong decode gives one failure and not
        // thousands.
        int mismatches = 0;
        for (int i = 0; i < pcm.sampleCount * channels; ++i)
            mismatches += out[static_cast<size_t>(i)] != expected[i];
        EXPECT_EQ(mismatches, 0);
    }
}

// Any stretch decoded alone equals the same frames of a whole decode, and
// frames outside the sample are never written.
TEST(MsAdpcmDecoder, RandomAccessMatchesTheWholeDecode)
{
    for (const char* name : {"adpcm-stereo.wav", "adpcm-mono.wav"}) {
        SCOPED_TRACE(name);
        Qe::SimpleWav wav;
        ASSERT_TRUE(load(wav, fixtureFile(name)));
        // The same decoder serves the whole decode and the stretches after it, in no order of
        // position, so a result must not depend on what was decoded before.
        Qe::MsAdpcmDecoder decoder;
        decoder.initialize(wav);
        const int channels = wav.stereo ? 2 : 1;
        const int n = wav.sampleCount;
        const int b = wav.samplesPerBlock;
        std::vector<short> whole(static_cast<size_t>(n * channels));
        ASSERT_EQ(decoder.decode(whole.data(), 0, n), n);

        // `b` is the block length in frames. The stretches start or end just before, at and after
        // a block edge, lie inside one block, span several, and hang over either end of the sound.
        const std::vector<std::pair<int, int>> stretches = {
            {1, 1}, {2, 1}, {3, 2}, {b - 1, 1}, {b - 1, 3}, {b, b}, {b + 1, 2 * b}, {5, b - 5}, {b / 2, n - b / 2},
            {n - 1, 1}, {n - 3, 10}, {-4, 6}, {n, 5}, {-10, 3}, {0, 0},
        };
        for (const auto& [start, count] : stretches) {
            SCOPED_TRACE(testing::Message() << "start " << start << " count " << count);
            std::vector<short> out(static_cast<size_t>((count + 2) * channels), 0x5A5A);
            // The part of the stretch that exists. For {-4, 6} it is frames 0 and 1, so 2 are
            // written; for {-10, 3} `last` is -7, and the negative difference counts as 0.
            const int first = std::max(start, 0), last = std::min(start + count, n);
            const int written = decoder.decode(out.data(), start, count);
            EXPECT_EQ(written, std::max(last - first, 0));
            // Output positions count from `start`, not from the first frame written: with start
            // -4, frame 0 is at position 4 and the four before it keep the filler. Two frames past
            // the stretch are checked too.
            for (int f = start; f < start + count + 2; ++f)
                for (int c = 0; c < channels; ++c) {
                    const short got = out[static_cast<size_t>((f - start) * channels + c)];
                    if (f >= first && f < last)
                        ASSERT_EQ(got, whole[static_cast<size_t>(f * channels + c)]) << "frame " << f;
                    else
                        ASSERT_EQ(got, 0x5A5A) << "frame " << f << " written";
                }
        }
    }
}

TEST(SimpleWav, SoxFilesLoad)
{
    Qe::SimpleWav pcm16, pcm8;
    ASSERT_TRUE(load(pcm16, fixtureFile("pcm16-stereo.wav")));
    EXPECT_TRUE(pcm16.stereo);
    EXPECT_EQ(pcm16.sampleRate, 22050u);
    // 16-bit stereo takes 4 bytes per frame; the 8-bit mono file below takes one, so its two
    // counts are equal.
    EXPECT_EQ(pcm16.sampleCount, pcm16.dataSize / 4);
    EXPECT_EQ(pcm16.sampleCount, 1103);
    ASSERT_TRUE(load(pcm8, fixtureFile("pcm8-mono.wav")));
    EXPECT_FALSE(pcm8.stereo);
    EXPECT_EQ(pcm8.bitsPerSample, 8);
    EXPECT_EQ(pcm8.sampleCount, pcm8.dataSize);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
