// Non-trivial operations of the 4 x 4 and 3 x 4 matrices. The element layout
// is described in qe/Matrix.h: element 4r + c is component c of axis r.
#include "qe/Matrix.h"

#include <cmath>

namespace Qe {

namespace {

// Unit vector along v, or zero when v has no length (so a degenerate axis
// stays degenerate instead of spreading NaNs through the transform).
Vector3_float normalizedOrZero(Tuple3_float const& v) {
    Vector3_float out = v;
    out.normalize();
    return out;
}

// Shared by the 4 x 4 and the 3 x 4 forms; rows[r][c] is component c of axis r.
Quaternion_float quaternionOfAxes(float const (&rows)[3][3]) {
    // For a pure rotation the trace is 4w² - 1, so s below is 2|w| and h is 1 / (4|w|). A quarter
    // turn about X has rows (1,0,0), (0,0,1), (0,-1,0): trace 1, s = 1.414, h = 0.354, hence w =
    // 0.707 and x = 0.354 * 2 = 0.707.
    float trace = rows[0][0] + rows[1][1] + rows[2][2];
    Quaternion_float q;
    // A positive trace makes s greater than 1, so the division by s cannot blow up.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        float h = 0.5f / s;
        q.w = s * 0.5f;
        q.x = h * (rows[1][2] - rows[2][1]);
        q.y = h * (rows[2][0] - rows[0][2]);
        q.z = h * (rows[0][1] - rows[1][0]);
        return q;
    }
    // Take the largest diagonal element so that s stays well away from zero.
    int i = rows[1][1] > rows[0][0] ? 1 : 0;
    // A half turn about Y has the diagonal (-1, 1, -1) and trace -1: i becomes 1, s = sqrt(4) = 2,
    // and the result is y = 1 with x, z and w all 0.
    if (rows[2][2] > rows[i][i]) i = 2;
    // Cyclic successors keep i, j, k in the order X, Y, Z, X; with j and k swapped the sign of w
    // at the end would flip.
    static constexpr int next[3] = {1, 2, 0};
    int j = next[i];
    int k = next[j];
    float s = std::sqrt(rows[i][i] - rows[j][j] - rows[k][k] + 1.0f);
    float h = 0.5f / s;
    float v[3];
    v[i] = s * 0.5f;
    v[j] = h * (rows[i][j] + rows[j][i]);
    v[k] = h * (rows[i][k] + rows[k][i]);
    q.set(v[0], v[1], v[2], h * (rows[j][k] - rows[k][j]));
    return q;
}

// Single-axis rotation in the axis-row layout: axis 0 X, 1 Y, 2 Z.
struct Rows3 {
    float r[3][3];
};

// Row r is where axis r ends up. With g a quarter turn about Z (axis 2), row 0 is (0, 1, 0): X
// turns to Y. Any axis other than 0 and 1 counts as Z.
Rows3 axisRotation(int axis, float g) {
    float c = std::cos(g);
    float s = std::sin(g);
    switch (axis) {
    case 0: return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    case 1: return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    default: return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
    }
}

// Row i of the result is row i of a carried through b, so a acts first. The result is a separate
// object, which lets loadEuler nest the calls.
Rows3 product(Rows3 const& a, Rows3 const& b) {
    Rows3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
    return out;
}

// The axis-row product R_A(a) R_B(b) R_C(c), which in column-vector terms
// turns a point by a about A first, then b about B, then c about C.
void loadEuler(Matrix_float& out, int axisA, int axisB, int axisC, float a, float b, float c) {
    // The inner product must be A with B: products may be regrouped, but swapping the factors
    // gives another rotation.
    Rows3 r = product(product(axisRotation(axisA, a), axisRotation(axisB, b)), axisRotation(axisC, c));
    out = Matrix_float{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[4 * i + j] = r.r[i][j];
    // Only the 3 x 3 part and this element are set after the reset, so an earlier translation in
    // out is lost.
    out.m[15] = 1.0f;
}

} // namespace

// Gram-Schmidt: X keeps its direction, Y loses its part along X, Z loses its parts along both.
// With X = (2,0,0) and Y = (1,1,0), x is (1,0,0) and y becomes (1,1,0) - (1,0,0) = (0,1,0). Z
// comes from the old Z and not from a cross product, so a mirrored matrix stays mirrored.
void Matrix_float::orthonormalize3x3() {
    Vector3_float x = normalizedOrZero(getAxisX());
    Vector3_float y = getAxisY();
    y = normalizedOrZero(y - x * dot(y, x));
    Vector3_float z = getAxisZ();
    // Needs the finished y of the step above; with the old Y the result would not be perpendicular
    // to both.
    z = normalizedOrZero(z - x * dot(z, x) - y * dot(z, y));
    setAxisX(x);
    setAxisY(y);
    setAxisZ(z);
}

// Only lengths change. Axes that are not perpendicular stay so, unlike in orthonormalize3x3().
void Matrix_float::removeScale() {
    setAxisX(normalizedOrZero(getAxisX()));
    setAxisY(normalizedOrZero(getAxisY()));
    setAxisZ(normalizedOrZero(getAxisZ()));
}

// Replaces the scale instead of multiplying it: an axis of length 3 with a factor of 2 ends at
// length 2. A zero axis stays zero whatever the factor.
void Matrix_float::setScale(float sx, float sy, float sz) {
    setAxisX(normalizedOrZero(getAxisX()) * sx);
    setAxisY(normalizedOrZero(getAxisY()) * sy);
    setAxisZ(normalizedOrZero(getAxisZ()) * sz);
}

// Expects unit, perpendicular axes, so a scale has to be removed first. Twice the identity would
// give trace 6 and w = sqrt(7) / 2 = 1.32, which is no rotation. Translation and fourth column are
// ignored.
void Matrix_float::setRotationTo(Quaternion_float& out) const {
    float rows[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    out = quaternionOfAxes(rows);
}

// Turns about the matrix's own X axis, as if the rotation came before the existing transform: only
// rows 1 and 2 mix, and the translation in row 3 stays.
void Matrix_float::rotateX_float(float a) {
    float c = std::cos(a);
    float s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        // Both old values are saved first, because the second assignment still needs the old y
        // after row 1 was overwritten.
        float y = m[4 + i];
        float z = m[8 + i];
        m[4 + i] = c * y + s * z;
        m[8 + i] = c * z - s * y;
    }
}

// The same scheme for rows 0 and 1: an identity turned by a quarter gets row 0 = (0,1,0) and row 1
// = (-1,0,0).
void Matrix_float::rotateZ_float(float a) {
    float c = std::cos(a);
    float s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        float x = m[i];
        float y = m[4 + i];
        m[i] = c * x + s * y;
        m[4 + i] = c * y - s * x;
    }
}

void Matrix_float::rotate_float(Vector3_float const& axis, float a) {
    Quaternion_float q;
    q.setRotation(axis, a);
    Matrix_float r;
    q.setRotationTo(r);
    // Each new row mixes all three old rows, so the old ones are copied before the first is
    // overwritten. Elements 12 to 15 are neither read nor changed, which keeps the translation.
    float old[12];
    for (int i = 0; i < 12; ++i) old[i] = m[i];
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 4; ++c) {
            m[4 * row + c] = r.m[4 * row] * old[c] + r.m[4 * row + 1] * old[4 + c] + r.m[4 * row + 2] * old[8 + c];
        }
    }
}

// Builds the camera's placement in the world, with its position as translation, not the inverse
// that takes points into camera space. Up (0,1,0) and direction (0,0,1) give x = (1,0,0) and y =
// (0,1,0).
void Matrix_float::loadCamera(Point3_float const& position, Vector3_float const& direction, Vector3_float const& up) {
    Vector3_float x = normalizedOrZero(cross(up, direction));
    // Direction is used as given, so it must have unit length for y and the Z axis to be unit
    // vectors too. If up is parallel to it, x is zero and so is y.
    Vector3_float y = cross(direction, x);
    setAxisX(x);
    setAxisY(y);
    setAxisZ(direction);
    setTranslation(position);
    // Clears what an earlier projection may have left in the fourth column, so that w stays 1.
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

// The results are gathered in a local array and m is last read before out is written, so out may
// be this matrix.
bool Matrix_float::getInverse(Matrix_float& out) const {
    // Cofactors; inv[] is the adjugate (transposed cofactor matrix).
    float const* a = m;
    float inv[16];
    // inv[4r + c] is the cofactor of a[4c + r]. This first group of four (0, 4, 8, 12) therefore
    // belongs to a[0] to a[3], and the determinant below reuses it. When changing a term, keep the
    // swapped indices in mind.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Expansion along the first elements.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // A singular matrix has no inverse; the identity keeps callers' transforms
    // finite where dividing would fill them with infinities and NaNs.
    if (det == 0.0f || !std::isfinite(det)) {
        out = identity;
        return false;
    }
    // There is no tolerance around zero on purpose of use: a uniform scale of 0.001 has a
    // determinant of only 1e-9 and still has a proper inverse.
    float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i) out.m[i] = inv[i] * invDet;
    return true;
}

// The transposed inverse keeps normals perpendicular to their surfaces under uneven scale: an X
// scale of 2 becomes 0.5. All 16 elements are transposed, so the inverse's translation lands in
// the fourth column. For a singular matrix out is the identity and the result false.
bool Matrix_float::getNormalMatrix(Matrix_float& out) const {
    Matrix_float inv;
    bool ok = getInverse(inv);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[4 * r + c] = inv.m[4 * c + r];
    return ok;
}

// Mirrors at the plane dot(n, p) + d = 0, where n must have unit length. With n = (0,1,0) and d =
// -3, m[5] is -1 and the y translation is 6, so a point at y = 5 goes to 1, equally far on the
// other side of y = 3.
void Matrix_float::loadReflection(Vector3_float const& n, float d) {
    float nv[3] = {n.x, n.y, n.z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[4 * r + c] = (r == c ? 1.0f : 0.0f) - 2.0f * nv[r] * nv[c];
        m[4 * r + 3] = 0.0f;
    }
    setTranslation(n * (-2.0f * d));
    m[15] = 1.0f;
}

// Both inputs need unit axes, since their rotations are taken out as quaternions.
void Matrix_float::loadInterpolated_acute_noscale(Matrix_float const& a, Matrix_float const& b, float t) {
    // Everything is read before anything is written: this may be a or b.
    Quaternion_float qa;
    Quaternion_float qb;
    a.setRotationTo(qa);
    b.setRotationTo(qb);
    Point3_float translation = a.getTranslation() * (1.0f - t) + b.getTranslation() * t;
    qa.getSlerp_acute(qb, t).setRotationTo(*this);
    // Follows the rotation, so whatever the quaternion's setRotationTo leaves in these elements
    // does not matter.
    setTranslation(translation);
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

// Takes the scale out of copies, blends the pure rotations, then multiplies the blended axis
// lengths back in. Lengths 1 and 3 at t = 0.25 give 0.75 + 0.75 = 1.5.
void Matrix_float::loadInterpolated_acute(Matrix_float const& a, Matrix_float const& b, float t) {
    Matrix_float ua = a;
    Matrix_float ub = b;
    ua.removeScale();
    ub.removeScale();
    float scale[3];
    // Must come before the next call, which overwrites this matrix and so possibly a or b.
    for (int i = 0; i < 3; ++i) scale[i] = (1.0f - t) * a.getRow(i).length() + t * b.getRow(i).length();
    loadInterpolated_acute_noscale(ua, ub, t);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c) m[4 * i + c] *= scale[i];
}

// fov is the horizontal angle in radians, since m[0] is the bare cotangent and only the vertical
// scale takes aspect (width over height). The view looks along -Z, and n must differ from f.
void Matrix_float::loadPerspective_openGl(float fov, float aspect, float n, float f) {
    float s = 1.0f / std::tan(fov * 0.5f);
    *this = Matrix_float{};
    m[0] = s;
    m[5] = s * aspect;
    // Depth runs from -1 at the near plane to 1 at the far one. With n = 1 and f = 3, m[10] is -2
    // and m[14] is -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3.
    m[10] = (n + f) / (n - f);
    m[11] = -1.0f;
    m[14] = 2.0f * n * f / (n - f);
}

void Matrix_float::loadPerspective_d3d(float fov, float aspect, float n, float f) {
    float s = 1.0f / std::tan(fov * 0.5f);
    *this = Matrix_float{};
    m[0] = s;
    m[5] = s * aspect;
    // Depth runs from 0 to 1 here. With n = 1 and f = 3 both terms are -1.5: z = -1 gives 0, z =
    // -3 gives 3 / 3 = 1.
    m[10] = f / (n - f);
    m[11] = -1.0f;
    m[14] = n * f / (n - f);
}

void Matrix_float::loadPerspective_ctr(float fov, float aspect, float n, float f) {
    float s = 1.0f / std::tan(fov * 0.5f);
    *this = Matrix_float{};
    // The scales sit off the diagonal, which turns the picture by a quarter: view x goes to clip
    // -y and view y to clip x.
    m[1] = -s;
    m[4] = s * aspect;
    // Depth runs from 0 at the near plane to -1 at the far one: with n = 1 and f = 3, z = -3 gives
    // (-4.5 + 1.5) / 3 = -1.
    m[10] = f / (f - n);
    m[11] = -1.0f;
    m[14] = n * f / (f - n);
}

void Matrix_float::loadPerspective_iPhone(float fov, float aspect, float n, float f) {
    float s = 1.0f / std::tan(fov * 0.5f);
    *this = Matrix_float{};
    // A quarter turn opposite to the ctr form: view x goes to clip y, view y to clip -x. Depth is
    // as in the OpenGL form.
    m[1] = s;
    m[4] = -s * aspect;
    m[10] = (n + f) / (n - f);
    m[11] = -1.0f;
    m[14] = 2.0f * n * f / (n - f);
}

// Maps left and right to -1 and 1: for 0 and 640, m[0] is 1/320 and m[12] is -1, so x = 320 lands
// on 0. Opposite bounds must differ. No perspective divide takes effect, as w stays 1.
void Matrix_float::loadOrtho_openGl(float left, float right, float bottom, float top, float n, float f) {
    *this = Matrix_float{};
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (f - n);
    m[12] = -(left + right) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
}

void Matrix_float::loadOrtho_d3d(float left, float right, float bottom, float top, float n, float f) {
    loadOrtho_openGl(left, right, bottom, top, n, f);
    // Replaces only the depth terms, so z = -n gives 0 and z = -f gives 1.
    m[10] = -1.0f / (f - n);
    m[14] = -n / (f - n);
}

void Matrix_float::loadOrtho_ctr(float left, float right, float bottom, float top, float n, float f) {
    *this = Matrix_float{};
    m[1] = 2.0f / (left - right);
    m[4] = 2.0f / (top - bottom);
    // Gives depth 0 at z = -n and -1 at z = -f, the same range as loadPerspective_ctr.
    m[10] = 1.0f / (f - n);
    m[12] = (left + right) / (left - right);
    m[13] = (bottom + top) / (bottom - top);
    m[14] = n / (f - n);
    m[15] = 1.0f;
}

void Matrix_float::loadOrtho_iPhone(float left, float right, float bottom, float top, float n, float f) {
    *this = Matrix_float{};
    m[1] = 2.0f / (right - left);
    m[4] = 2.0f / (bottom - top);
    // Depth goes from -1 at z = -n to 1 at z = -f.
    m[10] = -2.0f / (f - n);
    m[12] = -(left + right) / (right - left);
    m[13] = (bottom + top) / (bottom - top);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
}

// In this family the letters name the axes in the order they act, and a, b, c follow that order.
// loadRotateXyz with quarter turns for a and c and b = 0 takes (0,1,0) to Z, where the last turn
// leaves it, and (1,0,0) to Y.
void loadRotateXyx(Matrix_float& out, float a, float b, float c) { loadEuler(out, 0, 1, 0, a, b, c); }
void loadRotateXyz(Matrix_float& out, float a, float b, float c) { loadEuler(out, 0, 1, 2, a, b, c); }
void loadRotateXzx(Matrix_float& out, float a, float b, float c) { loadEuler(out, 0, 2, 0, a, b, c); }
void loadRotateXzy(Matrix_float& out, float a, float b, float c) { loadEuler(out, 0, 2, 1, a, b, c); }
void loadRotateYxy(Matrix_float& out, float a, float b, float c) { loadEuler(out, 1, 0, 1, a, b, c); }
void loadRotateYxz(Matrix_float& out, float a, float b, float c) { loadEuler(out, 1, 0, 2, a, b, c); }
void loadRotateYzx(Matrix_float& out, float a, float b, float c) { loadEuler(out, 1, 2, 0, a, b, c); }
void loadRotateYzy(Matrix_float& out, float a, float b, float c) { loadEuler(out, 1, 2, 1, a, b, c); }
void loadRotateZxy(Matrix_float& out, float a, float b, float c) { loadEuler(out, 2, 0, 1, a, b, c); }
void loadRotateZxz(Matrix_float& out, float a, float b, float c) { loadEuler(out, 2, 0, 2, a, b, c); }
void loadRotateZyx(Matrix_float& out, float a, float b, float c) { loadEuler(out, 2, 1, 0, a, b, c); }
void loadRotateZyz(Matrix_float& out, float a, float b, float c) { loadEuler(out, 2, 1, 2, a, b, c); }

// Transposing inverts only a rotation with unit, perpendicular axes; with a scale the result is
// not the inverse.
void Matrix3x4c_float::getOrthogonalInverse(Matrix3x4c_float& out) const {
    Matrix3x4c_float src = *this; // out may be this matrix
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[3 * r + c] = src.m[3 * c + r];
    Point3_float t = src.getTranslation();
    // The new translation is the old one, negated and measured along the old axes. For a quarter
    // turn about Z and translation (5,0,0) it is (0,5,0), the point the old transform takes to the
    // origin.
    for (int i = 0; i < 3; ++i) out.m[9 + i] = -dot(t, src.getRow(i));
}

// Like Matrix_float::rotateX_float, but rows are three elements apart; the translation in 9 to 11
// stays.
void Matrix3x4c_float::rotateX(float a) {
    float c = std::cos(a);
    float s = std::sin(a);
    for (int i = 0; i < 3; ++i) {
        float y = m[3 + i];
        float z = m[6 + i];
        m[3 + i] = c * y + s * z;
        m[6 + i] = c * z - s * y;
    }
}

// Goes through a 4 x 4 matrix and copies its rows from a stride of 4 to one of 3; the translation
// is kept.
void Matrix3x4c_float::set3x3(Quaternion_float const& q) {
    Matrix_float r;
    q.setRotationAndScaleTo(r);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m[3 * row + c] = r.m[4 * row + c];
}

// Needs unit axes like the 4 x 4 form, and does not give a scale back.
void Matrix3x4c_float::get3x3(Quaternion_float& out) const {
    float rows[3][3] = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}};
    out = quaternionOfAxes(rows);
}

} // namespace Qe
