// A table named on the program's command line (--table) is entered as the
// menus enter one: the program's engine in this process with the program's
// own starter of that table, the device's player signed in to the local
// game service. The table entered is the selected table, so the info box
// the result screen shows over it has the table's lists: the board's pane
// names the table's board and the local pane holds the table's ten best
// (before, nothing was selected and the box came up empty).
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/InfoPane/LBPane.h"
#include "WOB_GUI/InfoPane/LBPaneData.h"
#include "GUI/GUI.h"
#include "Catalogue/TableInfoHolder.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/Net.h"
#include "shell/ShellHooks.h"
#include "table/GameFlowObject_Table.h"

#include "MenuRun.h"
#include "ProgramTable.h"
#include "ShippedTable.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

GameFlowObject* enterHarbour() { return enterShippedTable(Qe::PureString("harbour")); }

void enterFromTheCommandLine(std::string const& folder)
{
    MenuRunning::MenuRun run(folder, [] {
        GameCenter::SignInDevicePlayer();
        PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
        shellHooks.makeStarterFlowObject.add(HookRank::Default, &enterHarbour);
    });
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntil([] { return ProgramTable::table() != nullptr; }, 1200)) << "the table never loaded";
    TableInfo const* entry = shippedTableEntry(Qe::PureString("harbour"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(gActiveTableID, entry->contextId) << "the table entered is the selected one";
    GameFlowObject_Table const* flow = GameFlowObject_Table::instance();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->gameType(), 0) << "a single game, as the menus' Play starts one";
    EXPECT_EQ(flow->tableCount(), 1);

    Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("InfoPane");
    auto* panes = dynamic_cast<cInfoPaneLayer*>(layer.get());
    ASSERT_NE(panes, nullptr) << "the table loads the shared layers";
    // What the result screen's box asks of its panes before it shows.
    EXPECT_TRUE(panes->HasSomethingToShow());
    Qe::SharedPointer<cTableInfoBase> const catalogue = gTableInfoHolder.FindTableInfoPtrByContextID(entry->contextId);
    ASSERT_TRUE(catalogue.get() != nullptr);
    int const catalogueIndex = gTableInfoHolder.FindTableInfoByContextID(gActiveTableID);
    int seen = 0;
    for (int i = 0; i < panes->GetPanes().count; ++i) {
        auto* pane = dynamic_cast<cLBPane*>(cInfoPaneLayer::PaneOf(panes->GetPanes()[i]));
        if (!pane)
            continue;
        ++seen;
        // A frame of the shown box: each pane takes the selected table.
        pane->ProcessPane(net.IsUserOnline(), gActiveTableID, catalogueIndex);
        EXPECT_TRUE(pane->IsDataValid()) << "pane " << i;
        if (pane->IsLocal()) {
            EXPECT_GT(pane->GetData()->GetEntries().count, 0) << "the table's ten best";
        } else {
            EXPECT_EQ(pane->GetShownTableID(), entry->contextId);
            EXPECT_EQ(pane->GetLeaderboard(), catalogue->m_AllTimeLBID) << "the table's board";
        }
    }
    EXPECT_EQ(seen, 2) << "the board's and the local pane";
    // A name the list does not hold enters nothing and selects nothing.
    EXPECT_EQ(enterShippedTable(Qe::PureString("nothing")), nullptr);
    EXPECT_EQ(gActiveTableID, entry->contextId);
}

TEST(TableFromTheCommandLine, IsTheSelectedTableAndTheInfoBoxHasItsLists)
{
    std::string const folder = ::testing::TempDir() + "/table_from_command_line.home";
    std::error_code ignored;
    bool const parent = GTEST_FLAG_GET(internal_run_death_test).empty();
    if (parent) {
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder + "/docs");
    }
    QeTest::inFreshProcess([&] { enterFromTheCommandLine(folder); });
    if (parent)
        std::filesystem::remove_all(folder, ignored);
}

} }  // namespace QE_TEST_FILE_SCOPE
