/*
 * Drives the process state machine through its life with probes whose phase handlers return preset
 * answers and count their calls. Most tests register probes with the global manager and step it
 * with Tick; a few keep a probe unregistered and call its methods directly. Expected states depend
 * on the order of creation, because the manager ticks processes in the order they were registered,
 * so a waiting or dependent process is made after the one it watches. Cases cover dependencies,
 * cancelling, sleeping, waiting on another process, errors and services that restart.
 */
#include "Process/PlatformLib/Process.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using S = eProcessState;

namespace {
// A process whose phase handlers answer as told and count their calls.
struct Probe : Process {
    // With registerNow false the probe stays out of the manager until Register is called, so a
    // test can step or link it by hand.
    explicit Probe(const char* name = "probe", bool registerNow = true) : Process(name, registerNow) {}
    bool OnStart(double) override { ++starts; return startDone; }
    bool OnWork(double) override {
        // Counted before the callback runs, so onWork sees works == 1 on its first call.
        ++works;
        if (onWork) onWork(this);
        return workDone;
    }
    bool OnCancel(double) override { ++cancels; return true; }
    bool OnStop(double) override { ++stops; return stopDone; }
    void OnFinished() override { ++finishes; }
    // A handler that returns false keeps the process in that phase, and it is asked again at the
    // next tick; with all three true the process runs straight through.
    bool startDone = true, workDone = true, stopDone = true;
    int starts = 0, works = 0, cancels = 0, stops = 0, finishes = 0;
    // A plain function pointer: only lambdas without captures fit, so the probe is passed in as
    // the argument.
    void (*onWork)(Probe*) = nullptr;
};

// Every handler finishes at once, which is the case where a service that restarts itself could
// loop forever inside one update.
struct ProbeService : Service {
    ProbeService() : Service("service", true) {}
    bool OnStart(double) override { ++starts; return true; }
    bool OnWork(double) override { ++works; return true; }
    bool OnStop(double) override { ++stops; return true; }
    int starts = 0, works = 0, stops = 0;
};

// Each test leaves the manager as it found it.
struct ProcessTest : ::testing::Test {
    double now = 100.0;
    void Tick(double dt = 0.016) { gProcessManager.UpdateAt(now += dt); }
    // Probes still working at the end of a test would otherwise be ticked during the next one, as
    // the manager is global. Unused slots are null and are skipped.
    void TearDown() override {
        for (auto& p : made)
            if (p) p->Unregister();
    }
    template <class T>
    RCOReference<T> Make(T* p) {
        // This second reference keeps the process alive until the fixture is destroyed, even after
        // the manager and the test drop theirs. There is room for eight per test.
        made[count++] = p;
        return RCOReference<T>(p);
    }
    RCOReference<Process> made[8];
    int count = 0;
};
} // namespace

TEST_F(ProcessTest, HandlersThatFinishAtOnceGoFromNewToFinishedInOneUpdate) {
    auto p = Make(new Probe);
    Tick();
    EXPECT_EQ(p->GetState(), S::Finished);
    EXPECT_EQ(p->starts, 1);
    EXPECT_EQ(p->works, 1);
    EXPECT_EQ(p->stops, 1);
    EXPECT_EQ(p->finishes, 1);
    EXPECT_FALSE(gProcessManager.IsRegistered(p.Get()));
}

TEST_F(ProcessTest, AProcessRegisteredDuringUpdateIsFirstTickedInTheNext) {
    // Static because the lambda below may not capture it.
    static Probe* late;
    late = new Probe("late", false);
    auto lateRef = Make(late);
    auto p = Make(new Probe);
    // Keeps p in Working, so the second Tick calls its callback again; the works == 1 check then
    // stops late from being registered twice.
    p->workDone = false;
    p->onWork = [](Probe* self) {
        if (self->works == 1) late->Register();
    };
    Tick();
    EXPECT_EQ(late->GetState(), S::New);
    Tick();
    EXPECT_EQ(late->GetState(), S::Finished);
}

TEST_F(ProcessTest, UnregisteringDuringItsTickDoesNotSkipTheNextProcess) {
    auto a = Make(new Probe("a"));
    auto b = Make(new Probe("b"));
    a->workDone = b->workDone = false;
    // The process leaves the manager's list while that list is being walked. If the walk simply
    // moved on by index, b would slide into a's place and miss this update, leaving b->works at 0.
    a->onWork = [](Probe* self) { self->Unregister(); };
    Tick();
    EXPECT_EQ(a->works, 1);
    EXPECT_EQ(b->works, 1);
    Tick();
    EXPECT_EQ(a->works, 1);
    EXPECT_EQ(b->works, 2);
}

TEST_F(ProcessTest, StaysStartPendingUntilEveryDependencyWorks) {
    auto d1 = Make(new Probe("d1"));
    auto d2 = Make(new Probe("d2"));
    d1->workDone = d2->workDone = false;
    // d1 reaches Working but d2 is held in Starting, so one dependency of two is met and p must
    // not start yet.
    d2->startDone = false;
    auto p = Make(new Probe("p"));
    ASSERT_TRUE(p->DependsOn(d1.Get()));
    ASSERT_TRUE(p->DependsOn(d2.Get()));
    Tick();
    EXPECT_EQ(d1->GetState(), S::Working);
    EXPECT_EQ(d2->GetState(), S::Starting);
    EXPECT_EQ(p->GetState(), S::StartPending);
    d2->startDone = true;
    Tick();
    EXPECT_EQ(d2->GetState(), S::Working);
    EXPECT_EQ(p->GetState(), S::Finished); // ticked after d2 in the same update
}

TEST_F(ProcessTest, CancelOnNewFinishesAndLeavesAtTheNextTick) {
    auto p = Make(new Probe);
    // The state changes at once, but OnFinished and leaving the manager wait for the next tick.
    // OnStart is never called.
    p->Cancel();
    EXPECT_EQ(p->GetState(), S::Finished);
    EXPECT_EQ(p->GetPreviousState(), S::New);
    EXPECT_EQ(p->finishes, 0);
    Tick();
    EXPECT_EQ(p->finishes, 1);
    EXPECT_EQ(p->starts, 0);
    EXPECT_FALSE(gProcessManager.IsRegistered(p.Get()));
}

TEST_F(ProcessTest, SleepAndPauseAreIgnoredOutsideTheActiveStates) {
    struct Case {
        S state;
        bool shuttingDown;
    };
    const Case cases[] = {{S::New, false},    {S::Finished, false}, {S::Sleeping, false},
                          {S::Paused, false}, {S::Idle, false},     {S::Working, true}};
    for (const Case& c : cases) {
        Probe p("p", false);
        // The probe lives on the stack, and an object deletes itself when its count falls to zero.
        // This extra count is not given back, so references taken and dropped along the way cannot
        // trigger that.
        p.AddRef();
        // Drive the process into the wanted state.
        if (c.state == S::Finished) p.Cancel();
        if (c.state == S::Sleeping || c.state == S::Paused || c.state == S::Working || c.state == S::Idle) {
            p.Sleep(0); // ignored on New
            p.ProcessState(0);
            p.startDone = true;
            // Must be set before the second ProcessState call, or the process would run past
            // Working.
            p.workDone = false;
            p.ProcessState(0); // StartPending -> Starting -> Working
            if (c.state == S::Sleeping) p.Sleep(5);
            if (c.state == S::Paused) p.Pause();
        }
        if (c.shuttingDown) p.Shutdown(); // -> CancelPending
        const S before = p.GetState();
        p.Sleep(1.0);
        EXPECT_EQ(p.GetState(), before) << static_cast<int>(c.state);
        p.Pause();
        EXPECT_EQ(p.GetState(), before) << static_cast<int>(c.state);
        p.Unregister();
    }
}

TEST_F(ProcessTest, ResumeAfterPauseReturnsOnceToThePausedState) {
    auto p = Make(new Probe);
    p->workDone = false;
    Tick();
    p->Pause();
    EXPECT_EQ(p->GetState(), S::Paused);
    Tick();
    // The Tick while paused did not call OnWork, so the count is still the 1 from before the
    // pause.
    EXPECT_EQ(p->works, 1);
    p->Resume();
    EXPECT_EQ(p->GetState(), S::Working);
    // No longer paused, so the second call must change nothing.
    p->Resume();
    EXPECT_EQ(p->GetState(), S::Working);
}

TEST_F(ProcessTest, SleepCountsDownThenResumes) {
    auto p = Make(new Probe);
    p->workDone = false;
    Tick();
    p->Sleep(0.05);
    // Leaves 0.05 - 0.03 = 0.02 s of sleep; the next 0.03 uses that up and the process wakes in
    // the same update.
    Tick(0.03);
    EXPECT_EQ(p->GetState(), S::Sleeping);
    Tick(0.03);
    EXPECT_EQ(p->GetState(), S::Working);
}

TEST_F(ProcessTest, WaitForProcessStartupContinuesWhenTheAwaitedWorksOrFinishes) {
    for (bool everWorks : {true, false}) {
        auto awaited = Make(new Probe("awaited"));
        awaited->startDone = false;
        awaited->workDone = false;
        auto waiter = Make(new Probe("waiter"));
        // Held in Starting, so reaching Working later can only come from the task given to the
        // wait, not from its own OnStart.
        waiter->startDone = false;
        waiter->workDone = false;
        Tick();
        waiter->WaitForProcessStartup(awaited, eSubProcessFinishTask::Work, eSubProcessFinishTask::Stop,
                                      eSubProcessFinishTask::Cancel);
        EXPECT_EQ(waiter->GetState(), S::Sleeping);
        Tick();
        // The awaited process is still in Starting, which counts as neither working nor finished,
        // so the wait goes on.
        EXPECT_EQ(waiter->GetState(), S::Sleeping);
        if (everWorks)
            awaited->startDone = true;
        else
            awaited->Cancel();
        // The awaited process is ticked first, so the waiter sees its new state within this same
        // update.
        Tick();
        if (everWorks) {
            EXPECT_EQ(waiter->GetState(), S::Working); // task on success: Work
        } else {
            EXPECT_TRUE(waiter->IsCanceled()); // task on cancel: Cancel
        }
        EXPECT_FALSE(waiter->IsWaiting());
    }
}

TEST_F(ProcessTest, StopProcessAndWaitOnAFinishedProcessDoesNotWait) {
    auto done = Make(new Probe("done"));
    auto waiter = Make(new Probe("waiter"));
    waiter->workDone = false;
    Tick();
    ASSERT_EQ(done->GetState(), S::Finished);
    // False means that no wait was begun: the process has already finished, and a null reference
    // is answered the same way. The waiter therefore stays in Working.
    EXPECT_FALSE(waiter->StopProcessAndWait(done));
    EXPECT_FALSE(waiter->StopProcessAndWait(RCOReference<Process>()));
    EXPECT_EQ(waiter->GetState(), S::Working);
}

TEST_F(ProcessTest, AnAwaitedErrorIsCopiedBeforeTheTask) {
    auto awaited = Make(new Probe("awaited"));
    awaited->workDone = false;
    auto waiter = Make(new Probe("waiter"));
    waiter->workDone = false;
    Tick();
    EXPECT_TRUE(waiter->StopProcessAndWait(awaited));
    // Set after the wait began but before the awaited process finishes, so the code must be read
    // at the finish and not when the wait is set up.
    awaited->SetError(-5);
    Tick();
    EXPECT_EQ(awaited->GetState(), S::Finished);
    // The copied error does not end the waiter, which goes back to Working with -5 recorded.
    EXPECT_EQ(waiter->GetErrorCode(), -5);
    EXPECT_EQ(waiter->GetState(), S::Working); // task None: only resume
}

TEST_F(ProcessTest, TheDependentOfAStoppingProcessEndsWithMinus1000) {
    auto base = Make(new Probe("base"));
    base->workDone = false;
    auto dependent = Make(new Probe("dependent"));
    dependent->workDone = false;
    ASSERT_TRUE(dependent->DependsOn(base.Get()));
    Tick();
    Tick();
    ASSERT_EQ(dependent->GetState(), S::Working);
    // Only base is asked to stop. Its dependent is brought down with it and carries the error,
    // while base itself ends without one.
    base->Stop();
    Tick();
    Tick();
    EXPECT_EQ(dependent->GetState(), S::Finished);
    EXPECT_EQ(dependent->GetErrorCode(), kProcessErrorStopped);
    EXPECT_EQ(base->GetState(), S::Finished);
    EXPECT_FALSE(base->HasError());
}

TEST_F(ProcessTest, ACircularDependencyIsRefused) {
    Probe a("a", false), b("b", false), c("c", false);
    a.AddRef(), b.AddRef(), c.AddRef();
    ASSERT_TRUE(b.DependsOn(&a));
    ASSERT_TRUE(c.DependsOn(&b));
    // b needs a and c needs b, so a needing c would close the ring a, c, b, a. A process depending
    // on itself is the shortest such ring.
    EXPECT_FALSE(a.DependsOn(&c));
    EXPECT_FALSE(a.DependsOn(&a));
    // A refused link must leave no half behind: a gains no dependency and c gains no dependent.
    EXPECT_EQ(a.GetDependencyCount(), 0);
    EXPECT_EQ(c.GetDependentCount(), 0);
    EXPECT_FALSE(c.CheckForCircularDependencies());
    a.Unregister(), b.Unregister(), c.Unregister();
}

TEST_F(ProcessTest, StartWhileShuttingDownFinishesWithMinus1000) {
    Probe p("p", false);
    p.AddRef();
    p.Shutdown();
    // Finishes inside the call, with no update in between, and records the stop error instead of
    // starting.
    p.Start();
    EXPECT_EQ(p.GetState(), S::Finished);
    EXPECT_EQ(p.GetErrorCode(), kProcessErrorStopped);
    p.Unregister();
}

TEST_F(ProcessTest, AServiceComesBackToStartingWithinOneTickWithoutSpinning) {
    auto* service = new ProbeService;
    // Not made through Make, so TearDown does not unregister it; the test has to take the service
    // all the way down itself.
    RCOReference<ProbeService> ref(service);
    Tick(); // every handler finishes at once: one round, then it waits
    EXPECT_EQ(service->GetState(), S::Starting);
    EXPECT_EQ(service->starts, 1);
    EXPECT_EQ(service->works, 1);
    EXPECT_EQ(service->stops, 1);
    Tick();
    // Each update gives one more round.
    EXPECT_EQ(service->starts, 2);
    service->Shutdown();
    // After Shutdown the same update that would have begun another round ends in Finished and
    // takes the service off the manager.
    Tick();
    EXPECT_EQ(service->GetState(), S::Finished);
    EXPECT_FALSE(gProcessManager.IsRegistered(service));
    service->Shutdown_AtExit(); // drops its own hold; ref keeps it
    EXPECT_EQ(service->GetReferenceCount(), 1);
}

} }  // namespace QE_TEST_FILE_SCOPE
