/*
 * Streams a package from an HTTP reply into a temporary file that a later attempt can continue.
 * OpenTemporary counts the bytes already held, Send starts the request, and DidReceiveData passes
 * each chunk through the reply reader until the header is complete, then appends the payload.
 * Payload is refused until AcceptPackage has fixed the size and checksum, so that call has to come
 * between header and payload. A small note beside the temporary file records which release its
 * bytes belong to. Verified compares the totals, and Install moves the file into place.
 */
#include "Process/Online/PackageDownloader.h"

#include "Process/PlatformLib/FileJob.h"
#include "qe/Print.h"
#include "shell/PlatformHelpers.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Qe::Log log_download(Qe::log, "download", Qe::INFO);

namespace {

using DownloadPath = Qe::StringZeroTerminator<512>;

// Path of the note kept beside a temporary file: "p.tmp" gives "p.tmp.head". AcceptPackage writes
// it, and it has to go whenever the bytes it describes go.
Qe::String downloadNoteOf(const Qe::String& temporary)
{
    Qe::String s;
    s.format("%n.head", temporary);
    return s;
}

} // namespace

// ------------------------------------------------------------------ reader

void cDownloadReplyReader::Reset()
{
    m_prefixLengthBytes = 0;
    m_prefixLength = 0;
    m_Header.reset();
    m_HeaderCount = 0;
    m_HeaderLength = 0;
    m_HeaderDone = false;
    m_Config.destroy();
}

// Takes the reply in chunks of any size and keeps its place between calls. `used` tells the caller
// how many bytes belonged to prefix and header; the rest of the chunk is payload. After a bad
// result the reader needs Reset before it can serve another reply.
cDownloadReplyReader::eResult cDownloadReplyReader::Feed(const char* data, int n, int& used)
{
    used = 0;
    if (m_HeaderDone) return eResult::More;
    while (m_prefixLengthBytes < 8 && used < n) {
        // The prefix is little-endian: the low four bytes are the magic, the high four the header
        // length. A length of 300 arrives as 2C 01 00 00 in bytes 4 to 7. The cast through u8
        // keeps bytes above 127 from being sign-extended over the others.
        m_prefixLength |= static_cast<u64>(static_cast<u8>(data[used++])) << (8 * m_prefixLengthBytes);
        if (++m_prefixLengthBytes < 8) continue;
        if (static_cast<u32>(m_prefixLength) != Magic) return eResult::BadPrefix;
        m_HeaderLength = static_cast<u32>(m_prefixLength >> 32);
        // A header of nothing can name no status; one over the limit is not
        // held at all.
        if (m_HeaderLength == 0 || m_HeaderLength > MaxHeaderBytes) return eResult::BadHeaderLength;
        m_Header.reset(new char[m_HeaderLength]);
        m_HeaderCount = 0;
    }
    if (m_prefixLengthBytes < 8) return eResult::More;
    // With a header of 300 bytes, 120 held and 500 arriving, want is 180 and take is 180; the
    // other 320 stay for the caller as payload.
    const int want = static_cast<int>(m_HeaderLength - m_HeaderCount);
    const int take = want < n - used ? want : n - used;
    if (take > 0) std::memcpy(m_Header.get() + m_HeaderCount, data + used, static_cast<size_t>(take));
    m_HeaderCount += static_cast<u32>(take);
    used += take;
    if (m_HeaderCount < m_HeaderLength) return eResult::More;
    // A text that does not parse leaves the tree empty: no status.
    Qe::TextFileMessages messages(Qe::PureString("reply header"));
    // A parse failure still ends in Header, so the caller learns of it only when its lookups in
    // the empty tree return false.
    if (!m_Config.load(Qe::ConstString(m_Header.get(), static_cast<s32>(m_HeaderLength)), messages)) m_Config.destroy();
    m_Header.reset();
    m_HeaderDone = true;
    return eResult::Header;
}

// False when the key is missing or holds no text; `out` is then left as it was.
bool readReplyText(const Qe::Config& config, const char* key, Qe::String& out)
{
    const Qe::ConfigNode* node = config.findNode(Qe::PureString(key));
    if (!node || !node->value.isText()) return false;
    out = Qe::String(node->value.getString());
    return true;
}

// Both bounds are inclusive, and `out` is written only on success, so a caller may preset a
// default.
bool readReplyNumber(const Qe::Config& config, const char* key, s64 low, s64 high, s64& out)
{
    const Qe::ConfigNode* node = config.findNode(Qe::PureString(key));
    if (!node || !node->value.isText()) return false;
    const Qe::PureString text = node->value.getString();
    if (!text.isS64() || text.asS64() < low || text.asS64() > high) return false;
    out = text.asS64();
    return true;
}

// Accepts 1 to 128 characters from letters, digits, dot, underscore and hyphen. With no slash
// allowed, the name cannot lead into another folder; the two dot names would pass the character
// test and are refused separately.
bool isSafePackageFileName(Qe::PureString name)
{
    if (name.length() <= 0 || name.length() > 128) return false;
    if (name == Qe::PureString(".") || name == Qe::PureString("..")) return false;
    for (int i = 0; i < name.length(); ++i) {
        const char c = name.data()[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool isHttpsLink(Qe::PureString link)
{
    const char* scheme = "https://";
    if (link.length() <= 8) return false;
    for (int i = 0; i < 8; ++i) {
        char c = link.data()[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

// -------------------------------------------------------------- downloader

cPackageDownloader::cPackageDownloader() = default;

cPackageDownloader::~cPackageDownloader()
{
    ReleaseConnection();
    CloseFile();
}

void cPackageDownloader::CloseFile()
{
    if (m_handle >= 0) ::close(m_handle);
    // The reset to -1 lets CloseFile run again on later paths, such as the destructor after Fail,
    // without closing a descriptor number that has since been reused.
    m_handle = -1;
}

void cPackageDownloader::ReleaseConnection()
{
    if (m_connection) m_connection->Abort();
    m_connection = PlatformLib::RCOReference<PlatformLib::IphoneHTTP>();
}

// Ends only the connection; the status, the open file and the bytes held stay as they are.
void cPackageDownloader::stopDownload() { ReleaseConnection(); }

// The status is set before OnFailed runs, so the hook sees the finished state, and later chunks
// are turned away by the status test. The temporary file stays on disk.
void cPackageDownloader::Fail()
{
    ReleaseConnection();
    CloseFile();
    m_status = StatusFailed;
    OnFailed();
}

bool cPackageDownloader::OpenTemporary(const Qe::String& path)
{
    CloseFile();
    m_localPath = path;
    m_Reader.Reset();
    m_Crc.reset();
    m_Size = -1;
    m_AcceptPayload = false;
    const DownloadPath name(path);
    // No link is followed: the file is ours, in our folder.
    m_handle = ::open(name.get(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_handle < 0) {
        log_download.write(Qe::WARNING, "download: cannot open %n: %n", path, Qe::PureString(std::strerror(errno)));
        return false;
    }
    struct stat info;
    // Tests the opened handle rather than the path, so the answer concerns the very file that will
    // be written.
    if (::fstat(m_handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        log_download.write(Qe::WARNING, "download: %n is not a plain file", path);
        CloseFile();
        return false;
    }
    m_Offset = info.st_size;
    // The bytes held already count into the checks; a file that cannot be
    // read back starts again from 0.
    char buffer[65536];
    // The checksum covers the whole package, so a resumed file has to be read through first.
    // 150000 bytes held take reads of 65536, 65536 and 18928.
    s64 read = 0;
    while (read < m_Offset) {
        const ssize_t got = ::pread(m_handle, buffer, sizeof(buffer), read);
        if (got <= 0) break;
        m_Crc.add(buffer, static_cast<int>(got));
        OnPayloadBytes(buffer, static_cast<int>(got));
        read += got;
    }
    if (read != m_Offset) {
        log_download.write(Qe::WARNING, "download: %n cannot be read back; starting again", path);
        if (::ftruncate(m_handle, 0) != 0) {
            CloseFile();
            return false;
        }
        m_Offset = 0;
        m_Crc.reset();
    }
    // An empty file belongs to no release, so a leftover note must not vouch for the bytes that
    // come next.
    if (m_Offset == 0) ::unlink(DownloadPath(downloadNoteOf(path)).get());
    m_Written = m_Offset;
    setSkipBackup(path);
    return true;
}

void cPackageDownloader::Send(Qe::PureString url, const Qe::String& body)
{
    m_RequestBody = body;
    ReleaseConnection();
    m_connection = PlatformLib::RCOReference<PlatformLib::IphoneHTTP>(
        new PlatformLib::IphoneHTTP(url, PlatformLib::DataBuffer::Copy(body.data(), body.length())));
    m_connection->SetRequestHeaderField("Content-Type", "application/octet-stream");
    m_connection->SetReceiver(this);
    // The body is not kept: the limit is the package's cap and its framing.
    const u64 limit = m_MaxPackageBytes + cDownloadReplyReader::MaxHeaderBytes + 8;
    // The setter takes 32 bits, so a larger limit is clamped instead of wrapping round to a small
    // one.
    m_connection->SetMaxBodySize(limit > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(limit));
    m_status = StatusDownloading;
}

void cPackageDownloader::DeleteTemporary()
{
    CloseFile();
    if (!m_localPath.isEmpty()) {
        ::unlink(DownloadPath(m_localPath).get());
        ::unlink(DownloadPath(downloadNoteOf(m_localPath)).get());
    }
}

// The note is removed only after the rename succeeds; on failure the temporary file and its note
// both remain.
bool cPackageDownloader::Install(const Qe::String& finalPath)
{
    CloseFile();
    // One rename: the old package stays whole until the new one replaces it.
    if (::rename(DownloadPath(m_localPath).get(), DownloadPath(finalPath).get()) != 0) {
        log_download.write(Qe::WARNING, "download: cannot move %n to %n: %n; the old package stays", m_localPath,
                           finalPath, Qe::PureString(std::strerror(errno)));
        return false;
    }
    ::unlink(DownloadPath(downloadNoteOf(m_localPath)).get());
    setSkipBackup(finalPath);
    return true;
}

// m_Size is -1 until AcceptPackage succeeds, so nothing counts as verified before a header was
// accepted. Both totals include the bytes held from an earlier attempt.
bool cPackageDownloader::Verified() const
{
    return m_Size >= 0 && m_Written == m_Size && m_Crc.value() == m_ExpectedCrc;
}

bool cPackageDownloader::AcceptPackage(s64 size, u32 crc)
{
    // The cast also turns a negative size into a huge one: -1 becomes 2^64 - 1 and exceeds any
    // smaller cap.
    if (static_cast<u64>(size) > m_MaxPackageBytes) {
        log_download.write(Qe::WARNING, "download: the reply announces %n bytes, over the cap of %n", size,
                           static_cast<s64>(m_MaxPackageBytes));
        return false;
    }
    char note[64];
    // Size 1000 with checksum 7 gives "1000 7" and a line feed, 7 bytes. The resume test below
    // compares the bytes exactly, so changing this format makes existing partial files be dropped.
    const int noteLength = std::snprintf(note, sizeof(note), "%lld %u\n", static_cast<long long>(size), crc);
    if (m_Offset > 0) {
        // The bytes held belong to one release; another one's bytes would
        // be appended to them.
        char held[64] = {};
        const int fd = ::open(DownloadPath(downloadNoteOf(m_localPath)).get(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        const ssize_t got = fd >= 0 ? ::read(fd, held, sizeof(held) - 1) : -1;
        if (fd >= 0) ::close(fd);
        // A missing or unreadable note gives -1 and counts as a mismatch. Holding more bytes than
        // the announced size is refused even when the note agrees.
        if (got != noteLength || std::memcmp(held, note, static_cast<size_t>(noteLength)) != 0 || m_Offset > size) {
            log_download.write(Qe::WARNING, "download: %n holds bytes of another release; dropped", m_localPath);
            if (m_handle >= 0 && ::ftruncate(m_handle, 0) != 0)
                log_download.write(Qe::WARNING, "download: cannot empty %n", m_localPath);
            ::unlink(DownloadPath(downloadNoteOf(m_localPath)).get());
            return false;
        }
    } else if (!PlatformLib::SaveFileJob::WriteFileAtomically(downloadNoteOf(m_localPath), note, noteLength)) {
        // The download goes on without the note; the cost is that a later attempt cannot match the
        // bytes held and drops them.
        log_download.write(Qe::WARNING, "download: cannot note the release of %n", m_localPath);
    }
    m_Size = size;
    m_ExpectedCrc = crc;
    m_AcceptPayload = true;
    return true;
}

// Returns false once the transfer is over or has failed, true when more data may come. One chunk
// can finish the header and already carry payload, so control falls through from the first part to
// the second.
bool cPackageDownloader::DidReceiveData(const char* data, int n)
{
    if (m_status != StatusDownloading) return false;
    int used = 0;
    if (!m_Reader.HasHeader()) {
        switch (m_Reader.Feed(data, n, used)) {
        case cDownloadReplyReader::eResult::BadPrefix:
            log_download.write(Qe::WARNING, "download: the reply does not start with the package magic");
            OnBadPrefix();
            Fail();
            return false;
        case cDownloadReplyReader::eResult::BadHeaderLength:
            log_download.write(Qe::WARNING, "download: the reply's header length %n is 0 or over %n",
                               static_cast<s64>(m_Reader.m_prefixLength >> 32),
                               static_cast<s64>(cDownloadReplyReader::MaxHeaderBytes));
            OnBadPrefix();
            Fail();
            return false;
        case cDownloadReplyReader::eResult::Header:
            if (!OnHeader()) {
                Fail();
                return false;
            }
            break;
        case cDownloadReplyReader::eResult::More:
            break;
        }
        if (!m_Reader.HasHeader()) return true;
    }
    data += used;
    n -= used;
    if (n <= 0) return true;
    // Tested before writing, so the file does not grow past the announced size: with 900 of 1000
    // bytes written, a chunk of 150 fails and none of it is stored.
    if (!m_AcceptPayload || m_Written + n > m_Size) {
        log_download.write(Qe::WARNING, "download: the reply carries more bytes than its header announced");
        Fail();
        return false;
    }
    int done = 0;
    // write may take only part of the chunk, so it repeats from where it stopped; an interrupted
    // call is retried, and a result of 0 counts as failure.
    while (done < n) {
        const ssize_t wrote = ::write(m_handle, data + done, static_cast<size_t>(n - done));
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) continue;
            log_download.write(Qe::WARNING, "download: cannot write %n: %n", m_localPath,
                               Qe::PureString(std::strerror(errno)));
            OnTransportFailure(Qe::String("cannot write the package"));
            Fail();
            return false;
        }
        done += static_cast<int>(wrote);
    }
    // Checksum and count advance only once the whole chunk is on disk. After a partial write they
    // lag behind the file, and the next OpenTemporary recounts from the file itself.
    m_Crc.add(data, n);
    OnPayloadBytes(data, n);
    m_Written += n;
    OnPayload();
    return true;
}

void cPackageDownloader::DidFinishLoading(int)
{
    if (m_status != StatusDownloading) return;
    // The file is closed before OnFinish, so the hook can check and move a file that is no longer
    // being written.
    CloseFile();
    OnFinish();
    ReleaseConnection();
}

// Reports through OnTransportFailure, not OnFailed. The temporary file and its note stay, so a
// later attempt can continue from the bytes that arrived.
void cPackageDownloader::DidFailWithError(const Qe::String& description)
{
    if (m_status != StatusDownloading) return;
    CloseFile();
    log_download.write(Qe::WARNING, "download: the transfer failed: %n", description);
    OnTransportFailure(description);
    m_status = StatusFailed;
    ReleaseConnection();
}
