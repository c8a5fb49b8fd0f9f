// Cameras: aspect ratios, projections through a moving tree, the mirror and
// stereo cameras, animated field of view, records and the graphics front
// end's use of the view matrix.
#include "SceneRecords.h"
#include "qe/Camera.h"
#include "qe/Graphics.h"
#include "qe/graphics/GlTestSupport.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::Matrix_float;
using Qe::Point3_float;
using Qe::Fp::OrthoCamera;
using Qe::Fp::PerspectiveCamera;
using Qe::Fp::Transformable;
using SceneTest::Record;

constexpr float pi = std::numbers::pi_v<float>;

// The 8 by 6 frustum is symmetric, so a new aspect ratio of width over height can be read straight
// off its edges. Keeping one direction must leave that direction's two edges and the depth range
// as they were.
TEST(Camera, OrthographicAspectRatio)
{
    OrthoCamera camera;
    camera.orthoFrustum.set(-4, 4, -3, 3, 1, 10);
    OrthoCamera other;
    // The copy is taken before either call, since both cases have to start from the same 8 by 6
    // frustum.
    other.set(camera.orthoFrustum);
    // The width stays 8, so the height becomes 8 / 2 = 4 and runs from -2 to 2.
    camera.setAspectRatio_keepHorizontal(2);
    EXPECT_EQ(camera.orthoFrustum.bottom, -2.0f);
    EXPECT_EQ(camera.orthoFrustum.top, 2.0f);
    EXPECT_EQ(camera.orthoFrustum.left, -4.0f);
    // The height stays 6, so the width becomes 6 * 2 = 12 and runs from -6 to 6.
    other.setAspectRatio_keepVertical(2);
    EXPECT_EQ(other.orthoFrustum.left, -6.0f);
    EXPECT_EQ(other.orthoFrustum.right, 6.0f);
    EXPECT_EQ(other.orthoFrustum.top, 3.0f);
    EXPECT_EQ(other.orthoFrustum.farPlane, 10.0f);
}

// Field of view and scales are tied together: xScale is 1 / tan(horizontalFov / 2) and yScale is
// xScale times the aspect ratio. A change of ratio therefore has to update the values derived from
// it as well as the ratio.
TEST(Camera, PerspectiveAspectRatio)
{
    PerspectiveCamera vertical;
    vertical.perspectiveFrustum.set(pi / 2, 1, 1, 100);
    PerspectiveCamera horizontal;
    horizontal.set(vertical.perspectiveFrustum);
    // At 90 degrees and ratio 1 both half-angle tangents are 1. Keeping the vertical one at 1 with
    // ratio 2 makes the horizontal one 2, hence 2 * atan(2).
    vertical.setAspectRatio_keepVertical(2);
    EXPECT_NEAR(vertical.perspectiveFrustum.horizontalFov, 2 * std::atan(2.0f), 1e-5f);
    EXPECT_EQ(vertical.perspectiveFrustum.aspectRatio, 2.0f);
    // Here the angle stays at 90 degrees, so xScale stays 1 and yScale takes up the whole change:
    // 1 * 2 = 2.
    horizontal.setAspectRatio_keepHorizontal(2);
    EXPECT_NEAR(horizontal.perspectiveFrustum.horizontalFov, pi / 2, 1e-6f);
    EXPECT_NEAR(horizontal.perspectiveFrustum.yScale, 2.0f, 1e-5f);
}

TEST(Camera, ProjectFollowsAnAncestorsMove)
{
    Transformable rig;
    Transformable arm;
    PerspectiveCamera camera;
    camera.perspectiveFrustum.set(pi / 2, 1, 1, 100);
    rig.addChild(arm);
    arm.addChild(camera);
    const Point3_float p(0, 0, -10);
    // Projecting once before the move matters: a matrix kept from this call would give x = 0 again
    // below. The move is made two levels up, so it has to reach the camera through the arm.
    EXPECT_NEAR(camera.project(p).x, 0.0f, 1e-6f);
    rig.setTranslation({5, 0, 0});  // the camera now stands 5 to the right of p
    const Point3_float q = camera.project(p);
    // Seen from the camera, p is now at (-5, 0, -10). With an xScale of 1 that projects to -5 / 10
    // = -0.5.
    EXPECT_NEAR(q.x, -0.5f, 1e-5f);
    // And back: unproject lands on the world point.
    const Point3_float back = camera.unproject(q);
    EXPECT_NEAR(back.x, 0.0f, 1e-4f);
    EXPECT_NEAR(back.z, -10.0f, 1e-4f);

    OrthoCamera ortho;
    ortho.orthoFrustum.set(-4, 4, -3, 3, 1, 10);
    ortho.setTranslation({1, 2, 3});
    // In camera space the point is (1, -1, -5), within the depth range of 1 to 10. The round trip
    // has to undo the translation as well as the projection.
    const Point3_float r = ortho.unproject(ortho.project({2, 1, -2}));
    EXPECT_NEAR(r.x, 2.0f, 1e-5f);
    EXPECT_NEAR(r.y, 1.0f, 1e-5f);
    EXPECT_NEAR(r.z, -2.0f, 1e-5f);
}

TEST(Camera, BoundsInWorldAndModelSpace)
{
    PerspectiveCamera camera;
    camera.perspectiveFrustum.set(pi / 2, 1, 1, 100);
    camera.setTranslation({0, 0, 10});
    // The camera looks down its negative z axis from z = 10, so the origin is 10 in front of it
    // and z = 20 is 10 behind it.
    EXPECT_TRUE(camera.bound(Point3_float(0, 0, 0)));
    EXPECT_FALSE(camera.bound(Point3_float(0, 0, 20)));
    // Sphere tests answer 1 for wholly inside, 0 for wholly outside and 3 for crossing the
    // boundary, so a caller that only wants to cull can test for nonzero.
    EXPECT_EQ(camera.bound(Qe::BoundingSphere_float({0, 0, 0}, 1)), 1);
    EXPECT_EQ(camera.bound(Qe::BoundingSphere_float({0, 0, 20}, 1)), 0);
    // A model matrix that moves the sphere beside the view and scales it by
    // 3: radius 1 becomes 3, enough to cross the side plane.
    Matrix_float model = Matrix_float::identity;
    model.setAxisX({3, 0, 0});
    model.setTranslation({11.5f, 0, 0});
    // The centre is at (11.5, 0, -10) in camera space, where the side plane passes through x = 10.
    // Its distance to that plane is 1.5 / sqrt(2), about 1.06, which a radius of 3 covers.
    EXPECT_EQ(camera.bound(model, Qe::BoundingSphere_float({0, 0, 0}, 1)), 3);
    // With the axis back to unit length the radius stays 1, just short of the 1.06 to the plane.
    // Only the scale separates the two answers.
    model.setAxisX({1, 0, 0});
    EXPECT_EQ(camera.bound(model, Qe::BoundingSphere_float({0, 0, 0}, 1)), 0);
}

TEST(Camera, MirroredCameraStandsBehindThePlane)
{
    PerspectiveCamera camera;
    camera.perspectiveFrustum.set(1.0f, 1.5f, 0.5f, 50);
    camera.setTranslation({0, 2, 0});
    Qe::Fp::ObliquePerspectiveCamera mirrored;
    camera.getMirrored(mirrored, Qe::Plane{0, 1, 0, 0}, 0);
    const Matrix_float& w = mirrored.getWorldMatrix();
    // Elements 12 to 14 hold the position and 0, 5 and 10 the diagonal of the axes. Mirroring in y
    // = 0 takes the height 2 to -2 and flips y alone, which also changes the handedness of the
    // axes.
    EXPECT_NEAR(w.m[13], -2.0f, 1e-6f);
    EXPECT_NEAR(w.m[5], -1.0f, 1e-6f) << "y axis mirrored";
    EXPECT_NEAR(w.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(w.m[10], 1.0f, 1e-6f);
    EXPECT_EQ(mirrored.obliqueFrustum.perspective.farPlane, 50.0f);
    EXPECT_EQ(mirrored.obliqueFrustum.perspective.xScale, camera.perspectiveFrustum.xScale);
    // The clip plane is the mirror in the mirrored camera's space: its y
    // axis points down the world's, so the mirror y = 0 is y = -2 there.
    const float* clip = mirrored.obliqueFrustum.clipPlane;
    EXPECT_NEAR(clip[0], 0.0f, 1e-6f);
    EXPECT_NEAR(clip[1], 1.0f, 1e-6f);
    EXPECT_NEAR(clip[2], 0.0f, 1e-6f);
    // With (0, 1, 0, 2) the plane is y + 2 = 0 in camera space. The camera's own origin gives +2,
    // so it lies on the positive side.
    EXPECT_NEAR(clip[3], 2.0f, 1e-6f);
    // The oblique camera takes part in drawing only as far as its matrices go; asking it to
    // project or to test bounds is a fatal error.
    EXPECT_FATAL(mirrored.project({0, 0, 0}));
    EXPECT_FATAL(mirrored.bound(Qe::BoundingSphere_float({0, 0, 0}, 1)));
}

TEST(Camera, StereoShiftFromTheParallaxAtTheFarPlane)
{
    PerspectiveCamera main;
    main.perspectiveFrustum.set(1.0f, 1.5f, 1, 100);
    main.setTranslation({1, 2, 3});
    Qe::Fp::StereoPerspectiveCamera stereo;
    stereo.set(main);
    stereo.setStereo_parallaxAtFarPlane(10, 0.02f);
    // The shift is far / (far - distance) * parallax: 100 / (100 - 10) * 0.02, about 0.0222. The
    // offset is 10 times that, so at depth 10 shift and offset cancel and the parallax is zero. At
    // depth 100 they leave 90 / 100 of the shift, which is the requested 0.02.
    EXPECT_FLOAT_EQ(stereo.stereoFrustum.stereoShift, 100.0f / 90.0f * 0.02f);
    EXPECT_FLOAT_EQ(stereo.stereoFrustum.stereoOffset, 10 * stereo.stereoFrustum.stereoShift);
    // Setting from another camera takes over its placement as well as its frustum values.
    EXPECT_EQ(stereo.getWorldMatrix().m[14], 3.0f);
    EXPECT_EQ(stereo.stereoFrustum.yScale, main.perspectiveFrustum.yScale);

    Qe::Fp::StereoMarginPerspectiveCamera margin;
    margin.set(main);
    margin.setStereo_parallaxAtFarPlane(10, 0.02f);
    // Neither copying a plain camera nor setting the parallax touches the margin, so it has to be
    // widened separately.
    EXPECT_EQ(margin.stereoFrustum.margin, 0.0f);
    EXPECT_FLOAT_EQ(margin.stereoFrustum.stereoShift, stereo.stereoFrustum.stereoShift);
    EXPECT_FATAL(stereo.setAspectRatio_keepHorizontal(2));
    EXPECT_FATAL(stereo.bound(Point3_float(0, 0, -5)));
}

TEST(Camera, ValueIndex1024IsTheFieldOfViewOfPerspectiveCameras)
{
    PerspectiveCamera perspective;
    perspective.perspectiveFrustum.set(1.0f, 2.0f, 1, 100);
    // Writing the angle through the animation index must also refresh the scales; otherwise the
    // projection would keep the old angle. Half of 0.5 is 0.25, hence 1 / tan(0.25).
    perspective.animatableSet(1024, 0.5f);
    EXPECT_EQ(perspective.perspectiveFrustum.horizontalFov, 0.5f);
    EXPECT_NEAR(perspective.perspectiveFrustum.xScale, 1.0f / std::tan(0.25f), 1e-5f);
    // Low indices still reach the transformable part: 1 is the y translation.
    perspective.animatableSet(1, 4.0f);
    EXPECT_EQ(perspective.localMatrix().m[13], 4.0f);

    OrthoCamera ortho;
    ortho.orthoFrustum.set(-1, 1, -1, 1, 1, 10);
    ortho.animatableSet(1024, 0.5f);  // no such transformable index: nothing moves
    EXPECT_EQ(ortho.orthoFrustum.left, -1.0f);
    // Index 16 is the visibility, which shows that the ortho camera ignores 1024 alone and still
    // passes other indices on.
    ortho.animatableSet(16, 0.0f);
    EXPECT_EQ(ortho.visible, 0);
    // The ortho camera refuses bounds tests even though the ortho frustum itself can answer them.
    EXPECT_FATAL(ortho.bound(Point3_float(0, 0, -5)));
}

TEST(Camera, RecordsAndCopies)
{
    Qe::ModelMeta meta;
    SceneTest::Nodes nodes;
    // The six floats are read in the order left, right, bottom, top, near, far. The perspective
    // record below holds horizontal angle, aspect ratio, near and far.
    auto* ortho = dynamic_cast<OrthoCamera*>(nodes.add(SceneTest::createNode(
        0x1201, Record().transformable("o").f32(-4).f32(4).f32(-3).f32(3).f32(1).f32(10), meta)));
    auto* perspective = dynamic_cast<PerspectiveCamera*>(
        nodes.add(SceneTest::createNode(0x1202, Record().transformable("p").f32(1).f32(1.5f).f32(1).f32(50), meta)));
    ASSERT_TRUE(ortho && perspective);
    EXPECT_EQ(ortho->orthoFrustum.top, 3.0f);
    EXPECT_EQ(perspective->perspectiveFrustum.farPlane, 50.0f);
    EXPECT_NEAR(perspective->perspectiveFrustum.yScale, 1.5f / std::tan(0.5f), 1e-5f);

    std::unique_ptr<Qe::Fp::Space> orthoCopy(ortho->clone(0, meta, meta));
    std::unique_ptr<Qe::Fp::Space> perspectiveCopy(perspective->clone(0, meta, meta));
    EXPECT_EQ(static_cast<OrthoCamera*>(orthoCopy.get())->orthoFrustum.nearPlane, 1.0f);
    EXPECT_EQ(static_cast<PerspectiveCamera*>(perspectiveCopy.get())->perspectiveFrustum.xScale,
              perspective->perspectiveFrustum.xScale);
    EXPECT_EQ(perspectiveCopy->typeInfo().id(), 0x1202);

    Qe::Fp::StereoPerspectiveCamera stereo;
    // Unlike the two plain cameras, a stereo camera cannot be cloned; the attempt is fatal.
    EXPECT_FATAL(stereo.clone(0, meta, meta));

    // Three floats are too few for either kind, which need six and four. A record that ends early
    // must yield null and leave no half-read node in the tables.
    for (unsigned id : {0x1201u, 0x1202u}) {
        SCOPED_TRACE(id);
        // A fresh meta is needed here, because the count has to speak for this record alone.
        Qe::ModelMeta m;
        EXPECT_EQ(SceneTest::createNode(id, Record().transformable().f32(1).f32(1).f32(1), m), nullptr);
        EXPECT_EQ(m.spaces.count, 0);
    }
}

TEST(Camera, SingularPlacementGivesTheIdentityView)
{
    PerspectiveCamera camera;
    // The view matrix is the inverse of the placement. This placement has none, so the identity
    // must come back exactly rather than infinities or NaNs.
    camera.setLocalMatrix(Matrix_float{});
    const Matrix_float& view = camera.getViewMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.m[i], Matrix_float::identity.m[i]) << i;
}

TEST(Camera, GraphicsTakesTheViewAfterTheParentMoved)
{
    QeTest::RecordingContext r;
    Qe::Graphics graphics(*r.context);
    Transformable parent;
    PerspectiveCamera camera;
    camera.perspectiveFrustum.set(1.2f, 1.5f, 0.5f, 50.0f);
    parent.addChild(camera);
    camera.setTranslation({0, 0, 1});
    graphics.setCamera(camera);
    EXPECT_FLOAT_EQ(graphics.view.m[14], -1.0f);
    parent.setTranslation({0, 3, 0});
    // The same camera is handed over a second time, so the graphics must not take an unchanged
    // camera object for an unchanged view.
    graphics.setCamera(camera);
    // The view is the inverse of the camera's world matrix, so a parent raised by 3 shows as -3
    // here and as +3 in cameraMatrix.
    EXPECT_FLOAT_EQ(graphics.view.m[13], -3.0f);
    EXPECT_FLOAT_EQ(graphics.cameraMatrix.m[13], 3.0f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
