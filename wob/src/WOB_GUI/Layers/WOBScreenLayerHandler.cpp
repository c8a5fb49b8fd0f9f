/*
 * Binds a handler to its layer; a null layer clears all three pointers, so none still points into
 * the old one.
 */
#include "WOB_GUI/Layers/WOBScreenLayerHandler.h"

#include "WOB_GUI/Layers/WOBScreenLayer.h"

tAbstractClassRTI<cWOBScreenLayerHandler> cWOBScreenLayerHandler::s_ClassRTI("cWOBScreenLayerHandler");

void cWOBScreenLayerHandler::SetLayer(cWOBScreenLayer* layer)
{
    m_Layer = layer;
    m_ComponentGroup = layer ? &layer->GetComponentGroup() : nullptr;
    m_TouchHandler = layer ? &layer->GetTouchHandler() : nullptr;
}
