// String-table lookups over a sorted 10,000-key table beside
// std::unordered_map on the same keys, and score texts over 1 M values
// beside plain snprintf("%lld") (which does no grouping).
#include "shell/ScoreText.h"
#include "shell/StringTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int KeyCount = 10000;
// Must stay a power of two: the benchmarks wrap their position with a mask of LookupCount - 1, so
// 4095 + 1 becomes 0.
constexpr int LookupCount = 4096;

// Keys shaped like GUI keys: a handful of long shared prefixes, so most
// comparisons go past the first eight bytes.
struct Keys {
    std::vector<std::string> keys;
    std::vector<int> order;  // the lookup sequence, pseudo-random
    std::string file;
    Keys() {
        const char* families[] = {"MENU_BUTTON_", "TABLE_DESCRIPTION_", "MSG_", "HUD_SCORE_", "OPTIONS_",
                                  "LEADERBOARD_", "ACHIEVEMENT_NAME_", "TUTORIAL_PAGE_"};
        for (int i = 0; i < KeyCount; ++i) {
            // 7919 shares no factor with 100000, so the numbers differ for every i below KeyCount
            // and no key repeats. For i = 13 the family is LEADERBOARD_ and 102947 % 100000 gives
            // LEADERBOARD_2947. The largest product, about 79 million, fits an int.
            keys.push_back(std::string(families[i % 8]) + std::to_string(i * 7919 % 100000));
            file += keys.back() + "=Text number " + std::to_string(i) + "\n";
        }
        unsigned x = 12345;
        for (int i = 0; i < LookupCount; ++i) {
            // Unsigned overflow wraps by definition, so the fixed seed gives the same lookup order
            // in every run.
            x = x * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short cycles, so the lowest eight are
            // dropped before the remainder is taken.
            order.push_back(static_cast<int>((x >> 8) % KeyCount));
        }
    }
};

// Built on the first call and kept until exit, so both lookup benchmarks share one key set and
// views into its strings stay valid.
const Keys& keys() {
    static const Keys k;
    return k;
}

void BM_StringTableLookup_Qe(benchmark::State& state) {
    const Keys& k = keys();
    StringTable table;
    table.addText("bench.lst", k.file.data(), static_cast<int>(k.file.size()), true);
    std::vector<Qe::PureString> queries;
    for (int i : k.order) queries.emplace_back(k.keys[i].data(), static_cast<s32>(k.keys[i].size()));
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.getData(queries[at]).data());
        at = (at + 1) & (LookupCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringTableLookup_Qe);

void BM_StringTableLookup_UnorderedMap(benchmark::State& state) {
    const Keys& k = keys();
    std::unordered_map<std::string, std::u16string> map;
    for (int i = 0; i < KeyCount; ++i) map.emplace(k.keys[i], u"Text number");
    // The same views the table gets; a std::string_view key avoids a copy.
    std::unordered_map<std::string_view, const std::u16string*> views;
    // The views and pointers refer into map's own nodes, so map must outlive views and keep its
    // entries while the loop runs.
    for (const auto& [key, value] : map) views.emplace(key, &value);
    std::vector<std::string_view> queries;
    for (int i : k.order) queries.emplace_back(k.keys[i]);
    size_t at = 0;
    for (auto _ : state) {
        auto found = views.find(queries[at]);
        benchmark::DoNotOptimize(found == views.end() ? nullptr : found->second->data());
        at = (at + 1) & (LookupCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringTableLookup_UnorderedMap);

constexpr int ScoreCount = 1000000;

const std::vector<long long>& scores() {
    static const std::vector<long long> values = [] {
        std::vector<long long> v(ScoreCount);
        // The seed must not be zero: the shifts and xors below would then yield zero for ever.
        unsigned long long x = 88172645463325252ull;
        for (long long& s : v) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // Scores of every size a table shows, up to a few billion.
            s = static_cast<long long>(x % (1ull << (x % 33 + 1)));
        }
        return v;
    }();
    return values;
}

void BM_ScoreString_Qe(benchmark::State& state) {
    const auto& values = scores();
    u16 buffer[64];
    for (auto _ : state) {
        for (long long v : values) {
            Qe::StaticUcs2 out(buffer, 64);
            // Every score is under 2^33, about 8.6 billion, and so below the last argument.
            getScoreString(v, out, 1000000000000LL);
            benchmark::DoNotOptimize(out.length());
        }
    }
    // One iteration formats the whole list, so the rate counts single scores and compares directly
    // with the snprintf run.
    state.SetItemsProcessed(state.iterations() * ScoreCount);
}
BENCHMARK(BM_ScoreString_Qe)->Unit(benchmark::kMillisecond);

void BM_ScoreString_Snprintf(benchmark::State& state) {
    const auto& values = scores();
    char buffer[64];
    for (auto _ : state) {
        for (long long v : values) {
            const int n = std::snprintf(buffer, sizeof buffer, "%lld", v);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(buffer[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * ScoreCount);
}
BENCHMARK(BM_ScoreString_Snprintf)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
