// The queue channel on the whole road: events shown, queued and forwarded,
// the end signals each showing owes, priorities, the channel's state, and
// the emitter that fires events into it.
#include "DotMatrixRoad.h"

#include "CTessel/RGX/DotMatrix/EventEmiter.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/Sound/SampleBase.h"

#include <algorithm>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RoadTest;
using Lines = std::vector<std::string>;

// With an owner the delta is added to the owner's priority: 60 + 5 = 65. Without one the delta is
// the priority itself, 12 for "fixed". A channel given neither gets 25, and that default is
// written into m_PriorityDelta as well.
TEST_F(RoadTest, ChannelPriorityComesFromItsOwnerOrDefaults) {
    ASSERT_TRUE(Build("mode = ResourceOwner()\nmode.priority = 60\n"
                      "plain = DMInterface()\n"
                      "owned = DMInterface()\nowned.Owner = mode\nowned.priorityDelta = 5\n"
                      "fixed = DMInterface()\nfixed.priorityDelta = 12\n"));
    EXPECT_EQ(Channel("plain")->GetPriority(), 25);
    EXPECT_EQ(Channel("plain")->m_PriorityDelta, 25);
    EXPECT_EQ(Channel("owned")->GetPriority(), 65);
    EXPECT_EQ(Channel("fixed")->GetPriority(), 12);
    for (const char* c : {"plain", "owned", "fixed"}) EXPECT_FALSE(Channel(c)->GetRun()) << c;  // switched off at link
}

// The "$" in the message takes the event's data. The test below passes empty data, so the score
// fills in instead, with its thousands grouped: 25000 is shown, and reported in the signals, as
// "25,000".
const char* kScoreShow = "board = ScoreBoard()\n"
                         "ch = DMInterface()\n"
                         "t = Message()\nt.msg = \"$\"\nt.time = 2.0\nt.font = font\n"
                         "e = Event()\ne.msg = t\ne.score = 25000\n";

TEST_F(RoadTest, AShownEventScoresOnceAndReportsItsEnd) {
    ASSERT_TRUE(Build(kScoreShow));
    for (const char* s : {"emitted", "msg_end", "last_message_end"}) Watch("e", s);
    Watch("ch", "finished");
    Channel("ch")->CallEvent("e", TSUcs2());
    EXPECT_EQ(Get<ScoreBoard>("board")->m_Score, 25000);
    EXPECT_EQ(MessageText("ch"), "25,000");
    EXPECT_EQ(Take(), Lines{"e.emitted(25,000)"});
    EXPECT_TRUE(Channel("ch")->GetRun());
    // Four steps of 0.5 s add up to exactly the message's 2.0 s, which does not end it yet; the
    // 0.01 s step after it goes past the limit.
    Steps(0.5f, 4);  // two seconds: still on
    EXPECT_EQ(Take(), Lines{});
    Step(0.01f);
    // The order is part of the check: the message's own end first, then the event's last one, and
    // the channel's "finished" after both.
    EXPECT_EQ(Take(), (Lines{"e.msg_end(25,000)", "e.last_message_end(25,000)", "ch.finished"}));
    EXPECT_FALSE(Channel("ch")->GetRun());
    EXPECT_EQ(root->GetList().GetCount(), 0);
    EXPECT_EQ(Get<ScoreBoard>("board")->m_Score, 25000);
    EXPECT_EQ(LitDots(), 0);
}

TEST_F(RoadTest, LaterMessagesEndEarlierOnesUnlessReplaceOnly) {
    struct Case {
        const char* flags;
        Lines afterSecond;
        int messages;
    };
    // All three rows call a, then b, and differ in one flag. By default b ends a's message with
    // msg_end. With endReport_Only_NaturalDeath on a, being pushed out is reported as msg_cleared
    // instead. With ReplaceOnly on b's message, a's message stays, so two remain and a reports
    // nothing.
    const Case cases[] = {
        {"", Lines{"a.msg_end(1)", "b.emitted(2)"}, 1},
        {"a.endReport_Only_NaturalDeath = True\n", Lines{"a.msg_cleared(1)", "b.emitted(2)"}, 1},
        {"tb.ReplaceOnly = True\n", Lines{"b.emitted(2)"}, 2},
    };
    for (const Case& c : cases) {
        // Each row needs its own engine and channel, since the flags are part of the description.
        // The journal is static and shared by all fixtures, but building a Fresh empties it.
        RoadTest::Fresh road;
        ASSERT_TRUE(road.Build(std::string("ch = DMInterface()\n"
                                           "ta = Message()\nta.msg = \"A$\"\nta.time = 0.0\nta.font = font\n"
                                           "tb = Message()\ntb.msg = \"B$\"\ntb.time = 0.0\ntb.font = font\n"
                                           "a = Event()\na.msg = ta\na.OnlyShowIfAvailable = False\n"
                                           "b = Event()\nb.msg = tb\nb.OnlyShowIfAvailable = False\n") +
                               c.flags));
        for (const char* e : {"a", "b"})
            for (const char* s : {"emitted", "msg_end", "msg_cleared"}) road.Watch(e, s);
        DMInterface* ch = road.Channel("ch");
        // Two in one step keep both.
        ch->CallEvent("a", DmlTest::text("1"));
        ch->CallEvent("b", DmlTest::text("2"));
        EXPECT_EQ(ch->m_Messages.count, 2) << c.flags;
        road.Take();
        road.Step(0.1f);
        // The step before this call is what makes it a later message; without it the two would
        // count as shown together and a's would stay. The first b message gives way without an end
        // signal, so b.msg_end is in none of the rows.
        ch->CallEvent("b", DmlTest::text("2"));  // a step later; b's own key replaces silently
        EXPECT_EQ(road.Take(), c.afterSecond) << c.flags;
        EXPECT_EQ(ch->m_Messages.count, c.messages) << c.flags;
    }
}

TEST_F(RoadTest, BusyShownInterfacesMakeEventsForward) {
    ASSERT_TRUE(Build("board = ScoreBoard()\n"
                      "high = DMInterface()\nhigh.priorityDelta = 40\n"
                      "low = DMInterface()\nlow.priorityDelta = 10\n"
                      "t = Message()\nt.msg = \"X\"\nt.time = 0.0\nt.font = font\n"
                      "busy = Event()\nbusy.msg = t\n"
                      "e = Event()\ne.msg = t\ne.score = -7\n"
                      "shy = Event()\nshy.msg = t\nshy.disableForward = True\n"));
    for (const char* s : {"emitted", "msg_end", "last_message_end", "eventSkipped"}) Watch("e", s);
    Watch("shy", "eventSkipped");
    // A time of 0.0 sets no limit, so this message keeps the higher channel shown for as long as
    // the test needs it busy.
    Channel("high")->CallEvent("busy", TSUcs2());
    Step(0.1f);
    ASSERT_EQ(root->GetShownInterface(), Channel("high"));
    Take();
    // Forwarded: applied at once, not shown; the negative score counts now.
    Channel("low")->CallEvent("e", DmlTest::text("d"));
    // The event goes through its whole life inside the one call, with no step between: emitted,
    // then both end signals, while the channel's message list stays empty.
    EXPECT_EQ(Take(), (Lines{"e.emitted(d)", "e.msg_end(d)", "e.last_message_end(d)"}));
    EXPECT_EQ(Channel("low")->m_Messages.count, 0);
    EXPECT_EQ(Get<ScoreBoard>("board")->m_Score, -7);
    Channel("low")->CallEvent("shy", TSUcs2());
    EXPECT_EQ(Take(), Lines{"shy.eventSkipped"});

    // A second forward of one event in one chain (its end signal fires it
    // again) is skipped.
    DmlTest::DMIRecorder* end = Watch("e", "msg_end");
    ASSERT_NE(end, nullptr);
    DMInterface* low = Channel("low");
    bool fired = false;
    // The recorder calls back while the first forward is still sending its signals, so this
    // ForwardEvent lands inside the same chain. The fired flag limits it to one attempt.
    end->onRecord = [&] {
        if (fired) return;
        fired = true;
        low->ForwardEvent(Get<Event>("e"), DmlTest::text("again"));
    };
    low->CallEvent("e", DmlTest::text("d"));
    const Lines chain = Take();
    // Searched for rather than compared as a whole list: e's msg_end now has two recorders with
    // the same label, so its line appears twice in the journal.
    EXPECT_NE(std::find(chain.begin(), chain.end(), "e.eventSkipped"), chain.end());
    // From -7 the outer forward takes off 7 once, giving -14; had the skipped one counted too, it
    // would be -21.
    EXPECT_EQ(Get<ScoreBoard>("board")->m_Score, -14);
    // The callback holds references to locals of this test, while the recorder lives until the
    // fixture is destroyed, and e is called again below.
    end->onRecord = nullptr;

    // Shown on an idle channel a negative score does not count.
    Channel("high")->Clear();
    Step(0.1f);
    Channel("low")->CallEvent("e", DmlTest::text("d"));
    EXPECT_EQ(Get<ScoreBoard>("board")->m_Score, -14);
    EXPECT_EQ(Channel("low")->m_Messages.count, 1);
}

TEST_F(RoadTest, StateAndSoundCue) {
    // 24 frames at 12 fps last two seconds, so the twelve steps below cover the first half and the
    // movie does not end while the cue is being looked for.
    movieFrames["anim"] = 24;
    ASSERT_TRUE(Build("ch = DMInterface()\n"
                      "snd = Sample()\n"
                      "anim = DotmatrixAnimation()\nanim.fps = 12.0\nanim.sound = snd\nanim.sound_delay_idx = 6\n"
                      "t = Message()\nt.msg = \"X\"\nt.time = 0.0\nt.font = font\n"
                      "e = Event()\ne.msg = t\ne.animation = anim\n"));
    DMInterface* ch = Channel("ch");
    ch->CallEvent("e", TSUcs2());
    EXPECT_EQ(ch->GetState(), 3);
    // Each start moves the sample's LastPlayed to the logic time.
    Sample* snd = Get<Sample>("snd");
    int cueFrame = -1;
    for (int frame = 0; frame < 12; ++frame) {
        const f32 before = snd->m_LastPlayed;
        Step(1.0f / 12.0f);
        // A changed LastPlayed means the sample was started within this very step, so the frame
        // the animation is on now is the one that set it off. cueFrame still at -1 means no start
        // so far, which is how a second one is caught.
        if (snd->m_LastPlayed != before) {
            EXPECT_EQ(cueFrame, -1) << "played twice";
            cueFrame = Get<DotmatrixAnimation>("anim")->FrameIndex();
        }
    }
    EXPECT_EQ(cueFrame, 6);

    // During a clear (its end signals go out while it runs) the channel answers 4.
    s32 during = -1;
    DmlTest::DMIRecorder* end = Watch("e", "anim_end");
    ASSERT_NE(end, nullptr);
    // during starts at -1, a value neither check expects, so a callback that never ran cannot pass
    // for an answer of 4.
    end->onRecord = [&] { during = ch->GetState(); };
    ch->CallEvent("e", TSUcs2());
    // Enters by hand the end signal the clear will owe for this animation. The Take() after it
    // drops what CallEvent journalled, so what is heard next comes from the clear alone.
    ch->m_AnimEnd.Replace(Get<DotmatrixAnimation>("anim"), DMIEventEntry(Get<Event>("e"), TSUcs2()));
    Take();
    ch->Clear();
    EXPECT_EQ(Take(), Lines{"e.anim_end()"});
    EXPECT_EQ(during, 4);
    EXPECT_EQ(ch->GetState(), 0);
}

// An event called from an end signal of a clear arrives while the channel
// is busy: queued and shown once the clear is over, or forwarded (its end
// signals at once, nothing shown).
TEST_F(RoadTest, EventsDuringAClearWaitInTheQueueOrAreForwarded) {
    struct Case {
        const char* what;
        bool queue;
        const char* clear;
        Lines heard;
        int messages;
    };
    // The last two rows expect the same signals for different reasons: in one the channel has no
    // queue, in the other it has one but the clear is told to go without it. Where b is forwarded
    // its msg_end follows at once and no message is left.
    const Case cases[] = {
        {"queued", true, "clear", {"a.msg_end(A)", "b.emitted(B)"}, 1},
        {"forwarded", false, "clear", {"a.msg_end(A)", "b.emitted(B)", "b.msg_end(B)"}, 0},
        {"forwarded by a clear without the queue", true, "clearWithoutMessageQueue",
         {"a.msg_end(A)", "b.emitted(B)", "b.msg_end(B)"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadTest::Fresh road;
        ASSERT_TRUE(road.Build(std::string("ch = DMInterface()\nch.usingEventQueue = ") + (c.queue ? "True" : "False") +
                               "\nt = Message()\nt.msg = \"$\"\nt.time = 5.0\nt.font = font\n"
                               "a = Event()\na.msg = t\n"
                               "b = Event()\nb.msg = t\n"));
        DMInterface* ch = road.Channel("ch");
        for (const char* e : {"a", "b"}) {
            road.Watch(e, "emitted");
            // Only a's recorder gets a callback. If b's end called b again, the forwarded rows,
            // where b ends inside the call, would feed themselves.
            auto* end = road.Watch(e, "msg_end");
            // a's end calls b on the same channel, as a rule's slot would.
            if (e[0] == 'a') end->onRecord = [ch] { ch->CallEvent("b", DmlTest::text("B")); };
        }
        ch->CallEvent("a", DmlTest::text("A"));
        road.Step(0.1f);
        road.Take();
        road.rig.Call("ch", c.clear);
        EXPECT_EQ(road.Take(), c.heard);
        EXPECT_EQ(ch->m_Messages.count, c.messages);
        if (c.messages) {
            EXPECT_EQ(road.MessageText("ch"), "B");
        }
        EXPECT_EQ(ch->m_EventQueue.count, 0);
        // Matters most for clearWithoutMessageQueue: the channel has to come out of it with its
        // queue still switched on, as the description set it.
        EXPECT_EQ(ch->m_UsingEventQueue, c.queue) << "the flag is put back";
    }
}

// While events wait in the queue a new one waits behind them, even outside
// a clear; the first forward that starts a new chain drops them.
TEST_F(RoadTest, AWaitingQueueHoldsLaterEventsTooUntilAForwardDropsIt) {
    ASSERT_TRUE(Build("ch = DMInterface()\nch.usingEventQueue = True\n"
                      "t = Message()\nt.msg = \"$\"\nt.time = 5.0\nt.font = font\n"
                      "a = Event()\na.msg = t\nb = Event()\nb.msg = t\nc = Event()\nc.msg = t\n"));
    for (const char* e : {"a", "b", "c"}) Watch(e, "emitted");
    DMInterface* ch = Channel("ch");
    // Put straight into the queue, not through CallEvent, which would show the event at once on an
    // idle channel. This way something is waiting although no clear is running.
    ch->m_EventQueue.add(DMIEventEntry(Get<Event>("a"), DmlTest::text("A")));
    ch->CallEvent("b", DmlTest::text("B"));
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(ch->m_EventQueue.count, 2);
    // c overtakes both waiting events. It is emitted at once and a and b are dropped without ever
    // being emitted, so code that forwards must not count on queued events being shown later.
    ch->ForwardEvent(Get<Event>("c"), DmlTest::text("C"));
    EXPECT_EQ(Take(), Lines{"c.emitted(C)"});
    EXPECT_EQ(ch->m_EventQueue.count, 0);
    EXPECT_EQ(ch->m_Messages.count, 0);
}

TEST_F(RoadTest, EmitterForwardsWhileBusyClearsOnTopAndKeepsItsData) {
    ASSERT_TRUE(Build("ch = DMInterface()\n"
                      "t = Message()\nt.msg = \"N$\"\nt.time = 0.0\nt.font = font\n"
                      "old = Event()\nold.msg = t\nold.OnlyShowIfAvailable = False\n"
                      "e = Event()\ne.msg = t\ne.OnlyShowIfAvailable = False\n"
                      "quiet = EventEmiter()\nquiet.key = e\nquiet.DMI = ch\nquiet.only_if_no_other_message = True\n"
                      "top = EventEmiter()\ntop.key = e\ntop.DMI = ch\ntop.topEvent = True\n"
                      "em = EventEmiter()\nem.key = e\nem.DMI = ch\nem.data = \"0\"\n"));
    for (const char* s : {"emitted", "msg_end"}) {
        Watch("old", s);
        Watch("e", s);
    }
    DMInterface* ch = Channel("ch");
    ch->CallEvent("old", DmlTest::text("1"));
    Step(0.1f);
    Take();
    // The event is not lost when the channel is busy: it is emitted and ended in the same call,
    // and the message on show stays "N1".
    rig.Call("quiet", "emit");  // the channel shows a message: forwarded
    EXPECT_EQ(Take(), (Lines{"e.emitted()", "e.msg_end()"}));
    EXPECT_EQ(MessageText("ch"), "N1");
    rig.Call("top", "emit");  // the old message ends before the new one shows
    EXPECT_EQ(Take(), (Lines{"old.msg_end(1)", "e.emitted()"}));
    // This emitter has no data, so the "$" in "N$" becomes nothing.
    EXPECT_EQ(MessageText("ch"), "N");
    EXPECT_EQ(ch->m_Messages.count, 1);

    rig.CallText("em", "emitWithData", u"3");
    // Reads the newest message by its index from the end, so the check does not depend on how many
    // are still listed.
    EXPECT_EQ(MessageText("ch", ch->m_Messages.count - 1), "N3");
    Step(0.1f);
    // A plain emit after emitWithData sends the "3" again: the call replaced the emitter's data
    // and did not just borrow it. The logic reset below brings back the described "0".
    rig.Call("em", "emit");
    EXPECT_EQ(MessageText("ch", ch->m_Messages.count - 1), "N3");
    rig.ResetLogic();
    EXPECT_EQ(DmlTest::utf8(Get<EventEmiter>("em")->m_Data), "0");
}

TEST_F(RoadTest, AShownMessageLeavesTheDevicesOwnDotsAndNothingAfterItEnds) {
    ASSERT_TRUE(Build("ch = DMInterface()\n"
                      "t = Message()\nt.msg = \"XTX\"\nt.time = 1.0\nt.font = font\nt.horizontal = \"Center\"\n"
                      "t.vertical = \"Center\"\n"
                      "e = Event()\ne.msg = t\n"));
    Channel("ch")->CallEvent("e", TSUcs2());
    Step(0.1f);
    // A copy is needed because the same present buffer is cleared and drawn into again just below.
    const std::vector<u8> shown(device->presentBuffer(), device->presentBuffer() + DotMatrixDevice::kDots);
    const TSPtr<MsgBase> m = Channel("ch")->m_Messages[0];
    device->clearPresentBuffer(0);
    // Draws the message's own layout straight through the device at its rounded position. The two
    // pictures must agree dot for dot, so the root may neither shift the text nor add anything to
    // it.
    device->drawText(*m->m_TextLayout.Get(), Round(m->m_PosX), Round(m->m_PosY), 0, 0, 128, 32);
    EXPECT_EQ(shown, std::vector<u8>(device->presentBuffer(), device->presentBuffer() + DotMatrixDevice::kDots));
    // Two blank pictures would also be equal, so the comparison above counts only if something is
    // lit.
    EXPECT_GT(LitDots(), 0);
    // 0.1 s and five steps of 0.25 s make 1.35 s, past the message's one second.
    Steps(0.25f, 5);
    EXPECT_EQ(Channel("ch")->m_Messages.count, 0);
    EXPECT_EQ(LitDots(), 0);
}

TEST_F(RoadTest, ASavedChannelEndsOnTimeAndAHotseatRestoreClearsIt) {
    // Twelve frames at 12 fps last one second, the message two. At the save after 0.5 s the movie
    // has 0.5 s left and the message 1.5 s.
    movieFrames["anim"] = 12;
    ASSERT_TRUE(Build("ch = DMInterface()\n"
                      "anim = DotmatrixAnimation()\nanim.fps = 12.0\n"
                      "t = Message()\nt.msg = \"X\"\nt.time = 2.0\nt.font = font\n"
                      "e = Event()\ne.msg = t\ne.animation = anim\n"));
    for (const char* s : {"msg_end", "anim_end", "msg_cleared", "anim_cleared"}) Watch("e", s);
    Channel("ch")->CallEvent("e", TSUcs2());
    Step(0.5f);
    const std::vector<u8> state = rig.Save();
    const std::vector<u8> snapshot = rig.SaveSnapshot();
    // The stored state written during play changes nothing of the show.
    Step(0.25f);
    EXPECT_EQ(Channel("ch")->m_Messages.count, 1);
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(Channel("ch")->m_Messages.count, 1);
    EXPECT_EQ(Channel("ch")->m_Anims.count, 1);
    Take();
    Step(0.5f);  // the movie's twelve frames are over
    EXPECT_EQ(Take(), Lines{"e.anim_end()"});
    Step(0.5f);
    // Tells the restored time from time that simply ran on. Without the load the message would
    // have had 1.25 s left and be gone by now; with it, the end comes between 1.4 s and 1.55 s.
    Step(0.4f);  // 1.4 s since the load; it had 1.5 s left at the save
    EXPECT_EQ(Take(), Lines{});
    Step(0.15f);
    EXPECT_EQ(Take(), Lines{"e.msg_end()"});

    // A player's snapshot restored: the channel starts empty, with its end signals.
    ASSERT_TRUE(rig.LoadSnapshot(snapshot));
    // Both were on show when the snapshot was taken. They leave through the normal end signals,
    // animation first; the two "cleared" signals are watched as well and must stay silent.
    EXPECT_EQ(Take(), (Lines{"e.anim_end()", "e.msg_end()"}));
    EXPECT_FALSE(Channel("ch")->GetRun());
    EXPECT_TRUE(Channel("ch")->IsEmpty());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
