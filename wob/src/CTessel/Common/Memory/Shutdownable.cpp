#include "CTessel/Common/Memory/Shutdownable.h"

Shutdownable::Shutdownable() { TSShutdownHandler::Get().Register(this); }

Shutdownable::~Shutdownable() { TSShutdownHandler::Get().UnRegister(this); }

TSShutdownHandler& TSShutdownHandler::Get() {
    // Function-local: objects constructed during static initialisation find
    // it ready, and it outlives every static that registered after it.
    static TSShutdownHandler handler;
    return handler;
}
