#pragma once
// Memory and lifetime of the logic system: the block allocator that holds
// logic objects and their texts, the holder of process-wide clean-up
// functions, and the counted and plain pointers to logic objects.
//
// The shutdown base (Shutdownable, TSShutdownHandler) and the pools
// (ObjectPool, PooledObject<T>) live in Memory/, shared with the platform
// library; they are included here so logic code has one header to name.
#include "CTessel/Common/Memory/ObjectPool.h"
#include "CTessel/Common/Memory/Shutdownable.h"
#include "CTessel/Common/TSString.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/Array.h"
#include "qe/Types.h"

#include <cstddef>
#include <type_traits>

// A bump allocator in blocks. Storage goes back only with the allocator (or
// at Shutdown), never one object at a time, which is what lets an engine
// create thousands of logic objects without a heap call each.
class TSBlockAllocator {
public:
    static constexpr unsigned kDefaultBlockSize = 65536;

    explicit TSBlockAllocator(unsigned blockSize = kDefaultBlockSize, bool terminateStrings = true);
    ~TSBlockAllocator();
    TSBlockAllocator(const TSBlockAllocator&) = delete;
    TSBlockAllocator& operator=(const TSBlockAllocator&) = delete;

    // The process-wide allocator: type registration keeps the member names
    // it builds and the default texts of properties there. Created on first
    // use, destroyed at exit.
    static TSBlockAllocator& GetGlobalAllocator();

    // Uninitialised storage; a request larger than the block size gets a
    // block of its own. `align` must be a power of two.
    void* AllocateRaw(size_t size, size_t align = 16);
    // A copy of the text (plus a terminating zero when the allocator
    // terminates strings), referenced by the answer.
    TSStr Allocate(const char* text, unsigned length);
    TSStr Allocate(Qe::PureString text) { return Allocate(text.data(), text.length() > 0 ? unsigned(text.length()) : 0u); }
    // A 16-bit copy of 8-bit text, one unit per byte.
    TSUcs2 AllocateUcs2(const char* text, unsigned length);
    // A copy of 16-bit text.
    TSUcs2 AllocateUcs2(const u16* text, unsigned length);

    // Frees every block; the allocator stays usable.
    void Shutdown();

    // True when `p` points into storage of this allocator.
    bool Holds(const void* p) const;

    int GetBlockCount() const { return m_Blocks.count; }
    size_t GetBytesAllocated() const { return m_BytesAllocated; }

private:
    struct Block {
        char* data;
        size_t size;
        size_t used;
    };

    unsigned m_BlockSize;
    bool m_TerminateStrings;
    size_t m_BytesAllocated = 0;
    Qe::DynamicArray<Block> m_Blocks; // the last one is the one being filled
};

// Clean-up functions for logic memory that outlives single engines (pools of
// pooled logic classes, provider caches). Types register once, at start-up;
// Shutdown runs each registered function once, in registration order, and
// empties the list.
class TSGlobalMemoryHolderManager : public Shutdownable {
public:
    using CleanupFunction = void (*)();
    static constexpr int kMaxFunctions = 64;

    static TSGlobalMemoryHolderManager& Get();

    // False (and an error in the log) when the list is full.
    bool Register(CleanupFunction function);
    void Shutdown() override;
    int GetCount() const { return m_Count; }

    // A manager of one's own, for tests; the application uses Get().
    TSGlobalMemoryHolderManager() = default;

private:
    CleanupFunction m_Functions[kMaxFunctions] = {};
    int m_Count = 0;
};

// The 8-bit reference count a logic object carries for TSPtr. It saturates at
// 255: an object with that many holders is never deleted through the count
// (a leak) rather than deleted while still referenced.
struct TSRefCount8 {
    static constexpr u8 kSaturated = 255;

    void AddRef() {
        if (m_RefCount < kSaturated) ++m_RefCount;
    }
    // True when the count reached 0 and the object should go.
    bool ReleaseRef() {
        if (m_RefCount == kSaturated || m_RefCount == 0) return false;
        return --m_RefCount == 0;
    }
    u8 Get() const { return m_RefCount; }

    u8 m_RefCount = 0;
};

// How TSPtr counts: platform-library objects through their locked 32-bit
// count, everything else (logic objects) through AddRef()/Release(), where
// Release deletes the object when its count reaches 0.
template <class T, bool = std::is_base_of_v<PlatformLib::ReferenceCountedObject, T>>
struct TSPtrCounting {
    static void AddRef(T* p) { p->AddRef(); }
    static void Release(T* p) { p->Release(); }
};

template <class T>
struct TSPtrCounting<T, true> {
    static void AddRef(T* p) { p->PlatformLib::ReferenceCountedObject::AddRef(); }
    static void Release(T* p) { p->PlatformLib::ReferenceCountedObject::RemoveRef(); }
};

// An owning, counted reference to an object.
template <class T>
class TSPtr {
public:
    TSPtr() = default;
    TSPtr(T* object) { Set(object); }
    TSPtr(const TSPtr& other) { Set(other.m_Object); }
    ~TSPtr() { Set(nullptr); }
    TSPtr& operator=(const TSPtr& other) {
        Set(other.m_Object);
        return *this;
    }
    TSPtr& operator=(T* object) {
        Set(object);
        return *this;
    }

    // Nothing when `object` is held already; otherwise the new object gains
    // its reference before the old one loses its own.
    void Set(T* object) {
        if (object == m_Object) return;
        if (object) TSPtrCounting<T>::AddRef(object);
        T* old = m_Object;
        m_Object = object;
        if (old) TSPtrCounting<T>::Release(old);
    }
    void Clear() { Set(nullptr); }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const TSPtr& other) const { return m_Object == other.m_Object; }
    bool operator==(const T* object) const { return m_Object == object; }

private:
    T* m_Object = nullptr;
};

// A plain, non-owning pointer used as a property value (the entries of an
// enumeration whose values are shared objects).
template <class T>
class TSPointer {
public:
    TSPointer() = default;
    TSPointer(T* object) : m_Object(object) {}

    void Set(T* object) { m_Object = object; }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const TSPointer& other) const { return m_Object == other.m_Object; }
    bool operator<(const TSPointer& other) const { return m_Object < other.m_Object; }

private:
    T* m_Object = nullptr;
};
