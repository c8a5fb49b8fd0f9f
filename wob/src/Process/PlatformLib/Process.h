#pragma once
// Cooperative processes ticked once per engine sub-step by the process
// manager, and services: processes that go idle instead of finishing and
// start again.
//
// A phase handler (OnStart, OnWork, OnCancel, OnStop) returns true when its
// phase is complete; until then it runs again on the next tick. Stop and
// cancel reach the processes that depend on this one first.
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "Process/PlatformLib/Shutdown.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace PlatformLib {

// The values are fixed: operations test ranges of them.
enum class eProcessState : s32 {
    New = 0,
    StartPending = 1,
    Starting = 2,
    Working = 3,
    CancelPending = 4,
    Canceling = 5,
    StopPending = 6,
    Stopping = 7,
    Finished = 8,
    Sleeping = 9,
    Paused = 10,
    Idle = 11,
};

// What a waiting process does when the awaited process arrives.
enum class eSubProcessFinishTask : s32 { None = 0, Work = 1, Stop = 2, Cancel = 3 };

// Marks a process stopped by the process it depends on, or started while
// shutting down.
constexpr int kProcessErrorStopped = -1000;

class Process : public ReferenceCountedObject {
public:
    // With `registerNow` the manager runs the process from its next update.
    Process(Qe::PureString name, bool registerNow);
    ~Process() override;

    virtual void SetError(int code);
    virtual void ClearError();
    virtual bool OnStart(double dt);
    virtual bool OnWork(double dt);
    virtual bool OnCancel(double dt);
    virtual bool OnStop(double dt);
    virtual void OnFinished();
    virtual void Work();
    virtual void Start();
    virtual void Pause();
    virtual void Resume();
    virtual void Sleep(double seconds);
    virtual void WaitForProcess(RCOReference<Process> process, eSubProcessFinishTask onSuccess,
                                eSubProcessFinishTask onError, eSubProcessFinishTask onCancel, eProcessState wanted);
    virtual void WaitForProcessStartup(RCOReference<Process> process, eSubProcessFinishTask onSuccess,
                                       eSubProcessFinishTask onError, eSubProcessFinishTask onCancel);
    virtual bool StopProcessAndWait(RCOReference<Process> process);
    virtual bool CancelProcessAndWait(RCOReference<Process> process);
    virtual void Stop();
    virtual void Cancel();
    virtual void Shutdown();
    // Never called by the manager; application code that wants them calls them.
    virtual void OnPreRender() {}
    virtual void OnRender() {}
    virtual void OnPostRender() {}

    void Register();
    // Leaves every dependency relation and the manager.
    void Unregister();
    // This process starts only once `process` works. A dependency that would
    // close a cycle is refused (logged, not added) and false is returned.
    bool DependsOn(Process* process);
    // True when the dependency graph from this process leads back to it.
    bool CheckForCircularDependencies() const;
    void RemoveDependency(Process* process);
    void CancelWait() { m_Awaited.Clear(); }

    // One tick (the manager calls it). Handlers run back to back while they
    // change the state; each of the four phase handlers runs at most once
    // per tick, so a service whose handlers all finish at once comes round
    // to Starting and waits there for the next tick instead of spinning.
    void ProcessState(double dt);

    const Qe::String& GetName() const { return m_Name; }
    eProcessState GetState() const { return m_State; }
    eProcessState GetPreviousState() const { return m_PreviousState; }
    double GetStateTime() const { return m_StateTime; }
    bool HasError() const { return m_HasError; }
    int GetErrorCode() const { return m_ErrorCode; }
    bool IsCanceled() const { return m_Canceled; }
    bool IsShuttingDown() const { return m_ShuttingDown; }
    bool IsRestartable() const { return m_Restartable; }
    bool IsWaiting() const { return !m_Awaited.IsNull(); }
    int GetDependencyCount() const { return m_Dependencies.count; }
    int GetDependentCount() const { return m_Dependents.count; }

protected:
    void SetState(eProcessState state);
    eProcessState EndState() const;

    Qe::String m_Name;
    Qe::DynamicArray<RCOReference<Process>> m_Dependencies;
    Qe::DynamicArray<RCOReference<Process>> m_Dependents;
    RCOReference<Process> m_Awaited;
    bool m_Restartable = false;
    bool m_ShuttingDown = false;
    eProcessState m_PreviousState = eProcessState::New;
    eProcessState m_State = eProcessState::New;
    eProcessState m_AwaitedState = eProcessState::New;
    eSubProcessFinishTask m_TaskOnSuccess = eSubProcessFinishTask::None;
    eSubProcessFinishTask m_TaskOnError = eSubProcessFinishTask::None;
    eSubProcessFinishTask m_TaskOnCancel = eSubProcessFinishTask::None;
    double m_StateTime = 0.0;
    double m_SleepRemaining = 0.0;
    bool m_HasError = false;
    s32 m_ErrorCode = 0;
    bool m_Canceled = false;

private:
    bool AllDependenciesWorking() const;
    bool AllDependentsEnded() const;
    // Runs the handler of the current state; false when it is a phase
    // handler that already ran this tick.
    bool RunStateHandler(double dt, u32& phasesRun);
    void HandleSleeping(double dt);
};

// A process that never finishes on its own: after a stop it goes idle and
// starts again. It keeps itself alive while registered; only Shutdown()
// followed by Shutdown_AtExit() (or the loss of every other reference after
// it) ends it.
class Service : public Process, public Shutdownable {
public:
    Service(Qe::PureString name, bool registerNow);
    ~Service() override;

    bool OnCancel(double dt) override { return OnStop(dt); }
    void OnFinished() override {}
    void Shutdown_AtExit() override;

private:
    RCOReference<Service> m_Self;
};

class ProcessManager {
public:
    ProcessManager() = default;
    ~ProcessManager() = default;
    ProcessManager(const ProcessManager&) = delete;
    ProcessManager& operator=(const ProcessManager&) = delete;

    void Register(Process* process);
    void Unregister(Process* process);
    // One tick of every process, dt from the uptime clock in whole
    // milliseconds.
    void Update();
    // The same tick at a given uptime in seconds (tests drive time with it).
    void UpdateAt(double nowSeconds);

    bool IsRegistered(const Process* process);
    int GetProcessCount() const { return m_Processes.count; }
    double GetLastTime() const { return m_LastTime; }

private:
    Qe::DynamicArray<RCOReference<Process>> m_NewProcesses;
    Qe::DynamicArray<RCOReference<Process>> m_Processes;
    Qe::Mutex m_Lock; // guards m_NewProcesses
    s32 m_Current = -1;
    double m_LastTime = 0.0;
};

extern ProcessManager gProcessManager;

} // namespace PlatformLib
