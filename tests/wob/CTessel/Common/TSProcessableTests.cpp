#include "TestLogicTypes.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

class TSProcessableTest : public ::testing::Test {
protected:
    void SetUp() override { TestEvents().clear(); }
    TestTicker* Add(const char* name) {
        return static_cast<TestTicker*>(engine.AddObject("TestTicker", name, name, false));
    }
    void Run() {
        TestEvents().clear();
        engine.ProcessQueue(kProcessTimers, 0.016f);
    }
    std::vector<std::string> Events() const { return TestEvents(); }

    TSEngine engine;
};

TEST_F(TSProcessableTest, ObjectsAreProcessedInTheOrderTheyWereEnabled) {
    TestTicker* a = Add("A");
    TestTicker* b = Add("B");
    b->EnableProcess();
    a->EnableProcess();
    EXPECT_EQ(b->GetQueuePosition(), 0);
    EXPECT_EQ(a->GetQueuePosition(), 1);
    EXPECT_TRUE(a->m_ProcessEnabled);
    EXPECT_TRUE(a->IsActive());
    Run();
    EXPECT_EQ(Events(), (std::vector<std::string>{"B:process", "A:process"}));
    EXPECT_EQ(a->GetProcessableType(), int(kProcessTimers));
    EXPECT_EQ(a->GetProcessableTarget(), a);
}

TEST_F(TSProcessableTest, DisabledObjectsLeaveAtTheEndOfAPassAndTheRestAreRenumbered) {
    TestTicker* a = Add("A");
    TestTicker* b = Add("B");
    TestTicker* c = Add("C");
    a->EnableProcess();
    b->EnableProcess();
    c->EnableProcess();

    // Disabled and re-enabled within one pass: keeps its place, processed once.
    a->onProcess = [b](TestTicker*) {
        b->DisableProcess();
        b->EnableProcess();
    };
    Run();
    EXPECT_EQ(Events(), (std::vector<std::string>{"A:process", "B:process", "C:process"}));
    EXPECT_EQ(b->GetQueuePosition(), 1);

    // Disabled for good: not processed, gone after the pass.
    a->onProcess = nullptr;
    b->DisableProcess();
    EXPECT_EQ(b->GetQueuePosition(), 1); // still in the queue until the pass ends
    Run();
    EXPECT_EQ(Events(), (std::vector<std::string>{"A:process", "C:process"}));
    EXPECT_EQ(b->GetQueuePosition(), -1);
    EXPECT_EQ(c->GetQueuePosition(), 1);
    EXPECT_EQ(engine.GetQueue(kProcessTimers)->GetCount(), 2);
}

TEST_F(TSProcessableTest, AnObjectEnabledDuringAPassIsProcessedInThatPass) {
    TestTicker* a = Add("A");
    TestTicker* b = Add("B");
    a->EnableProcess();
    a->onProcess = [b](TestTicker*) { b->EnableProcess(); };
    Run();
    EXPECT_EQ(Events(), (std::vector<std::string>{"A:process", "B:process"}));
    a->onProcess = nullptr;
    Run(); // and only once
    EXPECT_EQ(Events(), (std::vector<std::string>{"A:process", "B:process"}));
}

TEST_F(TSProcessableTest, RegistrationAndResetFollowTheConfiguredFlag) {
    TestTicker* a = Add("A");
    a->m_ProcessEnabled = true; // as a description sets it
    a->m_OriginalProcessEnabled = false;
    a->CheckInitialized();      // registers
    EXPECT_TRUE(a->m_OriginalProcessEnabled);
    a->RegisterProcessable();   // a second registration adds no second delegate

    a->DisableProcess();
    EXPECT_FALSE(a->m_ProcessEnabled);
    a->ResetProcess();
    EXPECT_TRUE(a->IsActive());
    EXPECT_TRUE(a->m_ProcessEnabled);

    // ResetProcess called from the EnableProcess it triggers does not recurse.
    a->enableCalls = 0;
    a->onEnable = [](TestTicker* self) { self->ResetProcess(); };
    a->ResetProcess();
    EXPECT_EQ(a->enableCalls, 1);
    a->onEnable = nullptr;

    // Through the slots, as a description's connection would.
    const s64 none = 0;
    a->GetDesc()->m_Slots[int(a->FindSlot("disableProcess"))].handler.Call(a, &none);
    EXPECT_FALSE(a->IsActive());
    a->GetDesc()->m_Slots[int(a->FindSlot("enableProcess"))].handler.Call(a, &none);
    EXPECT_TRUE(a->IsActive());

    // Emptying the queues leaves every member out and inactive.
    engine.ClearQueues();
    EXPECT_EQ(a->GetQueuePosition(), -1);
    EXPECT_FALSE(a->IsActive());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
