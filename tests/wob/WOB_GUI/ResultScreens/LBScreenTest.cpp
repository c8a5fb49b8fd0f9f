// The leaderboard screen: tables adopted after the table switch settles,
// the filter toggle and its events, the category carousel (idle advance,
// saved list positions, fewer categories, drags and arrows), the rotation
// pass and the limits of the list slots.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "wob/GUI/support/GUIFixture.h"

#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUINavigationLayout.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::FilterEvents;
using ResultRig::RigSource;
using ResultRig::Utf8;
using Seen = ResultRig::FilterEvents::Seen;

class LBScreenTest : public ResultRig::ScreenFixture {
protected:
    cLBScreen& Make(const std::string& sources, const std::string& tableSwitch = "", const std::string& movie = "lb.cfg")
    {
        lb = &MakeScreen<cLBScreen>("LBScreen", ResultRig::LBScreenBlock(sources, "", tableSwitch, movie));
        return *lb;
    }
    // Three categories of `items` rows; the menus' table is table 1.
    cLBScreen& MakeThree(int items = 60, const std::string& tableSwitch = "")
    {
        Table(1, 7001);
        gActiveTableID = 1;
        return Make(RigSource("A", items, "NameKey = LB_ALLTIME") + RigSource("B", items, "NameKey = LB_MULTI") +
                        RigSource("C", items, "NameKey = LB_SUPER"),
                    tableSwitch);
    }
    // Frames until the carousel rests.
    void Rest()
    {
        for (int i = 0; i < 400 && (lb->m_Scrolling || lb->GetDial()->GetSwitchState() != 0); ++i) Frame();
        Frames(2);
    }
    cGUIListBox& ListOf(int category)
    {
        const int slot = lb->FindSlot(category);
        EXPECT_GE(slot, 0) << category;
        return *lb->GetSlot(slot < 0 ? 0 : slot).list;
    }
    ResultRig::RigIndicator& Indicator()
    {
        return *static_cast<ResultRig::RigIndicator*>(handler->m_ComponentGroup->GetComponent(cLBScreen::IndicatorId));
    }
    ResultRig::RigLeaderboardData& Rig(int i) { return *static_cast<ResultRig::RigLeaderboardData*>(lb->GetCategory(i)); }

    cLBScreen* lb = nullptr;
};

TEST_F(LBScreenTest, TablesAreAdoptedOnThe45thUpdateAfterTheLastChange)
{
    for (int t = 1; t <= 4; ++t) Table(t, 7000 + t);
    gActiveTableID = 1;
    ResultRig::SkinRecorder skins;
    FilterEvents events;
    Make(RigSource("A", 5) + RigSource("B", 5) + RigSource("Hidden", 5, "Visible = 0") + RigSource("D", 5),
         "cRigTableSwitch");
    auto& tables = *static_cast<ResultRig::RigTableSwitch*>(handler->m_ComponentGroup->GetComponent(0));
    Enter();
    EXPECT_EQ(tables.asked, 1) << "the switch starts on the menus' table";
    EXPECT_EQ(Rig(0).tables, std::vector<int>{-1}) << "a fresh activation first shows no table";
    EXPECT_EQ(lb->GetDial()->GetOptionNum(), 2) << "the leading visible sources";
    EXPECT_TRUE(events.seen.empty()) << "the first visit reports no table";

    tables.Select(2);
    Frames(12);
    tables.Select(3);
    Frames(12);
    tables.Select(4);
    skins.Calls().clear();
    Frames(44);
    EXPECT_EQ(Rig(0).tables, std::vector<int>{-1});
    EXPECT_TRUE(skins.Calls().empty());
    Frame();
    EXPECT_EQ(Rig(0).tables, (std::vector<int>{-1, 4})) << "only the last table is loaded";
    const int index = gTableInfoHolder.FindTableInfoByContextID(4);
    EXPECT_EQ(skins.Calls(), std::vector<std::string>{"index " + std::to_string(index)});
    EXPECT_EQ(events.seen, (std::vector<Seen>{{4, 2, 0}}));
    Frames(60);
    EXPECT_EQ(Rig(0).tables.size(), 2u);

    // The rotation pass keeps the table and changes no skin.
    skins.Calls().clear();
    Leave(255);
    Enter(255);
    EXPECT_EQ(tables.asked, 4) << "the switch comes back on the table shown";
    EXPECT_TRUE(skins.Calls().empty() || skins.Calls() == std::vector<std::string>{"index -1"});
    tables.Select(4);
    Frames(45);
    EXPECT_EQ(Rig(0).tables.back(), 4) << "adopted again through the switch";

    // Leaving puts the menus' table's skin back; the next visit first
    // reports no table, then the table the switch adopts.
    skins.Calls().clear();
    Leave();
    EXPECT_EQ(skins.Calls(), std::vector<std::string>{"table 1"});
    events.seen.clear();
    Enter();
    EXPECT_EQ(events.seen, (std::vector<Seen>{{-1, 2, 0}}));
    tables.Select(1);
    Frames(45);
    EXPECT_EQ(events.seen.back(), (Seen{1, 2, 0}));
}

TEST_F(LBScreenTest, TheFilterTogglesBetweenOverallAndFriendsWithOneEventPerChange)
{
    ResultRig::SoundRecorder sounds;
    FilterEvents events;
    Table(1, 7001);
    Make(RigSource("A", 5, "NameKey = LB_ALLTIME") + RigSource("NoFilters", 5, "Filters = 0"));
    // No table yet: changes are made but not reported.
    Enter();
    EXPECT_EQ(lb->m_Filter, 2);
    EXPECT_EQ(Utf8(lb->m_FilterCaption), "Friends");
    ASSERT_TRUE(Button(3));
    EXPECT_EQ(lb->m_Filter, 0);
    EXPECT_EQ(Rig(0).filter, 0);
    EXPECT_EQ(Rig(1).filter, 0);
    EXPECT_TRUE(events.seen.empty());
    Leave();

    gActiveTableID = 1;
    Enter();
    ASSERT_EQ(events.seen, (std::vector<Seen>{{1, 0, 0}})) << "the table is reported with the kept filter";
    sounds.Clear();
    ASSERT_TRUE(Button(3));
    EXPECT_EQ(lb->m_Filter, 2);
    EXPECT_EQ(Utf8(lb->m_FilterCaption), "Friends");
    handler->OnComponentEvent(0, cLBScreen::FilterButtonId);
    EXPECT_EQ(lb->m_Filter, 0);
    EXPECT_EQ(Utf8(lb->m_FilterCaption), "Overall");
    EXPECT_EQ(sounds.Count("settings_onoff"), 2);
    EXPECT_FALSE(Button(3, GUI::sButtonEventData::Held)) << "held presses are not steps";
    EXPECT_EQ(lb->m_Filter, 0);
    EXPECT_EQ(events.seen, (std::vector<Seen>{{1, 0, 0}, {1, 2, 0}, {1, 0, 0}}));
    ASSERT_NE(lb->m_Chooser, nullptr);
    EXPECT_EQ(lb->m_Chooser->GetOptionCount(), 2) << "only overall and friends are offered";
    EXPECT_EQ(lb->m_Chooser->GetOption(lb->m_Chooser->GetSelected()).data, 0) << "the chooser follows";
    // The chooser's own change, and the same value once more: one event.
    lb->m_Chooser->SetSelectedByData(2);
    handler->OnComponentEvent(4, cLBScreen::FilterChooserId);
    handler->OnComponentEvent(4, cLBScreen::FilterChooserId);
    EXPECT_EQ(events.seen.size(), 4u);
    EXPECT_EQ(lb->m_Filter, 2);

    // A category without filters: no caption, button and chooser disabled,
    // button 3 taken without effect.
    ASSERT_TRUE(Button(29));
    Rest();
    ASSERT_EQ(lb->m_CurrentCategory, 1);
    EXPECT_EQ(lb->m_FilterCaption, u"");
    EXPECT_EQ(lb->m_FilterButton->GetState() & cBasicGUIComponent::StateEnabled, 0);
    EXPECT_EQ(lb->m_Chooser->GetState() & cBasicGUIComponent::StateEnabled, 0);
    EXPECT_TRUE(Button(3));
    EXPECT_EQ(lb->m_Filter, 2);

    // The dashboard button opens the game service's view.
    int opened = 0;
    struct Counter {
        int* n;
        void On(cObjectPtr) { ++*n; }
    } counter{&opened};
    cOpenDashboardMenuEvent::s_ClassRTI.m_Event.Register<Counter, &Counter::On>(&counter);
    const int before = gRankingSystem.GetOpenCount();
    handler->OnComponentEvent(0, cLBScreen::DashboardId);
    cOpenDashboardMenuEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&counter);
    EXPECT_EQ(gRankingSystem.GetOpenCount(), before + 1);
    EXPECT_EQ(opened, 1);
}

TEST_F(LBScreenTest, OneCategoryNeverMovesSeveralAdvanceWhenIdle)
{
    Table(1, 7001);
    gActiveTableID = 1;
    Make(RigSource("Only", 20));
    Enter();
    EXPECT_TRUE(lb->GetDial()->m_TouchLocked) << "one category does not drag";
    const float at = lb->GetDial()->GetDialPosition();
    Frames(70, 0.5f);
    EXPECT_EQ(lb->m_CurrentCategory, 0);
    EXPECT_FLOAT_EQ(lb->GetDial()->GetDialPosition(), at);
    EXPECT_EQ(lb->m_Scrolling, 0);
    screen.reset();

    MakeThree();
    Enter();
    EXPECT_FALSE(lb->GetDial()->m_TouchLocked);
    Frames(38, 0.5f);  // 19 s
    EXPECT_EQ(lb->m_CurrentCategory, 0);
    Frames(90);
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 1) << "20 s without input";
    // After a filter change the carousel waits 120 s.
    Button(3);
    Frames(200, 0.5f);  // 100 s
    EXPECT_EQ(lb->m_CurrentCategory, 1);
    EXPECT_NEAR(lb->m_IdleTimer, 20.0f, 0.01f);
    Frames(39, 0.5f);
    Frames(90);
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 2);
}

// An automatic step starts a scroll, which would wait as long as after a
// player's touch: the next automatic step still comes 20 s later. The idle
// time passes in half-second frames, the steps in frames of 1/60 s: in a
// half-second frame the kick of a step carries the carousel round its whole
// strip of three (6.25 units of 6) in one go.
TEST_F(LBScreenTest, IdleStepsFollowEachOther20SecondsApart)
{
    MakeThree();
    Enter();
    Frames(40, 0.5f);
    Frames(90);
    Rest();
    ASSERT_EQ(lb->m_CurrentCategory, 1);
    Frames(36, 0.5f);  // 18 s
    EXPECT_EQ(lb->m_CurrentCategory, 1);
    Frames(180);  // 3 s
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 2);
}

TEST_F(LBScreenTest, AListKeepsItsPlaceAcrossCategoryChangesAndTheRotationPass)
{
    MakeThree();
    Enter();
    ASSERT_EQ(lb->m_CurrentCategory, 0);
    ListOf(0).SetSelection(38, 3);
    ASSERT_EQ(ListOf(0).GetSelectedItem(), 41);
    Button(29);
    Rest();
    ASSERT_EQ(lb->m_CurrentCategory, 1);
    EXPECT_EQ(lb->GetVisibleCount(), 1);
    ListOf(1).SetSelection(20, 1);
    Button(28);
    Rest();
    ASSERT_EQ(lb->m_CurrentCategory, 0);
    EXPECT_EQ(ListOf(0).GetSelectedItem(), 41);
    EXPECT_EQ(ListOf(0).GetCursor(), 3) << "at the same place in the window";

    // The rotation pass keeps the category and the places.
    Leave(255);
    Enter(255);
    EXPECT_EQ(lb->m_CurrentCategory, 0);
    EXPECT_EQ(ListOf(0).GetSelectedItem(), 41);
    Button(29);
    Rest();
    EXPECT_EQ(ListOf(1).GetSelectedItem(), 21);
    Leave(255);
    Enter(255);
    EXPECT_EQ(lb->m_CurrentCategory, 1) << "the category shown before the pass";

    // Any other activation starts afresh.
    Leave();
    Enter();
    EXPECT_EQ(lb->m_CurrentCategory, 0);
    EXPECT_EQ(ListOf(0).GetSelectedItem(), 0);
    Button(29);
    Rest();
    EXPECT_EQ(ListOf(1).GetSelectedItem(), 0);
}

TEST_F(LBScreenTest, TheRightStickStepsCategoriesAndScrollsTheOnlyListShown)
{
    MakeThree();
    Enter();
    ASSERT_EQ(ListOf(0).GetFirst(), 0);
    EXPECT_TRUE(Button(31));
    EXPECT_EQ(ListOf(0).GetFirst(), 1) << "down scrolls the list";
    Frame();
    EXPECT_TRUE(Button(30));
    EXPECT_EQ(ListOf(0).GetFirst(), 0);
    EXPECT_TRUE(Button(29));
    EXPECT_EQ(lb->m_Scrolling, 1);
    EXPECT_TRUE(Button(29)) << "taken while the carousel moves";
    EXPECT_FALSE(Button(31)) << "no list to scroll while the carousel moves";
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 1) << "one step for the two presses";
    EXPECT_TRUE(Button(28));
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 0);
    EXPECT_FALSE(Button(12)) << "other buttons are not the screen's";
}

TEST_F(LBScreenTest, KeysGoToTheListsOrToTheScreenLayerByWhichHandlerHasTheFocus)
{
    MakeThree();
    Enter();
    GUI::cGUIFocusableKeyboardEventDispatcher keys;
    keys.AddHandler(&lb->m_KeyboardHandler);
    keys.AddHandler(&lb->m_ListKeys);
    auto key = [&](int code) {
        GUI::sButtonEventData event;
        event.button = code;
        return lb->OnKeyEvent(event);
    };
    keys.ForceHandler(&lb->m_ListKeys);
    EXPECT_TRUE(key(4));
    EXPECT_EQ(ListOf(0).GetFirst(), 1) << "key 4 is the stick down";
    EXPECT_TRUE(key(5));
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 1) << "key 5 is the stick right";
    EXPECT_TRUE(key(9)) << "other keys go on to the screen layer";

    keys.ForceHandler(&lb->m_KeyboardHandler);
    EXPECT_TRUE(key(0)) << "passed to the screen layer as a GUI button";
    EXPECT_FALSE(key(4));
    EXPECT_FALSE(key(9));
    EXPECT_EQ(lb->m_CurrentCategory, 1);
    keys.RemoveHandler(&lb->m_ListKeys);
    keys.RemoveHandler(&lb->m_KeyboardHandler);
}

// The arrows through the focus: down from the table switch to the boards'
// carousel, on to the filter button while the board has filters, up back;
// left and right on the carousel slide the boards. A filter button that
// goes while focused hands the focus to the carousel above it.
TEST_F(LBScreenTest, TheArrowsWalkFromTheTableSwitchToTheCarouselAndTheFilterButton)
{
    Table(1, 7001);
    gActiveTableID = 1;
    Make(RigSource("Filtered", 20) + RigSource("NoFilters", 20, "Filters = 0") + RigSource("Third", 20),
         "cRigTableSwitch");
    Enter();
    GUI::cGUINavigationLayout* layout = lb->m_NavigationLayout;
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(lb->m_FilterButton, nullptr);
    GUI::cGUINavigationNode* const tables = lb->GetTableSwitch()->GetNavNode();
    GUI::cGUINavigationNode* const boards = lb->GetDial()->GetNavNode();
    GUI::cGUINavigationNode* const filter = lb->m_FilterButton->GetNavNode();
    layout->SetFocused(tables);
    struct Step {
        int button;
        GUI::cGUINavigationNode* focus;
        int category;
        const char* what;
    } const steps[] = {
        {4, boards, 0, "down from the table switch"}, {4, filter, 0, "down from the carousel"},
        {7, boards, 0, "up from the filter button"},  {7, tables, 0, "up from the carousel"},
        {4, boards, 0, "down again"},                 {5, boards, 1, "right slides the boards"},
        {6, boards, 0, "left slides them back"},      {4, filter, 0, "down to the filter"},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(Button(step.button)) << step.what;
        Rest();
        EXPECT_EQ(layout->GetFocusedNode(), step.focus) << step.what;
        EXPECT_EQ(lb->m_CurrentCategory, step.category) << step.what;
    }
    // The stick slides to the board without filters: the button goes, and
    // the focus with it to the carousel.
    ASSERT_TRUE(Button(29));
    Rest();
    ASSERT_EQ(lb->m_CurrentCategory, 1);
    EXPECT_EQ(layout->GetFocusedNode(), boards) << "the focus stayed on the filter button that went";
    // Down from the carousel passes over the missing button to what lies
    // below (the screen's layout goes on from the switch).
    EXPECT_FALSE(Button(4)) << "down was kept for a filter button that is not there";
    EXPECT_NE(layout->GetFocusedNode(), filter);
}

TEST_F(LBScreenTest, AShortListRestoresNoFurtherThanItsLastWindow)
{
    MakeThree(12);
    Enter();
    ListOf(0).SetSelection(4, 7);  // item 11, the last
    ASSERT_EQ(ListOf(0).GetSelectedItem(), 11);
    Button(29);
    Rest();
    Button(28);
    Rest();
    EXPECT_EQ(ListOf(0).GetSelectedItem(), 12 - ListOf(0).GetRows()) << "at most the size less the rows";
}

TEST_F(LBScreenTest, FewerCategoriesAnimateBackBeforeTheIndicatorShrinks)
{
    MakeThree();
    Enter();
    Button(29);
    Rest();
    Button(29);
    Rest();
    ASSERT_EQ(lb->m_CurrentCategory, 2);
    ASSERT_EQ(Indicator().size, 3);
    Rig(2).m_Visible = 0;
    lb->OnTableChanged();
    EXPECT_EQ(lb->GetDial()->GetSwitchState(), cDialSwitchBaseComponent::State_SizeChange);
    EXPECT_EQ(Indicator().size, 3) << "not before the carousel is back";
    Rest();
    EXPECT_EQ(Indicator().size, 2);
    EXPECT_EQ(lb->GetDial()->GetOptionNum(), 2);
    EXPECT_EQ(lb->m_CurrentCategory, 1);
    EXPECT_EQ(lb->GetVisibleCount(), 1);

    // More categories again: no animation, the strip grows at once.
    Rig(2).m_Visible = 1;
    lb->OnTableChanged();
    EXPECT_EQ(Indicator().size, 3);
    EXPECT_EQ(lb->GetDial()->GetOptionNum(), 3);
}

TEST_F(LBScreenTest, DragsReportTheCategoryAndSoundByDirectionArrowsDoNotReport)
{
    ResultRig::SoundRecorder sounds;
    FilterEvents events;
    MakeThree();
    Enter();
    events.seen.clear();
    sounds.Clear();
    handler->OnComponentEvent(0, cLBScreen::ArrowRightId);
    Rest();
    ASSERT_EQ(lb->m_CurrentCategory, 1);
    EXPECT_TRUE(events.seen.empty()) << "an arrow reports nothing";

    // A synthetic drag: the finger moved the dial back and let go fast.
    cLBScreenDialSwitch& dial = *lb->GetDial();
    const float width = dial.GetOptionInfo(0).length;
    struct Drag {
        float speed, by;
        int category;
        std::vector<std::string> sounds;
    };
    const std::vector<Drag> drags = {
        {-30.0f, -0.6f, 0, {"pageturn02"}},
        {30.0f, 0.6f, 1, {"pageturn02r"}},
        {5.0f, 0.6f, 2, {}},  // slow: no sound
    };
    for (const Drag& d : drags) {
        sounds.Clear();
        dial.StartTouchSwitch();
        dial.m_DialPosition += d.by * width;
        dial.OnDialPositionChanged();
        dial.m_Scroller.m_Velocity = d.speed;
        Rest();
        EXPECT_EQ(lb->m_CurrentCategory, d.category) << d.speed;
        EXPECT_EQ(sounds.Names(), d.sounds) << d.speed;
        EXPECT_EQ(events.seen.back(), (Seen{1, 2, d.category})) << "a drag reports the category";
    }
    EXPECT_EQ(events.seen.size(), 3u);
}

TEST_F(LBScreenTest, AFingerOnTheCarouselTurnsItAndReportsTheCategory)
{
    ResultRig::SoundRecorder sounds;
    FilterEvents events;
    MakeThree();
    Enter();
    events.seen.clear();
    sounds.Clear();
    GUI::cGUITouchHandler touch;
    lb->GetDial()->AddTo(&touch);
    using GUI::sTouchEventData;
    // A flick to the left: the next category, the forward page turn.
    GUITest::RayFrame(touch, sTouchEventData::Begin, 0, 0.5f, 0);
    Frame();
    GUITest::RayFrame(touch, sTouchEventData::Move, 3, 0.3f, 0);
    Frame();
    GUITest::RayFrame(touch, sTouchEventData::Move, 3, -0.7f, 0);
    Frame();
    GUITest::RayFrame(touch, sTouchEventData::End, 9, -0.7f, 0);
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 1);
    EXPECT_EQ(sounds.Names(), std::vector<std::string>{"pageturn02r"});
    ASSERT_FALSE(events.seen.empty());
    EXPECT_EQ(events.seen.back(), (Seen{1, 2, 1}));

    // A slow drag to the right that rests before the release: back one
    // category, no sound.
    sounds.Clear();
    GUITest::RayFrame(touch, sTouchEventData::Begin, 0, -0.6f, 0);
    Frame();
    for (int k = 1; k <= 12; ++k) {
        GUITest::RayFrame(touch, sTouchEventData::Move, 3, -0.6f + 0.1f * static_cast<float>(k), 0);
        Frame();
    }
    GUITest::RayFrame(touch, sTouchEventData::Move, 3, 0.6f, 0);
    Frame();
    GUITest::RayFrame(touch, sTouchEventData::End, 9, 0.6f, 0);
    Rest();
    EXPECT_EQ(lb->m_CurrentCategory, 0);
    EXPECT_TRUE(sounds.Names().empty());
    EXPECT_EQ(events.seen.back(), (Seen{1, 2, 0}));
    EXPECT_EQ(events.seen.size(), 2u);
}

TEST_F(LBScreenTest, AFourthListOrAScrollEndWithoutTheListLeavesTheListsAsTheyAre)
{
    rig.AddConfig("lb2.cfg", ResultRig::LBMovie({2, 4}));
    Table(1, 7001);
    gActiveTableID = 1;
    Make(RigSource("A", 5) + RigSource("B", 5) + RigSource("C", 5), "", "lb2.cfg");
    Enter();
    ASSERT_EQ(lb->GetSlotCount(), 2);
    lb->ActivateLB(1);
    ASSERT_EQ(lb->GetVisibleCount(), 2);
    lb->ActivateLB(2);  // no free slot: logged, not shown
    EXPECT_EQ(lb->GetVisibleCount(), 2);
    EXPECT_EQ(lb->FindSlot(2), -1);
    lb->m_CurrentCategory = 2;
    lb->OnScrollFinished(true);
    EXPECT_EQ(lb->GetVisibleCount(), 2) << "nothing settles without the current list";
    EXPECT_EQ(lb->m_Scrolling, 0);
}

}} // namespace
