// The dial and linear switches: the window of options as the dial turns
// and wraps, empty strips, drags and their release, button steps, the
// linear bounds, and touches on a resting dial.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/DialSwitchBaseComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sTouchEventData;

// Options of given lengths laid end to end from 0, along x.
template <class Base>
class Options : public Base {
public:
    template <class... A>
    explicit Options(std::vector<float> lengths, A&&... args)
        : Base(static_cast<A&&>(args)...), m_Lengths(std::move(lengths))
    {
        this->m_Axis = cDialSwitchBaseComponent::Axis_Horizontal;
    }
    void Activate() override
    {
        Base::Activate();
        ++activations;
    }
    void InitOptions() override
    {
        m_Info.clear();
        float at = 0;
        for (float l : m_Lengths) {
            m_Info.push_back({at + l / 2, l});
            at += l;
        }
        this->m_TotalLength = totalOverride >= -1e8f ? totalOverride : at;
    }
    void DeactivateVisibleOptions(bool) override {}
    void DeactivateVisibleOption(int) override {}
    void SetupVisibleOption(cDialSwitchBaseComponent::sVisibleOption& o, float offset) override
    {
        o.length = m_Info[o.option].length;
        o.centre = m_Info[o.option].centre + offset;
        ++setups;
    }
    void UpdateVisibleOption(const cDialSwitchBaseComponent::sVisibleOption&, float, float) override {}
    int GetOptionNum() const override { return static_cast<int>(m_Info.size()); }
    cDialSwitchBaseComponent::sOptionInfo GetOptionInfo(int i) const override { return m_Info[i]; }
    void OnScrollFinished() override { ++finished; }

    // The options shown, by index, in order along the dial.
    std::vector<int> Shown() const
    {
        std::vector<int> shown;
        for (const auto& o : this->GetVisibleOptions()) shown.push_back(o.option);
        return shown;
    }
    void TurnTo(float position)
    {
        this->m_DialPosition = position;
        this->OnDialPositionChanged();
    }

    std::vector<float> m_Lengths;
    std::vector<cDialSwitchBaseComponent::sOptionInfo> m_Info;
    float totalOverride = -1e9f;
    int activations = 0;
    int setups = 0;
    int finished = 0;
};

using Dial = Options<cDialSwitchBaseComponent>;
using Linear = Options<cLinearSwitchBaseComponent>;

class DialSwitchTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        // "Area" is the 4 x 1 box at the origin: x from -2 to 2.
        movie = Load("dials.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Dial = { Class = cGUIQEGroupNode\n"
                                  "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                                  "}\n");
        movie->Show();
    }
    template <class D>
    std::unique_ptr<D> Make(std::vector<float> lengths)
    {
        auto dial = std::make_unique<D>(std::move(lengths), nullptr, movie, Qe::PureString("Root.Dial"), 1);
        dial->PostInitialize();
        dial->Activate();
        touch.RemoveAllEventHandlers();  // one switch at a time
        dial->AddTo(&touch);
        return dial;
    }
    // A finger put down at x, dragged to x + dx (one move), left down.
    void Drag(cDialSwitchBaseComponent& dial, float x, float dx)
    {
        GUITest::RayFrame(touch, sTouchEventData::Begin, 0, x, 0);
        dial.Update(0.01f);
        GUITest::RayFrame(touch, sTouchEventData::Move, 3, x + dx, 0);
        dial.Update(0.01f);
    }
    void Release(cDialSwitchBaseComponent& dial, float x)
    {
        GUITest::RayFrame(touch, sTouchEventData::End, 9, x, 0);
        dial.Update(0.01f);
    }
    static void Settle(cDialSwitchBaseComponent& dial)
    {
        for (int i = 0; i < 2000 && dial.GetSwitchState() != cDialSwitchBaseComponent::State_Idle; ++i)
            dial.Update(0.01f);
        EXPECT_EQ(dial.GetSwitchState(), cDialSwitchBaseComponent::State_Idle);
    }

    Qe::SharedPointer<cGUIQEMovie> movie;
    GUI::cGUITouchHandler touch;
};

const std::vector<float> Ten(10, 1.0f);

TEST_F(DialSwitchTest, TheWindowShowsTheOptionsItCoversAndWrapsAround)
{
    auto dial = Make<Dial>(Ten);
    EXPECT_FLOAT_EQ(dial->GetAreaLength(), 4.0f);
    EXPECT_FLOAT_EQ(dial->GetDialPosition(), 0.5f) << "the first activation centres option 0";

    struct Case {
        float dial;
        std::vector<int> shown;
    };
    // Turned one step at a time, so the window is kept and extended, not
    // rebuilt: every option shows once.
    const Case cases[] = {
        {5.0f, {3, 4, 5, 6}},
        {9.0f, {7, 8, 9, 0}},     // 7..11: 7 to 10 and, repeated, 0
        {9.5f, {7, 8, 9, 0, 1}},  // 7.5..11.5
        {10.5f, {8, 9, 0, 1, 2}}, // wraps to 0.5: 8.5..12.5 is 8.5..2.5
        {1.2f, {9, 0, 1, 2, 3}},
        {-0.5f, {7, 8, 9, 0, 1}}, // below 0: one turn added
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dial);
        dial->TurnTo(c.dial);
        EXPECT_EQ(dial->Shown(), c.shown);
        EXPECT_GE(dial->GetDialPosition(), 0.0f);
        EXPECT_LE(dial->GetDialPosition(), 10.0f);
    }

    // Far out, the wrap is one step, not a turn at a time.
    dial->TurnTo(-1e7f);
    EXPECT_GE(dial->GetDialPosition(), 0.0f);
    EXPECT_LE(dial->GetDialPosition(), 10.0f);
}

TEST_F(DialSwitchTest, AnEmptyStripShowsAndMovesNothing)
{
    for (bool noOptions : {true, false}) {
        SCOPED_TRACE(noOptions);
        auto dial = Make<Dial>(noOptions ? std::vector<float>{} : Ten);
        if (!noOptions) {
            dial->totalOverride = 0;  // options over a strip of no length
            dial->Deactivated();
            dial->Activate();
        }
        EXPECT_TRUE(dial->Shown().empty());
        Drag(*dial, 0, 1);
        Release(*dial, 1);
        Settle(*dial);
        dial->Next();
        Settle(*dial);
        EXPECT_TRUE(dial->Shown().empty());
    }
}

TEST_F(DialSwitchTest, ADragTurnsTheDialAndTheReleaseSnapsToTheNearerOption)
{
    auto dial = Make<Dial>(Ten);
    dial->TurnTo(5.0f);
    Drag(*dial, 1.5f, -4.0f);
    EXPECT_EQ(dial->GetSwitchState(), cDialSwitchBaseComponent::State_Dragging);
    EXPECT_NEAR(dial->GetDialPosition(), 9.0f, 1e-4f) << "one area length, the dial moving with the finger";
    dial->Update(0.01f);
    const float speed = dial->GetScroller().m_Velocity;
    EXPECT_NEAR(speed, 400.0f, 0.1f) << "4 units in 0.01 s";

    // A step of no time keeps the speed.
    dial->UpdateScrollerSpeedFromTouch(0);
    EXPECT_FLOAT_EQ(dial->GetScroller().m_Velocity, speed);
    Release(*dial, -2.5f);
    Settle(*dial);

    // Half-way between options 2 and 3 (centres 2.5 and 3.5): ties go to
    // the earlier; just past the middle to the later.
    struct Case {
        float at;
        float snapped;
    };
    for (const Case& c : {Case{3.0f, 2.5f}, Case{3.2f, 3.5f}}) {
        SCOPED_TRACE(c.at);
        dial->TurnTo(c.at);
        Drag(*dial, 0, 0.0f);
        dial->m_Scroller.m_Velocity = 0;
        Release(*dial, 0);
        EXPECT_FLOAT_EQ(dial->GetScroller().m_Target, c.snapped);
        Settle(*dial);
        EXPECT_NEAR(dial->GetDialPosition(), c.snapped, 0.001f);
    }
}

TEST_F(DialSwitchTest, ButtonStepsOneAtATimeAndWrapForward)
{
    auto dial = Make<Dial>(Ten);
    dial->m_SwitchSpeed = 0;
    dial->TurnTo(9.5f);
    dial->Next();
    EXPECT_EQ(dial->GetSwitchState(), cDialSwitchBaseComponent::State_ButtonSwitching);
    EXPECT_EQ(dial->GetTargetOption(), 9);
    dial->Next();
    EXPECT_EQ(dial->GetTargetOption(), 0) << "the last option wraps to the first";
    EXPECT_FLOAT_EQ(dial->GetScroller().m_Target, 9.5f + 10 - 9.5f + 0.5f) << "turning on forward";
    dial->Next();
    EXPECT_EQ(dial->GetTargetOption(), 0) << "ignored before the step arrives";
    Settle(*dial);
    EXPECT_NEAR(dial->GetDialPosition(), 0.5f, 0.001f) << "wrapped back into the strip";

    dial->Prev();
    dial->Prev();
    EXPECT_EQ(dial->GetTargetOption(), 9);
    Settle(*dial);
    EXPECT_NEAR(dial->GetDialPosition(), 9.5f, 0.001f);
}

TEST_F(DialSwitchTest, ALinearSwitchKeepsToItsBounds)
{
    auto lin = Make<Linear>(Ten);
    lin->m_MinDialPosition = lin->m_MinTarget = 0.5f;
    lin->m_MaxDialPosition = lin->m_MaxTarget = 9.5f;
    lin->m_FirstOption = 0;
    lin->m_LastOption = 9;
    lin->TurnTo(8.5f);

    Drag(*lin, 1.5f, -3.0f);
    EXPECT_FLOAT_EQ(lin->GetDialPosition(), 9.5f) << "held at the maximum";
    Release(*lin, -1.5f);
    // The release coasts on at 300 units/s: past the bound by more than
    // 0.1 it stops there.
    Settle(*lin);
    EXPECT_FLOAT_EQ(lin->GetDialPosition(), 9.5f);

    // Steps stop at the last option.
    lin->m_SwitchSpeed = 0;
    lin->Next();
    lin->Next();
    EXPECT_EQ(lin->GetTargetOption(), 9);
    EXPECT_FLOAT_EQ(lin->GetScroller().m_Target, 9.5f);
    Settle(*lin);
    lin->Prev();
    lin->Prev();
    EXPECT_EQ(lin->GetTargetOption(), 8);
    Settle(*lin);
    EXPECT_FLOAT_EQ(lin->GetDialPosition(), 8.5f);
}

TEST_F(DialSwitchTest, ATouchOnARestingDialIsCapturedButNotConsumed)
{
    auto dial = Make<Dial>(Ten);
    auto begin = GUITest::RayAt<sTouchEventData>(sTouchEventData::Begin, 0, 0, 1);
    EXPECT_FALSE(dial->m_TouchNode.OnTouchEvent(begin));
    EXPECT_TRUE(dial->m_TouchNode.IsTouchOver(1));
    auto down = GUITest::RayAt<GUI::sGestureData>(0, 0, 0, 1);
    dial->m_TouchNode.OnGesture(down);
    auto drag = GUITest::RayAt<GUI::sGestureData>(3, 1, 0, 1);
    dial->m_TouchNode.OnGesture(drag);
    auto move = GUITest::RayAt<sTouchEventData>(sTouchEventData::Move, 1, 0, 1);
    EXPECT_TRUE(dial->m_TouchNode.OnTouchEvent(move)) << "a drag is the switch's own";
    dial->Update(0.01f);
    EXPECT_EQ(dial->GetSwitchState(), cDialSwitchBaseComponent::State_Dragging);

    dial->m_TouchLocked = true;
    Release(*dial, 1);
    Settle(*dial);
    Drag(*dial, 0, 1);
    EXPECT_EQ(dial->GetSwitchState(), cDialSwitchBaseComponent::State_Idle) << "locked against touches";
}

} }  // namespace QE_TEST_FILE_SCOPE
