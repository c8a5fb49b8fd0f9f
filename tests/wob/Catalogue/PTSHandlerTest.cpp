// The catalogue package handler: which copy is read, what each member
// gives, what a malformed member leaves, and the hourly update.
#include "wob/Catalogue/support/OnlineFixture.h"

#include "Catalogue/CrossPromotionManager.h"
#include "Catalogue/PreviewTableInfo.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using CatalogueTest::Catalogue;
using CatalogueTest::Entry;
using CatalogueTest::WriteFile;

// Counts the handler's change announcements.
struct ChangeCounter {
    int n = 0;
    void On() { ++n; }
};

// Runs the handler on packages in the test's own application and library folders, or straight from
// memory. The file system's base folder and the handler's static function pointers are shared by
// the process, so TearDown resets them before the base class cleans up.
class CataloguePackage : public CatalogueTest::OnlineFixture {
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        savedBase = Qe::fileSystem_default.m_baseFolder;
        Qe::fileSystem_default.m_baseFolder = Qe::String((App().string() + "/").c_str());
    }
    void TearDown() override
    {
        Qe::fileSystem_default.m_baseFolder = savedBase;
        PTSHandler::s_CreateUpdateProcess = nullptr;
        PTSHandler::s_Uptime = savedUptime;
        PTSHandler::s_IsFlowChanging = savedFlow;
        setCatalogueTodayForTesting(nullptr);
        OnlineFixture::TearDown();
    }
    // The single entry's context id serves as a marker: two packages given different ids can be
    // told apart after reading, even when their versions are equal.
    static Catalogue Versioned(int version, int contextId)
    {
        Catalogue c;
        c.version = std::to_string(version);
        c.previewTables = Entry("E", contextId);
        return c;
    }
    void Read(const Catalogue& c)
    {
        const QePack::Bytes bytes = c.Bytes();
        gPTSHandler.CreateFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
    }
    // -99 stands for an empty handler and cannot be mistaken for the ids the tests use or for the
    // default of -1.
    int FirstContextId() const { return gPTSHandler.GetEntryCount() > 0 ? gPTSHandler.GetEntry(0)->m_ContextID : -99; }

    Qe::String savedBase;
    // These initialisers run when the fixture object is built, before SetUp and the test body, so
    // they catch the pointers before a test replaces them.
    double (*savedUptime)() = PTSHandler::s_Uptime;
    bool (*savedFlow)() = PTSHandler::s_IsFlowChanging;
};

TEST_F(CataloguePackage, TheCachedCopyIsReadWhenItIsNotOlder)
{
    // The application's package has version 8 and context id 1, the cached one id 2. A cached 8
    // wins the tie, 9 wins as newer, and 7 loses to the application's copy.
    struct Case {
        int cached;
        int expected;
    } cases[] = {{8, 2}, {9, 2}, {7, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cached);
        // The handler is global and would otherwise enter this round with the version and entries
        // of the previous one.
        gPTSHandler.Reset();
        WriteFile(App() / "TableCatalog.qep", Versioned(8, 1).Bytes());
        WriteFile(Library() / "TableCatalog.qep", Versioned(k.cached, 2).Bytes());
        QeTest::LogCapture quiet(Qe::WARNING);
        gPTSHandler.Init();
        EXPECT_EQ(FirstContextId(), k.expected);
        EXPECT_EQ(gPTSHandler.GetVersion(), k.expected == 2 ? k.cached : 8);
    }
}

TEST_F(CataloguePackage, AMissingPackageLeavesTheHandlerEmpty)
{
    QeTest::LogCapture quiet(Qe::WARNING);
    gPTSHandler.Init();
    EXPECT_EQ(gPTSHandler.GetVersion(), -1);
    EXPECT_EQ(gPTSHandler.GetEntryCount(), 0);
    WriteFile(App() / "TableCatalog.qep", std::string());
    EXPECT_FALSE(gPTSHandler.LoadFromFile("TableCatalog.qep", false)) << "an empty file is not used";
    // A null buffer must be turned down even though its stated size is positive.
    gPTSHandler.CreateFromBuffer(nullptr, 10);
    EXPECT_EQ(gPTSHandler.GetVersion(), -1);
}

TEST_F(CataloguePackage, ItsMembersGiveEntriesServersAndSettings)
{
    Catalogue c;
    c.version = "4";
    // The CRC is above 2147483647, so it survives only if read as an unsigned number. SkinColor2
    // and GUIIndex are left out on purpose to show their defaults.
    c.previewTables = Entry("A", 1, "  SkinColor1 = 0x336699\n  CRC = 4000000000\n  SkinPath = bigtop\n  New = { Year = 2020 Month = 1 Day = 2 }\n");
    c.extraTables = Entry("B", 2, "  PackageID = pkg_b\n");
    // The blank line counts as a server with an empty address, which gives three entries. The
    // final line break adds none.
    c.servers = "http://one/\n\nhttp://two/\n";
    c.config = "FacebookActor = actor\nRegServerIP = reg.example\nCrossPromotionEnabled = 1\nServerPort = 99\n"
               "OldGameServerIP = 3000000000\nStartTip = { Stamp = 5 Quanty = 2 Key = TIP_KEY DialogType = 3 }\n";
    // The folder must be set before the read, which puts it in front of the skin path. It is reset
    // before the checks, and the entry still says "data/bigtop", so the joined path was stored at
    // that time.
    gApplet.SetGameDataFolder("data/");
    ChangeCounter counter;
    gPTSHandler.GetChangeEvent().Register<ChangeCounter, &ChangeCounter::On>(&counter);
    // The manager lives longer than one test and its load count may not start at zero, so the
    // check is for one more than before.
    const int promotions = cCrossPromotionManager::Get().m_LoadCount;
    Read(c);
    // The counter is a local variable, so it has to be unregistered before it goes out of scope.
    gPTSHandler.GetChangeEvent().UnregisterEventHandler(&counter);
    gApplet.SetGameDataFolder("");
    EXPECT_EQ(counter.n, 1);
    EXPECT_EQ(gPTSHandler.GetVersion(), 4);
    ASSERT_EQ(gPTSHandler.GetEntryCount(), 2);
    const cPreviewTableInfo& a = *gPTSHandler.GetEntry(0);
    // The red byte of 0x336699 is 0x33, and 51 / 255 is 0.2. The second colour was not given, so
    // the line below checks its default.
    EXPECT_FLOAT_EQ(a.m_SkinColor1[0], 0.2f);
    EXPECT_FLOAT_EQ(a.m_SkinColor2[0], 140.0f / 255.0f);
    EXPECT_EQ(a.m_CRC, 4000000000u);
    EXPECT_EQ(a.m_SkinPath, "data/bigtop");
    EXPECT_EQ(a.m_GUIIndex, 1) << "no GUIIndex: the context id";
    ASSERT_NE(a.m_New, nullptr);
    EXPECT_EQ(a.m_New->m_Day, 2);
    EXPECT_NE(a.GetIconTexture(), nullptr);
    EXPECT_EQ(gPTSHandler.GetEntry(1)->m_PackageName, "pkg_b");
    ASSERT_EQ(gPTSHandler.m_DownloadServers.count, 3);
    EXPECT_EQ(gPTSHandler.m_DownloadServers[1], "");
    EXPECT_EQ(gPTSHandler.m_DownloadServers[2], "http://two/");
    EXPECT_EQ(gPTSHandler.m_FacebookActor, "actor");
    EXPECT_EQ(gPTSHandler.GetRegServerIP(), "reg.example");
    EXPECT_EQ(gPTSHandler.m_CrossPromotionEnabled, 1);
    EXPECT_EQ(gPTSHandler.m_ServerPort, 99);
    EXPECT_EQ(gPTSHandler.m_OldGameServerIP, 3000000000u);
    EXPECT_EQ(gPTSHandler.m_StartTip.stamp, 5);
    EXPECT_EQ(gPTSHandler.m_StartTip.key, "TIP_KEY");
    EXPECT_EQ(gPTSHandler.m_StartTip.tableId, -1) << "no TableID";
    EXPECT_EQ(gPTSHandler.m_StartTip.dialogType, 3);
    EXPECT_EQ(cCrossPromotionManager::Get().m_LoadCount, promotions + 1);
    // The manager was given the package and the member inside it as one path, joined by "|".
    EXPECT_EQ(cCrossPromotionManager::Get().m_LastPath, "TableCatalog.qep|CrossPromotion.cfg");
}

TEST_F(CataloguePackage, MissingOrMalformedMembersLeaveThePreviousData)
{
    // This package lays down the values that the second, faulty one must not wipe out.
    Catalogue first;
    first.config = "RegServerIP = reg.example\nStartTip = { Stamp = 5 Quanty = 2 Key = K1 TableID = 3 }\n";
    first.servers = "http://one/\n";
    Read(first);
    Catalogue second;
    second.version = "2";
    second.withServers = false;
    // The start tip has a newer stamp but no Key, so none of it may be taken over. The port starts
    // with digits, yet "12x" must not be read as 12.
    second.config = "StartTip = { Stamp = 9 Quanty = 2 }\nServerPort = 12x\n";
    // One entry carries a number in words, an icon path that climbs out of its folder and a skin
    // path with a folder in it. The stray block is well formed but of a class that is no table
    // entry.
    second.previewTables = Entry("Bad", 5, "  GroupID = five\n  IconTexture = ../up.qet\n  SkinPath = a/b\n") +
                           "Stray = {\n  Class = cDate\n  Year = 2020\n  Month = 1\n  Day = 1\n}\n";
    QeTest::LogCapture log(Qe::WARNING);
    Read(second);
    EXPECT_EQ(gPTSHandler.GetVersion(), 2);
    ASSERT_EQ(gPTSHandler.m_DownloadServers.count, 1) << "no dlc_servers.txt: the servers stay";
    EXPECT_EQ(gPTSHandler.m_StartTip.key, "K1") << "a start tip without Key is ignored";
    EXPECT_EQ(gPTSHandler.m_StartTip.tableId, 3);
    EXPECT_EQ(gPTSHandler.GetRegServerIP(), "reg.example") << "no RegServerIP: the address stays";
    EXPECT_EQ(gPTSHandler.m_ServerPort, 0);
    ASSERT_EQ(gPTSHandler.GetEntryCount(), 1) << "the stray date is dropped";
    const cPreviewTableInfo& bad = *gPTSHandler.GetEntry(0);
    EXPECT_EQ(bad.m_ContextID, 5);
    EXPECT_EQ(bad.m_GroupID, -1) << "a malformed number leaves the default";
    EXPECT_EQ(bad.GetIconTexture(), nullptr) << "an icon name that leaves its folder is refused";
    // The skin path may be empty or consist of the bare data folder, as long as "a/b" was not
    // taken over.
    EXPECT_TRUE(bad.m_SkinPath.isEmpty() || bad.m_SkinPath == gApplet.GetGameDataFolder());
    EXPECT_GE(log.lines.size(), 5u);

    Catalogue noVersion;
    noVersion.withVersion = false;
    Read(noVersion);
    EXPECT_EQ(gPTSHandler.GetVersion(), 2) << "without version.txt a download counts as -1: not used";
}

TEST_F(CataloguePackage, AGroupEntryTakesItsCategoryAsContextId)
{
    Catalogue c;
    // The two groups give their keys in opposite order, because the context id must not depend on
    // whether IsGroup or GuiCategory is read first.
    c.previewTables = Entry("G", -1, "  GuiCategory = 3\n  IsGroup = 1\n") + Entry("H", -1, "  IsGroup = 1\n  GuiCategory = 300\n");
    Read(c);
    ASSERT_EQ(gPTSHandler.GetEntryCount(), 2);
    // The category goes into the top byte: 3 shifted left by 24 bits is 50331648.
    EXPECT_EQ(gPTSHandler.GetEntry(0)->m_ContextID, 50331648);
    // 300 does not fit in eight bits, so its upper part falls off and 0x2C000000 remains. The
    // shift is done unsigned to keep that well defined.
    EXPECT_EQ(gPTSHandler.GetEntry(1)->m_ContextID, static_cast<s32>(300u << 24));
}

TEST_F(CataloguePackage, AnEntryIsNewUpToAndIncludingItsDay)
{
    Catalogue c;
    c.previewTables = Entry("A", 1, "  New = { Year = 2024 Month = 2 Day = 29 }\n") + Entry("B", 2);
    Read(c);
    Qe::DateTime day;
    // The last two dates catch a comparison that looks at month and day without the year: 31
    // December 2023 is still before the day, 1 January 2025 already after it.
    struct Case {
        int year, month, dayOfMonth;
        bool isNew;
    } cases[] = {{2024, 2, 29, true}, {2024, 3, 1, false}, {2023, 12, 31, true}, {2025, 1, 1, false}};
    for (const Case& k : cases) {
        // Days times 86400 gives seconds, which are then moved up by 24 bits. The cast to 64 bits
        // has to come first, as the shifted value is far too large for 32.
        day.set(Qe::BigTime((static_cast<s64>(Qe::daysSinceEpoch(k.year, k.month, k.dayOfMonth)) * 86400) << 24));
        setCatalogueTodayForTesting(&day);
        EXPECT_EQ(gPTSHandler.GetEntry(0)->IsNew(), k.isNew) << k.year << "-" << k.month << "-" << k.dayOfMonth;
        EXPECT_FALSE(gPTSHandler.GetEntry(1)->IsNew());
    }
}

TEST_F(CataloguePackage, ASkinsTournamentIsItsBaseTables)
{
    Catalogue c;
    c.previewTables = Entry("Base", 10, "  BaseTable = 1\n") + Entry("Skin", 11, "  SkinOfTable = 10\n");
    // The tournament names the base table, 10, and runs through January 2024. Table 11 can get it
    // only by way of SkinOfTable, and no entry has the id 12.
    c.tournaments = "T = {\n  Class = cTournamentInfo\n  TableContextID = 10\n"
                    "  From = { Year = 2024 Month = 1 Day = 1 }\n  To = { Year = 2024 Month = 1 Day = 31 }\n}\n";
    Read(c);
    // Called after the read, when the handler already holds both entries.
    gTableInfoHolder.Init();
    Qe::DateTime day;
    day.set(Qe::BigTime((static_cast<s64>(Qe::daysSinceEpoch(2024, 1, 15)) * 86400) << 24));
    setCatalogueTodayForTesting(&day);
    ASSERT_EQ(gPTSHandler.m_Tournaments.count, 1);
    EXPECT_EQ(gPTSHandler.GetTournamentOfTable(11), gPTSHandler.m_Tournaments[0]);
    EXPECT_EQ(gPTSHandler.GetTournamentOfTable(10), gPTSHandler.m_Tournaments[0]);
    EXPECT_EQ(gPTSHandler.GetTournamentOfTable(12), nullptr);
    // 1 February is the day after the tournament's last, so the skin must lose it as well.
    day.set(Qe::BigTime((static_cast<s64>(Qe::daysSinceEpoch(2024, 2, 1)) * 86400) << 24));
    setCatalogueTodayForTesting(&day);
    EXPECT_EQ(gPTSHandler.GetTournamentOfTable(11), nullptr);
}

// The update process: finished at once with what the test gives it.
class FakeUpdate : public cCatalogUpdateProcess {
public:
    // The error is set before the state, so whoever sees the process as finished also sees whether
    // it failed.
    FakeUpdate(int version, QePack::Bytes bytes, bool error)
        : cCatalogUpdateProcess("FakeUpdate", false), m_Version(version), m_Bytes(std::move(bytes))
    {
        if (error) SetError(-1);
        SetState(PlatformLib::eProcessState::Finished);
    }
    int GetNewVersion() const override { return m_Version; }
    PlatformLib::RCOReference<PlatformLib::DataBuffer> GetData() const override
    {
        // With no bytes the result is null and not a buffer of length zero.
        if (m_Bytes.empty()) return nullptr;
        return PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(m_Bytes.data()), static_cast<int>(m_Bytes.size()));
    }

private:
    int m_Version;
    QePack::Bytes m_Bytes;
};

// Stands in for the clock, the flow check and the process factory. The handler takes plain
// function pointers, so the script's state is static; it carries over between tests, and a test
// must set the values it relies on.
struct UpdateScript {
    static inline double now = 0.0;
    static inline int made = 0;
    static inline int askedVersion = 0;
    static inline int nextVersion = 0;
    static inline QePack::Bytes nextBytes;
    static double Uptime() { return now; }
    static bool NotChanging() { return false; }
    // The process returned has already finished, so the handler can collect its result on the next
    // Update without any waiting. The version asked for is kept for the test to check.
    static PlatformLib::RCOReference<cCatalogUpdateProcess> Make(int version)
    {
        ++made;
        askedVersion = version;
        return new FakeUpdate(nextVersion, nextBytes, false);
    }
};

TEST_F(CataloguePackage, UpdatesStartAfterInitThenHourlyAndApplyOnlyNewerPackages)
{
    WriteFile(App() / "TableCatalog.qep", Versioned(8, 1).Bytes());
    PTSHandler::s_Uptime = &UpdateScript::Uptime;
    PTSHandler::s_IsFlowChanging = &UpdateScript::NotChanging;
    PTSHandler::s_CreateUpdateProcess = &UpdateScript::Make;
    UpdateScript::now = 100.0;
    UpdateScript::made = 0;
    UpdateScript::nextVersion = 8;
    // The download has the installed version, 8, but context id 2, so applying it by mistake would
    // show in FirstContextId.
    UpdateScript::nextBytes = Versioned(8, 2).Bytes();
    gPTSHandler.Update(0.016f);
    EXPECT_EQ(UpdateScript::made, 0) << "before Init no update starts";
    QeTest::LogCapture quiet(Qe::WARNING);
    gPTSHandler.Init();
    gPTSHandler.Update(0.016f);
    EXPECT_EQ(UpdateScript::made, 1);
    EXPECT_EQ(UpdateScript::askedVersion, 8);
    // The Update before this one started the process; this one collects it, rejects the equal
    // version and lets the process go.
    gPTSHandler.Update(0.016f);
    EXPECT_EQ(FirstContextId(), 1) << "a download of the same version is not applied";
    EXPECT_EQ(gPTSHandler.m_UpdateProcess.Get(), nullptr);

    // The first update started at 100, so the next is due 3600 seconds later. One second short of
    // that nothing new is made, and one second past it the second process is.
    UpdateScript::now = 100.0 + 3599.0;
    gPTSHandler.Update(0.016f);
    EXPECT_EQ(UpdateScript::made, 1) << "not within the hour";
    UpdateScript::now = 100.0 + 3601.0;
    UpdateScript::nextVersion = 9;
    UpdateScript::nextBytes = Versioned(9, 3).Bytes();
    // Registered after Init, so the announcement of the first read is not counted.
    ChangeCounter counter;
    gPTSHandler.GetChangeEvent().Register<ChangeCounter, &ChangeCounter::On>(&counter);
    // Again it takes two calls: this one makes the process, the next applies version 9.
    gPTSHandler.Update(0.016f);
    EXPECT_EQ(UpdateScript::made, 2);
    gPTSHandler.Update(0.016f);
    gPTSHandler.GetChangeEvent().UnregisterEventHandler(&counter);
    EXPECT_EQ(FirstContextId(), 3);
    EXPECT_EQ(gPTSHandler.GetVersion(), 9);
    EXPECT_EQ(counter.n, 2) << "the read and the update each announce it";
}

} }  // namespace QE_TEST_FILE_SCOPE
