/*
 * Keeps a queue of notifications and shows them one at a time in message boxes, using a versioned
 * package that maps notification ids to links. OnStart loads the package, then OnWork drives a
 * state number: 0 starts an update, 1 waits for it, 2 waits for the main menu, 3 idles or shows
 * the queue's head, 4 waits for the open box. Queuing anything returns to 0, so the package is
 * checked before the notification appears. m_Pending stays true from queuing until a box closes or
 * the queue is found empty, and the start tip waits on it. OnWork returns false on every path, so
 * the manager runs until Destroy.
 */
#include "Process/Online/PushNotificationManager.h"

#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/SessionEvents.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "Process/Online/PackageDownloader.h"
#include "Process/Online/UpdatePackageProcesses.h"
#include "Process/PlatformLib/Singleton.h"
#include "qe/FileSystem.h"
#include "qe/Print.h"
#include "qe/Qep.h"
#include "qe/Stream.h"
#include "qe/Time.h"
#include "shell/Applet.h"
#include "shell/PlatformHelpers.h"
#include "shell/StringTable.h"
#include "tablelist/TableList.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"

#include <climits>

namespace {

constexpr const char* kPushPackageName = "PushNotifData.qep";
constexpr int kPushMaxLine = 1024;
constexpr int kPushMaxLink = 511;

double pushUptime() { return Qe::BigTime::uptime().toSeconds(); }

// Plain joining with no separator added, used twice for a package: "PushNotifData.qep" and "|"
// give the prefix, then the prefix and "version.txt" give "PushNotifData.qep|version.txt".
Qe::String pushMember(Qe::PureString prefix, const char* name)
{
    Qe::String s;
    s.format("%n%n", prefix, Qe::PureString(name));
    return s;
}

// Wraps the bytes as one file of an in-memory file system, so a package from disk and one from the
// network go through the same CreateFromFS. The caller's buffer must stay valid until this
// returns.
bool readPushPackage(cKPPushNotificationManager& manager, const void* bytes, int size, bool onlyNewer)
{
    Qe::SimpleMemoryFileSystem memory;
    memory.setNMaxOpenedFiles(8);
    Qe::SimpleMemoryFileSystem::File& file = memory.m_files.add();
    file.name = Qe::String(kPushPackageName);
    file.data = bytes;
    file.size = size;
    const bool read = manager.CreateFromFS(memory, pushMember(kPushPackageName, "|"), onlyNewer);
    memory.destroy();
    return read;
}

} // namespace

// The clock is a replaceable pointer; state 3 reads it to decide when the next update check is
// due.
double (*cKPPushNotificationManager::s_Uptime)() = &pushUptime;

// ------------------------------------------------------------- class record

tPushNotificationManagerClassRTI cKPPushNotificationManager::s_ClassRTI;

tPushNotificationManagerClassRTI::tPushNotificationManagerClassRTI()
    : tClassRTI<cKPPushNotificationManager>("cKPPushNotificationManager", nullptr)
{
}

void tPushNotificationManagerClassRTI::SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node,
                                                       cConfigSerializer* serializer)
{
    // Config nodes arrive with an untyped object pointer; one that is not a manager is ignored.
    if (cKPPushNotificationManager* manager = object.Get<cKPPushNotificationManager>())
        manager->SerializeCustom(node, serializer);
}

// ------------------------------------------------------------------ manager

cKPPushNotificationManager::cKPPushNotificationManager()
    : PlatformLib::Process(Qe::PureString("cKPPushNotificationManager"), true), m_Self(this)
{
}

cKPPushNotificationManager::~cKPPushNotificationManager() = default;

cKPPushNotificationManager* cKPPushNotificationManager::Get()
{
    return PlatformLib::Singleton<cKPPushNotificationManager>::Get();
}

bool cKPPushNotificationManager::Exists() { return PlatformLib::Singleton<cKPPushNotificationManager>::Exists(); }

void cKPPushNotificationManager::Destroy()
{
    // The manager leaves the singleton first, so from here on the rest of the teardown works
    // through this pointer alone.
    cKPPushNotificationManager* manager = PlatformLib::Singleton<cKPPushNotificationManager>::Release();
    if (!manager) return;
    // The box may hold a handler bound to this manager, so it is invalidated before the manager's
    // references go.
    if (manager->m_MessageBox) manager->m_MessageBox->Invalidate(true);
    manager->m_MessageBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
    manager->m_UpdateProcess = PlatformLib::RCOReference<cUpdatePushNotifDataProcess>();
    // The manager holds a reference to itself. Moving it to a local keeps the object alive through
    // Unregister; clearing m_Self alone could destroy it before that call.
    PlatformLib::RCOReference<cKPPushNotificationManager> self = manager->m_Self;
    manager->m_Self = PlatformLib::RCOReference<cKPPushNotificationManager>();
    manager->Unregister();
}

void cKPPushNotificationManager::Queue(const sNotificationData& notification)
{
    m_Queue.add(notification);
    // Restarts at the update step even when the manager was idle, because the notification may
    // need an id that only a newer package holds. A box already open is not disturbed: state 3
    // waits until no box is active.
    m_State = 0;
    m_Pending = true;
}

void cKPPushNotificationManager::TableReleased(const Qe::String& id, int tableId, int dialogType,
                                               const Qe::String& textKey, const Qe::String& uniqueId)
{
    sNotificationData n;
    n.id = id;
    n.tableId = tableId;
    n.dialogType = dialogType;
    n.textKey = textKey;
    n.uniqueId = uniqueId;
    n.kind = 0;
    Queue(n);
}

// No link is passed in: uniqueId is looked up in the package's data when the notification is about
// to be shown, so a package fetched in between counts.
void cKPPushNotificationManager::OpenURL(const Qe::String& id, const Qe::String& textKey, const Qe::String& uniqueId)
{
    sNotificationData n;
    n.id = id;
    n.textKey = textKey;
    n.uniqueId = uniqueId;
    n.kind = 1;
    Queue(n);
}

void cKPPushNotificationManager::Inform(const Qe::String& id, const Qe::String& textKey)
{
    sNotificationData n;
    n.id = id;
    n.textKey = textKey;
    n.kind = 2;
    Queue(n);
}

void cKPPushNotificationManager::MultiTableReleased(const Qe::String& id, const Qe::String& textKey,
                                                    const Qe::EmbeddedArray<Qe::String, 4>& tableNames)
{
    sNotificationData n;
    n.id = id;
    n.textKey = textKey;
    for (int i = 0; i < 4; ++i) n.tableNames[i] = tableNames[i];
    n.kind = 3;
    Queue(n);
}

void cKPPushNotificationManager::StartSkillzGame(const Qe::String& id)
{
    sNotificationData n;
    n.id = id;
    n.kind = 5;
    Queue(n);
}

void cKPPushNotificationManager::SetLastStartTipInfo(const Qe::String& key)
{
    m_RecentStartTipKey = key;
    // OnWork counts this down in every state and clears the key at zero; until then
    // ShowNotification drops table and inform notifications with the same text key.
    m_RecentStartTipTimer = RecentStartTipSeconds;
}

bool cKPPushNotificationManager::LastMessageKeyIsStartTipKey() const
{
    // Compares with the catalogue's current tip, not the one last shown. m_LastMessageKey is set
    // for table and inform boxes, not for link boxes.
    return m_LastMessageKey == Qe::PureString(gPTSHandler.m_StartTip.key);
}

// The flag gates only OnStart and the call to ShowNotification; updates and timers go on while no
// root screen is open.
void cKPPushNotificationManager::OnRootScreenOpened(cObjectPtr) { m_Enabled = true; }
void cKPPushNotificationManager::OnRootScreenClosed(cObjectPtr) { m_Enabled = false; }

// ------------------------------------------------------------------ package

bool cKPPushNotificationManager::LoadFromFile(Qe::PureString path, bool onlyNewer)
{
    Qe::FileSystemEntryInformation info;
    // A file that is absent or empty is an ordinary case and fails without a log line; the
    // failures below are logged.
    if (!Qe::fileSystem->getInformation(path, info) || info.size <= 0) return false;
    Qe::DynamicArray<char> bytes;
    // The size is tested before the read, so an oversized file is never brought into memory.
    if (info.size > PlatformLib::kMaxDownloadBytes || !readWholeFile(*Qe::fileSystem, path, bytes) || bytes.count == 0) {
        log_download.write(Qe::WARNING, "push: %n is too large or could not be read completely; not used", path);
        return false;
    }
    return readPushPackage(*this, bytes.items, bytes.count, onlyNewer);
}

void cKPPushNotificationManager::TryLoadCached()
{
    // A package replaced on disk is opened afresh.
    Qe::qepManager.closeCached(INT_MAX);
    Qe::String path;
    path.format("%n/%n", getLibraryPath(), Qe::PureString(kPushPackageName));
    LoadFromFile(path, true);
}

// Returns false only when version.txt cannot be read or the package is older than allowed. Once
// the version is taken the result is true, even when Config.cfg is absent or refused; m_Data then
// keeps what it held.
bool cKPPushNotificationManager::CreateFromFS(Qe::FileSystem& fileSystem, Qe::PureString prefix, bool onlyNewer)
{
    const Qe::String versionPath = pushMember(prefix, "version.txt");
    Qe::DynamicArray<char> bytes;
    if (!fileSystem.exists(versionPath) || !readWholeFile(fileSystem, versionPath, bytes)) {
        log_download.write(Qe::WARNING, "push: %n is missing; the package is ignored", versionPath);
        return false;
    }
    // Stays -1 when the first line is missing or not a whole number, which ranks below any real
    // version from 0 up.
    int version = -1;
    {
        Qe::MemoryInputStream stream(bytes.items, bytes.count);
        Qe::String line;
        if (stream.readLine(line, kPushMaxLine) && Qe::PureString(line).isS32()) version = Qe::PureString(line).asS32();
    }
    // An equal version is accepted: with 7 held, a package of 6 is refused, while 7 and 8 are both
    // loaded.
    if (onlyNewer && version < m_Version) return false;
    m_Version = version;
    PlatformLib::GameServerTelemetryStates::StatePushNotificationDataVersion().Set(version);

    const Qe::String configPath = pushMember(prefix, "Config.cfg");
    if (!fileSystem.exists(configPath)) return true;
    Qe::Config config;
    Qe::TextFileMessages messages(configPath);
    if (!config.eloadFromFile(configPath, messages, &fileSystem) || !messages.isEmpty()) {
        log_download.write(Qe::WARNING, "push: %n does not load cleanly; ignored: %n", configPath, messages.text);
        return true;
    }
    // The manager is the root object: every top-level key reaches it.
    cConfigSerializer serializer;
    serializer.SetFileSystem(&fileSystem);
    const cObjectPtr self(static_cast<void*>(this), &s_ClassRTI);
    // Each top-level node goes to the class record, which converts the pointer back and calls the
    // manager's own SerializeCustom; anything but a "Data" list is ignored there.
    for (int i = 0; i < config.nodes.count; ++i) s_ClassRTI.SerializeCustom(self, config.nodes[i], &serializer);
    return true;
}

void cKPPushNotificationManager::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer*)
{
    if (node.name != Qe::PureString("Data") || !node.value.isList()) return;
    // A block without its ID would leave a hole in the list: the whole list
    // is refused and the data held stays.
    for (int i = 0; i < node.value.count(); ++i) {
        const Qe::Config* block = node.value[i].getConfig();
        if (!block) continue;
        const Qe::ConfigNode* id = block->findNode(Qe::PureString("ID"));
        if (!id || !id->value.isText()) {
            log_download.write(Qe::WARNING, "push: a Data block has no ID; the data held stays");
            return;
        }
    }
    // The old entries go only after the whole list has passed the check above. An empty list
    // passes too and leaves no entries.
    m_Data.destroy();
    const bool limited = gApplet.IsLimitedDevice();
    for (int i = 0; i < node.value.count(); ++i) {
        const Qe::Config* block = node.value[i].getConfig();
        if (!block) continue;
        sDataEntry& entry = m_Data.add();
        // The first pass has already refused any list with a block lacking a text ID, so findNode
        // cannot return null here.
        if (!limited) entry.id = Qe::String(block->findNode(Qe::PureString("ID"))->value.getString());
        const Qe::ConfigNode* url = block->findNode(Qe::PureString("URL"));
        // The URL is optional: an entry without one is kept with an empty link, and a notification
        // that matches it is dropped when its turn comes.
        if (url && url->value.isText()) entry.url = Qe::String(url->value.getString());
    }
}

// ------------------------------------------------------------ state machine

bool cKPPushNotificationManager::OnStart(double)
{
    if (!m_Enabled) return false;
    // The order matters. This load takes its package whatever its version, which sets the
    // baseline; the Library copy is then accepted only if it is not older.
    LoadFromFile(Qe::PureString(kPushPackageName), false);
    TryLoadCached();
    return true;
}

bool cKPPushNotificationManager::OnWork(double dt)
{
    const float step = static_cast<float>(dt);
    if (m_RecentStartTipTimer > 0.0f) {
        m_RecentStartTipTimer -= step;
        if (m_RecentStartTipTimer <= 0.0f) {
            m_RecentStartTipTimer = 0.0f;
            m_RecentStartTipKey.clear();
        }
    }
    switch (m_State) {
    case 0:
        m_UpdateProcess = cUpdatePushNotifDataProcess::Create(m_Version);
        m_State = 1;
        return false;
    case 1: {
        if (m_UpdateProcess && m_UpdateProcess->GetState() != PlatformLib::eProcessState::Finished) return false;
        // The local reference keeps the finished process alive while its data is read, although
        // the member is cleared first.
        PlatformLib::RCOReference<cUpdatePushNotifDataProcess> process = m_UpdateProcess;
        m_UpdateProcess = PlatformLib::RCOReference<cUpdatePushNotifDataProcess>();
        m_State = 2;
        // A failed update is ignored: the package held stays.
        if (!process || process->HasError()) return false;
        PlatformLib::RCOReference<PlatformLib::DataBuffer> data = process->GetData();
        // The version the process reports must be strictly newer, and the package's own
        // version.txt is then tested again. With 7 held, a process reporting 9 with a package that
        // says 5 changes nothing.
        if (process->GetNewVersion() > m_Version && data && data->GetLength() > 0)
            readPushPackage(*this, data->GetData(), data->GetLength(), true);
        return false;
    }
    case 2:
        if (gApplet.m_MainMenuReached) m_State = 3;
        return false;
    case 3:
        // Sent once, on the first tick in this state after the flag was set, with an empty id if
        // nothing is queued.
        if (m_StartWithNotification) {
            m_StartWithNotification = false;
            cStartWithPushNotificationEvent(m_Queue.count > 0 ? m_Queue[0].id : Qe::String()).Trigger();
        }
        if (m_Queue.count == 0) {
            // Nothing waits any more (shown or dropped): the start tip may
            // come.
            m_Pending = false;
            const double now = s_Uptime();
            // With an empty queue the cycle repeats from state 0 each time the interval has run
            // out, passing through 1 and 2 back to here.
            if (now > static_cast<double>(m_NextUpdateTime)) {
                m_NextUpdateTime = static_cast<float>(now + UpdateInterval);
                m_State = 0;
            }
            return false;
        }
        if (m_Queue[0].kind < 0 || cGUIMsgBoxHandler::IsActiveNow()) return false;
        // The delay runs only while a notification waits and no box is active. With m_DelayReload
        // at 2 and ticks of 0.5 seconds, every fourth such tick ends it. It is reloaded even when
        // the manager is disabled, so a notification may wait up to a full delay after a root
        // screen opens.
        m_Delay -= step;
        if (m_Delay <= 0.0f) {
            m_Delay = m_DelayReload;
            if (m_Enabled) ShowNotification();
        }
        return false;
    case 4: {
        // A missing box counts as state 0. This poll is the only way back to state 3 for a table
        // box, whose button has an empty handler, and it also covers boxes that end without
        // calling theirs.
        const int state = m_MessageBox ? static_cast<int>(m_MessageBox->GetState()) : 0;
        if (state == 0 || state >= static_cast<int>(PlatformLib::eProcessState::Finished)) {
            m_Pending = false;
            m_State = 3;
        }
        return false;
    }
    default:
        m_State = 3;
        return false;
    }
}

cGUIMsgBoxProcess* cKPPushNotificationManager::OpenBox(const Qe::String& textKey, cGUIMsgBoxProcess::Handler action)
{
    // Held in a member so that state 4 can poll the box and Destroy can invalidate it.
    m_MessageBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>(new cGUIMsgBoxProcess(Qe::PureString(textKey), 2, 1, 0));
    m_MessageBox->AddFunction(Qe::PureString("CONTINUE"), 0, action, 0);
    return m_MessageBox.Get();
}

void cKPPushNotificationManager::DropHead()
{
    if (m_Queue.count > 0) m_Queue.removeAt(0);
}

// Needs a non-empty queue. Each call either drops the head without a box and stays in state 3, or
// opens a box and moves to state 4.
void cKPPushNotificationManager::ShowNotification()
{
    m_MessageBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
    // This refers into the queue, so in every case DropHead comes after the last use of head.
    sNotificationData& head = m_Queue[0];
    // Sent before the checks below, so notifications that are dropped unseen are reported too.
    cPushNotificationReceivedEvent(head.id).Trigger();
    switch (head.kind) {
    case 0: {
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(head.tableId);
        // A table release is news only for a known table that is neither startable already nor a
        // base table, and whose text was not just shown as the start tip.
        if (!entry || entry->IsStartable() || entry->IsBaseTable() || m_RecentStartTipKey == Qe::PureString(head.textKey)) {
            DropHead();
            return;
        }
        m_LastMessageKey = head.textKey;
        OpenBox(head.textKey, cGUIMsgBoxProcess::Handler());
        DropHead();
        m_State = 4;
        return;
    }
    case 1: {
        head.link.clear();
        // An entry without an ID (every entry on a limited device) matches
        // nothing: an empty unique id must not pick the first link.
        if (!head.uniqueId.isEmpty())
            for (int i = 0; i < m_Data.count; ++i)
                if (m_Data[i].id == Qe::PureString(head.uniqueId)) {
                    head.link = m_Data[i].url;
                    break;
                }
        // The length is tested before the text goes into the 512-byte buffer: 511 characters plus
        // the terminator just fit, and 512 are refused. OnURLDialogClosed relies on the same limit
        // for its own buffer.
        if (head.link.isEmpty() || head.link.length() > kPushMaxLink || !isLinkAllowed(Qe::StringZeroTerminator<512>(head.link).get())) {
            if (!head.link.isEmpty()) log_download.write(Qe::WARNING, "push: a notification's link is refused");
            DropHead();
            return;
        }
        // Unlike the other kinds, the head stays queued while the box is open, because
        // OnURLDialogClosed takes the link from m_Queue[0]. New notifications are added behind it
        // and do not shift it.
        OpenBox(head.textKey,
                cGUIMsgBoxProcess::Handler::create<cKPPushNotificationManager, &cKPPushNotificationManager::OnURLDialogClosed>(this));
        m_State = 4;
        return;
    }
    case 2: {
        // A key with no text in the string table is dropped rather than shown as an empty box.
        const bool hasText = StringTable::sInstance.getData(Qe::PureString(head.textKey)).length() > 0;
        if (!hasText || m_RecentStartTipKey == Qe::PureString(head.textKey)) {
            DropHead();
            return;
        }
        m_LastMessageKey = head.textKey;
        OpenBox(head.textKey,
                cGUIMsgBoxProcess::Handler::create<cKPPushNotificationManager, &cKPPushNotificationManager::OnInformDialogClosed>(this));
        DropHead();
        m_State = 4;
        return;
    }
    default:
        // A kind with no case above leaves the queue at once, so it cannot block those behind it.
        DropHead();
        return;
    }
}

// A dialog answered by its button is closed: its notification no longer
// holds the start tip back.
void cKPPushNotificationManager::OnInformDialogClosed(cGUIMsgBoxProcess*)
{
    m_State = 3;
    m_Pending = false;
}

void cKPPushNotificationManager::OnURLDialogClosed(cGUIMsgBoxProcess*)
{
    m_State = 3;
    m_Pending = false;
    if (m_Queue.count == 0) return;
    const Qe::StringZeroTerminator<512> link(m_Queue[0].link);
    // The link is opened while its notification is still at the head; only then is the head
    // removed, so it is not shown again.
    openLink(link.get());
    DropHead();
}
