// The configuration language: parser, operators and the value tree.
#include "qe/Config.h"

#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Print.h"

#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace Qe {

namespace {

const char* const kOperatorExpected = "'=' or ':=' or '+=' or '-=' expected";

// '.', '[' and '=' are not key characters, so a key ends there and load_ can go on to a nested
// key, an index or an operator.
bool isKeyChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ':' || c == '_';
}

// These characters can stand in a value without quotes, so `-1.5` or `dir/file` is read as one
// word. A blank, '=', a bracket, a brace or a quote ends the word.
bool isWordChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case '-': case '+': case '_': case '.': case ':': case '/':
    case '\\': case '|': case '%': case '*': case '@':
        return true;
    default:
        return false;
    }
}

// Gives 0 to 15, or -1 for a character that is no hex digit; the quoted text branch of
// ConfigValue::set relies on the -1 to reject a bad \x escape.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// False for an empty text, so callers can test for a character without checking the length first.
bool startsWith(const ConstString& text, char c) { return text.length() > 0 && text[0] == c; }

// Stops at a newline, because it has no line counter to advance.
void skipWhite(ConstString& text)
{
    while (text.length() > 0 && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r'))
        text.skip(1);
}

void report(TextFileMessages& messages, int line, PureString message)
{
    messages.line = line;
    messages.add(ConstString(message));
}

// Nesting depth of the parse running on this thread: a text from outside
// must not be able to exhaust the stack with "[[[[..." or "a={a={...".
thread_local int t_depth = 0;

// The count goes up even when the limit is exceeded, and the destructor takes it back in either
// case, so an early return leaves t_depth balanced. Callers must test `ok` before recursing.
// Copying is disabled because a copy would decrement without having incremented.
struct DepthGuard {
    DepthGuard() : ok(++t_depth <= Config::MaxDepth) {}
    ~DepthGuard() { --t_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool ok;
};

// Raw memory with no constructors run. Slots are filled by placement new or by moving a value's
// bytes in, and the block goes back through ::operator delete[], not a plain delete[] of
// ConfigValue.
ConfigValue* allocateValues(int n) { return static_cast<ConfigValue*>(::operator new[](sizeof(ConfigValue) * n)); }

} // namespace

// ---- ConfigValue -------------------------------------------------------------

ConfigValue::ConfigValue(const ConfigValue& other) { *this = other; }

// Deep copy. The whole copy is finished before the old content is released, so if an allocation
// throws, this value is unchanged.
ConfigValue& ConfigValue::operator=(const ConfigValue& other)
{
    if (&other == this) return *this;
    ConfigValue copy;  // built first: `other` may live inside this value
    switch (other.m_kind) {
    case Text:
        copy.m_kind = Text;
        copy.m_count = other.m_count;
        // A null text stays null and an empty one gets a real buffer, because operator== tells the
        // two apart.
        copy.m_text = other.m_text ? new char[other.m_count > 0 ? other.m_count : 0] : nullptr;
        if (other.m_count > 0) std::memcpy(copy.m_text, other.m_text, static_cast<size_t>(other.m_count));
        break;
    case Block:
        copy.m_kind = Block;
        copy.m_block = new Config(*other.m_block);
        break;
    case List:
        copy.m_kind = List;
        copy.m_elements = other.m_count > 0 ? allocateValues(other.m_count) : nullptr;
        for (int i = 0; i < other.m_count; ++i) {
            ::new (static_cast<void*>(copy.m_elements + i)) ConfigValue(other.m_elements[i]);
            // Raised one element at a time, so the count never covers a slot that has not been
            // built, even if copying an element throws halfway.
            copy.m_count = i + 1;
        }
        break;
    default:
        break;
    }
    destroy();
    // Takes over the copy's bytes, pointers included, instead of copying again. The copy must then
    // be reset to None, or both values would own the same buffers.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&copy), sizeof(ConfigValue));
    copy.m_kind = None;  // its buffers now belong to this value
    copy.m_text = nullptr;
    return *this;
}

// Frees what the kind says is owned and returns to None, so a second call does nothing. List
// elements need explicit destructor calls because their storage is raw memory.
void ConfigValue::destroy()
{
    switch (m_kind) {
    case Text:
        delete[] m_text;
        break;
    case Block:
        delete m_block;
        break;
    case List:
        for (int i = 0; i < m_count; ++i)
            m_elements[i].~ConfigValue();
        ::operator delete[](static_cast<void*>(m_elements));
        break;
    default:
        break;
    }
    m_kind = None;
    m_count = 0;
    m_text = nullptr;
}

// Copies before destroying, so `text` may point into this value's own buffer. A null text still
// gives kind Text, with a null pointer and count 0.
void ConfigValue::setText(PureString text)
{
    char* copy = nullptr;
    const s32 n = text.length() > 0 ? text.length() : 0;
    if (!text.isNull()) {
        copy = new char[n];
        if (n) std::memcpy(copy, text.data(), static_cast<size_t>(n));
    }
    destroy();
    m_kind = Text;
    m_count = n;
    m_text = copy;
}

// Discards the old content and returns a new empty block, which this value owns. The block is
// allocated first, so a throwing allocation leaves the old content in place.
Config* ConfigValue::makeBlock()
{
    Config* block = new Config;
    destroy();
    m_kind = Block;
    m_block = block;
    return block;
}

// A list stays as it is and none becomes an empty list. A text or block becomes element 0 of a new
// list: after `a=1`, making `a` a list gives one element "1".
void ConfigValue::makeList()
{
    if (m_kind == List) return;
    if (m_kind == None) {
        m_kind = List;
        m_count = 0;
        m_elements = nullptr;
        return;
    }
    ConfigValue* one = allocateValues(1);
    // Moves the bytes, and with them ownership, into the element. destroy() must not run here,
    // since it would free the buffer the element now holds.
    std::memcpy(static_cast<void*>(one), static_cast<const void*>(this), sizeof(ConfigValue));
    m_kind = List;
    m_count = 1;
    m_elements = one;
}

// Only grows; the new slots are none. Existing elements are moved by their bytes, so references
// and pointers to elements are invalid afterwards, while the blocks and texts they own stay at the
// same address.
void ConfigValue::growList(int n)
{
    if (n <= m_count) return;
    ConfigValue* fresh = allocateValues(n);
    if (m_count > 0)
        std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(m_elements), sizeof(ConfigValue) * m_count);
    for (int i = m_count; i < n; ++i)
        ::new (static_cast<void*>(fresh + i)) ConfigValue();
    ::operator delete[](static_cast<void*>(m_elements));
    m_elements = fresh;
    m_count = n;
}

// The reference holds until the list next grows. A text or block is first wrapped as element 0, so
// the new element then has index 1.
ConfigValue& ConfigValue::appendElement()
{
    makeList();
    growList(m_count + 1);
    return m_elements[m_count - 1];
}

// Writing access extends a list on demand: index 5 on a list of 2 makes it 6 long, with elements 2
// to 5 none. A value that is not a list acts as its own element 0, and another index is fatal.
ConfigValue& ConfigValue::operator[](int i)
{
    if (m_kind == List) {
        if (i < 0) fatal("ConfigValue: negative list index");
        if (i >= m_count) growList(i + 1);
        return m_elements[i];
    }
    if (i != 0) fatal("ConfigValue: index into a value that is not a list");
    return *this;
}

// Reading access cannot grow the list, so an index outside 0 to m_count - 1 is fatal here.
const ConfigValue& ConfigValue::operator[](int i) const
{
    if (m_kind != List) {
        if (i != 0) fatal("ConfigValue: index into a value that is not a list");
        return *this;
    }
    if (i < 0 || i >= m_count) fatal("ConfigValue: list index out of range");
    return m_elements[i];
}

// Compares by content and in order, so `[1 2]` differs from `[2 1]`. A null text is not equal to
// an empty one. remove() uses this to find its match.
bool ConfigValue::operator==(const ConfigValue& other) const
{
    if (m_kind != other.m_kind) return false;
    switch (m_kind) {
    case Text:
        if (m_count != other.m_count || (m_text == nullptr) != (other.m_text == nullptr)) return false;
        return m_count <= 0 || std::memcmp(m_text, other.m_text, static_cast<size_t>(m_count)) == 0;
    case Block:
        return *m_block == *other.m_block;
    case List:
        if (m_count != other.m_count) return false;
        for (int i = 0; i < m_count; ++i)
            if (!(m_elements[i] == other.m_elements[i])) return false;
        return true;
    default:
        return true;
    }
}

namespace {

// The elements of a list text up to its ']' (the '[' already consumed),
// appended to `list`.
bool appendListElements(ConfigValue& list, ConstString& text, int& line, TextFileMessages& messages)
{
    for (;;) {
        text.removeLeading_wsnlhc(line);
        if (startsWith(text, ']')) {
            text.skip(1);
            return true;
        }
        if (text.length() <= 0) {
            report(messages, line, "']' expected");
            return false;
        }
        // appendElement() adds the slot before the value is parsed, so on failure the list keeps
        // the elements read so far plus the one that failed.
        if (!list.appendElement().set(text, line, messages)) return false;
    }
}

} // namespace

// Replaces this value with the one at the front of `text` and advances `text` past it. The old
// content goes first, so a failed parse does not bring it back. '[' and '{' are recognised only as
// the very first character, so callers strip what comes before them.
bool ConfigValue::set(ConstString& text, int& line, TextFileMessages& messages)
{
    destroy();
    DepthGuard depth;
    if (!depth.ok) {
        report(messages, line, "nesting too deep");
        return false;
    }

    if (startsWith(text, '[')) {
        text.skip(1);
        makeList();
        return appendListElements(*this, text, line, messages);
    }

    if (startsWith(text, '{')) {
        text.skip(1);
        text.removeLeading_wsnlhc(line);
        if (startsWith(text, '}')) {
            text.skip(1);
            return true;  // "{}" is none
        }
        Config* block = new Config;
        // The block is attached only after its closing '}' was read, so a failure inside it leaves
        // this value none.
        if (!block->load_(text, messages, '}', line)) {
            delete block;
            return false;
        }
        m_kind = Block;
        m_block = block;
        return true;
    }

    while (text.length() > 0 && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n')) {
        if (text[0] == '\n') ++line;
        text.skip(1);
    }
    if (text.length() <= 0) {
        report(messages, line, "value expected");
        return false;
    }

    if (text[0] == '"') {
        // First pass: find the closing quote, check the escapes, count.
        const char* p = text.data();
        // The index i starts behind the opening quote, and `length` counts decoded characters. For
        // `"a\x41"` the pass steps over 'a' and one escape, giving length 2, and stops at i = 6 on
        // the closing quote.
        const s32 n = text.length();
        s32 i = 1;
        s32 length = 0;
        for (;;) {
            if (i >= n) {
                report(messages, line, "\" expected");
                return false;
            }
            const char c = p[i];
            if (c == '"') break;
            if (c == '\\') {
                // A backslash as the last character has nothing to escape, and the test keeps p[i
                // + 1] inside the text.
                if (i + 1 >= n) {
                    report(messages, line, "character expected after '\\'");
                    return false;
                }
                if (p[i + 1] == 'x') {
                    // i + 4 has to exist as well, because at least the closing quote must follow
                    // the two digits.
                    if (i + 4 >= n || hexDigit(p[i + 2]) < 0 || hexDigit(p[i + 3]) < 0) {
                        report(messages, line, "bad hex escape sequence");
                        return false;
                    }
                    i += 4;
                } else {
                    // Steps over the escaped character unseen, so \" does not end the text.
                    // Whether the escape is a known one is decided in the second pass.
                    i += 2;
                }
            } else {
                ++i;
            }
            ++length;
        }
        const s32 end = i;
        // Second pass: copy, decoding the escapes.
        char* out = new char[length > 0 ? length : 0];
        s32 o = 0;
        for (i = 1; i < end;) {
            char c = p[i];
            if (c == '\\') {
                const char e = p[i + 1];
                if (e == '"' || e == '\\') {
                    c = e;
                    i += 2;
                } else if (e == 'n') {
                    c = '\n';
                    i += 2;
                } else if (e == 'x') {
                    // For \x41 this is 4 * 16 + 1 = 65, the letter 'A'.
                    c = static_cast<char>(hexDigit(p[i + 2]) * 16 + hexDigit(p[i + 3]));
                    i += 4;
                } else {
                    delete[] out;
                    report(messages, line, "unknown escape sequence");
                    return false;
                }
            } else {
                // A quoted text may run over several lines. They are counted in this pass, so
                // errors found by the first pass carry the line on which the text opened.
                if (c == '\n') ++line;
                ++i;
            }
            out[o++] = c;
        }
        // `end` is the index of the closing quote, so end + 1 characters are used up.
        text.skip(end + 1);
        m_kind = Text;
        m_count = length;
        m_text = out;
        return true;
    }

    // An unquoted word ends at the first character isWordChar refuses. Numbers are not converted
    // here: `10` is stored as text, and getl converts it when asked.
    s32 n = 0;
    while (n < text.length() && isWordChar(text[n]))
        ++n;
    if (n == 0) {
        report(messages, line, "value expected");
        return false;
    }
    setText(PureString(text.data(), n));
    text.skip(n);
    return true;
}

// The '=' operator. A block given to a block is merged: `a={x=1 y=2}` followed by `a={y=3}` keeps
// x and changes y. With other combinations the old value is replaced. Merging `{}` changes
// nothing, whereas set() turns `{}` into none.
bool ConfigValue::update(ConstString& text, int& line, TextFileMessages& messages)
{
    if (startsWith(text, '{') && m_kind == Block) {
        DepthGuard depth;
        if (!depth.ok) {
            report(messages, line, "nesting too deep");
            return false;
        }
        text.skip(1);
        return m_block->load_(text, messages, '}', line);
    }
    return set(text, line, messages);
}

// The '+=' operator. On none it acts like set(); otherwise this value becomes a list and the
// operand goes to its end. A bracketed operand is spliced in, not nested: `a=1` then `a+=[2 3]`
// gives three elements.
bool ConfigValue::add(ConstString& text, int& line, TextFileMessages& messages)
{
    if (m_kind == None) return set(text, line, messages);
    makeList();
    if (!startsWith(text, '[')) return appendElement().set(text, line, messages);
    text.skip(1);
    return appendListElements(*this, text, line, messages);
}

// The '-=' operator. It does nothing if either side is none or nothing matches.
void ConfigValue::remove(const ConfigValue& operand)
{
    if (m_kind == None || operand.m_kind == None) return;
    if (m_kind == Text || m_kind == Block) {
        const ConfigValue* single = &operand;
        // A one-element list counts as its element here, so both `a-=x` and `a-=[x]` reset a text
        // `x` to none.
        if (operand.m_kind == List && operand.m_count == 1) single = &operand.m_elements[0];
        if (single->m_kind == m_kind && *single == *this) destroy();
        return;
    }
    // The operand is compared whole with each element, and just the first match goes: `[1 2 1]`
    // less `1` leaves `[2 1]`. A list that loses its last element stays an empty list.
    for (int i = 0; i < m_count; ++i) {
        if (m_elements[i] == operand) {
            // The destructor must run before the move, which overwrites this slot. The stale bytes
            // left at the end are not destroyed, as m_count no longer covers them.
            m_elements[i].~ConfigValue();
            if (i + 1 < m_count)
                std::memmove(static_cast<void*>(m_elements + i), static_cast<const void*>(m_elements + i + 1),
                             sizeof(ConfigValue) * (m_count - i - 1));
            --m_count;
            return;
        }
    }
}

// ---- Config ------------------------------------------------------------------

const ConfigNode* Config::findNode(PureString name) const
{
    // Linear search that returns the first match. load_ goes through NodeIndex to avoid this cost
    // on large blocks.
    for (int i = 0; i < nodes.count; ++i)
        if (nodes.items[i].name == name) return &nodes.items[i];
    return nullptr;
}

ConfigNode* Config::findNode(PureString name)
{
    return const_cast<ConfigNode*>(static_cast<const Config*>(this)->findNode(name));
}

// Does not check for an existing node of that name, so callers look it up first. The reference may
// become invalid when another node is added.
ConfigNode& Config::addNode(PureString name)
{
    ConfigNode& node = nodes.add();
    node.name = name;
    return node;
}

// Creates a none value for an unknown name. The name is taken whole here; only the const version
// splits it at '.'.
ConfigValue& Config::operator[](ConstString name)
{
    if (ConfigNode* node = findNode(name)) return node->value;
    return addNode(name).value;
}

const ConfigValue& Config::operator[](ConstString name) const
{
    const ConfigValue* value = findConfigValue(name);
    if (!value) fatal("Config: no such key");
    return *value;
}

// Resolves one level and passes the rest to the const operator[], which comes back here. For
// "a.b.c" the first dot is at 1, so "a" is looked up and "b.c" (5 - 1 - 1 = 3 characters) is
// resolved inside its block.
const ConfigValue* Config::findConfigValue(ConstString name) const
{
    const int dot = name.firstIndexOf(".");
    if (dot < 0) {
        const ConfigNode* node = findNode(name);
        return node ? &node->value : nullptr;
    }
    const ConfigNode* node = findNode(name.sub(0, dot));
    if (!node || !node->value.isBlock()) return nullptr;
    return &(*node->value.getConfig())[ConstString(name.sub(dot + 1, name.length() - dot - 1))];
}

// Leaves `out` alone when the key is missing, so callers can put a default there beforehand. A
// block, list or none under that key is fatal.
void Config::getl(PureString name, int& out) const
{
    const ConfigNode* node = findNode(name);
    if (!node) return;
    if (!node->value.isText()) fatal("Config: value is not a text");
    out = node->value.getString().asS32();
}

void Config::getl(PureString name, float& out) const
{
    const ConfigNode* node = findNode(name);
    if (!node) return;
    if (!node->value.isText()) fatal("Config: value is not a text");
    out = node->value.getString().asFloat();
}

// Creates the block if the key is missing or none; a text or list is fatal. The block returned
// belongs to this tree, so the caller must not delete it.
Config* Config::subConfig(PureString name)
{
    ConfigNode* node = findNode(name);
    if (!node) node = &addNode(name);
    if (node->value.isNone()) return node->value.makeBlock();
    if (!node->value.isBlock()) fatal("Config: value is not a block");
    return node->value.getConfig();
}

// Order counts: two blocks with the same keys in a different order are not equal.
bool Config::operator==(const Config& other) const
{
    if (nodes.count != other.nodes.count) return false;
    for (int i = 0; i < nodes.count; ++i)
        if (nodes.items[i].name != other.nodes.items[i].name || !(nodes.items[i].value == other.nodes.items[i].value))
            return false;
    return true;
}

namespace {

// Every statement looks its key up first. Blocks loaded from large files
// (thousands of top-level objects) would make that quadratic, so the block
// being loaded keeps a hash of its names while it parses. Names never change
// and nodes are not removed during a parse, so an index by position stays
// valid as the array grows.
class NodeIndex {
public:
    // Up to this many nodes, find() uses the plain linear search and builds no hash.
    static constexpr int LinearLimit = 16;

    explicit NodeIndex(Config& block) : m_Block(block) {}

    ConfigNode* find(Config& current, PureString key)
    {
        // Only the block being loaded is indexed; nested blocks reached through '.' are searched
        // linearly.
        if (&current != &m_Block || m_Block.nodes.count <= LinearLimit) return current.findNode(key);
        // Catches up with nodes added since the last lookup. The first lookup with 17 nodes
        // indexes all 17, and later ones only the additions, so each node is normally hashed once.
        for (; m_Indexed < m_Block.nodes.count; ++m_Indexed) {
            const String& name = m_Block.nodes.items[m_Indexed].name;
            // The map holds views into the node names, not copies. emplace keeps the first
            // position of a repeated name, which agrees with findNode.
            m_Names.emplace(std::string_view(name.data(), static_cast<size_t>(name.length())), m_Indexed);
        }
        auto found = m_Names.find(std::string_view(key.data(), static_cast<size_t>(key.length())));
        return found == m_Names.end() ? nullptr : &m_Block.nodes.items[found->second];
    }

    // Nodes from `count` on are about to be removed from the block.
    void forgetFrom(int count)
    {
        // Must run while the nodes still exist, since their names are needed to find the entries
        // and the map's views point into them.
        for (int i = count; i < m_Indexed; ++i) {
            const String& name = m_Block.nodes.items[i].name;
            m_Names.erase(std::string_view(name.data(), static_cast<size_t>(name.length())));
        }
        if (m_Indexed > count) m_Indexed = count;
    }

private:
    Config& m_Block;
    std::unordered_map<std::string_view, int> m_Names;
    int m_Indexed = 0;
};

} // namespace

// Reads statements of key path, operator and value into this block until `terminator`, or to the
// end of the text if it is 0. For `a.b[2]=x`, '.' makes `a` a block and `current` moves into it,
// [2] makes `b` a list of three, and element 2 is set to "x". Existing nodes are kept and changed.
bool Config::load_(ConstString& text, TextFileMessages& messages, char terminator, int& line)
{
    NodeIndex index(*this);
    Config* current = this;
    bool atStatement = true;
    // Levels the statement's key went down ('.' and '[i]'): they count
    // against the nesting bound like '{' and '[' do.
    int levels = 0;
    // What the statement has created so far, so that a statement without an
    // operator leaves nothing behind: the block its first new node went
    // into (and that block's node count before), or the none value it first
    // turned into a block.
    Config* undoBlock = nullptr;
    int undoCount = 0;
    ConfigValue* undoValue = nullptr;
    Config* undoParent = nullptr;
    int undoLevels = 0;
    // Only the first creation of a statement is recorded, because undoing it also removes whatever
    // was created below it. It must be called before addNode, as it stores the count without the
    // new node.
    auto noteNewNode = [&](Config* block) {
        if (undoBlock || undoValue) return;
        undoBlock = block;
        undoCount = block->nodes.count;
        undoLevels = levels;
    };
    auto noteNewBlock = [&](ConfigValue* value, Config* parent) {
        if (undoBlock || undoValue) return;
        undoValue = value;
        undoParent = parent;
        undoLevels = levels;
    };
    auto rollBack = [&]() {
        if (undoBlock) {
            // The index has to drop its entries before resize() destroys the names they refer to.
            if (undoBlock == this) index.forgetFrom(undoCount);
            undoBlock->nodes.resize(undoCount);
            current = undoBlock;
            levels = undoLevels;
        } else if (undoValue) {
            undoValue->destroy();
            current = undoParent;
            levels = undoLevels;
        }
        undoBlock = nullptr;
        undoValue = nullptr;
    };
    auto descend = [&]() {
        // t_depth covers the enclosing values and `levels` this statement's own path, so `a.b.c=`
        // is bounded just as nested braces are.
        if (t_depth + ++levels <= MaxDepth) return true;
        report(messages, line, "nesting too deep");
        return false;
    };
    for (;;) {
        if (atStatement) {
            current = this;
            levels = 0;
            undoBlock = nullptr;
            undoValue = nullptr;
            text.removeLeading_wsnlhc(line);
            if (startsWith(text, terminator)) {
                text.skip(1);
                return true;
            }
        }
        atStatement = true;

        s32 n = 0;
        while (n < text.length() && isKeyChar(text[n]))
            ++n;
        if (n == 0) {
            // At top level the end of the text is the normal way out. Inside a block the text may
            // not end before '}' has been read.
            if (terminator == 0) {
                if (text.length() <= 0) return true;
                report(messages, line, "syntax error");
                return false;
            }
            report(messages, line, "'}' expected");
            return false;
        }
        const PureString key(text.data(), n);
        text.skip(n);
        // A missing node is not created yet: that waits until '.', an index or an operator other
        // than '-=' shows that it is needed.
        ConfigNode* node = index.find(*current, key);
        ConfigValue* value = node ? &node->value : nullptr;

        text.removeLeading_wsnlhc(line);
        if (text.isNull()) {
            report(messages, line, kOperatorExpected);
            rollBack();
            atStatement = false;
            continue;
        }

        if (startsWith(text, '[')) {
            text.skip(1);
            skipWhite(text);
            if (text.length() <= 0) {
                report(messages, line, "syntax error");
                return false;
            }
            int element = 0;
            while (text.length() > 0 && text[0] >= '0' && text[0] <= '9') {
                element = element * 10 + (text[0] - '0');
                // Checked after each digit, so a long number is stopped early. The limit also
                // bounds how far a short text can make the list grow.
                if (element > MaxIndex) {
                    report(messages, line, "list index too large");
                    return false;
                }
                text.skip(1);
            }
            if (text.length() <= 0) {
                report(messages, line, "syntax error");
                return false;
            }
            skipWhite(text);
            if (!startsWith(text, ']')) {
                report(messages, line, "syntax error");
                return false;
            }
            text.skip(1);
            if (!descend()) return false;
            if (!node) {
                noteNewNode(current);
                node = &current->addNode(key);
            }
            // An existing text or block becomes element 0, so `a=x` followed by `a[1]=y` gives `[x
            // y]`.
            node->value.makeList();
            value = &node->value[element];
            skipWhite(text);
            if (text.length() <= 0) {
                report(messages, line, kOperatorExpected);
                rollBack();
                atStatement = false;
                continue;
            }
        }

        enum { NoOperator, Merge, Replace, Append, Remove } op = NoOperator;
        // 0 stands for a missing character, so the operator tests need no length checks of their
        // own.
        const char c0 = text.length() > 0 ? text[0] : 0;
        const char c1 = text.length() > 1 ? text[1] : 0;
        if (c0 == '=')
            op = Merge;
        else if (c1 == '=' && c0 == ':')
            op = Replace;
        else if (c1 == '=' && c0 == '+')
            op = Append;
        else if (c1 == '=' && c0 == '-')
            op = Remove;

        if (op == NoOperator) {
            if (c0 == '.') {
                text.skip(1);
                if (!descend()) return false;
                if (!value) {
                    noteNewNode(current);
                    value = &current->addNode(key).value;
                }
                if (value->isNone()) {
                    noteNewBlock(value, current);
                    value->makeBlock();
                }
                if (!value->isBlock()) {
                    String message;
                    message.format("%n is not a struct", key);
                    report(messages, line, message);
                    return false;
                }
                current = value->getConfig();
                atStatement = false;  // the next key follows the '.' directly
                continue;
            }
            // A missing operator is reported, but parsing goes on with the next key. So load_ can
            // still return true with messages recorded, and callers who need to know must look at
            // both.
            report(messages, line, kOperatorExpected);
            rollBack();
            atStatement = false;
            continue;
        }

        text.skip(op == Merge ? 1 : 2);
        text.removeLeading_wsnlhc(line);
        bool ok = true;
        // The value sits as deep as the levels the key went down.
        t_depth += levels;
        // Takes the levels off again however this pass ends, including the return inside the
        // Remove case.
        struct Restore {
            int levels;
            ~Restore() { t_depth -= levels; }
        } restore{levels};
        switch (op) {
        case Merge:
            // Merge and Replace differ only for an existing value: update() may merge into its
            // block, while set() discards it.
            ok = value ? value->update(text, line, messages) : current->addNode(key).value.set(text, line, messages);
            break;
        case Replace:
            ok = (value ? *value : current->addNode(key).value).set(text, line, messages);
            break;
        case Append:
            ok = value ? value->add(text, line, messages) : current->addNode(key).value.set(text, line, messages);
            break;
        case Remove: {
            ConfigValue operand;
            // The operand is parsed even if the key is missing, to move past it in the text.
            // Removing from a missing key does not create the key.
            if (!operand.set(text, line, messages)) return false;
            if (value) value->remove(operand);
            break;
        }
        default:
            break;
        }
        // A bad value ends the whole parse, unlike a missing operator, since the position in the
        // text is no longer known to be the start of a statement.
        if (!ok) return false;
    }
}

// Does not clear the config first, so loading a second text applies its statements on top of the
// first. On failure the whole config is destroyed, not just what this text added.
bool Config::load(ConstString text, TextFileMessages& messages)
{
    s32 n = text.length();
    while (n > 0) {
        const char c = text[n - 1];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
        --n;
    }
    ConstString rest(text.data(), n);
    int line = 1;
    if (load_(rest, messages, 0, line)) return true;
    destroy();
    return false;
}

// Treats an oversized file as fatal; eloadFromFile reports such problems through `messages` and
// returns false instead.
bool Config::loadFromFile(ConstString path, TextFileMessages& messages, FileSystem* fs)
{
    messages.fileName = path;
    messages.line = 0;
    if (!fs) fs = fileSystem;
    InputStream* stream = fs->open(path);
    const s64 size = fs->size(path);
    // The limit keeps the size within a signed 32-bit length, so the casts below cannot lose bits.
    if (size < 0 || size > 0x7FFFFFFE) fatal("Config: file too large");
    char* buffer = new char[size > 0 ? size : 1];
    stream->fread(buffer, static_cast<int>(size));
    fs->close(*stream);
    const bool ok = load(ConstString(buffer, static_cast<s32>(size)), messages);
    // The buffer can go now because parsed values hold their own copies of their text.
    delete[] buffer;
    return ok;
}

bool Config::eloadFromFile(ConstString path, TextFileMessages& messages, FileSystem* fs)
{
    messages.fileName = path;
    messages.line = 0;
    if (!fs) fs = fileSystem;
    FileSystemEntryInformation info;
    // Checked before opening, so an unsuitable path returns without a stream that would need
    // closing.
    if (!fs->getInformation(path, info) || info.kind != 1 || info.size < 0 || info.size > 0x7FFFFFFE) {
        messages.add("cannot get size of file");
        return false;
    }
    InputStream* stream = fs->eopen(path);
    if (!stream) {
        messages.add("cannot open file");
        return false;
    }
    const int size = static_cast<int>(info.size);
    char* buffer = new char[size > 0 ? size : 1];
    const int got = size > 0 ? stream->read(buffer, size) : 0;
    fs->close(*stream);
    // A short read is an error, so a file cut off midway is not parsed as if it were complete. The
    // stream is already closed here, leaving just the buffer to free.
    if (got < size) {
        delete[] buffer;
        messages.add("cannot read file");
        return false;
    }
    const bool ok = load(ConstString(buffer, size), messages);
    delete[] buffer;
    return ok;
}

} // namespace Qe
