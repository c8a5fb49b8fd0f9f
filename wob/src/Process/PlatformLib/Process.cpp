/*
 * Runs cooperative processes as state machines driven by ticks. ProcessManager::UpdateAt takes
 * newly registered processes into the running list and calls ProcessState on each, which repeats
 * RunStateHandler until the state settles. Calls such as Stop, Cancel and Sleep only request a
 * state; the On... handlers run later, from the tick. Dependencies order the life cycle: a process
 * starts once those it depends on are Working, and stops or cancels after its dependents have
 * ended. The manager's lists hold counted references until a Finished process unregisters.
 */
#include "Process/PlatformLib/Process.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "qe/Time.h"

namespace PlatformLib {

ProcessManager gProcessManager;

namespace {
// Compares by enumerator order, so reordering eProcessState changes which states Pause, Sleep,
// Stop and Cancel accept.
bool inRange(eProcessState s, eProcessState first, eProcessState last) { return s >= first && s <= last; }

// Idle counts as ended because a restartable process rests there instead of in Finished; otherwise
// it would block whatever it depends on from stopping.
bool isEnded(eProcessState s) { return s == eProcessState::Finished || s == eProcessState::Idle; }

// Bit of a phase handler in the per-tick set of handlers that already ran.
u32 phaseBit(eProcessState s) { return 1u << static_cast<s32>(s); }

int indexOf(const Qe::DynamicArray<RCOReference<Process>>& list, const Process* p) {
    for (int i = 0; i < list.count; ++i)
        if (list.items[i].Get() == p) return i;
    return -1;
}

// Takes out one entry per call. A dependency added twice has two entries on both sides, and
// Unregister makes one call for each.
void removeFirst(Qe::DynamicArray<RCOReference<Process>>& list, const Process* p) {
    const int i = indexOf(list, p);
    if (i >= 0) list.removeAt(i);
}
} // namespace

Process::Process(Qe::PureString name, bool registerNow) : m_Name(name) {
    if (registerNow) Register();
}

Process::~Process() = default;

void Process::SetError(int code) {
    m_HasError = code != 0;
    m_ErrorCode = code;
}

void Process::ClearError() {
    m_HasError = false;
    m_ErrorCode = 0;
}

bool Process::OnStart(double) { return true; }
bool Process::OnWork(double) { return true; }
bool Process::OnCancel(double) { return true; }
bool Process::OnStop(double) { return true; }
void Process::OnFinished() {}

// Only one earlier state is remembered. Resume goes back to it, and Work reads it to recognize a
// process that fell asleep while Starting.
void Process::SetState(eProcessState state) {
    m_PreviousState = m_State;
    m_State = state;
    m_StateTime = 0.0;
}

// A shutdown overrides m_Restartable, since an Idle process would try to start again.
eProcessState Process::EndState() const {
    if (m_ShuttingDown) return eProcessState::Finished;
    return m_Restartable ? eProcessState::Idle : eProcessState::Finished;
}

void Process::Start() {
    if (m_ShuttingDown) {
        SetError(kProcessErrorStopped);
        // An Idle process that was shut down arrives here through its own tick, which calls Start
        // once its dependencies are Working; Finished then lets it unregister.
        if (m_State != eProcessState::Finished) SetState(eProcessState::Finished);
        return;
    }
    if (m_State != eProcessState::Finished && m_State != eProcessState::Idle) return;
    ClearError();
    m_Canceled = false;
    // A process that went through Finished has left the manager and must be entered again to get
    // ticks. For one still listed this does nothing.
    Register();
    SetState(eProcessState::StartPending);
}

// Lets a process enter Working before OnStart has returned true, even while it sleeps inside its
// start phase. From other states the call is ignored.
void Process::Work() {
    if (m_State == eProcessState::Starting ||
        (m_State == eProcessState::Sleeping && m_PreviousState == eProcessState::Starting))
        SetState(eProcessState::Working);
}

void Process::Pause() {
    if (m_ShuttingDown || !inRange(m_State, eProcessState::StartPending, eProcessState::Stopping)) return;
    SetState(eProcessState::Paused);
}

void Process::Resume() {
    if (m_State != eProcessState::Sleeping && m_State != eProcessState::Paused) return;
    if (m_PreviousState != m_State) SetState(m_PreviousState);
}

void Process::Sleep(double seconds) {
    if (m_ShuttingDown || !inRange(m_State, eProcessState::StartPending, eProcessState::Stopping)) return;
    m_SleepRemaining = seconds;
    SetState(eProcessState::Sleeping);
}

void Process::Stop() {
    if (inRange(m_State, eProcessState::StartPending, eProcessState::Working) || m_State == eProcessState::Sleeping ||
        m_State == eProcessState::Paused)
        SetState(eProcessState::StopPending);
}

// The canceled flag is set in every state, even where the state itself stays, because a waiting
// process reads it to choose its task. A New process has started nothing, so it skips OnCancel and
// goes straight to Finished.
void Process::Cancel() {
    m_Canceled = true;
    if (m_State == eProcessState::New)
        SetState(eProcessState::Finished);
    else if (inRange(m_State, eProcessState::StartPending, eProcessState::Working) ||
             m_State == eProcessState::Sleeping || m_State == eProcessState::Paused)
        SetState(eProcessState::CancelPending);
}

void Process::Shutdown() {
    m_ShuttingDown = true;
    Cancel();
}

// Puts this process to sleep until the other reaches the wanted state or Finished; HandleSleeping
// then carries out one of the three tasks. Called from a phase handler, the process later resumes
// in that same phase unless the task moves it elsewhere.
void Process::WaitForProcess(RCOReference<Process> process, eSubProcessFinishTask onSuccess,
                             eSubProcessFinishTask onError, eSubProcessFinishTask onCancel, eProcessState wanted) {
    if (!process) return;
    m_Awaited = process;
    m_TaskOnSuccess = onSuccess;
    m_TaskOnError = onError;
    m_TaskOnCancel = onCancel;
    m_AwaitedState = wanted;
    Sleep(0.0);
}

void Process::WaitForProcessStartup(RCOReference<Process> process, eSubProcessFinishTask onSuccess,
                                    eSubProcessFinishTask onError, eSubProcessFinishTask onCancel) {
    WaitForProcess(process, onSuccess, onError, onCancel, eProcessState::Working);
}

// False means there is nothing to wait for and the caller can go on; true means the wait was
// requested. With None as every task, this process simply resumes afterwards.
bool Process::StopProcessAndWait(RCOReference<Process> process) {
    if (!process || process->GetState() == eProcessState::Finished) return false;
    process->Stop();
    WaitForProcess(process, eSubProcessFinishTask::None, eSubProcessFinishTask::None, eSubProcessFinishTask::None,
                   eProcessState::Finished);
    return true;
}

bool Process::CancelProcessAndWait(RCOReference<Process> process) {
    if (!process || process->GetState() == eProcessState::Finished) return false;
    process->Cancel();
    WaitForProcess(process, eSubProcessFinishTask::None, eSubProcessFinishTask::None, eSubProcessFinishTask::None,
                   eProcessState::Finished);
    return true;
}

void Process::Register() { gProcessManager.Register(this); }

void Process::Unregister() {
    // The relations below may hold the last references to this process.
    RCOReference<Process> keep;
    if (GetReferenceCount() > 0) keep = this;
    // A relation is stored on both sides as counted references, which keep each other alive. The
    // far sides are cleared first, while the own lists still tell where they are.
    for (int i = 0; i < m_Dependencies.count; ++i) m_Dependencies.items[i]->RemoveDependency(this);
    for (int i = 0; i < m_Dependents.count; ++i) m_Dependents.items[i]->RemoveDependency(this);
    m_Dependencies.destroy();
    m_Dependents.destroy();
    gProcessManager.Unregister(this);
}

// Makes this process wait for the other to be Working before it starts. The relation is entered
// first so that the cycle check sees it, and taken out again on refusal; a process depending on
// itself is refused too.
bool Process::DependsOn(Process* process) {
    if (!process) return false;
    m_Dependencies.add(RCOReference<Process>(process));
    process->m_Dependents.add(RCOReference<Process>(this));
    if (!CheckForCircularDependencies()) return true;
    LogMessage(eLogLevel::Error, "Circular process dependency refused:", m_Name);
    LogMessage(eLogLevel::Error, "  would wait for", process->m_Name);
    // Undo from the back: the entries just added are the last ones.
    for (int i = m_Dependencies.count - 1; i >= 0; --i)
        if (m_Dependencies.items[i].Get() == process) {
            m_Dependencies.removeAt(i);
            break;
        }
    for (int i = process->m_Dependents.count - 1; i >= 0; --i)
        if (process->m_Dependents.items[i].Get() == this) {
            process->m_Dependents.removeAt(i);
            break;
        }
    return false;
}

// Starting from this process is enough for a new relation, because a cycle it closes must pass
// through here. With A waiting for B and B for C, adding C to A walks C, A, B and meets C again.
bool Process::CheckForCircularDependencies() const {
    // Breadth first from this process; every process is visited once, so the
    // walk ends even on a graph that already holds a cycle elsewhere.
    Qe::DynamicArray<const Process*> queue;
    queue.add(this);
    for (int head = 0; head < queue.count; ++head) {
        const Process* p = queue.items[head];
        for (int i = 0; i < p->m_Dependencies.count; ++i) {
            const Process* next = p->m_Dependencies.items[i].Get();
            if (next == this) return true;
            bool seen = false;
            for (int k = 0; k < queue.count && !seen; ++k) seen = queue.items[k] == next;
            if (!seen) queue.add(next);
        }
    }
    return false;
}

void Process::RemoveDependency(Process* process) {
    removeFirst(m_Dependencies, process);
    removeFirst(m_Dependents, process);
}

// Exactly Working is required, so a sleeping or paused dependency also holds a start back. Without
// dependencies the answer is true.
bool Process::AllDependenciesWorking() const {
    for (int i = 0; i < m_Dependencies.count; ++i)
        if (m_Dependencies.items[i]->GetState() != eProcessState::Working) return false;
    return true;
}

bool Process::AllDependentsEnded() const {
    for (int i = 0; i < m_Dependents.count; ++i)
        if (!isEnded(m_Dependents.items[i]->GetState())) return false;
    return true;
}

void Process::ProcessState(double dt) {
    // Held for the tick: Finished unregisters, which may drop the last
    // reference.
    RCOReference<Process> keep;
    if (GetReferenceCount() > 0) keep = this;

    m_StateTime += dt;
    u32 phasesRun = 0;
    // Every cycle through the states passes a phase handler, which runs once
    // per tick, so the loop is bounded; the cap is a second fence.
    for (int steps = 0; steps < 64; ++steps) {
        const eProcessState before = m_State;
        if (!RunStateHandler(dt, phasesRun)) break;
        // An unchanged state means the process waits for a later tick. A new process without
        // dependencies can pass New, StartPending and Starting and run OnWork within one tick.
        // Finished ends the loop even if OnFinished changed the state.
        if (before == eProcessState::Finished || m_State == before) break;
    }
    // A wait cut short by Stop or Cancel must not leave its target behind, or a later plain Sleep
    // would wait for it.
    if (m_State != eProcessState::Sleeping) m_Awaited.Clear();
}

bool Process::RunStateHandler(double dt, u32& phasesRun) {
    const eProcessState state = m_State;
    switch (state) {
    case eProcessState::New:
        SetState(eProcessState::StartPending);
        break;
    case eProcessState::StartPending:
        if (AllDependenciesWorking()) SetState(eProcessState::Starting);
        break;
    case eProcessState::Starting:
    case eProcessState::Working:
    case eProcessState::Canceling:
    case eProcessState::Stopping: {
        // Reached, for example, when OnWork calls Sleep(0.0) and the sleep ends within the same
        // tick: the process is Working again, but OnWork runs next tick.
        if (phasesRun & phaseBit(state)) return false;
        phasesRun |= phaseBit(state);
        bool done = false;
        if (state == eProcessState::Starting) done = OnStart(dt);
        else if (state == eProcessState::Working) done = OnWork(dt);
        else if (state == eProcessState::Canceling) done = OnCancel(dt);
        else done = OnStop(dt);
        // A handler that moved the process itself (Stop, Sleep, Work...)
        // keeps the state it chose.
        if (done && m_State == state) {
            if (state == eProcessState::Starting) SetState(eProcessState::Working);
            else if (state == eProcessState::Working) SetState(eProcessState::StopPending);
            else SetState(EndState());
        }
        break;
    }
    case eProcessState::CancelPending:
        // Repeated every tick until all dependents have ended; their own dependents are canceled
        // in turn when they handle CancelPending.
        for (int i = 0; i < m_Dependents.count; ++i) m_Dependents.items[i]->Cancel();
        if (AllDependentsEnded()) SetState(eProcessState::Canceling);
        break;
    case eProcessState::StopPending:
        // Stop ignores a dependent that is still New. Repeating the call each tick catches it once
        // it has moved to StartPending, where it is held because this process is no longer
        // Working.
        for (int i = 0; i < m_Dependents.count; ++i) {
            m_Dependents.items[i]->SetError(kProcessErrorStopped);
            m_Dependents.items[i]->Stop();
        }
        if (AllDependentsEnded()) SetState(eProcessState::Stopping);
        break;
    case eProcessState::Finished:
        OnFinished();
        Unregister();
        break;
    case eProcessState::Sleeping:
        HandleSleeping(dt);
        break;
    case eProcessState::Paused:
        break;
    case eProcessState::Idle:
        // Restarts by itself: with no dependencies, a process that ends in Idle is started again
        // in the same tick.
        if (AllDependenciesWorking()) Start();
        break;
    }
    return true;
}

void Process::HandleSleeping(double dt) {
    // The tick that began the sleep already counts. Sleep(0.5) from OnWork with ticks of 0.2
    // leaves 0.3, then 0.1, then -0.1, and wakes there.
    m_SleepRemaining -= dt;
    if (m_SleepRemaining >= 0.0) return;
    if (m_Awaited) {
        const eProcessState awaited = m_Awaited->GetState();
        // Finished ends the wait whatever state was wanted, so a process that dies during its
        // start cannot hold the waiter forever.
        if (awaited != m_AwaitedState && awaited != eProcessState::Finished) return;
        if (m_Awaited->HasError()) SetError(m_Awaited->GetErrorCode());
        // Cancellation is tested before the error, so a process that was canceled and also failed
        // selects the cancel task.
        const eSubProcessFinishTask task = m_Awaited->IsCanceled() ? m_TaskOnCancel
                                           : m_Awaited->HasError() ? m_TaskOnError
                                                                   : m_TaskOnSuccess;
        m_Awaited.Clear();
        switch (task) {
        case eSubProcessFinishTask::Cancel: Cancel(); break;
        case eSubProcessFinishTask::Stop: Stop(); break;
        case eSubProcessFinishTask::Work: Work(); break;
        case eSubProcessFinishTask::None: break;
        }
    }
    // Does nothing if the task has already moved the process out of Sleeping. After None, or a
    // Work that did not apply, it returns to the phase that went to sleep.
    Resume();
}

// ---------------------------------------------------------------- Service

Service::Service(Qe::PureString name, bool registerNow) : Process(name, registerNow), m_Self(this) {
    // The reference in m_Self keeps a service alive without an outside owner, until
    // Shutdown_AtExit lets go of it.
    m_Restartable = true;
}

Service::~Service() = default;

void Service::Shutdown_AtExit() {
    // The copy keeps the object alive while its own member is cleared. Releasing the copy may
    // destroy the service, so no member may be used after that.
    RCOReference<Service> temporary = m_Self;
    m_Self.Clear();
    temporary.Clear();
}

// ---------------------------------------------------------- ProcessManager

bool ProcessManager::IsRegistered(const Process* process) {
    if (indexOf(m_Processes, process) >= 0) return true;
    Qe::MutexLock hold(m_Lock);
    return indexOf(m_NewProcesses, process) >= 0;
}

void ProcessManager::Register(Process* process) {
    if (!process || indexOf(m_Processes, process) >= 0) return;
    Qe::MutexLock hold(m_Lock);
    // A process registered during a tick waits in this second list and gets its first ProcessState
    // in the next UpdateAt. A repeated registration adds nothing.
    if (indexOf(m_NewProcesses, process) < 0) m_NewProcesses.add(RCOReference<Process>(process));
}

void ProcessManager::Unregister(Process* process) {
    // The removed references may be the last ones; release them after the
    // lists are consistent again.
    RCOReference<Process> released;
    RCOReference<Process> releasedNew;
    {
        Qe::MutexLock hold(m_Lock);
        const int i = indexOf(m_Processes, process);
        if (i >= 0) {
            released = m_Processes.items[i];
            m_Processes.removeAt(i);
            // Keeps the loop in UpdateAt from skipping an entry. If entry 2 removes itself,
            // m_Current drops to 1 and the increment returns to 2, where the next process now
            // sits. Between updates m_Current is -1, so it stays.
            if (m_Current >= i) --m_Current;
        }
        const int k = indexOf(m_NewProcesses, process);
        if (k >= 0) {
            releasedNew = m_NewProcesses.items[k];
            m_NewProcesses.removeAt(k);
        }
    }
}

void ProcessManager::Update() {
    Qe::BigTime now;
    now.setToUptime();
    // The division drops fractions of a millisecond, so two close updates can give a dt of 0, on
    // which a Sleep(0.0) does not end yet.
    const s64 milliseconds = now.value / 16777;
    UpdateAt(static_cast<double>(milliseconds) / 1000.0);
}

void ProcessManager::UpdateAt(double nowSeconds) {
    const double dt = nowSeconds - m_LastTime;
    m_LastTime = nowSeconds;
    {
        Qe::MutexLock hold(m_Lock);
        for (int i = 0; i < m_NewProcesses.count; ++i) m_Processes.add(m_NewProcesses.items[i]);
        m_NewProcesses.removeAll();
    }
    for (m_Current = 0; m_Current < m_Processes.count; ++m_Current) {
        // A counted copy, because the process may unregister itself during the call and its list
        // entry disappears.
        RCOReference<Process> process = m_Processes.items[m_Current];
        process->ProcessState(dt);
    }
    m_Current = -1;
}

} // namespace PlatformLib
