#pragma once
#include "qe/String.h"
#include "qe/Types.h"

namespace PlatformLib {

// An optional "0x", then every character as a hex digit; characters that
// are not hex digits count as (c - '0') mod 256, so the dashes of a UUID
// take part in the value. Wraps in 64 bits; the empty text gives 0.
u64 ParseHex(Qe::PureString text);

} // namespace PlatformLib
