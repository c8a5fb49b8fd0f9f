#pragma once
// The task manager runs mutually exclusive tasks one at a time by priority.
// A started task joins its manager's queue (highest priority first, one
// task per priority); the head runs. A higher task displaces the running
// one at once unless that one cannot stop (TaskUnInterruptable), which is
// then asked to make way. Every step may be re-entered from a connected
// slot. Tasks and managers are state holders: a task reads 2 when running,
// 1 when waiting, 0 when idle; a manager the running task's priority.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"

class TaskManager;

// Logic type "TaskBase": "priority" and the task slots and signals. It has
// no manager, so its slots do nothing.
class TaskBase : public StateHolder {
public:
    static constexpr s64 kNoPriority = -9223372036854775807LL - 1;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Keeps the priority's low 32 bits for Reset; reports a task without
    // manager.
    void Initialize() override;
    // The configured priority again ("changePriority" undone).
    void Reset() override { m_Priority = s64(m_ConfiguredPriority); }
    s32 GetState() override;
    f32 GetStateF() override { return f32(GetState()); }

    virtual void OnStart();
    virtual void OnStop();
    virtual TaskManager* GetTM() { return nullptr; }
    virtual bool CanStop() { return true; }
    // The manager made this task the running one / stopped it running.
    virtual void Start() { EmitVoid(SignalStartedIndex); }
    virtual void Stop() { EmitVoid(SignalStoppedIndex); }
    virtual void RequestInterrupt(int priority) { (void)priority; }

    void OnisCanStart();
    void OnCancel_IfNotActivated();
    void OnchangePriority(const s64& p);

    void Setpriority(const s64& v) { m_Priority = v; }
    s64 Getpriority() const { return m_Priority; }

    static inline unsigned Signalcan_StartIndex = 0, Signalcannot_StartIndex = 0, SignalStartedIndex = 0,
                           SignalprioritySlotBusyIndex = 0, SignalStoppedIndex = 0;

    s64 m_Priority = kNoPriority;
    s32 m_ConfiguredPriority = 0;

private:
    void SlotHandlerisCanStart(const s64&) { OnisCanStart(); }
    void SlotHandlerStart(const s64&) { OnStart(); }
    void SlotHandlerStop(const s64&) { OnStop(); }
    void SlotHandlerCancel_IfNotActivated(const s64&) { OnCancel_IfNotActivated(); }
};

class TSObjectPVPTaskBase : public TSObjectPVP<TaskBase*> {
public:
    TSObjectPVPTaskBase() : TSObjectPVP<TaskBase*>("TaskBase") {}
};
class TSObjectPVPTaskManager : public TSObjectPVP<TaskManager*> {
public:
    TSObjectPVPTaskManager() : TSObjectPVP<TaskManager*>("TaskManager") {}
};

// Logic type "Task": a plain task of the manager "TaskManager".
class Task : public TaskBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    TaskManager* GetTM() override { return m_TaskManager; }
    void SetTaskManager(TaskManager* const& v) { m_TaskManager = v; }

    TaskManager* m_TaskManager = nullptr;
};

// Logic type "TaskPausable": "Pause" when displaced and "Continue" when it
// runs again; "Stopped" only when stopped through its own "Stop" (or while
// paused). Its reset keeps a changed priority and clears Paused.
class TaskPausable : public Task {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Reset() override { m_Paused = false; }
    // Left out of hot-seat snapshots when its manager skips them.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void OnStart() override;
    void OnStop() override;
    void Start() override;
    void Stop() override;

    void SetPaused(const bool& v) { m_Paused = v; }

    static inline unsigned SignalContinueIndex = 0, SignalPauseIndex = 0;

    bool m_Paused = false;
};

// Logic type "TaskUnInterruptable": never displaced; a higher task waiting
// gives "InterruptNeed" and "InterruptNeed_with_priority".
class TaskUnInterruptable : public Task {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool CanStop() override { return false; }
    void RequestInterrupt(int priority) override;

    static inline unsigned SignalInterruptNeedIndex = 0, SignalInterruptNeed_with_priorityIndex = 0;
};

// Logic type "TaskManager": "Queue", "Priorities" (old saves only),
// "Active", "SkipHotseat"; slots "stopAll", "forcedStopAll",
// "stopThisPriority"; signals "empty", "prioritySlotIsAlreadyUsed".
class TaskManager : public StateHolder {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    // Queue emptied, no task running, silently.
    void Reset() override;
    // A loaded queue keeps the distinct tasks this manager runs, highest
    // priority first; "Active" only when it is one of them.
    bool PostLoad() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
    }
    s32 GetState() override { return m_Active ? s32(m_Active->m_Priority) : 0; }
    f32 GetStateF() override { return f32(GetState()); }
    // A diagnostic hook; it has no effect.
    virtual void Dump() {}

    void Add(TaskBase* task);
    void Remove(TaskBase* task);
    void ChangePriority(TaskBase* task, int priority);
    bool CanStart(TaskBase* task);
    void InsertToQueue(TaskBase* task);
    void Schedule();
    bool IsQueued(const TaskBase* task) const { return find(task) >= 0; }

    void OnstopAll();
    void OnforcedStopAll();
    void OnstopThisPriority(const s64& p);

    void SetQueue(const Qe::DynamicArray<TaskBase*>& v) { m_Queue = v; }
    void SetPriorities(const Qe::DynamicArray<TaskBase*>& v) { m_Priorities = v; }
    void SetActive(TaskBase* const& v) { m_Active = v; }
    void SetSkipHotseat(const bool& v) { m_SkipHotseat = v; }

    static inline unsigned SignalemptyIndex = 0, SignalprioritySlotIsAlreadyUsedIndex = 0;

    Qe::DynamicArray<TaskBase*> m_Queue;
    Qe::DynamicArray<TaskBase*> m_Priorities;
    TaskBase* m_Active = nullptr;
    bool m_SkipHotseat = false;
    bool m_Stopping = false;

private:
    int find(const TaskBase* task) const;
    bool priorityTaken(s64 p) const;
    // False (after "prioritySlotBusy" from the task) when p stays taken.
    bool claimPriority(TaskBase* task, s64 p);
    void SlotHandlerstopAll(const s64&) { OnstopAll(); }
    void SlotHandlerforcedStopAll(const s64&) { OnforcedStopAll(); }
};

// Logic type "TaskManagerInterface": a second handle on a manager. Without
// one, "getActivePriority" answers "noActiveTask" and the stops do nothing.
class TaskManagerInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void OngetActivePriority();
    void SetTaskManager(TaskManager* const& v) { m_TaskManager = v; }

    static inline unsigned SignalactivePriorityIndex = 0, SignalnoActiveTaskIndex = 0;

    TaskManager* m_TaskManager = nullptr;

private:
    void SlotHandlerstopAll(const s64&) {
        if (m_TaskManager) m_TaskManager->OnstopAll();
    }
    void SlotHandlerforcedStopAll(const s64&) {
        if (m_TaskManager) m_TaskManager->OnforcedStopAll();
    }
    void SlotHandlergetActivePriority(const s64&) { OngetActivePriority(); }
};
