#pragma once
// The engine's configuration language and its in-memory tree.
//
// A file is a sequence of statements `key op value`. Values are texts,
// blocks `{ statements }` or lists `[ values ]`; the tree keeps every scalar
// as text (numbers are words). Operators:
//
//   a = v     merge: blocks merge key by key, anything else is replaced
//   a := v    replace
//   a += v    append (a value becomes a one-element list first)
//   a -= v    remove the first equal element (or the value itself)
//   a.b = v   into block a (created when absent)
//   a[2] = v  into element 2 of list a (grown with none elements)
//
// ':' is a key character, so the replace operator needs a space before it:
// `x := 1` sets x, `x:= 1` merges into the key "x:".
//
// Files may come from downloaded packages: a malformed text fails its load
// with a message and a line, it never overruns or crashes. Nesting and list
// indices are bounded for the same reason.
#include "qe/Array.h"
#include "qe/Log.h"  // TextFileMessages
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

class Config;
class FileSystem;

class ConfigValue {
public:
    enum Kind : s32 { None = 0, Text = 1, Block = 2, List = 3 };

    ConfigValue() = default;
    ConfigValue(const ConfigValue& other);
    ConfigValue& operator=(const ConfigValue& other);
    ~ConfigValue() { destroy(); }

    Kind kind() const { return static_cast<Kind>(m_kind); }
    bool isNone() const { return m_kind == None; }
    bool isText() const { return m_kind == Text; }
    bool isBlock() const { return m_kind == Block; }
    bool isList() const { return m_kind == List; }

    // The text (a null view for other kinds).
    PureString getString() const { return m_kind == Text ? PureString(m_text, m_count) : PureString(); }
    // The block (null for other kinds).
    Config* getConfig() const { return m_kind == Block ? m_block : nullptr; }
    // Elements of a list; 1 for a text or block, 0 for none.
    s32 count() const { return m_kind == List ? m_count : (m_kind == None ? 0 : 1); }

    // Back to none, freeing what the value owned.
    void destroy();
    // Replaces the value by a copy of `text`.
    void setText(PureString text);

    // Replace by a value parsed from the front of `text`.
    bool set(ConstString& text, int& line, TextFileMessages& messages);
    // '=': blocks merge into an existing block, anything else replaces.
    bool update(ConstString& text, int& line, TextFileMessages& messages);
    // '+=': appends one value or every element of a list.
    bool add(ConstString& text, int& line, TextFileMessages& messages);
    // '-=': see the header comment.
    void remove(const ConfigValue& operand);

    bool operator==(const ConfigValue& other) const;
    bool operator!=(const ConfigValue& other) const { return !(*this == other); }

    // Element i of a list, growing it with none elements up to i. Index 0 of
    // any other kind is the value itself; other indices there are fatal.
    ConfigValue& operator[](int i);
    // Index 0 of a non-list is the value itself; otherwise element i of the
    // list. An index outside the value is fatal.
    const ConfigValue& operator[](int i) const;

    // Appends a none element to a list and returns it (the array is
    // reallocated to exactly count + 1 elements).
    ConfigValue& appendElement();
    // none becomes an empty list, a text or block a one-element list.
    void makeList();
    // Replaces the value by an empty block and returns it.
    Config* makeBlock();

private:
    // A list of exactly n elements (n >= count), the new ones none.
    void growList(int n);

    s32 m_kind = None;
    s32 m_count = 0;                 // text length or element count
    union {
        char* m_text = nullptr;      // array new, no terminator
        Config* m_block;
        ConfigValue* m_elements;     // array new
    };
};

struct ConfigNode {
    String name;
    ConfigValue value;
};

// Values and nodes own their buffers through plain pointers: moving their
// bytes is a move.
template <>
struct IsRelocatable<ConfigValue> : std::true_type {};
template <>
struct IsRelocatable<ConfigNode> : std::true_type {};

class Config {
public:
    // Deepest nesting of blocks and lists a text may use.
    static constexpr int MaxDepth = 128;
    // Largest list index a statement may name (`d[i]`).
    static constexpr int MaxIndex = 65535;

    Config() = default;
    Config(const Config& other) = default;
    Config& operator=(const Config& other) = default;

    // Parses `text` into this tree (trailing white space is ignored). On
    // failure the tree is emptied and false returned; messages say why and
    // where. A load can succeed with messages (a key without an operator).
    bool load(ConstString text, TextFileMessages& messages);
    // Reads the whole file through `fs` (or Qe::fileSystem) and loads it;
    // a file that cannot be opened is fatal.
    bool loadFromFile(ConstString path, TextFileMessages& messages, FileSystem* fs = nullptr);
    // As loadFromFile, reporting "cannot get size of file", "cannot open
    // file" or "cannot read file" instead of stopping.
    bool eloadFromFile(ConstString path, TextFileMessages& messages, FileSystem* fs = nullptr);

    // The value of the node with exactly this name, added empty when absent.
    ConfigValue& operator[](ConstString name);
    // findConfigValue; an absent key is fatal.
    const ConfigValue& operator[](ConstString name) const;
    // 'a.rest' names key 'rest' (taken whole, added empty when absent) of
    // block a (null when a is not a block here); a name without '.' is the
    // node of that name, or null.
    const ConfigValue* findConfigValue(ConstString name) const;
    // The node of exactly this name, or null.
    const ConfigNode* findNode(PureString name) const;
    ConfigNode* findNode(PureString name);
    // Appends a node with an empty value (the name is not looked up).
    ConfigNode& addNode(PureString name);

    // A text value converted to a number; an absent key leaves `out` as it
    // is. A non-text value or a text that is not a number is fatal.
    void getl(PureString name, int& out) const;
    void getl(PureString name, float& out) const;

    // The block of the node with this name; an absent name (or a none value,
    // what `{}` leaves) gets an empty block. Any other kind is fatal.
    Config* subConfig(PureString name);

    void destroy() { nodes.destroy(); }
    bool operator==(const Config& other) const;

    DynamicArray<ConfigNode> nodes;

    // Statements up to `terminator` (0 at the top level, '}' in a block).
    bool load_(ConstString& text, TextFileMessages& messages, char terminator, int& line);
};

} // namespace Qe
