// The program's command line and its scripted keys.
#include "shell/AppOptions.h"
#include "shell/ScriptedKeys.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Bridges the engine's string and array types to std::string, so that the tests can compare
// messages directly. The text goes over as pointer and length, and the result is that of
// ScriptedKeys::read.
bool readKeys(const std::string& text, Qe::DynamicArray<ScriptedKeyEvent>& out, std::string& error) {
    Qe::String why;
    const bool ok = ScriptedKeys::read(text.data(), static_cast<int>(text.size()), out, why);
    // An empty Qe::String can have a null data pointer, which assign must not be given; the empty
    // literal stands in, with a length of 0.
    error.assign(why.data() ? why.data() : "", why.length());
    return ok;
}

TEST(ScriptedKeys, ReadsEventsInFrameOrder) {
    Qe::DynamicArray<ScriptedKeyEvent> keys;
    std::string error;
    // One text covers a comment line, a blank line, leading spaces, a carriage return before the
    // line feed, two events in the same frame and a last line without a line feed.
    ASSERT_TRUE(readKeys("# plunger\n10 down enter\n\n  70 up enter\r\n80 down lctrl\n80 up lctrl", keys, error))
        << error;
    ASSERT_EQ(keys.count, 4);
    EXPECT_EQ(keys[0].frame, 10);
    EXPECT_EQ(keys[0].key, ScriptedKey::Enter);
    EXPECT_TRUE(keys[0].down);
    EXPECT_EQ(keys[1].frame, 70);
    EXPECT_FALSE(keys[1].down);
    EXPECT_EQ(keys[3].key, ScriptedKey::LeftCtrl);
    // The digits are keys of their own (the debug keys).
    ASSERT_TRUE(readKeys("3 down 0\n4 up 9\n", keys, error)) << error;
    // The same array is read into twice. A count of 2 shows that the four events of the first text
    // were replaced, not added to.
    ASSERT_EQ(keys.count, 2);
    EXPECT_EQ(keys[0].key, ScriptedKey::Digit0);
    // The digit keys follow one another in the enum, so the key for 9 is Digit0 + 9.
    EXPECT_EQ(int(keys[1].key), int(ScriptedKey::Digit0) + 9);
    // A digit key is a single character; "10" names no key.
    EXPECT_FALSE(readKeys("1 down 10\n", keys, error));
}

TEST(ScriptedKeys, RejectsTheWholeFileWithTheLineNamed) {
    // The message is compared in full, line number included. A frame of 1000001 is read and then
    // found out of range, while 99999999999 is already refused as a number. Equal frames are
    // allowed, so only a step back, such as 9 then 5, breaks the order.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 down enter\n0 down enter", "line 2: the frame is not from 1 to 1000000"},
        {"1000001 down enter", "line 1: the frame is not from 1 to 1000000"},
        {"99999999999 down enter", "line 1: the frame is not a number"},
        {"x down enter", "line 1: the frame is not a number"},
        {"5 press enter", "line 1: the action is neither down nor up"},
        {"5 down f1", "line 1: unknown key"},
        {"5 down", "line 1: expected FRAME down|up KEY"},
        {"5 down enter now", "line 1: expected FRAME down|up KEY"},
        {"9 down enter\n5 up enter", "line 2: the frames are not in order"},
    };
    for (const auto& c : cases) {
        Qe::DynamicArray<ScriptedKeyEvent> keys;
        std::string error;
        EXPECT_FALSE(readKeys(c.text, keys, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string many;
    // The loop runs to MaxEvents inclusive and so writes one line too many. Repeating frame 1
    // keeps the order rule satisfied, which leaves the number of events as the thing under test.
    for (int i = 0; i <= ScriptedKeys::MaxEvents; ++i) many += "1 down up\n";
    Qe::DynamicArray<ScriptedKeyEvent> keys;
    std::string error;
    EXPECT_FALSE(readKeys(many, keys, error));
}

struct Parsed {
    AppOptions::Result result;
    AppOptions options;
    std::string error;
};

// Runs the parser as main would. The arguments are taken by value so the program name can go in
// front, since the options start at argv[1].
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "pinball");
    std::vector<const char*> argv;
    // These pointers point into the strings of args, so args must not be changed between here and
    // the call of parse.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    Qe::String error;
    p.result = p.options.parse(static_cast<int>(argv.size()), argv.data(), error);
    p.error.assign(error.data() ? error.data() : "", error.length());
    return p;
}

TEST(AppOptions, AcceptsCheckedValues) {
    ShellTest::TempFolder folder;
    const std::string keys = folder.write("keys.txt", "3 down rshift\n");
    const std::string push = folder.write("push.json", R"({"aps":{"p":"InformCommand;A"}})");
    Parsed p = parse({"--data", folder.path(), "--tablet", "--headless", "--frames", "1000000", "--screenshot",
                      folder.file("shot.png"), "--keys", keys, "--push", push, "--table", "demo", "--seed", "4294967295",
                      "--outbox", folder.path()});
    // The frame count and the seed are the largest accepted; 1000001 and 4294967296 are refused in
    // BadValuesAreErrors.
    ASSERT_EQ(p.result, AppOptions::Run) << p.error;
    EXPECT_TRUE(p.options.tablet);
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames, 1000000);
    EXPECT_EQ(p.options.keys.count, 1);
    EXPECT_TRUE(p.options.hasPush);
    // The payload is the file's text unchanged: all 31 characters of the JSON, not the command
    // inside it.
    EXPECT_EQ(p.options.pushPayload.length(), 31);
    EXPECT_TRUE(p.options.hasSeed);
    EXPECT_EQ(p.options.seed, 4294967295u);
    EXPECT_EQ(std::string(p.options.outboxFolder.data(), size_t(p.options.outboxFolder.length())), folder.path());
    EXPECT_TRUE(parse({}).options.outboxFolder.isEmpty()) << "no outbox: no mail";
    // Zero is a seed like any other, so hasSeed, and not the value of seed, tells whether one was
    // given.
    EXPECT_TRUE(parse({"--seed", "0"}).options.hasSeed);
    EXPECT_FALSE(parse({}).options.hasSeed) << "no seed: the clock seeds";
    EXPECT_EQ(parse({"--help"}).result, AppOptions::Help);
    EXPECT_FALSE(parse({}).options.tablet);
    // The shots, each beside the list, blank lines skipped.
    Parsed shots = parse({"--shots", folder.write("shots.txt", "30 first\n\n900 second-one_2\n")});
    ASSERT_EQ(shots.result, AppOptions::Run) << shots.error;
    // Three lines, one of them blank, make two shots.
    ASSERT_EQ(shots.options.shots.count, 2);
    EXPECT_EQ(shots.options.shots[1].frame, 900);
    // A shot's path is the list's folder, the name from the line and an added ".png". The list
    // therefore gives bare names, and one with a dot or a folder in it is refused in
    // BadValuesAreErrors.
    EXPECT_EQ(std::string(shots.options.shots[1].path.data(), size_t(shots.options.shots[1].path.length())),
              folder.file("second-one_2.png"));
    // The gallery's long lists, up to the last frame a run has.
    std::string gallery;
    for (int i = 1; i <= 2000; ++i) gallery += std::to_string(i * 500) + " shot_" + std::to_string(i) + "\n";
    Parsed many = parse({"--shots", folder.write("gallery.txt", gallery)});
    ASSERT_EQ(many.result, AppOptions::Run) << many.error;
    ASSERT_EQ(many.options.shots.count, 2000);
    // The last line asks for frame 2000 * 500 = 1000000, so the list ends exactly on the highest
    // frame allowed.
    EXPECT_EQ(many.options.shots[1999].frame, AppOptions::MaxFrames);
    // A list named without a folder is in the working one, and so are its
    // shots.
    const std::filesystem::path working = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is changed for the one parse and put
    // back before the first ASSERT, because a failing ASSERT leaves the test at once and later
    // tests would start in a folder that is then deleted.
    std::filesystem::current_path(folder.path());
    Parsed here = parse({"--shots", "shots.txt"});
    std::filesystem::current_path(working);
    ASSERT_EQ(here.result, AppOptions::Run) << here.error;
    ASSERT_EQ(here.options.shots.count, 2);
    EXPECT_EQ(std::string(here.options.shots[0].path.data(), size_t(here.options.shots[0].path.length())),
              "./first.png");
}

// The log level: the option in any case, else the environment's, else
// information; a word that is no level is refused from either.
TEST(AppOptions, TheLogLevelComesFromTheOptionOrTheEnvironment) {
    // A level set by whoever runs the tests would otherwise decide the default checked on the next
    // line.
    unsetenv("PINBALL_LOG_LEVEL");
    EXPECT_EQ(parse({}).options.logLevel, Qe::INFO);
    const struct {
        const char* word;
        Qe::LogLevel level;
    } levels[] = {{"debug", Qe::DEBUG}, {"NOTICE", Qe::NOTICE}, {"Info", Qe::INFO},
                  {"warning", Qe::WARNING}, {"error", Qe::ERROR}};
    for (const auto& l : levels) {
        EXPECT_EQ(parse({"--log-level", l.word}).options.logLevel, l.level) << l.word;
        // The last argument makes setenv replace a value that is already there.
        setenv("PINBALL_LOG_LEVEL", l.word, 1);
        EXPECT_EQ(parse({}).options.logLevel, l.level) << l.word;
        EXPECT_EQ(parse({"--log-level", "error"}).options.logLevel, Qe::ERROR) << "the option wins over " << l.word;
        unsetenv("PINBALL_LOG_LEVEL");
    }
    // Neither a number nor an empty word counts as a level. The empty one must fail too, instead
    // of falling back to the default.
    for (const char* bad : {"verbose", "2", ""}) {
        Parsed p = parse({"--log-level", bad});
        EXPECT_EQ(p.result, AppOptions::Error) << bad;
        EXPECT_NE(p.error.find("--log-level"), std::string::npos) << bad;
    }
    setenv("PINBALL_LOG_LEVEL", "loud", 1);
    Parsed p = parse({});
    // The result is already in p, so the bad level is removed before the checks and cannot reach
    // another test.
    unsetenv("PINBALL_LOG_LEVEL");
    EXPECT_EQ(p.result, AppOptions::Error);
    // The message names the variable, so the user can tell which of the two sources held the bad
    // word.
    EXPECT_NE(p.error.find("PINBALL_LOG_LEVEL"), std::string::npos) << p.error;
}

TEST(AppOptions, BadValuesAreErrors) {
    ShellTest::TempFolder folder;
    // This file serves two ends: as a push payload of 4097 bytes that is refused, and as a plain
    // file where --data and --outbox need a folder.
    const std::string big = folder.write("big.json", std::string(4097, ' '));
    const std::string badKeys = folder.write("bad.txt", "1 down nothing\n");
    // The rows write their files while the table is being built, so the folder has to exist first.
    // Each row is one command line with a single fault; for the seed these are one past 32 bits
    // (4294967296), a sign, an exponent and a number with too many digits.
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "0"},
        {"--frames", "1000001"},
        {"--frames", "12x"},
        {"--frames", "-3"},
        {"--frames"},
        {"--data", folder.file("missing")},
        {"--data", big},
        {"--screenshot", folder.file("missing/shot.png")},
        {"--screenshot", folder.path()},
        {"--push", folder.file("missing.json")},
        {"--push", big},
        {"--keys", badKeys},
        {"--shots", folder.write("shots1.txt", "0 zero\n")},
        {"--shots", folder.write("shots2.txt", "10 ../up\n")},
        {"--shots", folder.write("shots3.txt", "ten name\n")},
        {"--shots", folder.write("shots4.txt", "10\n")},
        {"--shots", folder.write("shots5.txt", "1000001 late\n")},
        {"--shots", folder.write("shots6.txt", "10 shot.png\n")},
        {"--shots", folder.write("shots7.txt", "10 first\nlast\n")},
        {"--shots", folder.file("missing.txt")},
        {"--table", "other"},
        {"--table", "sample"},  // the sample table is for tests, not the program
        {"--seed", "4294967296"},
        {"--seed", "-1"},
        {"--seed", "1e3"},
        {"--seed", "12345678901"},
        {"--outbox", folder.file("missing")},
        {"--outbox", big},
        {"--fast"},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c);
        // The option alone labels a failure, so the rows of one option share a label.
        EXPECT_EQ(p.result, AppOptions::Error) << c[0];
        EXPECT_FALSE(p.error.empty()) << c[0];
    }
}

// An option that needs a value and is followed by another option, or by
// nothing, is refused naming the option; the next option is not taken as
// its value.
TEST(AppOptions, AnOptionIsNeverAnotherOptionsValue) {
    ShellTest::TempFolder folder;
    // The second word of each row is a valid option, so a parser that took it as a value would go
    // wrong without a word, for example by writing a screenshot named "--headless". The last row
    // has nothing at all after the option.
    const std::vector<std::vector<std::string>> cases = {
        {"--screenshot", "--headless"}, {"--frames", "--headless"}, {"--keys", "--tablet"},
        {"--table", "--headless"},      {"--data", "--phone"}, {"--seed", "--headless"},      {"--push", "--headless"},
        {"--headless", "--screenshot"},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c);
        // The first word is the one missing its value, except in the last row: --headless takes
        // none, so the fault lies with --screenshot behind it.
        const std::string& option = c[0] == "--headless" ? c[1] : c[0];
        EXPECT_EQ(p.result, AppOptions::Error) << option;
        EXPECT_EQ(p.error, option + ": a value is missing") << option;
    }
}

// A command line that says two things is refused: one device class, each
// option once.
TEST(AppOptions, ConflictingOptionsAreErrors) {
    // The message for the two device classes is the same in either order, also with another option
    // between them. Repeating a flag is refused like repeating an option with a value, although it
    // would change nothing.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--phone", "--tablet"}, "--phone and --tablet: choose one"},
        {{"--tablet", "--headless", "--phone"}, "--phone and --tablet: choose one"},
        {{"--frames", "5", "--frames", "6"}, "given twice: --frames"},
        {{"--headless", "--headless"}, "given twice: --headless"},
    };
    for (const auto& [args, error] : cases) {
        Parsed p = parse(args);
        EXPECT_EQ(p.result, AppOptions::Error) << error;
        EXPECT_EQ(p.error, error);
    }
}

// A relative --data is made absolute from the caller's folder once, so the
// boot reads the folder the check accepted.
TEST(AppOptions, ARelativeDataFolderIsResolvedFromTheCallersFolder) {
    ShellTest::TempFolder folder;
    std::filesystem::create_directories(folder.file("data"));
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative name "data" means something only from here. The old folder comes back right
    // after the parse, ahead of the ASSERT, which may leave the test early.
    std::filesystem::current_path(folder.path());
    Parsed p = parse({"--data", "data"});
    std::filesystem::current_path(before);
    ASSERT_EQ(p.result, AppOptions::Run) << p.error;
    // The expected side goes through canonical because the temporary folder may be reached by a
    // symbolic link, in which case the plain joined path would differ from the resolved one.
    EXPECT_EQ(std::string(p.options.dataFolder.data(), p.options.dataFolder.length()),
              std::filesystem::canonical(folder.file("data")).string());
}

// A screenshot path is tried before anything runs: a file that cannot be
// made is refused, and trying leaves nothing behind.
TEST(AppOptions, TheScreenshotPathIsTriedAndLeftAsItWas) {
    ShellTest::TempFolder folder;
    const std::string shot = folder.file("shot.png");
    EXPECT_EQ(parse({"--screenshot", shot}).result, AppOptions::Run);
    EXPECT_FALSE(std::filesystem::exists(shot)) << "the probe is removed";
    const std::string existing = folder.write("old.png", "old");
    EXPECT_EQ(parse({"--screenshot", existing}).result, AppOptions::Run);
    std::ifstream in(existing);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named kept.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old") << "an existing file is not truncated by the check";
    // The folder exists, but procfs lets no one create files in it, not even root. A folder closed
    // by permission bits would not stop a test run as root.
    EXPECT_EQ(parse({"--screenshot", "/proc/self/shot.png"}).result, AppOptions::Error)
        << "a folder nobody can make files in";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
