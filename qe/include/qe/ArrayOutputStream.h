#pragma once
// Output streams into memory: the engine's arrays as targets of the print
// engine and of the binary writers. None of them can close or write raw
// (those are fatal); none of them writes past its storage: fixed storage
// keeps what fits and drops the rest.
#include "qe/Array.h"
#include "qe/Fatal.h"
#include "qe/Stream.h"

#include <cstring>

namespace Qe {

namespace StreamDetail {
[[noreturn]] inline void noRawWrite()
{
    fatal("array output stream: writeRaw is not supported");
}
} // namespace StreamDetail

template <class Storage, class Char>
class ArrayOutputStream;

template <class Storage, class Char>
class FixedArrayOutputStream;

// Appends to a caller's growing byte array; the position is its count.
template <>
class ArrayOutputStream<StaticArrayBase<char>, char> : public OutputStream {
public:
    // Appending needs room to grow, so the array must be a DynamicArray.
    explicit ArrayOutputStream(DynamicArray<char>& array) : m_array(&array) {}
    void close() override {}
    int writeRaw(void const*, int) override { StreamDetail::noRawWrite(); }
    void writeSafe(void const* p, int n) override
    {
        if (n > 0) m_array->addArray(static_cast<const char*>(p), n);
    }
    int position() const override { return m_array->count; }

    DynamicArray<char>* m_array;
};

// 16-bit characters into a caller's array at a running index. The view's
// count is the room: characters beyond it are dropped.
template <>
class ArrayOutputStream<StaticArrayBase<unsigned short>, unsigned short> : public OutputStream {
public:
    explicit ArrayOutputStream(StaticArrayBase<unsigned short>& array) : m_array(&array) {}
    void close() override {}
    int writeRaw(void const*, int) override { StreamDetail::noRawWrite(); }
    void writeSafe(void const* p, int n) override
    {
        int chars = n > 0 ? n / 2 : 0;
        const int room = m_array->count - m_index;
        if (chars > room) chars = room > 0 ? room : 0;
        if (chars > 0) std::memcpy(m_array->items + m_index, p, static_cast<size_t>(chars) * 2);
        m_index += chars;
    }
    int position() const override { return m_index; }

    StaticArrayBase<unsigned short>* m_array;
    s32 m_index = 0;
};

// A byte array of fixed capacity: stores while room remains, drops the rest.
template <>
class FixedArrayOutputStream<FenceArray<char, DefaultMemoryAllocator>, char> : public OutputStream {
public:
    FixedArrayOutputStream() = default;
    explicit FixedArrayOutputStream(int capacity) { m_array.allocate(capacity); }
    void close() override {}
    int writeRaw(void const*, int) override { StreamDetail::noRawWrite(); }
    void writeSafe(void const* p, int n) override
    {
        if (n > 0) m_array.addArrayClipped(static_cast<const char*>(p), n);
    }
    int position() const override { return m_array.count; }

    FenceArray<char, DefaultMemoryAllocator> m_array;
};

// Inline bytes (4096 and 16384 are the sizes in use). Text that would pass
// the end is dropped rather than written over what follows the buffer.
template <int N>
class ArrayOutputStream<EmbeddedFenceArray<char, N>, char> : public OutputStream {
public:
    void close() override {}
    int writeRaw(void const*, int) override { StreamDetail::noRawWrite(); }
    void writeSafe(void const* p, int n) override
    {
        const int room = N - m_array.count;
        const int take = n < room ? n : room;
        if (take > 0) {
            std::memcpy(m_array.items + m_array.count, p, static_cast<size_t>(take));
            m_array.count += take;
        }
    }
    int position() const override { return m_array.count; }

    EmbeddedFenceArray<char, N> m_array;
};

// 1024 inline bytes, then a growing heap array.
template <>
class ArrayOutputStream<CompoundArray<EmbeddedFenceArray<char, 1024>, DynamicArray<char, ExponentialGrowth<512>, DefaultMemoryAllocator>>, char>
    : public OutputStream {
public:
    void close() override {}
    int writeRaw(void const*, int) override { StreamDetail::noRawWrite(); }
    void writeSafe(void const* p, int n) override
    {
        if (n > 0) m_array.addArray(static_cast<const char*>(p), n);
    }
    int position() const override { return m_array.length(); }

    CompoundArray<EmbeddedFenceArray<char, 1024>, DynamicArray<char, ExponentialGrowth<512>, DefaultMemoryAllocator>> m_array;
};

} // namespace Qe
