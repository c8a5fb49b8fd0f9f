#pragma once
// The small lock and wake-up primitives of the platform library.
#include "qe/Thread.h"

#include <atomic>
#include <thread>

namespace PlatformLib {

// A recursive mutex: the thread that holds it may lock it again.
class PLock {
public:
    // With `wait`, blocks until held and returns true; without, tries once.
    bool Lock(bool wait = true) {
        if (wait) {
            m_Mutex.lock();
            return true;
        }
        return m_Mutex.tryLock();
    }
    void Unlock() { m_Mutex.unlock(); }

private:
    Qe::Mutex m_Mutex;
};

// A lock for sections of a few instructions: one atomic exchange to take,
// a plain store to give back; a waiter yields its time slice between tries.
class SpinLock {
public:
    bool Lock(bool wait = true) {
        while (m_Held.exchange(true, std::memory_order_acquire)) {
            if (!wait) return false;
            while (m_Held.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
        return true;
    }
    void Unlock() { m_Held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_Held{false};
};

// Holds a PLock for a scope.
class PLockScope {
public:
    explicit PLockScope(PLock& lock) : m_Lock(lock) { m_Lock.Lock(true); }
    ~PLockScope() { m_Lock.Unlock(); }
    PLockScope(const PLockScope&) = delete;
    PLockScope& operator=(const PLockScope&) = delete;

private:
    PLock& m_Lock;
};

// Automatic-reset event: a signal given while nobody waits is kept, so the
// next Wait returns at once; several signals before a Wait count as one.
class ThreadEvent {
public:
    void Signal() { m_Event.signal(); }
    void Wait() { m_Event.wait(); }

private:
    Qe::SimpleSyncEvent m_Event;
};

} // namespace PlatformLib
