/*
 * Runs the buttons and choosers of the menus: touches, gestures, button presses and focus come in,
 * and movie clips, sounds and numbered events go out (0 for a press, 1 for focus gained, 4 for a
 * new selection). SetupNodes() has to bind the movie nodes before Activate() can pose them. The
 * two menu buttons then go through a delay and a clip in Update(), and accept touches only once
 * that has settled; the menu-set components have no such delay and accept them at once.
 * Deactivate() begins the way out, while Deactivated() clears the state immediately.
 */
#include "WOB_GUI/Components/MenuButtonComponents.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/GUISFX.h"
#include "qe/Animation.h"
#include "qe/Config.h"
#include "qe/EffectMaterial.h"

#include <algorithm>

tAbstractClassRTI<cMenuSetBasicComponent> cMenuSetBasicComponent::s_ClassRTI(
    "cMenuSetBasicComponent", [](tChildRTIClass& rti) { rti.AddParent<cGUIButtonComponent>(); });

tClassRTI<cMenuButtonComponent> cMenuButtonComponent::s_ClassRTI("cMenuButtonComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicNavComponent>();
    AddAutoNavInterface<cMenuButtonComponent>(rti);
    // SetCaption has two overloads, so the cast is needed to pick the one that takes a text key;
    // scripts cannot reach the one that takes finished text.
    rti.AddProperty(MakeRTIFunction<static_cast<void (cMenuButtonComponent::*)(const Qe::PureString&)>(
                        &cMenuButtonComponent::SetCaption)>("SetCaption"));
    rti.AddProperty(MakeRTIFunction<&cMenuButtonComponent::SetTooltipKey>("SetTooltip"));
    rti.AddProperty(MakeRTIFunction<&cMenuButtonComponent::SetIcon>("SetIcon"));
    rti.AddProperty(MakeRTIFunction<&cMenuButtonComponent::SetAnimDelay>("SetAnimDelay"));
    // The script names Enable and Disable lead to ScriptEnable() and ScriptDisable(), not to the
    // methods that are themselves called Enable() and Disable().
    rti.AddProperty(MakeRTIFunction<&cMenuButtonComponent::ScriptEnable>("Enable"));
    rti.AddProperty(MakeRTIFunction<&cMenuButtonComponent::ScriptDisable>("Disable"));
});

tClassRTI<cMETROMenuButtonComponent> cMETROMenuButtonComponent::s_ClassRTI("cMETROMenuButtonComponent",
                                                                           [](tChildRTIClass& rti) {
                                                                               rti.AddParent<cBasicNavComponent>();
                                                                               AddAutoNavInterface<cMETROMenuButtonComponent>(rti);
                                                                           });

tClassRTI<cMenuSetButtonComponent> cMenuSetButtonComponent::s_ClassRTI("cMenuSetButtonComponent",
                                                                       [](tChildRTIClass& rti) {
                                                                           rti.AddParent<cMenuSetBasicComponent>();
                                                                       });

tAbstractClassRTI<cMenuSetChooserBaseComponent> cMenuSetChooserBaseComponent::s_ClassRTI(
    "cMenuSetChooserBaseComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cMenuSetBasicComponent>();
        // These three are registered as plain fields by offset, with no setter to react to a
        // change. The two button ids are copied into the buttons by SetupNodes(), so they have to
        // be set before it runs.
        rti.AddProperty(new tSimpleRTIProperty<void*, int>("Count", RTI_OFFSET(cMenuSetChooserBaseComponent, m_Count)));
        rti.AddProperty(
            new tSimpleRTIProperty<void*, int>("NextButton", RTI_OFFSET(cMenuSetChooserBaseComponent, m_NextButtonId)));
        rti.AddProperty(
            new tSimpleRTIProperty<void*, int>("PrevButton", RTI_OFFSET(cMenuSetChooserBaseComponent, m_PrevButtonId)));
    });

tClassRTI<cMenuSetSwitchComponent> cMenuSetSwitchComponent::s_ClassRTI(
    "cMenuSetSwitchComponent", [](tChildRTIClass& rti) { rti.AddParent<cMenuSetChooserBaseComponent>(); });

namespace {

constexpr float MenuButtonDisabledAlpha = 0.4f;
constexpr float MenuButtonTooltipDelay = 0.5f;

// Looks a clip up by name. An owner without a clip player gives -1, which MenuButtonPlayIndex()
// and MenuButtonPoseEnd() both ignore, so callers can pass the result on untested.
int MenuButtonClip(const cGUIQEMovieNodeOwner& owner, const char* name)
{
    cGameGUIQEAnim* player = WOBClipPlayer(owner);
    return player ? player->GetAnimation()->findClipIndexByName(name) : -1;
}

void MenuButtonPlayIndex(const cGUIQEMovieNodeOwner& owner, int clip)
{
    cGameGUIQEAnim* player = WOBClipPlayer(owner);
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

// Jumps to the last frame of a clip and stops there. As the player is then not playing, an
// Update() that waits for MenuButtonPlaying() to turn false goes on at its next call.
void MenuButtonPoseEnd(const cGUIQEMovieNodeOwner& owner, int clip)
{
    cGameGUIQEAnim* player = WOBClipPlayer(owner);
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->SetTo(player->ClipEnd(clip));
    player->m_Playing = false;
}

// False also when the node holds no animation, so a state that waits for a clip to finish cannot
// get stuck on a movie that lacks one.
bool MenuButtonPlaying(const cGUIQEMovieNodeOwner& owner)
{
    const cGameGUIQEAnim* player = owner.AsAnim();
    return player && player->m_Playing;
}

// A gesture that is already consumed does not count, which keeps one tap from pressing two
// buttons: the first to accept it sets FlagConsumed.
bool MenuButtonTap(const GUI::sGestureData& gesture)
{
    return !(gesture.flags & GUI::sGestureData::FlagConsumed) && (gesture.kind == 1 || gesture.kind == 9);
}

bool MenuButtonHits(const cGUIQEMovieNodeOwner& node, const GUI::sTouchEventData& event)
{
    return node.IsValid() &&
           node.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) < 1.5f;
}

void MenuButtonShow(cGUIQEMovieNodeOwner& node, bool shown)
{
    if (!node.IsValid()) return;
    if (shown)
        node.Show();
    else
        node.Hide();
}

} // namespace

// ---- menu button ------------------------------------------------------------------------------

cMenuButtonComponent::cMenuButtonComponent() : m_AutoNav(this)
{
    m_TouchNode.m_Component = this;
}

// A delay above -0.5 makes the button wait that long and then animate in and out; a lower one,
// such as -1, skips both. With activateWithGroup false the StateActivateWithGroup flag is taken
// away.
cMenuButtonComponent::cMenuButtonComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                           const Qe::PureString& path, int id, float delay,
                                           cGUIQEMovieNodeOwner* owner, bool activateWithGroup)
    : tBasicNavComponent(group, movie, path, id), m_Owner(owner), m_Delay(delay), m_AutoNav(this)
{
    m_TouchNode.m_Component = this;
    if (!activateWithGroup) m_State &= ~StateActivateWithGroup;
}

bool cMenuButtonComponent::RequireNode(cGUIQEMovieNodeOwner& handle, const char* name)
{
    return WOBRequireChild(m_Node, handle, name, "menu button", m_Refused);
}

void cMenuButtonComponent::OptionalNode(cGUIQEMovieNodeOwner& handle, const char* name)
{
    WOBOptionalChild(m_Node, handle, name);
}

void cMenuButtonComponent::SetupNodes()
{
    // Both lookups are stored before they are combined, so a missing Caption does not keep Anim
    // from being looked up. Without either of them m_Bound stays false and Activate() refuses to
    // start; the nodes below may be absent.
    const bool caption = RequireNode(m_Caption, "Caption");
    const bool anim = RequireNode(m_Anim, "Anim");
    m_Bound = caption && anim;
    OptionalNode(m_Btn, "Btn");
    OptionalNode(m_Data, "Data");
    OptionalNode(m_Area, "Area");
    OptionalNode(m_Touch, "Touch");
    OptionalNode(m_SaturationNode, "Saturation");
    OptionalNode(m_Tooltip, "Tooltip");
    OptionalNode(m_TooltipAnim, "Tooltip.Anim");
    OptionalNode(m_Icon, "Icon");
    m_Tooltip.InvalidateWorldMatrix();
    // The tooltip shows only when it pops up, whatever the button does.
    for (cGUIQEMovieNodeOwner* node : {&m_Btn, &m_Tooltip, &m_Node}) {
        if (!node->IsValid()) continue;
        node->GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
        node->Hide();
    }
}

void cMenuButtonComponent::ShowSelf(bool shown)
{
    MenuButtonShow(m_Node, shown);
}

void cMenuButtonComponent::PlayClip(const char* name)
{
    MenuButtonPlayIndex(m_Anim, MenuButtonClip(m_Anim, name));
}

void cMenuButtonComponent::CaptionAlpha(float alpha)
{
    if (cRenderableTextObject* text = m_Caption.AsText()) text->SetAlpha(alpha);
}

// Keeps the key, cut to MaxKey characters, even while the button is inactive; Activate() turns it
// into text later. The call below passes false for forgetKey, or the key would be lost the first
// time it was shown.
void cMenuButtonComponent::SetCaption(const Qe::PureString& key)
{
    m_CaptionKey = Qe::String(Qe::PureString(key.data(), std::min(key.length(), MaxKey)));
    if (!IsActive()) return;
    SetCaption(WOBMenuText(m_CaptionKey), false);
    // Shown with the button when it comes in.
    if (m_AppearState == AppearWaiting && m_Caption.IsValid()) m_Caption.Hide();
}

void cMenuButtonComponent::SetCaption(const Qe::PureUcs2& text, bool forgetKey)
{
    // Finished text replaces the key. If the old key stayed, the next Activate() would write its
    // text over this one.
    if (forgetKey) m_CaptionKey = Qe::String();
    cGUIQETextNode* node = m_Caption.GetNode() && m_Caption.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Text
                               ? static_cast<cGUIQETextNode*>(m_Caption.GetNode())
                               : nullptr;
    cRenderableTextObject* object = m_Caption.AsText();
    if (!node || !object) return;
    Qe::PureUcs2 shown = text;
    // The buffer sits outside the if block so that it still exists when SetScaleText() reads
    // shown, even if shown merely refers to it.
    u16 upper[256];
    Qe::StaticUcs2 buffer(upper, 256);
    if (node->m_ToUpperCase) {
        GUI::cGUITextCreator::MakeUpper(text, buffer);
        shown = buffer;
    }
    object->SetScaleText(shown, node->m_VAlign, node->m_HAlign, node->StartSize(), 12.0f, 1.0f, true, 0.0f);
    // New text has to follow the enabled state as well, so a caption changed on a disabled button
    // comes out at 0.4 and not at full strength.
    object->SetAlpha((m_State & StateEnabled) ? 1.0f : MenuButtonDisabledAlpha);
}

void cMenuButtonComponent::SetTooltipKey(const Qe::PureString& key)
{
    m_TooltipKey = Qe::String(Qe::PureString(key.data(), std::min(key.length(), MaxKey)));
}

void cMenuButtonComponent::SetIcon(bool shown)
{
    MenuButtonShow(m_Icon, shown);
}

void cMenuButtonComponent::SetSaturation(float saturation)
{
    // While the movie is not shown the call is dropped before m_Saturation is stored, so the same
    // value can be set again later and is not mistaken for one already applied.
    if (!m_Node.GetMovie() || !m_Node.GetMovie()->IsShown()) return;
    if (saturation == m_Saturation) return;
    m_Saturation = saturation;
    auto* material = dynamic_cast<Qe::EffectMaterial*>(m_SaturationNode.AsMaterial(0));
    if (!material) return;
    const int at = material->findParameterIndexByName("saturation");
    if (at < 0) return;
    material->parameters[at].setFloatValue(0, saturation);
    // The value was written straight into the parameter, so the material's hash has to be marked
    // as out of date by hand.
    material->hashDirty = 1;
}

Qe::PureUcs2 cMenuButtonComponent::GetTooltip()
{
    return WOBComponentTooltip(m_TooltipKey, m_Data);
}

Qe::PureString cMenuButtonComponent::GetDMDClip() const
{
    return WOBComponentDMDClip(m_Data);
}

// Sets the button up for its way in but leaves the clip to Update(). StateBusy stays on until the
// clip has finished, and OnButtonEvent() refuses presses for that long. Calling it on an active
// button changes nothing.
void cMenuButtonComponent::Activate()
{
    if (IsActive() || !m_Bound) return;
    m_State |= StateActive;
    if (!m_CaptionKey.isEmpty()) SetCaption(WOBMenuText(m_CaptionKey), false);
    ShowSelf(true);
    m_TooltipState = TipIdle;
    MenuButtonShow(m_Tooltip, false);
    const bool enabled = (m_State & StateEnabled) != 0;
    CaptionAlpha(enabled ? 1.0f : MenuButtonDisabledAlpha);
    if (m_Caption.AsText()) m_Caption.AnimateSelectionColor(0.0f, false);
    SetSaturation(enabled ? 1.0f : 0.0f);
    // The in clip is selected but held still, so that its first frame is ready when the delay runs
    // out and Update() only has to start the player.
    m_ClipIndex = MenuButtonClip(m_Anim, "in");
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim); player && m_ClipIndex >= 0) {
        player->ActivateClip(m_ClipIndex);
        player->m_Playing = false;
    }
    // A delay of 0 still takes this path: the button stays hidden until the next Update() with a
    // positive dt and then plays its clip. A delay of -1 goes to the other branch, which shows the
    // finished pose at once.
    if (m_Delay > -0.5f) {
        m_AppearState = AppearWaiting;
        m_DelayTimer = m_Delay;
        ShowSelf(false);
    } else {
        m_AppearState = AppearPlaying;
        MenuButtonPoseEnd(m_Anim, m_ClipIndex);
        ShowSelf(true);
    }
    m_State |= StateBusy;
}

void cMenuButtonComponent::Deactivate()
{
    if (!IsActive()) return;
    m_State &= ~StateActive;
    // Has to come before the out clip is selected. On a settled button OnFocusLost() plays the
    // default clip, which would otherwise replace the out clip.
    OnFocusLost();
    m_TouchNode.Deactivate();
    const int out = MenuButtonClip(m_Anim, "out");
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim); player && out >= 0) {
        player->ActivateClip(out);
        player->m_Playing = false;
    }
    // The way out waits for the same delay as the way in. The button stays visible meanwhile, and
    // Update() does not hide it after the out clip; Deactivated() does that.
    if (m_Delay > -0.5f) {
        m_AppearState = AppearWaiting;
        m_DelayTimer = m_Delay;
    } else {
        m_AppearState = AppearPlaying;
        MenuButtonPoseEnd(m_Anim, out);
        ShowSelf(false);
    }
    m_State |= StateBusy;
}

void cMenuButtonComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy | StateFocused);
    m_TouchNode.Deactivate();
    // Undoes the 0 that a disabled button gives its material, so the material is left at full
    // saturation.
    SetSaturation(1.0f);
    ShowSelf(false);
}

// Moves the button from AppearWaiting through AppearPlaying to AppearSettled, for the way in and
// the way out alike; StateActive tells the two apart at the end. The tooltip is advanced in each
// of these states.
void cMenuButtonComponent::Update(float dt)
{
    switch (m_AppearState) {
    case AppearWaiting:
        m_State |= StateBusy;
        // With a delay of 0.05 and a dt of 0.016 the timer falls to 0.034, 0.018 and 0.002, and
        // the fourth update starts the clip. The unused part of that last dt is not carried into
        // the clip.
        if (m_DelayTimer < dt) {
            ShowSelf(true);
            // Without a selected clip the player stays stopped, and the next update settles the
            // button straight away.
            if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim)) player->m_Playing = player->GetClip() >= 0;
            m_AppearState = AppearPlaying;
        } else {
            m_DelayTimer -= dt;
        }
        break;
    case AppearPlaying:
        if (MenuButtonPlaying(m_Anim)) break;
        m_Node.InvalidateWorldMatrix();
        m_State &= ~StateBusy;
        m_AppearState = AppearSettled;
        // A button that has just played its out clip arrives here too and must not accept touches
        // again. Focus gained during the in clip could not be shown then, because OnFocused()
        // animates only a settled button, so the select clip is made up for here.
        if (IsActive()) {
            m_TouchNode.Activate();
            if (IsFocused()) {
                PlayClip("select");
                if (m_Caption.AsText()) m_Caption.AnimateSelectionColor(1.0f, false);
            }
        }
        break;
    default: m_State &= ~StateBusy; break;
    }
    if (m_Tooltip.IsValid()) UpdateTooltip(dt);
}

void cMenuButtonComponent::Disable()
{
    // The look changes only on an active button. For an inactive one the flag is enough, since
    // Activate() reads it and sets the caption's alpha and the saturation to match.
    if (IsActive()) {
        CaptionAlpha(MenuButtonDisabledAlpha);
        SetSaturation(0.0f);
    }
    m_State &= ~StateEnabled;
}

void cMenuButtonComponent::Enable()
{
    if (IsActive()) {
        CaptionAlpha(1.0f);
        SetSaturation(1.0f);
    }
    m_State |= StateEnabled;
}

bool cMenuButtonComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    // Active and not busy is required, so a press during the delay or during the in or out clip is
    // left for others.
    if ((m_State & (s32{StateActive} | StateBusy)) != StateActive) return false;
    if (event.button != 0) return false;
    if (event.type == GUI::sButtonEventData::Pressed) {
        WOBPlayMenuSound(gGUISFX.m_Press);
        GenerateEvent(0);
    }
    // Any event of button 0 is taken once the button is ready, but only a press causes the sound
    // and event 0.
    return true;
}

void cMenuButtonComponent::OnGesture(GUI::sGestureData& gesture)
{
    if (!MenuButtonTap(gesture) || !m_TouchNode.IsTouchOver(gesture.touchId)) return;
    // Relies on the order of the tooltip states: those after TipWaiting have the tooltip on
    // screen, and the tap is then ignored. It is not marked as consumed either, so another
    // component may still use it.
    if (m_TooltipState > TipWaiting) return;
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    WOBPlayMenuSound(gGUISFX.m_Press);
    GenerateEvent(0);
}

// A Touch node, where the movie has one, replaces Area completely; a ray that hits only Area then
// does not count.
bool cMenuButtonComponent::CheckTouch(const GUI::sTouchEventData& event) const
{
    if (m_Touch.IsValid()) return MenuButtonHits(m_Touch, event);
    return MenuButtonHits(m_Area, event);
}

// Event 1 goes out at once even if the button is still coming in; only the animation is put off
// until Update() settles. The early return keeps repeated calls from sending the event twice.
void cMenuButtonComponent::OnFocused()
{
    if (IsFocused()) return;
    m_State |= StateFocused;
    if (m_AppearState == AppearSettled) {
        PlayClip("select");
        if (m_Caption.AsText()) m_Caption.AnimateSelectionColor(1.0f, false);
    }
    GenerateEvent(1);
}

void cMenuButtonComponent::OnFocusLost()
{
    if (!IsFocused()) return;
    m_State &= ~StateFocused;
    if (m_AppearState == AppearSettled) {
        PlayClip("default");
        if (m_Caption.AsText()) m_Caption.AnimateSelectionColor(0.0f, false);
    }
}

void cMenuButtonComponent::OnTouchEnter(int)
{
    OnFocused();
    if (m_Tooltip.IsValid()) StartTooltip();
}

void cMenuButtonComponent::OnTouchLeave(int)
{
    OnFocusLost();
    if (m_Tooltip.IsValid()) FinishTooltip();
}

void cMenuButtonComponent::StartTooltip()
{
    if (m_TooltipState == TipIdle) {
        m_TooltipTimer = MenuButtonTooltipDelay;
        // Only the wait starts here. A touch that leaves within the half second returns to TipIdle
        // through FinishTooltip(), and the tooltip is never shown.
        m_TooltipState = TipWaiting;
    } else if (m_TooltipState == TipHiding) {
        // The timer is already below zero from the wait that first brought the tooltip up, so the
        // next UpdateTooltip() goes on to TipAppearing without another half second.
        if (cGameGUIQEAnim* player = WOBClipPlayer(m_TooltipAnim)) player->InvertClip(player->GetClip());
        m_TooltipState = TipWaiting;
    }
}

void cMenuButtonComponent::FinishTooltip()
{
    cGameGUIQEAnim* player = WOBClipPlayer(m_TooltipAnim);
    switch (m_TooltipState) {
    case TipWaiting: m_TooltipState = TipIdle; break;
    case TipAppearing:
        // The tooltip is only partly in, so its running clip is turned round rather than starting
        // the out clip, which would begin from the fully shown pose.
        if (player) player->InvertClip(player->GetClip());
        m_TooltipState = TipHiding;
        break;
    case TipShown:
        MenuButtonPlayIndex(m_TooltipAnim, 1);
        m_TooltipState = TipHiding;
        break;
    default: break;
    }
}

// Clip 0 of the tooltip brings it in and clip 1 takes it out. The node is hidden only after the
// way out has finished, so the clip can be seen to its end.
void cMenuButtonComponent::UpdateTooltip(float dt)
{
    switch (m_TooltipState) {
    case TipWaiting:
        m_TooltipTimer -= dt;
        if (m_TooltipTimer < 0) {
            m_TooltipState = TipAppearing;
            m_Tooltip.Show();
            MenuButtonPlayIndex(m_TooltipAnim, 0);
            WOBPlayMenuSound(gGUISFX.m_Popup);
        }
        break;
    case TipAppearing:
        if (!MenuButtonPlaying(m_TooltipAnim)) m_TooltipState = TipShown;
        break;
    case TipHiding:
        if (!MenuButtonPlaying(m_TooltipAnim)) {
            m_Tooltip.Hide();
            m_TooltipState = TipIdle;
        }
        break;
    default: break;
    }
}

// ---- tile-style menu button ---------------------------------------------------------------------

cMETROMenuButtonComponent::cMETROMenuButtonComponent() : m_AutoNav(this)
{
    m_TouchNode.m_Component = this;
}

cMETROMenuButtonComponent::cMETROMenuButtonComponent(GUI::cGUIComponentGroup* group,
                                                     const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                     const Qe::PureString& path, int id, float delay)
    : tBasicNavComponent(group, movie, path, id), m_Delay(delay), m_AutoNav(this)
{
    m_TouchNode.m_Component = this;
}

cMETROMenuButtonComponent::~cMETROMenuButtonComponent()
{
    // The plane is made to let go of the texture before it is destroyed; otherwise the node would
    // go on pointing at a texture that no longer exists. SetIconTexture() keeps to the same order.
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) icon->SetTexture(nullptr);
    m_IconTexture.Destroy();
}

void cMETROMenuButtonComponent::SetupNodes()
{
    WOBOptionalChild(m_Node, m_Caption, "Caption");
    WOBOptionalChild(m_Node, m_Area, "Area");
    WOBOptionalChild(m_Node, m_Anim, "Anim");
    WOBOptionalChild(m_Node, m_Icon, "Icon");
    if (m_Node.IsValid()) {
        m_Node.GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
        m_Node.Hide();
    }
}

void cMETROMenuButtonComponent::SetIconTexture(const Qe::PureString& name)
{
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) icon->SetTexture(nullptr);
    m_IconTexture.Destroy();
    // Only loads the texture. The plane receives it in Activate(), and only if it is loaded by
    // then.
    m_IconTexture.Create(name, true);
}

void cMETROMenuButtonComponent::Activate()
{
    if (IsActive()) return;
    m_State |= StateActive | StateBusy;
    m_Leaving = false;
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane())
        if (m_IconTexture.IsLoaded()) icon->SetTexture(&m_IconTexture);
    const int in = MenuButtonClip(m_Anim, "in");
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim); player && in >= 0) {
        player->ActivateClip(in);
        player->m_Playing = false;
    }
    // m_AppearState is 0 while the delay runs, 1 while a clip plays and 2 once settled. With a
    // delay of -1 the button starts in 1 with its clip already at the end, so the next Update()
    // settles it.
    if (m_Delay > -0.5f) {
        m_AppearState = 0;
        m_DelayTimer = m_Delay;
        MenuButtonShow(m_Node, false);
    } else {
        m_AppearState = 1;
        MenuButtonPoseEnd(m_Anim, in);
        MenuButtonShow(m_Node, true);
    }
}

void cMETROMenuButtonComponent::Update(float dt)
{
    if (m_AppearState == 0) {
        if (m_DelayTimer >= dt) {
            m_DelayTimer -= dt;
            return;
        }
        m_AppearState = 1;
        if (m_Leaving) {
            // The remaining delay ran out: the button leaves unseen.
            MenuButtonShow(m_Node, false);
            m_AppearState = 2;
            m_State &= ~StateBusy;
            return;
        }
        MenuButtonShow(m_Node, true);
        if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim)) player->m_Playing = player->GetClip() >= 0;
    } else if (m_AppearState == 1 && !MenuButtonPlaying(m_Anim)) {
        // Both directions end here, and m_Leaving decides between them: a button on its way out is
        // hidden, one on its way in begins to accept touches.
        m_AppearState = 2;
        m_State &= ~StateBusy;
        if (m_Leaving) {
            MenuButtonShow(m_Node, false);
        } else {
            m_TouchNode.Activate();
        }
    }
}

void cMETROMenuButtonComponent::Deactivate()
{
    if (!IsActive()) return;
    m_State &= ~StateActive;
    m_State |= StateBusy;
    m_TouchNode.Deactivate();
    // Set before the early return below, because Update() needs it when the delay ends to tell
    // that the button should not appear after all. Unlike in cMenuButtonComponent, leaving does
    // not start a new delay: a visible button plays its out clip at once.
    m_Leaving = true;
    if (m_AppearState == 0) return;  // the remaining delay runs out
    m_AppearState = 1;
    MenuButtonPlayIndex(m_Anim, MenuButtonClip(m_Anim, "out"));
}

void cMETROMenuButtonComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy | StateFocused);
    m_TouchNode.Deactivate();
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) icon->SetDefaultTexture(true);
    MenuButtonShow(m_Node, false);
}

bool cMETROMenuButtonComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (!IsActive() || event.button != 0) return false;
    if (event.type == GUI::sButtonEventData::Pressed) {
        // Stored before event 0 is sent, so that whoever handles the event can already read which
        // device pressed. Device -2 is recorded as -1.
        m_PressDevice = event.device == -2 ? -1 : event.device;
        WOBPlayMenuSound(gGUISFX.m_Press);
        GenerateEvent(0);
    }
    return true;
}

void cMETROMenuButtonComponent::OnGesture(GUI::sGestureData& gesture)
{
    if (!MenuButtonTap(gesture) || !m_TouchNode.IsTouchOver(gesture.touchId)) return;
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    WOBPlayMenuSound(gGUISFX.m_Press);
    GenerateEvent(0);
}

bool cMETROMenuButtonComponent::CheckTouch(const GUI::sTouchEventData& event) const
{
    return MenuButtonHits(m_Area, event);
}

void cMETROMenuButtonComponent::OnFocused()
{
    if (IsFocused()) return;
    m_State |= StateFocused;
    MenuButtonPlayIndex(m_Anim, MenuButtonClip(m_Anim, "select"));
    GenerateEvent(1);
}

void cMETROMenuButtonComponent::OnFocusLost()
{
    if (!IsFocused()) return;
    m_State &= ~StateFocused;
    MenuButtonPlayIndex(m_Anim, MenuButtonClip(m_Anim, "default"));
}

void cMETROMenuButtonComponent::OnTouchEnter(int touch)
{
    // With a layout the focus is the layout's to give, so the touch only asks for it, and
    // OnTouchLeave() does not take it away again. Without one the button focuses and unfocuses
    // itself.
    GUI::cGUINavigationLayout* layout = m_NavNode.GetLayout();
    if (!layout) {
        OnFocused();
        return;
    }
    // The focus has to be tested before SetFocused() is called, as the button may already be
    // focused afterwards and the step sound would be missed.
    if (touch == -2 && !IsFocused()) WOBPlayMenuSound(gGUISFX.m_Step);
    layout->SetFocused(&m_NavNode);
}

void cMETROMenuButtonComponent::OnTouchLeave(int)
{
    if (!m_NavNode.GetLayout()) OnFocusLost();
}

// ---- menu-set button ----------------------------------------------------------------------------

void cMenuSetButtonComponent::SetupNodes()
{
    const bool area = Require(m_Area, "Area");
    const bool anim = Require(m_Anim, "Anim");
    m_Bound = area && anim;
}

void cMenuSetButtonComponent::Activate()
{
    m_State |= StateActive;
    // This button addresses its clips by index: 0 is played on gaining focus and 1 on losing it.
    // The end of clip 1 is therefore the unfocused resting pose.
    MenuButtonPoseEnd(m_Anim, 1);
    m_TouchNode.Activate();
}

void cMenuSetButtonComponent::Deactivate()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
}

void cMenuSetButtonComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateFocused);
    m_TouchNode.Deactivate();
}

bool cMenuSetButtonComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    // Only the press itself is taken; the other events of button 0 are passed on, whereas
    // cMenuButtonComponent takes those too.
    if (event.button != 0 || event.type != GUI::sButtonEventData::Pressed) return false;
    WOBPlayMenuSound(gGUISFX.m_Press);
    GenerateEvent(0);
    return true;
}

void cMenuSetButtonComponent::OnGesture(GUI::sGestureData& gesture)
{
    if (!TakeClickGesture(gesture)) return;
    WOBPlayMenuSound(gGUISFX.m_Press);
    GenerateEvent(0);
}

void cMenuSetButtonComponent::OnFocused()
{
    if (IsFocused()) return;
    m_State |= StateFocused;
    // An inactive button still records the focus and sends event 1, but leaves its animation
    // alone.
    if (IsActive()) MenuButtonPlayIndex(m_Anim, 0);
    GenerateEvent(1);
}

void cMenuSetButtonComponent::OnFocusLost()
{
    if (!IsFocused()) return;
    m_State &= ~StateFocused;
    if (IsActive()) MenuButtonPlayIndex(m_Anim, 1);
}

// ---- menu-set chooser ---------------------------------------------------------------------------

cMenuSetChooserBaseComponent::cMenuSetChooserBaseComponent() : m_Target(this) {}

cMenuSetChooserBaseComponent::cMenuSetChooserBaseComponent(GUI::cGUIComponentGroup* group,
                                                           const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                           const Qe::PureString& path, int id)
    : cMenuSetBasicComponent(group, movie, path, id), m_Target(this)
{
}

cMenuSetChooserBaseComponent::~cMenuSetChooserBaseComponent() = default;

void cMenuSetChooserBaseComponent::SetupNodes()
{
    const bool name = Require(m_Name, "Name");
    const bool area = Require(m_Area, "Area");
    const bool anim = Require(m_Anim, "Anim");
    m_Bound = name && area && anim;
    // Binds one arrow button. If the movie lacks the node the slot is emptied, which is why the
    // other methods test the pointer first; if SetupNodes() runs again, an existing button is kept
    // and bound to the new node.
    auto button = [this](std::unique_ptr<GUI::cGUIAnimatedTouchButton>& slot, const char* node, int id) {
        cGUIQEMovieNode* found = m_Node.IsValid() ? m_Node.FindNodeByName(node) : nullptr;
        if (!found) {
            slot.reset();
            return;
        }
        if (!slot) slot = std::make_unique<GUI::cGUIAnimatedTouchButton>();
        slot->SetupNode(m_Node.GetMovie(), found);
        slot->m_ButtonId = id;
        slot->SetTarget(&m_Target);
    };
    button(m_PrevButton, "PrevButton", m_PrevButtonId);
    button(m_NextButton, "NextButton", m_NextButtonId);
}

void cMenuSetChooserBaseComponent::Activate()
{
    m_State |= StateActive;
    if (m_Selected == -1) m_Selected = 0;
    // The fade returns to the alpha the name's text node was given, not necessarily to 1, so a
    // half-transparent name stays half transparent. A node that is not text counts as 1.
    m_FullAlpha = 1.0f;
    if (const cGUIQEMovieNode* node = m_Name.GetNode(); node && node->GetKind() == cGUIQEMovieNode::Kind_Text)
        m_FullAlpha = static_cast<const cGUIQETextNode*>(node)->m_Alpha;
    m_Alpha = m_FullAlpha;
    m_Fade = 0;
    SetOption();
    SetOptionPos();
    SetOptionAlpha(m_Alpha);
    m_TouchNode.Activate();
    if (m_PrevButton) m_PrevButton->Activate();
    if (m_NextButton) m_NextButton->Activate();
}

void cMenuSetChooserBaseComponent::Deactivate()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
    if (m_PrevButton) m_PrevButton->Deactivate();
    if (m_NextButton) m_NextButton->Deactivate();
}

void cMenuSetChooserBaseComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateFocused);
    // Breaks off a fade, perhaps before the new option was shown. Nothing is lost, since
    // Activate() calls SetOption() again with the current selection.
    m_Fade = 0;
    m_TouchNode.Deactivate();
    if (m_PrevButton) m_PrevButton->Deactivate();
    if (m_NextButton) m_NextButton->Deactivate();
}

// Fades the old option out (1), swaps it at alpha 0, then fades the new one in (2). Each call
// moves the alpha by 0.2 whatever dt is: from a full alpha of 0.5 it goes 0.3, 0.1, 0, and then
// 0.2, 0.4, 0.5, the ends being clamped.
void cMenuSetChooserBaseComponent::Update(float dt)
{
    if (m_Fade == 1) {
        m_Alpha -= 0.2f;
        if (m_Alpha <= 0) {
            m_Alpha = 0;
            m_Fade = 2;
            SetOption();
        }
        SetOptionAlpha(m_Alpha);
    } else if (m_Fade == 2) {
        m_Alpha += 0.2f;
        if (m_Alpha >= m_FullAlpha) {
            m_Alpha = m_FullAlpha;
            m_Fade = 0;
        }
        SetOptionAlpha(m_Alpha);
    }
    if (m_PrevButton) m_PrevButton->Update(dt);
    if (m_NextButton) m_NextButton->Update(dt);
}

void cMenuSetChooserBaseComponent::SetSelected(int index)
{
    if (m_Count <= 0) return;
    // The choice wraps at both ends: with a count of 3, index -1 becomes 2 and index 3 becomes 0.
    // With a count of 1 each step leads back to 0, which ends at the test for an unchanged
    // selection.
    if (index < 0) index = m_Count - 1;
    if (index >= m_Count) index = 0;
    if (index == m_Selected) return;
    // Before activation the index is just stored, with no fade and no event; Activate() shows it.
    if (!IsActive()) {
        m_Selected = index;
        return;
    }
    // Runs while m_Selected still holds the old index, so a fade in progress is cut short and the
    // old option stands at full alpha before it fades out. Update() shows the new one once the
    // alpha reaches 0.
    SetOption();
    SetOptionAlpha(m_FullAlpha);
    m_Alpha = m_FullAlpha;
    m_Fade = 1;
    m_Selected = index;
    // Sent after m_Selected has changed, so a handler reads the new index, though the old option
    // is still on screen at that moment.
    GenerateEvent(4);
}

void cMenuSetChooserBaseComponent::Step(int step)
{
    // The sound comes before the selection is checked, so it is heard even when the count leaves
    // nothing to change to.
    WOBPlayMenuSound(gGUISFX.m_SettingsSwitch);
    SetSelected(m_Selected + step);
}

void cMenuSetChooserBaseComponent::OnClicked(int id)
{
    if (id == m_NextButtonId)
        Step(1);
    else if (id == m_PrevButtonId)
        Step(-1);
}

bool cMenuSetChooserBaseComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type & 2) return false;
    // Button 0 steps forward just like the next button. The event is reported as not taken in
    // every case, even after a step.
    if (event.button == m_NextButtonId || event.button == 0)
        Step(1);
    else if (event.button == m_PrevButtonId)
        Step(-1);
    return false;
}

bool cMenuSetChooserBaseComponent::OnTouchEvent(GUI::sTouchEventData& event)
{
    bool taken = false;
    // The call stands before the || on purpose: the other way round, a touch taken by the first
    // button would never reach the second.
    if (m_PrevButton) taken = m_PrevButton->OnTouchEvent(event) || taken;
    if (m_NextButton) taken = m_NextButton->OnTouchEvent(event) || taken;
    return taken;
}

void cMenuSetChooserBaseComponent::OnGesture(GUI::sGestureData& gesture)
{
    if (m_PrevButton) m_PrevButton->OnGesture(gesture);
    if (m_NextButton) m_NextButton->OnGesture(gesture);
}

// ---- menu-set switch ----------------------------------------------------------------------------

void cMenuSetSwitchComponent::SetOption()
{
    // Index 0 lights PrevButton and any other index lights NextButton. With m_Selected at 0,
    // PrevButton shows its gui_choser_on space and hides gui_choser_off, and NextButton does the
    // reverse. Nodes that are missing or are not models are skipped.
    const bool off = m_Selected == 0;
    auto show = [this](const char* node, bool on) {
        cGUIQEMovieNode* found = m_Node.IsValid() ? m_Node.FindNodeByName(node) : nullptr;
        if (!found || found->GetKind() != cGUIQEMovieNode::Kind_Model) return;
        auto* model = static_cast<cGUIQEModelNode*>(found);
        if (Qe::Fp::Space* space = model->FindSpaceByName("gui_choser_on")) GUIApplyVisibility(space, on);
        if (Qe::Fp::Space* space = model->FindSpaceByName("gui_choser_off")) GUIApplyVisibility(space, !on);
    };
    show("PrevButton", off);
    show("NextButton", !off);
}
