/*
 * Checks that objects enter a shared shutdown list when constructed, leave it when destroyed, and
 * are shut down in reverse order of registration, using recorders that append their tag to a log.
 */
#include "CTessel/Common/Memory/Shutdownable.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {
struct Recorder : Shutdownable {
    explicit Recorder(std::string* log_, char tag_) : log(log_), tag(tag_) {}
    void Shutdown() override { *log += tag; }
    std::string* log;
    char tag;
};

int indexOf(Shutdownable* object) {
    TSShutdownHandler& handler = TSShutdownHandler::Get();
    for (int i = 0; i < handler.GetCount(); ++i)
        if (handler.GetAt(i) == object) return i;
    return -1;
}
} // namespace

TEST(Shutdownable, RegistersOnConstructionAndLeavesOnDestructionKeepingOrder) {
    std::string log;
    // Other objects may already be registered, so the counts below are checked relative to this
    // value.
    const int base = TSShutdownHandler::Get().GetCount();
    Recorder a(&log, 'a');
    auto* b = new Recorder(&log, 'b');
    Recorder c(&log, 'c');
    EXPECT_EQ(TSShutdownHandler::Get().GetCount(), base + 3);
    delete b;
    EXPECT_EQ(TSShutdownHandler::Get().GetCount(), base + 2);
    // b is dangling here and serves only as an address to search for; -1 means no entry matches
    // it.
    EXPECT_EQ(indexOf(b), -1);
    EXPECT_LT(indexOf(&a), indexOf(&c));
}

TEST(Shutdownable, ShutdownAllRunsLastRegisteredFirst) {
    std::string log;
    Recorder a(&log, 'a');
    Recorder b(&log, 'b');
    Recorder c(&log, 'c');
    TSShutdownHandler::Get().ShutdownAll();
    // Other registered objects (pools of earlier tests) may add nothing to
    // this log; ours must appear newest first.
    EXPECT_EQ(log, "cba");
}

} }  // namespace QE_TEST_FILE_SCOPE
