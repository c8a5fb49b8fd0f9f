// The menus on the tablet's upright surface (768 x 1024, a quarter wider
// than the phone's at the same height): the settings and trophy screens'
// windows, their buttons and texts drawn large enough to span the tablet's
// view rather than the phone's box in its middle, and the title bar
// across the whole width. Read back from the shown movies' spaces through
// the menus' camera, without drawing.
#include "GUI/GUIQEMovie.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "qe/Camera.h"
#include "qe/Model.h"
#include "qe/Scene.h"

#include "MenuRun.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using MenuRunning::MenuRun;
using MenuRunning::pressBottomButton;

constexpr float kWidth = 768, kHeight = 1024;
// The phone's view is 0.8 of the tablet's width at the same height.
constexpr float kPhoneBox = 0.8f * kWidth;

// A space's box of `width` x `height` (in its own units) on the surface,
// in pixels.
struct Box {
    float left = 0, right = 0, top = 0, bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

Box boxOf(Qe::Fp::Camera const& camera, Qe::Fp::Space const& space, float width, float height)
{
    Qe::Matrix_float const& m = space.getWorldMatrix();
    auto pixel = [&](float x, float y) {
        Qe::Point3_float const world(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[14]);
        Qe::Point3_float const ndc = camera.project(world);
        return Qe::Point3_float((ndc.x + 1) * 0.5f * kWidth, (1 - ndc.y) * 0.5f * kHeight, 0);
    };
    Qe::Point3_float const a = pixel(-width / 2, height / 2), b = pixel(width / 2, -height / 2);
    return {a.x, b.x, a.y, b.y};
}

// The shown screen's movie, its model's space `name` (in the root model or
// in the root's child model `child`).
struct Shown {
    cGUIQEMovie* movie = nullptr;
    Qe::Fp::Camera* camera = nullptr;
    Qe::Fp::Space* space(char const* name, char const* child = nullptr) const
    {
        auto* root = movie ? dynamic_cast<cGUIQEModelNode*>(movie->GetRoot()) : nullptr;
        if (root && child)
            for (int i = 0; i < root->GetChildren().count; ++i)
                if (root->GetChildren()[i]->GetName() == Qe::PureString(child))
                    root = dynamic_cast<cGUIQEModelNode*>(root->GetChildren()[i]);
        Qe::Fp::Model* model = root ? root->GetModel() : nullptr;
        return model ? model->findSpaceByName(Qe::PureString(name)) : nullptr;
    }
};

Shown shownMovie()
{
    auto* flow = dynamic_cast<cGUIMainMenuGameFlowObject*>(gameFlow.getCurrent());
    cWOBScreenLayer* layer = flow && flow->GetMenu() ? flow->GetMenu()->GetMainScreenLayer() : nullptr;
    auto* screen = layer ? dynamic_cast<cOrientedScreen*>(layer->GetCurrentScreen()) : nullptr;
    if (!screen) return {};
    cGUIQEMovie* movie = screen->GetMovie().get();
    Qe::Fp::Scene* scene = movie ? movie->GetScene() : nullptr;
    return {movie, scene ? scene->explicitCamera : nullptr};
}

// The program's start on the tablet as its main does it, signed in with
// the network up (the trophies are the game service's).
void startOnTablet()
{
    ProgramEngine::surfaceWidth = int(kWidth);
    ProgramEngine::surfaceHeight = int(kHeight);
    applePlatform = 0;
    GameCenter::SignInDevicePlayer();
    PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
}

// From the collection through its bottom row's `button` to the screen
// `name`, shown with its camera.
void open(MenuRun& run, int button, char const* name, Shown& shown)
{
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900));
    pressBottomButton(run, button);
    ASSERT_TRUE(run.stepUntilScreen(name, 300)) << name;
    shown = shownMovie();
    ASSERT_NE(shown.camera, nullptr);
}

// The options: the window wider than the phone's whole view, inside the
// tablet's; its first button and the title bar.
void optionsOnTablet(std::string const& folder)
{
    MenuRun run(folder, startOnTablet);
    Shown options;
    ASSERT_NO_FATAL_FAILURE(open(run, 1, "OptionsScreen", options));
    Qe::Fp::Space* panel = options.space("panel");
    Qe::Fp::Space* button = options.space("menu01");
    ASSERT_TRUE(panel && button);
    Box const window = boxOf(*options.camera, *panel, 19.6f, 19.4f);  // options_screen_p's panel
    EXPECT_GT(window.width(), kPhoneBox) << "the window spans more than the phone's box";
    EXPECT_GE(window.left, 0.0f);
    EXPECT_LE(window.right, kWidth);
    EXPECT_GT(window.top, 0.0f);
    EXPECT_LT(window.bottom, kHeight);
    Box const plate = boxOf(*options.camera, *button, 2.4f, 0.8f);  // menu_button's plate
    EXPECT_GT(plate.width(), 120.0f) << "the phone's layout drew it 90 pixels wide";
    EXPECT_GT(plate.left, window.left);
    EXPECT_LT(plate.right, window.right);
    ASSERT_TRUE(options.movie->m_ParentMovie);
    auto* background = dynamic_cast<cGUIQEModelNode*>(options.movie->m_ParentMovie->GetRoot());
    Qe::Fp::Model* backgroundModel = background ? background->GetModel() : nullptr;
    ASSERT_NE(backgroundModel, nullptr);
    Qe::Fp::Space* bar = backgroundModel->findSpaceByName(Qe::PureString("titleBar"));
    Qe::Fp::Space* title = backgroundModel->findSpaceByName(Qe::PureString("titleRect"));
    ASSERT_TRUE(bar && title);
    Box const titleBar = boxOf(*options.camera, *bar, 30, 1.6f);
    EXPECT_LE(titleBar.left, 0.0f) << "the title bar across the tablet's whole width";
    EXPECT_GE(titleBar.right, kWidth);
    Box const titleText = boxOf(*options.camera, *title, 8, 1);
    EXPECT_GT(titleText.top, titleBar.top);
    EXPECT_LT(titleText.bottom, titleBar.bottom) << "the title's text in its bar";
    EXPECT_LT(titleBar.bottom, window.top) << "the window under the title bar";
}

// The trophies: the window wide, the note's text rectangle half as tall
// again as the phone's layout drew it (29 pixels), in the window.
void trophiesOnTablet(std::string const& folder)
{
    MenuRun run(folder, startOnTablet);
    Shown trophies;
    ASSERT_NO_FATAL_FAILURE(open(run, 2, "TrophyScreen", trophies));
    Qe::Fp::Space* frame = trophies.space("panel");
    Qe::Fp::Space* note = trophies.space("noTrophy", "TrophyPanel");
    ASSERT_TRUE(frame && note);
    Box const trophyWindow = boxOf(*trophies.camera, *frame, 19.6f, 13.9f);  // lb_screen_p's panel
    EXPECT_GT(trophyWindow.width(), kPhoneBox);
    EXPECT_LE(trophyWindow.right, kWidth);
    Box const noteText = boxOf(*trophies.camera, *note, 12, 1);  // trophy_panel's noTrophy
    EXPECT_GT(noteText.height(), 40.0f);
    EXPECT_GT(noteText.left, trophyWindow.left);
    EXPECT_LT(noteText.right, trophyWindow.right);
}

TEST(TabletMenus, SettingsAndTrophyWindowsSpanTheTabletsViewUnderItsTitleBar)
{
    bool const parent = GTEST_FLAG_GET(internal_run_death_test).empty();
    std::string const folder = ::testing::TempDir() + "/tablet_menus.home";
    std::error_code ignored;
    if (parent) {
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder + "/docs");
    }
    QeTest::inFreshProcess([&] { optionsOnTablet(folder); });
    QeTest::inFreshProcess([&] { trophiesOnTablet(folder); });
    if (parent)
        std::filesystem::remove_all(folder, ignored);
}

} }  // namespace QE_TEST_FILE_SCOPE
