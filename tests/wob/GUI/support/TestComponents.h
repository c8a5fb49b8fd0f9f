#pragma once
// Small components for screen tests: a navigable component that activates
// with its group and takes no touches unless a test says otherwise, and a
// stick that draws nothing.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/OnScreenStickBaseComponent.h"

namespace GUITest {

class PlainNav : public tBasicNavComponent<tBasicTouchNode<PlainNav>> {
public:
    static tClassRTI<PlainNav> s_ClassRTI;
    PlainNav() = default;
    template <class... A>
    explicit PlainNav(A&&... args) : tBasicNavComponent(static_cast<A&&>(args)...)
    {
        m_TouchNode.m_Component = this;
        m_State |= StateActivateWithGroup;
    }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override { m_State |= StateActive; }
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override {}
    void SetupNodes() override {}
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
};

class QuietStick : public cOnScreenStickBaseComponent {
public:
    using cOnScreenStickBaseComponent::cOnScreenStickBaseComponent;
    void OnStickPositionChanged() override {}
    void MoveStickToPosition() override {}
};

} // namespace GUITest
