#include "qe/Stream.h"

#include "qe/Fatal.h"
#include "qe/String.h"
#include "qe/TypeInfo.h"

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

namespace {

// The operating-system path of a name: relative names start at the program's
// folder when the program's path is known. Built in an inline buffer, or on
// the heap when longer.
class OsPath {
public:
    explicit OsPath(const PureString& name)
    {
        s32 length = name.length() > 0 ? name.length() : 0;
        // A zero byte inside a name would silently open a different file.
        // A single trailing one is only a terminator.
        if (length > 0 && name.data()[length - 1] == 0) --length;
        for (s32 i = 0; i < length; ++i)
            if (name.data()[i] == 0) return;
        PureString folder;
        if (!(length > 0 && name.data()[0] == '/') && system.count > 0) {
            const ConstString& program = system.items[0];
            for (s32 i = program.length() - 1; i >= 0; --i) {
                if (program.data()[i] == '/') {
                    folder = PureString(program.data(), i + 1);
                    break;
                }
            }
        }
        const s32 folderLength = folder.length();
        const size_t total = static_cast<size_t>(folderLength) + static_cast<size_t>(length) + 1;
        char* out = total <= sizeof(m_inline) ? m_inline : (m_heap = new char[total]);
        if (folderLength) std::memcpy(out, folder.data(), static_cast<size_t>(folderLength));
        if (length) std::memcpy(out + folderLength, name.data(), static_cast<size_t>(length));
        out[folderLength + length] = 0;
        m_path = out;
    }
    ~OsPath() { delete[] m_heap; }
    OsPath(const OsPath&) = delete;
    OsPath& operator=(const OsPath&) = delete;

    const char* get() const { return m_path; }     // null when the name was refused

private:
    char m_inline[256];
    char* m_heap = nullptr;
    const char* m_path = nullptr;
};

} // namespace

bool FileInputStream::open(const PureString& path)
{
    close();
    const OsPath osPath(path);
    if (!osPath.get()) {
        m_lastError.setFromErrno(EINVAL);
        return false;
    }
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
    m_fd = -1;
    m_dataStart = m_dataEnd = m_cursor = nullptr;
    if (::close(fd) != 0) {
        m_lastError.setFromErrno(errno);
        return false;
    }
    return true;
}

} // namespace Qe
