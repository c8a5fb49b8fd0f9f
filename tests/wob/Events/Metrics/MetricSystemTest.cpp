// The metric system: listeners built from a metric configuration, the
// analytics events they send for the events of their class (read back from
// a per-test analytics file), the value formats, what the reader refuses,
// and the direct AddMetricEvent.
#include "wob/Events/support/EventsRig.h"

#include "Events/DownloadEvents.h"
#include "Events/InstallEvents.h"
#include "Events/Metrics/MetricSystem.h"
#include "Events/SessionEvents.h"
#include "Events/TableEvents.h"
#include "Events/VP/VPMetricEventListener.h"
#include "shell/AnalyticsGlue.h"
#include "shell/ShellHooks.h"
#include "GUI/RTISystem/ConfigSerializer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EventsTest;

// Serves one configuration text as the game's metric configuration while
// it lives (the configuration loader the application may install).
class MetricTextLoader : public cGUIDefaultConfigLoader {
public:
    // Puts itself in place of the current loader and remembers that one for the destructor.
    // Loaders that overlap must therefore end in the reverse order of their creation.
    explicit MetricTextLoader(std::string text) : m_Text(std::move(text)), m_Saved(gGUIConfigLoader) { gGUIConfigLoader = this; }
    ~MetricTextLoader() override { gGUIConfigLoader = m_Saved; }
    // Returns 0 with a configuration in out, 1 for a path other than the metric configuration's,
    // and 2 for a text that does not parse; out is null in the last two cases. After a success the
    // loader keeps no pointer to the object, so it is the caller's from then on.
    int TryLoadConfig(Qe::PureString path, Qe::Config*& out, Qe::FileSystem*) override
    {
        out = nullptr;
        if (path != Qe::PureString(MetricSystem::ConfigPath)) return 1;
        out = new Qe::Config;
        Qe::TextFileMessages messages;
        // A load that succeeds but leaves a message counts as a failure too, so a slip in a case's
        // text does not pass unseen.
        if (out->load(Qe::ConstString(m_Text.data(), static_cast<s32>(m_Text.size())), messages) && messages.isEmpty())
            return 0;
        delete out;
        out = nullptr;
        return 2;
    }

private:
    std::string m_Text;
    cGUIDefaultConfigLoader* m_Saved;
};

// Build turns a text into listeners, a triggered event makes them write, and Lines reads the
// result from the file. The file belongs to one case, so the lines in it can be compared as a
// whole.
class MetricSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID and the case's name keep runs that go on at the same time out of each
        // other's files.
        folder = ::testing::TempDir() + "metric_system_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::remove((folder + ".jsonl").c_str());
        Analytics::SetSinkPath(Qe::PureString((folder + ".jsonl").c_str()));
    }
    void TearDown() override
    {
        // Takes the listeners off the static event records, so an event in a later case does not
        // reach them.
        system.Release();
        Analytics::SetSinkPath("");
        std::remove((folder + ".jsonl").c_str());
    }

    // Builds the listeners of `text`.
    void Build(const std::string& text)
    {
        // Lives only for the call below: the listeners are built by then and do not need the text
        // again. InitFrom has to be given the path this loader answers to, or it would get nothing
        // from it.
        MetricTextLoader loader(text);
        system.InitFrom("game_cfg.qep|metric_events.cfg");
    }
    // Reads the file from its start at each call, not just what is new. A file that does not exist
    // gives an empty list, which is how the cases see that nothing was sent.
    std::vector<std::string> Lines() const
    {
        std::ifstream in(folder + ".jsonl");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string Format(int format, long long value, long long low, long long high)
    {
        cMetricEventListener::ValueText out;
        cMetricEventListener::FormatIntParam(format, value, low, high, out);
        return Str(out.view());
    }

    std::string folder;
    MetricSystem system;
};

TEST_F(MetricSystemTest, IntegersFormatPlainOrInDoublingAndFixedRanges)
{
    // Both forms start with the range from Low to High. For 250 with 0 and 100, doubling moves the
    // upper bound from 100 to 200 to 400 and gives "200 - 400", while fixed steps of 100 give "200
    // - 300". The upper bound belongs to its range, so 30 is still in "20 - 30" and 41 opens "40 -
    // 50". Values below Low, such as -5, get the first range.
    const struct {
        long long value, low, high;
        const char* doubling;
        const char* fixed;
    } cases[] = {
        {250, 0, 100, "200 - 400", "200 - 300"},
        {401, 0, 100, "400 - 800", "400 - 500"},
        {60, 0, 100, "0 - 100", "0 - 100"},
        {100, 0, 100, "0 - 100", "0 - 100"},
        {0, 1, 1, "1 - 1", "1 - 1"},
        {25, 0, 10, "20 - 40", "20 - 30"},
        {30, 0, 10, "20 - 40", "20 - 30"},
        {41, 0, 10, "40 - 80", "40 - 50"},
        {-5, 0, 10, "0 - 10", "0 - 10"},
        // Near the top of the 64-bit range the upper bound is still exact.
        {9223372036854775807ll, 0, 1, "4611686018427387904 - 9223372036854775808",
         "9223372036854775806 - 9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Format(1, c.value, c.low, c.high), c.doubling);
        EXPECT_EQ(Format(2, c.value, c.low, c.high), c.fixed);
    }
    // Format 0 writes the number itself and pays no heed to the bounds, even for a value outside
    // them.
    EXPECT_EQ(Format(0, -42, 0, 100), "-42");
    // A range without a usable high bound, or another format, gives nothing
    // (the reader refuses such entries; this is the last guard).
    EXPECT_EQ(Format(1, 5000, 0, 0), "");
    EXPECT_EQ(Format(3, 5, 0, 10), "");
}

TEST_F(MetricSystemTest, AConcatenatedNameTakesTheFirstEntryAndTheOthersBecomeParameters)
{
    // "%n" stands for the value of the first entry, so table gives "Mars" to the name and is
    // missing from the parameters. The others keep the order of the text. Two listeners share the
    // event, and their lines come in the order of their blocks.
    Build(R"(
End = { Class = cMetricEventListener
  Event = cPinballSingleGameEndEvent
  EventName = "%n Finished"
  ConcatFirstParam = 1
  ParamList = {
    table = { Property = TableNameUTF8 Type = 4 Format = 3 }
    score = { Property = Score Type = 2 Format = 1 Low = 0 High = 100 }
    ended = { Property = GameEnded Type = 0 Format = 0 }
    kind = { Property = GameType Type = 1 Format = 0 }
    owned = { Property = TableType Type = 6 Format = 3 }
    missing = { Property = NoSuchProperty Type = 1 Format = 0 }
    note = "not a block: ignored"
  }
}
Second = { Class = cMetricEventListener Event = cPinballSingleGameEndEvent EventName = "Game Over" }
)");
    ASSERT_EQ(system.GetListenerCount(), 2);
    // Neither the unknown property nor the plain text among the entries counts as an error. The
    // first is sent with an empty value, the second not at all.
    EXPECT_EQ(system.GetErrorCount(), 0);
    RunningTable table(0, u"Mars");
    cPinballSingleGameEndEvent(250, 90, 3, 100, 0).Trigger();
    // The score 250 arrives as its range, and numbers and flags are sent as text. The second
    // listener has no ParamList, so its line has no "params" either.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           R"({"event":"Mars Finished","params":{"score":"200 - 400","ended":"TRUE","kind":"0",)"
                           R"("owned":"OWNED","missing":""}})",
                           R"({"event":"Game Over"})",
                       }));
}

TEST_F(MetricSystemTest, SixteenBitTextIsCutAtAWholeCharacterWithin256Bytes)
{
    Build(R"(
Download = { Class = cMetricEventListener
  Event = cPinballDownloadTableEvent
  EventName = "Download"
  ParamList = { table = { Property = TableName Type = 5 Format = 3 } }
}
)");
    TestCatalogue catalogue;
    // 100 three-byte characters: 85 fit in 256 bytes (255).
    catalogue.Add(3, 300, std::u16string(100, u'\u20AC'));
    gActiveTableID = 3;
    cPinballDownloadTableEvent(3).Trigger();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::string euros;
    // An 86th character would end at byte 258; a cut at exactly 256 would leave its first byte
    // behind and break the UTF-8 text.
    for (int i = 0; i < 85; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(lines[0], R"({"event":"Download","params":{"table":")" + euros + R"("}})");
}

TEST_F(MetricSystemTest, StringTableKeysSendTheirText)
{
    cMetricEventListener::ValueText out;
    // Format 4 takes the value as a key, and a key that no table knows gives this fixed text in
    // place of the key.
    cMetricEventListener::FormatStringParam(4, "NO_SUCH_KEY_IN_ANY_TABLE", out);
    EXPECT_EQ(Str(out.view()), "NOT_LOCALIZED_YET");
    // Format 3 sends the text itself, cut to 256 bytes. The buffer is used a second time without
    // clearing, so the length also shows that the old text was replaced and not added to.
    cMetricEventListener::FormatStringParam(3, std::string(300, 'a').c_str(), out);
    EXPECT_EQ(out.length(), 256);
}

// Patched game data must never stop the game: each refused block or entry
// is counted and named, and the listener or the entry does nothing.
TEST_F(MetricSystemTest, BlocksTheReaderCannotUseAreRefusedAndTheGameRunsOn)
{
    // There are two outcomes. A refused entry leaves the event in place and sends its parameter
    // with an empty value; a refused block sends nothing. The order of the keys matters as well:
    // the same ParamList works after Event and is refused before it.
    const struct {
        const char* what;
        const char* block;
        const char* line; // the analytics line of one game end; "" for none
    } cases[] = {
        {"a range whose High is below 1",
         "Event = cPinballSingleGameEndEvent EventName = E ParamList = { s = { Property = Score Type = 2 Format = 1 "
         "Low = 0 High = 0 } }",
         R"({"event":"E","params":{"s":""}})"},
        {"a range without Low",
         "Event = cPinballSingleGameEndEvent EventName = E ParamList = { s = { Property = Score Type = 2 Format = 2 "
         "High = 10 } }",
         R"({"event":"E","params":{"s":""}})"},
        {"no Property",
         "Event = cPinballSingleGameEndEvent EventName = E ParamList = { s = { Type = 2 Format = 0 } }",
         R"({"event":"E","params":{"s":""}})"},
        {"no Type", "Event = cPinballSingleGameEndEvent EventName = E ParamList = { s = { Property = Score Format = 0 } }",
         R"({"event":"E","params":{"s":""}})"},
        {"a type outside its table",
         "Event = cPinballSingleGameEndEvent EventName = E ParamList = { s = { Property = Score Type = 7 Format = 0 } }",
         R"({"event":"E","params":{"s":""}})"},
        {"a format its type cannot take",
         "Event = cPinballSingleGameEndEvent EventName = E ParamList = { s = { Property = Score Type = 2 Format = 3 } }",
         R"({"event":"E","params":{"s":""}})"},
        {"a property of another type",
         "Event = cPinballSingleGameEndEvent EventName = E ParamList = { s = { Property = TableNameUTF8 Type = 2 "
         "Format = 0 } }",
         R"({"event":"E","params":{"s":""}})"},
        {"an Event naming no class", "Event = cNoSuchEvent EventName = E", ""},
        {"an Event naming a class without a handler list", "Event = cPinballTableEventBase EventName = E", ""},
        {"ParamList before Event",
         "EventName = E ParamList = { s = { Property = Score Type = 2 Format = 0 } } Event = cPinballSingleGameEndEvent",
         ""},
        {"ConcatFirstParam without entries", "Event = cPinballSingleGameEndEvent EventName = \"%n E\" ConcatFirstParam = 1",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the lines of the previous round, since they would be read again with the new
        // ones.
        std::remove((folder + ".jsonl").c_str());
        Build(std::string("L = { Class = cMetricEventListener ") + c.block + " }\n");
        // At least one, as the exact number of errors a block causes is left open.
        EXPECT_GE(system.GetErrorCount(), 1);
        // A refused block still leaves a listener behind; it is counted but stays silent.
        ASSERT_EQ(system.GetListenerCount(), 1);
        cPinballSingleGameEndEvent(5, 1, 1, 1, 0).Trigger();
        const std::vector<std::string> lines = Lines();
        if (*c.line)
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(lines.empty());
        // Without this the old listener would answer the next round's event as well.
        system.Release();
    }
}

TEST_F(MetricSystemTest, OnlyMetricListenersAreKeptAndAMissingFileMakesNone)
{
    // The second class exists and can be named in a configuration, but it is no metric listener:
    // it is dropped and counted as one error.
    Build(R"(
Product = { Class = cVPMetricEventListener }
NotAListener = { Class = cPinballTableEventBase }
)");
    ASSERT_EQ(system.GetListenerCount(), 1);
    EXPECT_NE(dynamic_cast<cVPMetricEventListener*>(system.GetListener(0)), nullptr);
    EXPECT_EQ(system.GetErrorCount(), 1);
    system.Release();
    system.InitFrom("game_cfg.qep|missing.cfg");
    EXPECT_EQ(system.GetListenerCount(), 0);
    // The closing brace is left out, so the loader returns 2 and gives no configuration.
    Build("Broken = { Class = cVPMetricEventListener\n");
    EXPECT_EQ(system.GetListenerCount(), 0) << "a file that does not parse makes none";
}

TEST_F(MetricSystemTest, AReleasedListenerLeavesItsEventClass)
{
    Build("L = { Class = cMetricEventListener Event = cPinballSingleGameEndEvent EventName = E }\n");
    // Taken after Build, so the number already includes the new listener and must fall by exactly
    // one on release.
    const int handlers = cPinballSingleGameEndEvent::s_ClassRTI.m_Event.GetDelegateCount();
    system.Release();
    EXPECT_EQ(cPinballSingleGameEndEvent::s_ClassRTI.m_Event.GetDelegateCount(), handlers - 1);
    cPinballSingleGameEndEvent().Trigger();
    EXPECT_TRUE(Lines().empty());
}

TEST_F(MetricSystemTest, AddMetricEventSendsThePairsWithAKeyInOrder)
{
    // An empty key drops its value with it: 1 and 3 disappear, and b and d stay in order with
    // their numbers sent as text.
    system.AddMetricEvent("Direct", "", 1, "b", 2, "", 3, "d", 4);
    system.AddMetricEvent("Plain");
    // Arguments of different types can be mixed in one call; a float is written with six decimals,
    // 0.5 as "0.500000".
    system.AddMetricEvent("Mixed", "text", Qe::PureString("x y"), "fraction", 0.5f);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           R"({"event":"Direct","params":{"b":"2","d":"4"}})",
                           R"({"event":"Plain"})",
                           R"({"event":"Mixed","params":{"text":"x y","fraction":"0.500000"}})",
                       }));
}

// The boot's InitGame step builds the listeners and raises the session
// begin; the table's direct reports become analytics events.
TEST_F(MetricSystemTest, TheBootAndTheTableReachTheMetricSystem)
{
    installEvents();
    // Has to listen before the hook runs, because the session begin is raised inside it.
    EventCatch begins({&cSessionBeginEvent::s_ClassRTI});
    shellHooks.onInitGame();
    EXPECT_EQ(begins.names, std::vector<std::string>{"cSessionBeginEvent"});
    // Takes the direct way, with a name and no event object, and so gives a line without
    // parameters.
    tableGuiHooks.reportMetric("Local Hotseat GameEnd");
    removeEvents();
    // The boot fills the global system and not the fixture's, so TearDown would not release these
    // listeners.
    gMetricSystem.Release();
    // A single line: the session begin was raised but wrote none to the file.
    EXPECT_EQ(Lines(), std::vector<std::string>{R"({"event":"Local Hotseat GameEnd"})"});
}

} }  // namespace QE_TEST_FILE_SCOPE
