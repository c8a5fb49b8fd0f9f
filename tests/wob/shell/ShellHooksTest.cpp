// The hook slots' order and the game allocator.
#include "shell/Globals.h"
#include "shell/ShellHooks.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Every hook and listener below appends to this one string, so its text is the order of the calls.
// It has to be cleared before each firing.
std::string calls;
void hookA() { calls += "A"; }
void hookB() { calls += "B"; }
void hookC() { calls += "C"; }

struct Listener {
    std::string name;
    // The truncated argument joins the name, so a listener "e" called with 3.0f leaves "e3" and
    // the test sees both who ran and what was passed.
    void heard(float dt) { calls += name + std::to_string(static_cast<int>(dt)); }
};

TEST(ShellHooks, CallInRankOrderWhateverTheRegistrationOrder) {
    struct Case {
        const char* name;
        void (*setUp)(HookSlot<void()>&);
        const char* expected;
    };
    // Lower ranks run first and equal ranks run in the order they were added: with B and A at 5
    // and C at 1, C comes first and then B before A, giving "CBA".
    const Case cases[] = {
        {"B then A, A ranked first", [](HookSlot<void()>& s) { s.add(HookRank::TableInfoHolderInit, &hookB); s.add(HookRank::PtsHandlerInit, &hookA); }, "AB"},
        {"same rank keeps registration order", [](HookSlot<void()>& s) { s.add(5, &hookB); s.add(5, &hookA); s.add(1, &hookC); }, "CBA"},
        {"empty slot is skipped", [](HookSlot<void()>&) {}, ""},
        {"removed hook no longer runs", [](HookSlot<void()>& s) { s.add(1, &hookA); s.add(2, &hookB); s.remove(&hookA); }, "B"},
    };
    for (const Case& c : cases) {
        HookSlot<void()> slot;
        c.setUp(slot);
        calls.clear();
        slot();
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST(ShellHooks, DelegatesAndFunctionsShareOneOrder) {
    Listener early{"e"}, late{"l"};
    HookSlot<void(float)> slot;
    // The later rank is added first, so registration order would give "l3e3". The delegates hold
    // the addresses of the listeners, which must live as long as the slot may call them.
    slot.add(20, Qe::Delegate<void(float)>::create<Listener, &Listener::heard>(&late));
    slot.add(10, Qe::Delegate<void(float)>::create<Listener, &Listener::heard>(&early));
    calls.clear();
    slot(3.0f);
    EXPECT_EQ(calls, "e3l3");
}

TEST(ShellHooks, CallFirstAnswersTheFallbackForAnEmptySlot) {
    HookSlot<int(int)> slot;
    EXPECT_EQ(slot.callFirst(-1, 5), -1);
    slot.add(2, [](int v) { return v * 3; });
    slot.add(1, [](int v) { return v + 1; });
    // Only the hook with the lowest rank answers: 5 + 1 = 6. The one at rank 2 would give 15, and
    // the fallback is not used once a hook is there.
    EXPECT_EQ(slot.callFirst(-1, 5), 6);
}

TEST(GameAllocator, SmallBlocksAreDistinctAlignedAndReusableAfterDestroy) {
    BlockObstackAllocator allocator;
    std::set<void*> seen;
    // Even sizes 0 and 1 must give an address of their own, and the odd sizes must not upset the
    // 16-byte alignment of the block after them.
    for (int size : {16, 16, 1, 0, 17, 100}) {
        void* p = allocator.allocate(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << size;
        EXPECT_TRUE(seen.insert(p).second) << "address handed out twice for size " << size;
    }
    char* a = static_cast<char*>(allocator.allocate(16));
    char* b = static_cast<char*>(allocator.allocate(16));
    EXPECT_GE(b - a, 16);  // no overlap between neighbours
    // This gives back every block at once, so the pointers handed out above are dead from here on;
    // the allocator itself can be used again.
    allocator.destroy();
    EXPECT_EQ(allocator.blockCount(), 0);
    void* again = allocator.allocate(16);
    ASSERT_NE(again, nullptr);
    static_cast<char*>(again)[15] = 1;
}

TEST(GameAllocator, LargeRequestsGetOwnBuffersAndBlocksFillBeforeANewOne) {
    BlockObstackAllocator allocator;
    // A quarter block still comes from a block; one byte more gets its own.
    allocator.allocate(BlockObstackAllocator::OwnBufferThreshold);
    EXPECT_EQ(allocator.ownBufferCount(), 0);
    allocator.allocate(BlockObstackAllocator::OwnBufferThreshold + 1);
    EXPECT_EQ(allocator.ownBufferCount(), 1);
    char* big = static_cast<char*>(allocator.allocate(1 << 20));
    ASSERT_NE(big, nullptr);
    big[0] = 1;
    big[(1 << 20) - 1] = 2;  // the whole MiB is usable (ASan checks)
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 16, 0u);
    // The two large requests added no block: only the quarter-sized one lives in a block.
    EXPECT_EQ(allocator.blockCount(), 1);
    // Four quarter blocks fill one block; the fifth needs a second block.
    BlockObstackAllocator other;
    for (int i = 0; i < 4; ++i) other.allocate(BlockObstackAllocator::OwnBufferThreshold);
    EXPECT_EQ(other.blockCount(), 1);
    // Four quarters leave no room, so even 16 bytes open a second block.
    other.allocate(16);
    EXPECT_EQ(other.blockCount(), 2);
}

TEST(GameAllocator, NegativeSizeIsFatal) {
    BlockObstackAllocator allocator;
    EXPECT_FATAL(allocator.allocate(-1));
}

TEST(GameAllocator, TheGlobalStartsEmptyAndPhoneIsTheDefaultPlatform) {
    void* p = gameAllocator.allocate(16);
    EXPECT_NE(p, nullptr);
    // The global is emptied again so that other tests do not find this block in it.
    gameAllocator.destroy();
    EXPECT_EQ(applePlatform, 1);
    // These are starting values of globals, so the checks hold only while nothing earlier in the
    // process has changed them.
    EXPECT_EQ(gActiveTableID, -1);
    EXPECT_EQ(gActiveGroupID, -1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
