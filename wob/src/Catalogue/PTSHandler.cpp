/*
 * Turns a catalogue package, from disk or from a downloaded buffer, into owned lists of entries
 * and tournaments plus a set of settings. Init seeds the settings from the game configuration,
 * then reads the bundled package without a version check and the cached one with it, so the
 * package read later wins. Each package is put into an in-memory file system and goes through
 * CreateFromFS, which decides on the version, to CreateData, which replaces the contents and
 * raises the change event. Update polls for a finished download and feeds it into the same path.
 * Pointers to entries and tournaments last only until the next CreateData, Clear or Reset.
 */
#include "Catalogue/PTSHandler.h"

#include "Catalogue/CrossPromotionManager.h"
#include "Catalogue/PreviewTableInfo.h"
#include "Catalogue/TableInfoHolder.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/Config.h"
#include "qe/FileSystem.h"
#include "Catalogue/CatalogueLog.h"
#include "qe/Qep.h"
#include "qe/Stream.h"
#include "qe/Time.h"
#include "shell/GameConfig.h"
#include "shell/GameFlow.h"
#include "shell/PlatformHelpers.h"
#include "shell/StringTable.h"
#include "tablelist/TableList.h"

#include <climits>

PTSHandler::UpdateProcessFactory PTSHandler::s_CreateUpdateProcess = nullptr;

namespace {


// Length limit handed to readLine for version.txt and dlc_servers.txt.
constexpr int kMaxLine = 1024;

double systemUptime() { return Qe::BigTime::uptime().toSeconds(); }
bool flowChanging() { return gameFlow.isChanging(); }

// Reached through s_Release from the destructor, which cannot name the catalogue types itself.
void releaseHandler(PTSHandler& handler) { handler.Clear(); }

Qe::String member(Qe::PureString prefix, const char* name)
{
    Qe::String s;
    s.format("%n%n", prefix, Qe::PureString(name));
    return s;
}

// The objects of one object file of the package, appended to `out` when
// they are of class T; anything else the file builds is given back. A file
// that is missing or reports an error line adds nothing.
template <class T>
void buildObjects(Qe::FileSystem& fs, const Qe::String& path, Qe::DynamicArray<T*>& out)
{
    // The caller must have set cPreviewTableInfo's source file system and prefix, because
    // PostSerialize below loads icons through them.
    Qe::Config config;
    Qe::TextFileMessages messages(path);
    if (!fs.exists(path)) {
        log_catalogue.write(Qe::INFO, "catalogue: %n is not in the package", path);
        return;
    }
    // A file that parses but leaves any message is refused whole, so a half-understood file never
    // contributes objects.
    if (!config.eloadFromFile(path, messages, &fs) || !messages.isEmpty()) {
        log_catalogue.write(Qe::WARNING, "catalogue: %n does not load cleanly; its objects are ignored: %n", path,
                      messages.text);
        return;
    }
    cConfigSerializer serializer;
    serializer.SetFileSystem(&fs);
    serializer.Create(config);
    const Qe::DynamicArray<cObjectPtr>& objects = serializer.GetObjects();
    for (int i = 0; i < objects.count; ++i) {
        cObjectPtr object = objects[i];
        if (object.IsNull()) continue;
        // The class must match exactly; an object of a class derived from T would be dropped like
        // any foreign one.
        if (object.GetClass() == &T::s_ClassRTI) {
            // The builder leaves the end of a block to its owner.
            object.GetClass()->PostSerialize(object, &serializer);
            // Ownership passes to the list here; whoever empties the list deletes the objects.
            out.add(static_cast<T*>(object.GetObject()));
            continue;
        }
        log_catalogue.write(Qe::WARNING, "catalogue: %n builds a %n where a %n belongs; dropped", path,
                      object.GetClass()->GetClassName(), T::s_ClassRTI.GetClassName());
        object.Delete();
    }
}

const Qe::ConfigValue* plainValue(const Qe::Config& config, const char* key)
{
    // Only a plain text value counts: a missing key and a key holding a block both give null, and
    // the readers below then leave their target as it was.
    const Qe::ConfigNode* node = config.findNode(Qe::PureString(key));
    return node && node->value.isText() ? &node->value : nullptr;
}

void readText(const Qe::Config& config, const char* key, Qe::String& out)
{
    if (const Qe::ConfigValue* v = plainValue(config, key)) out = Qe::String(v->getString());
}

bool readNumber(const Qe::Config& config, const char* key, s64 low, s64 high, s64& out)
{
    const Qe::ConfigValue* v = plainValue(config, key);
    if (!v) return false;
    // A missing key is silent, while a present but unusable one is logged. With the range 0 to
    // 4294967295 the text "-1" is refused and `out` keeps its old value.
    const Qe::PureString text = v->getString();
    if (!text.isS64() || text.asS64() < low || text.asS64() > high) {
        log_catalogue.write(Qe::WARNING, "catalogue: Config.cfg key %n is not a number in range; ignored", key);
        return false;
    }
    out = text.asS64();
    return true;
}

void readS32(const Qe::Config& config, const char* key, s32& out)
{
    s64 v = 0;
    if (readNumber(config, key, INT_MIN, INT_MAX, v)) out = static_cast<s32>(v);
}

void readU32(const Qe::Config& config, const char* key, u32& out)
{
    s64 v = 0;
    if (readNumber(config, key, 0, UINT_MAX, v)) out = static_cast<u32>(v);
}

void readStartTip(const Qe::Config& config, sStartTip& tip)
{
    const Qe::ConfigNode* node = config.findNode(Qe::PureString("StartTip"));
    if (!node) return;
    const Qe::Config* block = node->value.getConfig();
    if (!block) {
        log_catalogue.write(Qe::WARNING, "catalogue: StartTip is not a block; ignored");
        return;
    }
    // Filled aside and copied only at the end, so an incomplete block leaves the earlier tip whole
    // instead of mixing two tips.
    sStartTip read;
    s64 stamp = 0, quantity = 0;
    const Qe::ConfigValue* key = plainValue(*block, "Key");
    if (!readNumber(*block, "Stamp", INT_MIN, INT_MAX, stamp) || !readNumber(*block, "Quanty", INT_MIN, INT_MAX, quantity) ||
        !key) {
        log_catalogue.write(Qe::WARNING, "catalogue: StartTip lacks a Stamp, Quanty or Key; ignored");
        return;
    }
    read.stamp = static_cast<s32>(stamp);
    read.quantity = static_cast<s32>(quantity);
    read.key = Qe::String(key->getString());
    // Preset because the two keys below are optional. A tip read without DialogType gets -1, not
    // the 1 of a default-constructed tip.
    read.tableId = -1;
    read.dialogType = -1;
    readS32(*block, "TableID", read.tableId);
    readS32(*block, "DialogType", read.dialogType);
    tip = read;
}

} // namespace

double (*PTSHandler::s_Uptime)() = &systemUptime;
bool (*PTSHandler::s_IsFlowChanging)() = &flowChanging;

void PTSHandler::Init()
{
    // Set here, in LoadConfigEntries and in CreateData, since any of them may be the first to fill
    // a list that the destructor must give back.
    s_Release = &releaseHandler;
    m_StartTip = sStartTip();
    m_AppVersion = 1;
    // These values must be in place before CreateDefault: a package's Config.cfg overwrites just
    // the settings it names, and the others keep what is set here.
    m_CrossPromotionEnabled = gGameConfig.IsCrossPromotionEnabled() ? 1 : 0;
    m_StrServerIP = Qe::String(gGameConfig.GetStrServerIP());
    m_ServerPort = gGameConfig.GetServerPort();
    m_GameServerIP = Qe::String(gGameConfig.GetGameServerIP());
    m_RegServerIP = Qe::String(gGameConfig.GetRegServerIP());
    const Qe::PureString oldIp = gGameConfig.GetOldGameServerIP();
    // The configuration holds this address as one decimal number in text; a dotted address is not
    // a number and gives 0.
    m_OldGameServerIP = oldIp.isS64() ? static_cast<u32>(oldIp.asS64()) : 0;
    m_OldGameServerPort = static_cast<u32>(gGameConfig.GetOldGameServerPort());
    LoadConfigEntries(*Qe::fileSystem, "preview/Tables.qep|PreviewTables.cfg");
    CreateDefault();
    // Zero makes the first Update with a positive uptime start the catalogue update.
    m_NextUpdateTime = 0.0f;
}

void PTSHandler::LoadConfigEntries(Qe::FileSystem& fileSystem, Qe::PureString path)
{
    s_Release = &releaseHandler;
    for (int i = 0; i < m_ConfigEntries.count; ++i) delete m_ConfigEntries.items[i];
    m_ConfigEntries.destroy();
    // eexists answers 0 when the file is there, so any other result leaves the list empty without
    // a warning.
    if (fileSystem.eexists(path) != 0) return;
    const int split = path.firstIndexOf("|");
    cPreviewTableInfo::s_SourceFileSystem = &fileSystem;
    // The icons lie beside the object file, so the prefix runs up to and including the bar. For
    // "preview/Tables.qep|PreviewTables.cfg" the bar is at 18 and the prefix is the first 19
    // characters, "preview/Tables.qep|".
    cPreviewTableInfo::s_SourcePrefix = Qe::String(split >= 0 ? path.sub(0, split + 1) : Qe::PureString(""));
    buildObjects(fileSystem, Qe::String(path), m_ConfigEntries);
    cPreviewTableInfo::s_SourceFileSystem = nullptr;
    cPreviewTableInfo::s_SourcePrefix.clear();
}

void PTSHandler::CreateDefault()
{
    // The bundled package is read unchecked and sets the version that the cached one is then
    // measured against.
    LoadFromFile(PackageName, false);
    TryLoadCached();
}

void PTSHandler::TryLoadCached()
{
    Qe::qepManager.closeCached(INT_MAX);
    Qe::String path;
    path.format("%n/%n", getLibraryPath(), Qe::PureString(PackageName));
    if (!path.isEmpty()) LoadFromFile(path, true);
}

bool PTSHandler::LoadFromFile(Qe::PureString path, bool checkVersion)
{
    Qe::FileSystem& fs = *Qe::fileSystem;
    Qe::FileSystemEntryInformation info;
    Qe::InputStream* stream = fs.eopen(path);
    // No warning here: a missing file is an ordinary case, as there need not be a cached package.
    if (!stream) return false;
    // The upper bound matters because the buffer and the read below count in int.
    if (!fs.getInformation(path, info) || info.size <= 0 || info.size > INT_MAX) {
        fs.close(*stream);
        log_catalogue.write(Qe::WARNING, "catalogue: %n is empty or unreadable; not used", path);
        return false;
    }
    const int size = static_cast<int>(info.size);
    Qe::DynamicArray<char> bytes;
    bytes.resize_tight(size);
    const int got = stream->read(bytes.items, size);
    fs.close(*stream);
    if (got != size) {
        log_catalogue.write(Qe::WARNING, "catalogue: %n could not be read completely; not used", path);
        return false;
    }
    Qe::SimpleMemoryFileSystem memory;
    memory.setNMaxOpenedFiles(8);
    Qe::SimpleMemoryFileSystem::File& file = memory.m_files.add();
    // Whatever the path on disk, the copy in memory is called PackageName, so the prefix handed on
    // is "TableCatalog.qep|" for bundled, cached and downloaded packages alike.
    file.name = Qe::String(PackageName);
    // The memory file only points at the bytes, so `bytes` has to outlive `memory`; destroying
    // `memory` first keeps that order.
    file.data = bytes.items;
    file.size = size;
    const bool read = CreateFromFS(memory, member(PackageName, "|"), checkVersion);
    memory.destroy();
    return read;
}

void PTSHandler::CreateFromBuffer(const void* bytes, int size)
{
    if (!bytes || size <= 0) return;
    Qe::SimpleMemoryFileSystem memory;
    memory.setNMaxOpenedFiles(8);
    Qe::SimpleMemoryFileSystem::File& file = memory.m_files.add();
    file.name = Qe::String(PackageName);
    // The caller keeps ownership of the buffer and must hold it until this returns.
    file.data = bytes;
    file.size = size;
    CreateFromFS(memory, member(PackageName, "|"), true);
    memory.destroy();
}

bool PTSHandler::CreateFromFS(Qe::FileSystem& fileSystem, Qe::PureString prefix, bool checkVersion)
{
    // -1 stays when version.txt is missing or its first line is not a 32-bit number. Such a
    // package passes the check only while the handler itself is still at -1.
    int version = -1;
    const Qe::String versionPath = member(prefix, "version.txt");
    Qe::DynamicArray<char> bytes;
    if (readWholeFile(fileSystem, versionPath, bytes)) {
        Qe::MemoryInputStream stream(bytes.items, bytes.count);
        Qe::String line;
        if (stream.readLine(line, kMaxLine) && Qe::PureString(line).isS32()) version = Qe::PureString(line).asS32();
    } else {
        log_catalogue.write(Qe::WARNING, "catalogue: %n is missing; the package counts as version -1", versionPath);
    }
    // An equal version is accepted. With version 12 loaded, a package of version 11 is refused and
    // one of version 12 is read again.
    if (checkVersion && version < m_Version) return false;
    // Set before CreateData so that listeners of the change event already see the new version.
    m_Version = version;
    CreateData(fileSystem, prefix);
    return true;
}

void PTSHandler::CreateData(Qe::FileSystem& fileSystem, Qe::PureString prefix)
{
    s_Release = &releaseHandler;
    // Everything handed out by GetEntry or GetTournamentOfTable is deleted from here on; listeners
    // take new pointers after the change event.
    for (int i = 0; i < m_Entries.count; ++i) delete m_Entries.items[i];
    m_Entries.destroy();
    for (int i = 0; i < m_Tournaments.count; ++i) delete m_Tournaments.items[i];
    m_Tournaments.destroy();

    StringTable::sInstance.addFile(fileSystem, member(prefix, "PTSText"), true, false);

    // Entries load their icons while they are built, so the source must be set before
    // buildObjects. It is cleared afterwards because the file system usually belongs to the
    // caller's stack frame.
    cPreviewTableInfo::s_SourceFileSystem = &fileSystem;
    cPreviewTableInfo::s_SourcePrefix = Qe::String(prefix);
    buildObjects(fileSystem, member(prefix, "PreviewTables.cfg"), m_Entries);
    buildObjects(fileSystem, member(prefix, "ExtraTables.cfg"), m_Entries);
    buildObjects(fileSystem, member(prefix, "Tournaments.cfg"), m_Tournaments);
    cPreviewTableInfo::s_SourceFileSystem = nullptr;
    cPreviewTableInfo::s_SourcePrefix.clear();

    cCrossPromotionManager::Get().LoadFrom(member(prefix, "CrossPromotion.cfg"), fileSystem);

    const Qe::String configPath = member(prefix, "Config.cfg");
    Qe::Config config;
    Qe::TextFileMessages messages(configPath);
    // The settings are touched only when the whole file parses without a message; otherwise those
    // of the game configuration or an earlier package stay.
    if (fileSystem.exists(configPath) && config.eloadFromFile(configPath, messages, &fileSystem) &&
        messages.isEmpty()) {
        readText(config, "FacebookActor", m_FacebookActor);
        readStartTip(config, m_StartTip);
        readText(config, "RegServerIP", m_RegServerIP);
        readS32(config, "CrossPromotionEnabled", m_CrossPromotionEnabled);
        readText(config, "GameHTTPLink", m_GameHTTPLink);
        readText(config, "GameHTTPIcon", m_GameHTTPIcon);
        readText(config, "StrServerIP", m_StrServerIP);
        readText(config, "GameServerIP", m_GameServerIP);
        readS32(config, "AppVersion", m_AppVersion);
        readS32(config, "ServerPort", m_ServerPort);
        readU32(config, "OldGameServerIP", m_OldGameServerIP);
        readU32(config, "OldGameServerPort", m_OldGameServerPort);
    } else {
        log_catalogue.write(Qe::WARNING, "catalogue: %n is missing or does not load cleanly; settings kept", configPath);
    }

    const Qe::String serversPath = member(prefix, "dlc_servers.txt");
    Qe::DynamicArray<char> servers;
    if (readWholeFile(fileSystem, serversPath, servers)) {
        // The old list goes only once the new file has been read, and the new one keeps the order
        // of its lines.
        m_DownloadServers.destroy();
        Qe::MemoryInputStream stream(servers.items, servers.count);
        Qe::String line;
        while (stream.readLine(line, kMaxLine)) m_DownloadServers.add(line);
    } else {
        log_catalogue.write(Qe::WARNING, "catalogue: %n is missing; the download servers are kept", serversPath);
    }

    // Raised last, when lists, settings and servers all belong to the new package.
    m_ChangeEvent.Trigger();
}

void PTSHandler::Update(float)
{
    if (!m_UpdateProcess) {
        const double now = s_Uptime();
        if (static_cast<double>(m_NextUpdateTime) < now) {
            if (s_CreateUpdateProcess) m_UpdateProcess = s_CreateUpdateProcess(m_Version);
            // The next start is counted from this start, not from its end, and moves on even when
            // no process was made. A start at uptime 10 allows the next one after 3610.
            m_NextUpdateTime = static_cast<f32>(now + UpdateInterval);
        }
        return;
    }
    // A finished process simply waits here, frame after frame, until the flow switch is over, so
    // entries are not replaced in the middle of it.
    if (m_UpdateProcess->GetState() != PlatformLib::eProcessState::Finished || s_IsFlowChanging()) return;
    // The local reference keeps the process and its data alive while the member is emptied.
    // Emptying it before the early returns lets a failed or useless update be followed by the next
    // scheduled one.
    PlatformLib::RCOReference<cCatalogUpdateProcess> process = m_UpdateProcess;
    m_UpdateProcess = nullptr;
    // Stricter than CreateFromFS: a download of the same version is dropped too.
    if (process->HasError() || process->GetNewVersion() <= m_Version) return;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> data = process->GetData();
    if (!data) return;
    CreateFromBuffer(data->GetData(), data->GetLength());
    m_ChangeEvent.Trigger();
}

cTournamentInfo* PTSHandler::GetTournamentOfTable(int contextId) const
{
    // A skin is looked up under its base table's context id. An id that the holder does not know,
    // or an entry without a base table, is searched as given.
    if (const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(contextId))
        if (entry->GetBaseTable()) contextId = entry->GetBaseTable()->m_ContextID;
    // The first running match in file order wins when two tournaments of one table overlap.
    for (int i = 0; i < m_Tournaments.count; ++i)
        if (m_Tournaments.items[i]->m_TableContextID == contextId && m_Tournaments.items[i]->IsOn())
            return m_Tournaments.items[i];
    return nullptr;
}

void PTSHandler::Clear()
{
    // Version and settings stay, and no change event is raised. Each list is emptied after its
    // objects are deleted, so the destructor can run this again after an earlier Clear.
    for (int i = 0; i < m_Entries.count; ++i) delete m_Entries.items[i];
    m_Entries.destroy();
    for (int i = 0; i < m_ConfigEntries.count; ++i) delete m_ConfigEntries.items[i];
    m_ConfigEntries.destroy();
    for (int i = 0; i < m_Tournaments.count; ++i) delete m_Tournaments.items[i];
    m_Tournaments.destroy();
    m_UpdateProcess = nullptr;
}

void PTSHandler::Reset()
{
    Clear();
    m_Version = -1;
    // An uptime that is not reached in practice, so Update starts nothing until Init puts the time
    // back to 0.
    m_NextUpdateTime = 1.0e10f;
    m_DownloadServers.destroy();
    m_GameHTTPLink.clear();
    m_GameHTTPIcon.clear();
    m_StartTip = sStartTip();
    m_AppVersion = 1;
    m_FacebookActor.clear();
    m_CrossPromotionEnabled = 0;
    m_StrServerIP.clear();
    m_ServerPort = 0;
    m_GameServerIP.clear();
    m_RegServerIP.clear();
    m_OldGameServerIP = 0;
    m_OldGameServerPort = 0;
}
