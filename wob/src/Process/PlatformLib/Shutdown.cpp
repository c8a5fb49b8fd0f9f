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

void ShutdownHandler::Register(Shutdownable* object) { m_Objects.add(object); }

void ShutdownHandler::UnRegister(Shutdownable* object) {
    for (int i = m_Objects.count - 1; i >= 0; --i)
        if (m_Objects.items[i] == object) m_Objects.removeAt(i);
}

void ShutdownHandler::ShutdownAll() {
    for (int i = m_Objects.count - 1; i >= 0; --i) {
        if (i >= m_Objects.count) continue; // a teardown removed several
        m_Objects.items[i]->Shutdown_AtExit();
    }
}

} // namespace PlatformLib
