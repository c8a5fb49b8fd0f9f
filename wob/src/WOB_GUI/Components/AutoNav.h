#pragma once
// Automatic focus navigation: every navigable menu component reports its
// navigation node and the geometry of its area, and the pad moves the focus
// to the candidate that lies nearest in the pressed direction, wrapping to
// the far end of the row or column when nothing lies ahead. A component
// made of several focusable parts (a grid) lets the focus move inside it
// before it leaves.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/Matrix.h"
#include "qe/Vector2.h"

namespace GUI {
class cGUIComponentGroup;
class cGUINavigationLayout;
class cGUINavigationNode;
} // namespace GUI

class cWOBAutoNavInterfaceBase;

// A candidate as the navigation compares it: the centre of its area and
// its scaled width and height (the navigation takes slightly less than half
// of them, and only where it needs them).
struct sWOBAutoNavBox {
    float pos[3];
    float extent[2];
};

// Candidates of one navigation; a screen holds at most this many.
using tWOBAutoNavList = Qe::EmbeddedFenceArray<cWOBAutoNavInterfaceBase*, 256>;

class cWOBAutoNavInterfaceBase {
public:
    static tAbstractClassRTI<cWOBAutoNavInterfaceBase> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cWOBAutoNavInterfaceBase() = default;
    virtual GUI::cGUINavigationNode* GetNavNode() = 0;
    // Appends this interface; a full list takes no more (logged once).
    virtual void AddTo(tWOBAutoNavList& list);
    virtual void SetNavigationLayout(GUI::cGUINavigationLayout* layout) = 0;
    // The node to focus next for a move in `direction`, or null: first
    // among candidates overlapping across the move, then among all; a group
    // chosen gets its inner focus set by the same rule.
    virtual GUI::cGUINavigationNode* DoNavigation(const tWOBAutoNavList& list, const Qe::Vector2_float& direction);
    // One pass: the best candidate, or null.
    virtual cWOBAutoNavInterfaceBase* DoNavigation(const tWOBAutoNavList& list, const Qe::Vector2_float& direction,
                                                   bool overlapOnly, bool admitBehind);
    virtual bool IsGroup() const { return false; }
    // Groups only: the interfaces of the parts (entering: the group is
    // being entered from outside).
    virtual void GetSubNodes(tWOBAutoNavList&, bool) {}
    // Groups only: moves the inner focus.
    virtual void SetFocused(GUI::cGUINavigationNode*) {}
    virtual Qe::Matrix_float GetWorldMatrix() const = 0;
    virtual Qe::Vector2_float GetSize() const = 0;
    // The box in one call (a pad press asks it of every candidate); by
    // default made of GetWorldMatrix() and GetSize().
    virtual sWOBAutoNavBox GetNavBox() const;

    // The two-pass rule from this interface, whatever the class overrides.
    GUI::cGUINavigationNode* Navigate(const tWOBAutoNavList& list, const Qe::Vector2_float& direction);
    // Whether the move may wrap to candidates behind (the axis's no-wrap
    // flag cleared).
    bool AdmitsBehind(const Qe::Vector2_float& direction) const
    {
        return !(direction.x > 0.5f || direction.x < -0.5f ? m_NoWrapHorizontal : m_NoWrapVertical);
    }

    bool m_NoWrapHorizontal = false;
    bool m_NoWrapVertical = false;
};

// A screen's navigation from `current`: the entries of every active
// component of the group that offers the interface are listed; the one
// whose node is `current` is returned (null when none), and every other
// entry whose node accepts navigation goes into `candidates`.
cWOBAutoNavInterfaceBase* CollectAutoNav(GUI::cGUIComponentGroup* group, GUI::cGUINavigationNode* current,
                                         tWOBAutoNavList& candidates);

// The geometry of a component's area node (a rectangle area or a text
// node's rectangle); identity and no size without one.
Qe::Matrix_float AutoNavWorldMatrix(const cGUIQEMovieNodeOwner& node);
Qe::Vector2_float AutoNavSize(const cGUIQEMovieNodeOwner& node);
// The box of a world matrix and size, and of an area node (its matrix read
// in place, not copied).
inline sWOBAutoNavBox AutoNavBox(const Qe::Matrix_float& world, const Qe::Vector2_float& size)
{
    return {{world[12], world[13], world[14]}, {world[0] * size.x, world[5] * size.y}};
}
sWOBAutoNavBox AutoNavBox(const cGUIQEMovieNodeOwner& node);

// The interface member of a navigable component T: T supplies GetNavNode()
// and GetAutoNavArea() (the node whose geometry counts).
template <class T, class Base = cWOBAutoNavInterfaceBase>
class tWOBAutoNavInterface : public Base {
public:
    explicit tWOBAutoNavInterface(T* owner) : m_Owner(owner) {}
    GUI::cGUINavigationNode* GetNavNode() override { return m_Owner->GetNavNode(); }
    void SetNavigationLayout(GUI::cGUINavigationLayout* layout) override { m_Owner->GetNavNode()->SetLayout(layout); }
    Qe::Matrix_float GetWorldMatrix() const override { return AutoNavWorldMatrix(m_Owner->GetAutoNavArea()); }
    Qe::Vector2_float GetSize() const override { return AutoNavSize(m_Owner->GetAutoNavArea()); }
    sWOBAutoNavBox GetNavBox() const override { return AutoNavBox(m_Owner->GetAutoNavArea()); }

    T* m_Owner;
};

// A component of several focusable parts.
class cWOBAutoNavInterfaceGroupBase : public cWOBAutoNavInterfaceBase {
public:
    // Inside the group first (the part holding the inner focus is the
    // source), then out of it to an overlapping candidate.
    GUI::cGUINavigationNode* DoNavigation(const tWOBAutoNavList& list, const Qe::Vector2_float& direction) override;
    using cWOBAutoNavInterfaceBase::DoNavigation;
    bool IsGroup() const override { return true; }
    // The part holding the inner focus for a move that way, or null.
    virtual cWOBAutoNavInterfaceBase* GetFocused(const Qe::Vector2_float& direction) = 0;
};

// The group interface member of T: T also supplies GetSubNodes(list,
// entering), SetFocused(node) and GetFocused(direction).
template <class T>
class tWOBAutoNavGroupInterface : public tWOBAutoNavInterface<T, cWOBAutoNavInterfaceGroupBase> {
public:
    using tWOBAutoNavInterface<T, cWOBAutoNavInterfaceGroupBase>::tWOBAutoNavInterface;
    void GetSubNodes(tWOBAutoNavList& list, bool entering) override { this->m_Owner->GetSubNodes(list, entering); }
    void SetFocused(GUI::cGUINavigationNode* node) override { this->m_Owner->SetFocused(node); }
    cWOBAutoNavInterfaceBase* GetFocused(const Qe::Vector2_float& direction) override
    {
        return this->m_Owner->GetFocused(direction);
    }
};

// The record initialiser part of a component class C that holds its
// interface in the member `m_AutoNav`.
template <class C>
void AddAutoNavInterface(tChildRTIClass& rti)
{
    rti.AddInterface(new cInterfaceDefinitionBase(&cWOBAutoNavInterfaceBase::s_ClassRTI, [](cObjectPtr object) {
        C* component = static_cast<C*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<cWOBAutoNavInterfaceBase*>(&component->m_AutoNav)),
                          &cWOBAutoNavInterfaceBase::s_ClassRTI);
    }), true);
}

// What a screen using automatic navigation does on a direction: every
// component of the group offering the interface joins; the one whose node
// is focused is the source, the others are candidates while active and
// navigation-active; `extra` (the screen's own back and home nodes) join
// too. The node to focus, or null to keep the focus.
GUI::cGUINavigationNode* WOBAutoNavigate(GUI::cGUIComponentGroup& group, GUI::cGUINavigationNode* focused,
                                         const Qe::Vector2_float& direction,
                                         const tWOBAutoNavList* extra = nullptr);
// Gives every interface of the group the screen's layout.
void WOBAutoNavSetLayout(GUI::cGUIComponentGroup& group, GUI::cGUINavigationLayout* layout);
