// Skins on a menu drawn headless on llvmpipe: after a skin change the menu
// background shows the skin folder's texture, and the default look brings
// the background's own texture back; on a skinnable background the skin's
// texture and colours fade in and its lamp takes the second colour.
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
#include "Catalogue/TableInfoHolder.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// Loads menus through a cWOBMenuObject, draws them and reads pixels back to check that a table's
// skin reaches the screen. The order is fixed: the table entry and its package come first, the
// menu is loaded, the skin handler is initialised and handed the background's model, then
// SetGuiSkin asks for the skin and Process loads it. One test applies the loaded texture set by
// hand, the other steps the handler through timed fades. The table list and the skin handler are
// global, so the fixture saves or resets them around each test.
constexpr int kSkinTable = 44;
constexpr unsigned char kSkinGrey = 0x20;

class TabletSkinDrawTest : protected MenuRig::MenuDrawFixture, public testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns before the table list is saved, so TearDown needs its own test for the
        // context.
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        gGUISkinHandler.Reset();
        savedTables = tableInfo;
        rig.Mount(MenuRig::GuiPackages::Standard());
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        TableInfo entry;
        entry.contextId = kSkinTable;
        // The part before the bar names the package that each test adds to the rig; the skin
        // textures lie under meta/skin/ inside it.
        entry.dataPath = Qe::String("skin_draw.qep|");
        tableInfo.add(entry);
        GUI::gGUI.Process(0);
    }
    void TearDown() override
    {
        // TearDown runs even after a skip. Without this return the still empty savedTables would
        // overwrite the global table list.
        if (!headless.context) return;
        gGUISkinHandler.Reset();
        gTableInfoHolder.Reset();
        tableInfo = savedTables;
        menu.removeFrom();
        menu.destroy();
        // Given back last, since destroying the menu may still release graphics objects that need
        // the context.
        GiveBackContext();
    }
    static int Grey(const std::vector<unsigned char>& pixels, int x, int y)
    {
        // Four bytes a pixel, rows of Width pixels. The first byte is enough for a grey, whose
        // channels are equal.
        return pixels[static_cast<size_t>(4 * (y * Width + x))];
    }
    static void ExpectColour(const std::vector<unsigned char>& pixels, int x, int y, float r, float g, float b)
    {
        // Index of the red byte; green and blue follow it. The tolerance of 3 in 255 leaves room
        // for rounding in blending and in the 8-bit frame.
        const size_t at = static_cast<size_t>(4 * (y * Width + x));
        EXPECT_NEAR(pixels[at], r, 3) << "red at " << x;
        EXPECT_NEAR(pixels[at + 1], g, 3) << "green at " << x;
        EXPECT_NEAR(pixels[at + 2], b, 3) << "blue at " << x;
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
    // Shows that the background really draws its own grey before any skin, so the later change can
    // be put down to the skin.
    ASSERT_NEAR(Grey(DrawMenu(menu), x, y), MenuRig::LandscapeGrey, 3);

    gGUISkinHandler.Initialize("gui_cfg.qep|skin_handlers.cfg");
    // The background's model, as the menus hand over every model they load.
    cGUIQEMovie* background = screens.GetInterface<cWOBScreenLayerInterface>()->GetBackgroundMovie();
    ASSERT_NE(background, nullptr);
    // The cast is unchecked: it relies on the background movie's root being a model node.
    auto* root = static_cast<cGUIQEModelNode*>(background->GetRoot());
    ASSERT_NE(root->GetModel(), nullptr);
    gGUISkinHandler.UpdateMaterials(root->GetModel(), true);
    auto* changer = gGUISkinHandler.GetHandler(&cTabletTQTextureChanger::s_ClassRTI).Get<cTabletTQTextureChanger>();
    ASSERT_NE(changer, nullptr);
    ASSERT_GT(changer->m_MaterialNodes.count, 0) << "the background's material is matched";
    // SetGuiSkin only records the request. The set exists after the handler's Process, which is
    // why GetLoadedSet is asked for after it.
    gGUISkinHandler.SetGuiSkin(kSkinTable);
    gGUISkinHandler.Process(1.0f / 60);
    ASSERT_TRUE(changer->GetLoadedSet());
    // No skin layer is part of this menu, so the test itself swaps the loaded set in.
    changer->GetLoadedSet()->Apply();
    GUI::gGUI.Process(1.0f / 60);
    EXPECT_NEAR(Grey(DrawMenu(menu), x, y), kSkinGrey, 3) << "the skin's texture";

    changer->SetDefaultTextures();
    GUI::gGUI.Process(1.0f / 60);
    EXPECT_NEAR(Grey(DrawMenu(menu), x, y), MenuRig::LandscapeGrey, 3) << "the background's own again";
    screens.Deactivate(0);
    GUI::gGUI.Process(1.0f / 60);
}

TEST_F(TabletSkinDrawTest, TheSkinsTextureAndColoursFadeInOnASkinnableBackground)
{
    // 64 and 224, far enough apart that a partly faded grey cannot be taken for either end.
    constexpr unsigned char ownGrey = 0x40, skinGrey = 0xE0;
    MenuRig::GuiPackages packages = MenuRig::GuiPackages::Standard();
    packages.graphics["skin_bg.qem"] = MenuRig::SkinBackgroundModel(16.0f / 9.0f);
    packages.graphics["skin_own.qet"] = MenuRig::GreyQet(ownGrey);
    packages.config["skin_bg.cfg"] = MenuRig::BackgroundMovie("skin_bg.qem", "skin_own.qet");
    packages.config["main.cfg"] =
        MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = skin_bg.cfg\n  RenderToPrimary = 1\n", {"A"});
    // The rig's material keeps its weights before its textures.
    packages.config["skin_handlers.cfg"] =
        "Textures = { Class = cGUISkinTextureChanger FirstTexture = 5 SecondTexture = 6 ThirdTexture = 7 FirstTextureW = 2 }\n"
        "Colours = { Class = cGUISkinColorChanger DefaultColor1 = 16777215 DefaultColor2 = 16777215 }\n";
    // Mounts again over the standard packages of SetUp, this time with the skinnable background
    // and both changers. The table package is added after it, as in the test above.
    rig.Mount(packages);
    // Has the same file name as the background's own texture but another grey, so the drawn grey
    // tells which of the two is in use.
    rig.Files().add("skin_draw.qep", MenuRig::PackageBytes({{"meta/skin/skin_own.qet", MenuRig::GreyQet(skinGrey)}}));
    // A copy of the entry SetUp added last. The colours are set on the copy and reach the handler
    // through the table info holder; the one in tableInfo stays as it was.
    TableInfo entry = tableInfo[tableInfo.count - 1];
    const float colour1[3] = {1.0f, 0.5f, 0.25f}, colour2[3] = {0.25f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        entry.skinColor1[i] = colour1[i];
        entry.skinColor2[i] = colour2[i];
    }
    gTableInfoHolder.Reset();
    gTableInfoHolder.AddDataSource(entry);

    ASSERT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
    auto& screens = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    screens.Activate("A", 0);
    GUI::gGUI.Process(1.0f / 60);
    gGUISkinHandler.Initialize("gui_cfg.qep|skin_handlers.cfg");
    cGUIQEMovie* background = screens.GetInterface<cWOBScreenLayerInterface>()->GetBackgroundMovie();
    ASSERT_NE(background, nullptr);
    gGUISkinHandler.UpdateMaterials(static_cast<cGUIQEModelNode*>(background->GetRoot())->GetModel(), true);
    auto* textures = gGUISkinHandler.GetHandler(&cGUISkinTextureChanger::s_ClassRTI).Get<cGUISkinTextureChanger>();
    auto* colours = gGUISkinHandler.GetHandler(&cGUISkinColorChanger::s_ClassRTI).Get<cGUISkinColorChanger>();
    ASSERT_NE(textures, nullptr);
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(textures->m_Nodes.count, 1) << "the background's three-slot material";
    ASSERT_EQ(colours->m_MaterialNodes.count, 1) << "the background (the lamp has no skin colour)";
    ASSERT_EQ(colours->m_LightNodes.count, 1) << "the lamp's light";

    gGUISkinHandler.SetGuiSkin(kSkinTable);
    // Ten steps of both fades: weights 0.7 and 0.3; colour 1 two ninths of
    // its way (the largest change, 0.75, moves 1/60 a step).
    for (int i = 0; i < 10; ++i) gGUISkinHandler.Process(1.0f / 60);
    GUI::gGUI.Process(1.0f / 60);
    const int x = Width / 4, y = Height / 2;          // the background
    const int lampX = Width * 4 / 5, lampY = Height / 2;  // the lamp
    // 0.7 * 64 + 0.3 * 224 = 112.
    const float mixed = 0.7f * ownGrey + 0.3f * skinGrey;
    // Ten steps of 1/60 cover 1/6 of the 0.75 that the largest channel change needs, so part is
    // about 0.222.
    const float part = (10.0f / 60) / 0.75f;
    std::vector<unsigned char> frame = DrawMenu(menu);
    {
        SCOPED_TRACE("half way");
        // Colour 1 starts at white and heads for 1, 0.5, 0.25. Red has no way to go and stays at
        // 112, green loses 0.5 * 0.222 and gives about 99.6, blue loses 0.75 * 0.222 and gives
        // about 93.3.
        ExpectColour(frame, x, y, mixed, mixed * (1 - 0.5f * part), mixed * (1 - 0.75f * part));
    }

    // 7.5 seconds in all, well past the end of both fades.
    for (int i = 0; i < 30; ++i) gGUISkinHandler.Process(0.25f);
    GUI::gGUI.Process(1.0f / 60);
    frame = DrawMenu(menu);
    {
        SCOPED_TRACE("faded");
        // At the end the own texture has no share left: 224 times colour 1 gives 224, 112 and 56.
        ExpectColour(frame, x, y, skinGrey * colour1[0], skinGrey * colour1[1], skinGrey * colour1[2]);
        // The lamp is expected at full white times colour 2, about 64, 128 and 255, which also
        // shows that colour 1 does not touch it.
        ExpectColour(frame, lampX, lampY, 255 * colour2[0], 255 * colour2[1], 255 * colour2[2]);
    }
    screens.Deactivate(0);
    GUI::gGUI.Process(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
