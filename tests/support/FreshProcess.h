#pragma once
// A test case's body run in a fresh process of the test program, for the
// cases that hold only in a process nothing ran in before, or that leave the
// process in a state no later case can use:
//
//   TEST(Sound, NoDeviceRunsSilent) {
//       QeTest::inFreshProcess([] { ... assertions ... });
//   }
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace QeTest {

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

// Some state is made once per process, whatever ran before (a library's
// configuration read when it first starts, a cache filled once, a manager
// that stays shut down). A case about that first time, or one that leaves
// such state behind, runs `body` in a fresh copy of this program (started
// again for this case alone, as a death test in the re-executing style); the
// assertions that fail there are printed and fail the case here.
template <class Body>
void inFreshProcess(Body body) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runThenExitWithItsVerdict(body), testing::ExitedWithCode(0), "")
        << "the failures printed above were met in the fresh process";
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace QeTest
