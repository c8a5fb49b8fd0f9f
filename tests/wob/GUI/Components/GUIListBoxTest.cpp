// The list box: the window over the items as the selection moves by
// buttons, by taps and by centring or bringing items into view; a source
// that changes or resets; the scroll-bar source; a touch scroll that pushes
// the selection off a row scrolled away.
#include "wob/GUI/support/MovieFixture.h"
#include "wob/GUI/support/RecordingLayer.h"
#include "wob/GUI/support/TestComponents.h"

#include "GUI/Components/GUIListBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sButtonEventData;
using GUI::sTouchEventData;

// Rows are plain components with the slot as id; painting is recorded.
class Source : public cGUIListBox::cHandlerInterface {
public:
    // One SetupRow call as the box made it. Records pile up in call order until a test clears
    // them, so the newest slotCount entries belong to the last refresh.
    struct Row {
        int slot, item;
        bool selected;
    };
    explicit Source(int n, int slots) : size(n), slotCount(slots) {}
    // Read from the field on each call, so a test can shrink the list under a live box by writing
    // `size`.
    int GetDataSize() const override { return size; }
    int Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler&, cGUIQEMovieNodeOwner&) override
    {
        // Ids run from 0 as the slots do, so the row tests can fetch slot 2 with GetComponent(2).
        for (int i = 0; i < slotCount; ++i) new GUITest::PlainNav(&rows, i);  // joins the rows group
        return slotCount;
    }
    int OnMovieChanged(GUI::cGUIComponentGroup&, GUI::cGUITouchHandler&, cGUIQEMovieNodeOwner&) override
    {
        return slotCount;
    }
    // The item is stored without being used as an index, because the box also passes numbers
    // outside the list, such as -1 for the slot above item 0.
    void SetupRow(GUI::cGUIComponentGroup&, int slot, int item, bool selected) override
    {
        painted.push_back({slot, item, selected});
    }
    void SetFocused(GUI::cGUIComponentGroup&, int slot, int) override { focusedSlot = slot; }

    // The items painted in the last refresh, slot by slot.
    std::vector<int> Shown() const
    {
        std::vector<int> items;
        // The size is compared before subtracting, since size_t would wrap below zero. With 4
        // slots and 8 records the loop starts at record 4; with 3 records it starts at 0 and
        // returns them all. It relies on a refresh painting every slot once, in order.
        for (size_t i = painted.size() >= static_cast<size_t>(slotCount) ? painted.size() - slotCount : 0;
             i < painted.size(); ++i)
            items.push_back(painted[i].item);
        return items;
    }

    int size;
    int slotCount;
    int focusedSlot = -1;
    std::vector<Row> painted;
};

// Keeps the event codes in the order they arrive and drops the second argument, so tests can
// compare whole sequences.
struct Events {
    void OnComponentEvent(int event, int) { events.push_back(event); }
    std::vector<int> events;
};

class GUIListBoxTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        movie = Load("lists.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  List = { Class = cGUIQEGroupNode\n"
                                  "    RowScrollAnim = { Class = cGUIQEAnimNode File = ui.qea }\n"
                                  "    ScrollArea = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                                  "}\n");
        movie->Show();
        // The listener sits on the group, so events from every box that Make builds under it land
        // in the same vector.
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
        // The sound list is global, so it is emptied here and again in TearDown; counts in a test
        // then start from zero.
        GUITest::GlobalHolder().sounds.clear();
    }
    void TearDown() override
    {
        GUITest::GlobalHolder().sounds.clear();
        MovieFixture::TearDown();
    }

    // A list of `items` in 4 rows, focused and active; with scroll rows the
    // selector drags over the box (4 high items of 0.25).
    cGUIListBox& Make(int items, bool scrollRows = false, cGUIListBox::sDescriptor d = {})
    {
        d.scrollRows = scrollRows;
        // Six slots are four whole rows plus one above and one below for rows partly in view. The
        // raw pointer only observes: the shared pointer handed to the box owns the source. A
        // second Make points `source` at the new list's handler.
        source = new Source(items, scrollRows ? 6 : 4);
        auto* box = new cGUIListBox(&group, d, Qe::SharedPointer<cGUIListBox::cHandlerInterface>(source), movie,
                                    Qe::PureString("Root.List"), 1);
        if (scrollRows) {
            // The area is resolved and handed to the selector before the box is initialised.
            area.Set(movie, Qe::PureString("Root.List.ScrollArea"));
            GUITest::InitListSelector(*box, &area);
        }
        box->Initialize();
        box->PostInitialize();
        box->OnFocused();
        box->Activate();
        box->AddTo(&touch);
        // Cleared last, so that tests see only the events they cause and none from the set-up
        // calls above.
        events.events.clear();
        return *box;
    }
    // Returns whether the box took the event, which is not the same as whether anything moved. In
    // these tests 4 steps forward, 7 steps back and 0 activates.
    static bool Button(cGUIListBox& box, int button, s16 type = sButtonEventData::Pressed)
    {
        sButtonEventData e = GUITest::ButtonEvent(button, type);
        return box.OnButtonEvent(e);
    }
    // First item plus cursor is the selected item: 6 and 3 mean item 9.
    static void Expect(const cGUIListBox& box, int first, int cursor)
    {
        EXPECT_EQ(box.GetFirst(), first);
        EXPECT_EQ(box.GetCursor(), cursor);
    }

    // Members are destroyed in reverse order, so this handle is released after the area, the touch
    // handler and the group.
    Qe::SharedPointer<cGUIQEMovie> movie;
    GUI::cGUIComponentGroup group;
    GUI::cGUITouchHandler touch;
    cGUIQEMovieNodeOwner area;
    Events events;
    Source* source = nullptr;
};

TEST_F(GUIListBoxTest, NextAndPreviousWrapOnAPressAndStayOnARepeat)
{
    cGUIListBox& box = Make(10);
    EXPECT_EQ(source->Shown(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(source->painted[0].selected);

    // Item 9 lies below the window 0 to 3, which moves just far enough to show it in the last row:
    // 9 - 3 = 6.
    box.SetSelection_(9);
    Expect(box, 6, 3);
    // The repeat is taken although nothing moves. The Update that follows is needed because the
    // box accepts only one button step per update.
    EXPECT_TRUE(Button(box, 4, sButtonEventData::Repeat));
    box.Update(0);
    Expect(box, 6, 3);
    EXPECT_TRUE(Button(box, 4));
    box.Update(0);
    Expect(box, 0, 0);
    EXPECT_EQ(source->Shown(), (std::vector<int>{0, 1, 2, 3}));

    // Back over the start: a repeat stays, a press goes to the last item.
    EXPECT_TRUE(Button(box, 7, sButtonEventData::Repeat));
    box.Update(0);
    Expect(box, 0, 0);
    EXPECT_TRUE(Button(box, 7));
    box.Update(0);
    Expect(box, 6, 3);

    // Without wrap a press stays too.
    cGUIListBox::sDescriptor d;
    d.wrap = false;
    cGUIListBox& still = Make(10, false, d);
    EXPECT_TRUE(Button(still, 7));
    Expect(still, 0, 0);
    // Counted after the first refused step, so the comparison below covers both the silent
    // SetSelection_ and the press at the end.
    const size_t sounds = GUITest::GlobalHolder().sounds.size();
    still.SetSelection_(9);
    // Makes room for the next press; the one on 7 used up this update.
    still.Update(0);
    EXPECT_TRUE(Button(still, 4));
    Expect(still, 6, 3);
    EXPECT_EQ(GUITest::GlobalHolder().sounds.size(), sounds) << "no step, no sound";
}

TEST_F(GUIListBoxTest, ButtonsOnePerUpdateNoneHeldAndActivateOnAPress)
{
    cGUIListBox& box = Make(10);
    EXPECT_TRUE(Button(box, 4));
    EXPECT_FALSE(Button(box, 4)) << "the second press of one update";
    Expect(box, 0, 1);
    EXPECT_EQ(GUITest::GlobalHolder().sounds.size(), 1u);
    box.Update(0);
    // An Update has just run, so this refusal comes from the event type and not from the limit of
    // one per update.
    EXPECT_FALSE(Button(box, 4, sButtonEventData::Held));
    EXPECT_FALSE(Button(box, 9)) << "not one of its buttons";
    // Still taken in the same update: the two refused events before it did not use up the turn.
    EXPECT_TRUE(Button(box, 0));
    EXPECT_EQ(events.events, (std::vector<int>{cGUIListBox::Event_SelectionChanged, cGUIListBox::Event_Activate}));

    box.Disable();
    // Without this Update the next refusal could also be explained by the press already taken; now
    // only Disable accounts for it.
    box.Update(0);
    EXPECT_FALSE(Button(box, 4));
}

TEST_F(GUIListBoxTest, CentringAndBringingIntoView)
{
    cGUIListBox& box = Make(10);
    // Centring puts the item two rows down, 7 - 4 / 2 = 5. For item 9 that would give 7, but the
    // window stops at 10 - 4 = 6, so the cursor takes up the difference. For item 0 it stops at 0.
    box.SetSelection(7);
    Expect(box, 5, 2);
    box.SetSelection(9);
    Expect(box, 6, 3);
    box.SetSelection(0);
    Expect(box, 0, 0);
    box.SetSelection(42);
    {
        SCOPED_TRACE("clamped to the last item");
        Expect(box, 6, 3);
    }

    box.SetSelection(7);
    // The window was 5 to 8, so item 2 lies above it and becomes the top row. Item 9 below lies
    // under it and becomes the bottom row.
    box.SetSelection_(2);
    Expect(box, 2, 0);
    box.SetSelection(7);
    box.SetSelection_(9);
    Expect(box, 6, 3);
    box.SetSelection_(7);
    {
        SCOPED_TRACE("already in view: only the cursor moves");
        Expect(box, 6, 1);
    }
    // No Update runs in this test, so the source is told of the focused slot within the selection
    // call itself.
    EXPECT_EQ(source->focusedSlot, 1);

    // The two-argument form takes a first item and a cursor. A bad first item leaves everything as
    // it was, unlike the one-argument form, which clamps 42 to 9.
    box.SetSelection(12, 0);
    {
        SCOPED_TRACE("a first item outside the list is ignored");
        Expect(box, 6, 1);
    }
}

TEST_F(GUIListBoxTest, RowTapsSelectThenActivate)
{
    // Three items in four rows leave slot 3 without an item, for the taps past the end.
    cGUIListBox& box = Make(3);
    GUI::cGUIComponentGroup& rows = box.GetRowsGroup();
    rows.GetComponent(2)->GenerateEvent(cGUIListBox::RowEvent_Clicked);
    Expect(box, 0, 2);
    EXPECT_EQ(events.events, (std::vector<int>{cGUIListBox::Event_SelectionChanged}));
    // The same row again: now that it is selected, the tap activates it. No Update is needed
    // between two row events.
    rows.GetComponent(2)->GenerateEvent(cGUIListBox::RowEvent_Clicked);
    EXPECT_EQ(events.events.back(), cGUIListBox::Event_Activate);

    events.events.clear();
    rows.GetComponent(3)->GenerateEvent(cGUIListBox::RowEvent_Clicked);
    rows.GetComponent(3)->GenerateEvent(cGUIListBox::RowEvent_SelectActivate);
    EXPECT_TRUE(events.events.empty()) << "a row past the list's end";
    // One event does both steps, selection first, so a listener already finds the new item
    // selected when the activation arrives.
    rows.GetComponent(0)->GenerateEvent(cGUIListBox::RowEvent_SelectActivate);
    Expect(box, 0, 0);
    EXPECT_EQ(events.events, (std::vector<int>{cGUIListBox::Event_SelectionChanged, cGUIListBox::Event_Activate}));
}

TEST_F(GUIListBoxTest, ASourceThatChangesIsRepaintedAndOneThatResetsStartsOver)
{
    cGUIListBox& box = Make(10);
    box.SetSelection(7);
    source->painted.clear();
    // With neither counter changed, an update paints nothing.
    box.Update(0);
    EXPECT_TRUE(source->painted.empty());

    // Update notices the raised counter and repaints the same window; selection and scroll
    // position are kept.
    ++source->m_ChangeCount;
    box.Update(0);
    EXPECT_EQ(source->Shown(), (std::vector<int>{5, 6, 7, 8}));
    Expect(box, 5, 2);

    // With both counters raised the reset wins, and the list returns to item 0 instead of keeping
    // item 7.
    ++source->m_ResetCount;
    ++source->m_ChangeCount;
    box.Update(0);
    Expect(box, 0, 0);
    EXPECT_EQ(source->Shown(), (std::vector<int>{0, 1, 2, 3}));

    // A list that shrank under the selection starts over as well.
    box.SetSelection(9);
    // Only the change counter goes up here; selected item 9 no longer exists among 5, and that
    // alone sends the list to the start.
    source->size = 5;
    ++source->m_ChangeCount;
    box.Update(0);
    Expect(box, 0, 0);

    // Inactive, it paints nothing until it is activated again.
    box.Deactivate();
    source->painted.clear();
    box.Refresh();
    ++source->m_ChangeCount;
    box.Update(0);
    EXPECT_TRUE(source->painted.empty());
    // Activate paints by itself, without waiting for an Update.
    box.Activate();
    EXPECT_EQ(source->Shown(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(GUIListBoxTest, ScrollBarSource)
{
    struct Case {
        int items;
        float position;      // set through the bar
        int first;           // then
        float reported;      // GetScrollPos
        bool enabled;
        float range;
    };
    // The first item is (items - 4) x position, rounded, and the reported position is first /
    // (items - 4). The range is items over rows, 10 / 4 = 2.5. A list that fits its rows is
    // disabled and reports 0.5 whatever was set.
    const Case cases[] = {
        {4, 1.0f, 0, 0.5f, false, 1.0f},  // no longer than its rows
        {2, 0.0f, 0, 0.5f, false, 0.5f},
        {10, 0.5f, 3, 0.5f, true, 2.5f},  // 6 x 0.5 + 0.5 rounds to 3
        {10, 1.0f, 6, 1.0f, true, 2.5f},
        {10, 2.0f, 6, 1.0f, true, 2.5f},  // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        cGUIListBox& box = Make(c.items);
        cGUIScrollBar::cScrollableInterface* target = box.GetScrollBarTarget();
        target->SetScrollPos(c.position);
        EXPECT_EQ(box.GetFirst(), c.first);
        EXPECT_FLOAT_EQ(target->GetScrollPos(), c.reported);
        EXPECT_EQ(target->IsEnabled(), c.enabled);
        EXPECT_FLOAT_EQ(target->GetScrollRangeSize(), c.range);
    }

    cGUIListBox& box = Make(10);
    box.GetScrollBarTarget()->OnNext();
    Expect(box, 0, 1);
    box.SetSelection_(9);
    // Wrapping is on in the default descriptor and a button press here would go to item 0, so
    // staying on 9 is the bar's own rule.
    box.GetScrollBarTarget()->OnNext();
    {
        SCOPED_TRACE("the bar's step never wraps");
        Expect(box, 6, 3);
    }
}

TEST_F(GUIListBoxTest, ViewOnlyListScrollsWithTheButtons)
{
    cGUIListBox::sDescriptor d;
    d.noSelection = true;
    // Six items over four rows give first items 0 to 2, so two presses reach the end.
    cGUIListBox& box = Make(6, false, d);
    for (const Source::Row& row : source->painted) EXPECT_FALSE(row.selected);
    EXPECT_TRUE(Button(box, 4));
    box.Update(0);
    EXPECT_EQ(box.GetFirst(), 1);
    EXPECT_TRUE(Button(box, 4));
    box.Update(0);
    EXPECT_EQ(box.GetFirst(), 2);
    EXPECT_TRUE(Button(box, 4, sButtonEventData::Repeat));
    box.Update(0);
    EXPECT_EQ(box.GetFirst(), 2) << "a repeat stays at the end";
    EXPECT_TRUE(Button(box, 4));
    box.Update(0);
    EXPECT_EQ(box.GetFirst(), 0) << "a press wraps to the start";
    EXPECT_TRUE(Button(box, 7));
    box.Update(0);
    EXPECT_EQ(box.GetFirst(), 0) << "backwards it does not wrap";
}

TEST_F(GUIListBoxTest, FewerThanTwoItemsNeverMove)
{
    // Buttons are still taken, though there is nowhere to go, and even an empty list reports 0, 0
    // after a selection of 3.
    for (int items : {0, 1}) {
        cGUIListBox& box = Make(items);
        EXPECT_TRUE(Button(box, 4));
        box.Update(0);
        EXPECT_TRUE(Button(box, 7));
        box.SetSelection(3);
        Expect(box, 0, 0);
        EXPECT_EQ(source->Shown().size(), 4u) << "empty rows are still painted";
    }
}

TEST_F(GUIListBoxTest, ScrollRowsShowPartlyVisibleRowsAndATouchScrollKeepsTheItem)
{
    cGUIListBox::sDescriptor d;
    // The share of the top row that may scroll away before it loses the selection; the drags below
    // stop at 0.9 and then 1.5 rows to fall on either side of it.
    d.topEdge = 0.8f;
    cGUIListBox& box = Make(20, true, d);
    // The two extra slots are not counted as rows. Slot s shows item first + s - 1, hence -1 in
    // slot 0.
    EXPECT_EQ(box.GetRows(), 4);
    EXPECT_EQ(source->Shown(), (std::vector<int>{-1, 0, 1, 2, 3, 4}));
    EXPECT_EQ(source->painted[1].selected, true) << "slot 1 holds the top row";

    // Drag the rows up (towards the end) by 0.9 of a row (0.25 high).
    GUITest::RayFrame(touch, sTouchEventData::Begin, 0, 0, -0.45f);
    box.Update(0.01f);
    // The finger starts low in the box so that even the longer drag, 1.5 x 0.25 = 0.375, ends
    // inside it at -0.075.
    GUITest::RayFrame(touch, sTouchEventData::Move, 4, 0, -0.45f + 0.9f * 0.25f);
    box.Update(0.01f);
    ASSERT_TRUE(box.m_Selector.IsProcessing());
    ASSERT_GT(box.m_Selector.GetAnimPosition(), 0.8f);
    EXPECT_EQ(box.GetFirst(), 0);
    EXPECT_EQ(box.GetCursor(), 1) << "the top row scrolled away gives up the selection";

    // On past a whole item: the same item stays selected.
    GUITest::RayFrame(touch, sTouchEventData::Move, 4, 0, -0.45f + 1.5f * 0.25f);
    box.Update(0.01f);
    // At 1.5 rows item 1 has become the top row and is half scrolled, under the 0.8 edge, so it
    // keeps the selection it took over at 0.9.
    EXPECT_EQ(box.GetFirst(), 1);
    EXPECT_EQ(box.GetSelectedItem(), 1);
    EXPECT_EQ(source->Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(Button(box, 4)) << "no button scroll during a drag";

    GUITest::RayFrame(touch, sTouchEventData::End, 9, 0, -0.45f + 1.5f * 0.25f);
    // The bound of 300 steps, 3 seconds of list time, turns a selector that never settles into a
    // failed check instead of a hang.
    for (int i = 0; i < 300 && box.m_Selector.IsProcessing(); ++i) box.Update(0.01f);
    EXPECT_FALSE(box.m_Selector.IsProcessing());
    // The rows may rest part-scrolled; the selection stays on a whole row.
    EXPECT_EQ(box.GetFirst(), box.m_Selector.GetSelection() - 1);
    // Where the rows come to rest is left open, so only the cursor's range of 0 to 3 is checked.
    EXPECT_GE(box.GetCursor(), 0);
    EXPECT_LT(box.GetCursor(), 4);
}

} }  // namespace QE_TEST_FILE_SCOPE
