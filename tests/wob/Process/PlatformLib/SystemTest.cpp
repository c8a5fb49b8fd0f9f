#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
std::string str(Qe::PureString s) { return std::string(s.data(), s.length()); }

struct SystemTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char name[] = "/tmp/platform-system-XXXXXX";
        folder = mkdtemp(name);
        setDocumentPathOverride(Qe::PureString(folder.c_str()));
        Keychain::SetFileOverride(Qe::PureString());
    }
    void TearDown() override {
        setDocumentPathOverride(Qe::PureString());
        std::system(("rm -rf " + folder).c_str());
    }
};
} // namespace

TEST_F(SystemTest, KeychainKeepsEntriesInAPrivateFile) {
    EXPECT_EQ(str(Keychain::GetFilePath()), folder + "/keychain");
    Qe::String value;
    EXPECT_FALSE(Keychain::Get("svc", "user", value));
    ASSERT_TRUE(Keychain::Set("svc", "user", "secret-1"));
    ASSERT_TRUE(Keychain::Set("svc", "other", "x"));
    ASSERT_TRUE(Keychain::Set("svc", "user", "secret-2"));
    ASSERT_TRUE(Keychain::Get("svc", "user", value));
    EXPECT_EQ(str(value), "secret-2");
    EXPECT_FALSE(Keychain::Set("svc", "user", "line\nbreak"));
    struct stat info {};
    ASSERT_EQ(stat((folder + "/keychain").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(Keychain::Remove("svc", "other"));
    EXPECT_FALSE(Keychain::Get("svc", "other", value));
}

// A store that cannot be read may still hold the account key: a write moves
// it aside instead of replacing it, and a second unreadable store does not
// take the first one's place.
TEST_F(SystemTest, KeychainKeepsAnUnreadableStoreBesideTheNewOne) {
    const std::string path = folder + "/keychain";
    for (const char* aside : {"/keychain.unreadable", "/keychain.unreadable.1"}) {
        SCOPED_TRACE(aside);
        // A folder in the file's place cannot be read as a store.
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        std::system(("touch " + path + "/old-entries").c_str());
        Qe::String value;
        EXPECT_FALSE(Keychain::Get("svc", "user", value));
        ASSERT_TRUE(Keychain::Set("svc", "user", "new"));
        ASSERT_TRUE(Keychain::Get("svc", "user", value));
        EXPECT_EQ(str(value), "new");
        struct stat info {};
        ASSERT_EQ(stat((folder + aside + std::string("/old-entries")).c_str(), &info), 0);
        ASSERT_EQ(std::remove(path.c_str()), 0);
    }
}

TEST_F(SystemTest, CacheAndGameDataPaths) {
    System system;
    EXPECT_EQ(str(system.GetCacheFolder()), folder);
    EXPECT_EQ(str(system.GetExternalCacheFilePath("a.dat")), folder + "/a.dat");
    system.SetCacheFolder(Qe::PureString());
    EXPECT_EQ(str(system.GetExternalCacheFilePath("a.dat")), "a.dat");
    EXPECT_EQ(str(system.GetGameDataFilePath("b.cfg")), ".//b.cfg");
    EXPECT_EQ(str(system.GetLanguage()), "us-en");
}

TEST_F(SystemTest, DeviceInfoComesFromTheStandIns) {
    setDeviceTypeOverride("TestDevice1,1");
    setGameVersionCodeOverride("9.8.7");
    System system;
    EXPECT_EQ(str(system.GetDeviceName()), "TestDevice1,1");
    EXPECT_EQ(str(system.GetGameVersionCode()), "9.8.7");
    EXPECT_EQ(str(system.GetOSVersion()).rfind("Linux ", 0), 0u);
    setDeviceTypeOverride(Qe::PureString());
    setGameVersionCodeOverride(Qe::PureString());
}

// The id is read (or made and stored) once per process: the case runs in a
// process of its own, whatever ids earlier cases read.
TEST_F(SystemTest, DeviceIdIsStoredOnceAndStable) {
    QeTest::inFreshProcess([] {
        System system;
        const u64 id = system.GetDeviceID();
        Qe::String stored;
        ASSERT_TRUE(Keychain::Get(System::kKeychainService, System::kKeychainAccount, stored));
        EXPECT_EQ(stored.length(), 36);
        EXPECT_EQ(system.GetDeviceID(), id);
    });
}

} }  // namespace QE_TEST_FILE_SCOPE
