// Scene-tree nodes: world matrices down the tree, stale-cache marking,
// visibility, node records (also cut short or lying about lengths), copies
// and the animatable forms of transformables.
#include "SceneRecords.h"
#include "qe/Camera.h"
#include "qe/TransformableConstraint.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::Matrix_float;
using Qe::Tuple3_float;
using Qe::Fp::Space;
using Qe::Fp::Transformable;
using SceneTest::Nodes;
using SceneTest::Record;

// Counts the stale-marking calls that reach it.
class CountingTransformable : public Transformable {
public:
    void setDirty_(u32 mask) override
    {
        ++calls;
        Transformable::setDirty_(mask);
    }
    int calls = 0;
};

Matrix_float turnedAboutZ(Tuple3_float translation)
{
    Matrix_float m = Matrix_float::identity;
    m.setAxisX({0, 1, 0});
    m.setAxisY({-1, 0, 0});
    m.setTranslation(translation);
    return m;
}

TEST(Space, ChildWorldMatrixCarriesTheLocalByTheParent)
{
    Transformable parent;
    Transformable child;
    parent.setLocalMatrix(turnedAboutZ({0, 0, 5}));
    parent.addChild(child);
    child.setTranslation({1, 0, 0});
    const Qe::Point3_float t = child.getWorldMatrix().getTranslation();
    EXPECT_NEAR(t.x, 0.0f, 1e-6f);
    EXPECT_NEAR(t.y, 1.0f, 1e-6f);
    EXPECT_NEAR(t.z, 5.0f, 1e-6f);
    EXPECT_EQ(child.dirtyFlags() & Space::WorldMatrixDirty, 0u);
    EXPECT_EQ(parent.dirtyFlags() & Space::WorldMatrixDirty, 0u) << "the parent's was brought up to date on the way";

    // Moving the parent marks the child's cache stale; the next read follows.
    parent.setTranslation({0, 0, -1});
    EXPECT_NE(child.dirtyFlags() & Space::WorldMatrixDirty, 0u);
    EXPECT_NEAR(child.getWorldMatrix().m[14], -1.0f, 1e-6f);

    // setWorldMatrix under a parent places the node where asked.
    Matrix_float wanted = Matrix_float::identity;
    wanted.setTranslation({3, 4, 5});
    child.setWorldMatrix(wanted);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(child.getWorldMatrix().m[i], wanted.m[i], 1e-5f) << i;
}

// A node whose world matrix was read while it stood alone takes its new
// parent's place the moment it is added, and its own again when removed;
// its children follow it both ways.
TEST(Space, ANodeReadAloneFollowsTheParentItJoinsAndLeaves)
{
    Transformable parent;
    parent.setTranslation({0, 0, 5});
    parent.getWorldMatrix();
    Transformable child;
    Transformable grandChild;
    child.setTranslation({1, 0, 0});
    child.addChild(grandChild);
    grandChild.setTranslation({0, 2, 0});
    EXPECT_EQ(child.getWorldMatrix().m[14], 0.0f) << "alone: its local place";
    EXPECT_EQ(grandChild.getWorldMatrix().m[13], 2.0f);

    parent.addChild(child);
    EXPECT_EQ(child.getWorldMatrix().m[12], 1.0f);
    EXPECT_EQ(child.getWorldMatrix().m[14], 5.0f) << "under the moved parent";
    EXPECT_EQ(grandChild.getWorldMatrix().m[14], 5.0f);
    EXPECT_EQ(grandChild.getWorldMatrix().m[13], 2.0f);

    child.remove();
    EXPECT_EQ(child.getWorldMatrix().m[14], 0.0f) << "alone again";
    EXPECT_EQ(grandChild.getWorldMatrix().m[14], 0.0f);
}

TEST(Space, RootWorldMatrixIsTheLocalMatrixInAllSixteenValues)
{
    Transformable root;
    Matrix_float local;
    for (int i = 0; i < 16; ++i)
        local.m[i] = 0.5f + static_cast<float>(i);  // fourth column (3.5, 7.5, 11.5, 15.5)
    root.setLocalMatrix(local);
    const Matrix_float& world = root.getWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(world.m[i], local.m[i]) << i;

    // Under a parent the child's fourth column is (0, 0, 0, 1) whatever its local one.
    Transformable child;
    root.addChild(child);
    child.setLocalMatrix(local);
    const Matrix_float& w = child.getWorldMatrix();
    EXPECT_EQ(w.m[3], 0.0f);
    EXPECT_EQ(w.m[7], 0.0f);
    EXPECT_EQ(w.m[11], 0.0f);
    EXPECT_EQ(w.m[15], 1.0f);
}

TEST(Space, TwoTranslationsInARowWalkTheSubtreeOnce)
{
    Transformable root;
    CountingTransformable child;
    CountingTransformable grandChild;
    root.addChild(child);
    child.addChild(grandChild);
    grandChild.getWorldMatrix();
    grandChild.isEffectiveVisible();
    child.calls = grandChild.calls = 0;

    root.setTranslation({1, 0, 0});
    EXPECT_EQ(child.calls, 1);
    EXPECT_EQ(grandChild.calls, 1);
    root.setTranslation({2, 0, 0});
    EXPECT_EQ(child.calls, 1) << "the second change finds the bits set";
    EXPECT_EQ(grandChild.calls, 1);
    EXPECT_EQ(grandChild.getWorldMatrix().m[12], 2.0f);

    // A visibility change is its own bit: it walks again, once.
    root.animatableSet(0, false);
    root.animatableSet(16, 0.0f);
    EXPECT_EQ(child.calls, 2);
    EXPECT_EQ(grandChild.calls, 2);
}

TEST(Space, HiddenNodeHidesEveryDescendant)
{
    Qe::ModelMeta meta;
    Nodes nodes;
    Space* hidden = nodes.add(SceneTest::createNode(0x1001, Record().node(1).matrix(Matrix_float::identity.m).u32(0),
                                                   meta));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->visible, 0);
    Transformable child;
    Transformable grandChild;
    hidden->addChild(child);
    child.addChild(grandChild);
    EXPECT_FALSE(grandChild.isEffectiveVisible());
    EXPECT_FALSE(child.isEffectiveVisible());
    EXPECT_EQ(child.visible, 1);
    EXPECT_EQ(grandChild.visible, 1);

    // Per camera, a child asks up the tree whether an ancestor is hidden.
    Qe::Fp::PerspectiveCamera camera;
    EXPECT_FALSE(grandChild.childVisible_(camera, nullptr));
    EXPECT_FALSE(child.childVisible_(camera, nullptr));
    EXPECT_TRUE(hidden->childVisible_(camera, nullptr)) << "a root";

    hidden->animatableSet(16, 0.75f);
    EXPECT_TRUE(grandChild.isEffectiveVisible());
    EXPECT_TRUE(grandChild.childVisible_(camera, nullptr));
    child.animatableSet(16, 0.5f);  // 0.5 is not above 0.5
    EXPECT_EQ(child.visible, 0);
    EXPECT_FALSE(grandChild.isEffectiveVisible());
    EXPECT_TRUE(hidden->isEffectiveVisible());
}

TEST(Space, NodeRecordNamesAndTexts)
{
    const std::string longest(254, 'n');
    struct Case {
        const char* what;
        Record record;
        const char* name;  // null: no name
        int nameLength;
    };
    const Case cases[] = {
        {"length byte 255", Record().transformable(), nullptr, 0},
        {"254 bytes", Record().transformable(longest.c_str()), longest.c_str(), 254},
        {"empty", Record().transformable(""), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qe::ModelMeta meta;
        Nodes nodes;
        Space* node = nodes.add(SceneTest::createNode(0x1001, c.record, meta));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->name.isNull(), c.name == nullptr);
        if (c.name) {
            EXPECT_EQ(node->name, Qe::PureString(c.name, c.nameLength));
        }
        EXPECT_EQ(meta.spaces.count, 1);
        EXPECT_EQ(meta.transformables.count, 1);
    }

    // Flags, user properties and user data.
    Record full;
    full.u32(0).u32(0).u8(3).text("lid").u32(0x11).u32(0x22).u32(3).text("abc").u32(2).u8(7).u8(9);
    full.matrix(Matrix_float::identity.m).u32(0);
    Qe::ModelMeta meta;
    Nodes nodes;
    Space* node = nodes.add(SceneTest::createNode(0x1001, full, meta));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x11u);
    EXPECT_EQ(node->userFlags, 0x22u);
    EXPECT_EQ(node->userProperties, "abc");
    ASSERT_EQ(node->userDataLength, 2);
    EXPECT_EQ(node->userData[1], 9);
    EXPECT_EQ(node->animatableCategory(), 0x200000u);
    EXPECT_EQ(node->animatableName(), node->name);
}

// Every prefix of a good record is refused, and the refused node leaves
// the model's tables as they were; lengths larger than the data are
// refused before anything is allocated for them.
TEST(Space, ShortOrLyingNodeRecordsAreRefused)
{
    Record full;
    full.u32(1).u32(0).u8(4).text("name").u32(1).u32(2).u32(5).text("props").u32(3).u8(1).u8(2).u8(3);
    full.matrix(Matrix_float::identity.m).u32(0xd001).u32(0).u32(0).u32(0);
    {
        Qe::ModelMeta meta;
        Nodes nodes;
        ASSERT_NE(nodes.add(SceneTest::createNode(0x1001, full, meta)), nullptr);
    }
    for (size_t n = 0; n < full.bytes.size(); ++n) {
        SCOPED_TRACE(n);
        Record cut;
        cut.bytes.assign(full.bytes.begin(), full.bytes.begin() + static_cast<long>(n));
        Qe::ModelMeta meta;
        EXPECT_EQ(SceneTest::createNode(0x1001, cut, meta), nullptr);
        EXPECT_EQ(meta.spaces.count, 0);
        EXPECT_EQ(meta.transformables.count, 0);
    }

    struct Case {
        const char* what;
        Record record;
    };
    const Case lying[] = {
        {"user properties of 2 GiB", Record().u32(0).u32(0).u8(255).u32(0).u32(0).u32(0x7FFFFFF0u).text("ab")},
        {"user properties past 2 GiB", Record().u32(0).u32(0).u8(255).u32(0).u32(0).u32(0x80000000u).text("ab")},
        {"user data of 4 GiB", Record().u32(0).u32(0).u8(255).u32(0).u32(0).u32(0xFFFFFFFFu).u32(0xFFFFFFFEu)},
        {"unknown constraint", Record().node().matrix(Matrix_float::identity.m).u32(0xd0ff).u32(0)},
        {"the constraint root", Record().node().matrix(Matrix_float::identity.m).u32(0xd000).u32(0)},
    };
    for (const Case& c : lying) {
        SCOPED_TRACE(c.what);
        Qe::ModelMeta meta;
        EXPECT_EQ(SceneTest::createNode(0x1001, c.record, meta), nullptr);
        EXPECT_EQ(meta.spaces.count, 0);
    }
}

TEST(Space, AbstractClassesAreNotLoaded)
{
    for (unsigned id : {0x1000u, 0x1100u, 0x1200u}) {
        SCOPED_TRACE(id);
        Qe::ModelMeta meta;
        EXPECT_EQ(SceneTest::createNode(id, Record().transformable(), meta), nullptr);
    }
}

TEST(Space, CloneSharesTheNameOnlyWithFlagBitZero)
{
    Transformable source;
    source.name = "lamp";
    source.nodeFlags = 5;
    source.visible = 0;
    source.userProperties = "useOwnClipPlanes";
    source.userData = new u8[3]{1, 2, 3};
    source.userDataLength = 3;
    source.applicationArea[0] = &source;
    source.setTranslation({1, 2, 3});
    Transformable child;
    source.addChild(child);
    source.addConstraint(*new Qe::Fp::TransformableConstraint_LookAt(0, 0));
    Qe::ModelMeta from;
    Qe::ModelMeta to;

    for (unsigned flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        std::unique_ptr<Space> copy(source.clone(flags, from, to));
        auto* t = dynamic_cast<Transformable*>(copy.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(&t->typeInfo(), &Transformable::m_stypeInfo);
        if (flags & 1) {
            EXPECT_EQ(t->name.data(), source.name.data()) << "the same interned text";
        } else {
            EXPECT_TRUE(t->name.isNull());
        }
        EXPECT_EQ(t->nodeFlags, 5u);
        EXPECT_EQ(t->visible, 0);
        EXPECT_EQ(t->userProperties, "useOwnClipPlanes");
        ASSERT_EQ(t->userDataLength, 3);
        EXPECT_NE(t->userData, source.userData);
        EXPECT_EQ(t->userData[2], 3);
        EXPECT_EQ(t->applicationArea[0], &source);
        EXPECT_EQ(t->localMatrix().m[13], 2.0f);
        EXPECT_EQ(t->firstConstraint, nullptr);
        EXPECT_EQ(t->firstChild, nullptr);
        EXPECT_EQ(t->dirtyFlags(), Space::AllDirty);
    }
}

TEST(Space, DestroyedParentLeavesItsChildrenAsRoots)
{
    Transformable a;
    Transformable b;
    auto* parent = new Transformable;
    parent->setTranslation({0, 5, 0});
    parent->addChild(a);
    parent->addChild(b);
    EXPECT_EQ(b.getWorldMatrix().m[13], 5.0f);
    EXPECT_EQ(a.nextSibling, &b);
    delete parent;
    EXPECT_EQ(a.parent, nullptr);
    EXPECT_EQ(b.parent, nullptr);
    EXPECT_EQ(a.nextSibling, nullptr);
    EXPECT_EQ(b.prevSibling, nullptr);
    EXPECT_EQ(b.dirtyFlags(), Space::AllDirty);
    EXPECT_EQ(b.getWorldMatrix().m[13], 0.0f);

    // Removing the middle child relinks its siblings.
    Transformable p, c1, c2, c3;
    p.addChild(c1);
    p.addChild(c2);
    p.addChild(c3);
    c2.remove();
    EXPECT_EQ(c1.nextSibling, &c3);
    EXPECT_EQ(c3.prevSibling, &c1);
    EXPECT_EQ(p.lastChild, &c3);
    EXPECT_FATAL(c1.addChild(c3)) << "a node with a parent";
}

// The node's tree holds every node below its root in walk order (parent
// first, children in order), each entry naming its node, parent entry and
// subtree size, with the node's own local matrix.
void expectWalkOrder(const Space& root)
{
    const Qe::Fp::SpaceTree& t = *root.tree_;
    std::vector<const Space*> walk;
    const auto visit = [&](const auto& self, const Space& node) -> int {
        walk.push_back(&node);
        int size = 1;
        for (const Space* c = node.firstChild; c; c = c->nextSibling)
            size += self(self, *c);
        EXPECT_EQ(t.size[node.treeIndex_], size) << node.treeIndex_;
        return size;
    };
    ASSERT_EQ(root.parent, nullptr);
    visit(visit, root);
    ASSERT_EQ(t.count, static_cast<int>(walk.size()));
    for (int i = 0; i < t.count; ++i) {
        const Space& node = *walk[static_cast<size_t>(i)];
        EXPECT_EQ(t.nodes[i], &node) << i;
        EXPECT_EQ(node.tree_, &t) << i;
        EXPECT_EQ(node.treeIndex_, i);
        EXPECT_EQ(t.parent[i], node.parent ? node.parent->treeIndex_ : -1) << i;
        EXPECT_EQ(&static_cast<const Transformable&>(node).localMatrix(), &t.local[i]);
        EXPECT_EQ(&node.getWorldMatrix(), &t.world[i]);
        EXPECT_EQ(&node.dirtyFlags(), &t.flags[i]);
    }
}

TEST(SpaceTree, EntriesStayInWalkOrderThroughJoinsRemovalsAndMoves)
{
    std::vector<std::unique_ptr<Transformable>> n;
    for (int i = 0; i < 10; ++i) {
        n.push_back(std::make_unique<Transformable>());
        n.back()->setTranslation({static_cast<float>(i), 0, 0});
    }
    const auto id = [&](const Space& node) { return static_cast<const Transformable&>(node).localMatrix().m[12]; };
    n[0]->addChild(*n[1]);
    n[0]->addChild(*n[2]);
    n[1]->addChild(*n[3]);
    n[1]->addChild(*n[4]);
    n[2]->addChild(*n[5]);
    expectWalkOrder(*n[0]);

    // A subtree of three joins in the middle: after n[4], before n[2].
    n[6]->addChild(*n[7]);
    n[7]->addChild(*n[8]);
    n[1]->addChild(*n[6]);
    expectWalkOrder(*n[0]);
    EXPECT_EQ(n[0]->tree_->count, 9);
    EXPECT_EQ(id(*n[0]->tree_->nodes[5]), 7.0f) << "locals move with their nodes";

    // A middle subtree leaves whole and comes back under another node.
    n[1]->remove();
    expectWalkOrder(*n[0]);
    expectWalkOrder(*n[1]);
    EXPECT_EQ(n[1]->tree_->count, 6);
    n[5]->addChild(*n[1]);
    expectWalkOrder(*n[0]);
    n[4]->remove();
    n[9]->addChild(*n[4]);
    n[3]->addChild(*n[9]);
    expectWalkOrder(*n[0]);

    // A node that goes leaves its children as roots of trees of their own.
    n[7].reset();
    expectWalkOrder(*n[0]);
    expectWalkOrder(*n[8]);
    EXPECT_FATAL(n[3]->addChild(*n[0])) << "a tree's root under one of its own nodes";
    expectWalkOrder(*n[0]);
}

// A tree whose entries the tree marks all by itself marks a subtree in one
// pass; a node that marks itself, joined anywhere in it, is still reached,
// and once it leaves the one pass is back.
TEST(SpaceTree, MarkingReachesANodeThatMarksItselfWhereverItJoins)
{
    Transformable root, a, b;
    CountingTransformable counting, below;
    root.addChild(a);
    a.addChild(b);
    EXPECT_EQ(b.getWorldMatrix().m[12], 0.0f);
    root.setTranslation({1, 0, 0});
    EXPECT_EQ(b.getWorldMatrix().m[12], 1.0f);

    counting.addChild(below);
    a.addChild(counting);
    below.getWorldMatrix();
    counting.calls = below.calls = 0;
    root.setTranslation({2, 0, 0});
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(below.calls, 1);
    EXPECT_EQ(below.getWorldMatrix().m[12], 2.0f);

    counting.remove();
    counting.calls = below.calls = 0;
    root.setTranslation({3, 0, 0});
    EXPECT_EQ(counting.calls, 0) << "no longer in the tree";
    EXPECT_EQ(b.getWorldMatrix().m[12], 3.0f);
    EXPECT_EQ(below.getWorldMatrix().m[12], 0.0f);
    b.addChild(counting);
    below.getWorldMatrix();
    counting.calls = 0;
    root.setTranslation({4, 0, 0});
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(below.getWorldMatrix().m[12], 4.0f);
}

// Adds 100 to y after the usual refresh: a class without a descriptor of
// its own, so the tree leaves its world matrix to it.
class RaisedTransformable : public Transformable {
public:
    void calculateWorldMatrix_() const override
    {
        Transformable::calculateWorldMatrix_();
        worldMatrix_().m[13] += 100.0f;
    }
};

TEST(SpaceTree, WorldMatricesAreTheLocalsCarriedDownTheChainWhateverTheReadOrder)
{
    std::vector<std::unique_ptr<Transformable>> n;
    for (int i = 0; i < 12; ++i) {
        n.push_back(i == 4 ? std::make_unique<RaisedTransformable>() : std::make_unique<Transformable>());
        Matrix_float m;
        const float a = 0.3f * static_cast<float>(i);
        Qe::loadRotateXyz(m, a, 0.5f * a, -a);
        m.setTranslation({static_cast<float>(i), 1, -0.5f * static_cast<float>(i)});
        n.back()->setLocalMatrix(m);
    }
    // 0 - 1 - 2 - 3, 1 - 4 (raised) - 5 - 6, 4 - 7, 0 - 8 - 9, 10 - 11 joins under 6.
    const int parents[] = {-1, 0, 1, 2, 1, 4, 5, 4, 0, 8, -1, 10};
    for (int i = 1; i < 12; ++i)
        if (parents[i] >= 0)
            n[static_cast<size_t>(parents[i])]->addChild(*n[static_cast<size_t>(i)]);
    n[6]->addChild(*n[10]);

    // The reference walks up the links, one product per level.
    const auto expected = [&](const auto& self, const Space& node) -> Matrix_float {
        const auto& t = static_cast<const Transformable&>(node);
        Matrix_float w = t.localMatrix();
        if (node.parent) {
            const Matrix_float p = self(self, *node.parent);
            Qe::multiply(&w, &p, &t.localMatrix());
        }
        if (&node == n[4].get())
            w.m[13] += 100.0f;
        return w;
    };
    const auto check = [&](const char* when) {
        for (const auto& node : n) {
            const Matrix_float w = expected(expected, *node);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(node->getWorldMatrix().m[k], w.m[k], 1e-4f)
                    << when << ", node " << node->treeIndex_ << ", value " << k;
        }
    };
    const int readOrders[][4] = {{11, 3, 0, 7}, {6, 2, 5, 9}, {0, 1, 2, 3}};
    for (const auto& order : readOrders) {
        n[0]->setTranslation({0.5f, 2, 3});  // the root moves
        for (int i : order)
            n[static_cast<size_t>(i)]->getWorldMatrix();
        check("root moved");
        n[5]->setTranslation({-1, 0.25f, 4});  // one node below the raised one
        n[static_cast<size_t>(order[0])]->getWorldMatrix();
        check("middle moved");
    }
    // Without the raised node the tree refreshes every entry itself; with
    // it back, it leaves the raised one's matrix to it again.
    n[4]->remove();
    n[0]->setTranslation({1, 0, 0});
    n[4]->setTranslation({0, 1, 0});
    check("raised node apart");
    n[9]->addChild(*n[4]);
    n[0]->setTranslation({2, 0, 0});
    n[6]->getWorldMatrix();
    check("raised node back");
}

TEST(Space, TransformableAnimatableForms)
{
    Transformable t;
    // A rotation of 90 degrees about z, then a scale: rows scaled by the factors.
    const float s = std::sqrt(0.5f);
    t.animatableSet(0, Qe::Quaternion_float(0, 0, s, s));
    t.animatableSet(0, Qe::Scale3_float(2, 3, 4));
    EXPECT_NEAR(t.localMatrix().m[1], 2.0f, 1e-6f);   // x axis (0, 2, 0)
    EXPECT_NEAR(t.localMatrix().m[4], -3.0f, 1e-6f);  // y axis (-3, 0, 0)
    EXPECT_NEAR(t.localMatrix().m[10], 4.0f, 1e-6f);
    t.animatableSet(2, 7.0f);
    EXPECT_EQ(t.localMatrix().m[14], 7.0f);
    const float m34[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 8, 9, 10};
    t.animatableSet_3x4(0, m34);
    EXPECT_EQ(t.getWorldMatrix().m[0], 1.0f);
    EXPECT_EQ(t.getWorldMatrix().m[12], 8.0f);
    EXPECT_EQ(t.getWorldMatrix().m[14], 10.0f);

    alignas(16) unsigned char storage[16] = {};
    EXPECT_FATAL(t.addTo(*reinterpret_cast<Qe::MorphemeInstance*>(storage)));
}

TEST(Space, RegistrationFillsTheTables)
{
    Qe::ModelMeta meta;
    Transformable a;
    Qe::Fp::PerspectiveCamera camera;
    a.addTo(meta);
    camera.addTo(meta);
    a.addTo(meta);
    EXPECT_EQ(meta.spaces.count, 2);
    EXPECT_EQ(meta.transformables.count, 2);
    EXPECT_EQ(meta.animatables.count, 2);
    EXPECT_EQ(meta.indexOfTransformable(camera), 1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
