#include "wob/Process/Online/support/DownloadFixture.h"

#include "Process/Online/UpdatePackageProcesses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace DownloadTest;
namespace fs = std::filesystem;

class VersionedDownload : public DownloadFixture {
protected:
    fs::path Temporary() const { return Library() / "TableCatalog.qep.tmp"; }
    fs::path Final() const { return Library() / "TableCatalog.qep"; }

    // A downloader holding version `current`, handed `reply` in pieces
    // cut at `cuts`, then the reply's end.
    PlatformLib::RCOReference<PTSDownloader> Feed(int current, const std::string& reply,
                                                  const std::vector<size_t>& cuts = {}, bool finish = true)
    {
        PlatformLib::RCOReference<PTSDownloader> d(new PTSDownloader());
        EXPECT_TRUE(d->PrepareDownload(current));
        size_t from = 0;
        std::vector<size_t> ends = cuts;
        ends.push_back(reply.size());
        for (size_t end : ends) {
            if (end <= from || d->GetStatus() != cPackageDownloader::StatusDownloading) continue;
            d->DidReceiveData(reply.data() + from, static_cast<int>(end - from));
            from = end;
        }
        if (finish) d->DidFinishLoading(200);
        return d;
    }

    // An update process run to its end against a loopback server.
    PlatformLib::RCOReference<cUpdateTableCatalogProcess> Update(int current)
    {
        PlatformLib::RCOReference<cUpdateTableCatalogProcess> process = cUpdateTableCatalogProcess::Create(current);
        EXPECT_TRUE(TickUntil([&] { return process->GetState() == PlatformLib::eProcessState::Finished; }));
        return process;
    }
};

// The prefix and the header may be cut anywhere: every split reads as the
// whole reply did, and only the payload reaches the file.
TEST_F(VersionedDownload, AReplyCutAnywhereReadsAsOneChunk)
{
    const std::string package = Bytes(300);
    const std::string header = NewVersionHeader(9, package);
    const std::string reply = Reply(header, package);
    const size_t headerEnd = 8 + header.size();
    const std::vector<std::vector<size_t>> splits = {
        {}, {2}, {3}, {8}, {8 + 5}, {headerEnd - 1}, {headerEnd}, {headerEnd + 1}, {1, 2, 3, 4, 5, 6, 7, 20, 40},
    };
    for (const std::vector<size_t>& cuts : splits) {
        SCOPED_TRACE(cuts.empty() ? 0 : cuts[0]);
        fs::remove(Final());
        PlatformLib::RCOReference<PTSDownloader> d = Feed(8, reply, cuts);
        EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusDone);
        EXPECT_EQ(d->m_newVersion, 9);
        EXPECT_EQ(ReadFile(Final()), package);
        EXPECT_FALSE(fs::exists(Temporary()));
    }
}

// Replies that fail, what they leave behind and what they never write.
TEST_F(VersionedDownload, BadRepliesFailAndKeepOrDropTheTemporaryFile)
{
    const std::string package = Bytes(64);
    const std::string good = NewVersionHeader(9, package);
    std::string wrongMagic = Reply(good, package);
    wrongMagic[0] = 0x00;
    std::string huge = Le32(0xAF173990u) + Le32(64 * 1024 + 1) + "status = newVersion\n";
    const std::string badCrc = "status = newVersion\nsize = 64\ncrc = " + std::to_string(Crc(package) ^ 1) + "\nversion = 9\n";
    struct Case {
        const char* name;
        std::string reply;
        bool temporaryKept;
    } cases[] = {
        {"magic", wrongMagic, true},
        {"header length 0", Reply("", package), true},
        {"header over 64 KiB", huge, true},
        {"size not a number", Reply("status = newVersion\nsize = 6x4\ncrc = 1\nversion = 9\n", package), true},
        {"crc missing", Reply("status = newVersion\nsize = 64\nversion = 9\n", package), true},
        {"version not whole", Reply("status = newVersion\nsize = 64\ncrc = 1\nversion = 9.5\n", package), true},
        {"size over the cap", Reply("status = newVersion\nsize = 99999999\ncrc = 1\nversion = 9\n", package), true},
        {"longer than its size", Reply(good, package + "x"), true},
        {"crc differs", Reply(badCrc, package), false},
        {"short", Reply(good, package.substr(0, 63)), false},
        {"other status", Reply("status = maybe\n"), false},
        {"header that does not parse", Reply("status = {"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Temporary());
        PlatformLib::RCOReference<PTSDownloader> d = Feed(8, c.reply);
        EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusFailed);
        EXPECT_EQ(fs::exists(Temporary()), c.temporaryKept);
        if (c.temporaryKept) {
            EXPECT_EQ(fs::file_size(Temporary()), 0u) << "nothing of a refused reply is written";
        }
        EXPECT_FALSE(fs::exists(Final()));
    }
}

// "noNewVersion" ends the download without a package, deleting what an
// earlier broken download left; a package not newer than the one held is
// verified and dropped.
TEST_F(VersionedDownload, NoNewVersionAndSameVersionInstallNothing)
{
    CatalogueTest::WriteFile(Temporary(), Bytes(40));
    PlatformLib::RCOReference<PTSDownloader> d = Feed(8, Reply("status = noNewVersion\n"));
    EXPECT_EQ(d->GetOffset(), 40);
    EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusDone);
    EXPECT_EQ(d->m_newVersion, -1);
    EXPECT_FALSE(fs::exists(Temporary()));

    const std::string package = Bytes(50);
    d = Feed(9, Reply(NewVersionHeader(9, package), package));
    EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusDone);
    EXPECT_EQ(d->m_newVersion, 9);
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_FALSE(fs::exists(Final()));
}

// The installed package replaces the old one in one rename: when that
// fails the old one stays and the download reports the failure.
TEST_F(VersionedDownload, AFailedInstallKeepsTheOldPackage)
{
    fs::create_directories(Final() / "held");
    const std::string package = Bytes(50);
    PlatformLib::RCOReference<PTSDownloader> d = Feed(8, Reply(NewVersionHeader(9, package), package));
    EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusFailed);
    EXPECT_TRUE(fs::is_directory(Final() / "held"));
}

// A resumed reply must continue the release the held bytes began; another
// release's header drops them, so the next attempt starts at 0.
TEST_F(VersionedDownload, AResumeOfAnotherReleaseStartsAgain)
{
    const std::string first = Bytes(200, 1);
    const std::string header = NewVersionHeader(9, first);
    PlatformLib::RCOReference<PTSDownloader> d = Feed(8, Reply(header, first.substr(0, 120)), {}, false);
    d->DidFailWithError(Qe::String("cut"));
    ASSERT_EQ(fs::file_size(Temporary()), 120u);

    const std::string second = Bytes(200, 2);
    d = Feed(8, Reply(NewVersionHeader(10, second), second.substr(120)));
    EXPECT_EQ(d->GetOffset(), 120);
    EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusFailed);
    EXPECT_EQ(fs::file_size(Temporary()), 0u);

    d = Feed(8, Reply(NewVersionHeader(10, second), second));
    EXPECT_EQ(d->GetOffset(), 0);
    EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusDone);
    EXPECT_EQ(ReadFile(Final()), second);
}

// Over loopback TLS: the request is the fixed text POSTed as an octet
// stream, a transfer cut after 700 payload bytes resumes from 700, and the
// package that arrives in two parts is verified as one and handed over.
TEST_F(VersionedDownload, TheUpdateProcessFetchesResumesAndHandsOverThePackage)
{
    NetTest::LoopbackHTTPServer server(true);
    gGameConfig.Set("CatalogueURL", Qe::PureString(server.Url("/catalogue", "localhost").c_str()));

    CatalogueTest::WriteFile(Temporary(), Bytes(1200));
    server.Route("/catalogue", NetTest::LoopbackHTTPServer::Response{200, Reply("status = noNewVersion\n"), "", 0, false});
    PlatformLib::RCOReference<cUpdateTableCatalogProcess> process = Update(7);
    const NetTest::LoopbackHTTPServer::Request request = server.LastRequest("/catalogue");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "{\n\"version\": 7,\n\"offset\": 1200\n}\n");
    EXPECT_EQ(request.Header("Content-Type"), "application/octet-stream");
    EXPECT_FALSE(process->HasError());
    EXPECT_EQ(process->GetNewVersion(), 7);
    EXPECT_TRUE(process->GetData().IsNull());
    EXPECT_FALSE(fs::exists(Temporary()));

    const std::string package = Bytes(5000, 3);
    const std::string header = NewVersionHeader(9, package);
    std::vector<std::string> bodies;
    server.RouteScript("/catalogue", [&](const NetTest::LoopbackHTTPServer::Request& r) {
        bodies.push_back(r.body);
        NetTest::LoopbackHTTPServer::Response answer{200, "", "", 0, false};
        if (bodies.size() == 1) {
            answer.body = Reply(header, package);
            answer.closeAfter = static_cast<long>(8 + header.size() + 700);
            answer.splits = {2, 8, 8 + header.size() / 2};
        } else {
            answer.body = Reply(header, package.substr(700));
        }
        return answer;
    });
    process = Update(8);
    EXPECT_TRUE(process->HasError());
    EXPECT_EQ(process->GetErrorCode(), -1);
    EXPECT_EQ(fs::file_size(Temporary()), 700u);

    process = Update(8);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], "{\n\"version\": 8,\n\"offset\": 700\n}\n");
    EXPECT_FALSE(process->HasError());
    EXPECT_EQ(process->GetNewVersion(), 9);
    ASSERT_FALSE(process->GetData().IsNull());
    EXPECT_EQ(std::string(process->GetData()->GetData(), process->GetData()->GetLength()), package);
    EXPECT_EQ(ReadFile(Final()), package);
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_EQ(std::string(loadCachedPts()->GetData(), package.size()), package);
}

// A reply refused while it arrives (an error page instead of a package)
// ends the connection from inside its own delivery; the bytes held stay.
TEST_F(VersionedDownload, AReplyRefusedMidTransferEndsTheDownload)
{
    NetTest::LoopbackHTTPServer server(true);
    gGameConfig.Set("CatalogueURL", Qe::PureString(server.Url("/catalogue", "localhost").c_str()));
    server.Route("/catalogue", NetTest::LoopbackHTTPServer::Response(500, std::string(20000, '<')));
    CatalogueTest::WriteFile(Temporary(), Bytes(30));
    PlatformLib::RCOReference<cUpdateTableCatalogProcess> process = Update(8);
    EXPECT_EQ(process->GetErrorCode(), -1);
    EXPECT_EQ(fs::file_size(Temporary()), 30u);
    for (int i = 0; i < 10; ++i) Tick();  // the request winds down without its receiver
    EXPECT_EQ(server.RequestCount("/catalogue"), 1);
}

// Without an https endpoint nothing is sent: the update ends at once with
// error -1 and the package held stays.
TEST_F(VersionedDownload, WithoutAnHttpsEndpointTheUpdateEndsAtOnce)
{
    NetTest::LoopbackHTTPServer server(false);
    server.Route("/catalogue", NetTest::LoopbackHTTPServer::Response{200, Reply("status = noNewVersion\n"), "", 0, false});
    CatalogueTest::WriteFile(Final(), std::string("old"));
    for (std::string url : {std::string(), server.Url("/catalogue")}) {
        SCOPED_TRACE(url);
        gGameConfig.Set("CatalogueURL", Qe::PureString(url.c_str()));
        PlatformLib::RCOReference<cUpdateTableCatalogProcess> process = cUpdateTableCatalogProcess::Create(8);
        for (int i = 0; i < 4; ++i) Tick();
        EXPECT_EQ(process->GetState(), PlatformLib::eProcessState::Finished);
        EXPECT_EQ(process->GetErrorCode(), -1);
    }
    EXPECT_EQ(server.RequestCount("/catalogue"), 0);
    EXPECT_EQ(ReadFile(Final()), "old");
}

// The loaders give the file's exact bytes, an empty buffer for an empty
// file, none for a missing one.
TEST_F(VersionedDownload, TheLoadersReadTheFinalFiles)
{
    EXPECT_TRUE(loadCachedPushData().IsNull());
    CatalogueTest::WriteFile(Library() / "PushNotifData.qep", std::string());
    ASSERT_FALSE(loadCachedPushData().IsNull());
    EXPECT_EQ(loadCachedPushData()->GetLength(), 0);
    CatalogueTest::WriteFile(Library() / "PushNotifData.qep", std::string("abc"));
    EXPECT_EQ(std::string(loadCachedPushData()->GetData(), 3), "abc");
}

} }  // namespace QE_TEST_FILE_SCOPE
