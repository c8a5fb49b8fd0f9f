#pragma once
// The table catalogue: one entry per table context id, merged from the
// installed tables' descriptions (the table list) and the catalogue entries
// of the game configuration and the catalogue package. The global
// gTableInfoHolder keeps the entries sorted for the menus, links skin
// tables to their base tables and tells listeners when anything changed:
// its change counter, its tables-changed event, then a cTablesChangedEvent.
//
// Entry states: -1 placeholder of a base table, 0 hidden, 1 not announced
// yet, 2 coming soon, 3 downloadable, 6 installed; startable above 3.
#include "GUI/GUIQETexture.h"
#include "Process/PlatformLib/Event.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Ucs2.h"
#include "tablelist/TableInfo.h"

class cPreviewTableInfo;

class cTableInfoBase : public Qe::VSharedObject {
public:
    enum eTableTypeList : int {
        TTL_Placeholder = -1,
        TTL_Hidden = 0,
        TTL_NotAnnounced = 1,
        TTL_ComingSoon = 2,
        TTL_Downloadable = 3,
        TTL_Installed = 6,
    };
    // Installed entries first (by sort index), then every other entry.
    struct GUIFunctor {
        static int key(const cTableInfoBase& entry);
        static int compare(const cTableInfoBase& a, const cTableInfoBase& b) { return key(a) - key(b); }
        bool operator()(const Qe::SharedPointer<cTableInfoBase>& a, const Qe::SharedPointer<cTableInfoBase>& b) const
        {
            return compare(*a, *b) < 0;
        }
    };

    explicit cTableInfoBase(int contextId);
    ~cTableInfoBase() override;
    cTableInfoBase(const cTableInfoBase&) = delete;
    cTableInfoBase& operator=(const cTableInfoBase&) = delete;

    bool IsStartable() const { return m_State > 3; }
    bool IsVisible() const;
    bool IsInstalled() const { return m_Installed; }
    bool IsBaseTable() const;
    bool IsGroup() const;
    bool IsRealGroup() const;
    bool IsNewTable() const;
    bool IsUpdateAvailable() const;
    // Offered without a purchase (the catalogue entry's "FreeTable").
    bool IsFreeTable() const;

    Qe::PureUcs2 GetName() const;
    Qe::PureUcs2 GetDescription() const;
    Qe::PureString GetShortName() const;
    int GetNameVO() const;
    // Installed entries only; empty for the others.
    Qe::PureString GetDataPath() const;
    Qe::PureString GetSkinPath() const;
    const f32* GetSkinColor1() const;
    const f32* GetSkinColor2() const;
    Qe::Texture* GetIconTexture(bool large = false) const;
    Qe::Texture* GetIconTextureUnlocked(bool large = false) const;
    int GetRequiredAppVersion() const;
    int GetAchivementNum() const;
    int GetAchivementId(int index) const;
    int GetWeeklyLeaderboardID() const { return m_WeeklyLBID; }
    int GetPLTID() const;
    Qe::PureString GetPackageName() const;
    Qe::PureString GetPackageDescription() const;
    Qe::String GetFileName(bool withExtension) const;
    Qe::PureString GetFeatures() const;
    Qe::PureString GetTrailer() const;
    Qe::PureString GetComingSoonMsgKey() const;
    Qe::SharedPointer<cTableInfoBase> GetActiveSkin() const;
    void SetActiveSkin(int contextId);
    // The installed description to load when the player starts this entry
    // (a base table's active or last qualifying skin); null when none.
    const TableInfo* GetTableInfo(eTableTypeList minimum) const;

    int GetContextID() const { return m_ContextID; }
    int GetSortIndex() const { return m_SortIndex; }
    int GetState() const { return m_State; }
    int GetGuiCategory() const { return m_GuiCategory; }
    int GetGroupID() const { return m_GroupID; }
    const TableInfo& GetInstalledInfo() const { return m_TableInfo; }
    cPreviewTableInfo* GetPreview() const { return m_Preview; }
    cTableInfoBase* GetBaseTable() const { return m_BaseTableEntry; }
    int GetSkinCount() const { return m_Skins.count; }
    cTableInfoBase* GetSkin(int index) const { return m_Skins.items[index]; }

    // The merge and skin steps.
    void AddDataSource(const TableInfo& info);
    void AddDataSource(cPreviewTableInfo* entry);
    void InvalidatePreviewSource();
    void InvalidateTableInfoSource();
    void CheckTableInfoSource();
    void CheckSkins();
    void CheckDefaulSelectedSkin();

    s32 m_ContextID;
    s32 m_SortIndex = -1;
    s32 m_AllTimeLBID = -1;
    s32 m_WeeklyLBID = -1;
    s32 m_MultiLBID = -1;
    cGUIQETexture m_Icon;
    cGUIQETexture m_Icon2;
    TableInfo m_TableInfo;
    cPreviewTableInfo* m_Preview = nullptr;  // not owned
    s8 m_GroupID = -1;
    s8 m_State = -1;
    s8 m_GuiCategory = -1;
    bool m_Visible = true;
    s8 m_ActiveSkin = -1;
    s8 m_StoredSkin = -1;
    bool m_SkinChosen = false;
    bool m_Installed = false;
    cTableInfoBase* m_BaseTableEntry = nullptr;  // not owned
    Qe::DynamicArray<cTableInfoBase*> m_Skins;   // not owned
};

class cTableInfoHolder {
public:
    cTableInfoHolder() = default;
    cTableInfoHolder(const cTableInfoHolder&) = delete;
    cTableInfoHolder& operator=(const cTableInfoHolder&) = delete;

    // Merges the table list and the catalogue entries (boot); fills the
    // events' catalogue slots.
    void Init();
    // Merges again when the table list was refreshed; one comparison
    // otherwise.
    void Update();
    void OnProfileLoaded();
    void OnPTSStampEvent();
    void AddDataSource(const TableInfo& info);
    void AddDataSource(cPreviewTableInfo* entry);
    Qe::SharedPointer<cTableInfoBase> GetCreateTableInfo(int contextId);
    Qe::SharedPointer<cTableInfoBase> FindTableInfoPtrByContextID(int contextId) const;
    int FindTableInfoByContextID(int contextId) const;
    // Null outside 0 .. entry count - 1.
    Qe::SharedPointer<cTableInfoBase> GetTableInfo(int index) const;
    int GetTableInfoCount() const { return m_EntryCount; }
    bool IsUpdateAvailableInThisGroup(int category) const;
    bool IsNewTableInThisGroup(int category) const;
    int GetFirstTableContextIDFromThisGroup(int category) const;
    // Sorts, raises the change counter and the tables-changed event, then
    // triggers a cTablesChangedEvent.
    void OnTablesChanged();
    void OnUpload() {}
    void OnRemoveFrom() {}

    u32 GetChangeCounter() const { return m_ChangeCounter; }
    PlatformLib::Event<void()>& GetTablesChangedEvent() { return m_TablesChangedEvent; }
    // Drops every entry and goes back to the state before Init (tests and
    // shutdown).
    void Reset();

    Qe::DynamicArray<Qe::SharedPointer<cTableInfoBase>> m_Entries;
    u32 m_ChangeCounter = 0;
    s32 m_EntryCount = 0;
    s32 m_SeenStamp = 0;
    PlatformLib::Event<void()> m_TablesChangedEvent;
};

extern cTableInfoHolder gTableInfoHolder;
