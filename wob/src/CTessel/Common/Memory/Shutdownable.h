#pragma once
// The table-logic system's shutdown base. Long-lived objects that hold memory
// outside any table (pools, registries) derive from it so the application can
// release that memory once, at exit, after the last table is gone.
#include "qe/Array.h"

class Shutdownable {
public:
    Shutdownable();          // registers with TSShutdownHandler
    virtual ~Shutdownable(); // leaves it
    Shutdownable(const Shutdownable&) = delete;
    Shutdownable& operator=(const Shutdownable&) = delete;

    virtual void Shutdown() = 0;
};

// Every live Shutdownable in registration order. Created and used on the main
// thread only, like the objects it lists.
class TSShutdownHandler {
public:
    static TSShutdownHandler& Get();

    void Register(Shutdownable* object);
    // Removes every entry equal to `object`; the others keep their order.
    void UnRegister(Shutdownable* object);
    // Calls Shutdown() on every registered object, last registered first.
    // The objects stay registered: Shutdown releases memory, it does not
    // destroy the object.
    void ShutdownAll();

    int GetCount() const { return m_Objects.count; }
    Shutdownable* GetAt(int index) const { return m_Objects.items[index]; }

private:
    TSShutdownHandler() = default;
    Qe::DynamicArray<Shutdownable*> m_Objects;
};
