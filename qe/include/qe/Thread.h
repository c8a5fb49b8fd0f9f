#pragma once
// The engine's thin layer over threads: a recursive mutex, a one-shot
// signal between two threads, a plain joinable thread and a thread object
// with a virtual `run`.
#include "qe/String.h"
#include "qe/Types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>

namespace Qe {

// Recursive: the thread that holds it may lock it again (every lock needs
// its unlock). Meets the standard BasicLockable requirements, so
// std::lock_guard<Qe::Mutex> and std::unique_lock<Qe::Mutex> work too.
class Mutex {
public:
    Mutex() = default;
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a Qe::Mutex for the lifetime of the scope.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

// One waiter, one signaller. A signal given before the wait is kept, so the
// pair never misses each other; `wait` consumes it. Spurious wake-ups of the
// condition are absorbed: `wait` returns only after a real signal.
class SimpleSyncEvent {
public:
    SimpleSyncEvent() = default;
    SimpleSyncEvent(const SimpleSyncEvent&) = delete;
    SimpleSyncEvent& operator=(const SimpleSyncEvent&) = delete;

    void wait();
    void signal();

protected:  // open to derived events (and to tests that provoke stray wake-ups)
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled = false;
};

// A joinable thread running a plain function. The owner joins it; the
// destructor joins a thread that is still started so the function never
// outlives the object that watches it.
class Thread {
public:
    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `function(argument)` on a new thread. Returns the thread
    // library's error code (0 = started).
    int create(void (*function)(void*), void* argument);
    // Waits for the thread's end; a failing join is fatal.
    void join();
    // Started, and its function has not returned yet.
    bool isRunning() const;

private:
    static void* entry(void* record);

    s32 m_state = 0;
    pthread_t m_thread{};
    pthread_attr_t m_attributes;
    bool m_started = false;
    std::atomic<bool> m_running{false};
};

// A thread whose body is the virtual `run`. The destructor joins, so `run`
// must be able to finish on its own (owners stop it before destroying it).
class ThreadObject {
public:
    ThreadObject();
    virtual ~ThreadObject();
    ThreadObject(const ThreadObject&) = delete;
    ThreadObject& operator=(const ThreadObject&) = delete;

    virtual void run() = 0;

    // Keeps a zero-terminated copy of `name` (for debugging; it is not given
    // to the operating system) and starts `run` on a new thread. Returns the
    // thread library's error code (0 = started).
    int create(PureString name);

    // True once `run` has returned.
    bool isFinished();
    // The name given to `create` ("" before).
    const char* name() const { return m_name ? m_name : ""; }

protected:
    // Guards `finished`; derived classes may use it for their own state.
    Mutex m_mutex;

private:
    static void* entry(void* self);
    int start(char* name);

    char* m_name = nullptr;
    pthread_t m_thread{};
    pthread_attr_t m_attributes;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace Qe
