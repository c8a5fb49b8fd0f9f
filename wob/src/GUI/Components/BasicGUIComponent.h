#pragma once
// The base of every component shown through a node of a UI movie, and the
// compositions that take input: a navigable component (pad focus and
// touches) and a touch-only component. A component bound by path follows
// its screen's movie when the movie is replaced; one bound to a node object
// keeps that node.
#include "GUI/GUIComponent.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUITouchInputHandler.h"
#include "qe/String.h"

#include <type_traits>

namespace GUI {
struct sButtonEventData;
}

class cBasicGUIComponent : public GUI::cGUIComponent {
public:
    enum : s32 {
        StateAutoMovieChange = 0x08,
        StateFocused = 0x10,
        StateEnabled = 0x20,  // input: navigation and touch
        StateTouchEnabled = 0x40,
    };

    static tAbstractClassRTI<cBasicGUIComponent> s_ClassRTI;

    cBasicGUIComponent();
    cBasicGUIComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                       const Qe::PureString& path, int id);
    cBasicGUIComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                       cGUIQEMovieNode* node, int id);
    cBasicGUIComponent(GUI::cGUIComponentGroup* group, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override { SetupNodes(); }
    void Enable() override { m_State |= StateEnabled; }
    void Disable() override { m_State &= ~StateEnabled; }
    virtual bool AutoHandleMovieChange() const { return (m_State & StateAutoMovieChange) != 0; }
    // Resolves the stored path in the new movie, then looks the children up.
    virtual void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie);
    // Binds to the node; the stored path stays.
    virtual void SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node);
    virtual void SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path);
    // Looks up the child nodes the component uses.
    virtual void SetupNodes() = 0;
    virtual Qe::PureUcs2 GetTooltip();
    virtual Qe::PureString GetDMDClip() const { return Qe::PureString(); }

    const cGUIQEMovieNodeOwner& GetNodeOwner() const { return m_Node; }
    Qe::PureString GetNodePath() const { return Qe::PureString(m_NodePath.data(), m_NodePath.length()); }

protected:
    cGUIQEMovieNodeOwner m_Node;
    Qe::String m_NodePath;
};

// A component that holds the pad focus and takes touches. The class record
// "cBasicNavComponent" offers its touch receiver and its navigation node;
// records of concrete components add them with AddNavInterfaces.
class cBasicNavComponent : public cBasicGUIComponent {
public:
    static tAbstractClassRTI<cBasicNavComponent> s_ClassRTI;
    static void AddNavInterfaces(tChildRTIClass& rti);

    // The navigation node: every question goes to the component.
    class cNavNode : public GUI::cGUINavigationNode {
    public:
        explicit cNavNode(cBasicNavComponent* component) : m_Component(component) {}
        bool IsNavigationActive() const override { return m_Component->IsNavigationActive(); }
        bool IsFocused() const override { return m_Component->IsFocused(); }
        bool OnButtonEvent(GUI::sButtonEventData& event) override { return m_Component->OnButtonEvent(event); }
        void OnFocused() override { m_Component->OnFocused(); }
        void OnFocusLost() override { m_Component->OnFocusLost(); }
        cBasicNavComponent* GetComponent() const { return m_Component; }

    private:
        cBasicNavComponent* m_Component;
    };

    template <class... A>
    explicit cBasicNavComponent(A&&... args) : cBasicGUIComponent(static_cast<A&&>(args)...), m_NavNode(this)
    {
        m_State |= StateEnabled | StateTouchEnabled;
    }

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    virtual bool IsNavigationActive() const
    {
        constexpr s32 wanted = StateEnabled | s32{StateActive};
        return (m_State & wanted) == wanted;
    }
    virtual bool OnButtonEvent(GUI::sButtonEventData& event) = 0;
    virtual void OnFocused() { m_State |= StateFocused; }
    virtual void OnFocusLost() { m_State &= ~StateFocused; }
    virtual bool IsFocused() const { return (m_State & StateFocused) != 0; }
    virtual bool OnTouchEvent(GUI::sTouchEventData&) { return false; }
    // A touch over the component highlights it like the pad focus.
    virtual void OnTouchEnter(int) { OnFocused(); }
    virtual void OnTouchLeave(int) { OnFocusLost(); }
    virtual void OnGesture(GUI::sGestureData& gesture) = 0;
    virtual bool CheckTouch(const GUI::sTouchEventData& event) const = 0;
    virtual void AddTo(GUI::cGUITouchHandler* handler) { handler->AddEventHandler(GetTouchReceiver()); }

    virtual GUI::cGUITouchInputHandler* GetTouchReceiver() = 0;
    GUI::cGUINavigationNode* GetNavNode() { return &m_NavNode; }
    bool TakesTouches() const
    {
        return (m_State & (StateEnabled | StateTouchEnabled)) == (StateEnabled | StateTouchEnabled);
    }

protected:
    cNavNode m_NavNode;
};

// The receiver of a component: capture logic of the base receiver, every
// callback forwarded to the component. For a navigable component touches
// count only while it is enabled and touch-enabled.
template <class Component, bool MultiTouch = false>
class tBasicTouchNode : public GUI::cGUITouchInputHandler {
public:
    bool OnTouchEvent(GUI::sTouchEventData& event) override
    {
        if (!Open()) return false;
        const bool component = m_Component->OnTouchEvent(event);
        const bool own = GUI::cGUITouchInputHandler::OnTouchEvent(event);
        return component || own;
    }
    void OnTouchEnter(int touch) override
    {
        if (Open()) m_Component->OnTouchEnter(touch);
    }
    void OnTouchLeave(int touch) override
    {
        if (Open()) m_Component->OnTouchLeave(touch);
    }
    void OnGesture(GUI::sGestureData& gesture) override
    {
        if (Open()) m_Component->OnGesture(gesture);
    }
    bool CheckTouch(const GUI::sTouchEventData& event) const override { return m_Component->CheckTouch(event); }
    bool HandleMultiTouch() const override { return MultiTouch; }
    void AddTo(GUI::cGUITouchHandler* handler) override { m_Component->AddTo(handler); }

    Component* m_Component = nullptr;

private:
    bool Open() const
    {
        if (!m_Component) return false;
        if constexpr (std::is_base_of_v<cBasicNavComponent, Component>) return m_Component->TakesTouches();
        return true;
    }
};

template <class TouchNode>
class tBasicNavComponent : public cBasicNavComponent {
public:
    using cBasicNavComponent::cBasicNavComponent;
    GUI::cGUITouchInputHandler* GetTouchReceiver() override { return &m_TouchNode; }

    TouchNode m_TouchNode;
};

// A component that takes touches but never the pad focus; it counts as
// focused from the start.
template <class TouchNode>
class tBasicTouchComponent : public cBasicGUIComponent {
public:
    template <class... A>
    explicit tBasicTouchComponent(A&&... args) : cBasicGUIComponent(static_cast<A&&>(args)...)
    {
        m_State |= StateFocused;
    }
    virtual bool OnTouchEvent(GUI::sTouchEventData&) { return false; }
    virtual void OnTouchEnter(int) {}
    virtual void OnTouchLeave(int) {}
    virtual void OnGesture(GUI::sGestureData& gesture) = 0;
    virtual bool CheckTouch(const GUI::sTouchEventData& event) const = 0;
    virtual void AddTo(GUI::cGUITouchHandler* handler) { handler->AddEventHandler(&m_TouchNode); }

    TouchNode m_TouchNode;
};
