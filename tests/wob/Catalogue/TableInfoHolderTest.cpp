// The table catalogue: merging installed tables and catalogue entries,
// states, order, skins and their profile flags, refreshes and the change
// announcements.
#include "wob/Catalogue/support/OnlineFixture.h"

#include "Catalogue/PreviewTableInfo.h"
#include "Events/CommonEvents.h"
#include "Events/EventHooks.h"
#include "shell/ShellHooks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using CatalogueTest::Catalogue;
using CatalogueTest::Entry;
using CatalogueTest::WriteTableFolder;

// Builds gTableInfoHolder from two sources, table folders written to disk and entry blocks packed
// into an in-memory package, and then queries the merged entries. Boot fixes the order: scan the
// folders, read the package, then Init, so a test writes its folders and any profile flags before
// calling it. Later changes on disk need another refreshFsTableInfo followed by Update. The
// holder, the profile and the hooks are globals shared by the tests, and the fixture's SetUp and
// TearDown reset the state around each one.
class TableCatalogue : public CatalogueTest::OnlineFixture {
protected:
    void Read(const Catalogue& catalogue)
    {
        // The package goes over as a bare pointer and a length, so the local keeps the buffer
        // alive for the whole call.
        const QePack::Bytes bytes = catalogue.Bytes();
        gPTSHandler.CreateFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Reads the folders and the catalogue, then builds the catalogue.
    void Boot(const Catalogue& catalogue)
    {
        refreshFsTableInfo();
        Read(catalogue);
        gTableInfoHolder.Init();
    }
    // Looks up an entry that the test expects to exist. A missing id throws with its number, which
    // fails the test instead of dereferencing null. The returned reference does not own the entry.
    cTableInfoBase& At(int contextId)
    {
        cTableInfoBase* e = gTableInfoHolder.FindTableInfoPtrByContextID(contextId).get();
        if (!e) throw std::runtime_error("no entry " + std::to_string(contextId));
        return *e;
    }
};

TEST_F(TableCatalogue, InstalledEntriesSortBeforeCatalogueOnlyOnes)
{
    // The catalogue entry has GUI index 0 and the installed one 3, so sorting by index alone would
    // put the catalogue entry first.
    WriteTableFolder(App() / "t3", Cfg(3, "guiIndex=3\nsystemachievement07=77\n"));
    Catalogue c;
    c.previewTables = Entry("Zero", 40, "  GUIIndex = 0\n");
    Boot(c);
    EXPECT_EQ(At(3).GetAchivementNum(), 0) << "ids count from index 00, which is missing";
    EXPECT_EQ(At(3).GetAchivementId(7), 77);
    ASSERT_EQ(gTableInfoHolder.GetTableInfoCount(), 2);
    EXPECT_EQ(gTableInfoHolder.GetTableInfo(0)->m_ContextID, 3);
    EXPECT_EQ(cTableInfoBase::GUIFunctor::key(*gTableInfoHolder.GetTableInfo(0)), 3);
    // Index 0 without an installed table gives key 2048, while the installed table keeps its plain
    // index 3. Since 3 is below 2048, the installed table leads.
    EXPECT_EQ(cTableInfoBase::GUIFunctor::key(*gTableInfoHolder.GetTableInfo(1)), 2048);
    EXPECT_EQ(gTableInfoHolder.FindTableInfoByContextID(40), 1);
    EXPECT_EQ(gTableInfoHolder.FindTableInfoByContextID(41), -1);
    EXPECT_EQ(gTableInfoHolder.FindTableInfoPtrByContextID(41).get(), nullptr);
    // With two entries the valid positions are 0 and 1. One past the end and -1 both give a null
    // pointer rather than a failure.
    EXPECT_EQ(gTableInfoHolder.GetTableInfo(2).get(), nullptr);
    EXPECT_EQ(gTableInfoHolder.GetTableInfo(-1).get(), nullptr);
}

TEST_F(TableCatalogue, CatalogueEntriesTakeTheirStateFromTheirKeys)
{
    // Each row changes one thing against row 54, which has a usable icon and no extra key and so
    // gets state 3. An empty icon name and a name the package does not hold both end in state 0
    // and hide the entry.
    struct Case {
        int id;
        std::string more;
        std::string icon;
        int state;
        bool visible;
    } cases[] = {
        {50, "  Announced = 0\n", "cat_icon.qet", 1, false},
        {51, "  ComingSoon = 1\n", "cat_icon.qet", 2, true},
        {52, "", "", 0, false},
        {53, "", "missing_icon.qet", 0, false},
        {54, "", "cat_icon.qet", 3, true},
    };
    Catalogue c;
    for (const Case& k : cases) c.previewTables += Entry("E" + std::to_string(k.id), k.id, k.more, k.icon);
    {
        // Entry 53 names an icon that is not in the package, so the capture surrounds the boot and
        // ends before the checks.
        QeTest::LogCapture quiet(Qe::WARNING);
        Boot(c);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(At(k.id).m_State, k.state);
        EXPECT_EQ(At(k.id).IsVisible(), k.visible);
        // No folder was written for these ids, so even the visible entries cannot be started.
        EXPECT_FALSE(At(k.id).IsStartable());
    }
    EXPECT_NE(At(54).GetIconTexture(), nullptr);
    EXPECT_EQ(At(54).GetIconTextureUnlocked(), At(54).GetIconTexture()) << "no second icon: the first";
}

TEST_F(TableCatalogue, AnInstalledTableListedInTheCatalogueIsOneEntryWithBothSources)
{
    std::string ids;
    // Writes systemachievement00=100 up to systemachievement14=114. The numbers are padded to two
    // digits and have no gap, because counting stops at a missing index.
    for (int i = 0; i < 15; ++i) ids += "systemachievement" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=" + std::to_string(100 + i) + "\n";
    // Version 2 here against UpdatetoVersion 3 in the catalogue is what makes an update available.
    // The PITid of -1 leaves the platform id to the catalogue.
    WriteTableFolder(App() / "t7", Cfg(7, "version=2\nPITid=-1\n" + ids));
    Catalogue c;
    c.previewTables = Entry("Seven", 7, "  UpdatetoVersion = 3\n  PLTID = 77\n  NameKey = SEVEN\n  FileName = big_top.qep\n") +
                      Entry("Eight", 8, "  PackageName = pack8\n");
    Boot(c);
    ASSERT_EQ(gTableInfoHolder.GetTableInfoCount(), 2);
    cTableInfoBase& seven = At(7);
    EXPECT_EQ(seven.m_State, 6);
    EXPECT_TRUE(seven.IsStartable());
    EXPECT_NE(seven.m_Preview, nullptr);
    EXPECT_TRUE(seven.IsUpdateAvailable());
    // The name is rebuilt from its 16-bit units and its length so that it can be compared with a
    // u"" literal.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(seven.GetName().data()), seven.GetName().length()), u"Table 7");
    EXPECT_EQ(seven.GetAchivementNum(), 15);
    EXPECT_EQ(seven.GetAchivementId(14), 114);
    // Fifteen ids take the indexes 0 to 14, so index 15 is the first one outside and gives -1.
    EXPECT_EQ(seven.GetAchivementId(15), -1);
    EXPECT_EQ(seven.GetPLTID(), 77) << "the description has none: the catalogue's";
    EXPECT_EQ(seven.GetFileName(false), "big_top");
    EXPECT_EQ(seven.GetFileName(true), "big_top.qep");
    // PackageName was given without an extension, and the full name still ends in .qep. A FileName
    // that already has the extension does not get a second one.
    EXPECT_EQ(At(8).GetFileName(true), "pack8.qep");
    EXPECT_EQ(At(8).GetFileName(false), "pack8");
    // Entry 8 sets none of these keys and has no folder, so the values from here on are the
    // defaults.
    EXPECT_EQ(At(8).GetRequiredAppVersion(), 1);
    EXPECT_EQ(At(8).GetAchivementNum(), 0);
    EXPECT_EQ(At(8).GetComingSoonMsgKey(), "COMING_SOON_MESSAGE");
    EXPECT_TRUE(At(8).GetDataPath().isEmpty());
}

TEST_F(TableCatalogue, AGroupEntryIsKnownByItsCategory)
{
    Catalogue c;
    c.previewTables = Entry("Group", -1, "  IsGroup = 1\n  GuiCategory = 2\n") +
                      Entry("Member", 60, "  GuiCategory = 2\n  GUIIndex = 4\n") +
                      Entry("Other", 61, "  GuiCategory = 2\n  GUIIndex = 1\n");
    Boot(c);
    // The group was written with context id -1 and is found under 33554432, which is its category
    // 2 shifted left by 24 bits.
    cTableInfoBase& group = At(33554432);
    EXPECT_TRUE(group.IsGroup());
    // Members 60 and 61 share category 2. Entry 61 wins with GUI index 1 against 4, although it is
    // written later in the catalogue.
    EXPECT_EQ(gTableInfoHolder.GetFirstTableContextIDFromThisGroup(2), 61);
    EXPECT_EQ(gTableInfoHolder.GetFirstTableContextIDFromThisGroup(9), 61) << "none of it: the first entry";
    EXPECT_EQ(gTableInfoHolder.GetFirstTableContextIDFromThisGroup(-1), 61);
}

TEST_F(TableCatalogue, ARefreshWithoutATableGivesItsEntryTheCatalogueStateOrHidesIt)
{
    WriteTableFolder(App() / "t3", Cfg(3));
    WriteTableFolder(App() / "t4", Cfg(4));
    Catalogue c;
    c.previewTables = Entry("Three", 3, "  ComingSoon = 1\n");
    Boot(c);
    EXPECT_EQ(At(3).m_State, 6);
    EXPECT_EQ(At(4).m_State, 6);
    // Taken after Boot, so the checks count just the changes made from here on.
    const u32 changes = gTableInfoHolder.GetChangeCounter();
    gTableInfoHolder.Update();
    EXPECT_EQ(gTableInfoHolder.GetChangeCounter(), changes) << "the same stamp: nothing to do";

    // Both tables go before a single rescan, so one Update handles both and the counter rises by
    // one, not two.
    std::filesystem::remove_all(App() / "t3");
    std::filesystem::remove_all(App() / "t4");
    refreshFsTableInfo();
    gTableInfoHolder.Update();
    EXPECT_EQ(gTableInfoHolder.GetChangeCounter(), changes + 1);
    // Entry 3 falls back to its ComingSoon key and gets state 2. Entry 4 has no catalogue block,
    // so it stays findable but drops to state 0 and loses its icon.
    EXPECT_EQ(At(3).m_State, 2);
    EXPECT_FALSE(At(3).m_Installed);
    EXPECT_EQ(At(4).m_State, 0);
    EXPECT_EQ(At(4).GetIconTexture(), nullptr);
}

TEST_F(TableCatalogue, ABaseTableTakesItsSkinsStateAndTheSkinTheProfileSelected)
{
    WriteTableFolder(App() / "s1", Cfg(11, "skinOfTable=10\nguiIndex=1\n"));
    WriteTableFolder(App() / "s2", Cfg(12, "skinOfTable=10\nguiIndex=2\n"));
    Catalogue c;
    // By itself Announced = 0 would give state 1. The state 6 checked below must therefore come
    // from the installed skins.
    c.previewTables = Entry("Base", 10, "  BaseTable = 1\n  Announced = 0\n");
    // The flag has to be set before Boot, which reads it while linking. Skin 12 is chosen because
    // it has the higher GUI index, so simply taking the first skin would not pass.
    userProfile.tableNodeAlt(12)->flags |= 2;
    Boot(c);
    cTableInfoBase& base = At(10);
    EXPECT_EQ(base.m_State, 6);
    ASSERT_EQ(base.GetSkinCount(), 2);
    EXPECT_EQ(base.m_ActiveSkin, 12);
    ASSERT_NE(base.GetTableInfo(cTableInfoBase::TTL_Installed), nullptr);
    // The base has no folder of its own, so asking it for the installed table gives that of its
    // active skin, 12.
    EXPECT_EQ(base.GetTableInfo(cTableInfoBase::TTL_Installed)->contextId, 12);
    // Linking also writes to the profile: the skin's node gets the id of its base, and the base's
    // node gets the number of installed skins.
    EXPECT_EQ(userProfile.tableNodeAlt(11)->baseTableId, 10);
    EXPECT_EQ(userProfile.tableNodeAlt(10)->installedSkinCount, 2);
    EXPECT_EQ(At(11).GetBaseTable(), &base);

    const int writes = userProfile.writeRequestCount();
    // An id that is not among the skins changes nothing and requests no profile write.
    base.SetActiveSkin(99);
    EXPECT_EQ(base.m_ActiveSkin, 12) << "not one of its skins";
    EXPECT_EQ(userProfile.writeRequestCount(), writes);
    base.SetActiveSkin(11);
    EXPECT_EQ(base.GetActiveSkin()->m_ContextID, 11);
    // Selecting a skin sets the flag on its node and clears it on the previous one, so one skin is
    // marked at a time. Both changes share one write request.
    EXPECT_EQ(userProfile.tableNodeAlt(11)->flags & 2, 2u);
    EXPECT_EQ(userProfile.tableNodeAlt(12)->flags & 2, 0u);
    EXPECT_EQ(userProfile.writeRequestCount(), writes + 1);
    EXPECT_EQ(base.GetTableInfo(cTableInfoBase::TTL_Installed)->contextId, 11);
}

TEST_F(TableCatalogue, SkinsOutsideTheProfilesIdsAreLeftAlone)
{
    WriteTableFolder(App() / "s1", Cfg(200, "skinOfTable=-100\n"));
    Catalogue c;
    c.previewTables = Entry("Base", -100, "  BaseTable = 1\n");
    Boot(c);
    cTableInfoBase& base = At(-100);
    EXPECT_EQ(base.m_State, 6);
    // Choosing the skin must still work in memory with these ids.
    base.SetActiveSkin(200);
    EXPECT_EQ(base.GetTableInfo(cTableInfoBase::TTL_Installed)->contextId, 200);
    // No check follows, so this call passes by returning normally.
    gTableInfoHolder.OnProfileLoaded();
}

// Two catalogue entries that name each other as base: only the first one
// read is linked (an entry links when it is made), so no ring forms and the
// walks down the skins end.
TEST_F(TableCatalogue, ARingOfSkinsEndsTheWalks)
{
    Catalogue c;
    // The year 2999 keeps entry A new whatever day the test runs. B has no such date, so B can
    // count as new only through its skin A.
    c.previewTables = Entry("A", 20, "  BaseTable = 1\n  SkinOfTable = 21\n  PLTID = 5\n  New = { Year = 2999 Month = 1 Day = 1 }\n") +
                      Entry("B", 21, "  BaseTable = 1\n  SkinOfTable = 20\n  PLTID = 6\n");
    Boot(c);
    EXPECT_EQ(At(20).GetSkinCount(), 0);
    ASSERT_EQ(At(21).GetSkinCount(), 1);
    EXPECT_EQ(At(21).GetSkin(0), &At(20));
    // Entry 20 has no skins and no hidden table, so the walk ends there with null.
    EXPECT_EQ(At(20).GetTableInfo(cTableInfoBase::TTL_Hidden), nullptr);
    EXPECT_TRUE(At(21).IsNewTable());
    EXPECT_EQ(At(21).GetPLTID(), 5) << "the base answers for its active skin";
}

TEST_F(TableCatalogue, AChangeFiresTheHoldersEventThenOneTablesChangedEvent)
{
    struct Spy {
        std::string trace;
        void Holder() { trace += 'h'; }
        void Event(cObjectPtr) { trace += 'e'; }
    } spy;
    // Each handler adds its own letter, so the trace shows both the order and that each ran once.
    gTableInfoHolder.GetTablesChangedEvent().Register<Spy, &Spy::Holder>(&spy);
    cTablesChangedEvent::s_ClassRTI.m_Event.Register<Spy, &Spy::Event>(&spy);
    gTableInfoHolder.OnTablesChanged();
    EXPECT_EQ(spy.trace, "he");
    EXPECT_EQ(gTableInfoHolder.GetChangeCounter(), 1u);
    // Both events outlive this test and hold the address of a local object, so the handlers must
    // be taken off before spy goes away.
    gTableInfoHolder.GetTablesChangedEvent().UnregisterEventHandler(&spy);
    cTablesChangedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&spy);
}

TEST_F(TableCatalogue, EventsReadTheCatalogueThroughTheirSlots)
{
    // Asked before Boot on purpose: without a built catalogue the lookups answer -1 and 0.
    EXPECT_EQ(eventHooks.PlatformTableId(3), -1) << "empty slots: no entry";
    EXPECT_EQ(eventHooks.EntryCount(), 0);
    WriteTableFolder(App() / "t3", Cfg(3, "PITid=33\n"));
    // An empty catalogue adds no entries, so everything read below comes from the folder.
    Boot(Catalogue());
    EXPECT_EQ(eventHooks.PlatformTableId(3), 33);
    EXPECT_TRUE(eventHooks.IsStartable(3));
    EXPECT_FALSE(eventHooks.IsStartable(4));
    EXPECT_EQ(eventHooks.EntryCount(), 1);
    EXPECT_EQ(eventHooks.ContextIdAt(0), 3);
    EXPECT_EQ(eventHooks.ContextIdAt(1), -1);
    EXPECT_EQ(eventHooks.TableName(3).length(), 7);
}

TEST_F(TableCatalogue, BootRunsTheHandlerTheListAndTheCatalogueInOrder)
{
    WriteTableFolder(App() / "t3", Cfg(3));
    installOnlineServices();
    // The repeated call is deliberate; the handler counts at the end show that it added nothing.
    installOnlineServices();
    // Static because the member functions of a local struct cannot reach ordinary locals. It is
    // cleared in case the test runs again in the same process.
    static std::string trace;
    trace.clear();
    const u32 stamp = tableInfoStamp;
    struct Probe {
        // Each probe writes a capital when the following step has not run yet: no update time set,
        // no tables listed, no catalogue entries. A step that came too early would leave a small
        // letter.
        static void AfterHandler() { trace += gPTSHandler.m_NextUpdateTime == 0.0f ? "P" : "p"; }
        static void AfterInitialize() { trace += tableInfo.count == 0 ? "I" : "i"; }
        static void AfterRefresh() { trace += gTableInfoHolder.GetTableInfoCount() == 0 ? "R" : "r"; }
    };
    // One above a step's rank places the probe directly behind that step.
    shellHooks.onLoadGameData.add(HookRank::PtsHandlerInit + 1, &Probe::AfterHandler);
    shellHooks.onLoadGameData.add(HookRank::TableInfo + 1, &Probe::AfterInitialize);
    shellHooks.onLoadGameData.add(HookRank::FsTableInfo + 1, &Probe::AfterRefresh);
    {
        QeTest::LogCapture quiet(Qe::WARNING);
        shellHooks.onLoadGameData();
    }
    // The probes come off before the counts are taken, so count() sees just the installed
    // handlers.
    shellHooks.onLoadGameData.remove(&Probe::AfterHandler);
    shellHooks.onLoadGameData.remove(&Probe::AfterInitialize);
    shellHooks.onLoadGameData.remove(&Probe::AfterRefresh);
    EXPECT_EQ(trace, "PIR");
    // The stamp rises by one, so the folders were scanned once in spite of the double install.
    EXPECT_EQ(tableInfoStamp, stamp + 1);
    EXPECT_EQ(gTableInfoHolder.GetTableInfoCount(), 1);
    EXPECT_EQ(shellHooks.onLoadGameData.count(), 4) << "a second install registers nothing twice";
    EXPECT_EQ(shellHooks.onAfterSubSteps.count(), 3);
}

} }  // namespace QE_TEST_FILE_SCOPE
