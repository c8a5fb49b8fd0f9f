#pragma once
// Geometry helpers: segment intersection against triangles and rectangles,
// the half-float decoder for compressed vertex data, and texel addressing of
// the swizzled texture layouts used by the texture converters.
#include "qe/Vector.h"

namespace Qe {

// Segments are start + s dir for s in [0, 1]; both faces count. The result is
// the s of the hit, or this value when there is none.
inline constexpr float kNoIntersection = 2.0f;

// Moller-Trumbore without early division; all bounds inclusive. A segment
// whose direction is within `epsilon` of the triangle's plane (|det| <=
// epsilon) does not hit.
float intersectSegmentVsTriangle(Point3_float const& start, Vector3_float const& dir, Point3_float const& t0,
                                 Point3_float const& t1, Point3_float const& t2, float epsilon);

// The rectangle has corners c0, c1, c2 with c1 between the other two; the
// fourth corner is c0 + c2 - c1.
float intersectSegmentVsRectangle(Point3_float const& start, Vector3_float const& dir, Point3_float const& c0,
                                  Point3_float const& c1, Point3_float const& c2, float epsilon);

// The exact float value of an IEEE 754 binary16 number (signed zeros,
// subnormals, infinities and NaN payloads included).
float halfToFloat(unsigned short h);

// Morton (Z-order) index of (u, v) where u has bitsU significant bits and v
// has bitsV: v's bits at the even positions, u's at the odd ones, and the
// surplus high bits of the longer coordinate above them.
int psp2MortonInterleave(int u, int bitsU, int v, int bitsV);

// Texel index in the 8 x 8-tiled layout (rows counted from the bottom); a
// texture narrower or lower than 8 is linear.
int ctrUncompressedZig(int x, int y, int width, int height);

// Index of a compressed block in the pairwise-swizzled block layout, in block
// units (rows counted from the bottom).
int ctrCompressedZig(int x, int y, int width, int height);

} // namespace Qe
