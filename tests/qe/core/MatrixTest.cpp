/*
 * Checks 4x4 float matrices and their two 12-element compact forms: layout, products, inverses,
 * rotations, cameras, reflections, interpolation and projections. The usual pattern builds a
 * transform with the function under test, works out the same result by hand, by a quaternion or by
 * a product, and compares the two within a tolerance. A tolerance of 0 marks values that must come
 * through exactly. Since the layout decides what a product or a transformed point means, the first
 * tests settle it and the later ones build on it.
 */
#include "qe/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void expectNear(Tuple3_float const& actual, Tuple3_float const& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Compares in storage order; on failure the printed index gives the row as i / 4 and the column as
// i % 4.
void expectMatrixNear(Matrix_float const& actual, Matrix_float const& expected, float tolerance = 1e-6f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// A rotation about a skewed axis plus a translation.
Matrix_float rigidTransform() {
    Quaternion_float q;
    // A unit axis makes the quaternion a pure rotation, so the matrix carries no scale and suits
    // the orthogonal inverse further down.
    q.setRotation(Vector3_float(1, 2, 3).getNormalized(), 0.7f);
    // Starting from identity gives the elements outside the rotation and translation, such as
    // m[15], their defined values.
    Matrix_float m = Matrix_float::identity;
    q.setRotationTo(m);
    m.setTranslation(Point3_float(4, -5, 6));
    return m;
}

} // namespace

TEST(MatrixLayout, AxesInRowsAndTranslationLast) {
    Matrix_float m = Matrix_float::identity;
    m.setAxisX(Vector3_float(0, 1, 0));
    m.setAxisY(Vector3_float(-1, 0, 0));
    m.setTranslation(Point3_float(10, 20, 30));
    // Row r, column c sits at 4 * r + c, so m[1] is the y component of the X axis and m[4] the x
    // component of the Y axis.
    EXPECT_EQ(m.m[1], 1.0f);
    EXPECT_EQ(m.m[4], -1.0f);
    EXPECT_EQ(m.m[12], 10.0f);
    EXPECT_EQ(m.m[13], 20.0f);
    EXPECT_EQ(m.m[14], 30.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    // A point goes to p.x X + p.y Y + p.z Z + T; a direction skips T.
    expectNear(m.transformPoint(Point3_float(2, 3, 4)), Point3_float(10 - 3, 20 + 2, 30 + 4));
    // By hand: 2 * (0, 1, 0) + 3 * (-1, 0, 0) + 4 * (0, 0, 1) = (-3, 2, 4).
    expectNear(m.transformDirection(Vector3_float(2, 3, 4)), Vector3_float(-3, 2, 4));
}

TEST(MatrixLayout, CompactFormsHoldTheSameTransform) {
    Matrix_float m = rigidTransform();
    Matrix3x4c_float c;
    c.set(m);
    // This form drops the fourth element of each row and packs the rest, so the axes start at 0, 3
    // and 6 and the translation at 9.
    EXPECT_EQ(c.m[3], m.m[4]); // Y axis starts at 3 in the column form
    EXPECT_EQ(c.m[9], m.m[12]);
    Matrix3x4r_float r;
    r.set(m);
    // This form is transposed: its first row gathers the x components of X, Y, Z and the
    // translation, which are m[0], m[4], m[8] and m[12] of the full matrix.
    EXPECT_EQ(r.m[3], m.m[12]); // row 0 ends with the X translation
    EXPECT_EQ(r.m[1], m.m[4]);

    Point3_float p(0.5f, -1.5f, 2.0f);
    expectNear(c.transformPoint(p), m.transformPoint(p));
    expectNear(r.transformPoint(p), m.transformPoint(p));

    Matrix_float back;
    // Converting back must also supply the fourth column 0, 0, 0, 1, which the compact forms do
    // not store; the exact comparison covers it.
    c.get(back);
    expectMatrixNear(back, m, 0.0f);
    r.get(back);
    expectMatrixNear(back, m, 0.0f);

    Matrix3x4r_float rowIdentity;
    rowIdentity.set(Matrix_float::identity);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rowIdentity.m[i], Matrix3x4r_float::identity.m[i]);
}

TEST(MatrixMultiply, AppliesTheRightOperandFirst) {
    Matrix_float translate = Matrix_float::identity;
    translate.setTranslation(Point3_float(1, 0, 0));
    Matrix_float rotate;
    loadRotateXyz(rotate, 0, 0, kPi / 2); // X -> Y

    Matrix_float out;
    // The rotation takes (1, 0, 0) to (0, 1, 0), then the translation adds 1 in x: (1, 1, 0).
    multiply(&out, &translate, &rotate); // rotate, then translate
    expectNear(out.transformPoint(Point3_float(1, 0, 0)), Point3_float(1, 1, 0));
    // Swapped, the translation first gives (2, 0, 0), which the rotation turns to (0, 2, 0). The
    // different results pin down the operand order.
    multiply(&out, &rotate, &translate); // translate, then rotate
    expectNear(out.transformPoint(Point3_float(1, 0, 0)), Point3_float(0, 2, 0));

    Matrix3x4c_float ct, cr, co;
    ct.set(translate);
    cr.set(rotate);
    multiply(&co, &ct, &cr);
    expectNear(co.transformPoint(Point3_float(1, 0, 0)), Point3_float(1, 1, 0));
}

TEST(MatrixInverse, RigidTransformTimesInverseIsIdentity) {
    Matrix_float m = rigidTransform();
    Matrix_float inverse;
    ASSERT_TRUE(m.getInverse(inverse));
    Matrix_float product;
    // Both orders are tried, as an inverse must cancel from the left and from the right.
    multiply(&product, &inverse, &m);
    expectMatrixNear(product, Matrix_float::identity);
    multiply(&product, &m, &inverse);
    expectMatrixNear(product, Matrix_float::identity);

    // The orthogonal inverse of the compact form agrees with the general one.
    Matrix3x4c_float c, ci;
    c.set(m);
    // This shortcut holds only for axes of unit length at right angles, where transposing the
    // rotation inverts it; the rigid transform meets that condition.
    c.getOrthogonalInverse(ci);
    Matrix_float ciFull;
    ci.get(ciFull);
    expectMatrixNear(ciFull, inverse);
    Point3_float p(3, 2, 1);
    expectNear(c.inverseTransformPoint(c.transformPoint(p)), p);

    // In place too.
    c.getOrthogonalInverse(c);
    // ci came from a separate target, so equality shows that no element was overwritten before it
    // had been read.
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(c.m[i], ci.m[i]);
}

TEST(MatrixInverse, GeneralMatrixAndNormalMatrix) {
    // Non-uniform scale, shear and a projective row: the general path.
    Matrix_float m{{2, 0.5f, 0, 0.1f, 0, 3, 1, 0, 0.25f, 0, 4, 0.2f, 1, 2, 3, 1}};
    Matrix_float inverse;
    ASSERT_TRUE(m.getInverse(inverse));
    Matrix_float product;
    multiply(&product, &m, &inverse);
    // The tolerance is wider than the default because rounding errors are larger here than with a
    // pure rotation.
    expectMatrixNear(product, Matrix_float::identity, 1e-5f);

    Matrix_float normal;
    ASSERT_TRUE(m.getNormalMatrix(normal));
    // The normal matrix is the transposed inverse, which keeps normals perpendicular to surfaces
    // under uneven scale. The match is exact and covers all 16 elements, not just the upper 3x3.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(normal.m[4 * r + c], inverse.m[4 * c + r]);
}

TEST(MatrixInverse, SingularMatrixReportsFailureWithoutNaNs) {
    Matrix_float flat = Matrix_float::identity;
    // A zero row makes the determinant 0, so no inverse exists.
    flat.setAxisZ(Vector3_float(0, 0, 0));
    Matrix_float out;
    EXPECT_FALSE(flat.getInverse(out));
    // On failure the target becomes the identity, so a caller that ignores the result still gets
    // finite values.
    expectMatrixNear(out, Matrix_float::identity, 0.0f);
    EXPECT_FALSE(flat.getNormalMatrix(out));
    expectMatrixNear(out, Matrix_float::identity, 0.0f);
}

TEST(MatrixAxes, OrthonormalizeRemoveScaleAndSetScale) {
    Matrix_float m = Matrix_float::identity;
    m.setAxisX(Vector3_float(2, 0, 0));
    m.setAxisY(Vector3_float(1, 3, 0));
    m.setAxisZ(Vector3_float(1, 1, 5));
    m.setTranslation(Point3_float(7, 8, 9));

    Matrix_float g = m;
    // X is normalised first, then Y loses its part along X, (1, 3, 0) to (0, 3, 0), and Z its
    // parts along both, (1, 1, 5) to (0, 0, 5). The translation is left alone.
    g.orthonormalize3x3();
    expectNear(g.getAxisX(), Vector3_float(1, 0, 0));
    expectNear(g.getAxisY(), Vector3_float(0, 1, 0));
    expectNear(g.getAxisZ(), Vector3_float(0, 0, 1));
    expectNear(g.getTranslation(), Point3_float(7, 8, 9));

    Matrix_float u = m;
    // Unlike the step above, this only brings each axis to unit length: Y keeps its slant towards
    // X, so shear remains.
    u.removeScale();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(u.getRow(i).length(), 1.0f, 1e-6f);
    expectNear(u.getAxisY(), Vector3_float(1, 3, 0).getNormalized());

    Matrix_float s = m;
    // The scale is set, not multiplied in: X had length 2 and ends with 1, while the directions
    // stay as they were.
    s.setScale(1, 2, 3);
    EXPECT_NEAR(s.getAxisX().length(), 1.0f, 1e-6f);
    EXPECT_NEAR(s.getAxisY().length(), 2.0f, 1e-6f);
    EXPECT_NEAR(s.getAxisZ().length(), 3.0f, 1e-6f);
    expectNear(s.getAxisZ().getNormalized(), Vector3_float(1, 1, 5).getNormalized());

    // A collapsed axis stays zero instead of becoming NaN.
    Matrix_float z = Matrix_float::identity;
    z.setAxisY(Vector3_float(0, 0, 0));
    z.removeScale();
    expectNear(z.getAxisY(), Vector3_float(0, 0, 0), 0.0f);
}

TEST(MatrixRotate, LocalRotationsApplyBeforeTheMatrix) {
    Matrix_float base = rigidTransform();
    // Pairs each member function with the axis it should turn about, so one loop checks it against
    // the general axis rotation and against a matrix product.
    struct Case {
        const char* name;
        Vector3_float axis;
        void (Matrix_float::*rotate)(float);
    };
    const Case cases[] = {
        {"X", {1, 0, 0}, &Matrix_float::rotateX_float},
        {"Z", {0, 0, 1}, &Matrix_float::rotateZ_float},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix_float viaMember = base;
        (viaMember.*c.rotate)(0.4f);
        Matrix_float viaAxis = base;
        viaAxis.rotate_float(c.axis, 0.4f);
        Matrix_float local = Matrix_float::identity;
        local.rotate_float(c.axis, 0.4f);
        Matrix_float viaProduct;
        // With the local rotation as the right operand, it acts on a point before the base does,
        // which is what the member functions must reproduce.
        multiply(&viaProduct, &base, &local);
        expectMatrixNear(viaMember, viaProduct, 1e-5f);
        expectMatrixNear(viaAxis, viaProduct, 1e-5f);
    }

    // Y' = cos a Y + sin a Z: a quarter turn about X takes Y to Z.
    Matrix_float m = Matrix_float::identity;
    m.rotateX_float(kPi / 2);
    expectNear(m.getAxisY(), Vector3_float(0, 0, 1));
    // The matching formula for the other axis is Z' = cos a Z - sin a Y, which gives -Y at a
    // quarter turn.
    expectNear(m.getAxisZ(), Vector3_float(0, -1, 0));

    Matrix3x4c_float c = Matrix3x4c_float::identity;
    c.setTranslation(Point3_float(1, 2, 3));
    c.rotateX(kPi / 2);
    expectNear(c.getAxisY(), Vector3_float(0, 0, 1));
    expectNear(c.getTranslation(), Point3_float(1, 2, 3), 0.0f);
}

TEST(MatrixEuler, EachOrderTurnsAboutFixedAxesInSequence) {
    using Loader = void (*)(Matrix_float&, float, float, float);
    // The numbers in axes index unitAxes in the order of turning: "Xzy" is 0, 2, 1.
    struct Case {
        const char* name;
        Loader load;
        int axes[3];
    };
    const Case cases[] = {
        {"Xyx", loadRotateXyx, {0, 1, 0}}, {"Xyz", loadRotateXyz, {0, 1, 2}}, {"Xzx", loadRotateXzx, {0, 2, 0}},
        {"Xzy", loadRotateXzy, {0, 2, 1}}, {"Yxy", loadRotateYxy, {1, 0, 1}}, {"Yxz", loadRotateYxz, {1, 0, 2}},
        {"Yzx", loadRotateYzx, {1, 2, 0}}, {"Yzy", loadRotateYzy, {1, 2, 1}}, {"Zxy", loadRotateZxy, {2, 0, 1}},
        {"Zxz", loadRotateZxz, {2, 0, 2}}, {"Zyx", loadRotateZyx, {2, 1, 0}}, {"Zyz", loadRotateZyz, {2, 1, 2}},
    };
    const Vector3_float unitAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Three different sizes, one of them negative, so that swapped angles or a wrong sign change
    // the result.
    const float angles[3] = {0.3f, -0.8f, 1.1f};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix_float m;
        m.m[12] = 5; // must be cleared
        c.load(m, angles[0], angles[1], angles[2]);
        // Expected: the point turned about the first axis, then the second, then the third.
        Quaternion_float q;
        for (int i = 0; i < 3; ++i) {
            Quaternion_float step;
            step.setRotation(unitAxes[c.axes[i]], angles[i]);
            // The newer step goes on the left because the right operand acts first. The first
            // round relies on a default quaternion being the identity.
            q = step * q;
        }
        Point3_float p(0.3f, 0.5f, -0.7f);
        expectNear(m.transformPoint(p), q.rotate(p));
        expectNear(m.getTranslation(), Point3_float(0, 0, 0), 0.0f);
        EXPECT_EQ(m.m[3], 0.0f);
        EXPECT_EQ(m.m[15], 1.0f);
    }

    Matrix_float m;
    // A quarter turn about Y alone takes X to -Z and Z to X, which fixes the sign of the middle
    // angle.
    loadRotateXyz(m, 0, kPi / 2, 0);
    expectNear(m.getAxisX(), Vector3_float(0, 0, -1));
    expectNear(m.getAxisY(), Vector3_float(0, 1, 0));
    expectNear(m.getAxisZ(), Vector3_float(1, 0, 0));

    float b = 0.4f, cc = 0.9f;
    loadRotateXyz(m, 0.2f, b, cc);
    // The first turn is about X itself, so 0.2 does not appear. The turn about Y gives (cos b, 0,
    // -sin b), and the turn about Z then splits cos b between x and y.
    expectNear(m.getAxisX(), Vector3_float(std::cos(b) * std::cos(cc), std::cos(b) * std::sin(cc), -std::sin(b)));
}

TEST(MatrixCamera, FrameLooksAlongTheDirection) {
    Matrix_float m;
    // The frame places the camera in the world: its Z axis is the viewing direction and its
    // translation the eye point. With up (0, 1, 0) and direction (0, 0, -1), X comes out as (-1,
    // 0, 0).
    m.loadCamera(Point3_float(1, 2, 3), Vector3_float(0, 0, -1), Vector3_float(0, 1, 0));
    expectNear(m.getAxisZ(), Vector3_float(0, 0, -1));
    expectNear(m.getAxisX(), Vector3_float(-1, 0, 0)); // up x direction
    expectNear(m.getAxisY(), Vector3_float(0, 1, 0));  // direction x X
    expectNear(m.getTranslation(), Point3_float(1, 2, 3));
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    // Up parallel to the direction has no X axis; the frame stays finite.
    m.loadCamera(Point3_float(0, 0, 0), Vector3_float(0, 1, 0), Vector3_float(0, 1, 0));
    // Up x direction is the zero vector here, and dividing by its length would spread NaNs; only
    // finite elements are asked for, not a particular frame.
    for (float e : m.m) EXPECT_TRUE(std::isfinite(e));
}

TEST(MatrixReflection, MirrorsPointsInThePlane) {
    Matrix_float m;
    // The plane is given as normal and offset, with n . p + d = 0, so d = -2 means y = 2. A point
    // at y = 5 lies 3 above it and moves to 5 - 2 * 3 = -1.
    m.loadReflection(Vector3_float(0, 1, 0), -2.0f); // the plane y = 2
    expectNear(m.transformPoint(Point3_float(3, 5, 1)), Point3_float(3, -1, 1));
    expectNear(m.transformPoint(Point3_float(3, 2, 1)), Point3_float(3, 2, 1));
    Matrix_float twice;
    // Mirroring twice must bring points back, so the matrix is its own inverse.
    multiply(&twice, &m, &m);
    expectMatrixNear(twice, Matrix_float::identity);
}

TEST(MatrixInterpolation, SlerpsRotationAndLerpsTranslationAndScale) {
    Matrix_float a = Matrix_float::identity;
    a.setTranslation(Point3_float(0, 0, 0));
    Matrix_float b;
    loadRotateXyz(b, 0, 0, kPi / 2);
    b.setTranslation(Point3_float(2, 4, 6));

    Matrix_float half;
    // Halfway between no turn and a quarter turn is kPi / 4, and the translation is the plain
    // average. This variant is for inputs whose axes have unit length.
    half.loadInterpolated_acute_noscale(a, b, 0.5f);
    Matrix_float expected;
    loadRotateXyz(expected, 0, 0, kPi / 4);
    expected.setTranslation(Point3_float(1, 2, 3));
    expectMatrixNear(half, expected, 1e-6f);

    // Scaled inputs: the rotation is the same, each axis length is lerped.
    Matrix_float sa = a, sb = b;
    sa.setScale(1, 2, 3);
    sb.setScale(3, 2, 1);
    Matrix_float scaled;
    scaled.loadInterpolated_acute(sa, sb, 0.25f);
    // Each length is interpolated on its own: 1 + 0.25 * (3 - 1) = 1.5 for X, 2 for Y and 3 + 0.25
    // * (1 - 3) = 2.5 for Z.
    EXPECT_NEAR(scaled.getAxisX().length(), 1.5f, 1e-5f);
    EXPECT_NEAR(scaled.getAxisY().length(), 2.0f, 1e-5f);
    EXPECT_NEAR(scaled.getAxisZ().length(), 2.5f, 1e-5f);
    Matrix_float quarter;
    quarter.loadInterpolated_acute_noscale(a, b, 0.25f);
    // With the length divided out, the axis must match the unscaled interpolation, so scale does
    // not disturb the rotation.
    expectNear(scaled.getAxisX().getNormalized(), quarter.getAxisX());
    EXPECT_EQ(scaled.m[15], 1.0f);

    // The result may be one of the inputs.
    Matrix_float inPlace = sa;
    // Here the target is also the first input, so nothing may be overwritten while it is still
    // needed.
    inPlace.loadInterpolated_acute(inPlace, sb, 0.25f);
    expectMatrixNear(inPlace, scaled, 1e-6f);
}

TEST(MatrixProjection, PerspectiveTablesAndDepthRanges) {
    Matrix_float m;
    m.m[15] = 9; // every unlisted element is cleared
    m.loadPerspective_openGl(kPi / 2, 1, 1, 3);
    Matrix_float expected{};
    // A 90 degree view gives 1 / tan(45 degrees) = 1. With near 1 and far 3, m[10] is -(3 + 1) /
    // (3 - 1) = -2 and m[14] is -2 * 3 * 1 / (3 - 1) = -3; m[11] = -1 makes w equal to -z.
    expected.m[0] = 1;
    expected.m[5] = 1;
    expected.m[10] = -2;
    expected.m[11] = -1;
    expected.m[14] = -3;
    expectMatrixNear(m, expected);

    // Depth of the near and far planes after the divide by w = -z.
    struct Case {
        const char* name;
        void (Matrix_float::*load)(float, float, float, float);
        float nearDepth;
        float farDepth;
    };
    const Case cases[] = {
        {"openGl", &Matrix_float::loadPerspective_openGl, -1, 1},
        {"d3d", &Matrix_float::loadPerspective_d3d, 0, 1},
        {"ctr", &Matrix_float::loadPerspective_ctr, 0, -1},
        {"iPhone", &Matrix_float::loadPerspective_iPhone, -1, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        (m.*c.load)(1.0f, 1.5f, 2.0f, 50.0f);
        // The camera looks along -z, so the planes at distances 2 and 50 lie at z = -2 and z =
        // -50. For openGl the near plane gives clip z -2 over clip w 2, a depth of -1.
        for (auto [z, depth] : {std::pair{-2.0f, c.nearDepth}, std::pair{-50.0f, c.farDepth}}) {
            float clipZ = m.m[10] * z + m.m[14];
            float clipW = m.m[11] * z;
            EXPECT_NEAR(clipZ / clipW, depth, 1e-5f);
        }
    }

    // Portrait variants swap the roles of x and y.
    m.loadPerspective_iPhone(kPi / 2, 2, 1, 3);
    // View x now feeds clip y through m[1], and view y feeds clip x through m[4], so the diagonal
    // element m[0] is 0.
    EXPECT_FLOAT_EQ(m.m[1], 1);
    EXPECT_FLOAT_EQ(m.m[4], -2);
    EXPECT_EQ(m.m[0], 0);
    m.loadPerspective_ctr(kPi / 2, 2, 1, 3);
    // Both signs are opposite to the iPhone variant, so the picture is turned the other way.
    EXPECT_FLOAT_EQ(m.m[1], -1);
    EXPECT_FLOAT_EQ(m.m[4], 2);
}

TEST(MatrixProjection, OrthoMapsTheBoxToClipSpace) {
    // Corners (left, bottom, -near) and (right, top, -far) of a view box
    // centred on the view axis.
    Point3_float lowCorner(-4, -2, -1), highCorner(4, 2, -11);
    struct Case {
        const char* name;
        void (Matrix_float::*load)(float, float, float, float, float, float);
        Point3_float low;
        Point3_float high;
    };
    // The box is centred, so its corners land on -1 or 1 in x and y and the table tells the
    // variants apart by sign. The depth ranges are those of the perspective loaders above.
    const Case cases[] = {
        {"openGl", &Matrix_float::loadOrtho_openGl, {-1, -1, -1}, {1, 1, 1}},
        {"d3d", &Matrix_float::loadOrtho_d3d, {-1, -1, 0}, {1, 1, 1}},
        {"ctr", &Matrix_float::loadOrtho_ctr, {-1, 1, 0}, {1, -1, -1}},
        {"iPhone", &Matrix_float::loadOrtho_iPhone, {1, -1, -1}, {-1, 1, 1}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix_float m;
        (m.*c.load)(-4, 4, -2, 2, 1, 11);
        // With w fixed at 1 there is no perspective divide, so transformPoint gives clip
        // coordinates directly.
        EXPECT_EQ(m.m[15], 1.0f);
        EXPECT_EQ(m.m[11], 0.0f);
        expectNear(m.transformPoint(lowCorner), c.low);
        expectNear(m.transformPoint(highCorner), c.high);
    }

    // An off-centre box (a screen-space layout) in the landscape variants.
    Matrix_float m;
    // An off-centre box also needs the translation part: x from 0 to 8 maps as 2 * x / 8 - 1, so 0
    // goes to -1 and 8 to 1.
    m.loadOrtho_openGl(0, 8, 0, 4, 1, 11);
    expectNear(m.transformPoint(Point3_float(0, 0, -1)), Point3_float(-1, -1, -1));
    expectNear(m.transformPoint(Point3_float(8, 4, -11)), Point3_float(1, 1, 1));
    m.loadOrtho_d3d(0, 8, 0, 4, 1, 11);
    // This corner lies on the near plane, where the d3d depth is 0 rather than -1.
    expectNear(m.transformPoint(Point3_float(8, 4, -1)), Point3_float(1, 1, 0));
}

} }  // namespace QE_TEST_FILE_SCOPE
