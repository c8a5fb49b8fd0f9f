/*
 * Tests the file output stream against real files, the standard descriptors and a pipe. The
 * fixture gives a test its own temporary folder, and results are read back with plain system
 * calls, so the stream is not checked against itself. Opening failures leave the stream closed
 * with descriptor -1, and using it then is fatal, while write errors on standard output are
 * ignored. Tests that change process-wide state, such as the umask, descriptor 1 or a signal
 * handler, put it back before they end.
 */
#include "qe/FileOutputStream.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Returns "<missing>" when the file cannot be opened, so a file that was not created differs from
// an empty one, which gives "".
std::string readFile(const std::string& path)
{
    std::string content;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return content;
}

class FileOutputStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qe-fos-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

TEST_F(FileOutputStreamTest, CreatesTruncatesAndWrites)
{
    const std::string name = path("out.bin");
    {
        Qe::FileOutputStream out(Qe::PureString(name.c_str()));
        ASSERT_TRUE(out.isOpen());
        out.writeSafe("hello, world", 12);
        out.close();
    }
    Qe::FileOutputStream out;
    // The name already holds 12 bytes from the first stream; reading back exactly "abc" shows that
    // create truncates.
    out.create(Qe::PureString(name.c_str()));
    EXPECT_EQ(out.writeRaw("abc", 3), 3);
    EXPECT_EQ(out.writeRaw("abc", 0), 0);
    out.close();
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(readFile(name), "abc");
}

TEST_F(FileOutputStreamTest, FilesGetMode0666LessTheMask)
{
    // The umask belongs to the whole process, so it is set just around the creation. 0666 without
    // the bits of 022 leaves 0644.
    mode_t previous = umask(022);
    Qe::FileOutputStream out(Qe::PureString(path("mode").c_str()));
    umask(previous);
    ASSERT_TRUE(out.isOpen());
    out.close();
    struct stat info {};
    ASSERT_EQ(stat(path("mode").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(FileOutputStreamTest, PositionAndSeeks)
{
    Qe::FileOutputStream out(Qe::PureString(path("seek").c_str()));
    out.writeSafe("0123456789", 10);
    EXPECT_EQ(out.position(), 10);
    // From offset 2, "AB" gives 01AB456789 and position 4. One step back, "c" replaces the B at
    // offset 3. Skipping 3 from position 4 leads to 7, where two z bytes overwrite 7 and 8,
    // leaving the final 9 untouched.
    EXPECT_TRUE(out.seekSet(2));
    out.writeSafe("AB", 2);
    EXPECT_EQ(out.position(), 4);
    EXPECT_TRUE(out.seekCurrent(-1));
    out.writeSafe("c", 1);
    EXPECT_TRUE(out.seekCurrent(3));
    out.fill('z', 2);
    out.close();
    EXPECT_EQ(readFile(path("seek")), "01Ac456zz9");
}

TEST_F(FileOutputStreamTest, PathsOfEveryLengthAndForm)
{
    // Lengths around the inline buffer for the terminated copy (255 bytes
    // fit with the terminator, 256 do not). A sub-folder keeps each name
    // component within the file system's limit.
    const std::string folder = path(std::string(120, 'd'));
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    for (size_t total : {size_t(255), size_t(256), size_t(300)}) {
        std::string name = folder + "/";
        // Pads the name so that the whole path has exactly the wanted length. The temporary folder
        // takes 18 characters and the sub-folder with its slashes 122, so a total of 300 leaves
        // 160 for the last component.
        name += std::string(total - name.size(), 'n');
        ASSERT_EQ(name.size(), total);
        Qe::FileOutputStream out(Qe::PureString(name.data(), static_cast<s32>(name.size())));
        ASSERT_TRUE(out.isOpen()) << total;
        out.writeSafe("x", 1);
        out.close();
        EXPECT_EQ(readFile(name), "x") << total;
    }

    // A view into longer text names only its own bytes.
    std::string longer = path("first") + "second";
    // The length stops after "first" although the text runs on. Relying on a terminator would
    // create "firstsecond" instead, which the last check rules out.
    Qe::FileOutputStream view(Qe::PureString(longer.data(), static_cast<s32>(path("first").size())));
    ASSERT_TRUE(view.isOpen());
    view.close();
    EXPECT_EQ(access(path("first").c_str(), F_OK), 0);
    EXPECT_NE(access(longer.c_str(), F_OK), 0);

    // A view that carries its terminator is used as it stands.
    std::string terminated = path("terminated");
    // The extra 1 counts the terminator that c_str() supplies, so the view itself ends in a zero
    // byte.
    Qe::FileOutputStream withZero(Qe::PureString(terminated.c_str(), static_cast<s32>(terminated.size() + 1)));
    ASSERT_TRUE(withZero.isOpen());
    withZero.close();
    EXPECT_EQ(access(terminated.c_str(), F_OK), 0);
}

TEST_F(FileOutputStreamTest, NamesThatCannotBeCreatedLeaveTheStreamClosed)
{
    // A zero byte inside the name would otherwise write "cut" instead.
    std::string withZero = path("cut");
    // The zero is appended as a character, because a literal with a zero inside would end there
    // when appended. The view below gets an explicit length for the same reason.
    withZero += '\0';
    withZero += "tail";
    struct Case {
        std::string name;
    };
    for (const Case& c : {Case{path("missing/dir/file")}, Case{withZero}, Case{""}}) {
        Qe::FileOutputStream out(Qe::PureString(c.name.data(), static_cast<s32>(c.name.size())));
        EXPECT_FALSE(out.isOpen());
        EXPECT_EQ(out.descriptor(), -1);
        // Writing to a stream that never opened must not pass silently.
        EXPECT_FATAL(out.writeSafe("x", 1));
        EXPECT_FATAL(out.writeRaw("x", 1));
        EXPECT_FATAL(out.position());
        EXPECT_FATAL(out.seekSet(0));
    }
    EXPECT_NE(access(path("cut").c_str(), F_OK), 0);
}

// Counts the open descriptors below 1024; F_GETFD fails on a number that is not open. The caller
// compares two counts, so descriptors that were open beforehand cancel out.
int openDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        count += fcntl(fd, F_GETFD) != -1;
    return count;
}

TEST_F(FileOutputStreamTest, CreatingAgainClosesThePreviousFile)
{
    const int before = openDescriptors();
    Qe::FileOutputStream out(Qe::PureString(path("one").c_str()));
    out.create(Qe::PureString(path("two").c_str()));
    out.create(Qe::PureString(path("three").c_str()));
    EXPECT_EQ(openDescriptors(), before + 1) << "an earlier descriptor leaked";
    out.close();
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileOutputStreamStandard, CloseLeavesTheStandardStreamsOpen)
{
    Qe::FileOutputStream out;
    out.connectToStandardOutput();
    EXPECT_EQ(out.descriptor(), 1);
    out.close();
    EXPECT_EQ(out.descriptor(), -1);
    // Asks the system and not the stream: close has detached the stream, yet descriptor 1 must
    // still be valid for the rest of the process.
    EXPECT_NE(fcntl(1, F_GETFD), -1);

    out.connectToStandardError();
    EXPECT_EQ(out.descriptor(), 2);
    out.close();
    EXPECT_NE(fcntl(2, F_GETFD), -1);
}

TEST(FileOutputStreamStandard, FailuresOnTheStandardStreamsAreIgnored)
{
    // Pushes out buffered test output first; flushed after the swap below, it would go to the
    // read-only descriptor and be lost.
    fflush(stdout);
    int saved = dup(1);
    int readOnly = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    dup2(readOnly, 1);  // every write to descriptor 1 now fails

    Qe::FileOutputStream out;
    out.connectToStandardOutput();
    // The result is kept and checked after descriptor 1 is restored, since a failure message
    // printed now would itself be lost.
    int raw = out.writeRaw("lost", 4);
    out.writeSafe("lost", 4);  // no fatal error

    dup2(saved, 1);
    ::close(saved);
    ::close(readOnly);
    EXPECT_LT(raw, 0);
}

// The body is empty on purpose: the signal only has to interrupt a blocked write. Without a
// handler, SIGUSR1 would end the process by default.
void onSignal(int) {}

TEST(FileOutputStreamPipe, WriteSafeGoesOnAfterPartialWrites)
{
    // A writer blocked on a full pipe returns a partial count when a signal
    // arrives; all bytes must still arrive, in order.
    struct sigaction action {};
    // The flags stay zero, so SA_RESTART is not set and an interrupted write returns to its
    // caller.
    struct sigaction previous {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<char> data(1 << 20);
    // i * 7 alone repeats after 256 bytes; the i / 251 term shifts the pattern. Byte 0 is 0 and
    // byte 256 is 1 (1792 + 1, modulo 256), so lost or swapped blocks show up in the final
    // comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);

    Qe::FileOutputStream out;
    // The stream takes the write end directly, without opening a file. Below, only the read end is
    // closed by hand; the write end is left to out.close().
    out.m_fd = fds[1];
    std::atomic<bool> done{false};
    std::atomic<pthread_t> writerThread{};
    std::thread writer([&] {
        writerThread = pthread_self();
        out.writeSafe(data.data(), static_cast<int>(data.size()));
        done = true;
    });
    // Waits until the writer has published its thread id, because pthread_kill needs a valid one.
    while (!writerThread)
        std::this_thread::yield();

    std::vector<char> received;
    char buffer[4096];
    while (received.size() < data.size()) {
        // Signals go to the writer alone, so the read below is not the call they interrupt. The id
        // stays valid even if the writer has just finished, because join comes after this loop.
        if (!done)
            pthread_kill(writerThread, SIGUSR1);
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        received.insert(received.end(), buffer, buffer + n);
    }
    writer.join();
    out.close();
    ::close(fds[0]);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(received == data);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
