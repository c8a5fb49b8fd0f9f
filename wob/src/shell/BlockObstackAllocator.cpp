/*
 * Serves small requests from the end of the newest block and larger ones from buffers of their
 * own, and lists both so that destroy() can release them together.
 */
#include "shell/BlockObstackAllocator.h"

#include "qe/Fatal.h"

#include <cstdlib>
#include <new>

namespace {
// Marks the allocator busy for one call; a second caller at the same time is
// a second thread, which the allocator does not support.
class SingleUser {
public:
    explicit SingleUser(std::atomic<int>& users) : m_users(users) {
        if (m_users.fetch_add(1) != 0) Qe::fatal("BlockObstackAllocator: used from two threads at once");
    }
    ~SingleUser() { m_users.fetch_sub(1); }

private:
    std::atomic<int>& m_users;
};
} // namespace

void* BlockObstackAllocator::newBuffer_(std::size_t size) {
    return ::operator new(size, std::align_val_t(Alignment));
}

void* BlockObstackAllocator::allocate(int size) {
    SingleUser guard(m_users);
    if (size < 0) Qe::fatal("BlockObstackAllocator: negative size");
    // Rounds up to a multiple of 16, in 64 bits so that a size near the int maximum cannot
    // overflow: 17 becomes 32. A rounded 0 still takes 16 bytes, which keeps its address unique.
    const long long rounded = (static_cast<long long>(size) + Alignment - 1) & ~static_cast<long long>(Alignment - 1);
    const long long needed = rounded == 0 ? Alignment : rounded;
    if (needed > OwnBufferThreshold) {
        u8* own = static_cast<u8*>(newBuffer_(static_cast<std::size_t>(needed)));
        m_ownBuffers.add(own);
        return own;
    }
    if (m_used + needed > BlockSize) {
        m_blocks.add(static_cast<u8*>(newBuffer_(BlockSize)));
        m_used = 0;
    }
    u8* p = m_blocks[m_blocks.count - 1] + m_used;
    m_used += static_cast<int>(needed);
    return p;
}

void BlockObstackAllocator::destroy() {
    SingleUser guard(m_users);
    for (int i = 0; i < m_blocks.count; ++i) ::operator delete(m_blocks[i], std::align_val_t(Alignment));
    for (int i = 0; i < m_ownBuffers.count; ++i) ::operator delete(m_ownBuffers[i], std::align_val_t(Alignment));
    m_blocks.destroy();
    m_ownBuffers.destroy();
    // With no block left, the full mark makes the next allocate() add one before it indexes the
    // list.
    m_used = BlockSize;
}
