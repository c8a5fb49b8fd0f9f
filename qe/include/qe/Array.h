#pragma once
// The engine's owning arrays. All derive from StaticArrayBase<T> (ArrayBase.h),
// which carries the algorithms, so any of them can be passed where a view is
// wanted.
//
//   DynamicArray    growable, capacity doubles
//   Array           exact size, no spare capacity
//   FenceArray      heap buffer of fixed capacity; writers stop at the fence
//   EmbeddedFenceArray<T, N>  inline storage for up to N elements
//   EmbeddedArray<T, N>       exactly N elements, all alive with the array
//   PageArray       pages of 64 elements; elements never move
//   CompoundArray   inline block first, then a growing part (formatted text)
#include "qe/ArrayBase.h"

namespace Qe {

template <class T, class Growth = ExponentialGrowth<512>, class Allocator = DefaultMemoryAllocator>
class DynamicArray : public StaticArrayBase<T> {
    using Base = StaticArrayBase<T>;
    using Life = ObjectLifetimeManager<T>;

public:
    using Base::count;
    using Base::items;

    s32 capacity = 0;

    DynamicArray() = default;
    DynamicArray(const DynamicArray& other) : Base() { copyFrom(other.items, other.count); }
    DynamicArray(const Base& other) : Base() { copyFrom(other.items, other.count); }
    DynamicArray(DynamicArray&& other) noexcept : Base(other.items, other.count), capacity(other.capacity) {
        other.items = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    ~DynamicArray() { release(); }

    // Exact-size copy: capacity = the source's count.
    DynamicArray& operator=(const Base& other) {
        if (&other != static_cast<Base*>(this)) copyFrom(other.items, other.count);
        return *this;
    }
    DynamicArray& operator=(const DynamicArray& other) { return *this = static_cast<const Base&>(other); }
    DynamicArray& operator=(DynamicArray&& other) noexcept {
        if (&other != this) {
            release();
            items = other.items;
            count = other.count;
            capacity = other.capacity;
            other.items = nullptr;
            other.count = 0;
            other.capacity = 0;
        }
        return *this;
    }

    int getCapacity() const { return capacity; }

    // Appends a default-constructed element (zero-filled for plain records).
    T& add() {
        if (count == capacity) grow();
        T* slot = ::new (static_cast<void*>(items + count)) T();
        ++count;
        return *slot;
    }
    T& add(const T& value) {
        if (count == capacity) {
            // `value` may live in this array: build the new element before
            // the old buffer goes.
            T* old = items;
            const int oldCapacity = capacity;
            T* fresh = Allocator::template allocate<T>(Growth::next(oldCapacity));
            Life::construct(fresh + count, value);
            Life::moveArray(fresh, old, count);
            Allocator::free(old);
            items = fresh;
            capacity = Growth::next(oldCapacity);
        } else {
            Life::construct(items + count, value);
        }
        return items[count++];
    }
    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, T> && std::is_constructible_v<T, const U&>)
    T& add(const U& value) {
        if (count == capacity) {
            T converted(value);
            return add(converted);
        }
        T* slot = ::new (static_cast<void*>(items + count)) T(value);
        ++count;
        return *slot;
    }
    int addI(const T& value) {
        add(value);
        return count - 1;
    }
    // Inserts at `index` (0..count), moving the later elements up by one.
    T& addAt(int index, const T& value) {
        if (count == capacity) {
            T copy(value);  // `value` may live in this array
            grow();
            Life::moveArray_overlap(items + index + 1, items + index, count - index);
            Life::construct(items + index, copy);
        } else if (&value >= items + index && &value < items + count) {
            T copy(value);  // the shift would move `value` away
            Life::moveArray_overlap(items + index + 1, items + index, count - index);
            Life::construct(items + index, copy);
        } else {
            Life::moveArray_overlap(items + index + 1, items + index, count - index);
            Life::construct(items + index, value);
        }
        ++count;
        return items[index];
    }
    void addArray(const T* src, int n) {
        for (int i = 0; i < n; ++i) add(src[i]);
    }
    void addArray(const Base& src) { addArray(src.items, src.count); }

    void grow() {
        if (!items)
            resizeTo(1);
        else
            resizeTo(Growth::next(capacity));
    }
    // Exactly `newCapacity` elements of storage; the elements move there.
    void resizeTo(int newCapacity) {
        T* fresh = Allocator::template allocate<T>(newCapacity);
        Life::moveArray(fresh, items, count);
        Allocator::free(items);
        items = fresh;
        capacity = newCapacity;
    }
    void reserve(int n) {
        if (capacity >= n) return;
        resizeTo(n);
    }
    // Grows with default-constructed elements or destroys the surplus;
    // the capacity never shrinks.
    void resize(int n) {
        if (n > count) {
            while (count < n) add();
        } else {
            Life::destructArray(items + n, count - n);
            count = n;
        }
    }
    // For plain elements: sets the count without initialising new elements.
    void resize_tight(int n) {
        static_assert(std::is_trivially_copyable_v<T>, "resize_tight is for plain elements");
        if (n > capacity) resizeTo(n);
        count = n;
    }
    void destroy() {
        release();
        items = nullptr;
        count = 0;
        capacity = 0;
    }

private:
    void release() {
        Life::destructArray(items, count);
        Allocator::free(items);
    }
    // Builds the copy first, so copying from a view into this array is safe.
    void copyFrom(const T* src, int n) {
        T* fresh = nullptr;
        if (src) {
            fresh = Allocator::template allocate<T>(n);
            Life::constructArray(fresh, src, n);
        }
        release();
        items = fresh;
        count = src ? n : 0;
        capacity = count;
    }
};

// Exact-size owned array.
template <class T, class Allocator = DefaultMemoryAllocator>
class Array : public StaticArrayBase<T> {
    using Base = StaticArrayBase<T>;
    using Life = ObjectLifetimeManager<T>;

public:
    using Base::count;
    using Base::items;

    Array() = default;
    explicit Array(int n) { allocate(n); }
    Array(const Array& other) : Base() { copyFrom(other.items, other.items ? other.count : 0); }
    Array(Array&& other) noexcept : Base(other.items, other.count) {
        other.items = nullptr;
        other.count = 0;
    }
    ~Array() { free(); }

    Array& operator=(const Base& other) {
        if (&other == static_cast<Base*>(this)) return *this;
        if (!other.items)
            free();
        else
            copyFrom(other.items, other.count);
        return *this;
    }
    Array& operator=(const Array& other) { return *this = static_cast<const Base&>(other); }
    Array& operator=(Array&& other) noexcept {
        if (&other != this) {
            free();
            items = other.items;
            count = other.count;
            other.items = nullptr;
            other.count = 0;
        }
        return *this;
    }

    // n value-initialised elements; keeps the buffer when n equals the count.
    void allocate(int n) {
        if (items && n == count) return;
        free();
        if (n <= 0) return;
        items = Allocator::template allocate<T>(n);
        for (int i = 0; i < n; ++i) ::new (static_cast<void*>(items + i)) T();
        count = n;
    }
    // Copies n elements, reusing the buffer when the counts match.
    void copyFrom(const T* src, int n) {
        if (items && n == count) {
            if (src != items)
                for (int i = 0; i < n; ++i) items[i] = src[i];
            return;
        }
        T* fresh = n > 0 ? Allocator::template allocate<T>(n) : nullptr;
        Life::constructArray(fresh, src, n);
        free();
        items = fresh;
        count = n;
    }
    void free() {
        Life::destructArray(items, count);
        Allocator::free(items);
        items = nullptr;
        count = 0;
    }
};

// Heap array with a capacity fixed by `allocate`; `add` and
// `addArrayClipped` stop at the capacity.
template <class T, class Allocator = DefaultMemoryAllocator>
class FenceArray : public StaticArrayBase<T> {
    using Base = StaticArrayBase<T>;
    using Life = ObjectLifetimeManager<T>;

public:
    using Base::count;
    using Base::items;

    s32 capacity = 0;

    FenceArray() = default;
    explicit FenceArray(int n) { allocate(n); }
    FenceArray(const FenceArray& other) : Base() {
        allocate(other.capacity);
        Base::addArray(other.items, other.count);
    }
    FenceArray& operator=(const FenceArray& other) {
        if (&other != this) {
            allocate(other.capacity);
            Base::addArray(other.items, other.count);
        }
        return *this;
    }
    ~FenceArray() { free(); }

    int getCapacity() const { return capacity; }
    int spare() const { return capacity - count; }

    // Frees the old buffer; room for n elements, none alive.
    void allocate(int n) {
        free();
        if (n <= 0) return;
        items = Allocator::template allocate<T>(n);
        capacity = n;
    }
    // False (nothing added) at the fence.
    bool add(const T& value) {
        if (count >= capacity) return false;
        Life::construct(items + count, value);
        ++count;
        return true;
    }
    // Copies what fits of the n elements; returns how many were copied.
    int addArrayClipped(const T* src, int n) {
        const int room = capacity - count;
        const int take = n < room ? n : room;
        if (take > 0) Base::addArray(src, take);
        return take > 0 ? take : 0;
    }
    void free() {
        Life::destructArray(items, count);
        Allocator::free(items);
        items = nullptr;
        count = 0;
        capacity = 0;
    }
};

// Inline storage for up to N elements. `add` does not check N: callers keep
// below it (use `isFull` where input decides the count).
template <class T, int N>
class EmbeddedFenceArray : public StaticArrayBase<T> {
    using Base = StaticArrayBase<T>;
    using Life = ObjectLifetimeManager<T>;

public:
    static constexpr int Capacity = N;
    using Base::count;
    using Base::items;

    EmbeddedFenceArray() : Base(reinterpret_cast<T*>(m_storage), 0) {}
    EmbeddedFenceArray(const EmbeddedFenceArray& other) : Base(reinterpret_cast<T*>(m_storage), 0) {
        Base::addArray(other.items, other.count);
    }
    EmbeddedFenceArray& operator=(const EmbeddedFenceArray& other) {
        if (&other != this) {
            Base::removeAll();
            Base::addArray(other.items, other.count);
        }
        return *this;
    }
    ~EmbeddedFenceArray() { Life::destructArray(items, count); }

    int getCapacity() const { return N; }
    bool isFull() const { return count >= N; }
    int spare() const { return N - count; }

    T& add() {
        T* slot = ::new (static_cast<void*>(items + count)) T();
        ++count;
        return *slot;
    }
    T& add(const T& value) {
        Life::construct(items + count, value);
        return items[count++];
    }

private:
    alignas(T) unsigned char m_storage[sizeof(T) * N];
};

// Exactly N elements, constructed with the array and destroyed with it.
// An aggregate, so a table can be written as `EmbeddedArray<X, 3> t = {{a, b, c}};`.
template <class T, int N>
struct EmbeddedArray {
    T items[N];

    static constexpr int size() { return N; }
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + N; }
    const T* begin() const { return items; }
    const T* end() const { return items + N; }
    StaticArrayBase<T> view() { return StaticArrayBase<T>(items, N); }
};

// Pages of 2^Shift elements. Elements never move, so pointers to them stay
// valid until `destroy`. The page table grows by one entry per page.
template <class T, int Shift = 6, class PageAllocator = DefaultMemoryAllocator,
          class TableAllocator = DefaultMemoryAllocator>
class PageArray {
public:
    static constexpr int PageSize = 1 << Shift;

    PageArray() = default;
    PageArray(const PageArray& other) {
        for (int i = 0; i < other.m_count; ++i) add(other[i]);
    }
    PageArray& operator=(const PageArray& other) {
        if (&other != this) {
            destroy();
            for (int i = 0; i < other.m_count; ++i) add(other[i]);
        }
        return *this;
    }
    ~PageArray() { destroy(); }

    int size() const { return m_count; }
    int pageCount() const { return m_pageCount; }
    T& operator[](int i) { return m_pages[i >> Shift][i & (PageSize - 1)]; }
    const T& operator[](int i) const { return m_pages[i >> Shift][i & (PageSize - 1)]; }

    T& add() {
        if (m_next == m_pageEnd) allocateNewPage();
        T* slot = ::new (static_cast<void*>(m_next)) T();
        ++m_next;
        ++m_count;
        return *slot;
    }
    T& add(const T& value) {
        if (m_next == m_pageEnd) allocateNewPage();
        T* slot = ::new (static_cast<void*>(m_next)) T(value);
        ++m_next;
        ++m_count;
        return *slot;
    }
    void allocateNewPage() {
        T** table = TableAllocator::template allocate<T*>(m_pageCount + 1);
        for (int i = 0; i < m_pageCount; ++i) table[i] = m_pages[i];
        TableAllocator::free(m_pages);
        m_pages = table;
        T* page = PageAllocator::template allocate<T>(PageSize);
        m_pages[m_pageCount++] = page;
        m_next = page;
        m_pageEnd = page + PageSize;
    }
    void destroy() {
        int left = m_count;
        for (int p = 0; p < m_pageCount; ++p) {
            const int here = left < PageSize ? left : PageSize;
            ObjectLifetimeManager<T>::destructArray(m_pages[p], here);
            left -= here;
            PageAllocator::free(m_pages[p]);
        }
        TableAllocator::free(m_pages);
        m_pages = nullptr;
        m_pageCount = 0;
        m_next = nullptr;
        m_pageEnd = nullptr;
        m_count = 0;
    }

private:
    T** m_pages = nullptr;
    s32 m_pageCount = 0;
    T* m_next = nullptr;
    T* m_pageEnd = nullptr;
    s32 m_count = 0;
};

// Byte buffer for formatted text: the inline part fills first, the rest goes
// to the growing part; the length is the sum of both.
template <class Inline, class Growing>
class CompoundArray {
public:
    using ValueType = typename Inline::ValueType;

    Inline inlinePart;
    Growing growingPart;

    int length() const { return inlinePart.count + growingPart.count; }
    int size() const { return length(); }

    // Appends n elements; returns the length before the call.
    int addArray(const ValueType* src, int n) {
        const int before = length();
        const int room = Inline::Capacity - inlinePart.count;
        if (n <= room) {
            inlinePart.StaticArrayBase<ValueType>::addArray(src, n);
        } else if (room == 0) {
            growingPart.addArray(src, n);
        } else {
            inlinePart.StaticArrayBase<ValueType>::addArray(src, room);
            growingPart.addArray(src + room, n - room);
        }
        return before;
    }
    // Copies all length() elements to dst.
    void copyTo(ValueType* dst) const {
        ObjectLifetimeManager<ValueType>::constructArray(dst, inlinePart.items, inlinePart.count);
        ObjectLifetimeManager<ValueType>::constructArray(dst + inlinePart.count, growingPart.items,
                                                         growingPart.count);
    }
    // The whole text as one view when it is all inline, else null items.
    bool isInline() const { return growingPart.count == 0; }
    void removeAll() {
        inlinePart.removeAll();
        growingPart.removeAll();
    }
};

// The compound buffer that formatted text goes through.
using CompoundCharArray = CompoundArray<EmbeddedFenceArray<char, 1024>, DynamicArray<char>>;

} // namespace Qe
