#pragma once
// Intrusive reference counting for engine objects used by one thread at a
// time. Objects shared between threads use the platform library's locked
// count instead: these counts are plain integers.
#include "qe/ArrayBase.h"

namespace Qe {

// Base of objects held by SharedPointer. The count starts at 0, so the first
// pointer makes it 1. Copying an object does not copy its count: the copy is
// a new object that no pointer holds yet.
class SharedObject {
public:
    SharedObject() = default;
    SharedObject(const SharedObject&) {}
    SharedObject& operator=(const SharedObject&) { return *this; }

    s32 getReferenceCount() const { return m_referenceCount; }

    // For SharedPointer: the count before the change is returned by release.
    void addReference() const { ++m_referenceCount; }
    s32 releaseReference() const { return m_referenceCount--; }

private:
    mutable s32 m_referenceCount = 0;
};

// The form whose last release deletes through the virtual destructor, so a
// pointer to a base class may hold a derived object.
class VSharedObject : public SharedObject {
public:
    virtual ~VSharedObject() = default;
};

template <class T>
class SharedPointer {
public:
    SharedPointer() = default;
    SharedPointer(std::nullptr_t) {}
    SharedPointer(T* object) : m_object(object) { acquire(); }
    SharedPointer(const SharedPointer& other) : m_object(other.m_object) { acquire(); }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SharedPointer(const SharedPointer<U>& other) : m_object(other.get()) { acquire(); }
    SharedPointer(SharedPointer&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~SharedPointer() { release(m_object); }

    // The new object is counted before the old one is released, so assigning
    // a pointer to itself (or to an object the old one owns) is safe.
    SharedPointer& operator=(const SharedPointer& other) { return assign(other.m_object); }
    SharedPointer& operator=(T* object) { return assign(object); }
    SharedPointer& operator=(SharedPointer&& other) noexcept {
        if (&other != this) {
            T* old = m_object;
            m_object = other.m_object;
            other.m_object = nullptr;
            release(old);
        }
        return *this;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool isNull() const { return m_object == nullptr; }

    bool operator==(const SharedPointer& other) const { return m_object == other.m_object; }
    bool operator==(const T* object) const { return m_object == object; }

    void reset() { assign(nullptr); }

private:
    SharedPointer& assign(T* object) {
        if (object) object->addReference();
        T* old = m_object;
        m_object = object;
        release(old);
        return *this;
    }
    void acquire() {
        if (m_object) m_object->addReference();
    }
    static void release(T* object) {
        if (object && object->releaseReference() == 1) delete object;
    }

    T* m_object = nullptr;
};

// A shared pointer is one plain pointer; arrays may move it by byte copy.
template <class T>
struct IsRelocatable<SharedPointer<T>> : std::true_type {};

struct DefaultFunctor {
    template <class T>
    static void swap(SharedPointer<T>& a, SharedPointer<T>& b) {
        SharedPointer<T> tmp(a);
        a = b;
        b = tmp;
    }
};

} // namespace Qe
