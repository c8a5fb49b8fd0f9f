#include "Process/PlatformLib/Job.h"

#include "Process/PlatformLib/PlatformLog.h"

#include <chrono>
#include <thread>

namespace PlatformLib {

// -------------------------------------------------------------------- Job

Job::Job(Qe::PureString name, CompletionDelegate onComplete)
    : m_Name(name), m_QueueName("Default"), m_OnComplete(onComplete) {}

Job::Job(Qe::PureString name, Qe::PureString queueName, CompletionDelegate onComplete)
    : m_Name(name), m_QueueName(queueName), m_OnComplete(onComplete) {}

Job::~Job() = default;

void Job::Start(Qe::PureString queue) {
    if (m_Canceled || m_Started) return;
    Qe::String queueName(queue.isEmpty() ? GetDefaultQueueName() : queue);
    m_Started = true;
    OnStart();
    if (m_RunImmediately) {
        OnRun();
        Finish();
        return;
    }
    JobManager::Get()->AddJob(queueName, RCOReference<Job>(this));
}

void Job::Cancel() {
    OnCancel();
    m_Canceled = true;
    if (!m_Started) Finish();
}

void Job::Finish() {
    if (m_Finished) return;
    if (m_Canceled) {
        OnCanceled();
        m_Finished = true;
        return;
    }
    OnFinished();
    m_Finished = true;
    if (m_OnComplete.isBound() && m_OnComplete.getObject()) m_OnComplete(this);
}

// --------------------------------------------------------------- JobQueue

JobQueue::JobQueue() = default;

JobQueue::~JobQueue() {
    // The thread object's destructor joins; make sure the worker is leaving.
    if (m_ThreadStarted && !isFinished()) Stop(true);
    m_Current.Clear();
}

bool JobQueue::CreateQueue(Qe::PureString name) {
    m_Name = name;
    char threadName[64];
    const int n = name.length() < 63 ? name.length() : 63;
    for (int i = 0; i < n; ++i) threadName[i] = name[i];
    threadName[n] = 0;
    m_Running = true;
    if (create(threadName) != 0) {
        LogMessage(eLogLevel::Error, "Could not start the worker thread of job queue", name);
        m_Running = false;
        return false;
    }
    m_ThreadStarted = true;
    return true;
}

namespace {
// A job that can no longer be queued: cancelled, or, when it must not be
// lost, run here and now.
void RunOrCancel(Job& job) {
    if (job.IsNeverDropped() && !job.IsCanceled()) job.OnRun();
    else job.Cancel();
    job.Finish();
}
} // namespace

void JobQueue::AddJob(RCOReference<Job> job) {
    if (!job) return;
    if (!m_Running) {
        RunOrCancel(*job);
        return;
    }
    m_Pending.Push(job);
    m_WakeUp.Signal();
}

void JobQueue::Run() {
    Initialize();
    // After a stop only jobs never dropped are left pending: they run before
    // the worker ends.
    for (;;) {
        RCOReference<Job> job;
        m_Lock.Lock(true);
        if (m_Pending.Pop(job)) m_Current = job;
        m_Lock.Unlock();
        if (job)
            Work(job);
        else if (m_StopRequested)
            break;
        else
            Idle();
    }
    Shutdown();
}

void JobQueue::Work(RCOReference<Job> job) {
    if (!job->IsCanceled()) job->OnRun();
    m_Lock.Lock(true);
    m_Current.Clear();
    m_FinishedJobs.Push(job);
    m_Lock.Unlock();
}

void JobQueue::ProcessFinishedJobs() {
    RCOReference<Job> job;
    while (m_FinishedJobs.Pop(job)) {
        job->Finish();
        job.Clear();
    }
}

void JobQueue::CancelAllJobs(bool) {
    PLockScope hold(m_Lock);
    m_StopRequested = true;
    // A running job completes its OnRun and comes back through the
    // finished list.
    if (m_Current && !m_Current->IsNeverDropped()) m_Current->Cancel();
    QueueBase<RCOReference<Job>, NoLock> kept;
    RCOReference<Job> job;
    while (m_Pending.Pop(job)) {
        if (job->IsNeverDropped()) {
            kept.Push(static_cast<RCOReference<Job>&&>(job));
            continue;
        }
        job->Cancel();
        job->Finish();
        job.Clear();
    }
    while (kept.Pop(job)) m_Pending.Push(static_cast<RCOReference<Job>&&>(job));
}

void JobQueue::Stop(bool wait) {
    m_Running = false;
    CancelAllJobs(true);
    m_WakeUp.Signal();
    if (wait && m_ThreadStarted)
        while (!isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool JobQueue::CheckStop(double) {
    // Read before delivering: once the thread has ended, every job it
    // finished is already in the list.
    const bool running = m_ThreadStarted && !isFinished();
    ProcessFinishedJobs();
    m_WakeUp.Signal();
    return running;
}

bool JobQueue::IsIdle() {
    PLockScope hold(m_Lock);
    return m_Current.IsNull() && m_Pending.IsEmpty() && m_FinishedJobs.IsEmpty();
}

// ------------------------------------------------------------- JobManager

JobManager::JobManager() : Service("JobManager", true) {}

JobManager::~JobManager() {
    for (int i = 0; i < m_Queues.count; ++i) {
        m_Queues.items[i]->Stop(true);
        m_Queues.items[i]->ProcessFinishedJobs();
        delete m_Queues.items[i];
    }
    m_Queues.removeAll();
}

int JobManager::GetQueueCount() {
    PLockScope hold(m_Lock);
    return m_Queues.count;
}

void JobManager::AddJob(Qe::PureString queueName, RCOReference<Job> job) {
    if (!job) return;
    if (GetState() >= eProcessState::CancelPending) {
        RunOrCancel(*job);
        return;
    }
    PLockScope hold(m_Lock);
    JobQueue* queue = nullptr;
    for (int i = 0; i < m_Queues.count && !queue; ++i)
        if (m_Queues.items[i]->GetName() == queueName) queue = m_Queues.items[i];
    for (int i = 0; i < m_Queues.count && !queue; ++i)
        if (m_Queues.items[i]->IsRunning() && m_Queues.items[i]->IsIdle()) {
            queue = m_Queues.items[i];
            queue->SetName(queueName);
        }
    if (!queue) {
        queue = new JobQueue();
        queue->CreateQueue(queueName);
        m_Queues.add(queue);
    }
    queue->AddJob(job);
}

bool JobManager::OnStart(double) {
    // A restarted manager stops its queues again on its next stop.
    m_StopPhase = 3;
    return true;
}

bool JobManager::OnWork(double) {
    PLockScope hold(m_Lock);
    for (int i = 0; i < m_Queues.count; ++i) m_Queues.items[i]->ProcessFinishedJobs();
    return false;
}

bool JobManager::OnStop(double dt) {
    PLockScope hold(m_Lock);
    if (m_StopPhase == 3) {
        for (int i = 0; i < m_Queues.count; ++i) m_Queues.items[i]->Stop(false);
        m_StopPhase = 2;
    }
    if (m_StopPhase == 2) {
        bool anyRunning = false;
        for (int i = 0; i < m_Queues.count; ++i)
            if (m_Queues.items[i]->CheckStop(dt)) anyRunning = true;
        if (anyRunning) return false;
        m_StopPhase = 1;
    }
    if (m_StopPhase == 1) {
        for (int i = 0; i < m_Queues.count; ++i) {
            m_Queues.items[i]->ProcessFinishedJobs();
            delete m_Queues.items[i];
        }
        m_Queues.removeAll();
        m_StopPhase = 0;
    }
    return true;
}

void JobManager::OnFinished() {}

void JobManager::StopAndWait() {
    RCOReference<JobManager> keep(this);
    Shutdown();
    // The stop's phases, driven here: no frame ticks the manager any more. A
    // manager never ticked is finished at once. A dependent that does not
    // end holds the stop back; after two seconds the queues stop anyway.
    for (int i = 0; i < 2000 && GetState() != eProcessState::Finished && GetState() != eProcessState::Idle; ++i) {
        ProcessState(0.0);
        if (GetState() != eProcessState::Finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Unregister();
    Qe::DynamicArray<JobQueue*> queues;
    {
        PLockScope hold(m_Lock);
        for (int i = 0; i < m_Queues.count; ++i) queues.add(m_Queues.items[i]);
        m_Queues.removeAll();
    }
    // Outside the lock: a job ending on a worker may still add one.
    for (int i = 0; i < queues.count; ++i) {
        queues.items[i]->Stop(true);
        queues.items[i]->ProcessFinishedJobs();
        delete queues.items[i];
    }
}

} // namespace PlatformLib
