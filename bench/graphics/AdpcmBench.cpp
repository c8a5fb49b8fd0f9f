// Microsoft ADPCM decoding of a 60 s stereo 44.1 kHz tone, encoded in memory
// by libsndfile at the start of the run, by the engine's decoder and by
// libsndfile on the same bytes. Rates are MB of 16-bit PCM produced per
// second; the Ratio benchmark times both in each iteration and reports
// engine speed / libsndfile speed. Before timing, the two decodes are
// compared sample for sample.
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Samples per second of each channel. Frames below is 60 * 44100 = 2,646,000, and a frame holds
// one sample for each of the two channels.
constexpr int Rate = 44100;
constexpr int Frames = 60 * Rate;

// A growable file in memory for libsndfile's virtual I/O.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    // Shared by reads, writes and seeks, as with a single file cursor. It is not tied to the size
    // of bytes: a seek may put it past the end.
    sf_count_t position = 0;
};

sf_count_t fileLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t fileSeek(sf_count_t offset, int whence, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    // SEEK_SET, like any other value, falls through to base 0 and so counts from the start of the
    // file.
    const sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? fileLength(user) : 0;
    f->position = base + offset;
    return f->position;
}
sf_count_t fileRead(void* out, sf_count_t n, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t left = fileLength(user) - f->position;
    // Cuts the request to what is left, so a read at the end is short, and one from past the end
    // returns 0 instead of a negative count.
    n = n < left ? n : (left > 0 ? left : 0);
    std::memcpy(out, f->bytes.data() + f->position, static_cast<size_t>(n));
    f->position += n;
    return n;
}
sf_count_t fileWrite(const void* in, sf_count_t n, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    // Grows only when the write passes the end. A write after a seek back, as when libsndfile
    // updates the WAV header, overwrites in place and keeps the data behind it.
    if (static_cast<size_t>(f->position + n) > f->bytes.size())
        f->bytes.resize(static_cast<size_t>(f->position + n));
    std::memcpy(f->bytes.data() + f->position, in, static_cast<size_t>(n));
    f->position += n;
    return n;
}
sf_count_t fileTell(void* user) { return static_cast<MemoryFile*>(user)->position; }
// Positional initialisers: they must keep the member order of SF_VIRTUAL_IO, which is length,
// seek, read, write, tell.
SF_VIRTUAL_IO virtualIo{fileLength, fileSeek, fileRead, fileWrite, fileTell};

const std::vector<unsigned char>& encodedTone()
{
    // Encoded once, on the first call; later calls return the same bytes. A failed open is kept
    // too, as an empty vector.
    static const std::vector<unsigned char> bytes = [] {
        std::vector<short> pcm(static_cast<size_t>(Frames) * 2);
        for (int i = 0; i < Frames; ++i) {
            const double t = static_cast<double>(i) / Rate;
            // The channels differ in pitch, level and phase, so swapped channels would not compare
            // equal. The peaks of 12000 and 9000 stay inside the range of short.
            pcm[static_cast<size_t>(2 * i)] = static_cast<short>(12000 * std::sin(2 * M_PI * 440 * t));
            pcm[static_cast<size_t>(2 * i + 1)] = static_cast<short>(9000 * std::sin(2 * M_PI * 660 * t + 0.3));
        }
        MemoryFile file;
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM;
        SNDFILE* out = sf_open_virtual(&virtualIo, SFM_WRITE, &info, &file);
        if (!out)
            return std::vector<unsigned char>();
        sf_writef_short(out, pcm.data(), Frames);
        // Closing writes out what libsndfile still holds, so file.bytes is complete only after
        // this line.
        sf_close(out);
        return file.bytes;
    }();
    return bytes;
}

// Frames decoded by libsndfile into `out`.
sf_count_t decodeWithLibsndfile(std::vector<short>& out)
{
    MemoryFile file;
    // Each call works on its own copy with the cursor at 0, so nothing carries over from an
    // earlier decode. The copy is part of the time measured for this function.
    file.bytes = encodedTone();
    // libsndfile wants the format field zero when it opens a file for reading, and then fills the
    // structure in.
    SF_INFO info{};
    SNDFILE* in = sf_open_virtual(&virtualIo, SFM_READ, &info, &file);
    if (!in)
        return 0;
    // Two shorts a frame, as encodedTone writes stereo. A caller that passes the same vector again
    // does not pay for a new allocation.
    out.resize(static_cast<size_t>(info.frames) * 2);
    const sf_count_t n = sf_readf_short(in, out.data(), info.frames);
    sf_close(in);
    return n;
}

// Frames decoded by the engine into `out`.
int decodeWithEngine(std::vector<short>& out)
{
    const auto& bytes = encodedTone();
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    Qe::SimpleWav wav;
    if (!wav.load(stream, nullptr, 0))
        return 0;
    Qe::MsAdpcmDecoder decoder;
    decoder.initialize(wav);
    out.resize(static_cast<size_t>(wav.sampleCount) * 2);
    return decoder.decode(out.data(), 0, wav.sampleCount);
}

bool sameOutput(std::string& why)
{
    std::vector<short> ours, theirs;
    const int n = decodeWithEngine(ours);
    const sf_count_t m = decodeWithLibsndfile(theirs);
    // Tests for too few, not for inequality: ADPCM is stored in whole blocks, so a decoder may
    // also return padding after the tone. Those extra frames are not compared.
    if (n < Frames || m < Frames) {
        why = "a decoder produced too few frames";
        return false;
    }
    if (std::memcmp(ours.data(), theirs.data(), static_cast<size_t>(Frames) * 2 * sizeof(short)) != 0) {
        why = "the decoders disagree";
        return false;
    }
    return true;
}

// 2,646,000 frames * 2 channels * 2 bytes = 10,584,000 bytes of PCM for one decode.
constexpr long long PcmBytes = static_cast<long long>(Frames) * 2 * sizeof(short);

void BM_MsAdpcmDecode_Qe(benchmark::State& state)
{
    std::string why;
    // Runs before the loop, so the comparison is not timed, and the tone is already encoded when
    // the first iteration starts.
    if (!sameOutput(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<short> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeWithEngine(out));
    state.SetBytesProcessed(state.iterations() * PcmBytes);
}
BENCHMARK(BM_MsAdpcmDecode_Qe)->Unit(benchmark::kMillisecond);

void BM_MsAdpcmDecode_Libsndfile(benchmark::State& state)
{
    std::vector<short> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeWithLibsndfile(out));
    state.SetBytesProcessed(state.iterations() * PcmBytes);
}
BENCHMARK(BM_MsAdpcmDecode_Libsndfile)->Unit(benchmark::kMillisecond);

// Both in every iteration, so the ratio comes from the same conditions.
void BM_MsAdpcmDecode_Ratio(benchmark::State& state)
{
    std::vector<short> ours, theirs;
    double engineSeconds = 0, libsndfileSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(decodeWithEngine(ours));
        // Ends the engine's span and starts libsndfile's, so no time falls between the two.
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(decodeWithLibsndfile(theirs));
        auto t2 = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        libsndfileSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double megabytes = static_cast<double>(state.iterations()) * PcmBytes / 1e6;
    state.counters["qe_MBps"] = engineSeconds > 0 ? megabytes / engineSeconds : 0.0;
    state.counters["libsndfile_MBps"] = libsndfileSeconds > 0 ? megabytes / libsndfileSeconds : 0.0;
    // The megabytes cancel out, which leaves the inverse ratio of the times: 10 s for the engine
    // against 15 s for libsndfile gives 1.5.
    state.counters["speed_ratio"] = engineSeconds > 0 ? libsndfileSeconds / engineSeconds : 0.0;
}
BENCHMARK(BM_MsAdpcmDecode_Ratio)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
