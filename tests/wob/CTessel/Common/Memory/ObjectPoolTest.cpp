/*
 * Checks that a block pool keeps freed blocks for reuse, newest first, and that its live and free
 * counts follow. The first four tests build a local pool and return their blocks before it goes
 * out of scope. The last reaches a shared pool through a class's own new and delete, so it
 * compares live counts with a starting value.
 */
#include "CTessel/Common/Memory/ObjectPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

TEST(ObjectPool, ReusesTheLastFreedBlockAndCountsLiveBlocks) {
    ObjectPool pool(32, 16);
    void* a = pool.Alloc(32);
    void* b = pool.Alloc(32);
    EXPECT_EQ(pool.GetLiveCount(), 2);
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.GetLiveCount(), 0);
    EXPECT_EQ(pool.GetFreeCount(), 2);
    EXPECT_EQ(pool.Alloc(32), b); // last freed, first reused
    EXPECT_EQ(pool.Alloc(32), a);
    EXPECT_EQ(pool.GetLiveCount(), 2);
    pool.Free(a);
    pool.Free(b);
}

TEST(ObjectPool, ShutdownFreesOnlyTheFreeListAndLeavesLiveBlocksUsable) {
    ObjectPool pool(64, 16);
    char* live = static_cast<char*>(pool.Alloc(64));
    void* spare = pool.Alloc(64);
    pool.Free(spare);
    pool.Shutdown();
    EXPECT_EQ(pool.GetFreeCount(), 0);
    live[63] = 7; // still ours (ASan would object otherwise)
    pool.Free(live);
    // Shutdown emptied the free list, so the block just freed is the only one on it.
    EXPECT_EQ(pool.Alloc(64), live);
    pool.Free(live);
}

TEST(ObjectPool, OversizedRequestGetsABlockOfItsOwnSize) {
    ObjectPool pool(8, 16);
    void* small = pool.Alloc(8);
    pool.Free(small);
    // The 8-byte block is still on the free list; a pool that ignored the requested size would
    // hand it out here, and the write to big[99] would overrun it.
    char* big = static_cast<char*>(pool.Alloc(100));
    EXPECT_NE(big, small);
    big[99] = 1;
    pool.Free(big);
}

TEST(ObjectPool, BlocksMayBeFreedFromOtherThreads) {
    ObjectPool pool(48, 16);
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool] {
            for (int i = 0; i < kPerThread; ++i) {
                void* p = pool.Alloc(48);
                static_cast<char*>(p)[0] = static_cast<char>(i);
                pool.Free(p);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(pool.GetLiveCount(), 0);
    // Each thread holds at most one block at a time, so four threads never need more than four
    // blocks, however many rounds they run.
    EXPECT_LE(pool.GetFreeCount(), 4);
}

namespace {
struct Pooled {
    static void* operator new(std::size_t n) { return PooledObject<Pooled>::Allocate(n); }
    static void operator delete(void* p) { PooledObject<Pooled>::Release(p); }
    char payload[40];
};
} // namespace

TEST(PooledObject, ClassAllocationsGoThroughItsOwnPool) {
    ObjectPool& pool = PooledObject<Pooled>::GetObjectPool();
    EXPECT_EQ(pool.GetItemSize(), static_cast<int>(sizeof(Pooled)));
    EXPECT_EQ(pool.GetReserve(), 16);
    const int before = pool.GetLiveCount();
    Pooled* p = new Pooled;
    EXPECT_EQ(pool.GetLiveCount(), before + 1);
    delete p;
    EXPECT_EQ(pool.GetLiveCount(), before);
    Pooled* q = new Pooled;
    // Only the address in p is compared; its object is gone.
    EXPECT_EQ(q, p);
    delete q;
}

} }  // namespace QE_TEST_FILE_SCOPE
