#pragma once
// The catalogue package handler (global gPTSHandler): reads
// "TableCatalog.qep" (the application's copy, then a newer cached one from
// the Library folder), keeps its catalogue entries, download servers and
// settings, starts a catalogue update after boot and then hourly, and
// raises its change event after every package read.
//
// Members of the package ("TableCatalog.qep|" + name): version.txt (first
// line, the version), PTSText (string table), PreviewTables.cfg and
// ExtraTables.cfg (cPreviewTableInfo objects), Tournaments.cfg
// (cTournamentInfo objects), CrossPromotion.cfg, Config.cfg (settings),
// dlc_servers.txt (one download server per line).
//
// The constructor, destructor and the registration-server accessors are
// inline and touch no catalogue type, so the game-server connection reads
// the address without linking the catalogue: what the handler owns is given
// back through a function the catalogue sets when it first fills the lists.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace Qe {
class FileSystem;
}
class cPreviewTableInfo;
class cTournamentInfo;

// What the handler asks of the process that downloads a newer package.
class cCatalogUpdateProcess : public PlatformLib::Process {
public:
    using PlatformLib::Process::Process;
    // The version of the package it fetched; -1 without one.
    virtual int GetNewVersion() const = 0;
    // The package's bytes, or none.
    virtual PlatformLib::RCOReference<PlatformLib::DataBuffer> GetData() const = 0;
};

struct sStartTip {
    s32 stamp = 0;
    s32 quantity = 0;
    Qe::String key;
    s32 tableId = -1;
    s32 dialogType = 1;
};

class PTSHandler {
public:
    static constexpr const char* PackageName = "TableCatalog.qep";
    static constexpr float UpdateInterval = 3600.0f;

    // Makes the update process for a package newer than `version`; the
    // download subsystem sets it. Unset: no update process is made.
    using UpdateProcessFactory = PlatformLib::RCOReference<cCatalogUpdateProcess> (*)(int version);
    static UpdateProcessFactory s_CreateUpdateProcess;
    // Uptime in seconds; tests replace it.
    static double (*s_Uptime)();
    // True while a flow-object switch is under way; tests replace it.
    static bool (*s_IsFlowChanging)();

    PTSHandler() = default;
    ~PTSHandler()
    {
        if (s_Release) s_Release(*this);
    }
    PTSHandler(const PTSHandler&) = delete;
    PTSHandler& operator=(const PTSHandler&) = delete;

    // Defaults, the application's and the cached package; the next Update
    // starts a catalogue update.
    void Init();
    void CreateDefault();
    void TryLoadCached();
    // The package at a path of the main file system; `checkVersion`: only
    // when its version is not below the current one.
    bool LoadFromFile(Qe::PureString path, bool checkVersion);
    void CreateFromBuffer(const void* bytes, int size);
    bool CreateFromFS(Qe::FileSystem& fileSystem, Qe::PureString prefix, bool checkVersion);
    void CreateData(Qe::FileSystem& fileSystem, Qe::PureString prefix);
    void Update(float dt);

    // The tournament running today on the table (its base table for a
    // skin); null when none.
    cTournamentInfo* GetTournamentOfTable(int contextId) const;

    // The game configuration's own catalogue entries ("preview/Tables.qep|
    // PreviewTables.cfg"), merged before the package's; a missing file
    // leaves none.
    void LoadConfigEntries(Qe::FileSystem& fileSystem, Qe::PureString path);

    // Deletes the entries and tournaments and lets the update process go.
    void Clear();
    // Back to the state before Init: empty, version -1, no update planned,
    // settings at their defaults (tests and shutdown).
    void Reset();
    static inline void (*s_Release)(PTSHandler& handler) = nullptr;

    const Qe::String& GetRegServerIP() const { return m_RegServerIP; }
    void SetRegServerIP(Qe::PureString address) { m_RegServerIP = Qe::String(address); }
    int GetVersion() const { return m_Version; }
    int GetEntryCount() const { return m_Entries.count; }
    cPreviewTableInfo* GetEntry(int index) const { return m_Entries.items[index]; }
    PlatformLib::Event<void()>& GetChangeEvent() { return m_ChangeEvent; }

    s32 m_Version = -1;
    f32 m_NextUpdateTime = 1.0e10f;
    Qe::DynamicArray<Qe::String> m_DownloadServers;
    Qe::DynamicArray<cPreviewTableInfo*> m_Entries;
    Qe::DynamicArray<cPreviewTableInfo*> m_ConfigEntries;
    Qe::DynamicArray<cTournamentInfo*> m_Tournaments;
    PlatformLib::RCOReference<cCatalogUpdateProcess> m_UpdateProcess;
    PlatformLib::Event<void()> m_ChangeEvent;

    Qe::String m_GameHTTPLink;
    Qe::String m_GameHTTPIcon;
    sStartTip m_StartTip;
    s32 m_AppVersion = 1;
    Qe::String m_FacebookActor;
    s32 m_CrossPromotionEnabled = 0;
    Qe::String m_StrServerIP;
    s32 m_ServerPort = 0;
    Qe::String m_GameServerIP;
    Qe::String m_RegServerIP;
    u32 m_OldGameServerIP = 0;
    u32 m_OldGameServerPort = 0;
};

inline PTSHandler gPTSHandler;
