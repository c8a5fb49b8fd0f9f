/*
 * Drives the table download against loopback HTTP servers and, where only the reply's checks
 * matter, hands replies straight to a downloader. The fixture builds one package in memory; each
 * process test publishes a catalogue that names it with its digest and servers, then starts a
 * process and ticks until it finishes. Registered handlers turn the download events into a text
 * journal and a delegate collects the progress values. Tests compare these with the message boxes,
 * the requests the server saw and the files left in the Library folder. Journals build up over
 * several downloads in one test, so they are cleared between runs.
 */
#include "wob/Process/Online/support/DownloadFixture.h"

#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/DownloadEvents.h"
#include "Events/SessionEvents.h"
#include "Process/Online/DownloadTableProcess.h"
#include "shell/PlatformHelpers.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace DownloadTest;
namespace fs = std::filesystem;

// Gives 64 lowercase hex digits, the form in which the catalogue entry carries the digest. The
// zero padding matters: a byte of 10 must become "0a", not "a", or the text would be too short.
std::string Sha256Hex(const std::string& bytes)
{
    Qe::Sha256 sha;
    sha.add(bytes.data(), static_cast<int>(bytes.size()));
    u8 digest[32];
    sha.getBytes(digest);
    std::string hex;
    // Two digits and the terminating null that snprintf writes.
    char two[3];
    for (u8 b : digest) {
        std::snprintf(two, sizeof(two), "%02x", b);
        hex += two;
    }
    return hex;
}

// Describes the package truthfully: 1000 bytes give "size = 1000" and the checksum of exactly
// those bytes. Tests that need a refusal write their own header or change the reply afterwards.
std::string OkHeader(const std::string& package)
{
    return "status = ok\nsize = " + std::to_string(package.size()) + "\ncrc = " + std::to_string(Crc(package)) + "\n";
}

// What the download events carried.
struct Events {
    // One line per event in order of arrival, so comparing the whole vector also proves that no
    // other download event came in between.
    std::vector<std::string> journal;
    // Negative until a failed event arrives; each further failure overwrites it, so it belongs to
    // the last one.
    float elapsed = -1.0f;
    void Started(cObjectPtr e) { journal.push_back("start " + std::to_string(e.Get<cPinballDownloadTableEvent>()->GetContextID())); }
    void Finished(cObjectPtr) { journal.push_back("finished"); }
    void Failed(cObjectPtr e)
    {
        const cPinballDownloadTableFailedEvent* f = e.Get<cPinballDownloadTableFailedEvent>();
        const Qe::String& key = f->GetErrorMessageKey();
        // The key is copied by its length into the journal, giving for example "failed NO_INTERNET
        // -1".
        journal.push_back("failed " + std::string(key.data(), static_cast<size_t>(key.length())) + " " +
                          std::to_string(f->GetErrorCode()));
        elapsed = f->GetElapsedTimeInSeconds();
    }
    void Skipped(cObjectPtr) { journal.push_back("skipped"); }
};

class TableDownload : public DownloadFixture {
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        // A package holding the configuration of table 5 and an icon. It is kept as a string
        // because the reply, digest and file comparisons all work on strings.
        const QePack::Bytes bytes =
            CatalogueTest::Package({{"meta/table.cfg", Cfg(5)}, {"meta/icon.qet", CatalogueTest::SmallIcon()}});
        package.assign(bytes.begin(), bytes.end());
        Listen(true);
    }
    // The handlers go first: the events are static and outlive the test, while the registered
    // delegates point at the events member of this fixture.
    void TearDown() override
    {
        Listen(false);
        DownloadFixture::TearDown();
    }
    // Handlers are registered as delegates bound to the address of events and removed by that same
    // address. An event type added to one half has to be added to the other as well.
    void Listen(bool on)
    {
        using D = Qe::Delegate<void(cObjectPtr)>;
        if (!on) {
            cPinballDownloadTableEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
            cPinballDownloadTableFinishedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
            cPinballDownloadTableFailedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
            cPinballTableDownloadSkippedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
            return;
        }
        cPinballDownloadTableEvent::s_ClassRTI.m_Event.RegisterEventHandler(D::create<Events, &Events::Started>(&events));
        cPinballDownloadTableFinishedEvent::s_ClassRTI.m_Event.RegisterEventHandler(D::create<Events, &Events::Finished>(&events));
        cPinballDownloadTableFailedEvent::s_ClassRTI.m_Event.RegisterEventHandler(D::create<Events, &Events::Failed>(&events));
        cPinballTableDownloadSkippedEvent::s_ClassRTI.m_Event.RegisterEventHandler(D::create<Events, &Events::Skipped>(&events));
    }
    // The catalogue lists table 5 "moon_base" with the package's digest and
    // the given servers.
    void Catalogue(const std::string& servers, const std::string& sha = "", const std::string& more = "")
    {
        // An empty sha means the package's real digest; a test passes another one to provoke a
        // mismatch. The text in more is appended to the table's entry, for example a FileName
        // line. Empty servers also switch withServers off, which is how the case without a server
        // is made.
        CatalogueTest::Catalogue c;
        c.previewTables = CatalogueTest::Entry("Moon", 5, "  PackageName = moon_base\n  Sha256 = " +
                                                              (sha.empty() ? Sha256Hex(package) : sha) + "\n" + more);
        c.servers = servers;
        c.withServers = !servers.empty();
        const QePack::Bytes bytes = c.Bytes();
        gPTSHandler.CreateFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
        // Runs after the buffer is loaded, so the table info is set up with the new catalogue in
        // place.
        gTableInfoHolder.Init();
    }
    // Where the bytes collect while a download runs; a failed or cancelled one can leave this file
    // behind.
    fs::path Temporary() const { return Library() / "moon_base.qep.tmp"; }
    // The stored name depends on the device's UID, so it is computed with the encoding function
    // instead of being written out as a literal.
    fs::path Stored() const
    {
        Qe::EmbeddedString<48> name;
        getAndroidEncodedTableName(name, "moon_base.qep", getDeviceUID());
        return Library() / (std::string(name.view().data(), static_cast<size_t>(name.view().length())) + ".qep");
    }
    // Clears the progress list, so progress.back() speaks of this run; the event journal is left
    // to the caller. The delegate points at this fixture, which therefore has to outlive the
    // process.
    PlatformLib::RCOReference<cPinballDownloadTableProcess> Start(bool quiet, bool silent, bool noSizeQuestion)
    {
        progress.clear();
        return cPinballDownloadTableProcess::Create(
            5, quiet, silent, noSizeQuestion,
            cPinballDownloadTableProcess::Progress::create<TableDownload, &TableDownload::OnProgress>(this));
    }
    // Finished covers success, failure and cancelling alike, so callers check afterwards which of
    // them it was.
    bool Ended(const PlatformLib::RCOReference<cPinballDownloadTableProcess>& p)
    {
        return TickUntil([&] { return p->GetState() == PlatformLib::eProcessState::Finished; });
    }
    // A downloader handed the reply directly.
    PlatformLib::RCOReference<KPTableDownloader> Feed(const std::string& reply, const std::string& sha = "",
                                                      bool finish = true)
    {
        // Bypasses the process and the network. The status is tested before each step because
        // preparing or receiving can already end the download, and a failed one must not be fed
        // further. With finish false the downloader stays in mid-transfer, so its progress can be
        // read.
        PlatformLib::RCOReference<KPTableDownloader> d(new KPTableDownloader());
        d->PrepareDownload("moon_base", 5, Qe::PureString((sha.empty() ? Sha256Hex(package) : sha).c_str()));
        if (d->GetStatus() == cPackageDownloader::StatusDownloading)
            d->DidReceiveData(reply.data(), static_cast<int>(reply.size()));
        if (finish && d->GetStatus() == cPackageDownloader::StatusDownloading) d->DidFinishLoading(200);
        return d;
    }
    void OnProgress(float p) { progress.push_back(p); }

    std::string package;
    std::vector<float> progress;
    Events events;
};

// After the size question, the package comes from the catalogue's server,
// is verified, stored under its storage name and found by the rescan; the
// progress box and the delegate follow it to 1.0.
TEST_F(TableDownload, AnAnsweredSizeQuestionDownloadsAndStoresTheTable)
{
    // True selects the secure server; a plain one is refused, as a later test shows.
    NetTest::LoopbackHTTPServer server(true);
    NetTest::LoopbackHTTPServer::Response answer(200, Reply(OkHeader(package), package));
    // The reply goes out in pieces cut at these offsets, the first of them at the end of the
    // 8-byte prefix before the header text. The downloader must join them itself.
    answer.splits = {8, 40, 200};
    server.Route("/dlc", answer);
    Catalogue(server.Url("/dlc", "localhost") + "\n");
    PlatformLib::RCOReference<cPinballDownloadTableProcess> process = Start(false, false, false);
    ASSERT_TRUE(TickUntil([&] { return ShownBox() == "DOWNLOAD_SIZE_WARNING"; }));
    EXPECT_EQ(BoxLayer().Buttons(), (std::vector<std::string>{"GUI_YES", "GUI_NO"}));
    // Button 0 is "GUI_YES", in the order checked above.
    ASSERT_TRUE(BoxLayer().Press(0));
    // Only the beginning is compared, since the box shows more text than the key.
    ASSERT_TRUE(TickUntil([&] { return ShownBox().find("DOWNLOADING_TABLE") == 0; }));
    EXPECT_EQ(BoxLayer().Buttons(), std::vector<std::string>{"MBCANCEL"});
    ASSERT_TRUE(Ended(process));
    EXPECT_FALSE(process->HasError());
    // Offset 0 asks for the whole package, as no temporary file from an earlier attempt exists.
    EXPECT_EQ(server.LastRequest("/dlc").body, "{\n\"productId\": \"moon_base\",\n\"offset\": 0\n}\n");
    EXPECT_EQ(server.LastRequest("/dlc").Header("Content-Type"), "application/octet-stream");
    // The package ends up under its encoded name alone: neither the temporary file nor the plain
    // "moon_base.qep" may remain.
    EXPECT_EQ(ReadFile(Stored()), package);
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_FALSE(fs::exists(Library() / "moon_base.qep"));
    EXPECT_GE(findTableInfoByContextId(5), 0) << "the rescan finds the stored package";
    EXPECT_EQ(events.journal, (std::vector<std::string>{"start 5", "finished"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
}

// Declining asks nothing of the server; a quiet download asks nothing and
// shows nothing but still reports its progress; a package already in the
// Library folder is only given its storage name.
TEST_F(TableDownload, DecliningQuietAndAlreadyPresent)
{
    NetTest::LoopbackHTTPServer server(true);
    server.Route("/dlc", NetTest::LoopbackHTTPServer::Response(200, Reply(OkHeader(package), package)));
    Catalogue(server.Url("/dlc", "localhost") + "\n");

    PlatformLib::RCOReference<cPinballDownloadTableProcess> process = Start(false, false, false);
    ASSERT_TRUE(TickUntil([&] { return ShownBox() == "DOWNLOAD_SIZE_WARNING"; }));
    // Button 1 is "GUI_NO"; the process then finishes with the skipped event as its only trace.
    ASSERT_TRUE(BoxLayer().Press(1));
    ASSERT_TRUE(Ended(process));
    EXPECT_EQ(events.journal, std::vector<std::string>{"skipped"});
    EXPECT_EQ(server.RequestCount("/dlc"), 0);
    EXPECT_FALSE(fs::exists(Temporary()));

    // Both journals are emptied so that the quiet run is judged on its own.
    events.journal.clear();
    BoxLayer().journal.clear();
    // The size question is not switched off here, so the empty box journal shows that quiet alone
    // suppresses it.
    process = Start(true, false, false);
    ASSERT_TRUE(Ended(process));
    EXPECT_TRUE(BoxLayer().journal.empty());
    EXPECT_EQ(events.journal, (std::vector<std::string>{"start 5", "finished"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);

    // Takes the stored package back to its plain name, as if it had been put in the folder by
    // hand.
    fs::rename(Stored(), Library() / "moon_base.qep");
    events.journal.clear();
    process = Start(false, false, false);
    ASSERT_TRUE(Ended(process));
    EXPECT_TRUE(BoxLayer().journal.empty());
    EXPECT_TRUE(events.journal.empty());
    EXPECT_EQ(ReadFile(Stored()), package);
    // Still the one request of the quiet run: the renamed package was not fetched again.
    EXPECT_EQ(server.RequestCount("/dlc"), 1);
}

// Each failure ends with its key and code in the event and the box; the
// temporary file goes only when the package proved corrupt.
TEST_F(TableDownload, FailuresCarryTheirKeyAndCode)
{
    // Byte 3 lies within the 8-byte prefix, so the header and the package behind it stay correct
    // and only the prefix check can fail.
    std::string wrongMagic = Reply(OkHeader(package), package);
    wrongMagic[3] = 0;
    std::string badCrc = "status = ok\nsize = " + std::to_string(package.size()) + "\ncrc = 7\n";
    // An empty sha stands for the package's true digest, and kept tells whether the temporary file
    // is still there afterwards. In "short" the header promises one byte more than arrives, which
    // shows only when loading finishes.
    struct Case {
        const char* name;
        std::string reply;
        std::string sha;
        const char* key;
        int code;
        bool kept;
    } cases[] = {
        {"crc", Reply(badCrc, package), "", "DOWNLOAD_CORRUPT", 251, false},
        {"sha", Reply(OkHeader(package), package), std::string(64, 'a'), "DOWNLOAD_CORRUPT", 251, false},
        {"short", Reply(OkHeader(package), package.substr(1)), "", "DOWNLOAD_CORRUPT", 251, false},
        {"prefix", wrongMagic, "", "DOWNLOAD_UNKNOWN_ERROR", -3, true},
        {"status", Reply("status = busy\n"), "", "DOWNLOAD_UNKNOWN_ERROR", -4, true},
        {"bytes without a package", Reply("status = newVersion\n", package), "", "DOWNLOAD_UNKNOWN_ERROR", -4, true},
        {"size not whole", Reply("status = ok\nsize = ten\ncrc = 1\n", package), "", "DOWNLOAD_UNKNOWN_ERROR", -4, true},
        {"over the cap", Reply("status = ok\nsize = 300000000\ncrc = 1\n", package), "", "DOWNLOAD_UNKNOWN_ERROR", -4, true},
        {"no digest", Reply(OkHeader(package), package), "not-a-digest", "DOWNLOAD_ERROR_GENERAL", -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file kept by the previous case would otherwise be taken for this one's and spoil the
        // check on kept.
        fs::remove(Temporary());
        PlatformLib::RCOReference<KPTableDownloader> d = Feed(c.reply, c.sha);
        EXPECT_EQ(d->GetStatus(), cPackageDownloader::StatusFailed);
        EXPECT_EQ(std::string(d->m_errorMessageKey.data(), static_cast<size_t>(d->m_errorMessageKey.length())), c.key);
        EXPECT_EQ(d->m_ErrorCode, c.code);
        EXPECT_EQ(fs::exists(Temporary()), c.kept);
        EXPECT_FALSE(fs::exists(Stored()));
    }
    // The progress reads 1.0 from above 0.99 on.
    const std::string thousand = Bytes(1000);
    fs::remove(Temporary());
    // 993 of 1000 bytes are 0.993, above the limit, so 1.0 is reported although 7 bytes are still
    // due. The digest is still that of the fixture's package, which does not matter as this
    // transfer never finishes.
    PlatformLib::RCOReference<KPTableDownloader> d = Feed(Reply(OkHeader(thousand), thousand.substr(0, 993)), "", false);
    EXPECT_EQ(d->m_progress, 1.0f);
    // Ends the open transfer before its temporary file is removed and a second downloader starts
    // on the same path.
    d->stopDownload();
    fs::remove(Temporary());
    // 500 of 1000 bytes lie below the limit, so the plain ratio of 0.5 is reported.
    d = Feed(Reply(OkHeader(thousand), thousand.substr(0, 500)), "", false);
    EXPECT_FLOAT_EQ(d->m_progress, 0.5f);
}

// Offline, with no server, with a plain-http server and with a broken
// transfer: the failed event carries the key, the code and the time spent,
// the box shows the key unless the download is silent.
TEST_F(TableDownload, TheProcessReportsFailuresInEventAndBox)
{
    NetTest::LoopbackHTTPServer server(true);
    NetTest::LoopbackHTTPServer::Response cut(200, Reply(OkHeader(package), package));
    // The connection closes after the 8-byte prefix, the header and 100 bytes of package. Only
    // package bytes are written to disk, hence the file size of 100 checked at the end.
    cut.closeAfter = 8 + static_cast<long>(OkHeader(package).size()) + 100;
    // Makes the transfer last long enough for the elapsed time to be above zero.
    cut.delayMs = 40;
    server.Route("/dlc", cut);
    NetTest::LoopbackHTTPServer plain(false);
    plain.Route("/dlc", NetTest::LoopbackHTTPServer::Response(200, Reply(OkHeader(package), package)));
    // An empty box means that none may appear; more is extra text for the catalogue entry.
    struct Case {
        const char* name;
        std::string servers;
        bool offline;
        bool silent;
        const char* event;
        const char* box;
        std::string more = "";
    } cases[] = {
        {"offline", "x\n", true, false, "failed NO_INTERNET -1", "GO_ONLINE"},
        {"offline silent", "x\n", true, true, "failed NO_INTERNET -1", ""},
        {"no server", "", false, false, "failed DOWNLOAD_ERROR_GENERAL -2", "DOWNLOAD_ERROR_GENERAL"},
        {"plain http", plain.Url("/dlc") + "\n", false, true, "failed DOWNLOAD_ERROR_GENERAL -2", ""},
        {"file name with a folder", server.Url("/dlc", "localhost") + "\n", false, true,
         "failed DOWNLOAD_ERROR_GENERAL -2", "", "  FileName = \"../moon.qep\"\n"},
        {"broken", server.Url("/dlc", "localhost") + "\n", false, false, "failed DOWNLOAD_ERROR_GENERAL -2",
         "DOWNLOAD_ERROR_GENERAL"},
    };
    // "broken" has to stay last: the checks after the loop read the elapsed time and the temporary
    // file that it leaves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue(c.servers, "", c.more);
        events.journal.clear();
        // Type 0 means offline. The update passes the change on before the process starts.
        PlatformLib::NetworkStatus::SetNetworkType(c.offline ? 0 : PlatformLib::NetworkStatus::kWifi);
        net.Update();
        // Quiet is on in every case, yet failure boxes still appear: only silent holds them back.
        PlatformLib::RCOReference<cPinballDownloadTableProcess> process = Start(true, c.silent, true);
        ASSERT_TRUE(Ended(process));
        // Being offline counts as cancelled, not as an error. In the other cases the process
        // reports -1 while the event carries its own code, -2.
        if (c.offline) {
            EXPECT_TRUE(process->IsCanceled());
        } else {
            EXPECT_EQ(process->GetErrorCode(), -1);
        }
        ASSERT_FALSE(events.journal.empty());
        EXPECT_EQ(events.journal.back(), c.event);
        if (*c.box) {
            EXPECT_TRUE(TickUntil([&] { return ShownBox() == c.box; }, 50));
            EXPECT_EQ(BoxLayer().Buttons(), std::vector<std::string>{"MBOK"});
            // The box is closed and waited for, or the next case would find it still on the
            // screen.
            BoxLayer().Press(0);
            TickUntil([&] { return !cGUIMsgBoxHandler::IsActiveNow(); }, 50);
        } else {
            // Gives an unwanted box a few ticks to show up before its absence is accepted.
            for (int i = 0; i < 5; ++i) Tick();
            EXPECT_EQ(ShownBox(), "");
        }
    }
    EXPECT_GT(events.elapsed, 0.0f) << "the broken download's event carries the time it took";
    EXPECT_EQ(fs::file_size(Temporary()), 100u) << "a broken transfer keeps its bytes";
    // The plain address is turned down before any connection, not after a reply.
    EXPECT_EQ(plain.RequestCount("/dlc"), 0);
    EXPECT_EQ(server.RequestCount("/dlc"), 1) << "only the broken download reached the server";
}

// Without the size question the progress box names the table above the
// line; "MBCANCEL" cancels the download without an event and leaves its
// temporary file for a later resume.
TEST_F(TableDownload, CancellingTheProgressBoxKeepsTheBytes)
{
    NetTest::LoopbackHTTPServer server(true);
    NetTest::LoopbackHTTPServer::Response slow(200, Reply(OkHeader(package), package));
    slow.delayMs = 300;  // the player answers first
    server.Route("/dlc", slow);
    Catalogue(server.Url("/dlc", "localhost") + "\n");
    PlatformLib::RCOReference<cPinballDownloadTableProcess> process = Start(false, false, true);
    // Waits for buttons instead of a text, because this box starts with the table's name and not
    // with a fixed key.
    ASSERT_TRUE(TickUntil([&] { return !BoxLayer().Buttons().empty(); }));
    EXPECT_EQ(BoxLayer().Buttons(), std::vector<std::string>{"MBCANCEL"});
    EXPECT_NE(ShownBox().find("\n\n"), std::string::npos) << ShownBox();
    ASSERT_TRUE(BoxLayer().Press(1));
    ASSERT_TRUE(Ended(process));
    EXPECT_TRUE(process->IsCanceled());
    // The start is journalled, but cancelling adds neither a finished nor a failed entry.
    EXPECT_EQ(events.journal, std::vector<std::string>{"start 5"});
    EXPECT_FALSE(fs::exists(Stored()));
    // Only the file's existence is checked: with the delayed reply, the cancel can come before any
    // package byte.
    EXPECT_TRUE(fs::exists(Temporary()));
}

} }  // namespace QE_TEST_FILE_SCOPE
