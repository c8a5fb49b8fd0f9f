// A 4 MiB game configuration block from the server to the stored cache:
// the configuration service (loopback HTTP request, MD5 check against the
// URL, level-1 cache write) beside a bare libcurl transfer of the same body
// plus OpenSSL's MD5 (EVP) in the same run. Compare the bytes_per_second of the
// two (aim: ours at 0.8 of the bare one or better). SetData alone is what
// the main thread pays for a new block; it should stay well under a
// 16.7 ms frame.
#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/GameServerConfig.h"
#include "Process/PlatformLib/System.h"
#include "net/LoopbackServer.h"

#include "qe/FileSystem.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::LoopbackHTTPServer;

namespace {

constexpr int kBlockSize = 4 << 20;

std::string Md5Text(const std::string& bytes) {
    const Qe::String hash = DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size()))->GetMD5Hash();
    const Qe::PureString view(hash);
    return std::string(view.data(), static_cast<size_t>(view.length()));
}

struct Fixture {
    LoopbackHTTPServer server{false};
    std::string bodies[2];
    std::string paths[2];
    std::string folder;
    Fixture() {
        char name[] = "/tmp/gameconfig-bench-XXXXXX";
        folder = mkdtemp(name);
        Qe::fileSystem->setNMaxOpenedFiles(16);
        System::Get()->SetCacheFolder(Qe::PureString(folder.c_str()));
        for (int i = 0; i < 2; ++i) {
            bodies[i].resize(kBlockSize);
            for (int k = 0; k < kBlockSize; ++k) bodies[i][k] = static_cast<char>((k * 131 + i) & 0xFF);
            paths[i] = "/config_" + Md5Text(bodies[i]) + ".bin";
            LoopbackHTTPServer::Response r;
            r.body = bodies[i];
            server.Route(paths[i], r);
        }
    }
    ~Fixture() { std::system(("rm -rf " + folder).c_str()); }
};

Fixture& Get() {
    static Fixture fixture;
    return fixture;
}

std::string gUrl;
Qe::String ReadUrl() { return Qe::String(gUrl.c_str()); }
u64 ReadUser() { return 7; }

void BM_GameConfigDownloadToCache(benchmark::State& state) {
    Fixture& f = Get();
    GameServerConfig::SetUrlSource(&ReadUrl);
    GameServerConfig::SetUserSource(&ReadUser);
    // Each run starts without a cache: the block a previous run stored
    // has the first URL's hash, so the first download would never start and
    // the iteration would only count ticks.
    std::system(("rm -f " + f.folder + "/*").c_str());
    RCOReference<GameServerConfig> config(new GameServerConfig());
    double now = gProcessManager.GetLastTime();
    gUrl.clear();
    for (int i = 0; i < 3; ++i) gProcessManager.UpdateAt(now += 0.001);
    int which = 0;
    for (auto _ : state) {
        gUrl = f.server.Url(f.paths[which]);
        const std::string& want = f.bodies[which];
        bool arrived = false;
        for (long i = 0; i < 2000000 && !arrived; ++i) {
            gProcessManager.UpdateAt(now += 0.0001);
            arrived = config->GetStep() == GameServerConfig::Idle && config->GetSource() == GSConfigSource_Download &&
                      config->GetData() && config->GetData()->GetLength() == kBlockSize &&
                      config->GetData()->GetData()[0] == want[0] && config->GetData()->GetData()[1] == want[1];
        }
        if (!arrived) {
            state.SkipWithError("the block did not arrive");
            break;
        }
        which ^= 1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
    // The cache saves run on the file worker (a save overtaken by the next
    // download's is skipped): the last one lands after the timed loop.
    SaveFileJob::WaitForAllSaves();
    config->Shutdown();
    for (int i = 0; i < 100 && gProcessManager.IsRegistered(config.Get()); ++i) gProcessManager.UpdateAt(now += 0.01);
    config->Shutdown_AtExit();
    GameServerConfig::SetUrlSource(nullptr);
    GameServerConfig::SetUserSource(nullptr);
}
BENCHMARK(BM_GameConfigDownloadToCache)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_BareCurlAndMD5(benchmark::State& state) {
    Fixture& f = Get();
    CURL* curl = curl_easy_init();
    int which = 0;
    for (auto _ : state) {
        std::string body;
        body.reserve(kBlockSize);
        const std::string url = f.server.Url(f.paths[which]);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(body.data(), body.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
        which ^= 1;
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
}
BENCHMARK(BM_BareCurlAndMD5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameConfigSetData(benchmark::State& state) {
    Fixture& f = Get();
    RCOReference<DataBuffer> block = DataBuffer::Copy(f.bodies[0].data(), kBlockSize);
    RCOReference<GameServerConfig> config(new GameServerConfig());
    for (auto _ : state) config->SetData(block, GSConfigSource_Download);
    double now = gProcessManager.GetLastTime();
    config->Shutdown();
    for (int i = 0; i < 100 && gProcessManager.IsRegistered(config.Get()); ++i) gProcessManager.UpdateAt(now += 0.01);
    config->Shutdown_AtExit();
}
BENCHMARK(BM_GameConfigSetData)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
