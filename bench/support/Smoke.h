#pragma once
// The test run starts every benchmark once as a smoke check, under the
// sanitizers (QE_BENCH_SMOKE=1). It asks only that each job sets up and runs,
// so a benchmark whose fixture is costly to make may make a smaller one then;
// a timing run leaves the variable unset and gets the full-size job.
#include <cstdlib>

namespace QeBench {

inline bool smokeRun()
{
    static bool const smoke = [] {
        char const* v = std::getenv("QE_BENCH_SMOKE");
        return v && *v && *v != '0';
    }();
    return smoke;
}

} // namespace QeBench
