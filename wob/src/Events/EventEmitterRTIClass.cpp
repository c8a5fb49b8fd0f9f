/*
 * Gets from a class record to its handler list with a dynamic_cast, since the two are separate
 * bases of the emitter record.
 */
#include "Events/EventEmitterRTIClass.h"

cEventEmitter::EventType* cEventEmitter::EventOf(cClassRTIBase* record)
{
    cEventEmitter* emitter = dynamic_cast<cEventEmitter*>(record);
    return emitter ? &emitter->m_Event : nullptr;
}

cClassRTIBase* cEventEmitter::FindRecord(Qe::PureString className)
{
    cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(className);
    return EventOf(record) ? record : nullptr;
}
