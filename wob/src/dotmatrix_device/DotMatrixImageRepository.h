#pragma once
// The dot bytes every dot-matrix image of the process shares: identical
// frames and glyphs, of one table or of the next, keep one copy (global
// dotMatrixImageRepository). The copies live in the game's block allocator.
//
// The stage switcher loads the next table before it destroys the current
// one, so the leaving table's flow object asks for the copies to be freed
// while the newcomer's device already uses them: the repository frees them
// (and empties the block allocator, which only devices use) only when no
// device is alive.
#include "qe/Array.h"
#include "qe/Types.h"

#include <atomic>

class DotMatrixImageRepository {
public:
    DotMatrixImageRepository();
    ~DotMatrixImageRepository();
    DotMatrixImageRepository(const DotMatrixImageRepository&) = delete;
    DotMatrixImageRepository& operator=(const DotMatrixImageRepository&) = delete;

    // The shared copy of the bytes (a new one when no equal copy exists).
    const u8* add(const u8* data, int length);
    // Frees every shared copy when no device is alive; true when it did.
    bool destroy();

    int copyCount() const { return m_Nodes.count; }
    // How often the copies were freed (tests).
    int destroyCount() const { return m_Destroys; }

    // Devices announce their life here.
    void deviceCreated() { ++m_LiveDevices; }
    void deviceDestroyed() { --m_LiveDevices; }
    int liveDevices() const { return m_LiveDevices.load(); }

private:
    struct Node {
        u32 hash;
        const u8* data;
        int length;
        int next;
    };
    int m_Buckets[256];
    Qe::DynamicArray<Node> m_Nodes;
    int m_Destroys = 0;
    std::atomic<int> m_LiveDevices{0};
};

extern DotMatrixImageRepository dotMatrixImageRepository;
