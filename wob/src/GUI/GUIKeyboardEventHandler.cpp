/*
 * Delivers key events down a tree and keeps track of which handler has the focus. In a focusable
 * dispatcher m_Focused is the chosen handler and m_HasFocus tells whether the dispatcher itself
 * holds the focus. Events and focus notices pass from parent to child, while ForceHandler climbs
 * to the parents first. A child that returns false for the advance key lets its parent move on
 * instead.
 */
#include "GUI/GUIKeyboardEventHandler.h"

namespace GUI {

namespace {
constexpr s32 FocusAdvanceButton = 8;
}

bool cGUIKeyboardEventDispatcher::OnKeyEvent(sButtonEventData& event)
{
    for (int i = 0; i < m_Handlers.count; ++i)
        if (m_Handlers[i]->OnKeyEvent(event)) return true;
    return false;
}

void cGUIKeyboardEventDispatcher::AddHandler(cGUIKeyboardEventHandler* handler, bool sort)
{
    // Null is refused here because dispatch, sorting and removal dereference every entry
    // unchecked.
    if (!handler) return;
    m_Handlers.add(handler);
    if (sort && m_Handlers.count > 1) m_Handlers.quickSort(ByPriority());
}

void cGUIKeyboardEventDispatcher::RemoveHandler(s8 id)
{
    for (int i = 0; i < m_Handlers.count; ++i)
        if (m_Handlers[i]->GetId() == id) {
            m_Handlers.removeAt(i);
            return;
        }
}

void cGUIFocusableKeyboardEventHandler::SetFocused()
{
    if (m_Parent) m_Parent->ForceHandler(this);
}

int cGUIFocusableKeyboardEventDispatcher::IndexOf(const cGUIFocusableKeyboardEventHandler* handler) const
{
    for (int i = 0; i < m_Handlers.count; ++i)
        if (m_Handlers[i] == handler) return i;
    return -1;
}

bool cGUIFocusableKeyboardEventDispatcher::OnKeyEvent(sButtonEventData& event)
{
    if (!m_Focused) return false;
    if (m_Focused->OnKeyEvent(event)) return true;
    // m_Focused is tested again because the handler's own OnKeyEvent may have changed the focus.
    // Held events do not advance.
    if (m_Focused && event.button == FocusAdvanceButton &&
        (event.type == sButtonEventData::Pressed || event.type == sButtonEventData::Repeat)) {
        // With two handlers in the parent, a child chain at its last handler gets false here, and
        // the parent then advances. If the levels above hold one handler each, the child wraps.
        const bool wrap = m_Parent ? m_Parent->IsChildLoopAllowed() : true;
        return OnNext(IndexOf(m_Focused), wrap);
    }
    return false;
}

bool cGUIFocusableKeyboardEventDispatcher::OnNext(int index, bool wrap)
{
    if (m_Handlers.count == 0) return false;
    // With three handlers, index 2 gives next = 3, which wraps to 0 or fails without wrap. An
    // index of -1 gives 0.
    const int next = index + 1;
    if (next >= m_Handlers.count && !wrap) return false;
    cGUIFocusableKeyboardEventHandler* target = m_Handlers[next >= m_Handlers.count ? 0 : next];
    // A lone handler wraps onto itself, which counts as no move; RemoveHandler relies on that
    // false.
    if (target == m_Focused) return false;
    if (m_Focused) m_Focused->OnFocusLost();
    m_Focused = target;
    if (m_HasFocus) target->OnFocused();
    return true;
}

bool cGUIFocusableKeyboardEventDispatcher::IsChildLoopAllowed() const
{
    if (m_Handlers.count > 1) return false;
    return m_Parent ? m_Parent->IsChildLoopAllowed() : true;
}

void cGUIFocusableKeyboardEventDispatcher::OnFocused()
{
    if (m_HasFocus) return;
    m_HasFocus = true;
    if (m_Parent && m_Handlers.count > 0) m_Focused = m_Handlers[0];
    if (m_Focused) m_Focused->OnFocused();
}

void cGUIFocusableKeyboardEventDispatcher::OnFocusLost()
{
    if (!m_HasFocus) return;
    m_HasFocus = false;
    if (m_Focused) m_Focused->OnFocusLost();
    // The head of a chain keeps its place; a nested chain starts again at
    // its first handler when it regains the focus.
    if (m_Parent) m_Focused = nullptr;
}

void cGUIFocusableKeyboardEventDispatcher::SetParent(cGUIFocusableKeyboardEventDispatcher* parent)
{
    m_Parent = parent;
    // Cleared so that the parent's later OnFocused is not skipped as already done.
    m_HasFocus = false;
}

void cGUIFocusableKeyboardEventDispatcher::AddHandler(cGUIFocusableKeyboardEventHandler* handler)
{
    if (!handler) return;
    // The parent must be set before OnFocused: a nested dispatcher needs it to start at its first
    // handler.
    handler->SetParent(this);
    m_Handlers.add(handler);
    if (!m_Focused) {
        m_Focused = handler;
        if (m_HasFocus) handler->OnFocused();
    }
}

void cGUIFocusableKeyboardEventDispatcher::RemoveHandler(cGUIFocusableKeyboardEventHandler* handler)
{
    const int index = IndexOf(handler);
    if (index < 0) return;
    if (handler == m_Focused && !OnNext(index, true)) {
        handler->OnFocusLost();
        m_Focused = nullptr;
    }
    handler->SetParent(nullptr);
    // Looked up afresh, as the focus callbacks above may have shifted the positions.
    m_Handlers.removeAt(IndexOf(handler));
}

void cGUIFocusableKeyboardEventDispatcher::ForceHandler(cGUIFocusableKeyboardEventHandler* handler)
{
    if (!m_Parent) {
        m_HasFocus = true;
    } else if (!m_HasFocus) {
        // Focusing this dispatcher makes it focus its first handler, so that one may gain and lose
        // the focus before `handler` gets it.
        m_Parent->ForceHandler(this);
        // The parent returns early when this dispatcher was already its choice; then `handler` is
        // only stored, without a notice.
        if (!m_HasFocus) {
            m_Focused = handler;
            return;
        }
    }
    if (handler == m_Focused) return;
    if (m_Focused) m_Focused->OnFocusLost();
    m_Focused = handler;
    if (handler) handler->OnFocused();
}

} // namespace GUI
