#include "qe/Array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

// An element that is not relocatable and counts live instances, so leaks,
// double destruction and moves that skip the constructor show up.
struct Tracked {
    static int live;
    int value = 0;
    Tracked* self;
    Tracked() : self(this) { ++live; }
    Tracked(int v) : value(v), self(this) { ++live; }
    Tracked(const Tracked& o) : value(o.value), self(this) { ++live; }
    Tracked& operator=(const Tracked& o) {
        value = o.value;
        return *this;
    }
    ~Tracked() {
        EXPECT_EQ(self, this) << "element moved without its constructor";
        --live;
    }
    bool operator==(const Tracked& o) const { return value == o.value; }
    bool operator<(const Tracked& o) const { return value < o.value; }
};
int Tracked::live = 0;

struct ElementLifetime : ::testing::Test {
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "elements leaked or destroyed twice"; }
};

template <class A>
std::vector<int> values(const A& a) {
    std::vector<int> out;
    for (int i = 0; i < a.size(); ++i) out.push_back(static_cast<int>(a[i].value));
    return out;
}

std::string text(const StaticArrayBase<char>& a) { return std::string(a.items, a.count); }

} // namespace

TEST(DynamicArray, CapacityDoublesFromOne) {
    DynamicArray<int> a;
    EXPECT_EQ(a.items, nullptr);
    std::vector<int> seen{a.capacity};
    for (int i = 0; i < 8; ++i) {
        a.add(i);
        if (seen.back() != a.capacity) seen.push_back(a.capacity);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 4, 8}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], i);
}

TEST(DynamicArray, ReserveGivesExactCapacityAndDoublesFromThere) {
    DynamicArray<int> a;
    a.reserve(10);
    EXPECT_EQ(a.capacity, 10);
    for (int i = 0; i < 11; ++i) a.add(i);
    EXPECT_EQ(a.capacity, 20);
    a.reserve(5);
    EXPECT_EQ(a.capacity, 20);
}

TEST_F(ElementLifetime, DynamicArrayCopiesAtExactSize) {
    DynamicArray<Tracked> a;
    a.reserve(8);
    for (int v : {1, 2, 3}) a.add(Tracked(v));
    DynamicArray<Tracked> b;
    b.add(Tracked(9));
    b = a;
    EXPECT_EQ(b.capacity, 3);
    EXPECT_EQ(values(b), (std::vector<int>{1, 2, 3}));
    DynamicArray<Tracked> c(a);
    EXPECT_EQ(c.capacity, 3);
    EXPECT_EQ(c, a);

    // Self-assignment and assignment from a view of its own elements keep data.
    b = b;
    EXPECT_EQ(values(b), (std::vector<int>{1, 2, 3}));
    b = StaticArrayBase<Tracked>(b.items + 1, 2);
    EXPECT_EQ(values(b), (std::vector<int>{2, 3}));

    DynamicArray<Tracked> empty;
    b = empty;
    EXPECT_EQ(b.items, nullptr);
    EXPECT_EQ(b.capacity, 0);
}

TEST_F(ElementLifetime, InsertAndRemoveKeepOrder) {
    struct Case {
        std::vector<int> start;
        char op;  // 'i' insert value at index, 'r' remove at index
        int index;
        int value;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 3}, 'r', 0, 0, {2, 3}},
        {{1, 2, 3}, 'r', 1, 0, {1, 3}},
        {{1, 2, 3}, 'r', 2, 0, {1, 2}},
        {{1, 2}, 'i', 1, 9, {1, 9, 2}},
        {{1, 2}, 'i', 0, 9, {9, 1, 2}},
        {{1, 2}, 'i', 2, 9, {1, 2, 9}},
        {{}, 'i', 0, 9, {9}},
        {{1, 2, 3}, 'i', 1, 9, {1, 9, 2, 3}},  // insertion without growth
    };
    for (const Case& c : cases) {
        DynamicArray<Tracked> a;
        DynamicArray<int> plain;
        for (int v : c.start) {
            a.add(Tracked(v));
            plain.add(v);
        }
        if (c.op == 'r') {
            a.removeAt(c.index);
            plain.removeAt(c.index);
        } else {
            a.addAt(c.index, Tracked(c.value));
            plain.addAt(c.index, c.value);
        }
        EXPECT_EQ(values(a), c.expected) << c.op << c.index;
        EXPECT_EQ(std::vector<int>(plain.begin(), plain.end()), c.expected) << c.op << c.index;
    }
}

TEST_F(ElementLifetime, AddingAnOwnElementSurvivesGrowth) {
    DynamicArray<Tracked> a;
    a.add(Tracked(7));
    a.add(Tracked(8));  // full at capacity 2
    a.add(a[0]);
    EXPECT_EQ(values(a), (std::vector<int>{7, 8, 7}));
    a.add(Tracked(1));  // full at capacity 4
    a.addAt(0, a[3]);
    EXPECT_EQ(values(a), (std::vector<int>{1, 7, 8, 7, 1}));
    a.addAt(1, a[2]);  // room left: the shift must not move the source away
    EXPECT_EQ(values(a), (std::vector<int>{1, 8, 7, 8, 7, 1}));

    DynamicArray<std::string> s;
    s.add(std::string("long enough to live on the heap, not inline"));
    s.add(s[0]);
    EXPECT_EQ(s[1], s[0]);
}

TEST_F(ElementLifetime, ResizeChopRemoveAndDestroy) {
    DynamicArray<Tracked> a;
    a.resize(5);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(Tracked::live, 5);
    const int capacity = a.capacity;
    a.resize(2);
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_EQ(a.capacity, capacity);
    a[0].value = 4;
    a.add(Tracked(6));
    a.chop(2);
    a.remove();
    EXPECT_EQ(values(a), (std::vector<int>{4}));
    a.removeAll();
    EXPECT_EQ(a.count, 0);
    EXPECT_NE(a.items, nullptr);
    a.add(Tracked(1));
    a.destroy();
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.capacity, 0);

    struct Plain { int x, y; };
    DynamicArray<Plain> p;
    p.add();
    EXPECT_EQ(p[0].x, 0);  // default construction zero-fills plain records
    p.resize_tight(7);
    EXPECT_EQ(p.count, 7);
    EXPECT_EQ(p.capacity, 7);
    p.resize_tight(3);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.capacity, 7);
}

TEST(DynamicArray, AddArrayAndConversion) {
    DynamicArray<std::string> a;
    const char* words[] = {"x", "y"};
    a.add("w");  // converted from another type
    for (const char* w : words) a.add(w);
    DynamicArray<std::string> b;
    b.addArray(a);
    b.addArray(a.items, 1);
    EXPECT_EQ(b.count, 4);
    EXPECT_EQ(b[3], "w");
    EXPECT_EQ(b.addI("z"), 4);
}

TEST(DynamicArray, DeleteAllDeletesPointedObjects) {
    struct Base {
        virtual ~Base() = default;
    };
    static int deleted;
    deleted = 0;  // counted afresh when the case runs again in one process
    struct Derived : Base {
        ~Derived() override { ++deleted; }
    };
    DynamicArray<Base*> owners;
    owners.add(new Derived);
    owners.add(nullptr);
    owners.add(new Derived);
    owners.deleteAll();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(owners.count, 3);
    owners.removeAll();
}

namespace {
struct Record {
    int number;
    char letter;
};
struct ByNumber {
    bool operator()(const Record& a, const Record& b) const { return a.number < b.number; }
};
} // namespace

TEST(QuickSort, ShortRangesSortBySelectionAndReorderEquals) {
    DynamicArray<Record> a;
    for (Record r : {Record{2, 'a'}, Record{1, 'b'}, Record{2, 'c'}, Record{1, 'd'}}) a.add(r);
    a.quickSort(0, a.count - 1, ByNumber());
    std::string order;
    for (const Record& r : a) order += std::to_string(r.number) + r.letter;
    EXPECT_EQ(order, "1b1d2c2a");
}

TEST(QuickSort, SortsEverySizeAndShape) {
    std::mt19937 rng(12345);
    for (int n : {0, 1, 2, 7, 8, 9, 31, 64, 100, 1000, 4097}) {
        for (int shape = 0; shape < 4; ++shape) {
            DynamicArray<int> a;
            std::vector<int> expected;
            for (int i = 0; i < n; ++i) {
                int v = shape == 0 ? static_cast<int>(rng() % 1000)  // random
                      : shape == 1 ? i                               // sorted
                      : shape == 2 ? n - i                           // reversed
                                   : static_cast<int>(rng() % 3);    // many equal
                a.add(v);
                expected.push_back(v);
            }
            a.quickSort();
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(std::vector<int>(a.begin(), a.end()), expected) << "n=" << n << " shape=" << shape;
        }
    }
}

TEST_F(ElementLifetime, QuickSortSubrangeOfNonRelocatableElements) {
    DynamicArray<Tracked> a;
    for (int v : {9, 5, 3, 8, 1, 7, 2, 6, 4, 0, 11, 10, -1}) a.add(Tracked(v));
    a.quickSort(1, 11, DefaultLess());
    EXPECT_EQ(values(a), (std::vector<int>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, -1}));
}

TEST(Search, LazyBinarySearch) {
    const int keys[] = {1, 3, 5, 7, 9};
    StaticArrayBase<int> a(const_cast<int*>(keys), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.lazyBinarySearch(keys[i], 0, 4), i);
    for (int absent : {0, 2, 6, 10}) EXPECT_EQ(a.lazyBinarySearch(absent, 0, 4), -1) << absent;
    StaticArrayBase<int> nothing(nullptr, 0);
    EXPECT_EQ(nothing.lazyBinarySearch(1, 0, -1), -1);  // hi < lo: the array is not read
    EXPECT_EQ(a.binarySearch(7, 0, 4), 3);
    EXPECT_EQ(a.binarySearch(4, 0, 4), -1);
}

TEST(Search, BinarySearchFirstFindsFirstOfEquals) {
    const int keys[] = {1, 2, 2, 2, 5};
    StaticArrayBase<int> a(const_cast<int*>(keys), 5);
    EXPECT_EQ(a.binarySearchFirst(2), 1);
    EXPECT_EQ(a.binarySearchFirst(1), 0);
    EXPECT_EQ(a.binarySearchFirst(5), 4);
    EXPECT_EQ(StaticArrayBase<int>().binarySearchFirst(2), -1);
    const int same[] = {4, 4, 4, 4, 4, 4, 4, 4};
    EXPECT_EQ(StaticArrayBase<int>(const_cast<int*>(same), 8).binarySearchFirst(4), 0);
}

TEST(Search, NearestGreaterOrEqualIsTheInsertionPoint) {
    const int keys[] = {10, 20, 30, 40};
    StaticArrayBase<int> a(const_cast<int*>(keys), 4);
    const struct {
        int key;
        int expected;
    } cases[] = {{5, 0}, {10, 0}, {15, 1}, {20, 1}, {25, 2}, {30, 2}, {35, 3}, {40, 3}, {45, 4}};
    for (auto c : cases) EXPECT_EQ(a.binarySearch_nearestGreaterOrEqual(c.key, 0, 3), c.expected) << c.key;
    EXPECT_EQ(StaticArrayBase<int>().binarySearch_nearestGreaterOrEqual(1, 0, -1), 0);
}

TEST_F(ElementLifetime, ExactSizeArray) {
    Array<Tracked> a;
    a.allocate(3);
    EXPECT_EQ(a.count, 3);
    Tracked* buffer = a.items;
    a.allocate(3);
    EXPECT_EQ(a.items, buffer);  // same count keeps the buffer
    const Tracked src[] = {Tracked(1), Tracked(2), Tracked(3)};
    a.copyFrom(src, 3);
    EXPECT_EQ(a.items, buffer);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
    a.copyFrom(a.items + 1, 2);  // a view of itself, different count
    EXPECT_EQ(values(a), (std::vector<int>{2, 3}));
    Array<Tracked> b(a);
    EXPECT_EQ(values(b), (std::vector<int>{2, 3}));
    b = Array<Tracked>();
    EXPECT_EQ(b.items, nullptr);
    EXPECT_EQ(b.count, 0);
    a.free();
    EXPECT_EQ(a.count, 0);
}

TEST(FenceArray, WritersStopAtTheFence) {
    FenceArray<char> f;
    f.allocate(5);
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.capacity, 5);
    EXPECT_EQ(f.addArrayClipped("abc", 3), 3);
    EXPECT_EQ(f.addArrayClipped("defg", 4), 2);
    EXPECT_FALSE(f.add('h'));
    EXPECT_EQ(text(f), "abcde");
    f.allocate(2);
    EXPECT_EQ(f.count, 0);
    EXPECT_TRUE(f.add('x'));
}

TEST_F(ElementLifetime, EmbeddedFenceArray) {
    EmbeddedFenceArray<Tracked, 4> a;
    a.add(Tracked(1));
    a.add().value = 2;
    EmbeddedFenceArray<Tracked, 4> b(a);
    EXPECT_EQ(values(b), (std::vector<int>{1, 2}));
    EXPECT_NE(b.items, a.items);
    a.removeAll();
    EXPECT_EQ(a.count, 0);
    a.add(Tracked(3));
    b = a;
    EXPECT_EQ(values(b), (std::vector<int>{3}));
    EXPECT_FALSE(b.isFull());
}

TEST(EmbeddedArray, HoldsExactlyN) {
    EmbeddedArray<std::string, 3> names = {{"a", "bb", "ccc"}};
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(names[2], "ccc");
    int total = 0;
    for (const std::string& s : names) total += static_cast<int>(s.size());
    EXPECT_EQ(total, 6);
}

TEST_F(ElementLifetime, PageArrayKeepsElementsInPlace) {
    PageArray<Tracked> pages;
    Tracked* first = &pages.add();
    first->value = 100;
    for (int i = 1; i < 64; ++i) pages.add(Tracked(i));
    EXPECT_EQ(pages.pageCount(), 1);
    pages.add(Tracked(64));
    EXPECT_EQ(pages.pageCount(), 2);
    EXPECT_EQ(pages.size(), 65);
    EXPECT_EQ(&pages[0], first);
    EXPECT_EQ(pages[0].value, 100);
    EXPECT_EQ(pages[64].value, 64);
    for (int i = 65; i < 200; ++i) pages.add(Tracked(i));
    EXPECT_EQ(pages.pageCount(), 4);
    EXPECT_EQ(&pages[0], first);
    PageArray<Tracked> copy(pages);
    EXPECT_EQ(copy[199].value, 199);
    pages.destroy();
    EXPECT_EQ(pages.size(), 0);
    EXPECT_EQ(pages.pageCount(), 0);
}

TEST(CompoundArray, InlineFirstThenGrowing) {
    CompoundCharArray c;
    std::string thousand(1000, 'a'), hundred(100, 'b');
    EXPECT_EQ(c.addArray(thousand.data(), 1000), 0);
    EXPECT_EQ(c.addArray(hundred.data(), 100), 1000);
    EXPECT_EQ(c.inlinePart.count, 1024);
    EXPECT_EQ(c.growingPart.count, 76);
    EXPECT_EQ(c.length(), 1100);
    std::string all(static_cast<size_t>(c.length()), '\0');
    c.copyTo(all.data());
    EXPECT_EQ(all, thousand + hundred);

    CompoundCharArray full;
    std::string exact(1024, 'x');
    full.addArray(exact.data(), 1024);
    EXPECT_TRUE(full.isInline());
    full.addArray("yz", 2);  // the inline part is exactly full: all go to the growing part
    EXPECT_EQ(full.inlinePart.count, 1024);
    EXPECT_EQ(text(full.growingPart), "yz");
}

} }  // namespace QE_TEST_FILE_SCOPE
