// Segment intersection, half floats and swizzled texel addressing.
#include "qe/Geometry.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Qe {

float intersectSegmentVsTriangle(Point3_float const& start, Vector3_float const& dir, Point3_float const& t0,
                                 Point3_float const& t1, Point3_float const& t2, float epsilon) {
    Vector3_float e1 = t1 - t0;
    Vector3_float e2 = t2 - t0;
    Vector3_float p = cross(dir, e2);
    float det = dot(e1, p);
    // The barycentric and distance tests are scaled by det instead of divided,
    // so only a hit pays for the division.
    Vector3_float s = start - t0;
    if (det > epsilon) {
        float u = dot(s, p);
        if (u < 0.0f || u > det) return kNoIntersection;
        Vector3_float q = cross(s, e1);
        float v = dot(dir, q);
        if (v < 0.0f || u + v > det) return kNoIntersection;
        float t = dot(e2, q);
        if (t < 0.0f || t > det) return kNoIntersection;
        return t / det;
    }
    if (det < -epsilon) {
        float u = dot(s, p);
        if (u > 0.0f || u < det) return kNoIntersection;
        Vector3_float q = cross(s, e1);
        float v = dot(dir, q);
        if (v > 0.0f || u + v < det) return kNoIntersection;
        float t = dot(e2, q);
        if (t > 0.0f || t < det) return kNoIntersection;
        return t / det;
    }
    return kNoIntersection;
}

float intersectSegmentVsRectangle(Point3_float const& start, Vector3_float const& dir, Point3_float const& c0,
                                  Point3_float const& c1, Point3_float const& c2, float epsilon) {
    Point3_float c3 = c0 + c2 - c1;
    float first = intersectSegmentVsTriangle(start, dir, c0, c1, c2, epsilon);
    float second = intersectSegmentVsTriangle(start, dir, c2, c3, c0, epsilon);
    return std::min(first, second);
}

float halfToFloat(unsigned short h) {
    std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1Fu;
    std::uint32_t mantissa = h & 0x3FFu;
    std::uint32_t bits;
    if (exponent == 0x1F) {
        // Infinity or NaN: the payload moves to the top of the float mantissa.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + (127 - 15)) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal half: every one is a normal float. Shift the leading one
        // up to the implicit bit, lowering the exponent once per shift.
        std::uint32_t e = 127 - 15 + 1;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(bits);
}

int psp2MortonInterleave(int u, int bitsU, int v, int bitsV) {
    // Two coordinates of 16 bits fill the 32-bit index; clamping keeps every
    // shift defined for out-of-range bit counts.
    int common = std::clamp(std::min(bitsU, bitsV), 0, 16);
    unsigned result = 0;
    for (int i = 0; i < common; ++i) {
        result |= ((unsigned(v) >> i) & 1u) << (2 * i);
        result |= ((unsigned(u) >> i) & 1u) << (2 * i + 1);
    }
    unsigned rest = bitsU < bitsV ? unsigned(v) >> common : unsigned(u) >> common;
    if (2 * common < 32) result |= rest << (2 * common);
    return int(result);
}

int ctrUncompressedZig(int x, int y, int width, int height) {
    if (width < 8 || height < 8) return x + width * y;
    int fromBottom = height - 1 - y;
    int tile = (fromBottom >> 3) * (width >> 3) + (x >> 3);
    int inTileX = x & 7;
    int inTileY = fromBottom & 7;
    int morton = 0;
    for (int i = 0; i < 3; ++i) {
        morton |= ((inTileX >> i) & 1) << (2 * i);
        morton |= ((inTileY >> i) & 1) << (2 * i + 1);
    }
    return 64 * tile + morton;
}

int ctrCompressedZig(int x, int y, int width, int height) {
    int d = height - 1 - y;
    return (d & ~1) * width + ((x >> 1) << 2) + (x & 1) + ((d & 1) << 1);
}

} // namespace Qe
