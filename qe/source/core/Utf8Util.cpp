/*
 * Steps through, decodes and encodes UTF-8. One getAndAdvance trusts its input and reads as many
 * bytes as the lead byte asks for; the other takes an end pointer and returns invalid for
 * malformed or truncated sequences. The encoder works on single 16-bit units, and encodedSize
 * follows the same size rules, so it can be used to size the output buffer.
 */
#include "qe/Utf8Util.h"

namespace Qe {

// Looks only at the lead byte and expects a valid one: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3
// and 0xF0 gives 4.
int Utf8Util::sequenceLength(char lead)
{
    const u8 b = static_cast<u8>(lead);
    if (b < 0x80)
        return 1;
    if ((b & 0x20) == 0)
        return 2;
    if ((b & 0x10) != 0)
        return 4;
    return 3;
}

const char* Utf8Util::advance(const char* p)
{
    return p + sequenceLength(*p);
}

const char* Utf8Util::advance(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        p = advance(p);
    return p;
}

// The caller must ensure that the whole sequence is readable. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
u32 Utf8Util::getAndAdvance(const char*& p)
{
    const u8* s = reinterpret_cast<const u8*>(p);
    const u32 b = s[0];
    if (b < 0x80) {
        p += 1;
        return b;
    }
    if ((b & 0x20) == 0) {
        p += 2;
        return ((b & 0x1F) << 6) | (s[1] & 0x3Fu);
    }
    if ((b & 0x10) == 0) {
        p += 3;
        return ((b & 0x0F) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    }
    p += 4;
    return ((b & 0x07) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
}

u32 Utf8Util::getAndAdvance(const char*& p, const char* end)
{
    if (p >= end)
        return invalid;
    const u32 b = static_cast<u8>(*p);
    // Advancing before any check means a loop over bad input still moves forward.
    ++p;
    if (b < 0x80)
        return b;
    // Rejects a continuation byte in lead position and leads that no sequence of up to four bytes
    // uses.
    if (b < 0xC0 || b >= 0xF8)
        return invalid;

    int continuations;
    u32 value;
    u32 minimum;
    if (b < 0xE0) {
        continuations = 1;
        value = b & 0x1F;
        minimum = 0x80;
    } else if (b < 0xF0) {
        continuations = 2;
        value = b & 0x0F;
        minimum = 0x800;
    } else {
        continuations = 3;
        value = b & 0x07;
        minimum = 0x10000;
    }
    for (int i = 0; i < continuations; ++i) {
        if (p >= end)
            return invalid;
        const u32 c = static_cast<u8>(*p);
        // A byte that fails the next test is consumed as well, so decoding resumes after it.
        ++p;
        if ((c & 0xC0) != 0x80)
            return invalid;
        value = (value << 6) | (c & 0x3F);
    }
    // Rejects overlong forms: C0 80 decodes to 0, below the two-byte minimum of 0x80.
    if (value < minimum)
        return invalid;
    // Three continuation bytes can carry values up to 0x1FFFFF, beyond the last code point.
    if (continuations == 3 && value > 0x10FFFF)
        return invalid;
    return value;
}

// Returns the bytes written, without a terminator, or -1 when the next unit does not fit whole;
// the units before it are then already in out.
int Utf8Util::encode(const u16* text, int length, char* out, int capacity)
{
    int written = 0;
    for (int i = 0; i < length; ++i) {
        const u32 c = text[i];
        if (c < 0x80) {
            if (written + 1 > capacity)
                return -1;
            out[written++] = static_cast<char>(c);
        } else if (c < 0x800) {
            if (written + 2 > capacity)
                return -1;
            out[written++] = static_cast<char>(0xC0 | (c >> 6));
            out[written++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            if (written + 3 > capacity)
                return -1;
            // 0x20AC becomes E2 82 AC. Surrogates are not paired, so each half takes three bytes
            // of its own.
            out[written++] = static_cast<char>(0xE0 | (c >> 12));
            out[written++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return written;
}

int Utf8Util::encodedSize(const u16* text, int length)
{
    int size = 0;
    for (int i = 0; i < length; ++i) {
        const u32 c = text[i];
        // Must keep the same limits as encode, or buffers sized by it would not match.
        size += c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
    }
    return size;
}

} // namespace Qe
