// The pop-up screen boxes: what they ask of the channel, the history a
// displaced box keeps (the last eight of a deeper one), and the progress
// box's values and the calls it makes to the screen showing it.
#include "GUI/GUIScreen.h"
#include "WOB_GUI/MsgBox/GUIPopupScreenInstances.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using PlatformLib::RCOReference;

// One box is created and then reused for all the history lengths below, so each SaveHistory call
// works on what the previous one left in the box.
TEST(PopupInstances, ABoxNamesItsScreenAndTheHistoryKeepsTheLastEightScreens) {
    RCOReference<cGUIPopupScreenMBoxInstance> box(new cGUIPopupScreenMBoxInstance(Qe::String("Question"), 5));
    EXPECT_EQ(box->m_HandlerInterface, &cGUIPopupScreenLayerInterface::s_ClassRTI);
    EXPECT_EQ(box->m_Priority, 0);
    EXPECT_EQ(box->m_Parameter, 5);

    // Screens stand in by address only: the box never touches them.
    GUI::cGUIScreen* screens[10];
    // The ten fake addresses lie 16 bytes apart, from 0x1000 to 0x1090, so a shifted or swapped
    // history entry shows up as a different pointer.
    for (int i = 0; i < 10; ++i) screens[i] = reinterpret_cast<GUI::cGUIScreen*>(static_cast<uintptr_t>(0x1000 + 16 * i));
    // The counts cover an empty list, one below the limit of eight, one exactly at it and one
    // above it.
    for (int count : {0, 3, 8, 10}) {
        box->SaveHistory(screens, count);
        const int kept = count > 8 ? 8 : count;
        // This has to be an ASSERT, because the loop below reads GetHistory up to `kept` and must
        // not run past what the box holds.
        ASSERT_EQ(box->GetHistoryCount(), kept) << count;
        // The oldest screens are the ones dropped: with ten saved, entry 0 is screens[2] and entry
        // 7 is screens[9].
        for (int i = 0; i < kept; ++i) EXPECT_EQ(box->GetHistory(i), screens[count - kept + i]) << count << " " << i;
    }
    box->ClearHistory();
    EXPECT_EQ(box->GetHistoryCount(), 0);
}

struct ScreenSpy : cProgressWaitScreenView {
    void ShowProgress() override { calls.push_back("progress"); }
    void ShowCancelButton() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

TEST(PopupInstances, AProgressBoxClampsItsProgressCutsLongKeysAndTellsOnlyTheScreenShowingIt) {
    MsgBoxTest::LogCapture logs;
    RCOReference<cProgressWaitMBoxInstance> box(new cProgressWaitMBoxInstance("DOWNLOADING"));
    EXPECT_EQ(box->m_ScreenName, "ProgressPopupScreen");
    EXPECT_EQ(box->m_Parameter, 128);
    EXPECT_EQ(box->m_Priority, 100);
    EXPECT_EQ(box->GetTitleKey(), "DOWNLOADING");
    EXPECT_EQ(box->GetCancelKey().length(), 0);
    EXPECT_EQ(box->GetProgress(), 0.0f);

    // NaN needs its own case because it compares false with both limits, so a clamp made of plain
    // comparisons could let it through. All the kept values are exact in binary, so EXPECT_EQ is
    // enough.
    const struct {
        float given, kept;
    } cases[] = {{0.25f, 0.25f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {std::nanf(""), 0.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        box->UpdateProgress(c.given);
        EXPECT_EQ(box->GetProgress(), c.kept) << c.given;
    }

    struct Counter {
        int calls = 0;
        void Cancel(cGUIMsgBoxInstance*) { ++calls; }
    } counter;
    box->CallCancel();  // no function yet: nothing
    ScreenSpy spy;
    box->SetScreen(&spy);
    box->UpdateProgress(0.5f);
    box->SetCancelable("MBCANCEL", cProgressWaitMBoxInstance::CancelFunction::create<Counter, &Counter::Cancel>(&counter));
    // The progress updates made before SetScreen left no trace here, and attaching the screen
    // makes no call by itself.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"progress", "cancel"}));
    EXPECT_EQ(box->GetCancelKey(), "MBCANCEL");
    box->CallCancel();
    EXPECT_EQ(counter.calls, 1);
    // The spy is declared after the box and so is destroyed before it; detaching it here keeps the
    // box from holding a dead screen.
    box->SetScreen(nullptr);
    box->UpdateProgress(0.75f);
    EXPECT_EQ(spy.calls.size(), 2u) << "not shown: only kept";
    EXPECT_EQ(box->GetProgress(), 0.75f);

    // Seventy characters go in and 64 remain, with a log line that `logs` catches. The empty
    // function also replaces the one bound to `counter`.
    box->SetCancelable(std::string(70, 'K').c_str(), cProgressWaitMBoxInstance::CancelFunction());
    EXPECT_EQ(box->GetCancelKey().length(), 64);
    EXPECT_TRUE(logs.Contains("longer than 64"));
}

} }  // namespace QE_TEST_FILE_SCOPE
