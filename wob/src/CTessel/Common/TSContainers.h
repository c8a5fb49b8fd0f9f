#pragma once
// The logic system's two small containers: a map kept as a lazily sorted
// array of entries, and an array kept sorted on insertion.
#include "qe/Array.h"
#include "qe/Types.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

// Three-way order: negative, zero or positive as a is below, equal to or
// above b. Pointers order by address; other types by their operator<.
template <class T>
struct TSDefaultCompare {
    int operator()(const T& a, const T& b) const {
        if constexpr (std::is_pointer_v<T>) {
            const auto x = reinterpret_cast<std::uintptr_t>(a);
            const auto y = reinterpret_cast<std::uintptr_t>(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        } else {
            if (a < b) return -1;
            if (b < a) return 1;
            return 0;
        }
    }
};

// (key, value) entries in an array. Add appends without a duplicate check and
// marks the map unsorted; Find sorts first when needed (stably, so entries of
// equal keys keep their order) and then bisects, answering the first entry
// of the key. Indices are only stable until the next Add/Find.
template <class K, class V, class Compare = TSDefaultCompare<K>>
class TSMap {
public:
    struct Entry {
        K key;
        V value;
    };

    void Add(const K& key, const V& value) {
        m_Entries.add(Entry{key, value});
        if (m_Entries.count > 1) m_Sorted = false;
    }
    // The entry index of the key, or -1.
    int Find(const K& key) const {
        Sort();
        int lo = 0;
        int hi = m_Entries.count;
        const Compare compare;
        while (lo < hi) {
            const int mid = (lo + hi) >> 1;
            if (compare(m_Entries[mid].key, key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < m_Entries.count && compare(m_Entries[lo].key, key) == 0) return lo;
        return -1;
    }
    // Overwrites the value of the key's entry, or appends a new entry.
    void Replace(const K& key, const V& value) {
        const int i = Find(key);
        if (i >= 0)
            m_Entries[i].value = value;
        else
            Add(key, value);
    }
    // Removes the key's entry, if any; the order of the rest is kept.
    bool Remove(const K& key) {
        const int i = Find(key);
        if (i < 0) return false;
        m_Entries.removeAt(i);
        return true;
    }
    void RemoveAt(int index) { m_Entries.removeAt(index); }
    void Clear() {
        m_Entries.removeAll();
        m_Sorted = true;
    }
    void Reserve(int n) { m_Entries.reserve(n); }
    // Marks the map for sorting before the next search (entries loaded in
    // an unknown order).
    void SetUnsorted() { m_Sorted = m_Entries.count < 2; }
    void Sort() const {
        if (m_Sorted) return;
        const Compare compare;
        std::stable_sort(m_Entries.begin(), m_Entries.end(),
                         [&](const Entry& a, const Entry& b) { return compare(a.key, b.key) < 0; });
        m_Sorted = true;
    }

    int GetCount() const { return m_Entries.count; }
    bool IsSorted() const { return m_Sorted; }
    const K& GetKey(int index) const { return m_Entries[index].key; }
    V& GetValue(int index) { return m_Entries[index].value; }
    const V& GetValue(int index) const { return m_Entries[index].value; }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

private:
    mutable Qe::DynamicArray<Entry> m_Entries;
    mutable bool m_Sorted = true;
};

// An array kept in order: Insert puts the element at the first position whose
// element does not compare less than it (so among equals the newest comes
// first) and answers that position.
template <class T, class Compare = TSDefaultCompare<T>>
class TSSortedArray {
public:
    int Insert(const T& value) {
        const int at = LowerBound(value);
        m_Items.addAt(at, value);
        return at;
    }
    // The first position whose element does not compare less than `value`.
    int LowerBound(const T& value) const {
        int lo = 0;
        int hi = m_Items.count;
        const Compare compare;
        while (lo < hi) {
            const int mid = (lo + hi) >> 1;
            if (compare(m_Items[mid], value) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // Position of an element equal to `value`, or -1.
    int Find(const T& value) const {
        const int at = LowerBound(value);
        return at < m_Items.count && Compare()(m_Items[at], value) == 0 ? at : -1;
    }
    void RemoveAt(int index) { m_Items.removeAt(index); }
    void Clear() { m_Items.removeAll(); }

    int GetCount() const { return m_Items.count; }
    const T& operator[](int index) const { return m_Items[index]; }
    T& operator[](int index) { return m_Items[index]; }
    const T* begin() const { return m_Items.begin(); }
    const T* end() const { return m_Items.end(); }

private:
    Qe::DynamicArray<T> m_Items;
};
