// Scrolling messages: the template's speed (and its setSpeed until a reset
// or load), the live message's scroll time from the unformatted text, its
// path from the right edge out past the left, and its end.
#include "RenderRoad.h"

#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/DotMatrix/MsgBase.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RenderFresh;
using DmlTest::RenderRoad;
using Lines = std::vector<std::string>;

// "WXXXXXXXXXXXX" is 52 dots wide.
const char* kScroll = "ch = DMInterface()\n"
                      "sm = ScrolledMessage()\nsm.msg = \"WXXXXXXXXXXXX\"\nsm.font = font\nsm.speed = 3.0\n"
                      "e = Event()\ne.msg = sm\ne.OnlyShowIfAvailable = False\n";

// Gives the channel's first message, or null when there is none or it is no ScrolledMsg. The
// message belongs to the channel, so the pointer should not be kept past its end or a Clear.
ScrolledMsg* shown(RenderRoad& road) {
    DMInterface* ch = road.Channel("ch");
    return ch->m_Messages.count ? dynamic_cast<ScrolledMsg*>(ch->m_Messages[0].Get()) : nullptr;
}

TEST_F(RenderRoad, AScrolledMessageCrossesTheDisplayOnceInItsTime) {
    // The way is 128 + 52 = 180 dots. Speed 3 covers it in 1 s, which is 60 dots a second for each
    // unit of speed; a speed of -2 gives the time itself, 2 s.
    const struct {
        const char* speed;
        f32 fullTime;
    } cases[] = {{"3.0", 1.0f}, {"-2.0", 2.0f}};
    for (const auto& c : cases) {
        RenderFresh road;
        // The appended line comes after the speed in kScroll and replaces it.
        ASSERT_TRUE(road.Build(std::string(kScroll) + "sm.speed = " + c.speed + "\n"));
        road.Watch("e", "msg_end");
        road.Channel("ch")->CallEvent("e", TSUcs2());
        ScrolledMsg* msg = shown(road);
        ASSERT_NE(msg, nullptr);
        EXPECT_FLOAT_EQ(msg->m_FullTime, c.fullTime);
        road.root->Process();  // at its start it stands just past the right edge
        EXPECT_EQ(road.LitDots(), 0);
        road.Step(c.fullTime / 2);
        // Halfway from x = 128 to x = -52 the text stands at 180 * 0.5 - 52 = 38, whatever the
        // speed.
        const int x = Round((128.0f + 52.0f) * 0.5f - 52.0f);
        EXPECT_EQ(road.Dots(), road.ExpectedText("WXXXXXXXXXXXX", x, 12, 0, 0, 128, 32)) << c.speed;
        EXPECT_GT(road.LitDots(), 0);
        road.Step(c.fullTime / 2 + 0.05f);
        EXPECT_EQ(road.Take(), Lines{"e.msg_end()"});
        EXPECT_EQ(road.Channel("ch")->m_Messages.count, 0);
    }
}

// Round 0 undoes setSpeed by a reset, round 1 by loading the state saved before the first change.
// Speed 4 gives 180 / 240 = 0.75 s for the message made from the template.
TEST_F(RenderRoad, SetSpeedLastsUntilTheTemplateIsResetOrLoaded) {
    ASSERT_TRUE(Build(kScroll));
    auto* sm = Get<ScrolledMessage>("sm");
    const std::vector<u8> state = rig.Save();
    for (int round = 0; round < 2; ++round) {
        rig.CallInt("sm", "setSpeed", 4);
        Channel("ch")->CallEvent("e", TSUcs2());
        EXPECT_FLOAT_EQ(shown(*this)->m_FullTime, 0.75f);
        // shown looks at the first message, so the old one has to go before the next round starts
        // its own.
        Channel("ch")->Clear();
        if (round == 0)
            rig.ResetLogic();
        else
            ASSERT_TRUE(rig.Load(state, true));
        EXPECT_EQ(sm->m_Speed, 3.0f);
    }
}

TEST_F(RenderRoad, AScrollSpeedThatIsNoNumberNeverEnds) {
    ASSERT_TRUE(Build(kScroll));
    for (f32 speed : {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(), 0.0f}) {
        TSPtr<MsgBase> made(static_cast<MsgBase*>(TSTarget::Create(&rig.Engine(), "ScrolledMsg", "m", true)));
        auto* msg = static_cast<ScrolledMsg*>(made.Get());
        msg->Create(Get<TSFont>("font"), DmlTest::text("X"), speed, DmlTest::text("X"), 0, nullptr, nullptr,
                    nullptr, nullptr);
        // NaN and infinity are stored as 0, and 0 means standing still: after 1000 s the message
        // has neither moved nor ended.
        EXPECT_EQ(msg->m_Speed, speed == 0.0f || std::isfinite(speed) ? speed : 0.0f);
        rig.StepLogic(1000.0f);
        EXPECT_FALSE(msg->End());
        device->clearPresentBuffer(0);
        msg->Display(root);
        EXPECT_EQ(LitDots(), 0);  // still past the right edge
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
