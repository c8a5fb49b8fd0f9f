// The task manager, its tasks and its interface.
#include "CTessel/Common/TSCommonObjects3/Tasks.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// Manager "m" and tasks given as "name Type priority", every signal of
// each watched.
class Tasks : public ::testing::Test {
protected:
    // Replaces the whole rig, so one test can build several times. "a TaskPausable 10" becomes a
    // TaskPausable named a, with m as its manager and priority 10. The text in `more` comes after
    // the tasks and can therefore name them. With watchManager false the signals of m stay out of
    // the journal until a test watches them itself.
    void build(const std::vector<std::string>& tasks, const std::string& more = "", int version = 1,
               bool watchManager = true) {
        rig = std::make_unique<LogicRig>(version);
        std::string text = "m = TaskManager()\n";
        for (const std::string& t : tasks) {
            // Split at the first and the last space: for "a Task 10" these are 1 and 6, so the
            // type is the 4 characters from 2.
            const size_t a = t.find(' '), b = t.rfind(' ');
            const std::string name = t.substr(0, a);
            text += name + " = " + t.substr(a + 1, b - a - 1) + "()\n" + name + ".TaskManager = m\n" + name +
                    ".priority = " + t.substr(b + 1) + "\n";
        }
        ASSERT_TRUE(rig->Build(text + more));
        if (watchManager) rig->WatchAll("m");
        for (const std::string& t : tasks) rig->WatchAll(t.substr(0, t.find(' ')).c_str());
    }
    // Clears the journal first, so the lines returned belong to this call alone.
    Lines call(const char* task, const char* slot) {
        rig->Journal().clear();
        rig->Call(task, slot);
        return rig->TakeLines();
    }
    // Looked up on each use because build() replaces the rig; don't keep the reference across a
    // build.
    TaskManager& manager() { return *rig->Get<TaskManager>("m"); }
    // For the manager this is the priority of the running task, 0 when none runs. For a task, 0 is
    // not queued, 1 waiting and 2 running.
    s32 state(const char* id) { return rig->Get<StateHolder>(id)->GetState(); }
    // Names in queue order, which is highest priority first and includes the running task.
    std::vector<std::string> queue() {
        std::vector<std::string> names;
        for (int i = 0; i < manager().m_Queue.count; ++i) {
            const TSStr& n = manager().m_Queue[i]->GetName();
            names.emplace_back(n.GetData(), n.GetLength());
        }
        return names;
    }
    std::unique_ptr<LogicRig> rig;
};

// A displaced task gets "Stopped" but stays queued in state 1, so it starts again when the higher
// one stops. "empty" is sent only when the last task leaves.
TEST_F(Tasks, HigherPriorityDisplacesAndTheDisplacedRunsAgain) {
    build({"a Task 10", "b Task 20"});
    EXPECT_EQ(call("a", "Start"), (Lines{"a.Started"}));
    EXPECT_EQ(state("m"), 10);
    EXPECT_EQ(state("a"), 2);
    EXPECT_EQ(call("a", "Start"), Lines{}); // the running task again: nothing
    EXPECT_EQ(call("b", "Start"), (Lines{"a.Stopped", "b.Started"}));
    EXPECT_EQ(state("a"), 1);
    EXPECT_EQ(call("a", "Start"), Lines{}); // waiting: not queued twice
    EXPECT_EQ(queue(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(call("b", "Stop"), (Lines{"b.Stopped", "a.Started"}));
    EXPECT_EQ(call("a", "Stop"), (Lines{"a.Stopped", "m.empty"}));
    EXPECT_EQ(state("m"), 0);
    EXPECT_EQ(state("a"), 0);
}

// Being displaced and resumed shows as "Pause" and "Continue" instead of "Stopped" and "Started";
// an explicit Stop still sends "Stopped".
TEST_F(Tasks, PausableTaskPausesAndContinues) {
    build({"a TaskPausable 10", "b Task 20"});
    call("a", "Start");
    EXPECT_EQ(call("b", "Start"), (Lines{"a.Pause", "b.Started"}));
    EXPECT_EQ(call("b", "Stop"), (Lines{"b.Stopped", "a.Continue"}));
    EXPECT_EQ(call("a", "Stop"), (Lines{"a.Stopped", "m.empty"}));
}

// The newcomer is queued with the higher priority but does not take over. The running task is told
// the priority that waits, 20, and is asked again at each further Start until it stops by itself.
TEST_F(Tasks, UninterruptableTaskIsAskedToMakeWay) {
    build({"a TaskUnInterruptable 10", "b Task 20"});
    call("a", "Start");
    EXPECT_EQ(call("b", "Start"), (Lines{"a.InterruptNeed", "a.InterruptNeed_with_priority(20)"}));
    EXPECT_EQ(state("b"), 1);
    EXPECT_EQ(call("b", "Start"), (Lines{"a.InterruptNeed", "a.InterruptNeed_with_priority(20)"}));
    EXPECT_EQ(call("a", "Stop"), (Lines{"a.Stopped", "b.Started"}));
}

// A newcomer whose priority is taken is refused and not queued; both the manager and the refused
// task report it.
TEST_F(Tasks, OnePriorityPerQueuedTask) {
    build({"a Task 10", "c Task 10"});
    call("a", "Start");
    EXPECT_EQ(call("c", "Start"), (Lines{"m.prioritySlotIsAlreadyUsed(10)", "c.prioritySlotBusy"}));
    EXPECT_EQ(queue(), (std::vector<std::string>{"a"}));
    // A queued task asking for its own priority meets itself.
    EXPECT_EQ(rig->CallInt("a", "changePriority", 10), true);
    EXPECT_EQ(rig->TakeLines(), (Lines{"m.prioritySlotIsAlreadyUsed(10)", "a.prioritySlotBusy"}));

    // Wired to "stopThisPriority", the holder makes way.
    build({"a Task 10", "c Task 10"}, "connect(m.prioritySlotIsAlreadyUsed, m.stopThisPriority)\n", 1, false);
    rig->Watch("m", "empty");
    call("a", "Start");
    // The manager's signal is delivered inside c's Start and stops a, which empties the queue. The
    // slot is then found free, so c goes in without "prioritySlotBusy".
    EXPECT_EQ(call("c", "Start"), (Lines{"a.Stopped", "m.empty", "c.Started"}));
    EXPECT_EQ(queue(), (std::vector<std::string>{"c"}));
}

TEST_F(Tasks, ChangePriorityAndCancel) {
    build({"a Task 10", "b Task 20", "c Task 5"});
    call("b", "Start");
    call("a", "Start");
    EXPECT_EQ(call("a", "Cancel_IfNotActivated"), Lines{}); // waiting: removed silently
    EXPECT_EQ(queue(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(call("b", "Cancel_IfNotActivated"), Lines{}); // running: kept
    call("c", "Start");
    // c waits at 5 behind b at 20; at 30 it passes b and displaces it at once, with no new Start.
    rig->CallInt("c", "changePriority", 30);
    EXPECT_EQ(rig->TakeLines(), (Lines{"b.Stopped", "c.Started"}));
    EXPECT_EQ(queue(), (std::vector<std::string>{"c", "b"}));
    // Reset: nothing runs, a plain task's priority is the configured one.
    rig->ResetLogic();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(manager().m_Active, nullptr);
    EXPECT_EQ(rig->Get<TaskBase>("c")->m_Priority, 5);
    EXPECT_TRUE(rig->TakeLines().empty());
}

// Unlike the plain task above, which falls back from 30 to its configured 5, the pausable one
// keeps the 40 it was given.
TEST_F(Tasks, PausableTaskKeepsAChangedPriorityAcrossReset) {
    build({"p TaskPausable 10"});
    rig->CallInt("p", "changePriority", 40);
    call("p", "Start");
    rig->ResetLogic();
    EXPECT_EQ(rig->Get<TaskBase>("p")->m_Priority, 40);
    EXPECT_FALSE(rig->Get<TaskPausable>("p")->m_Paused);
}

// Each stop lets the next task in the queue start before it is stopped in turn: t30, then t20,
// until t10 starts and can't be interrupted. x at 40 would outrank them all, so its missing lines
// show that its Start was ignored.
TEST_F(Tasks, StopAllLeavesOnlyTasksThatCannotStop) {
    build({"t30 Task 30", "t20 Task 20", "t10 TaskUnInterruptable 10", "x Task 40"});
    call("t30", "Start");
    call("t20", "Start");
    call("t10", "Start");
    // A task started from a "Stopped" chain during the stop has no effect.
    rig->Watch("t30", "Stopped")->onDelivery = [&](const ProbeEntry&) { rig->Call("x", "Start"); };
    EXPECT_EQ(call("m", "stopAll"), (Lines{"t30.Stopped", "t20.Started", "t20.Stopped", "t10.Started"}));
    EXPECT_EQ(queue(), (std::vector<std::string>{"t10"}));
    // One "empty" comes from the last task leaving and one from the call itself, as the next line
    // shows on an empty queue.
    EXPECT_EQ(call("m", "forcedStopAll"), (Lines{"t10.Stopped", "m.empty", "m.empty"}));
    EXPECT_EQ(call("m", "forcedStopAll"), (Lines{"m.empty"}));
}

// Over p at 10, u at 20 is refused before version 5 because u itself is uninterruptable, and
// accepted from 5 because p can be interrupted. Once u runs, the answers for q at 30 turn round
// for the same reason.
TEST_F(Tasks, CanStartAsksTheNewcomerBeforeVersion5AndTheRunningTaskFrom5) {
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        build({"p Task 10", "u TaskUnInterruptable 20", "q Task 30"}, "", version);
        call("p", "Start");
        EXPECT_EQ(call("p", "isCanStart"), (Lines{"p.cannot_Start"}));
        EXPECT_EQ(call("u", "isCanStart"), (Lines{version < 5 ? "u.cannot_Start" : "u.can_Start"}));
        call("u", "Start");
        EXPECT_EQ(call("q", "isCanStart"), (Lines{version < 5 ? "q.can_Start" : "q.cannot_Start"}));
    }
}

// "lost" has no manager: a query is still answered with "noActiveTask", while a stop does nothing.
TEST_F(Tasks, InterfaceAnswersTheActivePriority) {
    build({"a Task 10"}, "i = TaskManagerInterface()\ni.TaskManager = m\nlost = TaskManagerInterface()\n");
    rig->WatchAll("i");
    rig->WatchAll("lost");
    EXPECT_EQ(call("i", "getActivePriority"), (Lines{"i.noActiveTask"}));
    call("a", "Start");
    EXPECT_EQ(call("i", "getActivePriority"), (Lines{"i.activePriority(10)"}));
    EXPECT_EQ(call("lost", "getActivePriority"), (Lines{"lost.noActiveTask"}));
    EXPECT_EQ(call("lost", "stopAll"), Lines{});
    EXPECT_EQ(call("i", "forcedStopAll"), (Lines{"a.Stopped", "m.empty", "m.empty"}));
}

// Loading drops the entry of another manager and the second a, and sorts the rest: {a, x, a, b}
// becomes {b, a}. An active task outside the queue becomes none.
TEST_F(Tasks, SavedQueueKeepsTheDistinctTasksOfItsManager) {
    build({"a Task 10", "b Task 20"}, "n = TaskManager()\nx = Task()\nx.TaskManager = n\nx.priority = 50\n");
    call("a", "Start");
    const std::vector<u8> good = rig->Save();
    TaskManager& m = manager();
    TaskBase* a = rig->Get<TaskBase>("a");
    TaskBase* b = rig->Get<TaskBase>("b");
    TaskBase* x = rig->Get<TaskBase>("x");
    // A crafted state: a twice, another manager's task, b out of order, and
    // an active task that is not in the queue.
    m.m_Queue.removeAll();
    for (TaskBase* t : {a, x, a, b}) m.m_Queue.add(t);
    m.m_Active = x;
    const std::vector<u8> crafted = rig->Save();
    // Loading the good state first shows that the queue found later comes from the second load,
    // not from the edits above.
    ASSERT_TRUE(rig->Load(good, true));
    EXPECT_EQ(queue(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(m.m_Active, a);
    ASSERT_TRUE(rig->Load(crafted, true));
    EXPECT_EQ(queue(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(m.m_Active, nullptr);
    // With nothing running, Start on an already queued task still starts it, and a gets no
    // "Stopped".
    EXPECT_EQ(call("b", "Start"), (Lines{"b.Started"}));
}

// The snapshot is taken before a starts, so without SkipHotseat loading it would bring back an
// empty queue.
TEST_F(Tasks, SkipHotseatKeepsTheQueueAcrossPlayers) {
    build({"a TaskPausable 10"}, "m.SkipHotseat = True\n");
    const std::vector<u8> snapshot = rig->SaveSnapshot();
    call("a", "Start");
    ASSERT_TRUE(rig->LoadSnapshot(snapshot));
    EXPECT_EQ(queue(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(state("a"), 2);
}

TEST(TaskReferences, TasksAndInterfacesWithoutManagerAreReportedAndDoNothing) {
    // Must exist before Build, which is when the missing managers are logged, once each for t,
    // base and i.
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build("t = Task()\nt.priority = 1\nbase = TaskBase()\ni = TaskManagerInterface()\n"));
    EXPECT_EQ(log.Count("\"TaskManager\" names no task manager"), 3);
    rig.WatchAll("t");
    for (const char* slot : {"Start", "isCanStart", "Cancel_IfNotActivated", "Stop"}) rig.Call("t", slot);
    rig.CallInt("t", "changePriority", 5);
    rig.Call("base", "Start");
    EXPECT_TRUE(rig.Lines().empty());
    EXPECT_EQ(rig.Get<TaskBase>("t")->GetState(), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
