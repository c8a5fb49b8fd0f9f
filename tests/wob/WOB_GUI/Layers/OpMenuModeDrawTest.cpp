// The operator-menu keys over a running table drawn headless on llvmpipe:
// the table's operator menu switches the layer on, the confirm icon shows
// where its space is once a touch has come (before, the table shows there),
// and a finger put there on the view becomes player 1's confirm bit in the
// controller's next frame.
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"
#include "wob/WOB_GUI/rig/MenuRig.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "WOB_GUI/Layers/OpMenuModeLayer.h"
#include "WOB_GUI/MenusInstall.h"
#include "shell/Controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

constexpr unsigned char kOkGrey = 0x30;
constexpr unsigned char kCancelGrey = 0xA0;

class OpMenuModeDrawTest : protected MenuRig::MenuDrawFixture, public testing::Test {
protected:
    void SetUp() override
    {
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        MenuRig::GuiPackages packages = MenuRig::GuiPackages::Standard();
        packages.graphics["gui_icon_ok.qet"] = MenuRig::GreyQet(kOkGrey);
        packages.graphics["gui_icon_cancel.qet"] = MenuRig::GreyQet(kCancelGrey);
        packages.config["opmenu.cfg"] = "OpMenuLayer = { Class = cOpMenuModeLayer Priority = 40 }\n";
        rig.Mount(packages);
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        GUI::gGUI.Process(0);
        controller.m_Nodes[0].reset();
        controller.m_TouchDisabled = 0;
        table = std::make_unique<MenuRig::RunningTable>();
        table->UploadTo(*headless.context);
        // The layer in a menu object of its own, through the stages the game
        // flow runs, which put its icons on the display's context.
        ASSERT_TRUE(LoadMenu(menu, "opmenu.cfg", load, uploads));
        ASSERT_EQ(menu.GetLayers().count, 1);
        layer = static_cast<cOpMenuModeLayer*>(menu.GetLayers()[0].get());
        installMenus();
    }
    void TearDown() override
    {
        if (!headless.context) return;
        removeMenus();
        menu.removeFrom();
        menu.destroy();
        table.reset();
        controller.m_Nodes[0].reset();
        GiveBackContext();
    }
    // The grey of the pixel at the view point (x, y), rows top down.
    int GreyAt(float x, float y)
    {
        BeginFrame();
        table->Flow().render();
        const std::vector<unsigned char> p =
            QeTest::readPixels(static_cast<int>(x), Height - 1 - static_cast<int>(y), 1, 1);
        return p[0];
    }

    MenuRig::Rig rig;
    std::unique_ptr<MenuRig::RunningTable> table;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    cOpMenuModeLayer* layer = nullptr;
};

TEST_F(OpMenuModeDrawTest, ATapOnTheShownConfirmIconIsTheConfirmBitOfTheNextFrame)
{
    GUITest::FrameDriver driver(GUI::gGUI, headless.context->view);
    table->Table().setOperatorMenuMode(PlayTable::OperatorMenuMode(1), false);
    ASSERT_TRUE(layer->IsActive()) << "the operator menu's first mode switches the keys on";
    driver.Frame(1.0f / 60);  // the layer joins the root's active list

    float x = 0, y = 0;
    MenuRig::RunningTable::ScreenPoint(MenuRig::RunningTable::KeyX[2], 0, Width, Height, x, y);
    // The keys lie over the flippers: a player on keys or a pad sees the
    // table there until a touch says touch is the input.
    EXPECT_GT(std::abs(GreyAt(x, y) - kOkGrey), 3) << "no key drawn before a touch";
    EXPECT_FALSE(layer->KeysShown());

    driver.Touch(1, Qe::TouchPhase::began, x, y);
    driver.Frame(1.0f / 60);
    EXPECT_TRUE(layer->KeysShown());
    driver.Touch(1, Qe::TouchPhase::ended, x, y);
    driver.Frame(1.0f / 60);
    EXPECT_EQ(controller.m_Nodes[0].pressedButtons, 0u) << "nothing before the controller's step";
    controller.process();  // the next frame's first step
    EXPECT_EQ(controller.m_Nodes[0].pressedButtons, 0x1u);
    controller.process();
    EXPECT_EQ(controller.m_Nodes[0].pressedButtons, 0u) << "one press, one frame";
    EXPECT_NEAR(GreyAt(x, y), kOkGrey, 3) << "touched once, the confirm icon is drawn where the finger goes";

    table->Table().setOperatorMenuMode(PlayTable::OperatorMenuMode(0), false);
    EXPECT_FALSE(layer->IsActive());
    driver.Frame(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
