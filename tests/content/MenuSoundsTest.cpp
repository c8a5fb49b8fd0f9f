// The menus' sounds this build made, read as the game reads them: every
// wave the menus ask for by name is a member of gui_sfx.qep that the wave
// reader takes, and the music loops over the whole wave on the sampler.
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

TEST(MenuSounds, EveryWaveTheMenusNameIsInTheirPackage)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    char const* const names[] = {"failed",      "failed02",       "button_navigation", "button_navigation2",
                                 "button_press", "popup",         "home",              "pageturn02",
                                 "pageturn02r", "pageturn04",     "pageturn04r",       "hotseat_result",
                                 "trophy",      "settings_onoff", "sr_count",          "sr_clack2",
                                 "sr_clack1",   "music"};
    for (char const* name : names) {
        SCOPED_TRACE(name);
        std::string const path = std::string(built) + "/gui_sfx.qep|" + name + ".wav";
        Qe::FileSystem::FileContent content;
        ASSERT_TRUE(fs.readFileContent(Qe::PureString(path.c_str()), content));
        Qe::MemoryInputStream stream(static_cast<u8 const*>(content.data), static_cast<int>(content.byteCount));
        Qe::SimpleWav wav;
        ASSERT_TRUE(wav.load(stream, nullptr, 0));
        EXPECT_GT(wav.sampleCount, 0);
        if (std::string(name) == "music") {
            EXPECT_EQ(wav.loopStart, 0) << "the sampler loops the music";
            EXPECT_EQ(wav.loopEnd, wav.sampleCount - 1);
        } else {
            EXPECT_EQ(wav.loopStart, -1) << "a menu sound plays once";
            EXPECT_LT(wav.sampleCount, static_cast<int>(wav.sampleRate)) << "under a second";
        }
    }
    fs.destroy();
}

} }  // namespace QE_TEST_FILE_SCOPE
