// Folders, device identity, language, table storage names and the link rule.
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "Process/PlatformLib/Process.h"
#include "ShellTestSupport.h"
#include "net/LoopbackServer.h"
#include "shell/Globals.h"
#include "shell/PlatformHelpers.h"
#include "shell/ShellHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using ShellTest::TempFolder;

// An empty string may have no data pointer, and a std::string must not be built from null, so ""
// takes its place.
std::string text(const Qe::String& s) { return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length())); }

// Documents, caches and the keychain are redirected into one temporary folder per test, so the
// helpers neither read nor change the user's own files. The overrides are global and are taken
// back in TearDown, before the folder member is destroyed.
class PlatformHelpers : public testing::Test {
protected:
    void SetUp() override {
        setDocumentPathOverride((folder.path() + "/docs").c_str());
        setCachePathOverride((folder.path() + "/cache").c_str());
        PlatformLib::Keychain::SetFileOverride(folder.file("keychain").c_str());
    }
    void TearDown() override {
        setDocumentPathOverride("");
        setCachePathOverride("");
        PlatformLib::Keychain::SetFileOverride("");
        // Some tests set an opener that lies in the temporary folder; this puts a command back
        // that does not depend on it.
        setLinkOpener("xdg-open");
    }
    TempFolder folder;
};

TEST_F(PlatformHelpers, LibraryFoldersEndWithASlashAndExist) {
    // The test creates neither folder, so finding them below shows that the getters make them. The
    // library is a subfolder of the documents, while the caches path is the override itself with a
    // slash added.
    const std::string library = text(getLibraryPath());
    const std::string caches = text(getLibraryCachesPath());
    EXPECT_EQ(library, folder.path() + "/docs/Library/");
    EXPECT_EQ(caches, folder.path() + "/cache/");
    for (const std::string& path : {library, caches}) {
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), '/');
        EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
    }
}

TEST_F(PlatformHelpers, DeviceUidIsTheSameInASecondProcess) {
    // The child asks first, so the parent reads what the child stored.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. Returning would run the rest of the tests a second time
    // and destroy the fixture, whose folder the parent still uses. It reports through its exit
    // status, because a failed expectation in the child would not reach the parent.
    if (child == 0) {
        const Qe::String uid = getDeviceUID();
        const ssize_t written = ::write(out[1], uid.data(), static_cast<size_t>(uid.length()));
        ::_exit(written == uid.length() ? 0 : 1);
    }
    ::close(out[1]);
    char buffer[128];
    std::string fromChild;
    // The parent has closed its own write end by now. Otherwise read would not see the end of the
    // data after the child exits, and this loop would hang.
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) fromChild.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    // Waits for the child to end, so its stored id is complete before the parent asks, and leaves
    // no zombie behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's first request in this test. Asking before the fork could hand the child a value
    // already held in memory, and the test would then not show that the id is stored.
    const std::string here = text(getDeviceUID());
    EXPECT_EQ(here.size(), 36u);
    EXPECT_EQ(fromChild, here);
}

TEST_F(PlatformHelpers, EncodedTableNameIsSha256HexOfNameZeroAndDevice) {
    // The names have 48 hex digits, fewer than the 64 of a whole SHA-256, and fill these strings
    // exactly. Joined without the zero byte, both pairs compared below would give "abc.qepDEV" and
    // so the same name.
    Qe::EmbeddedString<48> a, again, otherDevice, otherName;
    getAndroidEncodedTableName(a, "abc.qep", "DEV");
    getAndroidEncodedTableName(again, "abc.qep", "DEV");
    getAndroidEncodedTableName(otherDevice, "abc.qep", "DEW");
    // The zero byte keeps ("abc.qe", "pDEV") apart from ("abc.qep", "DEV").
    getAndroidEncodedTableName(otherName, "abc.qe", "pDEV");
    const std::string name(a.data(), static_cast<size_t>(a.length()));
    // A fixed result, so a change to the recipe shows up here; it would give stored tables names
    // under which they are no longer found.
    EXPECT_EQ(name, "20cb6cf6da793116a8b599d7de12f6ed7e0d9650a82d1b65");
    EXPECT_TRUE(a == again.view());
    EXPECT_FALSE(a == otherDevice.view());
    EXPECT_FALSE(a == otherName.view());
}

TEST(AppleLanguage, LanguageListFirstThenTheFirstSetLocaleVariable) {
    // A null field means the variable is unset, which differs from an empty text in how it is
    // made, though both are passed over.
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // Locale variables are cut to their bare language, so "de_AT" gives "ger", and the first one
    // set decides alone. LANGUAGE goes before them: "pt:fr_CA:es" skips two entries and gives
    // "spa". If none of its entries fits, the result is "eng", even when LANG says "de_DE".
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "fr"},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "ger"},
        {nullptr, nullptr, nullptr, "it_IT", "ita"},
        {nullptr, nullptr, nullptr, "es_ES", "spa"},
        {nullptr, nullptr, nullptr, "en_GB", "eng"},
        {nullptr, nullptr, nullptr, "pt_BR", "eng"},
        {nullptr, nullptr, nullptr, "C", "eng"},
        {nullptr, nullptr, nullptr, "deu_DE", "eng"},  // the bare language must match exactly
        {nullptr, nullptr, nullptr, nullptr, "eng"},
        {nullptr, "", "it_IT", "fr_FR", "ita"},  // an empty LC_ALL counts as unset
        {nullptr, "de_AT", "it_IT", "fr_FR", "ger"},
        // LANGUAGE's entries are taken as written: the first exact one wins.
        {"it:en", nullptr, nullptr, "de_DE", "ita"},
        {"de:en", nullptr, nullptr, nullptr, "ger"},
        {"fr_CA", nullptr, nullptr, "de_DE", "eng"},
        {"pt:fr_CA:es", nullptr, nullptr, nullptr, "spa"},
        {"", nullptr, nullptr, "de_DE", "ger"},  // empty: unset
    };
    // All four are held for the whole test and set anew for each case, so neither the machine's
    // language nor an earlier case can decide the result.
    ShellTest::ScopedEnv language("LANGUAGE"), all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
    for (const Case& c : cases) {
        language.set(c.language);
        all.set(c.all);
        messages.set(c.messages);
        lang.set(c.lang);
        EXPECT_EQ(text(appleLanguage()), c.expected)
            << (c.language ? c.language : "(unset)") << " / " << (c.lang ? c.lang : "(unset)");
    }
}

TEST(LinkRule, OnlyShortHttpLinksWithoutControlCharacters) {
    const std::string longest = "https://example.org/" + std::string(2048 - 20, 'a');
    const std::string tooLong = longest + "a";
    struct Case {
        std::string link;
        bool allowed;
    };
    // The scheme may be in capitals, but it must stand at the very start: a space inside a link is
    // accepted, one in front is not.
    const Case cases[] = {
        {"https://example.org/a b", true},
        {"http://example.org/", true},
        {"HTTPS://example.org/", true},
        {longest, true},
        {tooLong, false},
        {"javascript:x", false},
        {"file:///etc/passwd", false},
        {"ftp://example.org/", false},
        {"https:/example.org", false},
        {"", false},
        {"https://example.org/\n--evil", false},
        {"https://example.org/\t", false},
        {"https://example.org/\x7f", false},
        {" https://example.org/", false},
    };
    // The message shows the length and the first 40 characters, so the 2048-character cases do not
    // flood the output.
    for (const Case& c : cases) EXPECT_EQ(isLinkAllowed(c.link.c_str()), c.allowed) << c.link.size() << " " << c.link.substr(0, 40);
    // Tested apart from the table, whose std::string fields cannot hold null.
    EXPECT_FALSE(isLinkAllowed(nullptr));
}

TEST_F(PlatformHelpers, RefusedLinksStartNothing) {
    // The opener would create this file if it ran, so its absence shows that no process was
    // started.
    const std::string marker = folder.file("started");
    const std::string opener = folder.write("opener.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(opener.c_str(), 0700);
    setLinkOpener(opener.c_str());
    EXPECT_FALSE(openLink("javascript:x"));
    EXPECT_FALSE(openLink(nullptr));
    // The refusal comes before any fork: nothing can have run.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(PlatformHelpers, OpenLinkPassesTheLinkAsExactlyOneArgument) {
    const std::string out = folder.file("args");
    // Writes the number of arguments and the first one to a temporary name and then renames it.
    // The test waits for the final name, so once that exists the content is complete.
    const std::string opener =
        folder.write("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    ::chmod(opener.c_str(), 0700);
    setLinkOpener(opener.c_str());
    // The space, the semicolon and the $( ) would each mean something to a shell. Arriving
    // unchanged as one argument, they show that no shell has read the link.
    ASSERT_TRUE(openLink("https://example.org/a b;$(touch x)"));
    // The opener runs detached; wait for the file it writes (a process, not a timer).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Gives up after 20 seconds. The file then cannot be opened, both lines stay empty and the
    // expectations fail, instead of the test hanging.
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    std::ifstream in(out);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, "https://example.org/a b;$(touch x)");
    EXPECT_FALSE(std::filesystem::exists(folder.file("x")));
}

TEST_F(PlatformHelpers, AnOpenerThatCannotStartIsReported) {
    // The path names a file that was not created. Although the opener runs detached, its failure
    // to start still comes back to the caller as false.
    setLinkOpener(folder.file("no-such-opener").c_str());
    EXPECT_FALSE(openLink("https://example.org/"));
}

// The hook is a plain function and cannot carry state, so the links it receives are collected
// here.
std::vector<std::string> pinged;
void recordPing(const char* link) { pinged.push_back(link); }

TEST(PingUrl, SendsOnlyAllowedLinksThroughTheHook) {
    pinged.clear();
    {
        ShellTest::ScopedShellHooks hooks;
        shellHooks.sendPing.add(HookRank::Default, &recordPing);
        EXPECT_TRUE(PingURL("https://example.org/ping?x=1"));
        EXPECT_FALSE(PingURL("javascript:alert(1)"));
        // A line break in the link could add a header line to the request, so such a link must not
        // reach the hook.
        EXPECT_FALSE(PingURL("https://example.org/\r\nHost: evil"));
    }
    ASSERT_EQ(pinged.size(), 1u);
    EXPECT_EQ(pinged[0], "https://example.org/ping?x=1");
}

// Without a hook the ping is a real GET that nobody awaits: the loopback
// server sees it while the process manager ticks.
TEST(PingUrl, WithoutAHookSendsAGetNobodyWaitsFor) {
    NetTest::LoopbackHTTPServer server(false);
    server.Route("/ping", {});
    // A hook left over from another test would take the ping, and the server would wait in vain.
    ASSERT_TRUE(shellHooks.sendPing.isEmpty());
    ASSERT_TRUE(PingURL(server.Url("/ping").c_str()));
    // The manager is given a made-up clock that moves on one millisecond per tick. The loop ends
    // at the first request seen, or after 5000 ticks, which is at least five seconds of real
    // sleeping.
    double now = 1000.0;
    for (int i = 0; i < 5000 && server.RequestCount("/ping") == 0; ++i) {
        PlatformLib::gProcessManager.UpdateAt(now += 0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server.RequestCount("/ping"), 1);
    // The server has seen the request, but the client may still be reading the answer. These ticks
    // let it finish while the server exists.
    for (int i = 0; i < 200; ++i) PlatformLib::gProcessManager.UpdateAt(now += 0.001);
}

// Both hooks write to this one list, so it shows their order relative to each other.
std::vector<std::string> trailerCalls;
void heardTrailer(int id) { trailerCalls.push_back("event " + std::to_string(id)); }
void openedTrailer(int id) { trailerCalls.push_back("open " + std::to_string(id)); }

TEST(WatchTrailer, RaisesTheEventBeforeOpeningAndMinusOneMeansTheActiveTable) {
    trailerCalls.clear();
    ShellTest::ScopedShellHooks hooks;
    // Registered in the other order: the shell's order still holds.
    shellHooks.showTrailer.add(HookRank::Default, &openedTrailer);
    shellHooks.onWatchTrailer.add(HookRank::Default, &heardTrailer);
    gActiveTableID = 12;
    // With table 12 active, -1 is replaced before either hook is called: both receive 12. The
    // explicit 3 is passed on although 12 is active.
    watchTrailer(-1);
    watchTrailer(3);
    // The active table is global, so it is set back for the tests that follow.
    gActiveTableID = -1;
    EXPECT_EQ(trailerCalls, (std::vector<std::string>{"event 12", "open 12", "event 3", "open 3"}));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
