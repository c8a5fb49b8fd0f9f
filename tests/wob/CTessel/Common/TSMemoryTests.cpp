/*
 * Covers memory helpers: a block allocator for texts and raw memory, a list of functions to run at
 * shutdown, and pointers that count references inside the object they hold. The pointer tests pass
 * a `deaths` counter into their objects, whose destructors raise it, so a deletion can be seen
 * after the object is gone.
 */
#include "CTessel/Common/TSMemory.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(TSBlockAllocator, CopiesTextsAndTakesOutsizeRequests) {
    TSBlockAllocator allocator(1024);
    const TSStr text = allocator.Allocate("abcdef", 3);
    EXPECT_EQ(text.GetLength(), 3u);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(text.GetData()[3], 0); // terminated
    // The text only refers to the allocator's memory and does not own it, so it must not be read
    // after Shutdown.
    EXPECT_EQ(text.GetMode(), TSStr::kReference);

    void* small = allocator.AllocateRaw(8);
    // 70000 bytes cannot fit a 1024-byte block, so the request needs a block of its own.
    void* big = allocator.AllocateRaw(70000);
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xAB, 70000); // all of it is ours (checked by the sanitizer)
    void* after = allocator.AllocateRaw(8);
    // The outsize block did not end the block being filled.
    EXPECT_EQ(static_cast<char*>(after) - static_cast<char*>(small), 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(after) % 16, 0u);

    // The escape ends at "t", which is no hex digit, so these are two characters. Byte 0xE9 has to
    // widen to 0x00E9; with sign extension it would become 0xFFE9.
    const TSUcs2 wide = allocator.AllocateUcs2("\xE9t", 2);
    EXPECT_EQ(wide.GetData()[0], 0xE9);
    EXPECT_EQ(wide.GetData()[1], u't');

    allocator.Shutdown();
    EXPECT_EQ(allocator.GetBlockCount(), 0);
    EXPECT_EQ(allocator.Allocate("x", 1), "x"); // usable after a shutdown
}

TEST(TSGlobalMemoryHolderManager, HoldsSixtyFourFunctionsAndRunsThemOnceInOrder) {
    // Static because the lambdas below must turn into plain function pointers and so cannot
    // capture it. Being static it survives a repeated run, hence the clear().
    static std::vector<int> calls;
    calls.clear();
    TSGlobalMemoryHolderManager manager;
    // 64 distinct functions, each recording its own number.
    static void (*functions[64])();
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((functions[I] = [] { calls.push_back(I); }), ...);
    }(std::make_integer_sequence<int, 64>());
    for (auto* f : functions) EXPECT_TRUE(manager.Register(f));
    EXPECT_FALSE(manager.Register(functions[0])); // the 65th
    EXPECT_EQ(manager.GetCount(), 64);

    manager.Shutdown();
    ASSERT_EQ(calls.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(calls[size_t(i)], i);
    manager.Shutdown(); // emptied: nothing runs twice
    EXPECT_EQ(calls.size(), 64u);
}

TEST(TSGlobalMemoryHolderManager, IsAShutdownableOfTheHandler) {
    TSShutdownHandler& handler = TSShutdownHandler::Get();
    // Other shutdownables may be registered already, so the test works from the current count: the
    // new manager sits at index `before`, and its destructor takes it out again.
    const int before = handler.GetCount();
    {
        TSGlobalMemoryHolderManager manager;
        EXPECT_EQ(handler.GetCount(), before + 1);
        EXPECT_EQ(handler.GetAt(before), &manager);
    }
    EXPECT_EQ(handler.GetCount(), before);
}

struct Counted {
    explicit Counted(int* deaths_) : deaths(deaths_) {}
    ~Counted() { ++*deaths; }
    void AddRef() { count.AddRef(); }
    // The object deletes itself when the last reference goes, so it has to come from new.
    void Release() {
        if (count.ReleaseRef()) delete this;
    }
    TSRefCount8 count;
    int* deaths;
};

TEST(TSPtr, CountsInTheObjectAndDeletesAtZero) {
    int deaths = 0;
    Counted* p = new Counted(&deaths);
    Counted* q = new Counted(&deaths);
    TSPtr<Counted> ptr;
    ptr.Set(p);
    ptr.Set(p);
    // Setting the pointer it already holds leaves the count at 1.
    EXPECT_EQ(p->count.Get(), 1);
    {
        TSPtr<Counted> second(ptr);
        EXPECT_EQ(p->count.Get(), 2);
    }
    EXPECT_EQ(p->count.Get(), 1);
    ptr.Set(q);
    EXPECT_EQ(deaths, 1); // p went
    ptr = ptr;             // held already: nothing changes
    EXPECT_EQ(q->count.Get(), 1);
    ptr.Clear();
    EXPECT_EQ(deaths, 2);
}

TEST(TSPtr, TheEightBitCountSaturatesInsteadOfWrapping) {
    int deaths = 0;
    Counted* p = new Counted(&deaths);
    std::vector<TSPtr<Counted>> holders(300);
    for (auto& h : holders) h.Set(p);
    EXPECT_EQ(p->count.Get(), 255);
    // An 8-bit count that wrapped would stand at 300 - 256 = 44 and reach zero after 44 of these
    // 299 releases, with holders still pointing at p.
    holders.resize(1); // 299 holders go; a wrapped count would have deleted p
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(holders[0].Get(), p);
    holders.clear();
    EXPECT_EQ(deaths, 0); // saturated: kept for the life of the process
    // Once saturated the count never frees the object, so the test has to delete it by hand.
    delete p;
}

struct Shared : PlatformLib::ReferenceCountedObject {
    explicit Shared(int* deaths_) : deaths(deaths_) {}
    ~Shared() override { ++*deaths; }
    int* deaths;
};

TEST(TSPtr, CountsPlatformObjectsThroughTheirLockedCount) {
    int deaths = 0;
    Shared* s = new Shared(&deaths);
    {
        TSPtr<Shared> a(s);
        TSPtr<Shared> b(a);
        // Here the count lives in the platform base class, and the same TSPtr works with it: two
        // holders give 2, and the object dies with the last one.
        EXPECT_EQ(s->GetReferenceCount(), 2);
    }
    EXPECT_EQ(deaths, 1);

    TSPointer<Shared> plain;
    EXPECT_FALSE(plain);
    int kept = 0;
    Shared* t = new Shared(&kept);
    plain.Set(t);
    EXPECT_EQ(plain.Get(), t);
    // A new object starts at zero and TSPointer leaves it there, so nothing but the delete below
    // frees it.
    EXPECT_EQ(t->GetReferenceCount(), 0); // a plain pointer holds no count
    delete t;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
