// The network and player state, the game-service glue and the analytics
// events.
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "ShellTestSupport.h"
#include "shell/AnalyticsGlue.h"
#include "shell/GameServiceGlue.h"
#include "shell/Net.h"
#include "shell/ShellHooks.h"
#include "qe/FileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using PlatformLib::NetworkStatus::SetNetworkType;

// The listener and the hook functions below append one line per call, and the tests compare the
// whole list. That checks the order, the arguments and the absence of extra calls in one step. It
// is shared by the tests of the fixture, so SetUp empties it.
std::vector<std::string> events;

// Target for the net events and for the sign-in delegate. Each method writes a different word, so
// the log tells which one was called.
struct Listener {
    void onNetwork(int v) { events.push_back("internet " + std::to_string(v)); }
    void onUser(int v) { events.push_back("user " + std::to_string(v)); }
    void onDone(bool v) { events.push_back(std::string("done ") + (v ? "1" : "0")); }
};

// Only records that a sign-in was asked for. The delegate is dropped, so a "done" line in the log
// could not come from here.
void onSignIn(Qe::Delegate<void(bool)>) { events.push_back("sign-in"); }
void onSysId(int member, Qe::PureString value) {
    events.push_back("sysid " + std::to_string(member) + " " + std::string(value.data(), value.length()));
}
void onMessageBox(Qe::PureString text, Qe::PureString button) {
    events.push_back("box " + std::string(text.data(), text.length()) + " " +
                     std::string(button.data(), button.length()));
}
void onAuthenticate() { events.push_back("authenticate"); }
void onPopUp(bool shown) { events.push_back(std::string("popup ") + (shown ? "1" : "0")); }

// The net object, the local player and the hooks are global, so state would leak from one test
// into the next. SetUp therefore brings them to a known start (no internet, no player, a default
// local player) and TearDown takes the network, the player and the identifier mapping back again.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        // A new network type shows in net after the next Update, so the two calls go together here
        // and in the tests.
        SetNetworkType(0);
        net.Update();
        net.SetUserOnlineID(PlatformLib::OnlineID());
        GameCenter::LocalPlayer() = GameCenterLocalPlayer();
        shellHooks.startSignIn.add(HookRank::Default, &onSignIn);
        shellHooks.setTelemetrySysId.add(HookRank::Default, &onSysId);
        shellHooks.requestAuthentication.add(HookRank::Default, &onAuthenticate);
        shellHooks.onGameCenterPopUp.add(HookRank::Default, &onPopUp);
        shellHooks.showMessageBox.add(HookRank::Default, &onMessageBox);
    }
    void TearDown() override {
        // The listener dies with the fixture while net lives on, so it must be unregistered. This
        // comes before the Update and SetUserOnlineID below, which could otherwise still report
        // their changes to it.
        net.networkEvent.UnregisterEventHandler(&listener);
        net.userEvent.UnregisterEventHandler(&listener);
        SetNetworkType(0);
        net.Update();
        net.SetUserOnlineID(PlatformLib::OnlineID());
        // Without this, the names loaded by the identifier test, such as "table5.best" for 5,
        // would still hold in later tests.
        GameCenter::ClearMapping();
    }
    Listener listener;
    ShellTest::ScopedShellHooks hooks;
};

// The types go 0, 2, 255, 0. Both 2 and 255 count as internet, so the step between them is silent,
// and the whole run gives two events: one when internet comes and one when it goes.
TEST_F(NetTest, InternetFollowsTheNetworkTypeAndTellsEachChangeOnce) {
    net.networkEvent.Register<Listener, &Listener::onNetwork>(&listener);
    net.Update();
    EXPECT_FALSE(net.IsInternet());
    EXPECT_TRUE(events.empty());
    SetNetworkType(2);
    net.Update();
    // A second Update with the same type must not repeat the event.
    net.Update();
    EXPECT_TRUE(net.IsInternet());
    SetNetworkType(255);
    net.Update();
    EXPECT_EQ(events, std::vector<std::string>{"internet 1"});
    SetNetworkType(0);
    net.Update();
    EXPECT_FALSE(net.IsInternet());
    EXPECT_EQ(events.size(), 2u);
    // Internet without a player is not online.
    SetNetworkType(2);
    net.Update();
    // An id of -1 stands for no player; IsUserOnline needs both internet and a player.
    EXPECT_EQ(net.GetUserOnlineID().id, -1);
    EXPECT_FALSE(net.IsUserOnline());
}

TEST_F(NetTest, OnlineIdDropsThePlatformPrefix) {
    const PlatformLib::OnlineID id = Net::MakeOnlineID("G:12345");
    EXPECT_TRUE(id.name == "12345");
    // The id is the hash of the name without its prefix. It is not negative, so a real player
    // cannot be taken for the -1 that an empty name gives, with or without the "G:".
    EXPECT_EQ(id.id, static_cast<s64>(Qe::PureString("12345").hashcode_fast()));
    EXPECT_GE(id.id, 0);
    EXPECT_EQ(Net::MakeOnlineID("G:").id, -1);
    EXPECT_EQ(Net::MakeOnlineID("").id, -1);
}

TEST_F(NetTest, ForceSignInIfNeeded) {
    // If the delegate were called, it would add a "done" line, and the exact comparisons below
    // would fail.
    auto done = Qe::Delegate<void(bool)>::create<Listener, &Listener::onDone>(&listener);
    // No internet: exactly one "GO_ONLINE" box with "MBOK"; the delegate
    // is not called.
    EXPECT_FALSE(net.ForceSignInIfNeeded(done));
    EXPECT_EQ(events, std::vector<std::string>{"box GO_ONLINE MBOK"});
    events.clear();
    // Without the menus' slot the key is only logged.
    shellHooks.showMessageBox.clear();
    EXPECT_FALSE(net.ForceSignInIfNeeded(done));
    EXPECT_TRUE(events.empty());
    // Internet, no player: the sign-in process.
    SetNetworkType(2);
    net.Update();
    EXPECT_FALSE(net.ForceSignInIfNeeded(done));
    EXPECT_EQ(events, std::vector<std::string>{"sign-in"});
    // Signed in: true, the delegate is not called.
    events.clear();
    net.SetUserOnlineID(Net::MakeOnlineID("G:1"));
    EXPECT_TRUE(net.ForceSignInIfNeeded(done));
    EXPECT_TRUE(events.empty());
    // Ticks the process manager at times 1.0, 2.0 and 3.0, so processes still pending can run
    // while the listener exists.
    for (int i = 0; i < 3; ++i) PlatformLib::gProcessManager.UpdateAt(1.0 + i);
}

TEST_F(NetTest, SignInSetsThePlayerAndTellsTelemetry) {
    net.userEvent.Register<Listener, &Listener::onUser>(&listener);
    GameCenterLocalPlayer& player = GameCenter::LocalPlayer();
    // The player's fields are filled before Start, which takes them over: "G:777" becomes the
    // online player "777" and the alias becomes its name.
    player.authenticated = true;
    player.playerID = "G:777";
    player.alias = "Ann";
    Qe::SimpleMemoryFileSystem fs;
    GameCenter::Start(fs);
    EXPECT_EQ(net.GetUserOnlineID().id, static_cast<s64>(Qe::PureString("777").hashcode_fast()));
    EXPECT_EQ(net.GetUserOnlineName().length(), 3);
    // The order counts too: the user event comes first, then the telemetry id, which is the player
    // id without its prefix.
    EXPECT_EQ(events, (std::vector<std::string>{"user 1", "sysid 2 777"}));
}

// The device's player goes by its system account: the full name (the
// comment's first field), else the login name, else "Player"; a longer name
// is cut to its first kMaxAlias bytes on a character's first byte, so the
// lists never show half a character. Signing in names the player so.
TEST_F(NetTest, TheDevicesPlayerIsNamedAfterItsAccount) {
    const std::string euro = "\xE2\x82\xAC";  // one character, three bytes
    const std::string longest(GameCenter::kMaxAlias, 'a');
    const std::string over = longest + "b";
    // The three-byte character begins at the last allowed byte, so a plain cut would keep one byte
    // of it. The whole character goes, and the alias is one byte shorter than the limit.
    const std::string straddling = std::string(GameCenter::kMaxAlias - 1, 'a') + euro;
    // Here the character's three bytes end exactly at the limit, so nothing is cut.
    const std::string ending = std::string(GameCenter::kMaxAlias - 3, 'a') + euro;
    const struct {
        const char* comment;
        const char* login;
        std::string alias;
    } cases[] = {
        {"Ann Smith,Room 4,555-0100,", "ann", "Ann Smith"},
        {"Ann Smith", "ann", "Ann Smith"},
        {",Room 4", "ann", "ann"},
        {"", "ann", "ann"},
        {nullptr, "ann", "ann"},
        {"", "", "Player"},
        {nullptr, nullptr, "Player"},
        {longest.c_str(), "ann", longest},
        {over.c_str(), "ann", longest},
        {straddling.c_str(), "ann", std::string(GameCenter::kMaxAlias - 1, 'a')},
        {ending.c_str(), "ann", ending},
        {"", over.c_str(), longest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameCenter::AccountAlias(c.comment, c.login), c.alias)
            << (c.comment ? c.comment : "(null)") << " / " << (c.login ? c.login : "(null)");

    GameCenter::SignInDevicePlayer();
    const GameCenterLocalPlayer& player = GameCenter::LocalPlayer();
    EXPECT_TRUE(player.authenticated);
    // The account differs from machine to machine, so the alias is compared with DeviceAlias and
    // not with a fixed text.
    EXPECT_EQ(std::string(player.alias.data(), size_t(player.alias.length())), GameCenter::DeviceAlias());
    EXPECT_FALSE(GameCenter::DeviceAlias().empty());
}

TEST_F(NetTest, LeaderboardAndAchievementIdentifiers) {
    // Two ids have names of their own. Other numbers, negative ones included, are appended to
    // "VP_LB_" as they are.
    const struct {
        long long id;
        const char* name;
    } cases[] = {{900001, "VP_LB_ProScore"}, {900002, "VP_LB_TeamScore"}, {5, "VP_LB_5"}, {-1, "VP_LB_-1"}};
    for (const auto& c : cases) EXPECT_TRUE(GameCenter::convertLB(c.id) == c.name) << c.id;

    EXPECT_TRUE(GameCenter::convertAchievement(3) == "VP_ACH_3");
    // The optional mapping names other identifiers.
    const std::string mapping = "LB_5 = \"table5.best\"\nACH_3 = \"ach.ramp\"\n";
    Qe::SimpleMemoryFileSystem fs;
    fs.setNMaxOpenedFiles(4);
    // The configuration exists in memory only. Its text stays in a named string that outlives
    // Start, so the pointer given to the file is valid while it is read.
    Qe::SimpleMemoryFileSystem::File& f = fs.m_files.add();
    f.name = "GameService.cfg";
    f.data = mapping.data();
    f.size = static_cast<s32>(mapping.size());
    GameCenter::Start(fs, "GameService.cfg");
    EXPECT_TRUE(GameCenter::convertLB(5) == "table5.best");
    // The mapping names only leaderboard 5 and achievement 3; an id without an entry keeps its
    // built-in name.
    EXPECT_TRUE(GameCenter::convertLB(900001) == "VP_LB_ProScore");
    EXPECT_TRUE(GameCenter::convertAchievement(3) == "ach.ramp");
}

TEST_F(NetTest, AchievementsJoinTheUnlockedListUnlessTheServiceRefuses) {
    EXPECT_TRUE(GameCenter::unlockAchievement("A1"));
    // Unlocking twice succeeds both times but leaves one entry in the list.
    EXPECT_TRUE(GameCenter::unlockAchievement("A1"));
    EXPECT_EQ(GameCenter::LocalPlayer().unlocked.count, 1);
    EXPECT_TRUE(GameCenter::isAchievementUnlocked("A1"));
    EXPECT_TRUE(events.empty());
    // A report error makes the unlock fail, and "A2" must stay out of the list. The local player
    // is replaced in SetUp, so the error does not reach the next test.
    GameCenter::LocalPlayer().reportError = "offline";
    EXPECT_FALSE(GameCenter::unlockAchievement("A2"));
    // With internet and nobody signed in, authentication is asked for.
    SetNetworkType(2);
    net.Update();
    EXPECT_FALSE(GameCenter::isAchievementUnlocked("A2"));
    EXPECT_EQ(events, std::vector<std::string>{"authenticate"});
}

TEST_F(NetTest, DashboardAndBannerRequests) {
    gRankingSystem.OpenDashboard();
    GameCenter::LocalPlayer().authenticated = true;
    gRankingSystem.OpenDashboard();
    // Two calls give a single authentication request: once the player is authenticated, none is
    // made.
    EXPECT_EQ(events, (std::vector<std::string>{"authenticate", "popup 0", "popup 1"}));
    gAVCHandler.Init();
    // Hide requests are counted. Two hides and one show leave a count of 1, so the display is
    // still off; the next show brings it to 0. One show too many leaves it at 0, not -1, so a
    // later hide would still take effect.
    gAVCHandler.DisableDisplay();
    gAVCHandler.DisableDisplay();
    gAVCHandler.EnableDisplay();
    EXPECT_FALSE(gAVCHandler.IsDisplayEnabled());
    gAVCHandler.EnableDisplay();
    gAVCHandler.EnableDisplay();
    EXPECT_TRUE(gAVCHandler.IsDisplayEnabled());
    EXPECT_EQ(gAVCHandler.GetHideRequests(), 0);
}

// Returns the file's lines without their line ends. A file that cannot be opened gives an empty
// list, so the comparison fails with a readable message.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(AppleTallyEvent, AppendsEscapedJsonLines) {
    ShellTest::TempFolder folder;
    const std::string path = folder.file("analytics.jsonl");
    // The sink is set before the session starts, because the session line is expected first in the
    // file.
    Analytics::SetSinkPath(Qe::PureString(path.c_str()));
    EXPECT_TRUE(Analytics::StartSession());
    EXPECT_TRUE(AppleTallyEvent("Plain", false).Send());
    AppleTallyEvent e("Ta\"ble\n", true);
    // Seven parameters are offered and six kept, so the one with value 6 is dropped. Repeated keys
    // stay as separate entries, and the numbers are written as strings.
    for (int i = 0; i < 7; ++i) e.AddParam(i == 0 ? "k\\ey" : "k", i);
    EXPECT_EQ(e.GetParamCount(), 6);
    EXPECT_TRUE(e.Send());
    // Turns the sink away from this file before the temporary folder goes.
    Analytics::SetSinkPath("");
    EXPECT_EQ(lines(path), (std::vector<std::string>{
                               R"({"session":"start"})",
                               R"({"event":"Plain"})",
                               R"({"event":"Ta\"ble\n","timed":true,"params":{"k\\ey":"0","k":"1","k":"2","k":"3","k":"4","k":"5"}})",
                           }));
}

TEST(AppleTallyEvent, LongTextsAreCutAtCharacterBoundaries) {
    // 79 bytes of 'a' then a two-byte character: the cut at 64 falls clean.
    std::string name(40, 'a');
    for (int i = 0; i < 20; ++i) name += "\xc3\xa9";  // 80 bytes
    // The name is 40 letters and 20 two-byte characters, 80 bytes in all. A cut at 64 leaves 24
    // bytes after the letters, which is twelve whole characters, so the full 64 bytes are kept.
    AppleTallyEvent e(Qe::PureString(name.data(), static_cast<int>(name.size())), false);
    EXPECT_EQ(e.GetName().length(), 64);
    std::string odd(63, 'a');
    odd += "\xe2\x82\xac";  // a three-byte character across byte 64
    AppleTallyEvent f(Qe::PureString(odd.data(), static_cast<int>(odd.size())), false);
    // The three-byte character fills bytes 63 to 65, counted from 0. A cut at 64 would keep only
    // its first byte, so it is dropped whole and 63 remain.
    EXPECT_EQ(f.GetName().length(), 63);
    std::string value(300, 'v');
    f.AddParam("key", Qe::PureString(value.data(), static_cast<int>(value.size())));
    // Values have a longer limit than names: 300 bytes are cut to 256.
    EXPECT_EQ(f.GetValue(0).length(), 256);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
