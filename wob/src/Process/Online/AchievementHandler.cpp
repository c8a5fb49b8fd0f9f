/*
 * Keeps a list of achievement ids with an unlocked flag for the current player and fills it from
 * two sides: unlock requests set a flag at once, while OnWork asks Game Center about the locked
 * ids, one at a time. An id joins the list when it is first queried or unlocked. Network user
 * events choose the player, and a different player clears the flags and restarts the checks.
 * Trophy groups are separate data: Init has the configuration reader build them, and the handler
 * owns them afterwards. Every change that could alter a displayed mark raises the version counter.
 */
#include "Process/Online/AchievementHandler.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/DownloadEvents.h"
#include "Events/TableEvents.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "Process/Online/OnlineService.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "shell/AnalyticsGlue.h"
#include "shell/GameServiceGlue.h"
#include "shell/Net.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

#include <climits>

namespace {

Qe::Log log_achievements(Qe::log, "achievements", Qe::INFO);

// The text of a key of a trophy block, or null when the key is missing or
// not a plain text.
const Qe::ConfigValue* achievementTextValue(const Qe::Config& block, const char* key)
{
    // The result points into the block and is not a copy, so it must not outlive the loaded
    // configuration.
    const Qe::ConfigNode* node = block.findNode(Qe::PureString(key));
    return node && node->value.isText() ? &node->value : nullptr;
}

// `text` cut to `maxBytes` at a character boundary; a cut is logged.
Qe::String achievementFieldText(Qe::PureString text, int maxBytes, const char* key)
{
    // The limit counts bytes, not characters. With a limit of 32, a longer text whose three-byte
    // character starts at byte 31 is cut to 30 bytes.
    const Qe::PureString cut = Analytics::CutUtf8(text, maxBytes);
    if (cut.length() != text.length())
        log_achievements.write(Qe::WARNING, "SocialTrophyList.cfg: %n \"%n\" is longer than %n bytes; cut", key, text,
                               maxBytes);
    return Qe::String(cut);
}

} // namespace

// ---- trophy groups ------------------------------------------------------------

class cPinballSocialTrophyGroupRTI : public tClassRTI<cPinballSocialTrophyGroup> {
public:
    cPinballSocialTrophyGroupRTI(const char* name, tChildRTIClass::Initializer init)
        : tClassRTI<cPinballSocialTrophyGroup>(name, init)
    {
    }
    // Called with one key at a time; keys other than these three are passed over without a
    // warning.
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer*) override
    {
        cPinballSocialTrophyGroup* group = object.Get<cPinballSocialTrophyGroup>();
        if (!group) return;
        const Qe::PureString key = node.name;
        if (key == "ID") {
            const Qe::PureString text = node.value.getString();
            // The range is tested on the 64-bit value before narrowing. "3000000000" is a valid
            // 64-bit number but exceeds 2147483647, so it is ignored and m_ID keeps its -1.
            if (node.value.isText() && text.isS64() && text.asS64() >= INT_MIN && text.asS64() <= INT_MAX)
                group->m_ID = static_cast<int>(text.asS64());
            else
                log_achievements.write(Qe::WARNING, "SocialTrophyList.cfg: ID is not a 32-bit number; ignored");
        } else if (key == "TextureName") {
            if (node.value.isText())
                group->SetTextureName(Qe::String(node.value.getString()));
            else
                log_achievements.write(Qe::WARNING, "SocialTrophyList.cfg: TextureName is not a text; ignored");
        } else if (key == "Trophies") {
            group->ReadTrophies(node.value);
        }
    }
};


// The initializer registers no fields because SerializeCustom reads the keys itself.
cPinballSocialTrophyGroupRTI cPinballSocialTrophyGroup::s_ClassRTI("cPinballSocialTrophyGroup",
                                                                  [](tChildRTIClass&) {});

cClassRTIBase* cPinballSocialTrophyGroup::GetClass() const { return &s_ClassRTI; }

void cPinballSocialTrophyGroup::SetTextureName(const Qe::String& name)
{
    m_TextureName = name;
    if (!m_Icon.Create(name, true))
        log_achievements.write(Qe::WARNING, "SocialTrophyList.cfg: icon \"%n\" is refused; the group has no icon",
                               name);
}

// Appends the usable trophies in file order. The index in the warnings is the position in the
// file's list, which differs from GetTrophy's index once a block was skipped: if block 1 is
// dropped, block 2 becomes trophy 1.
void cPinballSocialTrophyGroup::ReadTrophies(const Qe::ConfigValue& list)
{
    for (int i = 0; i < list.count(); ++i) {
        const Qe::Config* block = list[i].getConfig();
        if (!block) continue;
        const Qe::ConfigValue* id = achievementTextValue(*block, "SystemID");
        const Qe::ConfigValue* name = achievementTextValue(*block, "Name");
        const Qe::ConfigValue* desc = achievementTextValue(*block, "Desc");
        const Qe::ConfigValue* picture = achievementTextValue(*block, "Texture");
        if (!id || !name || !desc || !picture) {
            log_achievements.write(Qe::WARNING,
                                   "SocialTrophyList.cfg: trophy %n lacks SystemID, Name, Desc or Texture; skipped", i);
            continue;
        }
        const Qe::PureString idText = id->getString();
        if (!idText.isS64() || idText.asS64() < INT_MIN || idText.asS64() > INT_MAX) {
            log_achievements.write(Qe::WARNING, "SocialTrophyList.cfg: trophy %n has no 32-bit SystemID; skipped", i);
            continue;
        }
        sTrophyEntry entry;
        entry.systemId = static_cast<int>(idText.asS64());
        entry.name = achievementFieldText(name->getString(), MaxText, "Name");
        entry.desc = achievementFieldText(desc->getString(), MaxText, "Desc");
        const Qe::ConfigValue* unlocked = achievementTextValue(*block, "UnlockedDesc");
        // The fallback takes the description already cut above, so a long "Desc" is logged only
        // once.
        entry.unlockedDesc = unlocked ? achievementFieldText(unlocked->getString(), MaxText, "UnlockedDesc") : entry.desc;
        entry.picture = achievementFieldText(picture->getString(), MaxPicture, "Texture");
        m_Trophies.add(entry);
    }
}

// ---- the handler ----------------------------------------------------------------

cPinballAchievementHandler::cPinballAchievementHandler() : Service("PinballAchievementHandler", true)
{
    net.userEvent.Register<cPinballAchievementHandler, &cPinballAchievementHandler::OnUserEvent>(this);
}

cPinballAchievementHandler::~cPinballAchievementHandler()
{
    // The event holds a pointer to this handler, so it must be unregistered before the object goes
    // away.
    net.userEvent.UnregisterEventHandler(this);
    if (!m_Check.IsNull()) m_Check->Cancel();
    ClearGroups();
}

cPinballAchievementHandler* cPinballAchievementHandler::Get()
{
    return PlatformLib::Singleton<cPinballAchievementHandler>::Get();
}

bool cPinballAchievementHandler::Exists() { return PlatformLib::Singleton<cPinballAchievementHandler>::Exists(); }

void cPinballAchievementHandler::Destroy()
{
    // Get creates the handler on first use; without this test, a call with no handler would build
    // one just to delete it.
    if (!Exists()) return;
    cPinballAchievementHandler* handler = Get();
    handler->ClearGroups();
    destroyOnlineService<cPinballAchievementHandler>();
}

// The handler owns its groups through plain pointers, so pointers from GetSocialTrophyGrp are
// invalid after this, including after a repeated Init.
void cPinballAchievementHandler::ClearGroups()
{
    for (int i = 0; i < m_Groups.count; ++i) delete m_Groups[i];
    m_Groups.destroy();
}

void cPinballAchievementHandler::Init(Qe::PureString path, Qe::FileSystem* fs)
{
    ClearGroups();
    Qe::Config* config = nullptr;
    cGUIDefaultConfigLoader* loader = gGUIConfigLoader;
    // Lives on the stack until Init returns, so the loader that loaded the configuration can also
    // release it below.
    cGUIDefaultConfigLoader fallback;
    if (!loader) loader = &fallback;
    if (loader->TryLoadConfig(path, config, fs) == 0 && config) {
        cConfigSerializer serializer;
        if (fs) serializer.SetFileSystem(fs);
        serializer.Create(*config);
        const Qe::DynamicArray<cObjectPtr>& objects = serializer.GetObjects();
        for (int i = 0; i < objects.count; ++i) {
            cObjectPtr object = objects[i];
            if (object.IsNull()) continue;
            // Classes are compared by the address of their RTI object, so only an exact match
            // passes. Anything else is deleted here, since no one takes it over.
            if (object.GetClass() != &cPinballSocialTrophyGroup::s_ClassRTI) {
                log_achievements.write(Qe::WARNING, "%n: a %n is no trophy group; dropped", path,
                                       object.GetClass()->GetClassName());
                object.Delete();
                continue;
            }
            cPinballSocialTrophyGroup* group = static_cast<cPinballSocialTrophyGroup*>(object.GetObject());
            if (!group->HasIcon())
                log_achievements.write(Qe::WARNING, "%n: group %n has no TextureName; it shows no icon", path,
                                       group->GetID());
            // From here the group belongs to m_Groups and is deleted by ClearGroups.
            m_Groups.add(group);
        }
        loader->ReleaseConfig(*config);
    } else if (config) {
        // A failed load can still hand back a configuration, which has to be released too.
        loader->ReleaseConfig(*config);
    }
    for (int i = 0; i < m_Groups.count; ++i)
        if (m_Groups[i]->HasIcon()) m_Groups[i]->GetIcon().Upload();
    m_Delay = 0.0f;
}

int cPinballAchievementHandler::InitFullGame(bool)
{
    m_FullGame = true;
    return 0;
}

bool cPinballAchievementHandler::AchievementsEnabled() const { return m_FullGame && net.IsUserOnline(); }

int cPinballAchievementHandler::FindInfo(int id) const
{
    for (int i = 0; i < m_Infos.count; ++i)
        if (m_Infos[i].id == id) return i;
    return -1;
}

// A query also enrols the id. The first question about id 7 adds it as locked and returns false;
// once OnWork has checked it and the platform confirms it, the next question returns true. Without
// the full game nothing is enrolled.
bool cPinballAchievementHandler::IsAchivementUnlocked(int id)
{
    if (!m_FullGame) return false;
    const int at = FindInfo(id);
    if (at >= 0) return m_Infos[at].unlocked;
    m_Infos.add(sAchiInfo{id, false});
    return false;
}

void cPinballAchievementHandler::SetUnlocked(int id)
{
    ++m_Version;
    // Comes before the test for a known unlock, so each request is reported to the platform, while
    // the two events below fire only when the flag changes from locked to unlocked.
    cPinballUnlockAchievement::Create(id);
    int at = FindInfo(id);
    if (at >= 0 && m_Infos[at].unlocked) return;
    if (at < 0) {
        m_Infos.add(sAchiInfo{id, true});
    } else {
        m_Infos[at].unlocked = true;
    }
    unlockedEvent.Trigger(id);
    cPinballAchievementEventBase().Trigger(id);
}

void cPinballAchievementHandler::SetUnlockedIfNot(int id)
{
    if (!IsAchivementUnlocked(id)) SetUnlocked(id);
}

int cPinballAchievementHandler::FindSocialTrophyGrp(int id) const
{
    for (int i = 0; i < m_Groups.count; ++i)
        if (m_Groups[i]->GetID() == id) return i;
    return -1;
}

// Keeps the ids and clears only their flags, so the same achievements are checked again from the
// start. The running check is dropped along with the index, because its answer would otherwise be
// stored under the wrong entry or player.
void cPinballAchievementHandler::Reset()
{
    m_CheckIndex = 0;
    if (!m_Check.IsNull()) {
        m_Check->Cancel();
        m_Check.Clear();
    }
    for (int i = 0; i < m_Infos.count; ++i) m_Infos[i].unlocked = false;
    ++m_Version;
}

void cPinballAchievementHandler::OnUserEvent(int code)
{
    switch (code) {
    case Net::UserLoggedIn:
    case Net::UserChanged: {
        const PlatformLib::OnlineID& player = net.GetUserOnlineID();
        if (player.id == m_Player.id) return;
        m_Player = player;
        m_Delay = 1.0f;
        // m_ResetPlayer survives a logout, unlike m_Player. If player 5 logs out and returns, the
        // flags stay; if player 6 logs in instead, they are reset.
        if (m_ResetPlayer.id != player.id) {
            m_ResetPlayer = player;
            Reset();
        }
        return;
    }
    case Net::UserLoggedOut:
        m_Player = PlatformLib::OnlineID();
        return;
    default:
        Qe::fatal("achievement handler: unknown player event");
    }
}

bool cPinballAchievementHandler::OnStart(double)
{
    // Catches up with a login that took place before the handler could receive its event.
    if (net.GetUserOnlineID().id != m_Player.id) OnUserEvent(Net::UserLoggedIn);
    return true;
}

bool cPinballAchievementHandler::OnWork(double dt)
{
    if (m_Player.id == -1) return false;
    if (m_Delay > 0.0f) {
        m_Delay -= static_cast<float>(dt);
        return false;
    }
    // m_CheckIndex walks the list with at most one check in flight. Entries are only ever
    // appended, so the index still names the checked id when the answer arrives, and ids added
    // later are reached in turn.
    if (m_Check.IsNull()) {
        if (m_CheckIndex < m_Infos.count) {
            if (m_Infos[m_CheckIndex].unlocked)
                ++m_CheckIndex;
            else
                m_Check = cPinballCheckAchiProcess::Create(m_Infos[m_CheckIndex].id);
        }
        return false;
    }
    if (m_Check->GetState() != PlatformLib::eProcessState::Finished) return false;
    if (!m_Check->HasError() && m_CheckIndex < m_Infos.count) {
        // The answer can only set the flag, so an unlock made while the check was running is not
        // undone. No event fires for achievements found this way.
        if (m_Check->GetResult()) m_Infos[m_CheckIndex].unlocked = true;
    }
    m_Check.Clear();
    // Moves on even after an error; that id is not asked about again until Reset returns the index
    // to 0.
    ++m_CheckIndex;
    ++m_Version;
    return false;
}

bool cPinballAchievementHandler::OnStop(double)
{
    if (!m_Check.IsNull()) {
        m_Check->Cancel();
        m_Check.Clear();
    }
    return true;
}

// ---- platform processes -----------------------------------------------------------

cPinballCheckAchiProcess::cPinballCheckAchiProcess(int id) : Process("cPinballCheckAchiProcess", true), m_ID(id) {}

PlatformLib::RCOReference<cPinballCheckAchiProcess> cPinballCheckAchiProcess::Create(int id)
{
    return PlatformLib::RCOReference<cPinballCheckAchiProcess>(new cAppleCheckAchiProcess(id));
}

bool cAppleCheckAchiProcess::OnWork(double)
{
    // The answer is read directly, so this process finishes in its first step.
    m_Result = GameCenter::isAchievementUnlocked(GameCenter::convertAchievement(m_ID)) ? 1 : 0;
    return true;
}

cPinballUnlockAchievement::cPinballUnlockAchievement(int id) : Process("cPinballUnlockAchievement", true), m_ID(id) {}

PlatformLib::RCOReference<cPinballUnlockAchievement> cPinballUnlockAchievement::Create(int id)
{
    return PlatformLib::RCOReference<cPinballUnlockAchievement>(new cAppleUnlockAchievement(id));
}

bool cAppleUnlockAchievement::OnWork(double)
{
    switch (m_Phase) {
    case 0:
        // The phase advances before the call, so the report is sent at most once. Without an
        // authenticated player nothing is sent, and the process still ends on its next step.
        m_Phase = 2;
        if (GameCenter::IsAuthenticated()) GameCenter::unlockAchievement(GameCenter::convertAchievement(m_ID));
        return false;
    case 1:
        return false;
    case 2:
        return true;
    default:
        Qe::fatal("unlock achievement: unknown phase");
    }
}

// ---- development aid ------------------------------------------------------------------

cDebugAchievementUnlockerProcess::cDebugAchievementUnlockerProcess()
    : Process("cDebugAchievementUnlockerProcess", true)
{
    cPinballTableLoadedEvent::s_ClassRTI.m_Event
        .Register<cDebugAchievementUnlockerProcess, &cDebugAchievementUnlockerProcess::OnTableLoaded>(this);
}

cDebugAchievementUnlockerProcess::~cDebugAchievementUnlockerProcess()
{
    cPinballTableLoadedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(this);
}

void cDebugAchievementUnlockerProcess::SetActive(bool active)
{
    m_Active = active;
    m_Count = 0;
    m_Timer = 0.0f;
}

// A newly loaded table starts again at its first achievement with a full wait.
void cDebugAchievementUnlockerProcess::OnTableLoaded(cObjectPtr)
{
    m_Count = 0;
    m_Timer = 0.0f;
}

bool cDebugAchievementUnlockerProcess::OnWork(double dt)
{
    if (!m_Active) return false;
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    PlayTable* table = flow ? flow->playTable(0) : nullptr;
    if (!table) return false;
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(table->info().contextId);
    // Switches itself off after the last achievement or when the table has no catalogue entry.
    // With three achievements, indices 0, 1 and 2 are earned after about 5, 10 and 15 s, and the
    // next step ends the run.
    if (!entry || m_Count >= entry->GetAchivementNum()) {
        m_Active = false;
        return false;
    }
    m_Timer += static_cast<float>(dt);
    if (m_Timer < 5.0f) return false;
    // Starting from zero instead of subtracting 5 means a long frame earns one achievement, not
    // several in a row.
    m_Timer = 0.0f;
    table->achievementEarned(m_Count++);
    return false;
}
