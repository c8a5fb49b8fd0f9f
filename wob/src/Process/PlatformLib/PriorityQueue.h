#pragma once
// A binary min-heap over a growable array, positions counted from 1 (the
// parent of position n is n / 2). Equal elements keep no particular order;
// callers that need first-in-first-out among equals put a running number in
// the key. The storage is kept when elements leave, so a warm queue pushes
// and pops without allocating.
#include "Process/PlatformLib/Job.h"

#include <utility>

namespace PlatformLib {

// a < b.
struct DefaultCompare {
    template <class T>
    static bool Less(const T& a, const T& b) {
        return a < b;
    }
};

template <class T, class Compare = DefaultCompare, class LockType = NoLock>
class PriorityQueueBase {
public:
    PriorityQueueBase() = default;
    ~PriorityQueueBase() { delete[] m_Items; }
    PriorityQueueBase(const PriorityQueueBase&) = delete;
    PriorityQueueBase& operator=(const PriorityQueueBase&) = delete;

    void Push(T item) {
        m_Lock.Lock(true);
        if (m_Count + 1 >= m_Capacity) Grow();
        int n = ++m_Count;
        m_Items[n] = std::move(item);
        while (n > 1 && Compare::Less(m_Items[n], m_Items[n / 2])) {
            std::swap(m_Items[n], m_Items[n / 2]);
            n /= 2;
        }
        m_Lock.Unlock();
    }

    // The last element moves to the top and sinks, swapping with the smaller
    // child (the right one when both are equal).
    bool Pop(T& out) {
        m_Lock.Lock(true);
        if (m_Count == 0) {
            m_Lock.Unlock();
            return false;
        }
        out = std::move(m_Items[1]);
        m_Items[1] = std::move(m_Items[m_Count]);
        m_Items[m_Count] = T();
        --m_Count;
        int n = 1;
        for (;;) {
            const int left = n * 2, right = left + 1;
            if (left > m_Count) break;
            int child = left;
            if (right <= m_Count && !Compare::Less(m_Items[left], m_Items[right])) child = right;
            if (!Compare::Less(m_Items[child], m_Items[n])) break;
            std::swap(m_Items[child], m_Items[n]);
            n = child;
        }
        m_Lock.Unlock();
        return true;
    }

    // The head, or null when empty.
    T* Peek() { return m_Count > 0 ? &m_Items[1] : nullptr; }
    int GetCount() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }
    // The element at heap position i, 1 to GetCount() (the internal order).
    T& At(int i) { return m_Items[i]; }
    const T& At(int i) const { return m_Items[i]; }

    void Clear() {
        m_Lock.Lock(true);
        for (int i = 1; i <= m_Count; ++i) m_Items[i] = T();
        m_Count = 0;
        m_Lock.Unlock();
    }

private:
    void Grow() {
        const int capacity = m_Capacity < 16 ? 16 : m_Capacity * 2;
        T* items = new T[capacity];
        for (int i = 1; i <= m_Count; ++i) items[i] = std::move(m_Items[i]);
        delete[] m_Items;
        m_Items = items;
        m_Capacity = capacity;
    }

    T* m_Items = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
    LockType m_Lock;
};

} // namespace PlatformLib
