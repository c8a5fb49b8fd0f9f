// The message-box channels: refusal, queueing by priority, displacement,
// closing and the layer's closing animation, shown through a test layer.
#include "GUI/GUILog.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace MsgBoxTest;
using PlatformLib::RCOReference;

using Box = RCOReference<cGUIDefaultMsgBoxInstance>;

// The returned reference keeps the box alive after the handler lets go of it, so a test can still
// read its result and reference count. A lower priority number is the more urgent one, and with no
// flags set the box may be displaced.
Box MakeBox(const char* text, s8 priority, u8 flags = 0) {
    Box box(new cGUIDefaultMsgBoxInstance());
    box->m_Text.set(text, static_cast<int>(std::strlen(text)));
    box->m_Priority = priority;
    box->m_Flags = flags;
    return box;
}

class MsgBoxChannelTest : public ::testing::Test {
protected:
    // One frame of 1/60 s. The manager is given an absolute time, so the clock is advanced here
    // and never set back.
    void Tick() {
        now += 1.0 / 60;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    cGUIMsgBoxHandler& Handler() { return *cGUIMsgBoxHandler::Get(); }
    void Open(const Box& box, int channel = 1) { Handler().OpenMsgBox(box.Get(), channel); }
    MsgBoxTestLayer& Layer() { return *service.layer; }
    // The layer ends its closing animation; the channel sees it next frame.
    void LayerGone() {
        // The report comes first and the frame second: the channel only acts on a finished closing
        // animation in its own update.
        Layer().Gone();
        Tick();
    }
    // An empty string stands for no box on the layer.
    std::string Shown() { return Layer().Box() ? Narrow(Layer().Box()->m_Text) : std::string(); }

    // The process manager is global and outlives each test, so the clock carries on from its last
    // time instead of running backwards from zero.
    double now = PlatformLib::gProcessManager.GetLastTime();
    // Declared after the clock, so that the time is set before the callback can tick.
    ScopedMsgBoxService service{[this] { Tick(); }};
};

// Refusal takes place inside the open call: the result is checked before another frame runs, and
// the later frame only proves that nothing was left behind to be shown.
TEST_F(MsgBoxChannelTest, ABoxOnAChannelThatIsNotWorkingIsRefused) {
    Handler().GetChannel(3)->Cancel();
    Tick();
    Tick();
    Box box = MakeBox("refused", 1);
    Open(box, 3);
    EXPECT_EQ(box->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(box->IsVisible());
    Tick();
    EXPECT_TRUE(Layer().journal.empty());
    EXPECT_FALSE(Handler().IsActive());
}

TEST_F(MsgBoxChannelTest, AMoreUrgentBoxDisplacesTheShownOneWhichComesBackLater) {
    // The layer now holds each closing box until it is told the box is gone, which makes the state
    // between displacement and replacement observable.
    Layer().closeAtOnce = false;
    Box wait = MakeBox("wait", 10);
    Box question = MakeBox("question", 1);
    Open(wait);
    EXPECT_EQ(Shown(), "wait");
    EXPECT_TRUE(wait->IsVisible());
    Open(question);
    // Displaced: still open, closing, and current until the layer is done.
    EXPECT_EQ(wait->m_Result, cGUIMsgBoxInstance::ResultDisplaced);
    EXPECT_TRUE(wait->IsOpen());
    EXPECT_TRUE(Layer().closing);
    // A frame alone does not finish the change; the displaced box stays current because the layer
    // has not reported it gone.
    Tick();
    EXPECT_EQ(Handler().GetChannel(1)->GetCurrent(), wait.Get());
    LayerGone();
    EXPECT_EQ(Shown(), "question");
    EXPECT_FALSE(wait->IsVisible());
    EXPECT_EQ(wait->m_Result, cGUIMsgBoxInstance::ResultDisplaced);
    // Answered: the displaced box is shown again, pending once more.
    ASSERT_TRUE(Layer().TapOutside());
    // With closeAtOnce off the tap only starts the closing, so the layer's report is needed here
    // as well.
    LayerGone();
    EXPECT_EQ(Shown(), "wait");
    EXPECT_EQ(wait->m_Result, cGUIMsgBoxInstance::ResultPending);
    EXPECT_EQ(question->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_FALSE(question->IsOpen());
}

// The opened box takes the place when its priority number is equal or lower, unless the shown box
// carries the flag. Opening 1 over 1 displaces, 10 over 1 queues. The row with -100 guards the
// sign: read as an unsigned byte it would be 156 and would queue behind 1.
TEST_F(MsgBoxChannelTest, WhoWaitsAndWhoIsDisplaced) {
    struct Case {
        const char* name;
        s8 shownPriority;
        u8 shownFlags;
        s8 openedPriority;
        bool displaced;
    };
    const Case cases[] = {
        {"a less urgent box queues", 1, 0, 10, false},
        {"an equally urgent box takes the place", 1, 0, 1, true},
        {"a more urgent box takes the place", 10, 0, 1, true},
        {"a box that may not be displaced keeps it", 10, cGUIMsgBoxInstance::FlagNotDisplaceable, 0, false},
        {"priorities are signed", 1, 0, -100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box shown = MakeBox("shown", c.shownPriority, c.shownFlags);
        Box opened = MakeBox("opened", c.openedPriority);
        Open(shown);
        Open(opened);
        EXPECT_EQ(shown->m_Result, c.displaced ? cGUIMsgBoxInstance::ResultDisplaced : cGUIMsgBoxInstance::ResultPending);
        // Being displaced or queued is not an end: both boxes count as open until they are
        // answered or closed.
        EXPECT_TRUE(shown->IsOpen());
        EXPECT_TRUE(opened->IsOpen());
        Tick();
        EXPECT_EQ(Shown(), c.displaced ? "opened" : "shown");
        // One of the two is on the layer and the other in the queue, depending on the row. Closing
        // both empties the channel, which the next row needs because it uses the same one.
        Handler().CloseMsgBox(shown.Get());
        Handler().CloseMsgBox(opened.Get());
        Tick();
        Tick();
        EXPECT_FALSE(Handler().IsActive());
    }
}

TEST_F(MsgBoxChannelTest, BoxesOfOnePriorityAreShownInOpeningOrder) {
    // More than the eight entries below which a sort would not reorder.
    Box first = MakeBox("first", 0, cGUIMsgBoxInstance::FlagNotDisplaceable);
    // This box cannot be displaced, so the twelve that follow all have to queue, whatever their
    // priority.
    Open(first);
    std::vector<Box> queued;
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string text = "box " + std::to_string(i);
        // Boxes 2, 5, 8 and 11 get priority 5, the others 1, so the two groups are interleaved as
        // they are opened.
        queued.push_back(MakeBox(text.c_str(), i % 3 == 2 ? 5 : 1));
        Open(queued.back());
    }
    // The expected order is 0, 1, 3, 4, 6, 7, 9, 10 and then 2, 5, 8, 11: by priority first, by
    // opening order within one priority.
    for (int i = 0; i < 12; ++i)
        if (i % 3 != 2) expected.push_back("box " + std::to_string(i));
    for (int i = 0; i < 12; ++i)
        if (i % 3 == 2) expected.push_back("box " + std::to_string(i));
    std::vector<std::string> order;
    // Takes away the blocking box, which is not part of the compared order.
    ASSERT_TRUE(Layer().TapOutside());
    Tick();
    // Each round answers the shown box and lets the next one up. If the layer runs empty early the
    // loop stops, and the short list fails the comparison.
    for (int i = 0; i < 12 && Layer().Box(); ++i) {
        order.push_back(Shown());
        ASSERT_TRUE(Layer().TapOutside());
        Tick();
    }
    EXPECT_EQ(order, expected);
}

TEST_F(MsgBoxChannelTest, ClosingAQueuedBoxDropsItUnshown) {
    Box shown = MakeBox("shown", 0);
    Box queued = MakeBox("queued", 1);
    Open(shown);
    Open(queued);
    // A queued box has no animation to wait for, so it is closed and out of the queue before the
    // next frame.
    Handler().CloseMsgBox(queued.Get());
    EXPECT_EQ(queued->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_FALSE(queued->IsOpen());
    EXPECT_EQ(Handler().GetChannel(1)->GetQueueLength(), 0);
    // The only reference left is the test's.
    EXPECT_EQ(queued->GetReferenceCount(), 1);
    ASSERT_TRUE(Layer().TapOutside());
    Tick();
    Tick();
    // The journal holds everything the layer was asked to do, so the missing entries prove that
    // the queued box never reached it.
    EXPECT_EQ(Layer().journal, (std::vector<std::string>{"show shown", "hide shown"}));
}

TEST_F(MsgBoxChannelTest, ActiveThroughTheClosingAnimationUntilTheLayerReportsTheBoxGone) {
    Layer().closeAtOnce = false;
    // Both boxes have priority 1, and an equal priority displaces. Without the flag, opening b
    // would push a out before the close under test.
    Box a = MakeBox("a", 1, cGUIMsgBoxInstance::FlagNotDisplaceable);
    Box b = MakeBox("b", 1);
    Open(a);
    Open(b);
    Handler().CloseMsgBox(a.Get());
    // The answer is final at once, while visibility and IsActive wait for the layer.
    EXPECT_EQ(a->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_FALSE(a->IsOpen());
    for (int i = 0; i < 3; ++i) {
        Tick();
        EXPECT_TRUE(Handler().IsActive());
        EXPECT_TRUE(a->IsVisible());
        EXPECT_EQ(Shown(), "a");
    }
    // Gone: the next box follows in the same frame, so the handler stays
    // active.
    LayerGone();
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(Shown(), "b");
    EXPECT_TRUE(Handler().IsActive());
    Handler().CloseMsgBox(b.Get());
    Tick();
    EXPECT_TRUE(Handler().IsActive());
    // Gone is called without the frame that LayerGone adds, so the check below falls between the
    // layer's report and the channel's reaction to it.
    Layer().Gone();
    EXPECT_TRUE(Handler().IsActive());
    Tick();
    EXPECT_FALSE(Handler().IsActive());
}

// Nobody answers or closes this box; the layer just reports it gone. The channel must still give
// it a final result, or a caller waiting for one would wait forever.
TEST_F(MsgBoxChannelTest, ABoxThatVanishesUnansweredIsClosed) {
    Box box = MakeBox("box", 1);
    Open(box);
    Layer().Gone();
    Tick();
    EXPECT_EQ(box->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(Handler().IsActive());
}

TEST_F(MsgBoxChannelTest, CancelOrStopGiveTheShownBoxSixAndLeaveTheQueue) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "cancel");
        // A cancelled or stopped channel takes no more boxes, so each round needs a channel of its
        // own.
        const int channel = stop ? 2 : 4;
        Box shown = MakeBox("shown", 0);
        Box queued = MakeBox("queued", 1);
        Open(shown, channel);
        Open(queued, channel);
        cGUIMsgBoxHandlerInstance* c = Handler().GetChannel(channel);
        if (stop)
            c->Stop();
        else
            c->Cancel();
        for (int i = 0; i < 3; ++i) Tick();
        EXPECT_EQ(shown->m_Result, cGUIMsgBoxInstance::ResultClosed);
        EXPECT_EQ(c->GetCurrent(), nullptr);
        // Only the shown box is ended. The queued one keeps its place, stays open and remains
        // pending.
        EXPECT_EQ(c->GetQueueLength(), 1);
        EXPECT_EQ(queued->m_Result, cGUIMsgBoxInstance::ResultPending);
        EXPECT_TRUE(queued->IsOpen());
        // A channel that no longer works refuses new boxes.
        Box late = MakeBox("late", 0);
        Open(late, channel);
        EXPECT_EQ(late->m_Result, cGUIMsgBoxInstance::ResultClosed);
    }
}

class MsgBoxWithoutLayerTest : public ::testing::Test {
protected:
    void Tick() {
        now += 1.0 / 60;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    double now = PlatformLib::gProcessManager.GetLastTime();
    // The false leaves the service without a layer, so the handler finds nothing that could show a
    // box.
    ScopedMsgBoxService service{[this] { Tick(); }, false};
};

// Kept current it would hold IsActive, and a table that asks it, forever.
TEST_F(MsgBoxWithoutLayerTest, ABoxNoLayerCanShowEndsAtOnceAndIsLogged) {
    // Must exist before the box is opened, since the message is logged during that call.
    LogCapture capture;
    Box box = MakeBox("nobody", 1);
    cGUIMsgBoxHandler::Get()->OpenMsgBox(box.Get(), 1);
    EXPECT_EQ(box->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(box->IsVisible());
    EXPECT_FALSE(cGUIMsgBoxHandler::Get()->IsActive());
    EXPECT_TRUE(capture.Contains("cGUIDefaultMsgBoxHandlerInterface"));
}

} }  // namespace QE_TEST_FILE_SCOPE
