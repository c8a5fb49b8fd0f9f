/*
 * Turns touches into launch and nudge input by writing straight into the controller's nodes. The
 * button receives its wanted look through SetTSState, keeps it as pending, and applies it at once
 * or after the "out" clip; Update advances that animation and renews the launch fields while a
 * press lasts. The stick leaves tracking to its base class and acts on the callbacks, moving its
 * knob and writing the nudge values. Both project an area node through the table camera to
 * register a blank rectangle under their component id, and both lock the touch they use, so each
 * way of ending must release the lock and remove the rectangle.
 */
#include "WOB_GUI/Components/InGameControls.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "WOB_GUI/GUISkinHandler.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/Animation.h"
#include "qe/BitmapRepository.h"
#include "qe/Camera.h"
#include "qe/HelperShapes.h"
#include "qe/Space.h"
#include "shell/Controller.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

#include <algorithm>
#include <cmath>

tClassRTI<cInGamePlaneButton> cInGamePlaneButton::s_ClassRTI("cInGamePlaneButton", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUITouchInputHandler::s_ClassRTI, [](cObjectPtr object) {
        // The void pointer is read as a cGUIComponent first and only then cast down, so that the
        // compiler can adjust the address for the button's base classes. The handler returned is
        // the touch node inside the button, again converted to its interface type before it
        // becomes void.
        auto* button = static_cast<cInGamePlaneButton*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<GUI::cGUITouchInputHandler*>(&button->m_TouchNode)),
                          &GUI::cGUITouchInputHandler::s_ClassRTI);
    }));
});
tClassRTI<cInGameStickComponent> cInGameStickComponent::s_ClassRTI("cInGameStickComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cOnScreenStickBaseComponent>();
});

namespace {

constexpr u8 kButtonTouchSource = 2;
constexpr OSBPosition kTop = 3;
constexpr OSBPosition kBottom = 4;
constexpr const char* kDisabledIcon = "gui_icon_not_ok.qet";

// A missing animation counts as stopped, so the state machine still moves on in a movie without an
// "Anim" node.
bool Stopped(cGameGUIQEAnim* anim) { return !anim || !anim->m_Playing; }

float ScreenClamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

Qe::PureString TextView(const TSStr& text) { return Qe::PureString(text.GetData(), text.GetLength()); }

} // namespace

// The four outputs are written only on success. Callers take false as the sign to remove their
// rectangle.
bool InGameBlankArea(const cGUIQEMovieNodeOwner& node, float& left, float& right, float& top, float& bottom)
{
    const cGUIQERectangleAreaNode* area = node.AsArea();
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    const PlayTable* table = flow ? flow->playTable(0) : nullptr;
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (!area || !area->GetRectangle() || !table || !holder) return false;
    const float width = static_cast<float>(holder->GetDisplayWidth());
    const float height = static_cast<float>(holder->GetDisplayHeight());
    if (width <= 0 || height <= 0) return false;
    const Qe::Point3_float centre = area->GetRectangle()->getWorldMatrix().getTranslation();
    const Qe::Point3_float screen = table->camera().project(centre);
    // Projected coordinates run from -1 to 1 with y upwards; the result runs from 0 to 1 with y
    // downwards. A centre at (0.5, 0.5) becomes cx = 0.75 and cy = 0.25.
    const float cx = (screen.x + 1.0f) * 0.5f;
    const float cy = std::fabs((screen.y - 1.0f) * 0.5f);
    // An area 4 wide on a display 1000 wide gives 4 * 50 / 1000 = 0.2 to each side of the centre.
    // The camera affects the centre, not these extents.
    const float hw = area->GetWidth() * 50.0f / width;
    const float hh = area->GetHeight() * 50.0f / height;
    // The clamp below would turn a non-number into a plausible edge, so such values are refused
    // first.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(hw) || !std::isfinite(hh)) return false;
    // A button placed off the screen keeps out no more than the screen.
    left = ScreenClamp01(cx - std::fabs(hw));
    right = ScreenClamp01(cx + std::fabs(hw));
    top = ScreenClamp01(cy - std::fabs(hh));
    bottom = ScreenClamp01(cy + std::fabs(hh));
    return true;
}

// ---- launch button ------------------------------------------------------------------------

cInGamePlaneButton::cInGamePlaneButton() : cInGamePlaneButton(nullptr, Qe::SharedPointer<cGUIQEMovie>(), Qe::PureString(), 0)
{
}

cInGamePlaneButton::cInGamePlaneButton(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                       const Qe::PureString& path, int id)
    : tBasicTouchComponent(group, movie, path, id)
{
    m_TouchNode.m_Component = this;
    m_AppliedState.position = 0;
    m_PendingState.position = 0;
}

cInGamePlaneButton::~cInGamePlaneButton()
{
    // The plane may still point at m_IconTexture, a member of this button, so it gets its default
    // texture back before the member is destroyed.
    if (cGUIQEPlaneNode* plane = m_IconNode.AsPlane())
        if (plane->GetCurrentTexture() == &m_IconTexture) plane->SetDefaultTexture(true);
    m_IconTexture.Destroy();
}

bool cInGamePlaneButton::IsCustomIconName(const Qe::PureString& name)
{
    return IsPlainSkinFileName(name, MaxIconName, Qe::PureString(".qet"));
}

void cInGamePlaneButton::SetupNodes()
{
    m_IconNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Icon")));
    m_SelectionNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Selection")));
    m_AreaNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Area")));
    m_AnimNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Anim")));
    m_IconNode.Hide();
    m_SelectionNode.Hide();
}

void cInGamePlaneButton::PostInitialize()
{
    SetupNodes();
    // The hidden state is what makes the first ApplyTSState start the "in" clip.
    m_AnimState = AnimHidden;
    m_AppliedState.enabled = true;
}

// Gives -1 when the node or its animation is missing; ProcessAnimState tests for that before it
// starts the loop clip.
int cInGamePlaneButton::GetClip(const char* name) const
{
    cGameGUIQEAnim* anim = m_AnimNode.AsAnim();
    return anim && anim->GetAnimation() ? anim->GetAnimation()->findClipIndexByName(Qe::PureString(name)) : -1;
}

void cInGamePlaneButton::CopyState(OSBState& to, const OSBState& from)
{
    to.visible = from.visible;
    to.enabled = from.enabled;
    to.position = from.position;
    to.texture.Set(from.texture.view());
    to.disabledTexture.Set(from.disabledTexture.view());
}

// The order of arguments matters: the pending state comes first, and only its visibility is
// tested, so a state that is to be invisible never counts as the same look. Position and disabled
// texture are left out, so a change in just those is applied without playing "out" and "in".
bool cInGamePlaneButton::SameLook(const OSBState& a, const OSBState& b)
{
    return a.visible && a.enabled == b.enabled && TextView(a.texture) == TextView(b.texture);
}

void cInGamePlaneButton::SetTSState(const OSBState& state)
{
    CopyState(m_PendingState, state);
    // While the button is inactive the state is only stored; Activate passes it on later.
    if (IsActive()) OnTSStateChanged();
}

void cInGamePlaneButton::Activate()
{
    if (IsActive()) return;
    m_State |= StateActive | StateBusy;
    m_TouchNode.Activate();
    m_Node.Show();
    m_IconNode.Show();
    m_SelectionNode.Hide();
    // The clips must be looked up before OnTSStateChanged, which may start or invert them.
    m_InClip = GetClip("in");
    m_OutClip = GetClip("out");
    m_LoopClip = GetClip("loop");
    m_Pressed = false;
    m_TouchId = -1;
    // From hidden, this applies the pending state and starts "in". If an earlier Deactivate is
    // still playing "out", it turns back when the look is unchanged; otherwise the clip runs to
    // its end and ProcessAnimState then applies the new state.
    OnTSStateChanged();
}

// Only begins the exit: the button stays busy and visible until ProcessAnimState sees the "out"
// clip stopped, hides the node and drops any press. The blank area goes at once, so it does not
// hold touches back from the table during the clip.
void cInGamePlaneButton::Deactivate()
{
    if (!IsActive()) return;
    m_TouchNode.Deactivate();
    if (cGameGUIQEAnim* anim = m_AnimNode.AsAnim()) anim->InvertClip(m_InClip, m_OutClip);
    m_AnimState = AnimOut;
    controller.removeTouchBlankArea(GetId());
    m_State &= ~StateActive;
    m_State |= StateBusy;
}

// The immediate end, without waiting for a clip: the animation jumps to the end of "out" and the
// node is hidden. It also drops the press and the blank area, because it does not depend on
// Deactivate having run before.
void cInGamePlaneButton::Deactivated()
{
    m_State &= ~(StateActive | StateBusy);
    m_TouchNode.Deactivate();
    if (m_Node.IsVisible()) {
        if (cGameGUIQEAnim* anim = m_AnimNode.AsAnim()) {
            anim->SetTo(anim->ClipEnd(m_OutClip));
            anim->m_Playing = false;
        }
        m_Node.Hide();
    }
    ReleasePress();
    m_AnimState = AnimHidden;
    controller.removeTouchBlankArea(GetId());
}

// Can be called repeatedly: both guards are reset at the end, so a second call neither unlocks a
// touch again nor clears the launch flag another time.
void cInGamePlaneButton::ReleasePress()
{
    if (m_TouchId != -1) controller.releaseTouch(m_TouchId);
    // The launch-touch flag is a held state: the press ends with the touch.
    if (m_Pressed) controller.m_Nodes[0].launchTouch = 0;
    m_Pressed = false;
    m_TouchId = -1;
}

void cInGamePlaneButton::Update(float)
{
    ProcessAnimState();
    if (!m_Pressed) return;
    // The held bit, strength and source are written anew on each update while the finger stays on
    // the button. Sliding off ends the press just as lifting does.
    if (m_TouchNode.IsTouchOver(m_TouchId)) {
        Controller::Node& node = controller.m_Nodes[0];
        node.guiHeldButtons |= 1u;
        node.launchStrength = 1.0f;
        node.launchSource = kButtonTouchSource;
    } else {
        ReleasePress();
    }
}

void cInGamePlaneButton::ProcessAnimState()
{
    cGameGUIQEAnim* anim = m_AnimNode.AsAnim();
    switch (m_AnimState) {
    case AnimHidden:
        // Nothing is left to play, so the busy flag set on activation or deactivation can go.
        m_State &= ~StateBusy;
        break;
    case AnimIn:
        if (Stopped(anim)) m_AnimState = AnimShown;
        break;
    case AnimShown:
        // Once "in" has stopped, the loop clip starts and is set to repeat. Without a loop clip
        // the animation rests where "in" ended.
        if (anim && !anim->m_Playing && m_LoopClip >= 0) {
            anim->ActivateClip(m_LoopClip);
            anim->m_Loop = true;
            anim->m_Playing = true;
        }
        break;
    case AnimOut:
        if (!Stopped(anim)) break;
        // An active button played "out" only to change its look, so the pending state is applied
        // now and "in" follows. The clip is inverted here because ApplyTSState starts one only
        // from the hidden state. An inactive button has finished its exit.
        if (IsActive()) {
            if (anim) anim->InvertClip(m_OutClip, m_InClip);
            ApplyTSState();
            m_AnimState = AnimIn;
        } else {
            m_State &= ~StateBusy;
            m_AnimState = AnimHidden;
            if (m_Node.IsVisible()) m_Node.Hide();
            ReleasePress();
        }
        break;
    default:
        break;
    }
}

// While "out" plays, only the newest pending state counts. If icon A changes to B and back to A
// before the clip ends, the animation turns round and B is never applied; if it changes to C
// instead, C is applied at the end of the clip.
void cInGamePlaneButton::OnTSStateChanged()
{
    cGameGUIQEAnim* anim = m_AnimNode.AsAnim();
    switch (m_AnimState) {
    case AnimIn:
    case AnimShown:
        if (SameLook(m_PendingState, m_AppliedState)) {
            ApplyTSState();
        } else {
            if (anim) anim->InvertClip(m_InClip, m_OutClip);
            m_AnimState = AnimOut;
        }
        break;
    case AnimOut:
        if (SameLook(m_PendingState, m_AppliedState)) {
            if (anim) anim->InvertClip(m_OutClip, m_InClip);
            ApplyTSState();
            m_AnimState = AnimIn;
        }
        break;
    default:
        ApplyTSState();
        break;
    }
}

void cInGamePlaneButton::ApplyTSState()
{
    if (m_AnimState == AnimHidden) {
        if (cGameGUIQEAnim* anim = m_AnimNode.AsAnim()) {
            anim->ActivateClip(m_InClip);
            // "in" must not repeat, since AnimIn ends only when the animation stops, and the loop
            // clip sets this flag.
            anim->m_Loop = false;
            anim->m_Playing = true;
        }
        m_AnimState = AnimIn;
    }
    // The area follows the place being applied (a move from "Bottom" to
    // "Left" gets its area, one from "Left" to "Top" loses it).
    UpdateBlankArea(m_PendingState.position);
    const bool enabled = m_PendingState.enabled;
    ChangeIconTexture(enabled, enabled ? m_PendingState.texture : m_PendingState.disabledTexture);
    // From here on, later states are compared with what has just been applied.
    CopyState(m_AppliedState, m_PendingState);
}

void cInGamePlaneButton::UpdateBlankArea(OSBPosition position)
{
    float left = 0, right = 0, top = 0, bottom = 0;
    // A failed projection also removes the area, so an old rectangle does not stay behind.
    if (position != kTop && position != kBottom && InGameBlankArea(m_AreaNode, left, right, top, bottom))
        controller.addTouchBlankArea(GetId(), left, right, top, bottom);
    else
        controller.removeTouchBlankArea(GetId());
}

// A non-empty name selects the table's custom icon, for example "ball.qet" under
// "meta/custom_icons/". An empty name gives the stock disabled icon, or, when enabled, the movie's
// own. Each failure hides the icon but leaves the button working.
void cInGamePlaneButton::ChangeIconTexture(bool enabled, const TSStr& name)
{
    cGUIQEPlaneNode* plane = m_IconNode.AsPlane();
    // The plane must let go of the texture before it is destroyed and created again. This also
    // restores the movie's icon for the case that returns without loading one.
    if (plane && plane->GetCurrentTexture() == &m_IconTexture) plane->SetDefaultTexture(true);
    m_IconTexture.Destroy();
    // An earlier name that failed may have hidden the node.
    m_IconNode.Show();
    Qe::String path;
    const Qe::PureString icon = TextView(name);
    if (icon.length() > 0) {
        GameFlowObject_Table* flow = GameFlowObject_Table::instance();
        if (!IsCustomIconName(icon) || !flow) {
            log_menus.write(Qe::ERROR, "menus: launch icon \"%n\" is no plain .qet name of a running table; no icon",
                            Qe::PureString(icon.data(), std::min(icon.length(), 80)));
            m_IconNode.Hide();
            return;
        }
        path.format("%nmeta/custom_icons/%n", flow->dataPath(), icon);
    } else if (!enabled) {
        path = Qe::String(kDisabledIcon);
    } else {
        return;  // the icon the movie was made with
    }
    if (!m_IconTexture.Create(Qe::PureString(path), true)) {
        log_menus.write(Qe::ERROR, "menus: launch icon %n did not load; no icon", path);
        m_IconTexture.Destroy();
        m_IconNode.Hide();
        return;
    }
    Qe::bitmapRepository.updateBitmapManagers();
    m_IconTexture.Upload();
    if (plane) plane->SetTexture(&m_IconTexture);
}

void cInGamePlaneButton::OnTouchEnter(int)
{
    m_SelectionNode.Show();
}

void cInGamePlaneButton::OnTouchLeave(int)
{
    m_SelectionNode.Hide();
}

void cInGamePlaneButton::OnGesture(GUI::sGestureData& gesture)
{
    // Kinds 9 and 1 end the press, but only for the touch that began it. The consumed flag is not
    // tested here, so the press ends even if another handler took the gesture first.
    if ((gesture.kind == 9 || gesture.kind == 1) && m_Pressed && gesture.touchId == m_TouchId) {
        gesture.flags |= GUI::sGestureData::FlagConsumed;
        ReleasePress();
        return;
    }
    // Kind 0 begins a press if nobody has consumed it, no other press is running and the touch is
    // over the button. A second finger therefore cannot take over a running press.
    if (gesture.kind != 0 || (gesture.flags & GUI::sGestureData::FlagConsumed) || m_Pressed ||
        !m_TouchNode.IsTouchOver(gesture.touchId))
        return;
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    Controller::Node& node = controller.m_Nodes[0];
    // The pressed bit is set once per press; Update supplies the held bit afterwards.
    node.guiPressedButtons |= 1u;
    node.launchStrength = 1.0f;
    node.launchSource = kButtonTouchSource;
    node.launchTouch = 1;
    m_Pressed = true;
    m_TouchId = gesture.touchId;
    // ReleasePress undoes this lock using the stored id, so m_TouchId must not change while the
    // press lasts.
    controller.lockTouch(m_TouchId);
}

// A result of 1.5 or more counts as a miss. Deactivate clears the active flag, so a button playing
// its exit accepts no new touch.
bool cInGamePlaneButton::CheckTouch(const GUI::sTouchEventData& event) const
{
    return IsActive() &&
           m_AreaNode.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) < 1.5f;
}

// ---- nudge stick --------------------------------------------------------------------------

cInGameStickComponent::cInGameStickComponent()
    : cInGameStickComponent(nullptr, Qe::SharedPointer<cGUIQEMovie>(), Qe::PureString(), 0)
{
}

cInGameStickComponent::cInGameStickComponent(GUI::cGUIComponentGroup* group,
                                             const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
                                             int id)
    : cOnScreenStickBaseComponent(group, movie, path, id)
{
    m_TouchNode.m_KeepTouch = true;
}

void cInGameStickComponent::SetupNodes()
{
    m_SizeNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Size")));
    m_StickNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName(Qe::PureString("Stick")));
    cOnScreenStickBaseComponent::SetupNodes();
}

void cInGameStickComponent::Activate()
{
    cOnScreenStickBaseComponent::Activate();
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    const cGUIQERectangleAreaNode* size = m_SizeNode.AsArea();
    // The radii are half the node widths, or 0 for a missing node, and must be set before
    // MoveStickToPosition uses them.
    m_OuterRadius = area ? area->GetWidth() * 0.5f : 0.0f;
    m_KnobRadius = size ? size->GetWidth() * 0.5f : 0.0f;
    MoveStickToPosition();
    SetupBlankArea();
    m_LockedTouch = -1;
}

void cInGameStickComponent::Update(float dt)
{
    cOnScreenStickBaseComponent::Update(dt);
    // The rectangle depends on the table camera, so it is computed again on each update; this also
    // picks it up if no table or display was available on activation.
    SetupBlankArea();
}

void cInGameStickComponent::Deactivated()
{
    controller.removeTouchBlankArea(GetId());
    cOnScreenStickBaseComponent::Deactivated();
    // Covers a stick that is shut down in the middle of a drag. The -1 test avoids a second
    // release if the emulation has already finished.
    if (m_LockedTouch != -1) controller.releaseTouch(m_LockedTouch);
    m_LockedTouch = -1;
}

void cInGameStickComponent::SetupBlankArea()
{
    float left = 0, right = 0, top = 0, bottom = 0;
    if (InGameBlankArea(m_Area, left, right, top, bottom))
        controller.addTouchBlankArea(GetId(), left, right, top, bottom);
    else
        controller.removeTouchBlankArea(GetId());
}

void cInGameStickComponent::StartEmulation()
{
    cOnScreenStickBaseComponent::StartEmulation();
    // Read after the base call and kept as a copy, so the touch released later is the one locked
    // here, whatever the touch node tracks by then.
    m_LockedTouch = m_TouchNode.m_TrackedTouch;
    if (m_LockedTouch != -1) controller.lockTouch(m_LockedTouch);
}

void cInGameStickComponent::Emulate(const Qe::Vector2_float& offset)
{
    cOnScreenStickBaseComponent::Emulate(offset);
}

void cInGameStickComponent::FinishEmulation()
{
    cOnScreenStickBaseComponent::FinishEmulation();
    if (m_LockedTouch != -1) controller.releaseTouch(m_LockedTouch);
    m_LockedTouch = -1;
}

void cInGameStickComponent::OnStickPositionChanged()
{
    MoveStickToPosition();
    // Without an active controller node the first one receives the nudge.
    Controller::Node* node = controller.m_Active ? controller.m_Active : &controller.m_Nodes[0];
    const Qe::Vector2_float& value = GetStickValue();
    node->guiNudgeX = std::isfinite(value.x) ? value.x : 0.0f;
    // Upward deflection is stored negated: 0.4 becomes -0.4. A zero, negative or non-finite y
    // leaves the field as it is.
    if (std::isfinite(value.y) && value.y > 0.0f) node->guiNudgeY = -value.y;
}

void cInGameStickComponent::MoveStickToPosition()
{
    auto* stick = dynamic_cast<Qe::Fp::Transformable*>(m_StickNode.AsSpace());
    if (!stick) return;
    // The travel keeps the knob inside the outer circle: with radii 5 and 2 it is 3, so at
    // position 1 the knob's edge lies at 3 + 2 = 5, just on the rim.
    const float travel = m_OuterRadius - m_KnobRadius;
    const Qe::Vector2_float& position = GetStickPosition();
    stick->setTranslation(Qe::Tuple3_float(travel * position.x, travel * position.y, 0.0f));
    // The translation was changed directly on the space object, so the node's world matrix has to
    // be marked as out of date.
    m_StickNode.InvalidateWorldMatrix();
}
