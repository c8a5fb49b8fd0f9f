/*
 * Drives two widgets built on movie nodes: a button of icon plus caption whose touchable width
 * follows its text, and a plane that swaps pictures between an "out" and an "in" clip. The button
 * keeps what Setup() gives it and lays it out in Show(), which measures the text and leaves the
 * widths that CheckTouch() relies on. The plane holds a shown and a pending texture; requests fill
 * the pending one, and either Activate() promotes it at once or Update() does so after the "out"
 * clip has stopped.
 */
#include "WOB_GUI/Components/ShortcutButton.h"

#include "GUI/Font/GUITextCreator.h"
#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/RenderableTextObject.h"
#include "qe/Animation.h"
#include "qe/HelperShapes.h"
#include "qe/Texture.h"

#include <algorithm>

tAbstractClassRTI<cGUIShortcutButton> cGUIShortcutButton::s_ClassRTI(
    "cGUIShortcutButton", [](tChildRTIClass& rti) { rti.AddParent<cGUIButtonComponent>(); });

cGUIShortcutButton::cGUIShortcutButton(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                       const Qe::PureString& path, int id)
    : cGUIButtonComponent(group, movie, path, id)
{
    // With this bit cleared the button does not come up together with its group; it waits for its
    // own Activate() call.
    m_State &= ~StateActivateWithGroup;
}

void cGUIShortcutButton::PostInitialize()
{
    SetupNodes();
    m_Width = m_Height = 0;
    m_IconFlag = m_IconHitTest = false;
    // Nothing shows before the layer activates the button.
    if (m_Node.IsValid()) {
        m_Node.GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
        m_Node.Hide();
    }
}

void cGUIShortcutButton::SetupNodes()
{
    // The three lookups run as separate statements so that a missing node does not short-circuit
    // the others; m_Bound then holds only if all were found, and Show() and Hide() do nothing
    // without it.
    const bool area = Require(m_Area, "Area");
    const bool icon = Require(m_Icon, "Icon");
    const bool caption = Require(m_Caption, "Caption");
    m_Bound = area && icon && caption;
}

// Can be called before or after activation: the values are only stored while inactive, and an
// active button is laid out again at once. A null icon gives a caption-only button, and a key
// longer than MaxCaption is cut, not refused.
void cGUIShortcutButton::Setup(cGUIQETexture* icon, const Qe::PureString& captionKey, float iconWidth, bool iconFlag)
{
    m_IconTexture.Destroy();
    m_HasIcon = icon != nullptr;
    if (icon) m_IconTexture.Create(*icon);
    m_CaptionKey.set(captionKey.data(), std::min(captionKey.length(), MaxCaption));
    m_IconWidth = iconWidth;
    m_IconFlag = iconFlag;
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    // Testing touches against the icon itself is ruled out when the holder frees textures from
    // main memory; CheckTouch() then uses the area and caption width. Without a holder, iconFlag
    // alone decides.
    m_IconHitTest = iconFlag && !(holder && holder->FreeTexturesFromMainMemory());
    if (IsActive()) Show();
}

void cGUIShortcutButton::Show()
{
    if (!m_Bound) return;
    m_Node.Show();
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    Qe::PureUcs2 text = holder ? holder->GetText(Qe::PureString(m_CaptionKey.data(), m_CaptionKey.length()))
                               : Qe::PureUcs2();
    if (text.length() > MaxCaption) text = Qe::PureUcs2(text.data(), MaxCaption);
    // The text has to be set before the measurements below, since width and height are read back
    // from the laid-out caption.
    m_Caption.SetScaleText(text, -1.0f, 12.0f);
    cRenderableTextObject* caption = m_Caption.AsText();
    const float textWidth = caption ? caption->GetTextInfo().width : 0.0f;
    const float textHeight = caption ? caption->GetTextInfo().height : 0.0f;
    const float box = caption ? caption->GetWidth() : 0.0f;
    cGUIQEPlaneNode* icon = m_Icon.AsPlane();
    float x;
    if (m_HasIcon) {
        if (icon) icon->SetTexture(&m_IconTexture);
        m_Icon.Show();
        // With a caption box of 2, an icon width of 0.4 and a text width of 1.2, x is -1 - 0.2 +
        // 0.05 = -1.15 and m_Width is 1.2 + 0.4 + 0.05 = 1.65. Without an icon the same caption
        // gives -1 and 1.2.
        x = -box / 2 - m_IconWidth / 2 + 0.05f;
        m_Width = textWidth + m_IconWidth + 0.05f;
    } else {
        if (icon) icon->SetDefaultTexture(false);
        m_Icon.Hide();
        x = -box / 2;
        m_Width = textWidth;
    }
    m_CaptionWidth = textWidth;
    m_Height = textHeight;
    // The caption's box sits at x from the button's origin.
    if (caption && m_Caption.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Text) {
        if (Qe::Fp::Transformable_MaxRectangle* rect = static_cast<cGUIQETextNode*>(m_Caption.GetNode())->GetRectangle()) {
            Qe::Matrix_float world = rect->getWorldMatrix();
            const Qe::Matrix_float* root = nullptr;
            if (Qe::Fp::Model* model = m_Node.AsModel())
                if (auto* space = dynamic_cast<Qe::Fp::Transformable*>(model->root)) root = &space->getWorldMatrix();
            // x is in the button's own units, so it is scaled by the root's x axis before being
            // added to the root's position: root at 3, scale 2 and x -1.15 give 0.7. Only this
            // element changes; the rest comes from the text rectangle.
            if (root) world[12] = (*root)[12] + x * (*root)[0];
            caption->SetWorldMatrix(world);
        }
    }
}

// Clears what is displayed and the measured sizes but keeps the key, the icon texture and
// m_HasIcon, so a later Show() can rebuild the same button.
void cGUIShortcutButton::Hide()
{
    if (!m_Bound) return;
    m_Node.Hide();
    if (m_Caption.AsText()) m_Caption.SetScaleText(Qe::PureUcs2(u""), -1.0f, 12.0f);
    if (cGUIQEPlaneNode* icon = m_Icon.AsPlane()) icon->SetDefaultTexture(false);
    m_Width = m_Height = m_CaptionWidth = 0;
}

void cGUIShortcutButton::Activate()
{
    m_State |= StateActive;
    m_TouchNode.Activate();
    Show();
}

void cGUIShortcutButton::Deactivate()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
    Hide();
}

void cGUIShortcutButton::Deactivated()
{
    m_IconTexture.Destroy();
    // The caption key survives, so activating again without a new Setup() shows the caption alone.
    m_HasIcon = false;
    m_TouchNode.Deactivate();
    m_State &= ~(s32{StateActive} | StateBusy);
    Hide();
}

void cGUIShortcutButton::OnGesture(GUI::sGestureData& gesture)
{
    if (TakeClickGesture(gesture)) GenerateEvent(0);
}

bool cGUIShortcutButton::CheckTouch(const GUI::sTouchEventData& event) const
{
    const Qe::Point3_float start = GUI::RayPoint(event.rayOrigin);
    const Qe::Vector3_float dir = GUI::RayVector(event.rayDirection);
    // A result of 1.5 or more counts as a miss, here and for the area below.
    if (m_IconHitTest && m_Icon.IsValid()) return m_Icon.IntersectSegmentMin(start, dir) < 1.5f;
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    if (!area) return false;
    const float t = area->IntersectSegmentMin(start, dir);
    if (t >= 1.5f) return false;
    const float x = area->GetDistance(start, dir, t).x;
    const float left = -area->GetWidth() / 2;
    // Only the part of the area under the text reacts. For an area 2 wide and a caption 1.2 wide,
    // x from -1 to 0.2 is accepted and the rest of the area is ignored.
    return x >= left && x <= left + m_CaptionWidth;
}

void cGUIShortcutButton::SetLayoutPosition(Qe::Fp::Space* space, const Qe::Matrix_float& matrix)
{
    Qe::Matrix_float placed = matrix;
    // With an icon, x moves by -0.16 and y is forced to 0 whatever the caller passed; without one
    // the matrix goes through unchanged.
    if (m_HasIcon) {
        placed[12] -= 0.16f;
        placed[13] = 0;
    }
    cGUIButtonComponent::SetLayoutPosition(space, placed);
}

// ---- animated plane -----------------------------------------------------------------------

cAnimatedPlaneComponent::cAnimatedPlaneComponent(GUI::cGUIComponentGroup* group,
                                                 const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                 const Qe::PureString& path, int id)
    : cBasicGUIComponent(group, movie, path, id)
{
}

cAnimatedPlaneComponent::~cAnimatedPlaneComponent()
{
    m_ShownTexture.Destroy();
    m_PendingTexture.Destroy();
}

void cAnimatedPlaneComponent::PostInitialize()
{
    m_ChangeState = Idle;
    SetupNodes();
}

void cAnimatedPlaneComponent::SetupNodes()
{
    // "Anim" may be missing without a message: StartClip() then fails, AnimPlaying() is false, and
    // picture changes go through with no transition.
    cGUIQEMovieNode* node = m_Node.IsValid() ? m_Node.FindNodeByName("Anim") : nullptr;
    m_Anim.Set(m_Node.GetMovie(), node);
    node = m_Node.IsValid() ? m_Node.FindNodeByName("Plane") : nullptr;
    m_Plane.Set(m_Node.GetMovie(), node);
    if (!m_Plane.AsPlane() && m_Node.IsValid())
        GUI::log_gui.write(Qe::ERROR, "GUI: animated plane %n lacks its \"Plane\"; it shows nothing",
                           m_Node.GetNode()->GetName());
}

// Only stores the name; Activate() does the loading. A name of exactly MaxFileName bytes is
// already refused, and a refusal leaves the earlier name in place.
void cAnimatedPlaneComponent::SetPendingFile(const Qe::PureString& name)
{
    if (name.length() >= MaxFileName) {
        GUI::log_gui.write(Qe::ERROR, "GUI: animated plane picture name over %n bytes refused", MaxFileName);
        return;
    }
    m_PendingFile.set(name.data(), name.length());
}

bool cAnimatedPlaneComponent::StartClip(const char* name)
{
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    if (!player || !player->GetAnimation()) return false;
    const int clip = player->GetAnimation()->findClipIndexByName(name);
    if (clip < 0) return false;
    player->ActivateClip(clip);
    player->m_Playing = true;
    return true;
}

bool cAnimatedPlaneComponent::AnimPlaying() const
{
    const cGameGUIQEAnim* player = m_Anim.AsAnim();
    return player && player->m_Playing;
}

// Shows the pending picture with no transition, whether it comes from a file name or from a
// ChangeTexture() made while inactive. If it is not loaded, the plane's default appears.
void cAnimatedPlaneComponent::Activate()
{
    m_State |= StateActive;
    cGUIQEPlaneNode* plane = m_Plane.AsPlane();
    // A stored file name replaces a pending texture. ChangeTexture() clears the name when it
    // accepts a request, so its texture is not overwritten here.
    if (m_PendingFile.length() > 0) {
        m_PendingTexture.Destroy();
        m_PendingTexture.Create(Qe::PureString(m_PendingFile.data(), m_PendingFile.length()), true);
        m_PendingTexture.Upload();
    }
    if (m_PendingTexture.IsLoaded()) {
        m_ShownTexture.Destroy();
        m_ShownTexture.Create(m_PendingTexture);
        m_ShownTexture.Upload();
        if (plane) plane->SetTexture(&m_ShownTexture);
    } else if (plane) {
        plane->SetDefaultTexture(false);
    }
    m_ChangeState = Idle;
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) {
        const int in = player->GetAnimation() ? player->GetAnimation()->findClipIndexByName("in") : -1;
        if (in >= 0) {
            player->ActivateClip(in);
            // Jumping to the end of "in" and stopping there gives the same pose as a finished
            // transition.
            player->SetTo(player->ClipEnd(in));
        }
        player->m_Playing = false;
    }
}

// Requests a new picture, where null means the plane's default. Asking for the picture already
// shown or on its way does nothing, so repeated calls don't restart the clip.
void cAnimatedPlaneComponent::ChangeTexture(Qe::PlaneTexture* texture)
{
    cGUIQEPlaneNode* plane = m_Plane.AsPlane();
    if (!plane) return;
    // Until the swap, the comparison is with the picture being changed to. If A is shown and B is
    // pending, asking for B again is ignored, while asking for A replaces B and starts "out"
    // again.
    const bool changing = m_ChangeState == PlayingOut || m_ChangeState == WaitingForPicture;
    const cGUIQETexture& current = changing ? m_PendingTexture : m_ShownTexture;
    cGUIQETexture* fallback = plane->GetDefaultTexture();
    const Qe::Texture* wanted = texture ? static_cast<Qe::Texture*>(texture) : (fallback ? fallback->GetTexture() : nullptr);
    if (wanted == current.GetTexture()) return;
    m_PendingFile.clear();
    m_PendingTexture.Destroy();
    if (texture)
        m_PendingTexture.CreateRef(texture);
    else if (fallback)
        m_PendingTexture.Create(*fallback);
    // While inactive the texture just waits in m_PendingTexture for Activate().
    if (!IsActive()) return;
    m_ChangeState = PlayingOut;
    StartClip("out");
}

void cAnimatedPlaneComponent::ActivateTexture()
{
    m_ShownTexture.Destroy();
    m_ShownTexture.Create(m_PendingTexture);
    m_ShownTexture.Upload();
    if (cGUIQEPlaneNode* plane = m_Plane.AsPlane()) plane->SetTexture(&m_ShownTexture);
    m_ChangeState = PlayingIn;
    StartClip("in");
}

// Steps a change from PlayingOut through WaitingForPicture and PlayingIn back to Idle. The wait
// has no time limit, and a new ChangeTexture() can send any state back to PlayingOut.
void cAnimatedPlaneComponent::Update(float)
{
    switch (m_ChangeState) {
    case PlayingOut:
        if (AnimPlaying()) break;
        // The plane was given a pointer to m_ShownTexture, so it is switched to its default before
        // that texture is destroyed.
        if (cGUIQEPlaneNode* plane = m_Plane.AsPlane()) plane->SetDefaultTexture(false);
        m_ShownTexture.Destroy();
        m_ChangeState = WaitingForPicture;
        // Falling through lets a picture that is already loaded start its "in" clip in this same
        // update.
        [[fallthrough]];
    case WaitingForPicture:
        // A picture that never loads keeps the default shown.
        if (m_PendingTexture.IsLoaded()) ActivateTexture();
        break;
    case PlayingIn:
        if (!AnimPlaying()) m_ChangeState = Idle;
        break;
    default: break;
    }
}

// Drops both textures and the file name, so the next Activate() shows the default unless a new
// picture is requested first. m_ChangeState is left alone here; Activate() resets it.
void cAnimatedPlaneComponent::Deactivated()
{
    m_State &= ~StateActive;
    if (cGUIQEPlaneNode* plane = m_Plane.AsPlane())
        if (m_Plane.GetMovie() && m_Plane.GetMovie()->IsShown()) plane->SetDefaultTexture(false);
    m_ShownTexture.Destroy();
    m_PendingTexture.Destroy();
    m_PendingFile.clear();
}
