// Key dispatch: priority order of plain dispatchers, removal by id, and the
// focus chains' advance, wrap, hand-over and forced focus.
#include "wob/GUI/support/GUIFixture.h"

#include "GUI/GUIKeyboardEventHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Runs plain and focusable key dispatchers against stub handlers and judges them by return values
// and by one shared journal of names. A Plain handler writes its name when a key is offered to it,
// while a Pane writes its name with + or - when focus arrives or leaves, so one list shows both
// who was called and in what order. The fixture empties the journal around each test, and tests
// clear it again midway to look at the next step alone.
std::vector<std::string> journal;

class Plain : public GUI::cGUIKeyboardEventHandler {
public:
    // Priority and id go to the base; consume is the fixed answer to each event, and false lets
    // the dispatcher go on to the next handler.
    Plain(const char* name, s8 priority, s8 id, bool consume = false)
        : cGUIKeyboardEventHandler(priority, id), m_Name(name), m_Consume(consume)
    {
    }
    bool OnKeyEvent(GUI::sButtonEventData&) override
    {
        journal.push_back(m_Name);
        return m_Consume;
    }

private:
    std::string m_Name;
    bool m_Consume;
};

// A screen of the application, reached through the adapter.
class Pane {
public:
    explicit Pane(const char* name) : name(name), handler(this) {}
    // Button 0 is consumed here and the rest are declined, which leaves button 8 for the chain to
    // use as its advance.
    bool OnKeyEvent(GUI::sButtonEventData& event) { return event.button == 0; }
    void OnFocused() { journal.push_back(name + "+"); }
    void OnFocusLost() { journal.push_back(name + "-"); }

    std::string name;
    GUI::tGUIFocusableKeyboardEventHandler<Pane> handler;
};

using GUITest::ButtonEvent;

class GUIKeyboardTest : public testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    void TearDown() override { journal.clear(); }
};

TEST_F(GUIKeyboardTest, PlainDispatcherOffersByPriorityAndRemovesTheFirstOfAnId)
{
    GUI::cGUIKeyboardEventDispatcher root;
    Plain ten("10", 10, 1), minus("-5", -5, 2), three("3", 3, 2, true);
    root.AddHandler(&ten, true);
    root.AddHandler(&minus, true);
    root.AddHandler(&three, true);
    GUI::sButtonEventData event = ButtonEvent(0);
    // Offered in ascending priority, whatever the order of adding: -5 declines, 3 consumes, and 10
    // is not asked.
    EXPECT_TRUE(root.OnKeyEvent(event));
    EXPECT_EQ(journal, (std::vector<std::string>{"-5", "3"}));

    root.RemoveHandler(42);  // no such id
    EXPECT_EQ(root.GetHandlers().count, 3);
    root.RemoveHandler(2);  // two have it: the first goes
    ASSERT_EQ(root.GetHandlers().count, 2);
    // The list itself is kept sorted: taking -5 out of -5, 3, 10 leaves 3 at the front, not 10,
    // which was added first.
    EXPECT_EQ(root.GetHandlers()[0], &three);
    journal.clear();
    EXPECT_TRUE(root.OnKeyEvent(event));
    EXPECT_EQ(journal, (std::vector<std::string>{"3"}));
}

TEST_F(GUIKeyboardTest, NestedChainWrapsOnlyWhenEveryChainAboveHoldsOne)
{
    for (int rootHandlers : {1, 2}) {
        SCOPED_TRACE(rootHandlers);
        journal.clear();
        GUI::cGUIFocusableKeyboardEventDispatcher root, chain;
        Pane a("a"), b("b"), c("c"), other("other");
        // The chain takes the root's focus while still empty. That is why other, added to the root
        // before a, gets no focus and the journal holds a+ alone.
        root.AddHandler(&chain);
        if (rootHandlers == 2) root.AddHandler(&other.handler);
        chain.AddHandler(&a.handler);
        chain.AddHandler(&b.handler);
        chain.AddHandler(&c.handler);
        EXPECT_EQ(journal, std::vector<std::string>{"a+"});
        GUI::sButtonEventData advance = ButtonEvent(8);
        EXPECT_TRUE(root.OnKeyEvent(advance));
        EXPECT_TRUE(root.OnKeyEvent(advance));
        EXPECT_EQ(chain.GetFocusedHandler(), &c.handler);
        journal.clear();
        // c is the last handler. With one root entry there is nowhere to hand over, so the chain
        // wraps to a; with two, the root moves on to other.
        const bool consumed = root.OnKeyEvent(advance);
        if (rootHandlers == 1) {
            EXPECT_TRUE(consumed);
            EXPECT_EQ(chain.GetFocusedHandler(), &a.handler);
            EXPECT_EQ(journal, (std::vector<std::string>{"c-", "a+"}));
        } else {
            // The chain's end hands the advance to the root chain.
            EXPECT_TRUE(consumed);
            EXPECT_EQ(root.GetFocusedHandler(), &other.handler);
            EXPECT_EQ(journal, (std::vector<std::string>{"c-", "other+"}));
            EXPECT_EQ(chain.GetFocusedHandler(), nullptr);
        }
    }
}

TEST_F(GUIKeyboardTest, HeldAdvanceKeyNeverMovesTheFocusItsRepeatsDo)
{
    GUI::cGUIFocusableKeyboardEventDispatcher chain;
    Pane a("a"), b("b");
    chain.AddHandler(&a.handler);
    chain.AddHandler(&b.handler);
    GUI::sButtonEventData held = ButtonEvent(8, GUI::sButtonEventData::Held);
    EXPECT_FALSE(chain.OnKeyEvent(held));
    EXPECT_EQ(chain.GetFocusedHandler(), &a.handler);
    GUI::sButtonEventData repeat = ButtonEvent(8, GUI::sButtonEventData::Repeat);
    EXPECT_TRUE(chain.OnKeyEvent(repeat));
    EXPECT_EQ(chain.GetFocusedHandler(), &b.handler);
    // A key the focused handler consumes goes no further.
    GUI::sButtonEventData confirm = ButtonEvent(0);
    EXPECT_TRUE(chain.OnKeyEvent(confirm));
    GUI::sButtonEventData other = ButtonEvent(5);
    EXPECT_FALSE(chain.OnKeyEvent(other));
}

TEST_F(GUIKeyboardTest, RemovingHandlersPassesTheFocusOnOrClearsIt)
{
    GUI::cGUIFocusableKeyboardEventDispatcher chain;
    Pane a("a"), b("b");
    chain.AddHandler(&a.handler);
    chain.AddHandler(&b.handler);
    journal.clear();
    // The focused head is told of its loss before its successor gains the focus, and it is
    // detached from the chain.
    chain.RemoveHandler(&a.handler);
    EXPECT_EQ(journal, (std::vector<std::string>{"a-", "b+"}));
    EXPECT_EQ(a.handler.GetParent(), nullptr);
    journal.clear();
    chain.RemoveHandler(&a.handler);  // not in the list
    EXPECT_TRUE(journal.empty());
    // No handler is left to take over, so the focus becomes null, and afterwards even the advance
    // key is declined.
    chain.RemoveHandler(&b.handler);
    EXPECT_EQ(journal, (std::vector<std::string>{"b-"}));
    EXPECT_EQ(chain.GetFocusedHandler(), nullptr);
    GUI::sButtonEventData event = ButtonEvent(8);
    EXPECT_FALSE(chain.OnKeyEvent(event));
}

TEST_F(GUIKeyboardTest, FocusingAHandlerOfAnUnfocusedChainFocusesTheChainFirst)
{
    GUI::cGUIFocusableKeyboardEventDispatcher root, chain;
    Pane first("first"), a("a"), b("b");
    root.AddHandler(&first.handler);
    root.AddHandler(&chain);
    chain.AddHandler(&a.handler);
    chain.AddHandler(&b.handler);
    EXPECT_FALSE(chain.HasFocus());
    journal.clear();
    // The root first moves from first to the chain, which focuses its head a on arrival; then the
    // chain moves from a to b. So a sees a brief gain and loss.
    b.handler.SetFocused();
    EXPECT_EQ(journal, (std::vector<std::string>{"first-", "a+", "a-", "b+"}));
    EXPECT_EQ(root.GetFocusedHandler(), &chain);
    EXPECT_TRUE(b.handler.IsFocused());
    journal.clear();
    b.handler.SetFocused();  // already focused
    EXPECT_TRUE(journal.empty());
    // The chain losing the focus forgets its place; the head keeps its own.
    first.handler.SetFocused();
    EXPECT_EQ(journal, (std::vector<std::string>{"b-", "first+"}));
    EXPECT_EQ(chain.GetFocusedHandler(), nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
