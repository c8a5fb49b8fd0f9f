// The emitters of several events, the emitter's second set of slots and
// the score forwarder on the whole road; and emitters missing what they
// fire with doing nothing.
#include "DotMatrixRoad.h"

#include "CTessel/RGX/DotMatrix/EventEmiter.h"
#include "CTessel/RGX/DotMatrix/ScoreingForwarder.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RoadTest;
using Lines = std::vector<std::string>;

// A channel, an old endless message on it, and four events with messages.
const char* kShows = "board = ScoreBoard()\nch = DMInterface()\n"
                     "t = Message()\nt.msg = \"$\"\nt.time = 0.0\nt.font = font\n"
                     "old = Event()\nold.msg = t\nold.OnlyShowIfAvailable = False\n"
                     "e0 = Event()\ne0.msg = t\ne0.OnlyShowIfAvailable = False\n"
                     "e1 = Event()\ne1.msg = t\ne1.OnlyShowIfAvailable = False\n"
                     "e2 = Event()\ne2.msg = t\ne2.OnlyShowIfAvailable = False\n"
                     "e3 = Event()\ne3.msg = t\ne3.OnlyShowIfAvailable = False\n";

TEST_F(RoadTest, AnEmitterOfSeveralEventsFiresThemInOrderOnlyTheFirstClearing) {
    struct Case {
        const char* flags;
        Lines lines;
    };
    const Case cases[] = {
        {"ng.topEvent = True\n", {"old.msg_end(o)", "e0.emitted(d)", "e1.emitted(d)", "e2.emitted(d)"}},
        {"", {"e0.emitted(d)", "e1.emitted(d)", "e2.emitted(d)"}},
    };
    for (const Case& c : cases) {
        RoadTest::Fresh road;
        ASSERT_TRUE(road.Build(std::string(kShows) + "ng = EventEmiterNGX3()\nng.DMI = ch\nng.data = \"d\"\n"
                                                     "ng.key_0 = e0\nng.key_1 = e1\nng.key_2 = e2\n" +
                               c.flags));
        for (const char* e : {"e0", "e1", "e2"}) road.Watch(e, "emitted");
        road.Watch("old", "msg_end");  // before the showing: the channel keeps its end for it
        road.Channel("ch")->CallEvent("old", DmlTest::text("o"));
        road.Step(0.01f);
        road.rig.Call("ng", "emit");
        EXPECT_EQ(road.Take(), c.lines) << c.flags;
    }
}

TEST_F(RoadTest, AnEmitterOfSeveralEventsForwardsAllWhileBusyAndSkipsWhatIsMissing) {
    ASSERT_TRUE(Build(std::string(kShows) + "ng = EventEmiterNGX3()\nng.DMI = ch\nng.key_0 = e0\nng.key_2 = e2\n"
                                            "ng.only_if_no_other_message = True\n"
                                            "lost = EventEmiterNGX2()\nlost.key_0 = e0\n"));
    for (const char* e : {"e0", "e2"}) Watch(e, "emitted");
    rig.CallText("ng", "emitWithData", u"1");
    EXPECT_EQ(Take(), (Lines{"e0.emitted(1)", "e2.emitted(1)"}));  // key_1 missing: passed over
    EXPECT_EQ(Channel("ch")->GetMessageCount(), 1);
    rig.CallText("ng", "emitWithData", u"2");  // busy: both forwarded, nothing new shown
    EXPECT_EQ(Take(), (Lines{"e0.emitted(2)", "e2.emitted(2)"}));
    EXPECT_EQ(Channel("ch")->GetMessageCount(), 1);
    rig.Call("lost", "emit");  // no channel: nothing
    rig.Call("lost", "clearDMI");
    EXPECT_EQ(Take(), Lines{});
    rig.ResetLogic();
    EXPECT_TRUE(Get<EventEmiterNG>("ng")->m_Data.IsEmpty());

    // Declared with more keys than the type offers, it fires four.
    TSTargetDesc* desc = EventEmiterNG::GetDescStatic();
    auto* wide = static_cast<EventEmiterNG*>(desc->m_Create(&rig.Engine(), desc, 6, "wide", true));
    wide->m_DMI = Channel("ch");
    for (int i = 0; i < 4; ++i) wide->m_Keys[i] = Get<Event>(("e" + std::to_string(i)).c_str());
    Watch("e1", "emitted");
    Watch("e3", "emitted");
    wide->Onemit();
    EXPECT_EQ(Take(), (Lines{"e0.emitted()", "e1.emitted()", "e2.emitted()", "e3.emitted()"}));
    wide->~EventEmiterNG();
}

TEST_F(RoadTest, TheEmittersSecondSlotsActOnItsEmitter) {
    ASSERT_TRUE(Build(std::string(kShows) + "em = EventEmiter()\nem.DMI = ch\nem.key = e0\n"
                                            "i = EventEmiterInterface()\ni.emitter = em\n"
                                            "none = EventEmiterInterface()\n"));
    Watch("e0", "emitted");
    rig.CallText("i", "emitWithData", u"5");
    rig.CallText("i", "setData", u"6");
    rig.Call("i", "emit");
    EXPECT_EQ(Take(), (Lines{"e0.emitted(5)", "e0.emitted(6)"}));
    EXPECT_EQ(Channel("ch")->GetMessageCount(), 1);
    rig.Call("i", "clearDMI");
    EXPECT_EQ(Channel("ch")->GetMessageCount(), 0);
    for (const char* slot : {"emit", "clearDMI"}) rig.Call("none", slot);
    rig.CallText("none", "emitWithData", u"7");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(RoadTest, AScoreForwarderScoresAndShowsItsScore) {
    ASSERT_TRUE(Build(std::string(kShows) + "sf = ScoreingForwarder()\nsf.event = e0\nsf.score = 250\n"
                                            "idle = ScoreingForwarder()\n"));
    auto* board = Get<ScoreBoard>("board");
    Watch("e0", "emitted");
    const DMI_AND_Data_Ref record(Channel("ch"), DmlTest::text("ignored"));
    Get<ScoreingForwarder>("sf")->Onemit_on_this(record);
    EXPECT_EQ(board->m_Score, 250);
    EXPECT_EQ(MessageText("ch"), "250");
    // On a busy channel the event is forwarded: scored, reported, not shown.
    Get<ScoreingForwarder>("sf")->Onemit_on_this(record);
    EXPECT_EQ(board->m_Score, 500);
    EXPECT_EQ(Channel("ch")->GetMessageCount(), 1);
    EXPECT_EQ(Take(), (Lines{"e0.emitted(250)", "e0.emitted(250)"}));
    // Without an event, or a record without a channel: nothing, not even the score.
    Get<ScoreingForwarder>("idle")->Onemit_on_this(record);
    Get<ScoreingForwarder>("sf")->Onemit_on_this(DMI_AND_Data_Ref(nullptr, DmlTest::text("x")));
    EXPECT_EQ(board->m_Score, 500);
    EXPECT_EQ(Take(), Lines{});
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
