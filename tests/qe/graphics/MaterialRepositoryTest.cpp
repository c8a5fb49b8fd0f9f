// The material repository: slots and their reuse, the managers' sizes,
// prototype chains, clean-up and the shutdown seam.
#include "GlTestSupport.h"
#include "MaterialTestSupport.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/MaterialManager.h"
#include "qe/MaterialRepository.h"
#include "qe/System.h"
#include "qe/Texture.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using MaterialTest::TestEffectMaterial;
using MaterialTest::TestMaterial;
using Qe::materialRepository;
using Qe::SharedPointer;

// Every test starts and ends with an empty repository.
class MaterialRepositoryTest : public testing::Test {
protected:
    void SetUp() override { materialRepository.shutdown(); }
    void TearDown() override { materialRepository.shutdown(); }

    // n materials in slots 0..n-1, each also held by the test.
    std::vector<SharedPointer<Qe::Material>> fill(int n)
    {
        std::vector<SharedPointer<Qe::Material>> held;
        for (int i = 0; i < n; ++i) {
            held.emplace_back(new TestMaterial);
            materialRepository.add(*held.back(), false);
        }
        return held;
    }

    // The slots of bucket b's chain, in chain order.
    static std::vector<int> chain(int bucket)
    {
        std::vector<int> slots;
        for (int at = materialRepository.bucketHeads[bucket]; at >= 0 && slots.size() < 100;
             at = materialRepository.slots[at].next)
            slots.push_back(at);
        return slots;
    }
};

TEST_F(MaterialRepositoryTest, FreedSlotsAreReusedHighestFirstThenTheTableGrows)
{
    auto held = fill(6);
    for (int i : {1, 3, 4})
        held[i] = nullptr;
    materialRepository.cleanup();
    ASSERT_EQ(materialRepository.nSlots(), 6);

    std::vector<int> taken;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(new TestMaterial);
        materialRepository.add(*held.back(), false);
        taken.push_back(held.back()->slot);
    }
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 1, 6}));
    EXPECT_EQ(materialRepository.nSlots(), 7);
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(materialRepository.material(s)->slot, s);
}

TEST_F(MaterialRepositoryTest, AddingAListedMaterialChangesNothing)
{
    auto held = fill(3);
    Qe::Material& m = *held[1];
    ASSERT_EQ(m.getReferenceCount(), 2);
    materialRepository.add(m, true);
    EXPECT_EQ(m.getReferenceCount(), 2) << "no second reference";
    EXPECT_EQ(m.slot, 1);
    EXPECT_EQ(materialRepository.nSlots(), 3);
}

TEST_F(MaterialRepositoryTest, ManagersGrowOnlyWhenAnAppendAsksForIt)
{
    QeTest::RecordingContext first;
    QeTest::RecordingContext second;
    Qe::MaterialManager& a = *first.context->materialManager;
    Qe::MaterialManager& b = *second.context->materialManager;
    EXPECT_EQ(a.entries.count, 0);

    auto held = fill(2);
    EXPECT_EQ(a.entries.count, 0) << "added with false";
    materialRepository.updateMaterialManagers();
    EXPECT_EQ(a.entries.count, 2);
    EXPECT_EQ(b.entries.count, 2);

    held.emplace_back(new TestMaterial);
    materialRepository.add(*held.back(), true);
    EXPECT_EQ(a.entries.count, 3);
    EXPECT_EQ(b.entries.count, 3);
    EXPECT_EQ(b.entries[2].useCount, 0u);
    EXPECT_EQ(b.entries[2].data, nullptr);

    // A free slot is filled without touching the managers.
    held[0] = nullptr;
    materialRepository.cleanup();
    a.entries.resize(1);  // would grow back if the managers were asked
    held.emplace_back(new TestMaterial);
    materialRepository.add(*held.back(), true);
    EXPECT_EQ(held.back()->slot, 0);
    EXPECT_EQ(a.entries.count, 1);

    // A context made later is sized at once; one that goes leaves the list.
    {
        QeTest::RecordingContext late;
        EXPECT_EQ(late.context->materialManager->entries.count, 3);
    }
    materialRepository.updateMaterialManagers();
    EXPECT_EQ(a.entries.count, 3);
}

TEST_F(MaterialRepositoryTest, CleanupFreesOnlyWhatTheRepositoryAloneHolds)
{
    bool freed[2] = {false, false};
    auto* once = new TestMaterial;
    once->onDestroy = [&] { freed[0] = true; };
    auto* twice = new TestMaterial;
    twice->onDestroy = [&] { freed[1] = true; };
    SharedPointer<Qe::Material> keep(twice);
    materialRepository.add(*once, false);
    materialRepository.add(*twice, false);

    materialRepository.cleanup();
    EXPECT_TRUE(freed[0]);
    EXPECT_FALSE(freed[1]);
    EXPECT_EQ(materialRepository.material(0), nullptr);
    EXPECT_EQ(materialRepository.material(1), twice);
    EXPECT_EQ(twice->getReferenceCount(), 2);
}

// Effect materials whose hashes share bucket 7.
struct Prototype {
    u32 hash;
    const char* code;
};

TEST_F(MaterialRepositoryTest, PrototypesShareAnIndexOnlyWhenTheirProgramsAreEqual)
{
    const Prototype prototypes[] = {
        {7, "A"},
        {7, "B"},          // same hash, other code: a new index in the same chain
        {7, "A"},          // equal to the first
        {7 + 512, "A"},    // same bucket and code, other hash: never compared
        {8, "A"},          // another bucket
    };
    std::vector<SharedPointer<TestEffectMaterial>> held;
    std::vector<int> indices;
    for (const Prototype& p : prototypes) {
        held.emplace_back(new TestEffectMaterial);
        held.back()->prototypeHash = p.hash;
        held.back()->shaderCode = p.code;
        materialRepository.add(*held.back(), false);
        materialRepository.setPrototypeIndexOn(*held.back());
        indices.push_back(held.back()->prototypeIndex);
    }
    EXPECT_NE(indices[0], indices[1]);
    EXPECT_EQ(indices[2], indices[0]);
    EXPECT_NE(indices[3], indices[0]);
    EXPECT_NE(indices[3], indices[1]);
    EXPECT_NE(indices[4], indices[0]);
    EXPECT_EQ(indices[1] - indices[0], 1) << "indices come from one running count";
    // A material that found its prototype does not join the chain.
    EXPECT_EQ(chain(7), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(chain(8), (std::vector<int>{4}));
}

TEST_F(MaterialRepositoryTest, CleanupRelinksChainsAroundFreedSlots)
{
    // Bucket 3 holds slots 0..4 in a chain; 1 and 4 (the tail) go.
    std::vector<SharedPointer<TestEffectMaterial>> held;
    for (int i = 0; i < 5; ++i) {
        held.emplace_back(new TestEffectMaterial);
        held.back()->prototypeHash = 3 + 512u * static_cast<u32>(i);
        materialRepository.add(*held.back(), false);
        materialRepository.setPrototypeIndexOn(*held.back());
    }
    ASSERT_EQ(chain(3), (std::vector<int>{0, 1, 2, 3, 4}));
    const int firstIndex = held[0]->prototypeIndex;
    held[1] = nullptr;
    held[4] = nullptr;
    materialRepository.cleanup();
    EXPECT_EQ(chain(3), (std::vector<int>{0, 2, 3}));

    // The head goes too: the chain starts at the next live slot.
    held[0] = nullptr;
    materialRepository.cleanup();
    EXPECT_EQ(chain(3), (std::vector<int>{2, 3}));

    // A material reusing a freed slot is found again by the chain.
    held.emplace_back(new TestEffectMaterial);
    held.back()->prototypeHash = 3;
    materialRepository.add(*held.back(), false);
    EXPECT_EQ(held.back()->slot, 4);
    materialRepository.setPrototypeIndexOn(*held.back());
    EXPECT_EQ(chain(3), (std::vector<int>{2, 3, 4}));
    EXPECT_GT(held.back()->prototypeIndex, firstIndex + 4) << "indices are never given back";
}

TEST_F(MaterialRepositoryTest, AMaterialInAFreedSlotUploadsAfresh)
{
    QeTest::RecordingContext r;
    Qe::MaterialManager& manager = *r.context->materialManager;
    auto held = fill(2);
    materialRepository.updateMaterialManagers();
    // The first material was uploaded on the context...
    int perContextData = 0;
    manager.entries[1] = {1, &perContextData};
    held[1] = nullptr;
    materialRepository.cleanup();

    // ...and a new one takes its slot: it must not see the old upload.
    held.emplace_back(new TestMaterial);
    materialRepository.add(*held.back(), false);
    ASSERT_EQ(held.back()->slot, 1);
    EXPECT_EQ(manager.entries[1].useCount, 0u);
    EXPECT_EQ(manager.entries[1].data, nullptr);
}

TEST_F(MaterialRepositoryTest, ShutdownLeavesNoChainIntoSlotsThatAreGone)
{
    QeTest::RecordingContext r;
    Qe::MaterialManager& manager = *r.context->materialManager;
    {
        auto* first = new TestEffectMaterial;
        auto* second = new TestEffectMaterial;
        first->prototypeHash = second->prototypeHash = 9;
        second->shaderCode = "other";
        materialRepository.add(*new TestMaterial, true);  // the chain starts at slot 1
        materialRepository.add(*first, true);
        materialRepository.add(*second, true);
        materialRepository.setPrototypeIndexOn(*first);
        materialRepository.setPrototypeIndexOn(*second);
        manager.entries[1] = {2, &manager};  // uploaded
    }
    materialRepository.shutdown();
    EXPECT_EQ(materialRepository.nSlots(), 0);
    EXPECT_EQ(manager.entries[1].useCount, 0u) << "the entries of the released materials are reset";
    EXPECT_EQ(manager.entries[1].data, nullptr);

    // The next material in bucket 9 lands in slot 0: a chain still starting
    // at slot 1 would lead past the table.

    SharedPointer<TestEffectMaterial> later(new TestEffectMaterial);
    later->prototypeHash = 9;
    materialRepository.add(*later, false);
    materialRepository.setPrototypeIndexOn(*later);
    EXPECT_EQ(chain(9), std::vector<int>{0});
    EXPECT_GE(later->prototypeIndex, 0);
}

TEST_F(MaterialRepositoryTest, PrototypeForAMaterialWithoutASlotIsFatal)
{
    TestEffectMaterial loose;
    loose.addReference();  // on the stack: no pointer may delete it
    EXPECT_FATAL(materialRepository.setPrototypeIndexOn(loose));
}

TEST_F(MaterialRepositoryTest, ResolveBitmapReferencesReachesEveryMaterial)
{
    struct Resolving : TestMaterial {
        int* calls;
        explicit Resolving(int* calls_) : calls(calls_) {}
        void resolveBitmapReferences() override { ++*calls; }
    };
    int calls = 0;
    materialRepository.add(*new Resolving(&calls), false);
    materialRepository.add(*new TestMaterial, false);
    materialRepository.add(*new Resolving(&calls), false);
    materialRepository.cleanup();  // frees all three; nothing left to resolve
    EXPECT_EQ(calls, 0);
    SharedPointer<Qe::Material> a(new Resolving(&calls));
    SharedPointer<Qe::Material> b(new Resolving(&calls));
    materialRepository.add(*a, false);
    materialRepository.add(*b, false);
    materialRepository.resolveBitmapReferences();
    EXPECT_EQ(calls, 2);
}

// The system's shutdown releases the materials while the bitmap repository
// still holds the textures they use.
TEST(MaterialShutdownSeam, MaterialsGoBeforeTheTextures)
{
    Qe::SimpleMemoryFileSystem files;
    Qe::FileSystem* saved = Qe::fileSystem;
    Qe::fileSystem = &files;

    auto* texture = new Qe::PlaneTexture;
    Qe::bitmapRepository.add(*texture, false);
    int texturesWhenMaterialWent = -1;
    auto* material = new TestMaterial;
    material->onDestroy = [&] { texturesWhenMaterialWent = Qe::bitmapRepository.nTextures(); };
    Qe::materialRepository.add(*material, false);

    Qe::System::shutdown();
    EXPECT_GT(texturesWhenMaterialWent, 0);
    EXPECT_EQ(Qe::materialRepository.nSlots(), 0);
    EXPECT_EQ(Qe::bitmapRepository.nTextures(), 0);

    Qe::fileSystem = saved;
    Qe::System::initialize();
    Qe::bitmapRepository.initialize();  // the start hooks ran once
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
