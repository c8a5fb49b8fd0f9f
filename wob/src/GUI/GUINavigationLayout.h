#pragma once
// Focus navigation with the pad: nodes joined by up, down, left and right
// links; a layout owns the focus within one graph, moves it along the links
// on the direction buttons, skips nodes that cannot take it now, plays the
// step sound, and keeps the highlight hidden until the first button press
// so that touch users never see it. An embedded layout is a node holding a
// layout of its own: a group of elements as one stop of an outer graph.
#include "GUI/GUIInput.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Delegate.h"
#include "qe/Types.h"
#include "qe/Vector2.h"

namespace GUI {

class cGUINavigationLayout;

class cGUINavigationNode {
public:
    static tAbstractClassRTI<cGUINavigationNode> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUINavigationNode() = default;
    // May receive the focus now.
    virtual bool IsNavigationActive() const = 0;
    virtual bool IsFocused() const = 0;
    virtual bool OnButtonEvent(sButtonEventData& event) = 0;
    virtual void OnFocused() = 0;
    virtual void OnFocusLost() = 0;

    // Asks the node's layout to focus it; false without a layout.
    bool SetFocused();

    cGUINavigationNode* GetUp() const { return m_Up; }
    cGUINavigationNode* GetDown() const { return m_Down; }
    cGUINavigationNode* GetLeft() const { return m_Left; }
    cGUINavigationNode* GetRight() const { return m_Right; }
    cGUINavigationLayout* GetLayout() const { return m_Layout; }
    // Joins a layout without links (screens that navigate geometrically).
    void SetLayout(cGUINavigationLayout* layout) { m_Layout = layout; }
    // -1 plays the default step sound when the focus arrives by a step.
    s32 GetStepSound() const { return m_StepSound; }
    void SetStepSound(s32 id) { m_StepSound = id; }

private:
    friend class cGUINavigationLayout;
    cGUINavigationNode* m_Up = nullptr;
    cGUINavigationNode* m_Down = nullptr;
    cGUINavigationNode* m_Left = nullptr;
    cGUINavigationNode* m_Right = nullptr;
    cGUINavigationLayout* m_Layout = nullptr;
    s32 m_StepSound = -1;
};

class cGUINavigationLayout {
public:
    // Replaces the link walk (screens that find neighbours geometrically).
    using NavigationDelegate = Qe::Delegate<cGUINavigationNode*(cGUINavigationNode* current, Qe::Vector2_float direction)>;

    // a.down = b, b.up = a; both join this layout.
    void SetVLink(cGUINavigationNode* a, cGUINavigationNode* b);
    // a.right = b, b.left = a; both join this layout.
    void SetHLink(cGUINavigationNode* a, cGUINavigationNode* b);
    // Only the middle node's links (one way); no layout is set.
    void SetVPath(cGUINavigationNode* up, cGUINavigationNode* node, cGUINavigationNode* down);
    // A vertical ring of three: a-b, b-c, c-a.
    void SetVChain(cGUINavigationNode* a, cGUINavigationNode* b, cGUINavigationNode* c);

    void OnActivate();
    void OnDeactivate();
    void Enable();
    void Disable();
    void OnFocused();
    void OnFocusLost();
    void SetFocused(cGUINavigationNode* node);
    void SetFocusedComponent_(cGUINavigationNode* node);
    // True when consumed.
    bool OnButtonEvent(sButtonEventData& event);
    // Makes sure the focus is on a node that can hold it, or on none.
    void CheckFocusedObject();

    void SetFirstNode(cGUINavigationNode* node) { m_First = node; }
    cGUINavigationNode* GetFirstNode() const { return m_First; }
    cGUINavigationNode* GetFocusedNode() const { return m_Focused; }
    void SetNavigationDelegate(NavigationDelegate navigate) { m_Navigate = navigate; }
    bool IsFocusShown() const { return m_FocusShown; }

private:
    enum Link { LinkDown, LinkRight, LinkLeft, LinkUp };
    bool DoNavigation(Link link, Qe::Vector2_float direction);

    cGUINavigationNode* m_First = nullptr;
    cGUINavigationNode* m_Focused = nullptr;
    NavigationDelegate m_Navigate;
    // While hidden the focused node is tracked but not told.
    bool m_FocusShown = false;
};

class cGUIEmbeddedNavigationLayout : public cGUINavigationNode {
public:
    bool IsNavigationActive() const override { return m_Inner.IsFocusShown(); }
    bool IsFocused() const override { return m_Focused; }
    bool OnButtonEvent(sButtonEventData& event) override { return m_Inner.OnButtonEvent(event); }
    void OnFocused() override;
    void OnFocusLost() override;
    virtual void OnActivate() { m_Inner.OnActivate(); }
    virtual void OnDeactivate();

    cGUINavigationLayout& GetInnerLayout() { return m_Inner; }

private:
    cGUINavigationLayout m_Inner;
    bool m_Focused = false;
};

} // namespace GUI
