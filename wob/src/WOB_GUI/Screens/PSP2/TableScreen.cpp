/*
 * Shows one catalogue entry and keeps its menu in step with the entry's state. Activate fixes
 * which entry is shown, StartActivation lays out the first menu and then begins listening, and
 * each catalogue event compares the state again and changes the menu only on a difference.
 * CheckTableState and OnTableStateChanged carry that cycle. The scripted screen replaces both: it
 * compares a whole record of properties instead of one number, and stays on menu 0.
 */
#include "WOB_GUI/Screens/PSP2/TableScreen.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUIScreenCollection.h"
#include "Process/Online/KPSkillzGameProcess.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "shell/Globals.h"
#include "shell/StringTable.h"

tClassRTI<cTableScreen> cTableScreen::s_ClassRTI("cTableScreen", [](tChildRTIClass& rti) {
    using S = cTableScreen;
    rti.AddParent<cMenuScreen>();
    rti.AddProperty(MakeRTIFunction<&S::IsSkinnedTable>("IsSkinnedTable"));
    rti.AddProperty(MakeRTIFunction<&S::IsFreeTable>("IsFreeTable"));
    rti.AddProperty(MakeRTIFunction<&S::GetSkinSelectorCaption>("GetSkinSelectorCaption"));
    rti.AddProperty(MakeRTIFunction<&S::NavToSkinSelection>("NavToSkinSelection"));
});

tClassRTI<cScriptedTableScreen> cScriptedTableScreen::s_ClassRTI("cScriptedTableScreen", [](tChildRTIClass& rti) {
    using S = cScriptedTableScreen;
    // The parent's script names remain available next to the ones added here.
    rti.AddParent<cTableScreen>();
    rti.AddProperty(MakeRTIFunction<&S::IsPackage>("IsPackage"));
    rti.AddProperty(MakeRTIFunction<&S::IsStartable>("IsStartable"));
    rti.AddProperty(MakeRTIFunction<&S::IsUpdateAvailable>("IsUpdateAvailable"));
    rti.AddProperty(MakeRTIFunction<&S::IsFree>("IsFree"));
    rti.AddProperty(MakeRTIFunction<&S::IsSkinned>("IsSkinned"));
    rti.AddProperty(MakeRTIFunction<&S::ScriptCheckTableVersion>("CheckTableVersion"));
    rti.AddProperty(MakeRTIFunction<&S::ScriptGetSkinSelectKey>("GetSkinSelectKey"));
    rti.AddProperty(MakeRTIFunction<&S::ScriptGetSkinSelectTooltipKey>("GetSkinSelectTooltipKey"));
    rti.AddProperty(MakeRTIFunction<&S::OpenTeamManagement>("OpenTeamManagement"));
    rti.AddProperty(MakeRTIFunction<&S::IsSkillzAvailable>("IsSkillzAvailable"));
    rti.AddProperty(MakeRTIFunction<&S::StartSkillzGame>("StartSkillzGame"));
});

QE_MENU_SCREEN_INTERFACE_RECORD(cTableScreenMenuInterface, cTableScreen);
QE_MENU_SCREEN_INTERFACE_RECORD(cScriptedTableScreenMenuInterface, cScriptedTableScreen);

cTableScreen::~cTableScreen() { ListenToCatalogue(false); }

void cTableScreen::ListenToCatalogue(bool listen)
{
    // Always unregisters first, so listening twice leaves one registration, and stopping is
    // harmless when nothing was registered. The closing methods and the destructor rely on this.
    gTableInfoHolder.GetTablesChangedEvent().UnregisterEventHandler(this);
    if (listen) gTableInfoHolder.GetTablesChangedEvent().Register<cTableScreen, &cTableScreen::OnTIHDataStampEvent>(this);
}

Qe::SharedPointer<cTableInfoBase> cTableScreen::ShownEntry() const
{
    // Looked up by ID on every use instead of being held, so a changed catalogue is seen at once.
    // The result is null when the ID is not in it, and callers must check.
    return gTableInfoHolder.FindTableInfoPtrByContextID(m_ContextId);
}

void cTableScreen::Activate(int arg)
{
    cDelayedActivationScreen::Activate(arg);
    m_ContextId = gActiveTableID;
    m_Activating = false;
    m_Skinned = false;
    m_Free = false;
    Qe::SharedPointer<cTableInfoBase> entry = ShownEntry();
    // A base table is shown through its active skin: m_ContextId moves to the skin, and the state,
    // version and free checks then concern the skin. Without an active skin the base itself stays
    // on show.
    if (entry && entry->IsBaseTable()) {
        m_Skinned = true;
        // Built while entry is still the base table, because the key uses the base's short name:
        // ABC gives ABC_SELECT_SKIN.
        m_SkinSelectKey.format("%n_SELECT_SKIN", entry->GetShortName());
        if (Qe::SharedPointer<cTableInfoBase> skin = entry->GetActiveSkin()) {
            m_ContextId = skin->GetContextID();
            entry = skin;
        }
    }
    if (entry) m_Free = entry->IsFreeTable();
}

void cTableScreen::StartActivation()
{
    ActivateButtonLayer();
    PoseScreenIn();
    // Forgets the last visit's state. The answer of CheckTableState is not used here, because the
    // menu must be laid out even when nothing differs from before.
    m_CurrentTableState = -1;
    CheckTableState();
    log_menus.write(Qe::INFO, "menus: the table screen shows table %n with menu %n", m_ContextId, GetTableState());
    m_PendingMenu = -1;
    m_MenuChangePending = 0;
    // Set only around this call, so that OnTableStateChanged lays the menu out directly; later
    // changes go through ActivateMenu.
    m_Activating = true;
    OnTableStateChanged();
    m_Activating = false;
    // Listening starts after the first layout, so a catalogue event handled by this screen finds
    // its state already recorded.
    ListenToCatalogue(true);
    if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
}

void cTableScreen::Deactivate(int arg)
{
    // Comes before the base call, so no catalogue event changes the menu while the screen closes.
    ListenToCatalogue(false);
    cDelayedActivationScreen::Deactivate(arg);
    m_Activating = false;
}

void cTableScreen::Deactivated()
{
    ListenToCatalogue(false);
    cDelayedActivationScreen::Deactivated();
    m_Activating = false;
}

void cTableScreen::TriggerActivationEvent()
{
    cPinballOnEnterScreenWithTableNameEvent(m_Screen ? m_Screen->GetName() : Qe::PureString()).Trigger();
}

int cTableScreen::GetTableState() const
{
    // The result is used directly as a menu number: 0 for installed, 1 for installed with an
    // update, 4 for downloadable, 5 for a downloadable group. A missing entry and any other state
    // give -1.
    Qe::SharedPointer<cTableInfoBase> entry = ShownEntry();
    if (!entry) return -1;
    switch (entry->GetState()) {
    case cTableInfoBase::TTL_Installed: return entry->IsUpdateAvailable() ? 1 : 0;
    case cTableInfoBase::TTL_Downloadable: return entry->IsRealGroup() ? 5 : 4;
    default: return -1;
    }
}

bool cTableScreen::CheckTableState()
{
    // Records the new state as well as reporting the difference, so each change is answered once.
    // When an update appears for an installed table, 0 becomes 1 and the next event with the same
    // state returns false.
    const int state = GetTableState();
    if (state == m_CurrentTableState) return false;
    m_CurrentTableState = state;
    return true;
}

void cTableScreen::OnTableStateChanged()
{
    if (m_Activating)
        LayOutMenu(m_CurrentTableState);
    else
        ActivateMenu(m_CurrentTableState);
}

void cTableScreen::OnTIHDataStampEvent()
{
    // Changes are followed only while the screen is fully active, not while it is opening or
    // closing.
    if (!m_Screen || !m_Screen->IsActive() || m_Screen->GetState() != StateActive) return;
    if (CheckTableState()) OnTableStateChanged();
}

Qe::PureUcs2 cTableScreen::GetSkinSelectorCaption(const Qe::PureString&)
{
    return StringTable::sInstance.getData(m_SkinSelectKey.view());
}

void cTableScreen::NavToSkinSelection(int) { NavToScreen(Qe::PureString("SkinSelectorScreen"), 0); }

// ---- the scripted table screen ---------------------------------------------------------------

cScriptedTableScreen::sTableState cScriptedTableScreen::ReadTableState() const
{
    sTableState state;
    Qe::SharedPointer<cTableInfoBase> entry = ShownEntry();
    // A missing entry gives the default record, which compares like any other state.
    if (!entry) return state;
    state.state = static_cast<s8>(entry->GetState());
    state.isPackage = entry->IsRealGroup();
    state.isStartable = entry->IsStartable();
    state.isUpdateAvailable = entry->IsUpdateAvailable();
    state.isFree = entry->IsFreeTable();
    // True for a base table and for a skin of one, whichever of the two is on show.
    state.isSkinned = entry->IsBaseTable() || entry->GetBaseTable() != nullptr;
    return state;
}

bool cScriptedTableScreen::CheckTableState()
{
    // Any differing field counts as a change. A property whose change should renew the menu
    // therefore has to be part of sTableState and be filled in ReadTableState.
    const sTableState state = ReadTableState();
    if (state == m_TableState) return false;
    m_TableState = state;
    return true;
}

void cScriptedTableScreen::OnTableStateChanged()
{
    // The menu number is the same for every state; the menu tells states apart through functions
    // such as IsPackage and IsStartable.
    if (m_Activating)
        LayOutMenu(0);
    else
        ActivateMenu(0);
}

bool cScriptedTableScreen::ScriptCheckTableVersion()
{
    Qe::SharedPointer<cTableInfoBase> entry = ShownEntry();
    // An entry that is not in the catalogue counts as failing the version check.
    return entry && CheckTableVersion(entry->GetRequiredAppVersion());
}

void cScriptedTableScreen::StartSkillzGame()
{
    PlatformLib::RCOReference<cKPSkillzGameProcess> process(new cKPSkillzGameProcess());
}
