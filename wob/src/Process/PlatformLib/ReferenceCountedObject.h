#pragma once
// Intrusive, thread-safe reference counting: the ownership rule of every
// object the platform library shares between the main thread and the job
// workers (processes, jobs, buffers, sections).
//
// An object starts at count 0 and is deleted, on whichever thread drops it,
// when its last RCOReference goes. Anyone who keeps a pointer beyond a call
// holds an RCOReference.
#include "qe/Thread.h"
#include "qe/Types.h"

#include <atomic>
#include <type_traits>

namespace PlatformLib {

class ReferenceCountedObject {
public:
    ReferenceCountedObject() = default;
    virtual ~ReferenceCountedObject() = default;
    ReferenceCountedObject(const ReferenceCountedObject&) = delete;
    ReferenceCountedObject& operator=(const ReferenceCountedObject&) = delete;

    // Inline: buffers and frames change hands several times per frame, and
    // a call around each atomic step would cost as much as the step.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // AddRef for an object that no other thread can reach (just made, or
    // taken back by the only holder of it): no locked instruction.
    void AddRefUnshared() {
        m_RefCount.store(m_RefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Returns the new count; deletes the object when it reaches 0.
    int RemoveRef() {
        // Acquire-release: the thread that deletes sees every write made
        // through the other references before they were dropped.
        const s32 old = m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
        if (old == 1) delete this;
        return old - 1;
    }
    int GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    // One atomic count: frames and buffers change hands many times per
    // tick, and a lock per change would cost more than the work itself.
    std::atomic<s32> m_RefCount{0};
};

// A counted reference. Not synchronised itself: one RCOReference must not be
// assigned from two threads at once (the object's count is safe).
template <class T>
class RCOReference {
public:
    RCOReference() = default;
    RCOReference(T* object) : m_Object(object) { AddRef(object); }
    RCOReference(const RCOReference& other) : m_Object(other.m_Object) { AddRef(m_Object); }
    // A move hands the count over: no change to it at all.
    RCOReference(RCOReference&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RCOReference(const RCOReference<U>& other) : m_Object(other.Get()) {
        AddRef(m_Object);
    }
    ~RCOReference() { RemoveRef(m_Object); }

    // A further reference to an object that no other thread can reach yet
    // (see AddRefUnshared).
    static RCOReference Unshared(T* object) {
        if (object) object->ReferenceCountedObject::AddRefUnshared();
        RCOReference reference;
        reference.m_Object = object;
        return reference;
    }

    RCOReference& operator=(const RCOReference& other) {
        Set(other.m_Object);
        return *this;
    }
    RCOReference& operator=(RCOReference&& other) noexcept {
        if (this != &other) {
            T* old = m_Object;
            m_Object = other.m_Object;
            other.m_Object = nullptr;
            RemoveRef(old);
        }
        return *this;
    }
    RCOReference& operator=(T* object) {
        Set(object);
        return *this;
    }

    // The new object gains its count before the old one loses its own, so
    // an object set again through a reference it owns stays alive.
    void Set(T* object) {
        if (object == m_Object) return;
        AddRef(object);
        T* old = m_Object;
        m_Object = object;
        RemoveRef(old);
    }
    void Clear() { Set(nullptr); }

    static void AddRef(T* object) {
        if (object) object->ReferenceCountedObject::AddRef();
    }
    static void RemoveRef(T* object) {
        if (object) object->ReferenceCountedObject::RemoveRef();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool IsNull() const { return m_Object == nullptr; }

    template <class U>
    bool operator==(const RCOReference<U>& other) const { return m_Object == other.Get(); }
    bool operator==(const T* object) const { return m_Object == object; }

private:
    T* m_Object = nullptr;
};

} // namespace PlatformLib
