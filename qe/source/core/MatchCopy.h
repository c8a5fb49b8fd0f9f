#pragma once
// The match copies of the LZ decoders. Callers check both ends first: the
// match lies behind op within what exists, and len fits before the output's
// end.
#include "qe/Types.h"

#include <cstring>

namespace Qe {

// Copies len bytes from dist behind op, with the result of a byte-by-byte
// copy (overlaps repeat the pattern); returns the new output position.
inline unsigned char* copyMatch(unsigned char* op, u32 dist, int len)
{
    unsigned char const* from = op - dist;
    if (dist >= 8) {
        while (len >= 8) {
            std::memcpy(op, from, 8);
            op += 8;
            from += 8;
            len -= 8;
        }
    }
    while (len-- > 0)
        *op++ = *from++;
    return op;
}

// As copyMatch, for decoders that continue a stream: a match longer than what
// this block produced starts in `window`, a ring of windowSize (a power of
// two) bytes whose next write position is windowPosition, and runs on into
// this block's own bytes.
inline unsigned char* copyWindowedMatch(unsigned char* op, u32 dist, int len, u32 produced,
                                        unsigned char const* window, u32 windowPosition, u32 windowSize)
{
    if (dist <= produced)
        return copyMatch(op, dist, len);
    u32 back = dist - produced;
    u32 from = windowPosition - back;
    while (len > 0 && back > 0) {
        *op++ = window[from++ & (windowSize - 1)];
        --back;
        --len;
    }
    while (len-- > 0) {
        *op = *(op - dist);
        ++op;
    }
    return op;
}

} // namespace Qe
