#include "Process/PlatformLib/Shutdown.h"

namespace PlatformLib {

Shutdownable::Shutdownable() { ShutdownHandler::Get().Register(this); }

Shutdownable::~Shutdownable() { ShutdownHandler::Get().UnRegister(this); }

ShutdownHandler& ShutdownHandler::Get() {
    // Kept to the end of the process: services held by the process manager
    // (a static) unregister during its destruction, after the other exit
    // handlers have run.
    static ShutdownHandler* handler = new ShutdownHandler();
    return *handler;
}

} // namespace PlatformLib
