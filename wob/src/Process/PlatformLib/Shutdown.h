#pragma once
// The registry of platform objects that want a teardown at exit. Nothing
// walks it on its own; the application may call ShutdownAll once at exit,
// and every object tolerates never being called.
#include "CTessel/Common/Memory/ShutdownRegistry.h"

namespace PlatformLib {

class Shutdownable {
public:
    Shutdownable();
    virtual ~Shutdownable();
    Shutdownable(const Shutdownable&) = delete;
    Shutdownable& operator=(const Shutdownable&) = delete;

    virtual void Shutdown_AtExit() = 0;
};

// ShutdownAll calls Shutdown_AtExit on every registered object, last
// registered first; an object may unregister itself (or others) meanwhile.
class ShutdownHandler : public tShutdownRegistry<Shutdownable, &Shutdownable::Shutdown_AtExit> {
public:
    static ShutdownHandler& Get();

private:
    ShutdownHandler() = default;
};

} // namespace PlatformLib
