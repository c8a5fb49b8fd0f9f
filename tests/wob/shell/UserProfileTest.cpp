// The user profile, its file and its sections; profiles for the damaged
// cases are written byte by byte.
#include "shell/ShellHooks.h"
#include "shell/UserProfile.h"

#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "ShellTestSupport.h"
#include "qe/Checksum.h"
#include "qe/FileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<u8>;

// Little-endian section and file builders for hand-made profiles.
struct Builder {
    Bytes b;
    Builder& u8_(u8 v) { b.push_back(v); return *this; }
    // Low byte first: 0x1234 is stored as 34 12. The wider writers are built on the same order,
    // and s64_ puts the low 32 bits before the high ones.
    Builder& u16_(u16 v) { return u8_(v & 0xFF).u8_(v >> 8); }
    Builder& u32_(u32 v) { for (int i = 0; i < 4; ++i) u8_(static_cast<u8>(v >> (8 * i))); return *this; }
    Builder& s64_(s64 v) { u32_(static_cast<u32>(v)); return u32_(static_cast<u32>(static_cast<u64>(v) >> 32)); }
    // Stores the bit pattern of the float, not its converted value; memcpy is the permitted way to
    // read those bits as an integer.
    Builder& f32_(float v) { u32 x; std::memcpy(&x, &v, 4); return u32_(x); }
    // A section is a 2-byte id, a 4-byte size and the data. The size leaves out those 6 header
    // bytes. Tests that need a false size write the header by hand with u16_() and u32_() instead.
    Builder& section(u16 id, const Bytes& data) {
        u16_(id).u32_(static_cast<u32>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
};

// Puts the 8-byte file header before the sections: their length L in bytes 0 to 3 and their CRC-32
// in bytes 4 to 7. Neither covers the header itself. Since the checksum is computed from whatever
// is passed in, malformed sections framed here get past it and reach the section checks.
Bytes frame(const Bytes& sections) {
    Builder f;
    f.u32_(static_cast<u32>(sections.size()));
    f.u32_(Qe::crc32(sections.data(), static_cast<int>(sections.size())));
    f.b.insert(f.b.end(), sections.begin(), sections.end());
    return f.b;
}

// Gives 13 bytes of data: one version byte and three floats. Callers wrap it with section id 4.
Bytes sfxSection(float sfx, float physical, float music, u8 version = 1) {
    return Builder().u8_(version).f32_(sfx).f32_(physical).f32_(music).b;
}

class UserProfileTest : public testing::Test {
protected:
    void SetUp() override {
        // Profile and keychain are both sent into the test's own folder, so a test neither reads
        // nor changes what the user of the machine has stored.
        setDocumentPathOverride((folder.path() + "/docs").c_str());
        PlatformLib::Keychain::SetFileOverride(folder.file("keychain").c_str());
        Qe::fileSystem->setNMaxOpenedFiles(16);  // as the engine's start does
    }
    void TearDown() override {
        // Saves run on the file worker: none may still write into the
        // folder once it goes.
        PlatformLib::SaveFileJob::WaitForAllSaves();
        // The hooks and overrides are static and outlive the fixture. Resetting them here also
        // covers a test that a failed ASSERT ended before its own cleanup.
        PlatformLib::SaveFileJob::SetFailureHook(nullptr);
        UserProfile::defaultHighscoresHook = nullptr;
        UserProfile::lastPushKeyHook = nullptr;
        UserProfile::startTipKeyHook = nullptr;
        setDocumentPathOverride("");
        PlatformLib::Keychain::SetFileOverride("");
    }

    std::string path() const { return std::string(UserProfile::getProfileName().data(), UserProfile::getProfileName().length()); }
    // The file as any reader of the platform library sees it: after the
    // saves in flight.
    void writeFile(const Bytes& bytes) {
        // Without this wait a save still running on the worker could rename its file over the
        // bytes written here.
        PlatformLib::SaveFileJob::WaitForSaves(UserProfile::getProfileName());
        std::ofstream(path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A missing file gives an empty result, not an error; tests rely on that to see that nothing
    // has been saved yet.
    Bytes readFile() const {
        PlatformLib::SaveFileJob::WaitForSaves(UserProfile::getProfileName());
        std::ifstream in(path(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A new instance that has read the file.
    std::unique_ptr<UserProfile> loaded() {
        auto p = std::make_unique<UserProfile>();
        // Starts the load only; the values can be trusted once finishLoad() has brought it to its
        // end.
        p->init();
        finishLoad(*p);
        return p;
    }
    // The load process reads on the process manager's tick; process()
    // applies it.
    static void finishLoad(UserProfile& p) {
        // The bound turns a load that does not end into a failed test instead of a hang. Passing
        // 0.0f lets process() apply the load without moving the save timer on.
        for (int i = 0; i < 8 && p.isLoadPending(); ++i) {
            PlatformLib::gProcessManager.Update();
            p.process(0.0f);
        }
        // A fatal assertion needs a function returning void, which loaded() is not. It also leaves
        // this function only: the caller carries on with the profile.
        ASSERT_FALSE(p.isLoadPending());
    }
    // Shared by the fresh and the damaged cases. The damaged files carry volumes of 0.2, so a
    // value applied before the damage was noticed would show against the 0.5 expected here.
    static void expectDefaults(UserProfile& p) {
        EXPECT_FLOAT_EQ(p.sfxVolume(), 0.5f);
        EXPECT_FLOAT_EQ(p.physicalSfxVolume(), 0.5f);
        EXPECT_FLOAT_EQ(p.musicVolume(), 0.5f);
        EXPECT_EQ(p.control_nudge(), 18);
        EXPECT_FLOAT_EQ(p.control_nudgeSensitivity(), 0.6f);
        EXPECT_EQ(p.majorPopupScore(), 2147483647);
        EXPECT_EQ(p.tableHudLayout(), 0);
        EXPECT_EQ(p.tableNode(5)->highScoreCount, 0);
    }

    // As a member of the fixture the folder exists before SetUp() and is destroyed after
    // TearDown(), so the wait for saves there comes in time.
    ShellTest::TempFolder folder;
};

TEST_F(UserProfileTest, FreshProfileHasTheDefaults) {
    auto p = loaded();  // no file: a new player, not a damaged one
    expectDefaults(*p);
    EXPECT_FALSE(p->isCorrupt());
    EXPECT_EQ(p->popupScore(), 0);
    EXPECT_TRUE(p->ballTrailEnabled());
    // Table ids run from 0 to 127; the lookup answers null just outside on either side, and
    // callers have to expect that.
    EXPECT_EQ(p->tableNode(-1), nullptr);
    EXPECT_EQ(p->tableNode(128), nullptr);
    EXPECT_NE(p->tableNodeAlt(127), nullptr);
}

// The requests come at 0, 0.25 and 0.5 s. At 0.99 s nothing is written, at 1.0 s one file is. The
// time counts from the first request: if every request restarted it, the save would come at 1.5 s,
// and a steady stream of requests could put it off without end.
TEST_F(UserProfileTest, WritesCoalesceIntoOneTimedSave) {
    UserProfile p;
    p.write();
    p.process(0.25f);
    p.write();
    p.process(0.25f);
    p.write();
    EXPECT_EQ(p.writeRequestCount(), 3);
    p.process(0.49f);
    EXPECT_EQ(p.fileWriteCount(), 0);
    EXPECT_TRUE(readFile().empty());
    p.process(0.01f);  // 1.0 s after the first request
    EXPECT_EQ(p.fileWriteCount(), 1);
    EXPECT_FALSE(readFile().empty());
    p.process(5.0f);
    EXPECT_EQ(p.fileWriteCount(), 1);

    p.forceWrite(true);
    EXPECT_EQ(p.fileWriteCount(), 2) << "at once";
    p.write();
    p.forceWrite(true);
    p.process(2.0f);
    EXPECT_EQ(p.fileWriteCount(), 3) << "a forced write takes the pending request with it";
}

// The values differ from the known defaults, such as nudge 17 against 18 and popup score 5000
// against 0, so a setting dropped on writing or on reading shows up as its default.
TEST_F(UserProfileTest, EverySettingRoundTrips) {
    UserProfile p;
    p.setSfxVolume(0.1f);
    p.setPhysicalSfxVolume(0.2f);
    p.setMusicVolume(0.3f);
    p.setTableHudLayout(0x1234);
    p.setPopupScore(5000);
    p.setMajorPopupScore(90000);
    p.setBallTrailEnabled(false);
    p.setCompetitionNotifyEnabled(false);
    p.screenOrientation() = 3;
    p.setDepth3D(0.75f);
    p.setControl_nudge(17);
    p.SetControl_nudgeSensitivity(0.9f);
    p.setVibrationEnabled(false);
    p.setRateUsCounter(4);
    // Too large for 32 bits, as is the user id below, so a field stored or read at half width
    // would not survive the trip.
    p.tableNode(3)->bestScore = 123456789012LL;
    p.tableNode(3)->flags = 1;
    p.AddLocalHighScore(3, u"XYZ", 500);
    sTableNodeAlt* alt = p.tableNodeAlt(127);
    alt->flags = 2;
    alt->baseTableId = 9;
    alt->installedSkinCount = 2;
    alt->settings = PlatformLib::DataBuffer::Copy("opts", 4);
    alt->settingsWritten = true;
    p.scoreList().AddEntry(900001, 77, PlatformLib::DataBuffer::Copy("xx", 2), 5);
    p.gameServer().SetUserID(0x1122334455667788ull);
    // The call is not a mere query: it counts one showing of stamp 9. With a limit of 3 the loaded
    // profile therefore allows two more and refuses the next.
    EXPECT_TRUE(p.checkStartTip(9, 3));
    p.forceWrite(true);

    auto q = loaded();
    EXPECT_FALSE(q->isCorrupt());
    EXPECT_FLOAT_EQ(q->sfxVolume(), 0.1f);
    EXPECT_FLOAT_EQ(q->physicalSfxVolume(), 0.2f);
    EXPECT_FLOAT_EQ(q->musicVolume(), 0.3f);
    EXPECT_EQ(q->tableHudLayout(), 0x1234);
    EXPECT_EQ(q->popupScore(), 5000);
    EXPECT_EQ(q->majorPopupScore(), 90000);
    EXPECT_FALSE(q->ballTrailEnabled());
    EXPECT_FALSE(q->competitionNotifyEnabled());
    EXPECT_EQ(q->screenOrientation(), 3);
    EXPECT_FLOAT_EQ(q->depth3D(), 0.75f);
    EXPECT_EQ(q->control_nudge(), 17);
    EXPECT_FLOAT_EQ(q->control_nudgeSensitivity(), 0.9f);
    EXPECT_FALSE(q->vibrationEnabled());
    EXPECT_EQ(q->rateUsCounter(), 4);
    EXPECT_EQ(q->tableNode(3)->bestScore, 123456789012LL);
    EXPECT_EQ(q->tableNode(3)->flags, 1u);
    ASSERT_EQ(q->tableNode(3)->highScoreCount, 1);
    EXPECT_TRUE(q->tableNode(3)->highScores[0].getInitials() == Qe::PureUcs2(u"XYZ"));
    EXPECT_EQ(q->tableNodeAlt(127)->flags, 2u);
    EXPECT_EQ(q->tableNodeAlt(127)->baseTableId, 9);
    EXPECT_EQ(q->tableNodeAlt(127)->installedSkinCount, 2);
    ASSERT_TRUE(q->tableNodeAlt(127)->settings);
    EXPECT_EQ(std::string(q->tableNodeAlt(127)->settings->GetData(), 4), "opts");
    EXPECT_TRUE(q->tableNodeAlt(127)->settingsWritten) << "a table reads only settings marked written";
    EXPECT_FALSE(q->tableNodeAlt(126)->settingsWritten);
    ASSERT_EQ(q->scoreList().FindEntry(900001), 0);
    EXPECT_EQ(q->scoreList().GetEntry(0).score, 77);
    EXPECT_EQ(q->scoreList().GetEntry(0).value, 5);
    EXPECT_EQ(q->scoreList().GetEntry(0).flags, 16u);
    EXPECT_EQ(q->gameServer().GetUserID(), 0x1122334455667788ull);
    EXPECT_TRUE(q->checkStartTip(9, 3)) << "the stamp and its count were kept";
    EXPECT_TRUE(q->checkStartTip(9, 3));
    EXPECT_FALSE(q->checkStartTip(9, 3));
}

TEST_F(UserProfileTest, HudWordIsStoredAsThirtyTwoBits) {
    UserProfile p;
    p.setTableHudLayout(0x1234);
    p.forceWrite(true);
    const Bytes file = readFile();
    // The size 5 is one version byte plus four bytes for the word. A word stored in 16 bits would
    // give size 3, and the search would find nothing.
    const u8 expected[] = {7, 0, 5, 0, 0, 0, 1, 0x34, 0x12, 0, 0};  // id, size, version, word
    EXPECT_NE(std::search(file.begin(), file.end(), std::begin(expected), std::end(expected)), file.end());
    EXPECT_EQ(loaded()->tableHudLayout(), 0x1234);
}

// These files are unusual but not damaged. What the reader does not know it steps over by the
// stated size: after the 5 bytes of id 42 it still finds section 4 and its 0.2. The section with
// version 9 is passed over whole, so the default 0.5 stands. An out-of-range volume costs that one
// value, not the file.
TEST_F(UserProfileTest, AcceptedFiles) {
    struct Case {
        const char* what;
        Bytes file;
        float sfx;
    } cases[] = {
        {"empty section area", frame({}), 0.5f},
        {"8 bytes, L 0, CRC 0", Bytes(8, 0), 0.5f},
        {"unknown id 42 of size 5 skipped", frame(Builder().section(42, {1, 2, 3, 4, 5}).section(4, sfxSection(0.2f, 0.2f, 0.2f)).b), 0.2f},
        {"a newer section version skipped", frame(Builder().section(4, sfxSection(0.2f, 0.2f, 0.2f, 9)).b), 0.5f},
        {"bytes after the section area ignored", [] { Bytes f = frame(Builder().section(4, sfxSection(0.3f, 0.3f, 0.3f)).b); f.push_back(0xEE); return f; }(), 0.3f},
        {"a volume out of range takes the default", frame(Builder().section(4, sfxSection(7.0f, 0.5f, 0.5f)).b), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file);
        auto p = loaded();
        EXPECT_FALSE(p->isCorrupt());
        EXPECT_FLOAT_EQ(p->sfxVolume(), c.sfx);
    }
}

TEST_F(UserProfileTest, DamagedFilesKeepTheDefaultsAndMarkCorrupt) {
    const Bytes good = frame(Builder().section(4, sfxSection(0.2f, 0.2f, 0.2f)).b);
    // Builds a table section with one entry whose context id, number of scores and length of
    // initials can be set beyond their limits. Each initial takes 16 bits and each score 64.
    auto tables = [](int contextId, int scores, int initials) {
        Builder s;
        s.u8_(3).u16_(1).u8_(static_cast<u8>(contextId)).s64_(10).u32_(0).u8_(static_cast<u8>(scores));
        for (int i = 0; i < scores; ++i) {
            s.u8_(static_cast<u8>(initials));
            for (int c = 0; c < initials; ++c) s.u16_('A');
            s.s64_(100 - i);
        }
        // The valid volume section comes first on purpose: its 0.2 has been read by the time the
        // table section turns out bad, so the check for defaults proves that a refused file leaves
        // nothing behind.
        return frame(Builder().section(4, sfxSection(0.2f, 0.2f, 0.2f)).section(0, s.b).b);
    };
    auto scoreList = [](int count, u32 extra) {
        Builder s;
        s.u8_(1).u16_(static_cast<u16>(count));
        for (int i = 0; i < (count > 300 ? 1 : count); ++i) {
            s.s64_(0).u32_(0).s64_(0);  // id and score, value and flags (byte count only matters)
            s.u32_(extra);
            for (u32 k = 0; k < extra && k < 8; ++k) s.u8_(0);
        }
        return frame(s.section(0, {}).b);
    };
    Bytes flipped = good;
    flipped[4] ^= 0x01;
    Bytes longL = good;
    // The good file has 19 bytes of sections, 6 of header and 13 of data, so L becomes 20.
    // Changing the lowest byte is enough while L is below 256.
    longL[0] = static_cast<u8>(good.size() - 8 + 1);
    // The section claims 100 bytes and 5 follow. Length and checksum of the file are right, so
    // only the check of the section's size against what is left can catch it.
    Bytes sectionPastEnd = frame(Builder().u16_(4).u32_(100).u8_(1).f32_(0.2f).b);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a flipped CRC byte", flipped},
        {"a flipped data byte", [&] { Bytes f = good; f.back() ^= 0x40; return f; }()},
        {"L beyond the file", longL},
        {"shorter than the header", Bytes{1, 0, 0}},
        {"a section size beyond the file", sectionPastEnd},
        {"a section cut in its header", frame(Builder().u8_(4).u8_(0).u8_(1).b)},
        {"a section too short for its fields", frame(Builder().section(4, Builder().u8_(1).f32_(0.2f).b).b)},
        {"eleven high scores", tables(3, 11, 3)},
        {"context id 128", tables(128, 1, 3)},
        {"four initials", tables(3, 1, 4)},
        {"257 score-list entries", scoreList(257, 0)},
        {"a score-list buffer beyond its bound", scoreList(1, 100000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file);
        auto p = loaded();
        EXPECT_TRUE(p->isCorrupt());
        EXPECT_FALSE(p->isCopied());
        expectDefaults(*p);
        // This save goes to the same path as the next case's file. writeFile() waits for it first,
        // so it cannot land on top of the new bytes.
        p->forceWrite(true);
        EXPECT_FALSE(p->isCorrupt()) << "a forced save clears the mark";
    }
    writeFile(tables(3, 10, 3));
    EXPECT_FALSE(loaded()->isCorrupt()) << "the limits themselves are allowed";
}

TEST_F(UserProfileTest, EveryCutAndEveryFlipIsReadSafely) {
    UserProfile p;
    // High scores, a score-list entry and a settings buffer bring in the parts whose length is
    // given by a count in the file, where a bad byte could do the most harm.
    for (int id = 0; id < 4; ++id) p.AddLocalHighScore(id, u"AB", 1000 + id);
    p.scoreList().AddEntry(1, 2, PlatformLib::DataBuffer::Copy("abc", 3), 0);
    p.tableNodeAlt(1)->settings = PlatformLib::DataBuffer::Copy("settings", 8);
    ProfileWriter out;
    p.serialize(out);
    const Bytes file(out.data(), out.data() + out.size());
    for (size_t n = 0; n < file.size(); ++n) {
        UserProfile q;
        // Every cut gets a copy of exactly n bytes. Passing a smaller length over the full buffer
        // would hide a read past the end, as valid bytes would still lie there.
        Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
        EXPECT_FALSE(q.deserialize(cut.data(), static_cast<int>(cut.size()))) << n;
    }
    // Starts behind the 8-byte header, since flips in the length or the checksum are a matter for
    // the header checks.
    for (size_t i = 8; i < file.size(); ++i) {
        // Flips behind a matching checksum: only the section checks stand.
        Bytes f = file;
        f[i] ^= 0xFF;
        const u32 crc = Qe::crc32(f.data() + 8, static_cast<int>(f.size() - 8));
        // Stores the new checksum low byte first in bytes 4 to 7, where the reader expects it.
        for (int k = 0; k < 4; ++k) f[4 + k] = static_cast<u8>(crc >> (8 * k));
        UserProfile q;
        // The result is ignored because either answer can be right: a flip inside a score still
        // makes a readable file, a flip in a count does not. What must hold in both cases is the
        // bound of 10 scores.
        q.deserialize(f.data(), static_cast<int>(f.size()));
        EXPECT_LE(q.tableNode(0)->highScoreCount, 10);
    }
}

TEST_F(UserProfileTest, FileFromAnotherDeviceIsMarkedCopied) {
    UserProfile p;
    p.setSfxVolume(0.25f);
    ProfileWriter out;
    p.serialize(out);
    Bytes misc = Builder().u8_(1).u8_(0).u32_(0).u32_(0).u8_(0).f32_(0).u8_(0).u32_(0xDEADBEEF).b;
    // Takes the serialized sections without their header, so that section 5 can be added behind
    // them and frame() can compute length and checksum anew. The file is then intact, and what
    // marks it is the content of section 5 alone.
    Bytes sections(out.data() + 8, out.data() + out.size());
    Builder extra;
    extra.b = sections;
    extra.section(5, misc);
    writeFile(frame(extra.b));
    auto q = loaded();
    EXPECT_TRUE(q->isCopied());
    EXPECT_TRUE(q->isCorrupt());
    EXPECT_FLOAT_EQ(q->sfxVolume(), 0.25f) << "a copy keeps its values";
    q->forceWrite(true);
    EXPECT_FALSE(q->isCorrupt());
    EXPECT_FALSE(loaded()->isCopied()) << "saved here, it is this device's";
}

// The save runs on the file worker; its failure comes back to the game
// thread: a warning, and the score list still marked as not saved.
TEST_F(UserProfileTest, InterruptedSaveKeepsTheOldFile) {
    UserProfile p;
    p.setMusicVolume(0.1f);
    p.forceWrite(true);
    ASSERT_TRUE(p.finishSave());
    using Step = PlatformLib::SaveFileJob::eSaveStep;
    // Static, so the hook can read it without a capture. The worker reads it too, but it changes
    // only between saves, after finishSave() has waited for the last one.
    static Step failing;
    for (Step step : {Step::SaveStep_Open, Step::SaveStep_Write, Step::SaveStep_Sync, Step::SaveStep_Close,
                      Step::SaveStep_Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        failing = step;
        PlatformLib::SaveFileJob::SetFailureHook([](Step s) { return s == failing; });
        p.setMusicVolume(0.9f);
        // Set again for every step, since the point is that a failed save leaves the mark
        // standing. Clearing it when the save is merely started would lose the entries if the file
        // was not written.
        p.scoreList().SetChanged(true);
        p.write_(false);
        EXPECT_FALSE(p.finishSave());
        EXPECT_TRUE(p.scoreList().IsChanged());
        PlatformLib::SaveFileJob::SetFailureHook(nullptr);
        // The profile in memory already has 0.9, so reading 0.1 shows that whichever step failed,
        // the old file is still in place and whole.
        auto q = loaded();
        EXPECT_FALSE(q->isCorrupt());
        EXPECT_FLOAT_EQ(q->musicVolume(), 0.1f);
    }
    // With the hook gone the same unsaved values go out, and only this success clears the changed
    // mark.
    p.write_(false);
    EXPECT_TRUE(p.finishSave());
    EXPECT_FALSE(p.scoreList().IsChanged());
    EXPECT_FLOAT_EQ(loaded()->musicVolume(), 0.9f);
}

// process() picks up a finished save's outcome without waiting for it; a
// save requested but not yet made when the program ends is made by flush().
TEST_F(UserProfileTest, SavesFinishOnTheWorkerAndFlushMakesTheRequestedOne) {
    UserProfile p;
    p.setSfxVolume(0.3f);
    p.scoreList().SetChanged(true);
    PlatformLib::SaveFileJob::SetFailureHook([](PlatformLib::SaveFileJob::eSaveStep) { return true; });
    p.forceWrite(true);
    PlatformLib::SaveFileJob::WaitForAllSaves();
    // The hook may go only after the wait: removed earlier, it could miss the steps of the save
    // and let it succeed.
    PlatformLib::SaveFileJob::SetFailureHook(nullptr);
    p.process(0.0f);
    EXPECT_TRUE(p.scoreList().IsChanged()) << "the failed save's outcome, applied by process";
    p.write();
    p.process(0.1f);
    // The one write counted here is the failed one, as the count goes up when a save is started.
    // The new request has waited 0.1 s of its second, so flush() has to make it, which gives 2.
    EXPECT_EQ(p.fileWriteCount(), 1);
    p.flush();
    EXPECT_EQ(p.fileWriteCount(), 2);
    EXPECT_FALSE(p.isSavePending());
    EXPECT_FALSE(p.scoreList().IsChanged());
    EXPECT_FLOAT_EQ(loaded()->sfxVolume(), 0.3f);
}

// The profile-changed moment: after each applied load and each finished
// save, failed or not.
TEST_F(UserProfileTest, EachLoadAndEachFinishedSaveIsAnnounced) {
    static int announced = 0;
    // The counter has to be static because the hook is a plain function, so it is set back here in
    // case the test runs more than once in a process.
    announced = 0;
    struct Counter {
        static void On() { ++announced; }
    };
    shellHooks.onProfileChanged.add(HookRank::Default, &Counter::On);
    auto p = loaded();
    EXPECT_EQ(announced, 1);
    p->forceWrite(true);
    EXPECT_EQ(announced, 1) << "not before the save finished";
    EXPECT_TRUE(p->finishSave());
    EXPECT_EQ(announced, 2);
    PlatformLib::SaveFileJob::SetFailureHook([](PlatformLib::SaveFileJob::eSaveStep) { return true; });
    p->forceWrite(true);
    // When the job is done the failure is known only to the worker side; the announcement comes
    // from process() below, on the thread that calls it.
    PlatformLib::SaveFileJob::WaitForAllSaves();
    PlatformLib::SaveFileJob::SetFailureHook(nullptr);
    p->process(0.0f);
    EXPECT_EQ(announced, 3);
    // The hook list is shared by the whole program, so the counter is taken out again; otherwise
    // the loads and saves of later tests would go on calling it.
    shellHooks.onProfileChanged.remove(&Counter::On);
}

TEST_F(UserProfileTest, LocalHighScores) {
    UserProfile p;
    for (int i = 0; i < 10; ++i) p.AddLocalHighScore(2, u"AAA", 1000 - i * 100);  // 1000 .. 100
    sTableNodeBase* n = p.tableNode(2);
    ASSERT_EQ(n->highScoreCount, 10);
    // The list is full with 100 in last place, and a tie does not displace it. The 101 below does,
    // and its four initials are cut to three.
    p.AddLocalHighScore(2, u"NEW", 100);
    EXPECT_EQ(n->highScores[9].score, 100);
    EXPECT_TRUE(n->highScores[9].getInitials() == Qe::PureUcs2(u"AAA")) << "an equal score to a full list is ignored";
    p.AddLocalHighScore(2, u"ABCD", 101);
    EXPECT_EQ(n->highScores[9].score, 101);
    EXPECT_TRUE(n->highScores[9].getInitials() == Qe::PureUcs2(u"ABC"));
    for (int i = 1; i < 10; ++i) EXPECT_GE(n->highScores[i - 1].score, n->highScores[i].score);

    // Equal scores keep the order of arrival: ONE came first and stays above TWO, while the later
    // TOP goes above both by its score.
    p.AddLocalHighScore(4, u"ONE", 500);
    p.AddLocalHighScore(4, u"TWO", 500);
    p.AddLocalHighScore(4, u"TOP", 900);
    const char16_t* order[] = {u"TOP", u"ONE", u"TWO"};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(p.tableNode(4)->highScores[i].getInitials() == Qe::PureUcs2(order[i])) << i;
    p.AddLocalHighScore(200, u"X", 1);  // outside the context ids: nothing
}

TEST_F(UserProfileTest, DefaultHighScoresFillOnlyEmptyLists) {
    // The hook fills at most max entries and returns how many it wrote; 0 leaves the table without
    // defaults, as for table 3 below. It delivers 5000 before 9000, so finding 9000 first shows
    // that the list sorts what it receives.
    UserProfile::defaultHighscoresHook = [](int contextId, sLocalHighScore* out, int max) {
        if (contextId > 2) return 0;
        int n = 0;
        for (long long score : {5000LL, 9000LL}) {
            if (n == max) break;
            out[n].setInitials(u"AAA");
            out[n++].score = score;
        }
        return n;
    };
    UserProfile p;
    p.AddLocalHighScore(1, u"ME", 42);
    p.SetDefaultLocalHighscores();
    EXPECT_EQ(p.tableNode(0)->highScoreCount, 2);
    EXPECT_EQ(p.tableNode(0)->highScores[0].score, 9000) << "best first";
    EXPECT_EQ(p.tableNode(1)->highScoreCount, 1) << "a list with scores keeps them";
    EXPECT_EQ(p.tableNode(3)->highScoreCount, 0);
}

TEST_F(UserProfileTest, StartTip) {
    UserProfile p;
    // Limit 2 allows stamp 5 twice and refuses the third. Stamp 4 is lower than the last one seen
    // and is refused although it was not shown before. Stamp 6 is higher and starts a new count,
    // and a limit of -1 sets no bound.
    struct Step {
        int stamp, limit;
        bool shown;
    } steps[] = {{5, 2, true}, {5, 2, true}, {5, 2, false}, {4, 2, false}, {6, 2, true}, {6, -1, true}, {6, -1, true}};
    for (const Step& s : steps) EXPECT_EQ(p.checkStartTip(s.stamp, s.limit), s.shown) << s.stamp << "/" << s.limit;

    UserProfile::lastPushKeyHook = [] { return Qe::String("TIP_7"); };
    // With the higher stamp 10 and no limit nothing else stands in the way, so the refusal can
    // only come from the two keys being equal. Once they differ the same call succeeds.
    UserProfile::startTipKeyHook = [] { return Qe::String("TIP_7"); };
    EXPECT_FALSE(p.checkStartTip(10, -1)) << "the push manager showed this tip already";
    UserProfile::startTipKeyHook = [] { return Qe::String("TIP_8"); };
    EXPECT_TRUE(p.checkStartTip(10, -1));
}

TEST_F(UserProfileTest, GameServerKeyNeverReachesTheProfile) {
    UserProfile p;
    p.gameServer().SetUserID(77);
    ASSERT_TRUE(p.gameServer().SetUserKey("k3y"));
    p.forceWrite(true);
    const Bytes file = readFile();
    const std::string key = "k3y";
    EXPECT_EQ(std::search(file.begin(), file.end(), key.begin(), key.end()), file.end());
    // The new instance has the key although the file does not contain it, so it must be kept
    // elsewhere; the user id does travel in the file.
    auto q = loaded();
    EXPECT_EQ(q->gameServer().GetUserID(), 77u);
    EXPECT_TRUE(q->gameServer().GetUserKey() == "k3y");

    // Clearing has to reach both places: after the save a further instance finds neither the id
    // nor the key.
    q->gameServer().ClearSensitiveData();
    q->forceWrite(true);
    auto r = loaded();
    EXPECT_EQ(r->gameServer().GetUserID(), 0u);
    EXPECT_EQ(r->gameServer().GetUserKey().length(), 0);
}

// ---- the profile processes ----------------------------------------------------------

// The save's file work runs on the worker: forceWrite returns while the job
// still waits in its sync, and the next load reads the new bytes.
TEST_F(UserProfileTest, ForceWriteReturnsBeforeTheSyncAndTheNextLoadReadsTheNewBytes) {
    static std::atomic<bool> release{false};
    static std::atomic<bool> inSync{false};
    // Statics keep their values between runs in one process. A release left true would let the job
    // pass its sync unhindered, and a stale inSync would end the wait below too early.
    release = false;
    inSync = false;
    // The hook serves as a brake here, not as a failure: it holds the worker in the sync step and
    // then returns false, so the step goes on as usual.
    PlatformLib::SaveFileJob::SetFailureHook([](PlatformLib::SaveFileJob::eSaveStep step) {
        if (step == PlatformLib::SaveFileJob::SaveStep_Sync) {
            inSync = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    });
    UserProfile p;
    p.setMusicVolume(0.25f);
    p.forceWrite(true);
    while (!inSync) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The count is already 1 while the file does not exist yet, so it tells of saves started, not
    // of saves finished.
    EXPECT_EQ(p.fileWriteCount(), 1);
    EXPECT_FALSE(std::ifstream(path()).good()) << "nothing renamed into place before the sync";
    // Must come before anything that waits for the save. With the worker still held in the hook,
    // finishSave() and the wait in TearDown() would not return.
    release = true;
    auto q = loaded();
    EXPECT_FLOAT_EQ(q->musicVolume(), 0.25f);
    EXPECT_TRUE(p.finishSave());
    PlatformLib::SaveFileJob::SetFailureHook(nullptr);
}

TEST_F(UserProfileTest, TheLoadProcessFinishesInOneStepWithAnErrorForNoFileOrAnEmptyOne) {
    // The first round has no file, the second one of zero length. Both end the same way, with
    // error -1 and no buffer, so a caller cannot tell them apart by the result.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        if (empty) writeFile({});
        PlatformLib::RCOReference<cPinballLoadProfileProcess> load = cPinballLoadProfileProcess::Create();
        EXPECT_TRUE(load->GetName() == Qe::PureString("cPinballLoadProfileProcess"));
        PlatformLib::gProcessManager.Update();
        EXPECT_TRUE(load->IsFinished());
        EXPECT_EQ(load->GetErrorCode(), -1);
        EXPECT_FALSE(load->GetBuffer());
    }
    // Three bytes are too few for a profile, yet the process reports no error. It delivers the raw
    // bytes; judging them is left to the code that parses them.
    writeFile({1, 2, 3});
    PlatformLib::RCOReference<cPinballLoadProfileProcess> load = cPinballLoadProfileProcess::Create();
    PlatformLib::gProcessManager.Update();
    ASSERT_TRUE(load->GetBuffer());
    EXPECT_FALSE(load->HasError());
    EXPECT_EQ(load->GetBuffer()->GetLength(), 3);
}

TEST_F(UserProfileTest, TheSaveProcessFinishesWhenItsJobReports) {
    const u8 bytes[] = {9, 8, 7};
    PlatformLib::RCOReference<cPinballSaveProfileProcess> save =
        cPinballSaveProfileProcess::Create(PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(bytes), 3), true);
    EXPECT_TRUE(save->GetName() == Qe::PureString("cPinballSaveProfileProcess"));
    EXPECT_FALSE(save->GetJob()->RunsImmediately());
    // Waits for the file work only. The process itself learns of the outcome during a manager
    // update, hence the loop, which is bounded so that a lost report fails the test and does not
    // hang it.
    save->GetJob()->WaitUntilDone();
    for (int i = 0; i < 8 && !save->IsFinished(); ++i) PlatformLib::gProcessManager.Update();
    EXPECT_TRUE(save->IsFinished());
    // The extra parentheses keep the commas inside the braces from being taken for further macro
    // arguments.
    EXPECT_EQ(readFile(), (Bytes{9, 8, 7}));
}

// ---- the per-player profile ---------------------------------------------------------

// A handler of its own (the game's is a singleton), let go with the test.
struct OwnHandler {
    PlatformLib::RCOReference<cUserProfileHandler> h{new cUserProfileHandler()};
    int loadedEvents = 0;
    OwnHandler() { h->loaded.Register<OwnHandler, &OwnHandler::onLoaded>(this); }
    // A save still running is waited for first, while the handler it belongs to exists. Then the
    // event lets go of this object, since a later call would reach a counter that is gone, and
    // only after that is the handler shut down.
    ~OwnHandler() {
        if (h->GetSaveJob()) h->GetSaveJob()->WaitUntilDone();
        h->loaded.UnregisterEventHandler(this);
        h->Unregister();
        h->Shutdown_AtExit();
    }
    // The event holds the address of this object. A copy would not be registered, yet its
    // destructor would shut down the handler both of them share.
    OwnHandler(const OwnHandler&) = delete;
    OwnHandler& operator=(const OwnHandler&) = delete;
    void onLoaded() { ++loadedEvents; }
    // Lets a test write handler->Save() for the profile handler, while handler.loadedEvents with a
    // dot is the counter of this wrapper.
    cUserProfileHandler* operator->() { return h.Get(); }
};

TEST_F(UserProfileTest, PerPlayerFilesAreCheckedWithinTheirLengthAndChecksum) {
    const Bytes sfxData = sfxSection(0.1f, 0.2f, 0.3f);
    const Bytes sfxRecord = Builder().section(4, sfxData).b;
    const Bytes unknown = Builder().section(77, {1, 2, 3}).b;
    // The header claims 200 bytes and 13 follow. frame() gives the whole a correct length and
    // checksum, so the section's own size is the only thing wrong.
    Bytes pastTheEnd = Builder().u16_(4).u32_(200).b;
    pastTheEnd.insert(pastTheEnd.end(), sfxData.begin(), sfxData.end());
    Bytes longer = frame(sfxRecord);
    longer[0] += 1;  // L one byte more than the file holds
    Bytes trailing = frame(sfxRecord);
    trailing.push_back(0xEE);  // after the L bytes: not read
    Bytes flipped = frame(sfxRecord);
    flipped[4] ^= 1;
    const struct {
        const char* what;
        Bytes file;
        // Kept apart from readsSfx because a file can load and still leave the volumes at 0.5, as
        // the empty one and the one with an unknown section do.
        bool loads;
        bool readsSfx;
    } cases[] = {
        {"8 bytes, L 0, CRC 0", Builder().u32_(0).u32_(0x00000000).b, true, false},
        {"one section", frame(sfxRecord), true, true},
        {"an unknown section skipped", frame(unknown), true, false},
        {"bytes after the L bytes", trailing, true, true},
        {"L one byte past the file", longer, false, false},
        {"a section past L", frame(pastTheEnd), false, false},
        {"a flipped checksum", flipped, false, false},
        {"shorter than the header", Bytes{1, 2, 3}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnHandler handler;
        EXPECT_EQ(handler->ReadFile(c.file.data(), static_cast<int>(c.file.size())), c.loads);
        // A refused file counts as loaded too, with the defaults in force; only the event tells
        // success from failure.
        EXPECT_TRUE(handler->IsLoaded());
        EXPECT_EQ(handler.loadedEvents, c.loads ? 1 : 0);
        EXPECT_FLOAT_EQ(handler->sfx().sfx, c.readsSfx ? 0.1f : 0.5f);
        EXPECT_FLOAT_EQ(handler->sfx().music, c.readsSfx ? 0.3f : 0.5f);
    }
}

TEST_F(UserProfileTest, PerPlayerSavesWriteOnlyChangesInSectionOrderAndLoadBack) {
    OwnHandler handler;
    EXPECT_FALSE(handler->SaveUserProfile()) << "no player bound";
    handler->Bind(42);
    EXPECT_EQ(handler->GetRequest(), cUserProfileHandler::Request_Load);
    // Bind() merely notes the request, and OnWork() carries it out. For a player without a file
    // this ends as loaded but without the event.
    handler->OnWork(0.0);  // the load: no file yet
    EXPECT_TRUE(handler->IsLoaded());
    EXPECT_EQ(handler.loadedEvents, 0);
    const std::string file(handler->GetFileName().data(), handler->GetFileName().length());
    EXPECT_EQ(file, folder.path() + "/docs/profile_42.dat");
    // Save() is a request as well. OnWork() compares first and creates no job when nothing
    // differs, so the file does not even come into being.
    handler->Save();
    handler->OnWork(0.0);
    EXPECT_FALSE(handler->GetSaveJob()) << "nothing changed: nothing written";
    EXPECT_FALSE(std::ifstream(file).good());

    handler->sfx().music = 0.75f;
    handler->tableHud().layout = 0x1234;
    handler->Save();
    handler->OnWork(0.0);
    ASSERT_TRUE(handler->GetSaveJob());
    handler->GetSaveJob()->WaitUntilDone();
    std::ifstream in(file, std::ios::binary);
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function named bytes.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 8u);
    ProfileReader header(bytes.data(), static_cast<int>(bytes.size()));
    const u32 length = header.u32_();
    EXPECT_EQ(length, bytes.size() - 8);
    EXPECT_EQ(header.u32_(), Qe::crc32(bytes.data() + 8, static_cast<int>(length)));
    std::vector<int> ids;
    // Walks the sections as a reader would: id, size, then a step over the data. A size beyond the
    // end makes ok() false, which ends the loop and fails the check after it.
    while (header.ok() && header.left() > 0) {
        ids.push_back(header.u16_());
        header.bytes(static_cast<int>(header.u32_()));
    }
    EXPECT_TRUE(header.ok());
    // Only volumes and HUD layout were changed, yet five sections are written, in ascending order
    // of id. A change decides whether a save happens, not which sections go into it.
    EXPECT_EQ(ids, (std::vector<int>{0, 3, 4, 7, 8}));
    EXPECT_FALSE(handler->SaveUserProfile()) << "saved: unchanged again";

    OwnHandler again;
    again->Bind(42);
    again->OnWork(0.0);
    EXPECT_EQ(again.loadedEvents, 1);
    EXPECT_FLOAT_EQ(again->sfx().music, 0.75f);
    EXPECT_EQ(again->tableHud().layout, 0x1234u);
}

TEST_F(UserProfileTest, TheSixSettingsAccessorsAnswerTheLocalSections) {
    // This is the game's own handler, with no player bound to it. It is given values unlike those
    // of the profile, so an accessor that answered from it would be noticed.
    cUserProfileHandler* handler = cUserProfileHandler::Get();
    EXPECT_FALSE(handler->IsValid());
    handler->sfx().physical = 0.9f;
    handler->tableHud().layout = 0x7777;
    handler->arcadeFX().popupScore = 5;
    handler->arcadeFX().majorPopupScore = 6;
    handler->arcadeFX().ballTrail = false;
    handler->arcadeFX().competitionNotify = false;
    UserProfile p;
    p.setPhysicalSfxVolume(0.1f);
    // Wider than 16 bits on purpose: 0x1FFFF comes back as 0xFFFF, since only the low 16 bits are
    // kept.
    p.setTableHudLayout(0x1FFFF);
    p.setPopupScore(1);
    p.setMajorPopupScore(2);
    EXPECT_FLOAT_EQ(p.physicalSfxVolume(), 0.1f);
    EXPECT_EQ(p.tableHudLayout(), 0xFFFF);
    EXPECT_EQ(p.popupScore(), 1);
    EXPECT_EQ(p.majorPopupScore(), 2);
    // Neither switch was set on this profile, so true is its own default, while the handler holds
    // false for both.
    EXPECT_TRUE(p.ballTrailEnabled());
    EXPECT_TRUE(p.competitionNotifyEnabled());
    // The handler outlives the test, so its sections go back to their defaults; otherwise tests
    // that run later would find these values.
    handler->sfx().reset();
    handler->tableHud().reset();
    handler->arcadeFX().reset();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
