// Model reference tables: indices kept once, file paths, the component
// table (also malformed), the material table's refusals, and material
// libraries copied into a model whose table holds clones.
#include "SceneRecords.h"
#include "qe/graphics/MaterialTestSupport.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::SharedPointer;
using Qe::Fp::ModelComponentRawCollection;
using Qe::Fp::Transformable;
using SceneTest::Record;

// Adding returns the object's position in its table. An object already listed gives its old
// position back and the table does not grow, so indices handed out earlier stay valid.
TEST(ModelMeta, ObjectsAreListedOnce)
{
    Qe::ModelMeta meta;
    Transformable a;
    Transformable b;
    EXPECT_EQ(meta.addSpace(a), 0);
    EXPECT_EQ(meta.addSpace(b), 1);
    EXPECT_EQ(meta.addSpace(a), 0);
    EXPECT_EQ(meta.spaces.count, 2);
    EXPECT_EQ(meta.indexOfSpace(b), 1);
    // The result is the position, not the value passed in: 7 gets 0, 3 gets 1, and 7 again gives
    // 0.
    EXPECT_EQ(meta.addTexture(7), 0);
    EXPECT_EQ(meta.addTexture(3), 1);
    EXPECT_EQ(meta.addTexture(7), 0);

    Transformable absent;
    // The indexOf lookups do not add what they fail to find; a missing object is fatal.
    EXPECT_FATAL(meta.indexOfSpace(absent));
    EXPECT_FATAL(meta.indexOfTransformable(absent));

    Qe::ModelMeta other;
    // Only capacity is taken over from the other tables; the entries are not copied.
    other.reserveFor(meta);
    EXPECT_GE(other.spaces.getCapacity(), 2);
    EXPECT_EQ(other.spaces.count, 0);
}

// The animatable table keeps an index beside it; loaders and copies also
// fill and empty the table directly, and the answers must follow the table.
TEST(ModelMeta, IndexedTableFollowsDirectChangesToTheTable)
{
    struct Named : Qe::Animatable {
        u32 animatableCategory() const override { return 0; }
        Qe::IString animatableName() const override { return {}; }
    };
    // The table holds pointers to these elements, so the vector gets its full size at once and
    // must not reallocate while meta is in use.
    std::vector<Named> objects(300);
    Qe::ModelMeta meta;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(meta.addAnimatable(objects[i]), i);
    EXPECT_EQ(meta.addAnimatable(objects[150]), 150);

    // objects[7] was at position 7 before the resize. An answer taken from the index alone would
    // still be 7, but the table is empty, so the object is appended at 0.
    meta.animatables.resize(0);  // emptied directly: a listed object is new again
    EXPECT_EQ(meta.addAnimatable(objects[7]), 0);
    // This append bypasses addAnimatable. The object was last indexed at position 9 and must now
    // be found at 1.
    meta.animatables.add(&objects[9]);  // appended directly
    EXPECT_EQ(meta.addAnimatable(objects[9]), 1);
    EXPECT_EQ(meta.addAnimatable(objects[7]), 0);
    // The table becomes {30, 9}. objects[7] is no longer in it and is appended at 2, while 30 is
    // found at 0 and 9 at 1, which leaves three entries.
    meta.animatables[0] = &objects[30];  // replaced in place
    EXPECT_EQ(meta.addAnimatable(objects[7]), 2);
    EXPECT_EQ(meta.addAnimatable(objects[30]), 0);
    EXPECT_EQ(meta.addAnimatable(objects[9]), 1);
    EXPECT_EQ(meta.animatables.count, 3);
}

TEST(ModelMeta, FullPathPlacesPlainNamesInTheDirectory)
{
    struct Case {
        const char* directory;
        const char* name;
        const char* expected;
    };
    // The directory is put in front as it stands, with no separator added, so it has to end in its
    // own. A name that starts with a slash or contains a bar counts as a full path and is returned
    // unchanged.
    const Case cases[] = {
        {"a/b|", "t.qet", "a/b|t.qet"},
        {"models/", "t.qet", "models/t.qet"},
        {"a/b|", "/x", "/x"},
        {"a/b|", "p.qep|y", "p.qep|y"},
        {"", "t.qet", "t.qet"},
        {"a/", "", "a/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qe::ModelMeta meta;
        meta.directory = c.directory;
        EXPECT_EQ(meta.fullPath(c.name), c.expected);
    }
}

TEST(ModelMeta, ComponentTableKeepsEmptyEntriesThatLookupsSkip)
{
    Record table;
    // Three entries are declared. A type id of 0 makes an empty entry with no payload; the middle
    // entry is a raw collection of two blobs, one of three bytes and one of length 0.
    table.u32(3).u32(0);
    table.u32(0xb0ff).u32(2).u32(3).text("abc").u32(0);
    table.u32(0);
    Qe::MemoryInputStream stream(table.bytes.data(), static_cast<int>(table.bytes.size()));
    Qe::ModelMeta meta;
    ASSERT_TRUE(meta.load(stream));
    ASSERT_EQ(meta.components.count, 3);
    EXPECT_EQ(meta.components[0], nullptr);
    EXPECT_EQ(meta.components[2], nullptr);
    // The lookup has to step over the null entry at 0 to reach the collection at 1. The cast
    // relies on the type id to identify the class.
    auto* raw = static_cast<ModelComponentRawCollection*>(meta.getModelComponentByTypeId(0xb0ff));
    ASSERT_EQ(raw, meta.components[1]);
    ASSERT_EQ(raw->blobs.count, 2);
    EXPECT_EQ(raw->blobs[0]->size, 3);
    EXPECT_EQ(raw->blobs[0]->bytes[2], 'c');
    EXPECT_EQ(raw->blobs[1]->size, 0);
    // Adding a type that is already present returns the existing component. For an absent type,
    // find returns null whereas get is fatal.
    EXPECT_EQ(meta.addModelComponent(0xb0ff), raw);
    EXPECT_EQ(meta.findModelComponentByTypeId(0xb001), nullptr);
    EXPECT_FATAL(meta.getModelComponentByTypeId(0xb001));

    Qe::ModelMeta fresh;
    // With no such component in the table, one is created from its type id, and a second call
    // returns the same object. An id that no class is known for is fatal.
    Qe::Fp::ModelComponent* made = fresh.addModelComponent(0xb0ff);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typeInfo().id(), 0xb0ff);
    EXPECT_EQ(fresh.addModelComponent(0xb0ff), made);
    EXPECT_FATAL(fresh.addModelComponent(0xb0fe));
}

TEST(ModelMeta, MalformedComponentTablesAreRefused)
{
    struct Case {
        const char* what;
        Record record;
    };
    // Most records promise more than they hold: a blob of 5 bytes is followed by only 2, and in
    // the last case one byte stands where a four-byte type id is due. The count 0xFFFFFFFF would
    // be -1 as a signed number and must not pass for an empty table.
    const Case cases[] = {
        {"count larger than the data", Record().u32(5).u32(0)},
        {"count near 4 Gi", Record().u32(0xFFFFFFFFu).u32(0)},
        {"unknown type id", Record().u32(1).u32(0xb0fe)},
        {"blob count larger than the data", Record().u32(1).u32(0xb0ff).u32(1000)},
        {"blob larger than the data", Record().u32(1).u32(0xb0ff).u32(1).u32(0x7FFFFFFFu).text("ab")},
        {"blob cut short", Record().u32(2).u32(0xb0ff).u32(1).u32(5).text("ab")},
        {"no type id", Record().u32(2).u32(0).u8(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qe::MemoryInputStream stream(c.record.bytes.data(), static_cast<int>(c.record.bytes.size()));
        Qe::ModelMeta meta;
        EXPECT_FALSE(meta.load(stream));
    }
}

TEST(ModelMeta, MaterialTableRefusesUnknownAndAbstractTypes)
{
    struct Case {
        const char* what;
        Record record;
        bool ok;
        int count;
    };
    // The last column is the table's size after loading. A refused entry leaves the table at its
    // declared size, 1, while a count of 100 that the data cannot hold is refused before the table
    // grows, leaving 0.
    const Case cases[] = {
        {"empty table", Record().u32(0), true, 0},
        {"empty entries", Record().u32(2).u32(0).u32(0), true, 2},
        {"unknown type id", Record().u32(1).u32(0x5fff), false, 1},
        {"the abstract material", Record().u32(1).u32(0x5000).u32(0xFFFFFFFFu).u32(0).u8(0), false, 1},
        {"count larger than the data", Record().u32(100).u32(0), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qe::MemoryInputStream stream(c.record.bytes.data(), static_cast<int>(c.record.bytes.size()));
        Qe::ModelMeta meta;
        EXPECT_EQ(meta.load_(stream), c.ok);
        EXPECT_EQ(meta.materials.count, c.count);
    }
}

TEST(ModelMeta, MaterialLibCopyPointsAtTheCopysMaterials)
{
    using MaterialTest::TestMaterial;
    Qe::ModelMeta from;
    Qe::ModelMeta to;
    SharedPointer<Qe::Material> originals[2] = {new TestMaterial, new TestMaterial};
    SharedPointer<Qe::Material> clones[2] = {new TestMaterial, new TestMaterial};
    // Originals and clones are added in step, so a material and its clone have the same index in
    // the two tables. The copy below relies on that pairing.
    for (int i = 0; i < 2; ++i) {
        from.add(*originals[i]);
        to.add(*clones[i]);
    }
    Qe::Fp::Transformable_MaterialLib lib;
    lib.name = "materials";
    // The library lists its materials in reverse, so its own positions differ from the table's.
    // originals[1] has index 1 in the source table and must become clones[1], although it comes
    // first in the library.
    lib.materialLib.materials.add(originals[1]);
    lib.materialLib.materials.add(originals[0]);
    // The caller owns the clone, hence the unique_ptr. Flag 1 is the bit that carries the name
    // over, which the last check of the copy needs.
    std::unique_ptr<Qe::Fp::Space> copy(lib.clone(1, from, to));
    auto* copied = dynamic_cast<Qe::Fp::Transformable_MaterialLib*>(copy.get());
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->materialLib.materials.count, 2);
    EXPECT_EQ(copied->materialLib.materials[0].get(), clones[1].get());
    EXPECT_EQ(copied->materialLib.materials[1].get(), clones[0].get());
    EXPECT_EQ(copied->name, lib.name);

    // addTo lists the node and its materials.
    Qe::ModelMeta meta;
    // Materials enter the empty table in the library's order, so originals[1] comes first.
    lib.addTo(meta);
    EXPECT_EQ(meta.spaces.count, 1);
    EXPECT_EQ(meta.materials.count, 2);
    EXPECT_EQ(meta.materials[0].get(), originals[1].get());

    // A material the source model lacks is a programming error.
    SharedPointer<Qe::Material> stray(new TestMaterial);
    lib.materialLib.materials.add(stray);
    EXPECT_FATAL(lib.clone(0, from, to));
}

TEST(ModelMeta, MaterialLibNodeRecord)
{
    using MaterialTest::TestMaterial;
    Qe::ModelMeta meta;
    SharedPointer<Qe::Material> m(new TestMaterial);
    meta.add(*m);
    // Two references to material 0: the library keeps both, since its list is not reduced to
    // distinct materials.
    Record good = Record().transformable("lib").u32(2).u32(0).u32(0);
    SceneTest::Nodes nodes;
    auto* lib = dynamic_cast<Qe::Fp::Transformable_MaterialLib*>(nodes.add(SceneTest::createNode(0x1005, good, meta)));
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->materialLib.materials.count, 2);

    Qe::ModelMeta other;
    other.add(*m);
    // Index 4 is out of range in a table of one material. The node is refused and must not stay
    // listed in the model's spaces.
    EXPECT_EQ(SceneTest::createNode(0x1005, Record().transformable().u32(1).u32(4), other), nullptr);
    EXPECT_EQ(other.spaces.count, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
