// From the boot to the main menu: the starter and splash objects step on
// only in idle frames, the second splash waits for the splash clip, which a
// turn of the device does not restart; the splash takes every gesture; the
// main menu opens its first screen by the start it is, and the start-up end
// that follows brings the collection up once.
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "GUI/GUI.h"
#include "GUI/GUITouchInputHandler.h"
#include "Process/PlatformLib/Process.h"
#include "Process/Online/PopUpMessageBoxAtStartUpProcess.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/Layers/SplashLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"
#include "shell/Applet.h"
#include "shell/GameFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using MenuRig::Log;

bool Logged(const std::string& entry)
{
    return std::find(Log().begin(), Log().end(), entry) != Log().end();
}

class GUIMainMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        packages = MenuRig::GuiPackages::Standard();
        // The splash: the background model (it has the camera) and the
        // kit's clips, clip 0 one second long.
        packages.graphics["gui_splash_screen.qem"] = packages.graphics["bg_land.qem"];
        packages.graphics["gui_splash_screen_p.qem"] = packages.graphics["bg_port.qem"];
        packages.graphics["gui_splash_screen.qea"] = packages.graphics["ui.qea"];
        packages.graphics["gui_splash_screen_p.qea"] = packages.graphics["ui.qea"];
        rig.Mount(packages);
        cPopUpMessageBoxAtStartUpProcess::Reset();
    }
    void TearDown() override
    {
        gameFlow.changeTo(nullptr);
        cPopUpMessageBoxAtStartUpProcess::Reset();
        gApplet.m_MainMenuReached = false;
    }

    MenuRig::GuiPackages packages;
    MenuRig::Rig rig;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
};

TEST_F(GUIMainMenuTest, TheStarterStepsOnOnceInAnIdleFrame)
{
    cGUIStarterObject starter;
    gameFlow.changeTo(new GameFlowObject());
    starter.process(1.0f / 60);
    EXPECT_TRUE(starter.IsArmed()) << "a change is pending: wait";
    gameFlow.changeTo(nullptr);
    starter.process(1.0f / 60);
    EXPECT_FALSE(starter.IsArmed());
    EXPECT_TRUE(gameFlow.isChangePending());
    gameFlow.changeTo(nullptr);
    starter.process(1.0f / 60);
    EXPECT_FALSE(gameFlow.isChangePending()) << "only once";
}

TEST_F(GUIMainMenuTest, TheSplashPlaysItsClipOnceTakesGesturesAndTurnsWithoutRestarting)
{
    cSplashMenuObject splash;
    splash.addTo(load);
    splash.initialize(uploads);
    splash.upload();
    splash.postInitialize();
    cSplashLayer* layer = splash.GetSplash();
    ASSERT_NE(layer->GetLandscapeModel(), nullptr);
    ASSERT_NE(layer->GetPortraitModel(), nullptr);
    EXPECT_TRUE(layer->IsPlaying());
    EXPECT_EQ(layer->GetCurrentModel(), layer->GetLandscapeModel());

    GUI::sGestureData gesture;
    layer->OnGestureEvent(gesture);
    EXPECT_TRUE(gesture.flags & GUI::sGestureData::FlagConsumed);
    GUI::sButtonEventData button;
    EXPECT_FALSE(layer->OnButtonEvent(button));

    for (int i = 0; i < 30; ++i) layer->Process(1.0f / 60);
    const float time = layer->GetPlayer().GetTime();
    EXPECT_GT(time, 0.4f);
    layer->ChangeOrientation(1);
    EXPECT_EQ(layer->GetCurrentModel(), layer->GetPortraitModel());
    EXPECT_TRUE(layer->IsPlaying());
    EXPECT_FLOAT_EQ(layer->GetPlayer().GetTime(), time) << "the clip goes on where it was";
    for (int i = 0; i < 60; ++i) layer->Process(1.0f / 60);
    EXPECT_FALSE(layer->IsPlaying()) << "one second, not looped";

    splash.removeFrom();
    splash.destroy();
}

TEST_F(GUIMainMenuTest, TheSecondSplashWaitsForTheClipThenHandsOverTheMenu)
{
    rig.AddConfig("main_menu.cfg", MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n",
                                                             {"CollectionScreen"}));
    auto* splash = new cSplashMenuObject();
    cGUISplashObjectP2 p2(splash);
    p2.addTo(load);
    splash->addTo(load);
    splash->initialize(uploads);
    p2.upload();
    splash->postInitialize();
    ASSERT_NE(p2.GetMainMenu(), nullptr);
    p2.process(1.0f / 60);
    EXPECT_FALSE(gameFlow.isChangePending()) << "the splash still plays";
    for (int i = 0; i < 70; ++i) splash->GetSplash()->Process(1.0f / 60);
    p2.process(1.0f / 60);
    EXPECT_TRUE(gameFlow.isChangePending());
    EXPECT_EQ(p2.GetMainMenu(), nullptr) << "handed to the main-menu object";
    gameFlow.changeTo(nullptr);  // deletes the pending object and its menu
    p2.removeFrom();
    p2.destroy();
}

// The first screen: "StartupScreen" at the first start when there is one,
// else "CollectionScreen", with flags 128 at the first start and 0 after a
// table; the start-up end is told once.
TEST_F(GUIMainMenuTest, TheMainMenuOpensTheFirstScreenByTheStartItIs)
{
    const struct {
        bool first;
        bool startup;
        const char* opened;
        int flags;
    } cases[] = {{true, true, "StartupScreen", 128},
                 {true, false, "CollectionScreen", 128},
                 {false, true, "CollectionScreen", 0}};
    for (const auto& c : cases) {
        std::vector<std::string> screens = {"CollectionScreen"};
        if (c.startup) screens.push_back("StartupScreen");
        rig.AddConfig("main_menu.cfg", MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n", screens));
        Log().clear();
        cGUIMainMenuGameFlowObject flow(nullptr, nullptr, c.first);
        flow.addTo(load);
        flow.initialize(uploads);
        flow.upload();
        const bool finishedBefore = gApplet.GetGame().IsStartupFinished();
        flow.postInitialize();
        cWOBScreenLayer* layer = flow.GetMenu()->GetMainScreenLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->GetCurrentScreen(), nullptr);
        EXPECT_EQ(std::string(layer->GetCurrentScreen()->GetName().data(),
                              static_cast<size_t>(layer->GetCurrentScreen()->GetName().length())),
                  c.opened);
        EXPECT_TRUE(Logged(std::string(c.opened) + ".Activate")) << c.opened;
        EXPECT_EQ(layer->GetActivationFlags(), static_cast<unsigned>(c.flags));
        EXPECT_EQ(cPopUpMessageBoxAtStartUpProcess::WasLastFirstStart(), c.first);
        EXPECT_TRUE(gApplet.m_MainMenuReached);
        EXPECT_EQ(flow.GetMenu()->GetProfileBox(), nullptr) << "the rig's profile is sound";
        if (!c.first) {
            EXPECT_EQ(gApplet.GetGame().IsStartupFinished(), finishedBefore) << "not told again";
        }
        flow.removeFrom();
        flow.destroy();
    }
    EXPECT_EQ(cPopUpMessageBoxAtStartUpProcess::GetStartCount(), 3);
}

// The start-up end sends the "Screens" layer to "CollectionScreen" after the
// main menu has opened its first screen in the same frame. When that screen
// is the collection already, it must not come up a second time (its entry
// log, the root-screen event and its refreshes ran twice); after a
// "StartupScreen" the collection takes over once.
TEST_F(GUIMainMenuTest, TheStartupEndActivatesTheCollectionOnce)
{
    const struct {
        bool startup;
        const char* leaving;  // the first screen, taken down by the start-up end
    } cases[] = {{false, nullptr}, {true, "StartupScreen"}};
    for (const auto& c : cases) {
        std::vector<std::string> screens = {"CollectionScreen"};
        if (c.startup) screens.push_back("StartupScreen");
        rig.AddConfig("main_menu.cfg", MenuRig::ScreenLayerBlock("Screens", "  BackgroundMovie = bg_land.cfg\n", screens));
        Log().clear();
        cGUIMainMenuGameFlowObject flow(nullptr, nullptr, true);
        flow.addTo(load);
        flow.initialize(uploads);
        flow.upload();
        flow.postInitialize();
        PlatformLib::RCOReference<PlatformLib::Process> startup(new cStartupPaidAppProcess());
        double now = 0;
        for (int i = 0; i < 10 && startup->GetState() != PlatformLib::eProcessState::Finished; ++i)
            PlatformLib::gProcessManager.UpdateAt(now += 1.0 / 60.0);
        ASSERT_EQ(startup->GetState(), PlatformLib::eProcessState::Finished);
        cWOBScreenLayer* layer = flow.GetMenu()->GetMainScreenLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->GetCurrentScreen(), nullptr);
        EXPECT_TRUE(layer->GetCurrentScreen()->HasName(Qe::PureString("CollectionScreen")));
        EXPECT_EQ(std::count(Log().begin(), Log().end(), "CollectionScreen.Activate"), 1) << c.startup;
        EXPECT_FALSE(Logged("CollectionScreen.Deactivate")) << c.startup;
        if (c.leaving) {
            EXPECT_TRUE(Logged(std::string(c.leaving) + ".Deactivate"));
        }
        flow.removeFrom();
        flow.destroy();
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
