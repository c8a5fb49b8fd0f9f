// The camera manager on the sample table: the stored choice, the timed
// change between the single-ball and the multi-ball view, the ball the
// follow camera takes, the view button and free camera, split play and the
// checked camera indices.
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/StickBarrier.h"
#include "RGXCamera/CameraTestRig.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "shell/Controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// A channel that lights one dot when it draws, and counts its processing.
class DotChannel : public DMInterfaceBase {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<DotChannel>(*DMInterfaceBase::GetDescStatic(), "CameraTestDotChannel");
    }
    static void Describe(TSTargetDesc&) {}
    void ProcessDMI() override { ++processed; }
    bool Display(DotMatrix* root) override {
        if (root && root->GetDMD()) root->GetDMD()->presentBuffer()[5] = 2;
        return true;
    }
    int processed = 0;
};
const bool dotChannelRegistered = TSTypeInitializer::Get().Add(&DotChannel::GetDescStatic);

// The active input node, put back when it goes.
struct ViewButton {
    ViewButton() : saved(*controller.m_Active) { *controller.m_Active = Controller::Node(); }
    ~ViewButton() { *controller.m_Active = saved; }
    void Hold(bool held) { controller.m_Active->viewHeld = held; }
    Controller::Node saved;
};

const std::vector<std::pair<std::string, std::string>> kManagerSignals = {
    {"selected", "string"},
    {"default", "int"},
    {"disabled", "void"},
    {"enabled", "void"},
    {"cameraJustPressed", "void"},
    {"ps3_specialViewPressed", "void"},
    {"ps3_specialViewActivated", "void"},
    {"ps3_specialViewDeactivated", "void"},
    {"changeNotAllowed", "void"}};

std::string TwoCameras() { return FollowCamera("c0", 0) + FollowCamera("c2", 2) + Probes("cm", kManagerSignals); }

TEST(CameraManagerChoice, AFreshTableFollowsBallZeroWithCameraZeroAndStoresTheChoice) {
    CameraTable t(TwoCameras(), 1);
    // The manager's reset runs after its start-up and in the table's reset.
    EXPECT_EQ(t.Views(), (Lines{"setFixedCameraMode(camera, true)", FollowCall(0), FollowCall(0)}));
    EXPECT_EQ(t.Take(), (Lines{"cm_enabled.void", "cm_enabled.void"}));
    EXPECT_EQ(t.Group().Get(0).AsInt(), 0);
    EXPECT_EQ(t.rig.Play().Calls("setPipOff").size(), 2u);
    EXPECT_EQ(t.Manager().m_Cameras.count, 3);

    // The stored choice is read at every reset: a negative one gives the
    // default camera, one that names no camera leaves the view alone.
    struct Case {
        s64 stored;
        s64 actual;
        Lines views;
    };
    const Case cases[] = {{2, 2, {FollowCall(0)}}, {-4, 0, {FollowCall(0)}}, {1, 1, {}}, {5000, 5000, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        t.Group().Get(0) = BookingValue(c.stored);
        t.Manager().Reset();
        EXPECT_EQ(t.Manager().m_Actual, c.actual);
        EXPECT_EQ(t.Views(), c.views);
    }
    t.Take();
    t.Manager().Start();
    EXPECT_EQ(t.Take(), Lines{"cm_default.int(5000)"});
}

TEST(CameraManagerChoice, SelectingStoresAnnouncesAndShowsOnlyARegisteredCamera) {
    CameraTable t(TwoCameras(), 1);
    t.Views();
    t.Take();
    Call(t.rig.Find("c2"), "activate");
    EXPECT_EQ(t.Take(), Lines{"cm_selected.string(\"CAM2\")"});
    EXPECT_EQ(t.Views(), Lines{FollowCall(0)});
    EXPECT_EQ(t.Group().Get(0).AsInt(), 2);
    // No camera 7: stored, nothing announced, no view.
    t.Manager().Select(7);
    EXPECT_EQ(t.Manager().m_Actual, 7);
    EXPECT_EQ(t.Group().Get(0).AsInt(), 7);
    EXPECT_TRUE(t.Take().empty());
    EXPECT_TRUE(t.Views().empty());
    // A plain camera does not select itself.
    CameraTable plain(FollowCamera("c0", 0, false, "Camera") + Probes("cm", kManagerSignals), 1);
    plain.Take();
    Call(plain.rig.Find("c0"), "activate");
    EXPECT_TRUE(plain.Take().empty());
}

TEST(CameraManagerChoice, IndicesOutsideTheListRangeAreRefusedWhenTheListIsBuilt) {
    QeTest::LogCapture log;
    CameraTable t(FollowCamera("low", -1) + FollowCamera("high", 1024) + FollowCamera("top", 1023) +
                      FollowCamera("unset", 0) + "unset.index = None\n",
                  1);
    EXPECT_EQ(t.Manager().m_Cameras.count, 1024);
    EXPECT_EQ(t.Manager().CameraAt(1023), t.rig.Find("top"));
    EXPECT_EQ(t.Manager().CameraAt(0), nullptr);
    EXPECT_TRUE(Mentions(log, "\"low\": index -1 is outside 0-1023"));
    EXPECT_TRUE(Mentions(log, "\"high\": index 1024 is outside 0-1023"));
    EXPECT_TRUE(Mentions(log, "\"unset\""));
    // The refused cameras know no manager: activating them selects nothing.
    Call(t.rig.Find("high"), "activate");
    EXPECT_EQ(t.Manager().m_Actual, 0);
}

// ---- modes and the followed ball -----------------------------------------------------------------

struct ModeTable : CameraTable {
    ModeTable(int balls, int ballout, const std::string& manager = "CameraManager")
        : CameraTable(TwoCameras() + "cm.changeTimeout = 0.5\ncm.FixedCamera = \"cam_multi\"\n", balls, manager) {
        rig.Get<BallManager>("bm")->m_BalloutAt = ballout;
        for (int i = 1; i < balls; ++i) Physical(i).m_Active = false;
        Views();
    }
    // Frames of 0.1 s up to logic time `until`; the frames (by their end
    // time) that showed the multi-ball space.
    std::vector<int> RunUntil(f32 until) {
        std::vector<int> shown;
        while (rig.Table().GetLogicTime() < until - 0.05f) {
            rig.Frame(0.1f);
            for (const std::string& view : Views())
                if (view == "setFixedCameraMode(cam_multi, false)")
                    shown.push_back(int(rig.Table().GetLogicTime() * 10.0f + 0.5f));
        }
        return shown;
    }
};

TEST(CameraManagerModes, TheMultiBallViewWaitsForTheChangeTimeoutAndADrainBeforeItCancelsIt) {
    ModeTable t(2, 0);
    EXPECT_TRUE(t.RunUntil(4.0f).empty());
    t.Physical(1).m_Active = true;  // the second ball enters at 4.0
    bool alarmedBefore = false;
    std::vector<int> shown;
    while (t.rig.Table().GetLogicTime() < 5.45f) {
        alarmedBefore = t.Manager().m_ChangeTimer->IsAlarmed();
        const std::vector<int> now = t.RunUntil(t.rig.Table().GetLogicTime() + 0.1f);
        if (!now.empty()) { EXPECT_TRUE(alarmedBefore) << "shown in a step whose timer had not fired"; }
        shown.insert(shown.end(), now.begin(), now.end());
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GE(shown[0], 45);
    EXPECT_EQ(t.Manager().m_CameraMode, 1);

    ModeTable drained(2, 0);
    drained.RunUntil(4.0f);
    drained.Physical(1).m_Active = true;
    drained.RunUntil(4.3f);
    drained.Physical(1).m_Active = false;
    EXPECT_TRUE(drained.RunUntil(5.5f).empty());
    EXPECT_EQ(drained.Manager().m_CameraMode, 0);
    EXPECT_FALSE(drained.Manager().ChangeTimerRuns());
}

TEST(CameraManagerModes, TheBallOutCountDecidesWhichModeIsAsked) {
    struct Case {
        int ballout;
        int inGame;
        int pending;  // the mode asked (timer armed), or -1 for none
    };
    const Case cases[] = {{0, 1, -1}, {0, 2, 1}, {0, 3, 1}, {-1, 1, -1}, {-1, 2, 1}, {-1, 0, -1}, {1, 1, -1}, {1, 2, -1}, {1, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ballout) + " " + std::to_string(c.inGame));
        ModeTable t(3, c.ballout);
        for (int i = 0; i < 3; ++i) t.Physical(i).m_Active = i < c.inGame;
        t.Manager().ProcessBallMoving();
        EXPECT_EQ(t.Manager().ChangeTimerRuns() ? t.Manager().m_PendingMode : -1, c.pending);
    }
}

TEST(CameraManagerModes, TheFollowCameraTakesTheLastMovingBallThatIsFreeToMove) {
    struct Case {
        const char* name;
        f32 speed;
        bool captured;
        bool parked;
        int followed;
    };
    const Case cases[] = {{"moving", 0.0201f, false, false, 2},
                          {"slow", 0.019f, false, false, 0},
                          {"captured", 0.5f, true, false, 0},
                          {"in a legal sensor", 0.5f, false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeTable t(3, 2);  // three balls in play, one above the ball-out count
        for (int i = 0; i < 3; ++i) t.Physical(i).m_Active = true;
        t.Physical(0).m_Velocity = {0.0f, 0.0f, -0.5f};
        t.Physical(2).m_Velocity = {c.speed, 0.0f, 0.0f};
        t.Ball(2)->m_Captured = c.captured;
        t.rig.Table().m_StickBarrier->m_LegalMask = c.parked ? 4u : 0u;
        t.Manager().ProcessBallMoving();
        EXPECT_EQ(t.Manager().m_FollowedBall, c.followed);
        EXPECT_EQ(t.Views(), c.followed == 2 ? Lines{FollowCall(2)} : Lines{});
    }
}

// ---- view button and free camera ---------------------------------------------------------------

struct ButtonTable : CameraTable {
    explicit ButtonTable(const std::string& manager = "CameraManager", const std::string& more = "")
        : CameraTable(TwoCameras() + "cm.ps3_specialView_Threshold = 0.5\ndots = CameraTestDotChannel()\n"
                                     "cm.camDMI = dots\n" + more,
                      1, manager) {
        Frame();  // the game starts
        Views();
        Take();
    }
    // One frame of 0.1 s as the table flow runs it: the logic step only when
    // the frame start let the physics run. Whether it did.
    bool Frame() {
        rig.Table().PreProcess(0.1f);
        const bool ran = !rig.Play().m_Pause;
        rig.Table().PostProcess(0.1f, ran);
        return ran;
    }
    // The button held from one frame for `seconds` (frames of 0.1 s), then
    // released; what each frame start answered.
    std::vector<bool> Press(f32 seconds) {
        std::vector<bool> answers;
        button.Hold(true);
        for (int frame = 0; frame <= int(seconds * 10.0f + 0.5f); ++frame) answers.push_back(Frame());
        button.Hold(false);
        answers.push_back(Frame());
        return answers;
    }
    ViewButton button;
};

TEST(CameraManagerViewButton, AShortPressAsksForAChangeOrSaysItIsNotAllowed) {
    struct Case {
        const char* manager;
        int mode;
        const char* answer;
    };
    const Case cases[] = {{"CameraManager", 0, "cm_cameraJustPressed.void"},
                          {"CameraManager", 1, "cm_changeNotAllowed.void"},
                          {"CameraManagerNG", 0, "cm_cameraJustPressed.void"},
                          {"CameraManagerNG", 1, "cm_cameraJustPressedMultiball.void"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.manager) + " mode " + std::to_string(c.mode));
        const bool ng = std::string(c.manager) == "CameraManagerNG";
        ButtonTable t(c.manager, ng ? Probes("cm", {{"cameraJustPressedMultiball", "void"}}) : "");
        t.Manager().m_CameraMode = c.mode;
        const std::vector<bool> answers = t.Press(0.4f);
        EXPECT_TRUE(std::all_of(answers.begin(), answers.end(), [](bool a) { return a; }));
        EXPECT_EQ(t.Take(), (Lines{"cm_ps3_specialViewPressed.void", c.answer}));
    }
}

TEST(CameraManagerViewButton, AHoldRunsTheFreeCameraWithOnlyItsChannelUntilTheRelease) {
    ButtonTable t;
    DotChannel& dots = *t.rig.Get<DotChannel>("dots");
    DotMatrixDevice& device = *t.rig.Table().m_DotMatrix->GetDMD();
    NudgeManager& nudge = *t.rig.Table().m_NudgeManager;
    const std::vector<bool> answers = t.Press(0.6f);
    // Pressed at 0, the free camera from the frame at 0.5 on.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true, true, false, false, true}));
    EXPECT_EQ(t.Take(), (Lines{"cm_ps3_specialViewPressed.void", "cm_ps3_specialViewActivated.void",
                               "cm_ps3_specialViewDeactivated.void"}));
    EXPECT_EQ(dots.processed, 2);
    EXPECT_TRUE(nudge.m_TemporaryDisableTimer->IsRunning());
    EXPECT_EQ(t.Views(), Lines{FollowCall(0)});

    // The slot cannot switch the free camera off while it runs, and without
    // it a hold is a long press.
    t.button.Hold(true);
    for (int i = 0; i < 6; ++i) t.Frame();
    device.presentBuffer()[9] = 3;
    t.Frame();
    ASSERT_TRUE(t.Manager().m_FreeCameraActive);
    EXPECT_EQ(device.presentBuffer()[5], 2);
    EXPECT_EQ(device.presentBuffer()[9], 0);  // cleared before the channel drew
    CallBool(t.rig.Find("cm"), "EnableFreeCam", false);
    EXPECT_TRUE(t.Manager().m_EnableFreeCam);
    t.button.Hold(false);
    t.Frame();
    CallBool(t.rig.Find("cm"), "EnableFreeCam", false);
    t.Take();
    t.Press(0.8f);
    EXPECT_EQ(t.Take(), (Lines{"cm_ps3_specialViewPressed.void", "cm_cameraJustPressed.void"}));
}

TEST(CameraManagerViewButton, WithTheOperatorMenuOpenAReleaseChangesNothing) {
    ButtonTable t("CameraManager", "main = GUIMenu()\nconnect(om.Childs, main.parent)\n");
    t.rig.Table().StartOpMenu();
    ASSERT_TRUE(t.rig.Table().IsOperatorMenuActive());
    t.Press(0.2f);
    EXPECT_EQ(t.Take(), Lines{"cm_ps3_specialViewPressed.void"});
}

// ---- split play and several players --------------------------------------------------------------

TEST(CameraManagerPlayers, SplitPlayShowsTheSplitSpaceAndSeveralPlayersStoreNoChoice) {
    CameraTable split(TwoCameras() + "cm.SplitScreenFixedCamera = \"camera_top\"\n", 1, "CameraManagerNG", -1);
    Lines views = split.Views();
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back(), "setFixedCameraMode(camera_top, false)");
    Call(split.rig.Find("cm"), "getSplitScreenMode");
    split.Manager().UpdateCamera(true);
    EXPECT_EQ(split.Views(), Lines{"setFixedCameraMode(camera_top, true)"});
    CallUcs2(split.rig.Find("cm"), "setSplitScreenFxdCamera_ULRTRAHACK", u"camera_main");
    EXPECT_EQ(split.Views(), Lines{"setFixedCameraMode(camera_main, false)"});

    struct Case {
        int mode;
        s64 stored;
    };
    for (const Case& c : {Case{0, 2}, Case{2, 0}}) {
        SCOPED_TRACE(c.mode);
        CameraTable t(TwoCameras() + Probes("cm", {{"singleCameraSelected", "int"}}), 1, "CameraManagerNG", c.mode);
        t.Take();
        Call(t.rig.Find("c2"), "activate");
        EXPECT_EQ(t.Manager().m_Actual, 2);
        EXPECT_EQ(t.Group().Get(0).AsInt(), c.stored);
        EXPECT_EQ(t.Take(), (Lines{"cm_selected.string(\"CAM2\")", "cm_singleCameraSelected.int(2)"}));
    }
    // The plain manager stores the choice whatever the player count.
    CameraTable plain(TwoCameras(), 1, "CameraManager", 2);
    Call(plain.rig.Find("c2"), "activate");
    EXPECT_EQ(plain.Group().Get(0).AsInt(), 2);
}

TEST(CameraManagerPlayers, TheMultiBallChoiceOfTheNextGenerationManager) {
    CameraTable t(TwoCameras() + FollowCamera("m3", 3, true) +
                      Probes("cm", {{"defaultMulti", "int"}, {"multiCameraSelected", "int"}}),
                  1, "CameraManagerNG");
    t.Take();
    t.Views();
    Call(t.rig.Find("m3"), "activate");
    // In mode 0 a multi-ball camera is both choices.
    EXPECT_EQ(t.Manager().m_Actual, 3);
    EXPECT_EQ(static_cast<CameraManagerNG&>(t.Manager()).m_ActualMulti, 3);
    EXPECT_EQ(t.Group().Get(1).AsInt(), 3);
    Call(t.rig.Find("cm"), "forceSetMulticam");
    EXPECT_EQ(t.Take(), (Lines{"cm_defaultMulti.int(3)", "cm_selected.string(\"CAM3\")",
                               "cm_multiCameraSelected.int(3)"}));
    // Before logic version 3 a multi-ball camera is followed too; from 3 on
    // its top space is a fixed view.
    EXPECT_EQ(t.Views(), (Lines{FollowCall(0), FollowCall(0)}));
    CameraTable v3(FollowCamera("m0", 0, true), 1, "CameraManagerNG", 0, 3);
    EXPECT_EQ(v3.Views().back(), "setFixedCameraMode(camera_top, false)");
}

} }  // namespace QE_TEST_FILE_SCOPE
