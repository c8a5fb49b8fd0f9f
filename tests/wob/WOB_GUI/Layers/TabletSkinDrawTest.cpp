// A tablet skin on a menu drawn headless on llvmpipe: after a skin change
// the menu background shows the skin folder's texture, and the default
// look brings the background's own texture back.
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/GUISkinHandler.h"
#include "WOB_GUI/Layers/TabletTQSkinLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/BitmapRepository.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

constexpr int kSkinTable = 44;
constexpr unsigned char kSkinGrey = 0x20;

class TabletSkinDrawTest : protected MenuRig::MenuDrawFixture, public testing::Test {
protected:
    void SetUp() override
    {
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        gGUISkinHandler.Reset();
        savedTables = tableInfo;
        rig.Mount(MenuRig::GuiPackages::Standard());
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        TableInfo entry;
        entry.contextId = kSkinTable;
        entry.dataPath = Qe::String("skin_draw.qep|");
        tableInfo.add(entry);
        GUI::gGUI.Process(0);
    }
    void TearDown() override
    {
        if (!headless.context) return;
        gGUISkinHandler.Reset();
        tableInfo = savedTables;
        menu.removeFrom();
        menu.destroy();
        GiveBackContext();
    }
    static int Grey(const std::vector<unsigned char>& pixels, int x, int y)
    {
        return pixels[static_cast<size_t>(4 * (y * Width + x))];
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    Qe::DynamicArray<TableInfo> savedTables;
};

TEST_F(TabletSkinDrawTest, TheMenuBackgroundShowsTheSkinTextureAndGoesBack)
{
    rig.AddConfig("main.cfg", MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n  RenderToPrimary = 1\n",
                                                        {"A"}));
    rig.AddConfig("skin_handlers.cfg", "Tablet = { Class = cTabletTQTextureChanger\n"
                                       "  Materials = [ { Material = planeMat Texture = bg.qet } ] }\n");
    // After the configuration: adding to it mounts the packages afresh.
    rig.Files().add("skin_draw.qep", MenuRig::PackageBytes({{"meta/skin/bg.qet", MenuRig::GreyQet(kSkinGrey)}}));
    ASSERT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    screens.Activate("A", 0);
    GUI::gGUI.Process(1.0f / 60);
    const int x = Width / 2, y = Height / 2;
    ASSERT_NEAR(Grey(DrawMenu(menu), x, y), MenuRig::LandscapeGrey, 3);

    gGUISkinHandler.Initialize("gui_cfg.qep|skin_handlers.cfg");
    // The background's model, as the menus hand over every model they load.
    cGUIQEMovie* background = screens.GetInterface<cWOBScreenLayerInterface>()->GetBackgroundMovie();
    ASSERT_NE(background, nullptr);
    auto* root = static_cast<cGUIQEModelNode*>(background->GetRoot());
    ASSERT_NE(root->GetModel(), nullptr);
    gGUISkinHandler.UpdateMaterials(root->GetModel(), true);
    auto* changer = gGUISkinHandler.GetHandler(&cTabletTQTextureChanger::s_ClassRTI).Get<cTabletTQTextureChanger>();
    ASSERT_NE(changer, nullptr);
    ASSERT_GT(changer->m_MaterialNodes.count, 0) << "the background's material is matched";
    gGUISkinHandler.SetGuiSkin(kSkinTable);
    gGUISkinHandler.Process(1.0f / 60);
    ASSERT_TRUE(changer->GetLoadedSet());
    changer->GetLoadedSet()->Apply();
    GUI::gGUI.Process(1.0f / 60);
    EXPECT_NEAR(Grey(DrawMenu(menu), x, y), kSkinGrey, 3) << "the skin's texture";

    changer->SetDefaultTextures();
    GUI::gGUI.Process(1.0f / 60);
    EXPECT_NEAR(Grey(DrawMenu(menu), x, y), MenuRig::LandscapeGrey, 3) << "the background's own again";
    screens.Deactivate(0);
    GUI::gGUI.Process(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
