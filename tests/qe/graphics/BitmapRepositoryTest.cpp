// The bitmap repository: the missing texture, names and slots, loading
// passes over a package, cancellation, clean-up, managers and the shutdown
// seam.
#include "GraphicsTestSupport.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"
#include "qe/LoadEvents.h"
#include "qe/Qep.h"
#include "qe/System.h"
#include "qepack/PackageWriter.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;
using Qe::bitmapRepository;

// Drives the global bitmap repository through its life: entries are registered by name or by
// texture, a loading pass fills the named ones, and clean-up, removal or shutdown gives the
// textures back. The fixture rebuilds the repository around each test and points the global file
// system at packages held in memory, so no file on disk is read through it. The recorder passed to
// a loading pass logs the begin and end of each texture, which makes the loading order comparable
// as a list of strings. Ownership is by reference count: the repository holds one reference, and a
// test that wants a texture to outlive its entry takes another.
class RecordingEvents : public Qe::LoadEvents {
public:
    void onTextureLoadBegin(int index) override { log.push_back("begin " + std::to_string(index)); }
    void onTextureLoadFinished(int index) override { log.push_back("end " + std::to_string(index)); }
    std::vector<std::string> log;
};

// Each test starts from, and leaves, the repository as the start-up made
// it: tests of other suites, in any order, may have added entries.
class BitmapRepositoryTest : public testing::Test {
protected:
    // Shutting down first drops whatever earlier tests registered; initialising then puts entry 0
    // back, so the slot numbers the tests expect start at 1.
    void SetUp() override
    {
        bitmapRepository.shutdown();
        bitmapRepository.initialize();
        Qe::qepManager.setSize(16);
        files.setNMaxOpenedFiles(8);
        // The old pointer has to be saved before it is overwritten, as TearDown puts it back for
        // the other suites.
        savedFileSystem = Qe::fileSystem;
        Qe::fileSystem = &files;
    }
    void TearDown() override
    {
        // The global pointer is restored before the in-memory files are destroyed, so it does not
        // refer to them once they are gone.
        Qe::fileSystem = savedFileSystem;
        files.destroy();
        Qe::qepManager.setSize(16);
        bitmapRepository.shutdown();
        bitmapRepository.initialize();
    }
    // A package of textures made by the writers.
    void addPackage(const char* name, const std::vector<std::pair<std::string, Bytes>>& members)
    {
        std::vector<QePack::MemberSpec> specs;
        for (const auto& [member, bytes] : members) {
            QePack::MemberSpec m;
            m.name = member;
            m.data.assign(bytes.begin(), bytes.end());
            m.mode = 3;
            specs.push_back(m);
        }
        packages.emplace_back();
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // test would go on without the package.
        ASSERT_TRUE(QePack::writePackage(specs, {2, 0}, packages.back()));
        files.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String(name), packages.back().data(),
                                                           static_cast<s32>(packages.back().size())});
    }

    Qe::SimpleMemoryFileSystem files;
    Qe::FileSystem* savedFileSystem = nullptr;
    // Holds the package bytes for the whole test, since the file entries are given a pointer and a
    // size into them. TearDown destroys the file entries before this member goes.
    std::vector<QePack::Bytes> packages;
};

TEST_F(BitmapRepositoryTest, StartUpPutsTheMissingTextureInEntry0OutsideTheLookups)
{
    EXPECT_EQ(bitmapRepository.nTextures(), 1);
    Qe::Texture* missing = bitmapRepository.texture(0);
    ASSERT_NE(missing, nullptr);
    auto* plane = dynamic_cast<Qe::PlaneTexture*>(missing);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->name, "MissingTexture");
    EXPECT_EQ(plane->width, 16);
    EXPECT_EQ(plane->format, Qe::RGBA8888);
    EXPECT_EQ(plane->pixels, nullptr);
    EXPECT_EQ(plane->repositoryIndex, 0);
    // Entry 0 carries a name but is reached by index alone. Its name therefore stays free for an
    // ordinary entry, which takes slot 1 below.
    EXPECT_EQ(bitmapRepository.findTexture("MissingTexture"), -1);
    EXPECT_EQ(bitmapRepository.addTexture("MissingTexture", false), 1) << "a new named entry, not entry 0";
}

TEST_F(BitmapRepositoryTest, NamesKeepTheirSlotAndFreedSlotsAreReused)
{
    const int a = bitmapRepository.addTexture("t/a.qet", false);
    EXPECT_EQ(bitmapRepository.addTexture("t/a.qet", false), a);
    EXPECT_EQ(bitmapRepository.findTexture("t/a.qet"), a);
    auto* texture = new Qe::PlaneTexture;
    const int b = bitmapRepository.add(*texture, false);
    EXPECT_EQ(texture->repositoryIndex, b);
    // Adding a texture took the repository's own reference, raising the count of the new object
    // from 0 to 1.
    EXPECT_EQ(texture->getReferenceCount(), 1);
    texture->addReference();  // a second holder
    // Removal gives up the repository's reference and resets the index to -1. The count goes from
    // 2 to 1, so the texture is still there to be checked and is deleted by the test at the end.
    bitmapRepository.remove(*texture);
    EXPECT_EQ(texture->repositoryIndex, -1);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    // The slot emptied by the removal is handed to the next new name instead of the list growing.
    EXPECT_EQ(bitmapRepository.addTexture("t/c.qet", false), b);
    delete texture;
}

TEST_F(BitmapRepositoryTest, PassLoadsByDirectoryThenExtensionThenNameAndFailsSoftly)
{
    auto rgba = plane(2, 2, Qe::RGBA8888, 2);
    auto dxt1 = plane(8, 8, Qe::DXT1, 4);
    Bytes broken = saveQet(*rgba);
    // The cut file is packed with the others but gets no entry yet, so the first pass does not
    // touch it.
    broken.resize(30);
    addPackage("t.qep", {{"b/x.qet", saveQet(*rgba)}, {"a/y.qet", saveQet(*dxt1)}, {"a/z.dds", saveDds(*dxt1)},
                         {"a/broken.qet", broken}});
    const int x = bitmapRepository.addTexture("t.qep|b/x.qet", true);
    const int y = bitmapRepository.addTexture("t.qep|a/y.qet", true);
    const int z = bitmapRepository.addTexture("t.qep|a/z.dds", true);
    RecordingEvents events;
    // The entries were added as x, y, z but load as z, y, x. Directory a comes before b, and
    // within a the extension dds comes before qet although the name y sorts before z, so the
    // extension outweighs the name.
    EXPECT_TRUE(bitmapRepository.loadTextures_(&events, true));
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin " + std::to_string(z), "end " + std::to_string(z),
                                                    "begin " + std::to_string(y), "end " + std::to_string(y),
                                                    "begin " + std::to_string(x), "end " + std::to_string(x)}));
    Qe::Texture* loaded = bitmapRepository.texture(x);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "t.qep|b/x.qet");
    EXPECT_EQ(loaded->repositoryIndex, x);
    EXPECT_EQ(texels(*dynamic_cast<Qe::PlaneTexture*>(loaded)), texels(*rgba));
    EXPECT_EQ(bitmapRepository.findTexture("t.qep|a/z.dds"), z);
    // The 2 x 2 RGBA texture takes 16 + 4 = 20 bytes. The 8 x 8 DXT1 one takes 4, 1, 1 and 1
    // blocks of 8 bytes, 56 in all, and is loaded twice from two file formats.
    EXPECT_EQ(bitmapRepository.sizeInMainMemory(), 20 + 2 * 56);

    // A broken file: with the missing texture the pass says so; without, the
    // entry stays named and unloaded.
    const int failed = bitmapRepository.addTexture("t.qep|a/broken.qet", true);
    // Without the missing texture the pass returns true in spite of the failure, and the entry
    // stays unloaded. That is why the next pass tries it again; this time it returns false and the
    // slot shares the texture of entry 0.
    EXPECT_TRUE(bitmapRepository.loadTextures_(nullptr, false));
    EXPECT_FALSE(bitmapRepository.hasTexture(failed));
    EXPECT_EQ(bitmapRepository.findTexture("t.qep|a/broken.qet"), failed);
    EXPECT_FALSE(bitmapRepository.loadTextures_(nullptr, true));
    EXPECT_EQ(bitmapRepository.texture(failed), bitmapRepository.texture(0));
}

TEST_F(BitmapRepositoryTest, CancelBeforeThePassReadsNothingAndGivesEmptyTextures)
{
    const int a = bitmapRepository.addTexture("nowhere/a.qet", false);
    const int b = bitmapRepository.addTexture("nowhere/b.qet", false);
    RecordingEvents events;
    events.cancelRequested = true;
    // Cancellation counts as success. Each waiting entry gets an empty texture of its own, without
    // pixels or format, so callers still find an object at their index.
    EXPECT_TRUE(bitmapRepository.loadTextures_(&events, true));
    EXPECT_TRUE(events.log.empty());
    for (int index : {a, b}) {
        auto* t = dynamic_cast<Qe::PlaneTexture*>(bitmapRepository.texture(index));
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t, bitmapRepository.texture(0)) << "not the missing texture: nothing was read";
        EXPECT_EQ(t->pixels, nullptr);
        EXPECT_EQ(t->format, Qe::NoPixelFormat);
        EXPECT_EQ(t->repositoryIndex, index);
    }
}

TEST_F(BitmapRepositoryTest, CleanupKeepsEntry0AndTexturesHeldElsewhere)
{
    auto* kept = new Qe::PlaneTexture;
    auto* dropped = new Qe::PlaneTexture;
    const int k = bitmapRepository.add(*kept, false);
    const int d = bitmapRepository.add(*dropped, false);
    // This raises the count of kept to 2, one for the repository and one for the test. The texture
    // dropped has the repository's reference alone, which is what clean-up looks for.
    kept->addReference();
    bitmapRepository.cleanup();
    EXPECT_TRUE(bitmapRepository.hasTexture(0));
    EXPECT_TRUE(bitmapRepository.hasTexture(k));
    EXPECT_FALSE(bitmapRepository.hasTexture(d));
    // Gives back the test's reference, leaving the repository's as the last one for the shutdown
    // in TearDown.
    kept->releaseReference();
}

TEST_F(BitmapRepositoryTest, ManagersFollowTheEntryCount)
{
    {
        // A context on the recording GL table: no GL is needed here.
        Qe::GlRecorder recorder;
        // The recorder is declared first so that it outlives the display, context and manager,
        // which are destroyed in reverse order.
        Qe::Display display(Qe::DisplayConfig{16, 16});
        Qe::GraphicsContext context(display, nullptr);
        Qe::BitmapManager manager(context);
        EXPECT_EQ(manager.nodes.count, 1);
        bitmapRepository.addTexture("m/a.qet", false);
        EXPECT_EQ(manager.nodes.count, 1) << "not asked to update";
        bitmapRepository.addTexture("m/b.qet", true);
        // One update catches up with both entries added since the manager was made: entry 0, a and
        // b make 3. A new node starts unused and with GL name 0, so no GL texture belongs to it
        // yet.
        EXPECT_EQ(manager.nodes.count, 3);
        EXPECT_EQ(manager.nodes[2].useCount, 0);
        EXPECT_EQ(manager.nodes[2].name, 0u);
        bitmapRepository.shutdown();
        // Shutdown reaches the living managers by itself and empties their nodes.
        EXPECT_EQ(manager.nodes.count, 0);
        bitmapRepository.initialize();
        bitmapRepository.updateBitmapManagers();
        EXPECT_EQ(manager.nodes.count, 1);
    }
    // Leaving the block destroyed the manager, which has to unlink itself; a leftover pointer here
    // would be followed by the next update.
    EXPECT_EQ(bitmapRepository.managersHead, nullptr);
}

TEST_F(BitmapRepositoryTest, SearchPathsFindBareNames)
{
    addPackage("s.qep", {{"tex/a.qet", saveQet(*plane(1, 1, Qe::RGB888, 1))}});
    bitmapRepository.searchPaths.add(Qe::String("s.qep|other/"));
    bitmapRepository.searchPaths.add(Qe::String("s.qep|tex/"));
    // The full path does not exist, so the bare name is tried against the search paths in turn.
    // The first lacks the file and the second has it, and the entry is registered under the path
    // that was found.
    const int a = bitmapRepository.addTexture("gone/a.qet", "a.qet", false);
    EXPECT_EQ(bitmapRepository.findTexture("s.qep|tex/a.qet"), a);
    EXPECT_EQ(bitmapRepository.addTexture_searchPath("a.qet", false), a);
    const int bare = bitmapRepository.addTexture("gone/b.qet", "b.qet", false);
    EXPECT_EQ(bitmapRepository.findTexture("b.qet"), bare) << "no search path holds it";
    // This call has no full path to fall back from and treats a name that no search path holds as
    // fatal, unlike the call above, which registers the bare name.
    EXPECT_FATAL(bitmapRepository.addTexture_searchPath("b.qet", false));
}

// A texture that reports its destruction.
class WatchedTexture : public Qe::PlaneTexture {
public:
    // The flag is held by reference, so it must outlive the texture.
    explicit WatchedTexture(bool& destroyed_) : destroyed(destroyed_) {}
    ~WatchedTexture() override { destroyed = true; }
    bool& destroyed;
};

TEST_F(BitmapRepositoryTest, SystemShutdownDestroysTexturesOnlyTheRepositoryHeld)
{
    bool destroyed = false;
    bitmapRepository.add(*new WatchedTexture(destroyed), false);
    auto* specular = new Qe::PlaneTexture;
    // The specular table texture is held outside the numbered entries but counted in the same way,
    // with one reference that shutdown gives up.
    bitmapRepository.setSpecularTableTexture(specular);
    EXPECT_EQ(specular->getReferenceCount(), 1);
    Qe::System::shutdown();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(bitmapRepository.nTextures(), 0);
    EXPECT_EQ(bitmapRepository.specularTableTexture(), nullptr);
    Qe::System::initialize();  // the start hooks ran once; TearDown restores entry 0
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
