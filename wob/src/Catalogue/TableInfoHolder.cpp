/*
 * Merges two sources into one entry per context id: the installed descriptions in tableInfo and
 * the catalogue entries held by gPTSHandler. An entry's getters answer from the installed
 * description first, then from the catalogue entry, then with a default. Init, Update and
 * OnPTSStampEvent share one order: add or drop sources on the entries, let CheckSkins combine each
 * base table with its skins, then let OnTablesChanged sort and notify. Skins and base tables point
 * at each other with raw pointers, which stay valid because gTableInfoHolder owns the entries.
 * Skin choices are kept in the user profile's table nodes.
 */
#include "Catalogue/TableInfoHolder.h"

#include "Catalogue/CatalogueLog.h"
#include "Catalogue/PTSHandler.h"
#include "Catalogue/PreviewTableInfo.h"
#include "Events/CommonEvents.h"
#include "Events/EventHooks.h"
#include "shell/StringTable.h"
#include "shell/UserProfile.h"
#include "tablelist/TableList.h"

cTableInfoHolder gTableInfoHolder;
Qe::Log log_catalogue(Qe::log, "catalogue", Qe::INFO);

namespace {

// Colour of an entry with neither source. The getters return a pointer to it, so it must have
// static storage.
constexpr f32 kWhite[3] = {1.0f, 1.0f, 1.0f};
constexpr int kNotInstalledKeyOffset = 2048;
// Bit in a skin's profile node that marks it as the selected skin of its base table; the other
// bits are left untouched here.
constexpr u32 kSelectedSkinFlag = 2;

// The profile keeps table nodes for context ids 0-127 only; the skin steps
// leave every other id alone.
sTableNodeAlt* profileNode(int contextId) { return userProfile.tableNodeAlt(contextId); }

// A source without a texture clears the icon, so an entry does not keep showing the picture of an
// earlier source.
void takeTexture(cGUIQETexture& icon, const cGUIQETexture& source)
{
    if (source.GetTexture()) icon.Create(source);
    else icon.Destroy();
}

void takeTexture(cGUIQETexture& icon, Qe::PlaneTexture* texture)
{
    if (texture) icon.CreateRef(texture);
    else icon.Destroy();
}

} // namespace

// ---- entries ----------------------------------------------------------------

int cTableInfoBase::GUIFunctor::key(const cTableInfoBase& entry)
{
    // The offset puts entries in another state behind the installed ones as long as sort indexes
    // stay below 2048: an installed entry with index 30 gives 30, a downloadable one with index 5
    // gives 2053. The state is tested rather than m_Installed, so a base table raised by an
    // installed skin sorts with the installed ones.
    return entry.m_State == TTL_Installed ? entry.m_SortIndex : entry.m_SortIndex + kNotInstalledKeyOffset;
}

// A new entry has no source and stays a placeholder until AddDataSource fills it or CheckSkins
// raises its state.
cTableInfoBase::cTableInfoBase(int contextId) : m_ContextID(contextId) {}

cTableInfoBase::~cTableInfoBase()
{
    m_Icon.Destroy();
    m_Icon2.Destroy();
}

bool cTableInfoBase::IsVisible() const
{
    return m_Visible && (m_State == TTL_ComingSoon || m_State == TTL_Downloadable || m_State == TTL_Installed);
}

// A placeholder that linkToBase made has no source yet and answers false, even when skins already
// hang on it.
bool cTableInfoBase::IsBaseTable() const
{
    if (m_Installed) return m_TableInfo.baseTable;
    if (m_Preview) return m_Preview->m_BaseTable;
    return false;
}

bool cTableInfoBase::IsGroup() const { return m_Preview && m_Preview->m_IsGroup; }

bool cTableInfoBase::IsRealGroup() const
{
    // -1 stands for no group; without this test all ungrouped entries would count as members of
    // one group.
    if (m_GroupID == -1) return false;
    int members = 0;
    for (int i = 0; i < gTableInfoHolder.m_Entries.count; ++i)
        if (gTableInfoHolder.m_Entries.items[i]->m_GroupID == m_GroupID) ++members;
    // The count includes this entry itself, so more than one means that another entry shares the
    // group.
    return members > 1;
}

namespace {

// Skins come from outside data and may name each other in a ring: the
// walks down the skins stop after this many levels.
constexpr int kMaxSkinDepth = 16;

// Depth first: an entry is new when a skin below it that is not installed is new, or when its own
// catalogue entry is. Installed skins are skipped together with everything below them. At the
// depth limit the entry's own catalogue entry is still asked.
bool isNewTable(const cTableInfoBase& entry, int depth)
{
    if (depth < kMaxSkinDepth)
        for (int i = 0; i < entry.m_Skins.count; ++i)
            if (!entry.m_Skins.items[i]->m_Installed && isNewTable(*entry.m_Skins.items[i], depth + 1)) return true;
    return entry.m_Preview && entry.m_Preview->IsNew();
}

} // namespace

bool cTableInfoBase::IsNewTable() const { return isNewTable(*this, 0); }

// Needs both sources. Installed version 3 against catalogue version 4 gives true; equal versions
// give false.
bool cTableInfoBase::IsUpdateAvailable() const
{
    return m_Preview && m_Installed && m_TableInfo.version < m_Preview->m_UpdatetoVersion;
}

bool cTableInfoBase::IsFreeTable() const { return m_Preview && m_Preview->m_FreeTable; }

// An installed description holds the text itself, while a catalogue entry holds a string table key
// that is looked up on each call.
Qe::PureUcs2 cTableInfoBase::GetName() const
{
    if (m_Installed) return m_TableInfo.name;
    if (m_Preview) return StringTable::sInstance.getData(m_Preview->m_NameKey);
    return StringTable::sInstance.getData(Qe::PureString());
}

Qe::PureUcs2 cTableInfoBase::GetDescription() const
{
    if (m_Installed) return m_TableInfo.description;
    if (m_Preview) return StringTable::sInstance.getData(m_Preview->m_DescriptionKey);
    return StringTable::sInstance.getData(Qe::PureString());
}

Qe::PureString cTableInfoBase::GetShortName() const
{
    if (m_Installed) return m_TableInfo.shortName;
    if (m_Preview) return m_Preview->m_ShortName;
    return Qe::PureString();
}

int cTableInfoBase::GetNameVO() const { return m_Installed ? m_TableInfo.spokenNameSound : -1; }

Qe::PureString cTableInfoBase::GetDataPath() const
{
    return m_Installed ? Qe::PureString(m_TableInfo.dataPath) : Qe::PureString();
}

Qe::PureString cTableInfoBase::GetSkinPath() const
{
    if (m_Installed) return m_TableInfo.skinFolder;
    if (m_Preview) return m_Preview->m_SkinPath;
    return Qe::PureString();
}

const f32* cTableInfoBase::GetSkinColor1() const
{
    if (m_Installed) return m_TableInfo.skinColor1;
    if (m_Preview) return m_Preview->m_SkinColor1;
    return kWhite;
}

const f32* cTableInfoBase::GetSkinColor2() const
{
    if (m_Installed) return m_TableInfo.skinColor2;
    if (m_Preview) return m_Preview->m_SkinColor2;
    return kWhite;
}

Qe::Texture* cTableInfoBase::GetIconTexture(bool) const { return m_Icon.GetTexture(); }

// Falls back to the normal icon when the entry has no separate unlocked picture.
Qe::Texture* cTableInfoBase::GetIconTextureUnlocked(bool large) const
{
    return m_Icon2.GetTexture() ? m_Icon2.GetTexture() : GetIconTexture(large);
}

int cTableInfoBase::GetRequiredAppVersion() const
{
    if (m_Installed) return m_TableInfo.appVersion;
    if (m_Preview) return m_Preview->m_RequiredAppVersion;
    // The largest 32-bit integer: an entry without a source asks for more than a real app version
    // can offer.
    return 2147483647;
}

// The ids fill the array from the front and the first -1 ends them; a full array is ended by the
// bound.
int cTableInfoBase::GetAchivementNum() const
{
    if (!m_Installed) return 0;
    int n = 0;
    while (n < TableInfo::kAchievements && m_TableInfo.achievementIds[n] != -1) ++n;
    return n;
}

int cTableInfoBase::GetAchivementId(int index) const
{
    if (!m_Installed || index < 0 || index >= TableInfo::kAchievements) return -1;
    return m_TableInfo.achievementIds[index];
}

// The id of what would really be played: follows the active skins down from a base table to the
// first entry that is no base table or has no active skin. There the installed id wins unless it
// is -1, then the catalogue's is used.
int cTableInfoBase::GetPLTID() const
{
    const cTableInfoBase* entry = this;
    for (int depth = 0; depth < kMaxSkinDepth && entry->IsBaseTable(); ++depth) {
        const Qe::SharedPointer<cTableInfoBase> skin = entry->GetActiveSkin();
        if (!skin) break;
        // The raw pointer outlives the local reference because the holder's entry array keeps the
        // skin alive.
        entry = skin.get();
    }
    if (entry->m_Installed && entry->m_TableInfo.platformTableId != -1) return entry->m_TableInfo.platformTableId;
    if (entry->m_Preview) return entry->m_Preview->m_PLTID;
    return -1;
}

Qe::PureString cTableInfoBase::GetPackageName() const
{
    return m_Preview ? Qe::PureString(m_Preview->m_PackageName) : Qe::PureString();
}

Qe::PureString cTableInfoBase::GetPackageDescription() const
{
    return m_Preview ? Qe::PureString(m_Preview->m_PackageDesc) : Qe::PureString();
}

// The catalogue's file name wins; without one the name is built from the package name, so package
// "Abc" gives "Abc.qep". Without extension a file name is cut at its first dot: "a.b.qep" becomes
// "a".
Qe::String cTableInfoBase::GetFileName(bool withExtension) const
{
    if (!m_Preview) return Qe::String();
    const Qe::String& file = m_Preview->m_FileName;
    if (file.length() > 0) {
        if (withExtension) return file;
        const int dot = Qe::PureString(file).firstIndexOf(".");
        return dot < 0 ? file : Qe::String(file.data(), dot);
    }
    Qe::String name(m_Preview->m_PackageName);
    if (withExtension) name += Qe::PureString(".qep");
    return name;
}

Qe::PureString cTableInfoBase::GetFeatures() const
{
    return m_Preview ? Qe::PureString(m_Preview->m_FeaturesKey) : Qe::PureString();
}

Qe::PureString cTableInfoBase::GetTrailer() const
{
    return m_Preview ? Qe::PureString(m_Preview->m_TrailerURL) : Qe::PureString();
}

Qe::PureString cTableInfoBase::GetComingSoonMsgKey() const
{
    if (m_Preview && m_Preview->m_ComingSoonPopupKey.length() > 0) return m_Preview->m_ComingSoonPopupKey;
    return Qe::PureString("COMING_SOON_MESSAGE");
}

// Null also when the active id is not among the linked skins, so callers must test the result.
Qe::SharedPointer<cTableInfoBase> cTableInfoBase::GetActiveSkin() const
{
    if (m_ActiveSkin == -1) return nullptr;
    for (int i = 0; i < m_Skins.count; ++i)
        if (m_Skins.items[i]->m_ContextID == m_ActiveSkin) return m_Skins.items[i];
    return nullptr;
}

// Takes only ids of linked skins; any other id changes nothing and writes nothing. The choice
// moves the selected flag in the profile and saves it. For a skin without a profile node the
// choice lives in this entry alone.
void cTableInfoBase::SetActiveSkin(int contextId)
{
    bool found = false;
    for (int i = 0; i < m_Skins.count && !found; ++i) found = m_Skins.items[i]->m_ContextID == contextId;
    if (!found) return;
    m_ActiveSkin = static_cast<s8>(contextId);
    // From now on CheckDefaulSelectedSkin leaves the choice alone.
    m_SkinChosen = true;
    // m_StoredSkin is the skin whose flag was set, which can differ from the active one, since
    // CheckSkins picks a default without flagging it. With 12 stored and 15 chosen, node 12 loses
    // the flag and node 15 gets it, so one skin stays marked.
    if (m_StoredSkin != -1)
        if (sTableNodeAlt* node = profileNode(m_StoredSkin)) node->flags &= ~kSelectedSkinFlag;
    m_StoredSkin = static_cast<s8>(contextId);
    if (contextId != -1)
        if (sTableNodeAlt* node = profileNode(contextId)) node->flags |= kSelectedSkinFlag;
    userProfile.write();
}

const TableInfo* cTableInfoBase::GetTableInfo(eTableTypeList minimum) const
{
    const cTableInfoBase* current = this;
    // Each step goes one skin level down; a ring of skins ends the walk.
    for (int depth = 0; depth < kMaxSkinDepth; ++depth) {
        // Tested on every level. A base table normally passes through its skins, as CheckSkins
        // raises its state to the highest of theirs.
        if (current->m_State < minimum) return nullptr;
        // With a minimum below installed, an entry can pass the state test and still have no
        // description to load, hence the null.
        if (!current->IsBaseTable()) return current->m_Installed ? &current->m_TableInfo : nullptr;
        const cTableInfoBase* chosen = nullptr;
        for (int i = 0; i < current->m_Skins.count; ++i) {
            const cTableInfoBase* skin = current->m_Skins.items[i];
            // Skins below the minimum are out, even the active one. With minimum 6 and skins A
            // (6), B (3, active) and C (6), B is skipped and C, the last that qualifies, is taken.
            if (skin->m_State < minimum) continue;
            if (skin->m_ContextID == current->m_ActiveSkin) {
                chosen = skin;
                break;
            }
            chosen = skin;
        }
        if (!chosen || chosen == current) return nullptr;
        current = chosen;
    }
    return nullptr;
}

// Makes the entry installed, or refreshes it when the table list was read again. Texts, colours
// and icon now come from the description; a catalogue entry that is present keeps its say over
// group and sort index.
void cTableInfoBase::AddDataSource(const TableInfo& info)
{
    // The icons were made from the previous description's texture, so they go before that
    // description is overwritten.
    m_Icon.Destroy();
    m_Icon2.Destroy();
    m_TableInfo = info;
    m_Installed = true;
    m_ContextID = info.contextId;
    m_AllTimeLBID = info.leaderboardIdAllTime;
    if (!m_Preview) {
        m_GuiCategory = static_cast<s8>(info.guiCategory);
        m_GroupID = static_cast<s8>(info.groupId);
    } else if (m_GuiCategory == -1) {
        // The catalogue's category stands; the description only fills in a missing one.
        m_GuiCategory = static_cast<s8>(info.guiCategory);
    }
    m_State = TTL_Installed;
    m_WeeklyLBID = -1;
    m_MultiLBID = -1;
    takeTexture(m_Icon, m_TableInfo.icon);
    takeTexture(m_Icon2, m_TableInfo.icon);
    // Without a GUI index the context id serves as sort index: index -1 and context id 42 give 42.
    if (!m_Preview) m_SortIndex = info.guiIndex != -1 ? info.guiIndex : m_ContextID;
}

namespace {

// The catalogue entry's look and state, for an entry that is not installed.
void takePreviewState(cTableInfoBase& entry, const cPreviewTableInfo& preview, bool hideWithoutIcon)
{
    // Not announced outranks coming soon: an entry with both marks gets state 1, an announced one
    // 2 or 3.
    entry.m_State = !preview.m_Announced ? 1 : preview.m_ComingSoon ? 2 : 3;
    entry.m_ContextID = preview.m_ContextID;
    entry.m_GuiCategory = static_cast<s8>(preview.m_GuiCategory);
    entry.m_AllTimeLBID = preview.m_AllTimeLBID;
    entry.m_WeeklyLBID = -1;
    entry.m_MultiLBID = preview.m_MultiLBID;
    takeTexture(entry.m_Icon, preview.m_Icon);
    // Overrides the state set above, so an entry without a picture does not show up in the menus.
    if (!preview.m_Icon.GetTexture() && hideWithoutIcon) entry.m_State = 0;
    if (preview.m_IconUnlocked.GetTexture()) entry.m_Icon2.Create(preview.m_IconUnlocked);
}

} // namespace

// The entry must not be null. A second catalogue entry for the same context id replaces the first,
// so the one added last wins.
void cTableInfoBase::AddDataSource(cPreviewTableInfo* entry)
{
    // Resets an entry that is not installed to hidden first, so that the state test below does not
    // see what the previous catalogue entry left.
    InvalidatePreviewSource();
    m_Preview = entry;
    m_SortIndex = entry->m_GUIIndex;
    m_GroupID = static_cast<s8>(entry->m_GroupID);
    // Above downloadable, the entry keeps its icons, state and leaderboards; only sort index and
    // group come from the catalogue.
    if (m_State > 3) return;
    takePreviewState(*this, *entry, true);
}

// The pointer is tested and cleared but not read through, so this also works when the catalogue
// object is already gone.
void cTableInfoBase::InvalidatePreviewSource()
{
    if (!m_Preview) return;
    m_Preview = nullptr;
    if (!m_Installed) {
        m_State = TTL_Hidden;
        m_Icon.Destroy();
        m_Icon2.Destroy();
    } else {
        m_SortIndex = m_TableInfo.guiIndex;
    }
}

void cTableInfoBase::CheckTableInfoSource()
{
    if (m_Installed && findTableInfoByContextId(m_ContextID) < 0) InvalidateTableInfoSource();
}

// Falls back to the catalogue entry, or hides the entry when there is none. The entry itself stays
// in the holder, so pointers between skins and base tables remain valid.
void cTableInfoBase::InvalidateTableInfoSource()
{
    const bool wasInstalled = m_Installed;
    m_Installed = false;
    if (!wasInstalled) return;
    m_Icon.Destroy();
    m_Icon2.Destroy();
    m_TableInfo = TableInfo();
    if (!m_Preview) {
        m_State = TTL_Hidden;
        return;
    }
    m_GroupID = static_cast<s8>(m_Preview->m_GroupID);
    m_SortIndex = m_Preview->m_GUIIndex;
    // Unlike a newly added catalogue entry, a table that was just removed is not hidden for want
    // of an icon.
    takePreviewState(*this, *m_Preview, false);
}

// Lets a base table reflect its skins: a placeholder at -1 with skins at 3 and 6 ends at 6. Must
// run after all sources were added, or skins that come later are missed. The state is only raised
// here, not lowered.
void cTableInfoBase::CheckSkins()
{
    const s8 before = m_State;
    int installedSkins = 0;
    for (int i = 0; i < m_Skins.count; ++i) {
        cTableInfoBase* skin = m_Skins.items[i];
        if (skin->m_State > m_State) m_State = skin->m_State;
        if (skin->m_State == TTL_Installed) ++installedSkins;
        // Records in the skin's profile node which base table it belongs to; ids without a node
        // are passed over.
        if (sTableNodeAlt* node = profileNode(skin->m_ContextID)) node->baseTableId = static_cast<s8>(m_ContextID);
    }
    // An entry with skins but no source of its own leaves here, with its state already raised.
    if (!IsBaseTable()) return;
    // A default for the time being: the first skin in the order before the sort below. It is
    // neither flagged in the profile nor counted as chosen, so a stored choice can still replace
    // it.
    if (m_ActiveSkin == -1 && m_Skins.count > 0) m_ActiveSkin = static_cast<s8>(m_Skins.items[0]->m_ContextID);
    // The stored count only grows: 3 stored and 2 installed leaves 3.
    if (sTableNodeAlt* node = profileNode(m_ContextID))
        if (node->installedSkinCount < installedSkins) node->installedSkinCount = static_cast<u8>(installedSkins);
    if (m_State != before && m_Installed) {
        takeTexture(m_Icon, m_TableInfo.icon);
    }
    m_Skins.quickSort([](cTableInfoBase* a, cTableInfoBase* b) { return GUIFunctor::compare(*a, *b) < 0; });
    // Comes after the default above, so that the player's stored choice overrides it.
    CheckDefaulSelectedSkin();
}

// Restores the choice from the profile; the first flagged skin in sort order wins. When none is
// flagged, m_SkinChosen stays false, so the search can run again once the profile is loaded.
void cTableInfoBase::CheckDefaulSelectedSkin()
{
    if (!IsBaseTable() || m_SkinChosen) return;
    for (int i = 0; i < m_Skins.count; ++i) {
        const sTableNodeAlt* node = profileNode(m_Skins.items[i]->m_ContextID);
        if (!node || !(node->flags & kSelectedSkinFlag)) continue;
        m_ActiveSkin = static_cast<s8>(m_Skins.items[i]->m_ContextID);
        // Lets the next SetActiveSkin clear this skin's flag.
        m_StoredSkin = m_ActiveSkin;
        m_SkinChosen = true;
        return;
    }
}

// ---- the catalogue ----------------------------------------------------------

namespace {

// The raw pointer stays valid after the temporary reference is gone because the holder still owns
// the entry; it must not be kept across a Reset.
cTableInfoBase* entryOf(int contextId)
{
    return gTableInfoHolder.FindTableInfoPtrByContextID(contextId).get();
}

// This and the functions below fill the slots of eventHooks. An unknown context id gives -1, an
// empty name or false.
int hookPlatformTableId(int contextId)
{
    const cTableInfoBase* e = entryOf(contextId);
    return e ? e->GetPLTID() : -1;
}
Qe::PureUcs2 hookTableName(int contextId)
{
    const cTableInfoBase* e = entryOf(contextId);
    return e ? e->GetName() : Qe::PureUcs2();
}
bool hookIsStartable(int contextId)
{
    const cTableInfoBase* e = entryOf(contextId);
    return e && e->IsStartable();
}
bool hookIsBaseTable(int contextId)
{
    const cTableInfoBase* e = entryOf(contextId);
    return e && e->IsBaseTable();
}
bool hookIsGroup(int contextId)
{
    const cTableInfoBase* e = entryOf(contextId);
    return e && e->IsGroup();
}
int hookEntryCount() { return gTableInfoHolder.GetTableInfoCount(); }
// The index follows the current sort order, so it may mean another table after the next
// OnTablesChanged.
int hookContextIdAt(int index)
{
    const Qe::SharedPointer<cTableInfoBase> e = gTableInfoHolder.GetTableInfo(index);
    return e ? e->m_ContextID : -1;
}

} // namespace

void cTableInfoHolder::Init()
{
    m_ChangeCounter = 0;
    m_EntryCount = m_Entries.count;
    eventHooks.platformTableId = &hookPlatformTableId;
    eventHooks.tableName = &hookTableName;
    eventHooks.isStartable = &hookIsStartable;
    eventHooks.isBaseTable = &hookIsBaseTable;
    eventHooks.isGroup = &hookIsGroup;
    eventHooks.entryCount = &hookEntryCount;
    eventHooks.contextIdAt = &hookContextIdAt;
    gPTSHandler.GetChangeEvent().Register<cTableInfoHolder, &cTableInfoHolder::OnPTSStampEvent>(this);
    // Remembered so that the first Update does not merge the same list again.
    m_SeenStamp = static_cast<s32>(tableInfoStamp);
    for (int i = 0; i < tableInfo.count; ++i) AddDataSource(tableInfo.items[i]);
    for (int i = 0; i < m_Entries.count; ++i) m_Entries.items[i]->CheckSkins();
    userProfile.SetDefaultLocalHighscores();
    // Called directly to merge the catalogue entries already present; it also does the first sort
    // and notification.
    OnPTSStampEvent();
}

void cTableInfoHolder::Reset()
{
    // Goes first so that a catalogue change can no longer reach the holder while it is emptied.
    gPTSHandler.GetChangeEvent().UnregisterEventHandler(this);
    m_Entries.destroy();
    m_ChangeCounter = 0;
    m_EntryCount = 0;
    m_SeenStamp = 0;
    // Clears the slots, so events stop asking a catalogue that has no entries.
    eventHooks = EventHooks();
}

void cTableInfoHolder::Update()
{
    if (static_cast<s32>(tableInfoStamp) == m_SeenStamp) return;
    m_SeenStamp = static_cast<s32>(tableInfoStamp);
    // Refreshes known tables and creates entries for new ones; tables that left the list are
    // handled by the next loop.
    for (int i = 0; i < tableInfo.count; ++i) AddDataSource(tableInfo.items[i]);
    // An entry whose table is gone still carries its old description and drops it here. This has
    // to precede CheckSkins, which reads the resulting states.
    for (int i = 0; i < m_Entries.count; ++i) m_Entries.items[i]->CheckTableInfoSource();
    for (int i = 0; i < m_Entries.count; ++i) m_Entries.items[i]->CheckSkins();
    userProfile.SetDefaultLocalHighscores();
    OnTablesChanged();
}

void cTableInfoHolder::OnProfileLoaded()
{
    for (int i = 0; i < m_Entries.count; ++i) m_Entries.items[i]->CheckDefaulSelectedSkin();
}

void cTableInfoHolder::OnPTSStampEvent()
{
    // Every entry lets go of its old catalogue data before the new is added, so one that is absent
    // from the new catalogue ends up hidden or keeps just its installed description.
    for (int i = 0; i < m_Entries.count; ++i) m_Entries.items[i]->InvalidatePreviewSource();
    // The configuration's entries go first, so for the same context id those of m_Entries added
    // next replace them.
    for (int i = 0; i < gPTSHandler.m_ConfigEntries.count; ++i) AddDataSource(gPTSHandler.m_ConfigEntries.items[i]);
    for (int i = 0; i < gPTSHandler.m_Entries.count; ++i) AddDataSource(gPTSHandler.m_Entries.items[i]);
    for (int i = 0; i < m_Entries.count; ++i) m_Entries.items[i]->CheckSkins();
    OnTablesChanged();
}

namespace {

// -1 means no base table, and an entry naming itself is ignored.
void linkToBase(cTableInfoHolder& holder, cTableInfoBase& entry, int skinOf)
{
    if (skinOf == -1 || skinOf == entry.m_ContextID) return;
    // Creates a placeholder when the base table is not known yet, so a skin may arrive before its
    // base table; the base's own source later finds and fills that entry.
    Qe::SharedPointer<cTableInfoBase> base = holder.GetCreateTableInfo(skinOf);
    base->m_Skins.add(&entry);
    entry.m_BaseTableEntry = base.get();
}

} // namespace

// An entry is linked to its base table only when it is created here, so merging the same list
// again does not add a skin twice.
void cTableInfoHolder::AddDataSource(const TableInfo& info)
{
    if (cTableInfoBase* existing = FindTableInfoPtrByContextID(info.contextId).get()) {
        existing->AddDataSource(info);
        return;
    }
    Qe::SharedPointer<cTableInfoBase> entry(new cTableInfoBase(info.contextId));
    m_Entries.add(entry);
    m_EntryCount = m_Entries.count;
    entry->AddDataSource(info);
    linkToBase(*this, *entry, info.skinOfTable);
}

void cTableInfoHolder::AddDataSource(cPreviewTableInfo* preview)
{
    if (!preview) return;
    if (cTableInfoBase* existing = FindTableInfoPtrByContextID(preview->m_ContextID).get()) {
        existing->AddDataSource(preview);
        return;
    }
    Qe::SharedPointer<cTableInfoBase> entry(new cTableInfoBase(preview->m_ContextID));
    m_Entries.add(entry);
    m_EntryCount = m_Entries.count;
    entry->AddDataSource(preview);
    linkToBase(*this, *entry, preview->m_SkinOfTable);
}

// A newly created entry is a placeholder at the end of the array until the next sort moves it.
Qe::SharedPointer<cTableInfoBase> cTableInfoHolder::GetCreateTableInfo(int contextId)
{
    if (Qe::SharedPointer<cTableInfoBase> found = FindTableInfoPtrByContextID(contextId)) return found;
    Qe::SharedPointer<cTableInfoBase> entry(new cTableInfoBase(contextId));
    m_Entries.add(entry);
    m_EntryCount = m_Entries.count;
    return entry;
}

Qe::SharedPointer<cTableInfoBase> cTableInfoHolder::FindTableInfoPtrByContextID(int contextId) const
{
    const int index = FindTableInfoByContextID(contextId);
    return index < 0 ? nullptr : m_Entries.items[index];
}

// Linear search. The index holds only until entries are added or sorted; keep the context id
// instead.
int cTableInfoHolder::FindTableInfoByContextID(int contextId) const
{
    for (int i = 0; i < m_Entries.count; ++i)
        if (m_Entries.items[i]->m_ContextID == contextId) return i;
    return -1;
}

Qe::SharedPointer<cTableInfoBase> cTableInfoHolder::GetTableInfo(int index) const
{
    if (index < 0 || index >= m_Entries.count) return nullptr;
    return m_Entries.items[index];
}

bool cTableInfoHolder::IsUpdateAvailableInThisGroup(int category) const
{
    for (int i = 0; i < m_Entries.count; ++i) {
        const cTableInfoBase& e = *m_Entries.items[i];
        if (!e.IsGroup() && e.m_GuiCategory == category && e.IsUpdateAvailable()) return true;
    }
    return false;
}

// Installed tables are left out, though a new skin of an installed base table makes IsNewTable
// true for that base.
bool cTableInfoHolder::IsNewTableInThisGroup(int category) const
{
    for (int i = 0; i < m_Entries.count; ++i) {
        const cTableInfoBase& e = *m_Entries.items[i];
        if (!e.IsGroup() && e.m_GuiCategory == category && !e.m_Installed && e.IsNewTable()) return true;
    }
    return false;
}

// The entry of the category that sorts first, or the first non-group entry when the category is -1
// or has no table; -1 when there are only groups or nothing at all.
int cTableInfoHolder::GetFirstTableContextIDFromThisGroup(int category) const
{
    int firstNonGroup = -1;
    for (int i = 0; i < m_Entries.count && firstNonGroup == -1; ++i)
        if (!m_Entries.items[i]->IsGroup()) firstNonGroup = m_Entries.items[i]->m_ContextID;
    if (category == -1) return firstNonGroup;
    int best = 99999999;
    int found = -1;
    for (int i = 0; i < m_Entries.count; ++i) {
        const cTableInfoBase& e = *m_Entries.items[i];
        if (e.IsGroup() || e.m_GuiCategory != category) continue;
        const int key = cTableInfoBase::GUIFunctor::key(e);
        // Installed tables win through their key: installed with index 900 beats downloadable with
        // index 3, whose key is 2051. On equal keys the earlier entry stays.
        if (key < best) {
            best = key;
            found = e.m_ContextID;
        }
    }
    return found != -1 ? found : firstNonGroup;
}

void cTableInfoHolder::OnTablesChanged()
{
    // Sorted and counted before the events fire, so listeners already see the new order and
    // counter.
    m_Entries.quickSort(cTableInfoBase::GUIFunctor());
    ++m_ChangeCounter;
    m_TablesChangedEvent.Trigger();
    cTablesChangedEvent().Trigger();
}
