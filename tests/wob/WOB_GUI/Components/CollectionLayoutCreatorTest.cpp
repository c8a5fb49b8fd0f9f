// The collection layout creator: the dynamic grid's choice on square and
// wide areas (never exactly full, never more cells than icons), listed
// layouts tried in order, packs kept in one row, and the layout lists read
// from a configuration block or file (layouts bigger than the grid refused).
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/Components/CollectionLayoutCreator.h"
#include "qe/Config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Creator = cCollectionLayoutCreator;

std::vector<Creator::sTableInfo> Entries(std::vector<int> packs)
{
    std::vector<Creator::sTableInfo> entries(packs.size());
    for (size_t i = 0; i < packs.size(); ++i) {
        entries[i].contextID = static_cast<s32>(100 + i);
        entries[i].packID = static_cast<s8>(packs[i]);
    }
    return entries;
}

std::vector<Creator::sTableInfo> Singles(int count) { return Entries(std::vector<int>(count, -1)); }

// The grid as rows of entry indices.
std::vector<std::vector<int>> Rows(const Creator& creator)
{
    std::vector<std::vector<int>> rows;
    for (int r = 0; r < creator.GetRowsInUse(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < creator.GetRow(r).count; ++c) rows.back().push_back(creator.GetCell(r, c));
    }
    return rows;
}

int Placed(const Creator& creator)
{
    int placed = 0;
    for (int r = 0; r < creator.GetRowsInUse(); ++r) placed += creator.GetRow(r).count;
    return placed;
}

void Listed(Creator& creator, std::vector<std::pair<int, int>> landscape, std::vector<std::pair<int, int>> portrait = {})
{
    creator.m_UseDynamicMatrix = false;
    creator.m_Landscape.destroy();
    creator.m_Portrait.destroy();
    for (auto [x, y] : landscape) creator.m_Landscape.add() = Creator::sLayoutInfo{static_cast<s8>(x), static_cast<s8>(y)};
    for (auto [x, y] : portrait) creator.m_Portrait.add() = Creator::sLayoutInfo{static_cast<s8>(x), static_cast<s8>(y)};
}

TEST(CollectionLayoutCreatorTest, DynamicGridGivesTheLargestCellsWithRoomToSpare)
{
    struct Case {
        float width, height;
        int fromCount, toCount;
        int columns, rows;
    };
    const Case cases[] = {
        {1, 1, 0, 8, 3, 3},
        // Three to six columns of three rows give the same cell; six
        // matches the area's shape best.
        {2, 1, 0, 17, 6, 3},
        // Nine entries on a square: 3 x 4, 4 x 3 and 4 x 4 give the same
        // cell; 4 x 4 leaves more cells empty but matches the square.
        {1, 1, 9, 9, 4, 4},
    };
    for (const Case& c : cases)
        for (int count = c.fromCount; count <= c.toCount; ++count) {
            Creator creator;
            creator.m_UseDynamicMatrix = true;
            const auto entries = Singles(count);
            creator.Create(entries.data(), count, 0, c.width, c.height);
            EXPECT_EQ(creator.GetColumns(), c.columns) << count << " on " << c.width << " x " << c.height;
            EXPECT_EQ(creator.GetRows(), c.rows) << count << " on " << c.width << " x " << c.height;
            EXPECT_EQ(Placed(creator), count);
        }
}

TEST(CollectionLayoutCreatorTest, DynamicGridIsNeverFullNorBiggerThanTheIconsCreated)
{
    // 60 entries on a wide area would take 11 x 6 = 66 cells, past the 64
    // icons the grid has.
    const float areas[][2] = {{16, 9}, {1, 1}, {9, 16}, {4, 1}, {0, 0}};
    for (int maxSize : {64, 100, 30}) {
        for (const auto& area : areas)
            for (int count = 0; count < std::min(maxSize, 64); ++count) {
                Creator creator;
                creator.m_UseDynamicMatrix = true;
                creator.m_MaxSize = static_cast<s16>(maxSize);
                const auto entries = Singles(count);
                creator.Create(entries.data(), count, 0, area[0], area[1]);
                const int cells = creator.GetColumns() * creator.GetRows();
                EXPECT_GT(cells, count) << count << " entries, MaxSize " << maxSize;
                EXPECT_LE(cells, std::min(maxSize, 64)) << count << " entries, MaxSize " << maxSize;
                EXPECT_EQ(Placed(creator), count);
            }
    }
    // A "MaxSize" too small for any grid lays nothing out.
    Creator tiny;
    tiny.m_UseDynamicMatrix = true;
    tiny.m_MaxSize = 4;
    const auto three = Singles(3);
    tiny.Create(three.data(), 3, 0, 1, 1);
    EXPECT_EQ(Placed(tiny), 0);
    EXPECT_LE(tiny.GetColumns() * tiny.GetRows(), 4);
}

TEST(CollectionLayoutCreatorTest, ListedLayoutsAreTriedInOrderUntilOneHoldsEveryEntryWithRoomToSpare)
{
    struct Case {
        int count;
        int orientation;
        int columns, rows, placed;
    };
    const Case cases[] = {
        {5, 0, 3, 2, 5},
        {6, 0, 4, 3, 6},  // 3 x 2 exactly full
        {13, 0, 4, 3, 12},  // none holds them: the last keeps what it placed
        {0, 0, 3, 2, 0},
        {7, 1, 2, 4, 7},  // portrait list
        {7, 3, 2, 4, 7},
        {7, 2, 4, 3, 7},
    };
    for (const Case& c : cases) {
        Creator creator;
        Listed(creator, {{3, 2}, {4, 3}}, {{2, 4}});
        const auto entries = Singles(c.count);
        creator.Create(entries.data(), c.count, c.orientation, 1, 1);
        EXPECT_EQ(creator.GetColumns(), c.columns) << c.count << " in orientation " << c.orientation;
        EXPECT_EQ(creator.GetRows(), c.rows) << c.count << " in orientation " << c.orientation;
        EXPECT_EQ(Placed(creator), c.placed) << c.count << " in orientation " << c.orientation;
    }
    // An empty list lays out nothing.
    Creator empty;
    Listed(empty, {{3, 2}});
    const auto some = Singles(4);
    empty.Create(some.data(), 4, 1, 1, 1);
    EXPECT_EQ(empty.GetColumns(), 0);
    EXPECT_EQ(empty.GetRows(), 0);
    EXPECT_EQ(Placed(empty), 0);
    EXPECT_EQ(empty.GetCell(0, 0), -1);
}

TEST(CollectionLayoutCreatorTest, PacksStayInOneRowAndLaterSinglesFillGaps)
{
    // A single entry, a pack of three, another single entry.
    const auto entries = Entries({-1, 7, 7, 7, -1});
    struct Case {
        bool keepGroups;
        int columns;
        std::vector<std::vector<int>> rows;
    };
    const Case cases[] = {
        {true, 4, {{0, 1, 2, 3}, {4}, {}}},
        {true, 3, {{0, 4}, {1, 2, 3}, {}}},
        {false, 3, {{0, 1, 2}, {3, 4}, {}}},
    };
    for (const Case& c : cases) {
        Creator creator;
        Listed(creator, {{c.columns, 3}});
        creator.m_KeepGroupsInLine = c.keepGroups;
        creator.Create(entries.data(), 5, 0, 1, 1);
        EXPECT_EQ(Rows(creator), c.rows) << c.columns << " columns, keep groups " << c.keepGroups;
    }
    // A pack wider than every row is never placed; the cursor stays on it.
    Creator narrow;
    Listed(narrow, {{2, 3}});
    narrow.InitLayout(narrow.m_Landscape[0]);
    int cursor = 1;
    EXPECT_FALSE(narrow.AddTable(cursor, entries.data(), 5));
    EXPECT_EQ(cursor, 1);
}

TEST(CollectionLayoutCreatorTest, MaxSizeIsTheBiggestLastListedLayoutOrTheConfiguredSize)
{
    Creator creator;
    Listed(creator, {{3, 2}, {4, 3}}, {{2, 4}});
    EXPECT_EQ(creator.GetMaxSize(), 12);
    Listed(creator, {});
    EXPECT_EQ(creator.GetMaxSize(), 0);
    creator.m_UseDynamicMatrix = true;
    creator.m_MaxSize = 40;
    EXPECT_EQ(creator.GetMaxSize(), 40);
}

TEST(CollectionLayoutCreatorTest, ConfigurationBlockSetsFlagsAndListsAndRefusesOversizedLayouts)
{
    Qe::Config config;
    Qe::TextFileMessages messages{Qe::PureString("clc")};
    ASSERT_TRUE(config.load(Qe::ConstString("CLC = { UseDynamicMatrix = 1 KeepGroupsInLine = 0 MaxSize = 20\n"
                                            "  Landscape = [ { X = 3 Y = 2 } 5 { X = 16 Y = 2 } { X = 4 Y = 15 }\n"
                                            "                { X = -2 Y = 2 } { X = a Y = 1 } ]\n"
                                            "  Portrait = 7 }\n"),
                            messages));
    messages.destroy();
    Creator::s_ClassRTI.InitClass();
    Creator creator;
    Listed(creator, {}, {{2, 4}});
    cConfigSerializer serializer;
    Creator::s_ClassRTI.SerializeFrom(cObjectPtr(&creator, &Creator::s_ClassRTI), config["CLC"], false, &serializer);
    EXPECT_TRUE(creator.m_UseDynamicMatrix);
    EXPECT_FALSE(creator.m_KeepGroupsInLine);
    EXPECT_EQ(creator.m_MaxSize, 20);
    ASSERT_EQ(creator.m_Landscape.count, 2);
    EXPECT_EQ(creator.m_Landscape[0].columns, 3);
    EXPECT_EQ(creator.m_Landscape[1].columns, 4);
    EXPECT_EQ(creator.m_Landscape[1].rows, 15);
    // A value that is no list leaves the list as it was.
    EXPECT_EQ(creator.m_Portrait.count, 1);
}

TEST(CollectionLayoutCreatorTest, InitializeReadsTheListsFromAGuiFileAndResetsTheFlags)
{
    MenuRig::Rig rig;
    rig.AddConfig("clc_test.cfg", "Landscape = [ { X = 3 Y = 3 } { X = 5 Y = 4 } ]\n"
                                  "Portrait = [ { X = 2 Y = 5 } ]\n");
    rig.AddConfig("clc_portrait_only.cfg", "Portrait = [ { X = 2 Y = 5 } ]\n");
    Creator creator;
    creator.m_UseDynamicMatrix = true;
    creator.m_KeepGroupsInLine = false;
    creator.Initialize("clc_test.cfg");
    EXPECT_FALSE(creator.m_UseDynamicMatrix);
    EXPECT_TRUE(creator.m_KeepGroupsInLine);
    EXPECT_EQ(creator.m_Landscape.count, 2);
    EXPECT_EQ(creator.m_Portrait.count, 1);
    EXPECT_EQ(creator.GetMaxSize(), 20);

    // Without a "Landscape" list, or without the file, the lists are empty.
    creator.Initialize("clc_portrait_only.cfg");
    EXPECT_EQ(creator.m_Landscape.count, 0);
    EXPECT_EQ(creator.m_Portrait.count, 1);
    creator.Initialize("no_such_clc.cfg");
    EXPECT_EQ(creator.m_Landscape.count, 0);
    EXPECT_EQ(creator.m_Portrait.count, 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
