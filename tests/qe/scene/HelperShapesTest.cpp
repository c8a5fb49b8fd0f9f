// Helper shapes: payloads, copies, the rectangle's segment test and line
// strips (also with counts larger than the data).
#include "SceneRecords.h"
#include "qe/HelperShapes.h"

#include <gtest/gtest.h>

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::Point3_float;
using Qe::Vector3_float;
using Qe::Fp::Space;
using SceneTest::Record;

TEST(MaxRectangle, SegmentCrossingFraction)
{
    Qe::Fp::Transformable_MaxRectangle rectangle;
    // The rectangle is centred on its origin in the plane z = 0, so these sizes reach 1 either way
    // along y and 2 either way along x.
    rectangle.length = 2;  // along y
    rectangle.width = 4;   // along x
    struct Case {
        const char* what;
        Point3_float start;
        Vector3_float segment;
        float expected;
    };
    // The expected value is the fraction of the segment at which it meets the plane, or 2 for a
    // miss. From z 1 going down 2 that is 1 / 2 = 0.5, and from z -1 going up 4 it is 1 / 4 =
    // 0.25, so both sides count. The edge cases sit close to the limits: x 1.9 is inside 2, y 1.1
    // is outside 1.
    const Case cases[] = {
        {"through the centre", {0, 0, 1}, {0, 0, -2}, 0.5f},
        {"beside it", {3, 0, 1}, {0, 0, -2}, 2.0f},
        {"stopping short of the plane", {0, 0, 1}, {0, 0, -0.5f}, 2.0f},
        {"inside the width", {1.9f, 0, 1}, {0, 0, -2}, 0.5f},
        {"outside the length", {0, 1.1f, 1}, {0, 0, -2}, 2.0f},
        {"from below", {0, 0, -1}, {0, 0, 4}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(rectangle.intersectSegmentMin(c.start, c.segment), c.expected, 1e-6f);
    }
    // The world placement counts: moved down by 1, the centre segment hits later.
    rectangle.setTranslation({0, 0, -1});
    // The plane is now at z -1, two units below the start, so the fraction is 2 / 4 = 0.5.
    // Ignoring the translation would give 1 / 4.
    EXPECT_NEAR(rectangle.intersectSegmentMin({0, 0, 1}, {0, 0, -4}), 0.5f, 1e-6f);
}

TEST(HelperShapes, PayloadsAndCopies)
{
    Qe::ModelMeta meta;
    SceneTest::Nodes nodes;
    // The type id picks the class and the record supplies the common node data followed by the
    // shape's own floats. The cast gives null if the id made another class, and the single
    // assertion after the five nodes catches that.
    auto* sphere = dynamic_cast<Qe::Fp::Transformable_Sphere*>(
        nodes.add(SceneTest::createNode(0x1004, Record().transformable("s").f32(1.5f), meta)));
    auto* box = dynamic_cast<Qe::Fp::Transformable_MaxBox*>(
        nodes.add(SceneTest::createNode(0x1007, Record().transformable("b").f32(1).f32(2).f32(3), meta)));
    auto* capsule = dynamic_cast<Qe::Fp::Transformable_MaxCapsule*>(
        nodes.add(SceneTest::createNode(0x1008, Record().transformable("c").f32(4).f32(5), meta)));
    auto* rectangle = dynamic_cast<Qe::Fp::Transformable_MaxRectangle*>(
        nodes.add(SceneTest::createNode(0x1009, Record().transformable("r").f32(2).f32(4), meta)));
    // This shape reads nothing beyond the common node data, which is why its id is also absent
    // from the cut-short payloads at the end.
    auto* cube = nodes.add(SceneTest::createNode(0x1006, Record().transformable("u"), meta));
    ASSERT_TRUE(sphere && box && capsule && rectangle && cube);
    EXPECT_EQ(sphere->radius, 1.5f);
    EXPECT_EQ(box->size3, 3.0f);
    EXPECT_EQ(capsule->size2, 5.0f);
    EXPECT_EQ(rectangle->length, 2.0f);
    EXPECT_EQ(rectangle->width, 4.0f);
    EXPECT_EQ(meta.transformables.count, 5);

    // The copies are made against a separate meta, so the source's list of spaces stays as it was
    // and can be walked below.
    Qe::ModelMeta to;
    std::unique_ptr<Space> copies[] = {
        std::unique_ptr<Space>(sphere->clone(1, meta, to)), std::unique_ptr<Space>(box->clone(1, meta, to)),
        std::unique_ptr<Space>(capsule->clone(1, meta, to)), std::unique_ptr<Space>(rectangle->clone(1, meta, to)),
        std::unique_ptr<Space>(cube->clone(1, meta, to))};
    EXPECT_EQ(static_cast<Qe::Fp::Transformable_Sphere*>(copies[0].get())->radius, 1.5f);
    EXPECT_EQ(static_cast<Qe::Fp::Transformable_MaxBox*>(copies[1].get())->size2, 2.0f);
    EXPECT_EQ(static_cast<Qe::Fp::Transformable_MaxCapsule*>(copies[2].get())->size1, 4.0f);
    EXPECT_EQ(static_cast<Qe::Fp::Transformable_MaxRectangle*>(copies[3].get())->width, 4.0f);
    // The copies stand in the order in which the nodes were created, which is also the order of
    // meta.spaces, so index i pairs each copy with its source.
    for (int i = 0; i < 5; ++i) {
        const Space* source = meta.spaces[i];
        // Comparing addresses works because a class has one type information object. It shows that
        // each clone keeps its own class, including the cube, which has no payload to compare.
        EXPECT_EQ(&copies[i]->typeInfo(), &source->typeInfo());
        EXPECT_EQ(copies[i]->name, source->name);
    }

    // Payloads cut short are refused.
    for (unsigned id : {0x1004u, 0x1007u, 0x1008u, 0x1009u}) {
        SCOPED_TRACE(id);
        Qe::ModelMeta m;
        // Two bytes cannot fill even the first float, and the failed node must not stay listed in
        // the meta.
        EXPECT_EQ(SceneTest::createNode(id, Record().transformable().u8(0).u8(0), m), nullptr);
        EXPECT_EQ(m.spaces.count, 0);
    }
}

TEST(LineStrips3, OneClosedStripAndAPlainCopy)
{
    // The payload is a strip count, then for each strip a point count, the points as three floats
    // each, and a closed byte. The floats run from 0 to 8, so the third point is (6, 7, 8).
    Record record = Record().transformable("wire").u32(1).u32(3);
    for (int i = 0; i < 9; ++i)
        record.f32(static_cast<float>(i));
    record.u8(1);
    Qe::ModelMeta meta;
    SceneTest::Nodes nodes;
    auto* strips = dynamic_cast<Qe::Fp::Transformable_LineStrips3*>(
        nodes.add(SceneTest::createNode(0x1020, record, meta)));
    ASSERT_NE(strips, nullptr);
    ASSERT_EQ(strips->strips.count, 1);
    EXPECT_TRUE(strips->strips[0].closed);
    ASSERT_EQ(strips->strips[0].points.count, 3);
    EXPECT_EQ(strips->strips[0].points[2].z, 8.0f);

    std::unique_ptr<Space> copy(strips->clone(1, meta, meta));
    EXPECT_EQ(copy->typeInfo().id(), 0x1001) << "the copy is a plain transformable";
    EXPECT_EQ(copy->name, strips->name);
}

TEST(LineStrips3, CountsLargerThanTheDataAreRefused)
{
    struct Case {
        const char* what;
        Record record;
    };
    // Counts are read as signed, so 0xFFFFFFFF and 0x80000000 are negative, while 0x7FFFFFFF is
    // the largest positive one and far exceeds the data that follows. The last record does give
    // the second strip a point count of 0 but ends before its closed byte.
    const Case cases[] = {
        {"negative strip count", Record().transformable().u32(0xFFFFFFFFu)},
        {"strip count of 2 Gi", Record().transformable().u32(0x7FFFFFFFu).u32(0)},
        {"point count of 2 Gi", Record().transformable().u32(1).u32(0x7FFFFFFFu).f32(0).f32(0).f32(0).u8(0)},
        {"negative point count", Record().transformable().u32(1).u32(0x80000000u).u8(0)},
        {"no closed byte", Record().transformable().u32(1).u32(1).f32(0).f32(0).f32(0)},
        {"second strip missing", Record().transformable().u32(2).u32(0).u8(0).u32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qe::ModelMeta meta;
        EXPECT_EQ(SceneTest::createNode(0x1020, c.record, meta), nullptr);
        EXPECT_EQ(meta.spaces.count, 0);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
