/*
 * Exercises interned strings: equal texts share one counted node in a common repository, and the
 * node goes with its last use. Tests that check for leaks compare the node count with one read at
 * their start, because strings from elsewhere, such as the static one here, may be alive. Inner
 * scopes end the strings' lives before the closing count is read. Raw add calls must be paired
 * with drop calls, while string objects take and release their uses themselves.
 */
#include "qe/IString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Qe::IString;
using Qe::IStringRepository;
using Qe::PureString;

namespace {

IStringRepository& repository()
{
    return IStringRepository::instance();
}

// Made during static initialisation, alive until after every test.
IString staticName("static interned name");

} // namespace

TEST(DjbHashTest, KnownValues)
{
    // The hash starts at 5381 and takes each byte as hash * 31 + byte: 'a' gives 166908, 'b'
    // 5174246 and 'c' 160401725.
    EXPECT_EQ(Qe::djbHash("abc", 3), 160401725u);
    EXPECT_EQ(Qe::djbHash("", 0), 5381u);
    const u8 high[] = {0xFF};
    EXPECT_EQ(Qe::djbHash(high, 1), 5381u * 31 + 255);  // bytes count as 0-255
}

TEST(IStringTest, EqualTextsShareOneNode)
{
    const s32 before = repository().nodeCount();
    char* a = repository().add("shared text", 11);
    char* b = repository().add("shared text", 11);
    EXPECT_EQ(a, b);
    EXPECT_EQ(repository().useCount(a), 2);
    EXPECT_EQ(repository().nodeCount(), before + 1);
    // Two adds made two uses, so the first drop only lowers the count to 1 and b stays readable;
    // the second removes the node.
    repository().drop(a);
    EXPECT_EQ(repository().useCount(b), 1);
    repository().drop(b);
    EXPECT_EQ(repository().nodeCount(), before);
}

TEST(IStringTest, CopiesShareAndCountUses)
{
    const s32 before = repository().nodeCount();
    {
        IString a("material");
        // The length 8 cuts off the '!', so the view names the same text as a without being
        // terminated there.
        IString b(PureString("material!", 8));
        EXPECT_EQ(a.data(), b.data());
        EXPECT_TRUE(a == b);
        EXPECT_EQ(repository().useCount(a.data()), 2);
        IString c(a);
        EXPECT_EQ(repository().useCount(a.data()), 3);
        // Assignment releases c's use of "material", 3 to 2, and creates a second node for
        // "other".
        c = "other";
        EXPECT_EQ(repository().useCount(a.data()), 2);
        EXPECT_EQ(repository().nodeCount(), before + 2);
        c = a;
        EXPECT_EQ(repository().nodeCount(), before + 1);  // "other" went with its last use
        c = c;
        EXPECT_EQ(repository().useCount(a.data()), 3);
        EXPECT_EQ(c.length(), 8);
        EXPECT_EQ(c.hash(), Qe::djbHash("material", 8));
    }
    EXPECT_EQ(repository().nodeCount(), before);
}

TEST(IStringTest, NullAndEmpty)
{
    // Null and empty are different values: a null string equals only a null view, while an empty
    // one has a node of its own.
    const IString null;
    EXPECT_TRUE(null == PureString());
    EXPECT_FALSE(null == PureString(""));
    EXPECT_FALSE(null == "x");
    EXPECT_EQ(null.length(), 0);

    const IString empty("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty == PureString(""));
    EXPECT_FALSE(empty == PureString());
    EXPECT_EQ(empty.data(), IString(PureString("x", 0)).data());

    IString s("abc");
    // A null pointer gives a null string, whatever the length says.
    s.set(nullptr, 3);
    EXPECT_TRUE(s.isNull());
    s = PureString("abc");
    s = PureString();
    EXPECT_TRUE(s.isNull());
}

TEST(IStringTest, ComparesAndMatchesAsText)
{
    const IString name("textures/ball.qet");
    EXPECT_TRUE(name == "textures/ball.qet");
    EXPECT_TRUE(name != "textures/ball");
    EXPECT_TRUE(name.startsWith("textures/"));
    EXPECT_TRUE(name.endsWith(".qet"));
    EXPECT_FALSE(IString().startsWith("a"));
    EXPECT_TRUE(IString().startsWith(""));
    const PureString view = name;
    EXPECT_EQ(view.length(), 17);
}

TEST(IStringTest, MoveHandsOverTheUse)
{
    IString a("moving");
    const char* text = a.data();
    // A move passes the use on without counting it again, so the count stays 1 and the source ends
    // up null.
    IString b(static_cast<IString&&>(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(repository().useCount(text), 1);
    IString c;
    c = static_cast<IString&&>(b);
    EXPECT_EQ(c.data(), text);
    EXPECT_EQ(repository().useCount(text), 1);
}

TEST(IStringTest, ChainsHoldCollidingTexts)
{
    // More texts than chains, so chains must hold several nodes each.
    const s32 before = repository().nodeCount();
    {
        std::vector<IString> names;
        for (int i = 0; i < 3 * IStringRepository::TableSize; ++i)
            names.emplace_back(PureString(std::to_string(i).c_str()));
        EXPECT_EQ(repository().nodeCount(), before + 3 * IStringRepository::TableSize);
        // Sampling with a stride of 97 keeps the check short; each temporary must find the node
        // already in the table.
        for (int i = 0; i < 3 * IStringRepository::TableSize; i += 97)
            EXPECT_EQ(IString(std::to_string(i).c_str()).data(), names[static_cast<size_t>(i)].data());
        // Drop every other one: removal from the middle of a chain.
        for (size_t i = 0; i < names.size(); i += 2)
            names[i] = IString();
        // Dropping the even indexes removes half rounded up, so half rounded down remains, just as
        // the integer division gives.
        EXPECT_EQ(repository().nodeCount(), before + 3 * IStringRepository::TableSize / 2);
    }
    EXPECT_EQ(repository().nodeCount(), before);
}

TEST(IStringTest, ExitHookKeepsTextsStillInUse)
{
    IString live("still in use at exit");
    const char* text = live.data();
    repository().shutdown();
    // The static and the local interned texts stay readable and droppable.
    EXPECT_TRUE(live == "still in use at exit");
    EXPECT_TRUE(staticName == "static interned name");
    EXPECT_TRUE(repository().hasTable());
    EXPECT_EQ(IString("still in use at exit").data(), text);
    live = IString();
}

TEST(IStringTest, ConcurrentInterningKeepsCountsExact)
{
    const s32 before = repository().nodeCount();
    // All threads contend for "concurrent-a" and for the same 50 other texts, so nodes are
    // created, shared and removed under contention. The strings die at the end of each round,
    // which is why the count must return to its start.
    auto work = [] {
        for (int round = 0; round < 2000; ++round) {
            IString a("concurrent-a");
            IString b(PureString(std::to_string(round % 50).append("-concurrent").c_str()));
            IString c(a);
            c = b;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(repository().nodeCount(), before);
}

} }  // namespace QE_TEST_FILE_SCOPE
