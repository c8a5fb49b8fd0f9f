// The touch controls over a running table: the plungers turn drags into
// launch strength in the table's controller node, the launch button is a
// held full press, the stick nudges.
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "CTessel/RGX/TSTable.h"
#include "GUI/GUIInput.h"
#include "WOB_GUI/Components/InGameControls.h"
#include "WOB_GUI/Components/InGamePlunger.h"
#include "shell/Controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace QE_TEST_FILE_SCOPE {

// Two launchers: "Launch_control_main" (no mode: found by its name) and
// "plunger_left" (mode 1), both off until a test switches one on.
const char* kLaunchers = "Launch_control_main = TSControllerInterface()\n"
                         "plunger_left = TSControllerInterface()\n"
                         "plunger_left.LauncherMode = \"Left\"\n"
                         "flippers = TSControllerInterface()\n";

// Shared state for tests that drive touch controls against a running table. A test first calls
// Enter, then makes its component group, then calls Frame; Touch only queues input with the touch
// handler, and the results are read from the nodes of the global controller.
class InGameControlsTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        // The 480 x 800 display fixes the pixel numbers used below: the right half starts at x =
        // 240, and the lower three quarters start at y = 200 and are 600 high.
        ComponentFixture::SetUp();
        rig.SetDisplay(480, 800);
        // The controller outlives a single test, so it is reset on both sides; otherwise a launch
        // strength or pressed flipper left by one test would show up in the next.
        MenuRig::RunningTable::ResetController();
    }
    void TearDown() override
    {
        // The group goes first, while the table its components work on and the touch handler still
        // exist. Left to the destructor, the members would go in reverse order of declaration,
        // with the touch handler before the group.
        group.reset();
        table.reset();
        MenuRig::RunningTable::ResetController();
        ComponentFixture::TearDown();
    }

    void Enter(const MenuRig::RunningTable::Options& options)
    {
        table = std::make_unique<MenuRig::RunningTable>(options);
    }
    // Walks the controllers of one table's logic until the name matches. Returns null if that
    // logic is no TSTable or has no such controller; the tests use the result unchecked, so they
    // must enter with kLaunchers first.
    TSControllerInterface* Launcher(const char* name, int tableIndex = 0) const
    {
        auto* logic = dynamic_cast<TSTable*>(table->Flow().logicTable(tableIndex));
        if (!logic) return nullptr;
        for (TSTypeManager::Iterator it = logic->GetIterator(TSStr("TSControllerInterface"));;) {
            TSTarget* object = nullptr;
            if (!it.GetNext(object)) return nullptr;
            if (object->GetName() == name) return dynamic_cast<TSControllerInterface*>(object);
        }
    }
    // A simple plunger of the table, made, started and shown.
    cSimpleInGamePlunger& SimplePlunger(int tableIndex = 0)
    {
        // Needs a table from Enter. The plunger is created into the group and the fixture keeps
        // only the group, so the returned reference is good until the group is reset or replaced.
        group = std::make_unique<GUI::cGUIComponentGroup>();
        auto* plunger = new cSimpleInGamePlunger(group.get(), 5, tableIndex);
        // Connects the plunger to the fixture's touch handler, without which Touch and Drag would
        // not reach it. VisiblePlunger skips this, so its tests call the plunger directly.
        plunger->GetTouchInterface()->AddTo(&touches);
        group->Initialize();
        group->PostInitialize();
        group->Activate();
        return *plunger;
    }
    // The launchers' table with its main launcher polled, a game running and
    // a simple plunger shown.
    void EnterAGameOnTheMainLauncher()
    {
        MenuRig::RunningTable::Options options;
        options.logic = kLaunchers;
        Enter(options);
        SimplePlunger();
        // Enabling the launcher and starting the game are both needed before the frame below; with
        // only the launcher enabled, the plunger has no current launcher and a drag gives nothing.
        Launcher("Launch_control_main")->m_ProcessEnabled = true;
        table->Table().m_GameInProgress = true;
        Frame();
    }
    // A visible plunger on the node "Root.Plunger" whose "Area" is the 2 x 1
    // "area", with more children; made, started and shown.
    cInGamePlunger* VisiblePlunger(const std::string& children)
    {
        // The children are pasted as text into the node's block after "Area", so they must be
        // complete configuration lines; an empty string leaves a plunger with only its touch area.
        Qe::SharedPointer<cGUIQEMovie> movie = Movie(
            "plunger.cfg",
            MenuRig::ButtonNode("Plunger", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n" + children));
        group = std::make_unique<GUI::cGUIComponentGroup>();
        auto* plunger = new cInGamePlunger(group.get(), movie, Qe::PureString("Root.Plunger"), 7);
        group->Initialize();
        group->PostInitialize();
        group->Activate();
        return plunger;
    }
    // Advances the touch handler before the components, so that the components update after this
    // frame's touches were handled. The group must already exist.
    void Frame()
    {
        touches.Update(1.0f / 60);
        group->Update(1.0f / 60);
    }
    // Reports one contact twice, as a raw touch event and as a gesture with the same id and
    // position, so a component sees it whichever of the two it listens to.
    void Touch(int kind, int x, int y, int id = 3)
    {
        GUI::sTouchEventData event;
        event.touchId = id;
        event.kind = kind;
        event.x = x;
        event.y = y;
        touches.OnTouch(event);
        GUI::sGestureData gesture;
        gesture.touchId = id;
        // Gestures number their kinds differently from touch events: Begin becomes 0, End becomes
        // 9 and anything else, such as Move, becomes 2.
        gesture.kind = kind == GUI::sTouchEventData::Begin ? 0 : (kind == GUI::sTouchEventData::End ? 9 : 2);
        gesture.x = x;
        gesture.y = y;
        touches.OnGesture(gesture);
    }
    // A touch at x = px + 10 moving down the rectangle that starts at py
    // and is ph high, to each fraction of its height in turn, one frame per
    // step; the strength after each frame.
    std::vector<float> Drag(int px, int py, int ph, std::initializer_list<float> steps)
    {
        // With py = 200 and ph = 600, the steps 0.2 and 0.4 touch y = 320 and y = 440. The finger
        // stays down at the end, so a caller that wants another drag must send End and run a frame
        // first.
        std::vector<float> seen;
        bool first = true;
        for (float step : steps) {
            const int y = py + static_cast<int>(std::lround(step * ph));
            Touch(first ? GUI::sTouchEventData::Begin : GUI::sTouchEventData::Move, px + 10, y);
            first = false;
            Frame();
            // Reads the first table's node only; a test on the second table has to look at its own
            // node instead of the returned values.
            seen.push_back(controller.m_Nodes[0].launchStrength);
        }
        return seen;
    }

    std::unique_ptr<MenuRig::RunningTable> table;
    std::unique_ptr<GUI::cGUIComponentGroup> group;
    GUI::cGUITouchHandler touches;
};

TEST_F(InGameControlsTest, LaunchersWithoutEntriesDragOnTheLowerQuartersOfTheirHalf)
{
    MenuRig::RunningTable::Options options;
    options.logic = kLaunchers;
    Enter(options);
    cSimpleInGamePlunger& plunger = SimplePlunger();
    // kLaunchers defines three controllers, but "flippers" has neither a launcher's name nor a
    // mode, so two remain. The indices used below follow this list.
    ASSERT_EQ(plunger.GetLaunchers().count, 2) << "the controller without a mode or name is no launcher";
    const auto& main = plunger.GetLaunchers()[0];
    const auto& left = plunger.GetLaunchers()[1];
    EXPECT_EQ(main.side, cInGamePlungerBase::SideRight);
    EXPECT_FLOAT_EQ(main.x, 0.5f);
    EXPECT_FLOAT_EQ(main.y, 0.25f);
    EXPECT_FLOAT_EQ(main.width, 0.5f);
    EXPECT_FLOAT_EQ(main.height, 0.75f);
    EXPECT_EQ(left.side, cInGamePlungerBase::SideLeft);
    EXPECT_FLOAT_EQ(left.x, 0.0f);

    // No game: the launchers are not polled and the area takes nothing.
    Launcher("Launch_control_main")->m_ProcessEnabled = true;
    // The launcher is already enabled here, so the missing game alone is what keeps it from
    // becoming current.
    Frame();
    EXPECT_EQ(plunger.GetCurrentLauncher(), cInGamePlungerBase::NoLauncher);
    table->Table().m_GameInProgress = true;
    Frame();
    ASSERT_EQ(plunger.GetCurrentLauncher(), 0);
    const GUI::cGUISimpleTouchArea& area = plunger.GetSimpleArea();
    // The launcher's fractions times the display: 0.5 x 480 = 240, 0.25 x 800 = 200, 0.5 x 480 =
    // 240 and 0.75 x 800 = 600.
    EXPECT_EQ(area.m_X, 240);
    EXPECT_EQ(area.m_Y, 200);
    EXPECT_EQ(area.m_Width, 240);
    EXPECT_EQ(area.m_Height, 600);

    // The logic switches to the left launcher: the area follows.
    Launcher("Launch_control_main")->m_ProcessEnabled = false;
    Launcher("plunger_left")->m_ProcessEnabled = true;
    Frame();
    EXPECT_EQ(plunger.GetCurrentLauncher(), 1);
    EXPECT_EQ(plunger.GetSimpleArea().m_X, 0);
    EXPECT_EQ(plunger.GetSide(), cInGamePlungerBase::SideLeft);
}

TEST_F(InGameControlsTest, ADragBecomesTheStrengthAndKeepsItsFlipperReleased)
{
    EnterAGameOnTheMainLauncher();
    Controller::Node& node = controller.m_Nodes[0];

    // Sets the flippers as if the same finger had pressed them, to show that the plunger takes
    // back the press on its own side only.
    node.rightFlipperPressed = 1;
    node.rightFlipperStrength = 1;
    node.leftFlipperPressed = 1;
    std::vector<float> seen = Drag(240, 200, 600, {0.2f, 0.4f});
    EXPECT_FLOAT_EQ(seen[0], 0.0f) << "the first touch is where the drag starts";
    // Strength is the way covered divided by the way left below the starting point: (0.4 - 0.2) /
    // (1 - 0.2) = 0.25.
    EXPECT_NEAR(seen[1], 0.25f, 0.01f);
    EXPECT_EQ(node.launchSource, 2);
    EXPECT_EQ(node.launchTouch, 0);
    EXPECT_EQ(node.rightFlipperPressed, 0) << "the finger on the plunger works no flipper";
    EXPECT_EQ(node.rightFlipperStrength, 0.0f);
    EXPECT_EQ(node.leftFlipperPressed, 1) << "the other side is left alone";

    // Pressed again in mid-drag, because the release has to be repeated while the finger is held
    // and not just when the drag begins.
    node.rightFlipperPressed = 1;
    Touch(GUI::sTouchEventData::Move, 250, 200 + 570);  // 95 %: (0.95 - 0.2) / 0.8
    Frame();
    EXPECT_NEAR(node.launchStrength, 0.9375f, 0.01f);
    EXPECT_EQ(node.launchTouch, 1) << "above 0.8 the press is full";
    EXPECT_EQ(node.rightFlipperPressed, 0);

    Touch(GUI::sTouchEventData::End, 250, 770);
    Frame();
    EXPECT_EQ(node.launchStrength, 0.0f);
    EXPECT_EQ(node.launchTouch, 0) << "release gives the launch back";
    EXPECT_EQ(node.launchSource, 2);
}

TEST_F(InGameControlsTest, ADragFromTheFarEdgeOrBackPastItsStartGivesNothing)
{
    // A start at 1.0 leaves no travel below it, so the plain quotient would be 0 / 0 or -0.5 / 0;
    // the strength must still be a finite 0. From 0.5 back to 0.2 the quotient is -0.6, which is
    // held at 0.
    EnterAGameOnTheMainLauncher();
    struct Case {
        float from, to, strength;
    } cases[] = {{1.0f, 1.0f, 0.0f}, {1.0f, 0.5f, 0.0f}, {0.5f, 0.2f, 0.0f}, {0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        std::vector<float> seen = Drag(240, 200, 600, {c.from, c.to});
        EXPECT_TRUE(std::isfinite(seen[1]));
        EXPECT_NEAR(seen[1], c.strength, 0.01f) << c.from << " to " << c.to;
        // Each case reuses the same touch id, so the finger is lifted and a frame run; otherwise
        // the next case would continue the old drag from its old start.
        Touch(GUI::sTouchEventData::End, 250, 200);
        Frame();
    }
}

TEST_F(InGameControlsTest, TableEntriesPlaceTheirLauncherWithinTheScreen)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MenuRig::RunningTable::Options options;
    options.logic = kLaunchers;
    // The entry names are only the beginnings of the launcher names, yet each finds its launcher.
    // The second entry has no usable number: one is not a number and the others lie outside 0 to
    // 1.
    options.plungers = {{"Launch_control", 0.1f, 0.5f, 0.3f, 0.4f}, {"plunger", nan, 2.0f, -1.0f, 5.0f}};
    Enter(options);
    cSimpleInGamePlunger& plunger = SimplePlunger();
    ASSERT_EQ(plunger.GetLaunchers().count, 2);
    const auto& main = plunger.GetLaunchers()[0];
    EXPECT_FLOAT_EQ(main.x, 0.1f);
    EXPECT_FLOAT_EQ(main.height, 0.4f);
    // The entry spans 0.1 to 0.4 of the width, so it lies in the left half, although this launcher
    // is on the right when it has no entry.
    EXPECT_EQ(main.side, cInGamePlungerBase::SideLeft) << "the entry's place decides the side";
    const auto& broken = plunger.GetLaunchers()[1];
    for (float v : {broken.x, broken.y, broken.width, broken.height}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // Single values within 0 to 1 are not enough: a place of 1 with a width of 1 would still reach
    // past the screen.
    EXPECT_LE(broken.x + broken.width, 1.0f);
    EXPECT_LE(broken.y + broken.height, 1.0f);
}

TEST_F(InGameControlsTest, TheSecondTablesPlungerWritesTheSecondNode)
{
    MenuRig::RunningTable::Options options;
    options.logic = kLaunchers;
    options.gameType = -1;
    Enter(options);
    // This game type has to give two tables, since the lines below use table index 1 without
    // checking it.
    ASSERT_EQ(table->Flow().tableCount(), 2);
    SimplePlunger(1);
    Launcher("Launch_control_main", 1)->m_ProcessEnabled = true;
    table->Flow().playTable(1)->m_GameInProgress = true;
    Frame();
    Drag(240, 200, 600, {0.2f, 0.6f});
    // (0.6 - 0.2) / 0.8 = 0.5, written to the node with the plunger's table index while the first
    // node stays untouched.
    EXPECT_NEAR(controller.m_Nodes[1].launchStrength, 0.5f, 0.01f);
    EXPECT_EQ(controller.m_Nodes[0].launchStrength, 0.0f);
}

TEST_F(InGameControlsTest, LogicThatIsNoPinballLogicHasNoLaunchers)
{
    Enter(MenuRig::RunningTable::Options());
    cSimpleInGamePlunger& plunger = SimplePlunger();
    EXPECT_EQ(plunger.GetLaunchers().count, 0);
    table->Table().m_GameInProgress = true;
    Frame();
    // With a launcher this drag would give (0.9 - 0.2) / 0.8 = 0.875, enough for a full press too,
    // so both the strength and the press are checked to stay at 0.
    Drag(240, 200, 600, {0.2f, 0.9f});
    EXPECT_EQ(controller.m_Nodes[0].launchStrength, 0.0f);
    EXPECT_EQ(controller.m_Nodes[0].launchTouch, 0);
}

// The visible plunger: its "PlungerArea" is the 2 x 1 "area" rectangle,
// its touch "Area" the same rectangle, so a touch's local y maps straight
// into the plunger's travel.
TEST_F(InGameControlsTest, TheVisiblePlungerReadsItsPlaceAlongThePlungerArea)
{
    MenuRig::RunningTable::Options options;
    options.logic = kLaunchers;
    Enter(options);
    cInGamePlunger* plunger = VisiblePlunger("    PlungerArea = { Class = cGUIQERectangleAreaNode Rectangle = area }\n");
    // Local y runs over the area's height of 1: -0.5 at one end, 0.5 at
    // the other.
    struct Case {
        // Strength is the local y plus 0.5, so 0.3 gives 0.8. Close to an end it snaps: -0.47
        // gives 0 instead of 0.03, and 0.47 gives 1 instead of 0.97. Beyond the area, as at 0.6,
        // it is 0 and not held at 1.
        float y, strength;
    } cases[] = {{0.0f, 0.5f}, {-0.47f, 0.0f}, {0.47f, 1.0f}, {0.3f, 0.8f}, {-0.6f, 0.0f}, {0.6f, 0.0f}};
    for (const Case& c : cases) {
        // The position is set by hand and the plunger processed directly, so no touch or frame is
        // involved.
        plunger->GetArea().m_Position = Qe::Vector2_float(0.0f, c.y);
        plunger->ProcessPlunger();
        EXPECT_NEAR(controller.m_Nodes[0].launchStrength, c.strength, 0.01f) << "local y " << c.y;
    }
}

TEST_F(InGameControlsTest, ATapOnTheVisiblePlungerStartsAGameOnlyWhileNoneRuns)
{
    MenuRig::RunningTable::Options options;
    options.logic = kLaunchers;
    Enter(options);
    cInGamePlunger* plunger = VisiblePlunger("");
    GUI::sGestureData tap;
    tap.kind = 1;
    // The press is in the node as soon as the gesture is handled; the frame that follows takes it
    // back.
    plunger->OnGesture(tap);
    Controller::Node& node = controller.m_Nodes[0];
    EXPECT_EQ(node.guiPressedButtons & 1u, 1u);
    EXPECT_EQ(node.launchStrength, 1.0f);
    EXPECT_EQ(node.launchTouch, 1);
    Frame();
    EXPECT_EQ(node.launchTouch, 0) << "a tap is one press";

    // Clears the button bit and strength left by the first tap, so that a 0 after the second tap
    // shows that it wrote nothing. The reference still names the same node.
    node = Controller::Node();
    table->Table().m_GameInProgress = true;
    Frame();
    plunger->OnGesture(tap);
    EXPECT_EQ(node.guiPressedButtons, 0u) << "during a game the tap starts nothing";
}

// The stick: its pad "Area" is the 2 x 1 "area" (outer radius 1), its
// knob "Size" the 1.8 wide "caption" (radius 0.9): 0.1 of travel.
TEST_F(InGameControlsTest, TheStickNudgesSidewaysAndOnlyDownwards)
{
    Enter(MenuRig::RunningTable::Options());
    Qe::SharedPointer<cGUIQEMovie> movie =
        Movie("stick.cfg", MenuRig::ButtonNode("Stick", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                                                        "    Size = { Class = cGUIQERectangleAreaNode Rectangle = caption }\n"
                                                        "    Stick = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"));
    group = std::make_unique<GUI::cGUIComponentGroup>();
    auto* stick = new cInGameStickComponent(group.get(), movie, Qe::PureString("Root.Stick"), 9);
    group->Initialize();
    group->PostInitialize();
    group->Activate();
    Controller::Node& node = controller.m_Nodes[0];
    // No touch is sent in this test, so the tracked id is set by hand; starting the emulation
    // locks that id in the controller.
    stick->GetTouchArea().m_TrackedTouch = 7;
    stick->StartEmulation();
    EXPECT_TRUE(controller.isTouchLocked(7)) << "the stick's finger works no flipper";
    struct Case {
        // Deflection is divided by the travel of 0.1 and limited to 1: x = 0.05 gives 0.5, and y =
        // 0.5 gives -1 rather than -5. Positive y is written with its sign turned, while negative
        // y writes nothing.
        float x, y;
        float nudgeX, nudgeY;  // nudge y stays at 9 when untouched
    } cases[] = {{0.0f, 0.05f, 0.0f, -0.5f}, {0.0f, -0.05f, 0.0f, 9.0f}, {0.05f, 0.0f, 0.5f, 9.0f}, {0.0f, 0.5f, 0.0f, -1.0f}};
    for (const Case& c : cases) {
        // 9 lies outside the nudge range, so finding it afterwards proves that y was not written.
        // It is set anew for each case because the one before may have replaced it.
        node.guiNudgeY = 9.0f;
        stick->Emulate(Qe::Vector2_float(c.x, c.y));
        EXPECT_NEAR(node.guiNudgeX, c.nudgeX, 1e-4f) << c.x << ", " << c.y;
        EXPECT_NEAR(node.guiNudgeY, c.nudgeY, 1e-4f) << c.x << ", " << c.y;
    }
    // Ending the emulation gives up only the touch lock; the pad's blank area lasts as long as the
    // component is active.
    stick->FinishEmulation();
    EXPECT_FALSE(controller.isTouchLocked(7));
    EXPECT_EQ(stick->GetLockedTouch(), -1);
    EXPECT_NE(controller.blankAreas().count, 0) << "the pad keeps touches out of the table";
    // Both calls are made before the blank areas are checked, as the group is taken down in these
    // two steps.
    group->Deactivate();
    group->Deactivated();
    EXPECT_EQ(controller.blankAreas().count, 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
