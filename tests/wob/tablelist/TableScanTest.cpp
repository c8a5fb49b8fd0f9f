// The scan of the table folders: what is listed from where, skins and
// their bases, icons and their references, the stamp.
#include "wob/Catalogue/support/OnlineFixture.h"

#include "qe/Texture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using CatalogueTest::OnlineFixture;
using CatalogueTest::WriteFile;
using CatalogueTest::WriteTableFolder;
using CatalogueTest::WriteTablePackage;

class TableScan : public OnlineFixture {};

// Copies by length into a std::string, so that paths compare with those built by std::filesystem.
std::string Str(const Qe::String& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

// Six items lie in the three roots and three are listed. The second table with id 3 is a
// duplicate, one folder has no description and one .qep file is no package.
TEST_F(TableScan, FoldersAndPackagesOfTheThreeRootsAreListedAndTheFirstContextIdWins)
{
    WriteTableFolder(App() / "alpha", Cfg(3));
    WriteTablePackage(Library() / "beta.qep", Cfg(4));
    // The extra version line tells the two copies of id 3 apart: had this one won, version would
    // be 9 below instead of 0.
    WriteTablePackage(Library() / "alpha_again.qep", Cfg(3, "version=9\n"));
    WriteTablePackage(Caches() / "gamma.qep", Cfg(5));
    WriteFile(App() / "not_a_table" / "readme.txt", std::string("x"));
    WriteFile(Caches() / "broken.qep", std::string("not a package at all"));
    // The stamp is global and outlives a single test, so only its change is checked, not its
    // value.
    const u32 stamp = tableInfoStamp;
    {
        QeTest::LogCapture quiet(Qe::WARNING);
        refreshFsTableInfo();
    }
    EXPECT_EQ(tableInfoStamp, stamp + 1);
    ASSERT_EQ(tableInfo.count, 3);
    const int alpha = findTableInfoByContextId(3);
    // findTableInfoByContextId gives -1 for an unknown id, so the index is checked before it is
    // used.
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(Str(tableInfo[alpha].dataPath), (App() / "alpha").string() + "/");
    EXPECT_EQ(tableInfo[alpha].version, 0) << "the application folder's copy";
    EXPECT_EQ(Str(tableInfo[alpha].skinFolder), (App() / "alpha").string() + "/meta/skin/");
    EXPECT_EQ(Str(tableInfo[alpha].soundFolder), (App() / "alpha").string() + "/sfx/");
    EXPECT_EQ(Str(tableInfo[alpha].graphicsFolder), (App() / "alpha").string() + "/gfx/");
    const int beta = findTableInfoByContextId(4);
    ASSERT_GE(beta, 0);
    // A package's data path ends in '|' where a folder's ends in '/'.
    EXPECT_EQ(Str(tableInfo[beta].dataPath), (Library() / "beta.qep").string() + "|");
    EXPECT_NE(tableInfo[beta].icon, nullptr) << "the icon is read from the package";
    EXPECT_GE(findTableInfoByContextId(5), 0);
    EXPECT_EQ(findTableInfoByContextId(6), -1);
    EXPECT_EQ(tableInfo[alpha].nameWithLeadingGlyph[0], 0xF000);
    // One unit lies between the name and the glyph: a name of four letters fills 0 to 3, and the
    // glyph is at 5.
    EXPECT_EQ(tableInfo[alpha].nameWithTrailingGlyph[tableInfo[alpha].name.length() + 1], 0xF000);
}

TEST_F(TableScan, ASkinWithABaseFolderAddsItsBaseAfterIt)
{
    // The package holds two descriptions: its own with id 21, and the base's with id 20 under
    // meta/base.
    WriteTablePackage(Caches() / "skin.qep", Cfg(21, "skinOfTable=20\n"), true,
                      {{"meta/base/table.cfg", Cfg(20, "baseTable=1\n")}});
    refreshFsTableInfo();
    ASSERT_EQ(fsTableInfo.count, 2);
    EXPECT_EQ(fsTableInfo[0].contextId, 21);
    EXPECT_EQ(fsTableInfo[1].contextId, 20);
    EXPECT_TRUE(fsTableInfo[1].baseTable);
    EXPECT_EQ(fsTableInfo[1].dataPath, fsTableInfo[0].dataPath) << "the base shares the skin's data";
    EXPECT_TRUE(fsTableInfo[1].skinFolder.isEmpty());
    EXPECT_EQ(fsTableInfo[1].icon, nullptr) << "its icon comes from the base folder, which has none";
    // True although the icon is null: the flag says that loading was done, not that it found
    // something.
    EXPECT_TRUE(fsTableInfo[1].iconsLoaded);

    // With the base installed on its own, the skin adds nothing more.
    WriteTableFolder(App() / "base", Cfg(20, "baseTable=1\n"));
    refreshFsTableInfo();
    // Id 20 now exists twice on disk. The application folder's copy is listed first, so the one
    // inside the skin is left out and the count stays at two.
    ASSERT_EQ(fsTableInfo.count, 2);
    EXPECT_EQ(Str(fsTableInfo[0].dataPath), (App() / "base").string() + "/");
}

TEST_F(TableScan, ATableWithoutIconIsListedWithoutOne)
{
    // The last argument leaves the icon out of the folder.
    WriteTableFolder(App() / "plain", Cfg(8), false);
    refreshFsTableInfo();
    ASSERT_EQ(tableInfo.count, 1);
    EXPECT_EQ(tableInfo[0].icon, nullptr);
    EXPECT_EQ(tableInfo[0].icon2, nullptr);
    EXPECT_TRUE(tableInfo[0].iconsLoaded);
}

TEST_F(TableScan, CopiesKeepTheirIconsAcrossARefreshAndTheListFollowsTheFolders)
{
    WriteTableFolder(App() / "alpha", Cfg(3));
    refreshFsTableInfo();
    ASSERT_EQ(tableInfo.count, 1);
    // Copied before the refresh, so that it holds references of its own when the list is rebuilt.
    const TableInfo copy = tableInfo[0];
    ASSERT_NE(copy.icon, nullptr);
    EXPECT_EQ(copy.icon, copy.icon2) << "both icons are the one shared texture";
    std::filesystem::remove_all(App() / "alpha");
    const u32 stamp = tableInfoStamp;
    refreshFsTableInfo();
    // The stamp moves on even when the refresh leaves the list empty.
    EXPECT_EQ(tableInfoStamp, stamp + 1);
    EXPECT_EQ(tableInfo.count, 0);
    // The copy's references keep the texture alive (ASan would see a freed one).
    EXPECT_NE(copy.icon->format, Qe::NoPixelFormat);
    // The copy's icon and icon2 each hold a reference to the same texture, which makes two without
    // the list.
    EXPECT_GE(copy.icon->getReferenceCount(), 2);
}

TEST_F(TableScan, TheDefaultHighScoresComeFromTheDescription)
{
    // The second entry starts with a two-byte UTF-8 letter, so its three initials take four bytes
    // in the file.
    WriteTableFolder(App() / "alpha", Cfg(3, "highScore=ABC:1500000\nhighScore=\xC3\x89VE:900\n"));
    refreshFsTableInfo();
    sLocalHighScore scores[10];
    ASSERT_NE(UserProfile::defaultHighscoresHook, nullptr);
    // The result is the number of scores filled in, with the last argument as the room in the
    // array.
    ASSERT_EQ(UserProfile::defaultHighscoresHook(3, scores, 10), 2);
    EXPECT_EQ(scores[0].score, 1500000);
    EXPECT_EQ(scores[0].initialsLength, 3);
    EXPECT_EQ(scores[0].initials[0], 'A');
    EXPECT_EQ(scores[1].initials[0], 0xC9) << "initials are read as UTF-8";
    EXPECT_EQ(scores[1].initialsLength, 3);
    // Two scores are known but there is room for one, so one is returned. An id that is not listed
    // gives 0.
    EXPECT_EQ(UserProfile::defaultHighscoresHook(3, scores, 1), 1);
    EXPECT_EQ(UserProfile::defaultHighscoresHook(9, scores, 10), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
