#include "CTessel/Common/Memory/Shutdownable.h"

Shutdownable::Shutdownable() { TSShutdownHandler::Get().Register(this); }

Shutdownable::~Shutdownable() { TSShutdownHandler::Get().UnRegister(this); }

TSShutdownHandler& TSShutdownHandler::Get() {
    // Function-local: objects constructed during static initialisation find
    // it ready, and it outlives every static that registered after it.
    static TSShutdownHandler handler;
    return handler;
}

void TSShutdownHandler::Register(Shutdownable* object) { m_Objects.add(object); }

void TSShutdownHandler::UnRegister(Shutdownable* object) {
    for (int i = m_Objects.count - 1; i >= 0; --i)
        if (m_Objects.items[i] == object) m_Objects.removeAt(i);
}

void TSShutdownHandler::ShutdownAll() {
    // Index walk from the end, re-checked each step: a Shutdown may
    // destroy other registered objects.
    for (int i = m_Objects.count - 1; i >= 0; --i) {
        if (i >= m_Objects.count) continue;
        m_Objects.items[i]->Shutdown();
    }
}
