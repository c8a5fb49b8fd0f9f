#include "Process/PlatformLib/Job.h"

#include "Process/PlatformLib/FileJob.h"
#include "qe/FileSystem.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
std::string g_Log; // main-thread log of completions

struct Recorder {
    std::thread::id delegateThread;
    int calls = 0;
    void Done(Job* job) {
        ++calls;
        delegateThread = std::this_thread::get_id();
        g_Log += job->GetName().data() ? std::string(job->GetName().data(), job->GetName().length()) : "";
        g_Log += ';';
    }
};

struct TestJob : Job {
    TestJob(const char* name, const char* queue, Recorder* recorder, bool immediate)
        : Job(name, queue, recorder ? CompletionDelegate::create<Recorder, &Recorder::Done>(recorder)
                                    : CompletionDelegate()) {
        m_RunImmediately = immediate;
    }
    void SetNeverDropped() { m_NeverDropped = true; }
    void OnStart() override { trace += "start,"; }
    void OnRun() override {
        entered = true;
        if (gate) gate->Wait();
        runThread = std::this_thread::get_id();
        trace += "run,";
    }
    void OnCancel() override { trace += "cancel,"; }
    void OnFinished() override { trace += "finished,"; }
    void OnCanceled() override { trace += "canceled,"; }
    std::string trace;
    std::thread::id runThread;
    ThreadEvent* gate = nullptr;
    std::atomic<bool> entered{false};
};

struct JobTest : ::testing::Test {
    double now = 1000.0;
    void Tick() { gProcessManager.UpdateAt(now += 0.016); }
    // Ticks until `done` holds; bounded so a broken queue fails instead of
    // hanging the test run.
    template <class F>
    bool PumpUntil(F done) {
        for (int i = 0; i < 5000; ++i) {
            Tick();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void SetUp() override {
        g_Log.clear();
        JobManager::Get();
        Tick();
    }
    // Opens a gate when the test leaves its scope, passed or failed, and
    // waits for the job behind it: a failed assertion then fails the test at
    // once instead of leaving a worker blocked on a gate that no longer
    // exists (and the test run waiting for its time-out).
    struct OpenAtExit {
        JobTest* test;
        ThreadEvent* gate;
        Job* job;
        OpenAtExit(JobTest* t, ThreadEvent* g, Job* j) : test(t), gate(g), job(j) {}
        OpenAtExit(const OpenAtExit&) = delete;
        OpenAtExit& operator=(const OpenAtExit&) = delete;
        ~OpenAtExit() {
            gate->Signal();
            test->PumpUntil([this] { return job->IsFinished(); });
        }
    };
};
} // namespace

TEST_F(JobTest, ARunImmediatelyJobCompletesInsideStartOnTheCallingThread) {
    Recorder recorder;
    RCOReference<TestJob> job(new TestJob("now", "Default", &recorder, true));
    job->Start();
    EXPECT_EQ(job->trace, "start,run,finished,");
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.delegateThread, std::this_thread::get_id());
    EXPECT_EQ(job->runThread, std::this_thread::get_id());
    EXPECT_TRUE(job->IsFinished());
    job->Start(); // started once only
    EXPECT_EQ(recorder.calls, 1);
}

TEST_F(JobTest, CancelBeforeStartFinishesTheJobAndALaterStartDoesNothing) {
    Recorder recorder;
    RCOReference<TestJob> job(new TestJob("early", "Default", &recorder, false));
    job->Cancel();
    EXPECT_EQ(job->trace, "cancel,canceled,");
    EXPECT_TRUE(job->IsFinished());
    job->Start();
    EXPECT_EQ(job->trace, "cancel,canceled,");
    EXPECT_FALSE(job->IsStarted());
    EXPECT_EQ(recorder.calls, 0);
}

TEST_F(JobTest, AQueuedJobRunsOnAWorkerAndCompletesOnTheMainThreadDuringUpdate) {
    Recorder recorder;
    ThreadEvent gate;
    RCOReference<TestJob> job(new TestJob("queued", "Net", &recorder, false));
    job->gate = &gate;
    const OpenAtExit open{this, &gate, job.Get()};
    job->Start();
    EXPECT_EQ(job->trace, "start,");
    gate.Signal();
    ASSERT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
    EXPECT_EQ(job->trace, "start,run,finished,");
    EXPECT_NE(job->runThread, std::this_thread::get_id());
    EXPECT_EQ(recorder.delegateThread, std::this_thread::get_id());
}

TEST_F(JobTest, JobsOfOneQueueRunInOrderOnOneThreadAndOtherNamesRunElsewhere) {
    Recorder recorder;
    ThreadEvent gate;
    RCOReference<TestJob> a(new TestJob("a", "Q1", &recorder, false));
    RCOReference<TestJob> b(new TestJob("b", "Q1", &recorder, false));
    RCOReference<TestJob> c(new TestJob("c", "Q2", &recorder, false));
    a->gate = &gate; // holds Q1 busy while c runs on its own thread
    const OpenAtExit openA{this, &gate, a.Get()};
    const OpenAtExit openB{this, &gate, b.Get()};
    a->Start();
    b->Start("");    // the job's own queue name
    c->Start();
    ASSERT_TRUE(PumpUntil([&] { return c->IsFinished(); }));
    EXPECT_FALSE(b->IsFinished());
    gate.Signal();
    ASSERT_TRUE(PumpUntil([&] { return a->IsFinished() && b->IsFinished(); }));
    EXPECT_EQ(a->runThread, b->runThread);
    EXPECT_NE(a->runThread, c->runThread);
    EXPECT_EQ(g_Log, "c;a;b;");
}

TEST_F(JobTest, AnIdleQueueIsReusedForANewName) {
    Recorder recorder;
    RCOReference<TestJob> first(new TestJob("first", "Reuse1", &recorder, false));
    first->Start();
    ASSERT_TRUE(PumpUntil([&] { return first->IsFinished(); }));
    const int queues = JobManager::Get()->GetQueueCount();
    RCOReference<TestJob> second(new TestJob("second", "Reuse2", &recorder, false));
    second->Start();
    ASSERT_TRUE(PumpUntil([&] { return second->IsFinished(); }));
    EXPECT_EQ(JobManager::Get()->GetQueueCount(), queues);
}

TEST_F(JobTest, StoppingCancelsPendingJobsLetsTheRunningOneFinishAndCanStopAgainAfterARestart) {
    JobManager* manager = JobManager::Get();
    for (int round = 0; round < 2; ++round) {
        Recorder recorder;
        ThreadEvent gate;
        RCOReference<TestJob> running(new TestJob("running", "Stop", &recorder, false));
        RCOReference<TestJob> pending(new TestJob("pending", "Stop", &recorder, false));
        running->gate = &gate;
        const OpenAtExit open{this, &gate, running.Get()};
        running->Start();
        pending->Start();
        ASSERT_TRUE(PumpUntil([&] { return running->entered.load(); }));
        manager->Stop();
        Tick();
        EXPECT_EQ(pending->trace, "start,cancel,canceled,") << round;
        EXPECT_EQ(manager->GetState(), eProcessState::Stopping) << round; // waits for the worker
        gate.Signal();
        ASSERT_TRUE(PumpUntil([&] { return manager->GetQueueCount() == 0; })) << round;
        // The running job completed its work; the cancel decides how it is
        // delivered.
        EXPECT_EQ(running->trace, "start,cancel,run,canceled,") << round;
        EXPECT_EQ(recorder.calls, 0);
        ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == eProcessState::Working; })) << round;
    }
}

// Jobs never dropped (saves) pending when the manager stops run before the
// worker ends, in order, and are delivered as finished; the others are
// cancelled as before.
TEST_F(JobTest, StoppingRunsPendingJobsThatAreNeverDropped) {
    JobManager* manager = JobManager::Get();
    Recorder recorder;
    ThreadEvent gate;
    RCOReference<TestJob> running(new TestJob("running", "Keep", &recorder, false));
    RCOReference<TestJob> kept1(new TestJob("kept1", "Keep", &recorder, false));
    RCOReference<TestJob> dropped(new TestJob("dropped", "Keep", &recorder, false));
    RCOReference<TestJob> kept2(new TestJob("kept2", "Keep", &recorder, false));
    running->gate = &gate;
    running->SetNeverDropped();
    kept1->SetNeverDropped();
    kept2->SetNeverDropped();
    const OpenAtExit open{this, &gate, running.Get()};
    for (TestJob* job : {running.Get(), kept1.Get(), dropped.Get(), kept2.Get()}) job->Start();
    ASSERT_TRUE(PumpUntil([&] { return running->entered.load(); }));
    manager->Stop();
    Tick();
    EXPECT_EQ(dropped->trace, "start,cancel,canceled,");
    EXPECT_EQ(kept1->trace, "start,");
    gate.Signal();
    ASSERT_TRUE(PumpUntil([&] { return manager->GetQueueCount() == 0; }));
    EXPECT_EQ(running->trace, "start,run,finished,");
    EXPECT_EQ(kept1->trace, "start,run,finished,");
    EXPECT_EQ(kept2->trace, "start,run,finished,");
    EXPECT_EQ(g_Log, "running;kept1;kept2;");
    ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == eProcessState::Working; }));
}

namespace {
// The file worker held busy behind a gate, so that saves queue behind it,
// until the test opens the gate or leaves.
struct BusyFileWorker {
    ThreadEvent gate;
    RCOReference<TestJob> job{new TestJob("busy", "File", nullptr, false)};
    JobTest::OpenAtExit open;
    explicit BusyFileWorker(JobTest* test) : open(test, &gate, job.Get()) {
        job->gate = &gate;
        job->Start();
    }
};

struct FileSaves : JobTest {
    std::string folder;
    void SetUp() override {
        JobTest::SetUp();
        char name[] = "/tmp/platform-saves-XXXXXX";
        folder = mkdtemp(name);
        Qe::fileSystem->setNMaxOpenedFiles(16);
    }
    void TearDown() override {
        SaveFileJob::WaitForAllSaves();
        std::system(("rm -rf " + folder).c_str());
    }
    std::string Path() const { return folder + "/state.dat"; }
    RCOReference<SaveFileJob> Save(const std::string& text, bool queued) {
        RCOReference<SaveFileJob> job(new SaveFileJob(Qe::PureString(Path().c_str()),
                                                      DataBuffer::Copy(text.data(), static_cast<int>(text.size())),
                                                      FileSecurity_Checksum));
        if (queued) job->StartQueued();
        else job->Start();
        return job;
    }
    std::string Load() const {
        RCOReference<DataBuffer> data = LoadFileJob::LoadData(Qe::PureString(Path().c_str()), FileSecurity_Checksum, false);
        return data ? std::string(data->GetData(), static_cast<size_t>(data->GetLength())) : "<none>";
    }
    std::string Disk() const {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str().size() > 33 ? s.str().substr(33) : "<none>";
    }
};
} // namespace

// The shutdown case: a save queued right before the manager stops is on
// disk once it has stopped, though the worker was busy when it was queued.
TEST_F(FileSaves, ASaveQueuedRightBeforeAStopIsOnDiskAfterIt) {
    JobManager* manager = JobManager::Get();
    BusyFileWorker busy(this);
    ASSERT_TRUE(PumpUntil([&] { return busy.job->entered.load(); }));
    RCOReference<SaveFileJob> save = Save("last words", true);
    manager->Stop();
    Tick();
    EXPECT_FALSE(save->IsDone());
    EXPECT_EQ(Disk(), "<none>");
    busy.gate.Signal();
    ASSERT_TRUE(PumpUntil([&] { return manager->GetQueueCount() == 0; }));
    EXPECT_TRUE(save->IsDone());
    EXPECT_FALSE(save->HasError());
    EXPECT_EQ(Disk(), "last words");
    ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == eProcessState::Working; }));
}

// Saves of one path land in the order they were started, queued or not: a
// queued save that a newer one overtook is skipped, never written last; a
// load waits for the saves in flight.
TEST_F(FileSaves, SavesOfOnePathLandInTheOrderTheyStarted) {
    for (bool newestQueued : {true, false}) {
        SCOPED_TRACE(newestQueued ? "the newest queued" : "the newest saved at once");
        BusyFileWorker busy(this);
        ASSERT_TRUE(PumpUntil([&] { return busy.job->entered.load(); }));
        RCOReference<SaveFileJob> first = Save("first", true);
        RCOReference<SaveFileJob> second = Save("second", newestQueued);
        EXPECT_EQ(second->IsDone(), !newestQueued);
        busy.gate.Signal();
        EXPECT_EQ(Load(), "second");
        first->WaitUntilDone();
        EXPECT_FALSE(first->HasError());
        EXPECT_EQ(Disk(), "second");
    }
}

TEST_F(JobTest, AJobGivenToAShutDownManagerIsCanceledAtOnceOrRunWhenNeverDropped) {
    // The manager stays shut down for the rest of the process: the case runs
    // in a process of its own.
    QeTest::inFreshProcess([this] {
        JobManager* manager = JobManager::Get();
        RCOReference<JobManager> hold(manager);
        manager->Shutdown();
        ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == eProcessState::Finished; }));
        Recorder recorder;
        RCOReference<TestJob> late(new TestJob("late", "Any", &recorder, false));
        late->Start();
        EXPECT_EQ(late->trace, "start,cancel,canceled,");
        EXPECT_EQ(recorder.calls, 0);
        // One never dropped runs at once on this thread instead.
        RCOReference<TestJob> kept(new TestJob("kept", "Any", &recorder, false));
        kept->SetNeverDropped();
        kept->Start();
        EXPECT_EQ(kept->trace, "start,run,finished,");
        EXPECT_EQ(kept->runThread, std::this_thread::get_id());
        EXPECT_EQ(recorder.calls, 1);
    });
}

// The program's end stops the manager without frames: a never-dropped job
// queued on a worker has run when the stop returns, the worker's thread is
// joined and the queue gone, and a job given later runs on the caller.
TEST_F(JobTest, StopAndWaitRunsTheKeptJobsJoinsTheWorkersAndLaterJobsRunOnTheCaller) {
    QeTest::inFreshProcess([this] {
        JobManager* manager = JobManager::Get();
        Tick();
        Recorder recorder;
        RCOReference<TestJob> kept(new TestJob("kept", "Disk", &recorder, false));
        kept->SetNeverDropped();
        kept->Start();
        ASSERT_EQ(manager->GetQueueCount(), 1);
        manager->StopAndWait();
        EXPECT_EQ(manager->GetQueueCount(), 0);
        EXPECT_FALSE(gProcessManager.IsRegistered(manager));
        EXPECT_EQ(kept->trace, "start,run,finished,");
        EXPECT_NE(kept->runThread, std::this_thread::get_id());
        RCOReference<TestJob> late(new TestJob("late", "Disk", &recorder, false));
        late->SetNeverDropped();
        late->Start();
        EXPECT_EQ(late->trace, "start,run,finished,");
        EXPECT_EQ(late->runThread, std::this_thread::get_id());
    });
}

} }  // namespace QE_TEST_FILE_SCOPE
