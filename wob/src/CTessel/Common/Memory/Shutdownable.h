#pragma once
// The table-logic system's shutdown base. Long-lived objects that hold memory
// outside any table (pools, registries) derive from it so the application can
// release that memory once, at exit, after the last table is gone.
#include "CTessel/Common/Memory/ShutdownRegistry.h"

class Shutdownable {
public:
    Shutdownable();          // registers with TSShutdownHandler
    virtual ~Shutdownable(); // leaves it
    Shutdownable(const Shutdownable&) = delete;
    Shutdownable& operator=(const Shutdownable&) = delete;

    virtual void Shutdown() = 0;
};

// Every live Shutdownable in registration order. ShutdownAll calls
// Shutdown() on each, last registered first; Shutdown releases memory, it
// does not destroy the object, which stays registered.
class TSShutdownHandler : public tShutdownRegistry<Shutdownable, &Shutdownable::Shutdown> {
public:
    static TSShutdownHandler& Get();

private:
    TSShutdownHandler() = default;
};
