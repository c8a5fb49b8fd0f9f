#include "Process/PlatformLib/ReferenceCountedObject.h"

namespace PlatformLib {

void ReferenceCountedObject::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

int ReferenceCountedObject::RemoveRef() {
    // Acquire-release: the thread that deletes sees every write made
    // through the other references before they were dropped.
    const s32 old = m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (old == 1) delete this;
    return old - 1;
}

int ReferenceCountedObject::GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }

} // namespace PlatformLib
