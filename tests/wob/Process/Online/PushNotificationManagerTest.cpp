#include "wob/Process/Online/support/DownloadFixture.h"

#include "Catalogue/OnlineServices.h"
#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/SessionEvents.h"
#include "Process/Online/PushNotificationManager.h"
#include "shell/Applet.h"
#include "shell/PlatformHelpers.h"
#include "shell/PushCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace DownloadTest;
namespace fs = std::filesystem;
using Manager = cKPPushNotificationManager;

struct PushEvents {
    std::vector<std::string> received;
    std::vector<std::string> started;
    static std::string Text(const Qe::String& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
    void Received(cObjectPtr e) { received.push_back(Text(e.Get<cPushNotificationReceivedEvent>()->GetNotificationId())); }
    void Started(cObjectPtr e) { started.push_back(Text(e.Get<cStartWithPushNotificationEvent>()->GetNotificationId())); }
};

class PushManager : public DownloadFixture {
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        installOnlineServices();
        gApplet.m_MainMenuReached = true;
        using D = Qe::Delegate<void(cObjectPtr)>;
        cPushNotificationReceivedEvent::s_ClassRTI.m_Event.RegisterEventHandler(
            D::create<PushEvents, &PushEvents::Received>(&events));
        cStartWithPushNotificationEvent::s_ClassRTI.m_Event.RegisterEventHandler(
            D::create<PushEvents, &PushEvents::Started>(&events));
        opened = folder / "opened";
        const std::string opener = folder / "opener.sh";
        CatalogueTest::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
        ::chmod(opener.c_str(), 0700);
        setLinkOpener(opener.c_str());
        Manager::Get()->OnRootScreenOpened(cObjectPtr());
    }
    void TearDown() override
    {
        cPushNotificationReceivedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
        cStartWithPushNotificationEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
        setLinkOpener("xdg-open");
        gApplet.m_MainMenuReached = false;
        gApplet.SetLimitedDevice(false);
        DownloadFixture::TearDown();
    }
    Manager& M() { return *Manager::Get(); }
    // Frames of 0.1 s until the manager idles (after its update attempt).
    void Idle()
    {
        for (int i = 0; i < 50 && M().m_State != 3; ++i) Tick(0.1);
        ASSERT_EQ(M().m_State, 3);
    }
    // Seconds of 0.1 s frames until a box shows; -1 when none within `limit`.
    double SecondsUntilBox(double limit = 5.0)
    {
        for (double t = 0.0; t <= limit; t += 0.1) {
            if (!ShownBox().empty()) return t;
            Tick(0.1);
        }
        return -1.0;
    }
    void Push(const std::string& payload, bool launched = false)
    {
        ASSERT_TRUE(ProcessPushNotification(payload.data(), static_cast<int>(payload.size()), launched));
    }
    void Close()
    {
        BoxLayer().Press(0);
        for (int i = 0; i < 10; ++i) Tick(0.1);
    }
    std::string Package(const std::string& version, const std::string& config, bool withVersion = true)
    {
        std::vector<std::pair<std::string, std::string>> members;
        if (withVersion) members.emplace_back("version.txt", version + "\n");
        if (!config.empty()) members.emplace_back("Config.cfg", config);
        const std::string path = folder / ("push_" + std::to_string(packages++) + ".qep");
        CatalogueTest::WriteFile(path, CatalogueTest::Package(members));
        return path;
    }
    // Catalogue entry 5 is listed (downloadable), 6 is a base table.
    void CatalogueWithTables()
    {
        CatalogueTest::Catalogue c;
        c.previewTables = CatalogueTest::Entry("Five", 5) + CatalogueTest::Entry("Six", 6, "  BaseTable = 1\n");
        const QePack::Bytes bytes = c.Bytes();
        gPTSHandler.CreateFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
        gTableInfoHolder.Init();
    }

    PushEvents events;
    std::string opened;
    int packages = 0;
};

// An information notification shows 2 s after the manager has come back to
// idle, with one "CONTINUE" button, while the root screen is open; with it
// closed the notification waits.
TEST_F(PushManager, AnInformationNotificationShowsTwoSecondsAfterIdle)
{
    Idle();
    Push(R"({"aps":{"p":"INFORMCOMMAND;GREETING","i":"q2"}})");
    ASSERT_EQ(M().m_Queue.count, 1);
    EXPECT_EQ(M().m_Queue[0].kind, 2);
    EXPECT_TRUE(M().m_Pending);
    Idle();
    const double seconds = SecondsUntilBox();
    EXPECT_NEAR(seconds, 2.0, 0.15);
    EXPECT_EQ(ShownBox(), "GREETING");
    EXPECT_EQ(BoxLayer().Buttons(), std::vector<std::string>{"CONTINUE"});
    EXPECT_EQ(events.received, std::vector<std::string>{"q2"});
    EXPECT_EQ(M().m_LastMessageKey, "GREETING");
    Close();
    EXPECT_FALSE(M().m_Pending);
    EXPECT_EQ(M().m_State, 3);

    M().OnRootScreenClosed(cObjectPtr());
    Push(R"({"aps":{"p":"InformCommand;LATER","i":"q3"}})");
    Idle();
    EXPECT_EQ(SecondsUntilBox(6.0), -1.0);
    EXPECT_EQ(M().m_Queue.count, 1) << "kept while the root screen is closed";
    M().OnRootScreenOpened(cObjectPtr());
    EXPECT_GE(SecondsUntilBox(), 0.0);
    EXPECT_EQ(ShownBox(), "LATER");
}

// A start tip shown under 20 s ago keeps table-released and information
// notifications of its key off the screen; installed and base tables and
// missing entries raise only the received event.
TEST_F(PushManager, TheRecentStartTipAndStartableTablesDropNotifications)
{
    CatalogueWithTables();
    Idle();
    M().SetLastStartTipInfo(Qe::String("K"));
    M().TableReleased(Qe::String("a"), 5, 0, Qe::String("K"), Qe::String());
    M().Inform(Qe::String("b"), Qe::String("K"));
    M().TableReleased(Qe::String("c"), 6, 0, Qe::String("BASE"), Qe::String());
    M().TableReleased(Qe::String("d"), 77, 0, Qe::String("NONE"), Qe::String());
    Idle();
    EXPECT_EQ(SecondsUntilBox(9.0), -1.0);
    EXPECT_EQ(M().m_Queue.count, 0);
    EXPECT_EQ(events.received, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(M().m_Pending) << "dropped notifications hold the start tip back no longer";

    for (int i = 0; i < 120; ++i) Tick(0.1);  // past the tip's 20 s
    EXPECT_TRUE(M().m_RecentStartTipKey.isEmpty());
    M().TableReleased(Qe::String("e"), 5, 0, Qe::String("K"), Qe::String());
    Idle();
    EXPECT_GE(SecondsUntilBox(), 0.0);
    EXPECT_EQ(ShownBox(), "K");
}

// Launched by a notification: the start event fires once, with its id.
TEST_F(PushManager, ALaunchingNotificationRaisesTheStartEventOnce)
{
    Push(R"({"aps":{"p":"InformCommand;HELLO","i":"n7"}})", true);
    Idle();
    for (int i = 0; i < 40; ++i) Tick(0.1);
    EXPECT_EQ(events.started, std::vector<std::string>{"n7"});
}

// The data package: the version is taken, the "Data" list replaces the
// entries; a block without ID or a package without version.txt changes
// nothing; an older package is not read when only newer ones may be.
TEST_F(PushManager, TheDataPackageIsReadSafely)
{
    const std::string data = "Data = [ { ID = a URL = \"https://a.example/\" } 5 { ID = b } ]\n";
    ASSERT_TRUE(M().LoadFromFile(Qe::PureString(Package("3", data).c_str()), false));
    EXPECT_EQ(M().m_Version, 3);
    EXPECT_EQ(PlatformLib::GameServerTelemetryStates::StatePushNotificationDataVersion().Get(), 3);
    ASSERT_EQ(M().m_Data.count, 2);
    EXPECT_EQ(M().m_Data[0].url, "https://a.example/");
    EXPECT_EQ(M().m_Data[1].id, "b");

    EXPECT_TRUE(M().LoadFromFile(Qe::PureString(Package("4", "Data = [ { URL = x } ]\n").c_str()), true));
    EXPECT_EQ(M().m_Version, 4);
    EXPECT_EQ(M().m_Data.count, 2) << "a block without ID leaves the data held";
    EXPECT_FALSE(M().LoadFromFile(Qe::PureString(Package("9", data, false).c_str()), false));
    EXPECT_EQ(M().m_Version, 4);
    EXPECT_FALSE(M().LoadFromFile(Qe::PureString(Package("2", "Data = [ ]\n").c_str()), true));
    EXPECT_EQ(M().m_Data.count, 2);
    EXPECT_FALSE(M().LoadFromFile(Qe::PureString((folder / "missing.qep").c_str()), false));
}

// An open-link notification shows when its unique id names an entry with
// a link; "CONTINUE" opens the link. An unknown id, or any id on a limited
// device (whose entries keep no ID), shows nothing.
TEST_F(PushManager, AnOpenLinkNotificationOpensTheEntrysLink)
{
    const std::string data = "Data = [ { ID = a URL = \"https://a.example/page\" } { ID = nolink } ]\n";
    ASSERT_TRUE(M().LoadFromFile(Qe::PureString(Package("3", data).c_str()), false));
    Idle();
    Push(R"({"aps":{"p":"OpenURLCommand;OPEN_KEY;a","i":"u1"}})");
    Idle();
    EXPECT_GE(SecondsUntilBox(), 0.0);
    EXPECT_EQ(ShownBox(), "OPEN_KEY");
    BoxLayer().Press(0);
    ASSERT_TRUE(TickUntil([&] { return fs::exists(opened) && !ReadFile(opened).empty(); }, 3000));
    EXPECT_EQ(ReadFile(opened), "https://a.example/page\n");
    for (int i = 0; i < 10; ++i) Tick(0.1);
    EXPECT_EQ(M().m_Queue.count, 0);

    M().OpenURL(Qe::String("u2"), Qe::String("K2"), Qe::String("zzz"));
    M().OpenURL(Qe::String("u3"), Qe::String("K3"), Qe::String("nolink"));
    Idle();
    EXPECT_EQ(SecondsUntilBox(5.0), -1.0);
    EXPECT_EQ(M().m_Queue.count, 0);

    gApplet.SetLimitedDevice(true);
    ASSERT_TRUE(M().LoadFromFile(Qe::PureString(Package("5", data).c_str()), false));
    M().OpenURL(Qe::String("u4"), Qe::String("K4"), Qe::String());
    Idle();
    EXPECT_EQ(SecondsUntilBox(3.0), -1.0);
    EXPECT_EQ(M().m_Queue.count, 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
