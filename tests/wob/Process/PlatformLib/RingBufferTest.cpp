/*
 * Checks an allocator that cuts write buffers one after another out of 65536-byte pages and hands
 * them out by counted reference. The tests cut buffers, let some references go, collect, and then
 * compare used bytes, entry count and live pages with sums worked out by hand. Letting a reference
 * go does not by itself lower the counts: collection does that, oldest entry first. The last part
 * runs the locked variant from several threads, including one that claims a ring for itself.
 */
#include "Process/PlatformLib/RingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
using Ring = DynamicRingBufferBase<65536>;
} // namespace

TEST(RingBufferTest, ABufferLargerThanAPageIsSeparateAndNotCounted) {
    Ring ring;
    RCOReference<WriteBuffer> small = ring.GetBuffer(100, 1);
    // 70000 bytes cannot fit a 65536-byte page, so this request is served apart from it. The used
    // bytes, entry count and page offset below still describe the 100-byte cut alone.
    RCOReference<WriteBuffer> big = ring.GetBuffer(70000, 1);
    EXPECT_EQ(big->GetLength(), 70000);
    EXPECT_EQ(ring.GetUsedBytes(), 100);
    EXPECT_EQ(ring.GetEntryCount(), 1);
    EXPECT_EQ(ring.GetPageOffset(), 100);
    big->GetData()[69999] = 1; // owns all of its bytes
}

TEST(RingBufferTest, BuffersAreCutInOrderFromAPageAndAlignedOnRequest) {
    Ring ring;
    RCOReference<WriteBuffer> a = ring.GetBuffer(10, 1);
    RCOReference<WriteBuffer> b = ring.GetBuffer(5, 1);
    // The first two cuts end 15 bytes after a's start, so the alignment is checked on the address
    // itself. Any padding stays out of the used bytes, which add up the requested sizes alone.
    RCOReference<WriteBuffer> c = ring.GetBuffer(8, 16);
    EXPECT_EQ(b->GetData(), a->GetData() + 10);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c->GetData()) % 16, 0u);
    EXPECT_GT(c->GetData(), b->GetData());
    // A request that no longer fits the page starts a new one.
    RCOReference<WriteBuffer> d = ring.GetBuffer(65536 - 20, 1);
    // 65516 bytes do not fit behind the 23 already cut, so d has to lie outside the 65536 bytes
    // that start at a. Either side will do, as the new page may sit anywhere in memory.
    EXPECT_TRUE(d->GetData() < a->GetData() || d->GetData() >= a->GetData() + 65536);
    EXPECT_EQ(ring.GetUsedBytes(), 10 + 5 + 8 + 65516);
}

TEST(RingBufferTest, CollectionIsFirstInFirstOutAndStopsAtABufferStillHeld) {
    Ring ring;
    RCOReference<WriteBuffer> held = ring.GetBuffer(100, 1);
    for (int i = 0; i < 5; ++i) ring.GetBuffer(50, 1); // let go at once
    ring.CollectGarbage();
    // The five released cuts queue behind the held one, which is the oldest, so nothing is
    // collected yet: 1 + 5 entries and 100 + 5 * 50 = 350 bytes.
    EXPECT_EQ(ring.GetEntryCount(), 6);
    EXPECT_EQ(ring.GetUsedBytes(), 350);
    held.Clear();
    ring.CollectGarbage();
    EXPECT_EQ(ring.GetEntryCount(), 0);
    EXPECT_EQ(ring.GetUsedBytes(), 0);
}

TEST(RingBufferTest, PagesGoBackToTheirPoolOnceCollectedAndNoLongerCurrent) {
    Ring ring;
    ObjectPool& pool = PooledObject<DynamicRingBufferPage<65536>>::GetObjectPool();
    // The pool belongs to the page type and not to this ring, so pages are counted relative to
    // what was live before.
    const int live = pool.GetLiveCount();
    std::vector<RCOReference<WriteBuffer>> held;
    // Two cuts of 40000 make 80000 bytes, more than a page holds, which forces a new page each
    // time.
    for (int i = 0; i < 4; ++i) held.push_back(ring.GetBuffer(40000, 1)); // one page each
    EXPECT_EQ(pool.GetLiveCount(), live + 4);
    held.clear();
    ring.CollectGarbage();
    EXPECT_EQ(pool.GetLiveCount(), live + 1); // the current page stays
    ring.Clear();
    EXPECT_EQ(pool.GetLiveCount(), live);
}

TEST(RingBufferTest, ClearEmptiesTheBuffersOfTheirHolders) {
    Ring ring;
    RCOReference<WriteBuffer> a = ring.GetBuffer(100, 1);
    RCOReference<WriteBuffer> b = ring.GetBuffer(200, 1);
    // Both buffers are still held here. The objects survive through their references but lose
    // their bytes, so a holder must not use a data pointer it took before the call.
    ring.Clear();
    EXPECT_EQ(a->GetData(), nullptr);
    EXPECT_EQ(a->GetLength(), 0);
    EXPECT_EQ(b->GetLength(), 0);
    EXPECT_EQ(ring.GetUsedBytes(), 0);
    EXPECT_EQ(ring.GetEntryCount(), 0);
    EXPECT_FALSE(ring.HasCurrentPage());
    RCOReference<WriteBuffer> after = ring.GetBuffer(10, 1);
    EXPECT_EQ(ring.GetUsedBytes(), 10);
}

TEST(RingBufferTest, TheLockedFormHandsOutBuffersToSeveralThreads) {
    ThreadSafeDynamicRingBuffer<65536> ring;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&ring, t] {
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 1 to 300, so byte 0 exists in each buffer. The reference ends
                // with the iteration, which leaves nothing held once the threads are joined.
                RCOReference<WriteBuffer> buffer = ring.GetBuffer(1 + (i % 300), 1);
                buffer->GetData()[0] = static_cast<char>(t);
            }
        });
    for (std::thread& thread : threads) thread.join();
    ring.CollectGarbage();
    EXPECT_EQ(ring.GetUsedBytes(), 0);
}

// The claiming thread cuts from a ring of its own, without the lock, while
// other threads cut from the shared one: no two buffers overlap, a buffer
// of the owner's ring may be let go on another thread, and each thread
// counts and collects only what it may touch.
TEST(RingBufferTest, TheClaimingThreadCutsFromItsOwnRingBesideTheOthers) {
    ThreadSafeDynamicRingBuffer<65536> ring;
    ASSERT_TRUE(ring.Claim());
    EXPECT_TRUE(ring.Claim()) << "claimed again by its owner";
    RCOReference<WriteBuffer> handedOver = ring.GetBuffer(100, 1);
    // Starts as true so that the check after the joins fails unless the other thread really stored
    // a refused claim.
    std::atomic<bool> otherClaimed{true};
    std::atomic<int> damaged{0};
    auto cut = [&ring, &damaged](char mark) {
        std::vector<RCOReference<WriteBuffer>> held;
        for (int i = 0; i < 3000; ++i) {
            RCOReference<WriteBuffer> buffer = ring.GetBuffer(1 + (i % 300), 1);
            std::memset(buffer->GetData(), mark, static_cast<size_t>(buffer->GetLength()));
            held.push_back(buffer);
            // Each thread keeps eight buffers filled with its own mark and rereads them before
            // letting go, so an overlapping write from another thread shows up as a foreign mark.
            // 3000 cuts make exactly 375 batches, so the last one is checked too.
            if (held.size() == 8) {
                for (const RCOReference<WriteBuffer>& b : held)
                    for (int k = 0; k < b->GetLength(); ++k)
                        if (b->GetData()[k] != mark) ++damaged;
                held.clear();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 3; ++t) threads.emplace_back(cut, static_cast<char>(t));
    threads.emplace_back([&] {
        otherClaimed = ring.Claim();
        handedOver.Clear(); // let go on another thread
    });
    cut(static_cast<char>(9));
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(otherClaimed.load());
    EXPECT_EQ(damaged.load(), 0);
    ring.CollectGarbage();
    EXPECT_EQ(ring.GetUsedBytes(), 0);
    RCOReference<WriteBuffer> kept = ring.GetBuffer(50, 1);
    EXPECT_EQ(ring.GetUsedBytes(), 50);
    // Starts at -1, so the expected 0 can only come from the other thread's call.
    int seenElsewhere = -1;
    std::thread([&] { seenElsewhere = ring.GetUsedBytes(); }).join();
    EXPECT_EQ(seenElsewhere, 0) << "the owner's ring is counted on its own thread only";
}

TEST(RingBufferTest, AReusedBufferStartsFreshAndOneAHolderGrewIsNotReused) {
    Ring ring;
    RCOReference<WriteBuffer> first = ring.GetBuffer(8, 1);
    first->WriteUInt32(7);
    // Kept only to compare addresses; this raw pointer does not keep the buffer alive.
    WriteBuffer* object = first.Get();
    first.Clear();
    RCOReference<WriteBuffer> second = ring.GetBuffer(20, 1);
    EXPECT_EQ(second.Get(), object); // the same object, cut anew
    EXPECT_EQ(second->GetPosition(), 0);
    EXPECT_EQ(second->GetLength(), 20);
    EXPECT_FALSE(second->OwnsData());

    // 100 bytes exceed the 20-byte cut, so the write moves the buffer to storage outside the page.
    // The next buffer must again be a plain cut of the ring.
    second->Write(100, std::string(100, 'g').data()); // grows into storage of its own
    EXPECT_TRUE(second->OwnsData());
    second.Clear();
    RCOReference<WriteBuffer> third = ring.GetBuffer(20, 1);
    EXPECT_FALSE(third->OwnsData());
    EXPECT_EQ(third->GetLength(), 20);
}

} }  // namespace QE_TEST_FILE_SCOPE
