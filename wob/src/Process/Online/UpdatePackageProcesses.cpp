/*
 * Fetches newer versions of two data files, the table catalogue and the push notification data,
 * and keeps them in the library directory. Each process's OnWork runs versionedUpdateStep, which
 * starts a downloader on the first call and polls its status on later ones. The downloader sends
 * the current version, judges the reply in OnHeader, and in OnFinish checks the package before
 * installing it as the final file. Only then is that file read back from disk into m_Data and
 * m_NewVersion raised.
 */
#include "Process/Online/UpdatePackageProcesses.h"

#include "qe/Print.h"
#include "shell/GameConfig.h"
#include "shell/PlatformHelpers.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using UpdatePath = Qe::StringZeroTerminator<512>;

Qe::String updateLibraryFile(const char* name)
{
    Qe::String s;
    s.format("%n/%n", getLibraryPath(), Qe::PureString(name));
    return s;
}

// An unset endpoint is the normal case of an offline build: one line for
// the life of the program, at INFO, naming every endpoint still to set. A
// link that is set but not https is a mistake to mend: a warning, once per
// setting.
void reportUpdateEndpointOnce(const char* urlKey, bool isSet)
{
    if (!isSet) {
        static bool told = false;
        if (told) return;
        told = true;
        // Both settings are read whichever key led here, so the one line covers both. With only
        // PushDataURL empty it ends "until PushDataURL is set in the game configuration".
        const bool catalogue = gGameConfig.GetCatalogueURL().isEmpty();
        const bool push = gGameConfig.GetPushDataURL().isEmpty();
        log_download.write(Qe::INFO, "online updates are off until %n %n set in the game configuration",
                           Qe::PureString(catalogue && push ? "CatalogueURL and PushDataURL"
                                          : catalogue       ? "CatalogueURL"
                                                            : "PushDataURL"),
                           Qe::PureString(catalogue && push ? "are" : "is"));
        return;
    }
    static bool catalogueWarned = false;
    static bool pushWarned = false;
    bool& warned = Qe::PureString(urlKey) == Qe::PureString("CatalogueURL") ? catalogueWarned : pushWarned;
    if (warned) return;
    warned = true;
    log_download.write(Qe::WARNING, "%n is not an https link; no update is fetched", Qe::PureString(urlKey));
}

PlatformLib::RCOReference<PlatformLib::DataBuffer> loadUpdateLibraryFile(const char* name)
{
    const Qe::String path = updateLibraryFile(name);
    const int fd = ::open(UpdatePath(path).get(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PlatformLib::RCOReference<PlatformLib::DataBuffer>();
    struct stat info;
    // Checked on the open descriptor, so the size belongs to the file that is read. Anything that
    // is not a regular file, or is over the download limit, gives an empty reference.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > PlatformLib::kMaxDownloadBytes) {
        ::close(fd);
        return PlatformLib::RCOReference<PlatformLib::DataBuffer>();
    }
    const int size = static_cast<int>(info.st_size);
    char* bytes = size > 0 ? new char[size] : nullptr;
    int done = 0;
    // A read may return less than asked: 10000 bytes can come as 4096, 4096 and 1808. A result of
    // 0 or below ends the loop, and the short count then fails the load.
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, static_cast<size_t>(size - done));
        if (got <= 0) break;
        done += static_cast<int>(got);
    }
    if (done != size) {
        delete[] bytes;
        ::close(fd);
        return PlatformLib::RCOReference<PlatformLib::DataBuffer>();
    }
    // An empty file still gives a buffer, with no bytes and size 0, unlike a missing one. The
    // array is handed over here; only the short-read path above deletes it.
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(new PlatformLib::DataBuffer(bytes, size));
    ::close(fd);
    return buffer;
}

// One step of a versioned update process; true when it has finished.
template <class Process, class Downloader>
bool versionedUpdateStep(Process& process, PlatformLib::RCOReference<PlatformLib::DataBuffer> (*load)())
{
    // The download may fail at once, for lack of a link; its status is still read only on the next
    // call.
    if (process.m_Step == 0) {
        process.m_Downloader = PlatformLib::RCOReference<Downloader>(new Downloader());
        process.m_Downloader->download(process.m_CurrentVersion);
        process.m_Step = 1;
        return false;
    }
    // No downloader after step 0 means the update has already ended.
    if (!process.m_Downloader) return true;
    switch (process.m_Downloader->GetStatus()) {
    case cPackageDownloader::StatusFailed:
        process.m_Downloader = PlatformLib::RCOReference<Downloader>();
        process.SetError(-1);
        return true;
    case cPackageDownloader::StatusDone: {
        const int fetched = process.m_Downloader->m_newVersion;
        // Current 5 and fetched 7 loads the file; fetched 5, or -1 for no new version, ends
        // without error and without data.
        if (fetched >= 0 && fetched > process.m_CurrentVersion) {
            process.m_Data = load();
            // Raised only when the file could be read back, so the version does not move without
            // data to go with it.
            if (process.m_Data) process.m_NewVersion = fetched;
        }
        process.m_Downloader = PlatformLib::RCOReference<Downloader>();
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// ------------------------------------------------------------- downloader

cVersionedDownloader::cVersionedDownloader(const char* name, const char* urlKey) : m_Name(name), m_UrlKey(urlKey)
{
    // The same limit that loadUpdateLibraryFile applies, so a package is not accepted at a size
    // the loader would turn down.
    m_MaxPackageBytes = PlatformLib::kMaxDownloadBytes;
}

Qe::PureString cVersionedDownloader::GetUrl() const { return gGameConfig.GetString(Qe::PureString(m_UrlKey)); }

Qe::String cVersionedDownloader::GetFinalPath() const { return updateLibraryFile(m_Name); }

bool cVersionedDownloader::PrepareDownload(int currentVersion)
{
    m_currentVersion = currentVersion;
    // -1 stands for no version, and clears what an earlier download on this object left.
    m_newVersion = -1;
    m_ReplyVersion = -1;
    Qe::String temporary;
    temporary.format("%n.tmp", GetFinalPath());
    if (!OpenTemporary(temporary)) {
        m_status = StatusFailed;
        return false;
    }
    char body[4096];
    // For version 5 at offset 0 the body holds "version": 5 and "offset": 0. Even the longest
    // numbers keep it under 64 characters, so the buffer cannot cut it and n is its true length.
    const int n = std::snprintf(body, sizeof(body), "{\n\"version\": %d,\n\"offset\": %lld\n}\n", currentVersion,
                                static_cast<long long>(m_Offset));
    m_RequestBody = Qe::String(body, n);
    m_status = StatusDownloading;
    return true;
}

void cVersionedDownloader::download(int currentVersion)
{
    const Qe::PureString url = GetUrl();
    if (url.isEmpty() || !isHttpsLink(url)) {
        // The link is judged before the temporary file is opened; an empty one and one that is not
        // https both end as StatusFailed, and only the report differs.
        reportUpdateEndpointOnce(m_UrlKey, !url.isEmpty());
        m_currentVersion = currentVersion;
        m_status = StatusFailed;
        return;
    }
    if (!PrepareDownload(currentVersion)) return;
    Send(url, m_RequestBody);
}

bool cVersionedDownloader::OnHeader()
{
    Qe::String status;
    readReplyText(GetConfig(), "status", status);
    if (status != Qe::PureString("newVersion")) return true; // judged at the end; no payload is taken
    s64 size = 0, crc = 0;
    // Read into 64 bits because a crc may reach 4294967295. The bounds keep the later casts to u32
    // and int from changing the crc or the version.
    if (!readReplyNumber(GetConfig(), "size", 0, INT32_MAX, size) ||
        !readReplyNumber(GetConfig(), "crc", 0, UINT32_MAX, crc) ||
        !readReplyNumber(GetConfig(), "version", INT32_MIN, INT32_MAX, m_ReplyVersion)) {
        log_download.write(Qe::WARNING, "download: %n: a new version without a whole size, crc and version",
                           Qe::PureString(m_Name));
        return false;
    }
    return AcceptPackage(size, static_cast<u32>(crc));
}

void cVersionedDownloader::OnFinish()
{
    Qe::String status;
    // Without a header the status stays empty and falls through to the failure at the end.
    if (m_Reader.HasHeader()) readReplyText(GetConfig(), "status", status);
    if (status == Qe::PureString("newVersion")) {
        if (!Verified()) {
            log_download.write(Qe::WARNING, "download: %n: the package is short or its CRC differs",
                               Qe::PureString(m_Name));
            DeleteTemporary();
            m_status = StatusFailed;
            return;
        }
        m_newVersion = static_cast<int>(m_ReplyVersion);
        // A package no newer than the current one is dropped but still counts as done: current 5
        // and reply 5 leave m_newVersion at 5, and versionedUpdateStep loads nothing.
        if (m_currentVersion < m_newVersion) {
            if (!Install(GetFinalPath())) {
                m_status = StatusFailed;
                return;
            }
        } else {
            DeleteTemporary();
        }
        m_status = StatusDone;
        return;
    }
    if (status == Qe::PureString("noNewVersion")) {
        DeleteTemporary();
        m_newVersion = -1;
        m_status = StatusDone;
        return;
    }
    log_download.write(Qe::WARNING, "download: %n: the reply names no known status", Qe::PureString(m_Name));
    DeleteTemporary();
    m_status = StatusFailed;
}

// The name has to be the one the matching downloader installs under, since versionedUpdateStep
// reads the file back through this function.
PlatformLib::RCOReference<PlatformLib::DataBuffer> loadCachedPts() { return loadUpdateLibraryFile("TableCatalog.qep"); }
PlatformLib::RCOReference<PlatformLib::DataBuffer> loadCachedPushData() { return loadUpdateLibraryFile("PushNotifData.qep"); }

// ---------------------------------------------------------------- processes

cUpdateTableCatalogProcess::cUpdateTableCatalogProcess(int currentVersion)
    : cCatalogUpdateProcess(Qe::PureString("UpdateTableCatalogProcess"), true), m_CurrentVersion(currentVersion),
      m_NewVersion(currentVersion)
{
}

cUpdateTableCatalogProcess::~cUpdateTableCatalogProcess() = default;

PlatformLib::RCOReference<cUpdateTableCatalogProcess> cUpdateTableCatalogProcess::Create(int currentVersion)
{
    // The Apple class supplies the OnWork that runs the download.
    return PlatformLib::RCOReference<cUpdateTableCatalogProcess>(new AppleUpdateTableCatalogProcess(currentVersion));
}

AppleUpdateTableCatalogProcess::~AppleUpdateTableCatalogProcess() = default;

bool AppleUpdateTableCatalogProcess::OnWork(double)
{
    return versionedUpdateStep<AppleUpdateTableCatalogProcess, PTSDownloader>(*this, &loadCachedPts);
}

// m_NewVersion starts equal to the current version, so versionedUpdateStep makes it differ only
// after a newer file has been loaded.
cUpdatePushNotifDataProcess::cUpdatePushNotifDataProcess(int currentVersion)
    : PlatformLib::Process(Qe::PureString("cUpdatePushNotifDataProcess"), true), m_CurrentVersion(currentVersion),
      m_NewVersion(currentVersion)
{
}

cUpdatePushNotifDataProcess::~cUpdatePushNotifDataProcess() = default;

PlatformLib::RCOReference<cUpdatePushNotifDataProcess> cUpdatePushNotifDataProcess::Create(int currentVersion)
{
    return PlatformLib::RCOReference<cUpdatePushNotifDataProcess>(new cKPiOSUpdatePushNotifDataProcess(currentVersion));
}

cKPiOSUpdatePushNotifDataProcess::~cKPiOSUpdatePushNotifDataProcess() = default;

bool cKPiOSUpdatePushNotifDataProcess::OnWork(double)
{
    return versionedUpdateStep<cKPiOSUpdatePushNotifDataProcess, cPushNotifDownloader>(*this, &loadCachedPushData);
}
