// Debug keys and the table's debug interface on the table rig: key
// registration and pressing, pause, god mode and speed (which take the game
// out of the rankings), and the snapshot file behind "DebugTools".
#include "CTessel/RGX/DebugKeys.h"
#include "CTessel/RGX/TSTable.h"
#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/FileSystem.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "shell/GameConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// A logic type that counts the state dumps it is part of.
class DumpCounter : public TSTarget {
public:
    // The name given here is the one the rig's description uses to create the object, as in
    // "counter = TestDumpCounter()".
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<DumpCounter>(TSTarget::GetDescStatic(), "TestDumpCounter");
    }
    static void Describe(TSTargetDesc&) {}
    void AutoDump() override { ++dumps; }
    // The count is shared by all instances and outlives a rig, so a test sets it to zero before it
    // measures.
    static int dumps;
};
int DumpCounter::dumps = 0;
// The constant exists for its initializer, which adds the type during static initialization,
// before a test builds a rig that names it.
const bool dumpCounterRegistered = TSTypeInitializer::Get().Add(&DumpCounter::GetDescStatic);

// A sequence is registered first and the key after it. A digit is registered as it stands, a plain
// letter is left out, and a blank followed by a letter is registered in upper case, so " q"
// becomes " Q".
TEST(DebugKeys, RegisteredUnderTheSequenceAndADigitOrBlankKey) {
    struct Case {
        const char* key;
        const char* sequence;
        Lines expected;
    };
    const Case cases[] = {
        {"7", "", {"registerDebugKey(7)"}},
        {"a", "", {}},
        {"", "", {}},
        {"5", "ABXY", {"registerDebugKey(ABXY)", "registerDebugKey(5)"}},
        {" q", "", {"registerDebugKey( Q)"}},
    };
    for (const Case& c : cases) {
        TableRig rig(TableRig::Minimal() + "k = DebugKeys()\nk.Key = \"" + c.key +
                     "\"\nk.xbox36_key_sequence_ABXYUDLR = \"" + c.sequence + "\"\n");
        // Calls made before the start are counted and skipped, so the comparison sees just what
        // starting the table adds. This relies on the list of calls only growing.
        const size_t before = rig.Play().Calls("registerDebugKey").size();
        rig.Start();
        const Lines all = rig.Play().Calls("registerDebugKey");
        EXPECT_EQ(Lines(all.begin() + long(before), all.end()), c.expected) << "\"" << c.key << "\"";
    }
}

TEST(DebugKeys, PressedByEitherNameOnlyWhileProcessing) {
    // Declared before the rig, the journal is destroyed after it and is there for as long as the
    // probes can write.
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() +
                 "k = DebugKeys()\nk.Key = \"5\"\nk.xbox36_key_sequence_ABXYUDLR = \"LR\"\n"
                 "p = SignalProbe()\nr = SignalProbe()\nconnect(k.pressed, p.void)\nconnect(k.released, r.void)\n"
                 "quiet = DebugKeys()\nquiet.Key = \"6\"\nquiet.processEnabled = True\nq = SignalProbe()\n"
                 "connect(quiet.pressed, q.void)\n");
    rig.Start();
    RecordingPlayTable& play = rig.Play();
    const int last = play.debugKeyCount() - 1; // "6", "5" before it, "LR" before that
    // The key is held for exactly one frame and then set back to -1, so that every call counts as
    // a new press.
    auto press = [&](int index) {
        play.m_PressedDebugKey = index;
        rig.Frame(1.0f / 60);
        play.m_PressedDebugKey = -1;
    };
    // Key "5" belongs to k, whose processing is still off, so the press is lost and is not made up
    // for once processing is enabled.
    press(last - 1);
    EXPECT_EQ(journal.Take(), Lines{});
    Call(rig.Find("k"), "enableProcess");
    press(last - 1);
    press(last - 2);
    // Without a connection "released" is not emitted.
    press(last);
    // The first pair comes from key "5" and the second from the sequence "LR": both names drive
    // the same object. The last line is the press of "6" on quiet.
    EXPECT_EQ(journal.Take(), (Lines{"p.void", "r.void", "p.void", "r.void", "q.void"}));
    // A reset restores the description's processing.
    rig.Table().Reset();
    // After the reset k is off again, although it was enabled by hand, while quiet is on because
    // its description says so.
    press(last - 1);
    press(last);
    EXPECT_EQ(journal.Take(), Lines{"q.void"});
    // An index beyond the registered keys must be ignored.
    press(last + 5);
    EXPECT_EQ(journal.Take(), Lines{});
}

TEST(TableDebugInterface, PauseToggleDumpsOnlyWhenPausing) {
    // A menu with something in it stays open.
    TableRig rig(TableRig::Minimal() + "dbg = TableDebugInterface()\ncounter = TestDumpCounter()\n"
                                       "main = GUIMenu()\nconnect(om.Childs, main.parent)\n");
    rig.Start();
    // The counter is static, so whatever was counted up to here is cleared before the toggles.
    DumpCounter::dumps = 0;
    Call(rig.Find("dbg"), "pauseToggle");
    EXPECT_TRUE(rig.Table().m_Paused);
    EXPECT_EQ(DumpCounter::dumps, 1);
    // The second toggle resumes the game and must leave the count at 1.
    Call(rig.Find("dbg"), "pauseToggle");
    EXPECT_FALSE(rig.Table().m_Paused);
    EXPECT_EQ(DumpCounter::dumps, 1);
    CallBool(rig.Find("dbg"), "setPause", true);
    EXPECT_TRUE(rig.Table().m_Paused);
    Call(rig.Find("dbg"), "om");
    EXPECT_EQ(rig.Play().operatorMenuMode(), 1);
}

// Values that change nothing, speed 1 and god mode off, leave the game in the rankings. Leaving
// them is final here: toggling god mode twice switches it off again, yet the legal state stays 1.
TEST(TableDebugInterface, SpeedAndGodModeTakeTheGameOutOfTheRankings) {
    struct Case {
        const char* slot;
        f32 value; // the argument; for toggleGodMode the number of calls
        int legalState;
        bool godMode;
        f32 speed;
    };
    const Case cases[] = {
        {"setSpeed", 1.0f, 0, false, 1.0f},
        {"setSpeed", 0.5f, 1, false, 0.5f},
        {"setSpeed", 2.0f, 1, false, 2.0f},
        {"setGodMode", 0.0f, 0, false, 1.0f},
        {"setGodMode", 1.0f, 1, true, 1.0f},
        {"toggleGodMode", 1.0f, 1, true, 1.0f},
        {"toggleGodMode", 2.0f, 1, false, 1.0f},
    };
    for (const Case& c : cases) {
        TableRig rig(TableRig::Minimal() + "dbg = TableDebugInterface()\n");
        rig.Start();
        TSTarget* dbg = rig.Find("dbg");
        if (std::string(c.slot) == "setSpeed")
            CallFloat(dbg, c.slot, c.value);
        else if (std::string(c.slot) == "setGodMode")
            CallBool(dbg, c.slot, c.value != 0.0f);
        else
            for (int i = 0; i < int(c.value); ++i) Call(dbg, c.slot);
        EXPECT_EQ(rig.Table().m_LegalState, c.legalState) << c.slot << " " << c.value;
        EXPECT_EQ(rig.Table().m_GodMode, c.godMode) << c.slot << " " << c.value;
        EXPECT_EQ(rig.Table().m_SpeedFactor, c.speed) << c.slot << " " << c.value;
        // The expected legal state serves as the expected number of calls as well. Two toggles
        // still give one invalidateGame, so a game already out is not reported again.
        EXPECT_EQ(rig.Play().Calls("invalidateGame").size(), size_t(c.legalState)) << c.slot << " " << c.value;
    }
}

// ---- the snapshot file --------------------------------------------------------------------------

// The game configuration with "DebugTools" given, and a documents folder of
// the test's own; both put back when it goes.
class DebugToolsScope {
public:
    // The configuration is global, so a copy is taken before the read below overwrites it.
    explicit DebugToolsScope(const char* debugTools) : m_Saved(gGameConfig) {
        m_Text = std::string("DebugTools = ") + debugTools + "\n";
        Qe::SimpleMemoryFileSystem::File& f = m_Files.m_files.add();
        f.name = "Config.cfg";
        // The entry gets a pointer into m_Text, not the text itself. The string is a member so
        // that its bytes stay valid as long as m_Files.
        f.data = m_Text.data();
        f.size = s32(m_Text.size());
        m_Files.setNMaxOpenedFiles(2);
        Qe::String error;
        EXPECT_TRUE(gGameConfig.Read(m_Files, "Config.cfg", error));
        m_Folder = TableRig::MakeFolder({{"docs/", ""}}) + "/docs";
        setDocumentPathOverride(Qe::PureString(m_Folder.data(), int(m_Folder.size())));
    }
    ~DebugToolsScope() {
        gGameConfig = m_Saved;
        setDocumentPathOverride(Qe::PureString(""));
        // The last five characters are "/docs". Cutting them off gives back the root that
        // MakeFolder returned, so the whole tree goes and not just the inner folder.
        TableRig::RemoveFolder(m_Folder.substr(0, m_Folder.size() - 5));
        // The hook is global too. Clearing it here keeps it from leaking into the next test if the
        // current one returns early.
        PlatformLib::SaveFileJob::SetFailureHook(nullptr);
    }
    std::string File() const { return m_Folder + "/DEBUG.SAVE"; }
    bool FileExists() const { return std::filesystem::exists(File()); }
    // A missing file reads as an empty string, so tests that need the file to exist check
    // FileExists first.
    std::string Read() const {
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file when
    // this returns. An existing file is replaced.
    void Write(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }
    // Looking at the whole folder also catches files left under another name than DEBUG.SAVE.
    bool FolderEmpty() const { return std::filesystem::is_empty(m_Folder); }

private:
    cGameConfig m_Saved;
    std::string m_Text;
    Qe::SimpleMemoryFileSystem m_Files;
    std::string m_Folder;
};

constexpr f32 kFrame = 1.0f / 60;
const char* const kDebug = "dbg = TableDebugInterface()\n";

TEST(TableDebugInterface, ASnapshotRestoresTheSavedMoment) {
    // The scope comes before the rig, so the configuration and the folder are in place while the
    // table is built and are put back only after it is gone.
    DebugToolsScope tools("1");
    TableRig rig(TableRig::Minimal() + kDebug);
    rig.Start();
    rig.Frame(kFrame);
    rig.Frame(kFrame);
    const f32 saved = rig.Table().GetLogicTime();
    Call(rig.Find("dbg"), "debugSave");
    ASSERT_TRUE(tools.FileExists());
    // Led by the save-game hash.
    const TSHash hash = TSEngine::GetSaveGameHash(18);
    // The digest takes the first 32 bytes of the file, ahead of the saved state.
    EXPECT_EQ(tools.Read().substr(0, 32), std::string(reinterpret_cast<const char*>(hash.GetDigest()), 32));
    rig.Frame(kFrame);
    // The clock must have moved on, or the equal time after loading would prove nothing.
    EXPECT_NE(rig.Table().GetLogicTime(), saved);
    Call(rig.Find("dbg"), "debugLoad");
    EXPECT_EQ(rig.Table().GetLogicTime(), saved);
    EXPECT_TRUE(rig.Table().m_Started);
}

TEST(TableDebugInterface, WithoutDebugToolsTheFolderIsNotTouched) {
    // Both spellings, the number and the word, must count as off.
    for (const char* value : {"0", "no"}) {
        DebugToolsScope tools(value);
        TableRig rig(TableRig::Minimal() + kDebug);
        rig.Start();
        rig.Frame(kFrame);
        Call(rig.Find("dbg"), "debugSave");
        EXPECT_TRUE(tools.FolderEmpty()) << value;
        // A snapshot someone put there is not read either.
        tools.Write("anything");
        const f32 time = rig.Table().GetLogicTime();
        Call(rig.Find("dbg"), "debugLoad");
        EXPECT_EQ(rig.Table().GetLogicTime(), time) << value;
        EXPECT_EQ(tools.Read(), "anything") << value;
    }
}

TEST(TableDebugInterface, LoadWithoutAFileDoesNothing) {
    DebugToolsScope tools("1");
    TableRig rig(TableRig::Minimal() + kDebug);
    rig.Start();
    rig.Frame(kFrame);
    const f32 time = rig.Table().GetLogicTime();
    // Loading may reset the table, so the number of resets is compared as well: without a file not
    // even that may happen.
    const size_t resets = rig.Play().Calls("reset").size();
    Call(rig.Find("dbg"), "debugLoad");
    EXPECT_EQ(rig.Table().GetLogicTime(), time);
    EXPECT_EQ(rig.Play().Calls("reset").size(), resets);
}

TEST(TableDebugInterface, AFailedSaveKeepsThePreviousSnapshot) {
    DebugToolsScope tools("1");
    TableRig rig(TableRig::Minimal() + kDebug);
    rig.Start();
    tools.Write("previous snapshot");
    // Returning true makes that step fail. At the rename the old file still has its name, so a
    // save broken off there must leave it whole.
    PlatformLib::SaveFileJob::SetFailureHook([](PlatformLib::SaveFileJob::eSaveStep step) {
        return step == PlatformLib::SaveFileJob::SaveStep_Rename;
    });
    Call(rig.Find("dbg"), "debugSave");
    EXPECT_EQ(tools.Read(), "previous snapshot");
    PlatformLib::SaveFileJob::SetFailureHook(nullptr);
    // The same save without the hook replaces the file, which shows that the failed attempt does
    // not block later ones.
    Call(rig.Find("dbg"), "debugSave");
    EXPECT_NE(tools.Read(), "previous snapshot");
}

} }  // namespace QE_TEST_FILE_SCOPE
