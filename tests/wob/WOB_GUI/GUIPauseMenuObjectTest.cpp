// The pause-menu object of a running table: the in-game layer shown while
// the menu is closed, the pause screen of the player mode, the skin-only
// screen and the table guide that leave the table running, the render
// flags and viewport, a configuration it refuses, and the table's
// showScreen navigation.
#include "wob/WOB_GUI/rig/MsgBoxRig.h"
#include "wob/WOB_GUI/rig/PauseMenuRig.h"

#include "support/LogCapture.h"

#include "Events/TableEvents.h"
#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/Components/SimpleButtons.h"
#include "WOB_GUI/Layers/OpMenuModeLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/DisplayManager.h"
#include "shell/GameFlow.h"
#include "table/TableGuiHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

struct PauseEvents {
    void On(cObjectPtr) { ++count; }
    int count = 0;
};

const char* const kScreens = "  PauseScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n"
                             "  MultiPauseScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n"
                             "  SSPauseScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n";

int Count(const std::string& entry)
{
    const std::vector<std::string>& log = MenuRig::Log();
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

class PauseMenuObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        rig.Mount(MenuRig::PausePackages());
        rig.SetDisplay(1280, 720);
        Use(MenuRig::PauseMenuFile(true, std::string(kScreens) + MenuRig::PauseSupportScreens()));
        cPinballPauseGameEvent::s_ClassRTI.m_Event.Register<PauseEvents, &PauseEvents::On>(&pauses);
    }
    void TearDown() override
    {
        cPinballPauseGameEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&pauses);
        MenuRig::FinishProcesses(now);
        gameFlow.changeTo(nullptr);
    }
    void Use(const std::string& file) { rig.AddConfig("pause_menu.cfg", file); }

    MenuRig::Rig rig;
    PauseEvents pauses;
    double now = PlatformLib::gProcessManager.GetLastTime();
};

// ---- opening and closing ---------------------------------------------------------------------

TEST_F(PauseMenuObjectTest, ThePauseScreenOfThePlayerModeOpensAndTheInGameLayerHidesUntilItCloses)
{
    const struct {
        int mode;
        const char* screen;
    } cases[] = {{0, "PauseScreen"}, {2, "PauseScreen"}, {1, "MultiPauseScreen"}, {-1, "SSPauseScreen"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MenuRig::Log().clear();
        MenuRig::PausedTable table;
        cGUIPauseMenuObject& menu = table.Menu();
        ASSERT_FALSE(menu.IsRefused());
        menu.setPlayerMode(c.mode);
        // Post-initialised: the in-game layer shows, the menu is hidden.
        EXPECT_TRUE(menu.isPostInitialized());
        EXPECT_EQ(Count("InGameGUI:Show"), 1);
        EXPECT_FALSE(menu.IsPauseMenuActive());
        EXPECT_TRUE(menu.RenderTable());

        const int before = pauses.count;
        menu.OnPause();
        table.Frames(2);
        EXPECT_EQ(table.Current(), c.screen);
        EXPECT_TRUE(menu.IsPauseMenuActive());
        EXPECT_TRUE(menu.IsTablePaused());
        EXPECT_FALSE(menu.RenderTable());
        EXPECT_EQ(Count("InGameGUI:Hide"), 1);
        EXPECT_EQ(pauses.count, before + 1);
        // The table stands still: no step, no camera change.
        PlayTable& play = table.Table().Table();
        play.samplePauseState();
        EXPECT_FALSE(play.process(1.0f / 60, 1.0f));
        EXPECT_FALSE(play.isCameraViewChangeOk());

        menu.OnDeactivatePauseMenu();
        table.Frames(3);
        EXPECT_FALSE(menu.IsPauseMenuActive());
        EXPECT_FALSE(menu.IsTablePaused());
        EXPECT_EQ(Count("InGameGUI:Show"), 2);
    }
}

TEST_F(PauseMenuObjectTest, TheSkinOnlyScreenAndARunningTableGuideLeaveTheTableRunning)
{
    MenuRig::PausedTable table;
    cGUIPauseMenuObject& menu = table.Menu();
    ASSERT_NE(menu.GetSkinOnlyScreen(), nullptr);
    // Only the skin-only screen: the layer shows, the table plays on under
    // the in-game layer.
    ASSERT_TRUE(menu.Activate("SkinOnlyScreen", 0));
    table.Frames(2);
    EXPECT_EQ(table.Current(), "SkinOnlyScreen");
    EXPECT_FALSE(menu.IsPauseMenuActive());
    EXPECT_FALSE(menu.IsTablePaused());
    EXPECT_TRUE(menu.GetInGameGUILayer()->IsActive());

    // A guide started from the pause screen: drawn and running behind it.
    menu.OnPause();
    table.Frames(4);
    EXPECT_EQ(table.Current(), "PauseScreen");
    ASSERT_TRUE(menu.IsTablePaused());
    menu.SetTableGuideRunning(true);
    EXPECT_FALSE(menu.IsTablePaused());
    EXPECT_TRUE(menu.RenderTable());
    EXPECT_TRUE(menu.IsPauseMenuActive());
    menu.SetTableGuideRunning(false);
    EXPECT_TRUE(menu.IsTablePaused());
}

// ---- drawing ---------------------------------------------------------------------------------

TEST_F(PauseMenuObjectTest, RenderFlagsFollowTheMenuAndAShownMessageBox)
{
    // The message boxes' layer shows the box.
    rig.Mount(MenuRig::WithMsgBox(MenuRig::PausePackages()));
    Use(MenuRig::PauseMenuFile(true, std::string(kScreens) + MenuRig::PauseSupportScreens()));
    cWOBMenuObject boxes;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    MenuRig::LoadMenuObject(boxes, "layers.cfg", load, uploads);
    MenuRig::PausedTable table;
    cGUIPauseMenuObject& menu = table.Menu();
    EXPECT_EQ(menu.GetRenderTargetFlags(), 0x0001);
    menu.OnPause();
    table.Frames(2);
    EXPECT_EQ(menu.GetRenderTargetFlags(), 0x1005);
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("MBOK"), 1, 1, 0));
    box->AddFunction(Qe::PureString("MBOK"), 0, cGUIMsgBoxProcess::Handler(), 0);
    now += 1.0 / 60;
    PlatformLib::gProcessManager.UpdateAt(now);
    ASSERT_TRUE(cGUIMsgBoxHandler::IsActiveNow());
    EXPECT_EQ(menu.GetRenderTargetFlags(), 0x3005);
    menu.OnDeactivatePauseMenu();
    table.Frames(3);
    EXPECT_EQ(menu.GetRenderTargetFlags(), 0x2001);
    box->Invalidate(true);
    PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
    MenuRig::UnloadMenuObject(boxes);
}

TEST_F(PauseMenuObjectTest, TheTableViewportIsTheDisplaysUntilARectangleIsSetAfterPostInitialize)
{
    rig.SetDisplay(1280, 720);
    cGUIPauseMenuObject loose;
    float aspect = 0;
    bool custom = true;
    // Stored before the object is up: still the display's.
    loose.SetTableViewport(10, 20, 300, 100);
    loose.SetTableViewport(aspect, custom);
    EXPECT_FLOAT_EQ(aspect, 1280.0f / 720.0f);
    EXPECT_FALSE(custom);

    MenuRig::PausedTable table;
    cGUIPauseMenuObject& menu = table.Menu();
    const struct {
        int w, h;
        float aspect;
        bool custom;
    } cases[] = {{300, 100, 3.0f, true}, {300, 0, 1280.0f / 720.0f, false}, {0, 100, 1280.0f / 720.0f, false}};
    for (const auto& c : cases) {
        menu.SetTableViewport(10, 20, c.w, c.h);
        menu.GetViewportInfo(aspect, custom);
        EXPECT_FLOAT_EQ(aspect, c.aspect) << c.w << "x" << c.h;
        EXPECT_EQ(custom, c.custom);
    }
    menu.SetTableViewport(10, 20, 300, 100);
    menu.ResetTableViewport();
    menu.SetTableViewport(aspect, custom);
    EXPECT_FALSE(custom);
}

// ---- what it refuses -------------------------------------------------------------------------

TEST_F(PauseMenuObjectTest, WithoutTheInGameLayerOrAMainScreenLayerTheTableRunsWithoutPauseMenu)
{
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"no InGameGUI", MenuRig::PauseMenuFile(false, std::string(kScreens) + MenuRig::PauseSupportScreens())},
        {"no screen layer", MenuRig::PauseMenuFile(true, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.file);
        MenuRig::Log().clear();
        MenuRig::PausedTable table;
        cGUIPauseMenuObject& menu = table.Menu();
        EXPECT_TRUE(menu.IsRefused());
        EXPECT_TRUE(menu.isPostInitialized());
        const int before = pauses.count;
        menu.OnPause();
        menu.OnPause();
        table.Frames(2);
        EXPECT_EQ(pauses.count, before);
        EXPECT_FALSE(menu.IsPauseMenuActive());
        EXPECT_FALSE(menu.IsTablePaused());
        EXPECT_TRUE(menu.RenderTable());
        EXPECT_EQ(menu.GetRenderTargetFlags(), 0x0001);
        EXPECT_FALSE(menu.Activate("PauseScreen", 0));
        EXPECT_EQ(Count("InGameGUI:Show"), 0);
        // Nothing answers the notices without the in-game layer.
        EXPECT_FALSE(menu.IsNotifyWindowRdy());
        EXPECT_FALSE(menu.IsNotifyCounterActive());
    }
}

TEST_F(PauseMenuObjectTest, AMissingInfoPaneOrSkinOnlyScreenIsSkipped)
{
    Use(MenuRig::PauseMenuFile(true, kScreens));
    MenuRig::PausedTable table;
    cGUIPauseMenuObject& menu = table.Menu();
    ASSERT_FALSE(menu.IsRefused());
    EXPECT_EQ(menu.GetInfoPaneLayer(), nullptr);
    EXPECT_EQ(menu.GetSkinOnlyScreen(), nullptr);
    menu.OnPause();
    table.Frames(2);
    EXPECT_TRUE(menu.IsPauseMenuActive());
    menu.OnDeactivatePauseMenu();
    table.Frames(3);
    EXPECT_FALSE(menu.IsPauseMenuActive());
}

// ---- the table's navigation ------------------------------------------------------------------

TEST_F(PauseMenuObjectTest, TheTablesShowScreenNavigatesOnThePauseMenusScreens)
{
    installMenus();
    MenuRig::PausedTable table;
    cGUIPauseMenuObject& menu = table.Menu();
    // The layer closed: the screen opens it; open: the screen becomes the
    // entry point; an unknown screen or layer changes nothing.
    tableGuiHooks.showScreen(Qe::PureString("Screens"), Qe::PureString("StatisticsScreen"), 0);
    table.Frames(2);
    EXPECT_EQ(table.Current(), "StatisticsScreen");
    EXPECT_TRUE(menu.IsTablePaused());
    tableGuiHooks.showScreen(Qe::PureString("Screens"), Qe::PureString("LBScreen"), 128);
    table.Frames(3);
    EXPECT_EQ(table.Current(), "LBScreen");
    tableGuiHooks.showScreen(Qe::PureString("Screens"), Qe::PureString("ResultScreen"), 128);
    tableGuiHooks.showScreen(Qe::PureString("Elsewhere"), Qe::PureString("LBScreen"), 0);
    table.Frames(2);
    EXPECT_EQ(table.Current(), "LBScreen");
    removeMenus();
}

TEST_F(PauseMenuObjectTest, LeavingForTheMainMenuGoesThroughTheLoadingScreen)
{
    MenuRig::PausedTable table;
    cGUIPauseMenuObject& menu = table.Menu();
    menu.OnPause();
    table.Frames(2);
    menu.ChangeToMainMenu();
    table.Frames(2);
    EXPECT_EQ(table.Current(), "LoadingScreen");
    EXPECT_TRUE(menu.IsTablePaused());
}

// ---- a table before any menu -----------------------------------------------------------------

// The GUI root's layers of that name.
int LayersNamed(const char* name)
{
    int n = 0;
    const GUI::GUILayerList& layers = GUI::gGUI.GetLayers();
    for (int i = 0; i < layers.count; ++i) n += layers[i] && layers[i]->GetLayerName() == Qe::PureString(name);
    return n;
}

// Entered straight away (the program's --table), with no splash to load
// the shared layers: the operator menu's keys layer is there when the
// pause screen opens the operator menu.
TEST_F(PauseMenuObjectTest, ATableEnteredBeforeAnyMenuBringsTheSharedLayersUpForTheProcess)
{
    MenuRig::GuiPackages packages = MenuRig::PausePackages();
    packages.graphics["gui_icon_ok.qet"] = MenuRig::GreyQet(0x30);
    packages.graphics["gui_icon_cancel.qet"] = MenuRig::GreyQet(0xA0);
    packages.config["layers.cfg"] = "OpMenuLayer = { Class = cOpMenuModeLayer Priority = 40 }\n";
    rig.Mount(packages);
    Use(MenuRig::PauseMenuFile(true, std::string(kScreens) + MenuRig::PauseSupportScreens()));
    cWOBDefaultLayersHolder& shared = MenuRig::Rig::Holder().GetDefaultLayers();
    ASSERT_FALSE(shared.IsAdded()) << "no menu ran before";
    installMenus();
    {
        QeTest::LogCapture log(Qe::WARNING);
        MenuRig::PausedTable table;
        EXPECT_TRUE(table.Menu().BroughtSharedLayers());
        EXPECT_TRUE(shared.IsAdded());
        ASSERT_EQ(LayersNamed("OpMenuLayer"), 1);
        auto* keys = static_cast<cOpMenuModeLayer*>(GUI::gGUI.GetGUILayerByName(Qe::PureString("OpMenuLayer")).get());
        // The operator menu from the pause screen: mode 1 switches the keys
        // on, the end of the menu off again.
        table.Table().Table().setOperatorMenuMode(1, false);
        EXPECT_TRUE(keys->IsActive());
        for (int key = 0; key < 4; ++key) EXPECT_TRUE(keys->GetButton(key)->Bound()) << "key " << key;
        table.Table().Table().setOperatorMenuMode(0, false);
        EXPECT_FALSE(keys->IsActive());
        // The rig's table has no texts of its own (warned); the GUI warns
        // of nothing.
        for (const std::string& line : log.lines)
            if (line.find("GUI") != std::string::npos || line.find("menus:") != std::string::npos) ADD_FAILURE() << line;
    }
    // They stay when the table goes, as the splash's do; the next table
    // finds them and brings none of its own.
    EXPECT_TRUE(shared.IsAdded());
    EXPECT_EQ(LayersNamed("OpMenuLayer"), 1);
    {
        MenuRig::PausedTable again;
        EXPECT_FALSE(again.Menu().BroughtSharedLayers());
        EXPECT_EQ(LayersNamed("OpMenuLayer"), 1);
    }
    removeMenus();
}

// A table whose shared layers a menu loaded (behind the splash) brings
// none of its own.
TEST_F(PauseMenuObjectTest, ATableAfterTheMenusBringsNoSharedLayers)
{
    cWOBDefaultLayersHolder& shared = MenuRig::Rig::Holder().GetDefaultLayers();
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    shared.addTo(load);
    shared.initialize(uploads);
    shared.postInitialize();
    MenuRig::PausedTable table;
    EXPECT_FALSE(table.Menu().BroughtSharedLayers());
}

} // namespace
} }  // namespace QE_TEST_FILE_SCOPE
