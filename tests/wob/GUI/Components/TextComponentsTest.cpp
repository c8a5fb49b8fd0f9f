// Text components: a label in its node's style, a blinking label's alpha,
// and a dynamic text's fades (same text, set while inactive, forced, the
// ten steps out and in, the fade-out of a deactivation) and its plate.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/TextComponents.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

// The tests build their components without a group, so they activate and update them by hand, and
// each step of a fade can be looked at.
class TextComponentsTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        movie = Load("texts.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Label = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont\n"
                                  "    FontSize = 40 ToUpperCase = 1 }\n"
                                  "  Blink = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont }\n"
                                  "  Dyn = { Class = cGUIQEGroupNode\n"
                                  "    Text = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont\n"
                                  "      FontSize = 40 Alpha = 1 }\n"
                                  "    Background = { Class = cGUIQEPlaneNode Plane = plane } }\n"
                                  "}\n");
        movie->Show();
    }
    // The width the text object laid its text out in.
    static float Width(const cDynamicTextComponent& c) { return c.GetTextNode().AsText()->GetTextInfo().width; }
    static bool Shown(const cGUIQEMovieNodeOwner& node) { return node.GetNode()->IsVisibleFlag(); }

    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(TextComponentsTest, LabelTakesTheNodeStyleAndBlinkingLabelPulses)
{
    cSimpleLabelComponent label(nullptr, movie, Qe::PureString("Root.Label"), 1, true);
    label.PostInitialize();
    const cGUIQEMovieNode* node = label.GetNodeOwner().GetNode();
    EXPECT_TRUE(node->GetFlags() & cGUIQEMovieNode::Flag_Detached);
    label.SetText(Qe::PureUcs2(u"ab"));
    // Capitals: two cells twice as wide as small letters' (0.42 for "ab").
    EXPECT_NEAR(label.GetNodeOwner().AsText()->GetTextInfo().width, 0.82f, 0.01f);

    cBlinkingLabelComponent::sDescriptor d;
    d.minAlpha = 0.2f;
    d.maxAlpha = 1.0f;
    d.speed = 3;
    cBlinkingLabelComponent blink(nullptr, movie, Qe::PureString("Root.Blink"), d, 2);
    blink.Activate();
    EXPECT_FLOAT_EQ(blink.GetAlpha(), 0.2f);
    // Speed 3 over a time of π/6 is a phase of π/2, the peak; the same again reaches π and is back
    // at the lowest alpha.
    blink.Update(static_cast<float>(M_PI / 6));
    EXPECT_NEAR(blink.GetAlpha(), 1.0f, 1e-5f);
    blink.Update(static_cast<float>(M_PI / 6));
    EXPECT_NEAR(blink.GetAlpha(), 0.2f, 1e-5f);
    blink.Activate();
    EXPECT_NEAR(blink.GetTime(), static_cast<float>(M_PI / 3), 1e-5f) << "activating an active label restarts nothing";
    // Hides the label at once, with no update needed.
    blink.Deactivated();
    EXPECT_FALSE(blink.IsActive());
    EXPECT_FALSE(Shown(blink.GetNodeOwner()));
}

TEST_F(TextComponentsTest, DynamicTextFadesOverToEachNewText)
{
    // The component is given the group and finds the Text node inside it.
    cDynamicTextComponent text(nullptr, movie, Qe::PureString("Root.Dyn"), 1);
    text.PostInitialize();
    text.SetText(Qe::PureUcs2(u"ab"));
    EXPECT_EQ(text.GetFadeState(), cDynamicTextComponent::FadeIdle) << "set while inactive: no fade";
    text.Activate();
    EXPECT_FLOAT_EQ(text.GetAlpha(), 1.0f);
    EXPECT_NEAR(Width(text), 0.42f, 0.01f) << "shown at once at activation";

    // The text is compared with the one already set, so a caller may set it every frame without
    // starting a fade.
    text.SetText(Qe::PureUcs2(u"ab"));
    EXPECT_EQ(text.GetFadeState(), cDynamicTextComponent::FadeIdle) << "its own text again";

    text.SetText(Qe::PureUcs2(u"abcd"));
    int out = 0;
    while (text.GetFadeState() == cDynamicTextComponent::FadeOut && out < 100) {
        // The fade counts calls and not seconds: even updates of no time bring it on by a tenth
        // each.
        text.Update(0);
        ++out;
        // The last step of the fade-out also changes the text, so the old width holds only while
        // the state is still FadeOut.
        if (text.GetFadeState() == cDynamicTextComponent::FadeOut) {
            EXPECT_NEAR(Width(text), 0.42f, 0.01f) << "the old text fades out";
        }
    }
    EXPECT_EQ(out, 10);
    // Exactly 0, so the change of text can't be seen.
    EXPECT_EQ(text.GetAlpha(), 0.0f);
    EXPECT_NEAR(Width(text), 0.86f, 0.01f) << "the new text comes in at alpha 0";
    int in = 0;
    while (text.GetFadeState() == cDynamicTextComponent::FadeIn && in < 100) {
        text.Update(0);
        ++in;
    }
    EXPECT_EQ(in, 10);
    EXPECT_FLOAT_EQ(text.GetAlpha(), 1.0f);

    // Forced mid-fade: at once, at full alpha.
    text.SetText(Qe::PureUcs2(u"a"));
    // One step into the fade-out the old text is still up; forcing drops both the fade and the
    // pending "a".
    text.Update(0);
    text.ForceText(Qe::PureUcs2(u"abcdef"));
    EXPECT_EQ(text.GetFadeState(), cDynamicTextComponent::FadeIdle);
    EXPECT_FLOAT_EQ(text.GetAlpha(), 1.0f);
    EXPECT_NEAR(Width(text), 1.3f, 0.01f);

    // Deactivation fades out, busy until the text is gone.
    text.Deactivate();
    int busy = 0;
    // The busy == 0 part runs the loop at least once, so the count does not rest on the component
    // being busy before its first update.
    for (; text.IsBusy() || busy == 0; ++busy) text.Update(0);
    EXPECT_EQ(busy, 10);
    text.Deactivated();
    EXPECT_FALSE(Shown(text.GetTextNode()));
}

TEST_F(TextComponentsTest, DynamicTextPlateFollowsTheText)
{
    cDynamicTextComponent text(nullptr, movie, Qe::PureString("Root.Dyn"), 1);
    text.PostInitialize();
    cGUIQEMovieNodeOwner plate;
    // A second owner on the plate's node, to read its visibility without going through the
    // component.
    plate.Set(movie, "Root.Dyn.Background");
    text.SetText(Qe::PureUcs2(u"ab"));
    text.Activate();
    EXPECT_TRUE(Shown(plate));
    text.ForceText(Qe::PureUcs2(u""));
    EXPECT_FALSE(Shown(plate)) << "no line: no plate";
    // A component on a text node itself has no plate.
    cDynamicTextComponent bare(nullptr, movie, Qe::PureString("Root.Blink"), 2);
    bare.PostInitialize();
    bare.SetText(Qe::PureUcs2(u"xy"));
    bare.Activate();
    // With no Text child to look for, the component uses the node it was given as its text node.
    EXPECT_EQ(bare.GetTextNode().GetNode(), movie->GetRoot()->GetNode("Root.Blink"));
}

} }  // namespace QE_TEST_FILE_SCOPE
