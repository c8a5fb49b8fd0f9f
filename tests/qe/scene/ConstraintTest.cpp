// Look-at constraints: the turned axes, a parent's space, standing on the
// target, a dead target, constraint records and their indices.
#include "SceneRecords.h"
#include "qe/TransformableConstraint.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::Matrix_float;
using Qe::Tuple3_float;
using Qe::Fp::Transformable;
using Qe::Fp::TransformableConstraint_LookAt;
using SceneTest::Record;

// A look-at from `eye` to a target node, linked as a model would.
struct LookAtRig {
    Transformable eye;
    // The target is on the heap so that a test can delete it while the eye and the constraint are
    // still alive.
    Transformable* target = new Transformable;
    // Handed to the eye by addConstraint; the rig itself never deletes it.
    TransformableConstraint_LookAt* constraint = nullptr;

    LookAtRig()
    {
        // The tables are needed only while the indices are resolved. Both constraint indices are
        // 0, but they count in different tables: transformable 0 is the eye and space 0 is the
        // target.
        Qe::ModelMeta meta;
        meta.addTransformable(eye);
        meta.addSpace(*target);
        constraint = new TransformableConstraint_LookAt(0, 0);
        eye.addConstraint(*constraint);
        EXPECT_TRUE(constraint->resolveReferences(meta));
    }
    // The body runs before the members are destroyed, so the target goes first and the eye with
    // its constraint after it. A test that has deleted the target must set the pointer to null,
    // which makes this delete do nothing.
    ~LookAtRig() { delete target; }
};

// Rows 0 to 2 are the x, y and z axes and row 3 is the position. The fourth element of the row is
// not compared.
void expectRow(const Matrix_float& m, int row, Tuple3_float expected)
{
    EXPECT_NEAR(m.m[4 * row], expected.x, 1e-6f) << "row " << row;
    EXPECT_NEAR(m.m[4 * row + 1], expected.y, 1e-6f) << "row " << row;
    EXPECT_NEAR(m.m[4 * row + 2], expected.z, 1e-6f) << "row " << row;
}

// The target stays at the origin, so the expected z axis is simply the eye's normalised position.
// With y as the up direction, x is y cross z: for the eye at (5, 0, 0) that is (0, 1, 0) x (1, 0,
// 0) = (0, 0, -1). Straight above, up and z are parallel and the cross product vanishes, so x has
// to fall back to (1, 0, 0).
TEST(LookAt, TurnsTheNegativeZAxisToTheTarget)
{
    struct Case {
        Tuple3_float eye;
        Tuple3_float x, y, z;
    };
    const Case cases[] = {
        {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{5, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 5, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // straight above
    };
    for (const Case& c : cases) {
        // The trace value tells the cases apart: 0, 5 and 50.
        SCOPED_TRACE(c.eye.x + c.eye.y * 10);
        LookAtRig rig;
        rig.eye.setTranslation(c.eye);
        // No separate call applies the constraint; asking for the world matrix does.
        const Matrix_float& world = rig.eye.getWorldMatrix();
        expectRow(world, 0, c.x);
        expectRow(world, 1, c.y);
        expectRow(world, 2, c.z);
        // The constraint turns the node but must leave its position alone.
        expectRow(world, 3, c.eye);
    }
}

TEST(LookAt, DirectionIsTakenIntoTheParentsSpace)
{
    LookAtRig rig;
    Transformable parent;
    Matrix_float turned = Matrix_float::identity;  // 90 degrees about z
    turned.setAxisX({0, 1, 0});
    turned.setAxisY({-1, 0, 0});
    parent.setLocalMatrix(turned);
    parent.addChild(rig.eye);
    rig.eye.setTranslation({5, 0, 0});  // (0, 5, 0) in the world
    rig.target->setTranslation({0, 0, 0});
    // Called for its effect: the constraint rewrites the local matrix on the way, and the rows
    // below read that matrix.
    rig.eye.getWorldMatrix();
    // The world direction from target to eye is (0, 1, 0), which is (1, 0, 0) in the turned
    // parent. The local axes are therefore those of an unparented eye at (5, 0, 0), with up taken
    // in the parent's space.
    expectRow(rig.eye.localMatrix(), 0, {0, 0, -1});
    expectRow(rig.eye.localMatrix(), 1, {0, 1, 0});
    expectRow(rig.eye.localMatrix(), 2, {1, 0, 0});
    // The world z axis points from the target to the eye.
    expectRow(rig.eye.getWorldMatrix(), 2, {0, 1, 0});
}

TEST(LookAt, OnTheTargetOrWithoutOneTheMatrixStays)
{
    // A tilt of 0.6 and 0.8 gives unit axes that match no result of a look-at, so any rewriting of
    // the rotation would show.
    Matrix_float tilted = Matrix_float::identity;
    tilted.setAxisX({0.6f, 0.8f, 0});
    tilted.setAxisY({-0.8f, 0.6f, 0});
    tilted.setTranslation({2, 3, 4});
    {
        LookAtRig rig;
        // Eye and target coincide, so the direction has length zero and cannot be normalised. The
        // matrix must come through bit for bit, which is why the comparison is exact.
        rig.target->setTranslation({2, 3, 4});
        rig.eye.setLocalMatrix(tilted);
        const Matrix_float& w = rig.eye.getWorldMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(w.m[i], tilted.m[i]) << i;
    }
    {
        LookAtRig rig;
        delete rig.target;  // the target dies first
        rig.target = nullptr;
        // The dying target clears the constraint's pointer, so the constraint is left without a
        // target rather than with a dangling one.
        EXPECT_EQ(rig.constraint->target, nullptr);
        rig.eye.setLocalMatrix(tilted);
        const Matrix_float& w = rig.eye.getWorldMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(w.m[i], tilted.m[i]) << i;
    }
    {
        // Aimed at itself or at its own child: no endless recursion.
        Transformable eye;
        Transformable child;
        eye.addChild(child);
        Qe::ModelMeta meta;
        // The eye is entered as transformable 0 and also as space 0, with the child as space 1.
        // Target index 0 thus aims the eye at itself and index 1 at its child.
        meta.addTransformable(eye);
        meta.addSpace(eye);
        meta.addSpace(child);
        auto* self = new TransformableConstraint_LookAt(0, 0);
        auto* atChild = new TransformableConstraint_LookAt(0, 1);
        eye.addConstraint(*self);
        eye.addConstraint(*atChild);
        // Resolving through the node covers both of its constraints, and readFailed would report a
        // bad index in either.
        eye.resolveReferences(meta);
        EXPECT_FALSE(eye.readFailed);
        child.setTranslation({0, 0, -1});
        eye.setLocalMatrix(tilted);
        // The child's world matrix depends on the eye's, and the eye's constraint asks for the
        // child's. The call has to return with finite numbers; no particular direction is
        // expected.
        const Matrix_float& w = eye.getWorldMatrix();
        EXPECT_TRUE(std::isfinite(w.m[0]) && std::isfinite(w.m[10]));
    }
}

TEST(LookAt, RecordsAndTheirIndices)
{
    // A transformable record with one look-at: the indices resolve against
    // the model's tables, and indices outside them mark the node malformed.
    struct Case {
        int transformable;
        int target;
        bool ok;
    };
    const Case cases[] = {
        {0, 1, true},
        {-1, 1, false},
        {1, 1, false},
        {0, 2, false},
        {0, -5, false},
        {0x7FFFFFFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.transformable << ", " << c.target);
        Qe::ModelMeta meta;
        SceneTest::Nodes nodes;
        Record record;
        // The node and matrix are written one by one because transformable() would already close
        // the constraint list.
        record.node().matrix(Matrix_float::identity.m);
        // The constraint is its type id followed by the two indices, and the last 0 closes the
        // list. A negative index is stored as its unsigned bit pattern and has to be rejected
        // after reading.
        record.u32(0xd001).u32(static_cast<unsigned>(c.transformable)).u32(static_cast<unsigned>(c.target)).u32(0);
        auto* eye = static_cast<Transformable*>(nodes.add(SceneTest::createNode(0x1001, record, meta)));
        ASSERT_NE(eye, nullptr);
        auto* target = nodes.add(new Transformable);
        // Creating the eye has already entered it in the tables, so the target becomes space 1.
        // That leaves transformable index 0 and space indices 0 and 1 as the valid ones.
        meta.addSpace(*target);
        // Bad indices do not stop the record from being read; they are found only when the
        // references are resolved.
        ASSERT_NE(eye->firstConstraint, nullptr);
        eye->resolveReferences(meta);
        EXPECT_EQ(eye->readFailed, !c.ok);
        auto* constraint = static_cast<TransformableConstraint_LookAt*>(eye->firstConstraint);
        if (c.ok) {
            EXPECT_EQ(constraint->target, target);
            // The link runs both ways: the target also lists the constraint that depends on it.
            EXPECT_EQ(target->firstDependent, constraint);
            // The copy holds the source tables' indices.
            Qe::ModelMeta to;
            // The copy is attached to no node, so the test owns it.
            std::unique_ptr<Qe::Fp::TransformableConstraint> copy(constraint->clone(meta, to));
            auto* lookAt = static_cast<TransformableConstraint_LookAt*>(copy.get());
            EXPECT_EQ(lookAt->transformableIndex, 0);
            EXPECT_EQ(lookAt->targetIndex, 1);
        }
        // A node marked as malformed must still be usable, with an unresolved constraint having no
        // harmful effect on its matrix.
        eye->setTranslation({0, 0, 3});
        EXPECT_TRUE(std::isfinite(eye->getWorldMatrix().m[0]));
    }

    // A list of only the closing 0 gives no constraints.
    Qe::ModelMeta meta;
    SceneTest::Nodes nodes;
    auto* plain = static_cast<Transformable*>(nodes.add(SceneTest::createNode(0x1001, Record().transformable(), meta)));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->firstConstraint, nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
