/*
 * Checks the profile transactions in both directions: the bytes a request puts on the wire, and
 * what is made of the answer. The fixture signs in to the in-memory fake server and then installs
 * a script that records each request and replies with the status and body the test has chosen, so
 * both must be set before the exchange runs. The random test skips the server and hands its
 * answers straight to ProcessResult. The last tests need no connection at all: they cover the
 * cutting of user names to a fixed size and the bounds of the scoreboard cache.
 */
#include "Process/PlatformLib/GameServerProfile.h"

#include "GUI/Font/GUIBasicFont.h"
#include "GameServerFixture.h"
#include "qe/Utf8Util.h"

#include <functional>
#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace GameServerTest;

namespace {

// The 19 bytes are 'T', the kind byte 1, 16 bytes of id and key, and at least a service byte. That
// minimum keeps the substr calls at offsets 2 and 18 in range.
bool IsRequest(const std::string& p) { return p.size() >= 19 && p[0] == 'T' && p[1] == 1; }

class GameServerProfileTest : public GameServerFixture {
protected:
    void SetUp() override {
        GameServerFixture::SetUp();
        manager = new GameServerTransactionManager(connection.Get());
        // The non-zero user id makes Params add a saved key. The sign-in comes before the script,
        // so its traffic never lands in the recorded requests.
        ASSERT_TRUE(SignIn(Params("Ann", 77, "")));
        // Every request is kept and answered with `status` and `body`.
        server->SetScript([this](const std::string& p, GameServerAnswer& a) {
            if (!IsRequest(p)) return false;
            requests.push_back(p);
            // Bytes 2 to 17 of the request are echoed, so the answer carries the id and key of the
            // transaction that asked. The status byte and the body follow.
            a.payloads.push_back(std::string("T") + '\1' + p.substr(2, 16) + static_cast<char>(status) + body);
            return true;
        });
    }
    void TearDown() override {
        // The manager was built on the connection, so it is ended while the connection and the
        // server are still there; the base class takes those down.
        End(manager);
        manager.Clear();
        GameServerFixture::TearDown();
    }

    // Runs the transaction to its end; the request's service byte and body.
    template <class T>
    std::string Exchange(const RCOReference<T>& t) {
        // Clearing first makes the count below cover this exchange alone. A refused or malformed
        // answer must also end in Finished, since this helper serves the error cases too.
        requests.clear();
        EXPECT_TRUE(TickUntil([&] { return t->GetState() == eProcessState::Finished; }));
        EXPECT_EQ(requests.size(), 1u);
        // Drops the 18 bytes before the service byte. With no request recorded it returns an empty
        // string, so the caller's comparison fails instead of reading a missing element.
        return requests.empty() ? std::string() : requests[0].substr(18);
    }

    RCOReference<GameServerTransactionManager> manager;
    std::vector<std::string> requests;
    // The script captures the fixture and reads status and body when a request arrives, so a test
    // can change them between exchanges without installing the script again.
    int status = 0;
    std::string body;
};

// A font that has every glyph except 'x'. It holds no glyph data, so HasGlyph is the only useful
// thing it can answer.
class NoLetterX : public GUI::cGUIBasicFont {
public:
    bool IsUploaded() const override { return false; }
    void Upload(Qe::GraphicsContext&, bool) override {}
    void RemoveFrom(Qe::GraphicsContext&) override {}
    void Destroy(Qe::Graphics&) override {}
    bool HasGlyph(unsigned short c) const override { return c != 'x'; }
    const GUI::sGlyphInfo* GetGlyphInfo(unsigned short) const override { return nullptr; }
};

// Even 24 characters of four bytes need only 96 bytes, so the buffer is large enough. A zero or
// negative result from the encoder becomes an empty string.
std::string Utf8(const tPinballUserNameString<24>& s) {
    char out[128];
    const int n = Qe::Utf8Util::encode(s.GetData(), s.GetCount(), out, sizeof out);
    return std::string(out, static_cast<size_t>(n > 0 ? n : 0));
}

std::string Text(const tPinballUtf8UserNameString<24>& s) {
    return std::string(s.GetText().data(), static_cast<size_t>(s.GetLength()));
}

const std::string kEllipsis = "\xE2\x80\xA6";

} // namespace

TEST_F(GameServerProfileTest, RequestsCarryTheirServiceAndBody) {
    Qe::DynamicArray<Qe::String> friends;
    std::string friendBytes;
    for (int i = 0; i < 300; ++i) {
        const std::string id = "G:" + std::to_string(i);
        friends.add(Qe::String(id.c_str()));
        // The count travels in one byte, so 255 ids are expected out of the 300 given, each with
        // its own length byte.
        if (i < 255) friendBytes += FakeGameServer::Str1L(id);
    }
    struct Case {
        const char* what;
        // A factory and not a ready transaction: each one is created when its turn comes, so no
        // other case's request can reach the server during an exchange.
        std::function<RCOReference<GameServerTransaction>()> make;
        std::string request; // service byte and body
    };
    const Case cases[] = {
        {"set user name", [&] { return RCOReference<GameServerTransaction>(new GameServerSetUserName("Bob", manager.Get())); },
         "P" + Bytes({7, 5, 3}) + "Bob"},
        {"set user unique id",
         [&] { return RCOReference<GameServerTransaction>(new GameServerSetUserUniqueID(1, "xyz", true, manager.Get())); },
         "P" + Bytes({7, 6, 1, 0, 3}) + "xyz" + Bytes({1})},
        {"get user unique id list",
         [&] { return RCOReference<GameServerTransaction>(new GameServerGetUserUniqueIDList(manager.Get())); },
         "P" + Bytes({7, 12})},
        {"lookup of a bare id, escaped",
         [&] {
             // The quote in the id must be escaped in the JSON, and the length byte counts the
             // escaped text: 11 bytes up to the opening quote of the value, 4 for the escaped id
             // and 2 to close make 17.
             return RCOReference<GameServerTransaction>(
                 new GameServerGetUserInfoByUniqueID(1, "a\"b", UniqueIDListFormat_Common, manager.Get()));
         },
         "P" + Bytes({7, 9, 1, 0, 17}) + "{\"Common\":\"a\\\"b\"}"},
        {"lookup of a bare number",
         [&] {
             return RCOReference<GameServerTransaction>(
                 new GameServerGetUserInfoByUniqueID(1, "12345", UniqueIDListFormat_Common, manager.Get()));
         },
         "P" + Bytes({7, 9, 1, 0, 18}) + "{\"Common\":\"12345\"}"},
        {"lookup in the server's form",
         [&] {
             return RCOReference<GameServerTransaction>(
                 new GameServerGetUserInfoByUniqueID(1, "{\"X\":1}", UniqueIDListFormat_Server, manager.Get()));
         },
         "P" + Bytes({7, 9, 1, 0, 7}) + "{\"X\":1}"},
        {"300 friends: the first 255",
         [&] { return RCOReference<GameServerTransaction>(new GSUpdateFriendsTransaction(manager.Get(), 1, friends)); },
         "S" + Bytes({3, 0, 1, 255}) + friendBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One answer serves all cases. It only has to bring the transaction to its end; what is
        // read from it is not checked here.
        body = std::string(1, '\0') + FakeGameServer::U64(5) + FakeGameServer::Str1L("x");
        RCOReference<GameServerTransaction> t = c.make();
        EXPECT_EQ(Exchange(t), c.request);
    }
}

TEST_F(GameServerProfileTest, ARenameTakesEffectOnlyWhenTheServerAgrees) {
    // The status byte of the answer comes back as the error code, and the name held by the
    // connection must not change.
    status = 9;
    RCOReference<GameServerSetUserName> refused = new GameServerSetUserName("Bob", manager.Get());
    Exchange(refused);
    EXPECT_EQ(refused->GetErrorCode(), 9);
    EXPECT_NE(Str(connection->GetUserName()), "Bob");
    status = 0;
    RCOReference<GameServerSetUserName> accepted = new GameServerSetUserName("Bob", manager.Get());
    Exchange(accepted);
    EXPECT_FALSE(accepted->HasError());
    EXPECT_EQ(Str(connection->GetUserName()), "Bob");
}

// Answers are outside input: each count and length is held against the
// bytes that are there.
TEST_F(GameServerProfileTest, AnswersAreReadAsFarAsTheirBytesGo) {
    const std::string u64 = FakeGameServer::U64(42);
    struct Case {
        const char* what;
        int kind; // 0 list, 1 lookup, 2 friends
        std::string answer;
        int error;
        std::string result; // entries as "type:id " / "user:name" / "value:user "
    };
    // Error 4 marks an answer that ends before the bytes it announces. A list keeps the entries
    // read up to then, so one of two gives "1:abc ". A lookup keeps nothing: an id without a
    // complete name leaves user id 0.
    const Case cases[] = {
        {"list: nothing", 0, "", 4, ""},
        {"list: count 0", 0, Bytes({0}), 0, ""},
        {"list: two entries", 0, Bytes({2, 1, 3}) + "abc" + Bytes({9, 1}) + "z", 0, "1:abc 9:z "},
        {"list: one of two entries", 0, Bytes({2, 1, 3}) + "abc", 4, "1:abc "},
        {"list: a length past the end", 0, Bytes({1, 1, 5}) + "ab", 4, ""},
        {"list: a lone type byte", 0, Bytes({1, 1}), 4, ""},
        {"lookup: eight bytes", 1, u64, 4, "0:"},
        {"lookup: id and name", 1, u64 + FakeGameServer::Str1L("Ann"), 0, "42:Ann"},
        {"lookup: name past the end", 1, u64 + Bytes({5}) + "An", 4, "0:"},
        {"friends: nothing", 2, "", 0, ""},
        {"friends: 5 announced, 25 bytes", 2, Bytes({5}) + FakeGameServer::U16(1) + FakeGameServer::U64(10) +
                                                  FakeGameServer::U16(2) + FakeGameServer::U64(20) + "12345",
         0, "1:10 2:20 "},
        {"friends: count 0 and bytes", 2, Bytes({0}) + FakeGameServer::U16(1) + FakeGameServer::U64(10), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body = c.answer;
        std::string result;
        int error = -1;
        if (c.kind == 0) {
            RCOReference<GameServerGetUserUniqueIDList> t = new GameServerGetUserUniqueIDList(manager.Get());
            Exchange(t);
            error = t->GetErrorCode();
            for (int i = 0; i < t->GetList().count; ++i)
                result += std::to_string(t->GetList().items[i].type) + ":" + Str(t->GetList().items[i].id) + " ";
        } else if (c.kind == 1) {
            RCOReference<GameServerGetUserInfoByUniqueID> t =
                new GameServerGetUserInfoByUniqueID(1, "p", UniqueIDListFormat_Common, manager.Get());
            Exchange(t);
            error = t->GetErrorCode();
            result = std::to_string(t->GetUserID()) + ":" + Str(t->GetUserName());
        } else {
            Qe::DynamicArray<Qe::String> none;
            // The friends sent do not matter here, only the answer. Its entries take 10 bytes
            // each, so 25 bytes after a count of 5 yield two entries and five unused bytes,
            // without an error. A count of 0 wins over any bytes behind it.
            RCOReference<GSUpdateFriendsTransaction> t = new GSUpdateFriendsTransaction(manager.Get(), 1, none);
            Exchange(t);
            error = t->GetErrorCode();
            for (int i = 0; i < t->GetFriends().count; ++i)
                result += std::to_string(t->GetFriends().items[i].value) + ":" +
                          std::to_string(t->GetFriends().items[i].userID) + " ";
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(result, c.result);
    }
}

// Fixed-seed random answers, cut and flipped, through every answer reader.
TEST_F(GameServerProfileTest, RandomAnswersNeverReadOutsideTheirBytes) {
    Qe::DynamicArray<Qe::String> none;
    // These are never sent; ProcessResult is called on them directly. The same five objects take
    // all 2000 answers, so what one answer leaves behind meets the next.
    RCOReference<GameServerTransaction> readers[] = {
        new GameServerSetUserName("Bob", manager.Get()),
        new GameServerSetUserUniqueID(1, "x", false, manager.Get()),
        new GameServerGetUserUniqueIDList(manager.Get()),
        new GameServerGetUserInfoByUniqueID(1, "x", UniqueIDListFormat_Common, manager.Get()),
        new GSUpdateFriendsTransaction(manager.Get(), 1, none),
    };
    const std::string seed = Bytes({3, 1, 3}) + "abc" + FakeGameServer::U64(42) + Bytes({2}) + FakeGameServer::U16(1) +
                             FakeGameServer::U64(10) + "xyz";
    std::mt19937 random(34);
    for (int i = 0; i < 2000; ++i) {
        // The seed has 28 bytes and the cut keeps 0 to 28 of them, so both the empty and the whole
        // answer occur.
        std::string bytes = seed.substr(0, random() % (seed.size() + 1));
        for (int k = static_cast<int>(random() % 4); k > 0 && !bytes.empty(); --k)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        // Exactly as long as the answer: a reader that goes past it trips ASan.
        RCOReference<DataBuffer> exact(new DataBuffer(static_cast<int>(bytes.size()), false));
        for (size_t k = 0; k < bytes.size(); ++k) exact->GetData()[k] = bytes[k];
        for (RCOReference<GameServerTransaction>& t : readers) {
            // Each reader gets a fresh ReadBuffer at position 0 over the same bytes, so none
            // depends on how far the one before it read.
            ReadBuffer answer(exact);
            t->ProcessResult(answer);
            // Catches a position moved past the end even when no byte there was touched, which
            // ASan would not see.
            EXPECT_LE(answer.GetPosition(), static_cast<int>(bytes.size()));
        }
    }
    // No tick has run since they were created, so they are still cancelled and ticked out here,
    // before the manager goes.
    for (RCOReference<GameServerTransaction>& t : readers) End(t);
}

// The limit is 24 bytes including the ellipsis, which takes three, so a name that is too long
// keeps at most 21 bytes of its own. Thirteen two-byte characters are 26 bytes; byte 21 would
// split the eleventh, so ten characters stay and the result has 23 bytes.
TEST(UserNameStrings, Utf8NamesAreCutOnCharacterBoundariesWithAnEllipsis) {
    const std::string e = "\xC3\xA9"; // two bytes
    struct Case {
        const char* what;
        std::string name;
        std::string stored;
    };
    const Case cases[] = {
        {"24 ASCII bytes", std::string(24, 'a'), std::string(24, 'a')},
        {"25 ASCII bytes", std::string(25, 'a'), std::string(21, 'a') + kEllipsis},
        {"12 two-byte characters", [&] { std::string s; for (int i = 0; i < 12; ++i) s += e; return s; }(),
         [&] { std::string s; for (int i = 0; i < 12; ++i) s += e; return s; }()},
        {"13 two-byte characters", [&] { std::string s; for (int i = 0; i < 13; ++i) s += e; return s; }(),
         [&] { std::string s; for (int i = 0; i < 10; ++i) s += e; return s + kEllipsis; }()},
        {"ASCII then two-byte", std::string(20, 'a') + e + e + e, std::string(20, 'a') + kEllipsis},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tPinballUtf8UserNameString<24> s(Qe::PureString(c.name.data(), static_cast<int>(c.name.size())));
        EXPECT_EQ(Text(s), c.stored);
        EXPECT_LE(s.GetLength(), 24);
    }
}

// Here the limit counts characters, not bytes. At most 23 come from the name and the ellipsis is
// the 24th, so a name of exactly 24 characters already loses its last one.
TEST(UserNameStrings, WideNamesKeep23CharactersAndMarkMissingGlyphs) {
    NoLetterX font;
    struct Case {
        const char* what;
        std::string name;
        // With null no glyph is looked up and no character is replaced; with a font, each missing
        // glyph becomes '?'.
        GUI::cGUIBasicFont* font;
        std::string stored;
    };
    const Case cases[] = {
        {"23 characters", std::string(23, 'a'), nullptr, std::string(23, 'a')},
        {"24 characters", std::string(24, 'a'), nullptr, std::string(23, 'a') + kEllipsis},
        {"40 characters", std::string(40, 'a'), nullptr, std::string(23, 'a') + kEllipsis},
        {"a glyph the font lacks", "axa", &font, "a?a"},
        {"broken UTF-8 stops early", std::string("ab") + "\xC3", nullptr, "ab" + kEllipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tPinballUserNameString<24> s(Qe::PureString(c.name.data(), static_cast<int>(c.name.size())), c.font);
        EXPECT_EQ(Utf8(s), c.stored);
        EXPECT_LE(s.GetCount(), 24);
    }
}

// The total of 1000 and the three entries held are separate numbers: the total is stored as given,
// while the entry count limits which indexes can be written.
TEST(ScoreboardCache, EntriesAreBoundedAndFilledByIndex) {
    RCOReference<ScoreboardCache> cache(new ScoreboardCache(1000, 3));
    EXPECT_EQ(cache->GetTotal(), 1000);
    ASSERT_EQ(cache->GetCount(), 3);
    cache->SetEntry(1, OnlineID(Qe::PureString("p1")), 7, "Ann", 123456789012LL);
    cache->SetEntry(3, OnlineID(Qe::PureString("p3")), 9, "Nobody", 1); // at the count: ignored
    // A null name is accepted and stored as an empty one.
    cache->SetEntry(2, OnlineID(Qe::PureString("p2")), 8, nullptr, 5);
    EXPECT_EQ(Str(cache->GetEntry(1).player.name), "p1");
    // The score needs more than 32 bits, so a narrower field anywhere on the way would change it.
    EXPECT_EQ(cache->GetEntry(1).score, 123456789012LL);
    EXPECT_EQ(Text(cache->GetEntry(1).name), "Ann");
    EXPECT_EQ(Text(cache->GetEntry(2).name), "");
    EXPECT_EQ(cache->GetCount(), 3);
    // Ranks follow the position and not the score: entry 0, which was never filled, gets rank 1.
    cache->ReAssignRanks();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache->GetEntry(i).rank, i + 1);
    // Creating again reuses the object: 500 entries are held to kCapacity, a negative count
    // becomes 0, and the "Ann" stored at index 1 must be gone.
    cache->Create(5, 500);
    EXPECT_EQ(cache->GetCount(), ScoreboardCache::kCapacity);
    EXPECT_EQ(Text(cache->GetEntry(1).name), "");
    cache->Create(5, -1);
    EXPECT_EQ(cache->GetCount(), 0);
    cache->Clear();
    EXPECT_EQ(cache->GetTotal(), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
