// The scroll bar: enabling and disabling with its source (thumb and
// background, or the show/hide clips), the thumb following the source,
// dragging the bar, clicks, and the animated variant's thumb.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/GUIScrollBar.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "qe/HelperShapes.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sTouchEventData;

class Source : public cGUIScrollBar::cScrollableInterface {
public:
    void SetScrollPos(float p) override
    {
        if (!frozen) position = p;
        ++sets;
    }
    float GetScrollPos() const override { return position; }
    float GetScrollRangeSize() const override { return 2; }
    bool IsEnabled() const override { return enabled; }
    void OnNext() override { ++nexts; }
    void OnPrev() override { ++prevs; }

    float position = 0.5f;
    bool enabled = true;
    bool frozen = false;  // a source that keeps its own position
    int sets = 0;
    int nexts = 0;
    int prevs = 0;
};

class GUIScrollBarTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        // The bar is the 4 x 1 box at the origin: 1 high, top at y 0.5.
        movie = Load("bars.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  Plain = { Class = cGUIQEGroupNode\n"
                                 "    Thumb = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                 "    Bar = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                 "    BG = { Class = cGUIQESpaceOwnerNode SpaceName = button } }\n"
                                 "  Animated = { Class = cGUIQEGroupNode\n"
                                 "    Thumb = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                 "    Bar = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                 "    Anim = { Class = cGUIQEAnimNode File = ui.qea }\n"
                                 "    PosAnim = { Class = cGUIQEAnimNode File = ui.qea } }\n"
                                 "  Broken = { Class = cGUIQEGroupNode }\n"
                                 "}\n");
        movie->Show();
    }
    // The thumb's height over the bar's centre.
    static float ThumbY(const cGUIScrollBar& bar)
    {
        return bar.m_Thumb.AsSpace()->getWorldMatrix()[13];
    }
    static bool Shown(const cGUIQEMovieNodeOwner& node) { return node.GetNode()->IsVisibleFlag(); }

    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(GUIScrollBarTest, FollowsItsSourceAndShowsOnlyWhileItScrolls)
{
    Source source;
    source.enabled = false;
    cGUIScrollBar bar(nullptr, movie, Qe::PureString("Root.Plain"), 1);
    bar.PostInitialize();
    bar.SetTarget(&source);
    bar.Activate();
    EXPECT_FALSE(bar.IsEnabledBar());
    EXPECT_FALSE(Shown(bar.m_Thumb));
    EXPECT_FALSE(Shown(bar.m_Background));

    // The source turns scrollable: shown at the next update, the thumb at
    // its position at once.
    source.enabled = true;
    source.position = 0.25f;
    bar.Update(0.1f);
    EXPECT_TRUE(bar.IsEnabledBar());
    EXPECT_TRUE(Shown(bar.m_Thumb));
    EXPECT_TRUE(Shown(bar.m_Background));
    EXPECT_NEAR(ThumbY(bar), 0.25f, 1e-5f);
    source.position = 0.5f;
    bar.Update(0.1f);
    EXPECT_NEAR(ThumbY(bar), 0.0f, 1e-5f) << "0.5: the middle";
    source.position = 3;
    bar.Update(0.1f);
    EXPECT_NEAR(ThumbY(bar), -0.5f, 1e-5f) << "clamped to the bottom";

    // Clicks step the source, except while it has nothing to scroll.
    bar.OnClicked(0);
    bar.OnClicked(1);
    EXPECT_EQ(source.nexts, 1);
    EXPECT_EQ(source.prevs, 1);
    source.enabled = false;
    bar.OnClicked(0);
    EXPECT_EQ(source.nexts, 1);
    EXPECT_FALSE(bar.IsButtonTouchEnabled());
    source.enabled = true;

    // No target while enabled: disabled at once.
    bar.SetTarget(nullptr);
    EXPECT_FALSE(bar.IsEnabledBar());
    EXPECT_FALSE(Shown(bar.m_Thumb));
    EXPECT_FALSE(Shown(bar.m_Background));
    bar.Update(0.1f);
    EXPECT_FALSE(bar.IsEnabledBar());
}

TEST_F(GUIScrollBarTest, DraggingTheBarDrivesTheSourceClamped)
{
    Source source;
    cGUIScrollBar bar(nullptr, movie, Qe::PureString("Root.Plain"), 1);
    bar.PostInitialize();
    bar.SetTarget(&source);
    bar.Activate();
    GUI::cGUITouchHandler handler;
    bar.AddTo(&handler);

    GUITest::RayFrame(handler, sTouchEventData::Begin, 0, 0, 0.5f);
    bar.Update(0.1f);
    EXPECT_EQ(bar.GetDragState(), 1);
    EXPECT_FLOAT_EQ(source.position, 0.0f) << "the top of the bar";
    bar.OnClicked(0);
    EXPECT_EQ(source.nexts, 0) << "no clicks while dragging";
    GUITest::RayFrame(handler, sTouchEventData::Move, 4, 0, -0.5f);
    bar.Update(0.1f);
    EXPECT_FLOAT_EQ(source.position, 1.0f) << "the bottom";
    GUITest::RayFrame(handler, sTouchEventData::Move, 4, 0, -3);
    bar.Update(0.1f);
    EXPECT_FLOAT_EQ(source.position, 1.0f) << "beyond it, clamped";
    EXPECT_NEAR(ThumbY(bar), -0.5f, 1e-5f);
    GUITest::RayFrame(handler, sTouchEventData::Move, 4, 0, 0.25f);
    bar.Update(0.1f);
    EXPECT_FLOAT_EQ(source.position, 0.25f);

    // While dragging the thumb ignores the source; after the release it
    // follows it again.
    source.frozen = true;
    source.position = 0.9f;
    bar.Update(0.1f);
    EXPECT_NEAR(ThumbY(bar), 0.25f, 1e-5f);
    GUITest::RayFrame(handler, sTouchEventData::End, 9, 0, 0.25f);
    bar.Update(0.1f);
    EXPECT_EQ(bar.GetDragState(), 0) << bar.m_TouchNode.IsProcessing();
    bar.Update(0.1f);
    EXPECT_EQ(bar.GetDragState(), 0);
    EXPECT_NEAR(ThumbY(bar), -0.4f, 1e-5f);
}

TEST_F(GUIScrollBarTest, AnimatedBarsTurnTheirClipsAndPlaceTheThumbByTime)
{
    Source source;
    source.position = 0.5f;
    cGUIAnimatedScrollBar bar(nullptr, movie, Qe::PureString("Root.Animated"), 1);
    bar.PostInitialize();
    bar.SetTarget(&source);
    bar.Activate();
    cGameGUIQEAnim* show = bar.m_Anim.AsAnim();
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(show->m_Playing) << "an immediate enable shows clip 0's end at once";
    EXPECT_FLOAT_EQ(show->GetTime(), show->ClipEnd(0));
    cGameGUIQEAnim* pos = bar.m_PosAnim.AsAnim();
    ASSERT_NE(pos, nullptr);
    EXPECT_FLOAT_EQ(pos->GetTime(), 0.5f * pos->GetTo()) << "half the position animation";

    bar.SetTarget(nullptr);
    EXPECT_TRUE(show->m_Playing) << "turning to the hide clip";
    EXPECT_EQ(show->GetClip(), 1);
    EXPECT_TRUE(bar.IsBusy());

    // Deactivated with the hide clip: busy until the clip has played.
    bar.SetTarget(&source);
    bar.Update(0.1f);
    bar.SetPlayAnimOnDeactivate(true);
    bar.Deactivate();
    EXPECT_TRUE(bar.IsBusy());
    for (int i = 0; i < 40 && show->m_Playing; ++i) {
        show->Update(0.1f);
        bar.Update(0.1f);
    }
    EXPECT_FALSE(bar.IsBusy());

    // A bar without its nodes moves nothing and never faults.
    cGUIScrollBar broken(nullptr, movie, Qe::PureString("Root.Broken"), 2);
    broken.PostInitialize();
    broken.SetTarget(&source);
    broken.Activate();
    broken.Update(0.1f);
    broken.SetScrollPos(0.3f);
    EXPECT_FLOAT_EQ(broken.GetTouchPosFromArea(), 0.5f);
}

// Active, the animated bar turns its clips as its source starts and stops
// scrolling, its thumb following the source by time; deactivated without
// the hide clip it is idle at once.
TEST_F(GUIScrollBarTest, AnAnimatedBarTurnsItsClipsWithItsSourceAndFollowsIt)
{
    Source source;
    source.enabled = false;
    cGUIAnimatedScrollBar bar(nullptr, movie, Qe::PureString("Root.Animated"), 1);
    bar.PostInitialize();
    bar.SetTarget(&source);
    bar.Activate();
    cGameGUIQEAnim* show = bar.m_Anim.AsAnim();
    cGameGUIQEAnim* pos = bar.m_PosAnim.AsAnim();
    ASSERT_NE(show, nullptr);
    ASSERT_NE(pos, nullptr);
    EXPECT_FALSE(bar.IsEnabledBar());
    EXPECT_FLOAT_EQ(show->GetTime(), show->ClipEnd(1)) << "hidden at once";

    source.enabled = true;
    source.position = 0.25f;
    bar.Update(0.1f);
    EXPECT_TRUE(bar.IsEnabledBar());
    EXPECT_TRUE(show->m_Playing);
    EXPECT_EQ(show->GetClip(), 0) << "turning to the show clip";
    EXPECT_TRUE(bar.IsBusy());
    EXPECT_FLOAT_EQ(pos->GetTime(), 0.25f * pos->GetTo());
    source.position = 1.0f;
    bar.Update(0.1f);
    EXPECT_FLOAT_EQ(pos->GetTime(), pos->GetTo()) << "the thumb follows the source";

    source.enabled = false;
    bar.Update(0.1f);
    EXPECT_FALSE(bar.IsEnabledBar());
    EXPECT_EQ(show->GetClip(), 1) << "turning to the hide clip";
    bar.OnClicked(0);
    EXPECT_EQ(source.nexts, 0);

    // Without the hide clip asked for, deactivating starts nothing; once
    // deactivated the bar is neither active nor busy.
    for (int i = 0; i < 40 && show->m_Playing; ++i) show->Update(0.1f);
    bar.Update(0.1f);
    bar.Deactivate();
    EXPECT_FALSE(show->m_Playing);
    bar.Update(0.1f);
    EXPECT_FALSE(bar.IsBusy());
    bar.Deactivated();
    EXPECT_FALSE(bar.IsActive());
    EXPECT_FALSE(bar.IsBusy());
}

} }  // namespace QE_TEST_FILE_SCOPE
