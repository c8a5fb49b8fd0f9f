/*
 * Recycles freed blocks through a linked list, newest first, with one mutex guarding the list and
 * both counters while the heap calls stay outside it.
 */
#include "CTessel/Common/Memory/ObjectPool.h"

#include <new>

ObjectPool::ObjectPool(int itemSize, int reserve)
    // A free block holds the list link, so no block is smaller than that.
    : m_ItemSize(itemSize < static_cast<int>(sizeof(FreeBlock)) ? static_cast<int>(sizeof(FreeBlock)) : itemSize),
      m_Reserve(reserve) {}

ObjectPool::~ObjectPool() { Shutdown(); }

void* ObjectPool::Alloc(int size) {
    {
        Qe::MutexLock hold(m_Lock);
        ++m_Live;
        if (size <= m_ItemSize && m_FreeList) {
            FreeBlock* block = m_FreeList;
            m_FreeList = block->next;
            --m_FreeCount;
            return block;
        }
    }
    // Every block has at least m_ItemSize bytes, so any freed one can serve a normal request: with
    // item size 24, a 40-byte block may later answer a request for 10.
    const int bytes = size > m_ItemSize ? size : m_ItemSize;
    return ::operator new(static_cast<std::size_t>(bytes));
}

void ObjectPool::Free(void* block) {
    if (!block) return;
    Qe::MutexLock hold(m_Lock);
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_FreeList;
    m_FreeList = freed;
    ++m_FreeCount;
    --m_Live;
}

void ObjectPool::Shutdown() {
    FreeBlock* list;
    {
        Qe::MutexLock hold(m_Lock);
        // Detaching the list under the lock lets other threads carry on with an empty one.
        list = m_FreeList;
        m_FreeList = nullptr;
        m_FreeCount = 0;
    }
    while (list) {
        // The link lies inside the block, so it is read before the delete.
        FreeBlock* next = list->next;
        ::operator delete(static_cast<void*>(list));
        list = next;
    }
}

int ObjectPool::GetLiveCount() const {
    Qe::MutexLock hold(m_Lock);
    return m_Live;
}

int ObjectPool::GetFreeCount() const {
    Qe::MutexLock hold(m_Lock);
    return m_FreeCount;
}
