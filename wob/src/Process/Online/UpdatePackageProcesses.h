#pragma once
// The versioned downloads: the catalogue package "TableCatalog.qep" and the
// notification data package "PushNotifData.qep", each fetched when the
// server has a newer version than the one held, into the Library folder,
// and the processes the catalogue handler and the push-notification
// manager run them in.
//
// The endpoints are the game configuration's `CatalogueURL` and
// `PushDataURL` ("game_cfg.qep|Config.cfg"), empty by default: an update
// without an endpoint, or with one that is not https, ends at once with
// error -1 (logged once) and nothing leaves the machine. Packages are
// capped at kMaxDownloadBytes.
//
// Request body: {\n"version": V,\n"offset": O\n}\n
#include "Catalogue/PTSHandler.h"
#include "Process/Online/PackageDownloader.h"
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Process.h"

class cVersionedDownloader : public cPackageDownloader {
public:
    // `name`: the package's file name; `urlKey`: the game configuration's
    // key of the endpoint.
    cVersionedDownloader(const char* name, const char* urlKey);

    // Starts the download for a device holding `currentVersion`.
    void download(int currentVersion);
    // The same without sending: the temporary file is open and the body
    // made; the reply is then handed in through the receiver calls (tests).
    bool PrepareDownload(int currentVersion);

    // The endpoint: the game configuration's setting.
    Qe::PureString GetUrl() const;
    // The final path of the package under the Library folder.
    Qe::String GetFinalPath() const;

    int m_newVersion = -1;
    int m_currentVersion = -1;

protected:
    bool OnHeader() override;
    void OnFinish() override;

private:
    const char* m_Name;
    const char* m_UrlKey;
    s64 m_ReplyVersion = -1;
};

class PTSDownloader : public cVersionedDownloader {
public:
    PTSDownloader() : cVersionedDownloader("TableCatalog.qep", "CatalogueURL") {}
};

class cPushNotifDownloader : public cVersionedDownloader {
public:
    cPushNotifDownloader() : cVersionedDownloader("PushNotifData.qep", "PushDataURL") {}
};

// The bytes of "<Library>/TableCatalog.qep" and "<Library>/PushNotifData.qep"
// in a new pooled buffer, or none (missing, unreadable, over the cap).
PlatformLib::RCOReference<PlatformLib::DataBuffer> loadCachedPts();
PlatformLib::RCOReference<PlatformLib::DataBuffer> loadCachedPushData();

class cUpdateTableCatalogProcess : public cCatalogUpdateProcess {
public:
    // An AppleUpdateTableCatalogProcess, registered.
    static PlatformLib::RCOReference<cUpdateTableCatalogProcess> Create(int currentVersion);
    ~cUpdateTableCatalogProcess() override;
    int GetNewVersion() const override { return m_NewVersion; }
    PlatformLib::RCOReference<PlatformLib::DataBuffer> GetData() const override { return m_Data; }

    int m_CurrentVersion;
    int m_NewVersion;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Data;

protected:
    explicit cUpdateTableCatalogProcess(int currentVersion);
};

class AppleUpdateTableCatalogProcess : public cUpdateTableCatalogProcess {
public:
    explicit AppleUpdateTableCatalogProcess(int currentVersion) : cUpdateTableCatalogProcess(currentVersion) {}
    ~AppleUpdateTableCatalogProcess() override;
    bool OnWork(double dt) override;

    int m_Step = 0;
    PlatformLib::RCOReference<PTSDownloader> m_Downloader;
};

class cUpdatePushNotifDataProcess : public PlatformLib::Process {
public:
    // A cKPiOSUpdatePushNotifDataProcess, registered.
    static PlatformLib::RCOReference<cUpdatePushNotifDataProcess> Create(int currentVersion);
    ~cUpdatePushNotifDataProcess() override;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> GetData() const { return m_Data; }
    int GetNewVersion() const { return m_NewVersion; }

    int m_CurrentVersion;
    int m_NewVersion;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Data;

protected:
    explicit cUpdatePushNotifDataProcess(int currentVersion);
};

class cKPiOSUpdatePushNotifDataProcess : public cUpdatePushNotifDataProcess {
public:
    explicit cKPiOSUpdatePushNotifDataProcess(int currentVersion) : cUpdatePushNotifDataProcess(currentVersion) {}
    ~cKPiOSUpdatePushNotifDataProcess() override;
    bool OnWork(double dt) override;

    int m_Step = 0;
    PlatformLib::RCOReference<cPushNotifDownloader> m_Downloader;
};
