#pragma once
// Arrays sized to a count read from a record or a skeleton.
#include "qe/Array.h"

namespace Qe {

// Gives `array` exactly `n` items, made anew (the old storage freed first)
// unless it already holds `n`.
template <class T>
void sizeArray(DynamicArray<T>& array, int n)
{
    if (array.count == n)
        return;
    array.destroy();
    array.resize(n);
}

} // namespace Qe
