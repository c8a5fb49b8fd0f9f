/*
 * Fetches one table package over https into a temporary file, checks it and installs it in the
 * Library folder, while a process handles the questions, progress and messages around it. The
 * process checks for a file already present, may ask about the size, starts the transfer and then
 * polls the downloader's status on each OnWork call. The downloader hashes payload as it arrives,
 * and OnFinish compares that digest with the catalogue's before installing. PrepareDownload has to
 * run before Send, because it sets the expected digest, opens the temporary file and builds the
 * request body. A failure travels as a message key and a code from the downloader to the failed
 * event and the message box.
 */
#include "Process/Online/DownloadTableProcess.h"

#include "Catalogue/PTSHandler.h"
#include "Catalogue/PreviewTableInfo.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/SessionEvents.h"
#include "Process/PlatformLib/JsonText.h"
#include "qe/FileSystem.h"
#include "qe/Print.h"
#include "qe/Time.h"
#include "shell/GameConfig.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/StringTable.h"
#include "tablelist/TableList.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

using TablePath = Qe::StringZeroTerminator<512>;

// Accepts both letter cases, so 'a' and 'A' both give 10. Anything else gives -1, which the caller
// has to test before it combines two digits.
int tableShaHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each pair of digits becomes one byte, high digit first: "a3" gives 10 * 16 + 3 = 163. Bytes are
// written as they are read, so after a false return `out` may be partly overwritten and must not
// be used.
bool parseTableSha256(Qe::PureString text, u8 out[32])
{
    // An exact length of 64 keeps the index 2 * i + 1, at most 63, inside the text. It also turns
    // away an entry with an empty digest.
    if (text.length() != 64) return false;
    for (int i = 0; i < 32; ++i) {
        const int high = tableShaHexDigit(text.data()[2 * i]);
        const int low = tableShaHexDigit(text.data()[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<u8>(high * 16 + low);
    }
    return true;
}

} // namespace

// The new name is built from the old file name and the device id. `path` itself is not changed, so
// after a successful rename the caller's string still holds the old name.
bool renameToStorageName(const Qe::String& path)
{
    Qe::File file(path);
    if (!file.stat() || (file.state != Qe::File::Regular && file.state != Qe::File::Other)) return false;
    const Qe::PureString view(path);
    int slash = -1;
    for (int i = view.length() - 1; i >= 0; --i)
        if (view.data()[i] == '/') {
            slash = i;
            break;
        }
    // For "a/b.qep" the slash is at 1, the folder is "a" and the name is the 5 characters from
    // index 2, "b.qep". Without a slash the folder becomes ".", so the target stays in the current
    // directory.
    const Qe::PureString folder = slash < 0 ? Qe::PureString(".") : view.sub(0, slash);
    const Qe::PureString name = slash < 0 ? view : view.sub(slash + 1, view.length() - slash - 1);
    Qe::EmbeddedString<48> storage;
    getAndroidEncodedTableName(storage, name, getDeviceUID());
    Qe::String target;
    target.format("%n/%n.qep", folder, Qe::PureString(storage));
    if (::rename(TablePath(path).get(), TablePath(target).get()) != 0) {
        log_download.write(Qe::WARNING, "download: cannot give %n its storage name: %n", path,
                           Qe::PureString(std::strerror(errno)));
        return false;
    }
    // Applied to the new name, and only after the rename, because the file does not exist under
    // that name before.
    setSkipBackup(target);
    return true;
}

// -------------------------------------------------------------- downloader

KPTableDownloader::KPTableDownloader()
{
    // A zero or negative setting gives a limit of 0 bytes. The value is widened to 64 bits before
    // the multiplications, so 4096 MB becomes 4294967296 and does not wrap.
    const int mb = gGameConfig.GetMaxTablePackageMB();
    m_MaxPackageBytes = static_cast<u64>(mb > 0 ? mb : 0) * 1024u * 1024u;
}

// Records the key and the code but leaves m_status alone. Callers that end the download themselves
// set StatusFailed next; the hooks OnHeader, OnBadPrefix, OnFailed and OnTransportFailure do not.
void KPTableDownloader::SetFailure(const char* key, int code)
{
    m_errorMessageKey = Qe::String(key);
    m_ErrorCode = code;
}

// Clears what an earlier attempt left behind, then goes through the checks that can fail. The
// status becomes StatusDownloading only once the digest, the temporary file and the request body
// are all ready.
bool KPTableDownloader::PrepareDownload(Qe::PureString packageName, int contextId, Qe::PureString sha256)
{
    mContextID = contextId;
    m_progress = 0.0f;
    m_size = 0;
    m_ErrorCode = ErrorNone;
    m_errorMessageKey.clear();
    m_PackageName = Qe::String(packageName);
    // Checked before the name is put into a path below, so a refused entry never touches the
    // Library folder.
    if (!isSafePackageFileName(packageName) || !parseTableSha256(sha256, m_ExpectedSha)) {
        log_download.write(Qe::WARNING, "download: table %n: its package name is not a plain file name or it has no "
                           "SHA-256; it cannot be downloaded", contextId);
        SetFailure("DOWNLOAD_ERROR_GENERAL", ErrorTransport);
        m_status = StatusFailed;
        return false;
    }
    // A reused downloader would otherwise continue the digest of its previous package, and the
    // comparison in OnFinish could not match.
    m_Sha = Qe::Sha256();
    Qe::String temporary;
    temporary.format("%n/%n.qep.tmp", getLibraryPath(), packageName);
    if (!OpenTemporary(temporary)) {
        SetFailure("DOWNLOAD_ERROR_GENERAL", ErrorTransport);
        m_status = StatusFailed;
        return false;
    }
    Qe::String body;
    // m_Offset is read after OpenTemporary, so the request reflects the file that was just opened.
    // The format has no quotes around the name; JsonText has to supply them.
    body.format("{\n\"productId\": %n,\n\"offset\": %n\n}\n", PlatformLib::JsonText(packageName), m_Offset);
    m_RequestBody = body;
    m_status = StatusDownloading;
    return true;
}

void KPTableDownloader::download(Qe::PureString packageName, int contextId, Qe::PureString sha256,
                                 Qe::PureString server)
{
    // Tested before PrepareDownload, so a refused server leaves any temporary file untouched. The
    // context id is set by hand here because PrepareDownload, which normally stores it, has not
    // run.
    if (!isHttpsLink(server)) {
        log_download.write(Qe::WARNING, "download: table %n: no https download server; refused", contextId);
        mContextID = contextId;
        SetFailure("DOWNLOAD_ERROR_GENERAL", ErrorTransport);
        m_status = StatusFailed;
        return;
    }
    if (!PrepareDownload(packageName, contextId, sha256)) return;
    Send(server, m_RequestBody);
}

// Resets the code to ErrorNone, so whoever reports a failure must read m_ErrorCode before stopping
// the downloader.
void KPTableDownloader::stopDownload()
{
    cPackageDownloader::stopDownload();
    m_ErrorCode = ErrorNone;
}

// Returning false rejects the reply, with the failure already recorded. A reply whose status is
// not "ok" is let through, since OnFinish reads the status again and fails it there.
bool KPTableDownloader::OnHeader()
{
    Qe::String status;
    readReplyText(GetConfig(), "status", status);
    if (status != Qe::PureString("ok")) return true; // judged at the end; no payload is taken
    s64 size = 0, crc = 0;
    // The crc is read into 64 bits but limited to UINT32_MAX, so the cast to u32 further down
    // loses nothing.
    if (!readReplyNumber(GetConfig(), "size", 0, INT64_MAX, size) ||
        !readReplyNumber(GetConfig(), "crc", 0, UINT32_MAX, crc)) {
        log_download.write(Qe::WARNING, "download: table %n: an ok reply without a whole size and crc", mContextID);
        SetFailure("DOWNLOAD_UNKNOWN_ERROR", ErrorReply);
        return false;
    }
    if (!AcceptPackage(size, static_cast<u32>(crc))) {
        // The bytes held were dropped: the digest starts again too.
        m_Sha = Qe::Sha256();
        SetFailure("DOWNLOAD_UNKNOWN_ERROR", ErrorReply);
        return false;
    }
    m_size = size;
    // Sets the progress as soon as the size is known. A size of 0 gives 1.0 here even if no
    // payload follows.
    OnPayload();
    return true;
}

void KPTableDownloader::OnPayload()
{
    // The test on m_size avoids a division by zero, and the ratio is taken in double because byte
    // counts can exceed what a float holds exactly.
    m_progress = m_size > 0 ? static_cast<float>(static_cast<double>(m_Written) / static_cast<double>(m_size)) : 1.0f;
    // 995 of 1000 bytes already shows as 1.0, so a full bar does not mean the package is complete;
    // only StatusDone does.
    if (m_progress > 0.99f) m_progress = 1.0f;
}

// The digest depends on order, so the bytes must arrive here in file order and exactly once.
void KPTableDownloader::OnPayloadBytes(const char* data, int n) { m_Sha.add(data, n); }

// Keeps a failure that is already recorded: if OnHeader has set ErrorReply, the code stays -4 and
// does not become -3.
void KPTableDownloader::OnBadPrefix()
{
    if (m_ErrorCode == ErrorNone) SetFailure("DOWNLOAD_UNKNOWN_ERROR", ErrorPrefix);
}

void KPTableDownloader::OnFailed()
{
    // A reply longer than it announced, or one without a package that
    // carries bytes anyway.
    if (m_ErrorCode == ErrorNone) SetFailure("DOWNLOAD_UNKNOWN_ERROR", ErrorReply);
}

// Unlike OnBadPrefix and OnFailed, this replaces an earlier failure. The description is kept
// beside the key, which is what the process reports.
void KPTableDownloader::OnTransportFailure(const Qe::String& description)
{
    SetFailure("DOWNLOAD_ERROR_GENERAL", ErrorTransport);
    m_localizedErrorMessage = description;
}

// Passes three gates in order: the reply's status, the package's integrity, and the installation.
// Each one that fails sets its own key and ends in StatusFailed.
void KPTableDownloader::OnFinish()
{
    Qe::String status;
    // Without a header the status stays empty, so the reply is treated as not ok.
    if (m_Reader.HasHeader()) readReplyText(GetConfig(), "status", status);
    if (status != Qe::PureString("ok")) {
        // Another status: the bytes held stay for a later attempt.
        log_download.write(Qe::WARNING, "download: table %n: the reply's status is not ok", mContextID);
        SetFailure("DOWNLOAD_UNKNOWN_ERROR", ErrorReply);
        m_status = StatusFailed;
        return;
    }
    u8 digest[32];
    m_Sha.getBytes(digest);
    // Both the base class's check and all 32 digest bytes must agree. On a mismatch the temporary
    // file is deleted, so that a later attempt does not continue from wrong bytes.
    if (!Verified() || std::memcmp(digest, m_ExpectedSha, sizeof(digest)) != 0) {
        log_download.write(Qe::WARNING, "download: table %n: the package is short, or its CRC or SHA-256 differs",
                           mContextID);
        DeleteTemporary();
        SetFailure("DOWNLOAD_CORRUPT", ErrorCorrupt);
        m_status = StatusFailed;
        return;
    }
    Qe::String finalPath;
    finalPath.format("%n/%n.qep", getLibraryPath(), Qe::PureString(m_PackageName));
    if (!Install(finalPath)) {
        SetFailure("DOWNLOAD_ERROR_GENERAL", ErrorTransport);
        m_status = StatusFailed;
        return;
    }
    // Under its plain name the package is still found by the scan.
    renameToStorageName(finalPath);
    m_InstalledPath = finalPath;
    m_progress = 1.0f;
    m_status = StatusDone;
}

// ------------------------------------------------------------------ process

cPinballDownloadTableProcess::cPinballDownloadTableProcess(int contextId, bool quiet, bool silent, bool noSizeQuestion,
                                                           Progress progress)
    : PlatformLib::Process(Qe::PureString("cPinballDownloadTableProcess"), true), m_ContextID(contextId),
      m_Quiet(quiet), m_Silent(silent), m_NoSizeQuestion(noSizeQuestion), m_Progress(progress)
{
}

// The base class holds the options and has a protected constructor; the work is in the derived
// class created here.
PlatformLib::RCOReference<cPinballDownloadTableProcess>
cPinballDownloadTableProcess::Create(int contextId, bool quiet, bool silent, bool noSizeQuestion, Progress progress)
{
    return PlatformLib::RCOReference<cPinballDownloadTableProcess>(
        new cKPiOSDownloadTableProcess(contextId, quiet, silent, noSizeQuestion, progress));
}

cKPiOSDownloadTableProcess::cKPiOSDownloadTableProcess(int contextId, bool quiet, bool silent, bool noSizeQuestion,
                                                       Progress progress)
    : cPinballDownloadTableProcess(contextId, quiet, silent, noSizeQuestion, progress),
      m_AskSize(!noSizeQuestion && !quiet)
{
}

// Covers a process that is destroyed without OnStop or Cancel having run.
cKPiOSDownloadTableProcess::~cKPiOSDownloadTableProcess() { ReleaseDownloader(); }

// May be called repeatedly: once the reference is empty the stop is skipped.
void cKPiOSDownloadTableProcess::ReleaseDownloader()
{
    if (m_Downloader) m_Downloader->stopDownload();
    m_Downloader = PlatformLib::RCOReference<KPTableDownloader>();
}

float cKPiOSDownloadTableProcess::Elapsed() const
{
    // Before the download started there is nothing to measure. Counted in
    // whole clock units: seconds of uptime as floats lose the milliseconds.
    if (m_StartTime < 0) return 0.0f;
    return static_cast<float>((Qe::BigTime::uptime().value - m_StartTime) * (1.0 / Qe::BigTime::OneSecond));
}

// The event is raised even for a silent process; only the message box depends on m_Silent. Ending
// the process is left to the caller.
void cKPiOSDownloadTableProcess::Failed(const Qe::String& key, int code)
{
    cPinballDownloadTableFailedEvent(m_ContextID, key, Elapsed(), code).Trigger();
    if (!m_Silent) {
        PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString(key), 0, 1, 0));
        box->AddFunction(Qe::PureString("MBOK"), 0, cGUIMsgBoxProcess::Handler(), 0);
    }
}

// Offline, the event and the box carry different texts, so Failed is not used. Elapsed gives 0
// here because m_StartTime is still -1.
bool cKPiOSDownloadTableProcess::OnStart(double)
{
    if (net.IsInternet()) return true;
    cPinballDownloadTableFailedEvent(m_ContextID, Qe::String("NO_INTERNET"), Elapsed(), -1).Trigger();
    if (!m_Silent) {
        PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("GO_ONLINE"), 0, 1, 0));
        box->AddFunction(Qe::PureString("MBOK"), 0, cGUIMsgBoxProcess::Handler(), 0);
    }
    Cancel();
    return true;
}

// Returns true when the process is finished and false to be called again. Steps: 0 looks for the
// file, 1 opens the size question, 2 waits for the answer, 3 starts the download, and 4 polls it
// below the switch. The table entry is looked up afresh on each call and may be null.
bool cKPiOSDownloadTableProcess::OnWork(double)
{
    // Looked at before the download's status, so a cancel wins over a download that ends in the
    // same call.
    if (m_ProgressBox && m_ProgressBox->IsCanceled()) {
        Cancel();
        return false;
    }
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(m_ContextID);
    switch (m_Step) {
    case 0: {
        if (entry) {
            const Qe::String fileName = entry->GetFileName(true);
            if (isSafePackageFileName(fileName)) {
                Qe::String path;
                path.format("%n/%n", getLibraryPath(), fileName);
                Qe::File file(path);
                // The package is already in the folder: it gets its storage name, the list is
                // rescanned, and the process ends without a download or its events.
                if (file.stat() && (file.state == Qe::File::Regular || file.state == Qe::File::Other)) {
                    renameToStorageName(path);
                    refreshFsTableInfo();
                    return true;
                }
            }
        }
        m_Step = m_AskSize ? 1 : 3;
        return false;
    }
    case 1:
        m_SizeBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>(
            new cGUIMsgBoxProcess(Qe::PureString("DOWNLOAD_SIZE_WARNING"), 0, 1, 0));
        m_SizeBox->AddFunction(Qe::PureString("GUI_YES"), 0, cGUIMsgBoxProcess::Handler(), 0);
        m_SizeBox->AddFunction(Qe::PureString("GUI_NO"), 1, cGUIMsgBoxProcess::Handler(), 0);
        m_Step = 2;
        return false;
    case 2: {
        // While there is no box instance the result counts as pending, so the step keeps waiting.
        cGUIDefaultMsgBoxInstance* box = m_SizeBox ? m_SizeBox->GetInstance() : nullptr;
        const u8 result = box ? box->m_Result : cGUIMsgBoxInstance::ResultPending;
        // 1 is the value given to GUI_NO in step 1 and 0 the one given to GUI_YES. A refusal
        // raises the skipped event and ends the process without a failure.
        if (result == 1) {
            m_SizeBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
            cPinballTableDownloadSkippedEvent().Trigger();
            return true;
        }
        if (result == 0) {
            m_SizeBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
            m_Step = 3;
        }
        return false;
    }
    case 3: {
        // An entry whose file name could leave the Library folder cannot be
        // downloaded: the downloader refuses an empty package name.
        const bool plainFile = !entry || isSafePackageFileName(entry->GetFileName(true));
        const Qe::PureString package = entry && plainFile ? entry->GetPackageName() : Qe::PureString();
        const Qe::PureString sha = entry && entry->GetPreview() ? Qe::PureString(entry->GetPreview()->m_Sha256)
                                                                  : Qe::PureString();
        m_Downloader = PlatformLib::RCOReference<KPTableDownloader>(new KPTableDownloader());
        const Qe::DynamicArray<Qe::String>& servers = gPTSHandler.m_DownloadServers;
        Qe::PureString server;
        if (servers.count == 0) {
            // No server to pick: the download fails as one with no usable server.
            log_download.write(Qe::WARNING, "download: the catalogue names no download server");
        } else {
            // Spreads downloads over the servers by uptime: at 100 seconds with 3 servers the
            // index is 100 % 3 = 1. An empty list is handled above, as the remainder would divide
            // by zero.
            const s64 seconds = static_cast<s64>(Qe::BigTime::uptime().toSeconds());
            server = servers[static_cast<int>(seconds % servers.count)];
        }
        // A refusal is not handled here. It leaves StatusFailed, which the next OnWork reports in
        // the same way as a failed transfer.
        m_Downloader->download(package, m_ContextID, sha, server);
        cPinballDownloadTableEvent(m_ContextID).Trigger();
        m_FinishedEvent.Start(m_ContextID);
        m_StartTime = Qe::BigTime::uptime().value;
        if (!m_Quiet) {
            cGUIProgressWaitMsgBox* box = nullptr;
            // After the size question the box shows just the downloading text. Otherwise the
            // table's name, a blank line and the translated text are put together; without an
            // entry the name is empty.
            if (m_AskSize && entry) {
                box = new cGUIProgressWaitMsgBox(Qe::PureString("DOWNLOADING_TABLE"), 0.0f, 0, 0);
            } else {
                const Qe::PureUcs2 name = entry ? entry->GetName() : Qe::PureUcs2();
                const Qe::PureUcs2 line = StringTable::sInstance.getData(Qe::PureString("DOWNLOADING_TABLE"));
                u16 buffer[1024];
                Qe::StaticUcs2 text(buffer, 1024);
                text.format(Qe::PureString("%n\n\n%n"), Qe::fucs2(name), Qe::fucs2(line));
                box = new cGUIProgressWaitMsgBox(Qe::Ucs2(text), 0.0f, 0, 0);
            }
            m_ProgressBox = PlatformLib::RCOReference<cGUIWaitMsgBoxProcess>(box);
            box->SetCancelable(Qe::PureString("MBCANCEL"), cGUIWaitMsgBoxProcess::Handler());
            box->SetProgressState(0.0f);
        }
        m_Step = 4;
        return false;
    }
    default:
        break;
    }
    if (!m_Downloader) return true;
    switch (m_Downloader->GetStatus()) {
    case cPackageDownloader::StatusFailed:
        // The key and code are reported before ReleaseDownloader, which resets the code and drops
        // the object holding them.
        SetError(-1);
        Failed(m_Downloader->m_errorMessageKey, m_Downloader->m_ErrorCode);
        ReleaseDownloader();
        return true;
    case cPackageDownloader::StatusDone:
        if (m_Progress) m_Progress(1.0f);
        // The rescan comes before the finished event, so its handlers run after the list has been
        // refreshed.
        refreshFsTableInfo();
        m_FinishedEvent.Finished(0);
        m_FinishedEvent.Trigger();
        return true;
    case cPackageDownloader::StatusDownloading: {
        const float progress = m_Downloader->m_progress;
        // The cast holds because step 3 stores a cGUIProgressWaitMsgBox in m_ProgressBox.
        if (!m_Quiet && m_ProgressBox) static_cast<cGUIProgressWaitMsgBox*>(m_ProgressBox.Get())->SetProgressState(progress);
        m_LastProgress = progress;
        if (m_Progress) m_Progress(progress);
        return false;
    }
    default:
        return false;
    }
}

bool cKPiOSDownloadTableProcess::OnStop(double)
{
    if (m_ProgressBox && m_ProgressBox->GetState() != PlatformLib::eProcessState::Finished) m_ProgressBox->Invalidate(true);
    m_ProgressBox = PlatformLib::RCOReference<cGUIWaitMsgBoxProcess>();
    if (m_SizeBox && m_SizeBox->GetState() != PlatformLib::eProcessState::Finished) m_SizeBox->Invalidate(true);
    m_SizeBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
    ReleaseDownloader();
    return true;
}

// Leaves the references empty, so a second call finds no box or downloader to close.
void cKPiOSDownloadTableProcess::Cancel()
{
    PlatformLib::Process::Cancel();
    ReleaseDownloader();
    // A cancelled process does not stop: its boxes close here.
    if (m_ProgressBox && m_ProgressBox->GetState() != PlatformLib::eProcessState::Finished) m_ProgressBox->Invalidate(true);
    m_ProgressBox = PlatformLib::RCOReference<cGUIWaitMsgBoxProcess>();
    if (m_SizeBox && m_SizeBox->GetState() != PlatformLib::eProcessState::Finished) m_SizeBox->Invalidate(true);
    m_SizeBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
}
