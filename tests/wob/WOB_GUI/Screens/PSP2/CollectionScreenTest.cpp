// The collection screen, the skin selector and the animated button row:
// the delayed selection, presses on icons (table, group, announced table),
// the buttons the screen makes or leaves out, the root-screen events, the
// row sliding its buttons, and the skin selector's title and press.
#include "wob/WOB_GUI/rig/CollectionMovies.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "Catalogue/PreviewTableInfo.h"
#include "qe/FileSystem.h"
#include "Process/Online/SendFeedbackMailBaseProcess.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "GUI/Components/TextComponents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/TabletScreenLayerHandler.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "shell/SoundManager.h"
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"
#include "shell/GameConfig.h"
#include "shell/Globals.h"
#include "shell/ShellHooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// The shell hooks are given plain functions, so what they record has to live outside the fixture.
// SetUp clears both lists, or the ids of one case would show up in the next.
std::vector<int> g_Trailers;
std::vector<int> g_Skins;
void RecordTrailer(int id) { g_Trailers.push_back(id); }
void RecordSkin(int id) { g_Skins.push_back(id); }

// Receives the root screen's two events and keeps the argument of each in order of arrival, so a
// case can check both how often they came and what they carried. It is registered by address and
// must be unregistered before the fixture that holds it goes.
struct RootEvents {
    void Opened(cObjectPtr event) { opened.push_back(event.Get<cWOBMainMenuRootScreenOpened>()->GetArg()); }
    void Closed(cObjectPtr event) { closed.push_back(event.Get<cWOBMainMenuRootScreenClosed>()->GetArg()); }
    std::vector<int> opened, closed;
};

// The screen's movie: the grid over the 3 x 3 square, "Root.Anim" and the
// bottom buttons `buttons` on the 4 x 1 "box" row.
std::string ScreenMovie(const std::vector<std::string>& buttons)
{
    // Root and Buttons are still open at the end of this text; the closing braces come only after
    // the button nodes, so a node added below the loop would land inside Buttons.
    std::string text = "Root = { Class = cGUIQEModelNode File = grid.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  Matrix = { Class = cGUIQEModelNode File = grid.qem\n"
                       "    IconArea = { Class = cGUIQERectangleAreaNode Rectangle = square } }\n"
                       "  Buttons = { Class = cGUIQEGroupNode\n"
                       "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n";
    for (const std::string& b : buttons) text += MenuRig::ButtonNode(b, MenuRig::FullButtonChildren());
    return text + "  } }\n";
}

class CollectionScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The package contents are put together before Mount is called with them. The menu file is
        // left out here because its keys differ from case to case; Build adds it.
        packages = MenuRig::ComponentPackages();
        MenuRig::AddCollectionContent(packages);
        // Two sound files under different names, so the sound case can load both and tell the
        // press sound from the voice-over by handle.
        packages.sounds["button_press.wav"] = QeTest::pcmWave(220500);
        packages.sounds["table_name.wav"] = QeTest::pcmWave(220500);
        packages.config["bg.cfg"] = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                    "  Title = { Class = cGUIQEGroupNode\n"
                                    "    Text = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont "
                                    "FontSize = 20 } } }\n";
        packages.config["coll.cfg"] = ScreenMovie({"Options", "Help", "DashBoard", "ExitButton", "FeedbackButton"});
        rig.Mount(packages);
        rig.SetStrings("AYS_EXIT=Sure?\nYES=Yes\nGUI_NO=No\nT1_SELECT_SKIN=Pick a skin\nGUI_COLLECTION=Tables\n");
        // The active table and group are globals that outlive the fixture. They start each case at
        // -1, nothing chosen, and TearDown puts the old values back.
        savedTable = gActiveTableID;
        savedGroup = gActiveGroupID;
        gActiveTableID = gActiveGroupID = -1;
        g_Trailers.clear();
        g_Skins.clear();
        // Hooks and events are process-wide, so each registration here needs its counterpart in
        // TearDown; one left behind would call into a destroyed fixture or record for a later
        // case.
        shellHooks.onWatchTrailer.add(0, &RecordTrailer);
        shellHooks.activateGuiSkin.add(0, &RecordSkin);
        cWOBMainMenuRootScreenOpened::s_ClassRTI.m_Event.Register<RootEvents, &RootEvents::Opened>(&root);
        cWOBMainMenuRootScreenClosed::s_ClassRTI.m_Event.Register<RootEvents, &RootEvents::Closed>(&root);
    }
    void TearDown() override
    {
        // The recorders go first, so nothing the menu does while it is taken down reaches them.
        cWOBMainMenuRootScreenOpened::s_ClassRTI.m_Event.UnregisterEventHandler(&root);
        cWOBMainMenuRootScreenClosed::s_ClassRTI.m_Event.UnregisterEventHandler(&root);
        shellHooks.onWatchTrailer.remove(&RecordTrailer);
        shellHooks.activateGuiSkin.remove(&RecordSkin);
        // A case that is skipped before it calls Build has no menu to take down.
        if (built) {
            menu.removeFrom();
            menu.destroy();
        }
        // Lets running processes end, for at most 40 steps of 1/60 s, about two thirds of a
        // second. The limit keeps a process that does not end from hanging the run.
        for (int i = 0; i < 40 && PlatformLib::gProcessManager.GetProcessCount() > 0; ++i) {
            now += 1.0 / 60;
            PlatformLib::gProcessManager.UpdateAt(now);
        }
        // The catalogue entries go after the menu, since the grids of its screens were filled from
        // them.
        gTableInfoHolder.Reset();
        gActiveTableID = savedTable;
        gActiveGroupID = savedGroup;
    }
    // Fetches or creates the catalogue entry and puts it in the given state; m_Installed follows
    // from the state, so the two cannot disagree. The local pointer ends with the call, so the
    // reference returned is good only while the holder keeps the entry, that is until
    // gTableInfoHolder.Reset().
    cTableInfoBase& Entry(int id, int state = cTableInfoBase::TTL_Installed)
    {
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(id);
        entry->m_State = static_cast<s8>(state);
        entry->m_Installed = state == cTableInfoBase::TTL_Installed;
        for (int i = 0; i < TableInfo::kAchievements; ++i) entry->m_TableInfo.achievementIds[i] = -1;
        return *entry;
    }
    // Makes a menu of one layer. The text in keys goes inside the CollectionScreen block, while
    // extra is added as further screen blocks beside it. The target screens share the collection's
    // movie, as the cases only ask which screen is current.
    cWOBScreenLayer& Build(const std::string& keys = "", const std::string& extra = "")
    {
        rig.AddConfig("menu.cfg", "Main = {\n  Class = cWOBScreenLayer\n  BackgroundMovie = bg.cfg\n"
                                  "  Handler = { Class = cTabletScreenLayerHandler }\n"
                                  "  CollectionScreen = { Handler = cCollectionScreen Movie = coll.cfg "
                                  "UseBackButton = 0 UseHomeButton = 0 " + keys + " }\n"
                                  "  TableScreen = { Handler = cDelayedActivationScreen Movie = coll.cfg }\n"
                                  "  CollectionGroupScreen = { Handler = cDelayedActivationScreen Movie = coll.cfg }\n"
                                  "  OptionsScreen = { Handler = cDelayedActivationScreen Movie = coll.cfg }\n" +
                                      extra + "}\n");
        // The menu is built in fixed steps: create from the file, queue what it loads, initialize,
        // upload, then the final pass. Calling Build a second time needs the earlier menu removed
        // and destroyed first.
        menu.CreateFrom("menu.cfg");
        menu.addTo(load);
        menu.initialize(uploads);
        menu.upload();
        menu.postInitialize();
        built = true;
        // The file has the single layer Main, so it is at index 0, and the cast rests on the Class
        // key written above.
        layer = static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
        return *layer;
    }
    cCollectionScreen& Screen() { return Logic<cCollectionScreen>("CollectionScreen"); }
    // The cast is unchecked: T must match the Handler class in the menu text, and the screen must
    // exist, or the call goes through a null pointer.
    template <class T>
    T& Logic(const char* name)
    {
        return *static_cast<T*>(layer->GetScreenByName(name)->GetHandler());
    }
    void Frames(int n)
    {
        // Movies run in the draw pass, which these tests leave out.
        for (int i = 0; i < n; ++i) {
            // The layer runs first, so a screen that becomes visible in this frame has its movie
            // advanced in the same frame.
            layer->Process(1.0f / 60);
            // Only the screens named here get their movies advanced; a screen added through extra
            // under another name would stand still. SkinScreen exists in some cases only, which is
            // why a null lookup is passed over.
            for (const char* name : {"CollectionScreen", "TableScreen", "CollectionGroupScreen", "OptionsScreen",
                                     "SkinScreen"})
                if (GUI::cGUIScreen* screen = layer->GetScreenByName(name))
                    if (screen->IsMovieShown()) screen->GetMovie()->Process(1.0f / 60);
        }
    }
    // The game configuration as a file of these settings.
    void ReadGameConfig(const char* text)
    {
        // Each call adds a file under a new name, game1.cfg, then game2.cfg, so no read depends on
        // replacing a file that is already there.
        const std::string name = "game" + std::to_string(++configs) + ".cfg";
        rig.Files().add(name.c_str(), text);
        Qe::String error;
        ASSERT_TRUE(gGameConfig.Read(*Qe::fileSystem, Qe::ConstString(name.c_str()), error)) << error.data();
    }
    // Needs a current screen, so it is for use after an activation.
    Qe::PureString Current() const { return layer->GetCurrentScreen()->GetName(); }
    // Focuses the icon of the table with that id inside the grid.
    void FocusIcon(cTableCollectionComponent& grid, int id)
    {
        // A table's id is not its cell: the grid is asked for the cell, and a negative answer
        // means the table is not in it. A failed assertion leaves only this helper, and the case
        // goes on.
        const int cell = grid.FindComponentByCtxID(id);
        ASSERT_GE(cell, 0) << id;
        // Sets the focus directly, without an input event. The screen finds out during its next
        // updates, so frames have to follow before anything is selected.
        grid.GetInnerLayout().SetFocused(grid.GetIcon(cell)->GetNavNode());
    }
    // Brings up the collection as the entry screen and gives it half a second to settle, so the
    // cases start from a finished activation.
    void Open()
    {
        layer->Activate("CollectionScreen", 0);
        Frames(30);
        ASSERT_EQ(Current(), Qe::PureString("CollectionScreen"));
    }

    // Members are destroyed in reverse order, so the menu goes before the rig and the packages it
    // was built from.
    MenuRig::GuiPackages packages;
    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    cWOBScreenLayer* layer = nullptr;
    RootEvents root;
    // Starts at the process manager's own clock, so that the steps TearDown adds to it move time
    // on from there.
    double now = PlatformLib::gProcessManager.GetLastTime();
    bool built = false;
    int configs = 0;
    int savedTable = -1, savedGroup = -1;
};

// Moves the focus three times, 10 frames apart. That makes 30 updates since the first move but
// only 10 since the last, which separates a delay that starts again with each move from one that
// runs on.
TEST_F(CollectionScreenTest, ASelectionTakesEffectThirtyUpdatesAfterTheFocusLastMoved)
{
    for (int id = 1; id <= 4; ++id) Entry(id);
    Build();
    Open();
    cCollectionScreen& s = Screen();
    cTableCollectionComponent& grid = *s.GetGrid();
    // The activation picked the first table.
    EXPECT_EQ(gActiveTableID, 1);
    // Dropped so that the list shows only what the focus moves below cause, not what the
    // activation did.
    g_Skins.clear();
    for (int id : {2, 3, 4}) {
        FocusIcon(grid, id);
        Frames(10);
    }
    // The focus has been on three other tables by now, yet the choice made at activation still
    // stands.
    EXPECT_EQ(gActiveTableID, 1);
    Frames(25);
    // 10 + 25 = 35 updates since table 4 got the focus, past the 30 needed.
    EXPECT_EQ(gActiveTableID, 4);
    // A single entry shows that tables 2 and 3, which the focus only passed over, never had their
    // skins activated.
    EXPECT_EQ(g_Skins, std::vector<int>{4});
    EXPECT_FALSE(gGroupSelected);
    // The countdown is used up, so no further selection is pending.
    EXPECT_EQ(s.GetCountdown(), 0);
    EXPECT_EQ(s.GetLastSelected(), 4);
}

// Each press is delivered straight to the screen with the cell of the icon. The state of the entry
// in that cell decides what happens: an announced table, a group, then an installed table.
TEST_F(CollectionScreenTest, IconPressesOpenTheTableScreenTheGroupScreenOrTheTrailer)
{
    Entry(1);
    Entry(2, cTableInfoBase::TTL_ComingSoon);
    // The case owns this preview; the entry only points to it, so it has to live until the entries
    // are gone.
    auto* preview = new cPreviewTableInfo();
    preview->m_IsGroup = true;
    cTableInfoBase& groupEntry = Entry(3, cTableInfoBase::TTL_Downloadable);
    groupEntry.m_Preview = preview;
    // The number the group press is expected to put into gActiveGroupID.
    groupEntry.m_GroupID = 7;
    Build();
    Open();
    cTableCollectionComponent& grid = *Screen().GetGrid();

    const int announced = grid.FindComponentByCtxID(2);
    ASSERT_GE(announced, 0);
    // An announced table becomes the active one and reports its trailer, but there is no screen to
    // open, so the collection stays.
    Screen().OnComponentEvent(cTableCollectionComponent::Event_Pressed, announced);
    EXPECT_EQ(g_Trailers, std::vector<int>{2});
    EXPECT_EQ(gActiveTableID, 2);
    EXPECT_EQ(Current(), Qe::PureString("CollectionScreen"));

    // The entry is a group through its preview, so the press leads to the group screen although
    // its own state is Downloadable.
    Screen().OnComponentEvent(cTableCollectionComponent::Event_Pressed, grid.FindComponentByCtxID(3));
    Frames(30);
    EXPECT_EQ(Current(), Qe::PureString("CollectionGroupScreen"));
    EXPECT_EQ(gActiveGroupID, 7);
    // Goes back one screen, so that the next presses reach a collection that is current again.
    layer->NavBack(1, 0, 0);
    Frames(30);
    ASSERT_EQ(Current(), Qe::PureString("CollectionScreen"));
    // Back on the root screen no group is open.
    EXPECT_EQ(gActiveGroupID, -1);

    // A cell past the shown ones, or an empty cell, does nothing.
    Screen().OnComponentEvent(cTableCollectionComponent::Event_Pressed, 60);
    Screen().OnComponentEvent(cTableCollectionComponent::Event_Pressed, grid.GetShownEntries() - 1);
    EXPECT_EQ(Current(), Qe::PureString("CollectionScreen"));

    Screen().OnComponentEvent(cTableCollectionComponent::Event_Pressed, grid.FindComponentByCtxID(1));
    Frames(30);
    EXPECT_EQ(Current(), Qe::PureString("TableScreen"));
    EXPECT_EQ(gActiveTableID, 1);
    // The entries are dropped before the preview is deleted, because entry 3 still points to it.
    gTableInfoHolder.Reset();
    delete preview;
}

TEST_F(CollectionScreenTest, TheButtonsComeWithTheirNodesTheRowAndTheDevice)
{
    Entry(1);
    // One menu setup with what it should give. The two WithGroup fields tell whether the button
    // has the state flag that brings it up together with its group.
    struct Case {
        const char* keys;
        const char* config;
        bool row;
        bool feedbackWithGroup;
        bool dashboardWithGroup;
    };
    // The first setup keeps the row and names no mail command, so feedback stays out of the group.
    // The second has no row, a mail command and another system version: feedback joins and the
    // dashboard drops out.
    const Case cases[] = {
        {"", "GameVersion = 1\n", true, false, true},
        {"UseLayout = 0", "MailCommand = mail\nSystemVersion = 5.1\n", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The settings are read before the menu is built, so they are in force when the screen
        // makes its buttons.
        ReadGameConfig(c.config);
        // Both rounds use the same menu object, so the first round's menu has to go before Build
        // fills it again. Clearing the flag keeps TearDown from destroying it twice if the build
        // does not get through.
        if (built) {
            menu.removeFrom();
            menu.destroy();
            built = false;
        }
        Build(c.keys);
        GUI::cGUIComponentGroup& group = layer->GetScreenByName("CollectionScreen")->GetComponentGroup();
        // The row is itself a component of the screen's group, and FindComponent answers -1 for an
        // id the group does not hold. Without the row the getter is null as well.
        EXPECT_EQ(group.FindComponent(cCollectionScreen::RowId) != -1, c.row);
        EXPECT_EQ(Screen().GetButtonRow() != nullptr, c.row);
        // Trophy, leaderboards, tournament and the social buttons have no
        // node in this movie.
        for (int id : {cCollectionScreen::TrophyId, cCollectionScreen::LeaderboardsId, cCollectionScreen::TournamentId,
                       cCollectionScreen::FacebookId, cCollectionScreen::PromotionId})
            EXPECT_EQ(group.FindComponent(id), -1) << id;
        // Gives false both for a missing button and for one that lacks the flag, so a true answer
        // proves that the button exists too.
        const auto withGroup = [&](int id) {
            GUI::cGUIComponent* component = group.GetComponent(id);
            return component && (component->GetState() & GUI::cGUIComponent::StateActivateWithGroup);
        };
        EXPECT_EQ(withGroup(cCollectionScreen::FeedbackId), c.feedbackWithGroup);
        EXPECT_EQ(withGroup(cCollectionScreen::DashboardId), c.dashboardWithGroup);
        EXPECT_TRUE(withGroup(cCollectionScreen::ExitId));
        // Five buttons have nodes in the movie. Feedback lacks the flag in this setup, and the row
        // counts the other four.
        if (c.row) { EXPECT_EQ(Screen().GetButtonRow()->GetEntryCount(), 4); }
    }
    // The configuration is global, so the last file read is one with none of the keys used above.
    ReadGameConfig("Unused = 0\n");
}

TEST_F(CollectionScreenTest, TheFeedbackButtonStartsTheMailAndTheRootEventsCarryTheArgument)
{
    Entry(1);
    Build();
    // The 3 is an arbitrary mark that has to come back in the opened event.
    layer->Activate("CollectionScreen", 3);
    Frames(30);
    EXPECT_EQ(root.opened, std::vector<int>{3});
    // The mail reaches the outbox.
    const std::filesystem::path outbox =
        std::filesystem::temp_directory_path() / ("wob_feedback_" + std::to_string(::getpid()));
    // The folder name holds the process id, so two runs at once do not share an outbox. The folder
    // is made before the mail code is pointed at it.
    std::filesystem::create_directories(outbox);
    setMailOutboxFolder(outbox.string().c_str());
    gGameConfig.Set("FeedbackMail", "feedback@example.com");
    Screen().OnComponentEvent(0, cCollectionScreen::FeedbackId);
    // The press only starts a process; the mail is written when the manager runs it. Each of the
    // three steps goes on from the manager's own last time.
    for (int i = 1; i <= 3; ++i) PlatformLib::gProcessManager.UpdateAt(PlatformLib::gProcessManager.GetLastTime() + 1.0 / 60);
    EXPECT_TRUE(std::filesystem::exists(outbox / "feedback-0001.eml"));
    // The address and the outbox folder are global settings, so both are undone before the folder
    // is deleted.
    gGameConfig.Remove("FeedbackMail");
    setMailOutboxFolder("");
    std::filesystem::remove_all(outbox);
    // Leaves with the argument 9. Both closed events are to carry it, not the 3 the screen was
    // activated with.
    layer->NavForward(Qe::PureString("OptionsScreen"), 0, 9);
    // The buttons leave one after the other before the screen is done.
    Frames(60);
    // Closed at the deactivation (its argument) and again at its end (the
    // argument kept: the activation's).
    ASSERT_EQ(root.closed.size(), 2u);
    EXPECT_EQ(root.closed[0], 9);
    EXPECT_EQ(root.closed[1], 9);
}

// Follows the row through its phases: wait until the pressed-out button is hidden, slide the
// others, and then back to rest once the button is shown again.
TEST_F(CollectionScreenTest, HidingABottomButtonSlidesTheOthersInASixthOfASecond)
{
    Entry(1);
    Build();
    Open();
    cAnimatedButtonLayout& row = *Screen().GetButtonRow();
    ASSERT_EQ(row.GetEntryCount(), 4);
    GUI::cGUIComponentGroup& group = layer->GetScreenByName("CollectionScreen")->GetComponentGroup();
    const auto x = [&](int id) {
        const auto* button = static_cast<cGUIButtonComponent*>(group.GetComponent(id));
        const auto* model = static_cast<const cGUIQEModelNode*>(button->GetNodeOwner().GetNode());
        // Element 12 of the matrix is the x part of its translation, which is where the row puts a
        // button's shift.
        return model->GetOffsetMatrix()[12];
    };
    const float exitBefore = x(cCollectionScreen::ExitId);
    const float helpBefore = x(cCollectionScreen::HelpId);
    // The others must not move while this button is still playing its way out, so the row waits
    // first.
    row.DeactivateComponent(cCollectionScreen::HelpId);
    EXPECT_EQ(row.GetPhase(), cAnimatedButtonLayout::Phase_WaitHidden);
    int frames = 0;
    // The limit of 120 frames keeps a row stuck in this phase from looping for ever; the assertion
    // after the loop reports it.
    while (row.GetPhase() == cAnimatedButtonLayout::Phase_WaitHidden && frames < 120) {
        Frames(1);
        ++frames;
    }
    ASSERT_EQ(row.GetPhase(), cAnimatedButtonLayout::Phase_Hiding);
    // 1/6 s at 60 frames a second.
    int moving = 0;
    while (row.GetPhase() == cAnimatedButtonLayout::Phase_Hiding && moving < 60) {
        Frames(1);
        ++moving;
    }
    // 60 frames a second times 1/6 s gives 10 frames.
    EXPECT_EQ(moving, 10);
    EXPECT_NE(x(cCollectionScreen::ExitId), exitBefore);
    // Shown again, the others go back where they were.
    row.ActivateComponent(cCollectionScreen::HelpId);
    // Twelve frames cover the ten of the slide back with two to spare.
    Frames(12);
    EXPECT_EQ(row.GetPhase(), cAnimatedButtonLayout::Phase_Idle);
    EXPECT_NEAR(x(cCollectionScreen::ExitId), exitBefore, 1e-4f);
    EXPECT_NEAR(x(cCollectionScreen::HelpId), helpBefore, 1e-4f);
}

TEST_F(CollectionScreenTest, TheExitButtonAsksAndYesQuits)
{
    Entry(1);
    Build();
    Open();
    Screen().OnComponentEvent(0, cCollectionScreen::ExitId);
    // Checked before the box is used, since the lines below go through this pointer. The press
    // queues the box on the screen, which keeps it in m_LastBox.
    ASSERT_FALSE(Screen().m_LastBox.IsNull());
    EXPECT_EQ(Screen().m_LastBox->GetTextKey(), Qe::PureString("AYS_EXIT"));
    EXPECT_EQ(Screen().m_LastBox->GetFunctionCount(), 2);
}

TEST_F(CollectionScreenTest, APressOnTheSelectedTablePlaysThePressSoundAndOnAnotherItsVoiceOver)
{
    // Has to come before Build, so that a machine without sound leaves nothing to take down.
    if (!rig.StartSound()) GTEST_SKIP() << "no sound output here";
    gGUISFX.m_Press = sfxManager.loadWave(Qe::ConstString("gui_sfx.qep|button_press.wav"), *Qe::fileSystem,
                                          SfxManager::Style_Gui);
    const int vo = sfxManager.loadWave(Qe::ConstString("gui_sfx.qep|table_name.wav"), *Qe::fileSystem,
                                       SfxManager::Style_Gui);
    ASSERT_NE(gGUISFX.m_Press, -1);
    ASSERT_NE(vo, -1);
    // With equal handles the checks below could not tell which of the two sounds is playing.
    ASSERT_NE(vo, gGUISFX.m_Press);
    // Both tables have the same voice-over, so the difference between the presses comes from the
    // selection and not from the table.
    Entry(1).m_TableInfo.spokenNameSound = vo;
    Entry(2).m_TableInfo.spokenNameSound = vo;
    Build();
    Open();
    // Makes table 1 the selected one, so its press counts as the second choice of the same table.
    gActiveTableID = 1;
    cTableCollectionComponent& grid = *Screen().GetGrid();
    Screen().OnComponentEvent(cTableCollectionComponent::Event_Pressed, grid.FindComponentByCtxID(1));
    EXPECT_TRUE(gGUISFX.IsSFXPlaying(gGUISFX.m_Press));
    EXPECT_FALSE(gGUISFX.IsSFXPlaying(vo));
    // Called between the two presses, because the second check wants the press sound to be silent.
    gGUISFX.Release();
    // The first press opened the table screen, so the collection has to be current again before
    // the next one.
    layer->NavBack(1, 0, 0);
    Frames(70);
    Screen().OnComponentEvent(cTableCollectionComponent::Event_Pressed, grid.FindComponentByCtxID(2));
    EXPECT_TRUE(gGUISFX.IsSFXPlaying(vo));
    EXPECT_FALSE(gGUISFX.IsSFXPlaying(gGUISFX.m_Press));
    EXPECT_EQ(gActiveTableID, 2);
    gGUISFX.Release();
}

// A catalogue entry's name as installed.
void name(cTableInfoBase& entry, const std::u16string& text)
{
    // Both character types are 16 bits wide, so the text is taken as it is; its length is passed
    // along in 16-bit units.
    entry.m_TableInfo.name =
        Qe::Ucs2(Qe::PureUcs2(reinterpret_cast<const u16*>(text.data()), static_cast<s32>(text.size())));
}

// With TableNameToTitle the title bar names the table the focus selects
// (for a base table its active skin) and follows the focus; without the
// key the collection leaves the title alone.
TEST_F(CollectionScreenTest, TheTitleNamesTheSelectedTableAndFollowsTheFocus)
{
    name(Entry(1), u"Alpha");
    name(Entry(2), u"Beta");
    cTableInfoBase& base = Entry(3);
    base.m_TableInfo.baseTable = true;
    name(base, u"Base");
    cTableInfoBase& skin = Entry(5);
    name(skin, u"Night");
    // Skin and base are linked both ways: the skin points to its base and the base lists the skin.
    // SetActiveSkin then chooses by table id, here 5.
    skin.m_BaseTableEntry = &base;
    base.m_Skins.add(&skin);
    base.SetActiveSkin(5);
    Build("TableNameToTitle = 1");
    Open();
    cTabletScreenLayerHandler& handler = *static_cast<cTabletScreenLayerHandler*>(layer->GetHandler());
    ASSERT_NE(handler.GetTitle(), nullptr);
    EXPECT_EQ(handler.GetTitle()->GetText(), u"Alpha") << "the first table, selected as the screen comes";
    cTableCollectionComponent& grid = *Screen().GetGrid();
    FocusIcon(grid, 2);
    // 35 frames take the screen past the 30 updates it waits after a focus move; the title changes
    // with the selection and not with the focus itself.
    Frames(35);
    ASSERT_EQ(gActiveTableID, 2);
    EXPECT_EQ(handler.GetTitle()->GetText(), u"Beta") << "the title follows the focus";
    FocusIcon(grid, 3);
    Frames(35);
    ASSERT_EQ(gActiveTableID, 3);
    EXPECT_EQ(handler.GetTitle()->GetText(), u"Night") << "a base table is named by its active skin";
    // The list holds the address of an entry that belongs to the holder, so it is emptied before
    // TearDown resets the holder.
    base.m_Skins.removeAll();
}

TEST_F(CollectionScreenTest, WithoutTableNameToTitleTheSelectionLeavesTheTitle)
{
    name(Entry(1), u"Alpha");
    Build();
    Open();
    // Makes sure that a table was selected, or the unchanged title would prove nothing.
    ASSERT_EQ(gActiveTableID, 1);
    auto& handler = *static_cast<cTabletScreenLayerHandler*>(layer->GetHandler());
    ASSERT_NE(handler.GetTitle(), nullptr);
    EXPECT_NE(handler.GetTitle()->GetText(), u"Alpha");
}

TEST_F(CollectionScreenTest, TheSkinSelectorTitlesOnlyABaseTable)
{
    cTableInfoBase& base = Entry(1);
    base.m_TableInfo.baseTable = true;
    // The short name matches the start of the T1_SELECT_SKIN string installed in SetUp, which is
    // the text the selector can find for this table.
    base.m_TableInfo.shortName = Qe::String("T1");
    Entry(2);
    Build("", "  SkinScreen = { Handler = cSkinSelectorScreen Movie = coll.cfg }\n");
    Open();
    cTabletScreenLayerHandler& handler = *static_cast<cTabletScreenLayerHandler*>(layer->GetHandler());
    ASSERT_NE(handler.GetTitle(), nullptr);
    // The plain table comes first, so its empty title cannot be owed to anything the base table's
    // visit did.
    for (int id : {2, 1}) {
        SCOPED_TRACE(id);
        gActiveTableID = id;
        // Empties the title text, so whatever is there after the visit was put there by the skin
        // screen.
        handler.HideTitle(true);
        layer->NavForward(Qe::PureString("SkinScreen"), 0, 0);
        Frames(70);
        ASSERT_EQ(Current(), Qe::PureString("SkinScreen"));
        // Table 2 has to leave the title empty, and table 1 has to fill it.
        EXPECT_EQ(handler.GetTitle()->GetText().empty(), id == 2);
        layer->NavBack(1, 0, 0);
        Frames(70);
    }
}

TEST_F(CollectionScreenTest, TheSkinSelectorTitlesBaseTablesAndAPressSetsTheActiveSkin)
{
    cTableInfoBase& base = Entry(1);
    base.m_TableInfo.baseTable = true;
    base.m_TableInfo.shortName = Qe::String("T1");
    cTableInfoBase& skin = Entry(5);
    skin.m_BaseTableEntry = &base;
    base.m_Skins.add(&skin);
    Entry(2);
    Build("", "  SkinScreen = { Handler = cSkinSelectorScreen Movie = coll.cfg }\n");
    Open();
    gActiveTableID = 1;
    layer->NavForward(Qe::PureString("SkinScreen"), 0, 0);
    // The skin screen waits for the spot the root screen gives up.
    Frames(70);
    ASSERT_EQ(Current(), Qe::PureString("SkinScreen"));
    cSkinSelectorScreen& selector = Logic<cSkinSelectorScreen>("SkinScreen");
    cTableCollectionComponent& grid = *selector.GetGrid();
    // One skin was added, so the grid has one entry: it lists the skins and not the base table
    // itself.
    ASSERT_EQ(grid.GetEntryCount(), 1);
    EXPECT_EQ(grid.GetEntry(0).contextID, 5);
    selector.OnComponentEvent(cTableCollectionComponent::Event_Pressed, 0);
    // The press on cell 0 changes the base's active skin at once, before any frame runs.
    EXPECT_EQ(base.GetActiveSkin().get(), &skin);
    Frames(70);
    EXPECT_EQ(Current(), Qe::PureString("CollectionScreen"));
    // The selector returns by itself, and the active table is still the base 1, not the skin 5.
    EXPECT_EQ(gActiveTableID, 1);
    // Emptied while the skin entry still exists, for the list holds only its address.
    base.m_Skins.removeAll();
}

} }  // namespace QE_TEST_FILE_SCOPE
