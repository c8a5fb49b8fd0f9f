/*
 * Folds text into a 64-bit number, one base-16 step per character, rejecting nothing.
 */
#include "Process/PlatformLib/Hex.h"

namespace PlatformLib {

u64 ParseHex(Qe::PureString text) {
    int i = 0;
    const int n = text.length();
    // Only a lowercase "0x" is skipped; in "0X" the X counts as 40.
    if (n >= 2 && text[0] == '0' && text[1] == 'x') i = 2;
    u64 value = 0;
    for (; i < n; ++i) {
        const u8 c = static_cast<u8>(text[i]);
        u64 d;
        if (c >= 'A' && c <= 'F')
            d = c - 55u;
        else if (c >= 'a' && c <= 'f')
            d = c - 87u;
        else
            d = static_cast<u8>(c - 48u);
        // d may exceed 15 and carry into higher digits: "1-" gives 16 + 253 = 269.
        value = value * 16 + d;
    }
    return value;
}

} // namespace PlatformLib
