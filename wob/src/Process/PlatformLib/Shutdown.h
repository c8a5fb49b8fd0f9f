#pragma once
// The registry of platform objects that want a teardown at exit. Nothing
// walks it on its own; the application may call ShutdownAll once at exit,
// and every object tolerates never being called.
#include "qe/Array.h"

namespace PlatformLib {

class Shutdownable {
public:
    Shutdownable();
    virtual ~Shutdownable();
    Shutdownable(const Shutdownable&) = delete;
    Shutdownable& operator=(const Shutdownable&) = delete;

    virtual void Shutdown_AtExit() = 0;
};

// Main thread only, like the objects it lists.
class ShutdownHandler {
public:
    static ShutdownHandler& Get();

    void Register(Shutdownable* object);
    // Removes every entry equal to `object`; later entries move down.
    void UnRegister(Shutdownable* object);
    // Shutdown_AtExit on every registered object, last registered first. An
    // object may unregister itself (or others) while this runs.
    void ShutdownAll();

    int GetCount() const { return m_Objects.count; }
    Shutdownable* GetAt(int index) const { return m_Objects.items[index]; }

private:
    ShutdownHandler() = default;
    Qe::DynamicArray<Shutdownable*> m_Objects;
};

} // namespace PlatformLib
