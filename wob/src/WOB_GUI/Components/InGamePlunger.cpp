/*
 * Turns a touch drag on a table's plunger into launch strength, which it writes into that table's
 * controller node. PostInitialize finds the table and collects its launchers, and the later steps
 * work from that list. On every Update the base class reports a game start or end, settles the
 * current launcher, switches the touch area on or off when that launcher changes, feeds the touch
 * to ProcessPlunger and finally steps the hint. m_CurrentLauncher, m_Dragging and m_HintState
 * carry the state between these steps. The two derived plungers differ in how they place and show
 * the area; the visible one also replaces the drag calculation and handles taps between games.
 */
#include "WOB_GUI/Components/InGamePlunger.h"

#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "CTessel/RGX/TSTable.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/Animation.h"
#include "qe/HelperShapes.h"
#include "qe/Space.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "tablelist/TableInfo.h"

#include <algorithm>
#include <cmath>
#include <string_view>

tAbstractClassRTI<cInGamePlungerBase> cInGamePlungerBase::s_ClassRTI("cInGamePlungerBase", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
});
tClassRTI<cSimpleInGamePlunger> cSimpleInGamePlunger::s_ClassRTI("cSimpleInGamePlunger", [](tChildRTIClass& rti) {
    rti.AddParent<cInGamePlungerBase>();
});
tClassRTI<cInGamePlunger> cInGamePlunger::s_ClassRTI("cInGamePlunger", [](tChildRTIClass& rti) {
    rti.AddParent<cInGamePlungerBase>();
});

namespace {

// Above this strength the plunger is a full launch press.
constexpr float kFullPress = 0.8f;
constexpr u8 kPlungerTouchSource = 2;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
// Infinity ends at 0 and not at 1, because Finite replaces it before the clamp sees it.
float PlungerClamp01(float v) { return std::min(1.0f, std::max(0.0f, Finite(v))); }

// Without a parameter holder both sizes are 0, so a rectangle computed from them is empty.
void DisplaySize(float& width, float& height)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    width = holder ? static_cast<float>(holder->GetDisplayWidth()) : 0.0f;
    height = holder ? static_cast<float>(holder->GetDisplayHeight()) : 0.0f;
}

// The view borrows the string's characters, so it must not be used longer than the string it was
// made from.
std::string_view NameView(const TSStr& text) { return std::string_view(text.GetData(), size_t(text.GetLength())); }

// A null animation is ignored, so callers can pass the result of AsAnim() without a check.
void PlayLooping(cGameGUIQEAnim* anim, int clip)
{
    if (!anim) return;
    anim->ActivateClip(clip);
    anim->m_Loop = true;
    anim->m_Playing = true;
}

} // namespace

// ---- the simple plunger's area ------------------------------------------------------------

void cSimplePlungerTouchArea::OnGesture(GUI::sGestureData& gesture)
{
    GUI::cGUISimpleTouchArea::OnGesture(gesture);
    // The touch id is compared so that a second finger on the area does not release the flipper.
    // The base class has already handled the gesture, so m_TrackedTouch is read as that call left
    // it.
    if (gesture.kind == 0 && m_Plunger && gesture.touchId == m_TrackedTouch) m_Plunger->ReleaseFlipperSide();
}

// ---- base ---------------------------------------------------------------------------------

cInGamePlungerBase::cInGamePlungerBase(GUI::cGUIComponentGroup* group, int id, int tableIndex)
    : cBasicGUIComponent(group, id), m_TableIndex(static_cast<u8>(tableIndex == 1 ? 1 : 0))
{
}

// Any table index other than 1 is stored as 0, so m_TableIndex is 0 or 1 after construction.
cInGamePlungerBase::cInGamePlungerBase(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                       const Qe::PureString& path, int id, int tableIndex)
    : cBasicGUIComponent(group, movie, path, id), m_TableIndex(static_cast<u8>(tableIndex == 1 ? 1 : 0))
{
}

// Both table pointers are cleared first, so a missing flow object leaves the plunger without
// launchers instead of with old pointers. The lookup has to come before InitPlungers, which reads
// m_LogicTable.
void cInGamePlungerBase::PostInitialize()
{
    m_LogicTable = nullptr;
    m_Table = nullptr;
    if (GameFlowObject_Table* flow = GameFlowObject_Table::instance()) {
        LogicTable* logic = flow->logicTable(m_TableIndex);
        // The cast gives null for logic of another kind, and InitPlungers then returns with an
        // empty list. m_Table is still set in that case, so GameRunning keeps working.
        m_LogicTable = dynamic_cast<TSTable*>(logic);
        m_Table = logic ? logic->GetPlayTable() : nullptr;
        if (logic && !m_LogicTable)
            log_menus.write(Qe::WARNING, "menus: table %n has no pinball logic; its on-screen plunger does nothing",
                            m_TableIndex + 1);
    }
    m_GameRunning = false;
    m_CurrentLauncher = NoLauncher;
    m_HintState = HintNotShown;
    InitPlungers();
    SetupNodes();
}

// The origin is clamped before the size, because the size may only use the room left beside it: x
// 0.7 with width 0.5 gives a width of 0.3.
void cInGamePlungerBase::ClampRectangle(float& x, float& y, float& width, float& height)
{
    x = PlungerClamp01(x);
    y = PlungerClamp01(y);
    width = std::min(PlungerClamp01(width), 1.0f - x);
    height = std::min(PlungerClamp01(height), 1.0f - y);
}

// Rebuilds the launcher list from nothing. m_CurrentLauncher is an index into that list, so it is
// reset together with it.
void cInGamePlungerBase::InitPlungers()
{
    m_Launchers.destroy();
    m_CurrentLauncher = NoLauncher;
    if (!m_LogicTable) return;
    const TableInfo* info = m_LogicTable->GetTableInfo();
    for (TSTypeManager::Iterator it = m_LogicTable->GetIterator(TSStr("TSControllerInterfaceBase"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* launcher = dynamic_cast<TSControllerInterfaceBase*>(object);
        if (!launcher) continue;
        const std::string_view name = NameView(launcher->GetName());
        // A controller interface is kept if it reports itself as a launcher or if its name
        // contains the text; either one is enough.
        if (!launcher->IsLauncher() && name.find("Launch_control") == std::string_view::npos) continue;
        sPlungerEntry entry;
        entry.controller = launcher;
        bool matched = false;
        // The table's count is capped at the array size. Without table info it is 0, and the
        // launcher gets the default rectangle below.
        const int count = info ? std::min<int>(info->plungerCount, TableInfo::kMaxPlungers) : 0;
        for (int i = 0; i < count && !matched; ++i) {
            const TableInfo::Plunger& p = info->plungers[i];
            // The stored length is capped at the buffer size, so the view cannot run past it. A
            // prefix of length 0 matches any name, and the loop stops at the first match, so the
            // order of the entries matters.
            const std::string_view prefix(p.prefix, std::min<size_t>(p.prefixLength, sizeof p.prefix));
            if (name.substr(0, prefix.size()) != prefix) continue;
            matched = true;
            entry.x = p.values[0];
            entry.y = p.values[1];
            entry.width = p.values[2];
            entry.height = p.values[3];
            ClampRectangle(entry.x, entry.y, entry.width, entry.height);
            // The side follows the clamped left edge, not the centre: a rectangle from 0.4 to 1.0
            // counts as left.
            entry.side = entry.x < 0.5f ? SideLeft : SideRight;
        }
        if (!matched) {
            // The launcher mode decides the side only here, when no table entry supplied a
            // rectangle.
            entry.side = launcher->m_LauncherMode == LauncherModeList::kLeft ? SideLeft : SideRight;
            entry.x = entry.side == SideLeft ? 0.0f : 0.5f;
            entry.y = 0.25f;
            entry.width = 0.5f;
            entry.height = 0.75f;
        }
        m_Launchers.add(entry);
    }
}

// Returns whether the current launcher changed, not whether there is one. A current launcher is
// kept for as long as it stays enabled, even if one earlier in the list becomes enabled meanwhile.
bool cInGamePlungerBase::CheckPlungers()
{
    if (m_CurrentLauncher != NoLauncher && m_CurrentLauncher < m_Launchers.count &&
        m_Launchers[m_CurrentLauncher].controller->IsEnabled())
        return false;
    // The index stops short of NoLauncher, since 0xff stored in the u8 would read as no launcher.
    for (int i = 0; i < m_Launchers.count && i < NoLauncher; ++i)
        if (m_Launchers[i].controller->IsEnabled()) {
            m_CurrentLauncher = static_cast<u8>(i);
            return true;
        }
    // Losing the last enabled launcher is reported once; later calls find NoLauncher already set
    // and return false.
    if (m_CurrentLauncher == NoLauncher) return false;
    m_CurrentLauncher = NoLauncher;
    return true;
}

// Reads the table directly. m_GameRunning instead holds what the last Update saw, and the
// difference between the two is how Update notices a start or an end.
bool cInGamePlungerBase::GameRunning() const
{
    return m_Table && m_Table->m_GameInProgress;
}

// Forgetting the current launcher makes the next CheckPlungers report a change as soon as one is
// enabled, and that is what switches the touch area on again. A repeated call while active changes
// nothing.
void cInGamePlungerBase::Activate()
{
    if (IsActive()) return;
    m_State |= StateActive;
    m_Dragging = false;
    m_CurrentLauncher = NoLauncher;
    m_Side = SideNone;
    DeactivatePlunger(true);
    ActivateHelperIfNeeded(false);
    SetPlungerAnim(0);
}

void cInGamePlungerBase::Deactivated()
{
    m_State &= ~StateActive;
    DeactivateHelperIfNeeded(false);
}

// An invalid node clears all three handles, which makes ProcessHelper return at once. "Anim" and
// "Root" are looked up below the given node.
void cInGamePlungerBase::SetHelperNode(const cGUIQEMovieNodeOwner& node)
{
    if (!node.IsValid()) {
        m_HintNode.Invalidate();
        m_HintAnimNode.Invalidate();
        m_HintRootNode.Invalidate();
        return;
    }
    m_HintNode.Set(node.GetMovie(), node.GetNode());
    m_HintAnimNode.Set(node.GetMovie(), node.FindNodeByName(Qe::PureString("Anim")));
    m_HintRootNode.Set(node.GetMovie(), node.FindNodeByName(Qe::PureString("Root")));
    m_HintNode.GetNode()->SetFlag(8, true);
}

// t is a fraction of the whole animation: 0.5 of a length of 2 poses it at 1. Values outside 0 to
// 1 are clamped.
void cInGamePlungerBase::SetPlungerAnim(float t)
{
    cGameGUIQEAnim* anim = m_PlungerAnimNode.AsAnim();
    if (!anim || !anim->GetAnimation()) return;
    anim->SetTo(PlungerClamp01(t) * anim->GetAnimation()->length);
}

// Strength, source and touch flag are written together, and the animation is posed from the same
// clamped value. The comparison is strict, so exactly 0.8 leaves launchTouch at 0.
void cInGamePlungerBase::SetPlungerPressure(float pressure)
{
    pressure = PlungerClamp01(pressure);
    Controller::Node& node = Node();
    node.launchStrength = pressure;
    node.launchSource = kPlungerTouchSource;
    // The launch-touch flag is held until the GUI clears it: it follows the
    // strength both ways.
    node.launchTouch = pressure > kFullPress ? 1 : 0;
    SetPlungerAnim(pressure);
}

// With m_Side at SideNone nothing is written. Update calls this in each frame of a drag, so a
// flipper value that appears in the node later during the drag is cleared too.
void cInGamePlungerBase::ReleaseFlipperSide()
{
    Controller::Node& node = Node();
    if (m_Side == SideLeft) {
        node.leftFlipperPressed = 0;
        node.leftFlipperStrength = 0;
    } else if (m_Side == SideRight) {
        node.rightFlipperPressed = 0;
        node.rightFlipperStrength = 0;
    }
}

// The pull is measured from where the finger went down, over the travel left below that point. The
// first call only records the start and sends 0. With a start at 0.4, a finger at 0.7 gives 0.3 /
// 0.6 = 0.5, and one moved back to 0.3 gives a negative value that SetPlungerPressure clamps to 0.
void cInGamePlungerBase::ProcessPlunger()
{
    if (!m_TouchArea) return;
    const float v = Finite(m_TouchArea->m_Position.y);
    float strength = 0.0f;
    if (!m_Dragging) {
        m_DragStart = v;
        m_Dragging = true;
    } else if (m_DragStart < 1.0f) {
        // A drag started at the far edge has no travel left: 0. Dragged
        // back past its start it stays at 0.
        strength = (v - m_DragStart) / (1.0f - m_DragStart);
    }
    SetPlungerPressure(strength);
}

// Dropping the touch and clearing m_Dragging make the next ProcessPlunger take a new start point
// instead of measuring from an old one.
void cInGamePlungerBase::ActivatePlunger(bool)
{
    if (!m_TouchArea) return;
    m_TouchArea->InvalidateTouch();
    m_TouchArea->Activate();
    m_Dragging = false;
}

void cInGamePlungerBase::DeactivatePlunger(bool)
{
    if (!m_TouchArea) return;
    m_TouchArea->InvalidateTouch();
    m_TouchArea->Deactivate();
    m_Dragging = false;
}

void cInGamePlungerBase::Update(float)
{
    const bool running = GameRunning();
    // The callbacks run once per change. m_GameRunning is updated before them, so an override
    // already sees the new value.
    if (running != m_GameRunning) {
        m_GameRunning = running;
        if (running)
            OnGameStarted();
        else
            OnGameEnd();
    }
    // Launchers are looked at only while a game runs; after its end the last current one stays
    // set.
    if (m_GameRunning && CheckPlungers()) {
        if (m_CurrentLauncher != NoLauncher)
            ActivatePlunger(false);
        else
            DeactivatePlunger(false);
    }
    // Read after the area may have been switched above, so a touch dropped there is not used in
    // this frame.
    const bool handling = m_TouchArea && m_TouchArea->IsProcessing();
    if (m_CurrentLauncher == NoLauncher) {
        if (handling) {
            // A touch held while no launcher is enabled is discarded, so it cannot turn into a
            // drag when one becomes enabled.
            m_TouchArea->InvalidateTouch();
            m_Dragging = false;
        }
        SetPlungerAnim(0);
    } else {
        if (m_Dragging) {
            if (handling) {
                ProcessPlunger();
            } else {
                // The finger has left the area. The zeros are written once and m_Dragging is
                // cleared, so later frames leave the launch values to other input.
                Controller::Node& node = Node();
                node.launchStrength = 0;
                node.launchSource = kPlungerTouchSource;
                node.launchTouch = 0;
                m_Dragging = false;
                SetPlungerAnim(0);
            }
        } else if (handling) {
            ProcessPlunger();
        }
        if (m_Dragging || handling) ReleaseFlipperSide();
    }
    // The hint comes last because it depends on the launcher and drag state settled above.
    ProcessHelper();
}

// ---- the hint -----------------------------------------------------------------------------

void cInGamePlungerBase::ProcessHelper()
{
    if (!m_HintNode.IsValid()) return;
    // The placement is computed again on each call, so it follows a change of the display size.
    if (auto* space = dynamic_cast<Qe::Fp::Transformable*>(m_HintRootNode.AsSpace())) {
        float w = 0, h = 0;
        DisplaySize(w, h);
        Qe::Matrix_float local;
        local.loadIdentity();
        local.setRow(0, Qe::Tuple3_float(0, 0, -1));
        local.setRow(1, Qe::Tuple3_float(-1, 0, 0));
        local.setRow(2, Qe::Tuple3_float(0, 1, 0));
        // The offset is half the display size at 100 pixels to a unit: 1920 by 1080 gives (0,
        // -5.4, -9.6). The three rows above are a pure rotation without scaling.
        local.setRow(3, Qe::Tuple3_float(0, -h / 200.0f, -w / 200.0f));
        space->setLocalMatrix(local);
    }
    const bool current = m_CurrentLauncher != NoLauncher;
    cGameGUIQEAnim* anim = m_HintAnimNode.AsAnim();
    switch (m_HintState) {
    case HintNotShown:
        if (GameRunning() && current && !m_Dragging) {
            // The state has to be set before the call, because ActivateHelperIfNeeded hides the
            // hint in any state but HintShown and HintLooping.
            m_HintState = HintShown;
            ActivateHelperIfNeeded(true);
        }
        break;
    case HintShown:
        if (m_Dragging && !current) {
            DeactivateHelperIfNeeded(true);
        } else if (!anim || !anim->m_Playing) {
            PlayLooping(anim, 0);
            m_HintState = HintLooping;
        }
        break;
    case HintLooping:
        // The first pull or the loss of the launcher ends the hint. HintFinished has no case here,
        // so it does not come back until PostInitialize resets the state.
        if (m_Dragging || !current) DeactivateHelperIfNeeded(true);
        break;
    default:
        break;
    }
}

// While a game runs, a hint in HintShown or HintLooping restarts from the beginning of clip 0.
// Otherwise it is hidden.
void cInGamePlungerBase::ActivateHelperIfNeeded(bool)
{
    if (!m_HintNode.IsValid()) return;
    cGameGUIQEAnim* anim = m_HintAnimNode.AsAnim();
    if (GameRunning() && (m_HintState == HintShown || m_HintState == HintLooping)) {
        m_HintNode.Show();
        m_HintRootNode.Show();
        PlayLooping(anim, 0);
        m_HintState = HintLooping;
        return;
    }
    m_HintNode.Hide();
    if (anim) anim->m_Playing = false;
    // A hint that was never shown keeps HintNotShown, so it can still appear later.
    if (m_HintState != HintNotShown) m_HintState = HintFinished;
}

// With force, a hint on show is finished for good: its animation is left at the end of clip 0 and
// the state becomes HintFinished.
void cInGamePlungerBase::DeactivateHelperIfNeeded(bool force)
{
    if (force && (m_HintState == HintShown || m_HintState == HintLooping)) {
        if (cGameGUIQEAnim* anim = m_HintAnimNode.AsAnim()) {
            anim->SetTo(anim->ClipEnd(0));
            anim->m_Playing = false;
        }
        m_HintRootNode.Hide();
        m_HintState = HintFinished;
        return;
    }
    // Here only the node is hidden and the state stays, so the base Activate can resume an
    // unfinished hint during a game.
    m_HintRootNode.Hide();
}

// ---- the invisible plunger ----------------------------------------------------------------

cSimpleInGamePlunger::cSimpleInGamePlunger() : cSimpleInGamePlunger(nullptr, 0, 0) {}

// The area points back at this object and m_TouchArea points at the object's own member; a copy
// would carry pointers into the original.
cSimpleInGamePlunger::cSimpleInGamePlunger(GUI::cGUIComponentGroup* group, int id, int tableIndex)
    : cInGamePlungerBase(group, id, tableIndex)
{
    m_Area.m_Plunger = this;
    m_TouchArea = &m_Area;
}

void cSimpleInGamePlunger::Activate()
{
    // Stored first, so the next Update does not take an older orientation for a change.
    m_Orientation = controller.m_ScreenOrientation;
    cInGamePlungerBase::Activate();
}

// A turned screen changes the pixel rectangle, so it is rebuilt before the base class looks at
// touches. While inactive only the new orientation is remembered, since ActivatePlunger could
// switch the area on.
void cSimpleInGamePlunger::Update(float dt)
{
    if (controller.m_ScreenOrientation != m_Orientation) {
        m_Orientation = controller.m_ScreenOrientation;
        if (IsActive()) ActivatePlunger(true);
    }
    cInGamePlungerBase::Update(dt);
}

void cSimpleInGamePlunger::OnResolutionChanged()
{
    if (IsActive()) ActivatePlunger(true);
}

// Also the way to rebuild the rectangle after a screen change, so it must cope with having no
// launcher and then switches the area off. It ends a drag in progress.
void cSimpleInGamePlunger::ActivatePlunger(bool)
{
    m_Area.InvalidateTouch();
    m_Dragging = false;
    if (m_CurrentLauncher == NoLauncher || m_CurrentLauncher >= m_Launchers.count) {
        m_Area.Deactivate();
        return;
    }
    m_Area.Activate();
    const sPlungerEntry& entry = m_Launchers[m_CurrentLauncher];
    // ReleaseFlipperSide works from this side, so it has to follow the launcher whose rectangle is
    // used.
    m_Side = static_cast<s8>(entry.side);
    float w = 0, h = 0;
    DisplaySize(w, h);
    // Fractions become whole pixels: the default right-hand rectangle on a 1920 by 1080 display is
    // 960, 270, 960, 810.
    m_Area.Init(static_cast<int>(w * entry.x), static_cast<int>(h * entry.y), static_cast<int>(w * entry.width),
                static_cast<int>(h * entry.height), GUI::cGUITouchAreaBase::Filter_Any,
                GUI::cGUITouchAreaBase::Type_Normalised);
}

// ---- the visible plunger ------------------------------------------------------------------

cInGamePlunger::cInGamePlunger() : cInGamePlunger(nullptr, Qe::SharedPointer<cGUIQEMovie>(), Qe::PureString(), 0) {}

cInGamePlunger::cInGamePlunger(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                               const Qe::PureString& path, int id, int tableIndex)
    : cInGamePlungerBase(group, movie, path, id, tableIndex)
{
    m_TapToStart = true;
    m_State |= StateAutoMovieChange;
    m_TapNode.m_Component = this;
    m_TouchArea = &m_Area;
}

void cInGamePlunger::PostInitialize()
{
    // 0 is none of the eVisibility values, so neither ShowPlunger nor HidePlunger returns early
    // before a state has been set.
    m_Visibility = 0;
    cInGamePlungerBase::PostInitialize();
}

// Called at the end of the base PostInitialize. The plunger's node is left hidden until
// ActivatePlunger shows it.
void cInGamePlunger::SetupNodes()
{
    m_PlungerAnimNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Anim")));
    m_VisibilityAnimNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("VisibilityAnim")));
    m_PlungerAreaNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("PlungerArea")));
    m_Area.Init(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Area")), GUI::cGUITouchAreaBase::Filter_Any,
                GUI::cGUITouchAreaBase::Type_Absolute);
    if (m_Node.IsValid()) {
        m_Node.Hide();
        m_Node.GetNode()->SetFlag(8, true);
    }
}

void cInGamePlunger::Activate()
{
    if (IsActive()) return;
    m_State |= StateActive;
    m_CurrentLauncher = NoLauncher;
    m_Dragging = false;
    if (!m_GameRunning) m_TapNode.Activate();
    if (m_AlwaysShown) {
        // Each branch first sets the opposite of the state it wants. Otherwise the forced show or
        // hide that follows could return early and leave the nodes as they were.
        m_Visibility = Hidden;
        ActivatePlunger(true);
    } else {
        m_Visibility = Shown;
        DeactivatePlunger(true);
    }
    SetPlungerAnim(0);
}

void cInGamePlunger::Update(float dt)
{
    // The tap's flag is taken back before the base Update, so a drag handled in this same frame
    // can still set launchTouch.
    if (m_TapPressed) {
        m_TapPressed = false;
        Node().launchTouch = 0;
    }
    cInGamePlungerBase::Update(dt);
    cGameGUIQEAnim* anim = m_VisibilityAnimNode.AsAnim();
    // A missing animation counts as stopped, so Showing and Hiding cannot wait forever.
    const bool stopped = !anim || !anim->m_Playing;
    if (m_Visibility == Showing && stopped) {
        // After an animated show the area takes touches only from here on, once the plunger has
        // fully appeared.
        m_Area.Activate();
        m_Visibility = Shown;
    } else if (m_Visibility == Hiding && stopped) {
        m_Visibility = Hidden;
        m_Node.Hide();
    }
}

// Stops taps but leaves the plunger visible; Deactivated hides it.
void cInGamePlunger::Deactivate()
{
    m_TapNode.Deactivate();
    m_State &= ~StateActive;
}

void cInGamePlunger::Deactivated()
{
    m_TapNode.Deactivate();
    // The hide is forced, so it does not depend on a later Update to finish the animation.
    if (m_Node.IsVisible()) HidePlunger(true);
    m_State &= ~StateActive;
    DeactivateHelperIfNeeded(false);
}

void cInGamePlunger::ActivatePlunger(bool force)
{
    m_Dragging = false;
    m_Area.InvalidateTouch();
    // A completed hide has hidden the node, so it must be shown again before the visibility
    // animation can be seen.
    m_Node.Show();
    ShowPlunger(force);
}

void cInGamePlunger::DeactivatePlunger(bool force)
{
    m_Dragging = false;
    m_Area.InvalidateTouch();
    m_Area.Deactivate();
    // With m_AlwaysShown the plunger stays on screen and just stops taking touches.
    if (!m_AlwaysShown) HidePlunger(force);
}

void cInGamePlunger::ShowPlunger(bool force)
{
    if (m_Visibility == Showing || m_Visibility == Shown) return;
    cGameGUIQEAnim* anim = m_VisibilityAnimNode.AsAnim();
    if (!anim || force) {
        if (anim) {
            // The end of clip 1 is the fully shown pose; the end of clip 0, used in HidePlunger,
            // is the hidden one.
            anim->SetTo(anim->ClipEnd(1));
            anim->m_Playing = false;
        }
        m_Node.InvalidateWorldMatrix();
        m_Area.Activate();
        m_Visibility = Shown;
        return;
    }
    anim->InvertClip(0, 1);
    m_Visibility = Showing;
}

void cInGamePlunger::HidePlunger(bool force)
{
    // A forced call may cut short a hide that is still playing, while an unforced one lets it run
    // on.
    if (m_Visibility == Hidden || (m_Visibility == Hiding && !force)) return;
    cGameGUIQEAnim* anim = m_VisibilityAnimNode.AsAnim();
    if (!anim || force) {
        if (anim) {
            anim->SetTo(anim->ClipEnd(0));
            anim->m_Playing = false;
        }
        m_Node.InvalidateWorldMatrix();
        m_Node.Hide();
        m_Visibility = Hidden;
        return;
    }
    anim->InvertClip(1, 0);
    m_Visibility = Hiding;
}

// Taps are wanted only between games. The base Update calls this on the change, and OnGameEnd
// turns the tap node back on.
void cInGamePlunger::OnGameStarted()
{
    m_TapNode.Deactivate();
}

void cInGamePlunger::OnGameEnd()
{
    m_TapNode.Activate();
}

// Unlike the base version this uses the finger's absolute place on the plunger. The touch goes
// from "Area" through world space into "PlungerArea" and is divided by that height: at height 4, a
// local y of 1 gives 0.25 and a strength of 0.75.
void cInGamePlunger::ProcessPlunger()
{
    m_Dragging = true;
    const cGUIQERectangleAreaNode* area = m_Area.m_Node.AsArea();
    const cGUIQERectangleAreaNode* plungerArea = m_PlungerAreaNode.AsArea();
    float strength = 0.0f;
    if (area && area->GetRectangle() && plungerArea && plungerArea->GetRectangle() && plungerArea->GetHeight() > 0) {
        const Qe::Point3_float world = area->GetRectangle()->getWorldMatrix().transformPoint(
            Qe::Tuple3_float(Finite(m_Area.m_Position.x), Finite(m_Area.m_Position.y), 0.0f));
        Qe::Matrix_float toLocal;
        if (plungerArea->GetRectangle()->getWorldMatrix().getInverse(toLocal)) {
            const float v = toLocal.transformPoint(world).y / plungerArea->GetHeight();
            // A finger beyond the plunger area gives 0 and is not held at the nearest end. Without
            // a usable matrix the strength is 0 as well.
            if (std::isfinite(v) && std::fabs(v) <= 0.5f) {
                const float s = 0.5f + v;
                // The outer twentieth at each end snaps, so 0.03 becomes 0 and 0.97 becomes 1; the
                // exact edge need not be hit.
                strength = s < 0.05f ? 0.0f : (s > 0.95f ? 1.0f : s);
            }
        }
    }
    SetPlungerPressure(strength);
}

void cInGamePlunger::OnGesture(GUI::sGestureData& gesture)
{
    if (!IsActive() || m_GameRunning) return;
    // Between games the gesture is marked as consumed even if its kind does not start a game.
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    if (gesture.kind != 1 && gesture.kind != 5 && gesture.kind != 9) return;
    Controller::Node& node = Node();
    node.guiPressedButtons |= 1u;
    // The full press goes straight to the node and not through SetPlungerPressure, so the
    // plunger's animation does not move.
    node.launchStrength = 1.0f;
    node.launchSource = kPlungerTouchSource;
    node.launchTouch = 1;
    m_TapPressed = true;
}

bool cInGamePlunger::CheckTouch(const GUI::sTouchEventData& event) const
{
    // Refuses touches under the same conditions in which OnGesture ignores them, so the tap node
    // claims none during a game.
    if (!IsActive() || m_GameRunning) return false;
    return m_Area.m_Node.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) <
           1.5f;
}

void cInGamePlunger::AddTo(GUI::cGUITouchHandler* handler)
{
    if (!handler) return;
    handler->AddEventHandler(&m_TapNode);
    handler->AddEventHandler(&m_Area);
}
