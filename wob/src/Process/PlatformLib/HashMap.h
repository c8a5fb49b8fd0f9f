#pragma once
// A hash table that grows one bucket at a time (linear hashing): an insertion
// splits at most the buckets needed to bring the load back to 0.8 entries per
// bucket, and the bucket index only doubles once every bucket of the current
// power of two is in use, so no insertion rehashes the whole table.
//
// Entries are used in index order and never given back (there is no erase);
// iteration walks the buckets in order and each chain from its head.
#include "qe/String.h"
#include "qe/Types.h"

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace PlatformLib {

// Jenkins' one-at-a-time hash of a key's bytes; 0 for an empty text.
struct DefaultHasher {
    static u32 GetHash(const void* bytes, int length) {
        const u8* p = static_cast<const u8*>(bytes);
        u32 h = 0;
        for (int i = 0; i < length; ++i) {
            h += p[i];
            h += h << 10;
            h ^= h >> 6;
        }
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
        return h;
    }
    static u32 GetHash(Qe::PureString text) { return GetHash(text.data(), text.length() > 0 ? text.length() : 0); }
};

// Hash and equality of a key type: texts by content, other keys by their
// in-memory bytes (least significant first on this target).
template <class K, bool IsText = std::is_convertible_v<const K&, Qe::PureString>>
struct HashKeyTraits {
    static u32 Hash(const K& key) { return DefaultHasher::GetHash(&key, static_cast<int>(sizeof(K))); }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

template <class K>
struct HashKeyTraits<K, true> {
    static u32 Hash(const K& key) { return DefaultHasher::GetHash(Qe::PureString(key)); }
    static bool Equal(const K& a, const K& b) {
        const Qe::PureString x(a), y(b);
        const int n = x.length() > 0 ? x.length() : 0;
        const int m = y.length() > 0 ? y.length() : 0;
        return n == m && (n == 0 || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) == 0);
    }
};

template <class K, class V>
class HashMap {
public:
    static constexpr u32 kNone = INT_MAX;

    struct Entry {
        K key;
        V value;
        s32 next;
    };

    class Iterator {
    public:
        Iterator() = default;
        Iterator(const HashMap* map, s32 bucket, u32 entry) : m_Map(map), m_Bucket(bucket), m_Entry(entry) {}
        bool IsValid() const { return m_Entry != kNone; }
        const K& Key() const { return m_Map->m_Entries[m_Entry].key; }
        V& Value() const { return const_cast<HashMap*>(m_Map)->m_Entries[m_Entry].value; }
        // The next entry of the chain, or the head of the next non-empty
        // bucket; false when there is none.
        bool Next() {
            if (m_Entry == kNone) return false;
            const s32 next = m_Map->m_Entries[m_Entry].next;
            if (static_cast<u32>(next) != kNone) {
                m_Entry = static_cast<u32>(next);
                return true;
            }
            for (u32 b = static_cast<u32>(m_Bucket) + 1; b < m_Map->m_BucketCount; ++b)
                if (m_Map->m_Heads[b] != kNone) {
                    m_Bucket = static_cast<s32>(b);
                    m_Entry = m_Map->m_Heads[b];
                    return true;
                }
            m_Entry = kNone;
            return false;
        }

    private:
        const HashMap* m_Map = nullptr;
        s32 m_Bucket = 0;
        u32 m_Entry = kNone;
    };

    HashMap() { Init(32); }
    explicit HashMap(int n) { Init(n); }
    HashMap(const HashMap& other) { CopyFrom(other); }
    HashMap& operator=(const HashMap& other) {
        if (this != &other) {
            Destroy();
            CopyFrom(other);
        }
        return *this;
    }
    virtual ~HashMap() { Destroy(); }

    void Init(int n) {
        Destroy();
        m_Bits = 5;
        while ((1u << m_Bits) < static_cast<u32>(n > 0 ? n : 0)) ++m_Bits;
        m_IndexCapacity = 1u << m_Bits;
        m_Mask = m_IndexCapacity - 1;
        m_BucketCount = m_IndexCapacity;
        m_EntryCapacity = m_IndexCapacity;
        m_UsedEntries = 0;
        m_Size = 0;
        m_Heads = new u32[m_IndexCapacity];
        for (u32 i = 0; i < m_IndexCapacity; ++i) m_Heads[i] = kNone;
        m_Entries = AllocateEntries(m_EntryCapacity);
    }

    // Frees everything; the map must be initialised again before use.
    void Destroy() {
        if (m_Entries) {
            for (u32 i = 0; i < m_UsedEntries; ++i) m_Entries[i].~Entry();
            ::operator delete(static_cast<void*>(m_Entries));
            m_Entries = nullptr;
        }
        delete[] m_Heads;
        m_Heads = nullptr;
        m_UsedEntries = 0;
        m_BucketCount = 0;
        m_Size = 0;
        m_IndexCapacity = 0;
        m_EntryCapacity = 0;
    }

    // For maps of owning pointers: deletes every value, then starts over.
    void DeleteAll() {
        for (u32 i = 0; i < m_UsedEntries; ++i) delete m_Entries[i].value;
        Destroy();
        Init(32);
    }

    u32 FindBlock(const K& key) const {
        u32 b = HashKeyTraits<K>::Hash(key) & m_Mask;
        if (b >= m_BucketCount) b -= 1u << (m_Bits - 1);
        return b;
    }

    u32 FindPosition(const K& key) const {
        if (!m_Heads) return kNone;
        for (u32 e = m_Heads[FindBlock(key)]; e != kNone; e = static_cast<u32>(m_Entries[e].next))
            if (HashKeyTraits<K>::Equal(m_Entries[e].key, key)) return e;
        return kNone;
    }

    // Adds an entry for the key without looking for an existing one.
    V& InsertElement(const K& key) {
        const u32 bucket = FindBlock(key);
        if (m_UsedEntries == m_EntryCapacity) GrowEntries(m_EntryCapacity * 3 / 2);
        const u32 index = m_UsedEntries++;
        Entry* entry = ::new (static_cast<void*>(m_Entries + index)) Entry{key, V(), static_cast<s32>(m_Heads[bucket])};
        m_Heads[bucket] = index;
        while (static_cast<double>(m_UsedEntries) > 0.8 * static_cast<double>(m_BucketCount)) InsertBlock();
        ++m_Size;
        return entry->value;
    }

    V& operator[](const K& key) {
        const u32 e = FindPosition(key);
        return e != kNone ? m_Entries[e].value : InsertElement(key);
    }

    // The value of a key, or null; never inserts.
    V* Find(const K& key) {
        const u32 e = FindPosition(key);
        return e != kNone ? &m_Entries[e].value : nullptr;
    }
    const V* Find(const K& key) const {
        const u32 e = FindPosition(key);
        return e != kNone ? &m_Entries[e].value : nullptr;
    }

    Iterator GetIterator() const {
        for (u32 b = 0; b < m_BucketCount; ++b)
            if (m_Heads[b] != kNone) return Iterator(this, static_cast<s32>(b), m_Heads[b]);
        return Iterator(this, 0, kNone);
    }

    // Inserts every entry of `other` in iteration order, without looking up
    // existing keys: a key present in both is then held twice.
    void Union(const HashMap& other) {
        for (Iterator it = other.GetIterator(); it.IsValid(); it.Next()) InsertElement(it.Key()) = it.Value();
    }

    u32 GetSize() const { return m_Size; }
    u32 GetBucketCount() const { return m_BucketCount; }
    u32 GetIndexCapacity() const { return m_IndexCapacity; }
    u32 GetEntryCapacity() const { return m_EntryCapacity; }
    u32 GetUsedEntries() const { return m_UsedEntries; }

private:
    static Entry* AllocateEntries(u32 n) { return static_cast<Entry*>(::operator new(sizeof(Entry) * n)); }

    void GrowEntries(u32 capacity) {
        Entry* entries = AllocateEntries(capacity);
        for (u32 i = 0; i < m_UsedEntries; ++i) {
            ::new (static_cast<void*>(entries + i)) Entry(std::move(m_Entries[i]));
            m_Entries[i].~Entry();
        }
        ::operator delete(static_cast<void*>(m_Entries));
        m_Entries = entries;
        m_EntryCapacity = capacity;
    }

    // Splits one bucket: the newest bucket takes the entries of its partner
    // that now hash to it.
    void InsertBlock() {
        const u32 n = m_BucketCount;
        if (n == m_IndexCapacity) {
            u32* heads = new u32[m_IndexCapacity * 2];
            for (u32 i = 0; i < m_IndexCapacity; ++i) heads[i] = m_Heads[i];
            delete[] m_Heads;
            m_Heads = heads;
            m_IndexCapacity *= 2;
            ++m_Bits;
            m_Mask = m_IndexCapacity - 1;
        }
        m_BucketCount = n + 1;
        m_Heads[n] = kNone;
        const u32 partner = n - (1u << (m_Bits - 1));
        u32* link = &m_Heads[partner];
        while (*link != kNone) {
            const u32 e = *link;
            if (FindBlock(m_Entries[e].key) == n) {
                *link = static_cast<u32>(m_Entries[e].next);
                m_Entries[e].next = static_cast<s32>(m_Heads[n]);
                m_Heads[n] = e;
            } else {
                link = reinterpret_cast<u32*>(&m_Entries[e].next);
            }
        }
    }

    void CopyFrom(const HashMap& other) {
        m_Bits = other.m_Bits;
        m_Mask = other.m_Mask;
        m_IndexCapacity = other.m_IndexCapacity;
        m_BucketCount = other.m_BucketCount;
        m_EntryCapacity = other.m_EntryCapacity;
        m_Size = other.m_Size;
        m_UsedEntries = 0;
        m_Heads = nullptr;
        m_Entries = nullptr;
        if (!other.m_Heads) return;
        m_Heads = new u32[m_IndexCapacity];
        for (u32 i = 0; i < m_IndexCapacity; ++i) m_Heads[i] = other.m_Heads[i];
        m_Entries = AllocateEntries(m_EntryCapacity);
        for (u32 i = 0; i < other.m_UsedEntries; ++i) ::new (static_cast<void*>(m_Entries + i)) Entry(other.m_Entries[i]);
        m_UsedEntries = other.m_UsedEntries;
    }

    u32* m_Heads = nullptr;
    u32 m_BucketCount = 0;
    u32 m_IndexCapacity = 0;
    Entry* m_Entries = nullptr;
    u32 m_Size = 0;
    u32 m_UsedEntries = 0;
    u32 m_EntryCapacity = 0;
    u8 m_Bits = 0;
    u32 m_Mask = 0;
};

} // namespace PlatformLib
