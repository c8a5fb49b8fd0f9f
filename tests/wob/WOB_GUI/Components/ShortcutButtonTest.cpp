// The shortcut button's size and place with and without icon, set up while
// inactive; the animated plane's picture changes.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIComponent.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Components/ShortcutButton.h"
#include "GUI/RenderableTextObject.h"
#include "qe/Texture.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

// Sets up two shortcut buttons and an animated plane on one small movie and checks their sizes,
// places, visibility and picture changes. SetUp writes the node tree as text and loads two
// textures; Shortcut and Plane each build a component on one of the nodes and run PostInitialize
// before handing it to the test. The components share one group, but only the plane follows the
// group's activation, while a shortcut button waits for its own Activate call. Frame then moves
// the movie and the group on together.
class ShortcutTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        const std::string shortcut = "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                                     "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                     "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption "
                                     "Font = test.guifont FontSize = 20 }\n";
        movie = Movie("shortcut.cfg", MenuRig::ButtonNode("S0", shortcut) + MenuRig::ButtonNode("S1", shortcut) +
                                          MenuRig::ButtonNode("P", "    Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                                                   "    Anim = { Class = cGUIQEAnimNode File = button.qea }\n"));
        ASSERT_TRUE(icon.Create("pic.tga", true));
        ASSERT_TRUE(other.Create("other.tga", true));
    }
    cGUIShortcutButton* Shortcut(int i)
    {
        // The index picks the node and is also passed on as the component's id, so a test that
        // needs two buttons must use 0 and 1.
        auto* b = new cGUIShortcutButton(&group, movie, Qe::PureString(i == 0 ? "Root.S0" : "Root.S1"), i);
        b->PostInitialize();
        return b;
    }
    cAnimatedPlaneComponent* Plane()
    {
        auto* p = new cAnimatedPlaneComponent(&group, movie, "Root.P", 5);
        p->PostInitialize();
        return p;
    }
    void Frame(float dt)
    {
        // The movie is processed before the group, with the same dt, so the components' update
        // sees animations that have already moved on in this frame.
        movie->Process(dt);
        group.Update(dt);
    }
    static Qe::PlaneTexture* Of(cGUIQETexture& t) { return static_cast<Qe::PlaneTexture*>(t.GetTexture()); }
    static const Qe::Texture* Shown(cAnimatedPlaneComponent& p)
    {
        // A plane without a current texture gives nullptr, so a comparison with an expected
        // picture fails instead of dereferencing null.
        cGUIQETexture* current = p.m_Plane.AsPlane()->GetCurrentTexture();
        return current ? current->GetTexture() : nullptr;
    }

    GUI::cGUIComponentGroup group;
    Qe::SharedPointer<cGUIQEMovie> movie;
    cGUIQETexture icon, other;
};

TEST_F(ShortcutTest, AnIconWidensTheButtonAndShiftsItsPlace)
{
    cGUIShortcutButton& plain = *Shortcut(0);
    cGUIShortcutButton& iconic = *Shortcut(1);
    group.Activate();
    EXPECT_FALSE(plain.IsActive()) << "its layer activates it";
    plain.Setup(nullptr, "hello", 0.3f, true);
    iconic.Setup(&icon, "hello", 0.3f, true);
    plain.Activate();
    iconic.Activate();
    ASSERT_GT(plain.GetWidth(), 0.0f);
    // Both buttons get the same caption and the same 0.3, so the caption's share cancels out in
    // the difference and 0.35 is what the icon alone adds.
    EXPECT_NEAR(iconic.GetWidth() - plain.GetWidth(), 0.35f, 1e-5f);
    EXPECT_FLOAT_EQ(iconic.GetHeight(), plain.GetHeight());
    EXPECT_TRUE(iconic.m_Icon.GetNode()->IsVisibleFlag());
    EXPECT_FALSE(plain.m_Icon.GetNode()->IsVisibleFlag());

    Qe::Matrix_float at = Qe::Matrix_float::identity;
    // Elements 12 and 13 are the x and y translation, so the layout asks for the place (1.0, 0.5).
    at[12] = 1.0f;
    at[13] = 0.5f;
    for (cGUIShortcutButton* b : {&plain, &iconic}) b->SetLayoutPosition(nullptr, at);
    auto offset = [](cGUIShortcutButton& b) {
        return static_cast<cGUIQEModelNode*>(b.GetNodeOwner().GetNode())->GetOffsetMatrix();
    };
    EXPECT_FLOAT_EQ(offset(plain)[12], 1.0f);
    EXPECT_FLOAT_EQ(offset(plain)[13], 0.5f);
    // The plain button lands exactly on (1.0, 0.5); the one with an icon is moved by -0.16 in x
    // and -0.5 in y, which gives (0.84, 0.0).
    EXPECT_FLOAT_EQ(offset(iconic)[12], 0.84f);
    EXPECT_FLOAT_EQ(offset(iconic)[13], 0.0f);

    plain.Deactivate();
    // An inactive button reports no width, so a row that adds up widths leaves no gap for it.
    EXPECT_FLOAT_EQ(plain.GetWidth(), 0.0f);
    EXPECT_FALSE(plain.GetNodeOwner().GetNode()->IsVisibleFlag());
}

TEST_F(ShortcutTest, TheFontOfTheGuiPackageReadsWhole)
{
    // Read as a package member, whose stream is the package's own.
    GUI::cGUIFontStorage& fonts = GUI::gGUI.GetGraphicsLib().GetFontStorage();
    ASSERT_GT(fonts.GetCount(), 0);
    // The caption node names test.guifont in the movie text, so its font pointer shows that the
    // name was resolved to a loaded font.
    const GUI::cGUIBasicFont* font = static_cast<cGUIQETextNode*>(Shortcut(0)->m_Caption.GetNode())->GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->HasGlyph(u'H'));
}

TEST_F(ShortcutTest, SetupOnAnInactiveButtonShowsNothingUntilActivated)
{
    cGUIShortcutButton& b = *Shortcut(0);
    b.Setup(&icon, "hello", 0.3f, false);
    // Setup keeps its values but neither shows the node nor gives the button a width; Activate
    // does both below.
    EXPECT_FLOAT_EQ(b.GetWidth(), 0.0f);
    EXPECT_FALSE(b.GetNodeOwner().GetNode()->IsVisibleFlag());
    b.Activate();
    EXPECT_GT(b.GetWidth(), 0.3f);
    EXPECT_TRUE(b.GetNodeOwner().GetNode()->IsVisibleFlag());
    // A caption key past 64 characters is cut.
    b.Setup(nullptr, std::string(100, 'k').c_str(), 0, false);
    EXPECT_EQ(b.GetCaptionKey().length(), cGUIShortcutButton::MaxCaption);
}

TEST_F(ShortcutTest, ThePlaneSwapsPicturesOnceAndIgnoresThePictureItShows)
{
    cAnimatedPlaneComponent& p = *Plane();
    // A change while inactive waits for the activation, without animation.
    p.ChangeTexture(Of(icon));
    group.Activate();
    EXPECT_EQ(Shown(p), icon.GetTexture());
    EXPECT_EQ(p.GetChangeState(), cAnimatedPlaneComponent::Idle);
    EXPECT_FALSE(p.m_Anim.AsAnim()->m_Playing);

    p.ChangeTexture(Of(icon));
    EXPECT_EQ(p.GetChangeState(), cAnimatedPlaneComponent::Idle) << "already shown";

    // Null counts as a change too: the icon is on show, so the plane starts to play it out.
    p.ChangeTexture(nullptr);
    EXPECT_EQ(p.GetChangeState(), cAnimatedPlaneComponent::PlayingOut);
    Frame(0.2f);
    // The second request arrives while the first is still playing out, so it has to replace the
    // waiting picture rather than start a swap of its own.
    p.ChangeTexture(Of(other));
    EXPECT_FLOAT_EQ(p.m_Anim.AsAnim()->GetTime(), 0.4f) << "\"out\" restarted";
    int ins = 0;
    bool wasIn = false;
    // Twenty frames of 0.1 s give the swap 2 s to finish. A frame counts only when PlayingIn
    // begins, so ins is the number of pictures brought in: one, because the null request was
    // replaced before its turn came.
    for (int i = 0; i < 20; ++i) {
        Frame(0.1f);
        const bool in = p.GetChangeState() == cAnimatedPlaneComponent::PlayingIn;
        ins += in && !wasIn;
        wasIn = in;
    }
    EXPECT_EQ(ins, 1);
    EXPECT_EQ(p.GetChangeState(), cAnimatedPlaneComponent::Idle);
    EXPECT_EQ(Shown(p), other.GetTexture());

    group.Deactivate();
    group.Deactivated();
    // After both deactivation calls the plane keeps no reference to the picture it showed.
    EXPECT_EQ(p.m_ShownTexture.GetTexture(), nullptr);
}

} }  // namespace QE_TEST_FILE_SCOPE
