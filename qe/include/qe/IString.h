#pragma once
// Interned 8-bit text: equal texts share one reference-counted node in the
// global repository, so copying and comparing an IString is a pointer
// operation. Names that many objects carry (materials, parameters,
// resources) are held this way.
#include "qe/String.h"
#include "qe/Thread.h"
#include "qe/Types.h"

namespace Qe {

// The engine's string hash: h = h * 31 + byte from 5381 (modulo 2^32).
u32 djbHash(const void* p, int n);

// A null IString (null text) is the null string; otherwise it points at the
// characters of a repository node, whose use it holds.
class IString {
public:
    IString() = default;
    IString(PureString text);
    IString(const char* text) : IString(PureString(text)) {}
    IString(const IString& other);
    IString(IString&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    ~IString();

    IString& operator=(const IString& other);
    IString& operator=(IString&& other) noexcept;
    IString& operator=(PureString text);
    IString& operator=(const char* text) { return *this = PureString(text); }

    // Interns the text, then drops the previous one; null data stores null.
    void set(const char* data, int length);

    const char* data() const { return m_text; }
    s32 length() const;
    bool isNull() const { return m_text == nullptr; }
    // The hash the repository keeps for the text (djbHash; 0 for null).
    u32 hash() const;
    PureString view() const { return PureString(m_text, length()); }
    operator PureString() const { return view(); }
    operator ConstString() const { return ConstString(m_text, length()); }

    // A null IString equals only a null view.
    bool operator==(PureString text) const { return view() == text; }
    bool operator!=(PureString text) const { return !(view() == text); }
    bool operator==(const char* text) const { return view() == PureString(text); }
    bool operator!=(const char* text) const { return !(view() == PureString(text)); }
    // Equal texts share one node.
    bool operator==(const IString& other) const { return m_text == other.m_text; }
    bool operator!=(const IString& other) const { return m_text != other.m_text; }

    bool startsWith(PureString prefix) const { return view().startsWith(prefix); }
    bool endsWith(PureString suffix) const { return view().endsWith(suffix); }

private:
    char* m_text = nullptr;
};

// The shared, locked store of interned texts: 8192 hash chains, created at
// the first `add`. Only this and IString's use counts are shared between
// threads; its mutex is taken alone (never while holding another lock).
class IStringRepository {
public:
    static constexpr s32 TableSize = 8192;

    // The one repository. It is built on first use and never destroyed, so
    // IStrings with static storage may be made and dropped at any point of
    // start-up and exit.
    static IStringRepository& instance();

    // The shared characters of the text, with one more use.
    char* add(const char* data, int length);
    // One more use of an interned text.
    void addUse(char* text);
    // One use less; the node is freed with its last use.
    void drop(void* text);

    // The exit hook's work: frees the chain table once no text is interned.
    // Nodes still in use (for example by static IStrings) stay valid for
    // their owners, and their last drop frees them.
    void shutdown();

    s32 nodeCount();
    // Uses of an interned text (for diagnostics and tests).
    s32 useCount(const char* text);
    // Whether the chain table exists.
    bool hasTable();

private:
    struct Node;

    IStringRepository();
    static Node* nodeOf(const void* text);
    // Unlinks and frees the node; callers hold the mutex.
    void remove(void* text);

    Node** m_table = nullptr;
    s32 m_tableSize = 0;
    s32 m_nodeCount = 0;
    Mutex m_mutex;

    friend class IString;
};

// The global repository (IStringRepository::instance()).
extern IStringRepository& istringRepository;

} // namespace Qe
