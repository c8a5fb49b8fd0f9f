#include "Process/PlatformLib/ReferenceCountedObject.h"

namespace PlatformLib {

void ReferenceCountedObject::AddRef() {
    Qe::MutexLock hold(m_Lock);
    ++m_RefCount;
}

int ReferenceCountedObject::RemoveRef() {
    s32 old;
    {
        Qe::MutexLock hold(m_Lock);
        old = m_RefCount;
        m_RefCount = old - 1;
    }
    // Outside the lock: the object's mutex dies with it.
    if (old == 1) delete this;
    return old - 1;
}

int ReferenceCountedObject::GetReferenceCount() const {
    Qe::MutexLock hold(m_Lock);
    return m_RefCount;
}

} // namespace PlatformLib
