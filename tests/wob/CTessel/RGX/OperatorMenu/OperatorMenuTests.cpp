// The operator menu on a table: opening, the step's choice of one action per
// frame, its sounds and ticks, leaving the top of the tree, ending, and a
// tree that leads back into itself.
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/CallJournal.h"
#include "LogCapture.h"
#include "rig/MenuRig.h"
#include "rig/TableCalls.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// A top menu "main" of three entries, each journalling "activated".
const char* const kThreeEntries =
    "main = GUIMenu()\nmain.EntryName = \"menu\"\nconnect(om.Childs, main.parent)\n"
    "rep = ReplicatorFocus()\nconnect(main.Childs, rep.input)\n"
    "e1 = GUIEntry()\ne2 = GUIEntry()\ne3 = GUIEntry()\n"
    "connect(rep.Signal1, e1.parent)\nconnect(rep.Signal2, e2.parent)\nconnect(rep.Signal3, e3.parent)\n"
    "p1 = SignalProbe()\np2 = SignalProbe()\np3 = SignalProbe()\nexit = SignalProbe()\n"
    "connect(e1.activated, p1.void)\nconnect(e2.activated, p2.void)\nconnect(e3.activated, p3.void)\n"
    "connect(om.needAnExit, exit.void)\n";

TEST(OperatorMenuOpen, TheFirstChildTakesFocusAndForcedFactoryIsCleared) {
    MenuRig rig(kThreeEntries);
    OperatorMenu& menu = rig.Menu();
    // The tree is attached when the table is built, before the menu is opened; opening only moves
    // the focus into it.
    ASSERT_EQ(menu.ChildCount(), 1);
    EXPECT_EQ(rig.Get<GUIMenu>("main")->ChildCount(), 3);
    EXPECT_FALSE(menu.IsActive());
    // Set before opening to show that the flag does not outlast it.
    menu.SetForceFactory();
    rig.Open();
    EXPECT_TRUE(menu.IsActive());
    EXPECT_EQ(menu.m_Table, &rig.Table());
    EXPECT_FALSE(menu.m_ForceFactory);
    EXPECT_EQ(menu.m_FocusedElement, rig.Rig().Find("main"));
    // A table without settings is on its factory settings.
    EXPECT_TRUE(menu.IsFactorySettings());
}

TEST(OperatorMenuStep, OneActionPerFrameWithItsSound) {
    struct Case {
        const char* what;
        std::vector<std::pair<u32, float>> frames;  // pressed bits, stick
        int act;
        Lines sounds;
        Lines probes;
    };
    // The stick acts beyond 0.9 and is armed again at 0.9 or less: -0.95 still counts as held,
    // -0.9 releases it, and the next -1.0 moves again. Two moves to the left go from 0 to 2 and
    // then 1; two to the right go from 0 to 1 and then 2. In the first row the selection stays at
    // 0, so the push was dropped and not put off.
    const Case cases[] = {
        {"enter beats a stick push in the same frame", {{0x1, -1.0f}}, 0, {"play s_enter"}, {"p1.void"}},
        {"left and up go left", {{0x40, 0.0f}, {0x80, 0.0f}}, 1, {"play s_left", "play s_left"}, {}},
        {"down and right go right", {{0x10, 0.0f}, {0x20, 0.0f}}, 2, {"play s_right", "play s_right"}, {}},
        {"a held stick goes once until it comes back",
         {{0, -1.0f}, {0, -1.0f}, {0, -0.95f}, {0, -0.9f}, {0, -1.0f}},
         1,
         {"play s_left", "play s_left"},
         {}},
        {"the stick right", {{0, 0.95f}, {0, 1.0f}, {0, 0.5f}, {0, 0.91f}}, 2, {"play s_right", "play s_right"}, {}},
        {"a press of another button does nothing", {{0x4, 0.0f}, {0x800, 0.0f}}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        // Journal and rig are new for each row, so neither the stick's held state nor the
        // selection carries over from the row before.
        ProbeJournal journal;
        MenuRig rig(kThreeEntries);
        rig.Open();
        for (const auto& [bits, stick] : c.frames) rig.Frame(bits, stick);
        EXPECT_EQ(rig.Get<GUIMenu>("main")->m_Act, c.act) << c.what;
        EXPECT_EQ(MenuSoundProbe::Journal(), c.sounds) << c.what;
        EXPECT_EQ(journal.Take(), c.probes) << c.what;
        EXPECT_TRUE(rig.Menu().IsActive()) << c.what;
    }
}

// Counts its Idle calls.
class IdleMenu : public GUIMenu {
public:
    // Describes the class on top of GUIMenu's description, so a table text can create it by name
    // and connect its inherited "parent".
    static TSTargetDesc* GetDescStatic() { return TSDescribeClassOnce<IdleMenu>(*GUIMenu::GetDescStatic(), "IdleMenu"); }
    // Adds nothing to the inherited description; the class has no slots, signals or properties of
    // its own.
    static void Describe(TSTargetDesc&) {}
    // Stores the tick count of each call, so the test can check both when Idle starts and how
    // often it comes.
    void Idle() override { idleAt.push_back(Menu()->m_Ticks); }
    std::vector<int> idleAt;
};
// Runs during static initialisation, before the tests, so the name "IdleMenu" is known by the time
// a table text uses it.
const bool idleMenuRegistered = TSTypeInitializer::Get().Add(&IdleMenu::GetDescStatic);

TEST(OperatorMenuStep, TicksIdleAndRefusals) {
    MenuRig rig("main = IdleMenu()\nconnect(om.Childs, main.parent)\n");
    rig.Open();
    OperatorMenu& menu = rig.Menu();
    auto* main = rig.Get<IdleMenu>("main");
    // Exactly 1/60 s from 0 is no tick yet; the next frame makes one.
    ASSERT_EQ(menu.m_TickTime, 0.0f);
    // A tick needs more than 1/60 s of gathered time, not just as much. The first frame stays at
    // the limit; the second brings 2/60 s and makes one tick.
    rig.Frame(0, 0.0f, 1.0f / 60.0f);
    EXPECT_EQ(menu.m_Ticks, 0);
    rig.Frame(0, 0.0f, 1.0f / 60.0f);
    EXPECT_EQ(menu.m_Ticks, 1);
    // Idle first in the frame whose count reaches 241, then every frame.
    while (menu.m_Ticks < 240) rig.Idle(1);
    EXPECT_TRUE(main->idleAt.empty());
    // These two frames reach the counts 241 and 242, and each calls Idle, which gives the two
    // entries checked below.
    rig.Idle(2);
    EXPECT_EQ(main->idleAt.front(), 241);
    EXPECT_EQ(main->idleAt.size(), 2u);
    // A menu without children refuses Enter: the failure sound, ticks reset.
    rig.Press(0x1);
    EXPECT_EQ(MenuSoundProbe::Journal(), Lines{"play s_failed"});
    // The refused press sets the count back to 0, but the same frame may still add a tick of its
    // own, so 1 is accepted as well.
    EXPECT_LE(menu.m_Ticks, 1);
    // Steps that are no time add nothing.
    const s32 ticks = menu.m_Ticks;
    // A negative step must not take ticks away either, or blinking and the wait for Idle would run
    // backwards.
    rig.Frame(0, 0.0f, -1.0f);
    EXPECT_EQ(menu.m_Ticks, ticks);
}

TEST(OperatorMenuStep, MissingSoundsAreSilent) {
    // The second argument builds the rig without the menu's sounds. Enter, left, right and back
    // are each tried once, so each path that plays a sound also runs without one.
    MenuRig rig(kThreeEntries, false);
    rig.Open();
    for (u32 bits : {0x1u, 0x40u, 0x20u, 0x2u}) rig.Press(bits);
    EXPECT_TRUE(MenuSoundProbe::Journal().empty());
    EXPECT_TRUE(rig.Menu().IsActive());
}

TEST(OperatorMenuTop, BackAtTheTopAsksForAnExitOnceAndKeepsTheFocus) {
    ProbeJournal journal;
    MenuRig rig(kThreeEntries);
    rig.Open();
    rig.Press(0x2);
    EXPECT_EQ(journal.Take(), Lines{"exit.void"});
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("main"));
    // The sound is that of an accepted press, although the focus has nowhere to go; whether to
    // leave is up to whatever is connected to needAnExit.
    EXPECT_EQ(MenuSoundProbe::Journal(), Lines{"play s_back"});
}

TEST(OperatorMenuEnd, EndFromAPressStopsTheMenuInThatStep) {
    // e2 then drives two targets, its probe and the menu's own "end", so the menu is ended from
    // within the step that handles the press.
    MenuRig rig(kThreeEntries + std::string("connect(e2.activated, om.end)\n"));
    rig.Open();
    rig.Press(0x20);
    // Opening has already set the presentation mode; clearing here leaves the calls made by
    // ending.
    rig.Rig().Play().calls.clear();
    rig.Press(0x1);
    OperatorMenu& menu = rig.Menu();
    EXPECT_FALSE(menu.IsActive());
    EXPECT_EQ(menu.m_FocusedElement, nullptr);
    // The table was reset (presentation back to play), the ball manager,
    // stopped by it, started the table again, and nothing was drawn after it.
    EXPECT_EQ(rig.Rig().Play().Calls("setOperatorMenuMode"),
              (Lines{"setOperatorMenuMode(0, 0)", "setOperatorMenuMode(0, 0)"}));
    const std::vector<u8> dots = rig.Dots();
    // Each dot is 0: had the step gone on to draw after "end", the menu's page would still be on
    // the display.
    EXPECT_EQ(std::count(dots.begin(), dots.end(), 0), int(dots.size()));
    // The menu no longer takes presses.
    MenuSoundProbe::Journal().clear();
    rig.Press(0x1);
    EXPECT_TRUE(MenuSoundProbe::Journal().empty());
    EXPECT_FALSE(rig.Table().IsOperatorMenuActive());
}

TEST(OperatorMenuEnd, AMenuWithoutChildrenEndsAtOnceAndSlotsWaitForARunningMenu) {
    // Captures from before the rig is built, so that warnings from loading are counted along with
    // those from opening.
    QeTest::LogCapture log(Qe::WARNING);
    MenuRig rig("");
    TSTarget* om = rig.Rig().Find("om");
    // Not running: the slots that forward to the table do nothing.
    rig.Rig().Play().calls.clear();
    // Passes true, so a call that slipped through to the table would be recorded and break the
    // check for an empty list.
    CallBool(om, "DMD_OperatorMenuMode", true);
    Call(om, "DMD_size_Small");
    Call(om, "DMD_Position_topLeft");
    Call(om, "end");
    EXPECT_TRUE(rig.Rig().Play().calls.empty());
    rig.Open();
    EXPECT_FALSE(rig.Menu().IsActive());
    int reports = 0;
    // Adds 1 for each line that holds the words. The expected total of 1 also rules out a report
    // that repeats itself.
    for (const std::string& line : log.lines) reports += line.find("nothing is attached") != std::string::npos;
    EXPECT_EQ(reports, 1);
    const Lines modes = rig.Rig().Play().Calls("setOperatorMenuMode");
    // An ASSERT, because back() on an empty list is undefined; the test has to stop here in that
    // case.
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), "setOperatorMenuMode(0, 0)");
}

TEST(OperatorMenuEnd, AStepWithNothingInFocusEndsTheMenuAndItsPresentation) {
    ProbeJournal journal;
    MenuRig rig("e = GUIEntry()\nconnect(om.Childs, e.parent)\np = SignalProbe()\nconnect(e.activated, p.void)\n");
    rig.Open();
    // Opening gives the focus to the first child, and an entry answers by signalling "activated"
    // without keeping it. The menu is then active with nothing in focus, which the next step takes
    // as its end.
    EXPECT_EQ(journal.Take(), Lines{"p.void"});
    EXPECT_TRUE(rig.Menu().IsActive());
    rig.Rig().Play().calls.clear();
    rig.Idle(1);
    EXPECT_FALSE(rig.Menu().IsActive());
    // Its reset, and the table's start by the ball manager that it stopped.
    EXPECT_EQ(rig.Rig().Play().Calls("setOperatorMenuMode"),
              (Lines{"setOperatorMenuMode(0, 0)", "setOperatorMenuMode(0, 0)"}));
}

TEST(OperatorMenuEnd, TheTableSlotsForwardWhileRunning) {
    MenuRig rig(kThreeEntries);
    rig.Open();
    TSTarget* om = rig.Rig().Find("om");
    rig.Rig().Play().calls.clear();
    // The order of the names matters: the calls are compared as one list, with sizes 0 to 3 in
    // this order.
    const char* const sizes[] = {"DMD_size_OFF", "DMD_size_Small", "DMD_size_Medium", "DMD_size_Large"};
    for (const char* slot : sizes) Call(om, slot);
    // The centre is -1 and the corners and edge places count from 0 in this order, so moving a
    // name here means moving its expected call too.
    const char* const places[] = {"DMD_Position_Center",  "DMD_Position_topLeft",    "DMD_Position_topCenter",
                                  "DMD_Position_topRight", "DMD_Position_bottomLeft", "DMD_Position_bottomRight"};
    for (const char* slot : places) Call(om, slot);
    // Switching the mode off sends the same call that ending the menu does, but the menu goes on
    // running.
    CallBool(om, "DMD_OperatorMenuMode", false);
    EXPECT_EQ(rig.Rig().Play().calls,
              (Lines{"setMenuSize(0)", "setMenuSize(1)", "setMenuSize(2)", "setMenuSize(3)", "setMenuPosition(-1)",
                     "setMenuPosition(0)", "setMenuPosition(1)", "setMenuPosition(2)", "setMenuPosition(3)",
                     "setMenuPosition(4)", "setOperatorMenuMode(0, 0)"}));
}

TEST(OperatorMenuTree, ATreeThatLeadsBackIntoItselfStopsAndStillRuns) {
    QeTest::LogCapture log(Qe::WARNING);
    // The menu is attached below itself, and the folder lists itself.
    MenuRig rig("main = GUIMenu()\nf = GUIItemFolder()\nrep = ReplicatorFocus()\nconnect(om.Childs, rep.input)\n"
                "connect(rep.Signal1, main.parent)\nconnect(rep.Signal2, f.parent)\n"
                "connect(main.Childs, main.parent)\nconnect(f.Childs, f.parent)\n");
    // Reads the log afresh on each call, so it can be used again after later steps and then covers
    // the lines added since.
    auto count = [&](const char* words) {
        int n = 0;
        for (const std::string& line : log.lines) n += line.find(words) != std::string::npos;
        return n;
    };
    auto* main = rig.Get<GUIMenu>("main");
    auto* folder = rig.Get<GUIItemFolder>("f");
    // Each time an element attaches below itself the depth grows by one, until the guard stops it.
    // The first level is the attachment below the operator menu, which leaves kMaxDepth - 1
    // children.
    EXPECT_EQ(main->ChildCount(), GUIDepthGuard::kMaxDepth - 1);
    EXPECT_EQ(folder->ChildCount(), GUIDepthGuard::kMaxDepth - 1);
    // One warning for the menu's loop and one for the folder's; the levels on the way back out do
    // not report again.
    EXPECT_EQ(count("is attached deeper than 64 levels"), 2);
    rig.Open();
    EXPECT_EQ(rig.Menu().m_FocusedElement, main);
    // Right, Enter, back and Enter pass through the looped elements without ending the menu or
    // recursing without end.
    for (u32 bits : {0x20u, 0x1u, 0x2u, 0x1u}) rig.Press(bits);
    EXPECT_TRUE(rig.Menu().IsActive());
    // The folder would page into itself and go back to itself without end.
    folder->TakeFocus();
    // Going back has its own loop, since this folder is its own parent; it is cut off at the same
    // depth but reports in other words, so the two counts stay apart.
    folder->FocusBack(folder);
    EXPECT_EQ(count("takes focus deeper than 64 levels"), 1);
    EXPECT_EQ(count("goes back deeper than 64 levels"), 1);
    rig.Idle(1);
    EXPECT_TRUE(rig.Menu().IsActive());
}

TEST(OperatorMenuTree, TheFixtureTreeOpensAndRuns) {
    const std::string text = TableRig::DataFile("logic/operator_menu.py");
    ASSERT_FALSE(text.empty());
    std::string minimal = TableRig::Minimal();
    // The fixture brings its own "om", so the one in the minimal table is cut out first; 20 is the
    // length of that line with its line break. Changing the line in the minimal table means
    // changing both the text and the length here.
    minimal.erase(minimal.find("om = OperatorMenu()\n"), 20);
    Controller::Node node;
    Controller::Node* const saved = controller.m_Active;
    // The menu reads its presses from the controller's active node. A local node takes its place
    // here, and the inner block destroys the rig before the saved one is put back.
    controller.m_Active = &node;
    {
        TableRig rig(minimal + text);
        ASSERT_TRUE(rig.Table().IsLoaded());
        rig.Start();
        // Holds the buttons down for a single frame and then clears them, so that two presses in a
        // row count as two.
        auto press = [&](u32 bits) {
            node.pressedButtons = bits;
            rig.Frame(1.0f / 60);
            node.pressedButtons = 0;
        };
        OperatorMenu& menu = *rig.Table().m_OperatorMenu;
        EXPECT_EQ(rig.Get<GUIMenu>("main")->ChildCount(), 4);  // the gate keeps its branch out
        rig.Table().OpenOperatorMenu();
        EXPECT_EQ(menu.m_FocusedElement, rig.Find("main"));
        press(0x1);
        EXPECT_EQ(menu.m_FocusedElement, rig.Find("page1"));
        press(0x20);
        EXPECT_EQ(menu.m_FocusedElement, rig.Find("page2"));
        // Back leaves the pages for "main"; right then moves the selection from the folder to the
        // next child, "leave", which Enter activates.
        press(0x2);
        press(0x20);
        press(0x1);  // "leave" ends the menu
        EXPECT_FALSE(menu.IsActive());
    }
    controller.m_Active = saved;
}

} }  // namespace QE_TEST_FILE_SCOPE
