// The page indicators through their shared interface, and the tile-style
// scroll bar's thumb.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIComponent.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Components/Indicators.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

// A scroll target that only stores what it is given: stepping does nothing and it counts as
// enabled whatever its values, so range alone decides whether the bar has anything to scroll.
class Source : public cGUIScrollBar::cScrollableInterface {
public:
    void SetScrollPos(float p) override { position = p; }
    float GetScrollPos() const override { return position; }
    float GetScrollRangeSize() const override { return range; }
    bool IsEnabled() const override { return true; }
    void OnNext() override {}
    void OnPrev() override {}
    float position = 0;
    float range = 2;
};

// Builds the bar, the circle and the scroll bar from one movie, in one component group.
class IndicatorsTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The track is 4 wide (and 0.5 high); the clips of "bare.qea" are
        // 0 arrive, 1 rest, 2 leave.
        const std::string indicator = "    Indicator = { Class = cGUIQEModelNode File = ui.qem\n"
                                      "      Anim = { Class = cGUIQEAnimNode File = bare.qea }\n"
                                      "      SizeAnim = { Class = cGUIQEAnimNode File = bare.qea } }\n";
        // The three nodes share the indicator block. Bar and Scroll add the track their marker
        // moves along; Circle has no track but a Loading model with a clip player of its own.
        movie = Movie("indicators.cfg",
                      MenuRig::ButtonNode("Bar", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = track }\n" +
                                                     indicator) +
                          MenuRig::ButtonNode("Circle", indicator +
                                                            "    Loading = { Class = cGUIQEModelNode File = ui.qem\n"
                                                            "      Anim = { Class = cGUIQEAnimNode File = bare.qea } }\n") +
                          MenuRig::ButtonNode("Scroll", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = track }\n" +
                                                            indicator));
    }
    template <class T>
    T* Make(const char* path)
    {
        // The constructor enters the component in the group, which is how Frame finds it.
        // PostInitialize is a separate step that has to follow construction.
        T* c = new T(&group, movie, Qe::PureString(path), 1);
        c->PostInitialize();
        return c;
    }
    void Frame(float dt)
    {
        // The movie advances its clips first, so each component's Update sees this frame's clip
        // times. Components are updated one by one because the indicator tests activate the
        // component's interface and not the group.
        movie->Process(dt);
        for (int i = 0; i < group.GetComponentCount(); ++i) group.GetComponentByIndex(i)->Update(dt);
    }
    // The pointer is dereferenced unchecked, so pass only components that offer the interface.
    static cIndicatorInterface& Face(GUI::cGUIComponent& c) { return *c.GetInterface<cIndicatorInterface>(); }
    static const Qe::Matrix_float& Offset(const cGUIQEMovieNodeOwner& node)
    {
        // The node must be a model node, as the cast is unchecked. The reference is to the live
        // matrix, so a test may keep it and read later movement through it; element 12 is the x
        // offset.
        return static_cast<cGUIQEModelNode*>(node.GetNode())->GetOffsetMatrix();
    }

    GUI::cGUIComponentGroup group;
    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(IndicatorsTest, TheBarShowsOnlyForSeveralPagesAndHidesForAPageOutOfRange)
{
    auto* bar = Make<cIndicatorHandlerComponent>("Root.Bar");
    cIndicatorInterface& face = Face(*bar);
    face.SetSize(1);
    face.Activate();
    EXPECT_FALSE(bar->GetNodeOwner().GetNode()->IsVisibleFlag());
    face.SetSelected(0);
    EXPECT_EQ(bar->m_Selected, 0);
    EXPECT_EQ(bar->m_BarState, cIndicatorHandlerComponent::Resting) << "one page only stores";

    // 260 is 0x104, whose low byte is 4. Growing from one page to four also shows the bar without
    // another activation.
    face.SetSize(4 + 256);  // the low byte counts
    EXPECT_EQ(bar->m_Pages, 4);
    EXPECT_TRUE(bar->GetNodeOwner().GetNode()->IsVisibleFlag());
    // Four cells of 1 on a track from -2 to 2 have their centres at -1.5, -0.5, 0.5 and 1.5.
    EXPECT_FLOAT_EQ(Offset(bar->m_Indicator)[12], -1.5f) << "the first of four cells of 1";
    // The nearest values outside 0..3 on either side. Thirty frames of 0.1 s give the leaving clip
    // time to end; then only the marker is hidden, while the bar stays.
    for (int page : {-1, 4}) {
        face.SetSelected(page);
        for (int i = 0; i < 30; ++i) Frame(0.1f);
        EXPECT_EQ(bar->m_BarState, cIndicatorHandlerComponent::Resting);
        EXPECT_FALSE(bar->m_Indicator.GetNode()->IsVisibleFlag()) << page;
        EXPECT_TRUE(bar->GetNodeOwner().GetNode()->IsVisibleFlag()) << page;
    }
    face.SetSelected(2);
    // A new page starts with the leaving state even though the marker is hidden; its place is
    // checked once the clips have run.
    EXPECT_EQ(bar->m_BarState, cIndicatorHandlerComponent::Leaving);
    for (int i = 0; i < 30; ++i) Frame(0.1f);
    EXPECT_FLOAT_EQ(Offset(bar->m_Indicator)[12], 0.5f);
    EXPECT_TRUE(bar->m_Anim.AsAnim()->m_Loop) << "resting on clip 1";
}

TEST_F(IndicatorsTest, DraggingPastTheFirstPagePosesTheArrivalClip)
{
    auto* bar = Make<cIndicatorHandlerComponent>("Root.Bar");
    cIndicatorInterface& face = Face(*bar);
    face.SetSize(4);
    face.SetSelected(0);
    face.Activate();
    cGameGUIQEAnim& anim = *bar->m_Anim.AsAnim();
    // With a range of 1 the marker's centre is 4 * position - 2, held between -1.5 and 1.5. What
    // goes past those ends picks the clip time instead: position 0 gives -2, half a cell too far,
    // so the arrival clip stands at its middle.
    struct Case {
        float position;
        int clip;
        float time;
        float x;
    } cases[] = {
        {0.0f, 0, 0.2f, -1.5f},        // half a cell before the first page's centre: the clip's middle
        {-0.125f, 0, 0.0f, -1.5f},     // a whole cell: its start
        {-1.0f, 0, 0.0f, -1.5f},       // further still: its start
        {0.5f, 1, 0.4f, 0.0f},         // inside: follows the finger, resting clip
        {1.0f, 2, 1.0f, 1.5f},         // half a cell past the last page: the middle of "leave"
    };
    for (const Case& c : cases) {
        face.SetPosition(c.position, 1.0f);
        EXPECT_EQ(bar->m_BarState, cIndicatorHandlerComponent::Following);
        EXPECT_EQ(anim.GetClip(), c.clip) << c.position;
        EXPECT_NEAR(anim.GetTime(), c.time, 1e-5f) << c.position;
        EXPECT_FLOAT_EQ(Offset(bar->m_Indicator)[12], c.x) << c.position;
    }
    // No range, no pages: nothing moves, nothing divides by zero.
    face.SetPosition(0.3f, 0.0f);
    // The last case left the marker at 1.5, and a zero range must leave it there.
    EXPECT_FLOAT_EQ(Offset(bar->m_Indicator)[12], 1.5f);
}

TEST_F(IndicatorsTest, TheCircleTurnsToThePageAndRestartsLoadingWhileItEnds)
{
    auto* circle = Make<cCircleIndicatorHandlerComponent>("Root.Circle");
    cIndicatorInterface& face = Face(*circle);
    face.SetSize(4);
    face.SetSelected(1);
    face.Activate();
    const Qe::Matrix_float& turn = Offset(circle->m_Indicator);
    // Page 1 of 4 is a quarter turn: the cosine in element 0 is 0 and element 1 is -1. The same
    // quarter of 3 s gives the clip time 0.75.
    EXPECT_NEAR(turn[0], 0.0f, 1e-6f);
    EXPECT_NEAR(turn[1], -1.0f, 1e-6f) << "a quarter turn clockwise";
    EXPECT_NEAR(circle->m_IndicatorAnim.AsAnim()->GetTime(), 0.75f, 1e-5f) << "a quarter of the 3 s animation";

    face.SetLoading(true);
    EXPECT_EQ(circle->m_CircleState, cCircleIndicatorHandlerComponent::LoadingStarts);
    EXPECT_FALSE(circle->m_Indicator.GetNode()->IsVisibleFlag());
    // One second in all, enough for the starting clip to end and the loading state to follow.
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    EXPECT_EQ(circle->m_CircleState, cCircleIndicatorHandlerComponent::Loading);
    face.SetLoading(false);
    EXPECT_EQ(circle->m_CircleState, cCircleIndicatorHandlerComponent::LoadingEnds);
    Frame(0.1f);
    // Loading asked for again during the ending clip does not wait for it: the state goes back to
    // the start, on clip 0.
    face.SetLoading(true);
    EXPECT_EQ(circle->m_CircleState, cCircleIndicatorHandlerComponent::LoadingStarts);
    EXPECT_EQ(circle->m_LoadingAnim.AsAnim()->GetClip(), 0);
    // Switched off while still starting; a second later the circle has gone through the ending and
    // shows its page again.
    face.SetLoading(false);
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    EXPECT_EQ(circle->m_CircleState, cCircleIndicatorHandlerComponent::ShowingPage);
    EXPECT_FALSE(circle->m_Loading.GetNode()->IsVisibleFlag());
    EXPECT_TRUE(circle->m_Indicator.GetNode()->IsVisibleFlag());
    face.SetPosition(1, 2);
    EXPECT_NEAR(turn[0], -1.0f, 1e-6f) << "half of the range: half a turn";
}

TEST_F(IndicatorsTest, TheScrollBarHidesItsThumbWithoutRangeAndNeverDividesByNoTravel)
{
    auto* bar = Make<cMETROScrollBarComponent>("Root.Scroll");
    Source source;
    bar->SetTarget(&source);
    group.Activate();
    EXPECT_TRUE(bar->IsEnabledBar());
    EXPECT_TRUE(bar->m_Thumb.GetNode()->IsVisibleFlag());
    EXPECT_FLOAT_EQ(bar->m_ThumbLength, 0.5f) << "0.25 long, at least 0.5";
    // Set behind the bar's back; the SetPosition call below makes it look at the range again.
    source.range = 1;
    bar->SetPosition(0.5f, 1);
    EXPECT_FALSE(bar->m_Thumb.GetNode()->IsVisibleFlag());
    // The thumb fills the track: no travel, the touch answers 0.
    EXPECT_FLOAT_EQ(bar->GetTouchPosFromArea(), 0.0f);
    // Detaches the target, which is a local that ends before the fixture's group does, and shows
    // that a bar with no target counts as disabled.
    bar->SetTarget(nullptr);
    EXPECT_FALSE(bar->IsEnabledBar());
}

} }  // namespace QE_TEST_FILE_SCOPE
