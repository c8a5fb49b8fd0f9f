// The camera objects and the views besides the manager's: the vocabulary
// descriptions use, the camera interfaces holding the view, the
// motion-sensor, debug and picture-in-picture cameras, and the follow
// camera's view on the sample table.
#include "CTessel/RGX/RGXCamera/BallTracking.h"
#include "CTessel/RGX/RGXCamera/FixedCameras.h"
#include "RGXCamera/CameraTestRig.h"
#include "shell/UserProfile.h"
#include "table/PlayTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// Looks each type up by its registered name and compares its whole vocabulary as one string, so
// order, spelling and the trailing space all count. Adding, renaming or moving a property, slot or
// signal means changing the matching row here.
TEST(CameraObjects, TheTypesCarryTheirVocabulary) {
    struct Case {
        const char* type;
        const char* vocabulary;
    };
    // Within a row, properties read name:type:number, slots carry their argument types in
    // brackets, and signals point with an arrow at the type they send. Names are matched letter
    // for letter, whatever their spelling.
    const Case cases[] = {
        {"Camera",
         "cameraName:TSStr:0 centerDummy:TSStr:0 bottomLimitDummy:TSStr:0 topLimitDummy:TSStr:0 "
         "bottomCamera:TSStr:0 topCamera:TSStr:0 MultiballCamera:bool:0 index:s64:0 activate(void) "},
        {"BallTrackingCamera",
         "cameraName:TSStr:0 centerDummy:TSStr:0 bottomLimitDummy:TSStr:0 topLimitDummy:TSStr:0 "
         "bottomCamera:TSStr:0 topCamera:TSStr:0 MultiballCamera:bool:0 index:s64:0 activate(void) "
         "getMultiballCamera(void) multiBallCamera->void singleBallCamera->void "},
        {"SimpleFixedCameraInterface",
         "disableChange:TSCameraDisableMode:2 Camera:TSStr:0 SplitScreenCamera:TSStr:0 immediately:bool:0 "
         "activate(void) restore(void) activated->void notAllowed->void deactivated->void "},
        {"CameraManagerNG",
         "ActiveCamera:CameraInterface:3 Actual:s64:3 CameraMode:s64:3 EnableFreeCam:bool:3 changeTimeout:float:2 "
         "FixedCamera:TSStr:2 SplitScreenFixedCamera:TSStr:2 ps3_specialView_Threshold:float:2 "
         "camDMI:DMInterfaceBase:2 ActualMulti:s64:3 EnableFreeCam(bool) getSplitScreenMode(void) "
         "forceSetMulticam(void) updateCamera(bool) setDefaulSingleCameraIndex(Qe::s64) "
         "setDefaultMultiCam(Qe::s64) setSplitScreenFxdCamera_ULRTRAHACK(TSUcs2) reInitializeCameras(void) "
         "splitScreenMode->bool selected->TSUcs2 default->Qe::s64 disabled->void enabled->void "
         "cameraJustPressed->void ps3_specialViewPressed->void ps3_specialViewActivated->void "
         "ps3_specialViewDeactivated->void changeNotAllowed->void cameraJustPressedMultiball->void "
         "defaultMulti->Qe::s64 singleCameraSelected->Qe::s64 splitScreenCameraSelected->void "
         "multiCameraSelected->Qe::s64 "},
        {"SixaxisCamera",
         "cameraName:TSStr:2 centerDummy:TSStr:2 bottomLimitDummy:TSStr:2 topLimitDummy:TSStr:2 "
         "bottomCamera:TSStr:2 topCamera:TSStr:2 activate(void) "},
        {"PIP_Camera", "Camera:TSStr:0 PIPOff(void) Activate(void) "},
        {"PIPConfig",
         "getConf(void) pipMode->Qe::s64 pip_Off->void pip_GuideOnly->void pip_GuideAndFx->void "
         "pip_Permanent->void "},
        {"BallTracking",
         "AttachedBallPosition:s64:3 PositionAttachMode:s64:3 AttachedBallOrientation:s64:3 "
         "OrientationAttachMode:s64:3 original_smooth_orientation:float:3 original_smooth_position:float:3 "
         "Matrix:Matrix:3 dummy:TSStr:2 smooth_orientation:float:2 smooth_position:float:2 avoid_reattach:bool:2 "
         "setSmoothPosition(float) setSmoothOrientation(float) attachPositionToBall(Qe::s64) "
         "attachOrientationToBall_velocity(Qe::s64) attachOrientationToBall_lookAt(Qe::s64) "
         "attachOrientationToBall_horizontalLookAt(Qe::s64) detach_position(void) detach_orientation(void) "
         "detach_all(void) "},
        {"DebugCamera", "immediately:bool:0 Camera:TSStr:0 activate(void) "},
        {"BallCameraInterface", "immediately:bool:0 Camera:TSStr:0 SplitScreenCamera:TSStr:0 activate(void) "},
    };
    for (const Case& c : cases) {
        TSTargetDesc* desc = nullptr;
        int count = 0;
        // Asserted, not just expected, because desc stays null when the type is not found and is
        // dereferenced straight after. A missing type therefore ends the test before the later
        // rows are tried.
        ASSERT_TRUE(TSTarget::FindType(TSStr(c.type), desc, count)) << c.type;
        EXPECT_EQ(Vocabulary(*desc), c.vocabulary) << c.type;
    }
}

// Two tracking cameras, c1 for one ball and m4 for several, stand beside a plain camera with
// nothing set. The probes on both record which answer each gives when asked for its kind.
TEST(CameraObjects, DefaultsTheDisableModeTextAndTheMultiBallQuestion) {
    CameraTable t(FollowCamera("c1", 1) + "fresh = Camera()\nfix = SimpleFixedCameraInterface()\n"
                  "fix.disableChange = \"False\"\n" +
                      Probes("c1", {{"multiBallCamera", "void"}, {"singleBallCamera", "void"}}) +
                      FollowCamera("m4", 4, true) + Probes("m4", {{"multiBallCamera", "void"}}));
    EXPECT_EQ(PropertiesText(*t.rig.Find("fresh")),
              "cameraName = \"camera\"\ncenterDummy = None\nbottomLimitDummy = None\ntopLimitDummy = None\n"
              "bottomCamera = None\ntopCamera = None\nMultiballCamera = False\nindex = None\n");
    // A plain camera registers its display name with the host's strings.
    const std::vector<std::string>& registered = t.rig.Host().registered;
    // The name found here comes from the untouched plain camera, whose cameraName defaults to
    // "camera". The tracking camera's CAM1 must stay out of the host's list.
    EXPECT_NE(std::find(registered.begin(), registered.end(), "camera"), registered.end());
    EXPECT_EQ(std::find(registered.begin(), registered.end(), "CAM1"), registered.end());
    // The property takes text but the field holds a number: "False" is kept as 1 and written back
    // as "False". The 23 characters compared below are exactly that first property line without
    // its line break.
    EXPECT_EQ(t.rig.Get<CameraInterface>("fix")->m_DisableChange, 1);
    EXPECT_EQ(PropertiesText(*t.rig.Find("fix")).substr(0, 23), "disableChange = \"False\"");
    auto& c1 = *t.rig.Get<BallTrackingCamera>("c1");
    // The flag starts false and is set by getMultiballCamera, which also sends the signal for the
    // camera's kind. It must be checked before the call, since nothing here clears it again.
    EXPECT_FALSE(c1.IsMultiBallAsked());
    Call(&c1, "getMultiballCamera");
    Call(t.rig.Find("m4"), "getMultiballCamera");
    EXPECT_EQ(t.Take(), (Lines{"c1_singleBallCamera.void", "m4_multiBallCamera.void"}));
    EXPECT_TRUE(c1.IsMultiBallAsked());
    // Only the cameras that answered are listed by the partial rebuild.
    t.Manager().InitializeCameras(false);
    // The count is the highest listed index plus one, not the number of cameras: m4 at index 4
    // gives 5, although only two cameras are listed. Slots without a camera answer null, as slot 0
    // does.
    EXPECT_EQ(t.Manager().m_Cameras.count, 5);
    EXPECT_EQ(t.Manager().CameraAt(1), &c1);
    EXPECT_EQ(t.Manager().CameraAt(0), nullptr);
}

// ---- interfaces -----------------------------------------------------------------------------------

std::string Interface(const std::string& disableChange) {
    // The disableChange text goes into the description as it is, so callers bring their own
    // quotes. SplitScreenCamera is left unset on purpose of the fallback check, and the
    // half-second timeout keeps a requested mode change pending long enough to be seen.
    return FollowCamera("c0", 0) + FollowCamera("c2", 2) + "fix = SimpleFixedCameraInterface()\n"
           "fix.Camera = \"camera_top\"\nfix.disableChange = " + disableChange + "\ncm.changeTimeout = 0.5\n" +
           Probes("fix", {{"activated", "void"}, {"notAllowed", "void"}, {"deactivated", "void"}}) +
           Probes("cm", {{"enabled", "void"}, {"disabled", "void"}, {"selected", "string"}});
}

// Walks one interface through refusal, acceptance during a pending change, release by a selection,
// and release by restore. Each step starts from the manager state the previous one left, so their
// order matters.
TEST(CameraInterfaces, ThePlatformDefaultAllowsChangesAndASettledMultiBallViewRefusesTheInterface) {
    CameraTable t(Interface("\"vantorPinball_platformDefault\""), 1);
    auto& fix = *t.rig.Get<SimpleFixedCameraInterface>("fix");
    EXPECT_EQ(fix.m_DisableChange, TSCameraDisableModeList::kFalse);
    // Only Camera was set in the description; with no value of its own, SplitScreenCamera reads
    // back as the same space.
    EXPECT_NE(PropertiesText(fix).find("SplitScreenCamera = \"camera_top\""), std::string::npos);
    // Take and Views hand over what was gathered since their last call. Emptying both here keeps
    // the start-up signals and views out of the exact lists compared below.
    t.Take();
    t.Views();
    // Settled in mode 1: refused.
    t.Manager().m_CameraMode = 1;
    // Mode and pending mode must both be 1 for the view to count as settled. With 0 pending, the
    // same activation is accepted a few lines down.
    t.Manager().m_PendingMode = 1;
    Call(&fix, "activate");
    EXPECT_EQ(t.Take(), Lines{"fix_notAllowed.void"});
    EXPECT_TRUE(t.Views().empty());
    // A change back pending: accepted, mode 0 at once, nothing pending.
    t.Manager().RequestMode(0);
    // The rest of this step means something only while the change from mode 1 to 0 is still
    // waiting, so the test stops here if the timer was not started.
    ASSERT_TRUE(t.Manager().ChangeTimerRuns());
    Call(&fix, "activate");
    EXPECT_EQ(t.Take(), (Lines{"fix_activated.void", "cm_disabled.void"}));
    EXPECT_EQ(t.Views(), Lines{"setFixedCameraMode(camera_top, false)"});
    // Acceptance does not wait for the 0.5 s to pass: the mode drops to 0 at once and the timer
    // stops, so no late change can take the view from the interface.
    EXPECT_EQ(t.Manager().m_CameraMode, 0);
    EXPECT_EQ(t.Manager().m_PendingMode, 0);
    EXPECT_FALSE(t.Manager().ChangeTimerRuns());
    // The manager points at the interface for as long as it holds the view; null means the manager
    // shows its own choice again.
    EXPECT_EQ(t.Manager().m_ActiveCamera, &fix);
    // With disableChange 1 a selection brings the manager's view back.
    Call(t.rig.Find("c2"), "activate");
    // The selection is announced before the interface is told it lost the view. The manager sends
    // no enabled signal here, although its own view is back.
    EXPECT_EQ(t.Take(), (Lines{"cm_selected.string(\"CAM2\")", "fix_deactivated.void"}));
    EXPECT_EQ(t.Views(), Lines{FollowCall(0)});
    EXPECT_EQ(t.Manager().m_ActiveCamera, nullptr);
    // restore with 1: no `enabled`.
    Call(&fix, "activate");
    t.Take();
    Call(&fix, "restore");
    EXPECT_EQ(t.Take(), Lines{"fix_deactivated.void"});
}

// Covers the interface that keeps the view against the manager's own changes, then its return
// through a save and load, and last the multi-ball change that still ends it.
TEST(CameraInterfaces, AnInterfaceThatRefusesChangesHoldsTheViewUntilRestore) {
    CameraTable t(Interface("\"True\""), 2);
    auto& fix = *t.rig.Get<SimpleFixedCameraInterface>("fix");
    Call(&fix, "activate");
    t.Take();
    t.Views();
    // A new moving ball, a selection and the view button change nothing.
    t.rig.Get<BallManager>("bm")->m_BalloutAt = 1;
    // A speed of 0.5 is well above what counts as moving, so ball 1 would normally be followed.
    // Two balls against a ball-out count of 1 ask for no multi-ball mode, which leaves the
    // followed ball as the only thing that could change.
    t.Physical(1).m_Velocity = {0.5f, 0.0f, 0.0f};
    t.Manager().ProcessBallMoving();
    Call(t.rig.Find("c2"), "activate");
    // The choice itself is still taken over while the view is held; only its announcement and its
    // display are held back.
    EXPECT_EQ(t.Manager().m_Actual, 2);
    EXPECT_TRUE(t.Views().empty());
    EXPECT_TRUE(t.Take().empty());
    EXPECT_EQ(t.Manager().m_FollowedBall, 0);
    Call(&fix, "restore");
    // Unlike an interface that allows changes, this one makes the manager send enabled on restore,
    // after the interface's own deactivated.
    EXPECT_EQ(t.Take(), (Lines{"fix_deactivated.void", "cm_enabled.void"}));
    EXPECT_EQ(t.Views(), Lines{FollowCall(0)});
    // The saved interface is shown again after a load, eased.
    Call(&fix, "activate");
    t.Views();
    std::vector<u8> bytes(1 << 16);
    DataBufferIOHandler out(bytes.data(), int(bytes.size()));
    t.rig.Table().TSEngine::Save(out, false);
    // The 65536-byte buffer is cut to the bytes actually written, so the load below reads the
    // saved data without the unused zeros behind it.
    bytes.resize(size_t(out.GetPosition()));
    // Released before loading, so that the active interface found afterwards can only have come
    // from the saved bytes.
    Call(&fix, "restore");
    t.Views();
    DataBufferIOHandler in(bytes.data(), int(bytes.size()));
    ASSERT_TRUE(t.rig.Table().TSEngine::Load(in, false, true));
    EXPECT_EQ(t.Manager().m_ActiveCamera, &fix);
    EXPECT_EQ(t.Views(), Lines{"setFixedCameraMode(camera_top, true)"});
    // A multi-ball change applied by the timer ends it whatever it says.
    t.Take();
    t.Manager().m_CameraMode = 1;
    t.Manager().UpdateCamera(false);
    // No enabled signal follows, even though this interface refuses changes: the end by a
    // multi-ball mode differs from restore in that.
    EXPECT_EQ(t.Take(), Lines{"fix_deactivated.void"});
    EXPECT_EQ(t.Views(), Lines{"setFixedCameraMode(Camera_01, false)"});
}

TEST(CameraInterfaces, TheOtherViewsAskTheTableDirectly) {
    // The profile is shared by the whole test program, so its layout is kept here and written back
    // once the settings have been tried.
    const u16 layout = userProfile.tableHudLayout();
    CameraTable t(FollowCamera("c0", 0) + "ball = BallCameraInterface()\nball.Camera = \"camera_top\"\n"
                  "dbg = DebugCamera()\ndbg.Camera = \"camera_main\"\ndbg.immediately = True\nnone = DebugCamera()\n"
                  "pip = PIP_Camera()\npip.Camera = \"camera_top\"\nconf = PIPConfig()\n" +
                      Probes("conf", {{"pipMode", "int"}, {"pip_Off", "void"}, {"pip_GuideAndFx", "void"},
                                      {"pip_Permanent", "void"}}),
                  1);
    t.Views();
    Call(t.rig.Find("ball"), "activate");
    Call(t.rig.Find("dbg"), "activate");
    Call(t.rig.Find("none"), "activate");
    t.Manager().m_CameraMode = 1;
    Call(t.rig.Find("ball"), "activate");
    // Four activations give two views: the debug camera without a Camera shows nothing, and the
    // ball interface does nothing in mode 1. The flag is true for dbg, which sets immediately, and
    // false for ball, which leaves it unset.
    EXPECT_EQ(t.Views(), (Lines{"setFixedCameraMode(camera_top, false)", "setFixedCameraMode(camera_main, true)"}));
    Call(t.rig.Find("pip"), "Activate");
    EXPECT_TRUE(t.rig.Play().isPipOn());
    Call(t.rig.Find("pip"), "PIPOff");
    EXPECT_FALSE(t.rig.Play().isPipOn());
    EXPECT_EQ(t.rig.Play().Calls("setPip").back(), "setPipOff");
    for (int setting : {3, 2, 0}) {
        // The picture-in-picture setting sits in bits 12 and 13, so 2 becomes 0x2000 and 3 becomes
        // 0x3000. The mask clears those two bits first and leaves the rest of the layout as it
        // was.
        userProfile.setTableHudLayout((layout & ~0x3000) | setting << 12);
        Call(t.rig.Find("conf"), "getConf");
    }
    userProfile.setTableHudLayout(layout);
    // Each getConf sends the number first and then the signal named for it: 3 is permanent, 2 is
    // guide and effects, 0 is off.
    EXPECT_EQ(t.Take(), (Lines{"conf_pipMode.int(3)", "conf_pip_Permanent.void", "conf_pipMode.int(2)",
                               "conf_pip_GuideAndFx.void", "conf_pipMode.int(0)", "conf_pip_Off.void"}));
}

// ---- the views on the sample table --------------------------------------------------------------

// Where the 3D table's camera stands.
Qe::Point3_float Eye(CameraTable& t) { return t.rig.Play().camera().getWorldMatrix().getTranslation(); }
Qe::Point3_float SpaceAt(CameraTable& t, const char* name) {
    // The name has to be one the table knows, because the result is used without a null check.
    return t.rig.Play().findTransformable(Qe::PureString(name))->getWorldMatrix().getTranslation();
}

TEST(CameraViews, TheFollowCameraClimbsWithTheBallAndTheMotionSensorCameraWithTheTilt) {
    CameraTable t(FollowCamera("c0", 0) + "six = SixaxisCamera()\nsix.centerDummy = \"centre\"\n"
                  "six.bottomLimitDummy = \"limit_bottom\"\nsix.topLimitDummy = \"limit_top\"\n"
                  "six.bottomCamera = \"camera_main\"\nsix.topCamera = \"camera_top\"\n",
                  1);
    const Qe::Point3_float bottom = SpaceAt(t, "camera_main"), top = SpaceAt(t, "camera_top");
    const f32 bottomZ = SpaceAt(t, "limit_bottom").z, topZ = SpaceAt(t, "limit_top").z;
    // The ball from the bottom limit to the top one: the eye's height goes
    // from the bottom camera's towards the top camera's.
    f32 last = bottom.y - 1.0f;
    // Since last starts one unit below the bottom camera, the first strict comparison passes with
    // the eye exactly at the bottom camera's height. At 0.25 the ball stands a quarter of the way
    // from the bottom limit to the top one.
    for (f32 s : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        t.Physical(0).m_Position.z = bottomZ + (topZ - bottomZ) * s;
        // No frame runs in this loop, so the view has to be refreshed by hand after the ball is
        // moved and before the eye is read.
        t.Manager().UpdateCamera(true);
        const Qe::Point3_float eye = Eye(t);
        EXPECT_GT(eye.y, last) << s;
        last = eye.y;
        // Only the two ends are tied to a camera's exact depth; in between, the test asks just
        // that the height keeps rising.
        if (s == 0.0f) { EXPECT_NEAR(eye.z, bottom.z, 1e-4f); }
        if (s == 1.0f) { EXPECT_NEAR(eye.z, top.z, 1e-4f); }
    }
    Call(t.rig.Find("six"), "activate");
    EXPECT_EQ(t.rig.Play().cameraMode(), 3);
    for (f32 tilt : {-1.0f, 1.0f}) {
        // A tilt of -1 leads to the bottom camera and 1 to the top one, so the second pass makes
        // the view travel the whole way between them.
        t.rig.Play().setDeviceTilt(tilt);
        // The view eases towards the tilt's: a few long frames reach it.
        for (int i = 0; i < 3; ++i) t.rig.Play().Table::process(1.0f, 1.0f);
        const Qe::Point3_float want = tilt < 0.0f ? bottom : top;
        // The tolerance is ten times wider than for the follow camera, because this view is eased
        // towards its target.
        EXPECT_NEAR(Eye(t).y, want.y, 1e-3f) << tilt;
        EXPECT_NEAR(Eye(t).z, want.z, 1e-3f) << tilt;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
