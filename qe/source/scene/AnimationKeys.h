#pragma once
// Key search and interpolation shared by the keyed animation channels.
#include "qe/Vector.h"

namespace Qe::AnimationKeys {

// Index of the last key at or before t: -1 before the first, the last index
// at or after the last. A time that is not a number passes both bounds (every
// comparison with it fails), so the halving stops on the span, not on a hit.
template <class TimeOf>
int searchTimes(int n, float t, TimeOf timeOf)
{
    if (t < timeOf(0)) return -1;
    if (t >= timeOf(n - 1)) return n - 1;
    int low = 0, high = n - 1;
    while (high - low > 1) {
        int middle = (low + high) / 2;
        if (timeOf(middle) > t)
            high = middle;
        else
            low = middle;
    }
    return low;
}

// Steps a stored index forward to the last key at or before t. The index
// comes from a buffer the channel does not own, so it is clamped first.
template <class TimeOf>
int stepTimes(int n, float t, int i, TimeOf timeOf)
{
    if (i < -1) i = -1;
    if (i > n - 1) i = n - 1;
    while (i < n - 1 && timeOf(i + 1) <= t) ++i;
    return i;
}

// The parameter between two key times. A zero-length (or reversed) segment
// gives the later key.
inline float segmentParameter(float t0, float t1, float t)
{
    float d = t1 - t0;
    if (!(d > 0.0f)) return 1.0f;
    return (t - t0) / d;
}

inline float lerp(float a, float b, float u)
{
    return (1.0f - u) * a + u * b;
}

inline Tuple3_float lerp3(Tuple3_float const& a, Tuple3_float const& b, float u)
{
    return {lerp(a.x, b.x, u), lerp(a.y, b.y, u), lerp(a.z, b.z, u)};
}

} // namespace Qe::AnimationKeys
