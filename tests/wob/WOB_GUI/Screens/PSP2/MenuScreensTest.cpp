// The menu screen and the screens built on it, in a screen layer of the
// tablet handler: the component pool and its ids, menu switches after the
// "out" clips, the default focus, the start commands, the feature list; the
// table screen's menus by catalogue state and its following the catalogue;
// the controls screens; the audio, visual and arcade-effects settings with
// their profile writes.
#include "wob/WOB_GUI/rig/ComponentMovies.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "Catalogue/PreviewTableInfo.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/StoreEvents.h"
#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "shell/UserProfileProcesses.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/Slider.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/Screens/GUIMenuOption.h"
#include "WOB_GUI/Screens/PSP2/ControlsScreen.h"
#include "WOB_GUI/Screens/PSP2/LoadingScreen.h"
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"
#include "WOB_GUI/Screens/PSP2/SettingsScreens.h"
#include "WOB_GUI/Screens/PSP2/TableScreen.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"
#include "shell/GameConfig.h"
#include "shell/GameFlow.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxInstances.h"
#include "shell/Globals.h"
#include "shell/SoundManager.h"
#include "shell/StringTable.h"
#include "shell/UserProfile.h"
#include "table/GameFlowObject_Table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// A menu screen that journals what its menus call.
class NotingScreen : public cMenuScreen {
public:
    static tClassRTI<NotingScreen> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Note(int value) { notes.push_back(value); }
    std::vector<int> notes;
};

// The string is the name that the menu texts use: `Handler = cMenuScreensTestScreen` creates the
// screen and `Target = cMenuScreensTestScreen` aims a list at it. Note is registered as a property
// so that a list's script can call it, and the parent entry makes the class count as a
// cMenuScreen.
tClassRTI<NotingScreen> NotingScreen::s_ClassRTI("cMenuScreensTestScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cMenuScreen>();
    rti.AddProperty(MakeRTIFunction<&NotingScreen::Note>("Note"));
});

// Lets the menus reach a NotingScreen from their scripts. A screen picks it by class name through
// its CustomInterface key, and "this.Interface:Note(n)" then ends in NotingScreen::Note.
class cMenuScreensTestInterface : public tGUIMenuInterface<NotingScreen> {
public:
    static tClassRTI<cMenuScreensTestInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};
QE_MENU_SCREEN_INTERFACE_RECORD(cMenuScreensTestInterface, NotingScreen);

// The tablet handler's background: title, home, back, background clip.
std::string TabletMovie()
{
    // The fragment starts at the equals sign, so the caller puts the node's name in front of it;
    // Home and Back share it below.
    const std::string button = " = { Class = cGUIQEGroupNode Area = { Class = cGUIQERectangleAreaNode Rectangle = box }"
                               " Anim = { Class = cGUIQEAnimNode File = ui.qea } }\n";
    return "Root = { Class = cGUIQEModelNode File = bg_land.qem\n"
           "  Title = { Class = cGUIQEGroupNode\n"
           "    Text = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 } }\n"
           "  Home" + button + "  Back" + button +
           "  Background = { Class = cGUIQEGroupNode Anim = { Class = cGUIQEAnimNode File = ui.qea } }\n}\n";
}

// A menu screen's movie: "Root.Anim" and `buttons` menu buttons,
// `choosers` choosers and `sliders` sliders under "Root.Buttons".
std::string PoolMovie(int buttons, int choosers, int sliders)
{
    // Leaves the Root and Buttons blocks open. The loops below fill Buttons, and the last line
    // closes both.
    std::string text = "Root = { Class = cGUIQEModelNode File = button.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  Buttons = { Class = cGUIQEGroupNode\n";
    // The number is appended to "Menu0" without padding, so the tenth node is "Menu010" and not
    // "Menu10". The pool test checks this path.
    for (int i = 1; i <= buttons; ++i)
        text += "  Menu0" + std::to_string(i) + " = { Class = cGUIQEModelNode File = menubutton.qem\n" +
                MenuRig::MenuButtonChildren() + "  }\n";
    // Choosers and sliders follow the buttons. With PoolMovie(10, 1, 1) the screen's components
    // are therefore buttons at 0 to 9, the chooser at 10 and the slider at 11, and the tests index
    // them that way.
    for (int i = 1; i <= choosers; ++i) text += MenuRig::ButtonNode("Chooser0" + std::to_string(i), MenuRig::ChooserChildren(true));
    for (int i = 1; i <= sliders; ++i) text += MenuRig::ButtonNode("Slider0" + std::to_string(i), MenuRig::SliderChildren());
    return text + "  }\n}\n";
}

// The text stops inside the Controls block. SetUp appends the Nudge slider and the Default button
// and then closes Default, Controls and Root, so whatever is added here has to leave those two
// blocks open.
const char* const kControlsMovie =
    "Root = { Class = cGUIQEModelNode File = button.qem\n"
    "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
    "  Controls = { Class = cGUIQEGroupNode\n"
    "    ClipArea = { Class = cGUIQERectangleAreaNode Rectangle = box }\n";

// Turns the engine's string view into a std::string for comparing and printing. A null pointer
// becomes "" and a negative length becomes 0, since std::string can take neither.
std::string Str(Qe::PureString s) { return std::string(s.data() ? s.data() : "", size_t(s.length() > 0 ? s.length() : 0)); }

// A list with the options (each a block text).
std::string List(const std::string& options, const std::string& keys = "")
{
    // `keys` goes in front of the options as raw text, for example "DefaultSelected = 1".
    return "{ Class = cGUIMenuList " + keys + " Options = [ " + options + " ] }\n";
}
std::string Noting(int value)
{
    // The list's OnPreActivate script notes `value` on the screen when the menu is laid out, so
    // the screen's notes show which menus were really built and in what order. The single button
    // gives each such menu exactly one option.
    return "{ Class = cGUIScriptedMenuList Target = cMenuScreensTestScreen OnPreActivate = \"this.Interface:Note(" +
           std::to_string(value) + ")\" Options = [ { Class = cGUIMenuButton Command = 4 } ] }\n";
}

// Builds a menu from text, runs it frame by frame and puts the global state back. A test sets up
// catalogue entries and the profile, calls Build once, and then reaches the screens through Logic
// (the handler as it is) or Show (the handler after its screen has become active). Profile,
// catalogue, active table id and process manager are globals shared by the tests, which is why
// SetUp and TearDown reset or restore them.
class MenuScreensTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The movies are put into the packages before the mount, because the screens built later
        // name them by these file names.
        packages = MenuRig::ComponentPackages();
        packages.config["tablet_bg.cfg"] = TabletMovie();
        packages.config["pool.cfg"] = PoolMovie(10, 1, 1);
        packages.config["small.cfg"] = PoolMovie(3, 0, 0);
        packages.config["five.cfg"] = PoolMovie(5, 0, 0);
        packages.config["loading.cfg"] = "Root = { Class = cGUIQEModelNode File = ui.qem }\n";
        packages.config["controls.cfg"] = std::string(kControlsMovie) +
                                          MenuRig::ButtonNode("Nudge", MenuRig::SliderChildren()) +
                                          "  Default = { Class = cGUIQEModelNode File = menubutton.qem\n" +
                                          MenuRig::MenuButtonChildren() + "  } } }\n";
        rig.Mount(packages);
        // Entries are parted by real line breaks, so the break inside FEATURES is written as a
        // backslash and an n. BASE_SELECT_SKIN is the caption that the skin test expects for the
        // table with the short name BASE.
        rig.SetStrings("hello=Hello\nBASE_SELECT_SKIN=Pick a look\nFEATURES=One\\nTwo\nCONTINUE=Continue\n");
        // Taken before the test body runs, so that Put restores what was there before any change
        // of the test.
        saved.Take();
        // Empties the shared catalogue and clears the active table, so that a test sees just the
        // entries it makes itself.
        gTableInfoHolder.Reset();
        gActiveTableID = -1;
    }
    void TearDown() override
    {
        // The menu is unloaded only if Build got as far as loading it; a test that stops earlier
        // has nothing to unload.
        if (m_Built) MenuRig::UnloadMenuObject(menu);
        MenuRig::FinishProcesses(now);
        gameFlow.changeTo(nullptr);
        // The catalogue goes first, because its entries hold plain pointers to the previews that
        // the next line deletes.
        gTableInfoHolder.Reset();
        for (cPreviewTableInfo* preview : previews) delete preview;
        previews.clear();
        gActiveTableID = -1;
        saved.Put();
    }
    cWOBScreenLayer& Build(const std::string& screens, const std::string& layerKeys = "")
    {
        // Writes a menu with one layer, "Main". `layerKeys` lands among the layer's own keys, such
        // as "PauseMenu = 1", and `screens` among its screens. A LoadingScreen is added each time,
        // since starting a game hands the table to it and some tests use it as a place to go to
        // when leaving a screen.
        rig.AddConfig("menu.cfg", "Main = {\n  Class = cWOBScreenLayer\n  BackgroundMovie = tablet_bg.cfg\n" + layerKeys +
                                      "  Handler = { Class = cTabletScreenLayerHandler }\n" + screens +
                                      "  LoadingScreen = { Handler = cLoadingScreen Movie = loading.cfg }\n}\n");
        MenuRig::LoadMenuObject(menu, "menu.cfg", load, uploads);
        // The cast below takes the first layer as a cWOBScreenLayer, which holds because the text
        // above declares one layer of that class.
        EXPECT_EQ(menu.GetLayers().count, 1);
        m_Built = true;
        layer = static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
        return *layer;
    }
    template <class T>
    T& Logic(const char* name)
    {
        // The cast is unchecked: T has to be the class named by the screen's Handler key, or a
        // base of it, and the name has to be one of the screens given to Build. It does not
        // activate the screen, so a test can call a handler that has not been shown.
        return *static_cast<T*>(layer->GetScreenByName(name)->GetHandler());
    }
    // Frames of the GUI root (the layer joined it): updates, then the
    // movies' clips.
    void Frames(int n)
    {
        // Each round is a step of 1/60 second. The 40 and 45 frames used by the tests are about
        // 0.67 and 0.75 seconds, time for the out clips and then the in clips to run.
        for (int i = 0; i < n; ++i) {
            GUI::gGUI.Process(1.0f / 60);
            GUI::gGUI.PreRender();
        }
    }
    // The screen named, fully active: the layer's first, or navigated to
    // (the screen before plays out).
    template <class T = cMenuScreen>
    T& Show(const char* name)
    {
        // With no current screen there is nothing to play out, so three frames are enough.
        // Otherwise the old screen has to finish its out clips before the new one becomes active,
        // hence the 45 frames of the other branch.
        if (!layer->GetCurrentScreen()) {
            layer->Activate(Qe::PureString(name), 0);
            Frames(3);
        } else {
            layer->NavForward(Qe::PureString(name), 0, 0);
            Frames(45);
        }
        // A plain expectation, so a screen that is not active is reported with its name and the
        // test goes on.
        EXPECT_EQ(layer->GetScreenByName(name)->GetState(), GUI::cGUIScreen::StateActive) << name;
        return Logic<T>(name);
    }
    // An installed catalogue entry.
    static cTableInfoBase& Entry(int id, int state = cTableInfoBase::TTL_Installed)
    {
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(id);
        // State and installed flag are set together, as the tests that finish a download do by
        // hand. An entry whose two fields disagree would be neither a table to download nor an
        // installed one.
        entry->m_State = static_cast<s8>(state);
        entry->m_Installed = state == cTableInfoBase::TTL_Installed;
        entry->m_TableInfo.contextId = id;
        // Equal to the program's version, so the entry does not count as too new. The two-tables
        // test adds 1 to get one that does.
        entry->m_TableInfo.appVersion = gGameConfig.GetGameVersion();
        return *entry;
    }
    static cPreviewTableInfo& Preview(cTableInfoBase& entry)
    {
        // Creates the preview on the first call and gives back the same one afterwards. The entry
        // holds a plain pointer, so each new preview is also listed in `previews`, from which
        // TearDown deletes it.
        if (!entry.m_Preview) {
            entry.m_Preview = new cPreviewTableInfo();
            previews.push_back(entry.m_Preview);
        }
        return *entry.m_Preview;
    }
    // Counts the components in use. The pool has a fixed size set by the movie, and a menu
    // activates as many of them as it has options, so this is the number of options laid out.
    static int ActiveComponents(const cMenuScreen& screen)
    {
        int n = 0;
        for (int i = 0; i < screen.GetComponents().count; ++i) n += screen.GetComponents()[i]->IsActive();
        return n;
    }

    // Members are destroyed in reverse order, so the menu and the repositories go before the rig
    // and the packages declared above them.
    MenuRig::GuiPackages packages;
    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    // Null until Build sets it. It points into `menu`, so it must not be used after the menu is
    // unloaded.
    cWOBScreenLayer* layer = nullptr;
    // The profile settings the screens change, put back after each test.
    struct Saved {
        int nudge, popup, major;
        float sensitivity, sfx, physical, music;
        unsigned short hud;
        u8 orientation;
        bool trail, competition;
        // Reads the same settings that Put writes. A setting that a new test changes needs a field
        // and a line in both, or its value leaks into the tests that run later.
        void Take()
        {
            nudge = userProfile.control_nudge();
            sensitivity = userProfile.control_nudgeSensitivity();
            sfx = userProfile.sfxVolume();
            physical = userProfile.physicalSfxVolume();
            music = userProfile.musicVolume();
            hud = userProfile.tableHudLayout();
            orientation = userProfile.screenOrientation();
            popup = userProfile.popupScore();
            major = userProfile.majorPopupScore();
            trail = userProfile.ballTrailEnabled();
            competition = userProfile.competitionNotifyEnabled();
        }
        void Put() const
        {
            userProfile.setControl_nudge(nudge);
            userProfile.SetControl_nudgeSensitivity(sensitivity);
            userProfile.setSfxVolume(sfx);
            userProfile.setPhysicalSfxVolume(physical);
            userProfile.setMusicVolume(music);
            userProfile.setTableHudLayout(hud);
            // Written through the reference that the getter returns, where the other settings go
            // through setters.
            userProfile.screenOrientation() = orientation;
            userProfile.setPopupScore(popup);
            userProfile.setMajorPopupScore(major);
            userProfile.setBallTrailEnabled(trail);
            userProfile.setCompetitionNotifyEnabled(competition);
        }
    } saved;
    // Starts from the process manager's last time, because that manager is global and has already
    // been advanced by earlier tests. TearDown finishes the remaining processes from this time.
    double now = PlatformLib::gProcessManager.GetLastTime();
    // Static because Preview is static. TearDown empties it, so it holds the previews of the
    // running test.
    static std::vector<cPreviewTableInfo*> previews;

private:
    bool m_Built = false;
};

std::vector<cPreviewTableInfo*> MenuScreensTest::previews;

// ---- the menu screen -------------------------------------------------------------------------

TEST_F(MenuScreensTest, ThePoolRunsButtonsThenChoosersThenSlidersUpToTheTenthMenuNode)
{
    Build("  A = { Handler = cMenuScreen Movie = pool.cfg MovieP = pool.cfg\n"
          "    MenuSet = { Class = cGUIMenuSet Menu = [ " + List("") + " ] } }\n");
    cMenuScreen& a = Logic<cMenuScreen>("A");
    const auto& pool = a.GetComponents();
    // Ten buttons, one chooser and one slider. The assertion stops the test here if the count is
    // off, as the lines below index up to 11.
    ASSERT_EQ(pool.count, 12);
    for (int i = 0; i < pool.count; ++i) EXPECT_EQ(pool[i]->GetId(), i);
    EXPECT_EQ(Str(pool[9]->GetNodePath()), "Root.Buttons.Menu010");
    EXPECT_NE(dynamic_cast<cMenuButtonComponent*>(pool[9]), nullptr);
    EXPECT_NE(dynamic_cast<cGUIChooser*>(pool[10]), nullptr);
    EXPECT_NE(dynamic_cast<cGUISlider*>(pool[11]), nullptr);
    // The menu set talks to the built-in interface; outside the pause menu
    // the side may change.
    EXPECT_EQ(a.GetMenuSet()->GetInterface(), a.GetMenuInterface());
    EXPECT_FALSE(a.IsSideChangeDisabled(""));
}

// Checks that a menu switch is a request which takes effect later. Showing the screen notes 0; the
// calls for 1 and 2 both come before the next frame, and the second replaces the first. Menu 1 is
// thus never laid out, its script never runs, and the notes end as 0, 2.
TEST_F(MenuScreensTest, TwoSwitchesInOneFrameLayOutOnlyTheSecondAfterTheOutClips)
{
    Build("  A = { Handler = cMenuScreensTestScreen Movie = small.cfg MovieP = small.cfg CustomInterface = cMenuScreensTestInterface\n"
          "    MenuSet = { Class = cGUIMenuSet Menu = [ " + Noting(0) + Noting(1) + Noting(2) + " ] } }\n");
    NotingScreen& a = Show<NotingScreen>("A");
    EXPECT_EQ(a.notes, std::vector<int>{0});
    a.ActivateMenu(1);
    a.ActivateMenu(2);
    // One frame is too short for the out clips, so the request is still waiting and menu 0 is
    // still the current one.
    Frames(1);
    EXPECT_TRUE(a.IsMenuChangePending());
    EXPECT_EQ(a.GetMenuSet()->GetCurrentMenu(), 0) << "the buttons still play out";
    Frames(40);
    EXPECT_FALSE(a.IsMenuChangePending());
    EXPECT_EQ(a.notes, (std::vector<int>{0, 2}));
    EXPECT_EQ(a.GetMenuSet()->GetCurrentMenu(), 2);
    // The movie has three buttons but the list has one option, so the other two stay inactive.
    EXPECT_EQ(ActiveComponents(a), 1);
}

// Covers three cases: the first activation names the default node without forcing focus on it, a
// later switch with ForceDefaultFocused moves the focus to the default, and a switch without it
// leaves the focus alone.
TEST_F(MenuScreensTest, ForcedDefaultFocusFollowsSwitchesButNotTheFirstActivation)
{
    // Two equal options in both menus. DefaultSelected counts from 0, so 1 means the second
    // button, component 1.
    const std::string two = "{ Class = cGUIMenuButton Command = 4 } { Class = cGUIMenuButton Command = 4 }";
    Build("  A = { Handler = cMenuScreen Movie = small.cfg MovieP = small.cfg ForceDefaultFocused = 1\n"
          "    MenuSet = { Class = cGUIMenuSet Menu = [ " + List(two, "DefaultSelected = 1") + List(two, "DefaultSelected = 1") +
          " ] } }\n");
    cMenuScreen& a = Show<cMenuScreen>("A");
    GUI::cGUINavigationLayout& nav = layer->GetScreenByName("A")->GetNavigationLayout();
    auto* first = static_cast<cMenuButtonComponent*>(a.GetComponents()[0]);
    auto* second = static_cast<cMenuButtonComponent*>(a.GetComponents()[1]);
    // The first activation only names the default; the focus is the
    // layout's own business.
    EXPECT_EQ(nav.GetFirstNode(), second->GetNavNode());
    // The focus is moved off the default first, so that finding it on the second button afterwards
    // can only come from the switch.
    nav.SetFocused(first->GetNavNode());
    a.ActivateMenu(1);
    Frames(40);
    EXPECT_EQ(nav.GetFocusedNode(), second->GetNavNode());
    // Without the key a switch leaves the focus where it is.
    a.m_ForceDefaultFocused = false;
    nav.SetFocused(first->GetNavNode());
    a.ActivateMenu(0);
    Frames(40);
    EXPECT_EQ(nav.GetFocusedNode(), first->GetNavNode());
}

// A CustomInterface is taken only if it is a menu interface made for the class of the screen. The
// four cases are one that fits, an interface for the table screen's class, a class that is no menu
// interface, and a name that is not registered. The last three leave m_CustomInterface null, and
// the screen keeps its built-in interface.
TEST_F(MenuScreensTest, CustomInterfacesMustServeTheScreensClass)
{
    struct Case {
        const char* name;
        bool custom;
    } cases[] = {{"cMenuScreenInterface", true},
                 {"cTableScreenMenuInterface", false},
                 {"cGUIMenuList", false},
                 {"cNoSuchInterface", false}};
    std::string screens;
    for (size_t i = 0; i < 4; ++i)
        screens += "  S" + std::to_string(i) + " = { Handler = cMenuScreen Movie = small.cfg MovieP = small.cfg CustomInterface = " +
                   cases[i].name + " MenuSet = { Class = cGUIMenuSet } }\n";
    Build(screens);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        cMenuScreen& s = Logic<cMenuScreen>(("S" + std::to_string(i)).c_str());
        EXPECT_EQ(s.m_CustomInterface != nullptr, cases[i].custom);
        // Asks the interface for its object as a cMenuScreen. A fitting custom interface answers
        // with the screen itself; the built-in one answers null.
        cObjectPtr seen = GUIMenuSeeAs(s.GetMenuInterface(), &cMenuScreen::s_ClassRTI);
        EXPECT_EQ(seen.GetObject(), cases[i].custom ? static_cast<void*>(&s) : nullptr);
    }
}

// Checks both start commands and the pause menu's effect on changing sides. The layer is built
// with "PauseMenu = 1", which is what makes IsSideChangeDisabled true here, while the pool test
// gets false without the key.
TEST_F(MenuScreensTest, StartCommandsStartModeZeroAndTheSideChangeAnswersInThePauseMenuOnly)
{
    cTableInfoBase& table = Entry(7);
    table.m_TableInfo.dataPath = "tables/seven/";
    gActiveTableID = 7;
    Build("  A = { Handler = cMenuScreen Movie = small.cfg MovieP = small.cfg MenuSet = { Class = cGUIMenuSet } }\n",
          "  PauseMenu = 1\n");
    cMenuScreen& a = Logic<cMenuScreen>("A");
    EXPECT_TRUE(a.IsSideChangeDisabled(""));
    cLoadingScreen& loading = Logic<cLoadingScreen>("LoadingScreen");
    // Runs the same checks for both commands through member pointers. The mode is set to 5 and the
    // pending object cleared before each call, so the 0 and the table found afterwards come from
    // that call and not from the round before.
    for (auto start : {&cMenuScreen::StartOfflineGame, &cMenuScreen::StartSingleGame}) {
        a.m_GameMode = 5;
        loading.SetGFObject(nullptr);
        (a.*start)();
        EXPECT_EQ(a.GetGameMode(), 0);
        auto* started = dynamic_cast<GameFlowObject_Table*>(loading.GetPendingObject());
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(started->GetPlayTableID(), 7);
    }
}

// Table 3 has no features key and table 4 has one. Both calls fire the event with the active
// table's id, giving 3, 4, but a message box is queued just for table 4.
TEST_F(MenuScreensTest, TableFeaturesQueueABulletedBoxOnlyWithAListAndAlwaysFireTheEvent)
{
    Build("  A = { Handler = cMenuScreen Movie = small.cfg MovieP = small.cfg MenuSet = { Class = cGUIMenuSet } }\n");
    cMenuScreen& a = Logic<cMenuScreen>("A");
    std::vector<int> fired;
    struct Listener {
        void On(cObjectPtr event) { out->push_back(static_cast<cPinballViewTableFeaturesEvent*>(event.GetObject())->GetContextID()); }
        std::vector<int>* out;
    } listener{&fired};
    // Registered on the event class, which outlives the test, while the listener lives on the
    // stack. It therefore has to be unregistered before the function ends.
    cPinballViewTableFeaturesEvent::s_ClassRTI.m_Event.Register<Listener, &Listener::On>(&listener);
    cTableInfoBase& plain = Entry(3);
    cTableInfoBase& listed = Entry(4);
    Preview(listed).m_FeaturesKey = "FEATURES";
    gActiveTableID = 3;
    a.TableFeatures(0);
    EXPECT_FALSE(a.m_LastBox);
    gActiveTableID = 4;
    a.TableFeatures(0);
    ASSERT_TRUE(a.m_LastBox);
    EXPECT_EQ(Str(a.m_LastBox->GetTextKey()), "FEATURES");
    // The list form of the box is what shows the features as separate points; it has one button,
    // which continues.
    auto* box = dynamic_cast<cGUIMsgBoxListInstance*>(a.m_LastBox->GetInstance());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetButtonCount(), 1);
    EXPECT_EQ(Str(box->GetButton(0).key.view()), "CONTINUE");
    // Nobody answers here: the box closes with the test.
    a.m_LastBox->Invalidate(true);
    EXPECT_EQ(fired, (std::vector<int>{3, 4}));
    cPinballViewTableFeaturesEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&listener);
    (void)plain;
}

// ---- the table screen ------------------------------------------------------------------------

std::string TableScreenBlock(const char* handler = "cTableScreen")
{
    // Six menus of one button each, captioned MENU0 to MENU5. The caption on the first component
    // tells which menu was laid out, independently of the number the menu set reports.
    std::string lists;
    for (int i = 0; i < 6; ++i)
        lists += "{ Class = cGUIMenuList Options = [ " +
                 std::string(i + 1, ' ') + "{ Class = cGUIMenuButton Command = 4 Caption = MENU" + std::to_string(i) +
                 " } ] }\n";
    // "Before" is a plain screen to come from and go back to. Leaving to it and returning gives
    // the table screen a fresh visit, on which it looks at gActiveTableID again.
    return std::string("  TableScreen = { Handler = ") + handler +
           " Movie = small.cfg MovieP = small.cfg CustomInterface = cTableScreenMenuInterface\n"
           "    MenuSet = { Class = cGUIMenuSet Menu = [ " + lists + " ] } }\n"
           "  Before = { Handler = cMenuScreen Movie = small.cfg MovieP = small.cfg\n"
           "    MenuSet = { Class = cGUIMenuSet Menu = [ " + List("{ Class = cGUIMenuButton Command = 4 }") + " ] } }\n";
}

// Each id stands for a catalogue state and the menu it selects: 1 is installed and gives menu 0, 2
// is installed with an update waiting and gives 1, 3 is to be downloaded and gives 4, 4 shares a
// group with another such table and gives 5. A table still to come (6) and an id that is not in
// the catalogue (99) give -1.
TEST_F(MenuScreensTest, TheTableScreenShowsTheMenuOfTheCatalogueState)
{
    cTableInfoBase& installed = Entry(1);
    cTableInfoBase& updated = Entry(2);
    // The update is known from the preview alone; the entry itself is installed just like entry 1.
    Preview(updated).m_UpdatetoVersion = 5;
    Entry(3, cTableInfoBase::TTL_Downloadable);
    cTableInfoBase& pack = Entry(4, cTableInfoBase::TTL_Downloadable);
    cTableInfoBase& packMate = Entry(5, cTableInfoBase::TTL_Downloadable);
    // Menu 5 needs a second table of the same group, which is why entry 5 exists though no case
    // visits it.
    pack.m_GroupID = packMate.m_GroupID = 9;
    Entry(6, cTableInfoBase::TTL_ComingSoon);
    (void)installed;
    Build(TableScreenBlock());
    struct Case {
        int id, menu;
    } cases[] = {{1, 0}, {2, 1}, {3, 4}, {4, 5}, {6, -1}, {99, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        gActiveTableID = c.id;
        // Needed in the first round only; later rounds find "Before" already shown by the last
        // line of the loop.
        if (!layer->GetCurrentScreen()) Show("Before");
        layer->NavForward(Qe::PureString("TableScreen"), 0, 0);
        Frames(45);
        cTableScreen& screen = Logic<cTableScreen>("TableScreen");
        EXPECT_EQ(screen.GetCurrentTableState(), c.menu);
        // With -1 there is no menu to compare, so just the state is checked for those ids.
        if (c.menu >= 0) {
            EXPECT_EQ(screen.GetMenuSet()->GetCurrentMenu(), c.menu);
            EXPECT_EQ(Str(static_cast<cMenuButtonComponent*>(screen.GetComponents()[0])->GetCaptionKey()),
                      "MENU" + std::to_string(c.menu));
        }
        Show("Before");
    }
}

// Follows one table from menu 4 (download) to menu 0 (play) while the screen is shown. The screen
// listens to the catalogue during its visit, compares the new state with the old one, and asks for
// a menu change only if they differ.
TEST_F(MenuScreensTest, AFinishedDownloadTurnsTheShownMenuIntoThePlayMenu)
{
    cTableInfoBase& entry = Entry(3, cTableInfoBase::TTL_Downloadable);
    gActiveTableID = 3;
    Build(TableScreenBlock());
    cTableScreen& screen = Show<cTableScreen>("TableScreen");
    ASSERT_EQ(screen.GetMenuSet()->GetCurrentMenu(), 4);
    // A change that keeps the state rebuilds nothing.
    gTableInfoHolder.OnTablesChanged();
    EXPECT_FALSE(screen.IsMenuChangePending());
    // Changing the entry alone does nothing to the screen; the call to OnTablesChanged is what
    // makes it look again.
    entry.m_State = cTableInfoBase::TTL_Installed;
    entry.m_Installed = true;
    gTableInfoHolder.OnTablesChanged();
    EXPECT_TRUE(screen.IsMenuChangePending()) << "the old buttons play out first";
    EXPECT_EQ(screen.GetMenuSet()->GetCurrentMenu(), 4);
    Frames(40);
    EXPECT_EQ(screen.GetMenuSet()->GetCurrentMenu(), 0);
    EXPECT_TRUE(screen.GetComponents()[0]->IsActive());
    // Once left, catalogue changes do not reach it.
    Show("Before");
    // The state really differs now, so a screen that was still listening would have a change
    // pending.
    entry.m_State = cTableInfoBase::TTL_Downloadable;
    gTableInfoHolder.OnTablesChanged();
    EXPECT_FALSE(screen.IsMenuChangePending());
}

// Table 11 is a base table with skin 12, and 13 is a table of its own. The test walks through
// three visits: the base with its skin active, the base without an active skin, and the table
// without skins.
TEST_F(MenuScreensTest, ABaseTableShowsItsActiveSkinAndKeepsItsSkinCaption)
{
    cTableInfoBase& base = Entry(11);
    base.m_TableInfo.baseTable = true;
    base.m_TableInfo.shortName = "BASE";
    Preview(base).m_FreeTable = true;
    cTableInfoBase& skin = Entry(12);
    skin.m_TableInfo.dataPath = "tables/skin/";
    // Base and skin are linked in both directions. m_ActiveSkin holds the skin's context id, 12,
    // and not its place in m_Skins.
    base.m_Skins.add(&skin);
    skin.m_BaseTableEntry = &base;
    base.m_ActiveSkin = 12;
    Entry(13);
    Build(TableScreenBlock());
    cTableScreen& screen = Logic<cTableScreen>("TableScreen");
    EXPECT_TRUE(screen.GetSkinSelectorCaption("") == StringTable::sInstance.getData(Qe::PureString()));

    gActiveTableID = 11;
    Show<cTableScreen>("TableScreen");
    // gActiveTableID stays 11, yet the screen works with entry 12: this is the id it shows, asks
    // for "free", and starts below.
    EXPECT_EQ(screen.GetShownContextID(), 12);
    EXPECT_TRUE(screen.IsSkinnedTable(""));
    EXPECT_FALSE(screen.IsFreeTable("")) << "the skin's own entry is not free";
    screen.StartSingleGame();
    auto* table = dynamic_cast<GameFlowObject_Table*>(Logic<cLoadingScreen>("LoadingScreen").GetPendingObject());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetPlayTableID(), 12);

    // -1 means no skin is active, so the base's own entry is shown, and its preview is the one
    // marked free. The way over "Before" makes the screen look again.
    base.m_ActiveSkin = -1;
    Show("Before");
    Show<cTableScreen>("TableScreen");
    EXPECT_TRUE(screen.IsSkinnedTable(""));
    EXPECT_TRUE(screen.IsFreeTable("")) << "a free base table answers both";

    gActiveTableID = 13;
    Show("Before");
    Show<cTableScreen>("TableScreen");
    EXPECT_FALSE(screen.IsSkinnedTable(""));
    // Table 13 has neither skins nor a short name, but the caption is still the BASE_SELECT_SKIN
    // text found on the visits to table 11. A visit to a table without skins does not clear it.
    EXPECT_TRUE(screen.GetSkinSelectorCaption("") == Qe::PureUcs2(u"Pick a look"));
}

// Two tables: the chosen table on the left, on the right the collection's
// next table after it that could start on its own (not one still to
// download, one too new for the program, a skin, or the table again),
// wrapping round; single play names no second table.
TEST_F(MenuScreensTest, TwoTablesStartBesideTheCollectionsNextTableThatCouldStart)
{
    // The search from table 1 runs over 2 (to be downloaded), 3 (too new), 4 (a skin) and 5 (the
    // same data path as table 1) and ends at 6. Entry 5 shows that "the table again" is judged by
    // the data path, since its id differs.
    Entry(1).m_TableInfo.dataPath = "tables/one/";
    Entry(2, cTableInfoBase::TTL_Downloadable);
    cTableInfoBase& tooNew = Entry(3);
    tooNew.m_TableInfo.dataPath = "tables/new/";
    tooNew.m_TableInfo.appVersion = gGameConfig.GetGameVersion() + 1;
    cTableInfoBase& skin = Entry(4);
    skin.m_TableInfo.dataPath = "tables/one_skin/";
    // The pointer to a base entry is what marks entry 4 as a skin; it is otherwise installed and
    // could start.
    skin.m_BaseTableEntry = gTableInfoHolder.FindTableInfoPtrByContextID(1).get();
    Entry(5).m_TableInfo.dataPath = "tables/one/";
    Entry(6).m_TableInfo.dataPath = "tables/six/";
    Build(TableScreenBlock());
    cTableScreen& screen = Logic<cTableScreen>("TableScreen");
    // Starts the given table in the given mode and returns the data paths of the left and right
    // table from the object left with the loading screen, or "none" if there is none. Mode -1 is
    // two tables, 0 is single play.
    auto started = [&](int id, int mode) {
        gActiveTableID = id;
        screen.StartGame(mode);
        auto* table = dynamic_cast<GameFlowObject_Table*>(Logic<cLoadingScreen>("LoadingScreen").GetPendingObject());
        return table ? Str(table->tableInfo(0).dataPath) + " " + Str(table->tableInfo(1).dataPath) : "none";
    };
    EXPECT_EQ(started(1, -1), "tables/one/ tables/six/");
    EXPECT_EQ(started(6, -1), "tables/six/ tables/one/") << "round from the end";
    // In single play, asking for the second table gives the first one's info, so the same path
    // appears twice.
    EXPECT_EQ(started(6, 0), "tables/six/ tables/six/");
}

// Unlike the plain table screen, which would show menu 4 for this table, the scripted one stays on
// menu 0 and leaves the choice of buttons to the script, which asks IsStartable and the like.
TEST_F(MenuScreensTest, TheScriptedTableScreenShowsMenuZeroAndAnswersTheState)
{
    cTableInfoBase& entry = Entry(3, cTableInfoBase::TTL_Downloadable);
    gActiveTableID = 3;
    std::string block = TableScreenBlock("cScriptedTableScreen");
    // 25 is the length of "cTableScreenMenuInterface", so exactly that name is replaced; the
    // handler's name is already set by the argument above.
    block.replace(block.find("cTableScreenMenuInterface"), 25, "cScriptedTableScreenMenuInterface");
    Build(block);
    cScriptedTableScreen& screen = Show<cScriptedTableScreen>("TableScreen");
    EXPECT_EQ(screen.GetMenuSet()->GetCurrentMenu(), 0);
    EXPECT_FALSE(screen.IsStartable());
    EXPECT_FALSE(screen.IsSkillzAvailable());
    entry.m_State = cTableInfoBase::TTL_Installed;
    entry.m_Installed = true;
    gTableInfoHolder.OnTablesChanged();
    EXPECT_TRUE(screen.IsStartable());
    // The menu number stays 0, but the state has changed, so the same menu is laid out anew and
    // its script can offer other buttons.
    EXPECT_TRUE(screen.IsMenuChangePending());
    Frames(40);
    EXPECT_EQ(screen.GetMenuSet()->GetCurrentMenu(), 0);
    EXPECT_TRUE(screen.ScriptCheckTableVersion());
}

// A file of the game's data folder, whole.
std::string ShippedFile(const std::string& name)
{
    // The folder comes from QE_TEST_DATA, or is "data" under the working directory if that is not
    // set. A file that cannot be opened gives an empty string, which the caller has to check.
    const char* root = std::getenv("QE_TEST_DATA");
    std::ifstream in(std::string(root ? root : "data") + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A shipped screen's block of main_menu.cfg on the rig's movie of five
// buttons.
std::string ShippedScreenBlock(const char* name)
{
    const std::string menu = ShippedFile("gui_cfg/main_menu.cfg");
    // Looks for the name with two spaces in front and " = {" behind, and returns an empty string
    // if there is no such block.
    const size_t start = menu.find(std::string("  ") + name + " = {");
    if (start == std::string::npos) return std::string();
    size_t end = menu.find('{', start);
    // Starts at the block's opening brace and counts up and down until the depth is back at 0. For
    // "{ a { b } }" it goes 1, 2, 1, 0 and stops at the last brace. Braces inside strings count
    // too, so they have to come in pairs.
    for (int depth = 0; end < menu.size(); ++end) {
        depth += menu[end] == '{' ? 1 : menu[end] == '}' ? -1 : 0;
        if (depth == 0) break;
    }
    std::string block = menu.substr(start, end + 1 - start) + "\n";
    // Replaces each use of the two movies. The loop ends because "five.cfg" contains neither name.
    for (const char* movie : {"table_screen_p.cfg", "table_screen.cfg"})
        for (size_t at; (at = block.find(movie)) != std::string::npos;) block.replace(at, std::strlen(movie), "five.cfg");
    return block;
}

// Runs the data folder's own menu script and screen blocks instead of texts made up here, so a
// change to those files can break this test. It checks the buttons offered for a table before,
// during and after its download, and then presses each start and looks at what reaches the loading
// screen.
TEST_F(MenuScreensTest, TheShippedTableScreenScriptOffersTheStartsForAnInstalledTableAndBackAlways)
{
    // An empty text means the data folder was not found, and the test stops there rather than fail
    // on every later step.
    const std::string script = ShippedFile("gui_cfg/table_screen_menu.lua");
    ASSERT_FALSE(script.empty());
    rig.AddConfig("table_screen_menu.lua", script);
    cTableInfoBase& downloading = Entry(3, cTableInfoBase::TTL_Downloadable);
    Entry(1);
    const std::string block = ShippedScreenBlock("TableScreen");
    ASSERT_NE(block.find("cScriptedTableScreen"), std::string::npos);
    // CollectionScreen is a plain menu screen under the name that the table screen is entered from
    // here, so "Back" has a screen to return to.
    Build(block + ShippedScreenBlock("HotSeatScreen") +
          "  CollectionScreen = { Handler = cMenuScreen Movie = small.cfg MovieP = small.cfg\n"
          "    MenuSet = { Class = cGUIMenuSet Menu = [ " +
          List("{ Class = cGUIMenuButton Command = 4 }") + " ] } }\n");
    // Caption keys of the active components in pool order. The cast holds because the screens
    // asked here use movies with menu buttons only.
    auto captions = [](const cMenuScreen& screen) {
        std::vector<std::string> shown;
        for (int i = 0; i < screen.GetComponents().count; ++i)
            if (screen.GetComponents()[i]->IsActive())
                shown.push_back(Str(static_cast<cMenuButtonComponent*>(screen.GetComponents()[i])->GetCaptionKey()));
        return shown;
    };
    // Table id and game type of the object waiting in the loading screen. -2 for both means
    // nothing was started, a pair that no check below expects.
    auto started = [&]() {
        auto* table = dynamic_cast<GameFlowObject_Table*>(Logic<cLoadingScreen>("LoadingScreen").GetPendingObject());
        return table ? std::pair<int, int>(table->GetPlayTableID(), table->gameType()) : std::pair<int, int>(-2, -2);
    };

    // A table still to download: "Back" only, and it goes back.
    gActiveTableID = 3;
    Show("CollectionScreen");
    cScriptedTableScreen& screen = Show<cScriptedTableScreen>("TableScreen");
    EXPECT_EQ(captions(screen), std::vector<std::string>{"GUI_BACK"});
    // The second argument is the component's id, which is the button's place in the list. With one
    // button shown, 0 is "Back"; in the full list 0 is "Play", 1 "Hot seat", 2 "Two tables".
    screen.OnComponentEvent(0, 0);
    Frames(45);
    EXPECT_EQ(layer->GetScreenByName("CollectionScreen")->GetState(), GUI::cGUIScreen::StateActive);

    // Its download finishing while the screen shows brings the starts in
    // above "Back".
    Show<cScriptedTableScreen>("TableScreen");
    downloading.m_State = cTableInfoBase::TTL_Installed;
    downloading.m_Installed = true;
    gTableInfoHolder.OnTablesChanged();
    Frames(40);
    const std::vector<std::string> starts = {"GUI_PLAY", "GUI_HOTSEAT", "GUI_TWO_TABLES", "GUI_BACK"};
    EXPECT_EQ(captions(screen), starts);

    // An installed table: "Play" starts it for one player through the
    // loading screen, "Two tables" twice side by side (-1), "Hot seat"
    // asks for the players' count, whose buttons start it for that many.
    gActiveTableID = 1;
    Show("CollectionScreen");
    Show<cScriptedTableScreen>("TableScreen");
    ASSERT_EQ(captions(screen), starts);
    // "Play" and "Two tables" are pressed without running frames in between, so the table screen
    // is still the one shown. "Hot seat" comes last because it leads to another screen.
    screen.OnComponentEvent(0, 0);
    EXPECT_EQ(started(), std::make_pair(1, 0));
    screen.OnComponentEvent(0, 2);
    EXPECT_EQ(started(), std::make_pair(1, -1));
    screen.OnComponentEvent(0, 1);
    Frames(45);
    auto& players = Logic<cMenuScreen>("HotSeatScreen");
    ASSERT_EQ(layer->GetScreenByName("HotSeatScreen")->GetState(), GUI::cGUIScreen::StateActive);
    EXPECT_EQ(captions(players), (std::vector<std::string>{"GUI_HOTSEAT_2", "GUI_HOTSEAT_3", "GUI_HOTSEAT_4", "GUI_BACK"}));
    // Button 0 stands for two players, so the id is the count less 2: 2, 3 and 4 players are
    // buttons 0, 1 and 2. The count arrives as the game type.
    for (int count = 2; count <= 4; ++count) {
        players.OnComponentEvent(0, count - 2);
        EXPECT_EQ(started(), std::make_pair(1, count));
    }
}

// ---- controls --------------------------------------------------------------------------------

TEST_F(MenuScreensTest, TheControlsSliderFollowsTheProfileAndDefaultPutsItAt0_6)
{
    Build("  Controls = { Handler = cControlsScreen Movie = controls.cfg MovieP = controls.cfg }\n");
    // Set before the screen is shown, as the slider takes its value from the profile on
    // activation.
    userProfile.SetControl_nudgeSensitivity(0.2f);
    cControlsScreen& screen = Show<cControlsScreen>("Controls");
    ASSERT_NE(screen.GetSlider(), nullptr);
    EXPECT_FLOAT_EQ(screen.GetSlider()->GetValue(), 0.2f);
    screen.GetSlider()->SetValue(0.3f);
    // Event 4 of component 0 is the slider's change; it carries the slider's value into the
    // profile. Event 0 of component 1, further down, is a press on "Default", which sets slider
    // and profile to 0.6.
    screen.OnComponentEvent(4, 0);
    EXPECT_FLOAT_EQ(userProfile.control_nudgeSensitivity(), 0.3f);
    screen.OnComponentEvent(0, 1);
    EXPECT_FLOAT_EQ(screen.GetSlider()->GetValue(), 0.6f);
    EXPECT_FLOAT_EQ(userProfile.control_nudgeSensitivity(), 0.6f);
    userProfile.SetControl_nudgeSensitivity(0.9f);
    // Setting the value alone does not move the slider; the handler's call is what tells the
    // listening screen to read the profile again.
    cUserProfileHandler::Get()->OnProfileChanged();
    EXPECT_FLOAT_EQ(screen.GetSlider()->GetValue(), 0.9f);
    // Counted just before leaving, because changes during the visit go to the profile in memory
    // and the file is written once on the way out.
    const int writes = userProfile.fileWriteCount();
    Show<cLoadingScreen>("LoadingScreen");
    EXPECT_EQ(userProfile.fileWriteCount(), writes + 1);
    // Not listening once left.
    userProfile.SetControl_nudgeSensitivity(0.1f);
    cUserProfileHandler::Get()->OnProfileChanged();
    EXPECT_FLOAT_EQ(screen.GetSlider()->GetValue(), 0.9f);
}

// The chooser offers nudge types 17 and 18 at places 0 and 1. The sensitivity slider is disabled
// while 17 is chosen and enabled for 18, and the reset has to change profile and components
// together.
TEST_F(MenuScreensTest, TheMobileControlsResetSelectsMotionNudgeAndLeavingWritesOnce)
{
    Build("  Controls = { Handler = cMobileControlsScreen Movie = pool.cfg MovieP = pool.cfg\n"
          "    CustomInterface = cMobileControlsScreenInterface\n"
          "    MenuSet = { Class = cGUIMenuSet Menu = [ { Class = cGUIMenuList Options = [\n"
          "      { Class = cGUIMenuChooser Target = cMobileControlsScreen Property = NudgeType NumericOptions = [ 17 18 ] }\n"
          "      { Class = cGUIMenuSlider Target = cMobileControlsScreen Property = NudgeSensitivity\n"
          "        IsDisabled = IsNudgeSensitivityDisabled } ] } ] } }\n");
    userProfile.setControl_nudge(17);
    userProfile.SetControl_nudgeSensitivity(0.2f);
    cMobileControlsScreen& screen = Show<cMobileControlsScreen>("Controls");
    // Places 10 and 11 of the pool are the chooser and the slider, after the ten buttons.
    auto& chooser = *static_cast<cGUIChooserBase*>(screen.GetComponents()[10]);
    auto& slider = *static_cast<cGUISlider*>(screen.GetComponents()[11]);
    EXPECT_EQ(chooser.GetSelected(), 0);
    EXPECT_TRUE(screen.IsNudgeSensitivityDisabled(""));
    EXPECT_FALSE(slider.GetState() & cBasicGUIComponent::StateEnabled);
    // No frames run after the reset, so the checks below show that the components are brought up
    // to date within the call.
    screen.OnResetToDefault(0);
    EXPECT_EQ(userProfile.control_nudge(), 18);
    EXPECT_FLOAT_EQ(userProfile.control_nudgeSensitivity(), 0.6f);
    EXPECT_EQ(chooser.GetSelected(), 1);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.6f);
    EXPECT_TRUE(slider.GetState() & cBasicGUIComponent::StateEnabled);

    // The screen's own ends of a visit: the orientation pass, then a real one.
    const int writes = userProfile.fileWriteCount();
    // Called on the handler itself, not through the layer. Deactivated takes no argument, so
    // whether to write the file has to be decided from the reason given to Deactivate before it.
    screen.Deactivate(cDelayedActivationScreen::OrientationPass);
    screen.Deactivated();
    EXPECT_EQ(userProfile.fileWriteCount(), writes);
    screen.Deactivate(0);
    screen.Deactivated();
    EXPECT_EQ(userProfile.fileWriteCount(), writes + 1);
}

// ---- settings --------------------------------------------------------------------------------

TEST_F(MenuScreensTest, AudioVolumesReachTheSoundManagerOnlyWhenTheyDifferAndResetFollowsAtOnce)
{
    Build("  Audio = { Handler = cAudioSettingsScreen Movie = small.cfg MovieP = small.cfg MenuSet = { Class = cGUIMenuSet } }\n");
    cAudioSettingsScreen& screen = Logic<cAudioSettingsScreen>("Audio");
    // The sound manager is global and is not covered by the fixture's saved settings, so the test
    // keeps its three volumes and puts them back at the end.
    const float saved[3] = {sfxManager.getVolume(0), sfxManager.getVolume(1), sfxManager.getVolume(2)};
    // The manager already has 0.3 while the profile says 0.9. Setting 0.3 must still reach the
    // profile, although there is nothing to change in the manager.
    sfxManager.setVolume(0, 0.3f);
    userProfile.setSfxVolume(0.9f);
    screen.SetSFXVolume(0.3f);
    EXPECT_FLOAT_EQ(userProfile.sfxVolume(), 0.3f);
    EXPECT_FLOAT_EQ(sfxManager.getVolume(0), 0.3f);
    screen.SetPhysicalSFXVolume(0.2f);
    screen.SetMusicVolume(0.7f);
    // Type 0 is the effects volume, 1 the physical effects and 2 the music.
    EXPECT_FLOAT_EQ(sfxManager.getVolume(1), 0.2f);
    EXPECT_FLOAT_EQ(sfxManager.getVolume(2), 0.7f);
    screen.OnResetToDefault(0);
    for (int type = 0; type < 3; ++type) EXPECT_FLOAT_EQ(sfxManager.getVolume(type), 0.5f) << type;
    EXPECT_FLOAT_EQ(userProfile.sfxVolume(), 0.5f);
    EXPECT_FLOAT_EQ(userProfile.physicalSfxVolume(), 0.5f);
    EXPECT_FLOAT_EQ(userProfile.musicVolume(), 0.5f);
    for (int type = 0; type < 3; ++type) sfxManager.setVolume(type, saved[type]);
}

// Checks the packing of one setting into shared bits, the values the setters accept, and the file
// writes on leaving. A pass for a change of orientation leaves and re-enters the screen without a
// write; a real leave writes once.
TEST_F(MenuScreensTest, VisualSettingsPackTheDotMatrixSizeAndLeaveWithoutAWriteOnTheOrientationPass)
{
    Build("  Visual = { Handler = cPSP2VisualSettingsScreen Movie = small.cfg MovieP = small.cfg MenuSet = { Class = cGUIMenuSet } }\n");
    cPSP2VisualSettingsScreen& screen = Show<cPSP2VisualSettingsScreen>("Visual");
    // 0x7007 has bits 0 to 2 and 12 to 14 set. Size 2 goes in from bit 3 up, as 2 << 3 = 0x10, and
    // the result 0x7017 shows that the bits on both sides are kept.
    userProfile.setTableHudLayout(0x7007);
    screen.SetDMSize(2);
    EXPECT_EQ(userProfile.tableHudLayout(), 0x7007 | (2 << 3));
    EXPECT_EQ(screen.GetDMSize(), 2);
    screen.SetScreenOrientation(3);
    EXPECT_EQ(userProfile.screenOrientation(), 3);
    screen.SetGFXQuality(5);
    // The setter has no effect on what is read back: 5 goes in and 0 comes out.
    EXPECT_EQ(screen.GetGFXQuality(), 0);
    screen.OnResetToDefault(0);
    EXPECT_EQ(userProfile.screenOrientation(), 0);
    EXPECT_FALSE(screen.ScriptIsPauseMenu(""));

    const int writes = userProfile.fileWriteCount();
    GUI::cGUIScreen* shown = layer->GetScreenByName("Visual");
    shown->Deactivate(cDelayedActivationScreen::OrientationPass);
    Frames(40);
    EXPECT_EQ(userProfile.fileWriteCount(), writes);
    // Comes back with the same reason as it left, so that the next Deactivate starts from an
    // active screen and is a real end of the visit.
    shown->Activate(cDelayedActivationScreen::OrientationPass);
    Frames(45);
    ASSERT_EQ(shown->GetState(), GUI::cGUIScreen::StateActive);
    shown->Deactivate(0);
    Frames(40);
    EXPECT_EQ(userProfile.fileWriteCount(), writes + 1);
}

// The options are 0, 1000, 5000 and 10000 at places 0 to 3, where 0 means off. The step callbacks
// get the present place and the direction and return the place to go to, passing over values that
// would put the ordinary threshold above the major one.
TEST_F(MenuScreensTest, ArcadeEffectsKeepTheMajorThresholdNoneOrAboveTheOrdinaryOne)
{
    Build("  AFX = { Handler = cAFXSettingScreen Movie = pool.cfg MovieP = pool.cfg CustomInterface = cAFXSettingScreenInterface\n"
          "    MenuSet = { Class = cGUIMenuSet Menu = [ { Class = cGUIMenuList Options = [\n"
          "      { Class = cGUIMenuChooser Target = cAFXSettingScreen Property = PopupScore StepCallback = OnPopupScoreStep\n"
          "        NumericOptions = [ 0 1000 5000 10000 ] } ] } ] } }\n");
    userProfile.setPopupScore(1000);
    // The largest int is how the profile stores "no major threshold"; the screen turns it into 0
    // on loading and back again on saving.
    userProfile.setMajorPopupScore(2147483647);
    userProfile.setCompetitionNotifyEnabled(true);
    cAFXSettingScreen& screen = Show<cAFXSettingScreen>("AFX");
    EXPECT_EQ(screen.m_PopupScoreMajor, 0) << "the largest int is none";
    auto& chooser = *static_cast<cGUIChooserBase*>(screen.GetComponents()[10]);
    EXPECT_EQ(chooser.GetSelected(), 1);

    // With a major threshold of 5000 the ordinary one never steps past it.
    screen.m_PopupScoreMajor = 5000;
    EXPECT_EQ(screen.OnPopupScoreStep(2, 1, &chooser), 0) << "10000 is skipped, the step wraps to 0";
    EXPECT_EQ(screen.m_PopupScore, 0);
    EXPECT_EQ(screen.m_PopupScoreMajor, 0) << "switching pop-ups off clears the major one";
    EXPECT_TRUE(screen.IsMajorPopupScoreDisabled(""));
    // With ordinary pop-ups off, the major threshold cannot be switched on: the step answers 0,
    // whatever follows in the list.
    EXPECT_EQ(screen.OnMajorPopupScoreStep(1, 1, &chooser), 0);

    screen.m_PopupScore = 5000;
    // The major chooser skips values below the ordinary threshold (not 0).
    EXPECT_EQ(screen.OnMajorPopupScoreStep(2, 1, &chooser), 3);
    EXPECT_EQ(screen.OnMajorPopupScoreStep(3, 1, &chooser), 0);
    EXPECT_EQ(screen.OnMajorPopupScoreStep(0, 1, &chooser), 2);

    // Saving: a major of none goes back as the largest int; "IGC" only with
    // "SetIGC"; a second save without a load writes nothing.
    screen.m_PopupScoreMajor = 0;
    // m_SetIGC is not set yet, so this 0 must not reach the profile, and the competition setting
    // stays true after the save.
    screen.m_IGC = 0;
    const int writes = userProfile.fileWriteCount();
    Show<cLoadingScreen>("LoadingScreen");
    EXPECT_EQ(userProfile.majorPopupScore(), 2147483647);
    EXPECT_EQ(userProfile.popupScore(), 5000);
    EXPECT_TRUE(userProfile.competitionNotifyEnabled());
    EXPECT_EQ(userProfile.fileWriteCount(), writes + 1);
    // The visit's values were already saved on leaving, so the write count stays the same until
    // LoadFromProfile is called again.
    screen.SaveToProfile();
    EXPECT_EQ(userProfile.fileWriteCount(), writes + 1);

    screen.m_SetIGC = true;
    screen.LoadFromProfile();
    // Set after the load, which would otherwise replace it with the profile's value. Now that
    // m_SetIGC is true, the save carries it over.
    screen.m_IGC = 0;
    screen.SaveToProfile();
    EXPECT_FALSE(userProfile.competitionNotifyEnabled());
}

} } // namespace
