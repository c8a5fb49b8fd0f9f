/*
 * Checks that the connection type set by hand in the static NetworkStatus reaches callers through
 * Online, both as the return value of GetNetworkType and as a networkTypeChanged event. The
 * fixture registers a recorder on that event and drives the global process manager with its own
 * clock, so polls happen at chosen times. Since NetworkStatus and the manager outlive a test,
 * setup and teardown put the type back and take the service down in a fixed order.
 */
#include "Process/PlatformLib/Online.h"

#include "Process/PlatformLib/_linux/NetworkStatus.h"

#include <gtest/gtest.h>

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {

struct Changes {
    std::vector<std::pair<int, int>> seen;
    void OnChange(NetworkType before, NetworkType after) { seen.emplace_back(before, after); }
};

struct OnlineTest : ::testing::Test {
    double now = 0.0;
    Online* online = nullptr;
    RCOReference<Online> hold;
    Changes changes;
    void SetUp() override {
        // Continues from the manager's last time, so the first Tick is later than any update
        // already made.
        now = gProcessManager.GetLastTime();
        NetworkStatus::SetNetworkType(2);
        online = new Online();
        hold = online;
        online->networkTypeChanged.Register<Changes, &Changes::OnChange>(&changes);
    }
    void TearDown() override {
        NetworkStatus::SetNetworkType(0);
        // Shutdown needs an update to take effect, so a Tick comes before Shutdown_AtExit; hold
        // keeps the object alive through all of it.
        online->Shutdown();
        Tick(0.1);
        online->Shutdown_AtExit();
        hold.Clear();
    }
    void Tick(double dt) { gProcessManager.UpdateAt(now += dt); }
};

} // namespace

TEST_F(OnlineTest, TheFirstAskAnnouncesTheChangeFromUnknownBeforeAnswering) {
    EXPECT_EQ(online->GetNetworkType(), 2);
    ASSERT_EQ(changes.seen.size(), 1u);
    EXPECT_EQ(changes.seen[0], std::make_pair(-1, 2));
    EXPECT_EQ(online->GetNetworkType(), 2);
    EXPECT_EQ(changes.seen.size(), 1u);
}

TEST_F(OnlineTest, AConstantTypeIsAnnouncedOnceAndAChangeAtTheFirstTickPastOneSecond) {
    online->GetNetworkType();
    Tick(0.1); // starts the service
    // 30 steps of 0.25 make 7.5 s, time for several polls, yet the list stays at one entry.
    for (int i = 0; i < 30; ++i) Tick(0.25);
    EXPECT_EQ(changes.seen.size(), 1u);

    online->UpdateNetworkType(); // a poll now: the next one comes after more than 1.0 s
    NetworkStatus::SetNetworkType(255);
    for (int i = 0; i < 4; ++i) Tick(0.25); // exactly 1.0 s: not yet
    EXPECT_EQ(changes.seen.size(), 1u);
    Tick(0.25);
    ASSERT_EQ(changes.seen.size(), 2u);
    EXPECT_EQ(changes.seen[1], std::make_pair(2, 255));
    EXPECT_EQ(online->GetNetworkType(), 255);

    NetworkStatus::SetNetworkType(0);
    // 5 steps of 0.25 make 1.25 s, which passes the one-second limit again.
    for (int i = 0; i < 5; ++i) Tick(0.25);
    ASSERT_EQ(changes.seen.size(), 3u);
    EXPECT_EQ(changes.seen[2], std::make_pair(255, 0));
}

TEST(NetworkStatusTest, TheTypeIsZeroUntilSetAndAProbeWithAnUnreachableHostFindsNoNetwork) {
    NetworkStatus::SetNetworkType(0);
    EXPECT_EQ(NetworkStatus::GetNetworkType(), 0);
    EXPECT_TRUE(NetworkStatus::GetProbeHost().isEmpty());
    EXPECT_FALSE(NetworkStatus::IsRunning());
    NetworkStatus::SetProbeHost("127.0.0.1:1"); // nothing listens on port 1
    EXPECT_EQ(NetworkStatus::Probe(), 0);
    NetworkStatus::SetProbeHost("");
}

} }  // namespace QE_TEST_FILE_SCOPE
