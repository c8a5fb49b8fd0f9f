#pragma once
// Ends a service created through PlatformLib::Singleton: it leaves the
// process manager and drops its own reference, so it is deleted once the
// last holder lets it go (at once when nobody else holds it).
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/Singleton.h"

template <class T>
void destroyOnlineService()
{
    T* service = PlatformLib::Singleton<T>::Release();
    if (!service) return;
    PlatformLib::RCOReference<T> keep(service);
    keep->Unregister();
    keep->Shutdown_AtExit();
}
