#pragma once
// Runs a layout inside a rectangle-area node of a movie each time it
// activates: the root container is measured against the area (at most its
// size) and placed from the area's top-left corner.
#include "GUI/Components/BasicGUIComponent.h"

namespace GUI {
class cGUILayoutContainer;
}
namespace Qe::Fp {
class Transformable_MaxRectangle;
}

class cGUIAreaLayoutComponent : public cBasicGUIComponent {
public:
    static tClassRTI<cGUIAreaLayoutComponent> s_ClassRTI;

    cGUIAreaLayoutComponent() = default;
    // Takes the layout (deleted with the component).
    cGUIAreaLayoutComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                            const Qe::PureString& path, int id, GUI::cGUILayoutContainer* layout);
    ~cGUIAreaLayoutComponent() override;
    cGUIAreaLayoutComponent(const cGUIAreaLayoutComponent&) = delete;
    cGUIAreaLayoutComponent& operator=(const cGUIAreaLayoutComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override { m_State &= ~StateActive; }
    void SetupNodes() override {}
    // The component's node becomes that area node.
    void SetArea(const cGUIQEMovieNodeOwner& area) { m_Node = area; }
    // Measures and places the layout in the area; nothing without either
    // (a node that is no rectangle area is logged once).
    void UpdateLayout();

    // Lays `layout` out in an area of that size (world units) centred on
    // the origin of `reference`.
    static void LayOut(GUI::cGUILayoutContainer& layout, float width, float height,
                       Qe::Fp::Transformable_MaxRectangle* reference);

    // Replaces (and deletes, when owned) the layout held.
    void SetLayout(GUI::cGUILayoutContainer* layout, bool owned);
    GUI::cGUILayoutContainer* GetLayout() const { return m_Layout; }

private:
    GUI::cGUILayoutContainer* m_Layout = nullptr;
    bool m_LayoutOwned = false;
    bool m_Refused = false;
};
