/*
 * Keeps secrets in one text file with a line per entry. Every operation reads the whole file into
 * a list; Set and Remove change that list and write all of it back through a temporary file. A
 * missing file reads as an empty store, while one that exists but cannot be read is an error: Get
 * and Remove then give up, and Set moves the file aside before starting a new one.
 */
#include "Process/PlatformLib/_linux/Keychain.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/_linux/Device.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PlatformLib {
namespace Keychain {

namespace {
struct Entry {
    std::string service, account, value;
};

Qe::String& fileOverride() {
    static Qe::String path;
    return path;
}

// Gives an empty string for null data or a length that is not positive, so the std::string
// constructor never sees either.
std::string text(Qe::PureString s) { return std::string(s.data() ? s.data() : "", static_cast<std::size_t>(s.length() > 0 ? s.length() : 0)); }

// Tabs and line feeds separate fields and entries in the file, so a value holding one would be
// read back as something else.
bool storable(Qe::PureString s) {
    for (int i = 0; i < s.length(); ++i)
        if (s[i] == '\t' || s[i] == '\n' || s[i] == '\r') return false;
    return true;
}

// Lines "service<TAB>account<TAB>value"; malformed lines are dropped.
bool readAll(std::vector<Entry>& entries) {
    const std::string path = text(GetFilePath());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a file that does not exist counts as an empty store; with any other error, such as
    // missing permission, the caller must not take the empty list for the real content.
    if (fd < 0) return errno == ENOENT;
    std::string content;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // A last line without a line feed still counts.
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(start, end - start);
        const std::size_t a = line.find('\t');
        // A missing first tab carries over to b, so one test covers both. For "s<TAB>a<TAB>v", a
        // is 1 and b is 3, giving "s", "a" and "v"; further tabs would stay in the value.
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b != std::string::npos) entries.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
        start = end + 1;
    }
    return true;
}

// Written whole to a private temporary file, synced, then renamed over the
// old file, so a crash leaves either the old or the new keychain.
bool writeAll(const std::vector<Entry>& entries) {
    const std::string path = text(GetFilePath());
    const std::string temporary = path + ".tmp";
    // The temporary file sits in the same folder because rename replaces a file in one step only
    // within a file system. A leftover from an interrupted write is truncated, and since the mode
    // given here applies only to a new file, it is set again below.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogMessage(eLogLevel::Error, "Keychain file cannot be written");
        return false;
    }
    ::fchmod(fd, 0600);
    std::string content;
    for (const Entry& e : entries) content += e.service + '\t' + e.account + '\t' + e.value + '\n';
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    // A write error may surface only at close, so a failure here also keeps the old file in place.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        LogMessage(eLogLevel::Error, "Keychain file cannot be written");
    }
    return ok;
}
// A store that cannot be read still holds the account's key and the device
// id: it is kept beside the new one ("keychain.unreadable", then ".1", ...)
// instead of being overwritten. False when it cannot be moved.
bool moveAside() {
    const std::string path = text(GetFilePath());
    std::string aside = path + ".unreadable";
    struct stat info;
    // lstat does not follow links, so a name taken by a dangling link counts as used too.
    for (int i = 1; i < 100 && ::lstat(aside.c_str(), &info) == 0; ++i)
        aside = path + ".unreadable." + std::to_string(i);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        LogMessage(eLogLevel::Error, "Keychain file cannot be read or moved aside; nothing written");
        return false;
    }
    LogMessage(eLogLevel::Warning, "Keychain file cannot be read; kept beside the new one");
    return true;
}
} // namespace

Qe::String GetFilePath() {
    if (!fileOverride().isEmpty()) return fileOverride();
    Qe::String path = getDocumentPath();
    path += Qe::PureString("/keychain");
    return path;
}

void SetFileOverride(Qe::PureString path) { fileOverride() = Qe::String(path); }

bool Get(Qe::PureString service, Qe::PureString account, Qe::String& value) {
    std::vector<Entry> entries;
    if (!readAll(entries)) return false;
    for (const Entry& e : entries)
        if (e.service == text(service) && e.account == text(account)) {
            value = Qe::String(e.value.data(), static_cast<s32>(e.value.size()));
            return true;
        }
    return false;
}

bool Set(Qe::PureString service, Qe::PureString account, Qe::PureString value) {
    if (!storable(service) || !storable(account) || !storable(value)) return false;
    std::vector<Entry> entries;
    // When reading failed the list is empty, so after the move the new file holds just the entry
    // being set. If the move fails, nothing is written.
    if (!readAll(entries) && !moveAside()) return false;
    bool replaced = false;
    // There is no early exit: should the file hold the same pair twice, both lines get the new
    // value, and Get, which takes the first match, agrees with the rest.
    for (Entry& e : entries)
        if (e.service == text(service) && e.account == text(account)) {
            e.value = text(value);
            replaced = true;
        }
    if (!replaced) entries.push_back({text(service), text(account), text(value)});
    return writeAll(entries);
}

bool Remove(Qe::PureString service, Qe::PureString account) {
    std::vector<Entry> entries;
    if (!readAll(entries)) return false;
    std::vector<Entry> kept;
    for (const Entry& e : entries)
        if (!(e.service == text(service) && e.account == text(account))) kept.push_back(e);
    // Nothing matched, so the file is left untouched and the caller learns that there was no such
    // entry.
    if (kept.size() == entries.size()) return false;
    return writeAll(kept);
}

} // namespace Keychain
} // namespace PlatformLib
