/*
 * Runs the device's user process against a fake game server and checks which account the player
 * ends up with. A test sets up the platform player, creates the process and fires a login or
 * logout by hand through net.userEvent, then ticks until the link or sign-in has finished. The
 * evidence is what the server got: request bodies kept by the script in requests, and
 * registrations parsed from the server's own record. The script sees nothing sent before it is
 * installed, so where it is installed decides what a test can count.
 */
#include "../KestGameServer/AppGameServerFixture.h"

#include "Process/KP/KPiOSKGSUserProcess.h"
#include "Process/PlatformLib/_linux/Keychain.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace AppGameServerTest;

namespace {

class KPUserProcessTest : public AppGameServerFixture {
protected:
    // The process goes before the base class destroys the facade and the connection, which it
    // works on. The reference may be empty here: the nickname test never sets it, and the link
    // test calls this before creating its first process.
    void TearDown() override {
        End(user);
        user.Clear();
        AppGameServerFixture::TearDown();
    }

    std::string KeychainUser() {
        Qe::String value;
        return Keychain::Get(cKPiOSKGSUserProcess::kKeychainService, cKPiOSKGSUserProcess::kKeychainAccount, value)
                   ? Str(value)
                   : std::string("<none>");
    }

    // The platform player "G:1234" ("Ann GC" with two friends), signed in
    // through the facade as user 1000.
    void SignInAsPlatformPlayer() {
        GameCenterLocalPlayer& player = GameCenter::LocalPlayer();
        player.authenticated = true;
        player.playerID = Qe::String("G:1234");
        player.alias = Qe::String("Ann GC");
        player.friends.add(Qe::String("F1"));
        player.friends.add(Qe::String("F2"));
        // The network layer's name is "Ann" while the alias is "Ann GC", so a test can tell
        // whether the nickname was taken over. Init comes last, when the player it signs in with
        // is already known.
        PlatformPlayer("G:1234", u"Ann");
        gKESTGameServer.Init();
        ASSERT_TRUE(TickUntil([&] { return gKESTGameServer.IsSignedIn(); }));
    }

    // Answers lookups with `lookupCode` (owner `owner` when 0) and the
    // identity list with `identities`; keeps every request body.
    void ScriptAccountServer(int lookupCode, u64 owner, const std::string& identities) {
        // Returning false leaves a message to the fake server's normal handling, so registering
        // and signing in still work with the script installed. The captures are copies because the
        // script outlives this call.
        server->SetScript([=, this](const std::string& p, GameServerAnswer& a) {
            if (!IsRequest(p)) return false;
            const std::string body = RequestBody(p);
            requests.push_back(body);
            std::string answer(1, '\0');
            if (body.compare(0, 3, std::string("P\x07\x09", 3)) == 0) {
                // A refused lookup is answered by its code alone; a found owner is a zero byte
                // followed by the id and a name. Requests of other kinds get just the zero byte.
                answer = lookupCode ? std::string(1, static_cast<char>(lookupCode))
                                    : answer + FakeGameServer::U64(owner) + FakeGameServer::Str1L("Owner");
            } else if (body.compare(0, 3, std::string("P\x07\x0c", 3)) == 0) {
                answer += identities;
            }
            // Bytes 2 to 17 of the request are sent back unchanged ahead of the answer; the body
            // that RequestBody returns starts right after them, at 18.
            a.payloads.push_back(std::string("T") + '\1' + p.substr(2, 16) + answer);
            return true;
        });
    }

    // Compares the start of each body, so bytes after the prefix go unchecked.
    bool Sent(const std::string& prefix) const {
        for (const std::string& r : requests)
            if (r.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }

    RCOReference<cKPiOSKGSUserProcess> user;
    // Bodies in order of arrival, without their 18-byte header. It belongs to the fixture, so a
    // test that restarts the server has to empty it itself.
    std::vector<std::string> requests;
};

// Null counts as not ended, so a test can wait on a link process that has not been created yet.
bool Ended(Process* p) { return p && p->GetState() == eProcessState::Finished; }

} // namespace

TEST_F(KPUserProcessTest, TheDeviceUserIdComesFromTheKeychainTheProfileOrANewUUID) {
    struct Case {
        const char* what;
        const char* entry;  // null: none
        u64 saved;
        const char* expected; // null: a new UUID
    };
    const Case cases[] = {
        {"nothing stored", nullptr, 0, nullptr},
        {"an entry", "abc-1", 77, "abc-1"},
        {"an entry with ';' and a saved id", "a;b", 12345, "12345"},
        {"an entry with ';' alone", "a;b", 0, nullptr},
    };
    user = new cKPiOSKGSUserProcess();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The keychain keeps what the previous case stored, so each case starts by removing it.
        Keychain::Remove(cKPiOSKGSUserProcess::kKeychainService, cKPiOSKGSUserProcess::kKeychainAccount);
        if (c.entry) Keychain::Set(cKPiOSKGSUserProcess::kKeychainService, cKPiOSKGSUserProcess::kKeychainAccount, c.entry);
        userProfile.gameServer().SetUserID(c.saved);
        const std::string id = Str(user->UserIDKeyChain());
        if (c.expected) {
            EXPECT_EQ(id, c.expected);
        } else {
            // A UUID is 32 hex digits and 4 hyphens. Index 14 follows 8 digits, a hyphen, 4 digits
            // and a hyphen, and holds the version digit, 4 for a random one.
            EXPECT_EQ(id.size(), 36u);
            EXPECT_EQ(id[14], '4');
        }
        // Whatever the source, the id is written back: "a;b" is replaced by "12345" or by the new
        // UUID. The second call must then return the same id instead of making another.
        EXPECT_EQ(KeychainUser(), id);
        EXPECT_EQ(Str(user->UserIDKeyChain()), id);
    }
    // The device id's own entry is another one and stays as it was.
    Qe::String device;
    ASSERT_TRUE(Keychain::Get(System::kKeychainService, System::kKeychainAccount, device));
    EXPECT_EQ(Str(device), "00000000-0000-4000-8000-000000000007");
    userProfile.gameServer().SetUserID(0);
}

TEST_F(KPUserProcessTest, APlatformLogoutSignsInAsTheGuest) {
    user = new cKPiOSKGSUserProcess();
    // One tick is enough for the process to put its id in the keychain, where the guest's name is
    // then read from.
    Tick();
    const std::string uuid = KeychainUser();
    ASSERT_EQ(uuid.size(), 36u);
    net.userEvent(Net::UserLoggedOut);
    ASSERT_TRUE(TickUntil([&] { return SignedIn(); }));
    const std::vector<Registration> registrations = Registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].name, "Guest" + uuid);
    EXPECT_EQ(registrations[0].type, 9);
    EXPECT_EQ(registrations[0].uniqueID, uuid);
    EXPECT_EQ(user->GetStep(), cKPiOSKGSUserProcess::Ready);
}

TEST_F(KPUserProcessTest, ALoginWhileConnectingLinksOnceSignedIn) {
    // 1000 is also the account the sign-in below gets, so the lookup finds the player already
    // linked and no switch follows.
    ScriptAccountServer(0, 1000, "");
    user = new cKPiOSKGSUserProcess();
    net.userEvent(Net::UserLoggedIn);
    Run(1.0);
    // With no connection yet, the login is kept as a pending step and no link process is started.
    EXPECT_EQ(user->GetLinkProcess(), nullptr);
    EXPECT_EQ(user->GetPendingStep(), cKPiOSKGSUserProcess::Link);
    SignInAsPlatformPlayer();
    ASSERT_TRUE(TickUntil([&] { return user->GetLinkProcess() != nullptr; }));
    ASSERT_TRUE(TickUntil([&] { return Ended(user->GetLinkProcess()); }));
    // The nickname the link leaves behind goes out within this case, not
    // into the next one's server.
    ASSERT_TRUE(TickUntil([&] { return net.GetUserOnlineName() == Qe::PureUcs2(u"Ann GC"); }));
}

// The link as the server sees it, for each answer to the lookup.
TEST_F(KPUserProcessTest, TheLinkAttachesTheIdentityOrSwitchesAccountsAndReportsFriends) {
    struct Case {
        const char* what;
        int lookupCode;
        u64 owner;
        std::string identities;
        bool attaches;
        bool switches;
    };
    const Case cases[] = {
        {"already linked", 0, 1000, "", false, false},
        {"no owner, no platform identity", 66, 0, Bytes({0}), true, false},
        {"another account owns the player", 0, 999, "", false, true},
        {"no owner, another platform identity", 66, 0, Bytes({1, 1, 2}) + "G:9", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh server and connection, so the fixture is restarted by hand. The
        // first pass discards the framework's own SetUp, and the framework's TearDown closes the
        // last pass.
        TearDown();
        SetUp();
        requests.clear();
        SignInAsPlatformPlayer();
        ScriptAccountServer(c.lookupCode, c.owner, c.identities);
        // Drops the registration of the sign-in above, so one found later can come only from an
        // account switch.
        server->ClearReceived();
        user = new cKPiOSKGSUserProcess();
        net.userEvent(Net::UserLoggedIn);
        ASSERT_TRUE(TickUntil([&] { return Ended(user->GetLinkProcess()); }));
        // 19 is the length of the JSON text that follows.
        const std::string lookup = "P" + Bytes({7, 9, 1, 0, 19}) + "{\"Common\":\"G:1234\"}";
        EXPECT_TRUE(Sent(lookup)) << requests.size() << " link step " << user->GetLinkProcess()->GetStep() << " error " << user->GetLinkProcess()->GetErrorCode();
        // The identity list is asked for only when the lookup found no owner; a known owner
        // settles the case without it.
        EXPECT_EQ(Sent("P" + Bytes({7, 12})), c.lookupCode == 66);
        EXPECT_EQ(Sent("P" + Bytes({7, 6, 1, 0, 19}) + "{\"Common\":\"G:1234\"}" + Bytes({0})), c.attaches);
        // The friends are reported to the account that stays, linked before
        // or not; after a switch the report meets a connection that is still
        // signing in and is dropped (its outcome is not examined).
        const std::string friends = "S" + Bytes({3, 0, 1, 2, 2}) + "F1" + Bytes({2}) + "F2";
        if (!c.switches) {
            ASSERT_TRUE(TickUntil([&] { return Sent(friends); }));
        }
        if (c.switches) {
            // The old connection may still count as signed in when the link ends, so the new
            // registration has to be seen as well.
            ASSERT_TRUE(TickUntil([&] { return !Registrations().empty() && SignedIn(); }));
        }
        const std::vector<Registration> registrations = Registrations();
        EXPECT_EQ(!registrations.empty(), c.switches);
        if (c.switches) {
            ASSERT_FALSE(registrations.empty());
            EXPECT_EQ(registrations[0].type, 1);
            EXPECT_EQ(registrations[0].name, "Ann GC");
            EXPECT_EQ(registrations[0].uniqueID, "G:1234");
        }
        // The nickname follows: the server's name becomes the alias.
        ASSERT_TRUE(TickUntil([&] { return Sent("P" + Bytes({7, 5, 6}) + "Ann GC"); }));
        ASSERT_TRUE(TickUntil([&] { return net.GetUserOnlineName() == Qe::PureUcs2(u"Ann GC"); }));
    }
}

TEST_F(KPUserProcessTest, NoLinkWithoutAnAuthenticatedPlayer) {
    SignInAsPlatformPlayer();
    // Cleared after the sign-in, so the connection is up and the flag alone holds the link back.
    GameCenter::LocalPlayer().authenticated = false;
    ScriptAccountServer(0, 1000, "");
    user = new cKPiOSKGSUserProcess();
    net.userEvent(Net::UserLoggedIn);
    ASSERT_TRUE(TickUntil([&] { return Ended(user->GetLinkProcess()); }));
    // The link process still runs and ends; the extra second would let a late lookup, nickname or
    // friend report show up.
    Run(1.0);
    EXPECT_TRUE(requests.empty());
}

// A long alias goes to the server as whole characters within the request's
// 255-byte string, and becomes the local name only once the server took it.
TEST_F(KPUserProcessTest, ANicknameIsCutOnACharacterBoundary) {
    SignInAsPlatformPlayer();
    std::string alias;
    // Each character is two bytes in UTF-8, 400 bytes in all.
    for (int i = 0; i < 200; ++i) alias += "\xC3\xA9";
    GameCenter::LocalPlayer().alias = Qe::String(alias.c_str());
    ScriptAccountServer(0, 1000, "");
    RCOReference<cChangeDefaultNickNameToThirdPartyUserNameProcess> nick =
        new cChangeDefaultNickNameToThirdPartyUserNameProcess();
    ASSERT_TRUE(TickUntil([&] { return Ended(nick.Get()); }));
    ASSERT_EQ(requests.size(), 1u);
    // 255 bytes would split the 128th character, so 127 whole ones are sent, 254 bytes. The local
    // name below keeps all 200.
    EXPECT_EQ(requests[0], "P" + Bytes({7, 5, 254}) + alias.substr(0, 254));
    EXPECT_EQ(net.GetUserOnlineName().length(), 200);
}

} }  // namespace QE_TEST_FILE_SCOPE
