/*
 * Keeps graphics resources on a doubly linked list whose links lie in the resources themselves, so
 * joining and leaving need no allocation or search. The handler walks the list, and each
 * resource's uploaded flag makes repeated calls harmless. As Upload skips flagged resources,
 * RemoveFrom must clear the flag before they upload again.
 */
#include "GUI/GUIManagedGraphicsResource.h"

cGUIManagedGraphicsResource::~cGUIManagedGraphicsResource()
{
    // Only unlinks: OnRemoveFrom needs a context, and the derived part is already destroyed here.
    Unregister();
}

void cGUIManagedGraphicsResource::Unregister()
{
    if (m_Handler) m_Handler->Remove(this);
}

void cGUIManagedGraphicsResource::Upload(Qe::GraphicsContext& context)
{
    if (m_Uploaded) return;
    OnUpload(context);
    m_Uploaded = true;
}

void cGUIManagedGraphicsResource::RemoveFrom(Qe::GraphicsContext& context)
{
    if (!m_Uploaded) return;
    OnRemoveFrom(context);
    m_Uploaded = false;
}

cGUIManagedGraphicsResourceHandler::~cGUIManagedGraphicsResourceHandler()
{
    while (m_First) Remove(m_First);
}

void cGUIManagedGraphicsResourceHandler::Add(cGUIManagedGraphicsResource* resource)
{
    if (!resource) return;
    // Unlinking comes before the links are overwritten; adding to the same handler again moves the
    // resource to the end.
    if (resource->m_Handler) resource->m_Handler->Remove(resource);
    resource->m_Handler = this;
    resource->m_Previous = m_Last;
    resource->m_Next = nullptr;
    if (m_Last)
        m_Last->m_Next = resource;
    else
        m_First = resource;
    m_Last = resource;
}

void cGUIManagedGraphicsResourceHandler::Remove(cGUIManagedGraphicsResource* resource)
{
    // A resource of another handler must not pass, or this list's ends would be changed by foreign
    // links.
    if (!resource || resource->m_Handler != this) return;
    if (resource->m_Previous)
        resource->m_Previous->m_Next = resource->m_Next;
    else
        m_First = resource->m_Next;
    if (resource->m_Next)
        resource->m_Next->m_Previous = resource->m_Previous;
    else
        m_Last = resource->m_Previous;
    resource->m_Next = resource->m_Previous = nullptr;
    resource->m_Handler = nullptr;
}

void cGUIManagedGraphicsResourceHandler::Upload(Qe::GraphicsContext& context)
{
    // A resource's upload may register another (a texture handle): that
    // one is reached too, being appended.
    for (cGUIManagedGraphicsResource* r = m_First; r; r = r->m_Next) r->Upload(context);
}

void cGUIManagedGraphicsResourceHandler::RemoveFrom(Qe::GraphicsContext& context)
{
    // The next link is read after the call, so OnRemoveFrom must not unlink or destroy its
    // resource.
    for (cGUIManagedGraphicsResource* r = m_First; r; r = r->m_Next) r->RemoveFrom(context);
}

int cGUIManagedGraphicsResourceHandler::GetCount() const
{
    int n = 0;
    for (cGUIManagedGraphicsResource* r = m_First; r; r = r->m_Next) ++n;
    return n;
}
