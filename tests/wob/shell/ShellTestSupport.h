#pragma once
// What the shell's tests share: a temporary folder per test, guards that
// put back the process-wide state a test changes (environment variables,
// the shell hooks), so that every case leaves the program as it found it
// whichever cases ran before it in the same process, and a fresh process
// for the cases about state a process makes only once.
#include "shell/ShellHooks.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace ShellTest {

// An environment variable as the guard found it: set() changes it (null
// removes it) for the guard's life; the value it had before, or its
// absence, comes back after.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : m_name(name) {
        if (const char* previous = std::getenv(name)) m_previous = previous;
    }
    ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { set(value); }
    ~ScopedEnv() { set(m_previous ? m_previous->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const char* value) {
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

// The registrations of every shell hook slot as the guard found them; a
// test registers what it needs and the guard drops it again.
class ScopedShellHooks {
public:
    ScopedShellHooks() : m_saved(shellHooks) {}
    ~ScopedShellHooks() { shellHooks = m_saved; }
    ScopedShellHooks(const ScopedShellHooks&) = delete;
    ScopedShellHooks& operator=(const ScopedShellHooks&) = delete;

private:
    ShellHooks m_saved;
};

// Runs `body` with every assertion result caught, prints the failed ones
// on stderr and ends the process: status 0 when none failed.
template <class Body>
[[noreturn]] void runThenExitWithItsVerdict(Body& body) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    int failed = 0;
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed()) continue;
        ++failed;
        std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                     result.line_number(), result.message());
    }
    std::exit(failed ? 1 : 0);
}

// Some state is made once per process, whatever ran before: OpenAL Soft
// reads its configuration when the first device opens, the script VM opens
// once and every class record initialises once. A case about that first
// time runs `body` in a fresh copy of this program (started again for this
// case alone, as a death test in the re-executing style); the assertions
// that fail there are printed and fail the case here.
template <class Body>
void inFreshProcess(Body body) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runThenExitWithItsVerdict(body), testing::ExitedWithCode(0), "")
        << "the failures printed above were met in the fresh process";
    GTEST_FLAG_SET(death_test_style, style);
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wob_shell_XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }

private:
    std::string m_path;
};

} // namespace ShellTest
