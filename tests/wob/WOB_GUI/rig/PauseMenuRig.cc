/*
 * Sets up a running table with a real pause menu and the configuration files that menu reads.
 * PausePackages supplies the screens' movies, while PauseSupportScreens and PauseMenuFile compose
 * the text of "pause_menu.cfg". That text has to be mounted before a PausedTable is constructed,
 * since the table builds its menu from it. Frames then advances the table's flow, and Current
 * reports which screen is active.
 */
#include "wob/WOB_GUI/rig/PauseMenuRig.h"

#include "wob/WOB_GUI/rig/ComponentMovies.h"

#include "GUI/GUIScreen.h"

namespace MenuRig {

// The interface is exposed through the member m_Activatable instead of a base class. Code that
// asks this layer for cWOBActivatableLayerInterface gets that member, which was constructed with
// the layer's `this`.
GUI::tGUILayerClassRTI<RigInGameLayer> RigInGameLayer::s_ClassRTI("cRigInGameLayer", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBGUILayer>();
    rti.AddInterface(
        MakeWOBMemberInterface<cWOBActivatableLayerInterface, RigInGameLayer, &RigInGameLayer::m_Activatable>());
});

namespace {

// PausedTable::Menu casts the table's pause menu back to cGUIPauseMenuObject without a check, so
// this function must go on creating that class.
TablePauseMenu* MakePauseMenu()
{
    return new cGUIPauseMenuObject();
}

std::string MenuButton(const std::string& name)
{
    return "    " + name + " = { Class = cGUIQEModelNode File = menubutton.qem\n" + MenuButtonChildren() + "    }\n";
}

} // namespace

GuiPackages PausePackages()
{
    GuiPackages packages = ComponentPackages();
    std::string pause = "Root = { Class = cGUIQEModelNode File = button.qem\n"
                        "  Buttons = { Class = cGUIQEGroupNode\n";
    // These names become the paths "Root.Buttons.Resume" and so on; the two shortcuts go into a
    // group of their own beside them.
    for (const char* name : {"Resume", "Restart", "RuleSheet", "OpMenu", "Statistics", "Home"}) pause += MenuButton(name);
    pause += "  }\n  Shortcuts = { Class = cGUIQEGroupNode\n"
             "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n" +
             ButtonNode("Options", FullButtonChildren()) + ButtonNode("Help", FullButtonChildren()) + "  }\n}\n";
    packages.config["pause_test.cfg"] = pause;
    packages.config["skin_test.cfg"] =
        "Root = { Class = cGUIQEModelNode File = ui.qem\n"
        "  Panel = { Class = cGUIQEGroupNode\n"
        "    UpperTip = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 }\n"
        "    LowerTip = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 } } }\n";
    packages.config["plain_test.cfg"] = "Root = { Class = cGUIQEModelNode File = ui.qem }\n";
    // The text begins at the equals sign so that it can follow either name, Home or Back, and it
    // closes every brace it opens.
    const std::string button = " = { Class = cGUIQEGroupNode Area = { Class = cGUIQERectangleAreaNode Rectangle = box }"
                               " Anim = { Class = cGUIQEAnimNode File = ui.qea } }\n";
    packages.config["tablet_test.cfg"] = "Root = { Class = cGUIQEModelNode File = bg_land.qem\n  Home" + button +
                                         "  Back" + button + "}\n";
    return packages;
}

// These blocks belong inside the "Screens" layer, so they are passed to PauseMenuFile as part of
// `screens`, not as `extra`. Several screens share "plain_test.cfg", a root without child nodes.
std::string PauseSupportScreens()
{
    return "  SkinOnlyScreen = { Handler = cSkinOnlyScreen Movie = skin_test.cfg LockMenuSpot = 0 }\n"
           "  LoadingScreen = { Handler = cLoadingScreen Movie = plain_test.cfg }\n"
           "  TableGuide = { Handler = cBookScreen Movie = plain_test.cfg }\n"
           "  StatisticsScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n"
           "  LBScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n"
           "  OptionsScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n"
           "  TrophyScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n"
           "  HelpScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n";
}

std::string PauseMenuFile(bool inGame, const std::string& screens, const std::string& extra)
{
    std::string text;
    if (inGame) text += "InGameGUI = { Class = cRigInGameLayer }\n";
    // Empty `screens` leaves out the whole layer, not just its contents. PauseMenuFile(false, "")
    // returns only `extra`, which goes after the closing brace and so stands at the top level.
    if (!screens.empty())
        text += "Screens = { Class = cWOBScreenLayer BackgroundMovie = tablet_test.cfg PauseMenu = 1 RenderToPrimary = 1\n"
                "  Handler = { Class = cTabletScreenLayerHandler }\n" +
                screens + "}\n";
    return text + extra;
}

PausedTable::PausedTable()
{
    RunningTable::Options options;
    // The factory must be in the options before the table is constructed from them.
    options.pauseMenu = &MakePauseMenu;
    m_Table = std::make_unique<RunningTable>(options);
}

PausedTable::~PausedTable() = default;

void PausedTable::Frames(int n)
{
    for (int i = 0; i < n; ++i) {
        // Each pass is one sixtieth of a second, so Frames(60) advances about one second; zero or
        // a negative count does nothing.
        m_Table->Flow().process(1.0f / 60);
        // The movies' clips run in the pre-render.
        m_Table->Flow().prerender();
    }
}

std::string PausedTable::Current() const
{
    cGUIPauseMenuObject& menu = Menu();
    cWOBScreenLayer* layer = menu.GetMainScreenLayer();
    GUI::cGUIScreen* screen = layer ? layer->GetCurrentScreen() : nullptr;
    // Three cases give an empty name: no main screen layer, no current screen, and a current
    // screen that is not active. A test waiting for a screen thus sees its name only once it is
    // active.
    if (!screen || !screen->IsActive()) return "";
    // The name is held in a local so that its data stays valid while it is copied, with its length
    // given explicitly.
    const Qe::PureString name = screen->GetName();
    return std::string(name.data(), static_cast<size_t>(name.length()));
}

} // namespace MenuRig
