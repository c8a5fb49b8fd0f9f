#pragma once
// The engine's array view and the element handling every array shares.
//
// StaticArrayBase<T> is a pointer and a count; it owns nothing. Every owning
// array derives from it, so the algorithms (sort, searches, removal) are
// written once, here, and work on any array or on a caller's buffer.
#include "qe/Types.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Qe {

// Element types that may be moved by copying their bytes, with no constructor
// or destructor call. Plain data is; a type that owns a heap buffer through a
// plain pointer (strings, shared pointers) may declare itself so:
//   template <> struct IsRelocatable<MyType> : std::true_type {};
template <class T>
struct IsRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>> {};

// Array storage: raw memory for `n` elements; the arrays construct and destroy
// the elements themselves.
struct DefaultMemoryAllocator {
    template <class T>
    static T* allocate(int n) {
        if (n <= 0) return nullptr;
        const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(n);
        if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return static_cast<T*>(::operator new[](bytes, std::align_val_t(alignof(T))));
        else
            return static_cast<T*>(::operator new[](bytes));
    }
    template <class T>
    static void free(T* items) {
        if (!items) return;
        if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete[](static_cast<void*>(items), std::align_val_t(alignof(T)));
        else
            ::operator delete[](static_cast<void*>(items));
    }
};

// Growth policy of DynamicArray: the capacity doubles. The parameter is kept
// for the type's name only; it takes no part in the growth.
template <int Unused>
struct ExponentialGrowth {
    static int next(int capacity) { return capacity > 0 ? capacity * 2 : 1; }
};

// Constructs, moves and destroys runs of elements. Relocatable types move by
// byte copy; the others copy-construct at the destination and destroy the
// source, so types without a move constructor still work.
template <class T, bool Relocatable = IsRelocatable<T>::value>
struct ObjectLifetimeManager;

template <class T>
struct ObjectLifetimeManager<T, true> {
    static void construct(T* dst, const T& src) { ::new (static_cast<void*>(dst)) T(src); }
    // Copies are copies: only plain data may be copied bytewise; a
    // relocatable owner (string, shared pointer) runs its copy constructor.
    static void constructArray(T* dst, const T* src, int n) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (n > 0) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * n);
        } else {
            for (int i = 0; i < n; ++i) ::new (static_cast<void*>(dst + i)) T(src[i]);
        }
    }
    static void destructArray(T* items, int n) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = 0; i < n; ++i) items[i].~T();
        else
            (void)items, (void)n;
    }
    // Into a fresh buffer; the source is left without live elements.
    static void moveArray(T* dst, T* src, int n) {
        if (n > 0) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * n);
    }
    // Within one buffer; the vacated slots hold no live elements.
    static void moveArray_overlap(T* dst, T* src, int n) {
        if (n > 0) std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * n);
    }
};

template <class T>
struct ObjectLifetimeManager<T, false> {
    static void construct(T* dst, const T& src) { ::new (static_cast<void*>(dst)) T(src); }
    static void constructArray(T* dst, const T* src, int n) {
        for (int i = 0; i < n; ++i) ::new (static_cast<void*>(dst + i)) T(src[i]);
    }
    static void destructArray(T* items, int n) {
        for (int i = 0; i < n; ++i) items[i].~T();
    }
    static void moveArray(T* dst, T* src, int n) {
        for (int i = 0; i < n; ++i) {
            ::new (static_cast<void*>(dst + i)) T(src[i]);
            src[i].~T();
        }
    }
    static void moveArray_overlap(T* dst, T* src, int n) {
        if (dst == src || n <= 0) return;
        if (dst < src) {
            for (int i = 0; i < n; ++i) {
                ::new (static_cast<void*>(dst + i)) T(src[i]);
                src[i].~T();
            }
        } else {
            for (int i = n - 1; i >= 0; --i) {
                ::new (static_cast<void*>(dst + i)) T(src[i]);
                src[i].~T();
            }
        }
    }
};

// Default comparison for the searches: negative, zero or positive as the key
// is below, equal to or above the element.
struct DefaultCompare {
    template <class K, class T>
    int operator()(const K& key, const T& element) const {
        if (key < element) return -1;
        if (element < key) return 1;
        return 0;
    }
};

struct DefaultLess {
    template <class T>
    bool operator()(const T& a, const T& b) const { return a < b; }
};

template <class T>
class StaticArrayBase {
public:
    using ValueType = T;

    T* items = nullptr;
    s32 count = 0;

    StaticArrayBase() = default;
    StaticArrayBase(T* items_, int count_) : items(items_), count(count_) {}

    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    T* data() { return items; }
    const T* data() const { return items; }
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T& last() { return items[count - 1]; }
    const T& last() const { return items[count - 1]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    // Destroys element i and closes the gap; the order of the rest is kept.
    void removeAt(int i) {
        items[i].~T();
        ObjectLifetimeManager<T>::moveArray_overlap(items + i, items + i + 1, count - i - 1);
        --count;
    }
    void remove() {
        --count;
        items[count].~T();
    }
    void removeAll() {
        ObjectLifetimeManager<T>::destructArray(items, count);
        count = 0;
    }
    // For arrays of owning pointers: deletes the objects, leaves the pointers
    // and the count (follow with removeAll).
    void deleteAll() {
        static_assert(std::is_pointer_v<T>, "deleteAll is for arrays of owning pointers");
        for (int i = 0; i < count; ++i)
            if (items[i]) delete items[i];
    }
    // Keeps the first n elements; n must not exceed count.
    void chop(int n) {
        ObjectLifetimeManager<T>::destructArray(items + n, count - n);
        count = n;
    }
    // Copies n elements behind the last one into spare storage the caller
    // guarantees exists (output streams over caller buffers).
    void addArray(const T* src, int n) {
        ObjectLifetimeManager<T>::constructArray(items + count, src, n);
        count += n;
    }

    bool operator==(const StaticArrayBase& other) const {
        if (count != other.count) return false;
        for (int i = 0; i < count; ++i)
            if (!(items[i] == other.items[i])) return false;
        return true;
    }
    bool operator!=(const StaticArrayBase& other) const { return !(*this == other); }

    // Sorts the inclusive range [first, last] by the strict order `less`.
    // Not stable: short ranges are sorted by selection.
    template <class Less>
    void quickSort(int first, int last, const Less& less);
    template <class Less = DefaultLess>
    void quickSort(const Less& less = Less()) { quickSort(0, count - 1, less); }

    // Bisection over [lo, hi]; the index of an equal element or -1.
    template <class K, class Compare = DefaultCompare>
    int lazyBinarySearch(const K& key, int lo, int hi, const Compare& compare = Compare()) const;
    // Bisection over [lo, hi] for a key that is present; -1 when it is not.
    template <class K, class Compare = DefaultCompare>
    int binarySearch(const K& key, int lo, int hi, const Compare& compare = Compare()) const;
    // The first element not below the key over the whole array, or -1;
    // callers confirm equality.
    template <class K, class Compare = DefaultCompare>
    int binarySearchFirst(const K& key, const Compare& compare = Compare()) const;
    // Index of an equal element, else of the first greater one (count when
    // none): the insertion point that keeps the order.
    template <class K, class Compare = DefaultCompare>
    int binarySearch_nearestGreaterOrEqual(const K& key, int lo, int hi,
                                           const Compare& compare = Compare()) const;

protected:
    void swapElements(int a, int b) {
        if (a == b) return;
        if constexpr (IsRelocatable<T>::value) {
            alignas(T) unsigned char tmp[sizeof(T)];
            std::memcpy(tmp, static_cast<const void*>(items + a), sizeof(T));
            std::memcpy(static_cast<void*>(items + a), static_cast<const void*>(items + b), sizeof(T));
            std::memcpy(static_cast<void*>(items + b), tmp, sizeof(T));
        } else {
            using std::swap;
            swap(items[a], items[b]);
        }
    }
};

// --- algorithms ------------------------------------------------------------

template <class T>
template <class Less>
void StaticArrayBase<T>::quickSort(int first, int last, const Less& less) {
    T* e = items;
    // Puts the median of (at, q1, q3) at `at`.
    auto medianTo = [&](int at, int q1, int q3) {
        if (less(e[at], e[q1]) && less(e[at], e[q3])) {
            swapElements(at, less(e[q1], e[q3]) ? q1 : q3);
        } else if (less(e[q1], e[at]) && less(e[q3], e[at])) {
            swapElements(at, less(e[q3], e[q1]) ? q1 : q3);
        }
    };
    while (last - first + 1 > 7) {
        const int q1 = (last + 3 * first + 1) >> 2;
        const int q3 = (3 * last + first + 3) >> 2;
        const int m = (last + first + 1) >> 1;
        medianTo(first, q1, q3);
        medianTo(last, q1, q3);
        if (less(e[last], e[m])) swapElements(last, m);
        if (less(e[last], e[first])) swapElements(last, first);
        if (less(e[first], e[m])) swapElements(first, m);
        swapElements(first + 1, m);

        // The pivot stays at `first`; element[first + 1] <= pivot <= element[last]
        // act as sentinels for the two scans.
        const T& pivot = e[first];
        int i = first + 1;
        int j = last;
        for (;;) {
            do ++i; while (less(e[i], pivot));
            do --j; while (less(pivot, e[j]));
            if (i > j) break;
            swapElements(i, j);
        }
        swapElements(first, j);
        quickSort(first, j - 1, less);
        first = j + 1;
    }
    for (int i = first; i < last; ++i) {
        int k = i;
        for (int x = i + 1; x <= last; ++x)
            if (less(e[x], e[k])) k = x;
        swapElements(i, k);
    }
}

template <class T>
template <class K, class Compare>
int StaticArrayBase<T>::lazyBinarySearch(const K& key, int lo, int hi, const Compare& compare) const {
    if (hi < lo) return -1;
    for (;;) {
        const int mid = (lo + hi) >> 1;
        const int c = compare(key, items[mid]);
        if (c == 0) return mid;
        if (c < 0) {
            if (lo >= mid) return -1;
            hi = mid - 1;
        } else {
            lo = mid + 1;
            if (hi < lo) return -1;
        }
    }
}

template <class T>
template <class K, class Compare>
int StaticArrayBase<T>::binarySearch(const K& key, int lo, int hi, const Compare& compare) const {
    // The key is documented as present; bounding the loop keeps an absent key
    // from reading outside the range.
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        const int c = compare(key, items[mid]);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

template <class T>
template <class K, class Compare>
int StaticArrayBase<T>::binarySearchFirst(const K& key, const Compare& compare) const {
    int lo = 0;
    int hi = count - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) >> 1;
        const int c = compare(key, items[mid]);
        if (c <= 0)
            hi = (c == 0) ? mid : mid - 1;
        else
            lo = mid + 1;
        if (hi == lo) return lo;
    }
    return -1;
}

template <class T>
template <class K, class Compare>
int StaticArrayBase<T>::binarySearch_nearestGreaterOrEqual(const K& key, int lo, int hi,
                                                           const Compare& compare) const {
    if (hi < lo) return lo;
    for (;;) {
        const int mid = (lo + hi) >> 1;
        const int c = compare(key, items[mid]);
        if (c == 0) return mid;
        if (c < 0) {
            if (lo >= mid) return lo;
            hi = mid - 1;
        } else {
            if (mid + 1 > hi) {
                int i = mid + 1;
                while (i < count && compare(key, items[i]) > 0) ++i;
                return i;
            }
            lo = mid + 1;
        }
    }
}

} // namespace Qe
