// The menus' look as this build made it: the button clip file holds every
// clip the button classes ask for by name ("in", "out", "default",
// "select", "hit"), and each one moves the button model's pose ("select"
// lifts it towards the viewer, "hit" presses it in, "default" and the start
// of the first clip are the rest pose the message box shows a button in);
// the button layer's row draws nothing of its own; the upright pause
// screen's buttons are twice the landscape ones, inside their panel; the
// upright table guide's window, rule sheet and title, and the two-table
// pause screen's places, where a phone's player finds them.
#include "GUI/GUIQEAnim.h"
#include "qe/Animation.h"
#include "qe/FileSystem.h"
#include "qe/Model.h"
#include "qe/Qep.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

// The built packages (QE_CONTENT_DIR) on the engine's file system.
class MenuLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* dir = std::getenv("QE_CONTENT_DIR");
        if (!dir) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
        built = dir;
        Qe::TypeInfo::update();
        Qe::qepManager.setSize(16);
        fs.setNMaxOpenedFiles(4);
    }
    void TearDown() override { fs.destroy(); }
    // A member of gui.qep read by the engine's loader.
    template <class Loadable>
    bool load(char const* member, Loadable& out)
    {
        std::string const path = built + "/gui.qep|" + member;
        Qe::InputStream* stream = fs.eopen(Qe::PureString(path.c_str()));
        if (!stream) return false;
        bool const loaded = out.loadableLoad(Qe::PureString(path.c_str()), *stream, nullptr);
        fs.close(*stream);
        return loaded;
    }

    // The world place of a model's space (its translation) and its scale.
    struct Place {
        float x = 0, y = 0, scale = 0;
    };
    static Place placeOf(Qe::Fp::Model& model, char const* name)
    {
        auto* space = model.findSpaceByName(Qe::PureString(name));
        EXPECT_NE(space, nullptr) << name;
        if (!space) return {};
        Qe::Matrix_float const& world = space->getWorldMatrix();
        return {world[12], world[13], world[0]};
    }

    std::string built;
    Qe::FileSystem_General fs;
};

// The phone's upright view shows 21.3 units across (480 pixels) and 35.5
// from top to bottom; the pause background's title bar is 1.6 high.
constexpr float kHalfWidth = 10.6f, kTitleBarHalf = 0.8f;

// On the phone the guide was the landscape layout in the middle of the
// display, its rule sheet's text about 6 pixels high. Upright, the window
// the table plays in is under the title, the background's four pieces
// leave exactly that window free (the table shows through nothing else),
// the cover of the screens without a table closes it, and the rule sheet,
// the menus' page panel 1.9 times the size, lies below the window and
// above the back and home places, inside the view.
TEST_F(MenuLook, TheUprightTableGuideHasItsWindowUnderTheTitleAndTheSheetBelow)
{
    Qe::Fp::Model guide, background, cover, sheet;
    ASSERT_TRUE(load("table_guide_p.qem", guide));
    ASSERT_TRUE(load("pause_background_p.qem", background));
    ASSERT_TRUE(load("pause_cover.qem", cover));
    ASSERT_TRUE(load("help_book_panel.qem", sheet));
    float const windowWidth = 10.4f, windowHeight = 11;  // table_guide_p.cfg's "window"
    Place const window = placeOf(guide, "window");
    Place const title = placeOf(background, "titleRect");
    EXPECT_FLOAT_EQ(title.x, 0.0f) << "the title's text over the middle";
    EXPECT_FLOAT_EQ(window.x, 0.0f);
    float const windowTop = window.y + windowHeight / 2, windowBottom = window.y - windowHeight / 2;
    EXPECT_LT(windowTop, title.y - kTitleBarHalf) << "the window under the title bar";
    EXPECT_LE(windowWidth / 2, kHalfWidth);

    // The four pieces: 20 x 50 left and right, 10.4 x 20 above, 10.4 x 30 below.
    EXPECT_FLOAT_EQ(placeOf(background, "panelLeft").x + 10, -windowWidth / 2);
    EXPECT_FLOAT_EQ(placeOf(background, "panelRight").x - 10, windowWidth / 2);
    EXPECT_FLOAT_EQ(placeOf(background, "panelTop").y - 10, windowTop);
    EXPECT_FLOAT_EQ(placeOf(background, "panelBottom").y + 15, windowBottom);
    Place const closing = placeOf(cover, "panelUpright");  // 11 x 11.6
    EXPECT_FLOAT_EQ(closing.x, window.x);
    EXPECT_FLOAT_EQ(closing.y, window.y);

    Place const book = placeOf(guide, "bookPlace");
    EXPECT_FLOAT_EQ(book.scale, 1.9f);
    float const sheetHalfWidth = 9 * book.scale / 2, sheetHalfHeight = 7.6f * book.scale / 2;  // its panel
    EXPECT_LT(book.y + sheetHalfHeight, windowBottom) << "below the window";
    EXPECT_GT(book.y - sheetHalfHeight, placeOf(background, "back").y + 0.4f) << "above the back button";
    EXPECT_LE(sheetHalfWidth, kHalfWidth);
    // The sheet's arrows stay on the display.
    EXPECT_LT(placeOf(sheet, "arrowRight").x * book.scale, kHalfWidth);
}

// Two tables side by side pause to the two-table pause screen: its four
// buttons (resume, restart, statistics, home) stand one below the other
// inside the upright panel and under the title bar, without touching.
TEST_F(MenuLook, TheTwoTablePauseScreensButtonsStandUnderTheTitleInsideThePanel)
{
    Qe::Fp::Model screen, background;
    ASSERT_TRUE(load("pause_screen_p.qem", screen));
    ASSERT_TRUE(load("pause_background_p.qem", background));
    Place const title = placeOf(background, "titleRect");
    EXPECT_FLOAT_EQ(title.x, 0.0f);
    float const plateHeight = 0.8f, panelHeight = 15.3f;  // menu_button.cfg's plate, the tall panel
    float const panelMiddle = placeOf(screen, "panel").y;
    float previousBottom = panelMiddle + panelHeight / 2;
    EXPECT_LT(previousBottom, title.y - kTitleBarHalf);
    for (char const* place : {"splitResume", "splitRestart", "splitStatistics", "splitHome"}) {
        SCOPED_TRACE(place);
        Place const at = placeOf(screen, place);
        EXPECT_FLOAT_EQ(at.x, 0.0f);
        EXPECT_LT(at.y + plateHeight * at.scale / 2, previousBottom);
        previousBottom = at.y - plateHeight * at.scale / 2;
    }
    EXPECT_GT(previousBottom, panelMiddle - panelHeight / 2);
}

TEST_F(MenuLook, TheButtonClipsMoveTheButtonsPose)
{
    Qe::Fp::Animation clips;
    ASSERT_TRUE(load("button.qea", clips));
    Qe::Fp::Model button;
    ASSERT_TRUE(load("menu_button.qem", button));
    auto* pose = dynamic_cast<Qe::Fp::Transformable*>(button.findSpaceByName(Qe::PureString("buttonPose")));
    ASSERT_NE(pose, nullptr);
    cGameGUIQEAnim player;
    player.Init(button, &clips);
    // The pose's distance towards the viewer where a clip starts or ends.
    auto z = [&](char const* name, bool atEnd) {
        int const clip = clips.findClipIndexByName(Qe::PureString(name));
        EXPECT_GE(clip, 0) << name;
        player.ActivateClip(clip);
        player.SetTo(atEnd ? player.ClipEnd(clip) : player.ClipStart(clip));
        return pose->localMatrix()[14];
    };
    EXPECT_NEAR(z("in", false), 0.0f, 1e-4f) << "the first clip starts at rest";
    EXPECT_NEAR(z("in", true), 0.0f, 1e-4f);
    EXPECT_LT(z("out", true), -1.0f) << "away behind its panel";
    EXPECT_NEAR(z("default", true), 0.0f, 1e-4f);
    EXPECT_NEAR(z("select", false), 0.0f, 1e-4f);
    EXPECT_NEAR(z("select", true), 0.24f, 1e-4f) << "lifted while selected";
    EXPECT_NEAR(z("hit", false), 0.24f, 1e-4f) << "a hit starts from the lift";
    EXPECT_LT(z("hit", true), 0.0f) << "pressed in";
    EXPECT_NEAR(z("default", false), 0.24f, 1e-4f) << "default comes down from the lift";
    // Short enough that a press right after a focus change is taken.
    for (char const* name : {"default", "select", "hit"}) {
        int const clip = clips.findClipIndexByName(Qe::PureString(name));
        EXPECT_LE(player.ClipEnd(clip) - player.ClipStart(clip), 0.2f) << name;
    }
    player.Release();
}

// The button layer is one of the layers every menu shares and stays shown
// from the collection on: a row model that drew a panel (it once was the
// menus' whole background) showed through the pause menu's window for the
// table guide after the player came from the main menu.
TEST_F(MenuLook, TheButtonLayersRowDrawsNothingOfItsOwn)
{
    Qe::Fp::Model row;
    ASSERT_TRUE(load("button_layer.qem", row));
    EXPECT_EQ(row.renderableSurfaces.count, 0);
    EXPECT_NE(row.findSpaceByName(Qe::PureString("area")), nullptr) << "the row's rectangle";
}

// On the phone's upright display the view is narrow and tall: the pause
// screen's landscape box of buttons sized for the menus' bottom row was a
// small island in its middle, its captions too small to read. The upright
// form scales the places, and with them the shared button model, by 2.6;
// the six plates stay inside the panel, one below the other without
// touching.
TEST_F(MenuLook, TheUprightPauseScreensButtonsAreLargerInsideTheirPanel)
{
    Qe::Fp::Model screen;
    ASSERT_TRUE(load("pause_screen_p.qem", screen));
    float const plateWidth = 2.4f, plateHeight = 0.8f;  // menu_button.cfg's plate
    float const panelWidth = 9.7f, panelHeight = 15.3f;
    Qe::Fp::Space* panel = screen.findSpaceByName(Qe::PureString("panel"));
    ASSERT_NE(panel, nullptr);
    float const panelMiddle = panel->getWorldMatrix()[13];
    float previousBottom = panelMiddle + panelHeight / 2;
    for (char const* place : {"resume", "restart", "rules", "statistics", "opmenu", "home"}) {
        SCOPED_TRACE(place);
        Qe::Fp::Space* space = screen.findSpaceByName(Qe::PureString(place));
        ASSERT_NE(space, nullptr);
        Qe::Matrix_float const& world = space->getWorldMatrix();
        EXPECT_FLOAT_EQ(world[0], 2.6f);
        EXPECT_FLOAT_EQ(world[5], 2.6f);
        float const top = world[13] + plateHeight * world[5] / 2;
        float const bottom = world[13] - plateHeight * world[5] / 2;
        EXPECT_LT(top, previousBottom) << "below the one above, inside the panel";
        EXPECT_LE(plateWidth * world[0], panelWidth * 0.8f);
        previousBottom = bottom;
    }
    EXPECT_GT(previousBottom, panelMiddle - panelHeight / 2);
}

} }  // namespace QE_TEST_FILE_SCOPE
