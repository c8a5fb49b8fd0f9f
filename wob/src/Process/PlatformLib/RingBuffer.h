#pragma once
// A paged ring of short-lived buffers: frames to send and received payloads
// are cut in order from pooled pages of PageSize bytes, so building and
// receiving frames allocates nothing once the pools are warm.
//
// Collection is strictly first in, first out: a buffer still held elsewhere
// keeps every younger entry (and its page) alive until it is let go.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Job.h"
#include "Process/PlatformLib/Lock.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace PlatformLib {

// One page of the ring; its storage is part of the pooled object, so a page
// taken from the pool costs no further allocation.
template <int PageSize>
class DynamicRingBufferPage : public ReferenceCountedObject {
public:
    // Provided, so that taking a page does not clear it first.
    DynamicRingBufferPage() {}

    static void* operator new(std::size_t n) { return PooledObject<DynamicRingBufferPage>::Allocate(n); }
    static void operator delete(void* p) { PooledObject<DynamicRingBufferPage>::Release(p); }

    char* GetData() { return m_Storage; }

private:
    alignas(16) char m_Storage[PageSize];
};

template <int PageSize>
struct RBufferEntry {
    // Set on the last entry cut from a page only: entries leave in order,
    // so that one keeps the page alive for all of them, and the other cuts
    // cost no count changes.
    RCOReference<DynamicRingBufferPage<PageSize>> page;
    RCOReference<WriteBuffer> buffer;
    s32 size = 0; // as cut: a holder may have grown or detached the buffer since
};

template <int PageSize>
class DynamicRingBufferBase {
public:
    DynamicRingBufferBase() : m_Entries(16) {}
    ~DynamicRingBufferBase() = default;
    DynamicRingBufferBase(const DynamicRingBufferBase&) = delete;
    DynamicRingBufferBase& operator=(const DynamicRingBufferBase&) = delete;

    // A buffer of `size` bytes in use (its length is `size`), its start
    // aligned to `alignment` (0 or 1: none). Sizes above a page get a buffer
    // of their own that the ring does not track.
    RCOReference<WriteBuffer> GetBuffer(int size, int alignment) {
        if (size < 0) size = 0;
        CollectGarbage();
        if (size > PageSize) {
            RCOReference<WriteBuffer> separate(new WriteBuffer(size));
            separate->SetLength(size);
            return separate;
        }
        int offset = m_CurrentPage ? AlignedOffset(m_CurrentPage->GetData(), m_PageOffset, alignment) : PageSize + 1;
        if (offset > PageSize || PageSize - offset < size) {
            // The newest entry, if any, was cut from the page now left.
            if (RBufferEntry<PageSize>* newest = m_Entries.PeekBack())
                newest->page = static_cast<RCOReference<DynamicRingBufferPage<PageSize>>&&>(m_CurrentPage);
            m_CurrentPage = new DynamicRingBufferPage<PageSize>();
            offset = AlignedOffset(m_CurrentPage->GetData(), 0, alignment);
        }
        char* at = m_CurrentPage->GetData() + offset;
        RCOReference<WriteBuffer> buffer;
        if (m_SpareCount > 0) {
            buffer = static_cast<RCOReference<WriteBuffer>&&>(m_Spares[--m_SpareCount]);
            buffer->Set(at, size);
            buffer->SetPosition(0);
        } else {
            buffer = WriteBuffer::Attach(at, size);
        }
        buffer->SetLength(size);
        // Only this ring holds the buffer so far (a spare, or a new one): the
        // entry's reference costs no locked instruction.
        m_Entries.Push(RBufferEntry<PageSize>{{}, RCOReference<WriteBuffer>::Unshared(buffer.Get()), size});
        m_PageOffset = offset + size;
        m_UsedBytes += size;
        return buffer;
    }

    // Pops the oldest entries while nobody but the ring holds their buffer.
    void CollectGarbage() {
        while (RBufferEntry<PageSize>* oldest = m_Entries.PeekFront()) {
            if (oldest->buffer && oldest->buffer->GetReferenceCount() > 1) break;
            m_UsedBytes -= oldest->size;
            RBufferEntry<PageSize> gone;
            m_Entries.Pop(gone);
            // Nobody else can reach the buffer object: it is kept for the
            // next cut instead of going back to its pool (unless a holder
            // gave it storage of its own).
            if (gone.buffer && !gone.buffer->OwnsData() && m_SpareCount < kSpares)
                m_Spares[m_SpareCount++] = static_cast<RCOReference<WriteBuffer>&&>(gone.buffer);
        }
    }

    // Drops every entry; holders keep an empty buffer (no data, size 0).
    void Clear() {
        RBufferEntry<PageSize> entry;
        while (m_Entries.Pop(entry)) {
            if (entry.buffer) entry.buffer->Set(nullptr, 0);
            entry = RBufferEntry<PageSize>();
        }
        m_CurrentPage.Clear();
        m_PageOffset = 0;
        m_UsedBytes = 0;
    }

    int GetUsedBytes() const { return m_UsedBytes; }
    int GetEntryCount() { return m_Entries.GetCount(); }
    int GetPageOffset() const { return m_PageOffset; }
    bool HasCurrentPage() const { return !m_CurrentPage.IsNull(); }

private:
    static int AlignedOffset(char* page, int offset, int alignment) {
        if (alignment <= 1) return offset;
        const uintptr_t at = reinterpret_cast<uintptr_t>(page) + static_cast<uintptr_t>(offset);
        const uintptr_t a = static_cast<uintptr_t>(alignment);
        const uintptr_t aligned = (at + a - 1) / a * a;
        return offset + static_cast<int>(aligned - at);
    }

    static constexpr int kSpares = 32;

    s32 m_UsedBytes = 0;
    QueueBase<RBufferEntry<PageSize>, NoLock> m_Entries;
    RCOReference<WriteBuffer> m_Spares[kSpares];
    int m_SpareCount = 0;
    RCOReference<DynamicRingBufferPage<PageSize>> m_CurrentPage;
    s32 m_PageOffset = 0;
};

// The ring behind a lock: buffers may be asked for from several threads.
template <class LockType, int PageSize>
class DynamicRingBufferBaseLock : public DynamicRingBufferBase<PageSize> {
public:
    RCOReference<WriteBuffer> GetBuffer(int size, int alignment) {
        m_Lock.Lock(true);
        RCOReference<WriteBuffer> buffer = DynamicRingBufferBase<PageSize>::GetBuffer(size, alignment);
        m_Lock.Unlock();
        return buffer;
    }
    void CollectGarbage() {
        m_Lock.Lock(true);
        DynamicRingBufferBase<PageSize>::CollectGarbage();
        m_Lock.Unlock();
    }
    void Clear() {
        m_Lock.Lock(true);
        DynamicRingBufferBase<PageSize>::Clear();
        m_Lock.Unlock();
    }

private:
    LockType m_Lock;
};

// The ring for one thread (or behind the owner's own lock).
template <int PageSize>
class DynamicRingBuffer : public DynamicRingBufferBase<PageSize> {};

// The ring for several threads: a spin lock, held for a few dozen
// instructions, less than a mutex takes to lock and unlock. A thread may
// claim the ring (the one that cuts most, such as the main thread that
// builds and receives the frames): its cuts then come from a ring of its own
// without the lock, whose buffers go to any thread like the others. The
// owner's ring is collected, cleared and counted only on the owner's thread;
// calls from other threads see the shared ring alone.
template <int PageSize>
class ThreadSafeDynamicRingBuffer : public DynamicRingBufferBaseLock<SpinLock, PageSize> {
    using Shared = DynamicRingBufferBaseLock<SpinLock, PageSize>;

public:
    // The calling thread owns the ring from now on unless another thread
    // claimed it first; true when the caller is the owner. The claim lasts
    // the ring's life.
    bool Claim() {
        std::thread::id none;
        const std::thread::id self = std::this_thread::get_id();
        m_Owner.compare_exchange_strong(none, self, std::memory_order_relaxed);
        return m_Owner.load(std::memory_order_relaxed) == self;
    }
    bool IsOwnedByThisThread() const {
        return m_Owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    RCOReference<WriteBuffer> GetBuffer(int size, int alignment) {
        if (IsOwnedByThisThread()) return m_Own.GetBuffer(size, alignment);
        return Shared::GetBuffer(size, alignment);
    }
    void CollectGarbage() {
        if (IsOwnedByThisThread()) m_Own.CollectGarbage();
        Shared::CollectGarbage();
    }
    void Clear() {
        if (IsOwnedByThisThread()) m_Own.Clear();
        Shared::Clear();
    }
    int GetUsedBytes() const {
        return Shared::GetUsedBytes() + (IsOwnedByThisThread() ? m_Own.GetUsedBytes() : 0);
    }
    int GetEntryCount() {
        return Shared::GetEntryCount() + (IsOwnedByThisThread() ? m_Own.GetEntryCount() : 0);
    }

private:
    std::atomic<std::thread::id> m_Owner{};
    DynamicRingBufferBase<PageSize> m_Own;
};

} // namespace PlatformLib
