/*
 * Checks process start-up and shutdown, and how the audio interruption handler drives an output
 * unit. The start-up test registers types and start hooks first, then starts the system and reads
 * back its global state: argument views, output streams, type numbering and package cache. The
 * shutdown test redirects descriptor 2 to a temporary file to see when buffered text comes out.
 * The system state is global to the process, so the shutdown test starts the system again before
 * it ends.
 */
#include "qe/AudioSession.h"
#include "qe/Qep.h"
#include "qe/System.h"
#include "qe/TypeInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Captures what is written to descriptor 2 while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        // Text that stdio still holds has to leave before the redirection, or it would land in the
        // capture file.
        fflush(stderr);
        char pattern[] = "/tmp/qe-stderr-XXXXXX";
        m_file = mkstemp(pattern);
        m_path = pattern;
        // The duplicate keeps the real stream open, because dup2 closes what descriptor 2 referred
        // to.
        m_saved = dup(2);
        dup2(m_file, 2);
    }
    ~StandardErrorCapture()
    {
        restore();
        ::close(m_file);
        unlink(m_path.c_str());
    }
    // Safe to call twice: m_saved becomes -1 after the first call, so the destructor does nothing
    // more when a test has already restored the stream.
    void restore()
    {
        if (m_saved >= 0) {
            dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    // Reads from offset 0 with pread, so each call returns the whole capture and does not move the
    // file offset that descriptor 2 shares with m_file.
    std::string text() const
    {
        std::string content;
        char buffer[256];
        ssize_t n;
        off_t at = 0;
        while ((n = pread(m_file, buffer, sizeof buffer, at)) > 0) {
            content.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return content;
    }

private:
    int m_file = -1;
    int m_saved = -1;
    std::string m_path;
};

std::vector<int> startOrder;

void noteStart(void* argument)
{
    startOrder.push_back(static_cast<int>(reinterpret_cast<intptr_t>(argument)));
}

TEST(System, StartUpConnectsTheStreamsAndRecordsTheArguments)
{
    Qe::TypeInfo root(0x7F400, "SystemRoot");
    Qe::TypeInfo child(0x7F401, "SystemChild", root);
    startOrder.clear();
    // Registered in the reverse of their priorities, so the order 1, 2 checked below can only come
    // from sorting 200 before 500.
    Qe::addAtStart(&noteStart, reinterpret_cast<void*>(intptr_t(2)), 500);
    Qe::addAtStart(&noteStart, reinterpret_cast<void*>(intptr_t(1)), 200);

    char program[] = "/opt/game/pinball";
    char flag[] = "--data";
    char* const argv[] = {program, flag, nullptr};
    // The first start runs on another thread, so the test thread must not count as the main one
    // until it makes the call itself.
    std::thread([&] { Qe::initializeSystem(3, argv); }).join();
    EXPECT_FALSE(Qe::isMainThread());  // the thread that started the system is
    Qe::initializeSystem(3, argv);
    EXPECT_TRUE(Qe::isMainThread());

    // Arguments are views of the process's own strings; a null one is null.
    ASSERT_EQ(Qe::system.size(), 3);
    EXPECT_EQ(Qe::system[0].data(), program);
    EXPECT_EQ(Qe::system[0].length(), 17);
    EXPECT_EQ(Qe::system[1], "--data");
    EXPECT_TRUE(Qe::system[2].isNull());
    // A further call replaces the argument list instead of adding to it: three entries become one.
    Qe::initializeSystem(1, argv);
    ASSERT_EQ(Qe::system.size(), 1);
    EXPECT_EQ(Qe::system[0].data(), program);

    EXPECT_EQ(Qe::ostr.descriptor(), 1);
    EXPECT_EQ(Qe::estr.descriptor(), 2);
    EXPECT_EQ(Qe::bostr.target(), &Qe::ostr);
    EXPECT_EQ(Qe::bostr.capacity(), 1024);
    EXPECT_TRUE(Qe::bostr.m_flushAtEndline);
    EXPECT_EQ(Qe::bestr.target(), &Qe::estr);
    EXPECT_EQ(Qe::bestr.capacity(), 1024);
    EXPECT_FALSE(Qe::bestr.m_flushAtEndline);

    // The registry is numbered and the start hooks ran, in priority order.
    EXPECT_TRUE(child.isKindOf(root));
    EXPECT_EQ(root.find(0x7F401), &child);
    // The system has been started three times by now, yet each hook appears once.
    EXPECT_EQ(startOrder, (std::vector<int>{1, 2}));

    // Packages are reachable from the start: the package cache has its room.
    EXPECT_EQ(Qe::qepManager.size(), 16);

    // The uptime counts from the start.
    Qe::BigTime up = Qe::BigTime::uptime();
    EXPECT_GE(up.value, 0);
    EXPECT_LT(up.value, 60 * Qe::BigTime::OneSecond);
}

TEST(System, ShutdownWritesOutWhatIsBuffered)
{
    char program[] = "test";
    char* const argv[] = {program};
    Qe::initializeSystem(1, argv);
    {
        StandardErrorCapture capture;
        // 18 bytes are far below the 1024 of capacity, so nothing forces the text out before
        // shutdown.
        Qe::bestr.write("pending error text", 18);
        EXPECT_EQ(capture.text(), "");  // still in the buffer
        Qe::shutdownSystem();
        // The capture file stays open after the restore, so text() can still read it.
        capture.restore();
        EXPECT_EQ(capture.text(), "pending error text");
    }
    EXPECT_EQ(Qe::bostr.target(), nullptr);
    EXPECT_EQ(Qe::bostr.capacity(), 0);
    EXPECT_EQ(Qe::bestr.capacity(), 0);
    Qe::initializeSystem(1, argv);  // leave the process started for later tests
}

struct FakeOutput : Qe::AudioOutputUnit {
    void start() override { calls += "start;"; }
    void stop() override { calls += "stop;"; }
    std::string calls;
};

TEST(AudioNotifyHandler, StopsAndRestartsTheOutputAroundInterruptions)
{
    struct Case {
        int type;
        const char* calls;
    };
    // Type 1 stops the output and type 0 starts it; other values, here 2 and -1, must leave it
    // alone.
    const Case cases[] = {{1, "stop;"}, {0, "start;"}, {2, ""}, {-1, ""}};
    for (const Case& c : cases) {
        FakeOutput output;
        AudioNotifyHandler handler(&output);
        handler.handleInterruption(c.type);
        EXPECT_EQ(output.calls, c.calls) << c.type;
    }

    FakeOutput output;
    AudioNotifyHandler handler;
    handler.handleInterruption(AudioNotifyHandler::InterruptionBegan);  // no output: nothing
    handler.setOutput(&output);
    handler.handleInterruption(AudioNotifyHandler::InterruptionBegan);
    handler.handleInterruption(AudioNotifyHandler::InterruptionEnded);
    EXPECT_EQ(output.calls, "stop;start;");
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
