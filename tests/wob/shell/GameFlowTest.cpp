// The game flow over a real stage switcher with fake flow objects: when a
// change is taken, fatal and ignored switch results, the session-end order
// of quit and pause, and the display manager's resize. The tests wait for
// the loader thread by yielding, never by sleeping.
#include "qe/Display.h"
#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"
#include "qe/Loadable.h"
#include "shell/DisplayManager.h"
#include "shell/GameFlow.h"
#include "shell/ShellHooks.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// addTo writes to the journal from the loader thread while the test thread reads it, so note and
// lines both take this lock.
std::mutex journalMutex;
std::vector<std::string> journal;
void note(const std::string& line) {
    std::lock_guard<std::mutex> lock(journalMutex);
    journal.push_back(line);
}
// Returns a copy made under the lock, so the caller can compare it while the loader goes on
// writing.
std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(journalMutex);
    return journal;
}

// Waits in its load until the switch is cancelled.
class CancelWaiter : public Qe::Loadable {
public:
    using Qe::Loadable::loadableLoad;
    // Ends only through a cancel, so the switch is certain to be still loading when the test
    // cancels it. It returns true even then, so the load itself does not report a failure.
    bool loadableLoad(Qe::LoadEvents* events) override {
        while (!events->cancelRequested) std::this_thread::yield();
        return true;
    }
    void loadableDestroy() override {}
};

class FakeObject : public GameFlowObject {
public:
    explicit FakeObject(std::string name) : m_name(std::move(name)) {}
    // Noting the deletion makes ownership visible: the tests read from the journal when the flow
    // lets go of an object.
    ~FakeObject() override { note(m_name + " deleted"); }

    // Runs on the loader thread. A result of 0 lets the switch go on; the fatal test returns 1.
    // Without a waiter nothing is added to the repository and the load has nothing to wait for.
    int addTo(Qe::LoadRepository& repository) override {
        addToThread = std::this_thread::get_id();
        note(m_name + " addTo");
        while (holdAddTo) std::this_thread::yield();
        if (waiter) repository.add(*waiter);
        return addToResult;
    }
    void process(float) override { ++processCount; }
    void onPauseRequest(bool pause) override { note(m_name + (pause ? " pause" : " unpause")); }
    void onResolutionChanged() override { note(m_name + " resolution"); }

    int addToResult = 0;
    // Atomic because the test thread clears it while the loader spins on it. The other settings
    // are plain, so set them before changeTo hands the object over.
    std::atomic<bool> holdAddTo{false};
    std::thread::id addToThread;
    int processCount = 0;
    Qe::Loadable* waiter = nullptr;

private:
    std::string m_name;
};

class TestGameFlow : public GameFlow {
public:
    explicit TestGameFlow(Qe::FlowManager& manager) : GameFlow(manager) {}
};

void sessionEnd() { note("sessionEnd"); }
void telemetryExit() { note("telemetryExit"); }

class GameFlowTest : public testing::Test {
protected:
    void SetUp() override {
        // No flow exists yet, so nothing else can be writing and the lock isn't needed.
        journal.clear();
        manager = std::make_unique<Qe::FlowManager>();
        manager->addGraphicsContext(context);
        // The flow works on the manager it is given, so the manager is made first and TearDown
        // destroys the flow before it.
        flow = std::make_unique<TestGameFlow>(*manager);
        // Registered in the other order on purpose.
        shellHooks.onTelemetryGameExit.add(HookRank::Default, &telemetryExit);
        shellHooks.onSessionEnd.add(HookRank::Default, &sessionEnd);
    }
    void TearDown() override {
        // shellHooks is global: hooks left in place would be registered again by the next case and
        // note each event twice.
        shellHooks.onTelemetryGameExit.remove(&telemetryExit);
        shellHooks.onSessionEnd.remove(&sessionEnd);
        flow.reset();
        manager.reset();
    }
    // Frames until no change is pending or under way.
    void settle() {
        do {
            flow->process(1.0f / 60);
            std::this_thread::yield();
        } while (flow->isChangePending() || flow->isChanging());
    }

    // Declared before the display and the context so that it is there when they are built; the
    // context in turn needs the display.
    Qe::GlRecorder recorder;
    Qe::Display display{Qe::DisplayConfig{320, 480}};
    Qe::GraphicsContext context{display, nullptr};
    std::unique_ptr<Qe::FlowManager> manager;
    std::unique_ptr<TestGameFlow> flow;
};

TEST_F(GameFlowTest, AChangeWhileIdleLoadsOnTheLoaderThread) {
    EXPECT_EQ(manager->uploadBudget, Qe::SmallTime(0x20000));
    FakeObject* a = new FakeObject("A");
    flow->changeTo(a);
    // changeTo only notes the request; the switch starts in the next process.
    EXPECT_TRUE(flow->isChangePending());
    settle();
    EXPECT_EQ(flow->getCurrent(), a);
    EXPECT_FALSE(flow->isChangePending());
    EXPECT_NE(a->addToThread, std::this_thread::get_id());
    // Compared with a count taken here, since settle may already have processed the object in its
    // last frame.
    const int before = a->processCount;
    flow->process(1.0f / 60);
    EXPECT_EQ(a->processCount, before + 1);
}

TEST_F(GameFlowTest, AChangeAskedForDuringASwitchIsTakenAfterIt) {
    FakeObject* a = new FakeObject("A");
    a->holdAddTo = true;
    flow->changeTo(a);
    // This frame takes A, so it is no longer pending but under way, and the loader is held in its
    // addTo.
    flow->process(1.0f / 60);
    EXPECT_FALSE(flow->isChangePending());
    EXPECT_TRUE(flow->isChanging());
    FakeObject* b = new FakeObject("B");
    flow->changeTo(b);
    for (int i = 0; i < 5; ++i) flow->process(1.0f / 60);
    EXPECT_TRUE(flow->isChangePending()) << "taken while the switcher was busy";
    a->holdAddTo = false;
    settle();
    EXPECT_EQ(flow->getCurrent(), b);
    const std::vector<std::string> order = lines();
    // A was built and became current before B was even named.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "A addTo");
    EXPECT_EQ(order[1], "B addTo");
    // The old object is deleted only after the new one has been built, so for a while both exist.
    EXPECT_EQ(order[2], "A deleted");
}

TEST_F(GameFlowTest, APendingObjectReplacedBeforeItWasTakenIsDeleted) {
    flow->changeTo(new FakeObject("A"));
    flow->changeTo(new FakeObject("B"));
    // A goes inside the second changeTo, before any frame, and its addTo never ran.
    EXPECT_EQ(lines(), std::vector<std::string>{"A deleted"});
    settle();
    EXPECT_EQ(lines(), (std::vector<std::string>{"A deleted", "B addTo"}));
    // A pending object left at the end goes with the flow (ASan checks).
    flow->changeTo(new FakeObject("C"));
}

TEST_F(GameFlowTest, AnObjectThatCannotBeBuiltIsFatal) {
    FakeObject* a = new FakeObject("A");
    a->addToResult = 1;
    flow->changeTo(a);
    // The loop has no exit of its own. The loader's result arrives in some later frame, and the
    // fatal error raised there is what ends it.
    EXPECT_FATAL({
        for (;;) {
            flow->process(1.0f / 60);
            std::this_thread::yield();
        }
    });
}

TEST_F(GameFlowTest, ACancelledSwitchIsIgnoredAndTheCurrentObjectRuns) {
    FakeObject* a = new FakeObject("A");
    flow->changeTo(a);
    settle();
    // On the stack, so it must outlive the switch that uses it; settle below returns only once
    // that switch is over.
    CancelWaiter waiter;
    FakeObject* b = new FakeObject("B");
    b->waiter = &waiter;
    flow->changeTo(b);
    // Takes B, so that there is a switch under way for stopChange to cancel.
    flow->process(1.0f / 60);
    manager->stopChange();
    settle();
    EXPECT_EQ(flow->getCurrent(), a);
    const int before = a->processCount;
    flow->process(1.0f / 60);
    EXPECT_EQ(a->processCount, before + 1);
}

TEST_F(GameFlowTest, QuitEndsTheSessionBeforeTelemetryHearsOfTheExit) {
    flow->quit();
    EXPECT_TRUE(flow->hasQuit());
    EXPECT_EQ(lines(), (std::vector<std::string>{"sessionEnd", "telemetryExit"}));
}

TEST_F(GameFlowTest, PauseRequestsReachTheObjectFirstThenEndTheSession) {
    flow->onPauseRequest(true);
    EXPECT_TRUE(lines().empty()) << "no current object: no session end";
    flow->changeTo(new FakeObject("A"));
    settle();
    journal.clear();
    flow->onPauseRequest(true);
    flow->onPauseRequest(false);
    // Only the pause ends the session; the unpause reaches the object and nothing more.
    EXPECT_EQ(lines(), (std::vector<std::string>{"A pause", "sessionEnd", "A unpause"}));
}

TEST_F(GameFlowTest, AResizeLeavesExactlyTheMainContextAndTellsTheObject) {
    // A second context on the same manager, which setMainContext has to drop to bring the count
    // back to 1.
    Qe::GraphicsContext other{display, nullptr};
    manager->addGraphicsContext(other);
    DisplayManager displays;
    displays.setMainContext(&context, nullptr, *flow);
    EXPECT_EQ(manager->contextCount, 1);
    EXPECT_EQ(displays.m_Width, 320);
    flow->changeTo(new FakeObject("A"));
    settle();
    journal.clear();
    // The same size twice: the second call must not add the context again, yet the object is told
    // both times.
    for (int i = 0; i < 2; ++i) displays.onResize(640, 960, *flow);
    EXPECT_EQ(manager->contextCount, 1);
    EXPECT_EQ(manager->contexts[0], &context);
    EXPECT_EQ(manager->currentUploads.contextCount, 1);
    EXPECT_EQ(displays.m_Width, 640);
    EXPECT_EQ(displays.m_Height, 960);
    EXPECT_EQ(lines(), (std::vector<std::string>{"A resolution", "A resolution"}));
}

TEST(GlobalGameFlow, UploadBudgetIsOneHundredTwentyEighthOfASecond) {
    EXPECT_EQ(gameFlow.getFlowManager().uploadBudget, Qe::SmallTime(0x20000));
    // Holds only if earlier cases in the same process have left no object in the global flow.
    EXPECT_EQ(gameFlow.getCurrent(), nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
