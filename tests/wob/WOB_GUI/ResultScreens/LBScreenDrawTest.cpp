// The leaderboard screen in a menu, drawn headless on llvmpipe as the
// program draws it: the rows with an entry show their background, the empty
// scroll row above the first shows none, and the rows go when the list is
// put away.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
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

}} // namespace
