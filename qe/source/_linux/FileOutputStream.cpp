#include "qe/FileOutputStream.h"

#include "qe/Fatal.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Qe {

FileOutputStream ostr;
FileOutputStream estr;

namespace {

// One write, repeated only when a signal interrupted it before any byte went.
ssize_t writeOnce(int fd, const void* data, int size)
{
    ssize_t written;
    do {
        written = ::write(fd, data, static_cast<size_t>(size));
    } while (written < 0 && errno == EINTR);
    return written;
}

} // namespace

FileOutputStream::FileOutputStream(const PureString& path)
{
    create(path);
}

void FileOutputStream::create(const PureString& path)
{
    // A stream that is still open would leak its descriptor.
    if (m_fd > 2)
        close();
    m_fd = -1;
    const s32 length = path.length() > 0 ? path.length() : 0;
    if (length == 0)
        return;
    // A zero byte before the end would silently cut the name short: another
    // file than the one asked for would be written.
    if (StringDetail::hasInnerZero(path))
        return;
    StringZeroTerminator<256> name(path);
    m_fd = ::open(name.get(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void FileOutputStream::close()
{
    if (m_fd > 2 && ::close(m_fd) != 0 && errno != EINTR) {
        // Linux releases the descriptor even when close reports an error;
        // an error here means data may not have reached the file.
        m_fd = -1;
        fatal("FileOutputStream::close failed");
    }
    m_fd = -1;
}

int FileOutputStream::writeRaw(void const* data, int size)
{
    if (size <= 0)
        return 0;
    ssize_t written = writeOnce(m_fd, data, size);
    if (written < 0 && !isStandard())
        fatal("FileOutputStream::writeRaw failed");
    return static_cast<int>(written);
}

void FileOutputStream::writeSafe(void const* data, int size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = writeOnce(m_fd, bytes, size);
        if (written <= 0) {
            // Nobody is left to tell about a failing standard stream.
            if (isStandard())
                return;
            fatal("FileOutputStream::writeSafe failed");
        }
        bytes += written;
        size -= static_cast<int>(written);
    }
}

int FileOutputStream::position() const
{
    off_t offset = ::lseek(m_fd, 0, SEEK_CUR);
    if (offset < 0) {
        if (isStandard())
            return 0;
        fatal("FileOutputStream::position failed");
    }
    return static_cast<int>(offset);
}

bool FileOutputStream::seekSet(int offset)
{
    if (::lseek(m_fd, offset, SEEK_SET) < 0) {
        if (isStandard())
            return false;
        fatal("FileOutputStream::seekSet failed");
    }
    return true;
}

bool FileOutputStream::seekCurrent(int delta)
{
    if (::lseek(m_fd, delta, SEEK_CUR) < 0) {
        if (isStandard())
            return false;
        fatal("FileOutputStream::seekCurrent failed");
    }
    return true;
}

} // namespace Qe
