// The dot-matrix logic inside a whole table: events enter the table's event
// map, channels its list, scores go to its score board, a score space the
// model lacks is reported once without stopping the table, and the fonts
// and movies the rules name join the load run the table is handed.
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "qe/Loadable.h"
#include "rig/TableRig.h"
#include "shell/GameFlow.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(DotMatrixOnTheTable, ScoresGoToTheBoardAndMissingSpacesAreReportedOnce) {
    QeTest::LogCapture log;
    TableRig rig(TableRig::Minimal() + "ch = DMInterface()\n"
                                       "t = Message()\nt.msg = \"$\"\nt.time = 2.0\n"
                                       "e = Event()\ne.msg = t\ne.score = 25000\ne.scoreGeometry = \"nowhere\"\n"
                                       "b = Event()\nb.score = 10\nb.scoreGeometry = \"Ball\"\n");
    ASSERT_TRUE(rig.Table().IsLoaded());
    rig.Start();
    TSTable& table = rig.Table();
    int reports = 0;
    for (const std::string& line : log.lines) reports += line.find("nowhere") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(rig.Get<Event>("b")->m_ScoreGeometry.IsEmpty());
    ASSERT_EQ(table.GetEvent("e"), rig.Get<Event>("e"));

    auto* ch = rig.Get<DMInterface>("ch");
    ch->CallEvent("e", TSUcs2());
    EXPECT_EQ(table.m_ScoreBoard->m_Score, 25000);
    ASSERT_EQ(ch->m_Messages.count, 1);
    EXPECT_EQ(table.m_DMIs.GetCount(), 1);
    EXPECT_EQ(table.m_DMIs[0], ch);
    table.m_DotMatrix->SetDMD(&table.GetPlayTable()->dotMatrixDevice());
    rig.Frame(0.5f);
    EXPECT_EQ(table.m_DotMatrix->GetShownInterface(), ch);
    for (int i = 0; i < 5; ++i) rig.Frame(0.5f);
    EXPECT_EQ(ch->m_Messages.count, 0);
    EXPECT_EQ(table.m_DMIs.GetCount(), 0);
    EXPECT_EQ(table.m_ScoreBoard->m_Score, 25000);
}

// Left in the game flow's list, they would never load for a caller with a
// run of its own, and the flow's next run would meet them after their
// table is gone.
TEST(DotMatrixOnTheTable, FontsAndMoviesJoinTheRunTheTableIsHanded) {
    TableRig rig(TableRig::Minimal() + "f = Font()\nf.font_file = \"font.dmf\"\n"
                                       "a = DotmatrixAnimation()\na.filename = \"intro.dmm\"\n");
    ASSERT_TRUE(rig.Table().IsLoaded());
    const Qe::LoadRepository& flow = gameFlow.getLoadRepository();
    const int listedByTheFlow = flow.loadables.count;
    Qe::LoadRepository run;
    rig.Table().AddToLoadRepository(run, "table.qem", "score.qem");
    int dotMatrixFiles = 0;  // the device's files are listed without a name
    for (const Qe::Loadable* loadable : run.loadables) dotMatrixFiles += loadable->name.isNull();
    EXPECT_EQ(dotMatrixFiles, 2);
    EXPECT_EQ(flow.loadables.count, listedByTheFlow);
    run.removeAll();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
