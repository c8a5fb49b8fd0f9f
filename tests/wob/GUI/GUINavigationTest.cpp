// Pad focus along the navigation graph: skipping nodes, the step limit,
// revealing the highlight, losing a node that can no longer hold the focus,
// embedded layouts and the step sounds.
#include "wob/GUI/support/GUIFixture.h"

#include "GUI/GUINavigationLayout.h"

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Sends pad buttons through a navigation layout over small graphs of stub nodes and checks which
// node ends up focused. The layout offers an event to the focused node first, then treats it as a
// direction and walks the links until a node reports itself active. Nodes record the focus calls
// they get in the shared journal and in their own flag, and step sounds land in the global
// holder's list. Both lists outlive a test, so the fixture empties them before and after.
std::vector<std::string> journal;

class Node : public GUI::cGUINavigationNode {
public:
    explicit Node(std::string name, bool navigable = true) : name(std::move(name)), navigable(navigable) {}
    bool IsNavigationActive() const override { return navigable; }
    // Reports what the callbacks said, not what the layout points at: while the highlight is
    // hidden, the layout's focused node still answers false.
    bool IsFocused() const override { return focused; }
    bool OnButtonEvent(GUI::sButtonEventData& event) override { return event.button == consumes; }
    void OnFocused() override
    {
        focused = true;
        journal.push_back(name + "+");
    }
    void OnFocusLost() override
    {
        focused = false;
        journal.push_back(name + "-");
    }

    std::string name;
    bool navigable;
    bool focused = false;
    // -1 matches none of the buttons the tests send, so a node declines events unless a test sets
    // this.
    int consumes = -1;
};

using GUITest::ButtonEvent;

class GUINavigationTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        journal.clear();
        GUITest::GlobalHolder().sounds.clear();
    }
    void TearDown() override
    {
        journal.clear();
        GUITest::GlobalHolder().sounds.clear();
        GUIFixture::TearDown();
    }
    // A column linked top to bottom; the layout starts on the first node.
    void Column(std::vector<std::unique_ptr<Node>>& nodes)
    {
        // One call links both directions, so the same column can be walked down with 4 and up with
        // 7. nodes must hold at least one entry, since nodes[0] becomes the start.
        for (size_t i = 1; i < nodes.size(); ++i) layout.SetVLink(nodes[i - 1].get(), nodes[i].get());
        layout.SetFirstNode(nodes[0].get());
        layout.OnActivate();
    }
    bool Send(s32 button, s16 type = GUI::sButtonEventData::Pressed)
    {
        GUI::sButtonEventData event = ButtonEvent(button, type);
        return layout.OnButtonEvent(event);
    }

    GUI::cGUINavigationLayout layout;
};

TEST_F(GUINavigationTest, DownSkipsANodeThatCannotTakeTheFocus)
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 4; ++i) nodes.push_back(std::make_unique<Node>("n" + std::to_string(i), i != 1));
    Column(nodes);
    EXPECT_EQ(layout.GetFocusedNode(), nodes[0].get());
    EXPECT_TRUE(journal.empty());  // hidden until the first press
    // The press reveals the highlight on n0 and moves in the same go. n1 refuses, so the walk goes
    // on to n2 and plays one sound for the whole walk, not one per link.
    EXPECT_TRUE(Send(4));
    EXPECT_EQ(layout.GetFocusedNode(), nodes[2].get());
    EXPECT_EQ(journal, (std::vector<std::string>{"n0+", "n0-", "n2+"}));
    EXPECT_EQ(GUITest::GlobalHolder().sounds, std::vector<int>{GUITest::TestParamHolder::DefaultStep});
    // The sound belongs to the node being entered: n3 overrides the default for the step from n2
    // to n3.
    nodes[3]->SetStepSound(12);
    EXPECT_TRUE(Send(4, GUI::sButtonEventData::Repeat));
    EXPECT_EQ(GUITest::GlobalHolder().sounds.back(), 12);
    EXPECT_FALSE(Send(4));  // the bottom: no link
    EXPECT_FALSE(Send(7, GUI::sButtonEventData::Held));  // held events never move
    EXPECT_EQ(layout.GetFocusedNode(), nodes[3].get());
    EXPECT_TRUE(Send(7));
    EXPECT_EQ(layout.GetFocusedNode(), nodes[2].get());
}

TEST_F(GUINavigationTest, WalksEndAfterNineStepsOrBackAtTheFocusedNode)
{
    // A chain of eleven, only the last can take the focus: too far.
    std::vector<std::unique_ptr<Node>> chain;
    for (int i = 0; i < 11; ++i) chain.push_back(std::make_unique<Node>("c" + std::to_string(i), i == 0 || i == 10));
    Column(chain);
    // c10 is ten links from c0 and the walk stops after nine, so the press is declined and the
    // focus stays.
    EXPECT_FALSE(Send(4));
    EXPECT_EQ(layout.GetFocusedNode(), chain[0].get());
    // Ten nodes: the last is nine steps away.
    chain[9]->navigable = true;
    EXPECT_TRUE(Send(4));
    EXPECT_EQ(layout.GetFocusedNode(), chain[9].get());

    // A ring whose other nodes cannot take the focus: consumed, no change.
    GUI::cGUINavigationLayout ring;
    Node a("a"), b("b", false), c("c", false);
    ring.SetVChain(&a, &b, &c);
    EXPECT_EQ(c.GetDown(), &a);
    ring.SetFirstNode(&a);
    ring.OnActivate();
    GUITest::GlobalHolder().sounds.clear();
    GUI::sButtonEventData down = ButtonEvent(4);
    // From a to b to c and back to a: meeting the focused node ends the walk, and the press counts
    // as handled without a sound.
    EXPECT_TRUE(ring.OnButtonEvent(down));
    EXPECT_EQ(ring.GetFocusedNode(), &a);
    EXPECT_TRUE(GUITest::GlobalHolder().sounds.empty());
}

TEST_F(GUINavigationTest, FirstPressRevealsTheHighlightButButtonTwelveNever)
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 2; ++i) nodes.push_back(std::make_unique<Node>("n" + std::to_string(i)));
    Column(nodes);
    EXPECT_FALSE(Send(12));
    EXPECT_FALSE(layout.IsFocusShown());
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(Send(0));  // not a direction: shown, not consumed
    EXPECT_TRUE(layout.IsFocusShown());
    EXPECT_EQ(journal, std::vector<std::string>{"n0+"});
    // The focused node sees events first.
    nodes[0]->consumes = 4;
    // n1 lies below and is active, yet n0 consumes button 4 before the layout can treat it as
    // down.
    EXPECT_TRUE(Send(4));
    EXPECT_EQ(layout.GetFocusedNode(), nodes[0].get());
    layout.Disable();
    EXPECT_EQ(journal.back(), "n0-");
    layout.OnDeactivate();
    EXPECT_FALSE(layout.IsFocusShown());
}

TEST_F(GUINavigationTest, FocusedNodeThatCannotHoldTheFocusLosesItToANeighbour)
{
    // Each row makes at most one node active, so it shows that this fallback is reached, not which
    // one wins when several could.
    const struct {
        const char* what;
        const char* expected;  // the node focused afterwards, "" for none
    } cases[] = {{"below", "down"}, {"above", "up"}, {"right", "right"}, {"left", "left"}, {"first", "first"}, {"none", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        GUI::cGUINavigationLayout cross;
        Node centre("centre"), down("down", what == "below"), up("up", what == "above"),
            right("right", what == "right"), left("left", what == "left"), first("first", what == "first");
        cross.SetVLink(&up, &centre);
        cross.SetVLink(&centre, &down);
        cross.SetHLink(&left, &centre);
        cross.SetHLink(&centre, &right);
        cross.SetFirstNode(&first);
        cross.Enable();
        cross.SetFocused(&centre);
        EXPECT_EQ(cross.GetFocusedNode(), &centre);
        centre.navigable = false;
        // navigable is a plain field, so the layout learns of the change when this call asks the
        // node again.
        cross.CheckFocusedObject();
        const std::string focused = cross.GetFocusedNode() ? static_cast<Node*>(cross.GetFocusedNode())->name : "";
        EXPECT_EQ(focused, c.expected);
        EXPECT_FALSE(centre.focused);
    }
}

TEST_F(GUINavigationTest, EmbeddedLayoutWithHiddenFocusIsSkipped)
{
    Node top("top"), bottom("bottom"), inner("inner");
    GUI::cGUIEmbeddedNavigationLayout group;
    group.GetInnerLayout().SetFirstNode(&inner);
    layout.SetVLink(&top, &group);
    layout.SetVLink(&group, &bottom);
    layout.SetFirstNode(&top);
    layout.OnActivate();
    group.OnActivate();
    EXPECT_TRUE(Send(4));
    EXPECT_EQ(layout.GetFocusedNode(), &bottom);  // the group's focus is hidden
    // Showing the inner focus is what makes the group able to take the outer one, so the walk up
    // from bottom now stops at it.
    group.GetInnerLayout().Enable();
    EXPECT_TRUE(inner.focused);  // the inner layout shows its own focus
    EXPECT_TRUE(Send(7));
    EXPECT_EQ(layout.GetFocusedNode(), &group);
    EXPECT_TRUE(group.IsFocused());
    // Leaving the group also takes the focus from its inner node.
    EXPECT_TRUE(top.SetFocused());
    EXPECT_FALSE(group.IsFocused());
    EXPECT_FALSE(inner.focused);
    Node loose("loose");
    EXPECT_FALSE(loose.SetFocused());  // in no layout
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
