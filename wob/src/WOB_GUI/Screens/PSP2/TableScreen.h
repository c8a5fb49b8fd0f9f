#pragma once
// The table screen ("TableScreen"): the menu between the collection and a
// table. cTableScreen shows the menu of the selected table's catalogue
// state: installed 0 (1 with an update), obtainable 4 (5 for a pack of
// several tables), anything else -1 (back); while shown it follows the
// catalogue, so a table that finishes downloading turns menu 4 into menu 0
// with the menus' out and in clips. cScriptedTableScreen always shows menu 0
// and lets its scripts ask for the state ("IsStartable", "IsFree", ...) and
// rebuilds it when the state changes.
//
// A base table with an active skin shows (and starts) the skin. Menus reach
// the script functions with "CustomInterface" cTableScreenMenuInterface (or
// cScriptedTableScreenMenuInterface) and "Target" cTableScreen.
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"
#include "qe/SharedPointer.h"

class cTableInfoBase;

class cTableScreen : public cMenuScreen {
public:
    static constexpr int MaxKey = 64;
    static tClassRTI<cTableScreen> s_ClassRTI;

    cTableScreen() = default;
    ~cTableScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate(int arg) override;
    void StartActivation() override;
    void Deactivate(int arg) override;
    void Deactivated() override;
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    // The enter-screen event with the selected table's name.
    void TriggerActivationEvent() override;
    // Stores the shown entry's state; false when it did not change.
    virtual bool CheckTableState();
    // Shows the state's menu: at once while activating, else with the
    // menus' switch.
    virtual void OnTableStateChanged();

    // The menu of the shown entry's catalogue state.
    int GetTableState() const;
    // The catalogue changed.
    void OnTIHDataStampEvent();

    bool IsSkinnedTable(const Qe::PureString&) { return m_Skinned; }
    bool IsFreeTable(const Qe::PureString&) { return m_Free; }
    Qe::PureUcs2 GetSkinSelectorCaption(const Qe::PureString&);
    void NavToSkinSelection(int);

    int GetShownContextID() const { return m_ContextId; }
    int GetCurrentTableState() const { return m_CurrentTableState; }
    Qe::PureString GetSkinSelectKey() const { return m_SkinSelectKey.view(); }
    Qe::PureString GetSkinSelectTooltipKey() const { return m_SkinSelectTooltipKey.view(); }

    s32 m_CurrentTableState = -1;
    s32 m_ContextId = -1;
    bool m_Skinned = false;
    bool m_Free = false;
    Qe::EmbeddedString<MaxKey> m_SkinSelectKey;
    Qe::EmbeddedString<MaxKey> m_SkinSelectTooltipKey;

protected:
    Qe::SharedPointer<cTableInfoBase> ShownEntry() const;
    void ListenToCatalogue(bool listen);
};

class cScriptedTableScreen : public cTableScreen {
public:
    static tClassRTI<cScriptedTableScreen> s_ClassRTI;

    struct sTableState {
        s8 state = 0;
        bool isPackage = false;
        bool isStartable = false;
        bool isUpdateAvailable = false;
        bool isFree = false;
        bool isSkinned = false;
        bool operator==(const sTableState& other) const = default;
    };

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    bool CheckTableState() override;
    void OnTableStateChanged() override;

    // The state of the shown entry; all zero without one.
    sTableState ReadTableState() const;

    bool IsPackage() { return m_TableState.isPackage; }
    bool IsStartable() { return m_TableState.isStartable; }
    bool IsUpdateAvailable() { return m_TableState.isUpdateAvailable; }
    bool IsFree() { return m_TableState.isFree; }
    bool IsSkinned() { return m_TableState.isSkinned; }
    // The program is new enough for the shown entry ("PATCH_REQUIRED"
    // otherwise); false without an entry.
    bool ScriptCheckTableVersion();
    Qe::PureString ScriptGetSkinSelectKey() { return GetSkinSelectKey(); }
    Qe::PureString ScriptGetSkinSelectTooltipKey() { return GetSkinSelectTooltipKey(); }
    void OpenTeamManagement() {}
    // The outside tournament service is not offered here.
    bool IsSkillzAvailable() { return false; }
    void StartSkillzGame();

    sTableState m_TableState;
};

class cTableScreenMenuInterface : public tGUIMenuInterface<cTableScreen> {
public:
    static tClassRTI<cTableScreenMenuInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

class cScriptedTableScreenMenuInterface : public tGUIMenuInterface<cScriptedTableScreen> {
public:
    static tClassRTI<cScriptedTableScreenMenuInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};
