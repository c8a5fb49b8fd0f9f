// The thin layer over the operating system's file and folder calls.
#include "qe/FileSystem.h"

#include "qe/Fatal.h"
#include "qe/TypeInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qe {

// ---------------------------------------------------------------------------
// Names

FilenameNormalizer::FilenameNormalizer(ConstString name, ConstString suffix)
{
    PureString folder("", 0);
    // A relative name is taken from the folder of system[0], not from the current directory: with
    // "/opt/game/run" in system[0], "data/a" becomes "/opt/game/data/a". If system[0] holds no
    // slash, folder stays empty and the system resolves the name itself.
    if (!(name.length() > 0 && name[0] == '/') && system.size() > 0 && !system[0].isNull()) {
        PureString program = system[0];
        for (int i = program.length() - 1; i >= 0; --i) {
            if (program[i] == '/') {
                folder = program.sub(0, i + 1);
                break;
            }
        }
    }
    // A name with a zero byte inside would name another file once cut at
    // that byte: it becomes the empty path, which names nothing.
    if (StringDetail::hasInnerZero(name)) {
        m_inline[0] = 0;
        return;
    }
    // One zero byte at the end may be counted in the length; it is dropped so that the suffix
    // follows the name directly instead of landing behind a terminator.
    int b = name.length() > 0 ? name.length() : 0;
    if (b > 0 && name[b - 1] == 0)
        --b;
    int const a = folder.length();
    int const c = suffix.length() > 0 ? suffix.length() : 0;
    int const total = a + b + c;
    // m_path must move to the heap block before the copies below, which write total bytes and a
    // terminator.
    if (total > 254) {
        m_heap = static_cast<char*>(std::malloc(static_cast<size_t>(total) + 1));
        m_path = m_heap;
    }
    if (a)
        std::memcpy(m_path, folder.data(), static_cast<size_t>(a));
    if (b)
        std::memcpy(m_path + a, name.data(), static_cast<size_t>(b));
    if (c)
        std::memcpy(m_path + a + b, suffix.data(), static_cast<size_t>(c));
    m_path[total] = 0;
}

FilenameNormalizer::~FilenameNormalizer()
{
    std::free(m_heap);
}

// ---------------------------------------------------------------------------
// Files

bool File::stat()
{
    // An earlier answer is reused, even if the file has changed since; setting state back to
    // Unknown forces a new query.
    if (state != Unknown)
        return state != Error;
    FilenameNormalizer normal(path);
    struct ::stat st;
    if (::stat(normal, &st) != 0) {
        int const e = errno;
        // A missing file is a successful answer: true with state Missing, while size and
        // modificationTime keep their old values. Other errors give false.
        if (e == ENOENT || e == ENOTDIR) {
            state = Missing;
            return true;
        }
        state = Error;
        lastError.setFromErrno(e);
        return false;
    }
    if (S_ISDIR(st.st_mode))
        state = Directory;
    else if (S_ISREG(st.st_mode))
        state = Regular;
    else
        state = Other;
    size = static_cast<s64>(st.st_size);
    // Whole seconds sit above 24 fraction bits that stay zero, so 2 seconds are stored as
    // 33554432.
    modificationTime = static_cast<s64>(st.st_mtime) << 24;
    return true;
}

bool File::remove()
{
    FilenameNormalizer normal(path);
    if (::unlink(normal) != 0) {
        lastError.setFromErrno(errno);
        return false;
    }
    return true;
}

void File::frename(PureString from, PureString to)
{
    FilenameNormalizer a{ConstString(from)};
    FilenameNormalizer b{ConstString(to)};
    // rename replaces an existing target file. Failure goes to fatal, not to lastError as in
    // remove().
    if (std::rename(a, b) != 0)
        fatal("File::frename failed");
}

// ---------------------------------------------------------------------------
// Folders

Directory::~Directory()
{
    if (m_handle)
        ::closedir(static_cast<DIR*>(m_handle));
}

// Already steps to the first entry, so a caller reads entryName() before calling findNext(). A
// folder with nothing to show still returns true, with a null entryName().
bool Directory::open(PureString p, bool skipDots)
{
    if (m_handle) {
        ::closedir(static_cast<DIR*>(m_handle));
        m_handle = nullptr;
    }
    m_entry = nullptr;
    FilenameNormalizer normal{ConstString(p)};
    DIR* d = ::opendir(normal);
    if (!d) {
        lastError.setFromErrno(errno);
        return false;
    }
    m_handle = d;
    m_skipDots = skipDots;
    path = p;
    return findNext();
}

bool Directory::findNext()
{
    if (!m_handle) {
        m_entry = nullptr;
        return true;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        dirent* e = ::readdir(static_cast<DIR*>(m_handle));
        if (!e) {
            // Saved first because closedir may overwrite errno.
            int const error = errno;
            ::closedir(static_cast<DIR*>(m_handle));
            m_handle = nullptr;
            m_entry = nullptr;
            if (error != 0) {
                lastError.setFromErrno(error);
                return false;
            }
            return true;
        }
        if (m_skipDots && (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0))
            continue;
        // The entry belongs to the handle: it is valid only until the next readdir or closedir on
        // it.
        m_entry = e;
        return true;
    }
}

char const* Directory::entryName() const
{
    return m_entry ? static_cast<dirent*>(m_entry)->d_name : nullptr;
}

void Directory::getEntry(File& file) const
{
    // The root becomes empty so that the slash added next gives "/etc" and not "//etc".
    file.path = path == "/" ? String("") : path;
    file.path += "/";
    file.path += entryName();
    // The File may be reused from entry to entry; without this, stat() would return the previous
    // entry's result.
    file.state = File::Unknown;
}

} // namespace Qe
