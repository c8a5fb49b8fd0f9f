// The table list's boot scan of 60 installed tables (30 folders, 30
// packages, each with its description and icon) beside reading the same
// files with fread and splitting their lines with memchr (goal: at most 3x,
// under 30 ms); the catalogue's merge and sort of 200 entries beside
// std::sort of the same keys (goal: under 1 ms); and the per-frame
// catalogue update when the list did not change (goal: 50 ns); a friends'
// page of 101 entries filled, merged with the player's local best and sorted
// beside std::stable_sort of the same entries (goal: at most 2x, under
// 20 us); and an idle frame of the friends' holder, the king holder and the
// achievement handler together (goal: under 1 us).
#include "support/InTurns.h"
#include "wob/Catalogue/support/CatalogueFiles.h"

#include "Catalogue/TableInfoHolder.h"
#include "Process/Online/AchievementHandler.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "shell/GameServiceGlue.h"
#include "shell/Net.h"
#include "shell/UserProfile.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "tablelist/TableList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int TableCount = 60;
constexpr int EntryCount = 200;

std::string Description(int id)
{
    std::string s = "name=Table " + std::to_string(id) + "\ncontextId=" + std::to_string(id) +
                    "\nshortName=T" + std::to_string(id) + "\nguiIndex=" + std::to_string(id) +
                    "\nversion=3\nskinColor1=0x336699\ndescription_eng=A table of the benchmark\n";
    for (int i = 0; i < 10; ++i) s += "systemachievement0" + std::to_string(i) + "=" + std::to_string(id * 100 + i) + "\n";
    for (int i = 0; i < 5; ++i) s += "highScore=AAA:" + std::to_string(1000000 * (5 - i)) + "\n";
    return s + "plunger=Launcher:0.2:0.8:0.1:0.1\n";
}

// The installed tables, written once, and the files a plain reader reads.
struct Tables {
    CatalogueTest::TempFolder folder;
    std::vector<std::string> files;
    Tables()
    {
        Qe::fileSystem->setNMaxOpenedFiles(16);
        Qe::qepManager.setSize(16);
        setDocumentPathOverride((folder / "docs").c_str());
        setCachePathOverride((folder / "cache").c_str());
        for (int i = 0; i < TableCount; ++i) {
            if (i % 2 == 0) {
                const auto dir = folder.path() / "app" / ("table" + std::to_string(i));
                CatalogueTest::WriteTableFolder(dir, Description(i));
                files.push_back((dir / "meta" / "table.cfg").string());
                files.push_back((dir / "meta" / "icon.qet").string());
            } else {
                const auto path = folder.path() / "app" / ("table" + std::to_string(i) + ".qep");
                CatalogueTest::WriteTablePackage(path, Description(i));
                files.push_back(path.string());
            }
        }
        tableListRoots.application = Qe::String((folder.path() / "app").c_str());
    }
};

Tables& tables()
{
    static Tables t;
    return t;
}

// Reads every file whole and splits it into lines: the floor of a scan.
bool plainRead(const std::vector<std::string>& files)
{
    std::vector<char> buffer;
    size_t lines = 0;
    for (const std::string& name : files) {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) return false;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        buffer.resize(static_cast<size_t>(size));
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        const char* p = buffer.data();
        const char* end = p + got;
        while (p < end) {
            const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
            p = nl ? static_cast<const char*>(nl) + 1 : end;
            ++lines;
        }
    }
    benchmark::DoNotOptimize(lines);
    return true;
}

void BM_BootScan_60Tables(benchmark::State& state)
{
    Tables& t = tables();
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            refreshFsTableInfo();
            return tableInfo.count == TableCount;
        },
        [&] { return plainRead(t.files); }, ours, bare, "the scan did not list every table");
    QeBench::reportPairedRatio(state, ours, bare);
    eraseTableInfo(fsTableInfo);
    tableInfo.destroy();
    Qe::bitmapRepository.cleanup();
}
BENCHMARK(BM_BootScan_60Tables)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 descriptions in the published list, merged into an empty catalogue
// and sorted, as a refresh of the list does.
void BM_MergeAndSort_200Entries(benchmark::State& state)
{
    tableInfo.destroy();
    for (int i = 0; i < EntryCount; ++i) {
        TableInfo& info = tableInfo.add();
        info.contextId = i;
        info.guiIndex = (i * 7919) % EntryCount;
        info.skinOfTable = static_cast<s8>(i >= 110 && i < 120 ? 100 : -1);
        info.baseTable = i == 100;
    }
    std::vector<int> keys;
    for (int i = 0; i < EntryCount; ++i) keys.push_back((i * 7919) % EntryCount);
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            gTableInfoHolder.Reset();
            for (int i = 0; i < tableInfo.count; ++i) gTableInfoHolder.AddDataSource(tableInfo[i]);
            for (int i = 0; i < gTableInfoHolder.GetTableInfoCount(); ++i) gTableInfoHolder.GetTableInfo(i)->CheckSkins();
            gTableInfoHolder.OnTablesChanged();
            return gTableInfoHolder.GetTableInfoCount() == EntryCount;
        },
        [&] {
            std::vector<int> sorted = keys;
            std::sort(sorted.begin(), sorted.end());
            benchmark::DoNotOptimize(sorted.data());
            return true;
        },
        ours, bare, "the merge lost entries");
    QeBench::reportPairedRatio(state, ours, bare);
    gTableInfoHolder.Reset();
    tableInfo.destroy();
}
BENCHMARK(BM_MergeAndSort_200Entries)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Once per frame with a list that did not change: one comparison.
void BM_HolderUpdate_UnchangedStamp(benchmark::State& state)
{
    gTableInfoHolder.Reset();
    gTableInfoHolder.m_SeenStamp = static_cast<s32>(tableInfoStamp);
    for (auto _ : state) {
        gTableInfoHolder.Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HolderUpdate_UnchangedStamp);

// The floor of a per-frame check: one load and compare of a counter.
void BM_HolderUpdate_BareCompare(benchmark::State& state)
{
    volatile u32 seen = tableInfoStamp;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seen == tableInfoStamp);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HolderUpdate_BareCompare);

// A friends' page of 101 entries (the player among them, below the local
// best), filled from the platform page, merged and sorted, beside a stable
// sort of the same entries.
void BM_FriendsPage_Update_101(benchmark::State& state)
{
    constexpr int Board = 4242;
    const PlatformLib::OnlineID player = Net::MakeOnlineID("G:100");
    PlatformLib::RCOReference<PlatformLib::ScoreboardCache> cache(new PlatformLib::ScoreboardCache(101, 101));
    for (int i = 0; i < 101; ++i) {
        const std::string id = i == 50 ? std::string("G:100") : "G:" + std::to_string(1000 + i);
        cache->SetEntry(i, Net::MakeOnlineID(id.c_str()), i + 1, ("Friend " + std::to_string(i)).c_str(),
                        static_cast<long long>((i * 7919) % 5000));
    }
    userProfile.scoreList().Clear();
    userProfile.scoreList().AddEntry(Board, 4000, PlatformLib::RCOReference<PlatformLib::DataBuffer>(), 0);
    FriendsLBInfoHolder::FriendLBData data(Board);
    std::vector<FriendsLBInfoHolder::sFriendLBEntry> entries(101);
    for (int i = 0; i < 101; ++i) {
        entries[i].id = cache->GetEntry(i).player;
        entries[i].score = cache->GetEntry(i).score;
        entries[i].rank = cache->GetEntry(i).rank;
    }
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            data.Update(cache, player, false);
            return data.GetCount() == 101 && data.GetUserIndex() >= 0 && data.GetEntry(data.GetUserIndex()).score == 4000;
        },
        [&] {
            std::vector<FriendsLBInfoHolder::sFriendLBEntry> sorted = entries;
            std::stable_sort(sorted.begin(), sorted.end(), FriendsLBInfoHolder::ByScore());
            benchmark::DoNotOptimize(sorted.data());
            return true;
        },
        ours, bare, "the page lost the player's merged best");
    QeBench::reportPairedRatio(state, ours, bare);
    userProfile.scoreList().Clear();
}
BENCHMARK(BM_FriendsPage_Update_101)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A frame with nothing to do: the player signed in, the king's page fresh,
// no achievement waiting for a check.
void BM_IdleFrame_FriendsKingAchievements(benchmark::State& state)
{
    GameCenter::LocalPlayer().authenticated = true;
    GameCenter::LocalPlayer().playerID = Qe::String("G:100");
    PlatformLib::NetworkStatus::SetNetworkType(1);
    net.Update();
    net.SetUserOnlineID(Net::MakeOnlineID("G:100"));
    FriendsLBInfoHolder* friends = FriendsLBInfoHolder::Get();
    PinballKingInfoHolder* king = PinballKingInfoHolder::Get();
    cPinballAchievementHandler* achievements = cPinballAchievementHandler::Get();
    double now = PlatformLib::gProcessManager.GetLastTime() + 10.0;
    for (int i = 0; i < 120; ++i) PlatformLib::gProcessManager.UpdateAt(now += 1.0 / 60.0);
    if (king->GetPhase() != PinballKingInfoHolder::PhaseWatching || friends->GetRequestPhase() != 0)
        state.SkipWithError("the holders did not settle");
    for (auto _ : state) {
        friends->OnWork(1.0 / 60.0);
        king->OnWork(1.0 / 60.0);
        achievements->OnWork(1.0 / 60.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    PinballKingInfoHolder::Destroy();
    FriendsLBInfoHolder::Destroy();
    cPinballAchievementHandler::Destroy();
    net.SetUserOnlineID(PlatformLib::OnlineID());
    PlatformLib::NetworkStatus::SetNetworkType(0);
    net.Update();
}
BENCHMARK(BM_IdleFrame_FriendsKingAchievements);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
