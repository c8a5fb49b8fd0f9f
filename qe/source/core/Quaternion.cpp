// Quaternion conversions and interpolation.
#include "qe/Quaternion.h"

#include "qe/Matrix.h"

#include <cmath>

namespace Qe {

// The threshold is compared with the squared length of (x, y, z), not the length. Below it, the x
// axis is returned; the second test also catches zero and NaN when the threshold does not.
Vector3_float Quaternion_float::axis(float threshold) const {
    float lengthSq = x * x + y * y + z * z;
    if (lengthSq < threshold || !(lengthSq > 0.0f)) return {1.0f, 0.0f, 0.0f};
    float inv = 1.0f / std::sqrt(lengthSq);
    return {x * inv, y * inv, z * inv};
}

// Expects a unit quaternion and writes just the nine rotation elements. A quarter turn about z (z
// = w = 0.7071) gives m[0] = 0, m[1] = 1, m[4] = -1.
void Quaternion_float::setRotationTo(Matrix_float& out) const {
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z;
    float xw = x * w, yw = y * w, zw = z * w;
    out.m[0] = 1.0f - 2.0f * (yy + zz);
    out.m[1] = 2.0f * (xy + zw);
    out.m[2] = 2.0f * (xz - yw);
    out.m[4] = 2.0f * (xy - zw);
    out.m[5] = 1.0f - 2.0f * (xx + zz);
    out.m[6] = 2.0f * (yz + xw);
    out.m[8] = 2.0f * (xz + yw);
    out.m[9] = 2.0f * (yz - xw);
    out.m[10] = 1.0f - 2.0f * (xx + yy);
}

// Using ww in place of 1 on the diagonal scales the matrix by the squared length: (0, 0, 0, 2)
// gives 4 on the diagonal.
void Quaternion_float::setRotationAndScaleTo(Matrix_float& out) const {
    float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    float xy = x * y, xz = x * z, yz = y * z;
    float xw = x * w, yw = y * w, zw = z * w;
    out.m[0] = xx + ww - yy - zz;
    out.m[1] = 2.0f * (xy + zw);
    out.m[2] = 2.0f * (xz - yw);
    out.m[4] = 2.0f * (xy - zw);
    out.m[5] = yy + ww - xx - zz;
    out.m[6] = 2.0f * (yz + xw);
    out.m[8] = 2.0f * (xz + yw);
    out.m[9] = 2.0f * (yz - xw);
    out.m[10] = zz + ww - xx - yy;
}

Quaternion_float Quaternion_float::getSlerp_acute(Quaternion_float const& other, float t) const {
    float c = dot(*this, other);
    float sign = 1.0f;
    // q and -q are the same rotation, so a negative dot product is flipped to take the shorter
    // arc. A dot of -0.5 at t = 0.5 gives weights 0.577 and -0.577.
    if (c < 0.0f) {
        c = -c;
        sign = -1.0f;
    }
    float w0;
    float w1;
    if (c < 0.99999f) {
        float theta = std::acos(c);
        float invSin = 1.0f / std::sin(theta);
        w0 = std::sin((1.0f - t) * theta) * invSin;
        w1 = std::sin(t * theta) * invSin;
    } else {
        // Nearly the same rotation: sin theta is too small to divide by, and
        // the straight line is indistinguishable from the arc.
        w0 = 1.0f - t;
        w1 = t;
    }
    w1 *= sign;
    return {w0 * x + w1 * other.x, w0 * y + w1 * other.y, w0 * z + w1 * other.z, w0 * w + w1 * other.w};
}

} // namespace Qe
