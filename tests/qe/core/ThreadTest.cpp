/*
 * Exercises the mutex, the event and the two thread wrappers with real threads. Events make the
 * interleavings repeatable: a thread function blocks on one until the test has looked at the
 * running state, and is then let go. Where only a state change can be observed, the test polls
 * with short sleeps. Results written by another thread are read after a join, or after the thread
 * reports that it has finished.
 */
#include "qe/Thread.h"
#include "qe/Time.h"
#include "qe/System.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    Qe::Mutex mutex;
    mutex.lock();
    ASSERT_TRUE(mutex.tryLock());  // the holder may lock again

    bool otherGotIt = true;
    // The attempt has to come from another thread, because the holder itself would be granted the
    // lock again. The count is 2 here, 1 after the first unlock and 0 after the second.
    std::thread([&] { otherGotIt = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);

    mutex.unlock();
    std::thread([&] { otherGotIt = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt) << "one unlock must not release a lock taken twice";

    mutex.unlock();
    std::thread([&] {
        otherGotIt = mutex.tryLock();
        // The thread that got the lock must also release it, since the mutex belongs to its holder
        // and is destroyed at the end of the test.
        if (otherGotIt)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Mutex, GuardsSharedCounters)
{
    Qe::Mutex mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            // Locking twice per round checks that the inner guard's release does not open the
            // mutex while the outer guard still holds it. Two threads of 20000 rounds give 40000
            // if no increment is lost.
            Qe::MutexLock outer(mutex);
            Qe::MutexLock inner(mutex);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

// Wakes the event's waiter without signalling it, as a spurious wake-up of
// the condition would.
struct PokableEvent : Qe::SimpleSyncEvent {
    void wakeWithoutSignal() { m_condition.notify_all(); }
};

TEST(SimpleSyncEvent, KeepsASignalGivenBeforeTheWait)
{
    Qe::SimpleSyncEvent event;
    event.signal();
    event.wait();  // returns at once
    SUCCEED();
}

TEST(SimpleSyncEvent, WaitReturnsOnlyAfterARealSignal)
{
    PokableEvent event;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        event.wait();
        woke = true;
    });
    // Twenty pokes about 2 ms apart give the waiter many chances to return wrongly. A single poke
    // could come before it even waits.
    for (int i = 0; i < 20; ++i) {
        event.wakeWithoutSignal();
        Qe::sleep(Qe::BigTime::fromSeconds(0.002));
    }
    EXPECT_FALSE(woke.load());
    event.signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(SimpleSyncEvent, PairsWaitsAndSignalsAcrossThreads)
{
    // A ping-pong of many rounds loses no signal and never deadlocks.
    Qe::SimpleSyncEvent ping, pong;
    // A plain int is enough: only the other thread changes it, and the join comes before the read.
    int rounds = 0;
    std::thread other([&] {
        for (int i = 0; i < 2000; ++i) {
            ping.wait();
            ++rounds;
            pong.signal();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        ping.signal();
        pong.wait();
    }
    other.join();
    EXPECT_EQ(rounds, 2000);
}

struct Gate {
    Qe::SimpleSyncEvent release;
    std::atomic<int> value{0};
};

// Stores the value before it blocks, so the thread stays running until the test signals release.
void runGated(void* argument)
{
    auto* gate = static_cast<Gate*>(argument);
    gate->value = 42;
    gate->release.wait();
}

TEST(Thread, RunsTheFunctionAndJoins)
{
    Gate gate;
    Qe::Thread thread;
    EXPECT_FALSE(thread.isRunning());
    ASSERT_EQ(thread.create(&runGated, &gate), 0);
    EXPECT_TRUE(thread.isRunning());
    gate.release.signal();
    thread.join();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(gate.value.load(), 42);
}

TEST(Thread, IsNotRunningOnceTheFunctionReturned)
{
    Gate gate;
    // The event keeps this early signal, so the function passes its wait without blocking.
    gate.release.signal();
    Qe::Thread thread;
    ASSERT_EQ(thread.create(&runGated, &gate), 0);
    while (thread.isRunning())
        Qe::sleep(Qe::BigTime::fromSeconds(0.001));
    thread.join();  // still joinable after it ended
    EXPECT_EQ(gate.value.load(), 42);
}

TEST(Thread, MisuseIsFatal)
{
    Qe::Thread thread;
    EXPECT_FATAL(thread.join());  // never started

    Gate gate;
    ASSERT_EQ(thread.create(&runGated, &gate), 0);
    // The first function is still blocked on the gate, so the thread is certain to be in use when
    // the second create is tried.
    EXPECT_FATAL(thread.create(&runGated, &gate));  // still started
    gate.release.signal();
    thread.join();
}

class CountingThread : public Qe::ThreadObject {
public:
    // The two events hold the thread between them, which lets the test check isFinished() while
    // run() is certainly under way.
    void run() override
    {
        started.signal();
        proceed.wait();
        ++runs;
    }
    Qe::SimpleSyncEvent started, proceed;
    int runs = 0;
};

TEST(ThreadObject, RunsAndReportsFinished)
{
    const char text[] = "loader-thread and more";
    CountingThread thread;
    // The length 13 covers exactly "loader-thread"; the name must end there although the array
    // goes on.
    ASSERT_EQ(thread.create(Qe::PureString(text, 13)), 0);  // not zero-terminated
    EXPECT_STREQ(thread.name(), "loader-thread");
    thread.started.wait();
    EXPECT_FALSE(thread.isFinished());
    thread.proceed.signal();
    // Waits for the end before runs is read and before the object, whose events run() uses, leaves
    // scope.
    while (!thread.isFinished())
        Qe::sleep(Qe::BigTime::fromSeconds(0.001));
    EXPECT_EQ(thread.runs, 1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
