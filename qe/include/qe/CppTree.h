#pragma once
// A preprocessor tree: source text split into text, comments and directive
// nodes, so that chosen #ifdef / #ifndef names can be resolved as defined or
// undefined and the rest printed back for a later compiler. Macros are not
// expanded and #if expressions are not evaluated: every directive that is
// not resolved is printed back as it came (less a carriage return before
// the line feed of a directive line).
//
//   CppTree tree;
//   TextFileMessages messages("a.fx");
//   if (tree.parse(source, messages)
//       && tree.resolve_asDefUndef("QE_GLSL", true, true, messages)) {
//       tree.simplify();
//       tree.get(text);
//   }
//
// With line keeping the printed text has as many line feeds as the source,
// so line numbers of later diagnostics still match the source.
//
// A conditional node's children come in threes: a line remainder, a block,
// a marker; the chain ends with the endif marker and its line's remainder:
//   condition, block, [else|elif marker, remainder, block]..., endif marker, remainder
// A line remainder is the text after the directive keyword up to the line
// feed (one carriage return before it dropped), parsed as a small tree.
#include "qe/Array.h"
#include "qe/Log.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

class CppTree {
public:
    enum Type : s32 {
        Type_Empty = 0,
        Type_Sequence = 1,
        Type_Text = 2,
        Type_Comment = 3,    // delimiters included
        Type_Define = 4,     // one child: the rest of the line
        Type_Undef = 5,
        Type_If = 6,         // conditional chain
        Type_Ifdef = 7,
        Type_Ifndef = 8,
        Type_Else = 9,       // markers inside a conditional chain
        Type_Elif = 10,
        Type_Endif = 11,
        Type_Warning = 12,
        Type_Error = 13,
        Type_Line = 14,      // text: the rest of the line, line break included
        Type_Pragma = 15,
    };

    // The lexical mode carried from line to line and into nested parses.
    enum State : s32 {
        State_Code = 0,
        State_BlockComment = 1,
        State_String = 2,
    };

    // Result codes of parse_.
    enum ParseResult : s32 {
        Parse_End = 0,
        Parse_Endif = 1,
        Parse_Else = 2,
        Parse_Elif = 3,
        Parse_Failed = 4,
    };

    // Conditionals nested deeper than this fail with "nesting too deep", so a
    // hostile source cannot exhaust the stack of the recursive parse.
    static constexpr int MaxNesting = 64;

    CppTree() = default;
    CppTree(const CppTree& other);
    CppTree& operator=(const CppTree& other);
    ~CppTree();

    // Builds the tree of the whole source in this node; true on success.
    // Diagnostics go to `messages` with its current line number, which
    // advances once per source line (a #line directive sets it).
    bool parse(ConstString source, TextFileMessages& messages);

    // Prints the tree, appending to `out`; the string form replaces `out`.
    void get(DynamicArray<char>& out) const;
    void get(String& out) const;

    // Resolves every #ifdef / #ifndef of `name` in the subtree. An #elif in
    // such a conditional cannot be decided here: it is reported to
    // `messages` and the call returns false (the tree is then unusable).
    bool resolve_asDefUndef(ConstString name, bool defined, bool keepLines, TextFileMessages& messages);

    // Repeats mergeTextNodes and removeUnnecessaryNodes until neither
    // changes anything.
    void simplify();

    // Comments become text: their line feeds (keepLines) or one space.
    void convertCommentsToSpace(bool keepLines);
    // Empties the subtree; with keepLines every line the subtree covered
    // is left as a line feed.
    void removeContent(bool keepLines);
    // Merges adjacent text children; true when anything was merged.
    bool mergeTextNodes();
    // Drops empty children of sequences and collapses sequences of none or
    // one child; true when anything changed.
    bool removeUnnecessaryNodes();

    // The recursive parser: builds this node from `source`, consuming whole
    // lines from its front. Returns a ParseResult; for an #endif, #else or
    // #elif `directiveRest` is the rest of that line after the keyword.
    // `depth` is the nesting of this parse; `countLines` is false for a line
    // remainder, whose line the caller has counted already.
    int parse_(ConstString& source, TextFileMessages& messages, State& state, int depth, bool countLines,
               ConstString& directiveRest);
    // Parses one line remainder into a new node; null (with a message) on
    // failure.
    CppTree* parseLine(ConstString remainder, TextFileMessages& messages, State& state, int depth);

    // Appends a new empty child, first turning a node that is not a
    // sequence into one (its content moves into the new first child).
    CppTree* add();
    void addText(ConstString text);
    void addComment(ConstString text);
    void deleteChildren();

    Type type() const { return m_type; }
    PureString text() const { return PureString(m_text.items, m_text.count); }
    CppTree* firstChild() const { return m_firstChild; }
    CppTree* lastChild() const { return m_lastChild; }
    CppTree* next() const { return m_next; }
    CppTree* previous() const { return m_previous; }
    CppTree* parent() const { return m_parent; }
    int childCount() const;

private:
    void appendContent(Type type, ConstString text);
    void appendChild(CppTree* child);
    void insertFirst(CppTree* child);
    void unlink(CppTree* child);
    void clear();
    void setText(Type type, PureString text);
    void takeContentOf(CppTree* child);
    void copyContentFrom(const CppTree& other);
    bool isConditional() const { return m_type >= Type_If && m_type <= Type_Ifndef; }
    bool parseDirective(int keyword, ConstString rest, ConstString& source, TextFileMessages& messages,
                        State& state, int depth, bool countLines);
    bool parseConditional(Type type, ConstString rest, ConstString& source, TextFileMessages& messages,
                          State& state, int depth, bool countLines);
    CppTree* builtNode();

    CppTree* m_previous = nullptr;
    CppTree* m_next = nullptr;
    CppTree* m_parent = nullptr;
    CppTree* m_firstChild = nullptr;
    CppTree* m_lastChild = nullptr;
    Type m_type = Type_Empty;
    // Grows by doubling: merging a long run of text nodes stays linear.
    DynamicArray<char> m_text;
    // The source line of a directive, for diagnostics of later stages.
    s32 m_line = 0;
};

} // namespace Qe
