/*
 * Exercises the save and load jobs on real files in a temporary folder that is made and removed
 * around each test. Save and Load run one job each and reduce it to a bool or a text, while Read
 * and Write go straight to the bytes on disk, so a test can save, damage the bytes and load again.
 * The failure hook, the sealing key and the cache folder are process-wide state, so the tests that
 * change them put them back before they end.
 */
#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/System.h"
#include "qe/FileSystem.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
std::string str(Qe::PureString s) { return std::string(s.data(), s.length()); }

struct FileJobTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/platform-files-XXXXXX";
        folder = mkdtemp(name);
        // The engine's start-up gives the file system its streams.
        Qe::fileSystem->setNMaxOpenedFiles(16);
    }
    void TearDown() override {
        // Clears the hook here as well, since a failed ASSERT leaves a test early and the hook
        // would then break the saves of later tests.
        SaveFileJob::SetFailureHook(nullptr);
        std::system(("rm -rf " + folder).c_str());
    }
    std::string Path(const char* name) const { return folder + "/" + name; }

    // Saved inside Start, or `queued` on the file worker and waited for.
    bool Save(const std::string& path, const std::string& data, eFileSecurityLevel level, bool queued = false) {
        // The data goes in with its length, so zero bytes inside it survive; the path is passed as
        // a C string and ends at its first zero.
        RCOReference<SaveFileJob> job(
            new SaveFileJob(Qe::PureString(path.c_str()), DataBuffer::Copy(data.data(), static_cast<int>(data.size())), level));
        if (queued) {
            // The save runs on another thread here, so the wait is needed before the result is
            // looked at.
            job->StartQueued();
            job->WaitUntilDone();
        } else {
            job->Start();
            // Unqueued, Start does the whole save itself: the job is finished on return, without a
            // tick of the process manager.
            EXPECT_TRUE(job->IsFinished());
        }
        EXPECT_TRUE(job->IsDone());
        return !job->HasError();
    }
    // The loaded text, or "<fail>" with the job's error checked.
    std::string Load(const std::string& path, eFileSecurityLevel level, bool deleteAfterLoad = false) {
        RCOReference<LoadFileJob> job(new LoadFileJob(Qe::PureString(path.c_str()), level, deleteAfterLoad));
        job->Start();
        // A missing result is what marks a failed load. An empty file that passes its check still
        // yields a buffer, so it comes back as "" and not as "<fail>".
        if (!job->GetResult()) {
            EXPECT_EQ(job->GetErrorCode(), -1);
            return "<fail>";
        }
        EXPECT_FALSE(job->HasError());
        return std::string(job->GetResult()->GetData(), job->GetResult()->GetLength());
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
};
} // namespace

TEST_F(FileJobTest, EachLevelSavesItsLayoutAndLoadsBack) {
    struct Case {
        eFileSecurityLevel level;
        std::string data;
        size_t fileSize;
    };
    // Plain data is stored as it is, 10 bytes for 10. The checksum layout puts a marker byte and a
    // 32-byte digest in front: 1 + 32 + 10 = 43, and 33 for no data. Sealed files have the marker
    // and then a multiple of 16 bytes: 10 bytes become 1 + 64, and 1000 become 1 + 1056.
    const Case cases[] = {
        {FileSecurity_Plain, "0123456789", 10},
        {FileSecurity_Checksum, "0123456789", 43},
        {FileSecurity_Checksum, "", 33},
        {FileSecurity_Sealed, "0123456789", 65},
        {FileSecurity_Sealed, std::string(1000, 'z'), 1 + 1056},
    };
    for (const Case& c : cases) {
        const std::string path = Path("state.dat");
        ASSERT_TRUE(Save(path, c.data, c.level));
        const std::string bytes = Read(path);
        EXPECT_EQ(bytes.size(), c.fileSize) << c.level;
        // A plain file has no marker; its byte 0 is already data.
        if (c.level != FileSecurity_Plain) {
            EXPECT_EQ(bytes[0], 1);
        }
        if (c.level == FileSecurity_Sealed) {
            EXPECT_EQ(bytes.find("0123456789"), std::string::npos);
        }
        EXPECT_EQ(Load(path, c.level), c.data) << c.level;
        EXPECT_FALSE(Exists(path + ".tmp"));
    }
}

// Empty data still gets a real check value: the SHA-256 of no bytes, each
// digest word in little-endian order, as any other writer of the format
// stores it.
TEST_F(FileJobTest, EmptyChecksummedDataStoresTheHashOfNothing) {
    // Byte 0 is the marker. The digest's first word, e3b0c442 in the usual notation, therefore
    // appears here as 42 c4 b0 e3.
    const unsigned char expected[1 + 32] = {1,    0x42, 0xc4, 0xb0, 0xe3, 0x14, 0x1c, 0xfc, 0x98, 0xc8, 0xf4,
                                            0xfb, 0x9a, 0x24, 0xb9, 0x6f, 0x99, 0xe4, 0x41, 0xae, 0x27, 0x4c,
                                            0x93, 0x9b, 0x64, 0x1b, 0x99, 0x95, 0xa4, 0x55, 0xb8, 0x52, 0x78};
    const std::string foreign(reinterpret_cast<const char*>(expected), sizeof expected);
    RCOReference<DataBuffer> empty(new DataBuffer(0, false));
    // BuildFile makes the file image in memory, so the layout can be compared without a save.
    RCOReference<DataBuffer> built = SaveFileJob::BuildFile(empty.Get(), FileSecurity_Checksum);
    EXPECT_EQ(std::string(built->GetData(), built->GetLength()), foreign);

    const std::string path = Path("empty.dat");
    Write(path, foreign);
    EXPECT_EQ(Load(path, FileSecurity_Checksum), "");
    // The length and marker are right but the digest is zero, which shows that the digest is
    // checked for empty data too.
    std::string zeros(33, '\0');
    zeros[0] = 1;
    Write(path, zeros);
    EXPECT_EQ(Load(path, FileSecurity_Checksum), "<fail>");
}

TEST_F(FileJobTest, DamagedShortOrForeignFilesFailToLoad) {
    const std::string path = Path("f.dat");
    struct Case {
        const char* name;
        eFileSecurityLevel level;
        void (*damage)(std::string&);
    };
    // In the 43-byte checksum file the data starts at offset 33, so offset 40 is the digit '7'. A
    // length of 32 is one below the smallest valid file. The sealed file has 65 bytes: cutting it
    // to 52 leaves 51 after the marker and dropping one byte leaves 63, neither a multiple of 16.
    const Case cases[] = {
        {"level 1, data byte", FileSecurity_Checksum, [](std::string& b) { b[40] ^= 1; }},
        {"level 1, marker", FileSecurity_Checksum, [](std::string& b) { b[0] = 2; }},
        {"level 1, 32 bytes", FileSecurity_Checksum, [](std::string& b) { b.resize(32); }},
        {"level 2, flipped byte", FileSecurity_Sealed, [](std::string& b) { b[30] ^= 0x10; }},
        {"level 2, marker", FileSecurity_Sealed, [](std::string& b) { b[0] = 0; }},
        {"level 2, cut", FileSecurity_Sealed, [](std::string& b) { b.resize(52); }},
        {"level 2, one byte short", FileSecurity_Sealed, [](std::string& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        // Each case damages a freshly saved file, so no damage carries over to the next.
        ASSERT_TRUE(Save(path, "0123456789", c.level));
        std::string bytes = Read(path);
        c.damage(bytes);
        Write(path, bytes);
        EXPECT_EQ(Load(path, c.level), "<fail>") << c.name;
    }
    EXPECT_EQ(Load(Path("missing.dat"), FileSecurity_Plain), "<fail>");
}

TEST_F(FileJobTest, AFileSealedWithAnotherKeyFails) {
    const std::string path = Path("k.dat");
    ASSERT_TRUE(Save(path, "secret", FileSecurity_Sealed));
    const Key128Bit original = GetSaveFileKey();
    Key128Bit other = original;
    // A change in the last of the key's 16 bytes must be enough to make the load fail.
    other.bytes[15] ^= 0xFF;
    SetSaveFileKey(other);
    EXPECT_EQ(Load(path, FileSecurity_Sealed), "<fail>");
    // Later tests share this key. Loading again with it also shows that the failed attempt left
    // the file as it was.
    SetSaveFileKey(original);
    EXPECT_EQ(Load(path, FileSecurity_Sealed), "secret");
}

TEST_F(FileJobTest, DeleteAfterLoadRemovesTheFileEvenWhenItsCheckFails) {
    const std::string path = Path("once.dat");
    ASSERT_TRUE(Save(path, "abc", FileSecurity_Checksum));
    std::string bytes = Read(path);
    // The last byte belongs to the data, so the stored digest no longer matches.
    bytes.back() ^= 1;
    Write(path, bytes);
    EXPECT_EQ(Load(path, FileSecurity_Checksum, true), "<fail>");
    EXPECT_FALSE(Exists(path));
}

TEST_F(FileJobTest, AnInterruptedSaveKeepsThePreviousFile) {
    // Static, because the hook is a lambda without captures and can reach a static variable but
    // not a local one.
    static SaveFileJob::eSaveStep failing;
    const SaveFileJob::eSaveStep steps[] = {SaveFileJob::SaveStep_Open, SaveFileJob::SaveStep_Write,
                                           SaveFileJob::SaveStep_Sync, SaveFileJob::SaveStep_Close,
                                           SaveFileJob::SaveStep_Rename};
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "on the file worker" : "inside Start");
        for (eFileSecurityLevel level : {FileSecurity_Plain, FileSecurity_Checksum, FileSecurity_Sealed}) {
            const std::string path = Path("save.dat");
            ASSERT_TRUE(Save(path, "previous state", level, queued));
            for (SaveFileJob::eSaveStep step : steps) {
                failing = step;
                SaveFileJob::SetFailureHook([](SaveFileJob::eSaveStep s) { return s == failing; });
                // The new data differs in content and length, so any of it that reached the target
                // would show in the load below.
                EXPECT_FALSE(Save(path, std::string(200000, 'n'), level, queued)) << level << " step " << step;
                // Taken off at once, so that one save alone meets the failure.
                SaveFileJob::SetFailureHook(nullptr);
                EXPECT_EQ(Load(path, level), "previous state") << level << " step " << step;
                EXPECT_FALSE(Exists(path + ".tmp")) << level << " step " << step;
            }
            // Five failed saves in a row must leave nothing behind that blocks the next one.
            EXPECT_TRUE(Save(path, "new state", level, queued));
            EXPECT_EQ(Load(path, level), "new state");
        }
    }
}

TEST_F(FileJobTest, ASaveIntoAMissingFolderReportsAnError) {
    // The job does not create missing folders; it reports an error instead.
    EXPECT_FALSE(Save(folder + "/no/such/folder/x.dat", "x", FileSecurity_Plain));
}

TEST_F(FileJobTest, AnUnknownLevelIsFatal) {
    RCOReference<DataBuffer> data = DataBuffer::Copy("x", 1);
    EXPECT_FATAL(SaveFileJob::BuildFile(data.Get(), static_cast<eFileSecurityLevel>(3)));
    // No file "x" exists, yet the call must be fatal: a bad level is not reported as an ordinary
    // failed load.
    EXPECT_FATAL(LoadFileJob::LoadData(Qe::PureString(Path("x").c_str()), static_cast<eFileSecurityLevel>(-1), false));
}

TEST_F(FileJobTest, CacheJobsUseTheCacheFolder) {
    System* system = System::Get();
    // System is shared by the whole process, so its folder is remembered here and restored at the
    // end.
    const Qe::String saved = system->GetCacheFolder();
    system->SetCacheFolder(Qe::PureString(folder.c_str()));
    RCOReference<SaveFileToCacheJob> save(
        new SaveFileToCacheJob("Cache.dat", DataBuffer::Copy("cached", 6), FileSecurity_Checksum));
    save->Start();
    EXPECT_EQ(str(save->GetPath()), Path("Cache.dat"));
    EXPECT_TRUE(Exists(Path("Cache.dat")));
    RCOReference<LoadFileFromCacheJob> load(new LoadFileFromCacheJob("Cache.dat", FileSecurity_Checksum, false));
    load->Start();
    ASSERT_TRUE(load->GetResult());
    EXPECT_EQ(std::string(load->GetResult()->GetData(), 6), "cached");
    // With an empty cache folder the path is the bare name, without a slash in front.
    system->SetCacheFolder(Qe::PureString());
    EXPECT_EQ(str(LoadFileFromCacheJob("Name.dat", FileSecurity_Plain, false).GetPath()), "Name.dat");
    system->SetCacheFolder(saved);
}

} }  // namespace QE_TEST_FILE_SCOPE
