/*
 * Runs the game configuration service on hand-fed process time, with a loopback HTTP server and a
 * temporary cache folder around it. The service asks plain functions for its URL and user, so a
 * test steers it through gUrl and gUser, even while it runs. Start creates the service, Run moves
 * time on and waits for downloads in flight, and OnConfig records what is announced. The tests
 * then compare the source, the data, the cache file and the server's request counts. Files have to
 * be in place before Start, because the service loads its cache or default package when it begins.
 */
#include "Process/PlatformLib/GameServerConfig.h"

#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/SSLSocket.h"
#include "Process/PlatformLib/System.h"
#include "net/LoopbackServer.h"
#include "net/TestCertificates.h"
#include "qe/FileSystem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::LoopbackHTTPServer;

namespace {

// Globals, since the service takes its URL and user sources as plain function pointers, which
// cannot carry a fixture with them.
std::string gUrl;
u64 gUser = 7;
Qe::String ReadUrl() { return Qe::String(gUrl.c_str()); }
u64 ReadUser() { return gUser; }

std::string Md5(const std::string& bytes) {
    const Qe::String hash = DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size()))->GetMD5Hash();
    const Qe::PureString view(hash);
    return std::string(view.data(), static_cast<size_t>(view.length()));
}

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for negative values other than EOF,
    // which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

LoopbackHTTPServer::Response Reply(int status, const std::string& body) {
    LoopbackHTTPServer::Response r;
    r.status = status;
    r.body = body;
    return r;
}

// Keeps its own copy of the bytes, so that it can still be compared after the service has moved on
// to other data.
struct Announcement {
    eGSConfigSource source;
    std::string data;
};

class GameServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/gameconfig-test-XXXXXX";
        folder = mkdtemp(name);
        Qe::fileSystem->setNMaxOpenedFiles(16);
        System::Get()->SetCacheFolder(Qe::PureString(folder.c_str()));
        // Makes the test certificates' CA known to the client, which the https server below relies
        // on.
        Singleton<SSLConf>::Get()->SetCAFile(NetTest::TestCertificates::Get().caFile.c_str());
        gUrl.clear();
        gUser = 7;
        // Some tests call SetUp again in their own body, so what an earlier round left in the
        // fixture has to be emptied here.
        announced.clear();
        GameServerConfig::SetUrlSource(&ReadUrl);
        GameServerConfig::SetUserSource(&ReadUser);
        // Nothing exists at this path until a test writes the file, so by default there is no
        // default package.
        GameServerConfig::SetDefaultPackagePath(Qe::PureString((folder + "/DefaultGameConfig.qep").c_str()));
        // The process manager outlives the tests, so time goes on from its last value; starting
        // from zero would run its clock backwards.
        now = gProcessManager.GetLastTime();
    }

    // Shutdown needs ticks to take effect, so the manager is driven until it lets go of the
    // service, for 200 ticks or 2 s of process time at most. The reference is dropped after that.
    // Tests also call this between cases, and it does nothing to the service when none was
    // started.
    void TearDown() override {
        if (config) {
            config->Shutdown();
            for (int i = 0; i < 200 && gProcessManager.IsRegistered(config.Get()); ++i) Tick(0.01);
            config->Shutdown_AtExit();
            config.Clear();
        }
        GameServerConfig::SetUrlSource(nullptr);
        GameServerConfig::SetUserSource(nullptr);
        GameServerConfig::SetDefaultPackagePath(Qe::PureString());
        Singleton<SSLConf>::Get()->SetCAFile("");
        // Has to come before the folder is removed, or a save still running could write into it.
        SaveFileJob::WaitForAllSaves(); // the cache saves run on the file worker
        std::system(("rm -rf " + folder).c_str());
    }

    void Start() {
        config = new GameServerConfig();
        // Registered before the first tick, so the announcement of the initial load is caught as
        // well.
        config->configurationChanged.Register<GameServerConfigTest, &GameServerConfigTest::OnConfig>(this);
    }

    void OnConfig(eGSConfigSource source, ReadBuffer data) {
        // Takes the bytes from the read position on, which is the part not yet consumed.
        announced.push_back({source, std::string(data.GetData() + data.GetPosition(), static_cast<size_t>(data.GetRemaining()))});
    }

    // UpdateAt wants the absolute time, so the step is added to the running clock first.
    void Tick(double dt = 0.1) { gProcessManager.UpdateAt(now += dt); }

    // Ticks of dt for `seconds` of process time; a download in flight is
    // given real time (bounded) to reach the loopback server and back.
    void Run(double seconds, double dt = 0.1) {
        // Adding 0.5 rounds to the nearest count; plain truncation would lose a tick whenever the
        // division lands just below a whole number.
        const int n = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < n; ++i) {
            Tick(dt);
            // Waits up to 5000 rounds of at least 1 ms real time, but each adds 0.0001 s of
            // process time, so a full wait moves the clock by 0.5 s at most. The ten-second retry
            // can thus be timed even though the network takes real time.
            for (int k = 0; k < 5000 && config && config->GetRequest() &&
                            config->GetRequest()->GetState() != eProcessState::Finished;
                 ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                gProcessManager.UpdateAt(now += 0.0001);
            }
            // Gives the service a turn to deal with a finished request before the next full step.
            Tick(0.0001);
        }
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    void WriteCache(u64 user, const std::string& bytes) {
        // Uses the service's own file name and the checksum layout, as the service would not
        // accept bare bytes as a cache file.
        RCOReference<SaveFileJob> job(new SaveFileJob(Qe::PureString(Path(Str(GameServerConfig::CacheFileName(user))).c_str()),
                                                      DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size())),
                                                      FileSecurity_Checksum));
        job->Start();
        // ASSERT returns from this helper alone; the calling test goes on, though it is marked as
        // failed.
        ASSERT_FALSE(job->HasError());
    }
    std::string ReadCache(u64 user) {
        RCOReference<DataBuffer> data = LoadFileJob::LoadData(
            Qe::PureString(Path(Str(GameServerConfig::CacheFileName(user))).c_str()), FileSecurity_Checksum, false);
        return data ? std::string(data->GetData(), static_cast<size_t>(data->GetLength())) : std::string("<none>");
    }
    bool Exists(const std::string& name) const {
        struct stat info {};
        return stat(Path(name).c_str(), &info) == 0;
    }
    std::string Data() const {
        RCOReference<DataBuffer> d = config->GetData();
        return d ? std::string(d->GetData(), static_cast<size_t>(d->GetLength())) : std::string("<none>");
    }
    // An empty PureString may have a null pointer, which std::string must not be given, even with
    // length 0.
    static std::string Str(Qe::PureString s) { return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length())); }

    std::string folder;
    double now = 0.0;
    RCOReference<GameServerConfig> config;
    std::vector<Announcement> announced;
};

} // namespace

TEST(GameServerConfigUrl, TheHashSitsBetweenTheLastUnderscoreAndTheLastDot) {
    struct Case {
        const char* url;
        bool hashed;
        const char* hash;
    };
    // The inner dot of "ABCD.tar.gz" stays in the hash, since the last dot ends it. With "_." the
    // hash is present but empty, which still counts as hashed. In the "game_config" case the one
    // dot is in the host name, ahead of the underscore, and "game_abc" has no dot at all.
    const Case cases[] = {
        {"https://cdn.example/cfg/game_0123abcd.bin", true, "0123abcd"},
        {"https://cdn.example/a_b/game_config_ABCD.tar.gz", true, "ABCD.tar"},
        {"https://cdn.example/game_.bin", true, ""},
        {"https://cdn.example/gameconfig", false, ""},
        // The last '.' comes before the last '_': no hash, not a negative length.
        {"https://cdn.example/game_config", false, ""},
        {"game_abc", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Qe::PureString hash;
        EXPECT_EQ(GameServerConfig::UrlHash(c.url, hash), c.hashed);
        if (c.hashed) {
            EXPECT_EQ(std::string(hash.data(), static_cast<size_t>(hash.length())), c.hash);
        }
    }
}

TEST_F(GameServerConfigTest, WithoutAUrlTheCacheOrTheDefaultLoadsOnceAndNothingIsFetched) {
    struct Case {
        const char* what;
        bool cache;
        std::string defaultPackage; // empty: none
        eGSConfigSource source;
        std::string data;
    };
    const Case cases[] = {
        {"cache and default", true, "default", GSConfigSource_Cache, "cached"},
        {"default only", false, "default", GSConfigSource_Default, "default"},
        {"nothing", false, "", GSConfigSource_None, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts every case with an empty folder, no service and no recorded announcements; the
        // first round just replaces what the fixture had set up.
        TearDown();
        SetUp();
        if (c.cache) WriteCache(7, "cached");
        if (!c.defaultPackage.empty()) WriteFile("DefaultGameConfig.qep", c.defaultPackage);
        Start();
        // Long enough for a repeated load or a retry to show up as a second announcement.
        Run(30.0);
        EXPECT_EQ(config->GetStep(), GameServerConfig::Idle);
        EXPECT_EQ(config->GetSource(), c.source);
        EXPECT_EQ(Data(), c.data);
        EXPECT_EQ(config->GetRequest().Get(), nullptr);
        // When neither file exists nothing is announced at all, not even an announcement of empty
        // data.
        ASSERT_EQ(announced.size(), c.source == GSConfigSource_None ? 0u : 1u);
        if (!announced.empty()) {
            EXPECT_EQ(announced[0].source, c.source);
            EXPECT_EQ(announced[0].data, c.data);
        }
    }
}

TEST_F(GameServerConfigTest, AUrlNamingTheCachedDataInEitherCaseFetchesNothing) {
    LoopbackHTTPServer server(false);
    WriteCache(7, "cached block");
    // Hash text means the same in either case, so the comparison with the cached data has to
    // ignore case.
    for (const std::string& hash : {Md5("cached block"), Upper(Md5("cached block"))}) {
        SCOPED_TRACE(hash);
        gUrl = server.Url("/config_" + hash + ".bin");
        Start();
        Run(20.0);
        EXPECT_EQ(config->GetSource(), GSConfigSource_Cache);
        EXPECT_EQ(server.RequestCount("/config_" + hash + ".bin"), 0);
        // The next round needs a new service, and SetUp gives it a new folder, so the cache file
        // is written once more.
        TearDown();
        SetUp();
        WriteCache(7, "cached block");
    }
}

// One download replaces the data, is stored for the user (old single-user
// files removed) and announced; then the service stays idle.
TEST_F(GameServerConfigTest, ANewHashIsFetchedOnceStoredAndAnnounced) {
    // The flag chooses the protocol: false serves http, true https.
    LoopbackHTTPServer server(false);
    WriteCache(7, "old block");
    // Files under the old names, which carry no user id; a successful download is expected to
    // clear them away.
    WriteFile("GameConfigCache.dat", "legacy");
    WriteFile("GameConfigCache.qep", "legacy");
    const std::string body = "new block";
    const std::string path = "/config_" + Md5(body) + ".bin";
    server.Route(path, Reply(200, body));
    gUrl = server.Url(path);
    Start();
    Run(20.0);
    // Once stored, the data's MD5 matches the URL, so the checks in the rest of the 20 s find
    // nothing to fetch.
    EXPECT_EQ(server.RequestCount(path), 1);
    EXPECT_EQ(config->GetSource(), GSConfigSource_Download);
    EXPECT_EQ(Data(), body);
    EXPECT_EQ(ReadCache(7), body);
    EXPECT_FALSE(Exists("GameConfigCache.dat"));
    EXPECT_FALSE(Exists("GameConfigCache.qep"));
    // The first announcement is the cached "old block", the second the download.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1].source, GSConfigSource_Download);
    EXPECT_EQ(announced[1].data, body);
    EXPECT_EQ(config->GetStep(), GameServerConfig::Idle);
}

// A failed download keeps the data in hand and is tried again 10 s later,
// not at once: among the failures a body that is not the file the URL names,
// which would otherwise be stored and fetched again on every idle check.
TEST_F(GameServerConfigTest, AFailedDownloadKeepsTheDataAndRetriesAfterTenSeconds) {
    const std::string body = "new block";
    struct Case {
        const char* what;
        int status;
        std::string served;
        std::string hash;   // named in the URL
        bool secure;
    };
    // One byte over the limit. Its URL carries its true MD5, so the size is the one thing that can
    // refuse it.
    const std::string big(kMaxDownloadBytes + 1, 'x');
    // Each case is wrong in a single respect where possible: the 500 reply carries the right body
    // and a matching hash, so the status alone must refuse it, while "other block" comes with
    // status 200 and fails by its hash.
    const Case cases[] = {
        {"500 with a body", 500, body, Md5(body), false},
        {"304", 304, "", Md5(body), false},
        {"404", 404, "", Md5(body), false},
        {"a body with another MD5", 200, "other block", Md5(body), false},
        {"a body over the bound", 200, big, Md5(big), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        LoopbackHTTPServer server(c.secure);
        WriteCache(7, "old block");
        const std::string path = "/config_" + c.hash + ".bin";
        server.Route(path, Reply(c.status, c.served));
        gUrl = server.Url(path);
        Start();
        // The first request goes out and fails within this second. At 1.0 + 8.5 = 9.5 s there must
        // still be one request, and at 11.0 s the ten-second wait is over and the second has been
        // made.
        Run(1.0);
        EXPECT_EQ(server.RequestCount(path), 1);
        EXPECT_EQ(config->GetSource(), GSConfigSource_Cache);
        EXPECT_EQ(Data(), "old block");
        // The file on disk is checked too: a refused body must not replace it.
        EXPECT_EQ(ReadCache(7), "old block");
        Run(8.5);
        EXPECT_EQ(server.RequestCount(path), 1);
        Run(1.5);
        EXPECT_EQ(server.RequestCount(path), 2);
        // The one announcement is that of the cache; failed downloads are not announced.
        EXPECT_EQ(announced.size(), 1u);
    }
}

// A URL without a hash has nothing that vouches for its body: it is fetched
// only over https, and only while no cached or downloaded data is held.
TEST_F(GameServerConfigTest, AUrlWithoutAHashIsFetchedOverHttpsOnlyWhileNoCacheIsHeld) {
    const std::string body = "plain block";
    {
        LoopbackHTTPServer server(false);
        server.Route("/config", Reply(200, body));
        gUrl = server.Url("/config");
        Start();
        Run(15.0);
        // Over http the request is not even sent, rather than sent and its answer refused.
        EXPECT_EQ(server.RequestCount("/config"), 0);
        EXPECT_EQ(config->GetSource(), GSConfigSource_None);
        // The service is shut down inside this scope, while the server it was pointed at still
        // exists.
        TearDown();
        SetUp();
    }
    LoopbackHTTPServer server(true);
    // No dot follows the underscore, so the name looks hashed but counts as a URL without a hash.
    server.Route("/game_config", Reply(200, body));
    gUrl = server.Url("/game_config");
    Start();
    Run(15.0);
    EXPECT_EQ(server.RequestCount("/game_config"), 1);
    EXPECT_EQ(config->GetSource(), GSConfigSource_Download);
    EXPECT_EQ(ReadCache(7), body);
    // Restarted with the stored block: the same URL fetches nothing.
    TearDown();
    SetUp();
    // SetUp has made a new, empty folder, so the block stored by the first run is put back by
    // hand.
    WriteCache(7, body);
    gUrl = server.Url("/game_config");
    Start();
    Run(15.0);
    // The server has served both runs, so a count still at 1 means that the second run asked for
    // nothing.
    EXPECT_EQ(server.RequestCount("/game_config"), 1);
    EXPECT_EQ(config->GetSource(), GSConfigSource_Cache);
}

TEST_F(GameServerConfigTest, AnotherUserLoadsTheirOwnCacheFile) {
    WriteCache(7, "seven");
    WriteCache(8, "eight");
    Start();
    Run(1.0);
    EXPECT_EQ(Data(), "seven");
    // Changed under a running service: it has to notice by itself and switch files within the next
    // second.
    gUser = 8;
    Run(1.0);
    EXPECT_EQ(config->GetSource(), GSConfigSource_Cache);
    EXPECT_EQ(config->GetUserID(), 8u);
    EXPECT_EQ(Data(), "eight");
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back().data, "eight");
}

// Cache files are outside input: a damaged or oversized one loads as no data
// and the default package takes its place.
TEST_F(GameServerConfigTest, ADamagedCacheFileFallsBackToTheDefaultPackage) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Made from a real cache file, so that everything in it but the last data byte is right and
    // the digest check has to find the damage.
    std::string flipped;
    {
        WriteCache(7, "cached block");
        std::ifstream in(Path("GameConfigCache_7.dat"), std::ios::binary);
        // Stream-buffer iterators read raw bytes; formatted extraction would skip whitespace among
        // them.
        flipped.assign(std::istreambuf_iterator<char>(in), {});
        flipped.back() ^= 1;
    }
    // The last case has the file's shape, a marker, 32 digest bytes and then data, but its data is
    // one byte over the limit.
    const Case cases[] = {
        {"a flipped byte", flipped},
        {"cut to the marker", flipped.substr(0, 1)},
        {"empty", ""},
        {"over the bound", std::string(1, '\1') + std::string(32, '\0') + std::string(kMaxDownloadBytes + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        WriteFile("GameConfigCache_7.dat", c.bytes);
        WriteFile("DefaultGameConfig.qep", "default");
        Start();
        Run(1.0);
        EXPECT_EQ(config->GetSource(), GSConfigSource_Default);
        EXPECT_EQ(Data(), "default");
    }
}

// The announced URL is outside input: random texts (fixed seed) through the
// idle check and the download step end in the idle check or a refused or
// failed fetch, never worse.
TEST_F(GameServerConfigTest, RandomUrlsNeverHarmTheService) {
    WriteCache(7, "cached block");
    Start();
    // Lets the cache load before the first random URL appears, so there is data in hand to lose.
    Run(0.5);
    std::mt19937 random(34);
    // Weighted towards what the URL parsing looks at: '_' and '.' are in it twice and so come up
    // twice as often. A control byte, a byte that is not valid UTF-8 and a '%' are mixed in.
    const std::string alphabet = "_._./:hts0aF\x01\xff%";
    for (int i = 0; i < 300; ++i) {
        // Odd rounds start as https, so that without a valid hash the secure path is reached as
        // well.
        std::string url = i % 2 ? "https://" : "";
        // Gives 0 to 39 characters; 0 in an even round is the empty URL.
        const int n = static_cast<int>(random() % 40);
        for (int k = 0; k < n; ++k) url += alphabet[random() % alphabet.size()];
        // Closed port: a fetch, when one starts, fails at once.
        gUrl = url.find("https://") == 0 ? "https://127.0.0.1:1/" + url.substr(8) : url;
        Run(0.2);
    }
    // Whatever the 300 URLs led to, the cached data must still be the data in hand.
    EXPECT_EQ(Data(), "cached block");
}

} }  // namespace QE_TEST_FILE_SCOPE
