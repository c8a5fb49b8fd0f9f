/*
 * Holds the shared behaviour of the full-screen menus, the screen class that switches between a
 * landscape and a portrait movie, and two jobs that store and reload a table's state. A handler is
 * wired up in OnPostInitialize(); Activate() then prepares it, OnPreActivate() returns false until
 * the layer's shared spots are held, and Deactivated() gives them back. Starting a table, or
 * leaving a running one, hands a game flow object to the loading screen and then navigates there.
 * The active table id, the group flag and the running table are global, so a change made by one
 * screen is seen by the others.
 */
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"

#include "CTessel/RGX/TSTable.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/TableEvents.h"
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIScreenCollection.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/TabletScreenLayerHandler.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/Screens/PSP2/LoadingScreen.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/GameConfig.h"
#include "shell/GameFlow.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "table/TableGuiHooks.h"

#include <cstring>

tAbstractClassRTI<cOrientedScreenHandler> cOrientedScreenHandler::s_ClassRTI(
    "cOrientedScreenHandler", [](tChildRTIClass& rti) { rti.AddParent<GUI::cGUIScreenHandler>(); });

tClassRTI<cDelayedActivationScreen> cDelayedActivationScreen::s_ClassRTI(
    "cDelayedActivationScreen", [](tChildRTIClass& rti) {
        rti.AddParent<cOrientedScreenHandler>();
        using S = cDelayedActivationScreen;
        // UseAutoNav, UseBackButton, UseHomeButton and ButtonSetAreaName are read in
        // OnPostInitialize(), which sets up navigation and the button area from them, so their
        // values have to be in place by then.
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("LockMenuSpot", RTI_OFFSET(S, m_LockMenuSpot)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("LockInfoPaneSpot", RTI_OFFSET(S, m_LockInfoPaneSpot)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("LockScreen", RTI_OFFSET(S, m_LockScreen)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("HideInfoPanes", RTI_OFFSET(S, m_HideInfoPanes)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("TableNameToTitle", RTI_OFFSET(S, m_TableNameToTitle)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseBackButton", RTI_OFFSET(S, m_UseBackButton)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseHomeButton", RTI_OFFSET(S, m_UseHomeButton)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("DisableTooltip", RTI_OFFSET(S, m_DisableTooltip)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseAutoNav", RTI_OFFSET(S, m_UseAutoNav)));
        rti.AddProperty(
            new tSimpleRTIProperty<void*, bool>("OnlineStateRequired", RTI_OFFSET(S, m_OnlineStateRequired)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("HandleAVC", RTI_OFFSET(S, m_HandleAVC)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("StartBGChangeASAP", RTI_OFFSET(S, m_StartBGChangeASAP)));
        rti.AddProperty(new tSimpleRTIProperty<void*, int>("BGState", RTI_OFFSET(S, m_BGState)));
        // Uses a setter, unlike the plain member properties around it, because the key is copied
        // into a fixed buffer and may have to be cut.
        rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("TitleKey", &S::SetTitleKey, &S::GetTitleKey));
        rti.AddProperty(new tSimpleRTIProperty<void*, Qe::String>("ButtonSetAreaName", RTI_OFFSET(S, m_ButtonSetAreaName)));
    });

namespace {

enum : int { ScreenLayerInfoPane = 0, ScreenLayerGroupInfoPane = 1, ScreenLayerButtons = 2 };

// Gives an empty text while the GUI has no parameter holder, so callers can pass the result on
// without a check.
Qe::PureUcs2 screenText(Qe::PureString key)
{
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetText(key) : Qe::PureUcs2();
}

void screenPlay(int sound)
{
    if (const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder()) holder->PlaySFX(sound);
}

GameFlowObject_Table* screenRunningTable()
{
    return GameFlowObject_Table::instance();
}

// The running logic as the full logic table; null (logged) for a logic
// that is none, such as a table played with simple rules.
TSTable* screenRunningLogic(const char* what)
{
    GameFlowObject_Table* table = screenRunningTable();
    TSTable* logic = table ? dynamic_cast<TSTable*>(table->logicTable(0)) : nullptr;
    if (!logic) log_menus.write(Qe::INFO, "menus: %n: the running table has no table logic", what);
    return logic;
}

// The running logic the table guide drives; a logic that is no table
// logic has no demonstration (its how-to-play calls do nothing; logged).
LogicTable* screenGuideLogic()
{
    GameFlowObject_Table* table = screenRunningTable();
    LogicTable* logic = table ? table->logicTable(0) : nullptr;
    if (logic && !dynamic_cast<TSTable*>(logic))
        log_menus.write(Qe::INFO, "menus: table guide: the running table has no table logic; no demonstration");
    return logic;
}

// Two-table play: the table beside the chosen one is the collection's next
// table after it (in the collection's order, wrapping round) that could be
// started on its own: installed for `minimumState`, no skin, not too new
// for the program, not the same table. Null when there is none: the chosen
// table then plays on both sides.
const TableInfo* screenSecondTable(int contextId, const TableInfo& chosen, int minimumState)
{
    const int count = gTableInfoHolder.GetTableInfoCount();
    const int at = gTableInfoHolder.FindTableInfoByContextID(contextId);
    // Starts at the entry after the chosen one and stops before coming back to it. With 5 entries
    // and the chosen one at index 3, the order is 4, 0, 1, 2. A catalogue of one entry skips the
    // loop and gives null.
    for (int step = 1; step < count; ++step) {
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo((at + step) % count);
        if (!entry || entry->GetBaseTable() || !entry->IsStartable() ||
            gGameConfig.GetGameVersion() < entry->GetRequiredAppVersion())
            continue;
        const TableInfo* info = entry->GetTableInfo(static_cast<cTableInfoBase::eTableTypeList>(minimumState));
        // Compares the data path and not the id, so another entry that uses the same table data is
        // passed over too.
        if (info && info->dataPath != chosen.dataPath) return info;
    }
    return nullptr;
}

} // namespace

// ---- oriented handler ------------------------------------------------------------------------

void cOrientedScreenHandler::OnOrientationChanged(int)
{
    // cOrientedScreen::Activate() calls this after it has switched movies, so GetMovie() is
    // already the new one. The nodes come before the guard because a handler without a component
    // group still needs them.
    SetupNodes();
    if (!m_ComponentGroup || !m_Screen) return;
    for (int i = 0; i < m_ComponentGroup->GetComponentCount(); ++i) {
        GUI::cGUIComponent* component = m_ComponentGroup->GetComponentByIndex(i);
        auto* basic = component ? cObjectPtr(component, component->GetClass()).Get<cBasicGUIComponent>() : nullptr;
        // A component that answers false to AutoHandleMovieChange() keeps its old movie here and
        // has to be moved by its own screen.
        if (basic && basic->AutoHandleMovieChange()) basic->SetMovie(m_Screen->GetMovie());
    }
}

int cOrientedScreenHandler::GetOrientation()
{
    // Without a collection the answer is 0, which cOrientedScreen::Activate() treats as landscape.
    return m_Collection ? m_Collection->GetOrientation() : 0;
}

// ---- full-screen base ------------------------------------------------------------------------

cDelayedActivationScreen::cDelayedActivationScreen() = default;

cDelayedActivationScreen::~cDelayedActivationScreen()
{
    // A box still open answers into this screen no more.
    if (m_LastBox) m_LastBox->Invalidate(false);
    // The dispatcher was given a pointer to this member, so the handler has to be taken out before
    // the member is destroyed.
    if (m_KeyboardHandler.GetParent()) m_KeyboardHandler.GetParent()->RemoveHandler(&m_KeyboardHandler);
}

void cDelayedActivationScreen::SetTitleKey(Qe::PureString key)
{
    // A negative length counts as empty. The buffer gets no terminator: m_TitleKeyLength alone
    // marks the end, and 0 means there is no key, in which case OnPreActivate() falls back to the
    // table's name.
    s32 length = key.length() > 0 ? key.length() : 0;
    if (length > MaxTitleKey) {
        log_menus.write(Qe::WARNING, "menus: title key %n is longer than %n characters; cut", key, MaxTitleKey);
        length = MaxTitleKey;
    }
    if (length > 0) std::memcpy(m_TitleKey, key.data(), static_cast<size_t>(length));
    m_TitleKeyLength = length;
}

cWOBScreenLayer* cDelayedActivationScreen::GetScreenLayer() const
{
    // Null when the screen has no collection or its collection is no cWOBScreenLayer. The callers
    // in this class accept that: OnPreActivate() then counts the spots as held, and the title and
    // tooltip calls do nothing.
    if (!m_Collection) return nullptr;
    return cObjectPtr(m_Collection, m_Collection->GetClass()).Get<cWOBScreenLayer>();
}

cTabletScreenLayerHandler* cDelayedActivationScreen::GetLayerHandler() const
{
    cWOBScreenLayer* layer = GetScreenLayer();
    cWOBScreenLayerHandler* handler = layer ? layer->GetHandler() : nullptr;
    return handler ? cObjectPtr(handler, handler->GetClass()).Get<cTabletScreenLayerHandler>() : nullptr;
}

cLoadingScreen* cDelayedActivationScreen::GetLoadingScreen() const
{
    // The lookup is by name within this screen's own collection, so a collection whose screens
    // start or leave tables needs a "LoadingScreen" of its own.
    GUI::cGUIScreen* screen = m_Collection ? m_Collection->GetScreenByName(Qe::PureString("LoadingScreen")) : nullptr;
    GUI::cGUIScreenHandler* handler = screen ? screen->GetHandler() : nullptr;
    return handler ? cObjectPtr(handler, handler->GetClass()).Get<cLoadingScreen>() : nullptr;
}

void cDelayedActivationScreen::OnPostInitialize()
{
    // Events go to ComponentEvent() first, which deals with the tooltip and then calls the virtual
    // OnComponentEvent(). Derived screens override the latter and need no listener of their own.
    if (m_ComponentGroup)
        m_ComponentGroup->SetListener(GUI::cGUIComponentGroup::Listener::create<
                                      cDelayedActivationScreen, &cDelayedActivationScreen::ComponentEvent>(this));
    if (m_UseAutoNav && m_NavigationLayout) {
        m_NavigationLayout->SetNavigationDelegate(
            GUI::cGUINavigationLayout::NavigationDelegate::create<cDelayedActivationScreen,
                                                                  &cDelayedActivationScreen::DoNavigation>(this));
        // Components that offer the auto-navigation interface are told the layout; the others are
        // skipped. This relies on the components having been added to the group before this point,
        // as cControlsScreen does in OnInitialize().
        if (m_ComponentGroup)
            for (int i = 0; i < m_ComponentGroup->GetComponentCount(); ++i)
                if (GUI::cGUIComponent* component = m_ComponentGroup->GetComponentByIndex(i))
                    if (auto* nav = component->GetInterface<cWOBAutoNavInterfaceBase>())
                        nav->SetNavigationLayout(m_NavigationLayout);
    }
    m_HomeNode.m_Active = m_UseHomeButton;
    m_BackNode.m_Active = m_UseBackButton;
    if (m_NavigationLayout) {
        m_HomeNode.SetLayout(m_NavigationLayout);
        m_BackNode.SetLayout(m_NavigationLayout);
        // The order matters when both buttons are in use: the back node is set last and so ends up
        // as the first node.
        if (m_UseHomeButton) m_NavigationLayout->SetFirstNode(&m_HomeNode);
        if (m_UseBackButton) m_NavigationLayout->SetFirstNode(&m_BackNode);
    }
    m_ButtonSet.m_Function =
        Qe::Delegate<void(int, int)>::create<cDelayedActivationScreen, &cDelayedActivationScreen::OnShortcutButtonEven>(
            this);
    if (m_ButtonSetAreaName.length() > 0 && m_Screen)
        m_ButtonArea.Set(m_Screen->GetMovie(), Qe::PureString(m_ButtonSetAreaName));
    m_ActivationEventSent = false;
    m_FocusBytes[0] = m_FocusBytes[1] = 0;
    SetupNodes();
}

void cDelayedActivationScreen::Activate(int arg)
{
    m_LastArg = arg;
    // A spot the screen does not want is marked as held at once, so OnPreActivate() does not wait
    // for it. The flag of a wanted spot is left alone here, since Deactivated() has already
    // cleared it.
    if (!m_LockMenuSpot) m_MenuSpotHeld = true;
    if (!m_LockInfoPaneSpot) m_InfoPaneSpotHeld = true;
    m_ScreenLockHeld = false;
    if (cTabletScreenLayerHandler* handler = GetLayerHandler()) {
        handler->HideTitle(false);
        handler->HideTooltip(false);
        if (!m_UseBackButton) handler->HideBackButton();
        if (!m_UseHomeButton) handler->HideHomeButton();
        // The background state is changed either here or in OnPreActivate() once the spots are
        // held, depending on m_StartBGChangeASAP. An orientation pass does neither, as the same
        // screen stays in view.
        if (m_StartBGChangeASAP && arg != OrientationPass) handler->ChangeBGState(m_BGState);
    }
    // A screen that needs the info pane's spot sends the pane away now, before it asks for the
    // spot in OnPreActivate().
    if (m_LockInfoPaneSpot) DeactivateInfoPanel();
}

void cDelayedActivationScreen::ShowTableNameTitle()
{
    if (!m_TableNameToTitle || gActiveTableID == -1) return;
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(gActiveTableID);
    // A base table with an active skin is titled with the skin's name. Without one the base entry
    // stays.
    if (entry && entry->IsBaseTable()) {
        Qe::SharedPointer<cTableInfoBase> skin = entry->GetActiveSkin();
        if (skin) entry = skin;
    }
    if (!entry) return;
    // GetName() is shown as it stands, but GetPackageName() is a text key and has to go through
    // screenText(). The package name is used for an entry that cannot be started, unless its group
    // id is 255.
    if (entry->IsStartable() || entry->GetGroupID() == 255) SetTitle(entry->GetName(), 0);
    else SetTitle(screenText(entry->GetPackageName()), 0);
}

bool cDelayedActivationScreen::OnPreActivate(float)
{
    if (!gGroupSelected) DeactivateGroupInfoPanel();
    cWOBScreenLayer* layer = GetScreenLayer();
    if (layer) {
        // Each lock is asked for only while it is missing, and one already won is kept between
        // calls. If the menu spot is granted and the info pane spot refused, this call returns
        // false, and the next one asks for the info pane spot alone.
        if (!m_MenuSpotHeld) m_MenuSpotHeld = layer->LockRightMenuSpot(this);
        if (!m_InfoPaneSpotHeld) m_InfoPaneSpotHeld = layer->LockInfoPaneSpot(this);
        if (m_LockScreen && !m_ScreenLockHeld) m_ScreenLockHeld = layer->LockScreen(this);
    } else {
        // Outside a screen layer there is nobody to share the spots with.
        m_MenuSpotHeld = m_InfoPaneSpotHeld = true;
        m_ScreenLockHeld = m_LockScreen;
    }
    // Everything below runs only in a call that finds all the wanted locks held. Showing a title
    // or buttons before that would interfere with the screen that still holds a spot.
    if (!m_MenuSpotHeld || !m_InfoPaneSpotHeld || (m_LockScreen && !m_ScreenLockHeld)) return false;

    if (!m_LockInfoPaneSpot && !gGroupSelected) ActivateInfoPane();
    // A window that fills the view over a running table: the pause screen's
    // info boxes would lie over its lower part.
    if (m_HideInfoPanes) {
        DeactivateInfoPanel();
        DeactivateGroupInfoPanel();
    }
    cTabletScreenLayerHandler* handler = GetLayerHandler();
    if (handler && !m_StartBGChangeASAP && m_LastArg != OrientationPass) handler->ChangeBGState(m_BGState);
    // A title key wins over the table's name. ShowTableNameTitle() itself does nothing unless
    // m_TableNameToTitle is set and a table is active, so whatever title state Activate() left
    // then stays.
    if (m_TitleKeyLength > 0) {
        SetTitle(screenText(GetTitleKey()), 0);
    } else {
        ShowTableNameTitle();
    }
    if (handler) {
        // Activate() hid the buttons this screen does not use. The used ones are given the
        // screen's own nodes, which is how DoNavigation() later finds the real buttons through
        // m_Button.
        if (m_UseHomeButton) handler->ShowHomeButton(&m_HomeNode);
        if (m_UseBackButton) handler->ShowBackButton(&m_BackNode);
    }
    // Deactivated() enables the display again under the same condition, so m_HandleAVC must not
    // change while the screen is up, or the two calls no longer match.
    if (!m_HandleAVC) gAVCHandler.DisableDisplay();
    // Sent once per visit. Deactivated() leaves the flag set for an orientation pass, so turning
    // the device does not report the screen as entered again.
    if (!m_ActivationEventSent) {
        m_ActivationEventSent = true;
        TriggerActivationEvent();
    }
    // Taken out first, so the handler is not in the dispatcher twice. The removal does nothing for
    // a handler without a parent.
    RemoveKeyboardEventHandler(&m_KeyboardHandler);
    AddKeyboardEventHandler(&m_KeyboardHandler, true);
    return true;
}

void cDelayedActivationScreen::Deactivate(int arg)
{
    // Just remembers the reason. The locks are kept until Deactivated(), which reads this value to
    // tell an orientation pass from a real exit.
    m_LastArg = arg;
}

// A derived screen that overrides this has to call it, as cControlsScreen does. Otherwise the
// spots stay locked in its name and the next screen that wants them is held up in OnPreActivate().
void cDelayedActivationScreen::Deactivated()
{
    if (cWOBScreenLayer* layer = GetScreenLayer()) {
        layer->UnlockRightMenuSpot(this);
        layer->UnlockInfoPaneSpot(this);
        layer->UnlockScreen(this);
    }
    m_MenuSpotHeld = m_InfoPaneSpotHeld = m_ScreenLockHeld = false;
    if (!m_HandleAVC) gAVCHandler.EnableDisplay();
    if (m_LastArg != OrientationPass) m_ActivationEventSent = false;
    RemoveKeyboardEventHandler(&m_KeyboardHandler);
}

void cDelayedActivationScreen::TriggerActivationEvent()
{
    cPinballOnEnterScreenEvent event(m_Screen ? m_Screen->GetName() : Qe::PureString());
    event.Trigger();
}

void cDelayedActivationScreen::OnOrientationChanged(int orientation)
{
    cOrientedScreenHandler::OnOrientationChanged(orientation);
    // The area found earlier belongs to the movie shown before, so it is looked up again in the
    // new one.
    if (m_ButtonSetAreaName.length() > 0 && m_Screen)
        m_ButtonArea.Set(m_Screen->GetMovie(), Qe::PureString(m_ButtonSetAreaName));
}

namespace {

// Components made by class name start without an id; the screen gives them
// theirs through the member the component's own classes may name.
struct NamedComponentId : GUI::cGUIComponent {
    static void Set(GUI::cGUIComponent& component, s32 id)
    {
        // A protected base member may be named through the derived class, yet the pointer's type
        // is that of the base. That lets it be applied to any component without casting it to this
        // struct.
        constexpr s32 GUI::cGUIComponent::*member = &NamedComponentId::m_Id;
        component.*member = id;
    }
};

} // namespace

GUI::cGUIComponent* cDelayedActivationScreen::CreateNamedComponent(const Qe::String& className, const char* path,
                                                                   int id)
{
    // An empty class name means no component was asked for, so null is returned without a log
    // line. An unknown class and an object of the wrong kind are logged below.
    if (className.length() == 0 || !m_Screen || !m_ComponentGroup) return nullptr;
    cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(className);
    if (!record || !record->CanCreate()) {
        log_menus.write(Qe::ERROR, "menus: screen %n names the unknown class %n", m_Screen->GetName(),
                        Qe::PureString(className));
        return nullptr;
    }
    cObjectPtr object = record->CreateObject();
    auto* component = object.Get<cBasicGUIComponent>();
    if (!component) {
        log_menus.write(Qe::ERROR, "menus: screen %n: %n is no component", m_Screen->GetName(),
                        Qe::PureString(className));
        // The object goes back to the record that made it. It has not been added to the group yet,
        // so nothing else refers to it.
        record->DestroyObject(object);
        return nullptr;
    }
    // Id and node are set before the component is added, so the group receives it complete and
    // ComponentEvent() can report it under this id.
    NamedComponentId::Set(*component, id);
    component->SetNode(m_Screen->GetMovie(), Qe::PureString(path));
    m_ComponentGroup->AddComponent(component);
    return component;
}

void cDelayedActivationScreen::ComponentEvent(int event, int componentId)
{
    // The tooltip comes first, so a derived screen can still replace or hide it when it handles
    // the same event.
    if (event == 1 && !m_DisableTooltip) SetTooltip(componentId);
    OnComponentEvent(event, componentId);
}

void cDelayedActivationScreen::SetTooltip(int componentId)
{
    cTabletScreenLayerHandler* handler = GetLayerHandler();
    if (!handler) return;
    GUI::cGUIComponent* component = m_ComponentGroup ? m_ComponentGroup->GetComponent(componentId) : nullptr;
    auto* basic = component ? cObjectPtr(component, component->GetClass()).Get<cBasicGUIComponent>() : nullptr;
    // An id that belongs to no component, or to one that is no cBasicGUIComponent, hides the
    // tooltip, so the text of the previous component does not stay behind.
    if (basic) handler->SetTooltip(basic->GetTooltip());
    else handler->HideTooltip(false);
}

void cDelayedActivationScreen::SetTitle(const Qe::PureUcs2& text, int value)
{
    if (cTabletScreenLayerHandler* handler = GetLayerHandler()) handler->SetTitle(text, value);
}

void cDelayedActivationScreen::HideTitle(bool clear)
{
    if (cTabletScreenLayerHandler* handler = GetLayerHandler()) handler->HideTitle(clear);
}

void cDelayedActivationScreen::SetActiveLayer(Qe::PureString name, bool active)
{
    // The slot picks the flag that limits the log line below to one per layer. These calls come
    // with each activation, so a layer that is not there would otherwise fill the log.
    const int slot = name == Qe::PureString("InfoPane") ? ScreenLayerInfoPane : ScreenLayerGroupInfoPane;
    Qe::SharedPointer<GUI::cGUILayer> layer = GUI::gGUI.GetGUILayerByName(name);
    auto* activatable =
        layer ? cObjectPtr(layer.get(), layer->GetClass()).Get<cWOBActivatableLayerInterface>() : nullptr;
    if (!activatable) {
        if (!m_LoggedLayer[slot]) {
            m_LoggedLayer[slot] = true;
            log_menus.write(Qe::INFO, "menus: no switchable layer %n; left out", name);
        }
        return;
    }
    // The group box comes only with something in it: over a single table
    // (the pause menu's) its panes have nothing, and it showed an empty
    // frame under the pause screen and the table guide.
    if (active && slot == ScreenLayerGroupInfoPane && !activatable->HasSomethingToShow()) active = false;
    // A request to show an empty group box has become a deactivation by now, so a box left open by
    // an earlier screen is closed as well.
    if (active) activatable->Activate(0);
    else activatable->Deactivate(0);
}

void cDelayedActivationScreen::ActivateInfoPane() { SetActiveLayer(Qe::PureString("InfoPane"), true); }
void cDelayedActivationScreen::DeactivateInfoPanel() { SetActiveLayer(Qe::PureString("InfoPane"), false); }
void cDelayedActivationScreen::ActivateGroupInfoPane() { SetActiveLayer(Qe::PureString("GroupInfoPane"), true); }
void cDelayedActivationScreen::DeactivateGroupInfoPanel() { SetActiveLayer(Qe::PureString("GroupInfoPane"), false); }

void cDelayedActivationScreen::ActivateButtonLayer()
{
    ActivateButtonLayer(m_ButtonSet);
}

void cDelayedActivationScreen::ActivateButtonLayer(cButtonLayer::cButtonSet& set)
{
    Qe::SharedPointer<GUI::cGUILayer> layer = GUI::gGUI.GetGUILayerByName(Qe::PureString("ButtonLayer"));
    auto* buttons = layer ? cObjectPtr(layer.get(), layer->GetClass()).Get<cButtonLayer>() : nullptr;
    if (!buttons) return;
    // The buttons are exchanged before the layer is activated, so it does not come up with the
    // previous screen's set. Null stands for the area when the movie has no such node.
    buttons->ChangeButtons(set, m_ButtonArea.IsValid() ? &m_ButtonArea : nullptr);
    buttons->Activate(0);
}

void cDelayedActivationScreen::DeactivateButtonLayer()
{
    Qe::SharedPointer<GUI::cGUILayer> layer = GUI::gGUI.GetGUILayerByName(Qe::PureString("ButtonLayer"));
    auto* buttons = layer ? cObjectPtr(layer.get(), layer->GetClass()).Get<cButtonLayer>() : nullptr;
    if (buttons) buttons->Deactivate(0);
}

void cDelayedActivationScreen::AddKeyboardEventHandler(GUI::cGUIFocusableKeyboardEventHandler* handler, bool focus)
{
    cTabletScreenLayerHandler* layerHandler = GetLayerHandler();
    if (!layerHandler || !handler) return;
    // The handler has to be in the dispatcher before it can be forced, so the order of these two
    // calls must stay.
    layerHandler->GetKeyboardDispatcher().AddHandler(handler);
    if (focus) layerHandler->GetKeyboardDispatcher().ForceHandler(handler);
}

void cDelayedActivationScreen::RemoveKeyboardEventHandler(GUI::cGUIFocusableKeyboardEventHandler* handler)
{
    // Goes by the handler's own parent and not by the current layer handler. That makes the call
    // harmless for a handler that was not added, and lets it work even when the layer can no
    // longer be found.
    if (!handler || !handler->GetParent()) return;
    handler->GetParent()->RemoveHandler(handler);
}

void cDelayedActivationScreen::OnStartLoad()
{
    if (cTabletScreenLayerHandler* handler = GetLayerHandler()) handler->OnStartLoad();
}

void cDelayedActivationScreen::OnLoadEnd()
{
    if (cTabletScreenLayerHandler* handler = GetLayerHandler()) handler->OnLoadEnd();
}

bool cDelayedActivationScreen::IsPauseMenu() const
{
    cWOBScreenLayer* layer = GetScreenLayer();
    return layer && layer->IsPauseMenu();
}

// ---- input -----------------------------------------------------------------------------------

void cDelayedActivationScreen::PassButton(int button)
{
    // Sends the button to the layer as a press from device 0, so an on-screen shortcut takes the
    // same path as an ordinary button event. No release follows.
    cWOBScreenLayer* layer = GetScreenLayer();
    if (!layer) return;
    GUI::sButtonEventData event;
    event.type = GUI::sButtonEventData::Pressed;
    event.device = 0;
    event.button = button;
    layer->OnButtonEvent(event);
}

bool cDelayedActivationScreen::OnKeyEvent(GUI::sButtonEventData& event)
{
    // Indexed by the key's number: key 0 is passed on as button 6, key 3 as 4, and keys 6 and 7
    // both as 1. Key 4 holds -1 and is refused, like numbers outside 0 to 7.
    static constexpr int Buttons[8] = {6, 5, 7, 4, -1, 0, 1, 1};
    if (event.button < 0 || event.button > 7 || Buttons[event.button] < 0) return false;
    cWOBScreenLayer* layer = GetScreenLayer();
    if (!layer) return false;
    // The number is changed in a copy, so the caller's event still carries the original key if the
    // layer returns false.
    GUI::sButtonEventData pad = event;
    pad.button = Buttons[event.button];
    return layer->OnButtonEvent(pad);
}

void cDelayedActivationScreen::OnGainKeyboardFocus()
{
    // Focus can arrive while the screen is still coming in, because OnPreActivate() forces the
    // handler. The layout is told only if the screen is already active.
    if (m_Screen && m_Screen->GetState() == GUI::cGUIScreen::StateActive && m_NavigationLayout)
        m_NavigationLayout->OnFocused();
}

void cDelayedActivationScreen::OnLoseKeyboardFocus()
{
    if (m_NavigationLayout) m_NavigationLayout->OnFocusLost();
}

void cDelayedActivationScreen::OnShortcutButtonEven(int event, int id)
{
    // Ids 0 and 1 keep their numbers, while 2 becomes button 3 and 3 becomes button 2. An event
    // other than 0 and an id outside the table are dropped before the lookup.
    static constexpr int Buttons[4] = {0, 1, 3, 2};
    if (event != 0 || id < 0 || id > 3) return;
    if (!m_Screen || m_Screen->GetState() != GUI::cGUIScreen::StateActive) return;
    PassButton(Buttons[id]);
}

GUI::cGUINavigationNode* cDelayedActivationScreen::DoNavigation(GUI::cGUINavigationNode* node,
                                                                Qe::Vector2_float direction)
{
    tWOBAutoNavList candidates;
    // Collects the group's components as candidates and gives the entry to start from, which is
    // null when the node belongs to none of them. The two calls to consider() can still supply a
    // start.
    cWOBAutoNavInterfaceBase* current = CollectAutoNav(m_ComponentGroup, node, candidates);
    // The layer handler's buttons stand in this layout through the two
    // screen nodes.
    auto consider = [&](bool used, cGUIMultiScreenButton::cScreenNavNode& screenNode) {
        cGUIMultiScreenButton* button = screenNode.m_Button;
        if (!used || !button) return;
        if (button->IsFocused() || &screenNode == node) current = &button->m_AutoNav;
        else if (screenNode.m_Active && button->IsNavigationActive()) button->m_AutoNav.AddTo(candidates);
    };
    consider(m_UseBackButton, m_BackNode);
    consider(m_UseHomeButton, m_HomeNode);
    if (!current) return nullptr;
    GUI::cGUINavigationNode* next = current->DoNavigation(candidates, direction);
    if (m_BackNode.m_Button && next == m_BackNode.m_Button->GetNavNode()) return &m_BackNode;
    if (m_HomeNode.m_Button && next == m_HomeNode.m_Button->GetNavNode()) return &m_HomeNode;
    return next;
}

// ---- back, home and leaving ------------------------------------------------------------------

void cDelayedActivationScreen::OnDefaultBack()
{
    // With fewer than two history entries there is no earlier screen, so neither the step back nor
    // its sound happens.
    if (!m_Collection || m_Collection->m_History.count < 2) return;
    m_Collection->NavBack(1, 0, 0);
    screenPlay(gGUISFX.m_Failed);
}

void cDelayedActivationScreen::OnDefaultHome()
{
    if (!IsPauseMenu()) {
        if (!m_Collection || m_Collection->m_History.count < 2) return;
        m_Collection->NavBackToEntryPoint(0, 0);
        screenPlay(gGUISFX.m_Home);
        return;
    }
    GameFlowObject_Table* table = screenRunningTable();
    if (!table) return;
    Qe::ConstString text;
    const int type = table->gameType();
    // Types -1 and 1 ask every time, with a text of their own. For the others NeedExitWarning()
    // decides and fills in the text; when it says no, the table is left without a question.
    if (type == -1 || type == 1) {
        text = Qe::ConstString("REALLYWANTEXITTOMAINMENU");
    } else if (!NeedExitWarning(0, text)) {
        OnExitToMainMenu_Yes();
        return;
    }
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString(text), 4, 1, 0));
    // The box's CONTINUE handler points at this screen, so the box is remembered for the
    // destructor to invalidate. MBCANCEL has an empty handler, so choosing it calls nothing here.
    m_LastBox = box;
    box->AddFunction(Qe::PureString("CONTINUE"), 0,
                     cGUIMsgBoxProcess::Handler::create<cDelayedActivationScreen,
                                                        &cDelayedActivationScreen::OnExitToMainMenu_Yes>(this),
                     0);
    box->AddFunction(Qe::PureString("MBCANCEL"), 1, cGUIMsgBoxProcess::Handler(), 0);
}

void cDelayedActivationScreen::OnExitToMainMenu_Yes(cGUIMsgBoxProcess*)
{
    // Keeps a second confirmation from handing the loading screen another object while a change is
    // already under way.
    if (gameFlow.isChanging()) return;
    ChangeToMainMenu();
    screenPlay(gGUISFX.m_Home);
}

bool cDelayedActivationScreen::NeedExitWarning(int, Qe::ConstString& text)
{
    GameFlowObject_Table* table = screenRunningTable();
    if (!table) return false;
    // Filled in before the answer is known, so the caller must go by the return value and not by
    // the text.
    text = Qe::ConstString("EXITGAME_PROGRESSLOST");
    bool playing = false;
    if (PlayTable* play = table->playTable(0)) {
        playing = play->m_GameInProgress;
        // The play table's flag alone is not enough: a logic that reports game over cancels it. A
        // stored state still asks for the warning by itself, so game over with a stored state
        // gives true.
        if (auto* logic = dynamic_cast<TSTable*>(table->logicTable(0)); logic && logic->IsGameOver()) playing = false;
    }
    return playing || table->hasStoredState();
}

bool cDelayedActivationScreen::NeedRestartWarning(bool& out)
{
    out = false;
    GameFlowObject_Table* table = screenRunningTable();
    PlayTable* play = table ? table->playTable(0) : nullptr;
    // Looks at the game in progress alone. A stored state, which NeedExitWarning() also counts,
    // makes no difference here, and out is false in each case.
    return play && play->m_GameInProgress;
}

int cDelayedActivationScreen::GetPlayTableID() const
{
    GameFlowObject_Table* table = screenRunningTable();
    return table ? table->GetPlayTableID() : -1;
}

bool cDelayedActivationScreen::CheckTableVersion(int required)
{
    // An equal version is enough: with 5 required, 5 passes and 4 opens the box. After false the
    // player has already been told, so the caller simply stops.
    if (gGameConfig.GetGameVersion() >= required) return true;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("PATCH_REQUIRED"), 1, 1, 0));
    m_LastBox = box;
    box->AddFunction(Qe::PureString("MBOK"), 0, cGUIMsgBoxProcess::Handler(), 0);
    return false;
}

void cDelayedActivationScreen::ChangeToGame(int contextId, int gameType, int minimumState, bool)
{
    // The checks for entry, installed data, version and loading screen all come before anything is
    // created, so a refusal leaves the current screen as it was.
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(contextId);
    if (!entry) {
        log_menus.write(Qe::WARNING, "menus: no catalogue entry %n to start", contextId);
        return;
    }
    const TableInfo* info = entry->GetTableInfo(static_cast<cTableInfoBase::eTableTypeList>(minimumState));
    if (!info) {
        log_menus.write(Qe::WARNING, "menus: catalogue entry %n is not installed", contextId);
        return;
    }
    if (!CheckTableVersion(entry->GetRequiredAppVersion())) return;
    cLoadingScreen* loading = GetLoadingScreen();
    if (!loading) {
        log_menus.write(Qe::ERROR, "menus: no \"LoadingScreen\" to start table %n from", contextId);
        return;
    }
    // Created after the last check, so no early return has to dispose of it. The loading screen
    // receives it below.
    auto* table = new GameFlowObject_Table();
    table->setMetaInfo(*info, gameType, Qe::PureString("table.qem"), Qe::PureString("score.qem"));
    // Type -1 is play on two tables. If no second table is found the info is simply not set, and
    // the start goes ahead.
    if (gameType == -1)
        if (const TableInfo* second = screenSecondTable(contextId, *info, minimumState)) {
            table->setSecondTableInfo(*second);
            log_menus.write(Qe::INFO, "menus: two tables: \"%n\" beside \"%n\"", second->dataPath, info->dataPath);
        }
    // Must come before the navigation, so the loading screen already has its object when it is
    // activated.
    loading->SetGFObject(table);
    m_Collection->NavForward(Qe::PureString("LoadingScreen"), 0, 0);
}

void cDelayedActivationScreen::ChangeToMainMenu()
{
    if (!m_Collection) return;
    // With no table running there is nothing to unload, so a jump to the collection screen is
    // enough and no exit event is sent.
    if (!screenRunningTable()) {
        m_Collection->NavToEntryPoint(Qe::PureString("CollectionScreen"), 0, 0);
        return;
    }
    cLoadingScreen* loading = GetLoadingScreen();
    if (!loading) {
        log_menus.write(Qe::ERROR, "menus: no \"LoadingScreen\" to leave the table from");
        return;
    }
    loading->SetGFObject(new cGUIMainMenuGameFlowObject(nullptr, nullptr, false));
    m_Collection->NavForward(Qe::PureString("LoadingScreen"), 0, 0);
    // Reached only when the way out has been started; without a loading screen the session is not
    // reported as ended.
    cPinballExitSessionEvent().Trigger();
}

void cDelayedActivationScreen::RestartTable(bool closePauseMenu)
{
    GameFlowObject_Table* table = screenRunningTable();
    if (!table) return;
    table->Restart();
    if (closePauseMenu) DeactivatePauseMenu();
}

void cDelayedActivationScreen::DeactivatePauseMenu()
{
    // A table without a pause-menu object has nothing open.
    if (cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running()) menu->OnDeactivatePauseMenu();
}

void cDelayedActivationScreen::StartOpMenu()
{
    TSTable* logic = screenRunningLogic("operator menu");
    if (!logic) return;
    // The event is sent only once a table logic is known to be there. The pause menu is closed
    // last, after the operator menu has been asked to open.
    cPinballStartOPMenuEvent().Trigger();
    logic->OpenOperatorMenu();
    DeactivatePauseMenu();
}

void cDelayedActivationScreen::StartTableGuide()
{
    LogicTable* logic = screenGuideLogic();
    if (!logic) return;
    logic->HowToPlayStart();
    // screenRunningTable() needs no null check here, because the logic above came from that same
    // table. StopTableGuide() relies on this too.
    if (PlayTable* play = screenRunningTable()->playTable(0)) play->HideTableGUI();
    if (cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running()) menu->SetTableGuideRunning(true);
}

void cDelayedActivationScreen::SetActiveGuidePage(int page)
{
    if (LogicTable* logic = screenGuideLogic()) logic->HowToPlayPage(page);
}

void cDelayedActivationScreen::StopTableGuide()
{
    LogicTable* logic = screenGuideLogic();
    if (!logic) return;
    // Takes back what StartTableGuide() did. The viewport is reset as well, because
    // SetTableViewport() may have changed it while the guide was open, and the running flag is
    // cleared last.
    logic->HowToPlayFinish();
    if (PlayTable* play = screenRunningTable()->playTable(0)) play->ShowTableGUI();
    if (cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running()) {
        menu->ResetTableViewport();
        menu->SetTableGuideRunning(false);
    }
}

void cDelayedActivationScreen::SetTableViewport(int x, int y, int w, int h)
{
    if (cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running()) menu->SetTableViewport(x, y, w, h);
}

void cDelayedActivationScreen::PreInitBeforeTrophyAndLeaderboardScreen()
{
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(gActiveTableID);
    if (!entry || !entry->IsGroup()) return;
    // The screens that follow work on a single table, so a selected group is replaced by its first
    // table. The id is global and is not put back, and the panes are switched to match the new
    // selection.
    gActiveTableID = gTableInfoHolder.GetFirstTableContextIDFromThisGroup(entry->GetGroupID());
    DeactivateGroupInfoPanel();
    ActivateInfoPane();
}

// ---- screens ---------------------------------------------------------------------------------

cOrientedScreen::cOrientedScreen(GUI::cGUIScreenHandler* handler, const Qe::PureString& screenName,
                                 const Qe::PureString& movieName, const Qe::PureString& portraitName,
                                 GUI::cGUIScreenCollection* collection)
    : GUI::cGUIScreen(handler, screenName, movieName, collection),
      m_Landscape(GetMovie()),
      m_Portrait(new cGUIQEMovie(portraitName)),
      m_LandscapeName(movieName),
      m_PortraitName(portraitName)
{
}

cOrientedScreen::~cOrientedScreen()
{
    // The base hides only the current movie.
    if (m_Landscape && m_Landscape->IsShown() && m_Landscape != GetMovie()) m_Landscape->Hide();
    if (m_Portrait && m_Portrait->IsShown() && m_Portrait != GetMovie()) m_Portrait->Hide();
}

void cOrientedScreen::Initialize(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene)
{
    if (m_Collection) {
        auto* layer = cObjectPtr(m_Collection, m_Collection->GetClass()).Get<cWOBScreenLayerInterface>();
        if (layer) {
            // Each movie gets the layer's movie of the same orientation as its parent, and gets it
            // before the initialization below.
            m_Landscape->m_ParentMovie = layer->GetLandscapeMovie();
            m_Portrait->m_ParentMovie = layer->GetPortraitMovie();
        }
    }
    m_Landscape->Initialize(Qe::PureString(m_LandscapeName), repository, lib, scene);
    // The portrait movie object exists even without a name, but is then not initialized.
    // PostInitialize() and Activate() test its root to find out whether there is a portrait
    // version.
    if (m_PortraitName.length() > 0) m_Portrait->Initialize(Qe::PureString(m_PortraitName), repository, lib, scene);
    // The root was not there when the screen was constructed, so it is handed over now. The
    // handler follows, as it looks up nodes and adds components, and the group comes last so that
    // it finds them all.
    Set(GetMovie(), GetMovie()->GetRoot());
    if (m_Handler) m_Handler->OnInitialize(repository);
    m_ComponentGroup.Initialize();
}

void cOrientedScreen::PostInitialize()
{
    m_Landscape->PostInitialize();
    if (m_Portrait->GetRoot()) m_Portrait->PostInitialize();
    // The handler again goes before the group, so the listener and the navigation layout are in
    // place when the components get their turn.
    if (m_Handler) m_Handler->OnPostInitialize();
    m_ComponentGroup.PostInitialize();
}

void cOrientedScreen::Activate(unsigned flags)
{
    auto* handler = m_Handler ? cObjectPtr(m_Handler, m_Handler->GetClass()).Get<cOrientedScreenHandler>() : nullptr;
    const int orientation = handler ? handler->GetOrientation() : 0;
    // A screen without a portrait movie shows its landscape one.
    const bool portrait = (orientation == 1 || orientation == 3) && m_Portrait->GetRoot();
    const Qe::SharedPointer<cGUIQEMovie>& pick = portrait ? m_Portrait : m_Landscape;
    // A turn from 0 to 2 keeps the landscape movie and skips all this. On a real switch the old
    // movie is hidden, the new one set, and only then the handler told, since it reads GetMovie().
    // The base activation comes afterwards and works with the new movie.
    if (pick != GetMovie()) {
        if (IsMovieShown()) GetMovie()->Hide();
        Set(pick, pick->GetRoot());
        if (handler) handler->OnOrientationChanged(orientation);
    }
    GUI::cGUIScreen::Activate(flags);
}

void cOrientedScreen::Update(float dt)
{
    if (!m_Active) return;
    GUI::cGUIScreen::Update(dt);
    // Done on each update of an active screen and after the base class's own, because a model
    // shown again comes back at its own size.
    PlaceForTablet();
}

namespace {

// Every model of the movie that is not placed on a space of another (a
// window's contents are models of their own at the view's centre) drawn
// `scale` times its size; true when one changed.
bool scaleFreeModels(cGUIQEMovieNode& node, float scale)
{
    bool changed = false;
    // The class has to match exactly, so nodes of classes derived from the model node are left
    // alone. Their children are still visited.
    auto* model = node.GetKind() == cGUIQEMovieNode::Kind_Model && node.GetClass() == &cGUIQEModelNode::s_ClassRTI
                      ? static_cast<cGUIQEModelNode*>(&node)
                      : nullptr;
    Qe::Fp::Model* shown = model ? model->GetModel() : nullptr;
    auto* space = shown ? dynamic_cast<Qe::Fp::Transformable*>(shown->root) : nullptr;
    // Each show starts a pooled model at its own size again.
    if (space && model->GetPosDummyKey().length() == 0 && space->getWorldMatrix()[0] != scale) {
        // Built from identity, with the scale at 0, 5 and 10 on the diagonal. A scale of 1.5 gives
        // a model one and a half times as large, without rotation or offset.
        Qe::Matrix_float matrix = Qe::Matrix_float::identity;
        matrix[0] = matrix[5] = matrix[10] = scale;
        space->setWorldMatrix(matrix);
        model->InvalidateWorldMatrix();
        changed = true;
    }
    // The |= on a bool still makes the call when changed is already true, so no child is missed.
    // Replacing it with || would stop at the first change.
    for (int i = 0; i < node.GetChildren().count; ++i) changed |= scaleFreeModels(*node.GetChildren()[i], scale);
    return changed;
}

} // namespace

void cOrientedScreen::PlaceForTablet()
{
    // The phone (and a screen left at 1) keeps the models as the file lays
    // them out; so does the landscape movie.
    if (applePlatform != 0 || m_TabletScale == 1.0f || GetMovie() != m_Portrait || !IsMovieShown()) return;
    cGUIQEMovieNode* root = m_Portrait->GetRoot();
    // The models were only invalidated one by one. The matrices are brought up to date once from
    // the root, and only if something changed.
    if (root && scaleFreeModels(*root, m_TabletScale)) root->ValidateWorldMatrix();
}

void cOrientedScreen::Deactivated()
{
    GUI::cGUIScreen::Deactivated();
}

void cWOBGUIScreen::Initialize(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene)
{
    if (m_Collection) {
        auto* layer = cObjectPtr(m_Collection, m_Collection->GetClass()).Get<cWOBScreenLayerInterface>();
        // A screen of this kind has a single movie for both orientations, so it hangs below the
        // layer's background movie and not below one of the oriented ones.
        if (layer) GetMovie()->m_ParentMovie = layer->GetBackgroundMovie();
    }
    GUI::cGUIScreen::Initialize(repository, lib, scene);
}

// ---- stored-state jobs -----------------------------------------------------------------------

namespace {

LogicTable* storedStateLogic(LogicTable* given)
{
    // A logic set on the job takes precedence; the running table is the fallback, and null means
    // there is neither.
    if (given) return given;
    GameFlowObject_Table* table = screenRunningTable();
    return table ? table->logicTable(0) : nullptr;
}

} // namespace

SaveTableJob::SaveTableJob() : PlatformLib::Job(Qe::PureString("SaveTable"), Qe::PureString("Default")) {}

SaveTableJob::~SaveTableJob() = default;

void SaveTableJob::OnRun()
{
    // Cleared first, so a run that ends early leaves a null buffer and not the state of an earlier
    // run.
    m_Buffer = PlatformLib::RCOReference<PlatformLib::DataBuffer>();
    LogicTable* logic = storedStateLogic(m_Logic);
    if (!logic) return;
    // The running table is stored only while a game is in progress. A logic set on the job is
    // stored without that check.
    if (!m_Logic) {
        GameFlowObject_Table* table = screenRunningTable();
        PlayTable* play = table ? table->playTable(0) : nullptr;
        if (!play || !play->m_GameInProgress) return;
    }
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(new PlatformLib::DataBuffer(Capacity, true));
    int length = 0;
    // A state that did not fit whole is dropped: loading a cut state back
    // would restore a broken game.
    if (!logic->GetStoredState(buffer->GetData(), Capacity, length) || length < 0 || length > Capacity) {
        log_menus.write(Qe::WARNING, "menus: the table's state could not be stored; none kept");
        return;
    }
    // Cuts the length from the full capacity to the bytes really written, because LoadTableJob
    // passes GetLength() on to the logic. m_Buffer is set after this, so it refers to a finished
    // state or to nothing.
    buffer->SetLength(length);
    m_Buffer = buffer;
}

LoadTableJob::LoadTableJob(PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer)
    : PlatformLib::Job(Qe::PureString("LoadTable"), Qe::PureString("Default")), m_Buffer(buffer)
{
}

LoadTableJob::~LoadTableJob() = default;

void LoadTableJob::OnRun()
{
    // Stays false when there is no logic or no buffer, so the caller sees the same result as for a
    // state the logic refused.
    m_Succeeded = false;
    LogicTable* logic = storedStateLogic(m_Logic);
    if (!logic || !m_Buffer) return;
    m_Succeeded = logic->SetStoredState(m_Buffer->GetData(), m_Buffer->GetLength());
}
