/*
 * Launches an external program through a double fork and learns over a close-on-exec pipe whether
 * the exec worked. The middle child exits at once and is reaped here, while the grandchild turns
 * into the program. The caller then blocks on the pipe until either an errno value or end of file
 * arrives.
 */
#include "shell/_linux/LinkOpener.h"

#include "qe/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
Qe::Log log_opener(Qe::log, "opener", Qe::INFO);

void writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}
} // namespace

bool startDetached(const char* program, const char* argument) {
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec) with nothing written.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        log_opener.write(Qe::ERROR, "cannot start %n: %n", program, static_cast<const char*>(std::strerror(errno)));
        return false;
    }
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        // Kept before the close calls, which may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        log_opener.write(Qe::ERROR, "cannot start %n: %n", program, static_cast<const char*>(std::strerror(error)));
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            ::execvp(program, argv);
            const int error = errno;
            writeAll(report[1], &error, sizeof error);
            ::_exit(127);
        }
        // A failed second fork goes through the same pipe, because the middle child exits with 0
        // either way and its status is not looked at.
        if (grandchild < 0) {
            const int error = errno;
            writeAll(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    // The parent's own write end is closed by now; while it stayed open, this read could never see
    // end of file.
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // A whole int is an errno from a child; end of file gives 0 and counts as started.
    if (got == static_cast<ssize_t>(sizeof error)) {
        log_opener.write(Qe::ERROR, "cannot start %n: %n", program, static_cast<const char*>(std::strerror(error)));
        return false;
    }
    return true;
}
