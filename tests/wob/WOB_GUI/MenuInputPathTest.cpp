// A menu run as the program runs it, headless on llvmpipe: a screen layer
// of two test screens in a menu object, keys and fingers fed through the
// landed input path (SDL keys into the input stand-in, fingers on the
// context's view), the frame drawn and read back before and after the
// device turns.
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
#include "qe/BitmapRepository.h"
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

constexpr int Width = 160;
constexpr int Height = 90;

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

// Made before the rig's layers and gone after them: the context's programs
// and the materials drawn with it go last.
struct Headless {
    Headless() { Qe::materialRepository.shutdown(); }
    ~Headless()
    {
        if (!headless.context) return;
        headless.context->glslManager->cleanup();
        Qe::materialRepository.shutdown();
    }
    QeTest::HeadlessContext headless{Width, Height};
};

class MenuInputPathTest : protected Headless, public testing::Test {
protected:
    void SetUp() override
    {
        if (!headless.context) GTEST_SKIP() << "no llvmpipe context";
        graphics = std::make_unique<Qe::Graphics>(*headless.context);
        graphics->lock();
        m_Context = displayManager.m_Context;
        m_Graphics = displayManager.m_Graphics;
        displayManager.m_Context = headless.context.get();
        displayManager.m_Graphics = graphics.get();
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        GUI::gGUI.Process(0);  // the root at orientation 0
    }
    void TearDown() override
    {
        if (!headless.context) return;
        menu.removeFrom();
        menu.destroy();
        GUI::gGUI.GetGraphicsLib().GetResourceHandler().RemoveFrom(*headless.context);
        if (target) headless.context->removeFrameBuffer(target);
        // The library's models hold materials of this context's repository,
        // which goes with the context.
        GUI::gGUI.GetGraphicsLib().Release();
        displayManager.m_Context = m_Context;
        displayManager.m_Graphics = m_Graphics;
    }
    // The frame as the menus draw it into a frame buffer of the test's
    // (0x200: prepared by the caller), on black; the pixel at the centre.
    std::vector<unsigned char> Draw()
    {
        menu.prerender();
        Qe::GraphicsContext& context = *headless.context;
        if (!target) {
            Qe::FrameBufferConfig config;
            config.width = Width;
            config.height = Height;
            config.colorFormat = Qe::RGBA8888;
            target = context.addFrameBuffer(config);
        }
        context.setFrameBuffer(*target);
        graphics->setViewport(0, 0, Width, Height);
        Qe::gl.clearColor(0, 0, 0, 1);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        menu.RenderPrimaryFrame(0x3085 | WOBRender::FramePrepared);
        return QeTest::readPixels(Width / 2, Height / 2, 1, 1);
    }
    static bool Is(const std::vector<unsigned char>& p, unsigned char grey)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[static_cast<size_t>(i)] - grey) > 3) return false;
        return true;
    }

    MenuRig::Rig rig;
    std::unique_ptr<Qe::Graphics> graphics;
    Qe::FrameBuffer* target = nullptr;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;

private:
    Qe::GraphicsContext* m_Context = nullptr;
    Qe::Graphics* m_Graphics = nullptr;
};

TEST_F(MenuInputPathTest, EscapeAndATapReachTheScreenAndTheBackgroundFollowsTheTurn)
{
    rig.AddConfig("main.cfg", MenuRig::ScreenLayerBlock("Main",
                                                        "  SupportOrientationChange = 1\n  LandscapeMovie = bg_land.cfg\n"
                                                        "  PortraitMovie = bg_port.cfg\n  RenderToPrimary = 1\n",
                                                        {"A", "B"}));
    menu.CreateFrom("main.cfg");
    ASSERT_EQ(menu.addTo(load), 0);
    menu.initialize(uploads);
    Qe::bitmapRepository.loadTextures_(nullptr, false);
    menu.upload();
    menu.postInitialize();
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
