#pragma once
// Transforms: 4 x 4 float matrices and the compact 3 x 4 affine forms.
//
// Conventions every caller relies on:
// - Angles are radians.
// - Matrix_float is 16 floats m[0..15] in OpenGL column-major order for
//   column vectors: elements 0-2 are the X axis, 4-6 the Y axis, 8-10 the Z
//   axis and 12-14 the translation; an affine matrix has 3, 7, 11 = 0 and
//   15 = 1. A point p goes to p.x X + p.y Y + p.z Z + T; a direction omits T.
// - multiply(out, a, b) applies b first and then a (out = a b).
// - Projections give clip coordinates with w = -z: view space looks down -Z.
// - Matrix3x4c_float is the 4 x 4 layout without the fourth components
//   (X 0-2, Y 3-5, Z 6-8, T 9-11); Matrix3x4r_float stores three rows of four,
//   row i being (X[i], Y[i], Z[i], T[i]).
//
// All three are plain values (trivially copyable, zero when default
// constructed) so they can live in hot arrays.
#include "qe/Quaternion.h"
#include "qe/Vector.h"

namespace Qe {

class InputStream;

struct Matrix_float {
    float m[16] = {};

    static const Matrix_float identity;

    constexpr float& operator[](int i) { return m[i]; }
    constexpr float operator[](int i) const { return m[i]; }

    constexpr void loadIdentity();

    constexpr Vector3_float getAxisX() const { return {m[0], m[1], m[2]}; }
    constexpr Vector3_float getAxisY() const { return {m[4], m[5], m[6]}; }
    constexpr Vector3_float getAxisZ() const { return {m[8], m[9], m[10]}; }
    // Axis i (0 X, 1 Y, 2 Z) or the translation (3).
    constexpr Vector3_float getRow(int i) const { return {m[4 * i], m[4 * i + 1], m[4 * i + 2]}; }
    constexpr Point3_float getTranslation() const { return {m[12], m[13], m[14]}; }
    constexpr void setAxisX(Tuple3_float const& v) { m[0] = v.x; m[1] = v.y; m[2] = v.z; }
    constexpr void setAxisY(Tuple3_float const& v) { m[4] = v.x; m[5] = v.y; m[6] = v.z; }
    constexpr void setAxisZ(Tuple3_float const& v) { m[8] = v.x; m[9] = v.y; m[10] = v.z; }
    constexpr void setRow(int i, Tuple3_float const& v) { m[4 * i] = v.x; m[4 * i + 1] = v.y; m[4 * i + 2] = v.z; }
    constexpr void setTranslation(Tuple3_float const& t) { m[12] = t.x; m[13] = t.y; m[14] = t.z; }

    constexpr Point3_float transformPoint(Tuple3_float const& p) const {
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    }
    constexpr Vector3_float transformDirection(Tuple3_float const& v) const {
        return {v.x * m[0] + v.y * m[4] + v.z * m[8],
                v.x * m[1] + v.y * m[5] + v.z * m[9],
                v.x * m[2] + v.y * m[6] + v.z * m[10]};
    }

    // Gram-Schmidt on the three axes: X normalised, Y made orthogonal to X and
    // normalised, Z made orthogonal to both and normalised.
    void orthonormalize3x3();
    // Normalises the three axes (three components each).
    void removeScale();
    // Rescales the axes to the lengths sx, sy, sz.
    void setScale(float sx, float sy, float sz);
    void setScale(Scale3_float const& s) { setScale(s.x, s.y, s.z); }

    // The rotation of the axis part as a quaternion.
    void setRotationTo(Quaternion_float& out) const;

    // Apply a rotation about the local X (Z) axis before the matrix, on all
    // four components of the two affected axes.
    void rotateX_float(float a);
    void rotateZ_float(float a);
    // Applies the rotation about `axis` (unit) by `a` before the matrix; the
    // translation is unchanged.
    void rotate_float(Vector3_float const& axis, float a);

    // A frame at `position` whose Z axis is `direction` and whose X axis is
    // normalise(up x direction); orthonormal when direction is a unit vector.
    void loadCamera(Point3_float const& position, Vector3_float const& direction, Vector3_float const& up);

    // The general 4 x 4 inverse. Returns false for a singular (or non-finite)
    // matrix, in which case `out` is the identity.
    bool getInverse(Matrix_float& out) const;
    // The transpose of the inverse, for transforming normals; same failure rule.
    bool getNormalMatrix(Matrix_float& out) const;

    // Reflection in the plane n . p + d = 0 (n unit).
    void loadReflection(Vector3_float const& n, float d);

    // Rotation slerped (shorter arc), translation lerped; the axes of a and b
    // are taken as unit length.
    void loadInterpolated_acute_noscale(Matrix_float const& a, Matrix_float const& b, float t);
    // As above, and the axis lengths are interpolated too.
    void loadInterpolated_acute(Matrix_float const& a, Matrix_float const& b, float t);

    // 16 floats in element order; must-succeed reads (a short stream stops the program).
    void read_le(InputStream& in);
    void read_be(InputStream& in);

    // Projections; fov is the horizontal field of view. openGl maps depth to
    // -1..1, d3d to 0..1; ctr and iPhone swap the x and y roles for screens
    // mounted in portrait orientation.
    void loadPerspective_openGl(float fov, float aspect, float nearZ, float farZ);
    void loadPerspective_d3d(float fov, float aspect, float nearZ, float farZ);
    void loadPerspective_ctr(float fov, float aspect, float nearZ, float farZ);
    void loadPerspective_iPhone(float fov, float aspect, float nearZ, float farZ);
    void loadOrtho_openGl(float left, float right, float bottom, float top, float nearZ, float farZ);
    void loadOrtho_d3d(float left, float right, float bottom, float top, float nearZ, float farZ);
    void loadOrtho_ctr(float left, float right, float bottom, float top, float nearZ, float farZ);
    void loadOrtho_iPhone(float left, float right, float bottom, float top, float nearZ, float farZ);
};

inline constexpr Matrix_float Matrix_float::identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

constexpr void Matrix_float::loadIdentity() { *this = identity; }

// out = a b: applies b first, then a. `out` must not alias a or b.
constexpr void multiply(Matrix_float* out, Matrix_float const* a, Matrix_float const* b) {
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            out->m[4 * j + i] = b->m[4 * j] * a->m[i] + b->m[4 * j + 1] * a->m[4 + i] +
                                b->m[4 * j + 2] * a->m[8 + i] + b->m[4 * j + 3] * a->m[12 + i];
        }
    }
}

// Euler-angle rotations: the three letters are the axes A, B, C; the point is
// turned by a about A, then by b about B, then by c about C (fixed axes).
// Translation 0, element 15 = 1.
void loadRotateXyx(Matrix_float& out, float a, float b, float c);
void loadRotateXyz(Matrix_float& out, float a, float b, float c);
void loadRotateXzx(Matrix_float& out, float a, float b, float c);
void loadRotateXzy(Matrix_float& out, float a, float b, float c);
void loadRotateYxy(Matrix_float& out, float a, float b, float c);
void loadRotateYxz(Matrix_float& out, float a, float b, float c);
void loadRotateYzx(Matrix_float& out, float a, float b, float c);
void loadRotateYzy(Matrix_float& out, float a, float b, float c);
void loadRotateZxy(Matrix_float& out, float a, float b, float c);
void loadRotateZxz(Matrix_float& out, float a, float b, float c);
void loadRotateZyx(Matrix_float& out, float a, float b, float c);
void loadRotateZyz(Matrix_float& out, float a, float b, float c);

// Rotation plus translation in 12 floats: X 0-2, Y 3-5, Z 6-8, T 9-11.
struct Matrix3x4c_float {
    float m[12] = {};

    static const Matrix3x4c_float identity;

    constexpr float& operator[](int i) { return m[i]; }
    constexpr float operator[](int i) const { return m[i]; }

    constexpr void loadIdentity();
    constexpr void set(Matrix_float const& a) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) m[3 * r + c] = a.m[4 * r + c];
    }
    constexpr void get(Matrix_float& out) const {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) out.m[4 * r + c] = m[3 * r + c];
            out.m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
        }
    }

    constexpr Vector3_float getAxisX() const { return {m[0], m[1], m[2]}; }
    constexpr Vector3_float getAxisY() const { return {m[3], m[4], m[5]}; }
    constexpr Vector3_float getAxisZ() const { return {m[6], m[7], m[8]}; }
    constexpr Vector3_float getRow(int i) const { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }
    constexpr Point3_float getTranslation() const { return {m[9], m[10], m[11]}; }
    constexpr void setRow(int i, Tuple3_float const& v) { m[3 * i] = v.x; m[3 * i + 1] = v.y; m[3 * i + 2] = v.z; }
    constexpr void setTranslation(Tuple3_float const& t) { m[9] = t.x; m[10] = t.y; m[11] = t.z; }

    constexpr Point3_float transformPoint(Tuple3_float const& p) const {
        return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9],
                p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
    }
    constexpr Vector3_float transformDirection(Tuple3_float const& v) const {
        return {v.x * m[0] + v.y * m[3] + v.z * m[6],
                v.x * m[1] + v.y * m[4] + v.z * m[7],
                v.x * m[2] + v.y * m[5] + v.z * m[8]};
    }
    // For a rotation plus translation: world to local without forming the inverse.
    constexpr Point3_float inverseTransformPoint(Tuple3_float const& p) const {
        return inverseTransformDirection(p - getTranslation());
    }
    constexpr Vector3_float inverseTransformDirection(Tuple3_float const& v) const {
        return {dot(v, getAxisX()), dot(v, getAxisY()), dot(v, getAxisZ())};
    }

    // The inverse of a rotation plus translation: the transposed axis part and
    // translation component i = -(T . axis i).
    void getOrthogonalInverse(Matrix3x4c_float& out) const;
    // As Matrix_float::rotateX_float, on the axis part only.
    void rotateX(float a);
    // Homogeneous rotation form of q into elements 0-8.
    void set3x3(Quaternion_float const& q);
    // The quaternion of the axis part.
    void get3x3(Quaternion_float& out) const;
};

inline constexpr Matrix3x4c_float Matrix3x4c_float::identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

constexpr void Matrix3x4c_float::loadIdentity() { *this = identity; }

// out = a b for rotation-plus-translation matrices. `out` must not alias a or b.
constexpr void multiply(Matrix3x4c_float* out, Matrix3x4c_float const* a, Matrix3x4c_float const* b) {
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 3; ++i) {
            float v = b->m[3 * j] * a->m[i] + b->m[3 * j + 1] * a->m[3 + i] + b->m[3 * j + 2] * a->m[6 + i];
            out->m[3 * j + i] = j == 3 ? v + a->m[9 + i] : v;
        }
    }
}

// Three rows of four: row i is (X[i], Y[i], Z[i], T[i]).
struct Matrix3x4r_float {
    float m[12] = {};

    static const Matrix3x4r_float identity;

    constexpr float& operator[](int i) { return m[i]; }
    constexpr float operator[](int i) const { return m[i]; }

    constexpr void loadIdentity();
    constexpr void set(Matrix_float const& a) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m[4 * r + c] = a.m[4 * c + r];
    }
    constexpr void get(Matrix_float& out) const {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out.m[4 * c + r] = m[4 * r + c];
        out.m[3] = out.m[7] = out.m[11] = 0.0f;
        out.m[15] = 1.0f;
    }

    constexpr Point3_float transformPoint(Tuple3_float const& p) const {
        return {p.x * m[0] + p.y * m[1] + p.z * m[2] + m[3],
                p.x * m[4] + p.y * m[5] + p.z * m[6] + m[7],
                p.x * m[8] + p.y * m[9] + p.z * m[10] + m[11]};
    }
    constexpr Vector3_float transformDirection(Tuple3_float const& v) const {
        return {v.x * m[0] + v.y * m[1] + v.z * m[2],
                v.x * m[4] + v.y * m[5] + v.z * m[6],
                v.x * m[8] + v.y * m[9] + v.z * m[10]};
    }
};

inline constexpr Matrix3x4r_float Matrix3x4r_float::identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

constexpr void Matrix3x4r_float::loadIdentity() { *this = identity; }

} // namespace Qe
