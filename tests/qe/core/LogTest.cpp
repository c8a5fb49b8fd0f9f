/*
 * Checks a tree of loggers, from linking to delivery. New loggers are pending until an update
 * links them under their parents, which gives them their effective level and outputs, so the tests
 * build the tree and update it before expecting messages. A message that passes the level check is
 * formatted once and handed to the output slots in order. The last tests cover a collector of file
 * messages and an output that writes lines to a buffered stream.
 */
#include "qe/Log.h"

#include "support/FatalTrap.h"
#include "support/TextSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

// Copies each delivered text and logger name by length, so tests can compare them after the call
// that delivered them has returned.
struct Recorder : LogOutput {
    explicit Recorder(s32 minimum = DEBUG) : LogOutput(minimum) {}
    std::vector<std::string> texts;
    std::vector<std::string> loggers;
    void output(const LogEntry& entry) override {
        texts.emplace_back(entry.text.data(), static_cast<size_t>(entry.text.length()));
        loggers.emplace_back(entry.log->name().data(), static_cast<size_t>(entry.log->name().length()));
    }
};

// Counts how often it is printed, to show whether a message was formatted.
struct Probe {
    // Mutable because printing gets the object through a const pointer and still has to count.
    mutable int printed = 0;
};

} // namespace
} }  // namespace QE_TEST_FILE_SCOPE

namespace Qe {
// A specialisation must be declared in the namespace of its template and before the first use that
// needs it, so the test namespace is closed here and reopened below.
template <>
struct PrintObject<QE_TEST_FILE_SCOPE::Probe> {
    static void print(OutputStream& out, const void* v) {
        ++static_cast<const QE_TEST_FILE_SCOPE::Probe*>(v)->printed;
        out.writeSafe("probe", 5);
    }
};
} // namespace Qe

namespace { namespace QE_TEST_FILE_SCOPE {

TEST(Log, ChildTakesTheHigherLevelOfItsParent) {
    LogRoot root;
    root.setLevel(WARNING);
    Log child(root, "child", INFO);
    Log grandchild(child, "grandchild", DEBUG);
    Log loud(root, "loud", ERROR);
    EXPECT_EQ(child.effectiveLevel(), -1);  // pending until update
    // The effective level is the higher of a logger's own level and its parent's effective one:
    // INFO and DEBUG under WARNING both become WARNING, while ERROR stays ERROR.
    Log::update();
    EXPECT_EQ(child.effectiveLevel(), WARNING);
    EXPECT_EQ(grandchild.effectiveLevel(), WARNING);
    EXPECT_EQ(loud.effectiveLevel(), ERROR);
    EXPECT_EQ(child.parent(), &root);
    EXPECT_EQ(root.firstChild(), &child);
    EXPECT_EQ(child.nextSibling(), &loud);

    // setLevel raises descendants, never lowers them.
    child.setLevel(ERROR);
    EXPECT_EQ(grandchild.effectiveLevel(), ERROR);
    root.setLevel(DEBUG);
    EXPECT_EQ(grandchild.effectiveLevel(), ERROR);
    LogRoot fresh;
    // The two levels of a fresh root differ, so one cannot be read in place of the other.
    EXPECT_EQ(fresh.level(), NOTICE);
    EXPECT_EQ(fresh.effectiveLevel(), DEBUG);
}

TEST(Log, DisabledMessagesAreNotFormatted) {
    LogRoot root;
    Recorder recorder;
    root.setOutput(0, &recorder);
    root.setLevel(WARNING);
    Log child(root, "child", INFO);
    Log::update();
    Probe probe;
    // INFO is below the effective WARNING, so the arguments are never printed and the probe stays
    // at 0.
    child.write(INFO, "%n", probe);
    EXPECT_EQ(probe.printed, 0);
    EXPECT_TRUE(recorder.texts.empty());
    child.write(WARNING, "got %n", probe);
    EXPECT_EQ(probe.printed, 1);
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"got probe"});
    EXPECT_EQ(recorder.loggers, std::vector<std::string>{"child"});
}

TEST(Log, LongMessagesArriveWhole) {
    LogRoot root;
    Recorder recorder;
    root.setOutput(0, &recorder);
    Log child(root, "child", DEBUG);
    Log::update();
    const std::string long3000(3000, 'x');
    // The brackets show that both ends survive: 3002 characters must arrive in a single delivery,
    // neither cut nor split.
    child.log_(ERROR, "[%n]", PureString(long3000.data(), 3000));
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0], "[" + long3000 + "]");
}

TEST(Log, DeliveryStopsAtTheFirstEmptySlot) {
    LogRoot root;
    Recorder first, second(WARNING), third, further;
    Log child(root, "child", DEBUG);
    root.setOutput(1, &second);
    // This output lands behind slot 2, as the end of the test shows: it gets its first message
    // once slot 2 is filled.
    root.addOutput(&further);
    Log::update();
    child.log_(ERROR, "lost");
    EXPECT_TRUE(second.texts.empty());  // slot 0 empty: nothing is delivered
    EXPECT_TRUE(further.texts.empty());

    // Outputs installed on the root after linking reach its loggers too.
    root.setOutput(0, &first);
    child.log_(INFO, "info");
    child.log_(ERROR, "error");
    EXPECT_EQ(first.texts, (std::vector<std::string>{"info", "error"}));
    EXPECT_EQ(second.texts, std::vector<std::string>{"error"});  // below its minimum: skipped
    EXPECT_EQ(further.texts.size(), 0u);                       // slot 2 empty ends the delivery
    root.setOutput(2, &third);
    child.log_(NOTICE, "all");
    EXPECT_EQ(third.texts, std::vector<std::string>{"all"});
    EXPECT_EQ(further.texts, std::vector<std::string>{"all"});
}

TEST(Log, LateLoggersCopyTheirParentsOutputs) {
    LogRoot root;
    Recorder recorder;
    root.setOutput(0, &recorder);
    Log::update();
    Log late(root, "late", DEBUG);
    // A message sent while pending is lost, not queued: the later update does not bring it back.
    late.log_(ERROR, "unlinked");  // pending: no outputs yet
    Log::update();
    late.log_(ERROR, "linked");
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"linked"});
}

TEST(Log, SiblingsWithTheSameNameAreFatal) {
    {
        // The scope matters: update works on whatever loggers are pending, so the clashing ones
        // must be destroyed before the valid tree below is linked.
        LogRoot root;
        Log a(root, "same", DEBUG);
        // Standing between the two equal names, this logger shows that the check reaches beyond
        // direct neighbours.
        Log other(root, "other", DEBUG);
        Log b(root, "same", DEBUG);
        EXPECT_FATAL(Log::update());
    }
    LogRoot root;
    Log a(root, "a", DEBUG);
    Log b(root, "b", DEBUG);
    Log x(a, "x", DEBUG);
    Log y(b, "x", DEBUG);  // the same name under different parents is fine
    Log::update();
    EXPECT_EQ(y.parent(), &b);
}

TEST(Log, LoggersLeaveTheTreeCleanly) {
    LogRoot root;
    Recorder recorder;
    root.setOutput(0, &recorder);
    {
        Log parent(root, "parent", DEBUG);
        Log child(parent, "child", DEBUG);
        Log::update();
        EXPECT_EQ(root.firstChild(), &parent);
        // Leaving the scope destroys child, then parent, both linked.
    }
    // A link left behind here would point at a destroyed logger.
    EXPECT_EQ(root.firstChild(), nullptr);
    {
        Log parent(root, "parent", DEBUG);  // pending, destroyed without update
    }
    // The pending logger must have withdrawn itself when destroyed, or this update would touch a
    // dead object.
    Log::update();
    EXPECT_EQ(root.firstChild(), nullptr);
}

TEST(Log, EngineLoggersFormTheirTree) {
    Log::update();
    EXPECT_EQ(log_bitmap_dds.parent(), &log_bitmap);
    EXPECT_EQ(log_bitmap.parent(), &log_qe);
    EXPECT_EQ(log_scene.parent(), &log_qe);
    EXPECT_EQ(log_qep.parent(), &Qe::log);
    EXPECT_EQ(log_bitmap_qe.name(), "qe");
    EXPECT_EQ(logLevelEqualWidthStrings[WARNING], "WARNING");
    // Unlinking detaches the whole tree but keeps the levels already worked out; the update below
    // rebuilds it, so later tests find the engine loggers attached.
    Log::unlink();
    EXPECT_EQ(Qe::log.firstChild(), nullptr);
    EXPECT_EQ(log_qe.effectiveLevel(), NOTICE);  // detached loggers keep their levels
    Log::update();
    EXPECT_EQ(log_bitmap_tga.parent(), &log_bitmap);
}

TEST(TextFileMessages, FileLineAndMessage) {
    // A line of 0 means no line number is known, and the prefix is then the file name alone.
    TextFileMessages messages(PureString("a.cfg"));
    messages.add(ConstString("oops"));
    EXPECT_EQ(messages.text, "a.cfg: oops\n");
    // The line applies to messages added from now on; text already collected keeps its old prefix.
    messages.line = 7;
    messages.add(ConstString("oops"));
    EXPECT_EQ(messages.text, "a.cfg: oops\na.cfg:7: oops\n");

    TextFileMessages seven(PureString("a.cfg"));
    seven.line = 7;
    seven.add(ConstString("oops"));
    EXPECT_EQ(seven.text, "a.cfg:7: oops\n");
    seven.destroy();
    EXPECT_TRUE(seven.text.isNull());
    EXPECT_TRUE(seven.fileName.isNull());
    EXPECT_EQ(seven.line, 0);
}

TEST(BufferedStreamLogOutput, WritesLevelNameAndText) {
    QeTest::TextSink sink;
    BufferedOutputStream stream(&sink, 64);
    BufferedStreamLogOutput output(stream);
    LogRoot root;
    root.setOutput(0, &output);
    Log child(root, "net", DEBUG);
    Log::update();
    child.write(WARNING, "retry %n", 3);
    root.write(ERROR, "down");
    // The two lines take 32 bytes, less than the 64-byte buffer, and the test never flushes, so
    // the logging path itself must push them to the sink. The root's line carries no logger name.
    EXPECT_EQ(sink.bytes, "WARNING net: retry 3\nERROR down\n");
}

} }  // namespace QE_TEST_FILE_SCOPE
