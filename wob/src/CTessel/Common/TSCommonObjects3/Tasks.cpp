/*
 * Schedules tasks that exclude one another, letting the one with the highest priority run. A
 * task's slots go through GetTM to the manager, where Add and Remove edit the sorted queue and
 * Schedule makes m_Active match its head, calling Start and Stop back on the tasks, which emit the
 * signals. Connected logic runs inside an emit and can re-enter the manager, so queue positions
 * and m_Active have to be looked up again after a signal.
 */
#include "CTessel/Common/TSCommonObjects3/Tasks.h"

#include "CTessel/Common/TSCommonObjects3/MissingReference.h"
#include "CTessel/Common/TSEngine.h"

#include <algorithm>

// ---- tasks --------------------------------------------------------------------------------

TSTargetDesc* TaskBase::GetDescStatic() {
    return TSDescribeClassOnce<TaskBase>(*StateHolder::GetDescStatic(), "TaskBase");
}

void TaskBase::Describe(TSTargetDesc& desc) {
    // AddProperty receives the provider's address, so the provider is static and outlives the
    // call.
    static TSInt64PVP priority;
    priority.SetDefaultValue(kNoPriority);
    desc.AddProperty("priority", TSBindSetter<&TaskBase::Setpriority>(), TSBindGetter<&TaskBase::m_Priority>(),
                     &priority, 2);
    desc.AddSlot("isCanStart", TSBindSlot<&TaskBase::SlotHandlerisCanStart>(), "void");
    desc.AddSlot("Start", TSBindSlot<&TaskBase::SlotHandlerStart>(), "void");
    desc.AddSlot("Stop", TSBindSlot<&TaskBase::SlotHandlerStop>(), "void");
    desc.AddSlot("Cancel_IfNotActivated", TSBindSlot<&TaskBase::SlotHandlerCancel_IfNotActivated>(), "void");
    desc.AddSlot("changePriority", TSBindSlot<&TaskBase::OnchangePriority>(), "Qe::s64");
    // The signal indices are 0 until this has run, so the type must be described before a task
    // emits.
    Signalcan_StartIndex = unsigned(desc.AddSignal("can_Start", "void"));
    Signalcannot_StartIndex = unsigned(desc.AddSignal("cannot_Start", "void"));
    SignalStartedIndex = unsigned(desc.AddSignal("Started", "void"));
    SignalprioritySlotBusyIndex = unsigned(desc.AddSignal("prioritySlotBusy", "void"));
    SignalStoppedIndex = unsigned(desc.AddSignal("Stopped", "void"));
}

void TaskBase::Initialize() {
    // Only the low 32 bits are kept: 4294967301 becomes 5, and kNoPriority, whose low half is
    // zero, becomes 0, which Reset then writes back.
    m_ConfiguredPriority = s32(m_Priority);
    if (!GetTM()) TSReportMissingReference(this, "TaskManager", "task manager");
}

s32 TaskBase::GetState() {
    TaskManager* manager = GetTM();
    if (!manager) return 0;
    // The running task keeps its place in the queue, so this test has to come before IsQueued,
    // which would answer 1 for it.
    if (manager->m_Active == this) return 2;
    return manager->IsQueued(this) ? 1 : 0;
}

void TaskBase::OnStart() {
    if (TaskManager* manager = GetTM()) manager->Add(this);
}

void TaskBase::OnStop() {
    if (TaskManager* manager = GetTM()) manager->Remove(this);
}

void TaskBase::OnisCanStart() {
    TaskManager* manager = GetTM();
    if (!manager) return;
    EmitVoid(manager->CanStart(this) ? Signalcan_StartIndex : Signalcannot_StartIndex);
}

void TaskBase::OnCancel_IfNotActivated() {
    TaskManager* manager = GetTM();
    // A running task is left alone, and Remove ignores one that is not queued.
    if (manager && manager->m_Active != this) manager->Remove(this);
}

void TaskBase::OnchangePriority(const s64& p) {
    if (TaskManager* manager = GetTM()) manager->ChangePriority(this, s32(p));
}

TSTargetDesc* Task::GetDescStatic() { return TSDescribeClassOnce<Task>(*TaskBase::GetDescStatic(), "Task"); }

void Task::Describe(TSTargetDesc& desc) {
    static TSObjectPVPTaskManager manager;
    desc.AddProperty("TaskManager", TSBindSetter<&Task::SetTaskManager>(), TSBindGetter<&Task::m_TaskManager>(),
                     &manager, 0);
}

TSTargetDesc* TaskPausable::GetDescStatic() {
    return TSDescribeClassOnce<TaskPausable>(*Task::GetDescStatic(), "TaskPausable");
}

void TaskPausable::Describe(TSTargetDesc& desc) {
    static TSBoolPVP paused;
    desc.AddProperty("Paused", TSBindSetter<&TaskPausable::SetPaused>(), TSBindGetter<&TaskPausable::m_Paused>(),
                     &paused, 2);
    SignalContinueIndex = unsigned(desc.AddSignal("Continue", "void"));
    SignalPauseIndex = unsigned(desc.AddSignal("Pause", "void"));
}

bool TaskPausable::IsPropertySerializable(const TSPropertyDesc& desc) {
    return IsSavedOutsideSkippedHotseat(desc, m_TaskManager && m_TaskManager->m_SkipHotseat);
}

void TaskPausable::OnStart() {
    // A new start forgets an earlier pause, so Start emits "Started" and not "Continue".
    m_Paused = false;
    TaskBase::OnStart();
}

void TaskPausable::OnStop() {
    // Set before Remove calls Stop, which then takes its "Stopped" branch; with the flag still
    // false it would emit "Pause".
    m_Paused = true;
    TaskBase::OnStop();
}

void TaskPausable::Start() {
    const bool resumed = m_Paused;
    EmitVoid(resumed ? SignalContinueIndex : SignalStartedIndex);
    m_Paused = false;
}

void TaskPausable::Stop() {
    if (m_Paused) {
        EmitVoid(SignalStoppedIndex);
        return;
    }
    // Reached when the manager stops the task by itself, as when a higher one displaces it. The
    // flag set afterwards makes the next Start emit "Continue".
    EmitVoid(SignalPauseIndex);
    m_Paused = true;
}

TSTargetDesc* TaskUnInterruptable::GetDescStatic() {
    return TSDescribeClassOnce<TaskUnInterruptable>(*Task::GetDescStatic(), "TaskUnInterruptable");
}

void TaskUnInterruptable::Describe(TSTargetDesc& desc) {
    SignalInterruptNeedIndex = unsigned(desc.AddSignal("InterruptNeed", "void"));
    SignalInterruptNeed_with_priorityIndex = unsigned(desc.AddSignal("InterruptNeed_with_priority", "Qe::s64"));
}

// This only asks: the task runs on until it is removed, for example by its own "Stop" slot, since
// Remove does not consult CanStop. With this task at 4 and one at 8 waiting, the second signal
// carries 8.
void TaskUnInterruptable::RequestInterrupt(int priority) {
    EmitVoid(SignalInterruptNeedIndex);
    EmitInt(SignalInterruptNeed_with_priorityIndex, s64(priority));
}

// ---- the manager ---------------------------------------------------------------------------

TSTargetDesc* TaskManager::GetDescStatic() {
    return TSDescribeClassOnce<TaskManager>(*StateHolder::GetDescStatic(), "TaskManager");
}

void TaskManager::Describe(TSTargetDesc& desc) {
    static TSArrayPVP<TaskBase*, TSObjectPVPTaskBase> queue;
    static TSArrayPVP<TaskBase*, TSObjectPVPTaskBase> priorities;
    static TSObjectPVPTaskBase active;
    static TSBoolPVP skipHotseat;
    desc.AddProperty("Queue", TSBindSetter<&TaskManager::SetQueue>(), TSBindGetter<&TaskManager::m_Queue>(), &queue, 3);
    desc.AddProperty("Priorities", TSBindSetter<&TaskManager::SetPriorities>(),
                     TSBindGetter<&TaskManager::m_Priorities>(), &priorities, 3, 0, 3);
    desc.AddProperty("Active", TSBindSetter<&TaskManager::SetActive>(), TSBindGetter<&TaskManager::m_Active>(), &active,
                     3);
    desc.AddProperty("SkipHotseat", TSBindSetter<&TaskManager::SetSkipHotseat>(),
                     TSBindGetter<&TaskManager::m_SkipHotseat>(), &skipHotseat, 2);
    desc.AddSlot("stopAll", TSBindSlot<&TaskManager::SlotHandlerstopAll>(), "void");
    desc.AddSlot("forcedStopAll", TSBindSlot<&TaskManager::SlotHandlerforcedStopAll>(), "void");
    desc.AddSlot("stopThisPriority", TSBindSlot<&TaskManager::OnstopThisPriority>(), "Qe::s64");
    SignalemptyIndex = unsigned(desc.AddSignal("empty", "void"));
    SignalprioritySlotIsAlreadyUsedIndex = unsigned(desc.AddSignal("prioritySlotIsAlreadyUsed", "Qe::s64"));
}

void TaskManager::Initialize() {
    m_Stopping = false;
    m_Queue.removeAll();
    m_Active = nullptr;
    // Add queues a task at most once, so the number of tasks naming this manager is the room the
    // queue can need.
    int tasks = 0;
    TSTypeManager::Iterator it = m_Engine->GetIterator(TSStr("TaskBase"));
    TSTarget* object = nullptr;
    while (it.GetNext(object))
        if (object->IsInstanceOf(TSStr("TaskBase")) && static_cast<TaskBase*>(object)->GetTM() == this) ++tasks;
    m_Queue.reserve(tasks);
}

void TaskManager::Reset() {
    m_Queue.removeAll();
    m_Active = nullptr;
    m_Stopping = false;
}

bool TaskManager::PostLoad() {
    Qe::DynamicArray<TaskBase*> kept;
    for (int i = 0; i < m_Queue.count; ++i) {
        TaskBase* task = m_Queue[i];
        // Null entries must go because the other methods dereference queue entries unchecked. A
        // saved queue of A(3), null, B(7), A(3) ends as B(7), A(3).
        if (!task || task->GetTM() != this) continue;
        bool seen = false;
        for (int k = 0; k < kept.count && !seen; ++k) seen = kept[k] == task;
        if (!seen) kept.add(task);
    }
    std::stable_sort(kept.items, kept.items + kept.count,
                     [](const TaskBase* a, const TaskBase* b) { return a->m_Priority > b->m_Priority; });
    m_Queue = kept;
    // find searches m_Queue, so the cleaned queue has to be in place first.
    if (m_Active && find(m_Active) < 0) m_Active = nullptr;
    m_Stopping = false;
    return false;
}

int TaskManager::find(const TaskBase* task) const {
    for (int i = 0; i < m_Queue.count; ++i)
        if (m_Queue[i] == task) return i;
    return -1;
}

bool TaskManager::priorityTaken(s64 p) const {
    for (int i = 0; i < m_Queue.count; ++i)
        if (m_Queue[i]->m_Priority == p) return true;
    return false;
}

// A taken priority is announced and then tested again. With 5 in use and nothing freeing it, both
// signals go out and the caller must give up.
bool TaskManager::claimPriority(TaskBase* task, s64 p) {
    if (priorityTaken(p)) EmitInt(SignalprioritySlotIsAlreadyUsedIndex, p);
    // The chain may have freed the slot (wired to "stopThisPriority").
    if (!priorityTaken(p)) return true;
    task->EmitVoid(TaskBase::SignalprioritySlotBusyIndex);
    return false;
}

// Keeps the queue in descending order: the task goes before the first entry whose priority is not
// above its own, or at the end. Inserting 7 into 9, 5, 2 picks index 1 and gives 9, 7, 5, 2.
void TaskManager::InsertToQueue(TaskBase* task) {
    const s64 p = s64(s32(task->m_Priority));
    int at = m_Queue.count;
    for (int i = 0; i < m_Queue.count; ++i)
        if (m_Queue[i]->m_Priority <= p) {
            at = i;
            break;
        }
    m_Queue.addAt(at, task);
}

void TaskManager::Add(TaskBase* task) {
    // During a stop of all tasks, a start from a connected slot is dropped; otherwise such a chain
    // could refill the queue and keep the loop going.
    if (m_Stopping) return;
    const s64 p = s64(s32(task->m_Priority));
    if (find(task) < 0) {
        // An empty queue has no priority to clash with, so the claim is skipped.
        if (m_Queue.count > 0 && !claimPriority(task, p)) return;
        // The chain of "prioritySlotIsAlreadyUsed" may have queued it.
        if (find(task) < 0) InsertToQueue(task);
    }
    // A task that does not outrank the running one only waits in the queue.
    if (m_Active && p <= m_Active->m_Priority) return;
    Schedule();
}

// Brings m_Active into line with the head of the queue. With 5 running and 9 just queued, the
// queue is 9, 5: 5 is stopped but keeps its place, 9 starts, and 5 starts again once 9 is removed.
void TaskManager::Schedule() {
    if (m_Queue.count == 0) return;
    if (m_Active) {
        if (m_Active == m_Queue[0]) return;
        if (!m_Active->CanStop()) {
            m_Active->RequestInterrupt(s32(m_Queue[0]->m_Priority));
            return;
        }
        TaskBase* old = m_Active;
        // Cleared before Stop so that a start made by the "Stopped" chain finds no running task
        // and can schedule at once. If that happened, m_Active is set again and starting the head
        // here would be one start too many.
        m_Active = nullptr;
        old->Stop();
        if (m_Active) return;
        // The chain of "Stopped" may have emptied the queue.
        if (m_Queue.count == 0) return;
    }
    // Set before Start, so logic connected to "Started" already sees this task as running.
    m_Active = m_Queue[0];
    m_Active->Start();
}

void TaskManager::Remove(TaskBase* task) {
    const int at = find(task);
    if (at < 0) return;
    const bool wasActive = m_Active == task;
    // The task leaves the queue before Stop is called, so a chain that starts it again queues it
    // anew. A task that was only waiting leaves without a Stop.
    m_Queue.removeAt(at);
    if (wasActive) {
        m_Active = nullptr;
        task->Stop();
    }
    if (m_Queue.count == 0) EmitVoid(SignalemptyIndex);
    // Starts the new head; nothing happens if a chain has already done so.
    if (wasActive) Schedule();
}

void TaskManager::ChangePriority(TaskBase* task, int priority) {
    const s64 p = s64(priority);
    if (m_Queue.count == 0) {
        task->m_Priority = p;
        return;
    }
    if (!claimPriority(task, p)) return;
    task->m_Priority = p;
    // Looked up only now, because the chain run by the claim may have moved or removed the task.
    const int at = find(task);
    if (at < 0) return;
    // Taken out and put back so that the order follows the new priority. If 9 runs, 5 waits and 9
    // drops to 3, the queue becomes 5, 3 and Schedule switches to 5.
    m_Queue.removeAt(at);
    InsertToQueue(task);
    Schedule();
}

bool TaskManager::CanStart(TaskBase* task) {
    if (!m_Active) return true;
    // An equal priority is not enough to displace the running task.
    if (task->m_Priority <= m_Active->m_Priority) return false;
    // Older tables asked the newcomer whether it could stop.
    return m_Engine->GetLogicVersion() < 5 ? task->CanStop() : m_Active->CanStop();
}

// Stops the tasks that can stop and keeps the others. With 9, 7 and 5 queued, 9 running and 7
// uninterruptable, removing 9 starts 7, which stays, and then 5 is removed.
void TaskManager::OnstopAll() {
    m_Stopping = true;
    // The index moves only past a task that stays, since a removal slides the next entry into the
    // same place.
    int i = 0;
    while (i < m_Queue.count) {
        TaskBase* task = m_Queue[i];
        if (task->CanStop())
            Remove(task);
        else
            ++i;
    }
    if (m_Queue.count > 0) Schedule();
    m_Stopping = false;
    if (m_Queue.count == 0) EmitVoid(SignalemptyIndex);
}

// Removes tasks without asking CanStop. Remove still schedules after a running one, so with 9
// running and 5 waiting, 5 is started and then stopped in its turn.
void TaskManager::OnforcedStopAll() {
    m_Stopping = true;
    while (m_Queue.count > 0) Remove(m_Queue[0]);
    m_Stopping = false;
    EmitVoid(SignalemptyIndex);
}

void TaskManager::OnstopThisPriority(const s64& v) {
    // Narrowed as in OnchangePriority, so 4294967299 stops the task at 3.
    const s64 p = s64(s32(v));
    for (int i = 0; i < m_Queue.count; ++i)
        if (m_Queue[i]->m_Priority == p) {
            // Remove can change the queue through its chains, so the loop must not go on after it.
            Remove(m_Queue[i]);
            return;
        }
}

// ---- the interface -------------------------------------------------------------------------

TSTargetDesc* TaskManagerInterface::GetDescStatic() {
    return TSDescribeClassOnce<TaskManagerInterface>(TSTarget::GetDescStatic(), "TaskManagerInterface");
}

void TaskManagerInterface::Describe(TSTargetDesc& desc) {
    static TSObjectPVPTaskManager manager;
    desc.AddProperty("TaskManager", TSBindSetter<&TaskManagerInterface::SetTaskManager>(),
                     TSBindGetter<&TaskManagerInterface::m_TaskManager>(), &manager, 2);
    desc.AddSlot("stopAll", TSBindSlot<&TaskManagerInterface::SlotHandlerstopAll>(), "void");
    desc.AddSlot("forcedStopAll", TSBindSlot<&TaskManagerInterface::SlotHandlerforcedStopAll>(), "void");
    desc.AddSlot("getActivePriority", TSBindSlot<&TaskManagerInterface::SlotHandlergetActivePriority>(), "void");
    SignalactivePriorityIndex = unsigned(desc.AddSignal("activePriority", "Qe::s64"));
    SignalnoActiveTaskIndex = unsigned(desc.AddSignal("noActiveTask", "void"));
}

void TaskManagerInterface::Initialize() {
    if (!m_TaskManager) TSReportMissingReference(this, "TaskManager", "task manager");
}

// The answer carries the full 64-bit priority, whereas the manager's GetState gives its low 32
// bits.
void TaskManagerInterface::OngetActivePriority() {
    if (m_TaskManager && m_TaskManager->m_Active)
        EmitInt(SignalactivePriorityIndex, m_TaskManager->m_Active->m_Priority);
    else
        EmitVoid(SignalnoActiveTaskIndex);
}

namespace {
// Each GetDescStatic fetches its base's descriptor itself, so a base need not be listed before the
// types built on it.
const bool registeredTasks =
    TSTypeInitializer::Get().Add(&TaskBase::GetDescStatic) && TSTypeInitializer::Get().Add(&Task::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&TaskPausable::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&TaskUnInterruptable::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&TaskManager::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&TaskManagerInterface::GetDescStatic);
}
