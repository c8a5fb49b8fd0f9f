/*
 * Keeps an icon plane in step with one of two sources: a catalogue table id, or a texture handed
 * in and held by reference. SetTableID always releases the held texture, so an id other than -1
 * implies that none is held. While inactive the setters only store the source, and Activate paints
 * it.
 */
#include "WOB_GUI/InfoPane/TableIconComponent.h"

#include "Catalogue/TableInfoHolder.h"
#include "qe/Texture.h"

cTableIconComponent::cTableIconComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                         const Qe::PureString& path, int id)
    : cAnimatedPlaneComponent(group, movie, path, id)
{
    gTableInfoHolder.GetTablesChangedEvent().Register<cTableIconComponent, &cTableIconComponent::OnTablesChanged>(this);
}

cTableIconComponent::~cTableIconComponent()
{
    // Unregistered first, so that the event can no longer call into this object.
    gTableInfoHolder.GetTablesChangedEvent().UnregisterEventHandler(this);
    Release();
}

void cTableIconComponent::Release()
{
    // The owner of the picture keeps its own reference: this one never
    // frees it.
    if (m_Texture) m_Texture->releaseReference();
    m_Texture = nullptr;
}

void cTableIconComponent::Activate()
{
    SetTexture();
    cAnimatedPlaneComponent::Activate();
}

void cTableIconComponent::SetTableID(int contextId)
{
    Release();
    if (contextId == m_TableID) return;
    m_TableID = contextId;
    if (IsActive()) SetTexture();
}

void cTableIconComponent::SetTexture(Qe::PlaneTexture* texture)
{
    if (m_TableID == -1 && texture == m_Texture) return;
    m_TableID = -1;
    // Cannot drop the texture just passed in: the same one held under id -1 has returned above,
    // and under another id nothing is held.
    Release();
    if (texture) texture->addReference();
    m_Texture = texture;
    if (IsActive()) SetTexture();
}

void cTableIconComponent::SetTexture()
{
    if (m_TableID == -1) {
        ChangeTexture(m_Texture);
        return;
    }
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(m_TableID);
    Qe::Texture* texture = nullptr;
    // An id the catalogue does not know leaves the texture null, and the plane is given that null.
    if (entry.get()) texture = entry->IsGroup() ? entry->GetIconTextureUnlocked(false) : entry->GetIconTexture(false);
    ChangeTexture(dynamic_cast<Qe::PlaneTexture*>(texture));
}

void cTableIconComponent::OnTablesChanged()
{
    if (IsActive() && m_TableID != -1) SetTexture();
}
