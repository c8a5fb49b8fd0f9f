/*
 * Interns texts: equal byte sequences share one counted node in a hash table, and an IString holds
 * a pointer to that node's characters. IString::set passes bytes to add, which finds or builds the
 * node and counts one use. Copies go through addUse; destruction and reassignment go through drop,
 * which frees the node at its last use. One mutex guards the table and the counts. The first add
 * makes the table, and shutdown releases it if no node is left.
 */
#include "qe/IString.h"

#include "qe/TypeInfo.h"

#include <cstring>
#include <new>

namespace Qe {

// One allocation per text: this header, then the characters (no terminator).
struct IStringRepository::Node {
    Node* next;
    s32 useCount;
    s32 length;
    // Kept so that remove finds the bucket without hashing again, and add skips memcmp when hashes
    // differ.
    u32 hash;

    char* text() { return reinterpret_cast<char*>(this) + sizeof(Node); }
};

// The single byte 65 gives 5381 * 31 + 65 = 166876; zero bytes give 5381.
u32 djbHash(const void* p, int n)
{
    const u8* bytes = static_cast<const u8*>(p);
    u32 h = 5381;
    for (int i = 0; i < n; ++i)
        h = h * 31 + bytes[i];
    return h;
}

// IStringRepository --------------------------------------------------------

namespace {

void shutdownRepository(void* repository)
{
    static_cast<IStringRepository*>(repository)->shutdown();
}

} // namespace

IStringRepository& istringRepository = IStringRepository::instance();

IStringRepository::IStringRepository()
{
    // The destructor never runs for the static instance, so this exit handler is what releases the
    // table.
    addAtExit(&shutdownRepository, this, 10000);
}

IStringRepository& IStringRepository::instance()
{
    // Never destroyed: static IStrings elsewhere may be dropped after every
    // static destructor of this file has run.
    alignas(IStringRepository) static unsigned char storage[sizeof(IStringRepository)];
    static IStringRepository* repository = new (storage) IStringRepository();
    return *repository;
}

IStringRepository::Node* IStringRepository::nodeOf(const void* text)
{
    // Valid only for a pointer that add returned, since the header is found by stepping back
    // sizeof(Node) bytes.
    return reinterpret_cast<Node*>(const_cast<char*>(static_cast<const char*>(text)) - sizeof(Node));
}

char* IStringRepository::add(const char* data, int length)
{
    if (length < 0)
        length = 0;
    const u32 h = djbHash(data, length);

    MutexLock lock(m_mutex);
    // Made under the lock, so two threads interning their first text at once
    // cannot both build it.
    if (m_table == nullptr) {
        m_table = new Node*[TableSize]();
        m_tableSize = TableSize;
    }
    // The mask reaches every bucket only while TableSize is a power of two. As a reference, head
    // also lets the new node be stored straight into the bucket.
    Node*& head = m_table[h & (TableSize - 1)];
    for (Node* node = head; node; node = node->next) {
        if (node->length == length && node->hash == h
            && (length == 0 || std::memcmp(node->text(), data, static_cast<size_t>(length)) == 0)) {
            ++node->useCount;
            return node->text();
        }
    }
    char* memory = new char[sizeof(Node) + static_cast<size_t>(length)];
    Node* node = new (memory) Node{head, 1, length, h};
    if (length > 0)
        std::memcpy(node->text(), data, static_cast<size_t>(length));
    head = node;
    ++m_nodeCount;
    return node->text();
}

void IStringRepository::addUse(char* text)
{
    if (text == nullptr)
        return;
    MutexLock lock(m_mutex);
    ++nodeOf(text)->useCount;
}

void IStringRepository::drop(void* text)
{
    if (text == nullptr)
        return;
    MutexLock lock(m_mutex);
    Node* node = nodeOf(text);
    if (node->useCount-- == 1)
        remove(text);
}

// Called by drop with m_mutex already held. The node must still be in its bucket, because the
// search has no end-of-chain test.
void IStringRepository::remove(void* text)
{
    Node* node = nodeOf(text);
    Node** link = &m_table[node->hash & (TableSize - 1)];
    while (*link != node)
        link = &(*link)->next;
    *link = node->next;
    --m_nodeCount;
    node->~Node();
    delete[] reinterpret_cast<char*>(node);
}

void IStringRepository::shutdown()
{
    MutexLock lock(m_mutex);
    // While nodes remain the table must stay, as a later drop still walks it.
    if (m_nodeCount == 0) {
        delete[] m_table;
        m_table = nullptr;
        m_tableSize = 0;
    }
}

s32 IStringRepository::nodeCount()
{
    MutexLock lock(m_mutex);
    return m_nodeCount;
}

s32 IStringRepository::useCount(const char* text)
{
    if (text == nullptr)
        return 0;
    MutexLock lock(m_mutex);
    return nodeOf(text)->useCount;
}

bool IStringRepository::hasTable()
{
    MutexLock lock(m_mutex);
    return m_table != nullptr;
}

// IString ------------------------------------------------------------------

IString::IString(PureString text)
{
    set(text.data(), text.length());
}

IString::IString(const IString& other) : m_text(other.m_text)
{
    IStringRepository::instance().addUse(m_text);
}

IString::~IString()
{
    IStringRepository::instance().drop(m_text);
}

IString& IString::operator=(const IString& other)
{
    // The new use is taken before the old one is dropped, so assigning an
    // IString to itself never frees its node.
    IStringRepository& repository = IStringRepository::instance();
    repository.addUse(other.m_text);
    repository.drop(m_text);
    m_text = other.m_text;
    return *this;
}

IString& IString::operator=(IString&& other) noexcept
{
    if (this != &other) {
        IStringRepository::instance().drop(m_text);
        // Takes over the other object's use, so no count changes here. If both shared a node, the
        // drop above left that use in place.
        m_text = other.m_text;
        other.m_text = nullptr;
    }
    return *this;
}

IString& IString::operator=(PureString text)
{
    set(text.data(), text.length());
    return *this;
}

void IString::set(const char* data, int length)
{
    IStringRepository& repository = IStringRepository::instance();
    // Added before the old text is dropped, because data may point into the current node.
    char* fresh = data ? repository.add(data, length) : nullptr;
    repository.drop(m_text);
    m_text = fresh;
}

s32 IString::length() const
{
    // Needs no lock: length is fixed when the node is built, and this object's use keeps the node
    // alive.
    return m_text ? IStringRepository::nodeOf(m_text)->length : 0;
}

u32 IString::hash() const
{
    return m_text ? IStringRepository::nodeOf(m_text)->hash : 0;
}

} // namespace Qe
