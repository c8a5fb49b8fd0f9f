/*
 * Hands out memory by advancing a fill mark through large blocks and frees it all at once at
 * shutdown; single allocations cannot be returned, and no destructors run for what was built in
 * them. The last block in the list is the one being filled, and the text copiers all draw on
 * AllocateRaw. Separately, a fixed-size list keeps clean-up functions until its Shutdown runs
 * them.
 */
#include "CTessel/Common/TSMemory.h"

#include "CTessel/Common/TSLog.h"

#include <cstring>
#include <new>
#include <type_traits>

// ---- TSBlockAllocator -------------------------------------------------------

TSBlockAllocator::TSBlockAllocator(unsigned blockSize, bool terminateStrings)
    : m_BlockSize(blockSize ? blockSize : kDefaultBlockSize), m_TerminateStrings(terminateStrings) {}

TSBlockAllocator::~TSBlockAllocator() { Shutdown(); }

TSBlockAllocator& TSBlockAllocator::GetGlobalAllocator() {
    static TSBlockAllocator allocator(kDefaultBlockSize, true);
    return allocator;
}

// Tests against the used part, so an address in a block's unfilled tail is not held.
bool TSBlockAllocator::Holds(const void* p) const {
    const char* at = static_cast<const char*>(p);
    for (const Block& block : m_Blocks)
        if (at >= block.data && at < block.data + block.used) return true;
    return false;
}

void* TSBlockAllocator::AllocateRaw(size_t size, size_t align) {
    // The mask arithmetic below needs a power of two, so zero and other values become 16.
    if (align == 0 || (align & (align - 1)) != 0) align = 16;
    if (align > 16) align = 16; // blocks come from operator new[], aligned to 16
    if (size == 0) size = 1;

    if (m_Blocks.count > 0) {
        Block& current = m_Blocks.last();
        // Rounds the fill mark up: used 5 with align 4 gives (5 + 3) & ~3 = 8.
        const size_t at = (current.used + align - 1) & ~(align - 1);
        // The first test guards the subtraction: a full block of 100 bytes with align 8 gives at =
        // 104, and 100 - 104 would wrap to a huge unsigned value.
        if (at <= current.size && size <= current.size - at) {
            current.used = at + size;
            m_BytesAllocated += size;
            return current.data + at;
        }
    }

    if (size > m_BlockSize) {
        // An outsize request gets a block of its own, slotted in before the
        // block being filled so that block's free room is not lost.
        Block own{static_cast<char*>(::operator new[](size, std::align_val_t(16))), size, size};
        if (m_Blocks.count > 0)
            m_Blocks.addAt(m_Blocks.count - 1, own);
        else
            m_Blocks.add(own);
        m_BytesAllocated += size;
        return own.data;
    }

    Block fresh{static_cast<char*>(::operator new[](m_BlockSize, std::align_val_t(16))), m_BlockSize, size};
    m_Blocks.add(fresh);
    m_BytesAllocated += size;
    return fresh.data;
}

// The result's length leaves out the closing zero. Null text yields an empty string that still
// points into a block.
TSStr TSBlockAllocator::Allocate(const char* text, unsigned length) {
    TSStr result;
    if (!text) length = 0;
    char* copy = static_cast<char*>(AllocateRaw(length + (m_TerminateStrings ? 1 : 0), 1));
    if (length) std::memcpy(copy, text, length);
    if (m_TerminateStrings) copy[length] = 0;
    result.Ref(copy, length);
    return result;
}

namespace {

// 8-bit text is widened one unit per byte (unsigned, no UTF-8 decoding).
template <class C>
TSUcs2 allocateUnits(TSBlockAllocator& allocator, const C* text, unsigned length) {
    if (!text) length = 0;
    u16* copy = static_cast<u16*>(allocator.AllocateRaw((length + 1) * sizeof(u16), alignof(u16)));
    // Going through the unsigned type keeps a char of 0xE9 at 0x00E9; where char is signed, direct
    // conversion would give 0xFFE9.
    for (unsigned i = 0; i < length; ++i) copy[i] = u16(std::make_unsigned_t<C>(text[i]));
    copy[length] = 0;
    TSUcs2 result;
    result.Ref(copy, length);
    return result;
}

} // namespace

TSUcs2 TSBlockAllocator::AllocateUcs2(const char* text, unsigned length) { return allocateUnits(*this, text, length); }

TSUcs2 TSBlockAllocator::AllocateUcs2(const u16* text, unsigned length) { return allocateUnits(*this, text, length); }

// Every pointer and text handed out before dangles afterwards.
void TSBlockAllocator::Shutdown() {
    for (const Block& block : m_Blocks) ::operator delete[](block.data, std::align_val_t(16));
    m_Blocks.destroy();
    m_BytesAllocated = 0;
}

// ---- TSGlobalMemoryHolderManager ---------------------------------------------

TSGlobalMemoryHolderManager& TSGlobalMemoryHolderManager::Get() {
    static TSGlobalMemoryHolderManager manager;
    return manager;
}

// Null and repeated functions are accepted: Shutdown skips a null and runs a repeated one once per
// registration.
bool TSGlobalMemoryHolderManager::Register(CleanupFunction function) {
    if (m_Count >= kMaxFunctions) {
        log_ts.write(Qe::ERROR, "global memory holder: more than %n clean-up functions; one is not registered",
                     int(kMaxFunctions));
        return false;
    }
    m_Functions[m_Count++] = function;
    return true;
}

void TSGlobalMemoryHolderManager::Shutdown() {
    // Taken off the list before it runs: a function that registers again
    // must not run in this pass.
    const int count = m_Count;
    // A local copy, since a function that registers during the pass writes into m_Functions from
    // slot 0 again.
    CleanupFunction functions[kMaxFunctions];
    for (int i = 0; i < count; ++i) functions[i] = m_Functions[i];
    m_Count = 0;
    for (int i = 0; i < count; ++i)
        if (functions[i]) functions[i]();
}
