// The material base: its payload in model files (also cut short or lying
// about its lengths), copying and equality, model material tables and
// material libraries.
#include "GraphicsTestSupport.h"
#include "MaterialTestSupport.h"
#include "qe/MaterialRepository.h"
#include "qe/ModelMeta.h"
#include "qe/Stream.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GraphicsTest::Bytes;
using GraphicsTest::put32;
using MaterialTest::TestMaterial;
using Qe::SharedPointer;

// The length is passed apart from the name so that a test can make it lie: payload(10, "abc", 0,
// 0) claims ten bytes and holds three. The layout is length word, name bytes, priority word and
// one flag byte, so an honest name of five letters gives 14 bytes.
Bytes payload(u32 nameLength, const std::string& name, u32 priority, int flags)
{
    Bytes out;
    put32(out, nameLength);
    out.insert(out.end(), name.begin(), name.end());
    put32(out, priority);
    out.push_back(static_cast<unsigned char>(flags));
    return out;
}

// Reads from a heap block of exactly the payload's size, so a read past it
// shows under AddressSanitizer.
std::unique_ptr<TestMaterial> read(const Bytes& bytes, int& left)
{
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    Qe::MemoryInputStream stream(exact.get(), static_cast<int>(bytes.size()));
    Qe::ModelMeta meta;
    // The constructor does the reading. A refused payload still yields an object, and the failure
    // shows only in its readFailed.
    auto m = std::make_unique<TestMaterial>(stream, meta);
    m->addReference();  // owned by the unique_ptr
    // What the constructor left unread, for the caller to check that it consumed exactly its
    // payload.
    left = stream.available();
    return m;
}

TEST(Material, PayloadIsReadOrRefusedWithoutReadingPastIt)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        const char* name;  // null: no name
        s32 priority;
        int flags;
    };
    Bytes cutInName = payload(10, "abc", 0, 0);
    // Keeps the length word and the three letters, seven bytes, while the length claims ten.
    cutInName.resize(4 + 3);
    Bytes cutInPriority = payload(2, "ab", 0x12345678, 0);
    // Leaves three of the four priority bytes, so the name is whole and the next field is cut.
    cutInPriority.resize(4 + 2 + 3);
    Bytes noFlagByte = payload(2, "ab", 5, 0);
    noFlagByte.pop_back();
    // A length of 0xFFFFFFFF means no name, which is distinct from the empty name of length 0. The
    // other huge lengths are negative as signed numbers (0xFFFFFFF0 is -16), so a bounds check
    // done in signed arithmetic would let them through. The priority is signed: 0xFFFFFFFE is read
    // as -2.
    const Case cases[] = {
        {"named", payload(5, "Chrom", 7, 0), true, "Chrom", 7, 0},
        {"plain", payload(6, "Chrome", 0xFFFFFFFE, 0x81), true, "Chrome", -2, 0x81},
        {"no name", payload(0xFFFFFFFFu, "", 3, 1), true, nullptr, 3, 1},
        {"empty name", payload(0, "", 3, 1), true, "", 3, 1},
        {"name longer than the data", cutInName, false, nullptr, 0, 0},
        {"name length near 4 GiB", payload(0xFFFFFFF0u, "abc", 0, 0), false, nullptr, 0, 0},
        {"name length above 2 GiB", payload(0x80000000u, "abc", 0, 0), false, nullptr, 0, 0},
        {"cut in the priority", cutInPriority, false, nullptr, 0, 0},
        {"no flag byte", noFlagByte, false, nullptr, 0, 0},
        {"nothing", Bytes{}, false, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int left = -1;
        auto m = read(c.bytes, left);
        EXPECT_EQ(m->readFailed, !c.ok);
        // These hold after a failed read too: a refused material has no slot, no prototype and a
        // hash marked stale, just like one that loaded.
        EXPECT_EQ(m->slot, -1);
        EXPECT_EQ(m->prototypeIndex, -1);
        EXPECT_EQ(m->instanceHash, 0u);
        EXPECT_EQ(m->hashDirty, 1);
        if (!c.ok)
            continue;
        if (c.name)
            EXPECT_EQ(m->name, c.name);
        else
            EXPECT_TRUE(m->name.isNull());
        EXPECT_EQ(m->renderPriority, c.priority);
        EXPECT_EQ(m->flags, c.flags);
        EXPECT_EQ(left, 0) << "the payload is read to its end";
    }
}

TEST(Material, CopyKeepsTheCopysOwnSlotAndMarksItsHashStale)
{
    Qe::materialRepository.shutdown();
    SharedPointer<Qe::Material> original(new TestMaterial);
    original->name = "Glass";
    original->renderPriority = 9;
    original->flags = 0x40;
    // Set by hand to values a new material would not have, so that the checks below can tell a
    // copied field from a reset one.
    original->prototypeIndex = 12;
    original->instanceHash = 0xABCD;
    // Gives the original a slot; without it the check for -1 on the copy would prove nothing.
    Qe::materialRepository.add(*original, false);

    SharedPointer<Qe::Material> copy(original->clone());
    EXPECT_EQ(copy->name, original->name);
    EXPECT_EQ(copy->name.data(), original->name.data()) << "the interned text is shared";
    EXPECT_EQ(copy->renderPriority, 9);
    EXPECT_EQ(copy->flags, 0x40);
    // The prototype index is carried over, unlike the slot and the instance hash.
    EXPECT_EQ(copy->prototypeIndex, 12);
    EXPECT_EQ(copy->slot, -1);
    EXPECT_EQ(copy->instanceHash, 0u);
    EXPECT_EQ(copy->hashDirty, 1);
    // The count starts anew with the pointer that holds the copy. The original has two references
    // at this point, the test's and the repository's.
    EXPECT_EQ(copy->getReferenceCount(), 1);
    Qe::materialRepository.shutdown();
}

TEST(Material, BaseEqualityIsPriorityAndFlagsNotTheName)
{
    struct Case {
        const char* nameB;
        s32 priorityB;
        int flagsB;
        bool equal;
    };
    // Each case is compared with a material named "A" of priority 1 and flags 2. Another name or
    // none leaves them equal; a change of priority or flags alone does not.
    const Case cases[] = {
        {"A", 1, 2, true},
        {"B", 1, 2, true},
        {nullptr, 1, 2, true},
        {"A", 0, 2, false},
        {"A", 1, 3, false},
    };
    for (const Case& c : cases) {
        TestMaterial a;
        TestMaterial b;
        // Both materials live on the stack, so each gets a reference that is never released; a
        // counted pointer taken and dropped on the way must not delete them.
        a.addReference();
        b.addReference();
        a.name = "A";
        a.renderPriority = 1;
        a.flags = 2;
        if (c.nameB)
            b.name = c.nameB;
        b.renderPriority = c.priorityB;
        b.flags = static_cast<u8>(c.flagsB);
        EXPECT_EQ(a.equals__(b), c.equal) << (c.nameB ? c.nameB : "(null)") << " " << c.priorityB;
        EXPECT_EQ(a.equals_(b), c.equal);
    }
}

TEST(Material, TheAbstractMaterialIsNotReadFromFiles)
{
    // The payload is well formed, so the fatal error comes from the abstract type and not from bad
    // data.
    const Bytes bytes = payload(1, "x", 0, 0);
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    Qe::ModelMeta meta;
    Qe::TypeInfo::update();
    const Qe::MaterialInfo& info = Qe::Material::m_stypeInfo;
    EXPECT_EQ(info.id(), 0x5000);
    EXPECT_STREQ(info.name(), "Material");
    EXPECT_FATAL(info.creator().create(stream, meta));
}

TEST(ModelMeta, MaterialsAreListedOnceWithOneReference)
{
    Qe::ModelMeta meta;
    SharedPointer<Qe::Material> a(new TestMaterial);
    SharedPointer<Qe::Material> b(new TestMaterial);
    EXPECT_EQ(meta.add(*a), 0);
    EXPECT_EQ(meta.add(*b), 1);
    // b is already listed, so going through addTo must neither add an entry nor take another
    // reference.
    b->addTo(meta);
    EXPECT_EQ(meta.materials.count, 2);
    // One reference is the test's pointer, the other the model's table.
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_EQ(b->getReferenceCount(), 2);
    EXPECT_EQ(meta.index(*b), 1);
    TestMaterial absent;
    absent.addReference();
    // Asking for the index of an unlisted material is fatal; there is no return value for "not
    // found".
    EXPECT_FATAL(meta.index(absent));
}

// Writes the words as they are. For a material library the first is the number of entries and the
// rest are indices into the model's material table, so a test can make the two disagree.
Bytes library(std::initializer_list<u32> words)
{
    Bytes out;
    for (u32 w : words)
        put32(out, w);
    return out;
}

TEST(MaterialLib, LoadTakesMaterialsOfTheModelByIndex)
{
    Qe::ModelMeta meta;
    SharedPointer<Qe::Material> m[3] = {new TestMaterial, new TestMaterial, new TestMaterial};
    for (auto& material : m)
        meta.add(*material);

    Qe::MaterialLib lib;
    lib.materials.add(SharedPointer<Qe::Material>(m[0].get()));  // replaced by the load
    // Three entries with the indices 2, 0 and 2. The same material may appear twice, and m[1] is
    // left out.
    const Bytes bytes = library({3, 2, 0, 2});
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(lib.load(stream, meta));
    ASSERT_EQ(lib.materials.count, 3);
    EXPECT_EQ(lib.materials[0].get(), m[2].get());
    EXPECT_EQ(lib.materials[1].get(), m[0].get());
    EXPECT_EQ(lib.materials[2].get(), m[2].get());
    // The entry added before the load must have been released: had it stayed, the count would be 4
    // and the library would hold four materials.
    EXPECT_EQ(m[0]->getReferenceCount(), 3) << "test, meta and one entry";
    // Test, meta and two entries, as a repeated index takes a reference each time.
    EXPECT_EQ(m[2]->getReferenceCount(), 4);

    // addTo lists them in a fresh model's table, each once.
    Qe::ModelMeta other;
    lib.addTo(other);
    // The three entries make two in the table, in order of first appearance; the second m[2] is
    // skipped.
    ASSERT_EQ(other.materials.count, 2);
    EXPECT_EQ(other.materials[0].get(), m[2].get());
    EXPECT_EQ(other.materials[1].get(), m[0].get());
}

TEST(MaterialLib, BadCountsAndIndicesFailTheLoad)
{
    Qe::ModelMeta meta;
    SharedPointer<Qe::Material> m(new TestMaterial);
    meta.add(*m);
    meta.materials.add(SharedPointer<Qe::Material>());  // an empty entry of the table
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The table has two places, 0 with a material and 1 empty, so 2 is the first index past it.
    // Two of the cases begin with the valid index 0, so the failure comes after a usable entry. In
    // the last one, two bytes are too few for the count word.
    const Case cases[] = {
        {"index past the table", library({1, 2})},
        {"index of an empty entry", library({1, 1})},
        {"index 0xFFFFFFFF", library({2, 0, 0xFFFFFFFFu})},
        {"count larger than the data", library({3, 0, 0})},
        {"count near 4 Gi entries", library({0xFFFFFFFFu, 0})},
        {"no count", Bytes{1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.bytes.size() + 1]);
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        Qe::MemoryInputStream stream(exact.get(), static_cast<int>(c.bytes.size()));
        Qe::MaterialLib lib;
        EXPECT_FALSE(lib.load(stream, meta));
        // Entries read before the bad one must not remain: a failed load leaves the library empty.
        EXPECT_EQ(lib.materials.count, 0);
    }
    // The test's pointer and the model's table, the same as before the loads.
    EXPECT_EQ(m->getReferenceCount(), 2) << "failed loads hold nothing";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
