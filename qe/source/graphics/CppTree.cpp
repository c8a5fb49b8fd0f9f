// The preprocessor tree: parse, resolve, simplify and print.
#include "qe/CppTree.h"

#include "EffectText.h"
#include "qe/Fatal.h"

#include <cstring>

namespace Qe {

using EffectText::isTabOrSpace;

namespace {

// Searched in this order: "#if" must come after the longer words it starts.
constexpr PureString kKeywords[] = {
    "#ifdef", "#ifndef", "#if", "#endif", "#else", "#elif",
    "#define", "#undef", "#warning", "#error", "#pragma", "#line",
};

// The values are indices into kKeywords, so both lists must keep the same order.
enum Keyword {
    Key_Ifdef, Key_Ifndef, Key_If, Key_Endif, Key_Else, Key_Elif,
    Key_Define, Key_Undef, Key_Warning, Key_Error, Key_Pragma, Key_Line,
};

// Indexed by keyword - Key_Define, so it has to follow the run from Key_Define to Key_Pragma:
// Key_Warning gives 2, Type_Warning.
constexpr CppTree::Type kOneLinerTypes[] = {
    CppTree::Type_Define, CppTree::Type_Undef, CppTree::Type_Warning, CppTree::Type_Error, CppTree::Type_Pragma,
};

// A keyword counts only when the text ends right after it or a blank or a
// line break follows: "#ifdefX" is code.
int matchKeyword(ConstString text)
{
    if (text.length() == 0 || text[0] != '#')
        return -1;
    for (int k = 0; k < static_cast<int>(sizeof(kKeywords) / sizeof(kKeywords[0])); ++k) {
        const PureString word = kKeywords[k];
        if (!text.startsWith(word))
            continue;
        if (text.length() == word.length())
            return k;
        // A word that fails here leaves the search running: "#ifdefX" also starts with "#if" and
        // is turned down by the d after it.
        const char next = text[word.length()];
        if (next == '\t' || next == '\n' || next == '\r' || next == ' ')
            return k;
    }
    return -1;
}

// The text after a directive keyword up to the line feed, without one
// carriage return before it.
ConstString lineRemainder(ConstString rest)
{
    // Only a carriage return in front of a line feed goes: "A\r\n" gives "A", while "A\r" stays as
    // it is.
    s32 n = rest.length();
    if (n > 0 && rest[n - 1] == '\n') {
        --n;
        if (n > 0 && rest[n - 1] == '\r')
            --n;
    }
    return ConstString(rest.data(), n);
}

s32 countLineFeeds(PureString text)
{
    s32 n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

void report(TextFileMessages& messages, const char* message)
{
    messages.add(ConstString(message));
}

// Grows by doubling: a text node that takes many appends stays linear.
void append(DynamicArray<char>& out, PureString text)
{
    if (text.length() <= 0)
        return;
    const s32 at = out.count;
    // With count 6 and capacity 8, 5 more characters reserve 16, but 20 more reserve the 26 they
    // need.
    if (at + text.length() > out.capacity)
        out.reserve(at + text.length() > 2 * out.capacity ? at + text.length() : 2 * out.capacity);
    out.resize_tight(at + text.length());
    std::memcpy(out.items + at, text.data(), static_cast<size_t>(text.length()));
}

void appendLineFeeds(DynamicArray<char>& out, s32 n)
{
    for (s32 i = 0; i < n; ++i)
        out.add('\n');
}

} // namespace

// ---- structure -------------------------------------------------------------

CppTree::CppTree(const CppTree& other) { copyContentFrom(other); }

// Replaces content only: the node keeps its parent and sibling links, and so its place in its
// tree.
CppTree& CppTree::operator=(const CppTree& other)
{
    if (&other != this) {
        CppTree copy(other);  // `other` may live in this subtree
        clear();
        takeContentOf(&copy);
    }
    return *this;
}

CppTree::~CppTree() { deleteChildren(); }

// Adds to the children already there, so the node must have none. The copy constructor called for
// each child takes the copy down the whole subtree.
void CppTree::copyContentFrom(const CppTree& other)
{
    m_type = other.m_type;
    m_text = other.m_text;
    m_line = other.m_line;
    for (const CppTree* c = other.m_firstChild; c; c = c->m_next)
        appendChild(new CppTree(*c));
}

int CppTree::childCount() const
{
    int n = 0;
    for (const CppTree* c = m_firstChild; c; c = c->m_next)
        ++n;
    return n;
}

// Takes ownership, since deleteChildren deletes what is linked here. The links are overwritten
// without a look at the old siblings, so the child must be in no list that is still in use.
void CppTree::appendChild(CppTree* child)
{
    child->m_parent = this;
    child->m_previous = m_lastChild;
    child->m_next = nullptr;
    if (m_lastChild)
        m_lastChild->m_next = child;
    else
        m_firstChild = child;
    m_lastChild = child;
}

void CppTree::insertFirst(CppTree* child)
{
    child->m_parent = this;
    child->m_previous = nullptr;
    child->m_next = m_firstChild;
    if (m_firstChild)
        m_firstChild->m_previous = child;
    else
        m_lastChild = child;
    m_firstChild = child;
}

// Hands the child, with its own subtree, back to the caller, who has to delete it or link it
// elsewhere. It must be a child of this node, or the wrong list ends are changed.
void CppTree::unlink(CppTree* child)
{
    if (child->m_previous)
        child->m_previous->m_next = child->m_next;
    else
        m_firstChild = child->m_next;
    if (child->m_next)
        child->m_next->m_previous = child->m_previous;
    else
        m_lastChild = child->m_previous;
    child->m_previous = child->m_next = child->m_parent = nullptr;
}

void CppTree::deleteChildren()
{
    CppTree* c = m_firstChild;
    m_firstChild = m_lastChild = nullptr;
    while (c) {
        // Read before the delete, which takes the link with it.
        CppTree* next = c->m_next;
        delete c;
        c = next;
    }
}

void CppTree::clear()
{
    deleteChildren();
    m_text.destroy();
    m_type = Type_Empty;
    m_line = 0;
}

// The text must not point into this node or its children, which give up their content before it is
// copied. The line number stays.
void CppTree::setText(Type type, PureString text)
{
    deleteChildren();
    m_type = type;
    m_text.removeAll();
    append(m_text, text);
}

// Takes the kind, text and children of `source` (a child of this node or a
// node of its own) in place of everything this node held; `source` is left
// empty, for its owner to delete.
void CppTree::takeContentOf(CppTree* source)
{
    // Otherwise deleteChildren would delete the source before its content is moved.
    if (source->m_parent == this)
        unlink(source);
    deleteChildren();
    m_type = source->m_type;
    m_text = static_cast<DynamicArray<char>&&>(source->m_text);
    m_line = source->m_line;
    CppTree* c = source->m_firstChild;
    source->m_firstChild = source->m_lastChild = nullptr;
    source->m_type = Type_Empty;
    while (c) {
        // Read first, because appendChild resets the link.
        CppTree* next = c->m_next;
        appendChild(c);
        c = next;
    }
}

// Returns a new empty last child and makes this node a sequence if it is none yet. Content already
// here moves into a first child with its text, line and children: a text node "a" becomes a
// sequence of the text "a" and the new node.
CppTree* CppTree::add()
{
    if (m_type != Type_Sequence) {
        if (m_type != Type_Empty) {
            CppTree* first = new CppTree;
            first->m_type = m_type;
            first->m_text = static_cast<DynamicArray<char>&&>(m_text);
            first->m_line = m_line;
            CppTree* c = m_firstChild;
            m_firstChild = m_lastChild = nullptr;
            while (c) {
                CppTree* next = c->m_next;
                first->appendChild(c);
                c = next;
            }
            appendChild(first);
        }
        m_type = Type_Sequence;
        m_text.destroy();
        m_line = 0;
    }
    CppTree* child = new CppTree;
    appendChild(child);
    return child;
}

// Extends this node or the last child of the sequence when the kind fits, so pieces that arrive
// one by one end up in a single node. Empty pieces are ignored, which lets parse_ pass them on
// without a check.
void CppTree::appendContent(Type type, ConstString text)
{
    if (text.length() <= 0)
        return;
    if (m_type == type) {
        append(m_text, text);
    } else if (m_type == Type_Sequence && m_lastChild && m_lastChild->m_type == type) {
        append(m_lastChild->m_text, text);
    } else if (m_type == Type_Empty) {
        m_type = type;
        append(m_text, text);
    } else {
        CppTree* child = add();
        child->m_type = type;
        append(child->m_text, text);
    }
}

void CppTree::addText(ConstString text) { appendContent(Type_Text, text); }

void CppTree::addComment(ConstString text) { appendContent(Type_Comment, text); }

// Picks the node a directive is built in. An empty node is used itself, so a block with a single
// directive needs no sequence around it.
CppTree* CppTree::builtNode() { return m_type == Type_Empty ? this : add(); }

// ---- parsing ---------------------------------------------------------------

bool CppTree::parse(ConstString source, TextFileMessages& messages)
{
    // Passed by reference through the nested parses, so a block comment that opens in a
    // directive's line goes on in the lines after it.
    State state = State_Code;
    ConstString rest;
    const int result = parse_(source, messages, state, 0, true, rest);
    if (result == Parse_End)
        return true;
    if (result != Parse_Failed)
        report(messages, "error");  // #endif, #else or #elif without an open conditional
    return false;
}

// Reads lines into this node until the input ends or a directive turns up that continues or closes
// the enclosing conditional; the result says which, and directiveRest gets the rest of that line.
// The source moves past a line before the line is parsed, so nested calls and the caller go on at
// the next one. countLines is false for a directive's remainder, whose line is already counted.
int CppTree::parse_(ConstString& source, TextFileMessages& messages, State& state, int depth, bool countLines,
                    ConstString& directiveRest)
{
    clear();
    while (source.length() > 0) {
        s32 lineLength = source.length();
        // The line keeps its line feed; the last line of the input may have none.
        if (const void* lf = std::memchr(source.data(), '\n', static_cast<size_t>(source.length())))
            lineLength = static_cast<s32>(static_cast<const char*>(lf) - source.data()) + 1;
        ConstString line(source.data(), lineLength);
        source.skip(lineLength);
        if (countLines)
            EffectText::nextLine(messages);

        // Directives are looked for at the start of the line and after a
        // comment or string that closes on it.
        bool atStart = true;
        while (line.length() > 0) {
            // A string without a closing quote goes on in the next line, as a block comment does.
            if (state == State_String) {
                const int quote = line.firstIndexOf("\"");
                if (quote < 0) {
                    addText(line);
                    break;
                }
                addText(ConstString(line.data(), quote + 1));
                line.skip(quote + 1);
                state = State_Code;
                atStart = true;
                continue;
            }
            if (state == State_BlockComment) {
                const int close = line.firstIndexOf("*/");
                if (close < 0) {
                    addComment(line);
                    break;
                }
                addComment(ConstString(line.data(), close + 2));
                line.skip(close + 2);
                state = State_Code;
                atStart = true;
                continue;
            }
            if (atStart) {
                atStart = false;
                s32 blanks = 0;
                while (blanks < line.length() && isTabOrSpace(line[blanks]))
                    ++blanks;
                // The blanks are stored as text even before a directive, so printing gives the
                // indentation back.
                addText(ConstString(line.data(), blanks));
                line.skip(blanks);
                const int keyword = matchKeyword(line);
                if (keyword >= 0) {
                    const ConstString rest(line.data() + kKeywords[keyword].length(),
                                           line.length() - kKeywords[keyword].length());
                    // #endif, #else and #elif belong to the conditional around this block, so they
                    // end the call and leave their remainder to parseConditional. Without an open
                    // conditional parse or parseLine reports them.
                    switch (keyword) {
                    case Key_Endif: directiveRest = rest; return Parse_Endif;
                    case Key_Else: directiveRest = rest; return Parse_Else;
                    case Key_Elif: directiveRest = rest; return Parse_Elif;
                    default:
                        if (!parseDirective(keyword, rest, source, messages, state, depth, countLines))
                            return Parse_Failed;
                    }
                    break;  // the directive took the rest of the line
                }
            }
            // Ordinary code up to a comment, a string or the end of the line.
            s32 i = 0;
            const s32 n = line.length();
            bool switched = false;
            for (; i < n; ++i) {
                const char c = line[i];
                if (c == '/' && i + 1 < n && line[i + 1] == '*') {
                    addText(ConstString(line.data(), i));
                    addComment(ConstString(line.data() + i, 2));
                    line.skip(i + 2);
                    state = State_BlockComment;
                    switched = true;
                    break;
                }
                if (c == '/' && i + 1 < n && line[i + 1] == '/') {
                    addText(ConstString(line.data(), i));
                    // The line feed goes into the comment node, where countLineFeeds finds it when
                    // comments are replaced or removed with their lines kept.
                    addComment(ConstString(line.data() + i, n - i));
                    line.skip(n);
                    switched = true;
                    break;
                }
                if (c == '"') {
                    addText(ConstString(line.data(), i + 1));
                    line.skip(i + 1);
                    state = State_String;
                    switched = true;
                    break;
                }
            }
            if (!switched) {
                addText(line);
                line.skip(n);
            }
        }
    }
    return Parse_End;
}

// Parses the remainder into a node of its own, which the caller then owns. Null means failure, and
// the message is already reported. An #endif, #else or #elif in the remainder is an error, since
// one line cannot close a conditional.
CppTree* CppTree::parseLine(ConstString remainder, TextFileMessages& messages, State& state, int depth)
{
    // A line remainder may itself start with a directive ("#define #define
    // ..."): it nests like a block, with room for one below the deepest.
    if (depth + 1 > MaxNesting + 1) {
        report(messages, "nesting too deep");
        return nullptr;
    }
    CppTree* node = new CppTree;
    ConstString rest;
    const int result = node->parse_(remainder, messages, state, depth + 1, false, rest);
    if (result != Parse_End) {
        if (result != Parse_Failed)
            report(messages, "error");
        delete node;
        return nullptr;
    }
    return node;
}

// Conditionals go on to read their blocks from source; the other directives use only the rest of
// their line. False means that a message has been reported.
bool CppTree::parseDirective(int keyword, ConstString rest, ConstString& source, TextFileMessages& messages,
                             State& state, int depth, bool countLines)
{
    switch (keyword) {
    case Key_If: return parseConditional(Type_If, rest, source, messages, state, depth, countLines);
    case Key_Ifdef: return parseConditional(Type_Ifdef, rest, source, messages, state, depth, countLines);
    case Key_Ifndef: return parseConditional(Type_Ifndef, rest, source, messages, state, depth, countLines);
    case Key_Line: {
        CppTree* node = builtNode();
        node->m_type = Type_Line;
        // Kept raw with its line feed, so get prints the line as it was; the steps below only feed
        // the message position.
        append(node->m_text, rest);
        ConstString text = rest;
        while (text.length() > 0 && isTabOrSpace(text[0]))
            text.skip(1);
        s64 number = 0;
        // The limits are those of s32, so the cast to messages.line loses nothing.
        switch (EffectText::chopInteger(text, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL, number)) {
        case EffectText::Chop_NoNumber: report(messages, "number expected"); return false;
        case EffectText::Chop_OutOfRange: report(messages, "line number out of range"); return false;
        case EffectText::Chop_Ok: break;
        }
        PureString name = EffectText::trimmed(text);
        // Each quote is stripped on its own, so a name with only one is accepted as well.
        if (name.length() > 0 && name[0] == '"')
            name = name.sub(1, name.length() - 1);
        if (name.length() > 0 && name[name.length() - 1] == '"')
            name = name.sub(0, name.length() - 1);
        messages.fileName.set(name.data(), name.length());
        messages.line = static_cast<s32>(number);
        return true;
    }
    default: break;
    }
    // #define, #undef, #warning, #error, #pragma: one child, the line's rest.
    if (rest.length() == 0 || !isTabOrSpace(rest[0])) {
        report(messages, "parameter expected");
        return false;
    }
    // Parsed before builtNode changes this node, so a bad remainder leaves no half-built directive
    // behind.
    CppTree* child = parseLine(lineRemainder(rest), messages, state, depth);
    if (!child)
        return false;
    CppTree* node = builtNode();
    node->m_type = kOneLinerTypes[keyword - Key_Define];
    node->m_line = messages.line;
    node->appendChild(child);
    return true;
}

// Builds one node with a flat list of children: the condition, then a block, a marker and the
// marker's line remainder for each part up to #endif. "#if A", "x", "#else", "y", "#endif" gives
// A, x, #else, an empty node, y, #endif and an empty node. get and resolve_asDefUndef rely on
// these positions.
bool CppTree::parseConditional(Type type, ConstString rest, ConstString& source, TextFileMessages& messages,
                               State& state, int depth, bool countLines)
{
    if (rest.length() == 0 || !isTabOrSpace(rest[0])) {
        report(messages, "parameter expected");
        return false;
    }
    if (depth + 1 > MaxNesting) {
        report(messages, "nesting too deep");
        return false;
    }
    CppTree* condition = parseLine(lineRemainder(rest), messages, state, depth);
    if (!condition)
        return false;
    CppTree* node = builtNode();
    node->m_type = type;
    node->m_line = messages.line;
    node->appendChild(condition);

    for (bool afterElse = false;;) {
        // Linked before it is parsed, so the tree owns it and the early returns below need not
        // delete it.
        CppTree* block = new CppTree;
        node->appendChild(block);
        ConstString directive;
        const int result = block->parse_(source, messages, state, depth + 1, countLines, directive);
        if (result == Parse_Failed)
            return false;
        if (result == Parse_End || (afterElse && result != Parse_Endif)) {
            report(messages, "error");  // the input ended inside the chain, or more followed an #else
            return false;
        }
        // Only #elif needs a parameter; after #else and #endif the remainder may be empty.
        if (result == Parse_Elif && (directive.length() == 0 || !isTabOrSpace(directive[0]))) {
            report(messages, "parameter expected");
            return false;
        }
        CppTree* remainder = parseLine(lineRemainder(directive), messages, state, depth);
        if (!remainder)
            return false;
        CppTree* marker = new CppTree;
        marker->m_type = result == Parse_Endif ? Type_Endif : (result == Parse_Else ? Type_Else : Type_Elif);
        node->appendChild(marker);
        node->appendChild(remainder);
        if (result == Parse_Endif)
            return true;
        afterElse = result == Parse_Else;
    }
}

// ---- printing --------------------------------------------------------------

void CppTree::get(DynamicArray<char>& out) const
{
    // Indexed by m_type, so the order has to match CppTree::Type; null stands for the kinds that
    // print no directive word.
    static constexpr const char* directiveWords[] = {
        nullptr, nullptr, nullptr, nullptr, "#define", "#undef", "#if", "#ifdef", "#ifndef",
        "#else", "#elif", "#endif", "#warning", "#error", "#line", "#pragma",
    };
    switch (m_type) {
    case Type_Empty:
        return;
    case Type_Sequence:
        for (const CppTree* c = m_firstChild; c; c = c->m_next)
            c->get(out);
        return;
    case Type_Text:
    case Type_Comment:
        append(out, text());
        return;
    case Type_Define:
    case Type_Undef:
    case Type_Warning:
    case Type_Error:
    case Type_Pragma:
        append(out, directiveWords[m_type]);
        for (const CppTree* c = m_firstChild; c; c = c->m_next)
            c->get(out);
        // lineRemainder took the line ending off, so it is put back here: always a line feed,
        // without a carriage return, even if the input ended on this line.
        out.add('\n');
        return;
    case Type_If:
    case Type_Ifdef:
    case Type_Ifndef: {
        append(out, directiveWords[m_type]);
        int index = 0;
        for (const CppTree* c = m_firstChild; c; c = c->m_next, ++index) {
            c->get(out);
            // Children 0, 3, 6 and so on are the condition and the remainders, which end their
            // lines. Blocks are at 1, 4 and markers at 2, 5, so adding or removing a child of a
            // conditional would put the line feeds in the wrong places.
            if (index % 3 == 0)
                out.add('\n');  // after each line remainder
        }
        return;
    }
    case Type_Else:
    case Type_Elif:
    case Type_Endif:
        append(out, directiveWords[m_type]);
        return;
    case Type_Line:
        append(out, "#line");
        append(out, text());
        return;
    }
    fatal("CppTree: node of unknown kind");
}

void CppTree::get(String& out) const
{
    DynamicArray<char> printed;
    get(printed);
    // Without any output items may be null, so an empty literal takes its place.
    out.set(printed.items ? printed.items : "", printed.count);
}

// ---- transformations -------------------------------------------------------

void CppTree::convertCommentsToSpace(bool keepLines)
{
    if (m_type == Type_Comment) {
        const s32 lineFeeds = countLineFeeds(text());
        m_type = Type_Text;
        m_text.removeAll();
        if (keepLines)
            appendLineFeeds(m_text, lineFeeds);
        else
            m_text.add(' ');
        return;
    }
    // One-line directives are not entered, so a comment in the remainder of a #define stays.
    if (m_type == Type_Sequence || isConditional())
        for (CppTree* c = m_firstChild; c; c = c->m_next)
            c->convertCommentsToSpace(keepLines);
}

// Empties the node. With keepLines it leaves as many line feeds as the removed part had, so the
// lines after it keep their numbers.
void CppTree::removeContent(bool keepLines)
{
    switch (m_type) {
    case Type_Empty:
    // Left as it is, because with keepLines the numbers of the lines after it depend on it.
    case Type_Line:
        return;
    case Type_Sequence:
        for (CppTree* c = m_firstChild; c; c = c->m_next)
            c->removeContent(keepLines);
        return;
    case Type_Text:
    case Type_Comment: {
        const s32 lineFeeds = countLineFeeds(text());
        m_text.removeAll();
        if (keepLines) {
            m_type = Type_Text;
            appendLineFeeds(m_text, lineFeeds);
        } else {
            m_type = Type_Empty;
            m_text.destroy();
        }
        return;
    }
    case Type_Else:
    case Type_Elif:
    case Type_Endif:
        // Stands for the marker's own line: with keepLines the conditional above becomes a
        // sequence, and get adds no line feeds to those.
        setText(Type_Text, "\n");
        return;
    default:
        break;
    }
    // A directive: its own line plus whatever its children covered.
    for (CppTree* c = m_firstChild; c; c = c->m_next)
        c->removeContent(keepLines);
    if (keepLines) {
        m_type = Type_Sequence;
        m_text.destroy();
        // Stands for the directive's own line. "#if A", "x", "#endif" leaves three line feeds:
        // this one, one from the block and one from the marker.
        CppTree* lineFeed = new CppTree;
        lineFeed->setText(Type_Text, "\n");
        insertFirst(lineFeed);
    } else {
        clear();
    }
}

// Joins runs of neighbouring text nodes within a sequence. The children of a conditional are
// entered but never joined with each other, since their positions carry meaning. The result tells
// simplify whether to go round again.
bool CppTree::mergeTextNodes()
{
    bool changed = false;
    if (m_type == Type_Sequence) {
        for (CppTree* c = m_firstChild; c; c = c->m_next) {
            if (c->m_type == Type_Text) {
                while (c->m_next && c->m_next->m_type == Type_Text) {
                    CppTree* following = c->m_next;
                    append(c->m_text, following->text());
                    unlink(following);
                    delete following;
                    changed = true;
                }
            } else {
                changed |= c->mergeTextNodes();
            }
        }
    } else if (isConditional()) {
        for (CppTree* c = m_firstChild; c; c = c->m_next)
            changed |= c->mergeTextNodes();
    }
    return changed;
}

// Folds a sequence of one into its child and drops empty nodes from sequences. The result reports
// a change anywhere below.
bool CppTree::removeUnnecessaryNodes()
{
    bool changed = false;
    if (m_type == Type_Sequence) {
        if (!m_firstChild) {
            // The sequence around this one, if there is one, drops the empty node in the next pass
            // of simplify.
            m_type = Type_Empty;
            return true;
        }
        if (m_firstChild == m_lastChild) {
            CppTree* only = m_firstChild;
            takeContentOf(only);
            delete only;
            changed = true;
        }
    }
    // Asked again, since the fold above may have given this node the kind of its child.
    if (m_type == Type_Sequence) {
        for (CppTree* c = m_firstChild; c;) {
            CppTree* next = c->m_next;
            if (c->m_type == Type_Empty) {
                unlink(c);
                delete c;
                changed = true;
            } else {
                changed |= c->removeUnnecessaryNodes();
            }
            c = next;
        }
    } else if (isConditional()) {
        // Empty children stay: a conditional's line remainders mark where
        // its printed form puts line feeds.
        for (CppTree* c = m_firstChild; c; c = c->m_next)
            changed |= c->removeUnnecessaryNodes();
    }
    return changed;
}

// Each step can make work for the other: dropping an empty node between two texts makes them
// neighbours, and joining those may leave a sequence of one. The loop ends because every change
// deletes a node or turns an empty sequence into an empty node.
void CppTree::simplify()
{
    for (;;) {
        const bool merged = mergeTextNodes();
        const bool removed = removeUnnecessaryNodes();
        if (!merged && !removed)
            return;
    }
}

// Settles #ifdef and #ifndef on this one name and keeps the branch that applies, at every depth
// reached through sequences and conditionals. An #if is not evaluated, only searched for nested
// ones. False stops the walk and leaves the tree partly resolved.
bool CppTree::resolve_asDefUndef(ConstString name, bool defined, bool keepLines, TextFileMessages& messages)
{
    if (m_type == Type_Ifdef || m_type == Type_Ifndef) {
        CppTree* condition = m_firstChild;
        CppTree* thenBlock = condition ? condition->m_next : nullptr;
        CppTree* marker = thenBlock ? thenBlock->m_next : nullptr;
        if (!marker)
            fatal("CppTree: conditional without its block and marker");
        CppTree copy(*condition);
        copy.convertCommentsToSpace(false);
        copy.simplify();
        DynamicArray<char> printed;
        copy.get(printed);
        if (EffectText::trimmed(PureString(printed.items, printed.count)) == PureString(name)) {
            if (marker->m_type == Type_Elif) {
                // The message belongs to the line stored with the conditional, not to where the
                // parser last stood.
                messages.line = m_line;
                report(messages, "#elif in a resolved conditional");
                return false;
            }
            // With defined false an #ifndef gives false == false, so it holds and its first block
            // is kept.
            const bool holds = defined == (m_type == Type_Ifdef);
            CppTree* kept = thenBlock;
            // The #else block comes two after its marker, behind the line remainder. Without an
            // #else nothing is kept.
            if (!holds)
                kept = marker->m_type == Type_Else && marker->m_next ? marker->m_next->m_next : nullptr;
            if (keepLines) {
                if (!kept) {
                    removeContent(true);
                } else {
                    // All but the kept block shrinks to line feeds, so the block stays on its old
                    // lines. "#ifdef A", "x", "#else", "y", "#endif" with A defined prints an
                    // empty line, x and three empty lines, five as before.
                    for (CppTree* c = m_firstChild; c; c = c->m_next)
                        if (c != kept)
                            c->removeContent(true);
                    m_type = Type_Sequence;
                    CppTree* lineFeed = new CppTree;
                    lineFeed->setText(Type_Text, "\n");
                    insertFirst(lineFeed);
                }
            } else if (!kept) {
                clear();
            } else {
                takeContentOf(kept);
                // takeContentOf has unlinked it from this node, so nothing else would delete it.
                delete kept;
                // The kept block may itself be a conditional on the name.
                return resolve_asDefUndef(name, defined, keepLines, messages);
            }
        }
    } else if (m_type != Type_Sequence && m_type != Type_If) {
        // Other kinds end the walk here, so a conditional in the remainder of a #define is left
        // alone.
        return true;
    }
    // Also runs for a conditional that keepLines has just turned into a sequence, so the ones
    // nested in its kept block are settled as well.
    for (CppTree* c = m_firstChild; c; c = c->m_next)
        if (!c->resolve_asDefUndef(name, defined, keepLines, messages))
            return false;
    return true;
}

} // namespace Qe
