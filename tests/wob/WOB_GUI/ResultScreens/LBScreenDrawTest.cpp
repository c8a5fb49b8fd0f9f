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
// trophy screens show their windows and rows;
// the hot-seat result screen shows its panel, the players' plates with
// their medals and tints by place, and its buttons; the statistics screen
// its header band, its rows' bands and its buttons; the table screen and
// the hot-seat screen their buttons on the menus' background, the
// two-table pause screen its four and the pause screen its row of
// shortcuts; the options show the background's home plate but not its
// back plate beside their own "Back".
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/ResultScreens/HSResultScreen.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "shell/Net.h"
#include "GUI/RenderableTextObject.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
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

// The shipped pause menu's result screens (their blocks of
// pause_menu.cfg) in a screen layer of their own over the pause menu's
// background.
class ShippedResultScreenKeysTest : public ShippedResultScreenDrawTest {
protected:
    void AddFiles(MenuRig::GuiPackages& packages) override { pause = packages.config["pause_menu.cfg"]; }
    // The two result screens' blocks in one layer (loading the built
    // packages is most of the cost: once for both).
    bool Load()
    {
        std::string blocks;
        for (char const* name : {"ResultScreen", "HSResultScreen"}) {
            size_t const start = pause.find(std::string("  ") + name + " = {");
            size_t const end = pause.find("\n  }\n", start);
            if (start == std::string::npos || end == std::string::npos) return false;
            blocks += pause.substr(start, end + 4 - start);
        }
        rig.AddConfig("result_menu.cfg",
                      "Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1 RenderToPrimary = 1\n"
                      "  LandscapeMovie = pause_background.cfg PortraitMovie = pause_background_p.cfg\n"
                      "  Handler = { Class = cTabletScreenLayerHandler }\n" +
                          blocks + "}\n");
        return LoadMenu(menu, "result_menu.cfg", load, uploads);
    }
    // The screen `name` shown and settled.
    GUI::cGUIScreen* Show(char const* name)
    {
        auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
        screens.Activate(name, 0);
        Frames(60);
        GUI::cGUIScreen* screen = screens.GetCurrentScreen();
        return screen && screen->GetName() == Qe::PureString(name) ? screen : nullptr;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            menu.process(1.0f / 60);
            menu.prerender();
        }
    }
    std::string pause;
};

// The keys reach the single-game result screen's buttons as on every
// other screen: the arrows move the focus from Restart along the row to the
// leaderboards and back. The hot-seat result names its title ("Game over",
// as the single-game result) and lays its buttons' captions out in the
// middle of their plates (the rig's string table is empty: the nodes'
// layout is what is read).
TEST_F(ShippedResultScreenKeysTest, TheArrowsMoveAlongTheResultsButtonsAndTheHotSeatResultHasItsTitle)
{
    // Signed in, online: the leaderboards' button shows.
    PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
    net.Update();
    net.SetUserOnlineID(Net::MakeOnlineID(Qe::PureString("G:1")));
    ASSERT_TRUE(Load());
    GUI::cGUIScreen* screen = Show("ResultScreen");
    ASSERT_NE(screen, nullptr);
    auto* handler = dynamic_cast<cSingleResultScreen*>(screen->GetHandler());
    ASSERT_NE(handler, nullptr);
    auto focused = [&](int id) {
        GUI::cGUIComponent* button = handler->m_ComponentGroup->GetComponent(id);
        return button && (button->GetState() & cBasicGUIComponent::StateFocused) != 0;
    };
    auto press = [&](int button) {
        GUI::sButtonEventData event;
        event.button = button;
        bool const taken = screen->OnButtonEvent(event);
        Frames(20);
        return taken;
    };
    ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
    // The first arrow shows the focus where it starts, on Restart.
    EXPECT_TRUE(press(5));
    int moves = 0;
    while (!focused(cSingleResultScreen::LeaderboardsId) && moves < 3) {
        EXPECT_TRUE(press(5)) << "right";
        ++moves;
    }
    EXPECT_TRUE(focused(cSingleResultScreen::LeaderboardsId)) << "Right reaches the leaderboards";
    for (int i = 0; i < 4 && !focused(cSingleResultScreen::RestartId); ++i)
        press(6);
    EXPECT_TRUE(focused(cSingleResultScreen::RestartId)) << "Left comes back to Restart";
    net.SetUserOnlineID(PlatformLib::OnlineID());
    PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kNone);
    net.Update();

    GUI::cGUIScreen* hotSeat = Show("HSResultScreen");
    ASSERT_NE(hotSeat, nullptr);
    auto* hs = dynamic_cast<cDelayedActivationScreen*>(hotSeat->GetHandler());
    ASSERT_NE(hs, nullptr);
    EXPECT_EQ(std::string(hs->GetTitleKey().data(), size_t(hs->GetTitleKey().length())), "SR_TITLE")
        << "the title bar stays empty";
    int captions = 0;
    for (cRenderableTextObject* text : GUI::gGUI.GetGraphicsLib().GetTextObjects()) {
        auto const* node = dynamic_cast<cGUIQETextNode const*>(text->IsInUse() ? text->GetOwner() : nullptr);
        if (!node || !node->GetParent()) continue;
        cGUIQEMovieNode const* root = node;
        while (root->GetParent()) root = root->GetParent();
        std::string const parent(node->GetParent()->GetName().data(), size_t(node->GetParent()->GetName().length()));
        if (root == hotSeat->GetMovie()->GetRoot() && node->GetName() == Qe::PureString("Caption") &&
            (parent == "Restart" || parent == "Home")) {
            ++captions;
            EXPECT_EQ(node->m_HAlign, GUI::eAlign_Center) << parent << ": at the plate's left edge";
        }
    }
    EXPECT_EQ(captions, 2);
}

// The info panes' box below the collection's panel on the phone's portrait
// surface (the view 20 units wide, the box at y -9.25).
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
bool Black(const unsigned char* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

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
    // Its menu ends in a "Back" of its own: the background's back plate
    // stays away from the lower left corner; the home plate shows.
    EXPECT_EQ(WorldCount(options, -8.8f, -7.2f, -4.8f, -4.4f, Red), 0)
        << "a second way back" << QeTest::saveFailedFrame("options", options, Width, Height);
    EXPECT_GT(WorldCount(options, 7.2f, 8.8f, -4.8f, -4.4f, Red), 20) << "the home plate";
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
    // The screens without a way back of their own show the background's
    // back and home plates in the lower corners.
    auto plates = [](const std::vector<unsigned char>& frame) {
        return std::min(WorldCount(frame, -8.8f, -7.2f, -4.8f, -4.4f, Red),
                        WorldCount(frame, 7.2f, 8.8f, -4.8f, -4.4f, Red));
    };
    EXPECT_GT(plates(book), 20) << "the back and home plates" << QeTest::saveFailedFrame("book", book, Width, Height);
    EXPECT_GT(WorldCount(book, 2.5f, 7.9f, 1.9f, 2.2f, Gold), 20) << "the picture's frame";
    EXPECT_TRUE(Near(WorldPixel<Width, Height>(book, 3.2f, -2.5f), 0x0a, 0x1a, 0x33, 12))
        << "the picture" << QeTest::saveFailedFrame("book", book, Width, Height);
    // The leaderboards and the trophies share the window; the leaderboards'
    // filter button is a red plate at its upper left.
    const std::vector<unsigned char> lb = show("LBScreen");
    EXPECT_TRUE(Navy(WorldPixel<Width, Height>(lb, -6.5f, -3.8f)))
        << "the leaderboards' window" << QeTest::saveFailedFrame("lb", lb, Width, Height);
    EXPECT_GT(WorldCount(lb, -6.4f, -4.4f, 1.7f, 2.2f, Red), 30) << "the filter button";
    EXPECT_GT(plates(lb), 20) << "the back and home plates";
    // The trophies of the shipped list: with no table in the catalogue the
    // carousel shows the wizard-score group alone, its icon in the middle.
    {
        const char* data = std::getenv("QE_TEST_DATA");
        ASSERT_NE(data, nullptr);
        std::ifstream list(std::string(data) + "/game_cfg/SocialTrophyList.cfg");
        rig.AddConfig("trophies.cfg", std::string(std::istreambuf_iterator<char>(list), {}));
    }
    struct Trophies {
        ~Trophies() { cPinballAchievementHandler::Destroy(); }
    } handler;
    cPinballAchievementHandler::Get()->Init("gui_cfg.qep|trophies.cfg");
    cPinballAchievementHandler::Get()->InitFullGame(true);
    ASSERT_EQ(cPinballAchievementHandler::Get()->GetSocialTrophyGrpCount(), 1);
    const std::vector<unsigned char> trophies = show("TrophyScreen");
    EXPECT_TRUE(Navy(WorldPixel<Width, Height>(trophies, -6.5f, -3.8f)))
        << "the trophies' window" << QeTest::saveFailedFrame("trophies", trophies, Width, Height);
    EXPECT_EQ(WorldCount(trophies, -6.4f, -4.4f, 1.7f, 2.2f, Red), 0) << "no filter button there";
    EXPECT_GT(plates(trophies), 20) << "the back and home plates";
    // The group's icon (its gold cup) in the carousel's middle, and the
    // padlocked cups of its three trophies; again after the menus left the
    // context and came back (a table played), when the pictures the first
    // upload let go of are read again.
    auto pictures = [&](const std::vector<unsigned char>& frame, const char* name) {
        EXPECT_GT(WorldCount(frame, -0.3f, 0.3f, 2.7f, 3.1f, Gold), 4)
            << name << ": the group's icon" << QeTest::saveFailedFrame(name, frame, Width, Height);
        for (float x : {-2.5f, 0.0f, 2.4f})
            EXPECT_EQ(WorldCount(frame, x - 0.4f, x + 0.4f, 0.5f, 1.2f, Black), 0)
                << name << ": the trophy at " << x << QeTest::saveFailedFrame(name, frame, Width, Height);
    };
    pictures(trophies, "trophies");
    show("OptionsScreen");
    menu.removeFrom();
    menu.upload();
    pictures(show("TrophyScreen"), "trophies-again");
}

// The pause menu's screens of the game's end and of the statistics, and
// the main menu's table and hot-seat screens, 16:9 at 16 pixels a unit.
// Frames run as the program runs them (the GUI, then what it draws), and
// the pixel of a world place.
class ShippedMenuScreensDrawTest : public ShippedGuiDrawTest<320, 180> {
protected:
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            menu.process(1.0f / 60);
            menu.prerender();
        }
    }
    static const unsigned char* at(const std::vector<unsigned char>& frame, float x, float y)
    {
        return WorldPixel<Width, Height>(frame, x, y);
    }
    static std::string saved(const char* name, const std::vector<unsigned char>& frame)
    {
        return QeTest::saveFailedFrame(name, frame, Width, Height);
    }
    cWOBScreenLayer& screens() { return *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get()); }
};

// The pause menu's screen layer, its screens to follow.
const char* const kPauseLayer = "Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1 RenderToPrimary = 1\n"
                                "  LandscapeMovie = pause_background.cfg PortraitMovie = pause_background_p.cfg\n"
                                "  Handler = { Class = cTabletScreenLayerHandler }\n";

bool PlateRed(const unsigned char* p) { return p[0] > 2 * p[1] && p[0] > 2 * p[2]; }

// One menu holds them all (the built packages take most of the test's
// time to mount): each screen is shown in turn and read back.
TEST_F(ShippedMenuScreensDrawTest, TheNewScreensShowTheirPanelsPlatesRowsAndButtons)
{
    rig.AddConfig("screens_menu.cfg",
                  std::string(kPauseLayer) +
                      "  HSResultScreen = { Handler = cHSResultScreen Movie = hs_screen.cfg MovieP = hs_screen.cfg\n"
                      "    UseBackButton = 0 UseHomeButton = 0 Color1 = 3178751 Color2 = 16728128 }\n"
                      "  StatisticsScreen = { Handler = cStatisticsScreen Movie = stats_screen.cfg\n"
                      "    MovieP = stats_screen.cfg UseBackButton = 0 UseHomeButton = 0 }\n"
                      "  SSPauseScreen = { Handler = cPauseScreen Movie = split_pause_screen.cfg\n"
                      "    MovieP = split_pause_screen_p.cfg GameType = -1 UseAutoNav = 0 }\n"
                      "  PauseScreen = { Handler = cPauseScreen Movie = pause_screen.cfg\n"
                      "    MovieP = pause_screen_p.cfg UseAutoNav = 0 UseLayout = 0 }\n"
                      "  HotSeatScreen = { Handler = cMenuScreen Movie = table_screen.cfg MovieP = table_screen.cfg\n"
                      "    TitleKey = GUI_HOTSEAT MenuSet = { Class = cGUIMenuSet FirstDummy = 1 DummyNum = 4 DummyNumP = 4\n"
                      "      DummyNameFormat = \"menu%n\" Menu = [ { Class = cGUIMenuList Options = [\n"
                      "        { Class = cGUIMenuButton Caption = GUI_HOTSEAT_2 Command = 3 Param = 2 Size = 1 }\n"
                      "        { Class = cGUIMenuButton Caption = GUI_BACK Command = 1 Size = 1 } ] } ] } } }\n");
    // Each of the pause screen's shortcuts shows its own icon on its own
    // copy of the model's material, as the program's "preinit.cfg" has it
    // (the rig's root read its own, without models, at its start).
    GUI::gGUI.GetGraphicsLib().CreateModelNode(Qe::PureString("pause_shortcut.qem"), 3, true, false);
    ASSERT_TRUE(LoadMenu(menu, "screens_menu.cfg", load, uploads));
    auto show = [&](const char* name) {
        screens().Deactivate(0);
        frames(60);
        screens().Activate(name, 0);
        frames(60);
        return DrawMenu(menu);
    };

    auto* result = static_cast<cHSResultScreen*>(screens().GetScreenByName(Qe::PureString("HSResultScreen"))->GetHandler());
    // As the table fills it: players in descending number; player 1 wins.
    result->ClearPlayers();
    result->AddPlayer(2, 300);
    result->AddPlayer(1, 500);
    const std::vector<unsigned char> ranked = show("HSResultScreen");
    // hs_panel.svg's stage where no plate stands (the panel's place is
    // 0.6 up); the plates of two players on dummies 3 and 5 (x -1.9 and 1.9,
    // 0.8 up): the red plate below the name band, the medal in its window
    // (gold first, silver second), the stripe in the player's colour
    // (player 1 0x3080FF, player 2 0xFF4040); the home button's plate.
    EXPECT_TRUE(Near(at(ranked, -6.0f, 0.6f), 0x0f, 0x25, 0x44, 16)) << "the panel's stage" << saved("hs-shown", ranked);
    EXPECT_TRUE(PlateRed(at(ranked, -2.0f, 0.8f - 1.4f))) << "the first place's plate" << saved("hs-shown", ranked);
    EXPECT_TRUE(Near(at(ranked, -2.0f, 0.8f + 1.3f), 0xf0, 0xc0, 0x20, 16)) << "gold" << saved("hs-shown", ranked);
    EXPECT_TRUE(Near(at(ranked, 2.0f, 0.8f + 1.3f), 0xc8, 0xcc, 0xd4, 16)) << "silver" << saved("hs-shown", ranked);
    EXPECT_TRUE(Near(at(ranked, -2.0f, 0.8f + 0.66f), 0x30, 0x80, 0xff, 16)) << "player 1's tint" << saved("hs-shown", ranked);
    EXPECT_TRUE(Near(at(ranked, 2.0f, 0.8f + 0.66f), 0xff, 0x40, 0x40, 16)) << "player 2's tint" << saved("hs-shown", ranked);
    EXPECT_TRUE(PlateRed(at(ranked, 2.0f, -3.4f))) << "the home button's plate" << saved("hs-shown", ranked);

    const std::vector<unsigned char> stats = show("StatisticsScreen");
    // stats_panel.svg's header band (the panel 0.6 up), the first two
    // rows' bands of the model (no table runs: no row is selected), the
    // window between them, the filter's and the reset's buttons below.
    EXPECT_TRUE(Near(at(stats, 3.0f, 3.0f), 0x1c, 0x40, 0x70, 16)) << "the header band" << saved("stats-shown", stats);
    EXPECT_TRUE(Near(at(stats, 0.0f, 1.95f), 0x17, 0x3b, 0x6b, 6)) << "row 1's band" << saved("stats-shown", stats);
    EXPECT_TRUE(Near(at(stats, 0.0f, 1.2f), 0x17, 0x3b, 0x6b, 6)) << "row 2's band" << saved("stats-shown", stats);
    EXPECT_FALSE(Near(at(stats, 0.0f, 1.575f), 0x17, 0x3b, 0x6b, 6)) << "the window between" << saved("stats-shown", stats);
    EXPECT_TRUE(PlateRed(at(stats, -1.6f, -3.5f))) << "the filter's button" << saved("stats-shown", stats);
    EXPECT_TRUE(PlateRed(at(stats, 1.6f, -3.5f))) << "the reset's button" << saved("stats-shown", stats);

    const std::vector<unsigned char> paused = show("SSPauseScreen");
    // The four "split" places (y 1.5 down to -1.5) hold red plates; the
    // six-button places above and below them (2.5, -2.5) show the panel.
    for (float y : {1.5f, 0.5f, -0.5f, -1.5f})
        EXPECT_TRUE(PlateRed(at(paused, 0.0f, y))) << "y " << y << saved("split-shown", paused);
    for (float y : {2.5f, -2.5f})
        EXPECT_FALSE(PlateRed(at(paused, 0.0f, y))) << "y " << y << saved("split-shown", paused);

    const std::vector<unsigned char> pause = show("PauseScreen");
    // Below the panel the row of shortcuts (y -4.3): each icon's red plate
    // round its white sign (the 0.8 square 0.2 above the place), each its
    // own picture (the trophy's cup and the scores' bar white in its
    // middle, where the help's question mark leaves the plate red); the gap
    // between the panel and the row.
    const float row[] = {-2.1f, -0.7f, 0.7f, 2.1f};
    for (float x : row) {
        int red = 0, white = 0;
        for (float y = -4.45f; y <= -3.75f; y += 1.0f / 16)
            for (float dx = -0.35f; dx <= 0.35f; dx += 1.0f / 16) {
                const unsigned char* p = at(pause, x + dx, y);
                red += PlateRed(p);
                white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        EXPECT_GT(red, 20) << "the plate of the shortcut at " << x << saved("pause-shown", pause);
        EXPECT_GT(white, 5) << "the sign of the shortcut at " << x << saved("pause-shown", pause);
    }
    EXPECT_FALSE(PlateRed(at(pause, row[1], -4.1f))) << "the cup" << saved("pause-shown", pause);
    EXPECT_FALSE(PlateRed(at(pause, row[2], -4.1f))) << "the bar" << saved("pause-shown", pause);
    EXPECT_FALSE(PlateRed(at(pause, 0.0f, -3.45f))) << "between the panel and the row" << saved("pause-shown", pause);

    const std::vector<unsigned char> players = show("HotSeatScreen");
    // table_screen.qem's places 1 and 2 hold the two buttons (y 2 and 1),
    // place 3 shows the background; the title bar's band above.
    EXPECT_TRUE(PlateRed(at(players, 0.0f, 2.0f))) << saved("hotseat-shown", players);
    EXPECT_TRUE(PlateRed(at(players, 0.0f, 1.0f))) << saved("hotseat-shown", players);
    EXPECT_FALSE(PlateRed(at(players, 0.0f, 0.0f))) << saved("hotseat-shown", players);
    EXPECT_TRUE(Near(at(players, -7.0f, 4.8f), 0x0a, 0x1a, 0x33, 12)) << "the title bar" << saved("hotseat-shown", players);
}


}} // namespace
