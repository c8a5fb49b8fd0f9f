/*
 * Runs a group of components as one unit and hands their events to the group's listener. Two group
 * flags steer it: an active group is updated on every call, a deactivated one only as long as an
 * updated component reports itself busy. Update never calls Deactivated when that ends; it just
 * stops doing work. The methods that take an id turn it into an index, and an unknown id becomes
 * -1, which the index versions ignore.
 */
#include "GUI/GUIComponent.h"

namespace GUI {

tAbstractClassRTI<cGUIComponent> cGUIComponent::s_ClassRTI("cGUIComponent");

cGUIComponent::cGUIComponent(cGUIComponentGroup* group, int id) : m_Id(id)
{
    // The derived part is not built yet at this point; AddComponent only stores the pointer and
    // sets the group. The group deletes its components, so one that is given a group must come
    // from new.
    if (group) group->AddComponent(this);
}

void cGUIComponent::GenerateEvent(int event) const
{
    if (m_Group) m_Group->OnComponentEvent(event, m_Id);
}

// Every pass reads the count afresh: a component added during a pass is
// visited in that pass.

cGUIComponentGroup::~cGUIComponentGroup()
{
    m_Components.deleteAll();
    m_Components.removeAll();
}

void cGUIComponentGroup::AddComponent(cGUIComponent* component)
{
    if (!component) return;
    // Each entry is deleted by the group, so a component may be added only once and to one group
    // only.
    m_Components.add(component);
    component->SetGroup(this);
}

void cGUIComponentGroup::Initialize()
{
    for (int i = 0; i < m_Components.count; ++i) m_Components[i]->Initialize();
}

void cGUIComponentGroup::PostInitialize()
{
    for (int i = 0; i < m_Components.count; ++i) m_Components[i]->PostInitialize();
}

void cGUIComponentGroup::Activate()
{
    if (m_Flags & FlagActive) return;
    m_Flags |= FlagActive;
    for (int i = 0; i < m_Components.count; ++i)
        if (m_Components[i]->GetState() & cGUIComponent::StateActivateWithGroup) m_Components[i]->Activate();
}

void cGUIComponentGroup::Update(float dt)
{
    if (!IsProcessing()) return;
    // Worked out afresh on each pass from the busy bits. It is cleared before the loop, not after,
    // so that a Deactivate called from a component's Update keeps its flag and the group gets
    // another pass.
    m_Flags &= ~FlagProcessing;
    for (int i = 0; i < m_Components.count; ++i) {
        cGUIComponent* component = m_Components[i];
        if (!(component->GetState() & (cGUIComponent::StateActive | cGUIComponent::StateBusy))) continue;
        component->Update(dt);
        if (component->IsBusy()) m_Flags |= FlagProcessing;
    }
}

void cGUIComponentGroup::Deactivate()
{
    if (!(m_Flags & FlagActive)) return;
    m_Flags = static_cast<u8>((m_Flags & ~FlagActive) | FlagProcessing);
    for (int i = 0; i < m_Components.count; ++i)
        if (m_Components[i]->IsActive()) m_Components[i]->Deactivate();
}

void cGUIComponentGroup::Deactivated()
{
    m_Flags &= ~(FlagActive | FlagProcessing);
    for (int i = 0; i < m_Components.count; ++i) m_Components[i]->Deactivated();
}

void cGUIComponentGroup::OnComponentEvent(int event, int componentId)
{
    if (m_Listener.getObject() && m_Listener.isBound()) m_Listener(event, componentId);
}

int cGUIComponentGroup::FindComponent(int id) const
{
    for (int i = 0; i < m_Components.count; ++i)
        if (m_Components[i]->GetId() == id) return i;
    return -1;
}

cGUIComponent* cGUIComponentGroup::GetComponent(int id, cClassRTIBase*) const
{
    const int index = FindComponent(id);
    return index < 0 ? nullptr : m_Components[index];
}

cGUIComponent* cGUIComponentGroup::GetComponentByIndex(int index, cClassRTIBase*) const
{
    return index >= 0 && index < m_Components.count ? m_Components[index] : nullptr;
}

void cGUIComponentGroup::ActivateComponent(int id)
{
    ActivateComponentByIndex(FindComponent(id));
}

void cGUIComponentGroup::ActivateComponentByIndex(int index)
{
    cGUIComponent* component = GetComponentByIndex(index);
    // The group's flags stay as they are: in a group neither active nor processing, Update returns
    // at once and does not reach the component.
    if (component && !component->IsActive()) component->Activate();
}

void cGUIComponentGroup::DeactivateComponent(int id, bool immediately)
{
    DeactivateComponentByIndex(FindComponent(id), immediately);
}

void cGUIComponentGroup::DeactivateComponentByIndex(int index, bool immediately)
{
    cGUIComponent* component = GetComponentByIndex(index);
    if (!component || !component->IsActive()) return;
    component->Deactivate();
    // Ends the component in the same call, busy or not, instead of leaving it to finish over later
    // updates.
    if (immediately) component->Deactivated();
}

} // namespace GUI
