#pragma once
// A program run to its end as a child, the way the shell benchmarks run the
// game and the libraries' floor: llvmpipe, OpenAL's null backend, the
// profile and cache under `home`, output dropped, a sanitized build's known
// SDL-path leaks suppressed (LSAN_SUPPRESSIONS, defined by the target).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchProcess {

struct Run {
    bool ok = false;             // exited with status 0
    double seconds = 0;          // wall time
    double peakResidentMb = 0;   // the child's peak resident size
};

inline Run run(const char* program, const char* const* args, const std::string& home) {
    Run result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::setenv("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS, 1);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execv(program, const_cast<char* const*>(args));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    result.ok = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakResidentMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return result;
}

} // namespace BenchProcess
