#pragma once
// Key events travel down a tree of handlers, apart from the layers: a plain
// dispatcher offers an event to its handlers in priority order until one
// consumes it; a focusable dispatcher gives it only to its focused handler
// and moves the focus on the focus-advance key (button 8), wrapping round or
// handing the advance to the chain above at its end. Focusable dispatchers
// nest: each is a focusable handler of its parent.
#include "GUI/GUIInput.h"
#include "qe/Array.h"
#include "qe/Types.h"

namespace GUI {

class cGUIKeyboardEventHandler {
public:
    cGUIKeyboardEventHandler() = default;
    cGUIKeyboardEventHandler(s8 priority, s8 id) : m_Priority(priority), m_Id(id) {}
    virtual ~cGUIKeyboardEventHandler() = default;
    // True when consumed.
    virtual bool OnKeyEvent(sButtonEventData& event) = 0;

    s8 GetPriority() const { return m_Priority; }
    s8 GetId() const { return m_Id; }
    void SetPriority(s8 priority) { m_Priority = priority; }
    void SetId(s8 id) { m_Id = id; }

protected:
    s8 m_Priority = -1;  // plain dispatchers offer lower values first
    s8 m_Id = -1;        // what plain dispatchers remove by
};

class cGUIKeyboardEventDispatcher : public cGUIKeyboardEventHandler {
public:
    using cGUIKeyboardEventHandler::cGUIKeyboardEventHandler;

    struct ByPriority {
        bool operator()(const cGUIKeyboardEventHandler* a, const cGUIKeyboardEventHandler* b) const
        {
            return a->GetPriority() < b->GetPriority();
        }
    };

    bool OnKeyEvent(sButtonEventData& event) override;
    // With `sort`, the list is ordered by priority afterwards (equal
    // priorities in no defined order).
    void AddHandler(cGUIKeyboardEventHandler* handler, bool sort);
    // The first handler with that id; nothing when none has it.
    void RemoveHandler(s8 id);

    const Qe::DynamicArray<cGUIKeyboardEventHandler*>& GetHandlers() const { return m_Handlers; }

private:
    Qe::DynamicArray<cGUIKeyboardEventHandler*> m_Handlers;  // not owned
};

class cGUIFocusableKeyboardEventDispatcher;

class cGUIFocusableKeyboardEventHandler : public cGUIKeyboardEventHandler {
public:
    using cGUIKeyboardEventHandler::cGUIKeyboardEventHandler;

    virtual void OnFocused() = 0;
    virtual void OnFocusLost() = 0;
    virtual void SetParent(cGUIFocusableKeyboardEventDispatcher* parent) { m_Parent = parent; }
    // Asks the parent to focus this handler; the handler must belong to one.
    virtual void SetFocused();

    cGUIFocusableKeyboardEventDispatcher* GetParent() const { return m_Parent; }

protected:
    cGUIFocusableKeyboardEventDispatcher* m_Parent = nullptr;
};

class cGUIFocusableKeyboardEventDispatcher : public cGUIFocusableKeyboardEventHandler {
public:
    using cGUIFocusableKeyboardEventHandler::cGUIFocusableKeyboardEventHandler;

    bool OnKeyEvent(sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void SetParent(cGUIFocusableKeyboardEventDispatcher* parent) override;
    // Whether a chain below may wrap round on its own: only when this
    // dispatcher and every one above hold at most one handler.
    virtual bool IsChildLoopAllowed() const;

    // The first handler added takes the focus.
    void AddHandler(cGUIFocusableKeyboardEventHandler* handler);
    // A focused handler passes the focus on first (or loses it when alone).
    void RemoveHandler(cGUIFocusableKeyboardEventHandler* handler);
    // Focuses `handler`, focusing this dispatcher in its parent first.
    void ForceHandler(cGUIFocusableKeyboardEventHandler* handler);
    // Moves the focus from position `index` to the next handler; false when
    // the end is reached without `wrap`, or nothing would change.
    bool OnNext(int index, bool wrap);

    bool HasFocus() const { return m_HasFocus; }
    cGUIFocusableKeyboardEventHandler* GetFocusedHandler() const { return m_Focused; }
    const Qe::DynamicArray<cGUIFocusableKeyboardEventHandler*>& GetHandlers() const { return m_Handlers; }

private:
    int IndexOf(const cGUIFocusableKeyboardEventHandler* handler) const;

    // A dispatcher without a parent heads its own chain.
    bool m_HasFocus = true;
    cGUIFocusableKeyboardEventHandler* m_Focused = nullptr;
    Qe::DynamicArray<cGUIFocusableKeyboardEventHandler*> m_Handlers;  // not owned
};

// Adapters that let a layer or screen of the application be a handler.
template <class Owner>
class tGUIKeyboardEventHandler : public cGUIKeyboardEventHandler {
public:
    explicit tGUIKeyboardEventHandler(Owner* owner, s8 priority = -1, s8 id = -1)
        : cGUIKeyboardEventHandler(priority, id), m_Owner(owner)
    {
    }
    bool OnKeyEvent(sButtonEventData& event) override { return m_Owner->OnKeyEvent(event); }

private:
    Owner* m_Owner;
};

template <class Owner>
class tGUIFocusableKeyboardEventHandler : public cGUIFocusableKeyboardEventHandler {
public:
    explicit tGUIFocusableKeyboardEventHandler(Owner* owner, s8 priority = -1, s8 id = -1)
        : cGUIFocusableKeyboardEventHandler(priority, id), m_Owner(owner)
    {
    }
    bool OnKeyEvent(sButtonEventData& event) override { return m_Owner->OnKeyEvent(event); }
    void OnFocused() override
    {
        m_Focused = true;
        m_Owner->OnFocused();
    }
    void OnFocusLost() override
    {
        m_Focused = false;
        m_Owner->OnFocusLost();
    }
    bool IsFocused() const { return m_Focused; }

private:
    Owner* m_Owner;
    bool m_Focused = false;
};

} // namespace GUI
