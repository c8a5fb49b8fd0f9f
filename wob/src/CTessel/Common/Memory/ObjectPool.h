#pragma once
// A free-list allocator of fixed-size blocks, and the per-class pool that
// pooled classes (buffers, display messages, timers) allocate from.
//
// Blocks go back to the heap only at Shutdown; a freed block is handed out
// again first (last freed, first reused), which keeps hot objects in cache.
// The pool is locked: pooled buffers are created on the main thread and may
// be released by whichever thread drops the last reference.
#include "CTessel/Common/Memory/Shutdownable.h"
#include "qe/Thread.h"

#include <cstddef>

class ObjectPool : public Shutdownable {
public:
    // `reserve` is the free-list size the pool expects to need; the free
    // list is threaded through the freed blocks themselves, so it never
    // allocates and the value is kept for information only.
    ObjectPool(int itemSize, int reserve);
    ~ObjectPool() override; // Shutdown(); blocks still in use are not touched

    // The most recently freed block when there is one, otherwise a new heap
    // block. A request larger than the item size always gets a new block of
    // its own size (a pooled block would be too small).
    void* Alloc(int size);
    // Puts the block on the free list. Null is ignored.
    void Free(void* block);
    // Frees every block on the free list. Blocks in use stay valid and may
    // still be given back with Free later.
    void Shutdown() override;

    int GetItemSize() const { return m_ItemSize; }
    int GetReserve() const { return m_Reserve; }
    int GetLiveCount() const;
    int GetFreeCount() const;

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    int m_ItemSize;
    int m_Reserve;
    int m_Live = 0;
    int m_FreeCount = 0;
    FreeBlock* m_FreeList = nullptr;
    mutable Qe::Mutex m_Lock;
};

// The pool of one class: item size sizeof(T), reserve 16. A pooled class
// routes its allocation through it:
//   static void* operator new(std::size_t n) { return PooledObject<X>::Allocate(n); }
//   static void operator delete(void* p) { PooledObject<X>::Release(p); }
// Each class names its own pool, so a derived class never shares a pool with
// its base.
template <class T>
class PooledObject {
public:
    static ObjectPool& GetObjectPool() {
        // Created on first use and kept to the end of the process: an object
        // released by a static destructor after the exit handlers ran must
        // still find its pool.
        static ObjectPool* pool = new ObjectPool(static_cast<int>(sizeof(T)), 16);
        return *pool;
    }
    static void* Allocate(std::size_t n) { return GetObjectPool().Alloc(static_cast<int>(n)); }
    static void Release(void* p) { GetObjectPool().Free(p); }
};
