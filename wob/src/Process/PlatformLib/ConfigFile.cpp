/*
 * Reads configuration text into a tree and writes such text. Reading goes from LoadFromFile, which
 * also unpacks packaged files, to Parse, where Tokenize cuts the text into m_Tokens and BuildTree
 * turns those into m_Nodes. The nodes refer to each other by 16-bit index, with node 0 as the
 * root, and a ConfigPosition walks them as a pair of file and index. Writing is separate: it
 * appends to m_Output, with m_Depth for the indentation and m_SkipDepth for containers that were
 * refused.
 */
#include "Process/PlatformLib/ConfigFile.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "qe/Stream.h"

namespace PlatformLib {

namespace {
bool isToken(Qe::PureString token, char c) { return token.length() == 1 && token[0] == c; }

// Compares byte by byte, so upper and lower case differ.
bool sameText(Qe::PureString a, Qe::PureString b) {
    if (a.length() != b.length()) return false;
    for (int i = 0; i < a.length(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
} // namespace

// --------------------------------------------------------- ConfigPosition

const ConfigNode* ConfigPosition::GetNode() const {
    // A position can outlive the tree it was taken from: after another Parse its index may lie
    // past the new end, which gives null here.
    if (!IsValid() || index >= file->GetNodeCount()) return nullptr;
    return &file->GetNode(index);
}

Qe::PureString ConfigPosition::GetName() const {
    const ConfigNode* n = GetNode();
    return n ? n->name : Qe::PureString();
}

// Null can mean a position without a node or a value written as NULL; GetType returns -1 for the
// first alone.
Qe::PureString ConfigPosition::GetValue() const {
    const ConfigNode* n = GetNode();
    return n ? n->value : Qe::PureString();
}

s32 ConfigPosition::GetType() const {
    const ConfigNode* n = GetNode();
    return n ? n->type : -1;
}

// A missing link becomes a default position, whose getters give null strings, so calls can be
// chained without a test after each step.
ConfigPosition ConfigPosition::GetFirstChild() const {
    const ConfigNode* n = GetNode();
    return n && n->firstChild != kConfigNoNode ? ConfigPosition{file, n->firstChild} : ConfigPosition();
}

ConfigPosition ConfigPosition::GetNextSibling() const {
    const ConfigNode* n = GetNode();
    return n && n->nextSibling != kConfigNoNode ? ConfigPosition{file, n->nextSibling} : ConfigPosition();
}

ConfigPosition ConfigPosition::GetParent() const {
    const ConfigNode* n = GetNode();
    return n && n->parent != kConfigNoNode ? ConfigPosition{file, n->parent} : ConfigPosition();
}

// Goes through the direct children in the order of the text and returns the first match.
ConfigPosition ConfigPosition::FindChild(Qe::PureString name) const {
    for (ConfigPosition c = GetFirstChild(); c.IsValid(); c = c.GetNextSibling())
        if (sameText(c.GetName(), name)) return c;
    return ConfigPosition();
}

// ----------------------------------------------------------------- reader

Qe::FileSystemEntryInformation ConfigFile::FileInfo(Qe::PureString path) {
    Qe::FileSystemEntryInformation info;
    // A failed query may have filled part of the entry, so it is reset to the defaults.
    if (!Qe::fileSystem || !Qe::fileSystem->getInformation(path, info)) info = Qe::FileSystemEntryInformation();
    return info;
}

bool ConfigFile::LoadFromFile(Qe::PureString path, bool spacesInTokens) {
    if (!Qe::fileSystem) return false;
    Qe::InputStream* stream = Qe::fileSystem->eopen(path);
    if (!stream) return false;
    const s64 size = FileInfo(path).size;
    // The buffer and the read take an int, so a size above its maximum is refused before the cast.
    if (size < 0 || size > 0x7FFFFFFF) {
        Qe::fileSystem->close(*stream);
        return false;
    }
    RCOReference<DataBuffer> data(new DataBuffer(static_cast<int>(size), false));
    // An empty file is not an error: nothing is read, and parsing gives a tree with just the root.
    const int got = size > 0 ? stream->read(data->GetData(), static_cast<int>(size)) : 0;
    Qe::fileSystem->close(*stream);
    // A short read is a failure, since a cut text could still parse and lose settings unnoticed.
    // The stream is closed by then.
    if (got < size) return false;
    // Packaged files are told by their content, not by their name, and are replaced by their
    // unpacked data before parsing.
    if (data->IsQEP(0)) {
        ReadBuffer package(data);
        data = package.UnQEP(Qe::PureString(), -1);
        if (!data) return false;
    }
    ReadBuffer text(data);
    return Parse(text, spacesInTokens);
}

bool ConfigFile::Parse(ReadBuffer& text, bool spacesInTokens) {
    // Kept in the object because Tokenize and EndToken read the text from here; parsing starts at
    // the buffer's current position.
    m_Source = text;
    Tokenize(spacesInTokens);
    return BuildTree();
}

ConfigPosition ConfigFile::GetRoot() { return m_Nodes.count ? ConfigPosition{this, 0} : ConfigPosition(); }

// Adds the text from m_TokenStart to `end`, both included, without its outer quotes. An `end`
// before the start adds nothing, which is how blank lines and runs of separators vanish. A quoted
// "" still counts: with quotes at 4 and 5, start becomes 5 and last 4, so the length is 0 and an
// empty token is added.
void ConfigFile::EndToken(int end) {
    if (end < m_TokenStart) return;
    const char* text = m_Source.GetData();
    int start = m_TokenStart;
    if (text[start] == '"') ++start;
    int last = end;
    if (text[end] == '"' && end >= start) --last;
    const int length = last - start + 1;
    m_Tokens.add(Qe::PureString(text + start, length > 0 ? length : 0));
}

void ConfigFile::Tokenize(bool spacesInTokens) {
    m_Tokens.removeAll();
    const char* text = m_Source.GetData();
    const int begin = m_Source.GetPosition();
    const int end = m_Source.GetLength();
    // Texts of up to two bytes give no tokens, which also keeps the three-byte test for a UTF-8
    // byte order mark within the text.
    if (!text || end - begin <= 2) return;
    int k = begin;
    if (static_cast<u8>(text[k]) == 0xEF && static_cast<u8>(text[k + 1]) == 0xBB && static_cast<u8>(text[k + 2]) == 0xBF)
        k += 3;
    m_TokenStart = k;
    bool quoted = false;
    bool comment = false;
    for (; k < end; ++k) {
        const char c = text[k];
        // Between quotes separators, brackets and # are plain text, so "a = b # c" in quotes is
        // one token.
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        if (comment) {
            if (c == '\n') {
                comment = false;
                // The next token starts after the line break, which leaves the comment's text out
                // of it.
                m_TokenStart = k + 1;
            }
            continue;
        }
        switch (c) {
        case ' ':
            // With spacesInTokens a space is an ordinary character: a b=c gives the tokens "a b",
            // "=" and "c".
            if (spacesInTokens) break;
            [[fallthrough]];
        case '\t':
        case '\n':
            // A CR before the separator is not part of the token: in "ab\r\n" the line feed is at
            // 3, so the token ends at 1.
            EndToken(k > begin && text[k - 1] == '\r' ? k - 2 : k - 1);
            m_TokenStart = k + 1;
            break;
        case '"':
            quoted = true;
            break;
        case '#':
            EndToken(k - 1);
            comment = true;
            break;
        case '=':
        case '{':
        case '}':
        case '[':
        case ']':
            // These characters end the running token and are tokens themselves, so a=1 and a = 1
            // both give three tokens.
            EndToken(k - 1);
            m_Tokens.add(Qe::PureString(text + k, 1));
            m_TokenStart = k + 1;
            break;
        default:
            break;
        }
    }
    // Takes a last token that no separator follows. Inside a comment the token before the # was
    // already added and m_TokenStart still points at it, so it would come out twice.
    if (!comment) EndToken(end - 1);
}

// Appends a node to `container`: as its first child when `previous` is kConfigNoNode, otherwise as
// the sibling after `previous`. The new index is stored in `previous`, so repeated calls keep the
// order of the text.
u16 ConfigFile::AddNode(s32 type, u16 container, u16& previous, Qe::PureString name, Qe::PureString value) {
    if (m_Nodes.count >= kConfigMaxNodes) return kConfigNoNode;
    const u16 index = static_cast<u16>(m_Nodes.count);
    ConfigNode& node = m_Nodes.add();
    node.type = type;
    node.parent = container;
    node.name = name;
    node.value = value;
    if (previous == kConfigNoNode)
        m_Nodes.items[container].firstChild = index;
    else
        m_Nodes.items[previous].nextSibling = index;
    previous = index;
    return index;
}

// `current` is the open container and `previous` its last child so far. For a=1 a=2 b=3, node 1
// starts as the value a, becomes an array when the second a arrives and gets nodes 2 and 3 as its
// values; b then ends the run and becomes node 4, the sibling after node 1.
bool ConfigFile::BuildTree() {
    m_Nodes.removeAll();
    m_Nodes.reserve(m_Tokens.count / 2 + 1);
    ConfigNode& root = m_Nodes.add();
    root.type = ConfigNode_Struct;
    root.name = Qe::PureString("ROOT");
    root.value = Qe::PureString("", 0);

    u16 current = 0;
    u16 previous = kConfigNoNode;
    // Set while the current container is an array made of repeated names.
    bool implicitArray = false;
    bool full = false;
    int i = 0;
    while (i < m_Tokens.count) {
        Qe::PureString name("", 0);
        Qe::PureString value;
        // A named statement takes three tokens; one that breaks off after the equals sign gets an
        // empty value. Any other token stands alone, as an unnamed value or a bracket.
        if (i + 1 < m_Tokens.count && isToken(m_Tokens.items[i + 1], '=')) {
            name = m_Tokens.items[i];
            value = i + 2 < m_Tokens.count ? m_Tokens.items[i + 2] : Qe::PureString("", 0);
            i += 3;
        } else {
            value = m_Tokens.items[i];
            i += 1;
        }
        const bool opening = isToken(value, '{') || isToken(value, '[');
        const bool closing = isToken(value, '}') || isToken(value, ']');

        // A run of repeated names ends with the first statement that is not
        // one more of them; a closing bracket then also closes the container
        // it was written for.
        if (implicitArray && (opening || closing || !sameText(name, m_Nodes.items[current].name))) {
            // Back in the parent, the finished array is the last child, so the next node is linked
            // after it.
            previous = current;
            current = m_Nodes.items[current].parent;
            implicitArray = false;
        }

        if (opening) {
            u16 added = AddNode(isToken(value, '{') ? ConfigNode_Struct : ConfigNode_Array, current, previous, name,
                                Qe::PureString("", 0));
            if (added == kConfigNoNode) {
                full = true;
                break;
            }
            current = added;
            // The new container has no children yet, so the next node becomes its first.
            previous = kConfigNoNode;
            continue;
        }
        if (closing) {
            // Either kind of closing bracket closes the current container; at the root there is
            // none to close and the bracket is ignored.
            if (current != 0) {
                previous = current;
                current = m_Nodes.items[current].parent;
            }
            continue;
        }
        // A null string, unlike the empty string of "". AddValue writes null the same way.
        if (sameText(value, Qe::PureString("NULL"))) value = Qe::PureString();

        // The last test keeps a third equal name from nesting again: the current container is then
        // the array of that name, and the value is simply appended to it.
        if (!name.isEmpty() && previous != kConfigNoNode && m_Nodes.items[previous].type == ConfigNode_Value &&
            sameText(m_Nodes.items[previous].name, name) && !sameText(m_Nodes.items[current].name, name)) {
            // The earlier value becomes an array holding it and this one.
            const u16 array = previous;
            // Saved first, because the node is turned into an array and its value emptied.
            const Qe::PureString oldValue = m_Nodes.items[array].value;
            m_Nodes.items[array].type = ConfigNode_Array;
            m_Nodes.items[array].value = Qe::PureString("", 0);
            u16 inner = kConfigNoNode;
            if (AddNode(ConfigNode_Value, array, inner, name, oldValue) == kConfigNoNode ||
                AddNode(ConfigNode_Value, array, inner, name, value) == kConfigNoNode) {
                full = true;
                break;
            }
            current = array;
            previous = inner;
            implicitArray = true;
            continue;
        }
        if (AddNode(ConfigNode_Value, current, previous, name, value) == kConfigNoNode) {
            full = true;
            break;
        }
    }
    if (full) {
        LogMessage(eLogLevel::Error, "Configuration text has more nodes than the format can number; rejected");
        // A partial tree is not kept; with no nodes left, GetRoot returns an invalid position.
        m_Nodes.removeAll();
        return false;
    }
    return true;
}

// ----------------------------------------------------------------- writer

RCOReference<WriteBuffer> ConfigFile::GetOutput() {
    // Created on first use; later calls append to the same buffer.
    if (!m_Output) m_Output = new WriteBuffer(256);
    return m_Output;
}

void ConfigFile::StartLine() {
    RCOReference<WriteBuffer> out = GetOutput();
    for (int i = 0; i < m_Depth; ++i) out->WriteText("\t");
}

RCOReference<WriteBuffer> ConfigFile::StartEntry(Qe::PureString name) {
    StartLine();
    RCOReference<WriteBuffer> out = GetOutput();
    // Entries without a name, such as array items, are written as the value alone.
    if (!name.isEmpty()) {
        out->WriteText(name);
        out->WriteText(" = ");
    }
    return out;
}

namespace {
bool containsAny(Qe::PureString text, const char* characters) {
    for (int i = 0; i < text.length(); ++i)
        for (const char* c = characters; *c; ++c)
            if (text[i] == *c) return true;
    return false;
}

bool safeValue(Qe::PureString value) {
    // The reader drops the quotes, so a lone bracket or equals sign would
    // read back as structure.
    return !containsAny(value, "\"\n") && !(value.length() == 1 && containsAny(value, "{}[]="));
}

// Names are written without quotes, so a character that Tokenize splits at or treats specially
// would change the structure. An empty name passes and makes an unnamed entry.
bool safeName(Qe::PureString name) { return !containsAny(name, "\"\n\r \t#={}[]"); }

bool checkName(Qe::PureString name) {
    if (safeName(name)) return true;
    LogMessage(eLogLevel::Warning, "Configuration name that cannot be written skipped:", name);
    return false;
}
} // namespace

// Returns false, with nothing written, inside a refused container or when the name or value cannot
// be written. Null is written as a bare NULL and an empty value as "", so the two stay distinct.
bool ConfigFile::AddValue(Qe::PureString name, Qe::PureString value) {
    if (m_SkipDepth > 0) return false;
    if (!checkName(name)) return false;
    if (!safeValue(value)) {
        LogMessage(eLogLevel::Warning, "Configuration value that cannot be written skipped for", name);
        return false;
    }
    RCOReference<WriteBuffer> out = StartEntry(name);
    if (value.isNull()) {
        out->WriteText("NULL\n");
    } else {
        out->WriteText("\"");
        out->WriteText(value);
        out->WriteText("\"\n");
    }
    return true;
}

bool ConfigFile::OpenContainer(Qe::PureString name, const char* opening) {
    // Everything inside a refused container is dropped with it.
    if (m_SkipDepth > 0 || !checkName(name)) {
        // Counts the refused container and those opened inside it. If A is refused and B opened
        // within it, the count is 2; ending B and A brings it back to 0 and writing resumes. The
        // End call is therefore needed even after a false result.
        ++m_SkipDepth;
        return false;
    }
    StartEntry(name)->WriteText(opening);
    ++m_Depth;
    return true;
}

void ConfigFile::CloseContainer(const char* closing) {
    if (m_SkipDepth > 0) {
        --m_SkipDepth;
        return;
    }
    // Lowered before the line starts, so the closing bracket is indented like the line that opened
    // the container.
    if (m_Depth > 0) --m_Depth;
    StartLine();
    GetOutput()->WriteText(closing);
}

bool ConfigFile::AddArray(Qe::PureString name) { return OpenContainer(name, "[\n"); }
void ConfigFile::EndArray() { CloseContainer("]\n"); }
bool ConfigFile::AddStruct(Qe::PureString name) { return OpenContainer(name, "{\n"); }
void ConfigFile::EndStruct() { CloseContainer("}\n"); }

} // namespace PlatformLib
