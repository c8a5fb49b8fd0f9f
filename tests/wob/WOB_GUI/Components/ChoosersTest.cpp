// Choosers: stepping and wrapping by pad, touch buttons and wheel, the
// cross-fade between options, the disabled look, option texts, and the
// layout of the text and picture forms in both text directions.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIInput.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/Components/Choosers.h"
#include "qe/EffectMaterial.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// The text form, recording which option each SetOption showed and every
// alpha it was given.
class cRecordingChooser : public cGUIChooser {
public:
    using cGUIChooser::cGUIChooser;
    // Logged before the base class runs, so an entry is m_Selected at the moment of the call.
    // During a fade-out that is the option being left, not the newest choice.
    void SetOption() override
    {
        shown.push_back(m_Selected);
        cGUIChooser::SetOption();
    }
    // Holds the alpha passed in, whether or not a text takes it over; TextAlpha reads what has
    // arrived in the text's material.
    void SetOptionAlpha(float alpha) override
    {
        alphas.push_back(alpha);
        cGUIChooser::SetOptionAlpha(alpha);
    }
    std::vector<int> shown;
    std::vector<float> alphas;
};

// The text's alpha; `expected` when its pooled text has no material of its
// own (the message-box draw test leaves such texts in the pool), so only a
// wrong alpha fails.
float TextAlpha(const cGUIQEMovieNodeOwner& node, float expected)
{
    const cRenderableTextObject* text = node.AsText();
    // -1 stands for a missing text here and for a missing "alpha" parameter below. No test expects
    // it, so either case fails the comparison.
    if (!text) return -1.0f;
    const Qe::EffectMaterial* material = text->GetMaterial();
    if (!material) return expected;
    const int at = material->findParameterIndexByName("alpha");
    return at >= 0 ? material->parameters[at].floatValue(0) : -1.0f;
}

// Two choosers share one movie: "C0" has touch buttons beside it and "C1" has none. Tests add
// choosers with Add, activate the group, let the intro run with Settle and only then step or
// measure. The event kind counted for a changed selection is 4.
class ChooserTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The picture has to be in the packages before they are mounted on the next line; the
        // picture chooser later asks for it by this name.
        packages.graphics["pic.qet"] = GUITest::SmallTga();
        rig.Mount(packages);
        // "raw" is left out of the table on purpose of the tests: an option with that key shows
        // the key itself.
        rig.SetStrings("hello=Hello\nopt_a=Alpha\nopt_b=Beta\n");
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
        movie = Movie("choosers.cfg", MenuRig::ButtonNode("C0", MenuRig::ChooserChildren(true)) +
                                          MenuRig::ButtonNode("C1", MenuRig::ChooserChildren(false)));
    }

    template <class T = cRecordingChooser>
    T* Add(int i, bool confirmDoesNotStep = false, std::vector<const char*> options = {"opt_a", "opt_b", "raw"})
    {
        cGUIChooserBase::sDescriptor descriptor;
        descriptor.confirmDoesNotStep = confirmDoesNotStep;
        const std::string path = "Root.C" + std::to_string(i);
        T* chooser = new T(&group, movie, Qe::PureString(path.c_str()), descriptor, i, -1.0f);
        chooser->PostInitialize();
        // Options get the data 10, 11, 12 and so on in the order given, so data 11 means index 1.
        // Keeping data and index apart shows up any mix-up of the two.
        int data = 10;
        for (const char* option : options) chooser->AddOption(Qe::PureString(option), data++);
        return chooser;
    }
    void Frame(float dt = 0.02f)
    {
        movie->Process(dt);
        group.Update(dt);
    }
    // Frames until every chooser has settled (at most 40).
    void Settle()
    {
        // The count is fixed at 40 x 0.02 = 0.8 s and no state is looked at, so a fade made longer
        // than that needs more frames here.
        for (int i = 0; i < 40; ++i) Frame();
    }
    static GUI::sButtonEventData Button(int button, s16 type = GUI::sButtonEventData::Pressed)
    {
        GUI::sButtonEventData event;
        event.button = button;
        event.type = type;
        return event;
    }

    GUI::cGUIComponentGroup group;
    Events events;
    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(ChooserTest, PadStepsWrapAndConfirmStepsOnlyWithoutTheDescriptorFlag)
{
    cRecordingChooser& stepping = *Add(0);
    cRecordingChooser& confirmFree = *Add(1, true);
    group.Activate();
    Settle();
    ASSERT_EQ(stepping.GetChooserState(), cGUIChooserBase::Idle);
    EXPECT_EQ(stepping.GetSelected(), 0) << "the intro selects the first option";

    // The rows run in order on one chooser, each starting from the selection the row before left:
    // 0, 2, 0, 1, 2 and then 2 to the end. A row added or moved changes what the rows after it
    // must expect.
    struct Case {
        int button;
        s16 type;
        bool consumed;
        int selected;
    } cases[] = {
        {6, GUI::sButtonEventData::Pressed, true, 2},  // back from the first: the last
        {5, GUI::sButtonEventData::Pressed, true, 0},  // forward from the last: the first
        {5, GUI::sButtonEventData::Repeat, true, 1},
        {0, GUI::sButtonEventData::Pressed, true, 2},  // confirm steps forward
        {5, GUI::sButtonEventData::Held, true, 2},     // held next: consumed, no step
        {6, GUI::sButtonEventData::Held, false, 2},
        {4, GUI::sButtonEventData::Pressed, false, 2},
    };
    for (const Case& c : cases) {
        GUI::sButtonEventData event = Button(c.button, c.type);
        EXPECT_EQ(stepping.OnButtonEvent(event), c.consumed) << c.button << "/" << c.type;
        EXPECT_EQ(stepping.GetSelected(), c.selected) << c.button << "/" << c.type;
        // Lets the fade of this step finish, so each row starts from an idle chooser.
        Settle();
    }
    GUI::sButtonEventData confirm = Button(0);
    EXPECT_FALSE(confirmFree.OnButtonEvent(confirm));
    EXPECT_EQ(confirmFree.GetSelected(), 0);

    // The touch buttons carry the descriptor ids; their clicks step alike.
    ASSERT_NE(stepping.GetNextButton(), nullptr);
    EXPECT_EQ(confirmFree.GetNextButton(), nullptr) << "no \"NextButton\" node, no touch buttons";
    // Goes through the button's target and id, the way a click arrives, without a touch. From 2
    // the next button wraps to 0, and the previous button then wraps back to 2 with no frame in
    // between, so a step is also taken before the fade has ended.
    stepping.GetNextButton()->m_Target->OnClick(stepping.GetNextButton()->m_ButtonId);
    EXPECT_EQ(stepping.GetSelected(), 0);
    stepping.GetPrevButton()->m_Target->OnClick(stepping.GetPrevButton()->m_ButtonId);
    EXPECT_EQ(stepping.GetSelected(), 2);
}

TEST_F(ChooserTest, AChangeDuringTheFadeFadesOutThePreviousOptionThenInTheNewest)
{
    cRecordingChooser& c = *Add(0);
    group.Activate();
    Settle();
    // The intro has already shown option 0 and faded it in; without clearing, those entries would
    // shift every index checked below.
    c.shown.clear();
    c.alphas.clear();
    events.seen.clear();

    c.SetSelected(1);
    // Two frames bring the chooser into the fade-out but not to its end. The alpha falls by 0.1 in
    // the first frame of 0.02, from 1 to 0.9.
    Frame();
    Frame();
    ASSERT_EQ(c.GetChooserState(), cGUIChooserBase::FadeOut);
    c.SetSelected(2);
    // Both events are there before another frame has run: they come from the change itself, not
    // from the end of the fade.
    EXPECT_EQ(events.Count(4), 2) << "one event per change";
    Settle();
    // Option 0 at full alpha and fading, then option 1 put back at full
    // alpha and fading, then option 2 coming in.
    EXPECT_EQ(c.shown, (std::vector<int>{0, 1, 2}));
    ASSERT_GE(c.alphas.size(), 4u);
    EXPECT_FLOAT_EQ(c.alphas[0], 1.0f);
    EXPECT_NEAR(c.alphas[1], 0.9f, 1e-5f);
    // Entry 3 belongs to the second change: the fade does not carry on from the alpha the first
    // one had reached but starts over at 1 with option 1.
    EXPECT_FLOAT_EQ(c.alphas[3], 1.0f) << "the second change starts at full alpha";
    EXPECT_FLOAT_EQ(c.alphas.back(), 1.0f);
    EXPECT_EQ(c.GetChooserState(), cGUIChooserBase::Idle);
    EXPECT_EQ(c.GetSelected(), 2);

    // Selecting by data: a value no option has keeps the selection.
    c.SetSelectedByData(99);
    EXPECT_EQ(c.GetSelected(), 2);
    c.SetSelectedByData(11);
    EXPECT_EQ(c.GetSelected(), 1);
}

TEST_F(ChooserTest, ADisabledChooserShowsFortyPercentAndStillSteps)
{
    cRecordingChooser& c = *Add(0);
    group.Activate();
    Settle();
    c.Disable();
    // Disabling takes effect at once: no frame has run between Disable and these checks.
    EXPECT_FLOAT_EQ(c.GetOptionAlphaNow(), 0.4f);
    EXPECT_FLOAT_EQ(TextAlpha(c.m_Name, 0.4f), 0.4f);
    EXPECT_FLOAT_EQ(TextAlpha(c.m_Option, 0.4f), 0.4f);
    GUI::sButtonEventData next = Button(5);
    EXPECT_TRUE(c.OnButtonEvent(next));
    Settle();
    EXPECT_EQ(c.GetSelected(), 1);
    EXPECT_FLOAT_EQ(TextAlpha(c.m_Option, 0.4f), 0.4f) << "the fade returns to the disabled alpha";
    c.Enable();
    EXPECT_FLOAT_EQ(TextAlpha(c.m_Name, 1.0f), 1.0f);

    // A chooser activated while disabled comes in at 0.4 too.
    group.Deactivated();
    c.Disable();
    group.Activate();
    Settle();
    EXPECT_FLOAT_EQ(TextAlpha(c.m_Option, 0.4f), 0.4f);
    EXPECT_FLOAT_EQ(TextAlpha(c.m_Name, 0.4f), 0.4f);
}

TEST_F(ChooserTest, OptionTextsTooltipsAndTheNameKey)
{
    cRecordingChooser& c = *Add(0, false, {"opt_a", "missing_key", ""});
    EXPECT_EQ(c.GetOptionName(0), Qe::PureUcs2(u"Alpha"));
    EXPECT_EQ(c.GetOptionName(1), Qe::PureUcs2(u"missing_key")) << "a key the table lacks shows itself";
    EXPECT_EQ(c.GetOptionName(2), Qe::PureUcs2(u""));
    // -1 marks an option whose key was not found in the string table; its name then falls back to
    // the key.
    EXPECT_EQ(c.GetOption(1).stringIndex, -1);
    EXPECT_EQ(c.GetNameText(), Qe::PureUcs2(u"Hello")) << "the \"Name\" node's own key";
    // A key set on the chooser goes before the one on the movie node, and the new text is returned
    // without any refresh. The tooltip key below works the same way.
    c.m_NameKey = "opt_b";
    EXPECT_EQ(c.GetNameText(), Qe::PureUcs2(u"Beta"));
    EXPECT_EQ(c.GetTooltip(), Qe::PureUcs2(u"Hello")) << "the \"Data\" node's tooltip";
    c.m_TooltipKey = "opt_a";
    EXPECT_EQ(c.GetTooltip(), Qe::PureUcs2(u"Alpha"));
    EXPECT_EQ(c.GetDMDClip(), Qe::PureString("dmd_clip"));

    // Keys longer than an option holds are cut.
    c.AddOption(Qe::PureString(std::string(80, 'k').c_str()), 0);
    // Index 3, because three options were added above. The 80 characters are cut to MaxText, and
    // the option is still added.
    EXPECT_EQ(c.GetOption(3).length, cGUIChooserBase::MaxText);
}

TEST_F(ChooserTest, AChooserWithoutOptionsShowsNothingAndStepsNothing)
{
    cRecordingChooser& c = *Add(0, false, {});
    group.Activate();
    Settle();
    EXPECT_EQ(c.GetChooserState(), cGUIChooserBase::Idle);
    EXPECT_EQ(c.GetSelected(), -1);
    GUI::sButtonEventData next = Button(5);
    // The result is left open; what counts is that a step over zero options neither wraps to an
    // index nor raises a change event. -1 stays as the sign for no selection.
    c.OnButtonEvent(next);
    c.SetSelectedByData(10);
    Settle();
    EXPECT_EQ(c.GetSelected(), -1);
    EXPECT_EQ(events.Count(4), 0);
}

TEST_F(ChooserTest, TheWheelStepsByItsCountOverTheChooser)
{
    cRecordingChooser& c = *Add(0, false, {"a", "b", "c", "d"});
    group.Activate();
    Settle();
    GUI::sTouchEventData pointer;
    pointer.touchId = -2;
    pointer.kind = GUI::sTouchEventData::Begin;
    pointer.flags = GUI::sTouchEventData::FlagRay;
    pointer.rayOrigin[2] = 10;
    pointer.rayDirection[2] = -20;
    // The wheel gesture below has no ray, only the pointer's id, so the touch node must already
    // know that pointer -2 is over the chooser.
    c.m_TouchNode.OnTouchEvent(pointer);
    ASSERT_TRUE(c.m_TouchNode.IsTouchOver(-2));
    GUI::sGestureData wheel;
    wheel.touchId = -2;
    wheel.kind = 8;
    // The amount is a number of steps: 2 moves the selection from 0 to 2 in one gesture.
    wheel.dy = 2.0f;
    c.m_TouchNode.OnGesture(wheel);
    EXPECT_TRUE(wheel.flags & GUI::sGestureData::FlagConsumed);
    EXPECT_EQ(c.GetSelected(), 2);
    // Copied after the first call, so the copy already has the consumed flag set.
    GUI::sGestureData consumed = wheel;
    c.m_TouchNode.OnGesture(consumed);
    EXPECT_EQ(c.GetSelected(), 2) << "a consumed wheel step is not taken again";
}

class ChooserLayoutTest : public ChooserTest {};

TEST_F(ChooserLayoutTest, TheTextOptionFollowsTheNameOrPrecedesItRightToLeft)
{
    cGUIChooser& c = *Add<cGUIChooser>(0);
    group.Activate();
    Settle();
    const float nameWidth = c.m_Name.AsText()->GetTextInfo().width;
    EXPECT_NEAR(c.m_NameX, -2.0f, 1e-4f) << "HAlign 4: from the left edge";
    // The name starts at the left edge and the option follows after the name's measured width and
    // a gap of 0.05.
    EXPECT_NEAR(c.m_OptionX, c.m_NameX + nameWidth + 0.05f, 1e-4f);

    rig.SetLanguage("ara");
    // Changing the language does not move texts already placed, so the positions are worked out
    // again here. The two then swap: the option takes the left edge and the name follows it with
    // the same gap.
    c.SetOptionPos();
    const float optionWidth = c.m_Option.AsText()->GetTextInfo().width;
    EXPECT_NEAR(c.m_OptionX, -2.0f, 1e-4f);
    EXPECT_NEAR(c.m_NameX, c.m_OptionX + optionWidth + 0.05f, 1e-4f);
}

TEST_F(ChooserLayoutTest, APictureOptionFollowsTheNameAndThePairIsCentred)
{
    cGUITextureChooser& c = *Add<cGUITextureChooser>(0, false, {"pic.qet", "opt_a"});
    group.Activate();
    Settle();
    EXPECT_FALSE(c.m_ShowsText);
    EXPECT_TRUE(c.m_Btn.GetNode()->IsVisibleFlag());
    EXPECT_TRUE(c.m_Texture.IsLoaded());
    const float nameWidth = c.m_Name.AsText()->GetTextInfo().width;
    // m_PictureX is the picture's centre, so its left edge lies 0.32, half of 0.64, before it.
    // That edge meets the end of the name with no gap, unlike the 0.05 before a text option.
    EXPECT_NEAR(c.m_PictureX - 0.32f, c.m_NameX + nameWidth, 1e-4f) << "0.64 wide, right after the name";
    EXPECT_NEAR((c.m_NameX + c.m_PictureX + 0.32f) / 2, 0.0f, 1e-4f) << "the pair is centred";

    GUI::sButtonEventData next = Button(5);
    c.OnButtonEvent(next);
    Settle();
    EXPECT_TRUE(c.m_ShowsText);
    EXPECT_FALSE(c.m_Btn.GetNode()->IsVisibleFlag());
    // An option without a picture switches the chooser to its text form, which hides the picture's
    // node and also lets go of the texture loaded for the option before.
    EXPECT_FALSE(c.m_Texture.IsLoaded());
    const float optionWidth = c.m_Option.AsText()->GetTextInfo().width;
    EXPECT_GT(optionWidth, 0.0f) << "the raw text is shown";
    EXPECT_NEAR(c.m_NameX + (c.m_OptionX + optionWidth - c.m_NameX) / 2, 0.0f, 1e-4f) << "text: centred";
}

TEST_F(ChooserLayoutTest, TheStackedFormPutsTheOptionUnderTheName)
{
    cMETROChooser& c = *Add<cMETROChooser>(0);
    group.Activate();
    Settle();
    const float nameHeight = c.m_Name.AsText()->GetTextInfo().height;
    // y grows upwards: the option lies below the top edge at 0.5 by the height of the name and the
    // gap of 0.05, and keeps the name's x.
    EXPECT_NEAR(c.m_OptionY, 0.5f - nameHeight - 0.05f, 1e-4f);
    EXPECT_FLOAT_EQ(c.m_OptionX, c.m_NameX);
}

class TextSwitchTest : public ChooserTest {
protected:
    void TearDown() override
    {
        StopSounds();
        ChooserTest::TearDown();
    }
    cMETROTextSwitch& Make()
    {
        // The switch lives in a movie of its own, so Frame and Settle, which process the chooser
        // movie, do not move it; SettleSwitch does.
        switchMovie = Movie("switch.cfg",
                            "  T = { Class = cGUIQEModelNode File = button.qem\n"
                            "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                            "    Sample = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 } }\n");
        auto* s = new cMETROTextSwitch(&group, switchMovie, Qe::PureString("Root.T"), 0);
        s->PostInitialize();
        s->AddOption(Qe::PureString("opt_a"), 7);
        s->AddOption(Qe::PureString("raw"), 8);
        s->AddOption(Qe::PureString("x"), 9);
        group.Activate();
        SettleSwitch();
        return *s;
    }
    void SettleSwitch()
    {
        // The default scroller moves at most one unit a second.
        for (int i = 0; i < 200; ++i) {
            switchMovie->Process(0.02f);
            group.Update(0.02f);
        }
    }
    // A tap straight down at x from the area's centre.
    static GUI::sGestureData TapAt(float x)
    {
        // Unlike the wheel gesture, this one brings its own ray, so no touch has to be put down
        // first.
        GUI::sGestureData tap;
        tap.kind = 1;
        tap.flags = GUI::sGestureData::FlagRay;
        tap.rayOrigin[0] = x;
        tap.rayOrigin[2] = 10;
        tap.rayDirection[2] = -20;
        return tap;
    }
    Qe::SharedPointer<cGUIQEMovie> switchMovie;
};

TEST_F(TextSwitchTest, ATapOnAnotherVisibleOptionScrollsToItWithThePressSound)
{
    // Without sound output only the sound checks are left out; the scrolling is still tested.
    const bool sound = StartSound();
    cMETROTextSwitch& s = Make();
    EXPECT_TRUE(s.GetNodeOwner().GetNode()->IsVisibleFlag());
    ASSERT_EQ(s.GetReferenceOptionIndex(), 0);
    EXPECT_FLOAT_EQ(s.GetOptionAlpha(0), 1.0f);
    EXPECT_FLOAT_EQ(s.GetOptionAlpha(1), 0.5f);
    // "opt_a" is measured as its text "Alpha", wider than "x".
    EXPECT_GT(s.m_Options[0].width, s.m_Options[2].width);

    // The reference option: no scroll, no sound.
    GUI::sGestureData onReference = TapAt(0.0f);
    s.OnGesture(onReference);
    EXPECT_EQ(s.GetSwitchState(), cDialSwitchBaseComponent::State_Idle);
    if (sound) {
        EXPECT_FALSE(PressPlaying());
    }

    // An option's centre is measured along the dial, so taking away the dial's position gives
    // where it now lies relative to the middle of the area. The reference option lies at 0, which
    // is why the tap before used 0.
    GUI::sGestureData onThird = TapAt(s.m_Options[2].centre - s.GetDialPosition());
    s.OnGesture(onThird);
    if (sound) {
        EXPECT_TRUE(PressPlaying());
    }
    SettleSwitch();
    EXPECT_EQ(s.GetReferenceOptionIndex(), 2);
    EXPECT_FLOAT_EQ(s.GetOptionAlpha(2), 1.0f);
    EXPECT_FLOAT_EQ(s.GetOptionAlpha(0), 0.5f);
    EXPECT_EQ(s.GetUserData(2), 9);
    // Indices run from 0 to 2; the first one past the end and a negative one both give -1, which
    // none of the options has as data.
    EXPECT_EQ(s.GetUserData(3), -1);
    EXPECT_EQ(s.GetUserData(-1), -1);

    s.GoToIndex(1);
    // GoToIndex scrolls like a tap does, so the reference option is only checked once the dial has
    // had time to arrive.
    SettleSwitch();
    EXPECT_EQ(s.GetReferenceOptionIndex(), 1);
    group.Deactivate();
    group.Deactivated();
    EXPECT_FALSE(s.GetNodeOwner().GetNode()->IsVisibleFlag());
}

} }  // namespace QE_TEST_FILE_SCOPE
