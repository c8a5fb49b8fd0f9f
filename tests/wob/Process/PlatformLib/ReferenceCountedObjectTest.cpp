/*
 * Checks the ownership and threading pieces the library's processes rest on. Objects counting
 * their own destruction show when a reference frees what it holds, also under replacement,
 * conversion and use from several threads. The lock and event tests use a second thread to show
 * blocking and non-blocking behaviour, and the last tests check the exit handler's list and
 * creation on first use.
 */
#include "Process/PlatformLib/Lock.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "Process/PlatformLib/Shutdown.h"
#include "Process/PlatformLib/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
// Reports its destruction through a counter that the test owns, which can still be read after the
// object is gone and must outlive it.
struct Counted : ReferenceCountedObject {
    explicit Counted(int* deaths_) : deaths(deaths_) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
    RCOReference<Counted> link; // a reference the object itself owns
};
struct Derived : Counted {
    using Counted::Counted;
};
} // namespace

TEST(RCOReference, NullReferencesDoNothing) {
    RCOReference<Counted> a;
    RCOReference<Counted> b(nullptr);
    a.Set(nullptr);
    a = b;
    EXPECT_TRUE(a.IsNull());
}

TEST(RCOReference, SetWithTheHeldPointerKeepsTheCount) {
    int deaths = 0;
    auto* object = new Counted(&deaths);
    RCOReference<Counted> ref(object);
    // The count is 1 here. Releasing the old pointer before counting the new one would reach zero
    // and delete the object being set.
    ref.Set(object);
    ref = ref;
    EXPECT_EQ(object->GetReferenceCount(), 1);
    EXPECT_EQ(deaths, 0);
}

TEST(RCOReference, ReplacingFreesTheOldObjectExactlyOnce) {
    int deaths = 0;
    RCOReference<Counted> ref(new Counted(&deaths));
    ref.Set(new Counted(&deaths));
    EXPECT_EQ(deaths, 1);
    ref.Clear();
    EXPECT_EQ(deaths, 2);
}

TEST(RCOReference, AdvancingThroughAReferenceTheOldObjectOwnsKeepsTheNewOneAlive) {
    // head -> first -> second: `head = head->link` frees first, whose link
    // is the only other hold on second. The new object gains its count
    // before the old one is released, so second survives.
    int deaths = 0;
    RCOReference<Counted> head(new Counted(&deaths));
    head->link = new Counted(&deaths);
    Counted* second = head->link.Get();
    // second goes from 1 (the link) to 2 (head), then back to 1 when first is destroyed along with
    // its link.
    head.Set(head->link.Get());
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(head.Get(), second);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    head.Clear();
    EXPECT_EQ(deaths, 2);
}

TEST(RCOReference, DerivedConvertsToBaseAddingACount) {
    int deaths = 0;
    RCOReference<Derived> derived(new Derived(&deaths));
    RCOReference<Counted> base(derived);
    EXPECT_EQ(base->GetReferenceCount(), 2);
    derived.Clear();
    EXPECT_EQ(deaths, 0);
    base.Clear();
    EXPECT_EQ(deaths, 1);
}

TEST(ReferenceCountedObject, RemoveRefAtOneReturnsZeroAndDeletesOnce) {
    int deaths = 0;
    auto* object = new Counted(&deaths);
    // A new object starts at zero, so this makes the count 1 and the next call removes the last
    // reference.
    object->AddRef();
    EXPECT_EQ(object->RemoveRef(), 0);
    EXPECT_EQ(deaths, 1);
}

TEST(ReferenceCountedObject, CountsFromManyThreads) {
    int deaths = 0;
    RCOReference<Counted> ref(new Counted(&deaths));
    std::thread workers[4];
    for (auto& w : workers)
        w = std::thread([&ref] {
            // Each pass adds and drops one count, 20000 pairs over four threads. ref holds its own
            // count throughout, so no worker can reach zero, and deaths is changed only by the
            // Clear after the joins.
            for (int i = 0; i < 5000; ++i) RCOReference<Counted> copy(ref.Get());
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(ref->GetReferenceCount(), 1);
    ref.Clear();
    EXPECT_EQ(deaths, 1);
}

TEST(PLock, TryLockFailsWhileAnotherThreadHoldsIt) {
    PLock lock;
    EXPECT_TRUE(lock.Lock(false));
    bool taken = true;
    // Lock(false) returns at once instead of waiting. Joining before the check means taken is read
    // only after the thread has written it.
    std::thread([&] { taken = lock.Lock(false); }).join();
    EXPECT_FALSE(taken);
    lock.Unlock();
    std::thread([&] {
        taken = lock.Lock(false);
        // Released by the thread that took it.
        if (taken) lock.Unlock();
    }).join();
    EXPECT_TRUE(taken);
}

TEST(ThreadEvent, KeepsOneSignalForTheNextWait) {
    ThreadEvent event;
    event.Signal();
    event.Signal();
    event.Wait(); // returns at once
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        event.Wait(); // the two signals counted as one: this one blocks
        woke = true;
    });
    // Gives the waiter time to reach its Wait. If it is slower than that, the check still passes,
    // so a busy machine cannot make the test fail here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke);
    event.Signal();
    waiter.join();
    EXPECT_TRUE(woke);
}

namespace {
// Adds itself to the handler's list on construction, through its base.
struct ExitHook : Shutdownable {
    int calls = 0;
    void Shutdown_AtExit() override { ++calls; }
};
} // namespace

TEST(ShutdownHandler, DestroyingRemovesTheObjectAndKeepsTheOthersInOrder) {
    ShutdownHandler& handler = ShutdownHandler::Get();
    // Other objects in the program may already be listed, so positions are taken relative to this
    // count.
    const int base = handler.GetCount();
    ExitHook a;
    auto* b = new ExitHook;
    ExitHook c;
    ASSERT_EQ(handler.GetCount(), base + 3);
    delete b;
    ASSERT_EQ(handler.GetCount(), base + 2);
    EXPECT_EQ(handler.GetAt(base), &a);
    // c moves down from base + 2 to base + 1, closing the gap b left.
    EXPECT_EQ(handler.GetAt(base + 1), &c);
}

namespace {
struct Lazy {
    static int constructed;
    Lazy() { ++constructed; }
};
int Lazy::constructed = 0;
} // namespace

TEST(Singleton, CreatesOnFirstGetOnly) {
    Lazy::constructed = 0;  // counted afresh when the case runs again in one process
    EXPECT_FALSE(Singleton<Lazy>::Exists());
    Lazy* first = Singleton<Lazy>::Get();
    EXPECT_EQ(Singleton<Lazy>::Get(), first);
    EXPECT_EQ(Lazy::constructed, 1);
    // Also leaves no instance behind, so the first check holds if the test is repeated in the same
    // process.
    Singleton<Lazy>::Delete();
    EXPECT_FALSE(Singleton<Lazy>::Exists());
}

} }  // namespace QE_TEST_FILE_SCOPE
