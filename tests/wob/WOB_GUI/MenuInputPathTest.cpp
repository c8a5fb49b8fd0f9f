// A menu run as the program runs it, headless on llvmpipe: a screen layer
// of two test screens in a menu object, keys and fingers fed through the
// landed input path (SDL keys into the input stand-in, fingers on the
// context's view), the frame drawn and read back before and after the
// device turns.
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIRay.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUITouchInputHandler.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/EAGLView.h"
#include "qe/FrameBuffer.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Loadable.h"
#include "qe/MaterialRepository.h"
#include "qe/UploadRepository.h"
#include "shell/DisplayManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Takes every touch and keeps where its ray meets the z = 0 plane.
class PlaneReceiver : public GUI::cGUITouchInputHandler {
public:
    void OnTouchEnter(int) override { ++entered; }
    void OnTouchLeave(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData& event) const override
    {
        if (!(event.flags & GUI::sTouchEventData::FlagRay) || event.rayDirection[2] == 0) return false;
        const float t = -event.rayOrigin[2] / event.rayDirection[2];
        hitX = event.rayOrigin[0] + t * event.rayDirection[0];
        hitY = event.rayOrigin[1] + t * event.rayDirection[1];
        return true;
    }
    int entered = 0;
    mutable float hitX = 1e9f;
    mutable float hitY = 1e9f;
};

class MenuInputPathTest : protected MenuRig::MenuDrawFixture, public testing::Test {
protected:
    void SetUp() override
    {
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        GUI::gGUI.Process(0);  // the root at orientation 0
    }
    void TearDown() override
    {
        if (!headless.context) return;
        menu.removeFrom();
        menu.destroy();
        GiveBackContext();
    }
    // The pixel at the centre of the frame.
    std::vector<unsigned char> Draw() { return DrawMenu(menu, Width / 2, Height / 2, 1, 1); }
    static bool Is(const std::vector<unsigned char>& p, unsigned char grey)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[static_cast<size_t>(i)] - grey) > 3) return false;
        return true;
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
};

TEST_F(MenuInputPathTest, EscapeAndATapReachTheScreenAndTheBackgroundFollowsTheTurn)
{
    rig.AddConfig("main.cfg", MenuRig::ScreenLayerBlock("Main",
                                                        "  SupportOrientationChange = 1\n  LandscapeMovie = bg_land.cfg\n"
                                                        "  PortraitMovie = bg_port.cfg\n  RenderToPrimary = 1\n",
                                                        {"A", "B"}));
    ASSERT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
    auto& layer = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    layer.Activate("A", 0);
    GUITest::FrameDriver driver(GUI::gGUI, headless.context->view);
    driver.Frame(1.0f / 60);  // the layer joins the root's active list
    GUI::cGUIScreen* a = layer.GetScreenByName("A");
    ASSERT_EQ(layer.GetCurrentScreen(), a);
    ASSERT_EQ(a->GetState(), GUI::cGUIScreen::StateActive);
    auto* logic = static_cast<GUITest::RecordingHandler*>(a->GetHandler());

    driver.Key(true, SDLK_ESCAPE);
    driver.Frame(1.0f / 60);
    driver.Key(false, SDLK_ESCAPE);
    driver.Frame(1.0f / 60);
    EXPECT_EQ(logic->lastButton, 1) << "Escape is the back button";

    PlaneReceiver receiver;
    a->GetTouchHandler().AddEventHandler(&receiver);
    receiver.Activate();
    struct Tap {
        float x, y;     // view points
        float worldX;   // where the ray meets the background's plane
    } taps[] = {{Width / 2.0f, Height / 2.0f, 0.0f}, {Width * 0.75f, Height / 2.0f, 5.0f}};
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.x);
        const int before = receiver.entered;
        driver.Touch(1, Qe::TouchPhase::began, tap.x, tap.y);
        driver.Frame(1.0f / 60);
        driver.Touch(1, Qe::TouchPhase::ended, tap.x, tap.y);
        driver.Frame(1.0f / 60);
        EXPECT_GT(receiver.entered, before);
        // The camera at z = 10 with a 90 degree horizontal field: the plane
        // is 20 units wide across the frame.
        EXPECT_NEAR(receiver.hitX, tap.worldX, 0.2f);
        EXPECT_NEAR(receiver.hitY, 0.0f, 0.2f);
    }
    a->GetTouchHandler().RemoveAllEventHandlers();

    std::vector<unsigned char> centre = Draw();
    EXPECT_TRUE(Is(centre, MenuRig::LandscapeGrey))
        << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);

    rig.SetOrientation(1);
    driver.Frame(1.0f / 60);  // the system turned the display: no grace time
    EXPECT_EQ(GUI::gGUI.GetOrientation(), 1);
    EXPECT_EQ(layer.GetBackgroundMovie(), layer.GetPortraitMovie());
    EXPECT_EQ(a->GetState(), GUI::cGUIScreen::StateActive) << "the screen is back after the turn";
    centre = Draw();
    EXPECT_TRUE(Is(centre, MenuRig::PortraitGrey))
        << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);

    rig.SetOrientation(0);
    driver.Frame(1.0f / 60);
    layer.Deactivate(0);
    driver.Frame(1.0f / 60);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
