// The preprocessor tree: directives parsed and printed back, names resolved
// with and without line keeping, and the diagnostics of bad sources.
#include "qe/CppTree.h"

#include "EffectFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;
using EffectTest::countLineFeeds;
using EffectTest::messagesOf;
using EffectTest::str;
using EffectTest::view;

namespace {

// Feeds small sources to the preprocessor tree and compares what it prints. A source is parsed
// into a tree, names are resolved as defined or undefined, simplify tidies the result, and get
// writes the tree back as text. Most checks are tables of cases run by one parameterised test per
// concern: directives, splitting into code, strings and comments, and error messages. The message
// object carries the current file name and line along with the text, and #line directives change
// both during parsing.
struct Resolution {
    const char* name;
    bool defined;
};

// One source with the names to resolve, in order, and the text expected afterwards. With keepLines
// a removed line leaves its line feed behind; without it the line goes completely.
struct DirectiveCase {
    const char* title;
    const char* source;
    std::vector<Resolution> resolve;
    bool keepLines;
    const char* printed;
};

// GoogleTest finds this overload by argument type and shows the title of a failing case instead of
// the raw bytes of the structure.
void PrintTo(const DirectiveCase& c, std::ostream* os) { *os << c.title; }

class CppTreeDirectives : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(CppTreeDirectives, PrintsTheResolvedTree)
{
    const DirectiveCase& c = GetParam();
    const std::string source = c.source;
    CppTree tree;
    TextFileMessages messages("t.fx");
    ASSERT_TRUE(tree.parse(view(source), messages)) << messagesOf(messages);
    for (const Resolution& r : c.resolve)
        ASSERT_TRUE(tree.resolve_asDefUndef(r.name, r.defined, c.keepLines, messages)) << messagesOf(messages);
    // Simplifying comes after the last resolve, so the printed text shows the combined effect of
    // the names.
    tree.simplify();
    String printed;
    tree.get(printed);
    EXPECT_EQ(str(printed), c.printed);
    // The rule behind keepLines: the output has as many line feeds as the source, so a line number
    // in the result still points at the same line of the original.
    if (c.keepLines) {
        EXPECT_EQ(countLineFeeds(str(printed)), countLineFeeds(source));
    }
}

// Five lines, one line feed each, so a case that keeps lines must print five line feeds too.
const char* const kFiveLines = "#ifdef A\ncode1\n#else\ncode2\n#endif\n";

// In the first case the #ifdef line becomes a bare line feed, code1 stays, and #else, code2 and
// #endif leave one line feed each: "\ncode1\n\n\n\n". Directives that are printed back end in a
// plain line feed even if the source had a carriage return, while code lines keep theirs. A #line
// inside a removed block survives, because it still decides the numbering of what follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CppTreeDirectives,
    ::testing::Values(
        DirectiveCase{"ifdef else, defined", kFiveLines, {{"A", true}}, true, "\ncode1\n\n\n\n"},
        DirectiveCase{"ifdef else, undefined", kFiveLines, {{"A", false}}, true, "\n\n\ncode2\n\n"},
        DirectiveCase{"ifdef else, defined, lines dropped", kFiveLines, {{"A", true}}, false, "code1\n"},
        DirectiveCase{"ifdef else, undefined, lines dropped", kFiveLines, {{"A", false}}, false, "code2\n"},
        DirectiveCase{"ifndef without else, defined", "#ifndef A\nx\ny\n#endif\n", {{"A", true}}, true, "\n\n\n\n"},
        DirectiveCase{"ifndef without else, undefined", "#ifndef A\nx\n#endif\n", {{"A", false}}, true, "\nx\n\n"},
        DirectiveCase{"if printed back, carriage return of its lines dropped",
                      "#if A > 1\r\nx\r\n#elif B\r\ny\r\n#endif\r\n", {{"A", true}}, true,
                      "#if A > 1\nx\r\n#elif B\ny\r\n#endif\n"},
        DirectiveCase{"ifdef of another name printed back", "#ifdef B\nx\n#else\ny\n#endif // B\n",
                      {{"A", true}}, true, "#ifdef B\nx\n#else\ny\n#endif // B\n"},
        DirectiveCase{"keyword joined to a letter is code", "#ifdefX\n#endifY\n", {{"X", true}}, true,
                      "#ifdefX\n#endifY\n"},
        DirectiveCase{"nested names, inner undefined", "a\n#ifdef A\n#ifdef B\nx\n#endif\ny\n#endif\nb\n",
                      {{"A", true}, {"B", false}}, true, "a\n\n\n\n\ny\n\nb\n"},
        DirectiveCase{"same name nested in the kept block", "#ifdef A\n#ifndef A\nx\n#else\ny\n#endif\n#endif\n",
                      {{"A", true}}, false, "y\n"},
        DirectiveCase{"resolved inside an unresolved if", "#if X\n#ifdef A\nx\n#endif\n#endif\n", {{"A", false}},
                      true, "#if X\n\n\n\n#endif\n"},
        DirectiveCase{"comment in the condition", "#ifdef /* c */ A // d\nx\n#endif\n", {{"A", true}}, true,
                      "\nx\n\n"},
        DirectiveCase{"directive inside a block comment is comment", "/* a\n#ifdef A\n*/ x\n", {{"A", false}},
                      true, "/* a\n#ifdef A\n*/ x\n"},
        DirectiveCase{"directive after a comment closing on its line", "/* c */#ifdef A\nx\n#endif\n",
                      {{"A", false}}, true, "/* c */\n\n\n"},
        DirectiveCase{"directive after an indent", "  \t#ifdef A\nx\n  #endif\n", {{"A", true}}, true,
                      "  \t\nx\n  \n"},
        DirectiveCase{"removed block keeps its line directive", "#ifdef A\n#line 7 \"b.fx\"\nx\n#endif\n",
                      {{"A", false}}, true, "\n#line 7 \"b.fx\"\n\n\n"},
        DirectiveCase{"one-line directives printed back", "#define A 1\r\n#undef B\n#pragma once\n#line 3\n",
                      {{"A", true}}, true, "#define A 1\n#undef B\n#pragma once\n#line 3\n"},
        DirectiveCase{"removed one-line directives keep their lines",
                      "#ifdef A\n#define X\n#error no\n#endif\nz", {{"A", false}}, true, "\n\n\n\nz"}));

// Comments turned into their line feeds show how a line was split into
// code, strings and comments.
struct LexCase {
    const char* source;
    const char* withoutComments;
};

class CppTreeLexing : public ::testing::TestWithParam<LexCase> {};

// The first print has to give back the source exactly. Comments are converted after that, so a
// difference in the second print comes from the conversion and shows where the lexer saw a
// comment.
TEST_P(CppTreeLexing, SeparatesCodeStringsAndComments)
{
    const LexCase& c = GetParam();
    const std::string source = c.source;
    CppTree tree;
    TextFileMessages messages("t.fx");
    ASSERT_TRUE(tree.parse(view(source), messages)) << messagesOf(messages);
    String printed;
    tree.get(printed);
    EXPECT_EQ(str(printed), source);  // printing alone changes nothing
    tree.convertCommentsToSpace(true);
    tree.simplify();
    // The same string is used again: get replaces its content and does not append.
    tree.get(printed);
    EXPECT_EQ(str(printed), c.withoutComments);
}

// A backslash does not escape a quote here, so in the second case the string ends at the quote
// after it and // starts a comment. A string may run over several lines, and comment marks inside
// it are text. A comment leaves its line feeds and nothing else: the two spaces in the last result
// are those that stood around it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CppTreeLexing,
    ::testing::Values(LexCase{"s = \"a // b\"; // c\n", "s = \"a // b\"; \n"},
                      LexCase{"s = \"a\\\"; // c\n", "s = \"a\\\"; \n"},
                      LexCase{"/* // */ x\n", " x\n"},
                      LexCase{"a /* one\ntwo\nthree */ b\n", "a \n\n b\n"},
                      LexCase{"\"open\nstill /* string\n\" // c\n", "\"open\nstill /* string\n\" \n"},
                      LexCase{"x /* c */ y\n", "x  y\n"}));

// The message is compared whole, including the file, the line and the closing line feed, so a case
// fixes the place of the error as well as its wording.
struct ErrorCase {
    const char* source;
    const char* message;
};

class CppTreeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CppTreeErrors, FailWithFileAndLine)
{
    const ErrorCase& c = GetParam();
    CppTree tree;
    TextFileMessages messages("t.fx");
    EXPECT_FALSE(tree.parse(c.source, messages));
    EXPECT_EQ(messagesOf(messages), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CppTreeErrors,
    ::testing::Values(ErrorCase{"x\n#ifdef", "t.fx:2: parameter expected\n"},
                      ErrorCase{"#ifdef\nx\n#endif\n", "t.fx:1: parameter expected\n"},
                      ErrorCase{"#ifndef\r\n#endif\n", "t.fx:1: parameter expected\n"},
                      ErrorCase{"#define\n", "t.fx:1: parameter expected\n"},
                      ErrorCase{"#if A\n#elif\n#endif\n", "t.fx:2: parameter expected\n"},
                      ErrorCase{"x\n#endif\n", "t.fx:2: error\n"},
                      ErrorCase{"#else\n", "t.fx:1: error\n"},
                      ErrorCase{"#if A\nx\n", "t.fx:2: error\n"},
                      ErrorCase{"#ifdef A\n#else\n#else\n#endif\n", "t.fx:3: error\n"},
                      ErrorCase{"#ifdef A\n#else\n#elif B\n#endif\n", "t.fx:3: error\n"},
                      ErrorCase{"#define #endif\n", "t.fx:1: error\n"},
                      ErrorCase{"#line 20 \"a.fx\"\n#endif\n", "a.fx:21: error\n"},
                      ErrorCase{"#line 20 \"a.fx\"\n#line 0x20\n\n#endif\n", ":34: error\n"},
                      ErrorCase{"#line\n", "t.fx:1: number expected\n"},
                      ErrorCase{"#line \"a.fx\"\n", "t.fx:1: number expected\n"},
                      ErrorCase{"#line 4294967296\n", "t.fx:1: line number out of range\n"},
                      ErrorCase{"#line 2147483647\n\n#endif\n", ":2147483647: error\n"}));

// Builds depth conditionals on the same name, one per line, around a #define and a line of code.
// The lines before the #define therefore number the depth.
std::string nested(int depth)
{
    std::string source;
    for (int i = 0; i < depth; ++i)
        source += "#ifdef A\n";
    source += "#define X 1\nx\n";
    for (int i = 0; i < depth; ++i)
        source += "#endif\n";
    return source;
}

TEST(CppTree, NestingIsBounded)
{
    {
        CppTree tree;
        TextFileMessages messages("t.fx");
        const std::string source = nested(CppTree::MaxNesting);
        ASSERT_TRUE(tree.parse(view(source), messages)) << messagesOf(messages);
        // One call settles the name at all levels, as the conditionals sit inside one another and
        // share it.
        ASSERT_TRUE(tree.resolve_asDefUndef("A", true, false, messages));
        tree.simplify();
        String printed;
        tree.get(printed);
        EXPECT_EQ(str(printed), "#define X 1\nx\n");
    }
    {
        CppTree tree;
        TextFileMessages messages("t.fx");
        const std::string source = nested(CppTree::MaxNesting + 1);
        EXPECT_FALSE(tree.parse(view(source), messages));
        // The line is written out as 65, so a change of MaxNesting has to change this text too.
        EXPECT_EQ(messagesOf(messages), "t.fx:65: nesting too deep\n");
    }
    {
        // Directives nested in one line's remainder count too.
        std::string line;
        // Here the depth comes from a single line, which a bound on nested conditionals alone
        // would let through.
        for (int i = 0; i < 100000; ++i)
            line += "#define ";
        CppTree tree;
        TextFileMessages messages("t.fx");
        EXPECT_FALSE(tree.parse(view(line), messages));
        EXPECT_EQ(messagesOf(messages), "t.fx:1: nesting too deep\n");
    }
}

TEST(CppTree, ElifInAResolvedConditionalFailsWithItsLine)
{
    const std::string source = "x\n#ifdef A\na\n#elif B\nb\n#endif\n";
    CppTree tree;
    TextFileMessages messages("t.fx");
    ASSERT_TRUE(tree.parse(view(source), messages));
    EXPECT_TRUE(tree.resolve_asDefUndef("B", true, true, messages));  // another name: untouched
    EXPECT_FALSE(tree.resolve_asDefUndef("A", true, true, messages));
    EXPECT_EQ(messagesOf(messages), "t.fx:2: #elif in a resolved conditional\n");
}

TEST(CppTree, LineDirectiveSetsTheFileAndLineOfLaterMessages)
{
    const std::string source = "#line 20 \"a.fx\"\nx\n";
    CppTree tree;
    TextFileMessages messages("t.fx");
    ASSERT_TRUE(tree.parse(view(source), messages));
    EXPECT_EQ(str(messages.fileName), "a.fx");
    EXPECT_EQ(messages.line, 21);

    CppTree bare;
    // The messages still hold a.fx and 21 from the first parse. A directive without a file name
    // clears the name rather than keeping the old one.
    ASSERT_TRUE(bare.parse("#line 20\n", messages));
    EXPECT_EQ(str(messages.fileName), "");
    EXPECT_EQ(messages.line, 20);
}

TEST(CppTree, CopiesAreDeep)
{
    CppTree tree;
    TextFileMessages messages("t.fx");
    ASSERT_TRUE(tree.parse(kFiveLines, messages));
    CppTree copy;
    copy = tree;
    // Resolving changes the tree in place, so a copy that shared nodes with it would print code1
    // as well.
    ASSERT_TRUE(tree.resolve_asDefUndef("A", true, false, messages));
    tree.simplify();
    String original;
    String copied;
    tree.get(original);
    copy.get(copied);
    EXPECT_EQ(str(original), "code1\n");
    EXPECT_EQ(str(copied), kFiveLines);
    // The source is part of what the assignment replaces. Its content has to be secured before the
    // old children are dropped, or it would be destroyed halfway through the copy.
    copy = *copy.firstChild();  // from inside its own subtree
    copy.get(copied);
    EXPECT_EQ(str(copied), " A");
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
