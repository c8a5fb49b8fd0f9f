/*
 * Wraps POSIX threads and a wake-up event. A Thread runs a plain function: create passes a heap
 * record to entry, which copies and frees it, calls the function and then clears the running flag.
 * A ThreadObject runs its own run() and reports the end through a flag guarded by its mutex. Both
 * destructors join a started thread first, so the object outlives the code that still writes to
 * it.
 */
#include "qe/Thread.h"

#include "qe/Fatal.h"

#include <cstdlib>
#include <cstring>

namespace Qe {

void SimpleSyncEvent::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A wake-up without a signal is possible; only the flag says a signal
    // really came.
    m_condition.wait(lock, [this] { return m_signalled; });
    // Taking the signal resets the event, so one signal releases one wait.
    m_signalled = false;
}

void SimpleSyncEvent::signal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag stays set until a wait takes it, so a signal sent before the wait is not lost; two
    // signals before one wait count as one.
    m_signalled = true;
    m_condition.notify_one();
}

namespace {

struct ThreadStart {
    void (*function)(void*);
    void* argument;
    std::atomic<bool>* running;
};

} // namespace

Thread::Thread()
{
    pthread_attr_init(&m_attributes);
    pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_JOINABLE);
}

Thread::~Thread()
{
    if (m_started)
        join();
    pthread_attr_destroy(&m_attributes);
}

void* Thread::entry(void* record)
{
    ThreadStart start = *static_cast<ThreadStart*>(record);
    delete static_cast<ThreadStart*>(record);
    start.function(start.argument);
    start.running->store(false, std::memory_order_release);
    return nullptr;
}

int Thread::create(void (*function)(void*), void* argument)
{
    if (m_started)
        fatal("Thread::create: the thread is already started");
    auto* record = new ThreadStart{function, argument, &m_running};
    // Set before the thread exists: a short function could otherwise finish and clear the flag
    // first, and this store would then leave it true.
    m_running.store(true, std::memory_order_release);
    int error = pthread_create(&m_thread, &m_attributes, &Thread::entry, record);
    if (error != 0) {
        // No thread took the record over, so it still belongs to this call.
        delete record;
        m_running.store(false, std::memory_order_release);
        return error;
    }
    m_started = true;
    return 0;
}

void Thread::join()
{
    if (!m_started || pthread_join(m_thread, nullptr) != 0)
        fatal("Thread::join: the thread cannot be joined");
    m_started = false;
}

bool Thread::isRunning() const
{
    // A probe of the thread handle is not reliable once the thread has ended
    // (the handle may be reused); the flag its entry clears is.
    return m_started && m_running.load(std::memory_order_acquire);
}

ThreadObject::ThreadObject()
{
    pthread_attr_init(&m_attributes);
    pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_JOINABLE);
}

ThreadObject::~ThreadObject()
{
    if (m_started && pthread_join(m_thread, nullptr) != 0)
        fatal("ThreadObject: the thread cannot be joined");
    pthread_attr_destroy(&m_attributes);
    std::free(m_name);
}

void* ThreadObject::entry(void* self)
{
    auto* object = static_cast<ThreadObject*>(self);
    object->run();
    MutexLock lock(object->m_mutex);
    object->m_finished = true;
    return nullptr;
}

int ThreadObject::create(PureString name)
{
    std::size_t length = name.length() > 0 ? static_cast<std::size_t>(name.length()) : 0;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (length)
        std::memcpy(copy, name.data(), length);
    copy[length] = 0;
    return start(copy);
}

int ThreadObject::start(char* name)
{
    if (m_started)
        fatal("ThreadObject::create: the thread is already started");
    // The object owns the malloc'ed name, even if pthread_create fails below; the next start or
    // the destructor frees it.
    std::free(m_name);
    m_name = name;
    {
        MutexLock lock(m_mutex);
        m_finished = false;
    }
    int error = pthread_create(&m_thread, &m_attributes, &ThreadObject::entry, this);
    if (error == 0)
        m_started = true;
    return error;
}

bool ThreadObject::isFinished()
{
    MutexLock lock(m_mutex);
    return m_finished;
}

} // namespace Qe
