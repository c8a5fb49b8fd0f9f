// The S3TC block codec.
#include "qe/Dxt.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace Qe {

namespace Dxt {

ColorPair scTable31[256];
ColorPair scTable63[256];
const float oneWeights[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

namespace {

inline int expand5(int v) { return v << 3 | v >> 2; }
inline int expand6(int v) { return v << 2 | v >> 4; }

void initTables()
{
    for (int v = 0; v < 256; ++v) {
        int best = 1000000;
        for (int f = 0; f < 32; ++f)
            for (int s = 0; s < 32; ++s) {
                const int d = (2 * expand5(f) + expand5(s)) / 3 - v;
                if (d * d < best) {
                    best = d * d;
                    scTable31[v] = {static_cast<u8>(f), static_cast<u8>(s)};
                }
            }
        best = 1000000;
        for (int f = 0; f < 64; ++f)
            for (int s = 0; s < 64; ++s) {
                const int d = std::abs(expand6(f) - expand6(s)) + 64 * std::abs((2 * expand6(f) + expand6(s)) / 3 - v);
                if (d < best) {
                    best = d;
                    scTable63[v] = {static_cast<u8>(f), static_cast<u8>(s)};
                }
            }
    }
}

std::once_flag tablesOnce;

inline unsigned word16(const unsigned char* p) { return p[0] | p[1] << 8; }

inline void expand565(unsigned c, int* rgb)
{
    rgb[0] = expand5(static_cast<int>(c >> 11 & 31));
    rgb[1] = expand6(static_cast<int>(c >> 5 & 63));
    rgb[2] = expand5(static_cast<int>(c & 31));
}

void decodeColor(const unsigned char* block, unsigned char* rgb, bool alwaysFour)
{
    const unsigned c0 = word16(block);
    const unsigned c1 = word16(block + 2);
    int e0[3], e1[3];
    expand565(c0, e0);
    expand565(c1, e1);
    // Palette entries as packed little-endian R, G, B words.
    u32 palette[4];
    int p2[3], p3[3];
    for (int c = 0; c < 3; ++c) {
        if (alwaysFour || c0 > c1) {
            p2[c] = (2 * e0[c] + e1[c]) / 3;
            p3[c] = (e0[c] + 2 * e1[c]) / 3;
        } else {
            p2[c] = (e0[c] + e1[c]) >> 1;
            p3[c] = 0;
        }
    }
    palette[0] = static_cast<u32>(e0[0] | e0[1] << 8 | e0[2] << 16);
    palette[1] = static_cast<u32>(e1[0] | e1[1] << 8 | e1[2] << 16);
    palette[2] = static_cast<u32>(p2[0] | p2[1] << 8 | p2[2] << 16);
    palette[3] = static_cast<u32>(p3[0] | p3[1] << 8 | p3[2] << 16);
    const u32 indices = block[4] | block[5] << 8 | block[6] << 16 | static_cast<u32>(block[7]) << 24;
    // Four bytes per store; the last texel's store would pass the end, so it
    // takes three.
    for (int k = 0; k < 15; ++k) {
        const u32 v = palette[indices >> (2 * k) & 3];
        std::memcpy(rgb + 3 * k, &v, 4);
    }
    const u32 last = palette[indices >> 30];
    rgb[45] = static_cast<unsigned char>(last);
    rgb[46] = static_cast<unsigned char>(last >> 8);
    rgb[47] = static_cast<unsigned char>(last >> 16);
}

// ---- encoder ------------------------------------------------------------------
//
// Every pass over the 16 pixels is written without branches on
// structure-of-arrays data so that the compiler turns it into vector code;
// the arithmetic and its order are those of the plain formulas, so the
// blocks and errors do not depend on how the loops are compiled.

// Round to nearest, ties to even, as nearbyint does in the default rounding
// mode, without its library call; exact for |v| < 2^22, far beyond any value
// here (channels scaled to 0..255 or 0..63).
template <class T>
inline T roundEven(T v)
{
    constexpr float magic = 12582912.0f;  // 1.5 * 2^23
    return (v + magic) - magic;
}

// Four lanes of floats or ints: GCC's and Clang's vector types, which become
// SIMD code where the target has it and plain code elsewhere; every lane
// does the scalar arithmetic, so the results are the same either way.
typedef float F4 __attribute__((vector_size(16)));
typedef s32 I4 __attribute__((vector_size(16)));
// Bytes, 16-bit and 32-bit words: whole numbers, exact either way.
typedef u8 U8x16 __attribute__((vector_size(16)));
typedef u16 U16x8 __attribute__((vector_size(16)));
typedef u32 U32x4 __attribute__((vector_size(16)));

inline F4 splat(float v) { return F4{v, v, v, v}; }
inline I4 splat(s32 v) { return I4{v, v, v, v}; }
inline F4 select(I4 mask, F4 yes, F4 no) { return reinterpret_cast<F4>((reinterpret_cast<I4>(yes) & mask) | (reinterpret_cast<I4>(no) & ~mask)); }
inline I4 select(I4 mask, I4 yes, I4 no) { return (yes & mask) | (no & ~mask); }
// a where a < b (or a > b), else b: one min (max) instruction where the
// target has it, with select's result.
#if defined(__SSE__)
inline F4 lesser(F4 a, F4 b) { return __builtin_ia32_minps(a, b); }
inline F4 greater(F4 a, F4 b) { return __builtin_ia32_maxps(a, b); }
#else
inline F4 lesser(F4 a, F4 b) { return a < b ? a : b; }
inline F4 greater(F4 a, F4 b) { return a > b ? a : b; }
#endif
// Lane I of v in every lane.
template <int I>
inline F4 spread(F4 v)
{
    return __builtin_shufflevector(v, v, I, I, I, I);
}

// The sum of the four lanes, in a fixed order.
inline float laneSum(F4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Colours as lanes 0-2 of a vector, (R, G, B) or (Y, Cb, Cr). A coefficient
// of 0 stands where a channel has no term, so each lane does the scalar
// formula's products and sums in its order.
struct Space {
    float x;
    F4 toYCbCr(F4 rgb) const
    {
        const F4 r = spread<0>(rgb), g = spread<1>(rgb), b = spread<2>(rgb);
        return (F4{0.0011725491f, -0.00066156866f, 0.0019607844f, 0} * r +
                F4{0.002301961f, -0.0012992157f, -0.0016419609f, 0} * g +
                F4{0.00044705885f, 0.0019607844f, -0.00031882353f, 0} * b + F4{0, 0.5f, 0.5f, 0}) *
               F4{1, x, x, 1};
    }
    // Back to channels 0..1.
    F4 toRgb(F4 p) const
    {
        const F4 c = p / F4{1, x, x, 1} - F4{0, 0.5f, 0.5f, 0};
        const F4 y = spread<0>(c), cb = spread<1>(c), cr = spread<2>(c);
        return (y + F4{0, -0.34414f, 1.772f, 0} * cb) + F4{1.402f, -0.71414f, 0, 0} * cr;
    }
};

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A colour point quantised to a 5:6:5 word.
unsigned quantise(const Space& space, F4 p, bool clamp)
{
    F4 rgb = space.toRgb(p);
    if (clamp)
        rgb = lesser(greater(rgb, splat(0.0f)), splat(1.0f));
    // Rounded and clamped as whole floats (the channels here lie within a
    // few steps of 0..1), then the fields' sum, which a float holds exactly.
    const F4 top = {31, 63, 31, 0};
    const F4 c = lesser(greater(roundEven(top * rgb), splat(0.0f)), top);
    return static_cast<unsigned>(laneSum(c * F4{2048, 32, 1, 0}));
}

// Floats cut to whole numbers (toward zero: the values here are not
// negative, so down).
inline F4 truncated(F4 v) { return __builtin_convertvector(__builtin_convertvector(v, I4), F4); }

// A word's channels expanded to 8 bits, as whole floats in lanes 0-2: a
// 5-bit v becomes v << 3 | v >> 2, which is floor(33 v / 4), a 6-bit one
// v << 2 | v >> 4, floor(65 v / 16); the fields are scaled from where they
// sit in the word, and every product is exact.
inline F4 expandWord(unsigned word)
{
    const I4 fields = splat(static_cast<s32>(word)) & I4{0xF800, 0x07E0, 0x001F, 0};
    return truncated(__builtin_convertvector(fields, F4) * F4{33.0f / 8192, 65.0f / 512, 33.0f / 4, 0});
}

struct Palette {
    unsigned words[2];
    F4 rgb[2];        // the end points' channels (8 bits)
    F4 points[4];     // e0, e1, then c2, c3 (or the middle)
};

void setEndPoint(const Space& space, Palette& palette, int i, unsigned word)
{
    palette.words[i] = word;
    palette.rgb[i] = expandWord(word);
    palette.points[i] = space.toYCbCr(palette.rgb[i]);
}

// round(85 (2 e0 + e1) / 255) and round(127.5 (e0 + e1) / 255) on whole
// channel values: a third never ties, so the first is (s + 1) div 3 (the
// float third a hair above it, the product stays above a whole quotient
// and below the next); a half rounds to the even neighbour.
void computeInner(const Space& space, Palette& palette, bool four)
{
    const F4 e0 = palette.rgb[0], e1 = palette.rgb[1];
    if (four) {
        palette.points[2] = space.toYCbCr(truncated((2.0f * e0 + e1 + 1.0f) * (1.0f / 3)));
        palette.points[3] = space.toYCbCr(truncated((e0 + 2.0f * e1 + 1.0f) * (1.0f / 3)));
    } else {
        palette.points[2] = space.toYCbCr(roundEven((e0 + e1) * 0.5f));
    }
}

// The 16 pixels in (Y, Cb, Cr), one array per component.
struct Points {
    union {
        float c[3][16];
        F4 v[3][4];
    };
};

// Sixteen pixels' positions on the end points' line in four lane groups.
union Indices {
    I4 v[4];
    s32 i[16];
};

inline bool sameIndices(const Indices& a, const Indices& b)
{
    const I4 differ = (a.v[0] != b.v[0]) | (a.v[1] != b.v[1]) | (a.v[2] != b.v[2]) | (a.v[3] != b.v[3]);
    return ((differ[0] | differ[1]) | (differ[2] | differ[3])) == 0;
}

// Each pixel's squared distance to the nearer end point of a palette, and
// whether that is the second (the first on a tie): the start of every
// assignment to it, shared where two encodings start from the same ends.
struct EndDistances {
    F4 nearer[4];
    I4 second[4];
};

// A pixel group's squared distances to a palette point.
inline F4 distances(F4 point, const Points& points, int q)
{
    const F4 d0 = splat(point[0]) - points.v[0][q], d1 = splat(point[1]) - points.v[1][q],
             d2 = splat(point[2]) - points.v[2][q];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

void findEndDistances(const Palette& palette, const Points& points, EndDistances& out)
{
    for (int q = 0; q < 4; ++q) {
        const F4 first = distances(palette.points[0], points, q), second = distances(palette.points[1], points, q);
        out.second[q] = second < first;
        out.nearer[q] = lesser(second, first);
    }
}

// A block's pixels in (Y, Cb, Cr), their weights, and the principal end
// points quantised: shared by the encodings tried on it.
struct Prepared {
    Space space;
    Points points;
    F4 weights[4];
    I4 used[4];              // weight not 0
    const unsigned char* rgb;  // the pixels as given (the single colour sums them)
    float weightSum;
    F4 usedSums;             // Y, Cb and Cr of the pixels used, summed
    float usedCount;
    float spread;            // weighted squared distances from the weighted mean
    float lo[3], hi[3];
    Palette start;           // the end points of lo and hi
};


// laneSum of a, b, c and d in lanes 0 to 3: the four transposed, then the
// same additions in the same order, three instructions for all four.
inline F4 laneSums(F4 a, F4 b, F4 c, F4 d)
{
    const F4 abLow = __builtin_shufflevector(a, b, 0, 4, 1, 5), abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const F4 cdLow = __builtin_shufflevector(c, d, 0, 4, 1, 5), cdHigh = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    const F4 lane0 = __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5);
    const F4 lane1 = __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7);
    const F4 lane2 = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5);
    const F4 lane3 = __builtin_shufflevector(abHigh, cdHigh, 2, 3, 6, 7);
    return (lane0 + lane1) + (lane2 + lane3);
}

// The least (greatest) of the four lanes, in every lane.
inline F4 leastLane(F4 v)
{
    v = lesser(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
    return lesser(v, __builtin_shufflevector(v, v, 1, 0, 3, 2));
}
inline F4 greatestLane(F4 v)
{
    v = greater(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
    return greater(v, __builtin_shufflevector(v, v, 1, 0, 3, 2));
}

// The first pixel (`at`, -1 in a lane without one) of the lanes whose value
// is the extreme, or -1 when there is none. Pixel numbers are whole floats.
inline int firstAt(F4 extreme, F4 value, I4 at)
{
    const I4 candidate = (value == extreme) & (at >= 0);
    const float pixel = leastLane(select(candidate, __builtin_convertvector(at, F4), splat(16.0f)))[0];
    return pixel < 16 ? static_cast<int>(pixel) : -1;
}

// Returns the pixels' weighted squared distances from their weighted mean
// summed (the covariance's trace).
float calculatePcaEndPoints(const Points& points, const float* weights, float weightSum, float* minPoint, float* maxPoint)
{
    // Four pixels per lane group: sums run in four partial sums, added up
    // at the end, instead of one scalar chain per component.
    F4 w[4];
    std::memcpy(w, weights, sizeof w);
    F4 sums[3];
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        const F4* p = points.v[c];
        F4 sum = w[0] * p[0], low = p[0], high = p[0];
        for (int q = 1; q < 4; ++q) {
            sum += w[q] * p[q];
            low = lesser(p[q], low);
            high = greater(p[q], high);
        }
        sums[c] = sum;
        lo[c] = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
        hi[c] = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    }
    // The weighted mean and covariance: every pixel's deviation counted by
    // its weight (with no weight at all, nothing counts and the axis is 0).
    const F4 means = laneSums(sums[0], sums[1], sums[2], sums[2]) / (weightSum > 0 ? weightSum : 1.0f);
    const float mean[3] = {means[0], means[1], means[2]};
    F4 sxx = splat(0.0f), sxy = sxx, sxz = sxx, syy = sxx, syz = sxx, szz = sxx;
    for (int q = 0; q < 4; ++q) {
        const F4 dx = points.v[0][q] - mean[0];
        const F4 dy = points.v[1][q] - mean[1];
        const F4 dz = points.v[2][q] - mean[2];
        sxx += w[q] * dx * dx;
        sxy += w[q] * dx * dy;
        sxz += w[q] * dx * dz;
        syy += w[q] * dy * dy;
        syz += w[q] * dy * dz;
        szz += w[q] * dz * dz;
    }
    const F4 covariance = laneSums(sxx, sxy, sxz, syy), covarianceRest = laneSums(syz, szz, syz, szz);
    const float xx = covariance[0], xy = covariance[1], xz = covariance[2], yy = covariance[3], yz = covarianceRest[0],
                zz = covarianceRest[1];
    // Eight steps of the power iteration as two products with the fourth
    // power of the covariance: the same direction as eight normalised steps
    // (positive scales do not turn it), with two matrix squarings in place
    // of eight square roots and 24 divisions on the block's critical path.
    // The matrix is scaled to entries of at most 1 first, so its powers
    // neither overflow nor vanish.
    float m[6] = {xx, xy, xz, yy, yz, zz};
    float largest = 0;
    for (float v : m)
        largest = std::max(largest, std::fabs(v));
    float axis[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    if (largest > 0) {
        const float scale = 1.0f / largest;
        for (float& v : m)
            v *= scale;
        for (int square = 0; square < 2; ++square) {
            const float a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
            m[0] = a * a + b * b + c * c;
            m[1] = a * b + b * d + c * e;
            m[2] = a * c + b * e + c * f;
            m[3] = b * b + d * d + e * e;
            m[4] = b * c + d * e + e * f;
            m[5] = c * c + e * e + f * f;
        }
        for (int step = 0; step < 2; ++step) {
            const float a = m[0] * axis[0] + m[1] * axis[1] + m[2] * axis[2];
            const float b = m[1] * axis[0] + m[3] * axis[1] + m[4] * axis[2];
            const float c = m[2] * axis[0] + m[4] * axis[1] + m[5] * axis[2];
            // Bounded again so the second product cannot overflow.
            const float size = std::max(std::fabs(a), std::max(std::fabs(b), std::fabs(c)));
            const float inverse = size > 0 ? 1.0f / size : 0.0f;
            axis[0] = a * inverse;
            axis[1] = b * inverse;
            axis[2] = c * inverse;
        }
    } else {
        axis[0] = axis[1] = axis[2] = 0;
    }
    // The first weighted pixel of the least and of the greatest projection
    // on the axis: per lane, then across the lanes by value and pixel.
    F4 low = splat(1e20f), high = splat(-1e20f);
    I4 lowAt = splat(-1), highAt = splat(-1);
    for (int q = 0; q < 4; ++q) {
        const F4 t = points.v[0][q] * axis[0] + points.v[1][q] * axis[1] + points.v[2][q] * axis[2];
        const I4 at = I4{0, 1, 2, 3} + 4 * q;
        const I4 used = w[q] != 0.0f;
        const I4 lower = (t < low) & used;
        const I4 higher = (t > high) & used;
        low = select(lower, t, low);
        lowAt = select(lower, at, lowAt);
        high = select(higher, t, high);
        highAt = select(higher, at, highAt);
    }
    const int first = firstAt(leastLane(low), low, lowAt);
    const int last = firstAt(greatestLane(high), high, highAt);
    for (int c = 0; c < 3; ++c) {
        minPoint[c] = first >= 0 ? points.c[c][first] : 0;
        maxPoint[c] = last >= 0 ? points.c[c][last] : 0;
    }
    return (xx + yy) + zz;
}

void writeColorBlock(unsigned char* block, unsigned first, unsigned second, u32 indices)
{
    // One little-endian word, stored a byte at a time (one store where the
    // target is little-endian).
    const u64 word = (first & 0xFFFFu) | u64{second & 0xFFFFu} << 16 | u64{indices} << 32;
    for (int i = 0; i < 8; ++i)
        block[i] = static_cast<unsigned char>(word >> (8 * i));
}

// Pixel group q's channels (R, G, B) as floats.
inline void channels(const unsigned char* rgb, int q, F4& r, F4& g, F4& b)
{
    const unsigned char* t = rgb + 12 * q;
    r = F4{static_cast<float>(t[0]), static_cast<float>(t[3]), static_cast<float>(t[6]), static_cast<float>(t[9])};
    g = F4{static_cast<float>(t[1]), static_cast<float>(t[4]), static_cast<float>(t[7]), static_cast<float>(t[10])};
    b = F4{static_cast<float>(t[2]), static_cast<float>(t[5]), static_cast<float>(t[8]), static_cast<float>(t[11])};
}

void prepare(const unsigned char* rgb, const float* weights, float x, Prepared& out)
{
    out.space = Space{x};
    out.rgb = rgb;
    F4 weightSums = {}, pointSums[3] = {}, usedCounts = {};
    // Space::toYCbCr, four pixels at a time.
    for (int q = 0; q < 4; ++q) {
        F4 r, g, b;
        channels(rgb, q, r, g, b);
        out.points.v[0][q] = 0.0011725491f * r + 0.002301961f * g + 0.00044705885f * b;
        out.points.v[1][q] = (-0.00066156866f * r - 0.0012992157f * g + 0.0019607844f * b + 0.5f) * x;
        out.points.v[2][q] = (0.0019607844f * r - 0.0016419609f * g - 0.00031882353f * b + 0.5f) * x;
        std::memcpy(&out.weights[q], weights + 4 * q, sizeof(F4));
        out.used[q] = out.weights[q] != 0.0f;
        weightSums += out.weights[q];
        for (int c = 0; c < 3; ++c)
            pointSums[c] += select(out.used[q], out.points.v[c][q], splat(0.0f));
        usedCounts += select(out.used[q], splat(1.0f), splat(0.0f));
    }
    out.weightSum = laneSum(weightSums);
    // Lane 3 holds the count of the pixels used.
    out.usedSums = laneSums(pointSums[0], pointSums[1], pointSums[2], usedCounts);
    out.usedCount = out.usedSums[3];
    out.spread = calculatePcaEndPoints(out.points, weights, out.weightSum, out.lo, out.hi);
    // Both end-point encodings start from the principal end points.
    setEndPoint(out.space, out.start, 0, quantise(out.space, F4{out.lo[0], out.lo[1], out.lo[2], 0}, false));
    setEndPoint(out.space, out.start, 1, quantise(out.space, F4{out.hi[0], out.hi[1], out.hi[2], 0}, false));
}

// The position on the end points' line of palette entry k: 0 at e1, n at
// e0, for n + 1 entries.
template <int N>
constexpr int linePosition[N] = {};
template <>
constexpr int linePosition<4>[4] = {3, 0, 2, 1};
template <>
constexpr int linePosition<3>[3] = {2, 0, 1};

// Every pixel's nearest palette entry (ties to the earlier entry), as its
// line position, and the weighted sum of the distances to them; FromEnds:
// the end points' entries are taken from `ends`.
template <int N, bool FromEnds = false>
float assign(const Palette& palette, const Prepared& block, Indices& nearest, const EndDistances* ends = nullptr)
{
    // Entry by entry over the four lane groups, so an entry's three values
    // and the groups' best distances stay in registers.
    F4 best[4];
    I4 chosen[4];
    if constexpr (FromEnds)
        for (int q = 0; q < 4; ++q) {
            best[q] = ends->nearer[q];
            chosen[q] = select(ends->second[q], splat(linePosition<N>[1]), splat(linePosition<N>[0]));
        }
#pragma GCC unroll 4
    for (int k = FromEnds ? 2 : 0; k < N; ++k)
        for (int q = 0; q < 4; ++q) {
            const F4 d = distances(palette.points[k], block.points, q);
            if (k == 0) {
                best[q] = d;
                chosen[q] = splat(linePosition<N>[0]);
            } else {
                chosen[q] = select(d < best[q], splat(linePosition<N>[k]), chosen[q]);
                best[q] = lesser(d, best[q]);
            }
        }
    F4 total = splat(0.0f);
    for (int q = 0; q < 4; ++q) {
        total += block.weights[q] * best[q];
        nearest.v[q] = chosen[q];
    }
    return laneSum(total);
}

// Least-squares refit of both end points on the line e1 + m (e0 - e1) / n,
// each pixel at the line position m of the palette entry it was assigned.
template <int N>
void optimizeEndPoints(const Prepared& block, const Indices& position, Palette& palette)
{
    const Space& space = block.space;
    const Points& points = block.points;
    constexpr int n = N - 1;
    // Four pixels per lane group; a pixel of weight 0 adds zeros. The sums
    // of positions and their squares are whole numbers, which floats hold
    // exactly whatever the order of the sums.
    F4 sumT[3] = {}, sums = {}, squares = {};
    for (int q = 0; q < 4; ++q) {
        const F4 m = __builtin_convertvector(position.v[q] & block.used[q], F4);
        sums += m;
        squares += m * m;
        for (int c = 0; c < 3; ++c)
            sumT[c] += m * points.v[c][q];
    }
    // Lanes 0-2: the channels' sums (lane 3 repeats lane 2's, unused).
    const F4 S = block.usedSums;
    const F4 T = laneSums(sumT[0], sumT[1], sumT[2], sumT[2]);
    // U1 and U2 are the same sums of n - m.
    const float count = block.usedCount;
    const float M1 = laneSum(sums), M2 = laneSum(squares);
    const float fn = static_cast<float>(n);
    const float U1 = fn * count - M1;
    const float U2 = fn * fn * count - 2 * fn * M1 + M2;
    if (U1 * U1 != count * U2) {
        const float d = count * U2 - U1 * U1;
        setEndPoint(space, palette, 0, quantise(space, ((U2 - fn * U1) * S + U1 * T) / d, true));
    }
    if (M1 * M1 != count * M2) {
        const float d = count * M2 - M1 * M1;
        setEndPoint(space, palette, 1, quantise(space, (M2 * S - M1 * T) / d, true));
    }
}

// An end-point encoding found: its error, words and each pixel's line
// position.
struct Encoding {
    float error;
    unsigned words[2];
    Indices positions;
};

// The search from the principal end points; `startEnds`, where given, the
// pixels' distances to them.
template <bool Four>
void encodeColors(const Prepared& block, Encoding& out, const EndDistances* startEnds = nullptr)
{
    constexpr int size = Four ? 4 : 3;
    const Space& space = block.space;
    Palette palette = block.start;
    computeInner(space, palette, Four);
    // The assignment of the current palette, and the one of the refit tried.
    Indices assigned[2];
    Indices* index = &assigned[0];
    Indices* tried = &assigned[1];
    float error = startEnds ? assign<size, true>(palette, block, *index, startEnds) : assign<size>(palette, block, *index);
    for (int round = 0; round < 4; ++round) {
        const Palette saved = palette;
        optimizeEndPoints<size>(block, *index, palette);
        // The same words give the same palette, assignment and error, which
        // would not be kept: the search has settled.
        if (palette.words[0] == saved.words[0] && palette.words[1] == saved.words[1])
            break;
        computeInner(space, palette, Four);
        const float refitted = assign<size>(palette, block, *tried);
        if (!(refitted < error)) {
            palette = saved;
            break;
        }
        error = refitted;
        std::swap(index, tried);
        // An unchanged assignment would refit to the same words.
        if (sameIndices(*index, *tried))
            break;
    }
    out.error = error;
    out.words[0] = palette.words[0];
    out.words[1] = palette.words[1];
    out.positions = *index;
}

template <bool Four>
void writeColors(const Encoding& encoding, unsigned char* out)
{
    const unsigned c0 = encoding.words[0];
    const unsigned c1 = encoding.words[1];
    if (c0 == c1) {
        writeColorBlock(out, c0, c1, 0);
        return;
    }
    // Four colours need the larger word first, three the smaller.
    const bool swapped = Four ? c0 < c1 : c0 > c1;
    // Byte q of lane l: the line position of pixel 4 q + l (bits 1 and 0),
    // made its entry bit by bit. Four colours: positions 0 to 3 are entries
    // 1, 3, 2, 0, swapped 0, 2, 3, 1; three colours: 0 to 2 are 1, 2, 0,
    // swapped 0, 2, 1.
    const Indices& p = encoding.positions;
    const U32x4 positions = reinterpret_cast<U32x4>(p.v[0] | p.v[1] << 8 | p.v[2] << 16 | p.v[3] << 24);
    const U32x4 low = positions & 0x01010101u, high = positions >> 1 & 0x01010101u;
    const U32x4 entryHigh = Four ? low ^ high : low;
    const U32x4 entryLow = swapped ? high : (Four ? high : low | high) ^ 0x01010101u;
    const U32x4 entries = entryHigh << 1 | entryLow;
    // Lane l then holds bits 2 l of each index byte.
    const u32 indices = (entries[0] | entries[1] << 2) | (entries[2] << 4 | entries[3] << 6);
    if (swapped)
        writeColorBlock(out, c1, c0, indices);
    else
        writeColorBlock(out, c0, c1, indices);
}

// Whether the single colour can come out no worse than `error`: its
// weighted error is at least the pixels' spread about their weighted mean,
// which no one colour beats; the margin stands for the rounding of both
// sums, far below an 8-bit step (about 1.5e-5).
inline bool singleColorMayWin(const Prepared& block, float error)
{
    return !(block.spread * 0.999f > error + 1e-9f);
}

// The weighted mean colour, its error weighted as the other encodings'
// (where every weight is 0 nothing counts: black, error 0).
float compressSingleColor(const Prepared& block, unsigned char* out)
{
    F4 sums[3] = {};
    for (int q = 0; q < 4; ++q) {
        F4 r, g, b;
        channels(block.rgb, q, r, g, b);
        sums[0] += block.weights[q] * r;
        sums[1] += block.weights[q] * g;
        sums[2] += block.weights[q] * b;
    }
    const F4 channelSums = laneSums(sums[0], sums[1], sums[2], sums[2]);
    int v[3] = {};
    for (int c = 0; block.weightSum > 0 && c < 3; ++c)
        v[c] = clampInt(static_cast<int>(roundEven(channelSums[c] / block.weightSum)), 0, 255);
    const ColorPair r = scTable31[v[0]], g = scTable63[v[1]], b = scTable31[v[2]];
    const unsigned c0 = static_cast<unsigned>(r.first << 11 | g.first << 5 | b.first);
    const unsigned c1 = static_cast<unsigned>(r.second << 11 | g.second << 5 | b.second);
    if (c0 >= c1)
        writeColorBlock(out, c0, c1, 0xAAAAAAAAu);
    else
        writeColorBlock(out, c1, c0, 0xFFFFFFFFu);
    const F4 colour = block.space.toYCbCr(F4{roundEven((2.0f * expand5(r.first) + expand5(r.second)) / 3.0f),
                                             roundEven((2.0f * expand6(g.first) + expand6(g.second)) / 3.0f),
                                             roundEven((2.0f * expand5(b.first) + expand5(b.second)) / 3.0f), 0});
    F4 total = splat(0.0f);
    for (int q = 0; q < 4; ++q) {
        const F4 d0 = block.points.v[0][q] - colour[0];
        const F4 d1 = block.points.v[1][q] - colour[1];
        const F4 d2 = block.points.v[2][q] - colour[2];
        total += block.weights[q] * (d0 * d0 + d1 * d1 + d2 * d2);
    }
    return laneSum(total);
}

} // namespace

void initialize()
{
    std::call_once(tablesOnce, initTables);
}

void decompressDxt1(const unsigned char* block, unsigned char* rgb)
{
    decodeColor(block, rgb, false);
}

void decompressDxtColor4(const unsigned char* block, unsigned char* rgb)
{
    decodeColor(block, rgb, true);
}

void decompressDxt3Alpha(const unsigned char* block, unsigned char* alpha)
{
    for (int i = 0; i < 8; ++i) {
        alpha[2 * i] = static_cast<unsigned char>((block[i] & 15) * 17);
        alpha[2 * i + 1] = static_cast<unsigned char>((block[i] >> 4) * 17);
    }
}

void decompressDxt5Alpha(const unsigned char* block, unsigned char* alpha)
{
    const int a0 = block[0];
    const int a1 = block[1];
    unsigned char values[8];
    values[0] = static_cast<unsigned char>(a0);
    values[1] = static_cast<unsigned char>(a1);
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            values[i + 1] = static_cast<unsigned char>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i)
            values[i + 1] = static_cast<unsigned char>(((5 - i) * a0 + i * a1) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    // Two runs of eight 3-bit indices.
    for (int half = 0; half < 2; ++half) {
        const unsigned char* p = block + 2 + 3 * half;
        const u32 bits = p[0] | p[1] << 8 | p[2] << 16;
        for (int k = 0; k < 8; ++k)
            alpha[8 * half + k] = values[bits >> (3 * k) & 7];
    }
}

void decompressDxt3(const unsigned char* block, unsigned char* rgb, unsigned char* alpha)
{
    decompressDxt3Alpha(block, alpha);
    decodeColor(block + 8, rgb, true);
}

void decompressDxt5(const unsigned char* block, unsigned char* rgb, unsigned char* alpha)
{
    decompressDxt5Alpha(block, alpha);
    decodeColor(block + 8, rgb, true);
}

float compress4Colors_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x)
{
    Prepared prepared;
    prepare(rgb, weights, x, prepared);
    Encoding four;
    encodeColors<true>(prepared, four);
    writeColors<true>(four, block);
    return four.error;
}

float compress3Colors_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x)
{
    Prepared prepared;
    prepare(rgb, weights, x, prepared);
    Encoding three;
    encodeColors<false>(prepared, three);
    writeColors<false>(three, block);
    return three.error;
}

float compressSingleColor_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x)
{
    Prepared prepared;
    prepare(rgb, weights, x, prepared);
    return compressSingleColor(prepared, block);
}

float compressDxt1_YCbCr(const unsigned char* rgb, unsigned char* block, float x)
{
    Prepared prepared;
    prepare(rgb, oneWeights, x, prepared);
    // Both encodings start from the same end points.
    EndDistances startEnds;
    findEndDistances(prepared.start, prepared.points, startEnds);
    Encoding three, four;
    encodeColors<false>(prepared, three, &startEnds);
    encodeColors<true>(prepared, four, &startEnds);
    const float e3 = three.error, e4 = four.error;
    // The single colour is kept only at an error of at most both others.
    unsigned char single[8];
    float e1 = std::numeric_limits<float>::infinity();
    if (singleColorMayWin(prepared, std::min(e3, e4)))
        e1 = compressSingleColor(prepared, single);
    if (e4 <= e3 && e4 <= e1) {
        writeColors<true>(four, block);
        return e4;
    }
    if (e1 <= e3 && e1 <= e4) {
        std::memcpy(block, single, 8);
        return e1;
    }
    writeColors<false>(three, block);
    return e3;
}

namespace {

// Sixteen alpha values, a byte a lane: exact integer arithmetic, so vector
// code and plain code give the same results.

// v (0 to 255) in every byte: four copies in a word, then four words.
inline U8x16 splatAlpha(int v) { return reinterpret_cast<U8x16>(U32x4{} + static_cast<u32>(v) * 0x01010101u); }
inline U8x16 lesser(U8x16 a, U8x16 b) { return a < b ? a : b; }
inline U8x16 greater(U8x16 a, U8x16 b) { return a > b ? a : b; }
inline U8x16 distance(U8x16 a, U8x16 b) { return greater(a, b) - lesser(a, b); }

// The sum of the lanes' squares (at most 16 * 255^2).
inline int squareSum(U8x16 d)
{
#if defined(__SSE2__)
    // Widened to 16 bits; each multiply-add squares eight and adds pairs.
    typedef s16 S16x8 __attribute__((vector_size(16)));
    const U8x16 zero = {};
    const S16x8 low = reinterpret_cast<S16x8>(
        __builtin_shufflevector(d, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const S16x8 high = reinterpret_cast<S16x8>(
        __builtin_shufflevector(d, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    I4 sums = __builtin_ia32_pmaddwd128(low, low) + __builtin_ia32_pmaddwd128(high, high);
    // Whole numbers: any order of the additions gives the same sum.
    sums += __builtin_shufflevector(sums, sums, 2, 3, 0, 1);
    sums += __builtin_shufflevector(sums, sums, 1, 0, 3, 2);
    return sums[0];
#else
    int sum = 0;
    for (int k = 0; k < 16; ++k)
        sum += d[k] * d[k];
    return sum;
#endif
}

inline U8x16 loadAlpha(const unsigned char* alpha)
{
    U8x16 a;
    std::memcpy(&a, alpha, sizeof a);
    return a;
}

// The eight values of an alpha block's end points, in 16-bit lanes.
U16x8 alphaPalette(int a0, int a1)
{
    const U16x8 first = U16x8{} + static_cast<u16>(a0), second = U16x8{} + static_cast<u16>(a1);
    if (a0 > a1)
        return (first * U16x8{7, 0, 6, 5, 4, 3, 2, 1} + second * U16x8{0, 7, 1, 2, 3, 4, 5, 6}) / 7;
    return (first * U16x8{5, 0, 4, 3, 2, 1, 0, 0} + second * U16x8{0, 5, 1, 2, 3, 4, 0, 0}) / 5 +
           U16x8{0, 0, 0, 0, 0, 0, 0, 255};
}

// Palette values (0 to 255) with each value in both bytes of its lane, so
// lane K spread over the vector has it in every byte.
inline U16x8 doubled(U16x8 values) { return values | values << 8; }
template <int K>
inline U8x16 valueAt(U16x8 doubledValues)
{
    return reinterpret_cast<U8x16>(__builtin_shufflevector(doubledValues, doubledValues, K, K, K, K, K, K, K, K));
}

// The nearest distance so far lowered to that of palette values K.
template <int... K>
inline U8x16 nearestDistance(U8x16 a, U16x8 doubledValues, U8x16 nearest, std::integer_sequence<int, K...>)
{
    ((nearest = lesser(nearest, distance(a, valueAt<K>(doubledValues)))), ...);
    return nearest;
}

// Sixteen 3-bit indices packed pixel 0 first: neighbours joined in ever
// wider lanes (on a little-endian target; plain shifts elsewhere).
inline u64 packIndices(U8x16 index)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    typedef u64 U64x2 __attribute__((vector_size(16)));
    const U16x8 pairs = reinterpret_cast<U16x8>(index);
    const U32x4 fours = reinterpret_cast<U32x4>((pairs & 0xFF) | (pairs >> 8) << 3);
    const U64x2 eights = reinterpret_cast<U64x2>((fours & 0xFFFF) | (fours >> 16) << 6);
    const U64x2 halves = (eights & 0xFFFFFFFF) | (eights >> 32) << 12;
    return halves[0] | halves[1] << 24;
#else
    u64 packed = 0;
    for (int k = 15; k >= 0; --k)
        packed = packed << 3 | static_cast<u64>(index[k]);
    return packed;
#endif
}

// Indices of the nearest palette values (ties to the lower index), packed
// pixel 0 first; the error is the sum of squares.
int alphaIndices(const unsigned char* alpha, U16x8 values, u64* bits)
{
    const U8x16 a = loadAlpha(alpha);
    const U16x8 twice = doubled(values);
    U8x16 best = distance(a, valueAt<0>(twice)), chosen = {};
    const auto consider = [&](U8x16 value, int i) {
        const U8x16 d = distance(a, value);
        chosen = d < best ? splatAlpha(i) : chosen;
        best = lesser(d, best);
    };
    consider(valueAt<1>(twice), 1);
    consider(valueAt<2>(twice), 2);
    consider(valueAt<3>(twice), 3);
    consider(valueAt<4>(twice), 4);
    consider(valueAt<5>(twice), 5);
    consider(valueAt<6>(twice), 6);
    consider(valueAt<7>(twice), 7);
    *bits = packIndices(chosen);
    return squareSum(best);
}

void writeAlphaBits(int a0, int a1, u64 bits, unsigned char* block)
{
    block[0] = static_cast<unsigned char>(a0);
    block[1] = static_cast<unsigned char>(a1);
    for (int i = 2; i < 8; ++i, bits >>= 8)
        block[i] = static_cast<unsigned char>(bits);
}

int writeAlphaBlock(const unsigned char* alpha, int a0, int a1, unsigned char* block)
{
    u64 bits;
    const int error = alphaIndices(alpha, alphaPalette(a0, a1), &bits);
    writeAlphaBits(a0, a1, bits, block);
    return error;
}


// The first method's end points: the largest and the smallest alpha.
void alphaRange(const unsigned char* alpha, int* hi, int* lo)
{
    // Halved three times by swapping whole 8-, 4- and 2-byte lanes, the
    // least and greatest of the even and of the odd bytes meet in bytes 0
    // and 1.
    typedef u64 U64x2 __attribute__((vector_size(16)));
    U8x16 least = loadAlpha(alpha), most = least;
    const auto fold = [&](U8x16 leastSwapped, U8x16 mostSwapped) {
        least = lesser(least, leastSwapped);
        most = greater(most, mostSwapped);
    };
    const auto swap8 = [](U8x16 v) {
        const U64x2 w = reinterpret_cast<U64x2>(v);
        return reinterpret_cast<U8x16>(__builtin_shufflevector(w, w, 1, 0));
    };
    const auto swap4 = [](U8x16 v) {
        const U32x4 w = reinterpret_cast<U32x4>(v);
        return reinterpret_cast<U8x16>(__builtin_shufflevector(w, w, 1, 0, 3, 2));
    };
    const auto swap2 = [](U8x16 v) {
        const U16x8 w = reinterpret_cast<U16x8>(v);
        return reinterpret_cast<U8x16>(__builtin_shufflevector(w, w, 1, 0, 3, 2, 5, 4, 7, 6));
    };
    fold(swap8(least), swap8(most));
    fold(swap4(least), swap4(most));
    fold(swap2(least), swap2(most));
    *lo = std::min(least[0], least[1]);
    *hi = std::max(most[0], most[1]);
}

// The second method's end points and error. Every pair (p, q) of the
// distinct values between 0 and 255 is tried. For p <= q the six-value
// palette's error splits in three exact parts: a pixel below p is nearest to
// 0 or p, one above q to q or 255, and one between to an interpolated value.
// The first two parts depend on p or q alone and are computed once; a pair
// whose outer parts already reach the best error cannot replace it (only a
// strictly smaller error does) and is skipped.
//
// Only pairs of an error below `bound` are looked for: the first pair of the
// smallest error when one is, else none (-1, bestP and bestQ untouched). A
// block without values strictly between 0 and 255 is pair (0, 255), error 0.
int bestSixValuePair(const unsigned char* alpha, int* bestP, int* bestQ, int bound)
{
    // The distinct values, rising: a bit per value, read back in order.
    u64 present[4] = {};
    for (int k = 0; k < 16; ++k)
        present[alpha[k] >> 6] |= u64{1} << (alpha[k] & 63);
    // Pixels of 0 or 255 sit on a palette value of every pair.
    present[0] &= ~u64{1};
    present[3] &= ~(u64{1} << 63);
    int distinct[16];
    int n = 0;
    for (int w = 0; w < 4; ++w)
        for (u64 bits = present[w]; bits; bits &= bits - 1)
            distinct[n++] = 64 * w + __builtin_ctzll(bits);
    if (n == 0) {
        *bestP = 0, *bestQ = 255;
        return 0;
    }
    // The outer parts over all sixteen pixels at once, worked out as the
    // search reaches them (most blocks need only a few): a pixel not below p
    // (not above q) is 0 away in the saturated difference.
    const U8x16 a = loadAlpha(alpha);
    const U8x16 outer = lesser(a, ~a);
    const auto belowPart = [&](int i) {
        const U8x16 p = splatAlpha(distinct[i]);
        return squareSum(lesser(a, greater(p, a) - a));
    };
    int above[16];
    int aboveFrom = n;  // above[j] is known for j >= aboveFrom
    const auto abovePart = [&](int j) {
        for (; aboveFrom > j; --aboveFrom) {
            const U8x16 q = splatAlpha(distinct[aboveFrom - 1]);
            above[aboveFrom - 1] = squareSum(lesser(~a, greater(a, q) - q));
        }
        return above[j];
    };
    // The error of one pair: every pixel's distance to the nearest of the
    // six values (the palette's first six lanes) or of 0 and 255.
    const auto pairError = [&](int i, int j) {
        const U16x8 values = doubled(alphaPalette(distinct[i], distinct[j]));
        return squareSum(nearestDistance(a, values, outer, std::make_integer_sequence<int, 6>()));
    };
    // The pair of the outermost values is usually close to the best, and
    // its error bounds the search from the start; the search still keeps
    // the first pair of the smallest error, which may be that one.
    const int outermost = pairError(0, n - 1);
    int bestError = std::min(bound, outermost + 1);
    bool found = false;
    // The part below rises with p and the part above falls with q, to 0 at
    // the last value, so the pairs of one p whose outer parts pass are the
    // last ones: found from the end, then tried in order.
    for (int i = 0; i < n; ++i) {
        const int below = belowPart(i);
        if (below >= bestError)
            break;
        int j = n - 1;
        while (j > i && below + abovePart(j - 1) < bestError)
            --j;
        for (; j < n; ++j) {
            if (below + abovePart(j) >= bestError)
                continue;
            const int error = i == 0 && j == n - 1 ? outermost : pairError(i, j);
            if (error < bestError) {
                bestError = error;
                found = true;
                *bestP = distinct[i];
                *bestQ = distinct[j];
            }
        }
    }
    return found ? bestError : -1;
}

} // namespace

int compressDxt5Alpha_m1(const unsigned char* alpha, unsigned char* block)
{
    int hi, lo;
    alphaRange(alpha, &hi, &lo);
    if (hi == lo) {
        // The decoder reads equal end points with the six-value rule; every
        // texel is end point 0.
        block[0] = block[1] = static_cast<unsigned char>(hi);
        std::memset(block + 2, 0, 6);
        return 0;
    }
    return writeAlphaBlock(alpha, hi, lo, block);
}

int compressDxt5Alpha_m2(const unsigned char* alpha, unsigned char* block)
{
    int p = 0, q = 255;
    const int error = bestSixValuePair(alpha, &p, &q, 1 << 30);
    writeAlphaBlock(alpha, p, q, block);
    return error;
}

int compressDxt5Alpha(const unsigned char* alpha, unsigned char* block)
{
    int hi, lo;
    alphaRange(alpha, &hi, &lo);
    // Equal end points are one value, which a six-value pair matches
    // exactly (error 0); only distinct ones can do better.
    int bound = 1 << 30;
    u64 bits = 0;
    if (hi != lo) {
        // The six-value pair is kept unless the eight values are strictly
        // better, so only pairs of at most their error are worth finding.
        bound = alphaIndices(alpha, alphaPalette(hi, lo), &bits) + 1;
    }
    int p, q;
    const int e2 = bestSixValuePair(alpha, &p, &q, bound);
    if (e2 < 0) {
        // The eight values won: their indices are the ones just found.
        writeAlphaBits(hi, lo, bits, block);
        return bound - 1;
    }
    writeAlphaBlock(alpha, p, q, block);
    return e2;
}

float compressDxt5_YCbCr(const unsigned char* rgb, const unsigned char* alpha, unsigned char* block, float x)
{
    float weights[16];
    for (int i = 0; i < 16; ++i)
        weights[i] = 0.2f + 0.003137255f * alpha[i];
    compressDxt5Alpha(alpha, block);
    Prepared prepared;
    prepare(rgb, weights, x, prepared);
    Encoding four;
    encodeColors<true>(prepared, four);
    if (!singleColorMayWin(prepared, four.error)) {
        writeColors<true>(four, block + 8);
        return four.error;
    }
    const float e1 = compressSingleColor(prepared, block + 8);
    if (four.error < e1) {
        writeColors<true>(four, block + 8);
        return four.error;
    }
    return e1;
}

} // namespace Dxt

} // namespace Qe
