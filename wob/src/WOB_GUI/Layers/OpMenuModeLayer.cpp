/*
 * Turns taps on four icons of the running table into operator-menu buttons of the controller. A
 * touch is converted to the table, goes through the touch handler to a button, and comes back
 * through the group's listener to OnComponentEvent. Activate takes over the keys, the table's
 * touch input and the cursor; Deactivate, or Destroy if the layer is still on, gives them back.
 * m_Active keeps the two sides paired.
 */
#include "WOB_GUI/Layers/OpMenuModeLayer.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "WOB_GUI/Components/SimpleButtons.h"
#include "WOB_GUI/Layers/TableTouch.h"
#include "WOB_GUI/MenusLog.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

GUI::tGUILayerClassRTI<cOpMenuModeLayer> cOpMenuModeLayer::s_ClassRTI("cOpMenuModeLayer", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBGUILayer>();
});

namespace {

// One button: the component id its events carry, and the table spaces for its icon, its selected
// icon and its touch rectangle.
struct sOpMenuButtonSpaces {
    int id;
    const char* icon;
    const char* selected;
    const char* rectangle;
};

// Left, right, ok, cancel: the order the buttons are made in.
constexpr sOpMenuButtonSpaces kOpMenuButtons[4] = {
    {cOpMenuModeLayer::LeftId, "icon_left", "icon_left_select", "rectangle_icon_left"},
    {cOpMenuModeLayer::RightId, "icon_right", "icon_right_select", "rectangle_icon_right"},
    {cOpMenuModeLayer::OkId, "icon_ok", "icon_ok_select", "rectangle_icon_ok"},
    {cOpMenuModeLayer::CancelId, "icon_cancel", "icon_cancel_select", "rectangle_icon_cancel"},
};

GUI::cGUIKeyboardEventDispatcher* OpMenuKeyRoot()
{
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetKeyEventHandlersRoot() : nullptr;
}

} // namespace

cOpMenuModeLayer::~cOpMenuModeLayer()
{
    Destroy();
}

Table* cOpMenuModeLayer::RunningTable()
{
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    return flow ? flow->playTable(0) : nullptr;
}

void cOpMenuModeLayer::Initialize(Qe::LoadRepository&, cGraphicsLib*)
{
    // A second call must not add four more buttons to the group. Activate tests the same pointer
    // to refuse work before Initialize.
    if (m_Buttons[0]) return;
    for (int i = 0; i < 4; ++i) {
        m_Buttons[i] = new cGUIQEPlaneButton(&m_Group, kOpMenuButtons[i].id);
        m_Buttons[i]->AddTo(&m_TouchHandler);
    }
    m_OkIcon.Create(Qe::PureString("gui_icon_ok.qet"), true);
    m_CancelIcon.Create(Qe::PureString("gui_icon_cancel.qet"), true);
    m_Group.Initialize();
}

void cOpMenuModeLayer::PostInitialize()
{
    m_OkIcon.Upload();
    m_CancelIcon.Upload();
    m_KeyboardHandler.SetPriority(static_cast<s8>(GetPriority()));
    // ReleaseRequests removes the handler by this id, so it has to be set before the first
    // Activate.
    m_KeyboardHandler.SetId(KeyboardHandlerId);
    m_Active = false;
    m_Group.SetListener(
        GUI::cGUIComponentGroup::Listener::create<cOpMenuModeLayer, &cOpMenuModeLayer::OnComponentEvent>(this));
}

void cOpMenuModeLayer::ReleaseRequests()
{
    if (GUI::cGUIKeyboardEventDispatcher* root = OpMenuKeyRoot()) root->RemoveHandler(KeyboardHandlerId);
    gApplet.HideCursor();
}

// An active layer is shut down here as in Deactivate, so that the key dispatcher does not keep a
// handler that lives inside this object.
void cOpMenuModeLayer::Destroy()
{
    if (m_Active) {
        m_Group.Deactivate();
        m_Group.Deactivated();
        controller.enableTouch();
        ReleaseRequests();
        m_Active = false;
    }
    m_OkIcon.Destroy();
    m_CancelIcon.Destroy();
}

// Runs on each activation that finds a table, because the spaces belong to that table's model and
// another table may be running by then.
void cOpMenuModeLayer::BindButtons(Table& table)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    const bool swapped = holder && holder->IsXOSwitch();
    for (int i = 0; i < 4; ++i) {
        const sOpMenuButtonSpaces& spaces = kOpMenuButtons[i];
        m_Buttons[i]->BindToSpace(table.findSpace(Qe::PureString(spaces.icon)),
                                  table.findSpace(Qe::PureString(spaces.selected)),
                                  table.findSpace(Qe::PureString(spaces.rectangle)));
    }
    // The icons follow the confirm and back buttons when those are swapped;
    // what a tap adds stays with the space.
    m_Buttons[2]->ChangeTexture(swapped ? m_CancelIcon : m_OkIcon);
    m_Buttons[3]->ChangeTexture(swapped ? m_OkIcon : m_CancelIcon);
}

void cOpMenuModeLayer::Activate(unsigned)
{
    if (m_Active || !m_Buttons[0]) return;
    if (GUI::cGUIKeyboardEventDispatcher* root = OpMenuKeyRoot()) root->AddHandler(&m_KeyboardHandler, true);
    controller.m_TouchDisabled = 1;
    gApplet.ShowCursor();
    // Set even when no table is found: the handler, the touch switch and the cursor are already
    // taken, and Deactivate gives them back only while this is true.
    m_Active = true;
    if (Table* table = RunningTable())
        BindButtons(*table);
    else
        log_menus.write(Qe::ERROR, "menus: operator-menu keys without a running table stay inert");
    m_Group.Activate();
    // Touchable all the same: the first touch shows them.
    if (!m_TouchSeen)
        for (cGUIQEPlaneButton* button : m_Buttons) button->ShowIcon(false);
}

// A touch that comes while the layer is off is only remembered; the next Activate then leaves the
// icons drawn.
void cOpMenuModeLayer::ShowKeys()
{
    if (m_TouchSeen) return;
    m_TouchSeen = true;
    if (m_Active)
        for (cGUIQEPlaneButton* button : m_Buttons) button->ShowIcon(true);
}

void cOpMenuModeLayer::Deactivate(unsigned)
{
    if (!m_Active) return;
    ReleaseRequests();
    m_Active = false;
    m_Group.Deactivate();
    m_Group.Deactivated();
    controller.enableTouch();
}

void cOpMenuModeLayer::OnComponentEvent(int event, int id)
{
    // Only event 0 reaches the controller, with the button's id as the value: a tap on the left
    // icon passes 6, one on ok passes 0.
    if (event == 0) controller.addOpMenuButton(id);
}

void cOpMenuModeLayer::Process(float dt)
{
    m_TouchHandler.Update(dt);
    m_Group.Update(dt);
}

bool cOpMenuModeLayer::OnTouchEvent(GUI::sTouchEventData& event)
{
    // Comes before the hit test, so the touch that reveals the icons can also press one of them.
    ShowKeys();
    ConvertTouchToRunningTable(event);
    return m_TouchHandler.OnTouch(event);
}

void cOpMenuModeLayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    ConvertTouchToRunningTable(gesture);
    m_TouchHandler.OnGesture(gesture);
}
