// A progress pop-up over a menu, run as the program runs it, headless on
// llvmpipe: the bar shows half filled after UpdateProgress(0.5); a more
// urgent pop-up displaces it (no bar), and once the player has answered
// that one the progress pop-up comes back with its bar; a scripted tap on
// its cancel button runs the cancel function and answers 0, and the menu
// shows as before.
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"
#include "wob/WOB_GUI/rig/PopupRig.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/Layers/GUIPopupScreenLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/EAGLView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using PlatformLib::RCOReference;

// Draws a real menu with a pop-up layer into pixels and reads single points to tell which pop-up
// picture is up. SetUp borrows the graphics context and mounts the packages; the test then loads
// the menu, sets popups and makes the frame driver, so UntilShown, UntilIdle and Frame work after
// that point. Time comes from the fixture's own clock, and waits run a bounded number of frames
// instead of sleeping. World points become pixels in GreyAt for reading and in TapPoint for
// touching.
class GUIPopupDrawTest : protected MenuRig::MenuDrawFixture, public testing::Test {
public:
    void Cancelled(cGUIMsgBoxInstance*) { ++cancels; }

protected:
    void SetUp() override
    {
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        rig.Mount(MenuRig::WithPopups(MenuRig::GuiPackages::Standard()));
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        rig.SetStrings("MBCANCEL=Cancel\nDOWNLOADING=Downloading\n");
        GUI::gGUI.Process(0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, when there is no context and no menu to take
        // down.
        if (!headless.context) return;
        // The menu leaves the GUI and is destroyed while the handler and the context still exist;
        // the tick runs the process manager once more before the context is given back.
        menu.removeFrom();
        menu.destroy();
        PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
        Tick();
        GiveBackContext();
    }
    void Tick()
    {
        now += 1.0 / 60;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    void Frame()
    {
        Tick();
        driver->Frame(1.0f / 60);
        GUI::gGUI.PreRender();
    }
    bool UntilShown(const char* name)
    {
        // The name has to be one of the layer's screens, since its state is read without a null
        // check. 120 frames of 1/60 give the pop-up two seconds to play in.
        GUI::cGUIScreen* screen = popups->GetScreenByName(name);
        for (int i = 0; i < 120 && !(popups->GetCurrentScreen() == screen &&
                                     screen->GetState() == GUI::cGUIScreen::StateActive); ++i)
            Frame();
        return popups->GetCurrentScreen() == screen && screen->GetState() == GUI::cGUIScreen::StateActive;
    }
    bool UntilIdle()
    {
        for (int i = 0; i < 120 && popups->IsActive(); ++i) Frame();
        return !popups->IsActive();
    }
    // The grey at a world point of the pop-ups' front plane (z 1.1, 8.9
    // units before the camera with a field of 90 degrees), rows bottom up.
    static int GreyAt(const std::vector<unsigned char>& pixels, float x, float y)
    {
        // At 8.9 units with a 90 degree field half the width spans 8.9 units, so this is pixels
        // per unit: x = -7.5 lands about 84 percent of the way from the centre to the left edge.
        // Pixels have four bytes, and the first stands for the grey.
        const float unit = (Width / 2.0f) / 8.9f;
        const int px = static_cast<int>(Width / 2.0f + x * unit);
        const int py = static_cast<int>(Height / 2.0f + y * unit);
        return pixels[static_cast<size_t>(4 * (py * Width + px))];
    }
    static void TapPoint(float x, float y, float& px, float& py)
    {
        const float unit = (Width / 2.0f) / 8.9f;
        px = Width / 2.0f + x * unit;
        // Touch rows count from the top, so y is subtracted here where GreyAt adds it.
        py = Height / 2.0f - y * unit;
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    std::unique_ptr<GUITest::FrameDriver> driver;
    cGUIPopupScreenLayer* popups = nullptr;
    int cancels = 0;
    // Starts from the manager's last time, so the global clock does not jump back between tests.
    double now = PlatformLib::gProcessManager.GetLastTime();
};

TEST_F(GUIPopupDrawTest, TheProgressBarShowsGivesWayToAnUrgentPopupComesBackAndCancels)
{
    rig.AddConfig("main.cfg", MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n  RenderToPrimary = 1\n",
                                                        {"A"}) +
                                  MenuRig::MsgBoxLayerBlock() + MenuRig::PopupLayerBlock());
    ASSERT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
    ASSERT_EQ(menu.GetLayers().count, 3);
    // The layers stand in the order of the config's blocks: screens at 0, message boxes at 1,
    // pop-ups at 2.
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    popups = dynamic_cast<cGUIPopupScreenLayer*>(menu.GetLayers()[2].get());
    ASSERT_NE(popups, nullptr);
    screens.Activate("A", 0);
    driver = std::make_unique<GUITest::FrameDriver>(GUI::gGUI, headless.context->view);
    Frame();
    // Kept as the reference for the last picture, after the pop-ups have gone.
    const std::vector<unsigned char> before = DrawMenu(menu);
    ASSERT_NEAR(GreyAt(before, 0, 0), MenuRig::LandscapeGrey, 3);

    // The reference keeps the box alive past its closing, so its result can still be read at the
    // end.
    RCOReference<cProgressWaitMBoxInstance> progress(new cProgressWaitMBoxInstance("DOWNLOADING"));
    progress->SetCancelable("MBCANCEL",
                            cProgressWaitMBoxInstance::CancelFunction::create<GUIPopupDrawTest, &GUIPopupDrawTest::Cancelled>(this));
    cGUIMsgBoxHandler::Get()->OpenMsgBox(progress.Get(), cGUIMsgBoxHandler::ChannelPopupScreen);
    progress->UpdateProgress(0.5f);
    ASSERT_TRUE(UntilShown("ProgressPopupScreen"));
    std::vector<unsigned char> half = DrawMenu(menu);
    EXPECT_NEAR(GreyAt(half, -7.5f, 4.5f), MenuRig::BlacknessGrey, 3) << "the menu darkened";
    // At 0.5 the fill ends near x = 0, so points 2 units either side of it fall on the bar and on
    // the bare window.
    EXPECT_NEAR(GreyAt(half, -2, MenuRig::BarY), MenuRig::BarGrey, 3) << "the bar's left half";
    EXPECT_NEAR(GreyAt(half, 2, MenuRig::BarY), MenuRig::WindowGrey, 3) << "the window where the bar has not come";

    // A more urgent pop-up takes its place; Escape (its back) answers it.
    RCOReference<cGUIPopupScreenMBoxInstance> urgent(new cGUIPopupScreenMBoxInstance(Qe::String("Question"), 0));
    cGUIMsgBoxHandler::Get()->OpenMsgBox(urgent.Get(), cGUIMsgBoxHandler::ChannelPopupScreen);
    ASSERT_TRUE(UntilShown("Question"));
    std::vector<unsigned char> displaced = DrawMenu(menu);
    EXPECT_NEAR(GreyAt(displaced, -2, MenuRig::BarY), MenuRig::WindowGrey, 3) << "no bar";
    driver->Key(true, SDLK_ESCAPE);
    // The frame between key down and key up lets the press be handled on its own, as with the tap
    // below.
    Frame();
    driver->Key(false, SDLK_ESCAPE);
    ASSERT_TRUE(UntilShown("ProgressPopupScreen"));
    EXPECT_FALSE(urgent->IsOpen());
    EXPECT_EQ(urgent->m_Result, cGUIMsgBoxInstance::ResultClosed);
    std::vector<unsigned char> back = DrawMenu(menu);
    EXPECT_NEAR(GreyAt(back, -2, MenuRig::BarY), MenuRig::BarGrey, 3) << "the bar is back";
    EXPECT_NEAR(GreyAt(back, 2, MenuRig::BarY), MenuRig::WindowGrey, 3);

    float x, y;
    TapPoint(MenuRig::CancelX, MenuRig::CancelY, x, y);
    driver->Touch(1, Qe::TouchPhase::began, x, y);
    Frame();
    driver->Touch(1, Qe::TouchPhase::ended, x, y);
    ASSERT_TRUE(UntilIdle());
    Frame();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(progress->m_Result, 0);
    EXPECT_FALSE(progress->IsOpen());
    std::vector<unsigned char> after = DrawMenu(menu);
    // Compared with the first picture at the same corner point that was dark under the pop-up.
    EXPECT_NEAR(GreyAt(after, -7.5f, 4.5f), GreyAt(before, -7.5f, 4.5f), 3);
    EXPECT_NEAR(GreyAt(after, -2, MenuRig::BarY), MenuRig::LandscapeGrey, 3);

    screens.Deactivate(0);
    Frame();
}

} }  // namespace QE_TEST_FILE_SCOPE
