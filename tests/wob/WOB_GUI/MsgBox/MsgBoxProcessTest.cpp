// The message-box processes: texts, buttons and their functions, the
// please-wait box's minimum time and cancel button, the progress box.
#include "shell/StringTable.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace MsgBoxTest;
using PlatformLib::RCOReference;
using PlatformLib::eProcessState;

// Records which callbacks ran, and in what order. The handlers are bound to this object, so it has
// to stay alive for as long as a box process may still call one.
struct Calls {
    std::vector<std::string> log;
    void A(cGUIMsgBoxProcess*) { log.push_back("A"); }
    void B(cGUIMsgBoxProcess*) { log.push_back("B"); }
    void Cancelled(cGUIWaitMsgBoxProcess*) { log.push_back("cancel"); }
    cGUIMsgBoxProcess::Handler HandlerA() { return cGUIMsgBoxProcess::Handler::create<Calls, &Calls::A>(this); }
    cGUIMsgBoxProcess::Handler HandlerB() { return cGUIMsgBoxProcess::Handler::create<Calls, &Calls::B>(this); }
    cGUIWaitMsgBoxProcess::Handler OnCancel() {
        return cGUIWaitMsgBoxProcess::Handler::create<Calls, &Calls::Cancelled>(this);
    }
};

class MsgBoxProcessTest : public ::testing::Test {
protected:
    // Fills the global string table with the keys these tests use. %n marks a place for a
    // parameter and %% prints one percent sign. The key of 64 letters serves the test of the
    // longest key that is looked up.
    MsgBoxProcessTest() {
        const std::string table = "YES=Yes\nGUI_NO=No\nAYS_EXIT=Really leave?\nPLEASEWAIT=Wait %n for %n\n"
                                  "DOWNLOADING_TABLE=Loading %n%%\nMBCANCEL=Cancel\n" +
                                  std::string(64, 'K') + "=a key of 64\n";
        StringTable::sInstance.addText("msgbox.lst", table.data(), static_cast<int>(table.size()), true);
    }
    // The table is global, so it is emptied again to keep these texts out of other tests.
    ~MsgBoxProcessTest() override { StringTable::sInstance.clear(); }

    // The step can be chosen because the minimum-time test moves in steps of 0.05 s.
    void Tick(double dt = 1.0 / 60) {
        now += dt;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    // Ticks until the process has left the manager (bounded).
    bool RunOut(PlatformLib::Process* process) {
        // At most 20 frames, a third of a second, so a process that hangs fails the test instead
        // of blocking it. The caller must hold a reference, because the state is read after the
        // manager has finished with the process.
        for (int i = 0; i < 20 && process->GetState() != eProcessState::Finished; ++i) Tick();
        return process->GetState() == eProcessState::Finished;
    }
    MsgBoxTestLayer& Layer() { return *service.layer; }
    std::string Shown() { return Layer().Box() ? Narrow(Layer().Box()->m_Text) : std::string(); }

    double now = PlatformLib::gProcessManager.GetLastTime();
    ScopedMsgBoxService service{[this] { Tick(); }};
    Calls calls;
};

// The error column is false in each row: a tap outside ends the process without a call, and that
// counts as a normal end.
TEST_F(MsgBoxProcessTest, AQuestionCallsTheFunctionOfTheChosenButton) {
    struct Case {
        const char* answer;
        std::vector<std::string> calls;
        bool error;
    };
    const Case cases[] = {
        {"button 0", {"A"}, false},
        {"button 1", {"B"}, false},
        {"tap outside", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        calls.log.clear();
        RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess("AYS_EXIT", 4, 1, 0));
        box->AddFunction("YES", 0, calls.HandlerA(), 0);
        box->AddFunction("GUI_NO", 1, calls.HandlerB(), 0);
        // The process opens its box in its first update; before that the layer has nothing to
        // press.
        Tick();
        EXPECT_EQ(Shown(), "Really leave?");
        // The layer's list holds the button keys, not the looked-up texts, hence YES rather than
        // Yes.
        EXPECT_EQ(Layer().Buttons(), (std::vector<std::string>{"YES", "GUI_NO"}));
        EXPECT_EQ(Layer().Box()->m_Category, 4u);
        const std::string answer = c.answer;
        const bool answered = answer == "button 0"   ? Layer().Press(0)
                              : answer == "button 1" ? Layer().Press(1)
                                                     : Layer().TapOutside();
        ASSERT_TRUE(answered);
        ASSERT_TRUE(RunOut(box.Get()));
        EXPECT_EQ(calls.log, c.calls);
        EXPECT_EQ(box->HasError(), c.error);
    }
}

// The process reports error -1 when a button is pressed and no function can be called for it,
// either because none was added or because the process was invalidated first.
TEST_F(MsgBoxProcessTest, AnAnswerNobodyTakesEndsWithAnError) {
    struct Case {
        const char* name;
        int functions;
        bool invalidate;
        int press;
        bool error;
    };
    const Case cases[] = {
        {"no function for the button", 1, false, 1, true},
        {"invalidated, then answered", 2, true, 0, true},
        {"answered with its function", 2, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.log.clear();
        RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess("AYS_EXIT", 4, 1, 0));
        box->AddFunction("YES", 0, calls.HandlerA(), 0);
        if (c.functions == 2)
            box->AddFunction("GUI_NO", 1, calls.HandlerB(), 0);
        else
            box->GetInstance()->AddButton(1, "GUI_NO", 0);  // a button without a function
        Tick();
        // Invalidate(false) leaves the box on the layer, so it can still be pressed, but its
        // functions are no longer called. Invalidate(true) also takes the box down, as other tests
        // here use it.
        if (c.invalidate) box->Invalidate(false);
        ASSERT_TRUE(Layer().Press(c.press));
        ASSERT_TRUE(RunOut(box.Get()));
        EXPECT_EQ(box->HasError(), c.error);
        EXPECT_EQ(box->GetErrorCode(), c.error ? -1 : 0);
        EXPECT_EQ(calls.log.size(), c.error ? 0u : 1u);
    }
}

TEST_F(MsgBoxProcessTest, AFifthFunctionIsIgnoredAndTheBoxKeepsTwoButtons) {
    LogCapture log;
    RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess("AYS_EXIT", 0, 1, 0));
    // Five functions alternate between buttons 0 and 1. Four are kept and the one for i = 4 is
    // dropped; the box itself stops at two buttons and logs the attempt to add a third.
    for (int i = 0; i < 5; ++i) box->AddFunction(i % 2 ? "GUI_NO" : "YES", i % 2, calls.HandlerA(), 0);
    EXPECT_EQ(box->GetFunctionCount(), 4);
    EXPECT_EQ(box->GetInstance()->GetButtonCount(), 2);
    EXPECT_TRUE(log.Contains("third button"));
    // No frame has run yet, so this also covers a process ended before its first update.
    box->Invalidate(true);
    EXPECT_TRUE(RunOut(box.Get()));
}

TEST_F(MsgBoxProcessTest, ABoxOnAChannelThatDoesNotWorkEndsWithoutACall) {
    cGUIMsgBoxHandler::Get()->GetChannel(cGUIMsgBoxHandler::ChannelMsgBox)->Cancel();
    RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess("AYS_EXIT", 0, 1, 0));
    box->AddFunction("YES", 0, calls.HandlerA(), 0);
    RCOReference<cGUIWaitMsgBoxProcess> wait(new cGUIWaitMsgBoxProcess("PLEASEWAIT", 1.0f, 0, 10, 0));
    wait->SetCancelable("MBCANCEL", calls.OnCancel());
    // The wait box asks for a minimum of 1 s, yet both calls together allow at most 40 frames,
    // about 0.67 s. A refused box therefore must not sit out its minimum time.
    ASSERT_TRUE(RunOut(box.Get()));
    ASSERT_TRUE(RunOut(wait.Get()));
    // Unlike an answer without a function, a refusal is not reported as an error.
    EXPECT_FALSE(box->HasError());
    EXPECT_FALSE(wait->HasError());
    EXPECT_TRUE(calls.log.empty());
    EXPECT_TRUE(Layer().journal.empty());
}

TEST_F(MsgBoxProcessTest, TextsAreLookedUpOnlyWhenTheyAreKeys) {
    // The first 64 letters are a key in the table. If the text were cut to that length, the box
    // would show "a key of 64" instead of the text itself.
    const std::string longText = std::string(64, 'K') + "X";
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"AYS_EXIT", "Really leave?"},
        {"NOT_A_KEY here", "NOT_A_KEY here"},
        {std::string(64, 'K'), "a key of 64"},
        // Longer than a key: shown as it stands, never cut into a key.
        {longText, longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RCOReference<cGUIMsgBoxProcess> box(
            new cGUIMsgBoxProcess(Qe::PureString(c.text.data(), static_cast<int>(c.text.size())), 0, 1, 0));
        // An empty handler still counts as a function for the button, so the press ends the
        // process normally.
        box->AddFunction("YES", 0, cGUIMsgBoxProcess::Handler(), 0);
        Tick();
        EXPECT_EQ(Shown(), c.shown);
        ASSERT_TRUE(Layer().Press(0));
        ASSERT_TRUE(RunOut(box.Get()));
    }
    // Ready text is shown as given, even when it spells a key.
    RCOReference<cGUIMsgBoxProcess> ready(new cGUIMsgBoxProcess(Qe::PureUcs2(u"AYS_EXIT"), 0, 1, 0));
    Tick();
    EXPECT_EQ(Shown(), "AYS_EXIT");
    ASSERT_TRUE(Layer().TapOutside());
    ASSERT_TRUE(RunOut(ready.Get()));
}

TEST_F(MsgBoxProcessTest, WaitBoxParametersFillTheirPlacesAndMissingOnesPrintNothing) {
    // A minimum time of 0 lets the box close as soon as it is invalidated.
    RCOReference<cGUIWaitMsgBoxProcess> wait(new cGUIWaitMsgBoxProcess("PLEASEWAIT", 0.0f, 0, 10, 0));
    // The text has two places and gets one parameter: the first becomes Ann, the second prints
    // nothing, and the space before it remains.
    wait->AddParam(Qe::PureUcs2(u"Ann"));
    Tick();
    EXPECT_EQ(Shown(), "Wait Ann for ");
    wait->Invalidate(true);
    ASSERT_TRUE(RunOut(wait.Get()));
    EXPECT_FALSE(cGUIMsgBoxHandler::Get()->IsActive());
}

// The box opens one step of 0.05 s after the start and stays 1 s, so it should close near 1.05 s.
// When displaced it loses one step as the urgent box opens, ten steps of waiting and one after the
// tap, about 0.55 s, which moves the close to about 1.6 s.
TEST_F(MsgBoxProcessTest, AWaitBoxStaysItsMinimumTimeNotCountingTimeSpentDisplaced) {
    for (bool displaced : {false, true}) {
        SCOPED_TRACE(displaced ? "displaced for 0.5 s" : "never displaced");
        RCOReference<cGUIWaitMsgBoxProcess> wait(new cGUIWaitMsgBoxProcess("PLEASEWAIT", 1.0f, 0, 10, 0));
        const double opened = now;
        Tick(0.05);  // opens the box
        RCOReference<cGUIMsgBoxProcess> urgent;
        double elapsed = 0.05;
        // Three more steps lead from 0.05 to 0.2. The small margin keeps rounding in the sum from
        // adding a fourth.
        while (elapsed < 0.2 - 1e-9) {
            Tick(0.05);
            elapsed += 0.05;
        }
        // Asks the box to end well before its minimum time; it has to stay up until the rest has
        // been served.
        wait->Invalidate(false);
        if (displaced) {
            // Only creates the process. Its box opens, and displaces the wait box, in the next
            // frame.
            urgent = new cGUIMsgBoxProcess("AYS_EXIT", 0, 1, 0);
            Tick(0.05);
            elapsed += 0.05;
            EXPECT_EQ(wait->GetInstance()->m_Result, cGUIMsgBoxInstance::ResultDisplaced);
            for (int i = 0; i < 10; ++i) Tick(0.05);  // 0.5 s with the wait box displaced
            ASSERT_TRUE(Layer().TapOutside());
            Tick(0.05);
        }
        while (wait->GetInstance()->IsOpen() && now - opened < 3.0) Tick(0.05);
        // The loop above gives up after 3 s, so a box that never closes fails the check below
        // instead of hanging the test. The tolerance of 0.11 is a little over two steps.
        const double closedAfter = now - opened;
        EXPECT_NEAR(closedAfter, displaced ? 1.6 : 1.05, 0.11);
        ASSERT_TRUE(RunOut(wait.Get()));
        EXPECT_FALSE(wait->HasError());
        // Empty in the round without displacement.
        if (urgent) {
            ASSERT_TRUE(RunOut(urgent.Get()));
        }
    }
}

TEST_F(MsgBoxProcessTest, TheCancelButtonCallsItsFunctionAndCancelsTheProcess) {
    RCOReference<cGUIWaitMsgBoxProcess> wait(new cGUIWaitMsgBoxProcess("PLEASEWAIT", 1.0f, 0, 10, 0));
    Tick();
    EXPECT_TRUE(Layer().Buttons().empty());
    const s32 counter = wait->GetInstance()->m_ChangeCounter;
    // Set while the box is already on the layer, so the change counter has to move for the layer
    // to notice the new button.
    wait->SetCancelable("MBCANCEL", calls.OnCancel());
    // Laid out again by the layer: one style-1 button.
    EXPECT_NE(wait->GetInstance()->m_ChangeCounter, counter);
    EXPECT_EQ(Layer().Buttons(), std::vector<std::string>{"MBCANCEL"});
    EXPECT_EQ(wait->GetInstance()->GetButton(0).style, 1);
    // The box has a single button and yet it answers to 1, so Press takes the button's number and
    // not its position in the list.
    ASSERT_TRUE(Layer().Press(1));
    // The 20 frames end long before the minimum time of 1 s, so cancelling does not wait for it.
    ASSERT_TRUE(RunOut(wait.Get()));
    EXPECT_EQ(calls.log, std::vector<std::string>{"cancel"});
    EXPECT_TRUE(wait->IsCanceled());

    // A tap outside closes without the function.
    calls.log.clear();
    RCOReference<cGUIWaitMsgBoxProcess> other(new cGUIWaitMsgBoxProcess("PLEASEWAIT", 1.0f, 0, 10, 0));
    // Here the button is added before the first frame, so the box opens with it.
    other->SetCancelable("MBCANCEL", calls.OnCancel());
    Tick();
    ASSERT_TRUE(Layer().TapOutside());
    ASSERT_TRUE(RunOut(other.Get()));
    EXPECT_TRUE(calls.log.empty());
    EXPECT_FALSE(other->IsCanceled());
}

TEST_F(MsgBoxProcessTest, ProgressChangesUnderAHundredthAreNotShown) {
    RCOReference<cGUIProgressWaitMsgBox> progress(new cGUIProgressWaitMsgBox("DOWNLOADING_TABLE", 0.0f, 0, 0));
    Tick();
    // The cast relies on this process creating its own instance type, which adds the progress
    // value and the finished text.
    auto* instance = static_cast<cGUIProgressWaitMsgBox::cProgressMsgBoxInstance*>(progress->GetInstance());
    EXPECT_EQ(Narrow(instance->GetShownText()), "Loading 0%");
    struct Case {
        float from, to;
        bool changed;
    };
    // Steps of 0.005 and 0.008 are ignored, while 0.01 and 0.5 count. The second row sits on the
    // edge: as floats, 0.5 minus 0.49 comes out just under 0.01, so a plain check for a difference
    // below 0.01 would wrongly drop it.
    const Case cases[] = {{0.495f, 0.5f, false}, {0.49f, 0.5f, true}, {0.5f, 0.508f, false}, {0.5f, 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // Written directly, so each row starts from its exact value without passing through the
        // check under test.
        instance->m_Progress = c.from;
        const s32 counter = instance->m_ChangeCounter;
        progress->SetProgressState(c.to);
        EXPECT_EQ(instance->m_ChangeCounter != counter, c.changed);
        // An ignored step is not stored either. Small steps therefore add up against the last
        // accepted value: after 0.5, a call with 0.508 changes nothing.
        EXPECT_FLOAT_EQ(progress->GetProgress(), c.changed ? c.to : c.from);
    }
    // The last row left the progress at 1, so this step is large enough to be accepted.
    progress->SetProgressState(0.5f);
    EXPECT_EQ(Narrow(instance->GetShownText()), "Loading 50%");
    // Both constructors keep the priority signed.
    RCOReference<cGUIProgressWaitMsgBox> ready(
        new cGUIProgressWaitMsgBox(Qe::Ucs2(Qe::PureUcs2(u"%n")), 0.0f, 100, 0));
    EXPECT_EQ(ready->GetInstance()->m_Priority, 100);
    EXPECT_EQ(ready->GetInstance()->m_Category, 0u);
    // Neither box has been answered, so both are closed here to let their processes finish within
    // the test.
    progress->Invalidate(true);
    ready->Invalidate(true);
    ASSERT_TRUE(RunOut(progress.Get()));
    ASSERT_TRUE(RunOut(ready.Get()));
}

} }  // namespace QE_TEST_FILE_SCOPE
