/*
 * Drives menu buttons through their whole life: binding scene nodes, playing clips, taking focus,
 * touches and clicks, and showing tooltips, with small helpers for menu text and sounds at the
 * end. SetupNodes must run first, because Activate refuses a button whose required nodes were not
 * bound. From then on Update advances a state machine that starts delayed clips, settles the
 * button once they end and raises held clicks, while the focus and touch handlers request states
 * through SetFocusState. The flags in m_State and the value of m_ButtonState are shared by all
 * these paths. Results leave as GenerateEvent codes: 0 for a click, 1 for focus gained, 2 for
 * focus lost.
 */
#include "WOB_GUI/Components/ButtonComponents.h"

#include "Catalogue/CrossPromotionManager.h"

#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "WOB_GUI/GUISFX.h"
#include "qe/Animation.h"
#include "qe/Texture.h"
#include "qe/Config.h"
#include "qe/Model.h"
#include "qe/Space.h"

#include <algorithm>
#include <cmath>

tAbstractClassRTI<cLayoutButton> cLayoutButton::s_ClassRTI(
    "cLayoutButton", [](tChildRTIClass& rti) { rti.AddParent<GUI::cGUILayoutObjectInterface>(); });

namespace {

cGUIButtonComponent* ButtonOf(cObjectPtr object)
{
    // The cast goes through cGUIComponent because the stored pointer addresses that base; a direct
    // cast to the button type would skip any base offset.
    return static_cast<cGUIButtonComponent*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
}

void AddLayoutInterface(tChildRTIClass& rti)
{
    rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUILayoutObjectInterface::s_ClassRTI, [](cObjectPtr object) {
        // Cast to the interface type before the pointer becomes untyped, so that whoever casts it
        // back to that type gets the right address.
        return cObjectPtr(static_cast<void*>(static_cast<GUI::cGUILayoutObjectInterface*>(ButtonOf(object)->GetLayoutObject())),
                          &GUI::cGUILayoutObjectInterface::s_ClassRTI);
    }));
}

} // namespace

tAbstractClassRTI<cGUIButtonComponent> cGUIButtonComponent::s_ClassRTI("cGUIButtonComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicNavComponent>();
    AddLayoutInterface(rti);
});

tClassRTI<cButtonSetButton> cButtonSetButton::s_ClassRTI("cButtonSetButton", [](tChildRTIClass& rti) {
    rti.AddParent<cGUIButtonComponent>();
    AddAutoNavInterface<cButtonSetButton>(rti);
});

tClassRTI<cPressableGUIButton> cPressableGUIButton::s_ClassRTI(
    "cPressableGUIButton", [](tChildRTIClass& rti) { rti.AddParent<cButtonSetButton>(); });

tClassRTI<cGUIMultiScreenButton::cScreenNavNode> cGUIMultiScreenButton::cScreenNavNode::s_ClassRTI(
    "cScreenNavNode", [](tChildRTIClass& rti) { rti.AddParent<GUI::cGUINavigationNode>(); });
tClassRTI<cGUIMultiScreenButton> cGUIMultiScreenButton::s_ClassRTI(
    "cGUIMultiScreenButton", [](tChildRTIClass& rti) { rti.AddParent<cButtonSetButton>(); });

// ---- layout -------------------------------------------------------------------

float cLayoutButton::Snap(float value)
{
    // Rounds to two decimals, halves away from zero. Working on the magnitude keeps both signs
    // symmetric: 0.126 gives 0.13 and -0.126 gives -0.13, where a plain floor would treat
    // negatives differently.
    if (std::fabs(value) <= 0.0001f) return 0.0f;
    const float magnitude = std::floor(std::fabs(value) * 100.0f + 0.5f) / 100.0f;
    return value < 0 ? -magnitude : magnitude;
}

void cLayoutButton::OnMeasure(const GUI::sGUILayoutMeasureParam& param)
{
    // Layout sizes are whole hundredths of a GUI unit. One factor serves both axes, so the
    // proportions hold: a 2.0 by 1.0 button is 200 by 100; an exact width of 150 asks for 0.75, a
    // height of at most 50 asks for 0.5, the smaller wins and the measured size is 100 by 50.
    m_Scaled = false;
    m_Scale = 1.0f;
    const int natural[2] = {static_cast<int>(m_Button->GetWidth() * 100.0f),
                            static_cast<int>(m_Button->GetHeight() * 100.0f)};
    for (int axis = 0; axis < 2; ++axis) {
        const GUI::sGUILayoutMeasureParam::sAxis& request = param[axis];
        bool scale = false;
        if (request.mode == GUI::sGUILayoutMeasureParam::ModeExactly)
            scale = request.size != natural[axis];
        else if (request.mode == GUI::sGUILayoutMeasureParam::ModeAtMost)
            scale = natural[axis] > request.size;
        // A button without size has nothing to scale.
        if (!scale || natural[axis] <= 0) continue;
        const float factor = static_cast<float>(request.size) / static_cast<float>(natural[axis]);
        // The first axis that needs scaling sets the factor, and the second can only lower it. An
        // exact request above the natural size may therefore enlarge the button, as long as the
        // other axis does not ask for less.
        m_Scale = m_Scaled ? std::min(m_Scale, factor) : factor;
        m_Scaled = true;
    }
    for (int axis = 0; axis < 2; ++axis)
        m_Measured[axis] = m_Scaled ? static_cast<s32>(static_cast<float>(natural[axis]) * m_Scale) : natural[axis];
}

void cLayoutButton::OnLayout(const GUI::sGUILayoutRefPosition& position, const GUI::sGUILayoutSize&)
{
    // Converts hundredths back to GUI units and flips y, which grows downwards in the layout. The
    // scale comes from the last OnMeasure, so measuring has to precede this call.
    float x = static_cast<float>(position.x) / 100.0f;
    float y = -static_cast<float>(position.y) / 100.0f;
    Qe::Matrix_float matrix = Qe::Matrix_float::identity;
    if (m_Scaled) matrix[0] = matrix[5] = matrix[10] = m_Scale;
    if (m_Button->NeedPivotCorrection()) {
        // Moves from the top left corner to the centre, using the scaled size. For position 300,
        // 200, a 2.0 by 1.0 button and scale 0.5, the result is x = 3 + 0.5 = 3.5 and y = -2 -
        // 0.25 = -2.25.
        const float k = m_Scaled ? m_Scale : 1.0f;
        x += m_Button->GetWidth() / 2.0f * k;
        y -= m_Button->GetHeight() / 2.0f * k;
    }
    matrix[12] = Snap(x);
    matrix[13] = Snap(y);
    matrix[14] = 0;
    // The layout's reference is reinterpreted without a check, so it must hold a Space pointer.
    m_Button->SetLayoutPosition(reinterpret_cast<Qe::Fp::Space*>(position.reference), matrix);
}

// ---- button base ------------------------------------------------------------------

cGUIButtonComponent::cGUIButtonComponent() : m_Layout(this)
{
    m_TouchNode.m_Component = this;
}

cGUIButtonComponent::cGUIButtonComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                         const Qe::PureString& path, int id)
    : tBasicNavComponent(group, movie, path, id), m_Layout(this)
{
    m_TouchNode.m_Component = this;
}

void WOBOptionalChild(const cGUIQEMovieNodeOwner& node, cGUIQEMovieNodeOwner& handle, const char* name)
{
    // The handle is overwritten in every case, with a null node when the parent is invalid, so no
    // binding from an earlier call survives.
    handle.Set(node.GetMovie(), node.IsValid() ? node.FindNodeByName(name) : nullptr);
}

bool WOBRequireChild(const cGUIQEMovieNodeOwner& node, cGUIQEMovieNodeOwner& handle, const char* name,
                     const char* kind, bool& refused)
{
    // The caller owns the refused flag and passes the same one for all its children, so only the
    // first missing node is logged. An invalid parent fails silently and leaves the flag alone.
    WOBOptionalChild(node, handle, name);
    if (handle.IsValid()) return true;
    if (!refused && node.IsValid()) {
        refused = true;
        GUI::log_gui.write(Qe::ERROR, "GUI: %n %n lacks its \"%n\" node; it stays inert", kind, node.GetNode()->GetName(),
                           name);
    }
    return false;
}

bool cGUIButtonComponent::Require(cGUIQEMovieNodeOwner& handle, const char* name)
{
    return WOBRequireChild(m_Node, handle, name, "button", m_Refused);
}

void cGUIButtonComponent::Optional(cGUIQEMovieNodeOwner& handle, const char* name)
{
    WOBOptionalChild(m_Node, handle, name);
}

void cGUIButtonComponent::SetupNodes()
{
    // The plain button needs nothing but its area; subclasses replace this with their own list and
    // must set m_Bound themselves.
    m_Bound = Require(m_Area, "Area");
}

void cGUIButtonComponent::ShowNode(bool shown)
{
    if (!m_Node.IsValid()) return;
    if (shown)
        m_Node.Show();
    else
        m_Node.Hide();
}

bool cGUIButtonComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.button != 0 || event.type != GUI::sButtonEventData::Pressed) return false;
    GenerateEvent(0);
    return true;
}

bool cGUIButtonComponent::TakeClickGesture(GUI::sGestureData& gesture)
{
    // The checks come before the flag is set, so a gesture that misses this button stays available
    // to other components. A successful call consumes the gesture, hence a second call for the
    // same one returns false.
    if (gesture.flags & GUI::sGestureData::FlagConsumed) return false;
    if (gesture.kind != 1 && gesture.kind != 9) return false;
    if (!m_TouchNode.IsTouchOver(gesture.touchId)) return false;
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    return true;
}

void cGUIButtonComponent::OnGesture(GUI::sGestureData& gesture)
{
    if (TakeClickGesture(gesture)) GenerateEvent(0);
}

bool cGUIButtonComponent::CheckTouch(const GUI::sTouchEventData& event) const
{
    // Without an area the button can never be hit.
    if (!m_Area.IsValid()) return false;
    return m_Area.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) < 1.5f;
}

float cGUIButtonComponent::GetWidth() const
{
    // A missing area, or one that is not a rectangle, gives zero, which OnMeasure takes as nothing
    // to scale.
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    return area ? area->GetWidth() : 0.0f;
}

float cGUIButtonComponent::GetHeight() const
{
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    return area ? area->GetHeight() : 0.0f;
}

void cGUIButtonComponent::SetLayoutPosition(Qe::Fp::Space* space, const Qe::Matrix_float& matrix)
{
    // Only model nodes carry a parent space and an offset, so a button on another kind of node
    // ignores its layout position. The world matrix is refreshed last because it depends on both
    // values set before it.
    if (!m_Node.IsValid() || m_Node.GetNode()->GetKind() != cGUIQEMovieNode::Kind_Model) return;
    auto* model = static_cast<cGUIQEModelNode*>(m_Node.GetNode());
    model->SetPositionSpace(space);
    model->SetOffsetMatrix(matrix);
    model->ValidateWorldMatrix();
}

// ---- button-set button -------------------------------------------------------------

cButtonSetButton::cButtonSetButton() : m_AutoNav(this)
{
    // The press sound is on by default. Without this flag a click is also never held back for the
    // sound, whatever m_ClickWaitsForSound says.
    m_State |= StatePressSound;
}

cButtonSetButton::cButtonSetButton(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                   const Qe::PureString& path, int id, float delay)
    : cGUIButtonComponent(group, movie, path, id), m_Delay(delay), m_AutoNav(this)
{
    m_State |= StatePressSound;
}

void cButtonSetButton::SetupNodes()
{
    // The two results are stored before they are combined, because a direct && would skip binding
    // the second handle when the first is missing.
    const bool area = Require(m_Area, "Area");
    const bool anim = Require(m_Anim, "Anim");
    m_Bound = area && anim;
    Optional(m_AnimFlash, "AnimFlash");
    Optional(m_Icon, "Icon");
    Optional(m_Selection, "Selection");
    Optional(m_Tooltip, "Tooltip");
    Optional(m_TooltipAnim, "Tooltip.Anim");
    Optional(m_Data, "Data");
    Optional(m_LogoFader, "AnimLogoFader.Anim");
    Optional(m_Caption, "Caption");
    // Visible only while active, whatever its parent does.
    if (m_Node.IsValid()) {
        m_Node.GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
        m_Node.Hide();
    }
}

int cButtonSetButton::ClipIndex(const char* name) const
{
    const cGameGUIQEAnim* player = m_Anim.AsAnim();
    // A result of -1 means there is nothing to play; callers test for a negative index instead of
    // checking the player again.
    if (!player || !player->GetAnimation()) return -1;
    return player->GetAnimation()->findClipIndexByName(name);
}

bool cButtonSetButton::AnimPlaying() const
{
    const cGameGUIQEAnim* player = m_Anim.AsAnim();
    return player && player->m_Playing;
}

void cButtonSetButton::PlayClip(int clip, bool reverse)
{
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    // A negative clip is accepted and leaves the current pose, so buttons without a select or hit
    // clip go through the same state changes.
    if (!player || clip < 0) return;
    if (reverse)
        player->ActivateClipReverted(clip);
    else
        player->ActivateClip(clip);
    player->m_Playing = true;
}

void cButtonSetButton::ShowParticles(bool shown)
{
    if (!m_Particles) return;
    // The effect is rewound when it is about to be shown or is being hidden while visible; hiding
    // an already hidden one leaves it untouched.
    if (shown || m_Particles->visible)
        if (auto* processable = dynamic_cast<Qe::Fp::Processable*>(m_Particles)) processable->reset();
    GUIApplyVisibility(m_Particles, shown);
}

void cButtonSetButton::Activate()
{
    if (IsActive() || !m_Bound) return;
    // The delay and the clip indices must be set before OnActivate runs at the end, as it reads
    // the delay to choose the first state.
    m_DelayCounter = m_Delay;
    ShowNode(true);
    if (m_Selection.IsValid()) m_Selection.Hide();
    m_HitClip = static_cast<s8>(ClipIndex("hit"));
    m_DefaultClip = static_cast<s8>(ClipIndex("default"));
    m_SelectClip = static_cast<s8>(ClipIndex("select"));
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) {
        // Puts the button in its rest pose, the last frame of "default" or, failing that, of
        // "hit", and stops the player there. OnActivate may then replace the pose with the
        // entrance clip.
        const int pose = m_DefaultClip >= 0 ? m_DefaultClip : m_HitClip;
        if (pose >= 0) {
            player->ActivateClip(pose);
            player->SetTo(player->ClipEnd(pose));
        }
        player->m_Playing = false;
    }
    m_Particles = nullptr;
    if (m_Node.IsValid() && m_Node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
        // Looked up afresh on each activation; m_Particles stays null for nodes that are not
        // models or have no such space, and the other methods check for that.
        m_Particles = static_cast<cGUIQEModelNode*>(m_Node.GetNode())->FindSpaceByName("gui_particle_menu_select");
        if (m_Particles) {
            if (auto* processable = dynamic_cast<Qe::Fp::Processable*>(m_Particles)) processable->reset();
            GUIApplyVisibility(m_Particles, false);
        }
    }
    m_TouchNode.Activate();
    m_TooltipState = TipHidden;
    m_State |= s32{StateActive} | StateEnabled;
    OnActivate();
}

void cButtonSetButton::OnActivate()
{
    const int in = ClipIndex("in");
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    // The entrance clip is selected but kept stopped until Update has counted the delay down. With
    // no "in" clip, or a delay of 0.5 or more, the wait is skipped and the button settles on the
    // next Update. An index of zero or above implies a valid player, so the pointer needs no test
    // here.
    if (in >= 0 && m_DelayCounter < 0.5f) {
        player->ActivateClip(in);
        player->m_Playing = false;
        ChangeState(Waiting);
    } else {
        ChangeState(Playing);
    }
    if (cGameGUIQEAnim* fader = m_LogoFader.AsAnim()) {
        if (fader->GetAnimation()) fader->ActivateClip(fader->GetAnimation()->findClipIndexByName("off"));
        // Held at the start of its clip; in the Waiting state Update starts it together with the
        // main clip.
        fader->m_Playing = false;
    }
}

void cButtonSetButton::Update(float dt)
{
    // The busy flag is rebuilt on each call from the running clips, and the states below may set
    // it again. While it is set OnButtonEvent rejects presses.
    const cGameGUIQEAnim* fader = m_LogoFader.AsAnim();
    if (AnimPlaying() || (fader && fader->m_Playing))
        m_State |= StateBusy;
    else
        m_State &= ~StateBusy;
    switch (m_ButtonState) {
    case Waiting:
        m_State |= StateBusy;
        // A delay of 0.25 with steps of 0.1 leaves 0.15, 0.05 and then -0.05, so the clip starts
        // on the third call. OnDeactivate uses this same state for the "out" clip.
        m_DelayCounter -= dt;
        if (m_DelayCounter < 0) {
            if (cGameGUIQEAnim* player = m_Anim.AsAnim()) player->m_Playing = true;
            if (cGameGUIQEAnim* logo = m_LogoFader.AsAnim()) logo->m_Playing = true;
            ChangeState(Playing);
        }
        break;
    case Playing:
        if (AnimPlaying()) {
            m_State |= StateBusy;
        } else if (IsFocused()) {
            // Focus gained while the clip ran was only recorded as a flag, and its look is applied
            // here. SetFocusState turns a pressed request from this state into Selected.
            SetFocusState(m_TouchNode.IsTouchOver(-1) ? TouchPressed : Selected);
        } else {
            ChangeState(Idle);
        }
        break;
    case HeldClick:
        // OnFocusLost brings the button here when a click is still waiting; it stays until the
        // press sound has ended, raises the click and becomes Idle.
        if ((m_State & StateClickHeld) && WOBButtonSound::IsPressPlaying()) break;
        if (m_State & StateClickHeld) {
            m_State &= ~StateClickHeld;
            GenerateEvent(0);
        }
        ChangeState(Idle);
        break;
    default: break;
    }
    // A held click whose button kept the focus (or was tapped without a
    // navigation layout) is raised here once the sound has ended.
    if (m_ButtonState != HeldClick && (m_State & StateClickHeld) && !WOBButtonSound::IsPressPlaying()) {
        // Cleared before the event goes out, so a handler that leads back into this button cannot
        // raise the same click twice.
        m_State &= ~StateClickHeld;
        GenerateEvent(0);
    }
    if (m_Tooltip.IsValid()) UpdateTooltip(dt);
}

void cButtonSetButton::SetFocusState(int state)
{
    if (state == m_ButtonState) return;
    // Blocks confirm presses at once, before the next Update looks at whether a clip is really
    // running.
    m_State |= StateBusy;
    switch (state) {
    case TouchPressed:
    case ConfirmPressed:
        // The hit clip follows on from the selected pose, so a pressed state can be entered only
        // from Selected. A request from any other state ends in Selected, and a further request is
        // needed to press the button.
        if (m_ButtonState == Selected) {
            PlayClip(m_HitClip);
            ChangeState(state);
            return;
        }
        state = Selected;
        [[fallthrough]];
    case Selected:
        // Releasing a press runs the hit clip backwards to the selected pose; arriving from
        // elsewhere, or having no hit clip, uses the select clip.
        if ((m_ButtonState == TouchPressed || m_ButtonState == ConfirmPressed) && m_HitClip >= 0)
            PlayClip(m_HitClip, true);
        else
            PlayClip(m_SelectClip);
        if (m_Selection.IsValid()) m_Selection.Show();
        // Particles that are already running are left alone, otherwise returning from a press
        // would restart them.
        if (m_Particles && !m_Particles->visible) ShowParticles(true);
        ChangeState(Selected);
        return;
    case Idle:
        PlayClip(m_DefaultClip);
        if (m_Selection.IsValid()) m_Selection.Hide();
        ShowParticles(false);
        ChangeState(Idle);
        return;
    default: ChangeState(state); return;
    }
}

void cButtonSetButton::OnFocused()
{
    // Repeated calls have no effect, so the touch handlers may call this even if the layout has
    // already delivered the focus.
    if (IsFocused()) return;
    m_State |= StateFocused;
    // During Waiting and Playing only the flag changes, so the entrance or exit clip is not cut
    // off; Update applies the focus look afterwards.
    if (m_ButtonState != Waiting && m_ButtonState != Playing)
        SetFocusState(!m_TouchNode.IsTouchOver(-1) || m_HitClip < 0 ? Selected : TouchPressed);
    GenerateEvent(1);
}

void cButtonSetButton::OnFocusLost()
{
    if (!IsFocused()) return;
    m_State &= ~StateFocused;
    if (m_ButtonState != Waiting && m_ButtonState != Playing) SetFocusState(Idle);
    GenerateEvent(2);
    // Must follow SetFocusState(Idle): the idle clip and hidden selection are already in place,
    // and only the state is replaced so that Update keeps waiting for the sound.
    if (m_ClickWaitsForSound && (m_State & StateClickHeld) && WOBButtonSound::IsPressPlaying()) ChangeState(HeldClick);
}

void cButtonSetButton::Click()
{
    // The sound is started first because a held click ends when the sound stops; the event then
    // comes from Update instead of from here.
    if (m_State & StatePressSound) WOBButtonSound::Press();
    if ((m_State & StatePressSound) && m_ClickWaitsForSound)
        m_State |= StateClickHeld;
    else
        GenerateEvent(0);
}

bool cButtonSetButton::OnButtonEvent(GUI::sButtonEventData& event)
{
    // Both flags are masked and compared with StateActive alone, which accepts the press only when
    // the button is active and not busy.
    if ((m_State & (StateActive | StateBusy)) != StateActive) return false;
    if (event.button != 0 || event.type != GUI::sButtonEventData::Pressed) return false;
    if (m_State & StatePressSound) WOBButtonSound::Press();
    SetFocusState(ConfirmPressed);
    if ((m_State & StatePressSound) && m_ClickWaitsForSound)
        m_State |= StateClickHeld;
    else
        GenerateEvent(0);
    return true;
}

void cButtonSetButton::OnGesture(GUI::sGestureData& gesture)
{
    if (!TakeClickGesture(gesture)) return;
    // Without a navigation layout nothing else would move the focus on after a tap, so the button
    // drops it itself.
    if (!m_NavNode.GetLayout()) OnFocusLost();
    // The tap closed the tooltip instead.
    if (m_TooltipState > TipCounting) return;
    Click();
}

void cButtonSetButton::OnTouchEnter(int)
{
    if (GUI::cGUINavigationLayout* layout = m_NavNode.GetLayout()) {
        // When the layout is not showing its focus, the button takes the focus look directly;
        // OnFocused ignores the call if it already has it.
        layout->SetFocused(&m_NavNode);
        if (!layout->IsFocusShown()) OnFocused();
    } else {
        OnFocused();
    }
    // A finger on the selected button presses it: "hit" plays.
    if (IsFocused() && m_ButtonState == Selected && m_HitClip >= 0) SetFocusState(TouchPressed);
    if (m_Tooltip.IsValid()) StartTooltip();
}

void cButtonSetButton::OnTouchLeave(int touch)
{
    // The value -2 leaves focus and press state as they are and only ends the tooltip. Otherwise a
    // pressed button falls back to Selected, and an unpressed one loses focus unless a layout is
    // showing it.
    if (touch != -2) {
        if (m_ButtonState == TouchPressed || m_ButtonState == ConfirmPressed) {
            SetFocusState(Selected);
        } else {
            const GUI::cGUINavigationLayout* layout = m_NavNode.GetLayout();
            if (!layout || !layout->IsFocusShown()) OnFocusLost();
        }
    }
    FinishTooltip();
}

void cButtonSetButton::Enable()
{
    if (m_State & StateEnabled) return;
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) icon->SetDefaultTexture(false);
    m_State |= StateEnabled;
}

Qe::PureUcs2 cButtonSetButton::GetTooltip()
{
    // Falls back in steps: the text for the "Tooltip" key of the data block, then the holder's
    // empty text, then a default string when there is no holder.
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (const Qe::Config* data = m_Data.AsData()) {
        if (const Qe::ConfigValue* key = data->findConfigValue("Tooltip"))
            if (holder) return holder->GetText(key->getString());
    }
    return holder ? holder->GetEmptyText() : Qe::PureUcs2();
}

void cButtonSetButton::SetText(const Qe::Ucs2& text)
{
    if (m_Caption.IsValid()) m_Caption.SetScaleText(text, -1.0f, 12.0f);
}

// ---- tooltip ------------------------------------------------------------------------

void cButtonSetButton::StartTooltip()
{
    // A hidden tooltip starts a wait of 0.5. One caught while hiding returns to counting with its
    // timer still below zero from the earlier wait, so the next UpdateTooltip shows it without a
    // new delay.
    if (m_TooltipState == TipHidden) {
        m_TooltipTimer = 0.5f;
        m_TooltipState = TipCounting;
    } else if (m_TooltipState == TipHiding) {
        if (cGameGUIQEAnim* player = m_TooltipAnim.AsAnim()) player->InvertClip(player->GetClip());
        m_TooltipState = TipCounting;
    }
}

void cButtonSetButton::FinishTooltip()
{
    cGameGUIQEAnim* player = m_TooltipAnim.AsAnim();
    // A tooltip still counting is dropped without ever appearing. One that is opening has its clip
    // inverted, a fully open one plays clip 1, and both stay visible until UpdateTooltip sees the
    // clip end.
    switch (m_TooltipState) {
    case TipCounting: m_TooltipState = TipHidden; break;
    case TipShowing:
        if (player) player->InvertClip(0);
        m_TooltipState = TipHiding;
        break;
    case TipShown:
        if (player) {
            player->ActivateClip(1);
            player->m_Playing = true;
        }
        m_TooltipState = TipHiding;
        break;
    default: break;
    }
}

void cButtonSetButton::UpdateTooltip(float dt)
{
    cGameGUIQEAnim* player = m_TooltipAnim.AsAnim();
    // Sampled before the switch, so a clip started in this call is judged only on the next one.
    // Without a player, showing and hiding each complete on the following update.
    const bool playing = player && player->m_Playing;
    switch (m_TooltipState) {
    case TipCounting:
        m_TooltipTimer -= dt;
        if (m_TooltipTimer < 0) {
            m_TooltipState = TipShowing;
            m_Tooltip.Show();
            if (player) {
                player->ActivateClip(0);
                player->m_Playing = true;
            }
            WOBButtonSound::Popup();
        }
        break;
    case TipShowing:
        if (!playing) m_TooltipState = TipShown;
        break;
    case TipHiding:
        if (!playing) {
            m_Tooltip.Hide();
            m_TooltipState = TipHidden;
        }
        break;
    default: break;
    }
}

// ---- deactivation ---------------------------------------------------------------------

void cButtonSetButton::Deactivate()
{
    if (!IsActive()) return;
    // The active flag is cleared first, so handlers of the focus lost event already see an
    // inactive button. The node stays visible for the exit clip; hiding it is left to Deactivated.
    m_State &= ~StateActive;
    OnFocusLost();
    FinishTooltip();
    m_TouchNode.Deactivate();
    m_State |= StateBusy;
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) player->m_Playing = false;
    if (cGameGUIQEAnim* fader = m_LogoFader.AsAnim()) fader->m_Playing = false;
    OnDeactivate();
}

void cButtonSetButton::OnDeactivate()
{
    const int out = ClipIndex("out");
    // The exit clip waits for the full delay, without the 0.5 limit of the entrance. A counter of
    // exactly -1 skips the clip, and the button then settles to Idle through Playing.
    if (out >= 0 && m_DelayCounter != -1.0f) {
        cGameGUIQEAnim* player = m_Anim.AsAnim();
        player->ActivateClip(out);
        player->m_Playing = false;
        m_DelayCounter = m_Delay;
        ChangeState(Waiting);
    } else {
        ChangeState(Playing);
    }
    if (cGameGUIQEAnim* fader = m_LogoFader.AsAnim()) {
        if (fader->GetAnimation()) fader->ActivateClip(fader->GetAnimation()->findClipIndexByName("on"));
        fader->m_Playing = false;
    }
}

void cButtonSetButton::Deactivated()
{
    // Ends everything at once, without an exit clip. Clearing StateClickHeld also discards a click
    // that was still waiting for its sound.
    m_State &= ~(StateActive | StateBusy | StateFocused | StateClickHeld);
    m_State |= StateEnabled;
    m_TouchNode.Deactivate();
    // The flags above are reset in any case, but the nodes are touched only while their movie
    // exists and is shown.
    if (!m_Node.GetMovie() || !m_Node.GetMovie()->IsShown()) return;
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) icon->SetDefaultTexture(false);
    ShowNode(false);
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) {
        player->SetTo(0);
        player->m_Playing = false;
    }
    if (cGameGUIQEAnim* fader = m_LogoFader.AsAnim()) {
        if (fader->GetAnimation()) {
            const int on = fader->GetAnimation()->findClipIndexByName("on");
            fader->ActivateClip(on);
            // Jumps to the last frame, the pose the fader would have after playing "on" to its
            // end.
            fader->SetTo(fader->ClipEnd(on));
        }
        fader->m_Playing = false;
    }
}

// ---- pressable --------------------------------------------------------------------------

void cPressableGUIButton::OnGesture(GUI::sGestureData& gesture)
{
    // The first event comes at touch down, and the finger is remembered so that only its leaving
    // stops the repeats. While a press is held, further gestures go to the base class.
    if (!m_Pressed && gesture.kind == 0 && m_TouchNode.IsTouchOver(gesture.touchId)) {
        m_RepeatTimer = 0.5f;
        m_RepeatInterval = 0.5f;
        m_PressTouch = gesture.touchId;
        m_Pressed = true;
        GenerateEvent(0);
        return;
    }
    cButtonSetButton::OnGesture(gesture);
}

void cPressableGUIButton::Update(float dt)
{
    cButtonSetButton::Update(dt);
    // The repeat pauses during states ordered before Selected, except Idle, without forgetting the
    // press. This relies on the order of the state enumeration.
    if (!m_Pressed || !IsActive() || (m_ButtonState != Idle && m_ButtonState < Selected)) return;
    m_RepeatTimer -= dt;
    if (m_RepeatTimer <= 0) {
        // The timer takes the current interval before it shrinks, so the gaps between events are
        // 0.5, 0.5, 0.3, 0.18, 0.108 and then 0.08 from there on. The timer is set, not added to,
        // so a long frame raises one event and no backlog.
        m_RepeatTimer = m_RepeatInterval;
        m_RepeatInterval = std::max(m_RepeatInterval * 0.6f, 0.08f);
        GenerateEvent(0);
    }
}

void cPressableGUIButton::OnTouchLeave(int touch)
{
    if (touch == m_PressTouch) {
        m_PressTouch = -1;
        m_Pressed = false;
    }
    cButtonSetButton::OnTouchLeave(touch);
}

void cPressableGUIButton::Deactivated()
{
    // Forgets the finger here, otherwise a button hidden during a press would go on repeating when
    // it is activated again.
    m_PressTouch = -1;
    m_Pressed = false;
    cButtonSetButton::Deactivated();
}

// ---- multi-screen ---------------------------------------------------------------------------

void cGUIMultiScreenButton::SetScreenNavNode(cScreenNavNode* node)
{
    m_ScreenNavNode = node;
    if (node) node->m_Button = this;
    // Focus gained through the previous node must not linger once another node stands for the
    // button.
    OnFocusLost();
}

void cGUIMultiScreenButton::OnTouchEnter(int touch)
{
    if (!m_ScreenNavNode) {
        cButtonSetButton::OnTouchEnter(touch);
        return;
    }
    if (GUI::cGUINavigationLayout* layout = m_ScreenNavNode->GetLayout()) {
        // Focus goes to the screen's node instead of the button's own. Unlike the base version, no
        // press state is requested afterwards.
        layout->SetFocused(m_ScreenNavNode);
        if (!layout->IsFocusShown()) OnFocused();
    } else {
        OnFocused();
    }
    if (m_Tooltip.IsValid()) StartTooltip();
}

void cGUIMultiScreenButton::OnTouchLeave(int touch)
{
    if (!m_ScreenNavNode) {
        cButtonSetButton::OnTouchLeave(touch);
        return;
    }
    // Same rule for -2 as in the base class, but a pressed button gets no return to Selected here;
    // it either keeps its state or loses focus.
    if (touch != -2) {
        const GUI::cGUINavigationLayout* layout = m_ScreenNavNode->GetLayout();
        if (!layout || !layout->IsFocusShown()) OnFocusLost();
    }
    FinishTooltip();
}

// ---- sounds ---------------------------------------------------------------------------------

cCrossPromotionBase* WOBShowPromotion(cButtonSetButton& button, Qe::SharedPointer<cCrossPromotionBase>& held,
                                      cGUIQETexture& texture)
{
    // The promotion is kept for as long as it is available, so repeated calls do not switch the
    // picture; a new one is sought only when it has expired or none was held.
    if (held && !held->IsAvailable()) held = Qe::SharedPointer<cCrossPromotionBase>();
    if (!held) held = cCrossPromotionManager::Get().FindActivePromotion();
    if (!held) {
        button.Deactivated();
        return nullptr;
    }
    // The old picture is released first, so if the promotion has no plane texture the icon does
    // not go on showing the previous one.
    texture.Destroy();
    if (auto* picture = dynamic_cast<Qe::PlaneTexture*>(held->GetTexture())) texture.CreateRef(picture);
    cGUIQEMovieNodeOwner icon;
    WOBOptionalChild(button.GetNodeOwner(), icon, "Icon");
    if (cGUIQEPlaneNode* plane = icon.AsPlane()) plane->SetTexture(&texture);
    button.Activate();
    // The raw pointer is owned by the shared pointer in held and is valid only while that keeps
    // the same promotion.
    return held.get();
}

Qe::PureUcs2 WOBMenuText(const Qe::PureString& key)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetText(key) : Qe::PureUcs2();
}

Qe::PureUcs2 WOBMenuEmptyText()
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetEmptyText() : Qe::PureUcs2();
}

void WOBPlayMenuSound(int id)
{
    if (const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder()) holder->PlaySFX(id);
}

Qe::PureUcs2 WOBComponentTooltip(const Qe::String& key, const cGUIQEMovieNodeOwner& data)
{
    // A key given by the component wins over the one in its data block; with neither, the result
    // is the menu's empty text.
    if (!key.isEmpty()) return WOBMenuText(key);
    if (const Qe::Config* block = data.AsData())
        if (const Qe::ConfigValue* tooltip = block->findConfigValue("Tooltip")) return WOBMenuText(tooltip->getString());
    return WOBMenuEmptyText();
}

Qe::PureString WOBComponentDMDClip(const cGUIQEMovieNodeOwner& data)
{
    if (const Qe::Config* block = data.AsData())
        if (const Qe::ConfigValue* clip = block->findConfigValue("DMD")) return clip->getString();
    return Qe::PureString();
}

cGameGUIQEAnim* WOBClipPlayer(const cGUIQEMovieNodeOwner& anim)
{
    cGameGUIQEAnim* player = anim.AsAnim();
    // A player without an animation counts as none, so callers can look up clips on the result
    // after a single null test.
    return player && player->GetAnimation() ? player : nullptr;
}

namespace WOBButtonSound {

namespace {

void Play(int id)
{
    WOBPlayMenuSound(id);
}

} // namespace

void Press()
{
    Play(gGUISFX.m_Press);
}

bool IsPressPlaying()
{
    // An id of -1 means no press sound is set; it reports as not playing, so a held click is
    // released on the next Update instead of waiting.
    return gGUISFX.m_Press != -1 && gGUISFX.IsSFXPlaying(gGUISFX.m_Press);
}

void Popup()
{
    Play(gGUISFX.m_Popup);
}

void Step()
{
    Play(gGUISFX.m_Step);
}

} // namespace WOBButtonSound
