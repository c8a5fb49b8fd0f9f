// Menu configuration files: the first byte picks what the rest is read as,
// "colors.cfg" (0), "layers.cfg" (1) or a menu file (2), in the bundled
// configuration package the menu rig mounts in memory beside its models,
// clips, textures and background movies. The file is read through the
// configuration cache by a parameter holder, the default layers holder or a
// menu object with every menu class registered; its layers go through their
// stages, screen layers open their first screen, one frame is processed and
// drawn on the recording GL table, and everything is destroyed. Pop-up
// screen layers open their first screen too. Beside the rig's files lie the
// movies of the GUI configuration the build made and the models and clips
// of its GUI package (not its pictures; the rig's files keep their names):
// the shipped menus, the pause menu's screens, the in-game GUI, the result
// screens and the info panes among the seeds open on their own movies.
#include "FuzzTarget.h"
#include "support/MenuFuzz.h"

#include "WOB_GUI/Layers/ButtonLayer.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"

#include <fstream>
#include <iterator>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kNames[] = {"colors.cfg", "layers.cfg", "menu.cfg"};

void run(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16)) return;
    const int kind = data[0] % 3;
    MenuRig::Rig rig;
    rig.SetDisplay(320, 180);
    // The button layer's class record is linked in, its movies mounted.
    (void)cButtonLayer::s_ClassRTI.GetClassName();
    MenuRig::GuiPackages packages = QeFuzz::menuPackages();
    packages.config[kNames[kind]] = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    rig.Mount(packages);
    QeFuzz::RecordingDisplay display;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    const float frame = 1.0f / 60;

    if (kind == 0) {
        cWOBGUIParamHolder holder;
        (void)holder.GetColors().count;
        return;
    }
    if (kind == 1) {
        cWOBDefaultLayersHolder layers;
        layers.addTo(load);
        layers.initialize(uploads);
        layers.postInitialize();
        GUI::gGUI.Process(frame);
        GUI::gGUI.PreRender();
        layers.destroy();
        return;
    }
    cWOBMenuObject menu;
    menu.CreateFrom(kNames[2]);
    if (menu.addTo(load) != 0) return;
    menu.initialize(uploads);
    menu.upload();
    menu.postInitialize();
    QeFuzz::openScreens(menu);
    menu.process(frame);
    menu.prerender();
    menu.RenderPrimaryFrame(0x3085);
    menu.process(frame);
    menu.removeFrom();
    menu.destroy();
}

void seeds(QeFuzz::Seeds& out)
{
    out.add("colors.cfg", std::string("\x00", 1) + "Colors = [ 0xFF0000 -1 16 ]\n");
    out.add("colors_single.cfg", std::string("\x00", 1) + "Colors = 0x00FF00\n");
    const std::string oriented = "  SupportOrientationChange = 1\n  LandscapeMovie = bg_land.cfg\n"
                                 "  PortraitMovie = bg_port.cfg\n  RenderToPrimary = 1\n";
    out.add("layers.cfg", "\x01" + MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n", {"A", "B"}) +
                              "Flat = { Class = cRigLayer Priority = 3 }\n");
    out.add("menu.cfg", "\x02" + MenuRig::ScreenLayerBlock("Main", oriented, {"A", "B"}) +
                            "Over = { Class = cRigLayer Priority = 9 }\nPlain = { Class = cRigPlainLayer }\n");
    out.add("menu_plain.cfg", "\x02" + MenuRig::ScreenLayerBlock("Pause", "  BackgroundMovie = bg_port.cfg\n"
                                                                          "  PauseMenu = 1\n  Camera = Missing\n",
                                                                 {"P"}));
    out.add("menu_buttons.cfg", "\x02" + MenuRig::ButtonLayerFile());
    out.add("menu_buttons_one_movie.cfg", "\x02ButtonLayer = { Class = cButtonLayer Movie = layer_land.cfg Padding = -3\n"
                                          "  UseDynamicArea = 1 Buttons = { Button = 7 Texture = pic.tga Size = 1e9 } }\n");
    // The shape of the bundled main menu: one screen layer under the tablet
    // handler, a plain full screen, the loading screen with its tips, and
    // screens whose logic comes from a file, a block or a class that is none.
    out.add("menu_tablet.cfg",
            "\x02Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1\n"
            "  LandscapeMovie = bg_land.cfg PortraitMovie = bg_port.cfg\n"
            "  Handler = { Class = cTabletScreenLayerHandler ComponentPrefix = Root }\n"
            "  CollectionScreen = { Handler = cDelayedActivationScreen Movie = screen.cfg MovieP = screen.cfg\n"
            "    TitleKey = GUI_COLLECTION UseBackButton = 0 LockScreen = 1 BGState = 2 }\n"
            "  LoadingScreen = { Handler = cLoadingScreen Movie = screen.cfg Tips = [ A B C ] }\n"
            "  FromFile = { Handler = missing.cfg Movie = screen.cfg }\n"
            "  FromBlock = { Handler = { Class = cDelayedActivationScreen OnlineStateRequired = 1 } Movie = screen.cfg }\n"
            "  NotAScreen = { Handler = cTabletScreenLayerHandler Movie = screen.cfg } }\n");
    // Screens both menus share are templates: the block's keys over the
    // template's, and a template that is not there.
    out.add("menu_tablet_templates.cfg",
            "\x02Templates = { Shared = { Handler = cDelayedActivationScreen Movie = screen.cfg MovieP = screen.cfg\n"
            "  TitleKey = T Independent = 1 } }\n"
            "Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1\n"
            "  LandscapeMovie = bg_land.cfg PortraitMovie = bg_port.cfg\n"
            "  Handler = { Class = cTabletScreenLayerHandler }\n"
            "  A = { Template = Shared UseBackButton = 0 Movie = book.cfg }\n"
            "  B = { Template = Missing } }\n");
    out.add("menu_tablet_variants.cfg",
            "\x02TQ = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg\n"
            "  Handler = { Class = cTabletHRBScreenLayerHandler }\n"
            "  A = { Handler = cLoadingScreen Movie = screen.cfg Tips = \"\" TitleKey = T } }\n"
            "KP3 = { Class = cWOBScreenLayer BackgroundMovie = bg_port.cfg\n"
            "  Handler = { Class = cTabletKP3ScreenLayerHandler }\n"
            "  B = { Handler = cDelayedActivationScreen Movie = screen.cfg Independent = 1 PlayBackgroundAnim = 1 } }\n");
    out.add("layers_shared.cfg", "\x01MsgBoxLayer = { Class = cGUIMsgBoxLayer Priority = 100 }\n"
                                 "ButtonLayer = { Class = cButtonLayer Movie = layer_land.cfg }\n");
    // Books: the plain and the model dial, the classes a book makes by name
    // (one of them no component of the kind it asks for), and components
    // named where a screen's logic belongs.
    out.add("menu_book.cfg", "\x02Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg\n"
                             "  Handler = { Class = cTabletScreenLayerHandler ComponentPrefix = Root }\n"
                             "  Rules = { Handler = { Class = cBookScreen MoveWholePage = 1 Indicator = cGUIScrollBar }\n"
                             "    Movie = book.cfg MovieP = book.cfg TitleKey = B_TITLE }\n"
                             "  Guide = { Handler = { Class = cBookScreen UseQEA = 1 DialSwitch = cBookPaneQEADialSwitch\n"
                             "      ScrollBar = cGUISlider UseOrientationForImageName = 1 IndicatorMinSize = -4 }\n"
                             "    Movie = book.cfg } }\n");
    out.add("menu_components.cfg", "\x02Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_port.cfg\n"
                                   "  Button = { Handler = cMenuSetButtonComponent Movie = screen.cfg }\n"
                                   "  Chooser = { Handler = { Class = cGUIChooser } Movie = screen.cfg }\n"
                                   "  Slider = { Handler = { Class = cMenuSetSliderComponent } Movie = screen.cfg }\n"
                                   "  Book = { Handler = { Class = cBookScreen DialSwitch = cMETROChooser } Movie = book.cfg } }\n");
    // An info-pane layer among the shared layers, and one in a menu's file
    // (whose menu object it refuses as its owner).
    out.add("layers_info_pane.cfg", "\x01InfoPane = { Class = cInfoPaneLayer Movie = lb.cfg\n"
                                    "  D = { Handler = cDescriptionPane Movie = lb.cfg }\n"
                                    "  L = { Handler = { Class = cLBPane DataRow = cPSLBPaneOnlineRow } Movie = lb.cfg } }\n");
    out.add("menu_info_pane.cfg", "\x02GroupInfoPane = { Class = cInfoPaneLayer Movie = lb.cfg\n"
                                  "  K = { Handler = cPinballKingPane Movie = lb.cfg } }\n");
    // Pop-up screens among the shared layers and in a menu: the three rig
    // screens, a handler file that is missing, a class that is no screen
    // logic, a screen without a handler, a camera the background lacks;
    // and the table guide opened first with no table running.
    out.add("layers_popups.cfg", "\x01" + MenuRig::PopupLayerBlock());
    out.add("menu_popups.cfg",
            "\x02" + MenuRig::PopupLayerBlock("  SupportOrientationChange = 0\n  NewCameraSettings = 1\n  Camera = Missing\n",
                                              MenuRig::PopupScreenBlocks() +
                                                  "  FromFile = { Handler = missing.cfg Movie = question_popup.cfg }\n"
                                                  "  NoLogic = { Handler = cGUIChooser Movie = question_popup.cfg }\n"
                                                  "  NoHandler = { Movie = question_popup.cfg }\n"
                                                  "  Back = { Handler = { Class = cPopupScreenBase UseAutoNav = 0 "
                                                  "BackEnabled = 1 } Movie = progress_popup.cfg }\n"));
    out.add("menu_table_guide.cfg", "\x02Pause = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg PauseMenu = 1\n"
                                    "  Handler = { Class = cTabletScreenLayerHandler }\n"
                                    "  TableGuide = { Handler = cTableGuideScreen Movie = book.cfg } }\n");
    // The shipped layers, main menu and pause menu, as the menus read them
    // (on their own movies where the rig's files do not take their names).
    for (const auto& [kind, name] : {std::pair<char, const char*>{'\x01', "layers.cfg"}, {'\x02', "main_menu.cfg"},
                                     {'\x02', "pause_menu.cfg"}}) {
        std::ifstream in(std::string(QE_FUZZ_DATA_DIR) + "/gui_cfg/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty()) out.add(std::string("shipped_") + name, std::string(1, kind) + text);
    }
    // The pause menu's screens, each opened first on its shipped movie over
    // the pause menu's background: the result screens, the pause and
    // loading screens, the table guide, the statistics screen, the
    // two-table pause screen, the table screen's movie under the hot-seat
    // menu and the skin selector; the in-game GUI beside them.
    const std::string pauseLayer = "\x02InGameGUI = { Class = cInGameGUILayer }\n"
                                   "Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1 RenderToPrimary = 1\n"
                                   "  PauseMenu = 1 LandscapeMovie = pause_background.cfg PortraitMovie = pause_background_p.cfg\n"
                                   "  Handler = { Class = cTabletScreenLayerHandler }\n";
    const std::pair<const char*, const char*> pauseScreens[] = {
        {"shipped_result_screen.cfg",
         "  ResultScreen = { Handler = cSingleResultScreen Movie = result_screen.cfg MovieP = result_screen.cfg\n"
         "    UseBackButton = 0 UseHomeButton = 0 }\n"
         "  PublishToFBScreen = { Handler = cPublishToFBScreen Movie = publish_screen.cfg MovieP = publish_screen.cfg }\n"},
        {"shipped_hs_result_screen.cfg",
         "  HSResultScreen = { Handler = cHSResultScreen Movie = hs_screen.cfg MovieP = hs_screen.cfg\n"
         "    Color1 = 3178751 Color2 = 16728128 Color3 = 4243520 Color4 = 16760864 }\n"},
        {"shipped_pause_screen.cfg",
         "  PauseScreen = { Handler = cPauseScreen Movie = pause_screen.cfg MovieP = pause_screen.cfg UseAutoNav = 0 }\n"
         "  SkinOnlyScreen = { Handler = cSkinOnlyScreen Movie = skin_only_screen.cfg }\n"},
        {"shipped_loading_screen.cfg",
         "  LoadingScreen = { Handler = cLoadingScreen Movie = loading_screen.cfg Tips = [ LOADING_TIP_1 ] }\n"},
        {"shipped_table_guide.cfg",
         "  TableGuide = { Handler = cTableGuideScreen Movie = table_guide.cfg MovieP = table_guide.cfg TitleKey = RULESHEET }\n"},
        {"shipped_stats_screen.cfg",
         "  StatisticsScreen = { Handler = cStatisticsScreen Movie = stats_screen.cfg ScrollBar = cGUIScrollBar }\n"},
        {"shipped_split_pause_screen.cfg",
         "  SSPauseScreen = { Handler = cPauseScreen Movie = split_pause_screen.cfg MovieP = split_pause_screen_p.cfg\n"
         "    GameType = -1 UseAutoNav = 0 }\n"},
        {"shipped_table_screen.cfg",
         "  HotSeatScreen = { Handler = cMenuScreen Movie = table_screen.cfg MovieP = table_screen.cfg MenuSet = {\n"
         "    Class = cGUIMenuSet DummyNum = 4 DummyNameFormat = \"menu%n\" Menu = [ { Class = cGUIMenuList Options = [\n"
         "      { Class = cGUIMenuButton Caption = GUI_HOTSEAT_2 Command = 3 Param = 2 } ] } ] } }\n"
         "  SkinSelectorScreen = { Handler = cSkinSelectorScreen Movie = skin_selector_screen.cfg }\n"},
    };
    for (const auto& [name, screens] : pauseScreens) out.add(name, pauseLayer + screens + "}\n");
    // The main menu's own screens, each opened first on its shipped movie
    // over the main menu's background: its block as the shipped
    // "main_menu.cfg" has it.
    std::ifstream in(std::string(QE_FUZZ_DATA_DIR) + "/gui_cfg/main_menu.cfg", std::ios::binary);
    const std::string mainMenu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string mainLayer = "\x02Screens = { Class = cWOBScreenLayer SupportOrientationChange = 1\n"
                                  "  LandscapeMovie = background.cfg PortraitMovie = background_p.cfg\n"
                                  "  Handler = { Class = cTabletScreenLayerHandler }\n";
    for (const char* screen : {"OptionsScreen", "AudioSettingsScreen", "VisualSettingsScreen", "AFXSettingsScreen",
                               "ControlsScreen", "HelpScreen", "BookScreen", "LBScreen", "TrophyScreen"}) {
        const size_t at = mainMenu.find(std::string("  ") + screen + " = {");
        if (at == std::string::npos) continue;
        size_t end = mainMenu.find('{', at);
        for (int depth = 0; end < mainMenu.size(); ++end) {
            depth += mainMenu[end] == '{' ? 1 : mainMenu[end] == '}' ? -1 : 0;
            if (depth == 0) break;
        }
        if (end < mainMenu.size())
            out.add(std::string("shipped_main_") + screen + ".cfg", mainLayer + mainMenu.substr(at, end + 1 - at) + "\n}\n");
    }
    // The info panes as the shared layers hold them, on the shipped box and
    // pane movies.
    out.add("shipped_info_panes.cfg",
            std::string("\x01") + QeFuzz::kShippedInfoPane +
            "GroupInfoPane = { Class = cInfoPaneLayer Movie = info_pane.cfg\n"
            "  KingPane = { Handler = cPinballKingPane Movie = info_pane_page.cfg } }\n");
    // The leaderboard screen as the bundled main menu has it, opened first:
    // its data sources and extra entries, one refused type, a source of no
    // leaderboard class, and a name key over 64 bytes.
    out.add("menu_lbscreen.cfg",
            "\x02Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg\n"
            "  Handler = { Class = cTabletScreenLayerHandler }\n"
            "  LBScreen = { Handler = cLBScreen Movie = lb.cfg Indicator = cIndicatorHandlerComponent\n"
            "    TableSwitch = cTableSwitchComponent ScrollBar = cGUIScrollBar\n"
            "    AllTime = { Class = cOnlineHighscoreData DataRow = cPSOnlineLBDataRow NameKey = LB_ALLTIME Type = 0 }\n"
            "    Multi = { Class = cOnlineHighscoreData NameKey = LB_MULTI Type = 2 }\n"
            "    Super = { Class = cOnlineHighscoreData Superscore = 1 DataRow = cBasicLeaderboardDataDefaultRow }\n"
            "    Wizard = { Class = cOnlineHighscoreData Wizardscore = 1 DataRow = cGUIListBox }\n"
            "    Odd = { Class = cOnlineHighscoreData Type = 9 NameKey = "
            "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK }\n"
            "    Extra = { Class = cLBScreenExtraTableListEntry ID = -5 AllTimeLBID = 42 Texture = pic.tga }\n"
            "    NotASource = { Class = cRigLayer } }\n"
            "  Other = { Handler = cLBScreen Movie = screen.cfg Type = 2 TableSwitch = \"\" } }\n");
    // The hot-seat result screen with its tints (a negative one and one
    // past 24 bits among them) and the statistics screen with a scroll bar
    // and with a class that is none, on a movie without their nodes.
    out.add("menu_hsresult.cfg",
            "\x02Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg\n"
            "  Handler = { Class = cTabletScreenLayerHandler }\n"
            "  HSResultScreen = { Handler = cHSResultScreen Movie = screen.cfg MovieP = screen.cfg\n"
            "    UseBackButton = 0 Color1 = 3178751 Color2 = -1 Color3 = 0 Color4 = 2147483647 }\n"
            "  StatisticsScreen = { Handler = cStatisticsScreen Movie = screen.cfg ScrollBar = cGUIScrollBar\n"
            "    UseAutoNav = 1 }\n"
            "  OddStatistics = { Handler = cStatisticsScreen Movie = screen.cfg ScrollBar = cTabletScreenLayerHandler } }\n");
    // The trophy screen with its real switch and without a switch, on a
    // movie without its nodes.
    out.add("menu_trophy.cfg",
            "\x02Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg\n"
            "  Handler = { Class = cTabletScreenLayerHandler }\n"
            "  TrophyScreen = { Handler = cTrophyScreen Movie = screen.cfg MovieP = screen.cfg\n"
            "    TableSwitch = cTableSwitchComponent UseAnimatedChange = 1 }\n"
            "  Bare = { Handler = cTrophyScreen Movie = screen.cfg TableSwitch = \"\" UseLayout = 0\n"
            "    UseFocusToSwitch = 0 UseHomeButton = 0 } }\n");
    // The pause menu's screens, each opened first: every game type's
    // buttons (and one no layout knows), a row's alignment and padding out
    // of range, the scripted screen through its interface and through one
    // of another screen class, and the skin-only screen on a movie without
    // its tips.
    out.add("menu_pause.cfg",
            "\x02Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg PauseMenu = 1\n"
            "  Handler = { Class = cTabletScreenLayerHandler }\n"
            "  PauseScreen = { Handler = cPauseScreen Movie = screen.cfg UseAutoNav = 0 }\n"
            "  SSPauseScreen = { Handler = cPauseScreen Movie = screen.cfg GameType = -1 HAlign = 99 Padding = -128 }\n"
            "  MultiPauseScreen = { Handler = cPauseScreen Movie = screen.cfg GameType = 1 UseLayout = 0 }\n"
            "  OddPause = { Handler = cPauseScreen Movie = screen.cfg GameType = 2147483647 }\n"
            "  Scripted = { Handler = cScriptedPauseScreen Movie = screen.cfg CustomInterface = cPauseMenuScreenInterface }\n"
            "  Crossed = { Handler = cScriptedPauseScreen Movie = screen.cfg CustomInterface = cMenuScreenInterface }\n"
            "  SkinOnlyScreen = { Handler = cSkinOnlyScreen Movie = screen.cfg } }\n");
    out.add("menu_no_handler.cfg", "\x02Main = { Class = cWOBScreenLayer BackgroundMovie = nothing.cfg\n"
                                   "  A = { Movie = screen.cfg } }\nThing = { Class = cTestScreenLayerHandler }\n");
}

} // namespace

QE_FUZZ_TARGET(menu_config, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
