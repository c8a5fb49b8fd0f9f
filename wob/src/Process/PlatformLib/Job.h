#pragma once
// Blocking work as jobs. A job runs inside Start on the calling thread unless
// it clears its run-immediately flag; then the worker thread of its named
// queue runs OnRun and the completion (OnFinished and the delegate, or
// OnCanceled) is delivered on the main thread when the job manager works.
//
// Stopping a queue cancels its pending jobs, except jobs marked never
// dropped (saves): the worker runs those before it ends, and a job of that
// kind given to a manager or queue that has stopped runs at once on the
// calling thread. Only an explicit Cancel drops one.
#include "Process/PlatformLib/Lock.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/Singleton.h"
#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Thread.h"

#include <atomic>

namespace PlatformLib {

class Job : public ReferenceCountedObject {
public:
    using CompletionDelegate = Qe::Delegate<void(Job*)>;

    Job(Qe::PureString name, CompletionDelegate onComplete = CompletionDelegate());
    Job(Qe::PureString name, Qe::PureString queueName, CompletionDelegate onComplete = CompletionDelegate());
    ~Job() override;

    virtual Qe::PureString GetDefaultQueueName() const { return m_QueueName; }
    // Does nothing for a cancelled job or one started before. An empty
    // queue name means the job's own.
    virtual void Start(Qe::PureString queue = Qe::PureString());
    virtual void Cancel();
    virtual void OnStart() {}
    virtual void OnRun() = 0;
    virtual void OnCancel() {}
    virtual void OnFinished() {}
    virtual void OnCanceled() {}

    // Delivers the completion once (the queue machinery calls it).
    void Finish();

    const Qe::String& GetName() const { return m_Name; }
    const Qe::String& GetQueueName() const { return m_QueueName; }
    bool HasError() const { return m_HasError; }
    int GetErrorCode() const { return m_ErrorCode; }
    bool IsStarted() const { return m_Started; }
    bool IsCanceled() const { return m_Canceled; }
    bool IsFinished() const { return m_Finished; }
    bool RunsImmediately() const { return m_RunImmediately; }
    bool IsNeverDropped() const { return m_NeverDropped; }

protected:
    void SetError(int code) {
        m_HasError = code != 0;
        m_ErrorCode = code;
    }

    Qe::String m_Name;
    Qe::String m_QueueName;
    bool m_HasError = false;
    s32 m_ErrorCode = 0;
    bool m_Started = false;
    bool m_RunImmediately = true; // cleared by jobs that must run on a worker
    bool m_NeverDropped = false;  // set by jobs a stopping queue must still run
    std::atomic<bool> m_Canceled{false}; // written by the main thread, read by the worker
    bool m_Finished = false;
    CompletionDelegate m_OnComplete;
};

// The lock of a queue that only one thread touches.
class NoLock {
public:
    bool Lock(bool = true) { return true; }
    void Unlock() {}
};

// A growable ring guarded by its own lock (NoLock for one thread's queues).
// Its capacity is a power of two, so that a slot is found with a mask
// instead of a division (the frame ring walks its entries several times a
// buffer).
template <class T, class LockType = PLock>
class QueueBase {
public:
    explicit QueueBase(int capacity = 16) {
        while (m_Capacity < capacity && m_Capacity < (1 << 30)) m_Capacity *= 2;
        m_Items = new T[m_Capacity];
    }
    ~QueueBase() {
        T item;
        while (Pop(item)) item = T();
        delete[] m_Items;
    }
    QueueBase(const QueueBase&) = delete;
    QueueBase& operator=(const QueueBase&) = delete;

    void Push(const T& item) {
        T copy(item);
        Push(static_cast<T&&>(copy));
    }
    void Push(T&& item) {
        m_Lock.Lock(true);
        if (m_Count == m_Capacity) Grow();
        ++m_Count;
        ++m_Tail;
        m_Items[Slot(m_Tail)] = static_cast<T&&>(item);
        m_Lock.Unlock();
    }
    bool Pop(T& out) {
        m_Lock.Lock(true);
        if (m_Count == 0) {
            m_Lock.Unlock();
            return false;
        }
        T& slot = m_Items[Slot(m_Head)];
        out = static_cast<T&&>(slot);
        slot = T(); // releases the queue's hold on the item (if it was copied)
        ++m_Head;
        --m_Count;
        if (m_Head >= m_Capacity && m_Tail >= m_Capacity) {
            m_Head -= m_Capacity;
            m_Tail -= m_Capacity;
        }
        m_Lock.Unlock();
        return true;
    }
    // The oldest item, or null when empty. The pointer is valid until the
    // next Push or Pop: for queues one thread owns (or under the owner's
    // lock).
    T* PeekFront() {
        m_Lock.Lock(true);
        T* front = m_Count ? &m_Items[Slot(m_Head)] : nullptr;
        m_Lock.Unlock();
        return front;
    }
    // The newest item, or null when empty; valid as PeekFront's.
    T* PeekBack() {
        m_Lock.Lock(true);
        T* back = m_Count ? &m_Items[Slot(m_Tail)] : nullptr;
        m_Lock.Unlock();
        return back;
    }
    int GetCount() {
        m_Lock.Lock(true);
        const int n = m_Count;
        m_Lock.Unlock();
        return n;
    }
    bool IsEmpty() { return GetCount() == 0; }

private:
    int Slot(int index) const { return index & (m_Capacity - 1); }
    void Grow() {
        const int capacity = m_Capacity * 2;
        T* items = new T[capacity];
        for (int i = 0; i < m_Count; ++i) items[i] = static_cast<T&&>(m_Items[Slot(m_Head + i)]);
        delete[] m_Items;
        m_Items = items;
        m_Capacity = capacity;
        m_Head = 0;
        m_Tail = m_Count - 1;
    }

    T* m_Items = nullptr;
    int m_Capacity = 1;
    int m_Count = 0;
    int m_Head = 0;
    int m_Tail = -1;
    LockType m_Lock;
};

// One worker thread serving one queue name at a time.
class JobQueue : public Qe::ThreadObject {
public:
    JobQueue();
    ~JobQueue() override;

    void run() override { Run(); }
    virtual void Initialize() {}
    virtual void Idle() { m_WakeUp.Wait(); }
    virtual void Shutdown() {}
    virtual void Run();
    virtual void Stop(bool wait);

    // Starts the worker thread under `name`. False when the thread could
    // not be created; the queue then cancels every job given to it (a job
    // never dropped runs on the caller's thread instead).
    bool CreateQueue(Qe::PureString name);
    void AddJob(RCOReference<Job> job);
    // Main thread: delivers every finished job's completion.
    void ProcessFinishedJobs();
    // Cancels the pending jobs and the running one, all but those never
    // dropped, which stay queued for the worker to run before it ends.
    void CancelAllJobs(bool stopping);
    // Delivers finished jobs, wakes the worker, and tells whether its thread
    // still runs.
    bool CheckStop(double dt);

    // No pending, no finished and no current job.
    bool IsIdle();
    const Qe::String& GetName() const { return m_Name; }
    void SetName(Qe::PureString name) { m_Name = name; }
    bool IsRunning() const { return m_Running; }

private:
    void Work(RCOReference<Job> job);

    QueueBase<RCOReference<Job>, PLock> m_Pending;
    QueueBase<RCOReference<Job>, PLock> m_FinishedJobs;
    PLock m_Lock; // guards m_Current
    RCOReference<Job> m_Current;
    bool m_Running = false;
    bool m_ThreadStarted = false;
    ThreadEvent m_WakeUp;
    Qe::String m_Name;
    std::atomic<bool> m_StopRequested{false};
};

class JobManager : public Service {
public:
    JobManager();
    ~JobManager() override;

    static JobManager* Get() { return Singleton<JobManager>::Get(); }

    void AddJob(Qe::PureString queueName, RCOReference<Job> job);

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnCancel(double dt) override { return OnStop(dt); }
    bool OnStop(double dt) override;
    void OnFinished() override;

    int GetQueueCount();
    JobQueue* GetQueue(int index) { return m_Queues.items[index]; }
    // At the program's end: the manager's own stop, run to its end on the
    // calling thread. Every queue runs the jobs never dropped, its worker
    // thread is joined and the queue deleted; a job added afterwards runs
    // (or is cancelled) on the caller.
    void StopAndWait();

private:
    PLock m_Lock;
    Qe::DynamicArray<JobQueue*> m_Queues;
    s32 m_StopPhase = 3;
};

} // namespace PlatformLib
