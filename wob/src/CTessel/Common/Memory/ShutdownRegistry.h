#pragma once
// The list behind the shutdown registries of the table-logic system and of
// the platform library: the live objects in registration order, told to
// tear down last registered first. Main thread only, like the objects.
#include "qe/Array.h"

template <class T, void (T::*Teardown)()>
class tShutdownRegistry {
public:
    tShutdownRegistry(const tShutdownRegistry&) = delete;
    tShutdownRegistry& operator=(const tShutdownRegistry&) = delete;

    void Register(T* object) { m_Objects.add(object); }
    // Removes every entry equal to `object`; the others keep their order.
    void UnRegister(T* object)
    {
        for (int i = m_Objects.count - 1; i >= 0; --i)
            if (m_Objects.items[i] == object) m_Objects.removeAt(i);
    }
    // The teardown of every registered object, last registered first. The
    // objects stay registered; a teardown may unregister itself or others
    // (or destroy them), so the index is checked again at every step.
    void ShutdownAll()
    {
        for (int i = m_Objects.count - 1; i >= 0; --i) {
            if (i >= m_Objects.count) continue;
            (m_Objects.items[i]->*Teardown)();
        }
    }

    int GetCount() const { return m_Objects.count; }
    T* GetAt(int index) const { return m_Objects.items[index]; }

protected:
    tShutdownRegistry() = default;
    ~tShutdownRegistry() = default;

private:
    Qe::DynamicArray<T*> m_Objects;
};
