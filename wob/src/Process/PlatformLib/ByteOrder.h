/*
 * Converts integers between the processor's order and network order by swapping their bytes, and
 * passes floats through unchanged. The From functions call the To functions, because swapping
 * twice gives the first value back: 0x1234 becomes 0x3412 and then 0x1234 again.
 */
#pragma once
// Network byte order (big-endian) for integers. Floats keep the processor's
// little-endian order everywhere, so their conversions leave them unchanged.
#include "qe/Types.h"

#include <bit>

namespace PlatformLib {

// Signed values are swapped as unsigned and cast back, so the sign bit moves like any other bit.
inline s16 ToNBOI16(s16 v) { return static_cast<s16>(__builtin_bswap16(static_cast<u16>(v))); }
inline u16 ToNBOUI16(u16 v) { return __builtin_bswap16(v); }
inline s32 ToNBOI32(s32 v) { return static_cast<s32>(__builtin_bswap32(static_cast<u32>(v))); }
inline u32 ToNBOUI32(u32 v) { return __builtin_bswap32(v); }
inline s64 ToNBOI64(s64 v) { return static_cast<s64>(__builtin_bswap64(static_cast<u64>(v))); }
inline u64 ToNBOUI64(u64 v) { return __builtin_bswap64(v); }
inline f32 ToNBOF32(f32 v) { return v; }

inline s16 FromNBOI16(s16 v) { return ToNBOI16(v); }
inline u16 FromNBOUI16(u16 v) { return ToNBOUI16(v); }
inline s32 FromNBOI32(s32 v) { return ToNBOI32(v); }
inline u32 FromNBOUI32(u32 v) { return ToNBOUI32(v); }
inline s64 FromNBOI64(s64 v) { return ToNBOI64(v); }
inline u64 FromNBOUI64(u64 v) { return ToNBOUI64(v); }
inline f32 FromNBOF32(f32 v) { return v; }

// The swaps are unconditional and would be wrong on a big-endian processor, so the build stops
// there.
static_assert(std::endian::native == std::endian::little, "the byte-order helpers assume a little-endian target");

} // namespace PlatformLib
