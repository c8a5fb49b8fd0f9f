// The S3TC codec: decoder rules per block kind, the tables, and the encoder
// on blocks whose best answer is known.
#include "qe/Dxt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<unsigned char>;

class DxtTest : public testing::Test {
protected:
    void SetUp() override { Qe::Dxt::initialize(); }
};

// Alpha block with pixel k on index k for k < 8.
Bytes alphaBlockCounting(int a0, int a1)
{
    u64 bits = 0;
    for (int k = 0; k < 8; ++k)
        bits |= static_cast<u64>(k) << (3 * k);
    Bytes block{static_cast<unsigned char>(a0), static_cast<unsigned char>(a1)};
    for (int i = 0; i < 6; ++i)
        block.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    return block;
}

TEST_F(DxtTest, Dxt5AlphaHasEightAndSixValueRules)
{
    const struct {
        int a0, a1;
        Bytes values;
    } cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    for (const auto& c : cases) {
        unsigned char alpha[16];
        Qe::Dxt::decompressDxt5Alpha(alphaBlockCounting(c.a0, c.a1).data(), alpha);
        EXPECT_EQ(Bytes(alpha, alpha + 8), c.values) << c.a0 << "," << c.a1;
    }
    const unsigned char dxt3[8] = {0xF1, 0, 0, 0, 0, 0, 0, 0x0F};
    unsigned char alpha[16];
    Qe::Dxt::decompressDxt3Alpha(dxt3, alpha);
    EXPECT_EQ(alpha[0], 17);
    EXPECT_EQ(alpha[1], 255);
    EXPECT_EQ(alpha[14], 255);
    EXPECT_EQ(alpha[15], 0);
}

TEST_F(DxtTest, Dxt1HasThreeColourModeButColourHalvesOfDxt3And5AlwaysFour)
{
    // c0 = black, c1 = white (c0 < c1); texels 0-3 on indices 0-3.
    const unsigned char colour[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0, 0, 0};
    unsigned char rgb[48];
    Qe::Dxt::decompressDxt1(colour, rgb);
    EXPECT_EQ(Bytes(rgb, rgb + 12), (Bytes{0, 0, 0, 255, 255, 255, 127, 127, 127, 0, 0, 0}));

    unsigned char dxt5[16] = {255, 255};
    std::copy(colour, colour + 8, dxt5 + 8);
    unsigned char alpha[16];
    Qe::Dxt::decompressDxt5(dxt5, rgb, alpha);
    EXPECT_EQ(Bytes(rgb, rgb + 12), (Bytes{0, 0, 0, 255, 255, 255, 85, 85, 85, 170, 170, 170}))
        << "index 3 is (c0 + 2 c1) / 3, not black";
    Qe::Dxt::decompressDxt3(dxt5, rgb, alpha);
    EXPECT_EQ(Bytes(rgb + 9, rgb + 12), (Bytes{170, 170, 170}));

    // Equal end points: index 2 is c0, index 3 black.
    const unsigned char equal[8] = {0x1F, 0xF8, 0x1F, 0xF8, 0xE4, 0, 0, 0};
    Qe::Dxt::decompressDxt1(equal, rgb);
    EXPECT_EQ(Bytes(rgb + 6, rgb + 12), (Bytes{255, 0, 255, 0, 0, 0}));
}

TEST_F(DxtTest, SingleColourTables)
{
    EXPECT_EQ(Qe::Dxt::scTable31[0].first, 0);
    EXPECT_EQ(Qe::Dxt::scTable31[0].second, 0);
    EXPECT_EQ(Qe::Dxt::scTable31[255].first, 31);
    EXPECT_EQ(Qe::Dxt::scTable31[255].second, 31);
    for (int v = 0; v < 256; ++v) {
        const auto e5 = [](int x) { return x << 3 | x >> 2; };
        const auto e6 = [](int x) { return x << 2 | x >> 4; };
        const auto r = Qe::Dxt::scTable31[v];
        const auto g = Qe::Dxt::scTable63[v];
        EXPECT_LE(std::abs((2 * e5(r.first) + e5(r.second)) / 3 - v), 1) << v;
        EXPECT_LE(std::abs((2 * e6(g.first) + e6(g.second)) / 3 - v), 1) << v;
    }
}

// Whatever the pixels' weights (DXT5 weighs colour by alpha), a block of
// one colour is encoded as that colour, not as a weighted sum of it.
TEST_F(DxtTest, SingleColourEncoderUsesIndex2OrSwappedIndex3AndHitsTheColour)
{
    float quarter[16], ramp[16];
    for (int k = 0; k < 16; ++k)
        quarter[k] = 0.25f, ramp[k] = k % 5 ? 0.2f + 0.05f * static_cast<float>(k) : 0.0f;
    for (const float* weights : {Qe::Dxt::oneWeights, static_cast<const float*>(quarter), static_cast<const float*>(ramp)}) {
        bool sawPlain = false, sawSwapped = false;
        for (int v = 0; v < 256; v += 3) {
            unsigned char rgb[48];
            for (int k = 0; k < 16; ++k)
                rgb[3 * k] = static_cast<unsigned char>(v), rgb[3 * k + 1] = static_cast<unsigned char>(255 - v),
                rgb[3 * k + 2] = static_cast<unsigned char>(v / 2);
            unsigned char block[8];
            Qe::Dxt::compressSingleColor_YCbCr(rgb, weights, block, 0.5f);
            const u32 indices = block[4] | block[5] << 8 | block[6] << 16 | static_cast<u32>(block[7]) << 24;
            ASSERT_TRUE(indices == 0xAAAAAAAAu || indices == 0xFFFFFFFFu) << std::hex << indices;
            sawPlain |= indices == 0xAAAAAAAAu;
            sawSwapped |= indices == 0xFFFFFFFFu;
            unsigned char out[48];
            Qe::Dxt::decompressDxt1(block, out);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out[c], rgb[c], 2) << v << ", weight " << weights[1];
        }
        EXPECT_TRUE(sawPlain);
        EXPECT_TRUE(sawSwapped);
    }
    // No weight at all: nothing counts, and nothing is divided by it.
    const float none[16] = {};
    unsigned char rgb[48], block[8];
    std::memset(rgb, 90, sizeof rgb);
    EXPECT_EQ(Qe::Dxt::compressSingleColor_YCbCr(rgb, none, block, 0.5f), 0.0f);
}

TEST_F(DxtTest, FourColourEncoderOnOneColourWritesEqualEndPointsAndIndex0)
{
    unsigned char rgb[48];
    for (int k = 0; k < 48; k += 3)
        rgb[k] = 200, rgb[k + 1] = 100, rgb[k + 2] = 50;
    unsigned char block[8];
    Qe::Dxt::compress4Colors_YCbCr(rgb, Qe::Dxt::oneWeights, block, 0.5f);
    EXPECT_EQ(block[0], block[2]);
    EXPECT_EQ(block[1], block[3]);
    EXPECT_EQ(Bytes(block + 4, block + 8), Bytes(4, 0));
}

TEST_F(DxtTest, AlphaOfOnlyZeroAndFullIsEncodedAsTheSixValuePairOnIndices0And1)
{
    unsigned char alpha[16];
    for (int k = 0; k < 16; ++k)
        alpha[k] = k % 3 ? 255 : 0;
    unsigned char block[8];
    Qe::Dxt::compressDxt5Alpha_m2(alpha, block);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 255);
    unsigned char out[16];
    Qe::Dxt::decompressDxt5Alpha(block, out);
    EXPECT_EQ(Bytes(out, out + 16), Bytes(alpha, alpha + 16));
    u64 bits = 0;
    for (int i = 7; i >= 2; --i)
        bits = bits << 8 | block[i];
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(static_cast<int>(bits >> (3 * k) & 7), alpha[k] ? 1 : 0);
}

// The six-value search against every pair of the block's values tried in
// full: the same smallest error, and a block that decodes to it. Blocks of
// few values, ramps, noise and values on the palette's midpoints.
TEST_F(DxtTest, SixValueSearchFindsTheSmallestErrorOfAllPairs)
{
    std::mt19937 rng(11);
    const auto bruteForce = [](const unsigned char* alpha) {
        std::vector<int> candidates;
        for (int k = 0; k < 16; ++k)
            if (alpha[k] != 0 && alpha[k] != 255)
                candidates.push_back(alpha[k]);
        int best = 1 << 30;
        for (int p : candidates)
            for (int q : candidates) {
                if (p > q)
                    continue;
                const int values[8] = {p, (4 * p + q) / 5, (3 * p + 2 * q) / 5, (2 * p + 3 * q) / 5, (p + 4 * q) / 5,
                                       q, 0, 255};
                int error = 0;
                for (int k = 0; k < 16; ++k) {
                    int nearest = 1 << 30;
                    for (int v : values)
                        nearest = std::min(nearest, (v - alpha[k]) * (v - alpha[k]));
                    error += nearest;
                }
                best = std::min(best, error);
            }
        return candidates.empty() ? 0 : best;
    };
    for (int b = 0; b < 400; ++b) {
        unsigned char alpha[16];
        const int kind = b % 4;
        const int base = static_cast<int>(rng() % 256), spread = 1 + static_cast<int>(rng() % 120);
        for (int k = 0; k < 16; ++k) {
            int v = 0;
            if (kind == 0)  // a few values
                v = static_cast<int>(rng() % 4) * 60 + static_cast<int>(rng() % 3);
            else if (kind == 1)  // a ramp, sometimes wrapping past 255
                v = (base + k * spread / 8) % 256;
            else if (kind == 2)  // noise around a value
                v = std::clamp(base + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255);
            else  // anything
                v = static_cast<int>(rng() % 256);
            alpha[k] = static_cast<unsigned char>(v);
        }
        unsigned char block[8], out[16];
        const int error = Qe::Dxt::compressDxt5Alpha_m2(alpha, block);
        ASSERT_EQ(error, bruteForce(alpha)) << "block " << b;
        const auto decodedError = [&](const unsigned char* encoded) {
            Qe::Dxt::decompressDxt5Alpha(encoded, out);
            int sum = 0;
            for (int k = 0; k < 16; ++k)
                sum += (out[k] - alpha[k]) * (out[k] - alpha[k]);
            return sum;
        };
        EXPECT_EQ(decodedError(block), error) << "block " << b;
        // The encoder keeps the better of the two methods and reports the
        // error of the block it wrote.
        unsigned char eight[8], chosen[8];
        const int eightError = Qe::Dxt::compressDxt5Alpha_m1(alpha, eight);
        const int chosenError = Qe::Dxt::compressDxt5Alpha(alpha, chosen);
        EXPECT_EQ(decodedError(eight), eightError) << "block " << b;
        EXPECT_EQ(chosenError, std::min(error, eightError)) << "block " << b;
        EXPECT_EQ(decodedError(chosen), chosenError) << "block " << b;
    }
}

// Natural-looking blocks: gradients with noise.
void randomBlock(std::mt19937& rng, unsigned char* rgb, unsigned char* alpha)
{
    int base[3], step[3];
    for (int c = 0; c < 3; ++c)
        base[c] = static_cast<int>(rng() % 200), step[c] = static_cast<int>(rng() % 13) - 6;
    for (int k = 0; k < 16; ++k) {
        for (int c = 0; c < 3; ++c) {
            const int v = base[c] + step[c] * (k % 4 + k / 4) + static_cast<int>(rng() % 7) - 3;
            rgb[3 * k + c] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        alpha[k] = static_cast<unsigned char>(k < 8 ? rng() % 256 : 255);
    }
}

// DXT1 keeps the best of the four-colour, three-colour and single-colour
// encodings (ties in that order), DXT5's colour the better of four colours
// and the single colour (four only when strictly better), each block as the
// encoder of that kind alone writes it: an encoding passed over as unable to
// win must not be one that would have won. Near-flat blocks, where the
// single colour wins, and ramps, where it loses, both occur.
TEST_F(DxtTest, BlockEncodersKeepTheBestEncodingAsItsOwnEncoderWritesIt)
{
    std::mt19937 rng(11);
    int singleKept = 0, singleLost = 0;
    for (int b = 0; b < 400; ++b) {
        unsigned char rgb[48], alpha[16];
        randomBlock(rng, rgb, alpha);
        if (b % 2 == 0)
            for (int i = 0; i < 48; ++i)
                rgb[i] = static_cast<unsigned char>(rgb[i % 3] + rng() % 3);
        unsigned char four[8], three[8], single[8], dxt1[8], dxt5[16];
        const float e4 = Qe::Dxt::compress4Colors_YCbCr(rgb, Qe::Dxt::oneWeights, four, 0.5f);
        const float e3 = Qe::Dxt::compress3Colors_YCbCr(rgb, Qe::Dxt::oneWeights, three, 0.5f);
        const float e1 = Qe::Dxt::compressSingleColor_YCbCr(rgb, Qe::Dxt::oneWeights, single, 0.5f);
        const float e = Qe::Dxt::compressDxt1_YCbCr(rgb, dxt1, 0.5f);
        const unsigned char* best = e4 <= e3 && e4 <= e1 ? four : (e1 <= e3 && e1 <= e4 ? single : three);
        EXPECT_EQ(Bytes(dxt1, dxt1 + 8), Bytes(best, best + 8)) << "block " << b;
        EXPECT_EQ(e, std::min({e4, e3, e1})) << "block " << b;
        (best == single ? singleKept : singleLost) += 1;

        float weights[16];
        for (int i = 0; i < 16; ++i)
            weights[i] = 0.2f + 0.003137255f * alpha[i];
        const float w4 = Qe::Dxt::compress4Colors_YCbCr(rgb, weights, four, 0.5f);
        const float w1 = Qe::Dxt::compressSingleColor_YCbCr(rgb, weights, single, 0.5f);
        const float w = Qe::Dxt::compressDxt5_YCbCr(rgb, alpha, dxt5, 0.5f);
        const unsigned char* kept = w4 < w1 ? four : single;
        EXPECT_EQ(Bytes(dxt5 + 8, dxt5 + 16), Bytes(kept, kept + 8)) << "block " << b;
        EXPECT_EQ(w, std::min(w4, w1)) << "block " << b;
    }
    EXPECT_GT(singleKept, 20);
    EXPECT_GT(singleLost, 100);
}

// Two colours in a checker: the principal axis runs from one to the other,
// so both become end points and decode within a quantisation step, however
// close (a covariance near zero) or far (one near its largest) they are,
// and whichever channels they differ in.
TEST_F(DxtTest, TwoColourBlocksDecodeToBothColours)
{
    struct Case {
        unsigned char a[3], b[3];
    };
    const Case cases[] = {
        {{40, 80, 120}, {48, 92, 136}},   // close, along the grey diagonal
        {{0, 0, 0}, {255, 255, 255}},     // the full range
        {{255, 0, 0}, {0, 0, 255}},       // chroma alone, luma nearly equal
        {{10, 200, 10}, {30, 170, 60}},
        {{128, 128, 128}, {136, 128, 128}},  // one channel, one step
    };
    for (const Case& c : cases) {
        unsigned char rgb[48];
        for (int k = 0; k < 16; ++k)
            std::memcpy(rgb + 3 * k, ((k + k / 4) % 2) ? c.b : c.a, 3);
        unsigned char block[8], out[48];
        Qe::Dxt::compressDxt1_YCbCr(rgb, block, 0.5f);
        Qe::Dxt::decompressDxt1(block, out);
        int worst = 0;
        for (int i = 0; i < 48; ++i)
            worst = std::max(worst, std::abs(out[i] - rgb[i]));
        EXPECT_LE(worst, 4) << int(c.a[0]) << "," << int(c.a[1]) << "," << int(c.a[2]);
    }
}

// Pixels of weight 0 do not count: an outlier among them neither moves the
// end points nor costs error, so the weighted pixels keep their accuracy.
TEST_F(DxtTest, PixelsOfWeightZeroDoNotPullTheEndPoints)
{
    unsigned char rgb[48];
    float weights[16];
    for (int k = 0; k < 16; ++k) {
        const int v = 60 + 8 * (k % 4);
        rgb[3 * k] = rgb[3 * k + 1] = rgb[3 * k + 2] = static_cast<unsigned char>(v);
        weights[k] = 1.0f;
    }
    for (int k : {5, 10}) {
        rgb[3 * k] = 255, rgb[3 * k + 1] = 0, rgb[3 * k + 2] = 255;
        weights[k] = 0.0f;
    }
    unsigned char block[8], out[48];
    Qe::Dxt::compress4Colors_YCbCr(rgb, weights, block, 0.5f);
    Qe::Dxt::decompressDxtColor4(block, out);
    for (int k = 0; k < 16; ++k)
        for (int c = 0; k != 5 && k != 10 && c < 3; ++c)
            EXPECT_LE(std::abs(out[3 * k + c] - rgb[3 * k + c]), 4) << "pixel " << k;
}

TEST_F(DxtTest, EncodedBlocksDecodeCloseToTheirSourceAndAlikeUnderBothRules)
{
    std::mt19937 rng(7);
    double colourError = 0, alphaError = 0, dxt5ColourError = 0;
    const int blocks = 300;
    for (int b = 0; b < blocks; ++b) {
        unsigned char rgb[48], alpha[16];
        randomBlock(rng, rgb, alpha);
        unsigned char dxt1[8], dxt5[16], out[48], outAlpha[16], threeRule[48];
        Qe::Dxt::compressDxt1_YCbCr(rgb, dxt1, 0.5f);
        Qe::Dxt::decompressDxt1(dxt1, out);
        for (int i = 0; i < 48; ++i)
            colourError += (out[i] - rgb[i]) * (out[i] - rgb[i]);
        Qe::Dxt::compressDxt5_YCbCr(rgb, alpha, dxt5, 0.5f);
        Qe::Dxt::decompressDxt5(dxt5, out, outAlpha);
        Qe::Dxt::decompressDxt1(dxt5 + 8, threeRule);
        ASSERT_EQ(Bytes(out, out + 48), Bytes(threeRule, threeRule + 48)) << "block " << b;
        for (int i = 0; i < 48; ++i)
            dxt5ColourError += (out[i] - rgb[i]) * (out[i] - rgb[i]);
        for (int i = 0; i < 16; ++i)
            alphaError += (outAlpha[i] - alpha[i]) * (outAlpha[i] - alpha[i]);
    }
    EXPECT_LT(std::sqrt(colourError / (blocks * 48)), 6.0);
    EXPECT_LT(std::sqrt(alphaError / (blocks * 16)), 12.0);
    // What the encoder reaches on this fixture today (2.937, 5.056, and
    // 2.950 for DXT5's colour weighted by alpha): a faster search that costs
    // quality shows here, and so does a colour fit that weighs the pixels
    // wrongly (2.969 with the mean and covariance of the weighted points).
    EXPECT_LE(std::sqrt(colourError / (blocks * 48)), 2.94);
    EXPECT_LE(std::sqrt(alphaError / (blocks * 16)), 5.06);
    EXPECT_LE(std::sqrt(dxt5ColourError / (blocks * 48)), 2.951);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
