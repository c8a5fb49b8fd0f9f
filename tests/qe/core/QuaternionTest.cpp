/*
 * Checks quaternion rotations against 4x4 and 3x4 matrices, against results known in closed form
 * and against one another. Inputs mostly come from rotation(), which turns an axis of any non-zero
 * length and an angle into a unit quaternion; the matrix tests send them through a matrix and
 * back, and the product test compares them with a matrix product. The conversion to a 4x4 matrix
 * overwrites its 3x3 part alone, so such a matrix is set to identity before use. Results go to
 * expectNear(), which insists on the sign, or expectSameRotation(), which accepts q and -q alike.
 */
#include "qe/Matrix.h"
#include "qe/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is absolute and per component; 0.0f demands exact values.
void expectNear(Quaternion_float const& a, Quaternion_float const& b, float tolerance = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// q and -q are the same rotation.
void expectSameRotation(Quaternion_float const& a, Quaternion_float const& b, float tolerance = 1e-6f) {
    float sign = dot(a, b) < 0 ? -1.0f : 1.0f;
    expectNear(a, b * sign, tolerance);
}

Quaternion_float rotation(Vector3_float axis, float angle) {
    Quaternion_float q;
    q.setRotation(axis.getNormalized(), angle);
    return q;
}

} // namespace

TEST(QuaternionMatrix, RotationMatrixFormula) {
    // A quarter turn about Z: X -> Y, Y -> -X.
    Matrix_float m = Matrix_float::identity;
    m.m[12] = 7; // outside the axis part: untouched
    m.m[3] = 9;
    rotation({0, 0, 1}, kPi / 2).setRotationTo(m);
    // Entries 0 to 2 are the image of X, 4 to 6 that of Y: X goes to (0, 1, 0) and Y to (-1, 0,
    // 0).
    EXPECT_NEAR(m.m[0], 0, 1e-6f);
    EXPECT_NEAR(m.m[1], 1, 1e-6f);
    EXPECT_NEAR(m.m[4], -1, 1e-6f);
    EXPECT_NEAR(m.m[5], 0, 1e-6f);
    EXPECT_NEAR(m.m[10], 1, 1e-6f);
    EXPECT_EQ(m.m[12], 7);
    EXPECT_EQ(m.m[3], 9);

    // The matrix rotates like the quaternion itself.
    Quaternion_float q = rotation({1, -2, 0.5f}, 2.1f);
    q.setRotationTo(m);
    Vector3_float v(0.3f, -0.4f, 0.9f);
    // m still has 7 in entry 12 from above; the result can agree with the quaternion only because
    // a direction ignores the translation.
    Vector3_float viaMatrix = m.transformDirection(v);
    Vector3_float viaQuaternion = q.rotate(v);
    EXPECT_NEAR(viaMatrix.x, viaQuaternion.x, 1e-6f);
    EXPECT_NEAR(viaMatrix.y, viaQuaternion.y, 1e-6f);
    EXPECT_NEAR(viaMatrix.z, viaQuaternion.z, 1e-6f);
}

TEST(QuaternionMatrix, ScaledFormScalesBySquaredLength) {
    Quaternion_float q = rotation({0.2f, 1, -0.3f}, 0.9f);
    Matrix_float unit = Matrix_float::identity, scaled = Matrix_float::identity;
    q.setRotationTo(unit);
    (q * 2.0f).setRotationAndScaleTo(scaled); // squared length 4
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(scaled.m[i], 4 * unit.m[i], 1e-5f) << i;

    Matrix3x4c_float c;
    // The compact matrix keeps the same row order with a stride of 3 instead of 4.
    c.set3x3(q);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.m[3 * r + k], unit.m[4 * r + k], 1e-6f);
}

TEST(QuaternionMatrix, MatrixToQuaternionRoundTripCoversEveryBranch) {
    struct Case {
        const char* name;
        Vector3_float axis;
        float angle;
    };
    // Small angles take the trace branch; half turns take the diagonal
    // branch with i = 0, 1 and 2.
    const Case cases[] = {
        {"identity", {1, 0, 0}, 0.0f},     {"small", {1, 2, 3}, 0.5f},
        {"large", {-1, 0.5f, 2}, 2.5f},    {"halfX", {1, 0, 0}, kPi},
        {"halfY", {0, 1, 0}, kPi},         {"halfZ", {0, 0, 1}, kPi},
        {"nearHalf", {1, 1, 0.2f}, 3.1f},  {"negative", {0.3f, -1, 0.1f}, -2.9f},
    };
    // The trace is 1 + 2 cos(angle): about 2.76 for 0.5 rad but -1 for a half turn, where the
    // square root of 1 + trace would be 0 and useless as a divisor. A half turn about X has the
    // diagonal (1, -1, -1), so entry i = 0 is the largest.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion_float q = rotation(c.axis, c.angle);
        Matrix_float m = Matrix_float::identity;
        q.setRotationTo(m);
        Quaternion_float back;
        m.setRotationTo(back);
        expectSameRotation(back, q, 1e-5f);

        Matrix3x4c_float compact;
        compact.set3x3(q);
        compact.get3x3(back);
        expectSameRotation(back, q, 1e-5f);
    }

    Quaternion_float q;
    Matrix_float::identity.setRotationTo(q);
    expectNear(q, {0, 0, 0, 1}, 0.0f);

    // Diagonal (-1, -1, 1): half turn about Z through the i = 2 branch.
    Matrix_float halfZ{{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    halfZ.setRotationTo(q);
    expectNear(q, {0, 0, 1, 0}, 0.0f);
}

TEST(QuaternionSlerp, InterpolatesAlongTheShorterArc) {
    Quaternion_float a = rotation({0, 0, 1}, 0.2f);
    Quaternion_float b = rotation({0, 0, 1}, 1.4f);
    // The angles are 1.2 apart, so t = 0.25 must give 0.2 + 0.3 = 0.5.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        expectNear(a.getSlerp_acute(b, t), rotation({0, 0, 1}, 0.2f + 1.2f * t));
        // The far representation of b gives the same path.
        expectNear(a.getSlerp_acute(b * -1.0f, t), rotation({0, 0, 1}, 0.2f + 1.2f * t));
    }

    // Across the wrap: 170 to -170 degrees goes through 180, not through 0.
    Quaternion_float from = rotation({0, 1, 0}, 170 * kPi / 180);
    // The half-angles are 85 and -85 degrees, so the dot product is cos(170 degrees), which is
    // negative; one end must be negated to take the 20-degree way instead of 340.
    Quaternion_float to = rotation({0, 1, 0}, -170 * kPi / 180);
    expectSameRotation(from.getSlerp_acute(to, 0.5f), rotation({0, 1, 0}, kPi), 1e-5f);

    // q and -q: every t gives q back.
    Quaternion_float q = rotation({1, 2, 3}, 0.8f);
    for (float t : {0.0f, 0.3f, 1.0f}) expectNear(q.getSlerp_acute(q * -1.0f, t), q);

    // Nearly equal rotations use the straight line and stay finite.
    Quaternion_float near = rotation({1, 2, 3}, 0.8f + 1e-6f);
    // The half-angles differ by about 5e-7, whose cosine rounds to 1 in float, so dividing by the
    // sine of the arc could give 0 / 0.
    Quaternion_float mid = q.getSlerp_acute(near, 0.5f);
    EXPECT_TRUE(std::isfinite(mid.w));
    expectNear(mid, q, 1e-5f);
}

TEST(QuaternionAxis, NormalisedAxisOrXWhenThereIsNone) {
    Quaternion_float q = rotation({0, 3, 4}, 1.0f);
    Vector3_float axis = q.axis(1e-6f);
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 0.6f, 1e-6f);
    EXPECT_NEAR(axis.z, 0.8f, 1e-6f);

    struct Case {
        Quaternion_float q;
        float threshold;
    };
    const Case fallbacks[] = {
        {{0, 0, 0, 1}, 1e-6f},    // no rotation
        {{1e-4f, 0, 0, 1}, 1e-6f}, // below the threshold
        {{0, 0, 0, 1}, 0.0f},     // zero axis with a zero threshold: no NaN
    };
    // With a zero threshold a test for "below" does not catch a zero axis, and normalising it
    // would give NaN, which equals nothing and would fail here.
    for (auto const& c : fallbacks) {
        Vector3_float a = c.q.axis(c.threshold);
        EXPECT_EQ(a, Vector3_float(1, 0, 0));
    }
}

TEST(QuaternionProduct, ComposesLikeMatrices) {
    Quaternion_float a = rotation({1, 0, 0}, 0.7f);
    Quaternion_float b = rotation({0, 1, 1}, -1.3f);
    Matrix_float ma = Matrix_float::identity, mb = Matrix_float::identity, mab = Matrix_float::identity;
    a.setRotationTo(ma);
    b.setRotationTo(mb);
    (a * b).setRotationTo(mab);
    Matrix_float product;
    multiply(&product, &ma, &mb);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(mab.m[i], product.m[i], 1e-6f) << i;

    // A quaternion times its conjugate is its squared length in w; that is the identity here
    // because a has unit length.
    Quaternion_float inverse = a * a.getConjugate();
    expectNear(inverse, {0, 0, 0, 1});
}

} }  // namespace QE_TEST_FILE_SCOPE
