// A 16 MiB catalogue package from a loopback TLS server through the
// versioned downloader (the reply read piece by piece, the payload written
// to its temporary file with its CRC-32 taken on the way, verified and
// renamed into place) beside bare libcurl writing the same reply to a file
// with zlib's crc32 over it, timed in turns (goal: ratio at most 1.25, that
// is at least 0.8x the bare speed); and the push-notification manager's
// idle step (goal: under 1 us).
#include "support/InTurns.h"
#include "support/Smoke.h"

#include "Process/Online/PushNotificationManager.h"
#include "Process/Online/UpdatePackageProcesses.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/SSLSocket.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "net/LoopbackServer.h"
#include "net/TestCertificates.h"
#include "qe/Checksum.h"
#include "shell/GameConfig.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Stores the low byte first whatever the host's byte order, so 0xAF173990 becomes 90 39 17 AF.
std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Shared by both sides of the comparison, so they fetch the same reply from the same server. Its
// only instance is the static in Get().
struct Download {
    NetTest::LoopbackHTTPServer server{true};
    std::string folder;
    std::string package;
    std::string reply;
    u32 crc = 0;
    Download()
    {
        // mkdtemp writes the generated name back into its argument, so this has to be a writable
        // array and not a string literal.
        char name[] = "/tmp/download-bench-XXXXXX";
        folder = mkdtemp(name);
        setDocumentPathOverride(Qe::PureString(folder.c_str()));
        // In the smoke run a small package shows the path works.
        const size_t size = QeBench::smokeRun() ? (64u << 10) : PlatformLib::kMaxDownloadBytes;
        package.resize(size);
        // Repeatable bytes that vary along the package: byte 0 is 0 and byte 1 is 0xBB.
        for (size_t i = 0; i < size; ++i) package[i] = static_cast<char>((i * 2654435761u) >> 13);
        crc = Qe::crc32(package.data(), static_cast<int>(package.size()));
        const std::string header = "status = newVersion\nsize = " + std::to_string(size) + "\ncrc = " +
                                   std::to_string(crc) + "\nversion = 9\n";
        // Two little-endian words, the second giving the text header's length, then the header,
        // then the payload. The framing is therefore 8 bytes plus the header.
        reply = le32(0xAF173990u) + le32(static_cast<uint32_t>(header.size())) + header + package;
        server.Route("/catalogue", NetTest::LoopbackHTTPServer::Response(200, reply));
        PlatformLib::Singleton<PlatformLib::SSLConf>::Get()->SetCAFile(NetTest::TestCertificates::Get().caFile.c_str());
        gGameConfig.Set("CatalogueURL", Qe::PureString(server.Url("/catalogue", "localhost").c_str()));
    }
    // Runs at program exit. The server member is still alive here, since members are destroyed
    // after this body.
    ~Download() { std::system(("rm -rf " + folder).c_str()); }
    std::string Final() const { return folder + "/Library/TableCatalog.qep"; }
};

Download& Get()
{
    static Download download;
    return download;
}

// One turn of the downloader. The previous turn's result is removed first, and version 8 is passed
// because the reply announces 9. The process manager is stepped in a tight loop until the status
// changes; the step limit turns a stalled transfer into a failed turn instead of a hang.
bool ours()
{
    Download& d = Get();
    std::remove(d.Final().c_str());
    PlatformLib::RCOReference<PTSDownloader> downloader(new PTSDownloader());
    downloader->download(8);
    for (long i = 0; i < 50000000 && downloader->GetStatus() == cPackageDownloader::StatusDownloading; ++i)
        PlatformLib::gProcessManager.Update();
    return downloader->GetStatus() == cPackageDownloader::StatusDone && downloader->m_newVersion == 9;
}

// Carries the state of one transfer from one bareWrite call to the next.
struct Bare {
    FILE* file = nullptr;
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t prefix = 0;  // the framing before the payload, skipped
    size_t seen = 0;
};

// libcurl may cut the reply anywhere, so the framing can span several calls. With a prefix of 70
// and pieces of 50 bytes, the first call skips all 50 and the second skips 20 and writes 30.
// Returning fewer bytes than were handed in makes libcurl abort the transfer.
size_t bareWrite(char* data, size_t size, size_t count, void* user)
{
    Bare& b = *static_cast<Bare*>(user);
    size_t n = size * count;
    size_t skip = 0;
    if (b.seen < b.prefix) skip = std::min(n, b.prefix - b.seen);
    b.seen += n;
    if (n > skip) {
        if (std::fwrite(data + skip, 1, n - skip, b.file) != n - skip) return 0;
        b.crc = crc32(b.crc, reinterpret_cast<const Bytef*>(data + skip), static_cast<uInt>(n - skip));
    }
    return n;
}

bool bare()
{
    Download& d = Get();
    const std::string path = d.folder + "/bare.bin";
    Bare b;
    b.file = std::fopen(path.c_str(), "wb");
    b.prefix = d.reply.size() - d.package.size();
    CURL* curl = curl_easy_init();
    const std::string url = d.server.Url("/catalogue", "localhost");
    // libcurl keeps only the pointer given to CURLOPT_POSTFIELDS, so this string must outlive
    // curl_easy_perform.
    const std::string body = "{\n\"version\": 8,\n\"offset\": 0\n}\n";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, NetTest::TestCertificates::Get().caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &bareWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &b);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    // Closing flushes what stdio still buffers, so that cost counts towards the bare side too.
    std::fclose(b.file);
    return ok && b.crc == d.crc;
}

void BM_CataloguePackage_16MiB_Loopback(benchmark::State& state)
{
    // Builds the package and starts the server before the timing, or the first turn would pay for
    // it.
    Get();
    std::vector<double> oursSeconds, bareSeconds;
    QeBench::timeInTurns(state, ours, bare, oursSeconds, bareSeconds, "a download failed");
    QeBench::reportPairedRatio(state, oursSeconds, bareSeconds);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Get().package.size()));
}
// Wall-clock time, because time spent waiting on the socket would not show up as CPU time.
BENCHMARK(BM_CataloguePackage_16MiB_Loopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double farUptime() { return 1.0; }

void BM_PushManager_IdleStep(benchmark::State& state)
{
    cKPPushNotificationManager* manager = cKPPushNotificationManager::Get();
    manager->Unregister();  // stepped here, not by the process manager
    cKPPushNotificationManager::s_Uptime = &farUptime;
    manager->m_State = 3;
    manager->m_Enabled = true;
    // With the clock fixed at 1.0, this deadline is not reached however many steps run.
    manager->m_NextUpdateTime = 1.0e9f;
    for (auto _ : state) {
        manager->OnWork(1.0 / 60.0);
        benchmark::DoNotOptimize(manager->m_State);
    }
    // Had the state changed, the loop would have timed something other than the idle step.
    if (manager->m_State != 3) state.SkipWithError("the idle manager left its state");
    state.SetItemsProcessed(state.iterations());
    cKPPushNotificationManager::Destroy();
}
BENCHMARK(BM_PushManager_IdleStep);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
