// The configured menus' buttons: staggered entry, captions set while
// waiting, the tooltip against taps and leaves, the disabled look, the
// script functions, and the menu set's chooser and switch.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIInput.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "Script/ScriptVM.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "qe/EffectMaterial.h"
#include "qe/Model.h"
#include "qe/Space.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// Reads the first float of a named material parameter. A null material, one that is no effect
// material and an unknown name all give -1, which none of the expected values (0, 0.4 and 1) can
// match.
float MaterialParam(Qe::Material* material, const char* name)
{
    auto* effect = dynamic_cast<Qe::EffectMaterial*>(material);
    const int at = effect ? effect->findParameterIndexByName(name) : -1;
    return at >= 0 ? effect->parameters[at].floatValue(0) : -1.0f;
}

// The caption's alpha; `expected` when the caption's pooled text has no
// material of its own (the message-box draw test leaves such texts in the
// pool), so only a wrong alpha fails.
float CaptionAlpha(const cMenuButtonComponent& b, float expected)
{
    // A caption with no text object gives -1 and so fails the check; only a text without a
    // material falls back to the expected value.
    const cRenderableTextObject* text = b.m_Caption.AsText();
    if (!text) return -1.0f;
    if (!text->GetMaterial()) return expected;
    return MaterialParam(text->GetMaterial(), "alpha");
}

// Writes one model node as movie config text; the tests reach it as "Root." plus the name. The
// children must end with a line break, since the closing brace follows them directly.
std::string MenuButtonNode(const std::string& name, const std::string& children)
{
    return "  " + name + " = { Class = cGUIQEModelNode File = menubutton.qem\n" + children + "  }\n";
}

// Builds menu buttons on a generated movie and drives them by frames, touches, pad events and
// scripts, while events records what the group reports.
class MenuButtonTest : public MenuRig::ComponentFixture {
protected:
    // Once for the suite: the script test wraps a button by its class description.
    static void SetUpTestSuite() { cClassRTIRegistry::GetInstance().Initialize(); }

    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The keys used by the tests and their texts; captions and tooltips are set by key and
        // show the text.
        rig.SetStrings("hello=Hello\ncontinue=Continue\n");
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
    }
    void MakeMovie(int n)
    {
        std::string nodes;
        // One node "B0", "B1" and so on for each button. This must run before Add, which binds to
        // these nodes through movie.
        for (int i = 0; i < n; ++i) nodes += MenuButtonNode("B" + std::to_string(i), MenuRig::MenuButtonChildren());
        movie = Movie("menubuttons.cfg", nodes);
    }
    cMenuButtonComponent& Add(int i, float delay)
    {
        // The index picks the node and also serves as the component's id, the second number in
        // events.Count. The delay is in seconds, with -1 meaning no entry animation.
        const std::string path = "Root.B" + std::to_string(i);
        auto* b = new cMenuButtonComponent(&group, movie, Qe::PureString(path.c_str()), i, delay);
        b->PostInitialize();
        return *b;
    }
    void Frame(float dt = 0.02f)
    {
        // Clips move before the group updates, so a button that waits for a clip to end sees it in
        // the same frame.
        movie->Process(dt);
        group.Update(dt);
    }
    static bool Shown(const cMenuButtonComponent& b) { return b.GetNodeOwner().GetNode()->IsVisibleFlag(); }
    // Touch down on the button's area at the origin.
    static void TouchDown(cMenuButtonComponent& b)
    {
        // The ray starts at z = 10 and runs 20 down, so it crosses z = 0 halfway. The event goes
        // straight to the button's touch node, with no touch handler in between.
        GUI::sTouchEventData t;
        t.touchId = 7;
        t.kind = GUI::sTouchEventData::Begin;
        t.flags = GUI::sTouchEventData::FlagRay;
        t.rayOrigin[2] = 10;
        t.rayDirection[2] = -20;
        b.m_TouchNode.OnTouchEvent(t);
    }
    static void TouchUp(cMenuButtonComponent& b)
    {
        GUI::sTouchEventData t;
        // The id must be that of TouchDown for the node to end the same touch. No ray is needed to
        // release.
        t.touchId = 7;
        t.kind = GUI::sTouchEventData::End;
        b.m_TouchNode.OnTouchEvent(t);
    }
    static bool Tap(cMenuButtonComponent& b)
    {
        // The node marks the gesture in place, so the consumed flag read afterwards tells whether
        // the button took the tap.
        GUI::sGestureData g;
        g.touchId = 7;
        g.kind = 1;
        b.m_TouchNode.OnGesture(g);
        return (g.flags & GUI::sGestureData::FlagConsumed) != 0;
    }

    GUI::cGUIComponentGroup group;
    Events events;
    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(MenuButtonTest, FiveButtonsComeInAFiftiethApartAndSettle)
{
    MakeMovie(5);
    std::vector<cMenuButtonComponent*> buttons;
    // The delays run from 0 to 0.2 s in steps of 0.05.
    for (int i = 0; i < 5; ++i) buttons.push_back(&Add(i, 0.05f * static_cast<float>(i)));
    group.Activate();
    // -1 marks a button not seen yet, so only its first visible frame is recorded. The time kept
    // is that at the frame's start: first shown in frame 16 gives 0.15, the delay of button 3.
    std::vector<float> cameIn(5, -1.0f);
    const float dt = 0.01f;
    for (int frame = 1; frame <= 100; ++frame) {
        Frame(dt);
        for (int i = 0; i < 5; ++i)
            if (cameIn[i] < 0 && Shown(*buttons[i])) cameIn[i] = static_cast<float>(frame - 1) * dt;
    }
    for (int i = 0; i < 5; ++i) {
        // One frame of slack, as a button can only appear on a frame, plus a little for rounding
        // in the summed time.
        EXPECT_NEAR(cameIn[i], 0.05f * static_cast<float>(i), dt + 1e-4f) << i;
        EXPECT_EQ(buttons[i]->GetAppearState(), cMenuButtonComponent::AppearSettled) << i;
        EXPECT_FALSE(buttons[i]->IsBusy()) << i;
    }

    // They leave the same way and hide.
    group.Deactivate();
    // Deactivate only starts the exit. The group stays busy until its buttons are out, and
    // Deactivated is called after that to finish.
    EXPECT_TRUE(group.IsProcessing());
    for (int frame = 0; frame < 100; ++frame) Frame(dt);
    EXPECT_FALSE(group.IsProcessing());
    group.Deactivated();
    // The last button has the longest delay, so it is the one most likely to be still on screen.
    EXPECT_FALSE(Shown(*buttons[4]));
}

TEST_F(MenuButtonTest, ADelayOfMinusOneShowsTheFinalInPoseAtOnce)
{
    MakeMovie(1);
    cMenuButtonComponent& b = Add(0, -1.0f);
    group.Activate();
    // Checked before any frame has run: activation itself puts the button at the end of its "in"
    // clip. Only the settled state needs one more frame.
    EXPECT_TRUE(Shown(b));
    const cGameGUIQEAnim* player = b.m_Anim.AsAnim();
    EXPECT_EQ(player->GetClip(), player->GetAnimation()->findClipIndexByName("in"));
    EXPECT_FLOAT_EQ(player->GetTime(), player->ClipEnd(player->GetClip()));
    Frame();
    EXPECT_EQ(b.GetAppearState(), cMenuButtonComponent::AppearSettled);
}

TEST_F(MenuButtonTest, ACaptionKeySetWhileWaitingShowsOnlyWithTheButton)
{
    MakeMovie(1);
    cMenuButtonComponent& b = Add(0, 0.2f);
    group.Activate();
    Frame();
    // Set after 0.02 s of a 0.2 s delay. The ten frames further down bring the total to 0.24 s,
    // just past it.
    b.SetCaption(Qe::PureString("continue"));
    Frame();
    EXPECT_FALSE(b.m_Caption.GetNode()->IsVisibleFlag());
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(Shown(b));
    EXPECT_TRUE(b.m_Caption.GetNode()->IsVisibleFlag());
    EXPECT_EQ(b.GetCaptionKey(), "continue");
    // A width above zero shows that the key was resolved and the text laid out, not merely stored.
    EXPECT_GT(b.m_Caption.AsText()->GetTextInfo().width, 0.0f);

    // Literal text forgets the key; the key survives a deactivation.
    b.SetCaption(Qe::PureUcs2(u"Literal"), true);
    EXPECT_TRUE(b.GetCaptionKey().isEmpty());
    b.SetCaption(Qe::PureString("hello"));
    group.Deactivate();
    group.Deactivated();
    EXPECT_EQ(b.GetCaptionKey(), "hello");
}

TEST_F(MenuButtonTest, TheTooltipBlocksTapsWhileShownAndALeaveWhileWaitingCancelsIt)
{
    MakeMovie(1);
    cMenuButtonComponent& b = Add(0, -1.0f);
    group.Activate();
    Frame();
    ASSERT_EQ(b.GetAppearState(), cMenuButtonComponent::AppearSettled);

    // Leaving while the tooltip waits: it never shows.
    TouchDown(b);
    EXPECT_TRUE(b.IsFocused());
    EXPECT_EQ(b.GetTooltipState(), cMenuButtonComponent::TipWaiting);
    // 0.2 s is too short for the tooltip to appear, so the release finds it still waiting and
    // cancels it. The full second that follows would reveal a tooltip that was only late.
    Frame(0.2f);
    TouchUp(b);
    EXPECT_EQ(b.GetTooltipState(), cMenuButtonComponent::TipIdle);
    for (int i = 0; i < 10; ++i) {
        Frame(0.1f);
        EXPECT_FALSE(b.m_Tooltip.GetNode()->IsVisibleFlag());
    }

    // A tap before the tooltip shows selects.
    TouchDown(b);
    EXPECT_TRUE(Tap(b));
    EXPECT_EQ(events.Count(0, 0), 1);
    // The tap did not end the touch, so the tooltip's wait goes on: 0.6 s after touch down it
    // appears, and 0.6 s later it is fully shown.
    Frame(0.6f);
    EXPECT_EQ(b.GetTooltipState(), cMenuButtonComponent::TipAppearing);
    EXPECT_TRUE(b.m_Tooltip.GetNode()->IsVisibleFlag());
    // The text behind the key, not the key itself.
    EXPECT_EQ(b.GetTooltip(), Qe::PureUcs2(u"Hello"));
    Frame(0.6f);
    EXPECT_EQ(b.GetTooltipState(), cMenuButtonComponent::TipShown);
    EXPECT_FALSE(Tap(b)) << "a tap on the shown tooltip is no selection";
    // Still the one event from the first tap.
    EXPECT_EQ(events.Count(0, 0), 1);
    // Lifting the finger starts the hiding; the tooltip's node goes only when that has played out.
    TouchUp(b);
    EXPECT_EQ(b.GetTooltipState(), cMenuButtonComponent::TipHiding);
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    EXPECT_EQ(b.GetTooltipState(), cMenuButtonComponent::TipIdle);
    EXPECT_FALSE(b.m_Tooltip.GetNode()->IsVisibleFlag());
}

TEST_F(MenuButtonTest, ConfirmSelectsOnlyWhenSettledAndEventsDoNotDependOnTheLook)
{
    MakeMovie(1);
    cMenuButtonComponent& b = Add(0, 0.1f);
    group.Activate();
    GUI::sButtonEventData confirm;
    confirm.button = 0;
    EXPECT_FALSE(b.OnButtonEvent(confirm)) << "still coming in";
    // 0.6 s, well past the 0.1 s delay and the entry clip.
    for (int i = 0; i < 30; ++i) Frame();
    // Disabling changes the look and the state flag, but not what the button sends.
    b.Disable();
    EXPECT_TRUE(b.OnButtonEvent(confirm));
    EXPECT_EQ(events.Count(0, 0), 1) << "a disabled button still selects";
    // A held button reports itself as handled, so the repeat goes no further, yet sends no second
    // event.
    confirm.type = GUI::sButtonEventData::Repeat;
    EXPECT_TRUE(b.OnButtonEvent(confirm));
    EXPECT_EQ(events.Count(0, 0), 1) << "repeats are swallowed";
    GUI::sButtonEventData other;
    other.button = 5;
    EXPECT_FALSE(b.OnButtonEvent(other));
}

TEST_F(MenuButtonTest, DisableBeforeActivationGreysTheNextAppearance)
{
    MakeMovie(1);
    cMenuButtonComponent& b = Add(0, -1.0f);
    b.SetCaption(Qe::PureString("continue"));
    b.Disable();
    // The flag changes at once, while the look waits for the button to be shown.
    EXPECT_FALSE(b.GetState() & cBasicGUIComponent::StateEnabled);
    group.Activate();
    Frame();
    EXPECT_FLOAT_EQ(CaptionAlpha(b, 0.4f), 0.4f);
    EXPECT_FLOAT_EQ(b.GetSaturation(), 0.0f);
    EXPECT_FLOAT_EQ(MaterialParam(b.m_SaturationNode.AsMaterial(0), "saturation"), 0.0f);
    // On a shown button the look changes in the call itself; no frame runs before the checks.
    b.Enable();
    EXPECT_FLOAT_EQ(CaptionAlpha(b, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(MaterialParam(b.m_SaturationNode.AsMaterial(0), "saturation"), 1.0f);
}

TEST_F(MenuButtonTest, ScriptsSetTheCaptionTheIconAndTheLook)
{
    MakeMovie(1);
    cMenuButtonComponent& b = Add(0, -1.0f);
    group.Activate();
    Frame();
    // The void pointer carries no type, so the class description beside it must be that of the
    // pointer's real class. The script then sees the button as "this".
    const cSQRef self = gSQVM.CreateObjectRef(cObjectPtr(static_cast<void*>(&b), &cMenuButtonComponent::s_ClassRTI));
    ASSERT_FALSE(self.IsNull());
    cSQScript script;
    ASSERT_TRUE(script.Create("this:SetCaption('continue')\n"
                              "this:SetIcon(false)\n"
                              "this:SetTooltip('hello')\n"
                              "this:SetAnimDelay(0.25)\n"
                              "this:Disable()\n"));
    // One run covers five functions; each check below reads the button's own state, not a script
    // result.
    ASSERT_TRUE(script.Run(self));
    EXPECT_EQ(b.GetCaptionKey(), "continue");
    EXPECT_FALSE(b.m_Icon.GetNode()->IsVisibleFlag());
    EXPECT_EQ(b.m_TooltipKey, "hello");
    EXPECT_FLOAT_EQ(b.m_Delay, 0.25f);
    EXPECT_FLOAT_EQ(CaptionAlpha(b, 0.4f), 0.4f);
    EXPECT_FLOAT_EQ(MaterialParam(b.m_SaturationNode.AsMaterial(0), "saturation"), 0.0f);
    // A second script on the same reference undoes the disabled look and the hidden icon.
    cSQScript enable;
    ASSERT_TRUE(enable.Create("this:Enable()\nthis:SetIcon(true)\n"));
    ASSERT_TRUE(enable.Run(self));
    EXPECT_FLOAT_EQ(CaptionAlpha(b, 1.0f), 1.0f);
    EXPECT_TRUE(b.m_Icon.GetNode()->IsVisibleFlag());
}

class cTestMenuSetChooser : public cMenuSetSwitchComponent {
public:
    using cMenuSetSwitchComponent::cMenuSetSwitchComponent;
    // Records every alpha in order and does not pass it on to the base class, so the fade can be
    // checked step by step.
    void SetOptionAlpha(float alpha) override { alphas.push_back(alpha); }
    std::vector<float> alphas;
};

TEST_F(MenuButtonTest, TheMenuSetSwitchShowsItsStateOnTheTwoButtonsAndWraps)
{
    movie = Movie("switch.cfg", MenuButtonNode("S", MenuRig::ChooserChildren(true) +
                                                        "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"));
    // Bound to the node "S"; IsBound is checked before anything relies on its child nodes.
    auto* s = new cTestMenuSetChooser(&group, movie, Qe::PureString("Root.S"), 0);
    s->PostInitialize();
    ASSERT_TRUE(s->IsBound());
    group.Activate();
    EXPECT_EQ(s->GetSelected(), 0);
    // Tells whether a named space of one of the two button models is visible. Both lookups are
    // used unchecked, so the names must exist in the model.
    auto spaceShown = [&](const char* button, const char* space) {
        auto* model = static_cast<cGUIQEModelNode*>(s->GetNodeOwner().FindNodeByName(button));
        return model->FindSpaceByName(space)->visible;
    };
    // Entry 0 lights the previous button and leaves the next one off; entry 1 does the reverse.
    EXPECT_TRUE(spaceShown("PrevButton", "gui_choser_on"));
    EXPECT_FALSE(spaceShown("PrevButton", "gui_choser_off"));
    EXPECT_TRUE(spaceShown("NextButton", "gui_choser_off"));

    // The default pad buttons: next 5 (and confirm), previous 6; two
    // entries wrap; never consumed.
    s->alphas.clear();
    GUI::sButtonEventData next;
    next.button = 5;
    // The answer is false although the selection moves at once; only the picture waits for the
    // fade.
    EXPECT_FALSE(s->OnButtonEvent(next));
    EXPECT_EQ(s->GetSelected(), 1);
    EXPECT_EQ(events.Count(4), 1);
    // At 0.2 a frame an alpha of 1 is gone in five frames, so twelve leave room for the way back
    // as well.
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_TRUE(spaceShown("NextButton", "gui_choser_on"));
    EXPECT_FALSE(spaceShown("PrevButton", "gui_choser_on"));
    // Stops here if the fade recorded too little, since the next checks index into the list.
    ASSERT_GE(s->alphas.size(), 3u);
    EXPECT_NEAR(s->alphas[1], s->alphas[0] - 0.2f, 1e-5f) << "fades by 0.2 a frame";
    EXPECT_FLOAT_EQ(s->alphas.back(), s->alphas[0]) << "back to the name's alpha";
    // Left at its defaults, which the switch takes as confirm: it steps forward like button 5,
    // from 1 round to 0.
    GUI::sButtonEventData confirm;
    EXPECT_FALSE(s->OnButtonEvent(confirm));
    EXPECT_EQ(s->GetSelected(), 0) << "past the last: the first";
    GUI::sButtonEventData prev;
    prev.button = 6;
    s->OnButtonEvent(prev);
    EXPECT_EQ(s->GetSelected(), 1) << "before the first: the last";
    // Its touch buttons click like the pad.
    ASSERT_NE(s->m_PrevButton, nullptr);
    // Calls the button's click target with its own id, as a touch would in the end, so the
    // selection goes back from 1 to 0.
    s->m_PrevButton->m_Target->OnClick(s->m_PrevButton->m_ButtonId);
    EXPECT_EQ(s->GetSelected(), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
