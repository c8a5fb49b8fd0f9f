/*
 * Turns button events into focus moves between linked nodes. OnButtonEvent offers an event to the
 * focused node first and, if it declines, maps the four direction buttons to DoNavigation, which
 * finds a target through the delegate or the links and hands it to SetFocusedComponent_. That
 * method swaps m_Focused and tells the old and new node only while m_FocusShown is set.
 * CheckFocusedObject repairs the focus after activation or an outside change, using the same
 * moves. The embedded layout forwards its own focus to an inner layout.
 */
#include "GUI/GUINavigationLayout.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"

namespace GUI {

namespace {
// A walk longer than this does not count as a step.
constexpr int MaxSteps = 9;
// This button alone leaves a hidden highlight hidden; it is still offered to the focused node.
constexpr s32 ButtonNoReveal = 12;
} // namespace

tAbstractClassRTI<cGUINavigationNode> cGUINavigationNode::s_ClassRTI("cGUINavigationNode");

bool cGUINavigationNode::SetFocused()
{
    if (!m_Layout) return false;
    m_Layout->SetFocused(this);
    return true;
}

// Both nodes must be non-null. Only the facing links change, so relinking a node leaves its former
// neighbour still pointing at it.
void cGUINavigationLayout::SetVLink(cGUINavigationNode* a, cGUINavigationNode* b)
{
    a->m_Down = b;
    b->m_Up = a;
    a->m_Layout = b->m_Layout = this;
}

void cGUINavigationLayout::SetHLink(cGUINavigationNode* a, cGUINavigationNode* b)
{
    a->m_Right = b;
    b->m_Left = a;
    a->m_Layout = b->m_Layout = this;
}

// The neighbours may be null and keep their own links, so a step back from them need not return to
// this node.
void cGUINavigationLayout::SetVPath(cGUINavigationNode* up, cGUINavigationNode* node, cGUINavigationNode* down)
{
    node->m_Up = up;
    node->m_Down = down;
}

void cGUINavigationLayout::SetVChain(cGUINavigationNode* a, cGUINavigationNode* b, cGUINavigationNode* c)
{
    SetVLink(a, b);
    SetVLink(b, c);
    SetVLink(c, a);
}

void cGUINavigationLayout::OnActivate()
{
    // Cleared first, so that the check below can choose a node without any node being told.
    m_FocusShown = false;
    CheckFocusedObject();
}

void cGUINavigationLayout::OnDeactivate()
{
    // No OnFocusLost goes out here, unlike Disable. m_Focused is kept, so the next activation
    // resumes from it.
    m_FocusShown = false;
}

void cGUINavigationLayout::Enable()
{
    if (m_FocusShown) return;
    m_FocusShown = true;
    CheckFocusedObject();
    if (m_Focused) m_Focused->OnFocused();
}

void cGUINavigationLayout::Disable()
{
    if (!m_FocusShown) return;
    m_FocusShown = false;
    if (m_Focused) m_Focused->OnFocusLost();
}

void cGUINavigationLayout::OnFocused()
{
    if (!m_FocusShown) return;
    CheckFocusedObject();
    if (m_Focused) m_Focused->OnFocused();
}

void cGUINavigationLayout::OnFocusLost()
{
    if (m_FocusShown && m_Focused) m_Focused->OnFocusLost();
}

void cGUINavigationLayout::SetFocused(cGUINavigationNode* node)
{
    // A node that is already current is told again if it does not report itself focused. The check
    // afterwards may move the focus on if the node is inactive.
    if (node != m_Focused || (node && !node->IsFocused())) SetFocusedComponent_(node);
    CheckFocusedObject();
}

void cGUINavigationLayout::SetFocusedComponent_(cGUINavigationNode* node)
{
    if (m_FocusShown && m_Focused) m_Focused->OnFocusLost();
    m_Focused = node;
    if (m_FocusShown && node) node->OnFocused();
}

bool cGUINavigationLayout::OnButtonEvent(sButtonEventData& event)
{
    // The first press shows the highlight and is then handled as usual, so
    // a direction both reveals and moves it.
    if (!m_FocusShown && event.button != ButtonNoReveal) {
        if (m_Focused) m_Focused->OnFocused();
        m_FocusShown = true;
    }
    if (m_Focused && m_Focused->OnButtonEvent(event)) return true;
    // Held repeats reach the focused node but never move the focus.
    if (event.type == sButtonEventData::Held) return false;
    switch (event.button) {
    case 4: return DoNavigation(LinkDown, Qe::Vector2_float(0, -1));
    case 5: return DoNavigation(LinkRight, Qe::Vector2_float(1, 0));
    case 6: return DoNavigation(LinkLeft, Qe::Vector2_float(-1, 0));
    case 7: return DoNavigation(LinkUp, Qe::Vector2_float(0, 1));
    default: return false;
    }
}

bool cGUINavigationLayout::DoNavigation(Link link, Qe::Vector2_float direction)
{
    if (!m_Focused) return false;
    cGUINavigationNode* next = nullptr;
    if (m_Navigate.isBound()) {
        // The delegate's choice is taken as it is: neither IsNavigationActive nor the step limit
        // is applied to it.
        next = m_Navigate(m_Focused, direction);
    } else {
        cGUINavigationNode* node = m_Focused;
        int steps = 0;
        for (;;) {
            switch (link) {
            case LinkDown: node = node->GetDown(); break;
            case LinkRight: node = node->GetRight(); break;
            case LinkLeft: node = node->GetLeft(); break;
            case LinkUp: node = node->GetUp(); break;
            }
            ++steps;
            if (!node || node == m_Focused || node->IsNavigationActive()) break;
            // Rings of nodes that cannot take the focus end here too.
            if (steps > MaxSteps) return false;
        }
        // Catches a walk that ended on exactly the tenth step: a target nine links away is
        // accepted, one ten links away is not.
        if (steps > MaxSteps) return false;
        next = node;
    }
    if (!next) return false;
    // Coming back to the start consumes the button without a sound or a focus call.
    if (next == m_Focused) return true;
    if (const cGUIParamHolder* holder = gGUI.GetParamHolder()) {
        if (next->GetStepSound() == -1)
            holder->PlayDefaultStepSFX();
        else
            holder->PlaySFX(next->GetStepSound());
    }
    SetFocusedComponent_(next);
    return true;
}

void cGUINavigationLayout::CheckFocusedObject()
{
    if (!m_Focused) SetFocusedComponent_(m_First);
    if (m_Focused && m_Focused->IsNavigationActive()) return;
    // Looks for a replacement from the current node: down, up, right, then left. The first
    // direction that succeeds wins.
    if (DoNavigation(LinkDown, Qe::Vector2_float(0, -1)) || DoNavigation(LinkUp, Qe::Vector2_float(0, 1)) ||
        DoNavigation(LinkRight, Qe::Vector2_float(1, 0)) || DoNavigation(LinkLeft, Qe::Vector2_float(-1, 0)))
        return;
    if (m_First && m_First->IsNavigationActive()) {
        SetFocusedComponent_(m_First);
        return;
    }
    // Nothing can take the focus. With m_Focused null, the next check starts from m_First again.
    if (m_FocusShown && m_Focused) m_Focused->OnFocusLost();
    m_Focused = nullptr;
}

void cGUIEmbeddedNavigationLayout::OnFocused()
{
    // This flag is the embedded node's own state in the outer graph; m_Inner tracks its focused
    // node separately.
    m_Focused = true;
    m_Inner.CheckFocusedObject();
    if (m_Inner.IsFocusShown() && m_Inner.GetFocusedNode()) m_Inner.GetFocusedNode()->OnFocused();
}

void cGUIEmbeddedNavigationLayout::OnFocusLost()
{
    m_Focused = false;
    if (m_Inner.GetFocusedNode()) m_Inner.GetFocusedNode()->OnFocusLost();
}

void cGUIEmbeddedNavigationLayout::OnDeactivate()
{
    m_Inner.OnDeactivate();
    m_Focused = false;
}

} // namespace GUI
