// Basic components: binding by path or by node across a movie change, the
// input bits of navigable components and the focus a resting touch gives.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUIScreen.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sTouchEventData;

// A small concrete component for the tests below. Its counters record how often SetupNodes and
// OnGesture reach it, and its state is driven directly through Activate, Deactivate and SetState.
class NavComponent : public tBasicNavComponent<tBasicTouchNode<NavComponent>> {
public:
    static tClassRTI<NavComponent> s_ClassRTI;

    NavComponent() = default;
    template <class... A>
    explicit NavComponent(A&&... args) : tBasicNavComponent(static_cast<A&&>(args)...)
    {
        // Ties the touch node back to this component. Only this constructor does so; the defaulted
        // one leaves the pointer as the node set it.
        m_TouchNode.m_Component = this;
    }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Touches the active bit alone, so the enabled and touch-enabled bits keep whatever a test
    // gave them.
    void Activate() override { m_State |= StateActive; }
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override {}
    void SetupNodes() override { ++setups; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    void OnGesture(GUI::sGestureData&) override { ++gestures; }
    // The hit area is a half-plane: x = 10 is inside, x = 500 outside, and y plays no part.
    bool CheckTouch(const sTouchEventData& event) const override { return event.x < 100; }

    int setups = 0;
    int gestures = 0;
};

// The parent and the navigation interfaces registered here are what IsInstanceOf and GetInterface
// look up in the last test.
tClassRTI<NavComponent> NavComponent::s_ClassRTI("BasicComponentTestNav", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicNavComponent>();
    cBasicNavComponent::AddNavInterfaces(rti);
});

// The id defaults to 1, so events made one after another belong to the same finger.
sTouchEventData Touch(int kind, int x, int id = 1)
{
    sTouchEventData e;
    e.kind = kind;
    e.x = x;
    e.touchId = id;
    return e;
}

class BasicGUIComponentTest : public GUITest::MovieFixture {};

TEST_F(BasicGUIComponentTest, BoundByPathFollowsAMovieChange)
{
    const char* text = "Root = { Class = cGUIQEGroupNode A = { Class = cGUIQEGroupNode } }\n";
    auto first = Load("first.cfg", text);
    auto second = Load("second.cfg", text);
    NavComponent byPath(nullptr, first, Qe::PureString("Root.A"), 1);
    NavComponent byNode(nullptr, first, first->GetRoot()->GetNode("Root.A"), 2);
    EXPECT_TRUE(byPath.AutoHandleMovieChange());
    EXPECT_FALSE(byNode.AutoHandleMovieChange());
    ASSERT_EQ(byPath.GetNodeOwner().GetNode(), first->GetRoot()->GetNode("Root.A"));

    // Only the path can be resolved again in the second movie; the other component holds a node of
    // the first and keeps it. SetMovie still runs SetupNodes once on both. Calls made while the
    // base is being constructed could not reach the override, so they would not be counted.
    byPath.SetMovie(second);
    byNode.SetMovie(second);
    EXPECT_EQ(byPath.GetNodeOwner().GetNode(), second->GetRoot()->GetNode("Root.A"));
    EXPECT_EQ(byNode.GetNodeOwner().GetNode(), first->GetRoot()->GetNode("Root.A"));
    EXPECT_EQ(byPath.setups, 1);
    EXPECT_EQ(byNode.setups, 1);
    byPath.PostInitialize();
    EXPECT_EQ(byPath.setups, 2);

    // Binding to a node keeps the path; binding by path replaces it.
    byPath.SetNode(first, first->GetRoot());
    EXPECT_EQ(byPath.GetNodePath(), "Root.A");
    byPath.SetNode(first, Qe::PureString("Root.Missing"));
    EXPECT_FALSE(byPath.GetNodeOwner().IsValid()) << "a missing node leaves it unbound";
    EXPECT_TRUE(byPath.GetTooltip().length() == 0);
    EXPECT_EQ(byPath.GetDMDClip().length(), 0);
}

TEST_F(BasicGUIComponentTest, InputBitsGateThePadAndTouches)
{
    struct Case {
        // State bits to take away before the touch; 0 leaves the component as activated.
        s32 clear;
        bool pad, touch;
    } cases[] = {{0, true, true}, {cBasicGUIComponent::StateTouchEnabled, true, false},
                 {cBasicGUIComponent::StateEnabled, false, false}};
    for (const Case& c : cases) {
        // A fresh component for each case, so the gesture count starts at 0.
        NavComponent component(nullptr, 1);
        component.Activate();
        component.m_TouchNode.Activate();
        // Masking keeps the other bits, the active one included, so a refusal comes from the
        // cleared bit and not from an inactive component.
        component.SetState(component.GetState() & ~c.clear);
        EXPECT_EQ(component.GetNavNode()->IsNavigationActive(), c.pad) << c.clear;
        // x = 10 passes CheckTouch, which leaves the state bits to decide the result.
        sTouchEventData down = Touch(sTouchEventData::Begin, 10);
        EXPECT_EQ(component.m_TouchNode.OnTouchEvent(down), c.touch) << c.clear;
        GUI::sGestureData gesture;
        // The gesture gets through just where the touch was taken: counts of 1, 0 and 0 for the
        // three cases.
        component.m_TouchNode.OnGesture(gesture);
        EXPECT_EQ(component.gestures, c.touch ? 1 : 0);
    }
    // Disable clears the enabled bit, Enable sets it.
    NavComponent component(nullptr, 1);
    component.Activate();
    component.Disable();
    EXPECT_FALSE(component.IsNavigationActive());
    component.Enable();
    EXPECT_TRUE(component.IsNavigationActive());
    // The enabled bit is still set here, so navigation needs both bits, active and enabled.
    component.Deactivate();
    EXPECT_FALSE(component.IsNavigationActive()) << "not while inactive";
}

TEST_F(BasicGUIComponentTest, RestingTouchFocusesUntilItEndsOrLeaves)
{
    NavComponent component(nullptr, 1);
    component.Activate();
    GUI::cGUITouchInputHandler& receiver = component.m_TouchNode;
    receiver.Activate();
    sTouchEventData down = Touch(sTouchEventData::Begin, 10);
    ASSERT_TRUE(receiver.OnTouchEvent(down));
    EXPECT_TRUE(component.IsFocused());
    sTouchEventData up = Touch(sTouchEventData::End, 10);
    // Ending the touch drops the focus at once, with no Update in between.
    receiver.OnTouchEvent(up);
    EXPECT_FALSE(component.IsFocused()) << "the touch ended";

    receiver.OnTouchEvent(down);
    receiver.Update(0.1f);
    EXPECT_TRUE(component.IsFocused());
    // 500 fails CheckTouch, so the move is refused; the focus is looked at only after the next
    // Update.
    sTouchEventData away = Touch(sTouchEventData::Move, 500);
    EXPECT_FALSE(receiver.OnTouchEvent(away));
    receiver.Update(0.1f);
    EXPECT_FALSE(component.IsFocused()) << "the touch left";
}

TEST_F(BasicGUIComponentTest, ScreenFindsTheReceiverAndTheNavigationNode)
{
    GUI::cGUIScreen screen(nullptr, "s", "", nullptr);
    // Created under the screen's group before the registration below, which has to find it there.
    // The test never deletes it.
    auto* component = new NavComponent(&screen.m_ComponentGroup, 4);
    screen.AutoRegisterTouchableComponents(true);
    // An assertion that stops the test, because the next line indexes the first receiver.
    ASSERT_EQ(screen.m_TouchHandler.GetReceivers().count, 1);
    EXPECT_EQ(screen.m_TouchHandler.GetReceivers()[0], component->GetTouchReceiver());
    EXPECT_EQ(component->GetInterface<GUI::cGUINavigationNode>(), component->GetNavNode());
    EXPECT_TRUE(NavComponent::s_ClassRTI.IsInstanceOf(&cBasicGUIComponent::s_ClassRTI));
}

} }  // namespace QE_TEST_FILE_SCOPE
