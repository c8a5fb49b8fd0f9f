/*
 * Runs the start-up processes frame by frame through the process manager and checks what they
 * leave behind: a navigation request or a message box. A screen collection is added to the global
 * GUI with a navigator that writes the request into the test's own log, so the process must end
 * before the layer is removed and the log must outlive both. The tip test sets the global
 * catalogue handler and the notification manager, then plays several main-menu entries in a row.
 * The count of tips shown lives on between those entries, so their order matters.
 */
#include "wob/GUI/support/ScreenKit.h"
#include "wob/Process/Online/support/DownloadFixture.h"

#include "Catalogue/PTSHandler.h"
#include "GUI/GUI.h"
#include "Process/Online/PopUpMessageBoxAtStartUpProcess.h"
#include "Process/Online/PushNotificationManager.h"
#include "shell/UserProfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace DownloadTest;

// Records where the collection is sent.
class RecordingNavigator : public GUI::cGUIScreenCollectionNavigationInterface {
public:
    // The log is borrowed, so it has to outlive the navigator and the collection that holds it.
    explicit RecordingNavigator(std::vector<std::string>* log) : m_Log(log) {}
    void NavForward(const Qe::PureString&, unsigned, unsigned) override {}
    void NavBack(unsigned, unsigned, unsigned) override {}
    void NavBackPrevious(unsigned, unsigned) override {}
    void NavBackTo(const Qe::PureString&, unsigned, unsigned) override {}
    void NavBackToEntryPoint(unsigned, unsigned) override {}
    // The one navigation that is recorded, as name and both numbers with spaces between, such as
    // "CollectionScreen 128 0". A process that used another kind of navigation would leave the log
    // empty and fail the comparison.
    void NavToEntryPoint(const Qe::PureString& name, unsigned activate, unsigned deactivate) override
    {
        m_Log->push_back(std::string(name.data(), static_cast<size_t>(name.length())) + " " + std::to_string(activate) +
                         " " + std::to_string(deactivate));
    }
    void NavForwardFromEntryPoint(const Qe::PureString&, const Qe::PureString&, unsigned, unsigned) override {}

private:
    std::vector<std::string>* m_Log;
};

class Screens : public GUI::cGUIScreenCollection {
public:
    Screens(const std::vector<const char*>& names, std::vector<std::string>* log)
    {
        // The start-up process looks for its layer under this name; with another one it would end
        // without navigating.
        SetLayerName("Screens");
        for (const char* name : names) AddScreen(new GUI::cGUIScreen(new GUITest::RecordingHandler(&screenLog), name, "", this));
        SetNavigator(Qe::SharedPointer<GUI::cGUIScreenCollectionNavigationInterface>(new RecordingNavigator(log)));
    }
    void PrepareForOrientationChange() override {}
    // Always ready, so nothing waits for this collection when the orientation changes.
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int) override {}
    void OnResolutionChanged() override {}

    std::vector<std::string> screenLog;
};

class StartupProcesses : public DownloadFixture {
protected:
    void TearDown() override
    {
        // The handler is global, so the tip is put back to its default before the base class runs
        // its last frames.
        gPTSHandler.m_StartTip = sStartTip();
        DownloadFixture::TearDown();
    }
    void Finish(const PlatformLib::RCOReference<PlatformLib::Process>& process)
    {
        // A failed assertion leaves only this helper, and the calling test goes on with its next
        // line.
        ASSERT_TRUE(TickUntil([&] { return process->GetState() == PlatformLib::eProcessState::Finished; }, 200));
    }
    // One main-menu entry: true when it showed the tip (closed again).
    bool Entry(bool show)
    {
        BoxLayer().journal.clear();
        PlatformLib::RCOReference<PlatformLib::Process> process(new cPopUpMessageBoxAtStartUpProcess(show));
        Finish(process);
        // The process ends without waiting for an answer to the tip, so the box is looked for a
        // few frames after its end.
        for (int i = 0; i < 5; ++i) Tick();
        // The fixture has cleared the string table, and the box then shows the key itself as its
        // text.
        const bool shown = ShownBox() == "TIP";
        if (shown) {
            EXPECT_EQ(BoxLayer().Buttons(), std::vector<std::string>{"CONTINUE"});
            // Closed here so that the next entry does not find this box and count it as its own.
            BoxLayer().Press(0);
            for (int i = 0; i < 5; ++i) Tick();
        }
        return shown;
    }
};

// The start-up process sends the "Screens" collection to its entry screen,
// "CollectionScreen" when it has one; without the layer it only ends.
TEST_F(StartupProcesses, TheStartupProcessSendsTheScreensToTheirEntry)
{
    std::vector<std::string> log;
    Finish(PlatformLib::RCOReference<PlatformLib::Process>(new cStartupPaidAppProcess()));
    // With both screens present "CollectionScreen" wins although it stands second; with
    // "TableScreen" alone that one is the entry.
    struct Case {
        std::vector<const char*> screens;
        const char* expected;
    } cases[] = {
        {{"TableScreen", "CollectionScreen"}, "CollectionScreen 128 0"},
        {{"TableScreen"}, "TableScreen 128 0"},
    };
    for (const Case& c : cases) {
        log.clear();
        Qe::SharedPointer<Screens> screens(new Screens(c.screens, &log));
        GUI::gGUI.AddGUILayer(screens.get());
        PlatformLib::RCOReference<PlatformLib::Process> process(new cStartupPaidAppProcess());
        Finish(process);
        // The GUI was given a plain pointer, so the layer is removed before the shared pointer
        // goes out of scope.
        GUI::gGUI.RemoveGUILayer(screens.get());
        EXPECT_EQ(log, std::vector<std::string>{c.expected});
    }
    log.clear();
    Qe::SharedPointer<Screens> screens(new Screens({"CollectionScreen"}, &log));
    GUI::gGUI.AddGUILayer(screens.get());
    PlatformLib::RCOReference<PlatformLib::Process> cancelled(new cStartupPaidAppProcess());
    // Cancelled before a single frame has run, so its first step has had no chance to navigate.
    cancelled->Cancel();
    Finish(cancelled);
    GUI::gGUI.RemoveGUILayer(screens.get());
    EXPECT_TRUE(log.empty()) << "a cancelled start-up navigates nowhere";
}

// The tip shows at most "Quanty" times per stamp, only for entries that ask
// for it, and waits while a notification is pending.
TEST_F(StartupProcesses, TheStartTipShowsAsOftenAsTheCatalogueAllows)
{
    cKPPushNotificationManager::Get();
    gPTSHandler.m_StartTip.stamp = 1;
    gPTSHandler.m_StartTip.quantity = 2;
    gPTSHandler.m_StartTip.key = Qe::String("TIP");
    // With two allowed for stamp 1, the entry that does not ask uses up nothing: the next two show
    // the tip and the one after is refused.
    EXPECT_FALSE(Entry(false));
    EXPECT_TRUE(Entry(true));
    EXPECT_TRUE(Entry(true));
    EXPECT_FALSE(Entry(true));
    // A new stamp starts the count afresh, so the tip shows again although its key and quantity
    // are unchanged.
    gPTSHandler.m_StartTip.stamp = 2;
    EXPECT_TRUE(Entry(true));
    EXPECT_EQ(cKPPushNotificationManager::Get()->m_RecentStartTipKey, "TIP");
    // A quantity of 0 blocks the tip even under a stamp not seen before.
    gPTSHandler.m_StartTip.quantity = 0;
    gPTSHandler.m_StartTip.stamp = 3;
    EXPECT_FALSE(Entry(true));

    // The stamp stays 3. The refused entry above did not use it up, so the tip can still show once
    // the notification is gone.
    gPTSHandler.m_StartTip.quantity = 5;
    cKPPushNotificationManager::Get()->m_Pending = true;
    PlatformLib::RCOReference<PlatformLib::Process> waiting(new cPopUpMessageBoxAtStartUpProcess(true));
    for (int i = 0; i < 30; ++i) Tick();
    // The pending notification holds the process open instead of ending it, so the tip is put off
    // and not lost: clearing the flag lets the same process finish and show it.
    EXPECT_NE(waiting->GetState(), PlatformLib::eProcessState::Finished);
    EXPECT_EQ(ShownBox(), "");
    cKPPushNotificationManager::Get()->m_Pending = false;
    Finish(waiting);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(ShownBox(), "TIP");
}

} }  // namespace QE_TEST_FILE_SCOPE
