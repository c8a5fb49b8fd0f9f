#pragma once
// The small lock and wake-up primitives of the platform library.
#include "qe/Thread.h"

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
