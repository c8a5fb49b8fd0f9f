// The tablet screen-layer handler and the full screens it builds: title,
// back and home, the back key, screens made from "Handler" names, the
// offline check; the full-screen base's spots, navigation start, keys and
// button-layer buttons, version check, orientation passes; the stored-state
// jobs; and the loading screen's tips, input and hand-over.
#include "wob/WOB_GUI/rig/ComponentMovies.h"
#include "wob/WOB_GUI/rig/MenuRig.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "support/LogCapture.h"

#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUITouchInputHandler.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/Layers/TabletScreenLayerHandler.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "WOB_GUI/Screens/PSP2/LoadingScreen.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Loadable.h"
#include "qe/Random.h"
#include "qe/UploadRepository.h"
#include "shell/Applet.h"
#include "shell/GameConfig.h"
#include "shell/GameFlow.h"
#include "table/TableGuiHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// A full screen that keeps the buttons it is given and counts its
// enter-screen events.
class RecordingScreen : public cDelayedActivationScreen {
public:
    // The run-time class record that lets a menu file make this screen by name.
    static tClassRTI<RecordingScreen> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    bool OnButtonEvent(GUI::sButtonEventData& event) override
    {
        // Records the button before answering, so a case sees it whatever consume says.
        buttons.push_back(event.button);
        return consume;
    }
    void TriggerActivationEvent() override
    {
        // Counts and then hands on to the base, so the screen behaves as an ordinary one.
        ++enters;
        cDelayedActivationScreen::TriggerActivationEvent();
    }
    std::vector<int> buttons;
    int enters = 0;
    // What OnButtonEvent answers. As long as it is true, a key handler that returns false never
    // passed a button on.
    bool consume = true;
};

// The string is the name the Handler keys below use. The parent entry is what marks the class as
// screen logic, without which the handler would not make a screen of it.
tClassRTI<RecordingScreen> RecordingScreen::s_ClassRTI("cFullScreenTestScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
});

// A stand-in info box, switched by name as the screens switch the boxes;
// `content` is whether its panes have something to show.
class RigBox : public MenuRig::RigStages<cWOBGUILayer> {
public:
    // Registered so that the box can be found to have the activation interface through its
    // run-time class, as a real box would.
    static GUI::tGUILayerClassRTI<RigBox> s_ClassRTI;

    explicit RigBox(const char* name)
    {
        // Starts switched off, so a box that is on later was switched on by a screen. The layer
        // name is the key under which it is looked up.
        active = false;
        SetLayerName(Qe::PureString(name));
    }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetOwner(cWOBMenuObject*) override {}
    void Activate(unsigned) { active = true; }
    void Deactivate(unsigned) { active = false; }
    bool HasSomethingToShow() const { return content; }

    bool content = true;
    // Passes the interface's calls on to this box; it is bound to the object that holds it.
    tWOBActivatableLayerInterface<RigBox> m_Activatable{this};
};

GUI::tGUILayerClassRTI<RigBox> RigBox::s_ClassRTI("cFullScreenTestBox", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBGUILayer>();
    // Ties the interface to the member by pointer-to-member, so a lookup on a box yields its own
    // m_Activatable.
    rti.AddInterface(MakeWOBMemberInterface<cWOBActivatableLayerInterface, RigBox, &RigBox::m_Activatable>());
});

// The background movie of the tablet handler: title, home, back and the
// looping background animation; `title` false leaves the title out.
std::string TabletMovie(bool title, const std::string& extra = "")
{
    // Root stays open until the last piece is added. The text in extra goes inside the Background
    // group, so its nodes are reached as Root.Background and then their name.
    std::string text = "Root = { Class = cGUIQEModelNode File = bg_land.qem\n";
    if (title)
        text += "  Title = { Class = cGUIQEGroupNode\n"
                "    Text = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 } }\n";
    // Home and Back are built alike, each an area to press and an animation, so one text serves
    // both.
    const std::string button = " = { Class = cGUIQEGroupNode Area = { Class = cGUIQERectangleAreaNode Rectangle = box }"
                               " Anim = { Class = cGUIQEAnimNode File = ui.qea } }\n";
    text += "  Home" + button + "  Back" + button +
            "  Background = { Class = cGUIQEGroupNode\n"
            "    Anim = { Class = cGUIQEAnimNode File = ui.qea }\n" +
            extra + "  }\n}\n";
    return text;
}

// Holds the nodes the loading screen fills: Logo for the picture, Tip for the tips and Loading for
// the blinking label. The logo has a default texture, which the limited-device case relies on.
const char* const kLoadingMovie =
    "Root = { Class = cGUIQEModelNode File = ui.qem\n"
    "  Panel = { Class = cGUIQEGroupNode\n"
    "    Logo = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = pic.tga }\n"
    "    Tip = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 }\n"
    "    Loading = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 } } }\n";

std::string Str(Qe::PureString s)
{
    // A string must not be built from a null pointer, so null data becomes an empty text. The
    // length is passed along, so no terminator is needed.
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length()));
}

GUI::sButtonEventData Press(int button)
{
    GUI::sButtonEventData event;
    event.button = button;
    event.type = GUI::sButtonEventData::Pressed;
    return event;
}

// Build loads one menu object into the fixture, and the helpers then reach its layer, handler and
// screens by name. Nothing is activated by Build: a case calls Activate itself and then runs
// frames.
class FullScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        packages = MenuRig::GuiPackages::Standard();
        // The clip file behind the HRB animations; the case for that handler looks up the clips
        // "in" and "out" in it.
        packages.graphics["hrb.qea"] = GUITest::ClipFile(MenuRig::ButtonClips());
        packages.config["tablet_bg.cfg"] = TabletMovie(true);
        packages.config["untitled_bg.cfg"] = TabletMovie(false);
        packages.config["hrb_bg.cfg"] = TabletMovie(true, "    AnimHomeBack = { Class = cGUIQEAnimNode File = hrb.qea }\n"
                                                          "    AnimPanel = { Class = cGUIQEAnimNode File = hrb.qea }\n");
        // The movies differ by handler: the KP3 one has BG right under Root, while the TQ one has
        // it in a Title group inside Background.
        packages.config["loading.cfg"] = kLoadingMovie;
        packages.config["kp3_bg.cfg"] = "Root = { Class = cGUIQEModelNode File = bg_land.qem\n"
                                        "  BG = { Class = cGUIQESpaceOwnerNode SpaceName = plane } }\n";
        packages.config["tq_bg.cfg"] = "Root = { Class = cGUIQEModelNode File = bg_land.qem\n"
                                       "  Background = { Class = cGUIQEGroupNode\n"
                                       "    Title = { Class = cGUIQEGroupNode\n"
                                       "      BG = { Class = cGUIQESpaceOwnerNode SpaceName = plane } } } }\n";
        // A logic object in a file of its own, for a Handler key that names a file. LockMenuSpot =
        // 0 shows later that the file's keys were read.
        packages.config["logic.cfg"] = "Logic = { Class = cFullScreenTestScreen LockMenuSpot = 0 }\n";
        rig.Mount(packages);
        rig.SetStrings("TIP_A=Alpha\nTIP_B=Beta\nTIP_C=Gamma\nTITLE=Title\nGO_ONLINE=Go online\n"
                       "PATCH_REQUIRED=Update\nMBOK=OK\n");
    }
    void TearDown() override
    {
        // Unloads the fixture's menu only when Build has made one.
        if (m_Built) MenuRig::UnloadMenuObject(menu);
        // Boxes the screens queued leave the process manager.
        MenuRig::FinishProcesses(now);
        // ...and the handler that still queues them, or the next case's
        // layer would show them.
        PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
        // Some cases hand an object to the global game flow and leave the change pending; it is
        // withdrawn here so the next case starts with none.
        gameFlow.changeTo(nullptr);
    }
    // One screen layer "Main" of the given screen blocks under `handler`,
    // after the file's `top` (templates).
    cWOBScreenLayer& Build(const std::string& screens, const char* handler = "cTabletScreenLayerHandler",
                           const char* background = "tablet_bg.cfg", const std::string& top = "")
    {
        // The pieces are put in as plain text, so an argument can carry more than its name says:
        // "cTabletScreenLayerHandler TabletScale = 2" gives the handler a key, and screens can
        // begin with keys of the layer.
        rig.AddConfig("menu.cfg", top + "Main = {\n  Class = cWOBScreenLayer\n  BackgroundMovie = " + background +
                                      "\n  Handler = { Class = " + handler + " }\n" + screens + "}\n");
        MenuRig::LoadMenuObject(menu, "menu.cfg", load, uploads);
        // A Templates block in front of Main must not become a layer of its own.
        EXPECT_EQ(menu.GetLayers().count, 1);
        m_Built = true;
        return *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    }
    // The cast is unchecked, so this is only for a layer whose handler was accepted.
    static cTabletScreenLayerHandler& Handler(cWOBScreenLayer& layer)
    {
        return *static_cast<cTabletScreenLayerHandler*>(layer.GetHandler());
    }
    template <class T = RecordingScreen>
    static T& Logic(cWOBScreenLayer& layer, const char* name)
    {
        // T defaults to the recording screen; for another Handler class it has to be named, since
        // nothing checks the cast.
        return *static_cast<T*>(layer.GetScreenByName(name)->GetHandler());
    }
    static void Frames(cWOBScreenLayer& layer, int n)
    {
        // Runs the layer alone, without the screens' movies, which is enough for the state changes
        // these cases look at.
        for (int i = 0; i < n; ++i) layer.Process(1.0f / 60);
    }

    // Destroyed in reverse order, so the menu goes before the rig and the packages.
    MenuRig::GuiPackages packages;
    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    double now = PlatformLib::gProcessManager.GetLastTime();

private:
    bool m_Built = false;
};

// Two plain screens: A serves as the entry point and B as the one reached from it.
const char* const kTwoScreens = "  A = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n"
                                "  B = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n";

// ---- the handler -----------------------------------------------------------------------------

TEST_F(FullScreenTest, TheTitleExistsOnlyWithItsNodeAndTheButtonsTakeTheirTargets)
{
    cWOBScreenLayer& layer = Build(kTwoScreens);
    cTabletScreenLayerHandler& handler = Handler(layer);
    // The checks on the buttons follow an activation and two frames, so a screen is current when
    // they are made.
    layer.Activate("A", 0);
    Frames(layer, 2);
    ASSERT_NE(handler.GetTitle(), nullptr);
    ASSERT_NE(handler.GetBackButton(), nullptr);
    ASSERT_NE(handler.GetHomeButton(), nullptr);
    // The title does not come up with its group; a call to SetTitle has to switch it on.
    EXPECT_FALSE(handler.GetTitle()->GetState() & GUI::cGUIComponent::StateActivateWithGroup);
    EXPECT_FALSE(handler.GetBackButton()->GetState() & cGUIButtonComponent::StatePressSound);

    handler.SetTitle(Qe::PureUcs2(u"Hi"), 0);
    EXPECT_TRUE(handler.GetTitle()->IsActive());
    handler.HideTitle(true);
    // Hiding clears the text too, so the next screen cannot show the last one's title.
    EXPECT_TRUE(handler.GetTitle()->GetText().empty());

    // Null shows the button without a target; a node becomes its target.
    handler.ShowBackButton(nullptr);
    EXPECT_TRUE(handler.GetBackButton()->IsActive());
    EXPECT_EQ(handler.GetBackButton()->m_ScreenNavNode, nullptr);
    // The node is local to the case. The button keeps its address until HideHomeButton clears it
    // below, so that call has to come before the node goes.
    cGUIMultiScreenButton::cScreenNavNode node;
    handler.ShowHomeButton(&node);
    // The link goes both ways: the button knows its target, and the node knows the button that
    // stands for it.
    EXPECT_EQ(handler.GetHomeButton()->m_ScreenNavNode, &node);
    EXPECT_EQ(node.m_Button, handler.GetHomeButton());
    handler.HideHomeButton();
    EXPECT_EQ(handler.GetHomeButton()->m_ScreenNavNode, nullptr);
}

TEST_F(FullScreenTest, WithoutTheTitleNodeTitleCallsDoNothing)
{
    cWOBScreenLayer& layer = Build(kTwoScreens, "cTabletScreenLayerHandler", "untitled_bg.cfg");
    cTabletScreenLayerHandler& handler = Handler(layer);
    EXPECT_EQ(handler.GetTitle(), nullptr);
    // Both calls have to bear a title that was never made. Afterwards the group still has no
    // component under the title's id, so neither of them made one on demand.
    handler.SetTitle(Qe::PureUcs2(u"Hi"), 0);
    handler.HideTitle(true);
    EXPECT_EQ(layer.GetComponentGroup().FindComponent(cTabletScreenLayerHandler::TitleId), -1);
}

TEST_F(FullScreenTest, TheBackKeyIsSwallowedWithoutAFullScreenAndIgnoredWhileTheLayerTurns)
{
    cWOBScreenLayer& layer = Build(kTwoScreens);
    cTabletScreenLayerHandler& handler = Handler(layer);
    // Buttons 1 and 12 both count as back. With no screen to leave, they are still reported as
    // handled, so nothing further down sees them.
    for (int button : {1, 12}) {
        GUI::sButtonEventData event = Press(button);
        EXPECT_TRUE(handler.OnButtonEvent(event)) << button << " swallowed with no screen";
    }
    // A button that does not mean back is passed on even though no screen is there.
    GUI::sButtonEventData other = Press(5);
    EXPECT_FALSE(handler.OnButtonEvent(other));
    GUI::sButtonEventData repeat = Press(1);
    // A held key repeats, and taking repeats as presses would go back several screens.
    repeat.type = GUI::sButtonEventData::Repeat;
    EXPECT_FALSE(handler.OnButtonEvent(repeat)) << "only new presses";

    // Two screens deep, the back key goes back; not while the layer turns.
    layer.Activate("A", 0);
    Frames(layer, 2);
    layer.NavForward("B", 0, 0);
    Frames(layer, 4);
    ASSERT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("B"));
    // Set by hand to stand for a layer in the middle of a turn.
    layer.m_OrientationState = cWOBScreenLayer::ChangeRequested;
    GUI::sButtonEventData back = Press(1);
    // Refused and not swallowed, unlike the press without a screen, and the current screen stays.
    EXPECT_FALSE(handler.OnButtonEvent(back));
    EXPECT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("B"));
    // With the layer running again, the same event goes through, which shows that only the turn
    // held it back.
    layer.m_OrientationState = cWOBScreenLayer::Running;
    EXPECT_TRUE(handler.OnButtonEvent(back));
    EXPECT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("A"));
}

TEST_F(FullScreenTest, AHandlerNameMakesTheScreenOnlyWhenItNamesScreenLogic)
{
    // Three blocks name their logic in a way that works: a class, a file and a nested block. The
    // other seven each fail in their own way, from a missing file to a class that is known but is
    // no screen logic.
    cWOBScreenLayer& layer = Build("  ByClass = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n"
                                   "  ByFile = { Handler = logic.cfg Movie = screen.cfg }\n"
                                   "  ByBlock = { Handler = { Class = cLoadingScreen } Movie = screen.cfg }\n"
                                   "  NoFile = { Handler = missing.cfg Movie = screen.cfg }\n"
                                   "  NoClass = { Handler = cNoSuchScreenClass Movie = screen.cfg }\n"
                                   "  NotAScreen = { Handler = cTabletScreenLayerHandler Movie = screen.cfg }\n"
                                   "  BlockNotAScreen = { Handler = { Class = cTabletScreenLayerHandler } Movie = screen.cfg }\n"
                                   "  Abstract = { Handler = cLBPaneDefaultRow Movie = screen.cfg }\n"
                                   "  AbstractScreen = { Handler = cCollectionScreenBase Movie = screen.cfg }\n"
                                   "  NoHandler = { Movie = screen.cfg }\n");
    EXPECT_NE(layer.GetScreenByName("ByClass"), nullptr);
    ASSERT_NE(layer.GetScreenByName("ByFile"), nullptr);
    // The key stands only in logic.cfg, so the value shows that the logic was read from the file
    // and not just made by class.
    EXPECT_FALSE(Logic(layer, "ByFile").m_LockMenuSpot) << "the file's object, with its keys";
    ASSERT_NE(layer.GetScreenByName("ByBlock"), nullptr);
    EXPECT_NE(dynamic_cast<cLoadingScreen*>(layer.GetScreenByName("ByBlock")->GetHandler()), nullptr);
    for (const char* left : {"NoFile", "NoClass", "NotAScreen", "BlockNotAScreen", "Abstract", "AbstractScreen", "NoHandler"})
        EXPECT_EQ(layer.GetScreenByName(left), nullptr) << left;
    // Three of the ten blocks; a refused block leaves no empty place in the list.
    EXPECT_EQ(layer.m_Screens.count, 3);
}

// The screens both menus offer are templates: a block takes every key it
// lacks from its template (the logic, its movie, the switches, the logic's
// own keys), its own keys win, and a template that is not there leaves the
// screen out.
TEST_F(FullScreenTest, AScreenBlockTakesTheKeysItLacksFromItsTemplate)
{
    cWOBScreenLayer& layer = Build("  Plain = { Template = Shared }\n"
                                   "  Own = { Template = Shared Independent = 0 LockMenuSpot = 1 }\n"
                                   "  Lost = { Template = Missing }\n",
                                   "cTabletScreenLayerHandler", "tablet_bg.cfg",
                                   "Templates = { Shared = { Handler = cFullScreenTestScreen Movie = screen.cfg\n"
                                   "  Independent = 1 LockMenuSpot = 0 UseHomeButton = 0 } }\n");
    // The template block is passed as top, so it stands beside Main and not inside it.
    ASSERT_NE(layer.GetScreenByName("Plain"), nullptr);
    ASSERT_NE(layer.GetScreenByName("Own"), nullptr);
    EXPECT_EQ(layer.GetScreenByName("Lost"), nullptr);
    // Plain has no keys but Template, so its logic, its movie and this value all came from Shared.
    EXPECT_TRUE(layer.GetScreenByName("Plain")->m_Independent);
    EXPECT_FALSE(Logic(layer, "Plain").m_LockMenuSpot);
    // The template says 1 and the block says 0; the block wins. LockMenuSpot is tested the other
    // way round, 0 in the template and 1 in the block.
    EXPECT_FALSE(layer.GetScreenByName("Own")->m_Independent);
    EXPECT_TRUE(Logic(layer, "Own").m_LockMenuSpot);
    EXPECT_FALSE(Logic(layer, "Own").m_UseHomeButton) << "the template's, where the block is silent";
}

// An oriented layer's screen takes its portrait movie ("MovieP") from its
// template too, as it takes its landscape one.
TEST_F(FullScreenTest, AnOrientedScreenTakesItsPortraitMovieFromItsTemplate)
{
    // The template's two movies are different files, so each path checked below shows which key it
    // was taken from.
    cWOBScreenLayer& layer = Build("  SupportOrientationChange = 1\n  LandscapeMovie = tablet_bg.cfg\n"
                                   "  PortraitMovie = tablet_bg.cfg\n"
                                   "  Plain = { Template = Shared }\n"
                                   "  Own = { Template = Shared MovieP = screen.cfg }\n",
                                   "cTabletScreenLayerHandler", "tablet_bg.cfg",
                                   "Templates = { Shared = { Handler = cFullScreenTestScreen Movie = screen.cfg\n"
                                   "  MovieP = tablet_bg.cfg } }\n");
    // With SupportOrientationChange the layer makes screens of this class, which keep a movie for
    // each orientation; the cast gives null for any other.
    auto* plain = dynamic_cast<cOrientedScreen*>(layer.GetScreenByName("Plain"));
    auto* own = dynamic_cast<cOrientedScreen*>(layer.GetScreenByName("Own"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(plain->GetPortraitMovie());
    ASSERT_TRUE(own->GetPortraitMovie());
    // The path is the package followed by the file, so both parts have to match.
    EXPECT_EQ(Qe::String(plain->GetPortraitMovie()->GetPath()), Qe::String("gui_cfg.qep|tablet_bg.cfg"));
    EXPECT_EQ(Qe::String(plain->GetLandscapeMovie()->GetPath()), Qe::String("gui_cfg.qep|screen.cfg"));
    EXPECT_EQ(Qe::String(own->GetPortraitMovie()->GetPath()), Qe::String("gui_cfg.qep|screen.cfg"));
}

// The screen's on/off keys: "1" is on, another number off, a word is
// reported and leaves the screen's default.
TEST_F(FullScreenTest, ScreenSwitchesThatAreNoNumbersKeepTheirDefaults)
{
    // Has to exist before Build, since the reports are written while the menu file is read.
    QeTest::LogCapture log;
    cWOBScreenLayer& layer = Build("  Words = { Handler = cFullScreenTestScreen Movie = screen.cfg Independent = a "
                                   "PlayBackgroundAnim = yes }\n"
                                   "  Off = { Handler = cFullScreenTestScreen Movie = screen.cfg Independent = 0 "
                                   "PlayBackgroundAnim = 2 }\n");
    ASSERT_NE(layer.GetScreenByName("Words"), nullptr);
    ASSERT_NE(layer.GetScreenByName("Off"), nullptr);
    // Both switches are on by default, so a word that cannot be read leaves them on.
    EXPECT_TRUE(layer.GetScreenByName("Words")->m_Independent);
    EXPECT_TRUE(layer.GetScreenByName("Words")->m_PlayBackgroundAnim);
    EXPECT_FALSE(layer.GetScreenByName("Off")->m_Independent);
    // 2 is a number and is therefore accepted without a report, but only 1 means on.
    EXPECT_FALSE(layer.GetScreenByName("Off")->m_PlayBackgroundAnim);
    // The two words give one report each; the numbers 0 and 2 give none.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& line) { return line.find("is not a number") != std::string::npos; }),
              2);
}

// The tablet's sizes: a screen's "TabletScale" above 0 is kept for its
// portrait movie, a word or a size of 0 or less is reported and leaves 1;
// the handler keeps its own for the back and home plates.
TEST_F(FullScreenTest, TabletScalesAboveZeroAreKeptOthersReportedAndLeftAtOne)
{
    // Opened before the menu is read, or the reports counted at the end would be missed.
    QeTest::LogCapture log;
    cWOBScreenLayer& layer = Build("  SupportOrientationChange = 1\n  LandscapeMovie = tablet_bg.cfg\n"
                                   "  PortraitMovie = tablet_bg.cfg\n"
                                   "  Large = { Handler = cFullScreenTestScreen Movie = screen.cfg TabletScale = 1.5 }\n"
                                   "  Word = { Handler = cFullScreenTestScreen Movie = screen.cfg TabletScale = big }\n"
                                   "  Below = { Handler = cFullScreenTestScreen Movie = screen.cfg TabletScale = -1 }\n"
                                   "  Zero = { Handler = cFullScreenTestScreen Movie = screen.cfg TabletScale = 0 }\n"
                                   "  Plain = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n",
                                   "cTabletScreenLayerHandler TabletScale = 2");
    auto scale = [&](const char* name) {
        auto* screen = dynamic_cast<cOrientedScreen*>(layer.GetScreenByName(name));
        // A screen that is missing or not oriented gives 0, which none of the expectations
        // accepts, so it shows as a failure and not as a crash.
        return screen ? screen->m_TabletScale : 0.0f;
    };
    EXPECT_FLOAT_EQ(scale("Large"), 1.5f);
    EXPECT_FLOAT_EQ(scale("Word"), 1.0f);
    EXPECT_FLOAT_EQ(scale("Below"), 1.0f);
    EXPECT_FLOAT_EQ(scale("Zero"), 1.0f) << "a size of 0 would draw nothing";
    EXPECT_FLOAT_EQ(scale("Plain"), 1.0f);
    // The handler's scale is separate from those of the screens: its 2 stays its own, and Plain is
    // still at 1.
    EXPECT_FLOAT_EQ(Handler(layer).m_TabletScale, 2.0f);
    // One report each for "big", -1 and 0. The valid scales 1.5 and 2 give none, nor does the
    // screen without the key.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& line) { return line.find("TabletScale") != std::string::npos; }),
              3);
}

// A layer handler of another class is reported, deleted and leaves the
// layer without screens.
TEST_F(FullScreenTest, ALayerHandlerOfAnotherClassIsDropped)
{
    // cTableScreen is a class the program knows, but it is the logic of a screen and not a layer
    // handler.
    cWOBScreenLayer& layer = Build(kTwoScreens, "cTableScreen");
    // The handler is null here, so neither Handler nor Logic may be used on this layer.
    EXPECT_EQ(layer.GetHandler(), nullptr);
    EXPECT_EQ(layer.m_Screens.count, 0);
}

TEST_F(FullScreenTest, TheHRBVariantPlaysItsPanelInOnceForTwoShows)
{
    cWOBScreenLayer& layer = Build(kTwoScreens, "cTabletHRBScreenLayerHandler", "hrb_bg.cfg");
    auto& handler = static_cast<cTabletHRBScreenLayerHandler&>(Handler(layer));
    layer.Activate("A", 0);
    Frames(layer, 2);
    // Screen A uses the back button, so its activation may have brought the panel in. Hiding it
    // gives the shows below a known start.
    handler.HideBackButton();
    ASSERT_TRUE(handler.IsBackPanelHidden());
    cGUIQEMovieNodeOwner anim;
    // A second owner on the same movie node, so the case sees the clip and the time the handler
    // sets.
    anim.Set(Qe::SharedPointer<cGUIQEMovie>(layer.GetBackgroundMovie()), "Root.Background.AnimHomeBack");
    ASSERT_NE(anim.AsAnim(), nullptr);
    // Clips are compared by index, so the index is looked up by name in the animation itself.
    const int in = anim.AsAnim()->GetAnimation()->findClipIndexByName(Qe::PureString("in"));

    handler.ShowBackButton(nullptr);
    EXPECT_FALSE(handler.IsBackPanelHidden());
    EXPECT_EQ(anim.AsAnim()->GetClip(), in);
    // Moves the clip 0.2 s on by hand. Without that the time would stand at the start, and a clip
    // that was started again could not be told from one left running.
    anim.AsAnim()->Update(0.2f);
    const float time = anim.AsAnim()->GetTime();
    handler.ShowBackButton(nullptr);
    EXPECT_EQ(anim.AsAnim()->GetTime(), time) << "the second show does not play \"in\" again";
    // One hide is enough after two shows, so the shows are not counted.
    handler.HideBackButton();
    EXPECT_EQ(anim.AsAnim()->GetClip(), anim.AsAnim()->GetAnimation()->findClipIndexByName(Qe::PureString("out")));
}

TEST_F(FullScreenTest, AScreenNeedingTheNetworkShownOfflineQueuesOneBoxAndGoesBack)
{
    cWOBScreenLayer& layer = Build("  A = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n"
                                   "  Online = { Handler = cFullScreenTestScreen Movie = screen.cfg"
                                   " OnlineStateRequired = 1 }\n");
    cTabletScreenLayerHandler& handler = Handler(layer);
    // As the entry point the screen cannot be left: it stays fully active,
    // and later frames queue no second box.
    layer.Activate("Online", 0);
    // The check comes with the first frame in which the screen is shown.
    Frames(layer, 1);
    ASSERT_TRUE(handler.IsGoOnlineBoxOpen());
    // Kept to compare by address later: a second box would be a different object.
    const cGUIMsgBoxProcess* box = handler.GetGoOnlineBox();
    EXPECT_EQ(Str(box->GetTextKey()), "GO_ONLINE");
    EXPECT_EQ(box->GetFunctionCount(), 1);
    Frames(layer, 6);
    EXPECT_EQ(handler.GetGoOnlineBox(), box) << "one box however many frames";

    // Reached from another screen, it goes back to the entry point.
    layer.GetCurrentScreen()->Deactivate(0);
    Frames(layer, 3);
    layer.Activate("A", 0);
    Frames(layer, 2);
    layer.NavForward("Online", 0, 0);
    // Within three frames the screen is shown, found to need the network and left again, now that
    // A lies behind it in the history.
    Frames(layer, 3);
    EXPECT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("A"));
}

TEST_F(FullScreenTest, TheVariantsDriveTheirBackgroundNodes)
{
    {
        cWOBScreenLayer& layer = Build(kTwoScreens, "cTabletKP3ScreenLayerHandler", "kp3_bg.cfg");
        auto& kp3 = static_cast<cTabletKP3ScreenLayerHandler&>(Handler(layer));
        EXPECT_NE(kp3.GetTitle(), nullptr) << "always made";
        layer.Activate("A", 0);
        Frames(layer, 2);
        ASSERT_TRUE(kp3.GetBG().IsValid());
        // This handler turns the BG node on and off with the background animation, which is why
        // the node's visible flag is read.
        layer.UpdateBackgroundAnimation(false);
        EXPECT_FALSE(kp3.GetBG().GetNode()->IsVisibleFlag());
        layer.UpdateBackgroundAnimation(true);
        EXPECT_TRUE(kp3.GetBG().GetNode()->IsVisibleFlag());
        // The screen is taken down and given a few frames to finish before the menu that owns it
        // is removed.
        layer.GetCurrentScreen()->Deactivate(0);
        Frames(layer, 3);
        menu.removeFrom();
        menu.destroy();
    }
    // The second variant gets a menu object of its own, built in the order create, queue,
    // initialize, upload, final pass. As a local it must also be removed and destroyed by the
    // case.
    cWOBMenuObject tqMenu;
    rig.AddConfig("tq.cfg", "Main = { Class = cWOBScreenLayer BackgroundMovie = tq_bg.cfg\n"
                            "  Handler = { Class = cTabletTQScreenLayerHandler }\n" + std::string(kTwoScreens) + "}\n");
    tqMenu.CreateFrom("tq.cfg");
    tqMenu.addTo(load);
    tqMenu.initialize(uploads);
    tqMenu.upload();
    tqMenu.postInitialize();
    auto& layer = *static_cast<cWOBScreenLayer*>(tqMenu.GetLayers()[0].get());
    auto& tq = static_cast<cTabletTQScreenLayerHandler&>(Handler(layer));
    layer.Activate("A", 0);
    Frames(layer, 2);
    ASSERT_TRUE(tq.GetTitleBackground().IsValid());
    // The order takes the node from hidden to shown and back: 2 and 3 hide it, 1 shows it, 6 hides
    // it and 0 shows it.
    for (const int state : {2, 3, 1, 6, 0}) {
        tq.ChangeBGState(state);
        // Only the bit of value 2 counts: 6 is 4 + 2 and hides the title background, while 1 does
        // not have the bit.
        EXPECT_EQ(tq.GetTitleBackground().GetNode()->IsVisibleFlag(), (state & 2) == 0) << state;
        EXPECT_EQ(tq.GetBGState(), state);
    }
    layer.GetCurrentScreen()->Deactivate(0);
    Frames(layer, 3);
    tqMenu.removeFrom();
    tqMenu.destroy();
}

// ---- the full-screen base ----------------------------------------------------------------------

TEST_F(FullScreenTest, AScreenWaitsForItsSpotAndShowsInTheFrameAfterItIsFreed)
{
    cWOBScreenLayer& layer = Build(kTwoScreens);
    // The spot is held under an address, so any object of the case's own will do as another owner.
    int other = 0;
    ASSERT_TRUE(layer.LockRightMenuSpot(&other));
    layer.Activate("A", 0);
    // Five frames are more than an activation needs when the spot is free, so a screen that still
    // has no movie shown is really waiting.
    Frames(layer, 5);
    GUI::cGUIScreen* a = layer.GetScreenByName("A");
    EXPECT_EQ(a->GetState(), GUI::cGUIScreen::StatePreActivating);
    EXPECT_FALSE(a->IsMovieShown());
    // Released with the address that locked it.
    layer.UnlockRightMenuSpot(&other);
    // One frame is enough: the screen tries for the spot again at each update and then shows
    // itself.
    Frames(layer, 1);
    EXPECT_EQ(a->GetState(), GUI::cGUIScreen::StateActive);
    // The logic object owns the spot, not the GUI screen that holds it.
    EXPECT_EQ(layer.GetRightMenuSpotOwner(), &Logic(layer, "A"));
    // Its Deactivated gives the spot back.
    layer.NavForward("B", 0, 0);
    Frames(layer, 4);
    // B waits for the same spot, so it can own it only after A has let go.
    EXPECT_EQ(layer.GetRightMenuSpotOwner(), &Logic(layer, "B"));
}

TEST_F(FullScreenTest, NavigationStartsOnBackWhenBothButtonsAreUsedElseOnHome)
{
    // The three screens cover both buttons, home alone and neither; back and home are on unless a
    // key turns them off.
    cWOBScreenLayer& layer = Build("  Both = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n"
                                   "  HomeOnly = { Handler = cFullScreenTestScreen Movie = screen.cfg UseBackButton = 0 }\n"
                                   "  None = { Handler = cFullScreenTestScreen Movie = screen.cfg UseBackButton = 0"
                                   " UseHomeButton = 0 }\n");
    RecordingScreen& both = Logic(layer, "Both");
    RecordingScreen& home = Logic(layer, "HomeOnly");
    // The first node is where the focus starts. Back comes before home when both are there.
    EXPECT_EQ(both.m_NavigationLayout->GetFirstNode(), &both.m_BackNode);
    EXPECT_EQ(home.m_NavigationLayout->GetFirstNode(), &home.m_HomeNode);
    // The unused node still exists as a member, but it is not active and so cannot take the focus.
    EXPECT_FALSE(home.m_BackNode.m_Active);
    EXPECT_FALSE(both.m_LockScreen) << "no screen lock unless configured";
    EXPECT_EQ(Logic(layer, "None").m_NavigationLayout->GetFirstNode(), nullptr);

    // Shown, the screen's nodes stand for the handler's buttons.
    layer.Activate("Both", 0);
    Frames(layer, 2);
    // The buttons belong to the handler and are shared by its screens. A screen's own nodes are
    // tied to them only when it is shown.
    EXPECT_EQ(both.m_BackNode.m_Button, Handler(layer).GetBackButton());
    EXPECT_EQ(both.m_HomeNode.m_Button, Handler(layer).GetHomeButton());
}

// The table's box comes with a screen that leaves the info-box spot free,
// and neither box with one that hides them (the pause menu's windows, the
// table guide, the results); the group's box never comes empty.
TEST_F(FullScreenTest, TheInfoBoxesComeWithAScreenUnlessItHidesThemAndTheGroupBoxNeverEmpty)
{
    cWOBScreenLayer& layer = Build("  Boxed = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n"
                                   "  Hiding = { Handler = cFullScreenTestScreen Movie = screen.cfg HideInfoPanes = 1 }\n");
    // The GUI owns the boxes; they and the selection go with the case.
    struct Boxes {
        // Done in a destructor so that it also happens when an assertion leaves the case early;
        // otherwise the boxes would stay in the GUI for the next one.
        ~Boxes()
        {
            GUI::gGUI.RemoveGUILayer(Qe::PureString("GroupInfoPane"));
            GUI::gGUI.RemoveGUILayer(Qe::PureString("InfoPane"));
            gGroupSelected = selected;
        }
        // Takes the value as the struct is made, before the case changes the selection below.
        bool selected = gGroupSelected;
    } boxes;
    // Made with new because the GUI takes them over. The names are the ones the screens look the
    // boxes up by.
    RigBox& table = *new RigBox("InfoPane");
    RigBox& group = *new RigBox("GroupInfoPane");
    GUI::gGUI.AddGUILayer(&table);
    GUI::gGUI.AddGUILayer(&group);
    // With no group selected, the table's box is the one to come.
    gGroupSelected = false;
    EXPECT_FALSE(Logic(layer, "Boxed").m_HideInfoPanes) << "the boxes show unless the screen says otherwise";

    layer.Activate("Boxed", 0);
    Frames(layer, 3);
    EXPECT_TRUE(table.active) << "the table's box comes with the screen";
    layer.NavForward("Hiding", 0, 0);
    Frames(layer, 4);
    ASSERT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("Hiding"));
    EXPECT_FALSE(table.active) << "a screen with HideInfoPanes shows no table box";
    // With a group selected in the collection its box shows, and goes too.
    layer.NavBack(1, 0, 0);
    Frames(layer, 4);
    // The selection is changed while the screen is already up, so the box is asked for directly
    // instead of by a new activation.
    gGroupSelected = true;
    Logic(layer, "Boxed").ActivateGroupInfoPane();
    ASSERT_TRUE(group.active);
    layer.NavForward("Hiding", 0, 0);
    // The group's box has to go on the way to a hiding screen, although the group is still
    // selected.
    Frames(layer, 4);
    ASSERT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("Hiding"));
    EXPECT_FALSE(group.active) << "a screen with HideInfoPanes shows no group box";
    EXPECT_FALSE(table.active);

    // The group's box with nothing in it stays away; with something it comes.
    group.content = false;
    // Called on the screen that hides the boxes: the key governs what its activation does, and a
    // direct call still decides by the box's content.
    Logic(layer, "Hiding").ActivateGroupInfoPane();
    EXPECT_FALSE(group.active) << "an empty group box";
    group.content = true;
    Logic(layer, "Hiding").ActivateGroupInfoPane();
    EXPECT_TRUE(group.active);
    // Puts the box into the state of one that was up and has since lost its content.
    group.active = true;
    group.content = false;
    Logic(layer, "Hiding").ActivateGroupInfoPane();
    EXPECT_FALSE(group.active) << "a group box that has emptied goes";
    // The table's box comes whatever its panes hold.
    table.content = false;
    // The table's box has no such condition: it comes up with content false as well.
    Logic(layer, "Hiding").ActivateInfoPane();
    EXPECT_TRUE(table.active);
}

TEST_F(FullScreenTest, BackWithOneScreenInTheHistoryDoesNothing)
{
    cWOBScreenLayer& layer = Build(kTwoScreens);
    layer.Activate("A", 0);
    Frames(layer, 2);
    // Back and home are both tried, as each would otherwise leave the only screen and the layer
    // would have nothing to show.
    Logic(layer, "A").OnDefaultBack();
    Logic(layer, "A").OnDefaultHome();
    Frames(layer, 2);
    EXPECT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("A"));
    // The history still holds the entry point, and the screen was not started on its way out.
    EXPECT_EQ(layer.m_History.count, 1);
    EXPECT_EQ(layer.GetCurrentScreen()->GetState(), GUI::cGUIScreen::StateActive);
}

TEST_F(FullScreenTest, KeysAndButtonLayerButtonsBecomeGUIButtons)
{
    cWOBScreenLayer& layer = Build(kTwoScreens);
    layer.Activate("A", 0);
    Frames(layer, 2);
    RecordingScreen& a = Logic(layer, "A");
    // Which GUI button a key becomes. Keys 6 and 7 both give button 1; keys 4 and 8 give none.
    const struct {
        int key;
        int button;  // -1: not consumed
    } keys[] = {{0, 6}, {1, 5}, {2, 7}, {3, 4}, {4, -1}, {5, 0}, {6, 1}, {7, 1}, {8, -1}};
    for (const auto& k : keys) {
        a.buttons.clear();
        GUI::sButtonEventData event = Press(k.key);
        // The recording screen accepts every button, so a false answer can only mean that the key
        // was not translated.
        EXPECT_EQ(a.OnKeyEvent(event), k.button >= 0) << "key " << k.key;
        EXPECT_EQ(a.buttons, k.button >= 0 ? std::vector<int>{k.button} : std::vector<int>{}) << "key " << k.key;
    }
    a.buttons.clear();
    // Ids 0 to 4 are tried and give 0, 1, 3, 2: ids 2 and 3 cross over, and id 4 gives nothing.
    for (int id = 0; id < 5; ++id) a.OnShortcutButtonEven(0, id);
    // The same id with another event number must add nothing to the list.
    a.OnShortcutButtonEven(1, 0);
    EXPECT_EQ(a.buttons, (std::vector<int>{0, 1, 3, 2})) << "ids 0-3 only, event 0 only";
}

TEST_F(FullScreenTest, TheVersionCheckPassesTheProgramsVersionAndQueuesAPatchBoxAboveIt)
{
    cWOBScreenLayer& layer = Build(kTwoScreens);
    RecordingScreen& a = Logic(layer, "A");
    // Taken from the configuration, so the case does not depend on which version is set.
    const int version = gGameConfig.GetGameVersion();
    // A table made for this version or an older one passes without a box; one made for a later
    // version is refused.
    EXPECT_TRUE(a.CheckTableVersion(version));
    EXPECT_TRUE(a.CheckTableVersion(version - 1));
    EXPECT_FALSE(a.m_LastBox);
    EXPECT_FALSE(a.CheckTableVersion(version + 1));
    ASSERT_TRUE(a.m_LastBox);
    EXPECT_EQ(Str(a.m_LastBox->GetTextKey()), "PATCH_REQUIRED");
    // The box only tells the player, so it has a single function.
    EXPECT_EQ(a.m_LastBox->GetFunctionCount(), 1);
    // Starting an unknown table does nothing.
    a.ChangeToGame(123456, 0, 4, false);
    EXPECT_FALSE(gameFlow.isChangePending());
    EXPECT_EQ(layer.GetCurrentScreen(), nullptr);
}

TEST_F(FullScreenTest, AnOrientationPassFiresNoSecondEnterEventAndLeavesTheBackgroundState)
{
    cWOBScreenLayer& layer = Build("  A = { Handler = cFullScreenTestScreen Movie = screen.cfg BGState = 3 }\n");
    cTabletScreenLayerHandler& handler = Handler(layer);
    layer.Activate("A", 0);
    Frames(layer, 2);
    RecordingScreen& a = Logic(layer, "A");
    // The base for the comparison: one real activation, one event.
    EXPECT_EQ(a.enters, 1);
    EXPECT_EQ(handler.GetBGState(), 3);

    // A value the screen would not set itself. If the pass below applied BGState again, it would
    // be back at 3.
    handler.ChangeBGState(7);
    GUI::cGUIScreen* screen = layer.GetScreenByName("A");
    // A turn takes the screen down and up again with this flag, and both calls need it to count as
    // the same visit.
    screen->Deactivate(cDelayedActivationScreen::OrientationPass);
    Frames(layer, 3);
    screen->Activate(cDelayedActivationScreen::OrientationPass);
    Frames(layer, 3);
    EXPECT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
    // Still one event, although the screen has gone through a full deactivation and activation.
    EXPECT_EQ(a.enters, 1);
    EXPECT_EQ(handler.GetBGState(), 7);

    // A real visit fires again.
    screen->Deactivate(0);
    Frames(layer, 3);
    screen->Activate(0);
    Frames(layer, 3);
    EXPECT_EQ(a.enters, 2);
    EXPECT_EQ(handler.GetBGState(), 3);
}

// Home in the pause menu: a two-table or online game always asks; single
// and hot-seat play ask only while a game runs or a stored state is held,
// and otherwise leave at once through the loading screen.
TEST_F(FullScreenTest, HomeInThePauseMenuAsksOnlyWhenSomethingWouldBeLost)
{
    rig.SetStrings("REALLYWANTEXITTOMAINMENU=Really?\nEXITGAME_PROGRESSLOST=Lost\nCONTINUE=Go\nMBCANCEL=No\n");
    // Supplies the game flow and the table that a pause menu looks at; the rounds below set their
    // state.
    MenuRig::RunningTable table;
    rig.AddConfig("pause.cfg", "Pause = { Class = cWOBScreenLayer BackgroundMovie = tablet_bg.cfg PauseMenu = 1\n"
                               "  Handler = { Class = cTabletScreenLayerHandler }\n"
                               "  PauseScreen = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n"
                               "  LoadingScreen = { Handler = cLoadingScreen Movie = loading.cfg } }\n");
    // A menu of its own, since PauseMenu is a key of the layer that Build does not write. The case
    // takes it down itself at the end.
    cWOBMenuObject pause;
    pause.CreateFrom("pause.cfg");
    pause.addTo(load);
    pause.initialize(uploads);
    pause.upload();
    pause.postInitialize();
    auto& layer = *static_cast<cWOBScreenLayer*>(pause.GetLayers()[0].get());
    RecordingScreen& screen = Logic(layer, "PauseScreen");
    ASSERT_TRUE(screen.IsPauseMenu());
    // In the pause menu the screen works on the table being played, not on the one selected in the
    // collection.
    EXPECT_EQ(screen.GetPlayTableID(), table.Flow().GetPlayTableID());

    // Types -1 and 1 ask with nothing at stake. Type 0 asks for its running game and type 2 for
    // its stored state, while type 0 with neither leaves at once.
    const struct {
        int gameType;
        bool inProgress;
        bool stored;
        const char* asks;  // null: leaves at once
    } cases[] = {{-1, false, false, "REALLYWANTEXITTOMAINMENU"}, {1, false, false, "REALLYWANTEXITTOMAINMENU"},
                 {0, true, false, "EXITGAME_PROGRESSLOST"},     {2, false, true, "EXITGAME_PROGRESSLOST"},
                 {0, false, false, nullptr}};
    for (const auto& c : cases) {
        // All three conditions are set in every round, so nothing is left over from the round
        // before; without a stored state an empty reference is set.
        table.Flow().setGameType(c.gameType);
        table.Table().m_GameInProgress = c.inProgress;
        table.Flow().setStoredState(c.stored ? PlatformLib::DataBuffer::Copy("state", 5)
                                             : PlatformLib::RCOReference<PlatformLib::DataBuffer>());
        // Cleared so that a box found afterwards belongs to this round.
        screen.m_LastBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
        layer.Activate("PauseScreen", 0);
        Frames(layer, 2);
        screen.OnDefaultHome();
        if (c.asks) {
            ASSERT_TRUE(screen.m_LastBox) << c.gameType;
            EXPECT_EQ(Str(screen.m_LastBox->GetTextKey()), c.asks) << c.gameType;
            // Staying and leaving are both on offer, hence two functions.
            EXPECT_EQ(screen.m_LastBox->GetFunctionCount(), 2);
            EXPECT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("PauseScreen"));
            // Withdraws the box, so it does not stay open into the next round.
            screen.m_LastBox->Invalidate(true);
        } else {
            EXPECT_FALSE(screen.m_LastBox);
            ASSERT_EQ(layer.GetCurrentScreen()->GetName(), Qe::PureString("LoadingScreen"));
            auto& loading = Logic<cLoadingScreen>(layer, "LoadingScreen");
            // The loading screen may already have passed its object on. Then the game flow has a
            // change pending; if not, the object it still holds must be the one for the main menu.
            const bool handed = loading.GetPendingObject() == nullptr;
            EXPECT_TRUE(handed ? gameFlow.isChangePending()
                               : dynamic_cast<cGUIMainMenuGameFlowObject*>(loading.GetPendingObject()) != nullptr);
        }
        // Each round starts from a fresh activation, so whichever screen is current now has to be
        // left first.
        layer.GetCurrentScreen()->Deactivate(0);
        Frames(layer, 3);
    }
    // Set back before the running table goes out of scope at the end of the case.
    table.Table().m_GameInProgress = false;
    pause.removeFrom();
    pause.destroy();
}

// ---- stored-state jobs -----------------------------------------------------------------------

// A logic that stores `size` bytes of a counting pattern, or refuses.
class PatternLogic : public LogicTable {
public:
    bool IsLoaded() const override { return true; }
    PlayTable* GetPlayTable() override { return nullptr; }
    void AddToLoadRepository(Qe::LoadRepository&, Qe::PureString, Qe::PureString) override {}
    void Initialize() override {}
    void PreProcess(float) override {}
    void PostProcess(float, bool) override {}
    void Restart() override {}
    void Shutdown() override {}
    float GetSpeedFactor() const override { return 1; }
    float GetLogicTime() const override { return 0; }
    float GetGameStartTime() const override { return 0; }
    void SetFactorySettings() override {}
    // Keeps a copy of what comes in, so the case can compare it byte for byte with the pattern.
    bool SetStoredState(const char* data, int length) override
    {
        restored.assign(data, data + length);
        return true;
    }
    bool GetStoredState(char* data, int capacity, int& length) override
    {
        // Set first, so a refusal reports a length of 0 and leaves the caller's buffer untouched.
        length = 0;
        // Refuses as a whole and never writes part of a state.
        if (size > capacity) return false;
        // Byte i is i * 7 + 1 cut to 8 bits: 1, 8, 15 and so on. Neighbours differ, so a shift by
        // one byte is noticed.
        for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 1);
        length = size;
        return true;
    }
    // The case raises this above the job's capacity to bring about the refusal.
    int size = 1000;
    std::vector<char> restored;
};

TEST_F(FullScreenTest, TheSaveJobsStateComesBackThroughTheLoadJobAndACutStateIsNotKept)
{
    PatternLogic logic;
    SaveTableJob save;
    // The job works on whatever logic it is given, so it has to be set before Start.
    save.m_Logic = &logic;
    save.Start();
    // No frame runs in between: the job does its work inside Start here.
    ASSERT_TRUE(save.IsFinished());
    ASSERT_TRUE(save.GetBuffer());
    // The buffer has the length the logic reported and not the job's capacity.
    EXPECT_EQ(save.GetBuffer()->GetLength(), 1000);

    // The load job gets the very buffer the save job made, so the bytes go the whole way round.
    LoadTableJob restore(save.GetBuffer());
    restore.m_Logic = &logic;
    restore.Start();
    EXPECT_TRUE(restore.IsFinished());
    EXPECT_TRUE(restore.Succeeded());
    ASSERT_EQ(logic.restored.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(logic.restored[i], static_cast<char>(i * 7 + 1)) << i;

    // A state that does not fit the buffer leaves none: closing the guide
    // then restarts the table instead of loading half a game.
    logic.size = SaveTableJob::Capacity + 1;
    SaveTableJob tooBig;
    tooBig.m_Logic = &logic;
    tooBig.Start();
    // A job that fails also counts as finished, so the buffer and not this flag tells whether
    // there is a state.
    EXPECT_TRUE(tooBig.IsFinished());
    EXPECT_FALSE(tooBig.GetBuffer());
}

// ---- the loading screen ----------------------------------------------------------------------

const char* const kLoading = "  A = { Handler = cFullScreenTestScreen Movie = screen.cfg }\n"
                             "  LoadingScreen = { Handler = cLoadingScreen Movie = loading.cfg"
                             " Tips = [ TIP_A TIP_B TIP_C ] }\n";

std::string Narrow(const std::u16string& text)
{
    // Cuts each unit down to a char, which is enough for the plain ASCII texts it is used on.
    return std::string(text.begin(), text.end());
}

TEST_F(FullScreenTest, TipsShowAsAPermutationEachFor480Updates)
{
    cWOBScreenLayer& layer = Build(kLoading);
    auto& loading = Logic<cLoadingScreen>(layer, "LoadingScreen");
    ASSERT_NE(loading.GetTipText(), nullptr);
    ASSERT_NE(loading.GetLoadingLabel(), nullptr) << "no title key: the blinking label";
    // A fixed seed makes the order the same in every run; the checks below would hold for any
    // order.
    Qe::fastRandom = Qe::FastRandom(12345);
    // Shown at once (no animation to wait for): the first tip is up.
    layer.Activate("LoadingScreen", 0);
    // Active straight from the call, with no frame run, so no update has been counted against the
    // first tip yet.
    ASSERT_EQ(layer.GetCurrentScreen()->GetState(), GUI::cGUIScreen::StateActive);
    ASSERT_EQ(loading.GetTipOrderLength(), 3);
    std::set<int> order(loading.GetTipOrder(), loading.GetTipOrder() + 3);
    // Three entries that form the set 0, 1, 2 can have no repeat, so each tip comes once in a
    // round.
    EXPECT_EQ(order, (std::set<int>{0, 1, 2}));

    const char* names[3] = {"Alpha", "Beta", "Gamma"};
    std::vector<std::string> shown;
    const auto current = [&] { return Narrow(loading.GetTipText()->GetText()); };
    shown.push_back(current());
    for (int tip = 0; tip < 3; ++tip) {
        // The tip stays until its 480 updates are over, then the next.
        for (int i = 0; i < cLoadingScreen::TipFrames - 1; ++i) loading.OnUpdate(1.0f / 60);
        EXPECT_EQ(current(), shown.back()) << "tip " << tip;
        // The loop above makes 479 updates, during which the text must not change; this is the
        // 480th, which brings the next tip.
        loading.OnUpdate(1.0f / 60);
        shown.push_back(current());
    }
    // The texts on show have to follow the order the screen drew, so the order is not just kept
    // but used.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown[i], names[loading.GetTipOrder()[i]]);
    // The fourth text comes after 3 x 480 updates and is the first one again, so the order is not
    // drawn anew.
    EXPECT_EQ(shown[3], shown[0]) << "the order starts again";

    // Buttons and touches do nothing while loading.
    GUI::sButtonEventData back = Press(1);
    GUI::sTouchEventData touch;
    // Answering true takes the input away from everything behind, so a back key cannot leave the
    // screen in the middle of a load.
    EXPECT_TRUE(loading.OnButtonEvent(back));
    EXPECT_TRUE(loading.OnTouchEvent(touch));
}

TEST_F(FullScreenTest, LoadingTipsAndLabelFollowTheConfiguration)
{
    // 70 tips, more than the screen keeps; the same name serves for all, as only the number
    // matters.
    std::string many = "  Many = { Handler = cLoadingScreen Movie = loading.cfg Tips = [";
    for (int i = 0; i < 70; ++i) many += " TIP_A";
    many += " ] }\n";
    cWOBScreenLayer& layer = Build("  Titled = { Handler = cLoadingScreen Movie = loading.cfg TitleKey = TITLE }\n"
                                   "  Empty = { Handler = cLoadingScreen Movie = loading.cfg Tips = \"\" }\n" + many);
    // The title and the blinking label are alternatives, so a title key means the label is not
    // made.
    EXPECT_EQ(Logic<cLoadingScreen>(layer, "Titled").GetLoadingLabel(), nullptr) << "a title key: no label";
    for (const char* name : {"Titled", "Empty"}) {
        layer.Activate(name, 0);
        Frames(layer, 2);
        EXPECT_EQ(Logic<cLoadingScreen>(layer, name).GetTipOrderLength(), 0) << name;
        EXPECT_TRUE(Logic<cLoadingScreen>(layer, name).GetTipText()->GetText().empty()) << name;
        // The next screen is activated as an entry point too, so this one has to be gone by then.
        layer.GetCurrentScreen()->Deactivate(0);
        Frames(layer, 3);
    }
    layer.Activate("Many", 0);
    Frames(layer, 2);
    // The list is cut at MaxTips and not refused, so a long list still gives tips.
    EXPECT_EQ(Logic<cLoadingScreen>(layer, "Many").GetTipOrderLength(), cLoadingScreen::MaxTips);
}

TEST_F(FullScreenTest, OnALimitedDeviceTheLogoKeepsItsDefaultTexture)
{
    // Set before the menu is built, so that the screen already finds a limited device when it is
    // made.
    rig.SetLimitedDevice(true);
    cWOBScreenLayer& layer = Build(kLoading);
    auto& loading = Logic<cLoadingScreen>(layer, "LoadingScreen");
    layer.Activate("LoadingScreen", 0);
    Frames(layer, 2);
    cGUIQEPlaneNode* logo = loading.GetLogo().AsPlane();
    ASSERT_NE(logo, nullptr);
    // The logo must show something other than the screen's own picture, and the next check adds
    // that the picture has no texture at all.
    EXPECT_NE(logo->GetCurrentTexture(), &loading.GetPicture());
    EXPECT_EQ(loading.GetPicture().GetTexture(), nullptr);
}

TEST_F(FullScreenTest, TheObjectIsHandedOverInTheFirstIdleFrameAndOnlyOnce)
{
    cWOBScreenLayer& layer = Build(kLoading);
    auto& loading = Logic<cLoadingScreen>(layer, "LoadingScreen");
    // A replaced object is deleted, the new one kept.
    loading.SetGFObject(new GameFlowObject());
    auto* next = new GameFlowObject();
    loading.SetGFObject(next);
    EXPECT_EQ(loading.GetPendingObject(), next);
    // The screen waits while the flow is changing, so the hand-over can only be expected from an
    // idle flow.
    ASSERT_FALSE(gameFlow.isChanging());
    layer.Activate("LoadingScreen", 0);
    Frames(layer, 3);
    // Giving the object away clears the pointer, so later frames have nothing to hand over a
    // second time and the screen no longer owns it.
    EXPECT_EQ(loading.GetPendingObject(), nullptr);
    EXPECT_TRUE(gameFlow.isChangePending());
    // A plain flow object is no table, so the hand-over must not be counted as one.
    EXPECT_FALSE(loading.HandedOverTable());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
