/*
 * Checks segment intersection, half-float conversion, texel index order and random unit vectors
 * against results worked out by hand or recomputed in the test. The geometry and addressing tests
 * walk local tables of inputs and expected results. The half-float and tiled-layout tests add a
 * sweep over a whole range. The random tests either step a copy of the generator beside the real
 * one or check bounds over many samples. Each test builds its own inputs and generators, so none
 * depends on another having run.
 */
#include "qe/Geometry.h"
#include "qe/Random.h"
#include "qe/Vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

TEST(SegmentVsTriangle, HitsFromBothSidesAndMissesOtherwise) {
    const Point3_float t0(0, 0, 0), t1(1, 0, 0), t2(0, 1, 0);
    struct Case {
        const char* name;
        Point3_float start;
        Vector3_float dir;
        // The hit as a fraction of dir, not a distance: from z = 1 with dir z = -2 the plane z = 0
        // is reached at 1/2 = 0.5. Both ends count, so 0 and 1 are hits.
        float expected;
    };
    const Case cases[] = {
        {"front face", {0.25f, 0.25f, 1}, {0, 0, -2}, 0.5f},
        {"back face", {0.25f, 0.25f, -1}, {0, 0, 2}, 0.5f},
        {"stops short", {0.25f, 0.25f, 1}, {0, 0, -0.5f}, kNoIntersection},
        {"starts beyond", {0.25f, 0.25f, -0.5f}, {0, 0, -1}, kNoIntersection},
        {"ends on the plane", {0.25f, 0.25f, 1}, {0, 0, -1}, 1.0f},
        {"starts on the plane", {0.25f, 0.25f, 0}, {0, 0, 1}, 0.0f},
        {"on a corner", {1, 0, 1}, {0, 0, -2}, 0.5f},
        {"on the hypotenuse", {0.5f, 0.5f, 1}, {0, 0, -2}, 0.5f},
        {"beside the hypotenuse", {0.6f, 0.6f, 1}, {0, 0, -2}, kNoIntersection},
        {"beside an edge", {-0.1f, 0.5f, 1}, {0, 0, -2}, kNoIntersection},
        {"slanted", {0, 0, 1}, {0.5f, 0.5f, -2}, 0.5f},
        {"in the plane", {-1, 0.25f, 0}, {3, 0, 0}, kNoIntersection},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        float s = intersectSegmentVsTriangle(c.start, c.dir, t0, t1, t2, 1e-6f);
        EXPECT_NEAR(s, c.expected, 1e-6f);
        // The winding of the triangle does not matter.
        EXPECT_NEAR(intersectSegmentVsTriangle(c.start, c.dir, t0, t2, t1, 1e-6f), c.expected, 1e-6f);
    }

    // Nearly parallel within epsilon counts as no hit.
    EXPECT_EQ(intersectSegmentVsTriangle({0.25f, 0.25f, 1e-3f}, {1, 0, -1e-3f}, t0, t1, t2, 0.01f),
              kNoIntersection);
}

// The diagonal from c0 to c2 separates the two halves: (0.8, 0.2) lies on c1's side, (0.2, 0.8) on
// the side of the fourth corner.
TEST(SegmentVsRectangle, BothHalvesAndTheNearerHit) {
    // c1 is the corner between c0 and c2; the fourth corner is (0, 1, 0).
    const Point3_float c0(0, 0, 0), c1(1, 0, 0), c2(1, 1, 0);
    struct Case {
        const char* name;
        Point3_float start;
        float expected;
    };
    const Case cases[] = {
        {"first half", {0.8f, 0.2f, 1}, 0.5f},
        {"second half", {0.2f, 0.8f, 1}, 0.5f},
        {"fourth corner", {0, 1, 1}, 0.5f},
        {"outside", {1.2f, 0.5f, 1}, kNoIntersection},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(intersectSegmentVsRectangle(c.start, {0, 0, -2}, c0, c1, c2, 1e-6f), c.expected, 1e-6f);
    }
}

// Worked example: 0x3555 has exponent 13 and mantissa 341, so it is (1024 + 341) / 4096 =
// 0.333251953125, which a float holds exactly.
TEST(HalfToFloat, SpecialValues) {
    struct Case {
        unsigned short half;
        float value;
    };
    const Case cases[] = {
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x0001, std::ldexp(1.0f, -24)},
        {0x03FF, std::ldexp(1023.0f, -24)},
        {0x0400, std::ldexp(1.0f, -14)},
        {0x7BFF, 65504.0f},
        {0x3555, 0.333251953125f},
        {0x7C00, std::numeric_limits<float>::infinity()},
        {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (auto const& c : cases) EXPECT_EQ(halfToFloat(c.half), c.value) << std::hex << c.half;

    // Zeros are compared as bits because -0.0 == 0.0 would hide a lost sign; NaNs because they
    // never compare equal, even to themselves.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(halfToFloat(0x8000)), 0x80000000u); // -0.0
    EXPECT_EQ(std::bit_cast<std::uint32_t>(halfToFloat(0x0000)), 0u);
    // NaNs keep their payload (and quiet bit) at the top of the mantissa.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(halfToFloat(0x7C01)), 0x7F802000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(halfToFloat(0xFE00)), 0xFFC00000u);
}

TEST(HalfToFloat, EveryFiniteValueIsExact) {
    // The counter must be wider than 16 bits: an unsigned short would wrap to 0 after 0xFFFF and
    // the loop would not end.
    for (unsigned h = 0; h < 0x10000; ++h) {
        unsigned exponent = (h >> 10) & 0x1F;
        if (exponent == 0x1F) continue;
        unsigned mantissa = h & 0x3FF;
        // Exponent 0 has no implied leading bit; otherwise 1024 restores it. The 25 is the bias 15
        // plus 10 mantissa bits: 0x3C00 gives 1024 * 2^(15 - 25) = 1.
        double magnitude = exponent == 0 ? std::ldexp(double(mantissa), -24)
                                         : std::ldexp(double(1024 + mantissa), int(exponent) - 25);
        double expected = (h & 0x8000) ? -magnitude : magnitude;
        ASSERT_EQ(double(halfToFloat((unsigned short)h)), expected) << std::hex << h;
    }
}

TEST(TexelAddressing, MortonInterleave) {
    struct Case {
        int u, bitsU, v, bitsV, expected;
    };
    const Case cases[] = {
        {3, 2, 0, 2, 10},    // u's bits at the odd positions
        {0, 2, 3, 2, 5},     // v's bits at the even positions
        {0, 1, 5, 3, 9},     // v's surplus bits above the interleaved ones
        {5, 3, 1, 1, 0b1011}, // u's surplus: bit 0 of v, bit 0 of u, then u >> 1 = 2
        {0, 0, 6, 3, 6},     // nothing to interleave
        {15, 4, 15, 4, 255},
    };
    for (auto const& c : cases)
        EXPECT_EQ(psp2MortonInterleave(c.u, c.bitsU, c.v, c.bitsV), c.expected)
            << c.u << "/" << c.bitsU << " " << c.v << "/" << c.bitsV;
}

// Tiles are 8x8, so a 16-wide texture has two per row and its second tile row starts at 2 * 64 =
// 128. The linear cases count y from the top instead: (3, 2) at width 4 is 2 * 4 + 3 = 11.
TEST(TexelAddressing, TiledUncompressedLayout) {
    struct Case {
        int x, y, width, height, expected;
    };
    const Case cases[] = {
        {0, 7, 8, 8, 0},      // bottom row first
        {1, 7, 8, 8, 1},      // x at the even bits
        {0, 6, 8, 8, 2},      // y (from the bottom) at the odd bits
        {7, 0, 8, 8, 63},
        {8, 15, 16, 16, 64},  // second tile of the bottom tile row
        {0, 7, 16, 16, 128},  // first tile of the second tile row
        {3, 2, 4, 8, 11},     // narrow textures are linear
        {5, 1, 16, 4, 21},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ctrUncompressedZig(c.x, c.y, c.width, c.height), c.expected)
            << c.x << "," << c.y << " in " << c.width << "x" << c.height;

    // Every texel of a tiled texture gets its own index.
    const int w = 16, h = 24;
    std::vector<int> seen(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int index = ctrUncompressedZig(x, y, w, h);
            // The range checks must come first and must be ASSERTs, since a bad index would write
            // outside seen.
            ASSERT_GE(index, 0);
            ASSERT_LT(index, w * h);
            ++seen[index];
        }
    for (int count : seen) EXPECT_EQ(count, 1);
}

// Same bit order within a 4x4 block, rows again from the bottom: (3, 0) has x bits giving 1 + 4
// and flipped y = 3 giving 2 + 8, so 15.
TEST(TexelAddressing, PairwiseCompressedLayout) {
    struct Case {
        int x, y, width, height, expected;
    };
    const Case cases[] = {
        {0, 3, 4, 4, 0}, {1, 3, 4, 4, 1}, {0, 2, 4, 4, 2}, {1, 2, 4, 4, 3},
        {2, 3, 4, 4, 4}, {0, 1, 4, 4, 8}, {3, 0, 4, 4, 15},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ctrCompressedZig(c.x, c.y, c.width, c.height), c.expected) << c.x << "," << c.y;
}

namespace {

// The generator's next state and its top 23 bits as a fraction of 1.
float nextFraction(std::uint32_t& state) {
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on.
    state = state * 1664525u + 1013904223u;
    // 23 bits fit a float exactly, so the fraction is not rounded and stays below 1.
    return float(state >> 9) / float(1u << 23);
}

} // namespace

TEST(RandomUnitVector, FollowsTheGeneratorTwoStepsPerCall) {
    FastRandom random(12345);
    std::uint32_t state = 12345;
    for (int i = 0; i < 4; ++i) {
        Vector3_float v;
        v.setToRandom_unit(random);
        // Order matters: the first draw sets the angle around z, the second the height.
        float u1 = nextFraction(state);
        float u2 = nextFraction(state);
        float z = 2 * u2 - 1;
        // Radius of the circle at height z, which keeps the vector's length at 1.
        float r = std::sqrt(1 - z * z);
        float phi = 6.2831855f * u1;
        EXPECT_NEAR(v.x, std::sin(phi) * r, 1e-6f);
        EXPECT_NEAR(v.y, std::cos(phi) * r, 1e-6f);
        EXPECT_NEAR(v.z, z, 1e-6f);
        // Exact equality shows that a call advances the generator by two steps, no more and no
        // fewer.
        EXPECT_EQ(random.m_state, state);
    }
}

TEST(RandomUnitVector, StaysOnTheSphereAndInTheZone) {
    FastRandom random(7);
    const float angle1 = 0.2f, angle2 = 0.9f;
    // Starting at the opposite extremes lets the first sample replace both.
    float minZ = 1, maxZ = -1;
    double sumZ = 0;
    for (int i = 0; i < 2000; ++i) {
        Vector3_float v;
        v.setToRandom_unit(random);
        ASSERT_NEAR(v.length(), 1.0f, 1e-5f);
        // Summed before v is overwritten below, so the mean covers the whole sphere and not the
        // zone.
        sumZ += v.z;

        v.setToRandom_unit_z(random, angle1, angle2);
        ASSERT_NEAR(v.length(), 1.0f, 1e-5f);
        minZ = std::fmin(minZ, v.z);
        maxZ = std::fmax(maxZ, v.z);
    }
    // Cosine falls as the angle from z grows, so the larger angle gives the lower bound.
    EXPECT_GE(minZ, std::cos(angle2) - 1e-6f);
    EXPECT_LE(maxZ, std::cos(angle1) + 1e-6f);
    EXPECT_LT(minZ, std::cos(angle2) + 0.02f); // the whole zone is reached
    EXPECT_GT(maxZ, std::cos(angle1) - 0.02f);
    // Uniform z has a deviation of about 0.577, so a mean of 2000 samples strays by about 0.013;
    // 0.05 leaves nearly four times that.
    EXPECT_NEAR(sumZ / 2000, 0.0, 0.05); // no bias towards a pole
}

} }  // namespace QE_TEST_FILE_SCOPE
