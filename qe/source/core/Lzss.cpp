// The byte-oriented decoders of compressed members: the 4 KB-window LZSS of
// mode 1 and the sixteen-variant LZ of mode 4. Both check every read against
// the packed bytes and every write against the output.
#include "qe/Qez.h"

#include "MatchCopy.h"

#include <cstring>

namespace Qe {

// Returns true once n bytes are written, even if packed bytes remain. On false, out may already
// hold part of the result.
bool lzssDecode(unsigned char const* packed, int packedLength, unsigned char* out, int n,
                unsigned char const* window, u32 windowPosition)
{
    constexpr u32 kWindow = 4096;
    if (n < 0 || packedLength < 0)
        return false;
    unsigned char const* ip = packed;
    unsigned char const* const iend = packed + packedLength;
    unsigned char* op = out;
    unsigned char* const stop = out + n;
    // Limits how far a match may reach back before out: a windowPosition of 100 gives 100 bytes,
    // and 10000 gives 4096.
    u32 const history = windowPosition < kWindow ? windowPosition : kWindow;
    while (op < stop) {
        if (ip >= iend)
            return false;
        // Flags are used from the lowest bit up: 0 is a literal, 1 a match. Bits left over when
        // the output is full are ignored.
        unsigned flags = *ip++;
        for (int bit = 0; bit < 8 && op < stop; ++bit, flags >>= 1) {
            if ((flags & 1) == 0) {
                if (ip >= iend)
                    return false;
                *op++ = *ip++;
                continue;
            }
            if (iend - ip < 2)
                return false;
            unsigned x = ip[0];
            unsigned y = ip[1];
            ip += 2;
            // Lengths run from 3 to 18 and distances from 1 to 4096. For x = 0x21 and y = 0x01,
            // len is 1 + 3 = 4 and dist is 16 + 2 + 1 = 19.
            int len = static_cast<int>(x & 15) + 3;
            u32 dist = y * 16 + (x >> 4) + 1;
            u32 produced = static_cast<u32>(op - out);
            if (len > stop - op || dist > produced + history)
                return false;
            op = copyWindowedMatch(op, dist, len, produced, window, windowPosition, kWindow);
        }
    }
    return true;
}

bool qezDecompressT2(unsigned char const* packed, int packedLength, unsigned char* out, int n)
{
    if (n < 0 || packedLength < 0)
        return false;
    unsigned char const* ip = packed;
    unsigned char const* const iend = packed + packedLength;
    unsigned char* op = out;
    unsigned char* const stop = out + n;
    while (op < stop) {
        if (iend - ip < 2)
            return false;
        unsigned header = ip[0] | (ip[1] << 8);
        ip += 2;
        int count = static_cast<int>(header & 0x0FFF);
        int variant = static_cast<int>(header >> 12);
        if (variant == 0) {
            // Stored bytes: a count of 0 still means one byte, so a block holds 1 to 4096.
            int len = count + 1;
            if (iend - ip < len || stop - op < len)
                return false;
            std::memcpy(op, ip, static_cast<size_t>(len));
            ip += len;
            op += len;
            continue;
        }
        if (count == 0)
            return false;
        // Variants 1 to 15 give k from 1 to 5 and a shift of 0, 1 or 2. Variant 5 gives k = 2,
        // shift 1 and a distance mask of 1023.
        int const k = 1 + (variant - 1) / 3;
        int const unitShift = variant % 3 == 1 ? 0 : (variant % 3 == 2 ? 1 : 2);
        unsigned const distMask = (1u << (8 + k)) - 1;
        unsigned flags = 0;
        for (int item = 0; item < count; ++item, flags >>= 1) {
            if ((item & 7) == 0) {
                if (ip >= iend)
                    return false;
                flags = *ip++;
            }
            if ((flags & 1) == 0) {
                // Every item counted in the header must fit, so a block running past the output
                // fails.
                if (ip >= iend || op >= stop)
                    return false;
                *op++ = *ip++;
                continue;
            }
            if (iend - ip < 2)
                return false;
            unsigned x = ip[0];
            unsigned y = ip[1];
            ip += 2;
            // The k low bits of y extend the distance and the rest is the length. In variant 5, x
            // = 0x10 and y = 0x05 give len 1 + 3 = 4 and dist (272 + 1) << 1 = 546.
            int len = static_cast<int>(y >> k) + 3;
            size_t dist = static_cast<size_t>(((y * 256 + x) & distMask) + 1) << unitShift;
            // There is no earlier window here, so a match can reach back only into bytes this call
            // has written.
            if (dist > static_cast<size_t>(op - out) || len > stop - op)
                return false;
            op = copyMatch(op, static_cast<u32>(dist), len);
        }
    }
    return true;
}

} // namespace Qe
