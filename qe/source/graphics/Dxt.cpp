// The S3TC block codec.
#include "qe/Dxt.h"

#include <cmath>
#include <cstring>
#include <mutex>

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

struct Space {
    float x;
    void toYCbCr(float r, float g, float b, float* p) const
    {
        p[0] = 0.0011725491f * r + 0.002301961f * g + 0.00044705885f * b;
        p[1] = (-0.00066156866f * r - 0.0012992157f * g + 0.0019607844f * b + 0.5f) * x;
        p[2] = (0.0019607844f * r - 0.0016419609f * g - 0.00031882353f * b + 0.5f) * x;
    }
    // Back to channels 0..1.
    void toRgb(const float* p, float* rgb) const
    {
        const float cb = p[1] / x - 0.5f;
        const float cr = p[2] / x - 0.5f;
        rgb[0] = p[0] + 1.402f * cr;
        rgb[1] = p[0] - 0.34414f * cb - 0.71414f * cr;
        rgb[2] = p[0] + 1.772f * cb;
    }
};

inline float distance(const float* a, const float* b)
{
    const float d0 = a[0] - b[0];
    const float d1 = a[1] - b[1];
    const float d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A colour point quantised to a 5:6:5 word.
unsigned quantise(const Space& space, const float* p, bool clamp)
{
    float rgb[3];
    space.toRgb(p, rgb);
    if (clamp)
        for (float& c : rgb)
            c = c < 0 ? 0 : (c > 1 ? 1 : c);
    const int r = clampInt(static_cast<int>(std::nearbyint(31 * rgb[0])), 0, 31);
    const int g = clampInt(static_cast<int>(std::nearbyint(63 * rgb[1])), 0, 63);
    const int b = clampInt(static_cast<int>(std::nearbyint(31 * rgb[2])), 0, 31);
    return static_cast<unsigned>(r << 11 | g << 5 | b);
}

// The palette point of a word: expanded to 8 bits, back in YCbCr.
void wordPoint(const Space& space, unsigned word, float* p, int* rgb8)
{
    expand565(word, rgb8);
    space.toYCbCr(static_cast<float>(rgb8[0]), static_cast<float>(rgb8[1]), static_cast<float>(rgb8[2]), p);
}

struct Palette {
    unsigned words[2];
    int rgb[2][3];
    float points[4][3];     // e0, e1, then c2, c3 (or the middle)
};

void setEndPoint(const Space& space, Palette& palette, int i, unsigned word)
{
    palette.words[i] = word;
    wordPoint(space, word, palette.points[i], palette.rgb[i]);
}

void computeInner(const Space& space, Palette& palette, bool four)
{
    const int* e0 = palette.rgb[0];
    const int* e1 = palette.rgb[1];
    if (four) {
        float c2[3], c3[3];
        for (int c = 0; c < 3; ++c) {
            c2[c] = std::nearbyint(85.0f * (2 * e0[c] + e1[c]) / 255.0f);
            c3[c] = std::nearbyint(85.0f * (e0[c] + 2 * e1[c]) / 255.0f);
        }
        space.toYCbCr(c2[0], c2[1], c2[2], palette.points[2]);
        space.toYCbCr(c3[0], c3[1], c3[2], palette.points[3]);
    } else {
        float m[3];
        for (int c = 0; c < 3; ++c)
            m[c] = std::nearbyint(127.5f * (e0[c] + e1[c]) / 255.0f);
        space.toYCbCr(m[0], m[1], m[2], palette.points[2]);
    }
}

int nearestIndex(const Palette& palette, int n, const float* point)
{
    int best = 0;
    float bestDistance = distance(palette.points[0], point);
    for (int i = 1; i < n; ++i) {
        const float d = distance(palette.points[i], point);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

float paletteError(const Palette& palette, int n, const float (*points)[3], const float* weights)
{
    float error = 0;
    for (int i = 0; i < 16; ++i)
        error += weights[i] * distance(palette.points[nearestIndex(palette, n, points[i])], points[i]);
    return error;
}

void calculatePcaEndPoints(const float (*points)[3], const float* weights, float* minPoint, float* maxPoint)
{
    float mean[3] = {0, 0, 0};
    float lo[3] = {points[0][0], points[0][1], points[0][2]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            mean[c] += weights[i] * points[i][c];
            lo[c] = points[i][c] < lo[c] ? points[i][c] : lo[c];
            hi[c] = points[i][c] > hi[c] ? points[i][c] : hi[c];
        }
    for (float& m : mean)
        m /= 16.0f;
    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (int i = 0; i < 16; ++i) {
        const float dx = weights[i] * points[i][0] - mean[0];
        const float dy = weights[i] * points[i][1] - mean[1];
        const float dz = weights[i] * points[i][2] - mean[2];
        xx += dx * dx;
        xy += dx * dy;
        xz += dx * dz;
        yy += dy * dy;
        yz += dy * dz;
        zz += dz * dz;
    }
    float axis[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    for (int iteration = 0; iteration < 8; ++iteration) {
        const float a = xx * axis[0] + xy * axis[1] + xz * axis[2];
        const float b = xy * axis[0] + yy * axis[1] + yz * axis[2];
        const float c = xz * axis[0] + yz * axis[1] + zz * axis[2];
        axis[0] = a;
        axis[1] = b;
        axis[2] = c;
        const float length = std::sqrt(a * a + b * b + c * c);
        if (length > 1e-10f)
            for (float& v : axis)
                v /= length;
    }
    float least = 1e20f, most = -1e20f;
    int first = -1, last = -1;
    for (int i = 0; i < 16; ++i) {
        if (weights[i] == 0)
            continue;
        const float t = points[i][0] * axis[0] + points[i][1] * axis[1] + points[i][2] * axis[2];
        if (t < least) {
            least = t;
            first = i;
        }
        if (t > most) {
            most = t;
            last = i;
        }
    }
    for (int c = 0; c < 3; ++c) {
        minPoint[c] = first >= 0 ? points[first][c] : 0;
        maxPoint[c] = last >= 0 ? points[last][c] : 0;
    }
}

// Least-squares refit of both end points on the line e1 + m (e0 - e1) / n.
void optimizeEndPoints(const Space& space, const float (*points)[3], const float* weights, int n,
                       const int* positions, int paletteSize, Palette& palette)
{
    float S[3] = {0, 0, 0}, T[3] = {0, 0, 0};
    float count = 0, M1 = 0, M2 = 0, U1 = 0, U2 = 0;
    for (int i = 0; i < 16; ++i) {
        if (weights[i] == 0)
            continue;
        const float m = static_cast<float>(positions[nearestIndex(palette, paletteSize, points[i])]);
        count += 1;
        M1 += m;
        M2 += m * m;
        U1 += n - m;
        U2 += (n - m) * (n - m);
        for (int c = 0; c < 3; ++c) {
            S[c] += points[i][c];
            T[c] += m * points[i][c];
        }
    }
    const float fn = static_cast<float>(n);
    if (U1 * U1 != count * U2) {
        const float d = count * U2 - U1 * U1;
        float e0[3];
        for (int c = 0; c < 3; ++c)
            e0[c] = ((U2 - fn * U1) * S[c] + U1 * T[c]) / d;
        setEndPoint(space, palette, 0, quantise(space, e0, true));
    }
    if (M1 * M1 != count * M2) {
        const float d = count * M2 - M1 * M1;
        float e1[3];
        for (int c = 0; c < 3; ++c)
            e1[c] = (M2 * S[c] - M1 * T[c]) / d;
        setEndPoint(space, palette, 1, quantise(space, e1, true));
    }
}

void toPoints(const Space& space, const unsigned char* rgb, float (*points)[3])
{
    for (int i = 0; i < 16; ++i)
        space.toYCbCr(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], points[i]);
}

void writeColorBlock(unsigned char* block, unsigned first, unsigned second, u32 indices)
{
    block[0] = static_cast<unsigned char>(first);
    block[1] = static_cast<unsigned char>(first >> 8);
    block[2] = static_cast<unsigned char>(second);
    block[3] = static_cast<unsigned char>(second >> 8);
    block[4] = static_cast<unsigned char>(indices);
    block[5] = static_cast<unsigned char>(indices >> 8);
    block[6] = static_cast<unsigned char>(indices >> 16);
    block[7] = static_cast<unsigned char>(indices >> 24);
}

float compressColors(const unsigned char* rgb, const float* weights, unsigned char* block, float x, bool four)
{
    const Space space{x};
    float points[16][3];
    toPoints(space, rgb, points);
    float lo[3], hi[3];
    calculatePcaEndPoints(points, weights, lo, hi);
    Palette palette;
    setEndPoint(space, palette, 0, quantise(space, lo, false));
    setEndPoint(space, palette, 1, quantise(space, hi, false));
    computeInner(space, palette, four);
    const int size = four ? 4 : 3;
    static const int positions4[4] = {3, 0, 2, 1};
    static const int positions3[3] = {2, 0, 1};
    float error = paletteError(palette, size, points, weights);
    for (int round = 0; round < 4; ++round) {
        const Palette saved = palette;
        optimizeEndPoints(space, points, weights, four ? 3 : 2, four ? positions4 : positions3, size, palette);
        computeInner(space, palette, four);
        const float refitted = paletteError(palette, size, points, weights);
        if (!(refitted < error)) {
            palette = saved;
            break;
        }
        error = refitted;
    }
    const unsigned c0 = palette.words[0];
    const unsigned c1 = palette.words[1];
    static const int swap4[4] = {1, 0, 3, 2};
    static const int swap3[3] = {1, 0, 2};
    u32 indices = 0;
    if (c0 != c1) {
        // Four colours need the larger word first, three the smaller.
        const bool swapped = four ? c0 < c1 : c0 > c1;
        for (int i = 15; i >= 0; --i) {
            int index = nearestIndex(palette, size, points[i]);
            if (swapped)
                index = four ? swap4[index] : swap3[index];
            indices = indices << 2 | static_cast<u32>(index);
        }
        if (swapped) {
            writeColorBlock(block, c1, c0, indices);
            return error;
        }
    }
    writeColorBlock(block, c0, c1, indices);
    return error;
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
    return compressColors(rgb, weights, block, x, true);
}

float compress3Colors_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x)
{
    return compressColors(rgb, weights, block, x, false);
}

float compressSingleColor_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x)
{
    float sum[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += weights[i] * rgb[3 * i + c];
    int v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = clampInt(static_cast<int>(std::nearbyint(sum[c] / 16.0f)), 0, 255);
    const ColorPair r = scTable31[v[0]], g = scTable63[v[1]], b = scTable31[v[2]];
    const unsigned c0 = static_cast<unsigned>(r.first << 11 | g.first << 5 | b.first);
    const unsigned c1 = static_cast<unsigned>(r.second << 11 | g.second << 5 | b.second);
    if (c0 >= c1)
        writeColorBlock(block, c0, c1, 0xAAAAAAAAu);
    else
        writeColorBlock(block, c1, c0, 0xFFFFFFFFu);
    const Space space{x};
    float colour[3];
    space.toYCbCr(std::nearbyint((2.0f * expand5(r.first) + expand5(r.second)) / 3.0f),
                  std::nearbyint((2.0f * expand6(g.first) + expand6(g.second)) / 3.0f),
                  std::nearbyint((2.0f * expand5(b.first) + expand5(b.second)) / 3.0f), colour);
    float error = 0;
    for (int i = 0; i < 16; ++i) {
        float p[3];
        space.toYCbCr(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], p);
        error += distance(p, colour);
    }
    return error;
}

float compressDxt1_YCbCr(const unsigned char* rgb, unsigned char* block, float x)
{
    unsigned char three[8], four[8], single[8];
    const float e3 = compress3Colors_YCbCr(rgb, oneWeights, three, x);
    const float e4 = compress4Colors_YCbCr(rgb, oneWeights, four, x);
    const float e1 = compressSingleColor_YCbCr(rgb, oneWeights, single, x);
    if (e4 <= e3 && e4 <= e1) {
        std::memcpy(block, four, 8);
        return e4;
    }
    if (e1 <= e3 && e1 <= e4) {
        std::memcpy(block, single, 8);
        return e1;
    }
    std::memcpy(block, three, 8);
    return e3;
}

namespace {

// Indices of the nearest palette values (ties to the lower index) packed in
// 48 bits after the two end points; the error is the sum of squares.
int writeAlphaBlock(const unsigned char* alpha, int a0, int a1, unsigned char* block)
{
    int values[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    u64 bits = 0;
    int error = 0;
    for (int k = 15; k >= 0; --k) {
        int best = 0, bestError = 1 << 30;
        for (int i = 0; i < 8; ++i) {
            const int d = (values[i] - alpha[k]) * (values[i] - alpha[k]);
            if (d < bestError) {
                bestError = d;
                best = i;
            }
        }
        error += bestError;
        bits = bits << 3 | static_cast<u64>(best);
    }
    block[0] = static_cast<unsigned char>(a0);
    block[1] = static_cast<unsigned char>(a1);
    for (int i = 2; i < 8; ++i, bits >>= 8)
        block[i] = static_cast<unsigned char>(bits);
    return error;
}

int alphaError(const unsigned char* alpha, const int* values)
{
    int error = 0;
    for (int k = 0; k < 16; ++k) {
        int best = 1 << 30;
        for (int i = 0; i < 8; ++i) {
            const int d = (values[i] - alpha[k]) * (values[i] - alpha[k]);
            best = d < best ? d : best;
        }
        error += best;
    }
    return error;
}

} // namespace

int compressDxt5Alpha_m1(const unsigned char* alpha, unsigned char* block)
{
    int lo = 255, hi = 0;
    for (int k = 0; k < 16; ++k) {
        lo = alpha[k] < lo ? alpha[k] : lo;
        hi = alpha[k] > hi ? alpha[k] : hi;
    }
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
    bool present[256] = {};
    for (int k = 0; k < 16; ++k)
        present[alpha[k]] = true;
    int distinct[16];
    int n = 0;
    for (int v = 1; v < 255; ++v)
        if (present[v])
            distinct[n++] = v;
    int bestP = 0, bestQ = 255, bestError = 0;
    if (n > 0) {
        bestError = 1 << 30;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                const int p = distinct[i], q = distinct[j];
                const int values[8] = {p, q, (4 * p + q) / 5, (3 * p + 2 * q) / 5, (2 * p + 3 * q) / 5, (p + 4 * q) / 5, 0, 255};
                const int error = alphaError(alpha, values);
                if (error < bestError) {
                    bestError = error;
                    bestP = p;
                    bestQ = q;
                }
            }
    }
    writeAlphaBlock(alpha, bestP, bestQ, block);
    return bestError;
}

int compressDxt5Alpha(const unsigned char* alpha, unsigned char* block)
{
    unsigned char first[8];
    const int e1 = compressDxt5Alpha_m1(alpha, first);
    const int e2 = compressDxt5Alpha_m2(alpha, block);
    if (e1 < e2)
        std::memcpy(block, first, 8);
    return e2;
}

float compressDxt5_YCbCr(const unsigned char* rgb, const unsigned char* alpha, unsigned char* block, float x)
{
    float weights[16];
    for (int i = 0; i < 16; ++i)
        weights[i] = 0.2f + 0.003137255f * alpha[i];
    compressDxt5Alpha(alpha, block);
    unsigned char four[8];
    const float e4 = compress4Colors_YCbCr(rgb, weights, four, x);
    const float e1 = compressSingleColor_YCbCr(rgb, weights, block + 8, x);
    if (e4 < e1) {
        std::memcpy(block + 8, four, 8);
        return e4;
    }
    return e1;
}

} // namespace Dxt

} // namespace Qe
