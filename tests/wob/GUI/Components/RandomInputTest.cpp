// A screen holding every kind of component, driven by a fixed-seed stream
// of touches, drags, second fingers and pad buttons: nothing faults, and
// no stick value or scroll position is ever not finite.
#include "wob/GUI/support/MovieFixture.h"
#include "wob/GUI/support/ScreenKit.h"
#include "wob/GUI/support/TestComponents.h"

#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/Components/OnScreenStickBaseComponent.h"
#include "GUI/Components/Scrollers.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/Layout/GUILayout.h"
#include "qe/Vector.h"
#include "GUI/GUITouchArea.h"
#include "GUI/GUITouchButton.h"

#include <cmath>
#include <algorithm>
#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sGestureData;
using GUI::sTouchEventData;

using Stick = GUITest::QuietStick;

// Touched left of x = -1.
class Nav : public GUITest::PlainNav {
public:
    using PlainNav::PlainNav;
    // Fingers go down at x between -3 and 3, so about a third of the touches not moved to the
    // scroll bar start in this half-plane. The test ignores y and the node, which is why a node
    // without an area will do for it.
    bool CheckTouch(const sTouchEventData& event) const override { return event.rayOrigin[0] < -1; }
};

// A layout leaf of a fixed natural size.
class Leaf : public GUI::cGUILayoutObjectInterface {
public:
    void OnMeasure(const GUI::sGUILayoutMeasureParam& p) override
    {
        // Without a constraint the leaf asks for its full 120; in the other modes it takes the
        // smaller of 120 and the offered size, so an offer of 80 gives 80 and one of 200 still
        // gives 120.
        m_Measured.width = p[0].mode == GUI::sGUILayoutMeasureParam::ModeUnconstrained ? 120 : std::min(120, p[0].size);
        m_Measured.height = 30;
    }
    // Only x is kept, because the check at the end of the test compares where the row put its
    // first and last leaf.
    void OnLayout(const GUI::sGUILayoutRefPosition& position, const GUI::sGUILayoutSize&) override { x = position.x; }
    int x = 0;
};

// Owns the helpers that are not components and feeds them the screen's
// input and frames.
class ListHandler : public GUI::cGUIScreenHandler, public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
public:
    void OnUpdate(float dt) override
    {
        // The selector steps first so that the smooth scroller chases the selection of this frame
        // and not that of the frame before.
        selector.Process(dt);
        smooth.m_Target = static_cast<float>(selector.GetSelection());
        smooth.Update(dt);
    }
    bool OnTouchEvent(sTouchEventData& event) override
    {
        // The selector is no component of the screen, so its touches reach it only through this
        // handler. The result is false whatever the selector did with the event.
        selector.OnTouchEvent(event);
        return false;
    }
    void OnGestureEvent(sGestureData& gesture) override { selector.OnGesture(gesture); }
    bool OnButtonEvent(GUI::sButtonEventData& event) override
    {
        // Two of the six button numbers the test draws, 4 and 7, move the list; the others pass
        // through here without effect.
        if (event.button == 4) selector.ScrollToNext();
        if (event.button == 7) selector.ScrollToPrev();
        return false;
    }
    void OnClick(int) override { ++clicks; }
    bool IsEnabled() const override { return true; }

    // The scroll bar's source: the list's selection.
    void ScrollBar_SetScrollPos(float p) { scroll = p; }
    // The position is the handler's own value, the one ScrollBar_SetScrollPos writes. Dragging the
    // bar therefore leaves the selector alone; only the next and previous calls below reach it.
    float ScrollBar_GetScrollPos() const { return scroll; }
    float ScrollBar_GetScrollRangeSize() const { return 2; }
    bool ScrollBar_IsEnabled() const { return true; }
    void ScrollBar_OnNext() { selector.ScrollToNext(); }
    void ScrollBar_OnPrev() { selector.ScrollToPrev(); }

    // Starts in the middle and must stay within 0 to 1, which the test checks after every frame.
    float scroll = 0.5f;
    cAbstractSelector selector;
    cSmoothScroller smooth;
    int clicks = 0;
};

class RandomInputTest : public GUITest::MovieFixture {};

TEST_F(RandomInputTest, ScriptedInputNeverFaultsNorGoesNonFinite)
{
    GUITest::GlobalHolder();
    // NoArea has no Area child on purpose: a stick, the navigation component and a button are
    // built on it to show that they cope with a node that offers nothing to touch.
    files.add("gui/every.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                               "  List = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                               "  Stick = { Class = cGUIQEGroupNode\n"
                               "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                               "  Button = { Class = cGUIQEGroupNode\n"
                               "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                               "  NoArea = { Class = cGUIQEGroupNode }\n"
                               "  Bar = { Class = cGUIQEGroupNode Thumb = { Class = cGUIQEPlaneNode Plane = plane }\n"
                               "    Bar = { Class = cGUIQERectangleAreaNode Rectangle = clip } }\n"
                               "  Dyn = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont Alpha = 1 }\n"
                               "  Lay = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                               "}\n");
    std::vector<std::string> calls;
    GUITest::TestCollection collection("", &calls);
    // The plain pointer is kept beside the screen because the test sets up the handler's selector
    // and later reads its scroll position and clicks.
    auto* handler = new ListHandler();
    auto* screen = new GUI::cGUIScreen(handler, "every", "every.cfg", &collection);
    collection.AddScreen(screen);
    collection.SetScene(&scene);
    collection.Initialize(holder->loadRepository, &lib());
    lib().Initialize(false);
    lib().Upload();

    // Taken after the collection is initialised and the library uploaded; the components and
    // buttons below are all built on this one movie.
    const Qe::SharedPointer<cGUIQEMovie>& movie = screen->GetMovie();
    auto* stick = new Stick(&screen->m_ComponentGroup, movie, Qe::PureString("Root.Stick"), 1);
    // Its node has no area, so no touch may ever move it: the loop expects its x to stay exactly
    // 0.
    auto* broken = new Stick(&screen->m_ComponentGroup, movie, Qe::PureString("Root.NoArea"), 2);
    // Both sticks get the same radii and state, which leaves the area node as the difference that
    // counts. The flag is or-ed in so that the state bits already set are kept.
    for (Stick* s : {stick, broken}) {
        s->m_OuterRadius = 1;
        s->m_KnobRadius = 0.25f;
        s->SetState(s->GetState() | GUI::cGUIComponent::StateActivateWithGroup);
    }
    auto* nav = new Nav(&screen->m_ComponentGroup, movie, Qe::PureString("Root.NoArea"), 3);
    auto* bar = new cGUIScrollBar(&screen->m_ComponentGroup, movie, Qe::PureString("Root.Bar"), 7);
    // Turns the bar's calls into the ScrollBar_ methods of the handler. The bar gets only its
    // address, so it has to live as long as the bar is driven.
    tBasicScrollBarTarget<ListHandler> barSource(handler);
    bar->SetTarget(&barSource);
    auto* dyn = new cDynamicTextComponent(&screen->m_ComponentGroup, movie, Qe::PureString("Root.Dyn"), 8);
    Leaf leaves[3];
    auto* row = new GUI::cGUILayoutLinear();
    row->m_Orientation = 0;
    // Spread puts the spare width between the leaves; the row's final check depends on this
    // setting.
    row->m_HAlign = GUI::cGUILayoutLinear::AlignSpread;
    for (Leaf& leaf : leaves) row->AddObject(&leaf);
    auto* area = new cGUIAreaLayoutComponent(&screen->m_ComponentGroup, movie, Qe::PureString("Root.Lay"), 9, row);
    // The casts give the list one element type; three different pointer types would not deduce to
    // a common one.
    for (GUI::cGUIComponent* c : {static_cast<GUI::cGUIComponent*>(bar), static_cast<GUI::cGUIComponent*>(dyn),
                                  static_cast<GUI::cGUIComponent*>(area)})
        c->SetState(c->GetState() | GUI::cGUIComponent::StateActivateWithGroup);
    // Comes after the last component is added to the group and before the navigation layout asks
    // for a node.
    collection.PostInitialize();
    screen->GetNavigationLayout().SetFirstNode(nav->GetNavNode());
    screen->AutoRegisterTouchableComponents(true);

    GUI::cGUIAnimatedTouchButton press(movie, movie->GetRoot()->GetNode("Root.Button"), 5, false);
    GUI::cGUITouchButton release(movie, movie->GetRoot()->GetNode("Root.NoArea"), 6, true);
    // These buttons are not in the component group, so target, activation and registration with
    // the touch handler are all done by hand here.
    for (GUI::cGUIBasicTouchButton* b : {static_cast<GUI::cGUIBasicTouchButton*>(&press),
                                         static_cast<GUI::cGUIBasicTouchButton*>(&release)}) {
        b->SetTarget(handler);
        b->Activate();
        screen->m_TouchHandler.AddEventHandler(b);
    }
    cGUIQEMovieNodeOwner listArea;
    listArea.Set(movie, "Root.List");
    cAbstractSelector::sDescriptor d;
    d.selector.maxSpeed = 50;
    d.selector.buttonSpeed = 0.3f;
    d.selector.friction = 4.5f;
    d.selector.stopSpeed = 0.2f;
    d.scroller.area = &listArea;
    // Init comes before the range and the unlock, which act on the selector it has set up. The
    // range of 9 is the upper bound the loop checks the selection against.
    handler->selector.Init(d);
    handler->selector.SetupTouchScroller(4);
    handler->selector.SetRange(9);
    handler->selector.Unlock();
    // A selector ignores next and previous until a touch has entered it, so without this call
    // buttons 4 and 7 would do nothing in the whole run.
    handler->selector.OnTouchEnter(0);

    collection.Activate("every", 0);
    ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);

    // The fixed seed makes a failing frame repeatable. Every draw shifts all later ones, so adding
    // or removing one anywhere in the loop gives a different script. The standard fixes the
    // engine's numbers but not those of the distributions, so frame numbers compare only within
    // one standard library.
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> place(-3.0f, 3.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    // The state of each finger between frames. It keeps the stream well formed: a Begin only for a
    // lifted finger, a Move or End only for one that is down.
    bool down[2] = {false, false};
    float at[2][2] = {};
    const float dt = 1.0f / 60;
    bool dragged = false;
    // 4000 frames of 1/60 s are about 67 seconds of play.
    for (int frame = 0; frame < 4000; ++frame) {
        for (int finger = 0; finger < 2; ++finger) {
            const int roll = pick(random);
            sTouchEventData t;
            t.touchId = finger + 1;
            if (finger == 1) t.flags |= sTouchEventData::FlagSecondary;
            int gestureKind = -1;
            // A lifted finger goes down with a chance of 20 in 100 per frame, after about 5 frames
            // on average; one that is down lifts with 10 in 100, after about 10.
            if (!down[finger] && roll < 20) {
                down[finger] = true;
                at[finger][0] = place(random);
                at[finger][1] = place(random) * 0.2f;
                // Moves 15 in 100 of the touches to x between 9.1 and 10.9, far outside the usual
                // range of -3 to 3. Without it the bar would hardly ever be reached and the
                // dragged check at the end would fail.
                if (pick(random) < 15) at[finger][0] = 10 + place(random) * 0.3f;  // on the scroll bar
                t.kind = sTouchEventData::Begin;
                gestureKind = 0;
            } else if (down[finger] && roll < 10) {
                down[finger] = false;
                t.kind = sTouchEventData::End;
                // One and the same End is followed by any of five gesture kinds, so a receiver
                // can't count on a particular one closing a touch.
                const int releases[] = {1, 5, 6, 7, 9};
                gestureKind = releases[pick(random) % 5];
            } else if (down[finger]) {
                // A step is at most 0.3 in x and 0.06 in y. Nothing clamps the sum, so a long drag
                // may wander outside the range the touch started in.
                at[finger][0] += place(random) * 0.1f;
                at[finger][1] += place(random) * 0.02f;
                t.kind = sTouchEventData::Move;
                const int moves[] = {2, 3, 4, 10};
                gestureKind = moves[pick(random) % 4];
            } else {
                // A finger that stays up sends nothing and has used one draw.
                continue;
            }
            t.rayOrigin[0] = at[finger][0];
            t.rayOrigin[1] = at[finger][1];
            // The ray starts at z = 1 and points 2 down the z axis, so it crosses the plane z = 0
            // straight below the finger.
            t.rayOrigin[2] = 1;
            t.rayDirection[2] = -2;
            t.flags |= sTouchEventData::FlagRay;
            collection.OnTouchEvent(t);
            sGestureData g;
            g.touchId = t.touchId;
            g.kind = gestureKind;
            for (int i = 0; i < 3; ++i) {
                g.rayOrigin[i] = t.rayOrigin[i];
                g.rayDirection[i] = t.rayDirection[i];
            }
            // Set outright and not copied from the touch: the second finger's gestures carry no
            // secondary flag, only its touches do.
            g.flags = sGestureData::FlagRay;
            collection.OnGestureEvent(g);
        }
        // A button comes in about 5 of 100 frames, so some 200 times in the run.
        if (pick(random) < 5) {
            const int buttons[] = {0, 1, 4, 5, 6, 7};
            GUI::sButtonEventData b = GUITest::ButtonEvent(buttons[pick(random) % 6]);
            collection.OnButtonEvent(b);
        }
        if (pick(random) == 0) press.Flash();
        if (pick(random) < 3) {
            // The ends matter most here: an empty text has no line at all, and the last one has to
            // wrap. Half of the changes fade over and half are forced, so either may cut into a
            // running fade.
            const char16_t* texts[] = {u"", u"a", u"list item", u"a much longer text than the box takes in one line"};
            const int which = pick(random) % 4;
            if (pick(random) < 50)
                dyn->SetText(Qe::PureUcs2(texts[which]));
            else
                dyn->ForceText(Qe::PureUcs2(texts[which]));
        }
        // Start and finish are drawn separately, so a finish may come without a start and a start
        // may come twice.
        if (pick(random) == 1) stick->StartDrivenMode();
        if (pick(random) == 2) stick->FinishDrivenMode();
        // The checks below read the state after both calls, with this frame's input already worked
        // in.
        collection.Process(dt);
        collection.PreRender();

        ASSERT_TRUE(std::isfinite(stick->GetStickValue().x) && std::isfinite(stick->GetStickValue().y)) << frame;
        // The stick's value stays in the unit circle, not just in the unit square: 1 on both axes
        // would be 1.41 and fail. The slack covers rounding.
        ASSERT_LE(std::hypot(stick->GetStickValue().x, stick->GetStickValue().y), 1.0f + 1e-5f) << frame;
        ASSERT_EQ(broken->GetStickValue().x, 0.0f);
        const cTouchScroller& scroller = handler->selector.m_TouchScroller;
        ASSERT_TRUE(std::isfinite(scroller.m_ScrollPosition.x) && std::isfinite(scroller.m_ScrollPosition.y)) << frame;
        ASSERT_TRUE(std::isfinite(handler->selector.m_Selector.m_Position)) << frame;
        ASSERT_TRUE(std::isfinite(handler->smooth.m_Position)) << frame;
        ASSERT_GE(handler->selector.GetSelection(), 1);
        ASSERT_LE(handler->selector.GetSelection(), 9);
        const Qe::Fp::Space* thumb = bar->m_Thumb.AsSpace();
        // The pointer is tested first, so a missing thumb fails the check instead of being read
        // through.
        ASSERT_TRUE(thumb && std::isfinite(thumb->getWorldMatrix()[13])) << frame;
        // Latched, because the drag state falls back when the finger lifts and the end of the run
        // may see no drag.
        dragged = dragged || bar->GetDragState() == 1;
        ASSERT_GE(handler->scroll, 0.0f);
        ASSERT_LE(handler->scroll, 1.0f);
        ASSERT_GE(dyn->GetAlpha(), 0.0f);
        ASSERT_LE(dyn->GetAlpha(), 1.0f + 1e-5f);
    }
    // Three leaves of 120 leave 40 of a width of 400, so 20 in each gap: the leaves stand at 0,
    // 140 and 280.
    EXPECT_EQ(leaves[2].x - leaves[0].x, 280) << "the row spread over the 4-unit area";
    // This and the next check guard the script itself: a stream that missed the button or the bar
    // would pass the loop without having tested them.
    EXPECT_GT(handler->clicks, 0) << "the press button was hit";
    EXPECT_TRUE(dragged) << "the scroll bar was dragged";
    handler->selector.Lock();
    press.Deactivate();
    collection.Deactivate(0);
    // The dynamic text fades out first.
    for (int i = 0; i < 20 && collection.IsActive(); ++i) collection.Process(dt);
    EXPECT_FALSE(collection.IsActive());
}

} }  // namespace QE_TEST_FILE_SCOPE
