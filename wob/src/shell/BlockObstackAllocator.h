#pragma once
// An obstack over pooled blocks: allocations are carved from 64 KiB blocks,
// 16-byte aligned, and never freed one by one; destroy() returns everything
// at once. A request larger than a quarter block gets a buffer of its own so
// that it does not waste the rest of a block. The dot-matrix device fills it
// on the loader thread while nobody else allocates, so there is no lock: a
// second thread allocating at the same time is a programming error, caught
// by an assertion.
#include "qe/Array.h"
#include "qe/Types.h"

#include <atomic>
#include <cstddef>

class BlockObstackAllocator {
public:
    static constexpr int BlockSize = 64 * 1024;
    static constexpr int Alignment = 16;
    static constexpr int OwnBufferThreshold = BlockSize / 4;

    BlockObstackAllocator() = default;
    ~BlockObstackAllocator() { destroy(); }
    BlockObstackAllocator(const BlockObstackAllocator&) = delete;
    BlockObstackAllocator& operator=(const BlockObstackAllocator&) = delete;

    // Never null; a negative size is fatal. Size 0 gives a unique address.
    void* allocate(int size);
    // Does nothing: memory returns with destroy().
    void free(void*) {}
    // Frees every block and own buffer; the allocator stays usable.
    void destroy();

    int blockCount() const { return m_blocks.count; }
    int ownBufferCount() const { return m_ownBuffers.count; }

private:
    void* newBuffer_(std::size_t size);

    Qe::DynamicArray<u8*> m_blocks;
    Qe::DynamicArray<u8*> m_ownBuffers;
    int m_used = BlockSize;  // in the last block; full when there is none
    std::atomic<int> m_users{0};
};
