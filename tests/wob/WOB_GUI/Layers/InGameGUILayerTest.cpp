// The GUI over a running table: the in-game layer with its launch button,
// plunger switches and notices, and the meta-game labels.
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/InGameMovies.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "WOB_GUI/Components/InGameControls.h"
#include "WOB_GUI/Layers/InGameGUILayer.h"
#include "WOB_GUI/Layers/MetaGameInfoLayer.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/UserProfile.h"
#include "table/GameFlowObject_Table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

// Tests two GUI layers over a running table, the in-game layer and the meta-game labels, by
// stepping them frame by frame and reading their getters. Each test builds the table first and the
// layer after it, switches the layer on, feeds it button states, notices, hovers or operator menu
// modes, and runs Process so that they take effect. Results also show in shared globals such as
// the controller, the applet's cursor requests and the user profile, so the fixture resets or
// saves these before a test and puts them back after. The label tests reuse that fixture but
// switch their layer through the pause events.
void ResetController()
{
    for (Controller::Node& node : controller.m_Nodes) node = Controller::Node();
    controller.m_Active = &controller.m_Nodes[0];
    controller.m_TouchDisabled = 0;
    controller.m_AnyTouchLaunches = 0;
    // The blank areas go last, one key at a time. Removing an area changes the list, so the loop
    // takes the first entry again each time until the count is zero.
    controller.resetIgnorList();
    while (controller.blankAreas().count > 0) controller.removeTouchBlankArea(controller.blankAreas()[0].key);
}

Qe::Ucs2 Wide(const char* text)
{
    Qe::Ucs2 out;
    out.set(text, static_cast<int>(std::strlen(text)));
    return out;
}

// Keeps just the low byte of each character, which is enough for the plain ASCII strings the rig
// defines. Other text would not survive the trip.
std::string Narrow(const Qe::PureUcs2& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i) out += static_cast<char>(text.data()[i]);
    return out;
}

// A launch button state that is visible. In these tests position 4 is the bottom, 1 the left and 3
// the top, so Launch(1, "ball.qet") is an enabled button at the left with its own icon.
OSBState Launch(OSBPosition position, const char* texture = "", bool enabled = true)
{
    return OSBState(true, enabled, position, TSStr(texture), TSStr(""));
}

class InGameLayerTest : public MenuRig::ComponentFixture {
protected:
    static constexpr int Width = 1280;
    static constexpr int Height = 720;

    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The host may already exist when this test starts. It is created only if absent, and
        // ownHost makes TearDown destroy it only in that case.
        if (!TSInterface::m_Instance) {
            TSInterface::CreateInterface<TSInterface>();
            ownHost = true;
        }
        rig.SetDisplay(Width, Height);
        // %n marks where the value goes: 65 seconds in "Time %n" reads "Time 01:05".
        rig.SetStrings("hello=Hello\nINGAME_TIMELIMIT=Time %n\nINGAME_SCORELIMIT=Goal %n\nINGAME_PENALTY=Penalty %n\n");
        ResetController();
        // Both profile values are saved before SetProfile overwrites them, as the profile is
        // global and outlives the test.
        hud = userProfile.tableHudLayout();
        notify = userProfile.competitionNotifyEnabled();
        SetProfile(2, true, true);
        MenuRig::AddInGameMovies(packages);
        rig.Mount(packages);
    }
    void TearDown() override
    {
        // The layer goes before the table it was built over, and its Destroy runs before the last
        // reference is dropped. A test that built no layer, or already took it down, has a null
        // pointer here and skips the call.
        if (layer) layer->Destroy();
        layerRef = Qe::SharedPointer<cInGameGUILayer>();
        layer = nullptr;
        table.reset();
        userProfile.setTableHudLayout(hud);
        userProfile.setCompetitionNotifyEnabled(notify);
        ResetController();
        if (ownHost) TSInterface::DestroyInterface();
        ComponentFixture::TearDown();
    }
    // The dot-matrix size, the layout's notice window and the profile's
    // competition notices.
    static void SetProfile(int dmSize, bool window, bool notices)
    {
        TableHudLayout layout;
        layout.setDMSize(dmSize);
        layout.setNotifyWindow(window);
        // The layout is packed into one number, the same form in which hud keeps the old one.
        userProfile.setTableHudLayout(layout.get());
        userProfile.setCompetitionNotifyEnabled(notices);
    }
    // Leaves the layer built but not active, so a test can set modes or states before Activate.
    // The pauseIcon argument overwrites whatever the options hold for it.
    void Build(MenuRig::RunningTable::Options options = MenuRig::RunningTable::Options(), bool pauseIcon = true)
    {
        options.pauseIcon = pauseIcon;
        table = std::make_unique<MenuRig::RunningTable>(options);
        layerRef = Qe::SharedPointer<cInGameGUILayer>(new cInGameGUILayer());
        layer = layerRef.get();
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        // The stages have a fixed order: the layer is handed the load repository and the graphics
        // library, the library initializes, and only then does the layer finish in PostInitialize.
        layer->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        layer->PostInitialize();
    }
    // At the default step 30 frames are half a second, which the animation tests count on.
    void Frames(int n, float dt = 1.0f / 60)
    {
        for (int i = 0; i < n; ++i) layer->Process(dt);
    }
    // A touch of the display point over the world point (x, y, 0).
    void Touch(int kind, float x, float y, int id = 3)
    {
        float px = 0, py = 0;
        MenuRig::RunningTable::ScreenPoint(x, y, Width, Height, px, py);
        GUI::sTouchEventData event;
        event.touchId = id;
        event.kind = kind;
        event.x = static_cast<int>(px);
        event.y = static_cast<int>(py);
        layer->OnTouchEvent(event);
        if (kind != GUI::sTouchEventData::Begin) return;
        GUI::sGestureData down;
        down.touchId = id;
        down.x = event.x;
        down.y = event.y;
        layer->OnGestureEvent(down);
        lastGestureFlags = down.flags;
    }
    cInGamePlaneButton& Button() { return *layer->GetLaunchButton(); }
    // In these tests modes 1 and 2 are the operator menu, while 0 and 3 count as play.
    void SetMode(int mode) { table->Table().setOperatorMenuMode(static_cast<PlayTable::OperatorMenuMode>(mode), false); }
    // The state is only handed over by the first call. The single frame after it lets the layer
    // apply it, so the checks can follow directly.
    void ShowLaunch(const OSBState& state)
    {
        layer->SetOSBComponentState(nullptr, OSB_Launch, state);
        Frames(1);
    }
    // Null means that the key has no area. The result points into the controller's own list, so
    // read it before the next step that may add or remove areas.
    const Controller::BlankArea* Area(int key) const
    {
        for (int i = 0; i < controller.blankAreas().count; ++i)
            if (controller.blankAreas()[i].key == key) return &controller.blankAreas()[i];
        return nullptr;
    }

    std::unique_ptr<MenuRig::RunningTable> table;
    // This reference owns the layer and the plain pointer below is a shortcut to the same object,
    // so the two must be set and cleared together.
    Qe::SharedPointer<cInGameGUILayer> layerRef;
    cInGameGUILayer* layer = nullptr;
    int lastGestureFlags = 0;
    bool ownHost = false;
    unsigned short hud = 0;
    bool notify = false;
};

TEST_F(InGameLayerTest, BothLayersAreMadeByClassNameAndTheInGameLayerJoinsTheHost)
{
    // SetUp has mounted the packages already, so the added config needs another Mount to be seen.
    packages.config["ingame_layers.cfg"] = "InGameGUI = { Class = cInGameGUILayer Priority = 1 }\n"
                                           "MetaGameLayer1 = { Class = cMetaGameInfoLayer Priority = 2 }\n";
    rig.Mount(packages);
    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|ingame_layers.cfg", layers);
    ASSERT_EQ(layers.count, 2);
    auto* inGame = dynamic_cast<cInGameGUILayer*>(layers[0].get());
    ASSERT_NE(inGame, nullptr);
    EXPECT_NE(dynamic_cast<cMetaGameInfoLayer*>(layers[1].get()), nullptr);
    // The layer is found in the host without any Initialize call, so being created is enough to
    // join. The cast picks the base part of the object, whose address may differ from that of the
    // layer itself.
    EXPECT_EQ(TSInterface::m_Instance->GetComponentInterface(TSStr(OSBInterface::kType)),
              static_cast<TSComponentInterface*>(inGame));
    EXPECT_NE(inGame->GetInterface<cWOBActivatableLayerInterface>(), nullptr);
    // The array holds the references, so this ends both layers and inGame must not be used
    // afterwards.
    layers.removeAll();
    EXPECT_EQ(TSInterface::m_Instance->GetComponentInterface(TSStr(OSBInterface::kType)), nullptr)
        << "the layer leaves the host when it goes";
}

TEST_F(InGameLayerTest, TheTablesRulesReachTheLaunchButtonThroughTheHost)
{
    MenuRig::RunningTable::Options options;
    options.logic = "x = FloatNumber()\n";
    Build(options);
    layer->Activate(0);
    auto* logic = dynamic_cast<TSTable*>(table->Flow().logicTable(0));
    ASSERT_NE(logic, nullptr);
    // The state is set on the table's rules, not on the layer. It can reach the button only if the
    // rules find the layer through the host.
    logic->SetOSBState(OSB_Launch, true, true, 1, TSStr(""), TSStr(""));
    Frames(1);
    EXPECT_TRUE(Button().IsActive());
    EXPECT_EQ(launchButtonPos, 1);
    OSBState state;
    // No one has set the back button, so its state reads as not visible, while the launch button
    // returns what was set.
    layer->GetOSBComponentState(nullptr, OSB_Back, state);
    EXPECT_FALSE(state.visible);
    layer->GetOSBComponentState(nullptr, OSB_Launch, state);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.position, 1);
}

TEST_F(InGameLayerTest, AnyTouchLaunchesOnlyWithoutButtonInPlayModesAndBeforeAGame)
{
    Build();
    layer->Activate(0);
    // One touch anywhere launches only if the button is hidden, the mode is 0 or 3 and no game
    // runs. Each case that expects 0 breaks just one of these: {true, 0, false} shows the button,
    // {false, 1, false} is in the operator menu, and {false, 0, true} has a game.
    struct Case {
        bool button;
        int mode;
        bool game;
        u8 launches;
    } cases[] = {{false, 0, false, 1}, {false, 3, false, 1}, {true, 0, false, 0},
                 {false, 1, false, 0}, {false, 2, false, 0}, {false, 0, true, 0}};
    for (const Case& c : cases) {
        layer->SetOSBComponentState(nullptr, OSB_Launch, OSBState(c.button, true, 4, TSStr(""), TSStr("")));
        SetMode(c.mode);
        table->Table().m_GameInProgress = c.game;
        Frames(1);
        EXPECT_EQ(controller.m_AnyTouchLaunches, c.launches) << c.button << " " << c.mode << " " << c.game;
    }
}

TEST_F(InGameLayerTest, OperatorMenuModesHideTheButtonAndNoticesAndKeepTouchOff)
{
    Build();
    // Given before the layer is active. The layer must remember it through both menu modes,
    // because the button is expected back in mode 0 without being set again.
    ShowLaunch(Launch(4));
    for (int mode : {1, 2}) {
        SetMode(mode);
        layer->Activate(0);
        EXPECT_EQ(controller.m_TouchDisabled, 1) << mode;
        EXPECT_TRUE(layer->IsNotifyDisabled()) << mode;
        EXPECT_FALSE(Button().IsActive()) << mode;
        layer->SetNotify(Wide("hi"), cInGameGUILayer::NotifyMessage);
        // Several frames show that Process keeps the button, the window and touch off, and not
        // just Activate.
        Frames(3);
        EXPECT_EQ(layer->GetWindowState(), cInGameGUILayer::WindowClosed) << mode;
        EXPECT_FALSE(Button().IsActive()) << mode;
        EXPECT_EQ(controller.m_TouchDisabled, 1) << mode;
        layer->Deactivate(0);
    }
    SetMode(0);
    layer->Activate(0);
    EXPECT_EQ(controller.m_TouchDisabled, 0);
    EXPECT_TRUE(Button().IsActive());
    EXPECT_FALSE(layer->IsNotifyDisabled());
    // The menu opens while the layer is shown: the button goes, the window
    // is off.
    SetMode(1);
    // The layer picks up a mode change in its next frame, so the checks need one step first.
    Frames(1);
    EXPECT_FALSE(Button().IsActive());
    EXPECT_TRUE(layer->IsNotifyDisabled());
}

TEST_F(InGameLayerTest, AHoverAtTheLastPlaceKeepsTheCursorCountdown)
{
    Build();
    layer->Activate(0);
    // Requests are compared with this starting count, since other holders may have some of their
    // own.
    const int requests = gApplet.GetCursorRequests();
    GUI::sTouchEventData hover;
    hover.kind = -2;
    hover.x = 100;
    hover.y = 120;
    EXPECT_FALSE(layer->OnTouchEvent(hover));
    EXPECT_TRUE(layer->IsCursorShown());
    EXPECT_EQ(gApplet.GetCursorRequests(), requests + 1);
    Frames(10);
    EXPECT_EQ(layer->GetCursorCountdown(), cInGameGUILayer::CursorFrames - 10);
    layer->OnTouchEvent(hover);
    EXPECT_EQ(layer->GetCursorCountdown(), cInGameGUILayer::CursorFrames - 10) << "the same place restarts nothing";
    // One pixel is enough to count as a move and restart the full countdown.
    hover.x = 101;
    layer->OnTouchEvent(hover);
    EXPECT_EQ(layer->GetCursorCountdown(), cInGameGUILayer::CursorFrames);
    EXPECT_EQ(gApplet.GetCursorRequests(), requests + 1) << "one request while shown";
    // The countdown was just restarted, so exactly this many frames bring it to its end, where the
    // cursor hides and its request is given back.
    Frames(cInGameGUILayer::CursorFrames);
    EXPECT_FALSE(layer->IsCursorShown());
    EXPECT_EQ(gApplet.GetCursorRequests(), requests);
}

// What the notices need: both nodes, the clip file and "icon_pause"; any
// of them missing switches them off and the table plays on.
TEST_F(InGameLayerTest, AWindowLackingAPartLeavesTheNoticesOff)
{
    struct Case {
        const char* leave;  // a node, "clips" or "icon_pause"
    } cases[] = {{"CompText"}, {"NotifyWindow"}, {"clips"}, {"icon_pause"}};
    for (const Case& c : cases) {
        const std::string leave = c.leave;
        packages.config["ingame_gui.cfg"] = MenuRig::InGameMovie(leave);
        // The packages persist from round to round, so the clip file erased for "clips" has to be
        // put back for the case after it.
        if (leave == "clips")
            packages.graphics.erase("tablegui_challenge.qea");
        else
            packages.graphics["tablegui_challenge.qea"] = packages.graphics["bare.qea"];
        rig.Mount(packages);
        // The library was prepared from the earlier packages. It is released and prepared again so
        // that this round's set is the one in use.
        GUI::gGUI.GetGraphicsLib().Release();
        PrepareGraphicsLib(packages);
        Build(MenuRig::RunningTable::Options(), leave != "icon_pause");
        layer->Activate(0);
        EXPECT_TRUE(layer->IsNotifyDisabled()) << leave;
        layer->SetNotify(Wide("hi"), cInGameGUILayer::NotifyMessage);
        Frames(5);
        EXPECT_EQ(layer->GetWindowState(), cInGameGUILayer::WindowClosed) << leave;
        ShowLaunch(Launch(4));
        EXPECT_TRUE(Button().IsActive()) << leave << ": the rest of the layer works";
        // Each round takes everything down itself, in TearDown's order, because the next Build
        // replaces the table and the layer. The null pointer left after the last round makes
        // TearDown skip its Destroy.
        layer->Destroy();
        layer = nullptr;
        layerRef = Qe::SharedPointer<cInGameGUILayer>();
        table.reset();
    }
}

TEST_F(InGameLayerTest, TheExclusionAreaFollowsThePlaceBeingApplied)
{
    Build();
    layer->Activate(0);
    ShowLaunch(Launch(4));
    EXPECT_EQ(Area(cInGameGUILayer::LaunchButtonId), nullptr) << "none at the bottom";
    ShowLaunch(Launch(1));
    const Controller::BlankArea* area = Area(cInGameGUILayer::LaunchButtonId);
    ASSERT_NE(area, nullptr) << "a move from the bottom to the left has its area at once";
    // The area's centre is at the origin, in the middle of the screen;
    // hw = 2 x 50 / 1280, hh = 1 x 50 / 720.
    EXPECT_NEAR(area->left, 0.5f - 100.0f / Width, 1e-3f);
    EXPECT_NEAR(area->right, 0.5f + 100.0f / Width, 1e-3f);
    // Areas are fractions of the display: 100 / 1280 is about 0.078, so the sides are near 0.422
    // and 0.578, and 50 / 720 is about 0.069, so top and bottom are near 0.431 and 0.569.
    EXPECT_NEAR(area->top, 0.5f - 50.0f / Height, 1e-3f);
    EXPECT_NEAR(area->bottom, 0.5f + 50.0f / Height, 1e-3f);
    ShowLaunch(Launch(3));
    EXPECT_EQ(Area(cInGameGUILayer::LaunchButtonId), nullptr) << "from the left to the top it goes";
    ShowLaunch(Launch(0));
    EXPECT_NE(Area(cInGameGUILayer::LaunchButtonId), nullptr);
    // Going inactive must take the area away too, or it would go on blocking that part of the
    // screen.
    layer->Deactivate(0);
    EXPECT_EQ(Area(cInGameGUILayer::LaunchButtonId), nullptr);
}

TEST_F(InGameLayerTest, ANewPlaceAppliesAtOnceANewIconPlaysOutThenIn)
{
    MenuRig::RunningTable::Options options;
    options.logic = "x = FloatNumber()\n";
    // The state names only "ball.qet"; the file itself lies in the custom icon folder.
    options.files["meta/custom_icons/ball.qet"] = MenuRig::GreyQet(0x80);
    Build(options);
    layer->Activate(0);
    ShowLaunch(Launch(4));
    // Lets the first appearance finish, so that any later animation comes from the change under
    // test.
    Frames(30);
    ASSERT_EQ(Button().GetAnimState(), cInGamePlaneButton::AnimShown);
    ShowLaunch(Launch(1));
    EXPECT_EQ(Button().GetAnimState(), cInGamePlaneButton::AnimShown) << "a new place alone plays nothing";
    EXPECT_EQ(Button().GetAppliedState().position, 1);

    // The place stays at 1 and only the texture differs, so the icon alone triggers the animation.
    ShowLaunch(Launch(1, "ball.qet"));
    EXPECT_EQ(Button().GetAnimState(), cInGamePlaneButton::AnimOut);
    EXPECT_EQ(Button().GetIconTexture().GetTexture(), nullptr) << "the icon changes when \"out\" ends";
    // By now "out" is over and the new icon is set, but "in" may still be playing, so the check
    // only rules out AnimOut.
    Frames(30);
    EXPECT_NE(Button().GetAnimState(), cInGamePlaneButton::AnimOut);
    EXPECT_NE(Button().GetIconTexture().GetTexture(), nullptr);
    EXPECT_TRUE(Button().GetIconNode().IsVisible());
    Frames(30);
    EXPECT_EQ(Button().GetAnimState(), cInGamePlaneButton::AnimShown);
}

// ---- the meta-game labels -----------------------------------------------------------------

class MetaLayerTest : public InGameLayerTest {
protected:
    void TearDown() override
    {
        // The labels' layer was given the table's logic, so it goes before the base TearDown
        // resets the table.
        if (meta) meta->Destroy();
        meta.reset();
        InGameLayerTest::TearDown();
    }
    // A hot-seat table of two players with that limit.
    cHotSeatMetaGame& BuildMeta(long long limit)
    {
        MenuRig::RunningTable::Options options;
        options.gameType = 2;
        table = std::make_unique<MenuRig::RunningTable>(options);
        cHotSeatMetaGame* game = table->Flow().metaGame();
        EXPECT_NE(game, nullptr);
        game->SetMultiplayLike(true);
        // The limit's sign chooses its kind: a negative one is a time in seconds, so -65 shows as
        // 01:05, while 0 gives the score goal text.
        game->SetLimit(limit);
        game->SetPenalty(0);
        meta = std::make_unique<cMetaGameInfoLayer>(Qe::PureString("MetaGameLayer1"), 2, table->Flow().logicTable(0));
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        meta->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        meta->PostInitialize();
        return *game;
    }
    // Closing the pause menu is what activates the labels' layer, and opening it deactivates it,
    // so the tests never call Activate themselves.
    void Resume() { MenuRig::Rig::Holder().GetPauseClosedEvent().Trigger(); }
    void MetaFrames(int n, float dt = 1.0f / 60)
    {
        for (int i = 0; i < n; ++i) meta->Process(dt);
    }

    std::unique_ptr<cMetaGameInfoLayer> meta;
};

TEST_F(MetaLayerTest, TheLabelsStayHiddenOverASmallDotMatrix)
{
    SetProfile(1, true, true);
    BuildMeta(-65);
    table->Table().m_GameInProgress = true;
    Resume();
    // The layer is active even though its labels are hidden, which shows that the dot-matrix size
    // hides them and not the layer's state.
    ASSERT_TRUE(meta->IsActive());
    MetaFrames(3);
    EXPECT_FALSE(meta->AreLabelsVisible());
    // The size is read again while the layer runs, so one frame is enough for the labels to
    // appear.
    SetProfile(2, true, true);
    MetaFrames(1);
    EXPECT_TRUE(meta->AreLabelsVisible());
    MenuRig::Rig::Holder().GetPauseOpenedEvent().Trigger();
    EXPECT_FALSE(meta->IsActive());
}

TEST_F(MetaLayerTest, ATimeLimitShowsMinutesAndSecondsAndChangesWithTheRoundedSecond)
{
    cHotSeatMetaGame& game = BuildMeta(-65);
    table->Table().m_GameInProgress = true;
    game.OnGameStart();
    Resume();
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the value open.
    EXPECT_EQ(Narrow(meta->GetPenaltyText()).rfind("Penalty ", 0), 0u);
    MetaFrames(1);
    EXPECT_EQ(Narrow(meta->GetGoalText()), "Time 01:05");
    // Taken after the first text is in place, so that later counts show only rewrites caused by
    // the clock.
    const int writes = meta->GetTextWrites();
    game.Update(0.3f);  // 64.7: still 65 rounded
    MetaFrames(1);
    EXPECT_EQ(meta->GetTextWrites(), writes);
    game.Update(0.3f);  // 64.4
    MetaFrames(1);
    EXPECT_EQ(Narrow(meta->GetGoalText()), "Time 01:04");
    EXPECT_EQ(meta->GetTextWrites(), writes + 1);
    // Run out: the goal stays a time limit at 00:00.
    game.Update(100.0f);
    // 64.4 seconds less 100 would be negative, but the text stops at zero.
    MetaFrames(2);
    EXPECT_EQ(Narrow(meta->GetGoalText()), "Time 00:00");
}

TEST_F(MetaLayerTest, AScoreLimitIsSetOncePerActivation)
{
    BuildMeta(0);
    table->Table().m_GameInProgress = true;
    Resume();
    const int writes = meta->GetTextWrites();
    // Activation writes two texts, the goal and the penalty. Unlike a running clock they don't
    // change from frame to frame, so 30 frames add nothing and the next activation adds two more.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(Narrow(meta->GetGoalText()).rfind("Goal ", 0), 0u);
    MetaFrames(30);
    EXPECT_EQ(meta->GetTextWrites(), writes);
    MenuRig::Rig::Holder().GetPauseOpenedEvent().Trigger();
    Resume();
    EXPECT_EQ(meta->GetTextWrites(), writes + 2);
}

} }  // namespace QE_TEST_FILE_SCOPE
