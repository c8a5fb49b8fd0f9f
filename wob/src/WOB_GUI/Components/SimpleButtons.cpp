/*
 * Menu buttons that differ in looks but share one life: nodes or scene spaces are bound first,
 * then Activate shows the button, Deactivate ends its activity and Deactivated makes sure it is
 * off screen. Activate returns early when a required part was not bound, so such a button stays
 * inactive. In the plane and tile buttons a click leaves as event 0, and a tile button also sends
 * event 1 when it gains focus. Tile buttons leave focus to their navigation layout when they have
 * one and otherwise manage it from touches alone. The back button keeps the tile input code but
 * draws focus in its own way.
 */
#include "WOB_GUI/Components/SimpleButtons.h"

#include "GUI/GUILog.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "qe/EffectMaterial.h"
#include "qe/Space.h"

tClassRTI<cSimpleGUIButtonComponent> cSimpleGUIButtonComponent::s_ClassRTI(
    "cSimpleGUIButtonComponent", [](tChildRTIClass& rti) { rti.AddParent<cGUIButtonComponent>(); });

tAbstractClassRTI<cGUIQEPlaneButton> cGUIQEPlaneButton::s_ClassRTI(
    "cGUIQEPlaneButton", [](tChildRTIClass& rti) { rti.AddParent<cBasicGUIComponent>(); });

tClassRTI<cMETROButtonComponent> cMETROButtonComponent::s_ClassRTI("cMETROButtonComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cGUIButtonComponent>();
    AddAutoNavInterface<cMETROButtonComponent>(rti);
});

tClassRTI<cMETROBackButton> cMETROBackButton::s_ClassRTI(
    "cMETROBackButton", [](tChildRTIClass& rti) { rti.AddParent<cMETROButtonComponent>(); });

// ---- simple -------------------------------------------------------------------------

void cSimpleGUIButtonComponent::SetupNodes()
{
    cGUIButtonComponent::SetupNodes();
    if (m_Node.IsValid()) {
        m_Node.GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
        // Stays hidden until Activate calls ShowNode(true).
        m_Node.Hide();
    }
}

void cSimpleGUIButtonComponent::Activate()
{
    if (!m_Bound) return;
    m_State |= StateActive;
    m_TouchNode.Activate();
    ShowNode(true);
}

void cSimpleGUIButtonComponent::Deactivate()
{
    // Only input stops here; the node stays on screen until Deactivated hides it.
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
}

void cSimpleGUIButtonComponent::Deactivated()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
    if (m_Node.IsVisible()) ShowNode(false);
}

// ---- plane button -----------------------------------------------------------------------

cGUIQEPlaneButton::cGUIQEPlaneButton(GUI::cGUIComponentGroup* group, int id)
    : tBasicTouchComponent(group, id), m_Listener(this)
{
    // A tap clicks once, on release.
    m_TouchNode = GUI::cGUIQESpaceTouchButton(true);
    m_TouchNode.m_ButtonId = id;
    // The listener holds a pointer back to this button and answers IsEnabled with IsActive. A
    // copied button would carry a listener that still points at the original, so copying is
    // deleted.
    m_TouchNode.SetTarget(&m_Listener);
}

void cGUIQEPlaneButton::BindToSpace(Qe::Fp::Space* icon, Qe::Fp::Space* selectedIcon, Qe::Fp::Space* touchRect)
{
    m_IconSpace = icon;
    m_SelectedSpace = selectedIcon;
    m_TouchNode.m_Space = touchRect;
    // The pointers are stored even when one is null. Bound() then stays false, and Activate,
    // ChangeTexture and ShowIcon do nothing.
    if (!Bound()) {
        GUI::log_gui.write(Qe::ERROR, "GUI: plane button %n lacks one of its three spaces; it stays inert", m_Id);
        return;
    }
    GUIApplyVisibility(m_IconSpace, false);
    GUIApplyVisibility(m_SelectedSpace, false);
    // Keeps hold of the icon's own picture so that ChangeTexture and Deactivated can put it back.
    m_DefaultTexture.CreateRef(m_IconSpace, 0);
}

void cGUIQEPlaneButton::ChangeTexture(const cGUIQETexture& texture)
{
    if (!Bound()) return;
    // The default goes back first, so a texture that is not loaded leaves the icon with its
    // default picture and not with the one from an earlier change. While the button is inactive
    // the new texture just waits in m_ChangedTexture.
    m_DefaultTexture.SetPlane(m_IconSpace, 0);
    m_ChangedTexture.Create(texture);
    if (m_ChangedTexture.IsLoaded() && IsActive()) m_ChangedTexture.SetPlane(m_IconSpace, 0);
}

void cGUIQEPlaneButton::ShowIcon(bool shown)
{
    if (Bound() && IsActive()) GUIApplyVisibility(m_IconSpace, shown);
}

void cGUIQEPlaneButton::Activate()
{
    if (!Bound()) return;
    m_State |= StateActive;
    m_TouchNode.Activate();
    GUIApplyVisibility(m_IconSpace, true);
    GUIApplyVisibility(m_SelectedSpace, false);
    // Deactivated puts the default picture back, so a changed one has to be applied again at each
    // activation.
    if (m_ChangedTexture.IsLoaded()) m_ChangedTexture.SetPlane(m_IconSpace, 0);
}

void cGUIQEPlaneButton::Deactivate()
{
    GUIApplyVisibility(m_IconSpace, false);
    GUIApplyVisibility(m_SelectedSpace, false);
    m_State &= ~StateActive;
}

void cGUIQEPlaneButton::Deactivated()
{
    // The icon space gets its own picture back, while m_ChangedTexture is kept for the next
    // Activate.
    if (Bound()) m_DefaultTexture.SetPlane(m_IconSpace, 0);
    GUIApplyVisibility(m_IconSpace, false);
    GUIApplyVisibility(m_SelectedSpace, false);
    m_State &= ~StateActive;
}

void cGUIQEPlaneButton::OnTouchEnter(int)
{
    GUIApplyVisibility(m_SelectedSpace, true);
}

void cGUIQEPlaneButton::OnTouchLeave(int)
{
    GUIApplyVisibility(m_SelectedSpace, false);
}

// ---- tile style ---------------------------------------------------------------------------

cMETROButtonComponent::cMETROButtonComponent() : m_AutoNav(this)
{
    // While this bit is set, both pad presses and taps play the press sound.
    m_State |= StatePressSound;
}

cMETROButtonComponent::cMETROButtonComponent(GUI::cGUIComponentGroup* group,
                                             const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
                                             int id)
    : cGUIButtonComponent(group, movie, path, id), m_AutoNav(this)
{
    m_State |= StatePressSound;
}

void cMETROButtonComponent::SetupNodes()
{
    // Both lookups run before their results are combined. Joining the calls with && would skip the
    // second one after a failed first and leave m_Selection without its lookup.
    const bool area = Require(m_Area, "Area");
    const bool selection = Require(m_Selection, "Selection");
    m_Bound = area && selection;
    Optional(m_Caption, "Caption");
    Optional(m_Icon, "Icon");
}

bool cMETROButtonComponent::MovieShown() const
{
    return m_Node.GetMovie() && m_Node.GetMovie()->IsShown();
}

void cMETROButtonComponent::ShowFocus(bool focused)
{
    if (focused)
        m_Selection.Show();
    else
        m_Selection.Hide();
}

void cMETROButtonComponent::SetColor(s32 color)
{
    const Qe::Tuple3_float rgb = cGUIQETextNode::ColorOf(color);
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) {
        // An icon whose first material is not an effect, or has no "color" parameter, keeps its
        // colour; the caption is tinted either way.
        if (auto* effect = dynamic_cast<Qe::EffectMaterial*>(icon->GetMaterial(0))) {
            const int at = effect->findParameterIndexByName("color");
            if (at >= 0) {
                effect->parameters[at].setFloatValue(0, rgb.x);
                effect->parameters[at].setFloatValue(1, rgb.y);
                effect->parameters[at].setFloatValue(2, rgb.z);
                // The values were written in place, so the material's hash has to be marked as out
                // of date.
                effect->hashDirty = 1;
            }
        }
    }
    if (cRenderableTextObject* caption = m_Caption.AsText()) caption->SetColor(rgb);
}

void cMETROButtonComponent::Activate()
{
    if (!m_Bound) return;
    ShowNode(true);
    SetColor(White);
    m_TouchNode.Activate();
    // Focus may have arrived while the movie was not shown, when OnFocused records the bit without
    // drawing, so the highlight is brought in line here.
    ShowFocus(IsFocused());
    m_State |= StateActive;
}

void cMETROButtonComponent::Deactivate()
{
    m_State &= ~StateActive;
    // Runs while the node is still up, so the highlight goes out now and the node itself later, in
    // Deactivated.
    OnFocusLost();
    m_TouchNode.Deactivate();
}

void cMETROButtonComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy);
    m_TouchNode.Deactivate();
    if (!MovieShown()) return;
    SetColor(White);
    ShowNode(false);
}

void cMETROButtonComponent::Enable()
{
    m_State |= StateEnabled;
    if (IsActive()) SetColor(White);
}

void cMETROButtonComponent::Disable()
{
    m_State &= ~StateEnabled;
    if (IsActive()) SetColor(Grey);
}

bool cMETROButtonComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    // Returning false leaves the event unclaimed; only a press of button 0 is taken.
    if (event.button != 0 || event.type != GUI::sButtonEventData::Pressed) return false;
    if (m_State & StatePressSound) WOBButtonSound::Press();
    GenerateEvent(0);
    return true;
}

void cMETROButtonComponent::OnFocused()
{
    m_State |= StateFocused;
    // Drawing is skipped while the movie is off screen, but the focus bit is set and event 1 is
    // sent on every call, even if the button already had focus.
    if (MovieShown() && m_Bound) ShowFocus(true);
    GenerateEvent(1);
}

void cMETROButtonComponent::OnFocusLost()
{
    m_State &= ~StateFocused;
    if (MovieShown() && m_Bound) ShowFocus(false);
}

void cMETROButtonComponent::OnTouchEnter(int touch)
{
    GUI::cGUINavigationLayout* layout = m_NavNode.GetLayout();
    if (!layout) {
        OnFocused();
        return;
    }
    // Has to come before SetFocused, which may give this button the focus and so make the test
    // fail. The sound thus marks a real move of focus, not a touch entering a button that already
    // has it.
    if (touch == -2 && !IsFocused()) WOBButtonSound::Step();
    layout->SetFocused(&m_NavNode);
    // When the layout does not show focus, the button raises its highlight itself. OnTouchLeave
    // makes the same test, so what was raised here is dropped there; with a layout that shows
    // focus, the button keeps it after the touch has left.
    if (!layout->IsFocusShown()) OnFocused();
}

void cMETROButtonComponent::OnTouchLeave(int)
{
    const GUI::cGUINavigationLayout* layout = m_NavNode.GetLayout();
    if (!layout || !layout->IsFocusShown()) OnFocusLost();
}

void cMETROButtonComponent::OnGesture(GUI::sGestureData& gesture)
{
    if (!TakeClickGesture(gesture)) return;
    // Without a layout the focus came from OnTouchEnter, so a click drops it before the event goes
    // out.
    if (!m_NavNode.GetLayout()) OnFocusLost();
    if (m_State & StatePressSound) WOBButtonSound::Press();
    GenerateEvent(0);
}

void cMETROBackButton::SetupNodes()
{
    const bool area = Require(m_Area, "Area");
    const bool icon = Require(m_Icon, "Icon");
    m_Bound = area && icon;
    // This button works without a selection node or caption, and its ShowFocus override does not
    // use m_Selection.
    m_Selection.Invalidate();
    m_Caption.Invalidate();
}

void cMETROBackButton::ShowFocus(bool focused)
{
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) {
        // Focus is shown by swapping the icon's picture: the default texture while focused, the
        // original one otherwise.
        if (focused)
            icon->SetDefaultTexture(false);
        else
            icon->SetOriginalTexture(false);
    }
}

void cMETROBackButton::Activate()
{
    if (!m_Bound) return;
    ShowNode(true);
    m_TouchNode.Activate();
    ShowFocus(IsFocused());
    m_State |= StateActive;
}

void cMETROBackButton::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy);
    m_TouchNode.Deactivate();
    // Deactivate calls this method too, so it can run twice in a row; the second call ends here
    // because the node is already hidden.
    if (!m_Node.IsVisible()) return;
    ShowFocus(false);
    ShowNode(false);
}
