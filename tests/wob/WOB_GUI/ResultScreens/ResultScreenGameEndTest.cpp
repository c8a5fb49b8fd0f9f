// A single game's end in the program reaches the result screen: the table's
// game end hands the end-of-game process to the result screen through the
// table hooks and shows "ResultScreen" on the pause menu's screen layer,
// which then shows the score.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/rig/PauseMenuRig.h"

#include "Process/Online/FinishSingleGameProcess.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "shell/GameFlow.h"
#include "table/PlayTable.h"
#include "table/TableGuiHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::Utf8;

// The online services' answer to the table's request for an end-of-game
// process.
void* CreateFinish(int contextId, u64 score, int legalState, bool flag)
{
    return cPinballFinishSingleGameProcess::Create(contextId, static_cast<long long>(score), legalState, flag).Get();
}

class ResultScreenGameEndTest : public ResultRig::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        for (const auto& [name, text] : MenuRig::PausePackages().config)
            if (!packages.config.count(name)) packages.config[name] = text;
        packages.config["pause_menu.cfg"] = MenuRig::PauseMenuFile(
            true, "  PauseScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n" +
                      ResultRig::ResultScreenBlock() + MenuRig::PauseSupportScreens());
        rig.Mount(packages);
        installMenus();
        tableGuiHooks.createFinishSingleGameProcess.add(HookRank::Default, &CreateFinish);
    }
    void TearDown() override
    {
        tableGuiHooks.createFinishSingleGameProcess.remove(&CreateFinish);
        removeMenus();
        cPinballFinishSingleGameProcess::ClearLast();
        MenuRig::FinishProcesses(now);
        gameFlow.changeTo(nullptr);
        ScreenFixture::TearDown();
    }
};

TEST_F(ResultScreenGameEndTest, AGameEndShowsTheResultScreenWithTheScore)
{
    MenuRig::PausedTable table;
    ASSERT_FALSE(table.Menu().IsRefused());
    EXPECT_EQ(table.Current(), "") << "the menu is closed while the game runs";
    table.Table().Table().gameEnd(12345, 0, 0, 0, false);
    for (int i = 0; i < 60 && table.Current() != "ResultScreen"; ++i) {
        table.Frames(1);
        Tick();
    }
    ASSERT_EQ(table.Current(), "ResultScreen");
    EXPECT_TRUE(table.Menu().IsTablePaused());
    cSingleResultScreen* sr = cSingleResultScreen::GetInstance();
    ASSERT_NE(sr, nullptr);
    ASSERT_NE(sr->GetProcess(), nullptr) << "the table's end-of-game process reached the screen";
    ASSERT_NE(sr->GetLabel(cSingleResultScreen::ScoreId), nullptr);
    EXPECT_EQ(Utf8(sr->GetLabel(cSingleResultScreen::ScoreId)->GetShownText()), "Score 12,345");
    // Once the process has finished the lines count up to their end.
    for (int i = 0; i < 400 && !(sr->AreLinesQueued() && !sr->GetQueue().IsPending()); ++i) {
        table.Frames(1);
        Tick();
    }
    EXPECT_TRUE(sr->AreLinesQueued());
    EXPECT_FALSE(sr->GetQueue().IsPending());
}

} } // namespace QE_TEST_FILE_SCOPE
