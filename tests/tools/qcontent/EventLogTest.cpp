// The event log of headless table runs: the play table's reports become
// one line each, "FRAME KIND DATA", only when something changed.
#include "qcontent/TableRun.h"

#include "table/PlayTable.h"
#include "table_sample/SampleTable.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(EventLog, ThePlayTablesReportsBecomeOneLineEachWhenTheyChange)
{
    PlayTable table(SampleTable::info());
    table.setGameType(2);  // no result screen or events to reach
    QContent::EventLog log;
    log.observe(1, table);
    EXPECT_TRUE(log.lines().empty()) << "attract: nothing to report";
    table.gameBegin_(true);
    table.setNBalls(3);
    log.observe(10, table);
    log.observe(11, table);
    table.setScore(500);
    log.observe(20, table);
    table.setNBalls(2);
    log.add(25, "drain");
    log.observe(30, table);
    table.gameEnd(500, 0, 0, 0, false);
    log.observe(40, table);
    log.observe(41, table);
    table.restart();
    log.observe(50, table);
    // A game begun and ended between two looks still shows both.
    table.gameBegin_(true);
    table.gameEnd(500, 0, 0, 0, false);
    log.observe(60, table);
    EXPECT_EQ(log.text(), "10 game_begin\n10 balls_left 3\n20 score 500\n25 drain\n30 balls_left 2\n"
                          "40 game_end 500\n60 game_begin\n60 game_end 500\n");
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
