// The applet's language and cursor rules, the game object's hooks, and the
// game configuration.
#include "qe/FileSystem.h"
#include "qepack/PackageWriter.h"
#include "shell/Applet.h"
#include "shell/GameConfig.h"
#include "shell/ShellHooks.h"
#include "support/FatalTrap.h"
#include "ShellTestSupport.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(Applet, EfigsLanguages) {
    const struct {
        const char* code;
        bool efigs;
    } cases[] = {{"eng", true}, {"fr", true}, {"ger", true}, {"ita", true}, {"spa", true},
                 {"jpn", false}, {"en", false}, {"", false}, {"ENG", false}, {"ara", false}};
    // One applet takes all the codes in turn, so an answer left over from the code before would
    // show. The match is exact: "en" and "ENG" are not "eng".
    cApplet applet;
    for (const auto& c : cases) {
        applet.SetLanguage(c.code);
        EXPECT_EQ(applet.IsEFIGS(), c.efigs) << c.code;
    }
    applet.SetLanguage("ara");
    EXPECT_FALSE(applet.IsTextFromLeftToRight());
    // Set after "ara" to show that the direction turns back and does not stick.
    applet.SetLanguage("fr");
    EXPECT_TRUE(applet.IsTextFromLeftToRight());
}

TEST(Applet, CursorRequestsNeverGoBelowZero) {
    cApplet applet;
    applet.ShowCursor();
    applet.ShowCursor();
    EXPECT_TRUE(applet.IsCursorShown());
    // Two shows and three hides count 2, 1, 0, 0. Were the last one to reach -1, the next show
    // would only bring the count back to 0 and the cursor would stay hidden.
    for (int i = 0; i < 3; ++i) applet.HideCursor();
    EXPECT_EQ(applet.GetCursorRequests(), 0);
    EXPECT_FALSE(applet.IsCursorShown());
    applet.ShowCursor();  // the surplus hide is not owed
    EXPECT_TRUE(applet.IsCursorShown());
}

TEST(Applet, DefaultsAreEnglishWithoutSecondLanguage) {
    cApplet applet;
    EXPECT_TRUE(applet.GetLanguage() == "eng");
    EXPECT_TRUE(applet.GetSecondLanguage().isEmpty());
    EXPECT_FALSE(applet.IsLimitedDevice());
}

// The hook is a plain function without any context, so its count has to live outside the test.
int startupCalls = 0;
void startupFinished() { ++startupCalls; }

TEST(WOBGame, StartupFinishesOnce) {
    // The counter outlives the test, so a repeated run in one process would start from the last
    // count.
    startupCalls = 0;
    shellHooks.onStartupFinished.add(HookRank::Default, &startupFinished);
    cWOBGame game;
    game.OnStartupFinished();
    game.OnStartupFinished();
    // shellHooks is shared by the whole process; a hook left in it would also count the startups
    // of later tests.
    shellHooks.onStartupFinished.remove(&startupFinished);
    EXPECT_EQ(startupCalls, 1);
    EXPECT_TRUE(game.IsStartupFinished());
}

// Serves configuration texts from memory. Each file entry points into a string kept in contents,
// so those strings must neither move nor go away while fs is in use.
class GameConfig : public testing::Test {
protected:
    void add(const char* name, const std::string& content) {
        contents.push_back(content);
        Qe::SimpleMemoryFileSystem::File& f = fs.m_files.add();
        f.name = name;
        f.data = contents.back().data();
        f.size = static_cast<s32>(contents.back().size());
    }
    void SetUp() override {
        // Growing the vector would move the strings, and a short one such as "Q" may keep its
        // characters inside the object, leaving the file's data pointer dangling. Up to eight
        // files fit without that.
        contents.reserve(8);
        fs.setNMaxOpenedFiles(4);
    }
    std::vector<std::string> contents;
    Qe::SimpleMemoryFileSystem fs;
};

TEST_F(GameConfig, EveryTopLevelTextBehindTypedGetters) {
    add("Config.cfg",
        "ServerPort = 1234\nFeedbackMail = \"\"\nStrServerIP = \"10.0.0.1\"\nCrossPromotionEnabled = 1\n"
        "Nested = { ServerPort = 9 }\nBadPort = abc\nNewKey = \"anything\"\n");
    cGameConfig config;
    config.Load(fs, "Config.cfg");
    // The ServerPort = 9 inside Nested must not replace the top-level value.
    EXPECT_EQ(config.GetServerPort(), 1234);
    // A key with an empty value is still present. GetString gives an empty text for a missing key
    // as well, so only Has tells the two apart.
    EXPECT_TRUE(config.Has("FeedbackMail"));
    EXPECT_TRUE(config.GetFeedbackMail().isEmpty());
    EXPECT_TRUE(config.GetStrServerIP() == "10.0.0.1");
    EXPECT_TRUE(config.IsCrossPromotionEnabled());
    EXPECT_TRUE(config.GetString("NewKey") == "anything");
    EXPECT_FALSE(config.Has("Nested"));  // blocks are not top-level text
    // Text that is no number counts like a missing key: the caller's fallback comes back, not 0.
    EXPECT_EQ(config.GetInt("BadPort", 7), 7);
    EXPECT_EQ(config.GetInt("Missing", -3), -3);
    EXPECT_TRUE(config.GetString("Missing").isEmpty());
    EXPECT_EQ(config.GetOldGameServerPort(), 0);
}

TEST_F(GameConfig, MissingOrBrokenFileIsFatal) {
    add("Broken.cfg", "a = \"never closed");
    cGameConfig config;
    // No Config.cfg was added, so this is the missing file; the next line is the one with the
    // unclosed quote.
    EXPECT_FATAL(config.Load(fs, "Config.cfg"));
    EXPECT_FATAL(config.Load(fs, "Broken.cfg"));
    // Caught by hand because the message itself is checked: it has to name the whole path, package
    // and member.
    try {
        config.Load(fs, "game_cfg.qep|Config.cfg");
        ADD_FAILURE() << "no fatal stop";
    } catch (const QeTest::FatalError& e) {
        EXPECT_NE(e.message.find("game_cfg.qep|Config.cfg"), std::string::npos) << e.message;
    }
}

// A configuration in a package that cannot be read says which it is: the
// package missing, not a package, not a file, or without the member.
TEST(GameConfigPackage, AnUnreadablePackageSaysWhy) {
    ShellTest::TempFolder folder;
    std::vector<QePack::MemberSpec> members(1);
    // A well-formed package whose only member has another name, so it opens and just the lookup of
    // Config.cfg fails.
    members[0].name = "Other.cfg";
    members[0].data = {'a', ' ', '=', ' ', '1', '\n'};
    QePack::Bytes package;
    ASSERT_TRUE(QePack::writePackage(members, QePack::PackageOptions{}, package));
    // Built from the iterator range, so zero bytes in the package do not cut it short.
    folder.write("nomember.qep", std::string(package.begin(), package.end()));
    folder.write("garbage.qep", "not a package at all, but long enough to hold a header's bytes");
    std::filesystem::create_directories(folder.file("folder.qep"));
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(8);
    fs.m_baseFolder = Qe::String((folder.path() + "/").c_str());
    const struct {
        const char* path;
        const char* problem;
    } cases[] = {{"missing.qep|Config.cfg", "the package missing.qep is missing"},
                 {"garbage.qep|Config.cfg", "the package garbage.qep is not a package"},
                 {"folder.qep|Config.cfg", "the package folder.qep is not a file"},
                 {"nomember.qep|Config.cfg", "the package nomember.qep has no Config.cfg"}};
    for (const auto& c : cases) {
        // A fresh configuration and error text per case, so no reason can be left over from the
        // case before.
        cGameConfig config;
        Qe::String error;
        EXPECT_FALSE(config.Read(fs, c.path, error));
        // An empty text may have no data pointer, and building a std::string from null is
        // undefined, hence the "".
        const std::string text(error.data() ? error.data() : "", error.length());
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    }
    fs.destroy();
}

TEST_F(GameConfig, ANumberOutsideIntTakesTheFallback) {
    // 4294967376 is 2^32 + 80, so cutting it to 32 bits would give a believable port 80. Low is
    // one below the smallest int and would wrap to the largest; Top is the largest int itself and
    // is still accepted.
    add("Config.cfg", "ServerPort = \"4294967376\"\nLow = \"-2147483649\"\nTop = \"2147483647\"\n");
    cGameConfig config;
    config.Load(fs, "Config.cfg");
    EXPECT_EQ(config.GetInt("ServerPort", 7), 7);
    // The typed getter has its own fallback, 0.
    EXPECT_EQ(config.GetServerPort(), 0);
    EXPECT_EQ(config.GetInt("Low", 7), 7);
    EXPECT_EQ(config.GetInt("Top", 7), 2147483647);
}

// A downloaded package that does not open is a reason, not a stop.
TEST_F(GameConfig, AnUnreadablePackageIsAReason) {
    // A single byte is too short for any package. Read hands the reason back in error and returns
    // false, where Load would stop fatally.
    add("game_cfg.qep", "Q");
    cGameConfig config;
    Qe::String error;
    EXPECT_FALSE(config.Read(fs, cGameConfig::DefaultPath, error));
    const std::string text(error.data(), static_cast<size_t>(error.length()));
    EXPECT_NE(text.find("game_cfg.qep|Config.cfg"), std::string::npos) << text;
    EXPECT_NE(text.find("the package game_cfg.qep is not a package"), std::string::npos) << text;
}

TEST_F(GameConfig, ALoadReplacesWhatWasReadBefore) {
    add("a.cfg", "ServerPort = 1\nGameServerIP = \"x\"\n");
    add("b.cfg", "ServerPort = 2\n");
    cGameConfig config;
    config.Load(fs, "a.cfg");
    // b.cfg has no GameServerIP, so merging the two files would leave the "x" from a.cfg behind.
    config.Load(fs, "b.cfg");
    EXPECT_EQ(config.GetServerPort(), 2);
    EXPECT_FALSE(config.Has("GameServerIP"));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
