// The result screens and the info panes drawn headless on llvmpipe as the
// program draws them. The leaderboard screen in a menu: the rows with an
// entry show their background, the empty scroll row above the first shows
// none, and the rows go when the list is put away. The game's own looks, on
// the packages the build made (their texts are not drawn: the test
// program's GUI keeps the rig's fonts): the single-game result screen over
// the pause menu's background shows its score panel (a counted line's band,
// the ranking list's title band) and its home button, and goes with the
// screen; the info panes' box shows below the menus' panel of the phone;
// the main menu's options, sound settings, help book, leaderboard and
// trophy screens show their windows and rows.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

class LBScreenDrawTest : protected MenuRig::MenuDrawFixture, public testing::Test {
protected:
    void SetUp() override
    {
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        cClassRTIRegistry::GetInstance().Initialize();
        installResultScreens();
        MenuRig::GuiPackages packages = MenuRig::ComponentPackages();
        ResultRig::AddLBFiles(packages, ResultRig::LBMovieOptions{3, 4});
        rig.Mount(packages);
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        rig.SetStrings(ResultRig::LBStrings());
        GUI::gGUI.Process(0);
    }
    void TearDown() override
    {
        if (!headless.context) return;
        menu.removeFrom();
        menu.destroy();
        GiveBackContext();
    }
    // The pixel at a row's centre: the camera sees 8 pixels a unit, the
    // rows sit at x 3 and y 2.5 - slot.
    static const unsigned char* RowPixel(const std::vector<unsigned char>& pixels, int slot)
    {
        const int x = Width / 2 + 3 * 8;
        const int y = Height / 2 + static_cast<int>((2.5f - static_cast<float>(slot)) * 8);
        return &pixels[static_cast<size_t>(4 * (y * Width + x))];
    }
    static bool Background(const unsigned char* p)
    {
        return std::abs(int(p[0]) - MenuRig::LandscapeGrey) < 6 && std::abs(int(p[1]) - MenuRig::LandscapeGrey) < 6;
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
};

TEST_F(LBScreenDrawTest, TheListsRowsShowOverTheMenuAndGoWithTheList)
{
    rig.AddConfig("main.cfg", "Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg RenderToPrimary = 1\n"
                              "  Handler = { Class = cTabletScreenLayerHandler }\n" +
                                  ResultRig::LBScreenBlock(ResultRig::RigSource("A", 20, "NameKey = LB_ALLTIME")) + "}\n");
    ASSERT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    screens.Activate("LBScreen", 0);
    const float dt = 1.0f / 60;
    for (int i = 0; i < 60; ++i) menu.process(dt);
    cLBScreen* lb = nullptr;
    for (int i = 0; i < screens.m_Screens.count; ++i)
        if (screens.m_Screens[i]->GetName() == Qe::PureString("LBScreen"))
            lb = static_cast<cLBScreen*>(screens.m_Screens[i]->GetHandler());
    ASSERT_NE(lb, nullptr);
    ASSERT_EQ(lb->GetVisibleCount(), 1);

    const std::vector<unsigned char> shown = DrawMenu(menu);
    EXPECT_TRUE(Background(RowPixel(shown, 0))) << "the empty scroll row"
                                               << QeTest::saveFailedFrame("lbscreen-shown", shown, Width, Height);
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_FALSE(Background(RowPixel(shown, slot)))
            << "row " << slot << QeTest::saveFailedFrame("lbscreen-shown", shown, Width, Height);

    lb->DeactivateLBByIndex(0);
    menu.process(dt);
    const std::vector<unsigned char> gone = DrawMenu(menu);
    for (int slot = 0; slot <= 3; ++slot)
        EXPECT_TRUE(Background(RowPixel(gone, slot)))
            << "row " << slot << QeTest::saveFailedFrame("lbscreen-gone", gone, Width, Height);
}

// ---- the game's own looks ---------------------------------------------------------------------

// How near a pixel is to a colour: each channel within `tolerance`.
bool Near(const unsigned char* p, int r, int g, int b, int tolerance = 10)
{
    return std::abs(int(p[0]) - r) <= tolerance && std::abs(int(p[1]) - g) <= tolerance &&
           std::abs(int(p[2]) - b) <= tolerance;
}

// A pixel of a frame `width` wide whose view shows x from -10 to 10 (the
// menus' camera), at the world place (x, y) of the menus' plane.
template <int Width, int Height>
const unsigned char* WorldPixel(const std::vector<unsigned char>& pixels, float x, float y)
{
    const float scale = static_cast<float>(Width) / 20.0f;
    const int px = Width / 2 + static_cast<int>(x * scale);
    const int py = Height / 2 + static_cast<int>(y * scale);
    return &pixels[static_cast<size_t>(4 * (py * Width + px))];
}

// The built GUI packages mounted over a headless context of W x H pixels
// with a depth buffer (the shipped movies draw their panels in depth), the
// result screens' classes registered; `AddFiles` adds a test's own, the
// menu object holds what a test loads, `DropLayers` lets a test's own
// layers go before it.
template <int W, int H>
class ShippedGuiDrawTest : protected MenuRig::MenuDrawFixtureOf<W, H, true>, public testing::Test {
protected:
    virtual void AddFiles(MenuRig::GuiPackages&) {}
    void SetUp() override
    {
        if (!this->LendContext()) GTEST_SKIP() << "no llvmpipe context";
        cClassRTIRegistry::GetInstance().Initialize();
        installResultScreens();
        MenuRig::GuiPackages packages = MenuRig::GuiPackages::Standard();
        if (!ResultRig::AddBuiltGuiFiles(packages)) GTEST_SKIP() << "the build's GUI packages are not there";
        AddFiles(packages);
        rig.Mount(packages);
        rig.SetDisplay(W, H);
        rig.SetOrientation(0);
        GUI::gGUI.Process(0);
    }
    virtual void DropLayers() {}
    void TearDown() override
    {
        if (!this->headless.context) return;
        DropLayers();
        menu.removeFrom();
        menu.destroy();
        this->GiveBackContext();
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
};

// The result screen of the pause menu, 16:9 (the view 20 x 11.25 units).
using ShippedResultScreenDrawTest = ShippedGuiDrawTest<160, 90>;

TEST_F(ShippedResultScreenDrawTest, TheResultScreenShowsItsScorePanelAndItsButtonsAndGoesWithTheScreen)
{
    rig.AddConfig("result_menu.cfg",
                  "Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1 RenderToPrimary = 1\n"
                  "  LandscapeMovie = pause_background.cfg PortraitMovie = pause_background_p.cfg\n"
                  "  Handler = { Class = cTabletScreenLayerHandler }\n"
                  "  ResultScreen = { Handler = cSingleResultScreen Movie = result_screen.cfg MovieP = result_screen.cfg\n"
                  "    UseBackButton = 0 UseHomeButton = 0 } }\n");
    ASSERT_TRUE(LoadMenu(menu, "result_menu.cfg", load, uploads));
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    const float dt = 1.0f / 60;
    // Frames as the program runs them: the GUI, then what it draws (where
    // the screen's clips move on).
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            menu.process(dt);
            menu.prerender();
        }
    };
    screens.Activate("ResultScreen", 0);
    frames(60);
    ASSERT_NE(screens.GetCurrentScreen(), nullptr);
    ASSERT_EQ(screens.GetCurrentScreen()->GetName(), Qe::PureString("ResultScreen"));

    const std::vector<unsigned char> shown = DrawMenu(menu);
    // result_panel.svg: the first counted line's band, the ranking list's
    // title band; the home button's red plate below the panel (its middle:
    // the plate is lit from above, its top edge nearly gold).
    const unsigned char* line = WorldPixel<Width, Height>(shown, -4.5f, 1.55f);
    const unsigned char* title = WorldPixel<Width, Height>(shown, 4.5f, 3.3f);
    const unsigned char* home = WorldPixel<Width, Height>(shown, 7.8f, -4.8f);
    EXPECT_TRUE(Near(line, 0x1d, 0x4a, 0x80)) << "a counted line's band"
                                             << QeTest::saveFailedFrame("result-shown", shown, Width, Height);
    EXPECT_TRUE(Near(title, 0x0a, 0x1a, 0x33)) << "the ranking list's title band"
                                              << QeTest::saveFailedFrame("result-shown", shown, Width, Height);
    EXPECT_TRUE(home[0] > 2 * home[1] && home[0] > 2 * home[2])
        << "the home button's plate" << QeTest::saveFailedFrame("result-shown", shown, Width, Height);

    screens.Deactivate(0);
    frames(60);
    const std::vector<unsigned char> gone = DrawMenu(menu);
    EXPECT_FALSE(Near(WorldPixel<Width, Height>(gone, -4.5f, 1.55f), 0x1d, 0x4a, 0x80))
        << "the panel goes with the screen" << QeTest::saveFailedFrame("result-gone", gone, Width, Height);
}

// The info panes' box below the collection's panel on the phone's portrait
// surface (the view 20 units wide, the box at y -9.9).
class ShippedInfoPaneDrawTest : public ShippedGuiDrawTest<90, 160> {
protected:
    void AddFiles(MenuRig::GuiPackages& packages) override
    {
        packages.config["pane_menu.cfg"] =
            "Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1 RenderToPrimary = 1\n"
            "  LandscapeMovie = background.cfg PortraitMovie = background_p.cfg\n"
            "  Handler = { Class = cTabletScreenLayerHandler }\n"
            "  Bare = { Handler = cDelayedActivationScreen Movie = skin_only_screen.cfg\n"
            "    UseBackButton = 0 UseHomeButton = 0 } }\n";
        packages.config["pane_layer.cfg"] = "InfoPane = { Class = cInfoPaneLayer Movie = info_pane.cfg\n"
                                            "  Description = { Handler = cDescriptionPane Movie = info_pane_page.cfg } }\n";
    }
    void DropLayers() override
    {
        if (layer) {
            GUI::gGUI.RemoveGUILayer(layer);
            layer->Destroy();
        }
        layers.removeAll();
    }

    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cInfoPaneLayer* layer = nullptr;
};

TEST_F(ShippedInfoPaneDrawTest, TheBoxShowsBelowTheMenusPanelWithItsHeaderBandAndWindow)
{
    // The layer of the GUI root goes through its stages with the menu's, as
    // the shared layers do behind the splash.
    GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|pane_layer.cfg", layers);
    ASSERT_EQ(layers.count, 1);
    layer = static_cast<cInfoPaneLayer*>(layers[0].get());
    layer->Initialize(load, &GUI::gGUI.GetGraphicsLib());
    ASSERT_TRUE(LoadMenu(menu, "pane_menu.cfg", load, uploads));
    layer->Upload(uploads);
    layer->PostInitialize();
    GUI::gGUI.AddGUILayer(layer);
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    screens.Activate("Bare", 0);
    const float dt = 1.0f / 60;
    for (int i = 0; i < 30; ++i) menu.process(dt);
    const std::vector<unsigned char> before = DrawMenu(menu);
    layer->Activate(0);
    for (int i = 0; i < 60 && layer->GetState() != cInfoPaneLayer::StateShown; ++i) {
        menu.process(dt);
        menu.prerender();
    }
    ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);

    const std::vector<unsigned char> shown = DrawMenu(menu);
    // pane_box.svg: the header band along the box's top, the window below.
    const unsigned char* band = WorldPixel<Width, Height>(shown, 2.0f, -7.2f);
    const unsigned char* window = WorldPixel<Width, Height>(shown, 0.0f, -11.4f);
    EXPECT_TRUE(Near(band, 0x0a, 0x1a, 0x33)) << "the header band"
                                             << QeTest::saveFailedFrame("infopane-shown", shown, Width, Height);
    EXPECT_TRUE(Near(window, 0x10, 0x2b, 0x51, 12)) << "the window"
                                                   << QeTest::saveFailedFrame("infopane-shown", shown, Width, Height);
    EXPECT_FALSE(Near(WorldPixel<Width, Height>(before, 2.0f, -7.2f), 0x0a, 0x1a, 0x33))
        << "no box before the layer shows" << QeTest::saveFailedFrame("infopane-before", before, Width, Height);
}

// The main menu's own screens on the shipped "main_menu.cfg", 16:9 (the
// view 20 x 11.25 units), one after the other as the player opens them.
using ShippedMainMenuDrawTest = ShippedGuiDrawTest<160, 90>;

// The pixels inside the world rectangle [x0, x1] x [y0, y1] that `is` holds.
template <class Is>
int WorldCount(const std::vector<unsigned char>& pixels, float x0, float x1, float y0, float y1, Is is)
{
    int n = 0;
    for (float y = y0; y <= y1; y += 0.125f)
        for (float x = x0; x <= x1; x += 0.125f) n += is(WorldPixel<160, 90>(pixels, x, y));
    return n;
}
bool Navy(const unsigned char* p) { return p[2] > p[0] + 25 && p[0] < 70; }
bool Red(const unsigned char* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }
bool Gold(const unsigned char* p) { return p[0] > 180 && p[1] > 130 && p[2] < 90; }

TEST_F(ShippedMainMenuDrawTest, TheOptionsSettingsHelpLeaderboardAndTrophyScreensShowTheirWindowsAndRows)
{
    ASSERT_TRUE(LoadMenu(menu, "main_menu.cfg", load, uploads));
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    const float dt = 1.0f / 60;
    auto show = [&](const char* name) {
        screens.Activate(name, 0);
        for (int i = 0; i < 60; ++i) {
            menu.process(dt);
            menu.prerender();
        }
        EXPECT_EQ(screens.GetCurrentScreen() ? screens.GetCurrentScreen()->GetName() : Qe::PureString(),
                  Qe::PureString(name));
        return DrawMenu(menu);
    };
    // options_screen.qem: the window (panel_window.svg's navy inside its
    // gold frame) and the menu's five red buttons down its middle.
    const std::vector<unsigned char> options = show("OptionsScreen");
    EXPECT_TRUE(Navy(WorldPixel<Width, Height>(options, -5.0f, 2.6f)))
        << "the options' window" << QeTest::saveFailedFrame("options", options, Width, Height);
    EXPECT_GT(WorldCount(options, -6.3f, -6.0f, -3.0f, 2.0f, Gold), 10) << "its frame";
    EXPECT_GT(WorldCount(options, -1.0f, 1.0f, -2.4f, 2.4f, Red), 200)
        << "the buttons" << QeTest::saveFailedFrame("options", options, Width, Height);
    // The sound settings: three slider rows (row_plate.svg's navy, the gold
    // knob on the groove of the right half), then the reset and back
    // buttons.
    const std::vector<unsigned char> audio = show("AudioSettingsScreen");
    EXPECT_TRUE(Navy(WorldPixel<Width, Height>(audio, -3.0f, 1.75f)))
        << "the first slider's row" << QeTest::saveFailedFrame("audio", audio, Width, Height);
    EXPECT_GT(WorldCount(audio, 0.3f, 3.2f, 1.7f, 2.1f, Gold), 2) << "its knob";
    EXPECT_GT(WorldCount(audio, -1.0f, 1.0f, -2.2f, -0.6f, Red), 60) << "the reset and back buttons";
    // The help book: its page panel on the left, the chapter's picture in
    // its gold frame on the right (help_play.svg's navy round the table).
    const std::vector<unsigned char> book = show("BookScreen");
    EXPECT_TRUE(Navy(WorldPixel<Width, Height>(book, -6.5f, -3.0f)))
        << "the page panel" << QeTest::saveFailedFrame("book", book, Width, Height);
    EXPECT_GT(WorldCount(book, 2.5f, 7.9f, 1.9f, 2.2f, Gold), 20) << "the picture's frame";
    EXPECT_TRUE(Near(WorldPixel<Width, Height>(book, 3.2f, -2.5f), 0x0a, 0x1a, 0x33, 12))
        << "the picture" << QeTest::saveFailedFrame("book", book, Width, Height);
    // The leaderboards and the trophies share the window; the leaderboards'
    // filter button is a red plate at its upper left.
    const std::vector<unsigned char> lb = show("LBScreen");
    EXPECT_TRUE(Navy(WorldPixel<Width, Height>(lb, -6.5f, -3.8f)))
        << "the leaderboards' window" << QeTest::saveFailedFrame("lb", lb, Width, Height);
    EXPECT_GT(WorldCount(lb, -6.4f, -4.4f, 1.7f, 2.2f, Red), 30) << "the filter button";
    const std::vector<unsigned char> trophies = show("TrophyScreen");
    EXPECT_TRUE(Navy(WorldPixel<Width, Height>(trophies, -6.5f, -3.8f)))
        << "the trophies' window" << QeTest::saveFailedFrame("trophies", trophies, Width, Height);
    EXPECT_EQ(WorldCount(trophies, -6.4f, -4.4f, 1.7f, 2.2f, Red), 0) << "no filter button there";
}

}} // namespace
