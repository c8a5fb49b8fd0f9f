#include "AppGameServerFixture.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace AppGameServerTest;

namespace {

struct CompletionRecorder {
    std::vector<bool> calls;
    void OnDone(bool ok) { calls.push_back(ok); }
    cKGSNetworkStartProcess::Completion Delegate() {
        return cKGSNetworkStartProcess::Completion::create<CompletionRecorder, &CompletionRecorder::OnDone>(this);
    }
};

// Listens to the login event for its own lifetime: a failed assertion that
// leaves the test early still takes it off the event.
struct LoginRecorder {
    LoginRecorder() { gKESTGameServer.loginEvent.Register<LoginRecorder, &LoginRecorder::OnLogin>(this); }
    ~LoginRecorder() { gKESTGameServer.loginEvent.UnregisterEventHandler(this); }
    LoginRecorder(const LoginRecorder&) = delete;
    LoginRecorder& operator=(const LoginRecorder&) = delete;
    std::vector<int> states;
    void OnLogin(int s) { states.push_back(s); }
};

class KESTGameServerTest : public AppGameServerFixture {};

bool Ended(Process* p) { return p->GetState() == eProcessState::Finished; }

} // namespace

TEST_F(KESTGameServerTest, InitOnlineSignsInSilentlyAndStoresTheAccount) {
    PlatformPlayer("G:1234", u"Ann");
    LoginRecorder login;
    gKESTGameServer.SetLastErrorCode(7);
    gKESTGameServer.SetLastErrorMsg("KGS_SIGNIN_ERROR");
    const int writes = userProfile.writeRequestCount();
    gKESTGameServer.Init();
    ASSERT_TRUE(TickUntil([&] { return gKESTGameServer.IsSignedIn(); }));
    Run(0.5);
    EXPECT_EQ(server->SessionCount(), 1);
    const std::vector<Registration> registrations = Registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].name, "Ann");
    EXPECT_EQ(registrations[0].type, 1);
    EXPECT_EQ(registrations[0].uniqueID, "G:1234");
    // A silent start shows no box.
    EXPECT_TRUE(BoxLayer().journal.empty());
    // The account's credentials: the id in the profile, the key beside it,
    // never in the profile's bytes.
    EXPECT_EQ(userProfile.gameServer().GetUserID(), 1000u);
    EXPECT_EQ(Str(userProfile.gameServer().GetUserKey()), "key-1000");
    ProfileWriter bytes;
    userProfile.gameServer().write(bytes);
    const std::string saved(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
    EXPECT_EQ(saved.find("key-1000"), std::string::npos);
    EXPECT_EQ(userProfile.writeRequestCount(), writes + 1);
    EXPECT_EQ(gKESTGameServer.GetLastErrorCode(), 0);
    EXPECT_TRUE(gKESTGameServer.GetLastErrorMsg().isEmpty());
    EXPECT_EQ(gKESTGameServer.GetUserID(), 1000u);
    ASSERT_FALSE(login.states.empty());
    EXPECT_EQ(login.states.back(), 4);
}

TEST_F(KESTGameServerTest, OfflineInitWaitsForTheNetworkEvent) {
    PlatformPlayer("G:1234", u"Ann");
    NetworkStatus::SetNetworkType(0);
    net.Update();
    gKESTGameServer.Init();
    Run(2.0);
    EXPECT_EQ(server->SessionCount(), 0);
    NetworkStatus::SetNetworkType(NetworkStatus::kWifi);
    net.Update();
    EXPECT_TRUE(TickUntil([&] { return gKESTGameServer.IsSignedIn(); }));
    EXPECT_EQ(server->SessionCount(), 1);
}

TEST_F(KESTGameServerTest, StartProcessesOfOneFrameShareTheInternalProcess) {
    PlatformPlayer("G:1234", u"Ann");
    CompletionRecorder a, b;
    RCOReference<cKGSNetworkStartProcess> first = new cKGSNetworkStartProcess(false, false, a.Delegate());
    RCOReference<cKGSNetworkStartProcess> second = new cKGSNetworkStartProcess(true, true, b.Delegate());
    Tick();
    ASSERT_NE(first->GetInternalProcess(), nullptr);
    EXPECT_EQ(first->GetInternalProcess(), second->GetInternalProcess());
    // Only the visible one shows the cancellable wait box.
    ASSERT_NE(first->GetWaitBox(), nullptr);
    EXPECT_EQ(second->GetWaitBox(), nullptr);
    ASSERT_EQ(first->GetWaitBox()->GetInstance()->GetButtonCount(), 1);
    EXPECT_EQ(Str(first->GetWaitBox()->GetInstance()->GetButton(0).key), "MBCANCEL");
    // The wait box stays up its minimum second, however soon the sign-in
    // is done (ticks of 0.1 s).
    int waitShown = 0;
    ASSERT_TRUE(TickUntil([&] {
        if (ShownBox() == "PLEASEWAIT") ++waitShown;
        return Ended(first.Get()) && Ended(second.Get());
    }));
    EXPECT_GE(waitShown, 10);
    EXPECT_EQ(ShownBox(), "");
    EXPECT_EQ(a.calls, std::vector<bool>{true});
    EXPECT_EQ(b.calls, std::vector<bool>{true});
    EXPECT_EQ(server->SessionCount(), 1);
    EXPECT_EQ(Registrations().size(), 1u);

    // Already signed in: success on the first tick, no box.
    CompletionRecorder c;
    RCOReference<cKGSNetworkStartProcess> third = new cKGSNetworkStartProcess(false, false, c.Delegate());
    Tick();
    EXPECT_TRUE(Ended(third.Get()));
    EXPECT_EQ(c.calls, std::vector<bool>{true});
    EXPECT_EQ(third->GetWaitBox(), nullptr);
}

// The connection refuses the sign-in with 42: two attempts, then the pop-up
// names the error as code 3 and sign-in code 42.
TEST_F(KESTGameServerTest, ASignInErrorIsShownWithItsCodes) {
    const std::string table = "KGS_SIGNIN_ERROR=Sign-in failed\n";
    StringTable::sInstance.addText("t.lst", table.data(), static_cast<int>(table.size()), false);
    userProfile.gameServer().SetUserID(55);
    userProfile.gameServer().SetUserKey("old-key");
    PlatformPlayer("G:1234", u"Ann");
    server->SetScript([](const std::string& p, GameServerAnswer& a) {
        if (p.size() < 2 || p[0] != 'U' || p[1] != 1) return false;
        a.payloads.push_back(std::string("U") + static_cast<char>(42));
        return true;
    });
    CompletionRecorder done;
    RCOReference<cKGSNetworkStartProcess> start = new cKGSNetworkStartProcess(false, false, done.Delegate());
    ASSERT_TRUE(TickUntil([&] { return start->GetErrorPopup() != nullptr; }, 0.1, 3000));
    EXPECT_EQ(start->GetErrorCode(), 3);
    EXPECT_EQ(start->GetConnectionError(), 42);
    cGUIMsgBoxProcess* popup = start->GetErrorPopup();
    EXPECT_EQ(popup->GetInstance()->m_Category, 2u);
    // The wait box has gone; the error line takes the screen.
    ASSERT_TRUE(TickUntil([&] { return ShownBox() == "Sign-in failed\n(0x0003002a)"; }));
    EXPECT_EQ(start->GetWaitBox(), nullptr);
    EXPECT_EQ(BoxLayer().Buttons(), std::vector<std::string>{"MBOK"});
    ASSERT_TRUE(BoxLayer().Press(0));
    ASSERT_TRUE(TickUntil([&] { return Ended(start.Get()); }));
    EXPECT_EQ(done.calls, std::vector<bool>{false});
    EXPECT_EQ(gKESTGameServer.GetLastErrorCode(), 3);
    EXPECT_EQ(Str(gKESTGameServer.GetLastErrorMsg()), "KGS_SIGNIN_ERROR");
}

// Offline: "GO_ONLINE" with "MBOK". A retry after the network returns
// clears the failed attempt's error, so the success is reported as one.
TEST_F(KESTGameServerTest, ARetryAfterAnErrorReportsTheLaterSuccess) {
    PlatformPlayer("G:1234", u"Ann");
    NetworkStatus::SetNetworkType(0);
    net.Update();
    CompletionRecorder done;
    RCOReference<cKGSNetworkStartProcess> start = new cKGSNetworkStartProcess(true, false, done.Delegate());
    ASSERT_TRUE(TickUntil([&] { return start->GetErrorPopup() != nullptr; }));
    cGUIMsgBoxProcess* popup = start->GetErrorPopup();
    // No string table: the key is shown as it stands.
    ASSERT_TRUE(TickUntil([&] { return ShownBox() == "GO_ONLINE"; }));
    EXPECT_EQ(BoxLayer().Buttons(), std::vector<std::string>{"MBOK"});
    EXPECT_EQ(start->GetErrorCode(), 1);

    NetworkStatus::SetNetworkType(NetworkStatus::kWifi);
    net.Update();
    start->OnRetry(popup);
    ASSERT_TRUE(BoxLayer().Press(0));
    ASSERT_TRUE(TickUntil([&] { return Ended(start.Get()); }));
    EXPECT_EQ(done.calls, std::vector<bool>{true});
    EXPECT_TRUE(SignedIn());
    EXPECT_EQ(gKESTGameServer.GetLastErrorCode(), 0);
    EXPECT_TRUE(gKESTGameServer.GetLastErrorMsg().isEmpty());
}

// The automatic second attempt succeeds: the first attempt's error, taken
// over while waiting for it, is not the outcome.
TEST_F(KESTGameServerTest, ASecondAttemptThatSucceedsReportsSuccess) {
    userProfile.gameServer().SetUserID(55);
    userProfile.gameServer().SetUserKey("old-key");
    PlatformPlayer("G:1234", u"Ann");
    // Every sign-in of the first internal process is refused.
    cKGSNetworkStartProcess* watched = nullptr;
    cKGSNetworkStartInternalProcess* first = nullptr;
    server->SetScript([&](const std::string& p, GameServerAnswer& a) {
        if (p.size() < 2 || p[0] != 'U' || p[1] != 1) return false;
        if (!first && watched) first = watched->GetInternalProcess();
        if (!first || watched->GetInternalProcess() != first) return false;
        a.payloads.push_back(std::string("U") + static_cast<char>(42));
        return true;
    });
    CompletionRecorder done;
    RCOReference<cKGSNetworkStartProcess> start = new cKGSNetworkStartProcess(true, false, done.Delegate());
    watched = start.Get();
    ASSERT_TRUE(TickUntil([&] { return Ended(start.Get()); }, 0.1, 3000));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(done.calls, std::vector<bool>{true});
    EXPECT_FALSE(start->HasError());
    EXPECT_EQ(start->GetErrorPopup(), nullptr);
    EXPECT_EQ(gKESTGameServer.GetLastErrorCode(), 0);
}

TEST_F(KESTGameServerTest, ErrorPopupsFollowTheCode) {
    struct Case {
        int code;
        const char* text;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {1, "GO_ONLINE", {"MBOK"}},
        {2, "NEED_ACCOUNT_SIGN_IN", {"MBRETRY", "MBCANCEL"}},
        {64, "NEED_ACCOUNT_SIGN_IN", {"MBRETRY", "MBCANCEL"}},
        {3, "KGS_SIGNIN_ERROR", {"MBOK"}},
    };
    RCOReference<cKGSNetworkStartProcess> start = new cKGSNetworkStartProcess(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        start->SetError(c.code);
        RCOReference<cGUIMsgBoxProcess> box = start->CreateErrorPopup(2, false, cGUIMsgBoxProcess::Handler());
        ASSERT_TRUE(TickUntil([&] { return ShownBox() == c.text; }));
        EXPECT_EQ(BoxLayer().Buttons(), c.buttons);
        End(box);
    }
    End(start);
}

// A box offering a retry: GUI button 0 (the affirmative button) calls the
// retry function.
TEST_F(KESTGameServerTest, TheRetryButtonIsAnsweredByGuiButtonZero) {
    struct Retry {
        int calls = 0;
        void On(cGUIMsgBoxProcess*) { ++calls; }
    } retry;
    RCOReference<cKGSNetworkStartProcess> start = new cKGSNetworkStartProcess(true, true);
    start->SetError(64);
    RCOReference<cGUIMsgBoxProcess> box =
        start->CreateErrorPopup(2, false, cGUIMsgBoxProcess::Handler::create<Retry, &Retry::On>(&retry));
    ASSERT_TRUE(TickUntil([&] { return ShownBox() == "NEED_ACCOUNT_SIGN_IN"; }));
    EXPECT_EQ(BoxLayer().Buttons(), (std::vector<std::string>{"MBRETRY", "MBCANCEL"}));
    ASSERT_TRUE(BoxLayer().Press(0));
    ASSERT_TRUE(TickUntil([&] { return Ended(box.Get()); }));
    EXPECT_EQ(retry.calls, 1);
    EXPECT_FALSE(box->HasError());
    End(start);
}

TEST_F(KESTGameServerTest, CancellingTheWaitBoxCancelsTheStartAndRecordsIt) {
    PlatformPlayer("G:1234", u"Ann");
    // The title id is never answered: the connection stays connecting.
    server->SetScript([](const std::string& p, GameServerAnswer&) { return p.size() >= 2 && p[0] == 'U'; });
    CompletionRecorder done;
    RCOReference<cKGSNetworkStartProcess> start = new cKGSNetworkStartProcess(false, false, done.Delegate());
    Run(0.5);
    ASSERT_NE(start->GetWaitBox(), nullptr);
    EXPECT_EQ(ShownBox(), "PLEASEWAIT");
    // The cancel button answers GUI button 1.
    ASSERT_TRUE(BoxLayer().Press(1));
    ASSERT_TRUE(TickUntil([&] { return Ended(start.Get()); }));
    EXPECT_TRUE(start->IsCanceled());
    EXPECT_TRUE(done.calls.empty());
}

TEST_F(KESTGameServerTest, ReturningToTheForegroundReconnectsOnlyWithParameters) {
    NetworkStatus::SetNetworkType(0);
    net.Update();
    gKESTGameServer.Init();
    // The network is back, unseen by the facade: only the foreground
    // notification may connect now.
    NetworkStatus::SetNetworkType(NetworkStatus::kWifi);
    Online::Get()->UpdateNetworkType();
    System::Get()->GetGameResumedEvent()();
    Run(1.0);
    EXPECT_EQ(server->SessionCount(), 0);
    GameServer::Get()->Setup(cKESTGameServer::MakeParams("Ann", 1, "G:1", "pw"));
    System::Get()->GetGameResumedEvent()();
    EXPECT_TRUE(TickUntil([&] { return SignedIn(); }));
    EXPECT_EQ(server->SessionCount(), 1);
}

} }  // namespace QE_TEST_FILE_SCOPE
