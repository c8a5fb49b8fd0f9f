/*
 * Fits a layout container to the rectangle of the component's node. Construction, configuration
 * and destruction all go through SetLayout, which keeps the pointer and its ownership flag in
 * step. Activate leads to UpdateLayout, which reads the area's size and hands it to the static
 * LayOut for measuring and placing. Nothing here watches the area, so after a new size, node or
 * layout the caller must run UpdateLayout again.
 */
#include "GUI/Components/GUIAreaLayoutComponent.h"

#include "GUI/GUILog.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/Layout/GUILayout.h"
#include "GUI/Layout/GUILayoutProperties.h"

namespace {

void SetLayoutFromConfig(cGUIAreaLayoutComponent* component, GUI::cGUILayoutContainer* layout, cObjectPtr made)
{
    // The component owns the layout only when `made` holds an object.
    component->SetLayout(layout, !made.IsNull());
}

} // namespace

tClassRTI<cGUIAreaLayoutComponent> cGUIAreaLayoutComponent::s_ClassRTI("cGUIAreaLayoutComponent",
                                                                       [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    rti.AddProperty(new GUI::tOwnedObjectRTIProperty<cGUIAreaLayoutComponent, GUI::cGUILayoutContainer>(
        "Layout", &SetLayoutFromConfig));
});

cGUIAreaLayoutComponent::cGUIAreaLayoutComponent(GUI::cGUIComponentGroup* group,
                                                 const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                 const Qe::PureString& path, int id, GUI::cGUILayoutContainer* layout)
    : cBasicGUIComponent(group, movie, path, id)
{
    SetLayout(layout, true);
}

cGUIAreaLayoutComponent::~cGUIAreaLayoutComponent()
{
    // Deletes the layout only if it is owned; a borrowed one stays with its holder.
    SetLayout(nullptr, false);
}

void cGUIAreaLayoutComponent::SetLayout(GUI::cGUILayoutContainer* layout, bool owned)
{
    if (m_LayoutOwned) delete m_Layout;
    m_Layout = layout;
    // A null layout never counts as owned.
    m_LayoutOwned = layout && owned;
}

void cGUIAreaLayoutComponent::Activate()
{
    m_State |= StateActive;
    UpdateLayout();
}

void cGUIAreaLayoutComponent::UpdateLayout()
{
    if (!m_Layout) return;
    const cGUIQERectangleAreaNode* area = m_Node.AsArea();
    if (!area) {
        if (!m_Refused && m_Node.IsValid())
            GUI::log_gui.write(Qe::ERROR, "GUI: layout node %n is no rectangle area; nothing is laid out",
                               m_Node.GetNode()->GetName());
        m_Refused = true;
        return;
    }
    LayOut(*m_Layout, area->GetWidth(), area->GetHeight(), area->GetRectangle());
}

void cGUIAreaLayoutComponent::LayOut(GUI::cGUILayoutContainer& layout, float width, float height,
                                     Qe::Fp::Transformable_MaxRectangle* reference)
{
    // Layout units are hundredths of a world unit, cut to whole numbers: a width of 12.5 becomes
    // 1250.
    const s32 w = static_cast<s32>(width * 100);
    const s32 h = static_cast<s32>(height * 100);
    GUI::sGUILayoutMeasureParam constraint;
    constraint[0] = {GUI::sGUILayoutMeasureParam::ModeAtMost, w};
    constraint[1] = {GUI::sGUILayoutMeasureParam::ModeAtMost, h};
    // The area is centred on its origin: this is its top-left corner.
    GUI::sGUILayoutRefPosition position;
    // Minus half the size in the same hundredths: a width of 12.5 gives -625, so the layout spans
    // -625 to 625.
    position.x = static_cast<s32>(width * -50);
    position.y = static_cast<s32>(height * -50);
    position.reference = reference;
    GUI::sGUILayoutSize size;
    size.width = w;
    size.height = h;
    layout.OnMeasure(constraint);
    layout.OnLayout(position, size);
}
