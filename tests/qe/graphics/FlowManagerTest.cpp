// The stage switcher with fake stages, loadables and resources: the order of
// a switch, refusals and cancels, the upload budget on a fake clock, a
// failed thread start and destruction in the middle of a switch. The tests
// wait for the loader thread by yielding, never by sleeping.
#include "FlowTestSupport.h"
#include "GlTestSupport.h"
#include "qe/Flow.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <thread>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace FlowTest;
using Lines = std::vector<std::string>;

// A loadable that journals its load and can hold the loader thread inside loadableLoad until a
// cancel is requested. With waitForCancel set, the load returns only once events->cancelRequested
// is true, so a test that uses it must cancel the switch or destroy the switcher.
class FakeLoadable : public Qe::Loadable {
public:
    FakeLoadable(Journal& journal, std::string label) : m_journal(journal), m_label(std::move(label)) {}
    using Qe::Loadable::loadableLoad;
    bool loadableLoad(Qe::LoadEvents* events) override
    {
        m_journal.add("load " + m_label);
        if (waitForCancel) {
            // Set after the journal line and before the wait: a test that sees it knows the load
            // has been journalled and the loader is held here.
            entered = true;
            while (!events->cancelRequested)
                std::this_thread::yield();
        }
        return true;
    }
    void loadableDestroy() override {}

    // A plain bool is enough, as tests set it before change() starts the loader thread. `entered`
    // is atomic because the test polls it while the loader writes it.
    bool waitForCancel = false;
    std::atomic<bool> entered{false};

private:
    Journal& m_journal;
    std::string m_label;
};

// A stage that journals each call it gets, so a test can compare the whole order of a switch with
// a list of lines. The loadables and resources it lists are borrowed from the fixture; the stage
// itself is deleted by the switcher, which its destructor's line makes visible.
class FakeStage : public Qe::FlowObject {
public:
    FakeStage(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~FakeStage() override { m_journal.add(m_name + " deleted"); }

    int addTo(Qe::LoadRepository& repository) override
    {
        m_journal.add(m_name + " addTo");
        for (FakeLoadable* l : loadables)
            repository.add(*l);
        // A non-zero result refuses the stage. The loadables are added even then, so the refusal
        // test can check that the repository is emptied again.
        return addToResult;
    }
    void initialize(Qe::UploadRepository& uploads) override
    {
        m_journal.add(m_name + " initialize");
        for (FakeResource* r : resources)
            uploads.add(*r);
    }
    void upload() override { m_journal.add(m_name + " upload"); }
    // Adds resources after the normal upload step. lateTarget must be set whenever lateResources
    // is not empty; with an empty list it is not touched.
    void postInitialize() override
    {
        m_journal.add(m_name + " postInitialize");
        for (FakeResource* r : lateResources)
            lateTarget->add(*r);
    }
    void removeFrom() override { m_journal.add(m_name + " removeFrom"); }
    void destroy() override { m_journal.add(m_name + " destroy"); }

    int addToResult = 0;
    std::vector<FakeLoadable*> loadables;
    std::vector<FakeResource*> resources;
    std::vector<FakeResource*> lateResources;
    Qe::UploadRepository* lateTarget = nullptr;

private:
    Journal& m_journal;
    std::string m_name;
};

// A switcher whose loader start the test controls.
class TestFlowManager : public Qe::FlowManager {
public:
    int startError = 0;
    bool deferStart = false;
    bool startPending = false;
    // Runs the deferred start. It calls the base class by name, since the override would only
    // defer again while deferStart is set.
    void startNow()
    {
        startPending = false;
        ASSERT_EQ(Qe::FlowManager::startLoader_(), 0);
    }

protected:
    // A startError is returned before deferStart is looked at, so it wins when both are set.
    int startLoader_() override
    {
        if (startError)
            return startError;
        if (deferStart) {
            startPending = true;
            // Answers 0 like a start that worked, so the switcher counts the change as under way
            // although no thread runs yet.
            return 0;
        }
        return Qe::FlowManager::startLoader_();
    }
};

class FlowManagerTest : public testing::Test {
protected:
    // The name list is static and shared by all fake resources, so it is set afresh for each test.
    // With one context in it, journal lines end in "c0".
    void SetUp() override
    {
        FakeResource::contextNames = {context.context.get()};
        manager = std::make_unique<TestFlowManager>();
        manager->addGraphicsContext(*context.context);
    }
    // Creates a stage with plain new because change() takes it over; a stage never handed to
    // change() would leak.
    FakeStage* stage(const std::string& name)
    {
        return new FakeStage(journal, name);
    }
    // The fixture keeps ownership, in order of creation, so resources[1] is the second one made.
    // Growing the vector moves the unique_ptrs and not the objects, which keeps pointers handed
    // out earlier valid.
    FakeResource* resource(const std::string& name, long long microseconds = 0)
    {
        resources.push_back(std::make_unique<FakeResource>(journal, name, microseconds));
        return resources.back().get();
    }
    FakeLoadable* loadable(const std::string& label)
    {
        loadables.push_back(std::make_unique<FakeLoadable>(journal, label));
        return loadables.back().get();
    }
    // Reads under the switcher's mutex, since the loader thread changes the state too.
    int state()
    {
        Qe::MutexLock lock(manager->stateMutex);
        return manager->state;
    }
    // Use it only for a state in which the loader waits for process(), such as Loaded or
    // Initialized. A state that is merely passed through could be missed, and the loop would then
    // spin forever.
    void waitForState(int wanted)
    {
        while (state() != wanted)
            std::this_thread::yield();
    }
    // Processes until the switch ends; the result that ended it. Until the
    // loader thread has set its first state, process still answers 0.
    int finish()
    {
        for (;;) {
            const int result = manager->process();
            // Changing means carry on, and NoChange counts as an end only when isChanging() is
            // false as well. Anything else, such as Changed, ChangeAddFailed or ChangeCancelled,
            // is returned at once.
            if (result != Qe::FlowManager::Changing && (result != Qe::FlowManager::NoChange || !manager->isChanging()))
                return result;
            std::this_thread::yield();
        }
    }
    // Lines written since `from`.
    Lines since(size_t from)
    {
        const Lines all = journal.lines();
        // A mark beyond the end is clamped and gives an empty list.
        return Lines(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }

    // Members are destroyed in reverse order: the manager goes first, while the journal its stages
    // write to, the context and the fake clock still exist.
    FakeClock clock;
    QeTest::RecordingContext context;
    Journal journal;
    // Declared before the manager: they outlive the stages that list them.
    std::vector<std::unique_ptr<FakeResource>> resources;
    std::vector<std::unique_ptr<FakeLoadable>> loadables;
    std::unique_ptr<TestFlowManager> manager;
};

TEST_F(FlowManagerTest, IsChangingFromTheCallOnBeforeTheLoaderRuns)
{
    manager->deferStart = true;
    FakeStage* a = stage("A");
    manager->change(*a);
    EXPECT_TRUE(manager->isChanging());
    // The state is still Idle because no loader has run, so isChanging() has to know of the switch
    // by other means than the state.
    EXPECT_EQ(state(), Qe::FlowManager::Idle);
    EXPECT_TRUE(journal.lines().empty());
    manager->startNow();
    EXPECT_EQ(finish(), Qe::FlowManager::Changed);
    EXPECT_FALSE(manager->isChanging());
    EXPECT_EQ(manager->current, a);
}

TEST_F(FlowManagerTest, SwitchesInOrderAndTheFirstSwitchHasNoOldStage)
{
    FakeStage* a = stage("A");
    a->loadables = {loadable("a1")};
    a->resources = {resource("ra")};
    manager->change(*a);
    EXPECT_EQ(finish(), Qe::FlowManager::Changed);
    // Changed is reported once; the next call is back to NoChange.
    EXPECT_EQ(manager->process(), Qe::FlowManager::NoChange);
    // Without an old stage there are no "off", removeFrom or destroy lines between the uploads and
    // A's own upload step.
    EXPECT_EQ(journal.lines(),
              (Lines{"A addTo", "load a1", "A initialize", "up ra c0", "A upload", "A postInitialize"}));

    FakeStage* b = stage("B");
    b->resources = {resource("rb")};
    const size_t mark = journal.lines().size();
    manager->change(*b);
    EXPECT_EQ(finish(), Qe::FlowManager::Changed);
    // B's resource goes up before A's comes off, so both are on the context for a while. A is
    // deleted before B's upload step begins.
    EXPECT_EQ(since(mark), (Lines{"B addTo", "B initialize", "up rb c0", "off ra c0", "A removeFrom", "A destroy",
                                  "A deleted", "B upload", "B postInitialize"}));
    EXPECT_EQ(manager->current, b);
    EXPECT_EQ(manager->incoming, nullptr);
    ASSERT_EQ(manager->currentUploads.resources.count, 1);
    // resources[1] is "rb"; "ra" was made first and is resources[0].
    EXPECT_EQ(manager->currentUploads.resources[0], resources[1].get());
    EXPECT_EQ(manager->incomingUploads.resources.count, 0);
    EXPECT_EQ(manager->incomingUploads.contextCount, 1) << "the contexts stay";
}

TEST_F(FlowManagerTest, ARefusedStageIsDroppedAndTheCurrentOneStays)
{
    FakeStage* a = stage("A");
    manager->change(*a);
    ASSERT_EQ(finish(), Qe::FlowManager::Changed);
    FakeStage* b = stage("B");
    b->addToResult = 7;
    // Gives the loader something to load, so the missing "load b1" line below shows that a refusal
    // comes before any loading.
    b->loadables = {loadable("b1")};
    const size_t mark = journal.lines().size();
    manager->change(*b);
    EXPECT_EQ(finish(), Qe::FlowManager::ChangeAddFailed);
    EXPECT_EQ(manager->addToError, 7);
    EXPECT_EQ(manager->current, a);
    EXPECT_FALSE(manager->isChanging());
    EXPECT_EQ(manager->process(), Qe::FlowManager::NoChange);
    // The refused stage gets no removeFrom, only destroy and its deletion, and A is not touched.
    EXPECT_EQ(since(mark), (Lines{"B addTo", "B destroy", "B deleted"}));
    EXPECT_EQ(manager->loadRepository.loadables.count, 0) << "no entry outlives its stage";
}

TEST_F(FlowManagerTest, StopChangeWhileLoadingCancels)
{
    FakeStage* a = stage("A");
    FakeLoadable* slow = loadable("slow");
    slow->waitForCancel = true;
    // The second loadable must not be reached: the journal below has no "load skipped" line.
    a->loadables = {slow, loadable("skipped")};
    manager->change(*a);
    // Waits until the loader is inside the slow load, so that stopChange() surely lands in the
    // middle of loading.
    while (!slow->entered)
        std::this_thread::yield();
    EXPECT_EQ(manager->process(), Qe::FlowManager::Changing);
    manager->stopChange();
    EXPECT_EQ(finish(), Qe::FlowManager::ChangeCancelled);
    // This was the first switch, so a cancel leaves no stage at all.
    EXPECT_EQ(manager->current, nullptr);
    EXPECT_EQ(journal.lines(), (Lines{"A addTo", "load slow", "A destroy", "A deleted"}));

    // The next change starts without the cancel.
    FakeStage* b = stage("B");
    manager->change(*b);
    EXPECT_EQ(finish(), Qe::FlowManager::Changed);
}

TEST_F(FlowManagerTest, StopChangeAfterLoadingLetsTheSwitchComplete)
{
    FakeStage* a = stage("A");
    manager->change(*a);
    // At Loaded the loads are over and the loader waits for process(), so a cancel finds nothing
    // left to interrupt and the switch still ends in Changed.
    waitForState(Qe::FlowManager::Loaded);
    manager->stopChange();
    EXPECT_EQ(finish(), Qe::FlowManager::Changed);
    EXPECT_EQ(manager->current, a);
}

// 0x20000 units are 7.8 ms: after the second 6 ms upload the budget is
// exceeded, and the clock is read after every upload, the last one too.
TEST_F(FlowManagerTest, TheBudgetAllowsTwoSixMillisecondUploadsPerCall)
{
    manager->uploadBudget = Qe::SmallTime(0x20000);
    FakeStage* a = stage("A");
    // Six uploads of 6000 microseconds each. One costs 6 ms and stays below 7.8 ms, so a second
    // starts; two make 12 ms and end the call.
    for (int i = 0; i < 6; ++i)
        a->resources.push_back(resource("r" + std::to_string(i), 6000));
    manager->change(*a);
    waitForState(Qe::FlowManager::Loaded);
    EXPECT_EQ(manager->process(), Qe::FlowManager::Changing);     // go
    waitForState(Qe::FlowManager::Initialized);
    EXPECT_EQ(manager->process(), Qe::FlowManager::Changing);     // joined
    EXPECT_EQ(state(), Qe::FlowManager::Uploading);

    // Counts the journal lines that begin with "up ". Searching from position 0 for a match at 0
    // is a prefix test, so "A upload" is not counted.
    auto uploads = [&] {
        int n = 0;
        for (const std::string& line : journal.lines())
            n += line.rfind("up ", 0) == 0;
        return n;
    };
    std::vector<std::pair<int, int>> calls;
    for (int i = 0; i < 4; ++i) {
        const int result = manager->process();
        calls.emplace_back(result, uploads());
    }
    // Each pair is the call's result and the uploads so far. The third call uploads the last two
    // but is over budget again, so a fourth call, which uploads nothing, completes the switch.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {1, 4}, {1, 6}, {2, 6}}));
    EXPECT_EQ(manager->process(), Qe::FlowManager::NoChange);
}

TEST_F(FlowManagerTest, ResourcesAddedInPostInitializeGoUpInTheCompletingCall)
{
    FakeStage* a = stage("A");
    a->lateResources = {resource("late")};
    // The incoming repository is the one still being filled when postInitialize runs; its entries
    // are found in currentUploads after the switch.
    a->lateTarget = &manager->incomingUploads;
    manager->change(*a);
    EXPECT_EQ(finish(), Qe::FlowManager::Changed);
    EXPECT_EQ(journal.lines(), (Lines{"A addTo", "A initialize", "A upload", "A postInitialize", "up late c0"}));
    ASSERT_EQ(manager->currentUploads.resources.count, 1);
    // Mask 1 is bit 0, the bit of the only context: the late resource is marked as uploaded there.
    EXPECT_EQ(manager->currentUploads.uploadedMasks[0], 1);
}

TEST_F(FlowManagerTest, AThreadThatCannotStartLeavesTheSwitcherIdle)
{
    manager->startError = EAGAIN;
    // The stage has no other owner. A failed start must therefore destroy and delete it, though it
    // never got as far as addTo.
    manager->change(*stage("A"));
    EXPECT_FALSE(manager->isChanging());
    EXPECT_EQ(manager->process(), Qe::FlowManager::NoChange);
    EXPECT_EQ(journal.lines(), (Lines{"A destroy", "A deleted"}));
    manager->startError = 0;
    manager->change(*stage("B"));
    EXPECT_EQ(finish(), Qe::FlowManager::Changed);
}

TEST_F(FlowManagerTest, DestroyedWhileLoadingReturnsWithBothStagesDestroyed)
{
    FakeStage* a = stage("A");
    manager->change(*a);
    ASSERT_EQ(finish(), Qe::FlowManager::Changed);
    FakeStage* b = stage("B");
    FakeLoadable* slow = loadable("slow");
    slow->waitForCancel = true;
    b->loadables = {slow};
    manager->change(*b);
    while (!slow->entered)
        std::this_thread::yield();
    // Nobody calls stopChange() here, and the slow load ends only on a cancel. The reset can
    // return only if the destructor requests the cancel itself.
    manager.reset();
    const Lines all = journal.lines();
    // Looks for each line on its own, so this test does not fix the order in which the two stages
    // go.
    for (const char* line : {"A destroy", "A deleted", "B destroy", "B deleted"})
        EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
    EXPECT_EQ(std::find(all.begin(), all.end(), "B initialize"), all.end());
}

TEST_F(FlowManagerTest, DestroyedWhileWaitingForGoReturnsWithoutInitializing)
{
    FakeStage* a = stage("A");
    manager->change(*a);
    ASSERT_EQ(finish(), Qe::FlowManager::Changed);
    FakeStage* b = stage("B");
    const size_t mark = journal.lines().size();
    manager->change(*b);
    // The loader now waits for a go that only process() would give, so the destructor has to wake
    // it without one.
    waitForState(Qe::FlowManager::Loaded);
    manager.reset();
    // The incoming stage goes before the current one. There is no "B initialize", so the wake-up
    // was not taken for a go.
    EXPECT_EQ(since(mark), (Lines{"B addTo", "B destroy", "B deleted", "A destroy", "A deleted"}));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
