// The print engine formatting integers beside snprintf on the same numbers.
#include "qe/Print.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Compares Qe::print with snprintf on one million repeatable integers, written either singly or
// three to a line. Both sides write into a block allocated before timing, so allocating it is not
// measured. BlockOutput gives Qe::print a stream over that block, while the snprintf loops keep
// their own offset. Each pass starts again at offset zero and overwrites the previous text.
constexpr int Count = 1000000;

// Appends into one preallocated block, as a memory output stream does.
class BlockOutput : public Qe::OutputStream {
public:
    explicit BlockOutput(std::vector<char>& block) : m_block(block) {}
    void close() override {}
    int writeRaw(void const* p, int n) override {
        writeSafe(p, n);
        return n;
    }
    void writeSafe(void const* p, int n) override {
        // There is no growth here: whoever creates the stream must make the block large enough for
        // a whole pass.
        std::memcpy(m_block.data() + m_used, p, static_cast<size_t>(n));
        m_used += n;
    }
    int position() const override { return m_used; }
    void reset() { m_used = 0; }

private:
    // Held by reference, so the vector must outlive the stream.
    std::vector<char>& m_block;
    int m_used = 0;
};

std::vector<int> numbers() {
    std::vector<int> values(Count);
    unsigned state = 12345;
    for (int& v : values) {
        state = state * 1664525u + 1013904223u;
        // The low four bits go through all 16 shift amounts every 16 steps. A state of 0x80000004
        // is negative and shifts by 4, giving -134217728; a shift of 15 leaves values between
        // -65536 and 65535.
        v = static_cast<int>(state) >> (state & 15);  // mixed magnitudes and signs
    }
    return values;
}

void BM_PrintIntegers(benchmark::State& state) {
    const std::vector<int> values = numbers();
    // The longest int, -2147483648, takes 11 characters and the space makes 12, so 16 per number
    // is enough.
    std::vector<char> block(static_cast<size_t>(Count) * 16);
    BlockOutput out(block);
    for (auto _ : state) {
        // Without this the second pass would continue behind the first and run out of the block.
        out.reset();
        for (int v : values) Qe::print(out, "%n ", v);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_PrintIntegers)->Unit(benchmark::kMillisecond);

void BM_SnprintfIntegers(benchmark::State& state) {
    const std::vector<int> values = numbers();
    std::vector<char> block(static_cast<size_t>(Count) * 16);
    for (auto _ : state) {
        size_t used = 0;
        // snprintf returns the length without the terminating zero, so the next number overwrites
        // that zero.
        for (int v : values) used += static_cast<size_t>(std::snprintf(block.data() + used, block.size() - used, "%d ", v));
        benchmark::DoNotOptimize(block.data());
        benchmark::DoNotOptimize(used);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_SnprintfIntegers)->Unit(benchmark::kMillisecond);

void BM_PrintThreeIntegers(benchmark::State& state) {
    const std::vector<int> values = numbers();
    std::vector<char> block(static_cast<size_t>(Count) * 48);
    BlockOutput out(block);
    for (auto _ : state) {
        out.reset();
        for (int i = 0; i + 2 < Count; i += 3) Qe::print(out, "%n + %n = %n\n", values[i], values[i + 1], values[i + 2]);
        benchmark::DoNotOptimize(block.data());
    }
    // Count / 3 is 333333 lines, so 999999 numbers are printed and the last one is left out.
    state.SetItemsProcessed(state.iterations() * (Count / 3) * 3);
}
BENCHMARK(BM_PrintThreeIntegers)->Unit(benchmark::kMillisecond);

void BM_SnprintfThreeIntegers(benchmark::State& state) {
    const std::vector<int> values = numbers();
    std::vector<char> block(static_cast<size_t>(Count) * 48);
    for (auto _ : state) {
        size_t used = 0;
        for (int i = 0; i + 2 < Count; i += 3)
            used += static_cast<size_t>(std::snprintf(block.data() + used, block.size() - used, "%d + %d = %d\n",
                                                      values[i], values[i + 1], values[i + 2]));
        benchmark::DoNotOptimize(block.data());
        benchmark::DoNotOptimize(used);
    }
    state.SetItemsProcessed(state.iterations() * (Count / 3) * 3);
}
BENCHMARK(BM_SnprintfThreeIntegers)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
