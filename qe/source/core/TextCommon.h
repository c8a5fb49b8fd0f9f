#pragma once
// What the 8-bit and the 16-bit text types share: one code unit is a char or
// a u16, and everything below is written once over the unit type.
#include "qe/Array.h"
#include "qe/Fatal.h"
#include "qe/Stream.h"
#include "qe/Types.h"

#include <cstring>

namespace Qe::TextDetail {

inline s32 clampedLength(s32 length)
{
    return length > 0 ? length : 0;
}

// -1, 0 or 1: the first unit that differs decides (as `key` ranks it), then
// the length.
template <class Unit, class Key>
int compareUnits(const Unit* a, s32 la, const Unit* b, s32 lb, Key key)
{
    const s32 common = la < lb ? la : lb;
    for (s32 i = 0; i < common; ++i) {
        const auto x = key(a[i]);
        const auto y = key(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
}

// Equal lengths, and both null or both non-null with equal units.
template <class Unit>
bool equalUnits(const Unit* a, s32 la, const Unit* b, s32 lb)
{
    if (la != lb)
        return false;
    if (a == nullptr || b == nullptr)
        return a == b;
    return la <= 0 || std::memcmp(a, b, static_cast<size_t>(la) * sizeof(Unit)) == 0;
}

// The owning strings' buffers: exact-size arrays from array new, null for the
// null string. A new buffer is always complete before the old one is freed,
// so a string may be set from a view of itself.
template <class Unit>
void adoptBuffer(const Unit*& data, s32& length, const Unit* fresh, s32 freshLength)
{
    delete[] data;
    data = fresh;
    length = freshLength;
}

// Copies `count` units; null `from` stores the null string whatever count
// comes with it (a null pointer paired with a length would be read by every
// unit operation).
template <class Unit>
void assignCopy(const Unit*& data, s32& length, const Unit* from, s32 count)
{
    Unit* fresh = nullptr;
    s32 freshLength = 0;
    if (from != nullptr) {
        freshLength = clampedLength(count);
        fresh = new Unit[static_cast<size_t>(freshLength)];
        if (freshLength > 0)
            std::memcpy(fresh, from, static_cast<size_t>(freshLength) * sizeof(Unit));
    }
    adoptBuffer(data, length, fresh, freshLength);
}

template <class Unit>
void moveBuffer(const Unit*& data, s32& length, const Unit*& otherData, s32& otherLength)
{
    if (&data == &otherData)
        return;
    adoptBuffer(data, length, otherData, otherLength);
    otherData = nullptr;
    otherLength = 0;
}

// The C number conversions need a zero-terminated 8-bit copy; texts below
// 512 units get one on the stack. A 16-bit unit of 128 or more cannot be part
// of a number and is fatal.
template <class Unit>
class NumberText {
public:
    NumberText(const Unit* data, s32 length)
    {
        m_length = clampedLength(length);
        char* target = m_inline;
        if (m_length + 1 >= static_cast<s32>(sizeof(m_inline))) {
            m_heap = new char[static_cast<size_t>(m_length) + 1];
            target = m_heap;
        }
        if constexpr (sizeof(Unit) == 1) {
            if (m_length > 0)
                std::memcpy(target, data, static_cast<size_t>(m_length));
        } else {
            for (s32 i = 0; i < m_length; ++i) {
                if (data[i] >= 128)
                    fatal("16-bit number text holds a character that is not ASCII");
                target[i] = static_cast<char>(data[i]);
            }
        }
        target[m_length] = 0;
        m_text = target;
    }
    ~NumberText() { delete[] m_heap; }
    NumberText(const NumberText&) = delete;
    NumberText& operator=(const NumberText&) = delete;

    const char* text() const { return m_text; }
    bool isEmpty() const { return m_length == 0; }
    bool reachedEnd(const char* end) const { return end == m_text + m_length; }

private:
    char m_inline[513];
    char* m_heap = nullptr;
    const char* m_text = nullptr;
    s32 m_length = 0;
};

// Whether the whole text is one number to `convert` (a C conversion called
// as convert(text, &end)); an empty text is none.
template <class Unit, class Convert>
bool isWholeNumber(const Unit* data, s32 length, Convert convert)
{
    NumberText<Unit> t(data, length);
    if (t.isEmpty())
        return false;
    char* end = nullptr;
    convert(t.text(), &end);
    return t.reachedEnd(end);
}

// The number the whole text is; anything else is fatal with `message`. An
// empty text is fatal too unless `emptyIsZero`.
template <class Unit, class Convert>
auto wholeNumber(const Unit* data, s32 length, bool emptyIsZero, const char* message, Convert convert)
{
    NumberText<Unit> t(data, length);
    char* end = nullptr;
    using Value = decltype(convert(t.text(), &end));
    if (t.isEmpty()) {
        if (!emptyIsZero)
            fatal(message);
        return Value(0);
    }
    const Value value = convert(t.text(), &end);
    if (!t.reachedEnd(end))
        fatal(message);
    return value;
}

// Print output gathered in memory: 1024 inline bytes before it spills to the
// heap. Formatting goes here first, so a parameter may be the very string
// being set.
class GrowingOutput : public OutputStream {
public:
    void close() override {}
    int writeRaw(void const* p, int n) override
    {
        writeSafe(p, n);
        return n;
    }
    void writeSafe(void const* p, int n) override
    {
        if (n > 0)
            m_bytes.addArray(static_cast<const char*>(p), n);
    }
    int position() const override { return m_bytes.length(); }

    // An exact-size array of the units written (new[]); `length` receives
    // their count.
    template <class Unit>
    Unit* takeCopy(s32& length) const
    {
        const s32 bytes = m_bytes.length();
        length = bytes / static_cast<s32>(sizeof(Unit));
        // Rounded up, so a stray odd byte still lands inside the array.
        Unit* units = new Unit[static_cast<size_t>((bytes + sizeof(Unit) - 1) / sizeof(Unit))];
        m_bytes.copyTo(reinterpret_cast<char*>(units));
        return units;
    }

private:
    CompoundCharArray m_bytes;
};

// Print output into a fixed buffer of `capacity` units; what passes it is
// dropped.
template <class Unit>
class BoundedOutput : public OutputStream {
public:
    BoundedOutput(Unit* buffer, s32 capacity)
        : m_buffer(reinterpret_cast<char*>(buffer)), m_room(clampedLength(capacity) * static_cast<s32>(sizeof(Unit)))
    {
    }
    void close() override {}
    int writeRaw(void const* p, int n) override
    {
        const s32 before = m_written;
        writeSafe(p, n);
        return m_written - before;
    }
    void writeSafe(void const* p, int n) override
    {
        const s32 room = m_room - m_written;
        if (n > room)
            n = room;
        if (n <= 0)
            return;
        std::memcpy(m_buffer + m_written, p, static_cast<size_t>(n));
        m_written += n;
    }
    int position() const override { return m_written; }
    s32 units() const { return m_written / static_cast<s32>(sizeof(Unit)); }

private:
    char* m_buffer;
    s32 m_room;
    s32 m_written = 0;
};

} // namespace Qe::TextDetail
