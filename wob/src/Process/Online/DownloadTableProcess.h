#pragma once
// Downloading a table the catalogue lists: the process asks before a large
// download (unless told not to), shows a progress box the player can
// cancel, reports failures, raises the download events and, on success,
// stores the package under its per-device storage name in the Library
// folder and has the table list rescanned.
//
// The request goes to one server of the catalogue's "dlc_servers.txt"
// (https only) with the body {\n"productId": "P",\n"offset": O\n}\n. A
// package is installed only when its size and CRC-32 are the reply's and
// its SHA-256 is the catalogue entry's `Sha256`; it is capped by the game
// configuration's `MaxTablePackageMB` (256 by default). An entry whose
// `PackageName` or `FileName` is not a plain file name, or which has no
// `Sha256`, cannot be downloaded.
//
// Failure keys and codes: "NO_INTERNET" -1 (offline), "DOWNLOAD_ERROR_GENERAL"
// -2 (transport, no usable server, install), "DOWNLOAD_UNKNOWN_ERROR" -3
// (reply prefix) or -4 (another status, a bad header), "DOWNLOAD_CORRUPT"
// 251 (size, CRC or digest).
#include "Events/DownloadEvents.h"
#include "Process/Online/PackageDownloader.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "qe/Delegate.h"

class KPTableDownloader : public cPackageDownloader {
public:
    static constexpr int ErrorNone = -1;
    static constexpr int ErrorTransport = -2;
    static constexpr int ErrorPrefix = -3;
    static constexpr int ErrorReply = -4;
    static constexpr int ErrorCorrupt = 251;

    KPTableDownloader();

    // Starts the download of the package `packageName` (its temporary file
    // "<Library>/<name>.qep.tmp") from `server`; `sha256` is the digest the
    // package must have (64 hexadecimal digits).
    void download(Qe::PureString packageName, int contextId, Qe::PureString sha256, Qe::PureString server);
    // The same without sending (tests and the fuzz target); false with the
    // failure set when the entry cannot be downloaded.
    bool PrepareDownload(Qe::PureString packageName, int contextId, Qe::PureString sha256);
    void stopDownload() override;

    int mContextID = -1;
    float m_progress = 0.0f;
    int m_ErrorCode = ErrorNone;
    Qe::String m_errorMessageKey;
    Qe::String m_localizedErrorMessage;
    s64 m_size = 0;
    s64 GetDone() const { return m_Written; }
    // Where the installed package went (its storage name).
    const Qe::String& GetInstalledPath() const { return m_InstalledPath; }

protected:
    bool OnHeader() override;
    void OnPayload() override;
    void OnPayloadBytes(const char* data, int n) override;
    void OnBadPrefix() override;
    void OnFailed() override;
    void OnTransportFailure(const Qe::String& description) override;
    void OnFinish() override;

private:
    void SetFailure(const char* key, int code);

    u8 m_ExpectedSha[32] = {};
    Qe::Sha256 m_Sha;
    Qe::String m_PackageName;
    Qe::String m_InstalledPath;
};

// The path's storage name: "<folder>/<48 hex digits>.qep", from the file
// name after the last "/" and the device id. A regular file (or other
// non-folder) is renamed to it; false when the path is a folder, missing or
// the rename fails (logged).
bool renameToStorageName(const Qe::String& path);

class cPinballDownloadTableProcess : public PlatformLib::Process {
public:
    using Progress = Qe::Delegate<void(float)>;

    // A cKPiOSDownloadTableProcess, registered.
    static PlatformLib::RCOReference<cPinballDownloadTableProcess> Create(int contextId, bool quiet, bool silent,
                                                                          bool noSizeQuestion, Progress progress);

    int m_ContextID;
    bool m_Quiet;
    bool m_Silent;
    bool m_NoSizeQuestion;
    Progress m_Progress;

protected:
    cPinballDownloadTableProcess(int contextId, bool quiet, bool silent, bool noSizeQuestion, Progress progress);
};

class cKPiOSDownloadTableProcess : public cPinballDownloadTableProcess {
public:
    cKPiOSDownloadTableProcess(int contextId, bool quiet, bool silent, bool noSizeQuestion, Progress progress);
    ~cKPiOSDownloadTableProcess() override;

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnStop(double dt) override;
    void Cancel() override;

    int m_Step = 0;
    cPinballDownloadTableFinishedEvent m_FinishedEvent;
    PlatformLib::RCOReference<KPTableDownloader> m_Downloader;
    PlatformLib::RCOReference<cGUIWaitMsgBoxProcess> m_ProgressBox;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_SizeBox;
    bool m_AskSize;
    float m_LastProgress = 0.0f;

private:
    void Failed(const Qe::String& key, int code);
    void ReleaseDownloader();
    float Elapsed() const;
    s64 m_StartTime = -1;  // uptime units at the download's start
};
