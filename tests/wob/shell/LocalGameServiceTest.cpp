// The local game service's file: saved atomically with a checksum, read
// back whole, and a damaged file starting an empty service.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "ShellTestSupport.h"
#include "qe/FileSystem.h"
#include "shell/GameServiceGlue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ShellTest::TempFolder;

// Each test starts with a fresh temporary folder and a service that Preload has filled. The
// document path points into that folder, so saving and loading stay within one test's own files.
class LocalService : public testing::Test {
protected:
    void SetUp() override {
        Qe::fileSystem->setNMaxOpenedFiles(16);  // as the engine's start does
        setDocumentPathOverride((folder.path() + "/docs").c_str());
        Preload(service);
    }
    void TearDown() override { setDocumentPathOverride(""); }

    // Static and handed its service, so the damage test can fill a second one with the same data.
    // The result is two players, one board with two entries (G:2 at 40, G:100 at 12) and one
    // unlocked achievement.
    static void Preload(LocalGameService& s) {
        s.AddPlayer("G:100", "Me");
        s.AddPlayer("G:2", "Ann");
        s.SetScore("VP_LB_ProScore", "G:2", 40);
        s.SetScore("VP_LB_ProScore", "G:100", 12);
        s.SetScore("VP_LB_ProScore", "G:100", 9);  // a lower score is not kept
        s.AddUnlocked("G:100", "VP_ACH_1001");
    }
    std::vector<char> Bytes() const {
        // The reference keeps the buffer alive until its bytes are copied into the vector, which
        // the caller may then change freely.
        const PlatformLib::RCOReference<PlatformLib::DataBuffer> b = service.Serialize();
        return std::vector<char>(b->GetData(), b->GetData() + b->GetLength());
    }

    TempFolder folder;
    LocalGameService service;
};

TEST_F(LocalService, SavedDataLoadsTheSame) {
    service.SetPersistent(true);
    service.Save();
    // Save leaves the writing to a job. Without this wait, Load could look for the file before it
    // is complete.
    PlatformLib::SaveFileJob::WaitForAllSaves();
    LocalGameService loaded;
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.m_Players.count, 2);
    const LocalGameService::Board* board = loaded.FindBoard("VP_LB_ProScore");
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->entries.count, 2);
    // Index 1 is G:100's entry; 12 shows that the later score of 9 did not replace it.
    EXPECT_EQ(board->entries[1].value, 12);
    EXPECT_TRUE(loaded.IsUnlocked("G:100", "VP_ACH_1001"));
    EXPECT_FALSE(loaded.IsUnlocked("G:2", "VP_ACH_1001"));
}

TEST_F(LocalService, DamagedBytesGiveAnEmptyService) {
    const std::vector<char> good = Bytes();
    // Each case spoils one thing in a fresh copy of the good bytes, so a refusal has a single
    // cause.
    std::vector<std::vector<char>> damaged;
    damaged.push_back(std::vector<char>(good.begin(), good.end() - 1));  // cut short
    damaged.push_back(good);
    damaged.back()[0] ^= 1;  // another magic
    damaged.push_back(good);
    damaged.back()[7] = 9;  // a newer version
    damaged.push_back(good);
    damaged.back().push_back(0);  // a byte too many
    damaged.push_back(good);
    damaged.back()[8] = 0x7F;  // a player count the bytes cannot hold
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        LocalGameService s;
        // Filled first, so the zero counts below show that a failed Deserialize also drops what
        // the service held before.
        Preload(s);
        EXPECT_FALSE(s.Deserialize(damaged[i].data(), static_cast<int>(damaged[i].size())));
        EXPECT_EQ(s.m_Players.count, 0);
        EXPECT_EQ(s.m_Boards.count, 0);
        EXPECT_EQ(s.m_Unlocked.count, 0);
    }

    // A file whose bytes were changed fails its checksum: empty at start.
    service.SetPersistent(true);
    service.Save();
    PlatformLib::SaveFileJob::WaitForAllSaves();
    {
        // Opening with in and out together keeps the file's contents. The last byte is overwritten
        // in place, so the length stays right, and the end of the block closes the stream before
        // Load reads.
        const Qe::String path = service.GetFilePath();
        std::fstream file(std::string(path.data(), static_cast<size_t>(path.length())), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        file.put('\x55');
    }
    LocalGameService loaded;
    EXPECT_FALSE(loaded.Load());
    EXPECT_EQ(loaded.m_Players.count, 0);
    // Nothing here called SetPersistent on this object: Load switches persistence on even when it
    // returns false.
    EXPECT_TRUE(loaded.IsPersistent()) << "the next change is saved over it";
}

TEST_F(LocalService, SystemVersionsCompareByNumber) {
    // Parts compare as numbers, so 10.2 is above 7.0 although "1" sorts before "7" as text.
    // Missing parts count as zero: 7 equals 7.0.0. The empty version is below 7.0.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"6.1", "7.0", -1}, {"7.0", "7.0", 0}, {"10.2", "7.0", 1}, {"7", "7.0.0", 0}, {"7.0.1", "7.0", 1},
                 {"", "7.0", -1}};
    for (const auto& c : cases) EXPECT_EQ(compareSystemVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

} }  // namespace QE_TEST_FILE_SCOPE
