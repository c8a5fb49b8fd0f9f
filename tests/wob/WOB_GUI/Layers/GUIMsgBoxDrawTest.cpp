// A message box over a menu, run as the program runs it, headless on
// llvmpipe: the screen darkens and the window shows; a scripted Enter
// answers with the affirmative button, a scripted tap on the second button
// with index 1; once the window has gone the screen shows as before. And a
// progress pop-up over the menu: the bar shows half filled after
// UpdateProgress(0.5); a more urgent pop-up displaces it (no bar), and once
// the player has answered that one the progress pop-up comes back with its
// bar; a scripted tap on its cancel button runs the cancel function and
// answers 0, and the menu shows as before.
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"
#include "wob/WOB_GUI/rig/PopupRig.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/Layers/GUIMsgBoxLayer.h"
#include "WOB_GUI/Layers/GUIPopupScreenLayer.h"
#include "GUI/GUIScreen.h"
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
#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using PlatformLib::RCOReference;

// Logs the index of each button whose handler ran, 0 for the affirmative one and 1 for the second,
// in the order of the calls.
struct Answers {
    std::vector<int> log;
    void Yes(cGUIMsgBoxProcess*) { log.push_back(0); }
    void No(cGUIMsgBoxProcess*) { log.push_back(1); }
};

class GUIMsgBoxDrawTest : protected MenuRig::MenuDrawFixture, public testing::Test {
public:
    // Public because the test bodies are derived classes that name this method through the fixture
    // to build a delegate. C++ does not allow that for a protected member.
    void Cancelled(cGUIMsgBoxInstance*) { ++cancels; }

protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown is still called. That is why
        // TearDown looks at the context before it does anything.
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        // A box another case queued and left waiting would show at once.
        PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
        rig.Mount(MenuRig::WithPopups(MenuRig::GuiPackages::Standard()));
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        rig.SetStrings("MBOK=OK\nMBCANCEL=Cancel\nQUESTION=Sure?\nDOWNLOADING=Downloading\n");
        GUI::gGUI.Process(0);
    }
    void TearDown() override
    {
        if (!headless.context) return;
        // The menu goes while the handler and the lent context still exist. The handler follows,
        // then one last tick for the process manager, and only then is the context handed back.
        menu.removeFrom();
        menu.destroy();
        PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
        Tick();
        GiveBackContext();
    }
    void Tick()
    {
        // The clock goes on from the time the process manager last saw, because the manager
        // outlives a single test and its time should not run backwards.
        now += 1.0 / 60;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    void Frame()
    {
        // Processes run before the GUI, so a box opened or closed by a process reaches the layers
        // within the same frame. PreRender comes last, ahead of any drawing.
        Tick();
        driver->Frame(1.0f / 60);
        GUI::gGUI.PreRender();
    }
    bool Until(cGUIMsgBoxLayer& layer, int state)
    {
        // At most 120 frames, two seconds at 60 a second. The result says whether the state was
        // reached, so the caller's ASSERT fails where the loop would otherwise hang.
        for (int i = 0; i < 120 && layer.GetState() != state; ++i) Frame();
        return layer.GetState() == state;
    }
    bool UntilShown(const char* name)
    {
        GUI::cGUIScreen* screen = popups->GetScreenByName(name);
        // Being the current screen is not enough: it must also be active, since a screen that is
        // still coming in would be drawn half finished and would not yet answer.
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
        // Pixels per world unit. At a field of 90 degrees half the width spans as much as the
        // distance, so a width of 160 gives 80 / 8.9, about 8.99. The same unit serves for y, as
        // pixels are square.
        const float unit = (Width / 2.0f) / 8.9f;
        const int px = static_cast<int>(Width / 2.0f + x * unit);
        const int py = static_cast<int>(Height / 2.0f + y * unit);
        // Four bytes a pixel, of which the first is enough for a grey picture. The index is not
        // checked against the size, so the point must lie inside the picture.
        return pixels[static_cast<size_t>(4 * (py * Width + px))];
    }
    static void TapPoint(float x, float y, float& px, float& py)
    {
        const float unit = (Width / 2.0f) / 8.9f;
        px = Width / 2.0f + x * unit;
        // Touches count y from the top while the pixels read back count from the bottom. Hence the
        // minus here, where GreyAt has a plus.
        py = Height / 2.0f - y * unit;
    }

    std::vector<unsigned char> Draw() { return DrawMenu(menu); }
    static int Grey(const std::vector<unsigned char>& pixels, int x, int y)
    {
        return pixels[static_cast<size_t>(4 * (y * Width + x))];
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    std::unique_ptr<GUITest::FrameDriver> driver;
    cGUIPopupScreenLayer* popups = nullptr;
    int cancels = 0;
    // Taken when the fixture is built, which gives Tick its starting point.
    double now = PlatformLib::gProcessManager.GetLastTime();
};

TEST_F(GUIMsgBoxDrawTest, ABoxDarkensTheMenuIsAnsweredAndLeavesItAsItWas)
{
    rig.AddConfig("main.cfg", MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n  RenderToPrimary = 1\n",
                                                        {"A"}) +
                                  MenuRig::MsgBoxLayerBlock());
    ASSERT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
    // The layers come in the order of their blocks in the configuration, the screen layer at 0 and
    // the box at 1. The casts below depend on it.
    ASSERT_EQ(menu.GetLayers().count, 2);
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    auto* box = dynamic_cast<cGUIMsgBoxLayer*>(menu.GetLayers()[1].get());
    ASSERT_NE(box, nullptr);
    screens.Activate("A", 0);
    driver = std::make_unique<GUITest::FrameDriver>(GUI::gGUI, headless.context->view);
    Frame();

    // Two probes: the corner lies outside the window and shows the darkening, while the centre
    // lies under the window and shows its grey.
    const int cornerX = 4, cornerY = 4, centreX = Width / 2, centreY = Height / 2;
    std::vector<unsigned char> before = Draw();
    ASSERT_NEAR(Grey(before, centreX, centreY), MenuRig::LandscapeGrey, 3);

    Answers answers;
    // Each call makes a new box with two buttons. Nothing starts it by hand: the ticks inside
    // Until bring it from the process manager to the layer.
    auto ask = [&] {
        RCOReference<cGUIMsgBoxProcess> question(new cGUIMsgBoxProcess("QUESTION", 4, 1, 0));
        question->AddFunction("MBOK", 0, cGUIMsgBoxProcess::Handler::create<Answers, &Answers::Yes>(&answers), 0);
        question->AddFunction("MBCANCEL", 1, cGUIMsgBoxProcess::Handler::create<Answers, &Answers::No>(&answers), 0);
        return question;
    };
    RCOReference<cGUIMsgBoxProcess> first = ask();
    ASSERT_TRUE(Until(*box, cGUIMsgBoxLayerBase::StateShown));
    std::vector<unsigned char> shown = Draw();
    EXPECT_NEAR(Grey(shown, cornerX, cornerY), MenuRig::BlacknessGrey, 3) << "the screen is darkened";
    EXPECT_NEAR(Grey(shown, centreX, centreY), MenuRig::WindowGrey, 3) << "the window shows";

    // The key is held for one whole frame so that the GUI sees the press, and the release follows
    // in a later frame.
    driver->Key(true, SDLK_RETURN);
    Frame();
    driver->Key(false, SDLK_RETURN);
    ASSERT_TRUE(Until(*box, cGUIMsgBoxLayerBase::StateIdle));
    // One more frame once the layer is idle, so that the picture is drawn without the window.
    Frame();
    EXPECT_EQ(answers.log, std::vector<int>{0});
    std::vector<unsigned char> after = Draw();
    EXPECT_NEAR(Grey(after, cornerX, cornerY), Grey(before, cornerX, cornerY), 3);
    EXPECT_NEAR(Grey(after, centreX, centreY), MenuRig::LandscapeGrey, 3);

    // A tap on the second button (its dummy at x 2.5, y -1.5, 8.9 units
    // from the camera with a 90 degree field over 160 pixels).
    RCOReference<cGUIMsgBoxProcess> second = ask();
    ASSERT_TRUE(Until(*box, cGUIMsgBoxLayerBase::StateShown));
    const float unit = (Width / 2.0f) / 8.9f;
    // The dummy at x = 2.5 lands at about 80 + 2.5 * 8.99 = 102 pixels. Its y of -1.5 lies some 13
    // pixels below the middle, because touch y grows downwards.
    const float x = Width / 2.0f + MenuRig::ButtonDummyX[2] * unit;
    const float y = Height / 2.0f - MenuRig::ButtonDummyY * unit;
    // Finger down and finger up fall into separate frames, as they would for a real tap.
    driver->Touch(1, Qe::TouchPhase::began, x, y);
    Frame();
    driver->Touch(1, Qe::TouchPhase::ended, x, y);
    ASSERT_TRUE(Until(*box, cGUIMsgBoxLayerBase::StateIdle));
    Frame();
    // The log was not cleared after the first box, so it holds both answers in order and shows
    // that neither handler ran twice.
    EXPECT_EQ(answers.log, (std::vector<int>{0, 1}));
    EXPECT_EQ(second->GetInstance()->m_Result, 1);

    screens.Deactivate(0);
    Frame();
}

TEST_F(GUIMsgBoxDrawTest, TheProgressBarShowsGivesWayToAnUrgentPopupComesBackAndCancels)
{
    rig.AddConfig("main.cfg", MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n  RenderToPrimary = 1\n",
                                                        {"A"}) +
                                  MenuRig::MsgBoxLayerBlock() + MenuRig::PopupLayerBlock());
    ASSERT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
    ASSERT_EQ(menu.GetLayers().count, 3);
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    // The pop-up layer's block is added last, so it is the third layer. The helpers UntilShown and
    // UntilIdle work on this pointer.
    popups = dynamic_cast<cGUIPopupScreenLayer*>(menu.GetLayers()[2].get());
    ASSERT_NE(popups, nullptr);
    screens.Activate("A", 0);
    driver = std::make_unique<GUITest::FrameDriver>(GUI::gGUI, headless.context->view);
    Frame();
    const std::vector<unsigned char> before = Draw();
    ASSERT_NEAR(GreyAt(before, 0, 0), MenuRig::LandscapeGrey, 3);

    RCOReference<cProgressWaitMBoxInstance> progress(new cProgressWaitMBoxInstance("DOWNLOADING"));
    progress->SetCancelable("MBCANCEL",
                            cProgressWaitMBoxInstance::CancelFunction::create<GUIMsgBoxDrawTest, &GUIMsgBoxDrawTest::Cancelled>(this));
    cGUIMsgBoxHandler::Get()->OpenMsgBox(progress.Get(), cGUIMsgBoxHandler::ChannelPopupScreen);
    // The progress is set before a frame has shown the screen. The instance has to keep the value
    // until its bar is there to show it.
    progress->UpdateProgress(0.5f);
    ASSERT_TRUE(UntilShown("ProgressPopupScreen"));
    std::vector<unsigned char> half = Draw();
    EXPECT_NEAR(GreyAt(half, -7.5f, 4.5f), MenuRig::BlacknessGrey, 3) << "the menu darkened";
    // The bar fills from the left. At one half, the point at x = -2 is covered while the one at x
    // = 2 still shows the window, so two probes suffice to tell half from empty or full.
    EXPECT_NEAR(GreyAt(half, -2, MenuRig::BarY), MenuRig::BarGrey, 3) << "the bar's left half";
    EXPECT_NEAR(GreyAt(half, 2, MenuRig::BarY), MenuRig::WindowGrey, 3) << "the window where the bar has not come";

    // A more urgent pop-up takes its place; Escape (its back) answers it.
    RCOReference<cGUIPopupScreenMBoxInstance> urgent(new cGUIPopupScreenMBoxInstance(Qe::String("Question"), 0));
    // The progress pop-up is not closed for this. It stays open in the handler and merely loses
    // the screen.
    cGUIMsgBoxHandler::Get()->OpenMsgBox(urgent.Get(), cGUIMsgBoxHandler::ChannelPopupScreen);
    ASSERT_TRUE(UntilShown("Question"));
    std::vector<unsigned char> displaced = Draw();
    EXPECT_NEAR(GreyAt(displaced, -2, MenuRig::BarY), MenuRig::WindowGrey, 3) << "no bar";
    driver->Key(true, SDLK_ESCAPE);
    Frame();
    driver->Key(false, SDLK_ESCAPE);
    // No call reopens the progress pop-up. It returns because it is still open, and the bar must
    // then show the same half as before, with no new UpdateProgress.
    ASSERT_TRUE(UntilShown("ProgressPopupScreen"));
    EXPECT_FALSE(urgent->IsOpen());
    // Escape closes the pop-up without choosing a button, so the result is the closed value and no
    // button's index.
    EXPECT_EQ(urgent->m_Result, cGUIMsgBoxInstance::ResultClosed);
    std::vector<unsigned char> back = Draw();
    EXPECT_NEAR(GreyAt(back, -2, MenuRig::BarY), MenuRig::BarGrey, 3) << "the bar is back";
    EXPECT_NEAR(GreyAt(back, 2, MenuRig::BarY), MenuRig::WindowGrey, 3);

    float x, y;
    TapPoint(MenuRig::CancelX, MenuRig::CancelY, x, y);
    driver->Touch(1, Qe::TouchPhase::began, x, y);
    Frame();
    driver->Touch(1, Qe::TouchPhase::ended, x, y);
    // The tap ends the last open pop-up, so the whole layer goes idle and no screen takes over.
    ASSERT_TRUE(UntilIdle());
    Frame();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(progress->m_Result, 0);
    EXPECT_FALSE(progress->IsOpen());
    std::vector<unsigned char> after = Draw();
    EXPECT_NEAR(GreyAt(after, -7.5f, 4.5f), GreyAt(before, -7.5f, 4.5f), 3);
    // This point lay under the bar. Seeing the background's grey again shows that bar, window and
    // darkening have all gone.
    EXPECT_NEAR(GreyAt(after, -2, MenuRig::BarY), MenuRig::LandscapeGrey, 3);

    screens.Deactivate(0);
    Frame();
}

} }  // namespace QE_TEST_FILE_SCOPE
