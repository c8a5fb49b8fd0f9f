// DXT1 and DXT5 coding of a 1024 x 1024 image, block by block on one thread:
// the engine's codec beside libsquish (cluster fit, its default, and range
// fit) and stb_dxt (encoder only, high quality). Each encoder also reports
// the RMSE of its blocks decoded again (counter "rmse", per channel 0-255);
// the _BesideStb pair times ours and stb_dxt in one run.
#include "qe/Dxt.h"

#include "support/InTurns.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <vector>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// A multiple of 4, so the image divides into whole blocks: 1024 / 4 = 256 a side and 256 * 256 =
// 65,536 in all.
constexpr int Side = 1024;
constexpr int BlocksPerSide = Side / 4;
constexpr int Blocks = BlocksPerSide * BlocksPerSide;

// RGBA: smooth gradients, soft noise, hard edges and an alpha ramp with
// holes, so every encoding mode is used.
const std::vector<unsigned char>& image()
{
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(static_cast<size_t>(Side) * Side * 4);
        // A fixed seed, so each run codes the same pixels and the RMSE values can be compared
        // between runs.
        u32 x = 0x2468ACE1u;
        for (int y = 0; y < Side; ++y)
            for (int i = 0; i < Side; ++i) {
                x = x * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, shifted to -8 to 7. The high bits are used
                // because the low bits of such a generator repeat after a short period.
                const int noise = static_cast<int>(x >> 28) - 8;
                unsigned char* t = &p[(static_cast<size_t>(y) * Side + i) * 4];
                // Cells of 37 x 53 pixels, every third one along a row or column marked. Neither
                // size is a multiple of 4, so many cell borders run through the inside of a block.
                const bool edge = ((i / 37) + (y / 53)) % 3 == 0;
                const int r = (i * 255) / Side + noise;
                const int g = edge ? 40 : (y * 255) / Side + noise;
                // Stays between 7 and 247, so blue needs no clamp. Red and green do: red can reach
                // 254 + 7 = 261 or fall to -8.
                const int b = static_cast<int>(127 + 120 * std::sin(i * 0.02 + y * 0.013));
                t[0] = static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
                t[1] = static_cast<unsigned char>(g < 0 ? 0 : (g > 255 ? 255 : g));
                t[2] = static_cast<unsigned char>(b);
                // Eight of every 64 diagonals are fully transparent. Elsewhere the ramp climbs by
                // 3 a pixel and wraps at 256, which puts some sharp alpha steps inside blocks.
                t[3] = static_cast<unsigned char>((i + y) % 64 < 8 ? 0 : (i * 3 + y) % 256);
            }
        return p;
    }();
    return pixels;
}

// The 16 texels of block b as RGBA, RGB and alpha.
void gather(int b, unsigned char* rgba, unsigned char* rgb, unsigned char* alpha)
{
    const auto& p = image();
    const int bx = b % BlocksPerSide, by = b / BlocksPerSide;
    for (int k = 0; k < 16; ++k) {
        // k / 4 is the row and k % 4 the column inside the block. Block 257 has bx = 1 and by = 1,
        // so its texel 6 is at row 5, column 6, which is byte (5 * 1024 + 6) * 4 = 20504.
        const unsigned char* t = &p[(static_cast<size_t>(by * 4 + k / 4) * Side + bx * 4 + k % 4) * 4];
        std::memcpy(rgba + 4 * k, t, 4);
        std::memcpy(rgb + 3 * k, t, 3);
        alpha[k] = t[3];
    }
}

// The image cut up in block order, in each layout an encoder takes. Block b starts at b * 64 in
// rgba and opaque, b * 48 in rgb and b * 16 in alpha, so the timed loops need no gathering.
struct Source {
    std::vector<unsigned char> rgba, rgb, alpha;
    // DXT1 has no alpha: squish would make texels below 128 transparent.
    std::vector<unsigned char> opaque;
};
const Source& source()
{
    // Built once on first use and then shared read-only by the encoders and by rmse.
    static const Source s = [] {
        Source out;
        out.rgba.resize(static_cast<size_t>(Blocks) * 64);
        out.rgb.resize(static_cast<size_t>(Blocks) * 48);
        out.alpha.resize(static_cast<size_t>(Blocks) * 16);
        for (int b = 0; b < Blocks; ++b)
            gather(b, &out.rgba[static_cast<size_t>(b) * 64], &out.rgb[static_cast<size_t>(b) * 48],
                   &out.alpha[static_cast<size_t>(b) * 16]);
        out.opaque = out.rgba;
        // Starts at the first alpha byte and steps a texel at a time, so the colours stay equal to
        // those in rgba.
        for (size_t i = 3; i < out.opaque.size(); i += 4)
            out.opaque[i] = 255;
        return out;
    }();
    return s;
}

// RMSE over colour (and alpha for DXT5) of the blocks decoded again.
double rmse(const std::vector<unsigned char>& blocks, bool dxt5)
{
    const Source& s = source();
    double sum = 0;
    // A DXT5 block is 16 bytes, 8 for alpha and 8 for colour; a DXT1 block has only the 8 colour
    // bytes.
    const int size = dxt5 ? 16 : 8;
    for (int b = 0; b < Blocks; ++b) {
        // The engine's decoder is used whichever encoder made the blocks, so differences in the
        // result come from the encoders alone.
        unsigned char rgb[48], alpha[16];
        if (dxt5)
            Qe::Dxt::decompressDxt5(&blocks[static_cast<size_t>(b) * size], rgb, alpha);
        else
            Qe::Dxt::decompressDxt1(&blocks[static_cast<size_t>(b) * size], rgb);
        for (int i = 0; i < 48; ++i) {
            // The bytes are promoted to int before the subtraction, so a negative difference is
            // kept.
            const double d = rgb[i] - s.rgb[static_cast<size_t>(b) * 48 + i];
            sum += d * d;
        }
        // The test of dxt5 in the condition skips the loop for DXT1, where alpha has not been
        // filled in.
        for (int i = 0; dxt5 && i < 16; ++i) {
            const double d = alpha[i] - s.alpha[static_cast<size_t>(b) * 16 + i];
            sum += d * d;
        }
    }
    // Divides by the number of values summed: 48 colour bytes a block, plus 16 alpha bytes for
    // DXT5. If every value were off by 2, the result would be 2.
    return std::sqrt(sum / (Blocks * (dxt5 ? 64.0 : 48.0)));
}

// Encode is the lambda's own type, so the compiler can inline the call instead of going through a
// pointer for every block. The lambda must write 16 bytes to its output for DXT5 and 8 for DXT1.
template <class Encode>
void encodeBench(benchmark::State& state, bool dxt5, Encode encode)
{
    Qe::Dxt::initialize();
    // Fetched before the loop, so building the image and cutting it into blocks is not timed.
    const Source& s = source();
    std::vector<unsigned char> blocks(static_cast<size_t>(Blocks) * (dxt5 ? 16 : 8));
    for (auto _ : state) {
        for (int b = 0; b < Blocks; ++b)
            encode(s, b, &blocks[static_cast<size_t>(b) * (dxt5 ? 16 : 8)]);
        // Makes the compiler treat memory as read here, so the stores of an iteration are not
        // dropped because the next one overwrites them.
        benchmark::ClobberMemory();
    }
    // An item is one 4 x 4 block, so the rate reads as blocks per second.
    state.SetItemsProcessed(state.iterations() * Blocks);
    // Measured after the loop on the blocks the last iteration left, so the decoding adds nothing
    // to the time.
    state.counters["rmse"] = rmse(blocks, dxt5);
}

void BM_EncodeDxt1_Qe(benchmark::State& state)
{
    encodeBench(state, false, [](const Source& s, int b, unsigned char* out) {
        Qe::Dxt::compressDxt1_YCbCr(&s.rgb[static_cast<size_t>(b) * 48], out, 0.5f);
    });
}
void BM_EncodeDxt1_SquishCluster(benchmark::State& state)
{
    encodeBench(state, false, [](const Source& s, int b, unsigned char* out) {
        // With no fit flag squish falls back to its cluster fit.
        squish::Compress(&s.opaque[static_cast<size_t>(b) * 64], out, squish::kDxt1);
    });
}
void BM_EncodeDxt1_SquishRange(benchmark::State& state)
{
    encodeBench(state, false, [](const Source& s, int b, unsigned char* out) {
        squish::Compress(&s.opaque[static_cast<size_t>(b) * 64], out, squish::kDxt1 | squish::kColourRangeFit);
    });
}
void BM_EncodeDxt1_Stb(benchmark::State& state)
{
    encodeBench(state, false, [](const Source& s, int b, unsigned char* out) {
        // stb_dxt reads four bytes a texel even without alpha, hence the RGBA layout. The 0 asks
        // for a colour-only block of 8 bytes.
        stb_compress_dxt_block(out, &s.opaque[static_cast<size_t>(b) * 64], 0, STB_DXT_HIGHQUAL);
    });
}
void BM_EncodeDxt5_Qe(benchmark::State& state)
{
    encodeBench(state, true, [](const Source& s, int b, unsigned char* out) {
        Qe::Dxt::compressDxt5_YCbCr(&s.rgb[static_cast<size_t>(b) * 48], &s.alpha[static_cast<size_t>(b) * 16], out,
                                    0.5f);
    });
}
void BM_EncodeDxt5_SquishCluster(benchmark::State& state)
{
    encodeBench(state, true, [](const Source& s, int b, unsigned char* out) {
        squish::Compress(&s.rgba[static_cast<size_t>(b) * 64], out, squish::kDxt5);
    });
}
void BM_EncodeDxt5_SquishRange(benchmark::State& state)
{
    encodeBench(state, true, [](const Source& s, int b, unsigned char* out) {
        squish::Compress(&s.rgba[static_cast<size_t>(b) * 64], out, squish::kDxt5 | squish::kColourRangeFit);
    });
}
void BM_EncodeDxt5_Stb(benchmark::State& state)
{
    encodeBench(state, true, [](const Source& s, int b, unsigned char* out) {
        // The 1 adds the alpha half, which makes the output 16 bytes a block, as encodeBench sized
        // it.
        stb_compress_dxt_block(out, &s.rgba[static_cast<size_t>(b) * 64], 1, STB_DXT_HIGHQUAL);
    });
}
// Ours and stb_dxt in turns on the whole image (support/InTurns.h), so a
// load that changes between two benchmarks moves both sides alike.
// Counters: the medians of each side's milliseconds an image ("ours_ms",
// "bare_ms" for stb_dxt) and of their paired ratios (ours / stb_dxt).
void besideStb(benchmark::State& state, bool dxt5)
{
    Qe::Dxt::initialize();
    const Source& s = source();
    const size_t size = dxt5 ? 16 : 8;
    // Both sides write to this one buffer, so they work on the same memory. Its content is not
    // read afterwards; the errors are reported by the single benchmarks.
    std::vector<unsigned char> blocks(static_cast<size_t>(Blocks) * size);
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            for (size_t b = 0; b < static_cast<size_t>(Blocks); ++b)
                if (dxt5)
                    Qe::Dxt::compressDxt5_YCbCr(&s.rgb[b * 48], &s.alpha[b * 16], &blocks[b * size], 0.5f);
                else
                    Qe::Dxt::compressDxt1_YCbCr(&s.rgb[b * 48], &blocks[b * size], 0.5f);
            benchmark::ClobberMemory();
            return true;
        },
        [&] {
            for (size_t b = 0; b < static_cast<size_t>(Blocks); ++b)
                stb_compress_dxt_block(&blocks[b * size], &(dxt5 ? s.rgba : s.opaque)[b * 64], dxt5 ? 1 : 0,
                                       STB_DXT_HIGHQUAL);
            benchmark::ClobberMemory();
            return true;
        },
        ours, theirs, "");
    QeBench::reportPairedRatio(state, ours, theirs);
}
void BM_EncodeDxt1_BesideStb(benchmark::State& state) { besideStb(state, false); }
void BM_EncodeDxt5_BesideStb(benchmark::State& state) { besideStb(state, true); }

BENCHMARK(BM_EncodeDxt1_Qe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt1_SquishCluster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt1_SquishRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt1_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5_Qe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5_SquishCluster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5_SquishRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt1_BesideStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDxt5_BesideStb)->Unit(benchmark::kMillisecond);

// The same blocks for every decoder: squish's own range-fit encoding.
const std::vector<unsigned char>& encoded(bool dxt5)
{
    static const auto make = [](bool five) {
        const Source& s = source();
        std::vector<unsigned char> blocks(static_cast<size_t>(Blocks) * (five ? 16 : 8));
        for (int b = 0; b < Blocks; ++b)
            squish::Compress(&(five ? s.rgba : s.opaque)[static_cast<size_t>(b) * 64], &blocks[static_cast<size_t>(b) * (five ? 16 : 8)],
                             (five ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
        return blocks;
    };
    // Both sets are made on the first call, whichever is asked for, and live until the program
    // ends, so the returned references stay valid.
    static const std::vector<unsigned char> one = make(false), five = make(true);
    return dxt5 ? five : one;
}

// Both decoders write a 1024 x 1024 RGBA image.
void BM_DecodeDxt1_Qe(benchmark::State& state)
{
    // Fetched before the loop, so the encoding of the blocks is not part of the decode time.
    const auto& blocks = encoded(false);
    std::vector<unsigned char> out(static_cast<size_t>(Side) * Side * 4);
    for (auto _ : state) {
        for (int b = 0; b < Blocks; ++b) {
            unsigned char rgb[49];  // one spare byte for the last 4-byte load
            Qe::Dxt::decompressDxt1(&blocks[static_cast<size_t>(b) * 8], rgb);
            const int bx = b % BlocksPerSide, by = b / BlocksPerSide;
            for (int row = 0; row < 4; ++row) {
                // The first texel of this block row in the image: by * 4 + row lines down and bx *
                // 4 texels across, at 4 bytes a texel.
                unsigned char* t = &out[(static_cast<size_t>(by * 4 + row) * Side + bx * 4) * 4];
                const unsigned char* in = rgb + 12 * row;
                // The target moves on by 4 bytes and the source by 3, since the decoder gives
                // packed RGB.
                for (int x = 0; x < 4; ++x, t += 4, in += 3) {
                    u32 v;
                    // Loads one byte more than the texel has. Texel 15 starts at byte 45, so its
                    // load reads bytes 45 to 48, which is why rgb has 49 bytes.
                    std::memcpy(&v, in, 4);
                    // Drops the extra byte, which belongs to the next texel or is the unset spare,
                    // and puts 255 in its place as alpha. The top byte of v is the fourth in
                    // memory only on a little-endian machine.
                    v = (v & 0xFFFFFFu) | 0xFF000000u;
                    std::memcpy(t, &v, 4);
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Blocks);
}
void BM_DecodeDxt1_Squish(benchmark::State& state)
{
    const auto& blocks = encoded(false);
    std::vector<unsigned char> out(static_cast<size_t>(Side) * Side * 4);
    for (auto _ : state) {
        for (int b = 0; b < Blocks; ++b) {
            unsigned char rgba[64];
            squish::Decompress(rgba, &blocks[static_cast<size_t>(b) * 8], squish::kDxt1);
            const int bx = b % BlocksPerSide, by = b / BlocksPerSide;
            for (int row = 0; row < 4; ++row)
                std::memcpy(&out[(static_cast<size_t>(by * 4 + row) * Side + bx * 4) * 4], rgba + 16 * row, 16);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Blocks);
}
void BM_DecodeDxt5_Qe(benchmark::State& state)
{
    const auto& blocks = encoded(true);
    std::vector<unsigned char> out(static_cast<size_t>(Side) * Side * 4);
    for (auto _ : state) {
        for (int b = 0; b < Blocks; ++b) {
            // The same spare byte for the 4-byte loads. Alpha is read one byte at a time and needs
            // none.
            unsigned char rgb[49], alpha[16];
            Qe::Dxt::decompressDxt5(&blocks[static_cast<size_t>(b) * 16], rgb, alpha);
            const int bx = b % BlocksPerSide, by = b / BlocksPerSide;
            for (int row = 0; row < 4; ++row) {
                unsigned char* t = &out[(static_cast<size_t>(by * 4 + row) * Side + bx * 4) * 4];
                const unsigned char* in = rgb + 12 * row;
                const unsigned char* a = alpha + 4 * row;
                for (int x = 0; x < 4; ++x, t += 4, in += 3) {
                    u32 v;
                    std::memcpy(&v, in, 4);
                    // As for DXT1, but with the decoded alpha in the top byte. The cast comes
                    // before the shift because an alpha of 128 or more, shifted as int, would run
                    // into the sign bit.
                    v = (v & 0xFFFFFFu) | static_cast<u32>(a[x]) << 24;
                    std::memcpy(t, &v, 4);
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Blocks);
}
void BM_DecodeDxt5_Squish(benchmark::State& state)
{
    const auto& blocks = encoded(true);
    std::vector<unsigned char> out(static_cast<size_t>(Side) * Side * 4);
    for (auto _ : state) {
        for (int b = 0; b < Blocks; ++b) {
            unsigned char rgba[64];
            // Blocks are 16 bytes apart here, not 8, and the flag must match the format
            // encoded(true) was made with.
            squish::Decompress(rgba, &blocks[static_cast<size_t>(b) * 16], squish::kDxt5);
            const int bx = b % BlocksPerSide, by = b / BlocksPerSide;
            for (int row = 0; row < 4; ++row)
                std::memcpy(&out[(static_cast<size_t>(by * 4 + row) * Side + bx * 4) * 4], rgba + 16 * row, 16);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Blocks);
}
BENCHMARK(BM_DecodeDxt1_Qe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt1_Squish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5_Qe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5_Squish)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
