/*
 * Converts floats to integers by sorting out NaN and both limits first, so the final cast sees
 * only values that fit.
 */
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"

s32 TSTruncateToS32(f32 value) {
    if (value != value) return 0;
    // 2147483647 has no exact float, but 2147483648 has, so >= catches the first value that does
    // not fit.
    if (value >= 2147483648.0f) return 2147483647;
    if (value <= -2147483648.0f) return s32(-2147483647 - 1);
    return s32(value);
}

s64 TSTruncateToS64(f32 value) {
    if (value != value) return 0;
    if (value >= 9223372036854775808.0f) return 9223372036854775807LL;
    if (value <= -9223372036854775808.0f) return s64(-9223372036854775807LL - 1);
    return s64(value);
}
