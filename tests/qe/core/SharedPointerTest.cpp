/*
 * Follows the reference counts of nodes through construction, copying, assignment, swapping and
 * storage in arrays. The count lives in the object and starts at 0; SharedPointer raises and
 * lowers it, and the object is deleted when the last pointer goes. Node::alive is shared by the
 * tests and counts live nodes, so a test first sets it to 0 and reads it again after its pointers
 * were reset or went out of scope.
 */
#include "qe/Array.h"
#include "qe/SharedPointer.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

struct Node : VSharedObject {
    static int alive;
    SharedPointer<Node> next;
    Node() { ++alive; }
    ~Node() override { --alive; }
};
int Node::alive = 0;

struct Leaf : Node {
    int payload = 7;
};

} // namespace

TEST(SharedPointer, CountsFollowPointers) {
    Node::alive = 0;
    Node* raw = new Node;
    EXPECT_EQ(raw->getReferenceCount(), 0);
    {
        SharedPointer<Node> a(raw);
        EXPECT_EQ(raw->getReferenceCount(), 1);
        SharedPointer<Node> b = a;
        EXPECT_EQ(raw->getReferenceCount(), 2);
        SharedPointer<Node> c;
        c = b;
        EXPECT_EQ(raw->getReferenceCount(), 3);
        c.reset();
        EXPECT_EQ(raw->getReferenceCount(), 2);
    }
    EXPECT_EQ(Node::alive, 0);
}

TEST(SharedPointer, SelfAssignmentKeepsTheObject) {
    Node::alive = 0;
    SharedPointer<Node> a(new Node);
    SharedPointer<Node>& alias = a;
    a = alias;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(Node::alive, 1);

    // Assigning the object the old one owns: it must be counted before the
    // old one (and with it the only other pointer) goes.
    a->next = SharedPointer<Node>(new Node);
    // The second node's count goes 1, 2, 1: taken by a, then released by the destructor of the old
    // node's next.
    a = a->next;
    EXPECT_EQ(Node::alive, 1);
    EXPECT_EQ(a->getReferenceCount(), 1);
    a = nullptr;
    EXPECT_EQ(Node::alive, 0);
}

TEST(SharedPointer, DerivedObjectsDieThroughTheVirtualDestructor) {
    Node::alive = 0;
    {
        SharedPointer<Leaf> leaf(new Leaf);
        SharedPointer<Node> node = leaf;
        EXPECT_EQ(leaf->getReferenceCount(), 2);
        leaf = SharedPointer<Leaf>();
        EXPECT_EQ(Node::alive, 1);
    }
    EXPECT_EQ(Node::alive, 0);
}

TEST(SharedPointer, SwapAndArraysOfPointers) {
    Node::alive = 0;
    {
        SharedPointer<Node> a(new Node), b(new Node);
        Node* pa = a.get();
        Node* pb = b.get();
        DefaultFunctor::swap(a, b);
        EXPECT_EQ(a.get(), pb);
        EXPECT_EQ(b.get(), pa);
        EXPECT_EQ(pa->getReferenceCount(), 1);

        // Arrays move shared pointers by byte copy: counts stay exact.
        DynamicArray<SharedPointer<Node>> list;
        // After the swap b holds pa, so the even indices give pa 10 + 1 = 11 references; removing
        // index 0 leaves 10. The copied array adds ten to pb's 1 + 10.
        for (int i = 0; i < 20; ++i) list.add(i % 2 ? a : b);
        EXPECT_EQ(pa->getReferenceCount(), 11);
        list.removeAt(0);
        EXPECT_EQ(pa->getReferenceCount(), 10);
        DynamicArray<SharedPointer<Node>> copy(list);
        EXPECT_EQ(pb->getReferenceCount(), 21);
    }
    EXPECT_EQ(Node::alive, 0);
}

TEST(SharedPointer, CopiedObjectStartsUncounted) {
    Node::alive = 0;
    SharedPointer<Node> a(new Node);
    // The implicit copy constructor leaves alive untouched, so this test looks at the counts
    // alone.
    Node* copy = new Node(*a);
    EXPECT_EQ(copy->getReferenceCount(), 0);
    SharedPointer<Node> b(copy);
    EXPECT_EQ(b->getReferenceCount(), 1);
    EXPECT_EQ(a->getReferenceCount(), 1);
}

} }  // namespace QE_TEST_FILE_SCOPE
