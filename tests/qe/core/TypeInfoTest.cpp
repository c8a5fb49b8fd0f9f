/*
 * Checks the type registry, object creation through it, and the start and exit hook tables.
 * Descriptors wait on a pending list until update() links them into trees and numbers them depth
 * first; each then covers an index range that includes its descendants. Destroying a descriptor
 * takes it out again, in any order of parent and child. Registry and hook tables are shared by the
 * whole process, so tests compare relative indices and empty the start hooks before they count
 * them.
 */
#include "qe/TypeInfo.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::TypeInfo;

// Ids far from any family the engine registers.
enum : int { RootId = 0x7F000, ChildA = 0x7F001, ChildB = 0x7F002, GrandChild = 0x7F003, OtherRoot = 0x7F100 };

TEST(TypeInfo, NumbersTreesDepthFirstInRootOrder)
{
    TypeInfo root(RootId, "Root");
    // Descriptors in different files are constructed in any order: the
    // grandchild names its parent before the parent is constructed.
    alignas(TypeInfo) unsigned char childAStorage[sizeof(TypeInfo)];
    // The storage has an address before the object in it exists, so grandChild can be given its
    // parent early. Placement new fills it later, and the destructor must then be called by hand.
    auto* childA = reinterpret_cast<TypeInfo*>(childAStorage);
    {
        TypeInfo grandChild(GrandChild, "GrandChild", *childA);
        new (childAStorage) TypeInfo(ChildA, "ChildA", root);
        TypeInfo childB(ChildB, "ChildB", root);
        TypeInfo other(OtherRoot, "OtherRoot");

        TypeInfo::update();

        // The starting index depends on what else is registered, so everything is measured from
        // root. Depth first gives root +0, childA +1, grandChild +2 and childB +3, although childB
        // is a direct child and grandChild is not.
        const s32 base = root.firstIndex();
        EXPECT_EQ(childA->firstIndex(), base + 1);
        EXPECT_EQ(grandChild.firstIndex(), base + 2);
        EXPECT_EQ(childB.firstIndex(), base + 3);
        EXPECT_EQ(root.lastIndex(), base + 3);
        // A last index is that of the last descendant: childA covers +1 to +2, while grandChild, a
        // leaf, covers only +2.
        EXPECT_EQ(childA->lastIndex(), base + 2);
        EXPECT_EQ(grandChild.lastIndex(), base + 2);
        // Trees do not overlap: the next root starts right after the last index of this one.
        EXPECT_EQ(other.firstIndex(), root.lastIndex() + 1);
        EXPECT_EQ(grandChild.parent(), childA);

        struct Case {
            const TypeInfo* type;
            const TypeInfo* base;
            bool kind;
        };
        // Kinship goes upwards only. A type is of its own kind and of each ancestor's, but not of
        // a sibling's, a descendant's or another tree's.
        const Case cases[] = {
            {&grandChild, &root, true},   {&grandChild, childA, true}, {&grandChild, &childB, false},
            {childA, &grandChild, false}, {&childB, &root, true},      {&root, &root, true},
            {&root, childA, false},       {&other, &root, false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.type->isKindOf(*c.base), c.kind) << c.type->name() << " of " << c.base->name();

        EXPECT_EQ(root.find(GrandChild), &grandChild);
        EXPECT_EQ(root.find(RootId), &root);
        EXPECT_EQ(root.find(0x7FFFF), nullptr);
        EXPECT_EQ(childA->find(ChildB), nullptr);  // only its own subtree

        // Unlinking returns every descendant to the pending list; the next
        // update links and numbers them the same way again.
        TypeInfo::unlink();
        EXPECT_EQ(root.firstChild(), nullptr);
        EXPECT_EQ(root.find(GrandChild), nullptr);
        TypeInfo::update();
        EXPECT_EQ(root.find(GrandChild), &grandChild);
        EXPECT_EQ(grandChild.firstIndex(), root.firstIndex() + 2);
    }
    // The block has already destroyed grandChild and childB, so childA was the last child and root
    // is left with none.
    childA->~TypeInfo();
    EXPECT_EQ(root.firstChild(), nullptr);
}

TEST(TypeInfo, DestroyedDescriptorsLeaveTheRegistry)
{
    TypeInfo root(RootId, "Root");
    {
        TypeInfo pending(ChildA, "Pending", root);
        TypeInfo::update();
        EXPECT_EQ(root.find(ChildA), &pending);
    }
    EXPECT_EQ(root.find(ChildA), nullptr);
    {
        // Destroyed while still pending, so it has to leave the pending list rather than a tree.
        TypeInfo neverLinked(ChildB, "NeverLinked", root);
    }
    TypeInfo::update();  // must not link the destroyed one
    EXPECT_EQ(root.find(ChildB), nullptr);
    EXPECT_EQ(root.firstChild(), nullptr);

    // A parent that goes first (static destructors run in any order) leaves
    // its children nothing that points at it; under the address sanitizer a
    // child touching the freed parent would fail here.
    auto* parent = new TypeInfo(ChildA, "Parent", root);
    {
        TypeInfo orphan(GrandChild, "Orphan", *parent);
        TypeInfo::update();
        EXPECT_EQ(root.find(GrandChild), &orphan);
        // The orphan outlives its parent here, and its own destructor runs at the closing brace.
        delete parent;
        EXPECT_EQ(root.firstChild(), nullptr);
    }
}

// A small family with creators, as the loaders use it.
struct Shape {
    virtual ~Shape() = default;
    virtual int corners() const = 0;
};
struct Square : Shape {
    int corners() const override { return 4; }
};
struct Triangle : Shape {
    int corners() const override { return 3; }
};

struct Shape_creator {
    virtual ~Shape_creator() = default;
    // The root of the family creates nothing; the concrete creators below override this.
    virtual Shape* create() const { return nullptr; }
};
struct Square_creator : Shape_creator {
    Shape* create() const override { return new Square; }
};
struct Triangle_creator : Shape_creator {
    Shape* create() const override { return new Triangle; }
};

using ShapeInfo = Qe::TypeInfo_WithCreatorRoot<Shape_creator>;
using SquareInfo = Qe::TypeInfo_WithCreatorDerived<Square_creator, ShapeInfo>;
using TriangleInfo = Qe::TypeInfo_WithCreatorDerived<Triangle_creator, ShapeInfo>;

// The descriptors refer to these objects instead of copying them, so the creators have to outlive
// the descriptors.
const Shape_creator shapeCreator;
const Square_creator squareCreator;
const Triangle_creator triangleCreator;

TEST(TypeInfo, FamiliesFindCreatorsById)
{
    ShapeInfo shapes(0x7F200, "Shape", shapeCreator);
    SquareInfo squares(0x7F201, "Square", shapes, squareCreator);
    TriangleInfo triangles(0x7F202, "Triangle", shapes, triangleCreator);
    TypeInfo::update();

    for (auto [id, corners] : {std::pair{0x7F201u, 4}, std::pair{0x7F202u, 3}}) {
        // The lookup starts at the family's root descriptor and returns the one with the given id,
        // whose creator then makes the matching shape.
        const ShapeInfo* info = shapes.findWithCreator(id);
        ASSERT_NE(info, nullptr);
        Shape* shape = info->creator().create();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->corners(), corners);
        // create() hands over an object made with new, so the caller deletes it.
        delete shape;
    }
    EXPECT_EQ(shapes.findWithCreator(0x7F203), nullptr);
    EXPECT_EQ(&squares.creator(), &squareCreator);
}

// Mix-ins: each class reaches its own descriptor.
struct Node : Qe::TypeInfoableRoot<Node, TypeInfo> {};
struct LeafNode : Qe::TypeInfoableDerived<LeafNode, TypeInfo, Node> {};

} // namespace

// Each class gets its own static descriptor. The one for LeafNode names the one for Node as its
// parent, which is what makes a leaf answer as a Node.
template <> const TypeInfo Qe::TypeInfoableRoot<Node, TypeInfo>::m_stypeInfo{0x7F300, "Node"};
template <> const TypeInfo Qe::TypeInfoableDerived<LeafNode, TypeInfo, Node>::m_stypeInfo{
    0x7F301, "LeafNode", const_cast<TypeInfo&>(Qe::TypeInfoableRoot<Node, TypeInfo>::m_stypeInfo)};

namespace {

TEST(TypeInfo, ObjectsAnswerKindOfThroughTheirDescriptor)
{
    TypeInfo::update();
    LeafNode leaf;
    Node node;
    // Seen through a Node reference the leaf still reports its own descriptor, so the answer
    // follows the object and not the static type.
    const Node& asNode = leaf;
    EXPECT_STREQ(asNode.typeInfo().name(), "LeafNode");
    EXPECT_TRUE(asNode.isKindOf(Node::m_stypeInfo));
    EXPECT_TRUE(asNode.isKindOf(LeafNode::m_stypeInfo));
    EXPECT_FALSE(node.isKindOf(LeafNode::m_stypeInfo));
}

std::vector<std::string> ran;

void note(void* text)
{
    ran.push_back(static_cast<const char*>(text));
}

// Adds a hook while the hooks are running, to check that the runner copes with a table that
// changes under it.
void recordAnother(void*)
{
    ran.push_back("recorder");
    Qe::addAtStart(&note, const_cast<char*>("late"), 0);
}

TEST(Hooks, StartHooksRunOnceInPriorityOrder)
{
    Qe::runStartHooks();  // whatever the program recorded statically
    ran.clear();
    Qe::addAtStart(&note, const_cast<char*>("b300"), 300);
    Qe::addAtStart(&note, const_cast<char*>("a100"), 100);
    Qe::addAtStart(&recordAnother, nullptr, 200);
    Qe::addAtStart(&note, const_cast<char*>("c100"), 100);
    EXPECT_EQ(Qe::startHookCount(), 4);

    Qe::runStartHooks();
    // a100 and c100 share a priority and keep the order in which they were added. "late" has the
    // lowest number, 0, but was added during the run, so it comes after the hooks already waiting
    // and still runs in the same call.
    EXPECT_EQ(ran, (std::vector<std::string>{"a100", "c100", "recorder", "b300", "late"}));
    EXPECT_EQ(Qe::startHookCount(), 0);

    ran.clear();
    Qe::runStartHooks();
    EXPECT_TRUE(ran.empty());
}

TEST(Hooks, TablesHoldAtMost128Entries)
{
    Qe::runStartHooks();
    ran.clear();
    // Fills the table to the last entry. The next add must be fatal, and the full table must still
    // run afterwards with each entry intact.
    for (int i = 0; i < Qe::MaxHooks; ++i)
        Qe::addAtStart(&note, const_cast<char*>("x"), i);
    EXPECT_FATAL(Qe::addAtStart(&note, const_cast<char*>("overflow"), 0));
    Qe::runStartHooks();
    EXPECT_EQ(ran.size(), static_cast<size_t>(Qe::MaxHooks));

    // Exit hooks are not drained here, so the count is compared with what was registered before.
    int before = Qe::exitHookCount();
    Qe::addAtExit(&note, const_cast<char*>("exit"), 1000);
    EXPECT_EQ(Qe::exitHookCount(), before + 1);
}

TEST(Platform, ByteOrder)
{
    // Of the platform numbers 1 to 10, only 1, 2 and 9 are big-endian; numbers outside that range
    // are fatal.
    for (int p = 1; p <= 10; ++p)
        EXPECT_EQ(Qe::isLittleEndian(p), p != 1 && p != 2 && p != 9) << p;
    EXPECT_FATAL(Qe::isLittleEndian(0));
    EXPECT_FATAL(Qe::isLittleEndian(11));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
