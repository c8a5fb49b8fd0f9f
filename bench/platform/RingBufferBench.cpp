// Frame-sized buffers from the channel's ring beside malloc/free: a window
// of buffers in flight, each written once, released in order.
#include "Process/PlatformLib/RingBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {

constexpr int kWindow = 8;

int FrameSize(int i) { return 64 + (i * 37) % 1400; }

void BM_FrameBuffer_RingGetBuffer(benchmark::State& state) {
    static ThreadSafeDynamicRingBuffer<65536> ring;
    ring.Claim(); // as the channels' ring is, by the thread that ticks them
    RCOReference<WriteBuffer> window[kWindow];
    int i = 0;
    for (auto _ : state) {
        RCOReference<WriteBuffer>& slot = window[i % kWindow];
        slot = ring.GetBuffer(FrameSize(i), 1);
        std::memset(slot->GetData(), i, 16);
        benchmark::DoNotOptimize(slot->GetData());
        ++i;
    }
    for (RCOReference<WriteBuffer>& slot : window) slot.Clear();
    ring.Clear();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameBuffer_RingGetBuffer);

void BM_FrameBuffer_MallocFree(benchmark::State& state) {
    void* window[kWindow] = {};
    int i = 0;
    for (auto _ : state) {
        void*& slot = window[i % kWindow];
        std::free(slot);
        slot = std::malloc(static_cast<size_t>(FrameSize(i)));
        std::memset(slot, i, 16);
        benchmark::DoNotOptimize(slot);
        ++i;
    }
    for (void* p : window) std::free(p);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameBuffer_MallocFree);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
