/*
 * Interns byte blocks: equal contents give the same pointer, found through 256 hash buckets whose
 * chains link nodes by index. Callers share the copies, so the bytes must not change, and
 * destroy() ends the life of every pointer handed out.
 */
#include "dotmatrix_device/DotMatrixImageRepository.h"

#include "qe/Checksum.h"
#include "shell/Globals.h"

#include <cstring>

DotMatrixImageRepository dotMatrixImageRepository;

DotMatrixImageRepository::DotMatrixImageRepository() {
    for (int& b : m_Buckets) b = -1;
}

// At exit only the node array goes; the copies went with the allocator.
DotMatrixImageRepository::~DotMatrixImageRepository() = default;

const u8* DotMatrixImageRepository::add(const u8* data, int length) {
    const u32 hash = Qe::fastJenkinsHash(data, length);
    int& head = m_Buckets[hash & 0xFF];
    for (int i = head; i >= 0; i = m_Nodes[i].next) {
        const Node& n = m_Nodes[i];
        if (n.hash == hash && n.length == length && std::memcmp(n.data, data, static_cast<size_t>(length)) == 0)
            return n.data;
    }
    u8* copy = static_cast<u8*>(gameAllocator.allocate(length));
    if (length > 0) std::memcpy(copy, data, static_cast<size_t>(length));
    m_Nodes.add(Node{hash, copy, length, head});
    head = m_Nodes.count - 1;
    return copy;
}

bool DotMatrixImageRepository::destroy() {
    if (m_LiveDevices.load() > 0) return false;
    // The buckets hold node indices, so they have to be emptied together with the node array.
    for (int& b : m_Buckets) b = -1;
    m_Nodes.destroy();
    gameAllocator.destroy();
    ++m_Destroys;
    return true;
}
