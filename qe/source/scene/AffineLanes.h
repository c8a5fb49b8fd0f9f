#pragma once
// Affine transforms on four float lanes: a matrix axis (or its translation)
// is one lane group, so a product is three or four scaled axis sums instead
// of 27 scalar products. GCC's and Clang's vector types become SIMD code
// where the target has it and plain code elsewhere. Every lane performs the
// same multiplications and additions in the same order as the scalar
// formulas, so results are bit for bit those of the scalar code.
#include "qe/Matrix.h"
#include "qe/Types.h"

#include <cstring>

namespace Qe {
namespace Fp {

typedef float Lanes4 __attribute__((vector_size(16)));
typedef s32 LaneMask4 __attribute__((vector_size(16)));

inline Lanes4 loadLanes(const float* p)
{
    Lanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLanes(float* p, Lanes4 v) { std::memcpy(p, &v, sizeof v); }

// Lane I of v in every lane.
template <int I>
inline Lanes4 spread(Lanes4 v)
{
    return __builtin_shufflevector(v, v, I, I, I, I);
}

// out = b a for affine a and b (a applied first): each axis of a carried
// through b's axes, a's translation also through b's translation. The fourth
// column is (0, 0, 0, 1) whatever the inputs hold there. Both inputs are read
// in full before `out` is written, so `out` may be one of them.
inline void affineProduct(float* out, const float* a, const float* b)
{
    const Lanes4 x = loadLanes(b), y = loadLanes(b + 4), z = loadLanes(b + 8), t = loadLanes(b + 12);
    // Lane 3 is cleared with a mask and the 1 put in with a bit-or: one
    // instruction each, where an element insert takes several.
    const LaneMask4 keep = {-1, -1, -1, 0};
    const LaneMask4 one = {0, 0, 0, 0x3f800000};
    // a's rows are loaded whole and each element spread over the lanes from
    // the register: a load a row instead of one an element.
    const Lanes4 a0 = loadLanes(a), a1 = loadLanes(a + 4), a2 = loadLanes(a + 8), a3 = loadLanes(a + 12);
    const Lanes4 r0 = spread<0>(a0) * x + spread<1>(a0) * y + spread<2>(a0) * z;
    const Lanes4 r1 = spread<0>(a1) * x + spread<1>(a1) * y + spread<2>(a1) * z;
    const Lanes4 r2 = spread<0>(a2) * x + spread<1>(a2) * y + spread<2>(a2) * z;
    const Lanes4 r3 = t + spread<0>(a3) * x + spread<1>(a3) * y + spread<2>(a3) * z;
    storeLanes(out, reinterpret_cast<Lanes4>(reinterpret_cast<LaneMask4>(r0) & keep));
    storeLanes(out + 4, reinterpret_cast<Lanes4>(reinterpret_cast<LaneMask4>(r1) & keep));
    storeLanes(out + 8, reinterpret_cast<Lanes4>(reinterpret_cast<LaneMask4>(r2) & keep));
    storeLanes(out + 12, reinterpret_cast<Lanes4>((reinterpret_cast<LaneMask4>(r3) & keep) | one));
}

inline void affineProduct(Matrix_float& out, const Matrix_float& a, const Matrix_float& b)
{
    affineProduct(out.m, a.m, b.m);
}

// The point (x, y, z) through m in lanes 0-2, as Matrix_float::transformPoint
// computes it; lane 3 holds the same sum over m's fourth column.
inline Lanes4 transformPointLanes(const float* m, float x, float y, float z)
{
    return x * loadLanes(m) + y * loadLanes(m + 4) + z * loadLanes(m + 8) + loadLanes(m + 12);
}

// The direction through m's axes, as Matrix_float::transformDirection.
inline Lanes4 transformDirectionLanes(const float* m, float x, float y, float z)
{
    return x * loadLanes(m) + y * loadLanes(m + 4) + z * loadLanes(m + 8);
}

} // namespace Fp
} // namespace Qe
