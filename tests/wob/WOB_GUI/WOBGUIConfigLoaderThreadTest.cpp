// The configuration cache from two threads at once, as the stage switcher's
// loader thread builds a menu while the main thread reads files and trims
// the cache: every holder of a name gets the one tree, and the counts come
// out right.
#include "WOB_GUI/WOBGUIConfigLoader.h"

#include "qe/FileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(WOBGUIConfigLoaderThreadTest, TwoThreadsShareTreesWhileTheCacheIsTrimmed)
{
    const std::string a = "Value = 1\nList = [ 1 2 3 ]\n";
    const std::string b = "Other = { X = 2 }\n";
    Qe::SimpleMemoryFileSystem fs;
    fs.setNMaxOpenedFiles(4);
    fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String("a.cfg"), a.data(), static_cast<s32>(a.size())});
    fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String("b.cfg"), b.data(), static_cast<s32>(b.size())});

    cWOBGUIConfigLoader cache;
    Qe::Config* held = nullptr;
    ASSERT_EQ(cache.TryLoadConfig("a.cfg", held, &fs), 0);

    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    auto reader = [&] {
        for (int i = 0; i < 300; ++i) {
            Qe::Config* tree = nullptr;
            if (cache.TryLoadConfig("a.cfg", tree, &fs) != 0 || tree != held) ++wrong;
            if (tree) cache.ReleaseConfig(*tree);
            Qe::Config* other = nullptr;
            if (cache.TryLoadConfig("b.cfg", other, &fs) != 0 || !other || !other->findConfigValue("Other")) ++wrong;
            if (other) cache.ReleaseConfig(*other);
        }
    };
    std::thread loader(reader);
    std::thread second(reader);
    std::thread trimmer([&] {
        while (!done.load()) cache.CloseCached(false);
    });
    loader.join();
    second.join();
    done.store(true);
    trimmer.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cache.GetRefCount("a.cfg"), 1) << "only the first holder is left";
    cache.CloseCached(false);
    EXPECT_EQ(cache.FindCFG("b.cfg"), -1);
    EXPECT_EQ(cache.FindCFG("a.cfg"), 0);
    cache.ReleaseConfig(*held);
    fs.destroy();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
