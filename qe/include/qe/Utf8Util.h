#pragma once
// Conversion between UTF-8 (the encoding of every text file) and the engine's
// 16-bit text. Characters above 0xFFFF are never produced as 16-bit text.
#include "qe/Types.h"

namespace Qe {

struct Utf8Util {
    // The value the validating decoder answers for a broken sequence.
    static constexpr u32 invalid = 0xFFFFFFFFu;

    // `p` moved past one sequence, judged by its lead byte alone.
    static const char* advance(const char* p);
    static const char* advance(const char* p, int n);
    // The byte count of the sequence a lead byte starts (1 to 4).
    static int sequenceLength(char lead);

    // Decodes one sequence without validation and moves `p` past it. The
    // caller guarantees the whole sequence is readable.
    static u32 getAndAdvance(const char*& p);
    // Decodes one sequence with validation, never reading at or past `end`;
    // answers `invalid` for a broken, overlong or out-of-range sequence.
    static u32 getAndAdvance(const char*& p, const char* end);

    // Writes `length` characters as UTF-8 into `out` (no terminator); the
    // byte count, or -1 when they do not fit in `capacity` bytes (the bytes
    // already written stay).
    static int encode(const u16* text, int length, char* out, int capacity);
    // The byte count `encode` would produce.
    static int encodedSize(const u16* text, int length);
};

} // namespace Qe
