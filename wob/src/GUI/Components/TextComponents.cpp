/*
 * Drives movie text nodes through three components that differ in how a text appears: plainly,
 * pulsing, or faded over. Texts are laid out through the node handle, while alpha goes to the
 * node's text object. In the fading component, SetText stores the new text at once but the old one
 * stays on screen until Update has faded it out; ApplyText then lays out the stored text and sizes
 * the plate. Deactivate uses the same fade-out, and the active flag tells Update which of the two
 * ends it has reached.
 */
#include "GUI/Components/TextComponents.h"

#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"

#include <cmath>

namespace {

// The node's text style (capitals, alignments, its font size shrunk down
// to 12) through the node handle.
void ApplyNodeStyle(cGUIQEMovieNodeOwner& node, const Qe::PureUcs2& text)
{
    node.SetScaleText(text, -1.0f, 12.0f);
}

// Null for an empty owner and for a node of another kind; the kind check is what makes the cast
// valid.
cGUIQETextNode* textComponentNodeOf(const cGUIQEMovieNodeOwner& owner)
{
    cGUIQEMovieNode* node = owner.GetNode();
    return node && node->GetKind() == cGUIQEMovieNode::Kind_Text ? static_cast<cGUIQETextNode*>(node) : nullptr;
}

Qe::PureUcs2 View(const std::u16string& text)
{
    // The length comes from the string's size, not from a terminator.
    return Qe::PureUcs2(reinterpret_cast<const u16*>(text.data()), static_cast<s32>(text.size()));
}

} // namespace

// ---- label ----------------------------------------------------------------------------

cSimpleLabelComponent::cSimpleLabelComponent(GUI::cGUIComponentGroup* group,
                                             const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
                                             int id, bool detached)
    : cBasicGUIComponent(group, movie, path, id), m_Detached(detached)
{
}

void cSimpleLabelComponent::SetupNodes()
{
    // Activate only sets the active flag and does not show the node again.
    m_Node.Hide();
    if (m_Detached && m_Node.GetNode()) m_Node.GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
}

void cSimpleLabelComponent::SetText(const Qe::PureUcs2& text)
{
    ApplyNodeStyle(m_Node, text);
}

// ---- blinking label -------------------------------------------------------------------

cBlinkingLabelComponent::cBlinkingLabelComponent(GUI::cGUIComponentGroup* group,
                                                 const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                 const Qe::PureString& path, const sDescriptor& descriptor, int id)
    : cBasicGUIComponent(group, movie, path, id), m_Descriptor(descriptor)
{
}

void cBlinkingLabelComponent::Activate()
{
    // Activating twice must not restart the pulse at time 0.
    if (IsActive()) return;
    m_State |= StateActive;
    m_Time = 0;
    m_Alpha = m_Descriptor.minAlpha;
    m_Node.Show();
    ApplyAlpha();
}

void cBlinkingLabelComponent::Update(float dt)
{
    m_Time += dt;
    // The absolute value makes one pulse last pi / speed. With alphas 0.2 to 1 and speed 2, alpha
    // peaks at time 0.785 and is back at 0.2 at 1.571.
    m_Alpha = m_Descriptor.minAlpha +
              (m_Descriptor.maxAlpha - m_Descriptor.minAlpha) * std::fabs(std::sin(m_Time * m_Descriptor.speed));
    ApplyAlpha();
}

void cBlinkingLabelComponent::Deactivated()
{
    m_State &= ~StateActive;
    // Deactivate leaves the node showing; it is hidden here, and only while its movie is shown.
    // IsValid has to be tested before the movie is used.
    if (m_Node.IsValid() && m_Node.GetMovie()->IsShown()) m_Node.Hide();
}

void cBlinkingLabelComponent::ApplyAlpha() const
{
    if (cRenderableTextObject* object = m_Node.AsText()) object->SetAlpha(m_Alpha);
}

// ---- dynamic text ---------------------------------------------------------------------

cDynamicTextComponent::cDynamicTextComponent(GUI::cGUIComponentGroup* group,
                                             const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
                                             int id)
    : cBasicGUIComponent(group, movie, path, id)
{
}

void cDynamicTextComponent::SetupNodes()
{
    cGUIQEMovieNode* node = m_Node.GetNode();
    // Both handles are cleared first, so that a second setup does not keep nodes of an earlier
    // one.
    m_Background.Invalidate();
    m_TextNode.Invalidate();
    if (!node) return;
    if (node->GetKind() == cGUIQEMovieNode::Kind_Group) {
        m_TextNode.Set(m_Node.GetMovie(), m_Node.FindNodeByName("Text"));
        if (cGUIQEMovieNode* background = m_Node.FindNodeByName("Background"))
            m_Background.Set(m_Node.GetMovie(), background);
    } else {
        // A node that is not a group is the text itself and has no plate.
        m_TextNode.Set(m_Node.GetMovie(), node);
    }
    m_Node.Hide();
    node->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
}

void cDynamicTextComponent::SetText(const Qe::PureUcs2& text)
{
    // Without this test, setting the same text repeatedly would start a fade each time.
    if (View(m_Text) == text) return;
    m_Text.assign(reinterpret_cast<const char16_t*>(text.data()), static_cast<size_t>(text.length()));
    // A change during a fade-in turns it around from the present alpha; during a fade-out, only
    // the newest text gets shown.
    if (IsActive()) m_FadeState = FadeOut;
}

void cDynamicTextComponent::ForceText(const Qe::PureUcs2& text)
{
    m_Text.assign(reinterpret_cast<const char16_t*>(text.data()), static_cast<size_t>(text.length()));
    // When inactive the text is just stored, and a fade-out still running keeps showing the old
    // one.
    if (!IsActive()) return;
    ApplyText();
    m_FadeState = FadeIdle;
    m_Alpha = m_TargetAlpha;
    ApplyAlpha();
}

void cDynamicTextComponent::Activate()
{
    m_State |= StateActive;
    const cGUIQETextNode* text = textComponentNodeOf(m_TextNode);
    // The node's own alpha is where fade-ins end; without a text node it is 1.
    m_TargetAlpha = text ? text->m_Alpha : 1.0f;
    m_Alpha = m_TargetAlpha;
    m_Node.Show();
    ApplyText();
    ApplyAlpha();
    m_FadeState = FadeIdle;
}

void cDynamicTextComponent::Update(float)
{
    switch (m_FadeState) {
    case FadeOut:
        // From alpha 1 a fade-out takes about ten updates, and so does the fade-in.
        m_Alpha -= 0.1f;
        if (m_Alpha <= 0) {
            m_Alpha = 0;
            if (IsActive()) {
                m_FadeState = FadeIn;
                // The text is swapped at alpha 0, where the change cannot be seen.
                ApplyText();
            } else {
                m_State &= ~StateBusy;  // the fade-out of a deactivation is over
            }
        } else {
            m_State |= StateBusy;
        }
        ApplyAlpha();
        break;
    case FadeIn:
        m_Alpha += 0.1f;
        if (m_Alpha >= m_TargetAlpha) {
            m_Alpha = m_TargetAlpha;
            m_FadeState = FadeIdle;
        }
        ApplyAlpha();
        m_State |= StateBusy;
        break;
    default:
        break;
    }
}

void cDynamicTextComponent::Deactivate()
{
    // With the active flag gone, Update ends the fade-out by clearing the busy flag and does not
    // fade back in.
    m_State &= ~StateActive;
    m_State |= StateBusy;
    m_FadeState = FadeOut;
}

void cDynamicTextComponent::Deactivated()
{
    // Ends a fade at any point: both flags go, alpha drops to 0 and the node is hidden without
    // further updates.
    m_State &= ~(StateActive | StateBusy);
    m_Alpha = 0;
    if (m_TextNode.IsVisible()) ApplyAlpha();
    m_Node.Hide();
    m_FadeState = FadeIdle;
}

void cDynamicTextComponent::ApplyText()
{
    ApplyNodeStyle(m_TextNode, View(m_Text));
    if (!m_Background.IsValid()) return;
    cRenderableTextObject* object = m_TextNode.AsText();
    // With no laid-out line there is nothing to measure, so the plate is hidden.
    if (!object || object->GetTextInfo().lineCount < 1) {
        m_Background.Hide();
        return;
    }
    // A plate around the text, 0.3 wider on each side and 0.1 higher.
    const GUI::cGUITextCreator::sTextInfo& info = object->GetTextInfo();
    const float hw = info.width / 2, hh = info.height / 2;
    // Moves the text's centre from coordinates starting at the box's edge to ones starting at its
    // middle: box width 10, text x 3 and width 4 give 3 - 5 + 2 = 0.
    const float cx = info.x - object->GetWidth() / 2 + hw;
    const float cy = info.y - object->GetHeight() / 2 + hh;
    m_Background.Show();
    // The corners run from outer low through inner low and inner high to outer high. For a centred
    // text 4 wide, x is -2.3, -2, 2 and 2.3.
    m_Background.SetBorder(m_Background.GetNode(), Qe::Vector2_float(cx - hw - 0.3f, cy - hh - 0.1f),
                           Qe::Vector2_float(cx - hw, cy - hh), Qe::Vector2_float(cx + hw, cy + hh),
                           Qe::Vector2_float(cx + hw + 0.3f, cy + hh + 0.1f), 0);
}

void cDynamicTextComponent::ApplyAlpha() const
{
    // Only the text fades; the plate's alpha is not set here.
    if (cRenderableTextObject* object = m_TextNode.AsText()) object->SetAlpha(m_Alpha);
}
