/*
 * Implements a read stream over a POSIX file descriptor. Opening closes the previous file, resets
 * the buffer pointers and the position, and the low-level read and seek then work on the new
 * descriptor. A negative m_fd means closed, and failures are kept as errno values in the stream's
 * last error or handed back in the caller's error object.
 */
#include "qe/Stream.h"

#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/String.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qe {

FileInputStream::~FileInputStream()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool FileInputStream::getSize(s64& size)
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        m_lastError.setFromErrno(m_fd < 0 ? EBADF : errno);
        return false;
    }
    size = static_cast<s64>(st.st_size);
    return true;
}

void FileInputStream::ldestroy()
{
    freeBuffer_();
    close();
}

// Returns as soon as some bytes arrive, so a result below n is not the end of the file. The end
// gives 0 with EndOfData, a failure gives 0 with the errno, and a read interrupted by a signal is
// tried again.
int FileInputStream::lread(void* dst, int n, SysError& error)
{
    if (n <= 0) return 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, dst, static_cast<size_t>(n));
        if (got > 0) return static_cast<int>(got);
        if (got == 0) {
            error = SysError{SysError::EndOfData, 0};
            return 0;
        }
        if (errno == EINTR) continue;
        error.setFromErrno(errno);
        return 0;
    }
}

bool FileInputStream::lseekSet(s64 position, SysError& error)
{
    // Positions are relative to m_baseOffset: with an offset of 100, position 20 seeks to byte 120
    // of the file.
    if (::lseek(m_fd, static_cast<off_t>(position + m_baseOffset), SEEK_SET) < 0) {
        error.setFromErrno(errno);
        return false;
    }
    return true;
}

void FileInputStream::lsetWholeArea()
{
    m_areaEnd = UnboundedArea;
}

bool FileInputStream::open(const PureString& path)
{
    // The old file is given up first, so a failed open leaves the stream closed.
    close();
    // A name with a zero byte inside must not open the file named by the
    // bytes in front of the zero.
    if (StringDetail::hasInnerZero(path)) {
        m_lastError.setFromErrno(EINVAL);
        return false;
    }
    const FilenameNormalizer osPath(ConstString(path.data(), path.length()));
    int fd;
    do fd = ::open(osPath.get(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_lastError.setFromErrno(errno);
        return false;
    }
    m_fd = fd;
    m_baseOffset = 0;
    m_dataStart = m_dataEnd = m_cursor = nullptr;
    m_sourcePosition = 0;
    m_areaEnd = UnboundedArea;
    m_lastError.clear();
    return true;
}

bool FileInputStream::open(const PureString& path, int bufferSize)
{
    if (!open(path)) return false;
    allocateBuffer_(bufferSize);
    return true;
}

void FileInputStream::fopen(const PureString& path)
{
    if (!open(path)) failFatal_("FileInputStream: cannot open a file that must be there");
}

bool FileInputStream::close()
{
    m_baseOffset = 0;
    if (m_fd < 0) return true;
    const int fd = m_fd;
    // The descriptor is forgotten before ::close() runs, so even a failing close is not repeated
    // on a number the system may have reused.
    m_fd = -1;
    m_dataStart = m_dataEnd = m_cursor = nullptr;
    if (::close(fd) != 0) {
        m_lastError.setFromErrno(errno);
        return false;
    }
    return true;
}

} // namespace Qe
