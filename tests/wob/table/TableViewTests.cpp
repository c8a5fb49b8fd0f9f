// What the table shows: cameras (switching, easing, following a ball), the
// reflection scene, ball attachments, the dot-matrix displays and the HUD
// layout's fields.
#include "TableTestHelpers.h"
#include "support/LogCapture.h"

#include "qe/Graphics.h"
#include "qe/graphics/GlTestSupport.h"
#include "shell/UserProfile.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

using TableView = SampleFixture;

// Reads the world matrix, so the result can be compared with the places of the camera spaces
// whichever mode moved the camera.
Point3_float cameraAt(const Table& table) { return table.camera().getWorldMatrix().getTranslation(); }

// Where the sample's two camera spaces stand along the table.
constexpr f32 kMainZ = 0.62f;
constexpr f32 kTopZ = -0.2f;

TEST_F(TableView, FixedCamerasSwitchAtOnceOrEaseWithAQuarterSecond) {
    // Instant switches take effect inside the call, without a frame being run.
    table().setFixedCameraMode("camera_top", true);
    EXPECT_EQ(table().cameraMode(), Table::Camera_Fixed);
    EXPECT_NEAR(cameraAt(table()).z, kTopZ, 1e-6f) << "at once";
    table().setFixedCameraMode("camera_main", false);
    EXPECT_NEAR(cameraAt(table()).z, kTopZ, 1e-6f) << "the ease starts from the old view";
    run(table(), 15);  // 0.25 s: one time constant
    // After one time constant 1 - 1/e, about 63 percent, of the way is done: -0.2 + 0.82 * 0.632
    // is about 0.318.
    const f32 expected = kTopZ + (kMainZ - kTopZ) * (1.0f - std::exp(-1.0f));
    EXPECT_NEAR(cameraAt(table()).z, expected, 1e-4f);
    // Two more seconds are eight further time constants, which leave about 0.0001 of the 0.82
    // between the views.
    run(table(), 120);
    EXPECT_NEAR(cameraAt(table()).z, kMainZ, 1e-3f);
    {
        // Each of the five calls has one name that does not exist, and each must log one line. In
        // the follow and tilt modes the bad name sits among good ones, so every name has to be
        // found before anything is switched.
        QeTest::LogCapture errors;
        table().setFixedCameraMode("no_camera", true);
        table().setSingleBallCameraMode(0, "centre", "limit_bottom", "no_top", "camera_main", "camera_top", true);
        table().setSixaxisCameraMode("centre", "limit_bottom", "limit_top", "no_bottom_camera", "camera_top");
        table().setPipCamera("no_pip");
        table().setGravity("no_gravity");
        EXPECT_EQ(errors.lines.size(), 5u);
    }
    EXPECT_EQ(table().cameraMode(), Table::Camera_Fixed) << "the camera stays";
    EXPECT_FALSE(table().isPipOn());
    // Frames are run after the failed calls, because a half-made switch would only show once the
    // camera is updated.
    run(table(), 2);
    EXPECT_NEAR(cameraAt(table()).z, kMainZ, 1e-3f);
}

TEST_F(TableView, TheFollowCameraBlendsAlongTheTable) {
    // Floating above the walls, so nothing stops it.
    Physics::Ball* ball = sample->addBall({0.0f, 0.3f, 0.0f}, {});
    // Without gravity the ball stays where the test puts it, so its z alone decides the blend.
    ball->m_GravityFactor = 0.0f;
    table().setSingleBallCameraMode(0, "centre", "limit_bottom", "limit_top", "camera_main", "camera_top", true);
    EXPECT_EQ(table().cameraMode(), Table::Camera_SingleBall);
    // Halfway between the limits: halfway between the cameras.
    EXPECT_NEAR(cameraAt(table()).z, 0.5f * (kMainZ + kTopZ), 1e-4f);
    // The ball is moved by hand between frames. One frame is enough for the camera to arrive,
    // since this mode was entered without easing.
    ball->m_Position.z = 0.53f;
    run(table(), 1);
    EXPECT_NEAR(cameraAt(table()).z, kMainZ, 1e-4f);
    ball->m_Position.z = -2.0f;  // beyond the top limit: clamped
    run(table(), 1);
    EXPECT_NEAR(cameraAt(table()).z, kTopZ, 1e-4f);
}

TEST_F(TableView, SixAxisAndPictureInPicture) {
    table().setFixedCameraMode("camera_main", true);
    // The tilt is set before the mode is entered, yet the camera must still start from the view it
    // had.
    table().setDeviceTilt(1.0f);
    table().setSixaxisCameraMode("centre", "limit_bottom", "limit_top", "camera_main", "camera_top");
    EXPECT_EQ(table().cameraMode(), Table::Camera_Sixaxis);
    EXPECT_NEAR(cameraAt(table()).z, kMainZ, 1e-6f) << "always eased";
    // Four seconds give the ease time to settle within the tolerance.
    run(table(), 240);
    EXPECT_NEAR(cameraAt(table()).z, kTopZ, 1e-3f) << "full tilt: the top camera";

    EXPECT_FALSE(table().isPipOn());
    table().setPipCamera("camera_top");
    EXPECT_TRUE(table().isPipOn());
    EXPECT_NEAR(table().pipCamera().getWorldMatrix().getTranslation().z, -0.2f, 1e-6f);
    // The picture-in-picture camera takes its place from the named space, but its near plane and
    // aspect ratio match the main camera's.
    EXPECT_EQ(table().pipCamera().perspectiveFrustum.nearPlane, table().camera().perspectiveFrustum.nearPlane);
    EXPECT_EQ(table().pipCamera().perspectiveFrustum.aspectRatio, table().camera().perspectiveFrustum.aspectRatio);
    table().setPipOff();
    EXPECT_FALSE(table().isPipOn());
}

// The vertical field a picture of that shape shows with that horizontal one.
f32 verticalOf(f32 horizontal, f32 aspect) { return 2.0f * std::atan(std::tan(0.5f * horizontal) / aspect); }

// A picture up to the phone's shape (480 x 800) keeps a view's horizontal
// field; an upright one wider than that keeps the vertical field the phone
// shows, so the tablet sees the phone's height and more at the sides; a
// landscape picture keeps the horizontal field.
TEST(TableViewField, AnUprightPictureWiderThanThePhonesKeepsThePhonesHeight) {
    const f32 phone = Table::kPhoneAspect;
    for (f32 fov : {0.6f, 1.0f, 1.4f}) {
        SCOPED_TRACE(fov);
        // Shapes up to the phone's 0.6 and landscape ones return the field unchanged. So does a
        // shape that is not a number, which must not spread into the camera's field.
        for (f32 aspect : {0.4f, phone, 1.25f, 16.0f / 9.0f, std::nanf("")})
            EXPECT_FLOAT_EQ(Table::fieldFor(fov, aspect), fov) << aspect;
        // Upright shapes between the phone's and the square, the square included. For a field of
        // 1.0 at shape 0.75, tan(0.5) * 0.75 / 0.6 is 0.683, which gives a field of about 1.198.
        for (f32 aspect : {0.61f, 0.75f, 0.9f, 1.0f}) {
            EXPECT_GT(Table::fieldFor(fov, aspect), fov) << aspect;
            EXPECT_NEAR(verticalOf(Table::fieldFor(fov, aspect), aspect), verticalOf(fov, phone), 1e-5f) << aspect;
        }
    }
}

// The table's camera takes the picture's shape as it is drawn and widens
// each view's own field as the shape asks: a view without a field of its
// own keeps the current one, and an ease between fields comes to the new
// view's, widened once.
TEST(TableViewField, TheCameraWidensEachViewsOwnFieldOnceForThePicture) {
    // Declared before the table and the graphics, so it is destroyed after both.
    QeTest::RecordingContext r;
    Table table(SampleTable::info());
    QeModel::Model m;
    // A view's own field comes from a camera node below its space. "camera_wide" and
    // "camera_narrow" have one, "camera_plain" has none.
    QeModel::Node wide = node("camera_wide", {0.0f, 1.0f, 0.5f});
    wide.children.push_back(QeModel::QemWriter::perspectiveCamera("3d_camera", 1.2f, 0.6f, 0.05f, 20.0f));
    QeModel::Node narrow = node("camera_narrow", {0.0f, 1.0f, 0.0f});
    narrow.children.push_back(QeModel::QemWriter::perspectiveCamera("3d_camera", 0.8f, 0.6f, 0.05f, 20.0f));
    m.root.children = {wide, narrow, node("camera_plain", {0.0f, 1.0f, -0.5f})};
    ASSERT_TRUE(loadInto(m, table.model()));
    Qe::UploadRepository uploads;
    table.initialize(uploads);
    Qe::Graphics graphics(*r.context);
    // The camera learns the picture's shape from the viewport during `render`, so a change of
    // shape shows in the frustum only after a draw.
    auto drawAt = [&](int width, int height) {
        graphics.setViewport(0, 0, width, height);
        table.render(graphics);
    };
    // A reference to the live frustum, so each check below reads the camera's present values.
    const auto& frustum = table.camera().perspectiveFrustum;
    const f32 tablet = 768.0f / 1024.0f;

    table.setFixedCameraMode("camera_wide", true);
    drawAt(480, 800);
    EXPECT_FLOAT_EQ(frustum.aspectRatio, Table::kPhoneAspect);
    EXPECT_NEAR(frustum.horizontalFov, 1.2f, 1e-5f) << "the phone: the view's own field";
    drawAt(768, 1024);
    EXPECT_FLOAT_EQ(frustum.aspectRatio, tablet);
    EXPECT_NEAR(verticalOf(frustum.horizontalFov, tablet), verticalOf(1.2f, Table::kPhoneAspect), 1e-5f)
        << "the tablet: the phone's height";
    // No draw follows, so the switch itself has to apply the tablet's shape. The field of 1.2 is
    // widened to about 1.415 there; taking that as the view's own field and widening it again
    // would give about 1.637.
    table.setFixedCameraMode("camera_plain", true);
    EXPECT_NEAR(verticalOf(frustum.horizontalFov, tablet), verticalOf(1.2f, Table::kPhoneAspect), 1e-5f)
        << "a view without a field of its own keeps the field, not widened again";
    table.setFixedCameraMode("camera_narrow", false);
    // Two seconds are eight time constants, enough for the field to come within the tolerance. On
    // the tablet 0.8 is widened to about 0.973.
    run(table, 120);
    EXPECT_NEAR(verticalOf(frustum.horizontalFov, tablet), verticalOf(0.8f, Table::kPhoneAspect), 1e-3f)
        << "eased to the narrow view's field";
    // Turning to landscape brings back 0.8 itself, which shows that the widened value never
    // replaces the view's own field.
    drawAt(1024, 768);
    EXPECT_NEAR(frustum.horizontalFov, 0.8f, 1e-3f) << "landscape: the view's own field";
}

TEST_F(TableView, TheReflectionLeavesOutTheHiddenSpaces) {
    auto inReflection = [](const Table& t, const char* name) {
        // The list may contain null entries, so each pointer is tested before its name is read.
        for (Qe::Fp::Space* s : t.reflectionScene().renderables)
            if (s && s->name == name) return true;
        return false;
    };
    EXPECT_TRUE(inReflection(table(), "col_playfield"));
    EXPECT_FALSE(inReflection(table(), "col_bumper")) << "only nodes with user flag 1";

    // The hidden names are part of the table's info, so a second table is built from a changed
    // copy.
    TableInfo hiding = SampleTable::info();
    hiding.hideForMirror.add(Qe::String("col_playfield"));
    SampleTable other(hiding);
    ASSERT_TRUE(other.build());
    EXPECT_FALSE(inReflection(other.table, "col_playfield"));
    bool any = false;
    // The same search over the main scene: hiding a space from the mirror must not remove it from
    // the table.
    for (Qe::Fp::Space* s : other.table.scene().renderables) any = any || (s && s->name == "col_playfield");
    EXPECT_TRUE(any) << "the table itself still shows it";
}

TEST_F(TableView, AttachmentsFollowTheirBall) {
    // The ball moves along both x and z, so an attachment that followed on one axis only would be
    // caught.
    Physics::Ball* ball = sample->addBall({0.1f, 0.05f, 0.2f}, {0.3f, 0.0f, -0.4f});
    Qe::Fp::Space& light = table().space("ball_light");

    // No smoothing: exactly on the ball.
    table().attachToBall(0, "ball_light", Table::Attach_Position, 0.000001f);
    run(table(), 3);
    const Point3_float at = light.getWorldMatrix().getTranslation();
    EXPECT_NEAR(at.x, ball->m_Position.x, 1e-6f);
    EXPECT_NEAR(at.y, ball->m_Position.y, 1e-6f);
    EXPECT_NEAR(at.z, ball->m_Position.z, 1e-6f);
    // Removed before the next mode is tried, so that only one attachment is at work at a time.
    table().detachFromBall(0, "ball_light");
    EXPECT_EQ(table().attachmentCount(), 0);

    // Horizontal look-at: the space looks at the ball without tilting.
    table().attachToBall(0, "camera_top", Table::Attach_HorizontalLookAt, 0.0f);
    run(table(), 1);
    const Qe::Matrix_float& cam = table().space("camera_top").getWorldMatrix();
    // Elements 8 to 10 are the space's z axis in the world, and the view looks along its negative.
    // A y part of zero means the view is level.
    EXPECT_NEAR(cam.m[9], 0.0f, 1e-6f) << "the view direction stays level";
    // The expected direction leaves out the height difference and is then made unit length, to be
    // comparable with the matrix's axis.
    Vector3_float toBall = ball->m_Position - cam.getTranslation();
    toBall.y = 0.0f;
    toBall.normalize();
    EXPECT_NEAR(-cam.m[8], toBall.x, 1e-5f);
    EXPECT_NEAR(-cam.m[10], toBall.z, 1e-5f);
    table().detachFromAllBall("camera_top");

    // Smoothing keeps part of the old place.
    table().attachToBall(0, "centre", Table::Attach_Position, 0.5f);
    // Read after attaching but before a frame is run: the attachment moves the space only when the
    // table is processed.
    const Point3_float before = table().space("centre").getWorldMatrix().getTranslation();
    run(table(), 1);
    // The smoothing is raised to 20 times the frame's time. One frame keeps 0.5 to the power 1/3,
    // about 0.794, of the old place and takes the other 0.206 from the ball; after three frames
    // half would be left. The exponent makes the result depend on the time passed rather than on
    // the number of frames.
    const f32 w = std::pow(0.5f, 20.0f / 60.0f);
    EXPECT_NEAR(table().space("centre").getWorldMatrix().getTranslation().x,
                w * before.x + (1.0f - w) * ball->m_Position.x, 1e-5f);
}

TEST_F(TableView, AttachmentLimitsAndBadBallIndices) {
    sample->addBall({0.0f, 0.05f, 0.0f}, {});
    // The same space is attached to the same ball each time, so repeated attachments are not
    // merged: each takes a place until the 16 are full.
    for (int i = 0; i < 17; ++i) table().attachToBall(0, "centre", Table::Attach_Position, 0.5f);
    EXPECT_EQ(table().attachmentCount(), Table::kMaxBallAttachments) << "a 17th is ignored";
    // One call removes all the repeated entries, not just the first.
    table().detachFromAllBall("centre");
    EXPECT_EQ(table().attachmentCount(), 0);
    const Point3_float before = table().space("ball_light").getWorldMatrix().getTranslation();
    // With one ball in play, 1 is the first index past the list and 32 the first past the largest
    // list a table can have.
    for (int bad : {1, -1, 32, 1000}) table().attachToBall(bad, "ball_light", Table::Attach_Position, 0.0f);
    EXPECT_EQ(table().attachmentCount(), 0);
    // Frames are run to show that the refused attachments do not move the space either, not only
    // that the count stays at zero.
    run(table(), 2);
    EXPECT_EQ(table().space("ball_light").getWorldMatrix().getTranslation(), before);
    table().detachFromBall(7, "ball_light");  // nothing to remove: no effect
    QeTest::LogCapture errors;
    table().attachToBall(0, "no_space", Table::Attach_Position, 0.0f);
    // Unlike the full list and the bad indices above, which are ignored, an unknown space is
    // reported; it adds no attachment either.
    EXPECT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(table().attachmentCount(), 0);
}

TEST_F(TableView, TheDotMatrixDisplaysBindToTheirMaterials) {
    DotMatrixDevice& device = table().dotMatrixDevice();
    EXPECT_EQ(Qe::PureString(device.m_Prefix), Qe::PureString("sample/dotmatrix/"));
    ASSERT_EQ(device.displayCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(device.display(i).dotStyle(), i + 1);
    // The dots are all off before the first refresh. The assertion stops at the first wrong one
    // instead of reporting every dot.
    for (int i = 0; i < DotMatrixDevice::kDots; ++i) ASSERT_EQ(device.presentBuffer()[i], 0) << i;
    table().refreshDotMatrix();
    const char* names[3] = {"pf_dotmatrix_01", "pf_dotmatrix_02", "pf_dotmatrix_03"};
    for (int i = 0; i < 3; ++i) {
        // The cast gives null both for a name that is not found and for a material of another
        // kind, so the check below covers both.
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(table().model().findMaterialByName(names[i]));
        ASSERT_NE(effect, nullptr) << names[i];
        // The display's texture goes to this parameter of its material.
        const int sampler = effect->findParameterIndexByName("textureSampler");
        ASSERT_GE(sampler, 0) << names[i];
        EXPECT_EQ(effect->parameters[sampler].kind, Qe::EffectMaterial::Kind_Texture);
        const DotMatrixDisplay& d = device.display(i);
        // Addresses are compared: the material must hold the display's current texture object
        // itself, not one that merely looks the same.
        EXPECT_EQ(effect->parameters[sampler].texture.get(), &d.texture(d.currentTexture())) << names[i];
        EXPECT_EQ(d.refreshCount(), 1);
    }
    // The backbox shows the one face of the style the settings choose.
    const unsigned short saved = userProfile.tableHudLayout();
    const int styles[4] = {1, 2, 3, 3};  // small, medium, large, and the size field's spare value
    // In this order the visible face goes 3, 1, 3, 2. It changes at every step, so a refresh that
    // ignored the setting could not pass.
    for (int size : {2, 0, 3, 1}) {
        SCOPED_TRACE(size);
        // The size field starts at bit 3 of the layout, so size 2 is stored as 16.
        userProfile.setTableHudLayout(size << 3);
        table().refreshDotMatrix();
        // The face's space has its material's name without the "pf_" in front, hence the offset of
        // 3.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(table().space(Qe::PureString(names[i] + 3)).isEffectiveVisible(), i + 1 == styles[size]) << i;
    }
    // The profile is a global object, so the layout read earlier is put back for whatever uses it
    // next.
    userProfile.setTableHudLayout(saved);
    // Taking the table out must also let the displays go of their graphics context.
    table().removeFrom();
    EXPECT_EQ(device.display(0).context(), nullptr);
}

TEST_F(TableView, HudFieldsComeFromTheProfileUnlessTheMenuSetsThem) {
    const unsigned short saved = userProfile.tableHudLayout();
    // Position 3, size 2, picture-in-picture 2.
    userProfile.setTableHudLayout(3 | (2 << 3) | (2 << 12));
    struct Case {
        int mode, position, size;
        int expectPosition, expectSize;
    };
    // The stored values differ from the profile's wherever a menu value should win, so each row
    // shows which source was used. A position of -1 falls back to the HUD's while the stored size
    // still counts.
    const Case cases[] = {
        {0, 2, 1, 3, 2},   // no menu: the HUD's
        {1, -1, 1, 3, 1},  // menu, no position: the HUD's position, the stored size
        {3, 2, 0, 2, 0},   // menu with a position: the stored ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        table().setOperatorMenuMode(c.mode, false);
        table().m_DMPosition = c.position;
        table().m_DMSize = c.size;
        EXPECT_EQ(table().GetDMPos(), c.expectPosition);
        EXPECT_EQ(table().GetDMSize(), c.expectSize);
    }
    // The picture-in-picture field still comes from the profile, even with the last case's menu
    // mode set.
    EXPECT_EQ(table().pipMode(), 2);
    userProfile.setTableHudLayout(saved);
}

TEST_F(TableView, ServicesOfTheLogic) {
    // Keys are numbered from 0 in the order they are registered; -1 stands for no key pressed.
    EXPECT_EQ(table().registerDebugKey("left"), 0);
    EXPECT_EQ(table().registerDebugKey("right"), 1);
    EXPECT_EQ(table().m_PressedDebugKey, -1);
    // A few frames first, so that the frame noted with the music request is not simply the
    // starting value.
    run(table(), 3);
    table().changeMusic(5);
    EXPECT_EQ(table().requestedMusic(), 5);
    EXPECT_EQ(table().musicRequestFrame(), table().frameNumber());
    EXPECT_EQ(table().multiPlayerIndex(-1), -1) << "no hot-seat game";
    const bool trails = userProfile.ballTrailEnabled();
    userProfile.setBallTrailEnabled(true);
    // The ball trail setting turns the two lowest flags on and off together. The mask leaves the
    // other flags out of the comparison, as they may depend on other settings.
    EXPECT_EQ(table().arcadeFxFlags() & 0x3u, 0x3u);
    userProfile.setBallTrailEnabled(false);
    EXPECT_EQ(table().arcadeFxFlags() & 0x3u, 0u);
    userProfile.setBallTrailEnabled(trails);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
