// Played games fill every list: the program's engine in this process (the
// program's installs, Qe::initialize, Qe::step) on the build's packages, a
// headless phone surface without drawing, the device's player signed in to
// the local game service as the program's main does, and nothing put into
// a board, a profile or the trophies by hand. A scripted player plunges and
// flips a game on the demo and one on Harbour Night from the menus; the
// result screen, the leaderboards, the info box and the trophies must then
// show those games. A second start on the same documents folder plays the
// demo again: that game stands beside the first one on the table's list.
#include "Process/Online/FinishSingleGameProcess.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/InfoPane/LBPane.h"
#include "WOB_GUI/InfoPane/LBPaneData.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "WOB_GUI/ResultScreens/ResultEventHandler.h"
#include "WOB_GUI/ResultScreens/SingleResultLBDesc.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "WOB_GUI/ResultScreens/TrophyScreen.h"
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/ScoreText.h"
#include "shell/UserProfile.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "physics/Ball.h"

#include "MenuRun.h"
#include "ProgramTable.h"
#include "ScriptedPlayer.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using MenuRunning::MenuRun;
using MenuRunning::pressBottomButton;
using MenuRunning::pressUntil;

// The name the local player carries on every list: the device's alias.
std::u16string alias()
{
    std::string const utf8 = GameCenter::DeviceAlias();
    Qe::Ucs2 wide;
    EXPECT_TRUE(wide.set(utf8.data(), int(utf8.size()))) << utf8;
    return std::u16string(reinterpret_cast<char16_t const*>(wide.data()), size_t(wide.length()));
}

void signedIn()
{
    GameCenter::SignInDevicePlayer();
    PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
}

std::u16string text(Qe::PureUcs2 t) { return std::u16string(reinterpret_cast<char16_t const*>(t.data()), size_t(t.length())); }

// A score as the lists write it: digits grouped, from `limit` on in millions.
std::u16string written(long long score, long long limit)
{
    u16 digits[40];
    Qe::StaticUcs2 number(digits, 40);
    getScoreString(score, number, limit);
    return text(number);
}
// A result line's value: the prefix, a blank, the value.
std::u16string lineValue(char prefix, long long value)
{
    u16 digits[64];
    Qe::StaticUcs2 out(digits, 64);
    cResultEventHandler::ValueText(prefix, value, out);
    return text(out);
}

// The label's text laid out on one line inside its box (not cut, not
// spilling onto its neighbours); the reason when not.
std::string fitsItsBox(cResultLabelComponent const* label)
{
    cGUIQEMovieNode* node = label ? label->GetNodeOwner().GetNode() : nullptr;
    auto* text = node && node->GetKind() == cGUIQEMovieNode::Kind_Text ? static_cast<cGUIQETextNode*>(node) : nullptr;
    cRenderableTextObject* object = text ? text->GetTextObject() : nullptr;
    if (!object || !object->IsTextValid())
        return "no text laid out";
    auto const& info = object->GetTextInfo();
    if (info.lineCount != 1 || info.broken)
        return "on " + std::to_string(info.lineCount) + " lines";
    if (info.width > object->GetWidth() * 1.001f)
        return "wider (" + std::to_string(info.width) + ") than its box (" + std::to_string(object->GetWidth()) + ")";
    return {};
}

// The result screen's score line and counted values, as this game left
// them and with ten-digit values written the way the screen writes them:
// each fits its box.
void checkResultFits(cSingleResultScreen& result, u64 score)
{
    int const labels[] = {cSingleResultScreen::ScoreId, cSingleResultScreen::TableTopScoreId,
                          cSingleResultScreen::SumScoreId, cSingleResultScreen::SuperScoreScoreId,
                          cSingleResultScreen::WizardScoreScoreId};
    std::u16string const nine = written(static_cast<long long>(score), 0x7FFFFFFFFFFFFFFFLL);
    std::u16string const ten = written(9999999999LL, 0x7FFFFFFFFFFFFFFFLL);
    for (int id : labels) {
        cResultLabelComponent* label = result.GetLabel(id);
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(fitsItsBox(label), "") << "label " << id << " \"" << std::string(label->GetShownText().begin(), label->GetShownText().end()) << "\"";
        std::u16string shown = label->GetShownText();
        if (id == cSingleResultScreen::ScoreId) {
            size_t const at = shown.find(nine);
            ASSERT_NE(at, std::u16string::npos) << "the score line holds the whole score";
            shown.replace(at, nine.size(), ten);
        } else {
            shown = lineValue('=', 9999999999LL);
        }
        label->Show(Qe::PureUcs2(reinterpret_cast<u16 const*>(shown.data()), int(shown.size())), false);
        EXPECT_EQ(fitsItsBox(label), "") << "label " << id << " with ten digits";
    }
}

// What a game left on the result screen.
struct Played {
    u64 score = 0;
    cPinballScoreCounter counter;
    std::u16string superShown, wizardShown, rankingName, rankingScore;
    bool rankingOwn = false;
    int frames = 0;
    // The score when the initials entry opened (0: no entry).
    u64 entryScore = 0;
};

cSingleResultScreen* resultShown()
{
    GUI::cGUIScreen* current = ProgramTable::shownScreen();
    if (!current || current->GetName() != Qe::PureString("ResultScreen"))
        return nullptr;
    return dynamic_cast<cSingleResultScreen*>(current->GetHandler());
}

// From the collection: the table at `index` played to its result screen by
// the scripted player, the screen's lines counted up, then home.
void play(MenuRun& run, int index, unsigned seed, Played& out)
{
    // The collection opens on the demo; Harbour Night is right of it.
    for (int i = 0; i < index; ++i) {
        run.press(ScriptedKey::Right);
        run.stepUntil([] { return false; }, 20);
    }
    ASSERT_TRUE(run.stepUntil([&] { return gActiveTableID == index; }, 180)) << "table " << index << " never selected";
    run.press(ScriptedKey::Enter);
    ASSERT_TRUE(run.stepUntilScreen("TableScreen", 180));
    run.press(ScriptedKey::Enter);
    int const start = run.frame();
    ASSERT_TRUE(run.stepUntil([] { return ProgramTable::table() != nullptr; }, 1200)) << "the table never loaded";
    ScriptedPlay::ScriptedPlayer player(seed, ScriptedPlay::ScriptedPlayer::kNewcomer);
    bool began = false;
    int entryFrom = -1;
    cSingleResultScreen* result = nullptr;
    // Ten minutes of play at most: a game that has not ended by then fails.
    for (int f = 0; f < 60 * 60 * 10 && !(result = resultShown()); ++f) {
        if (TSTable* t = ProgramTable::table()) {
            ScriptedPlay::TableView const view = ProgramTable::view(*t);
            began = began || view.gameRunning;
            if (view.gameRunning)
                out.score = t->GetPlayTable()->score();
            // The initials, after nine seconds of flipping through the
            // letters (longer than a still ball takes to count as stuck:
            // the drained ball was given back and played on, and scored,
            // while the entry waited).
            if (view.initials && entryFrom < 0) {
                entryFrom = f;
                out.entryScore = t->GetPlayTable()->score();
            }
            if (view.initials && f < entryFrom + 9 * 60) {
                if ((f - entryFrom) % 20 == 0)
                    run.press((f - entryFrom) % 40 ? ScriptedKey::LeftShift : ScriptedKey::RightShift, 4);
            } else {
                for (ScriptedKeyEvent const& e : player.act(run.frame() + 1, view))
                    run.give(e);
            }
        }
        run.step();
    }
    ASSERT_NE(result, nullptr) << "the game did not end within ten minutes; score " << out.score;
    ASSERT_TRUE(began);
    ASSERT_TRUE(run.stepUntil(
        [&] {
            cPinballFinishSingleGameProcess* process = result->GetProcess();
            return process && process->GetState() == PlatformLib::eProcessState::Finished && result->GetQueue().GetLineCount() > 0 &&
                   !result->GetQueue().IsPending();
        },
        1800))
        << "the result screen's lines never finished";
    out.frames = run.frame() - start;
    out.counter = result->GetProcess()->GetScoreCounter();
    out.superShown = result->GetLabel(cSingleResultScreen::SuperScoreScoreId)->GetShownText();
    out.wizardShown = result->GetLabel(cSingleResultScreen::WizardScoreScoreId)->GetShownText();
    checkResultFits(*result, out.score);
    SingleResultLBDesc& ranking = result->GetRanking();
    if (ranking.GetOwnRow() >= 0 && ranking.GetOwnRow() < ranking.GetVisibleRows()) {
        SingleResultLBDesc::sShown const& own = ranking.GetShown(ranking.GetOwnRow());
        out.rankingName = own.name;
        out.rankingScore = own.score;
        out.rankingOwn = own.own;
    }
    run.press(ScriptedKey::Escape);
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900)) << "never home from the result screen";
}

// The result screen's lines and ranking list: the counter's values.
void checkResult(Played const& game)
{
    cPinballScoreCounter const& c = game.counter;
    EXPECT_EQ(u64(c.m_Score), game.score);
    // Nothing scores once the last ball has ended: the ten best take the
    // game's final score.
    if (game.entryScore != 0) {
        EXPECT_EQ(game.entryScore, game.score) << "points came while the initials were entered";
    }
    EXPECT_GT(c.m_PublicSuperScore, 0) << "the super score";
    EXPECT_TRUE(c.m_HasWizardData) << "the super-score board's friends' view";
    EXPECT_GT(c.m_WizardScore, 0) << "the wizard score";
    EXPECT_EQ(game.superShown, lineValue('=', c.m_PublicSuperScore));
    EXPECT_EQ(game.wizardShown, lineValue('=', c.m_WizardScore));
    EXPECT_EQ(game.rankingName, alias()) << "the ranking list's own row";
    EXPECT_TRUE(game.rankingOwn);
}

// The leaderboards of the table the menus show: on the table's all-time
// board, the super-score and the wizard-score boards the player's own
// highlighted row holds `best`, `superScore` and `wizard`.
void checkBoards(MenuRun& run, long long best, long long superScore, long long wizard)
{
    pressBottomButton(run, 3);
    ASSERT_TRUE(run.stepUntilScreen("LBScreen", 180));
    auto* lb = run.shown<cLBScreen>();
    ASSERT_NE(lb, nullptr);
    struct Want {
        int category;
        long long value;
    } const wants[] = {{0, superScore}, {1, wizard}, {2, best}};
    for (Want const& want : wants) {
        auto* data = dynamic_cast<cOnlineHighscoreData*>(lb->GetCategory(want.category));
        ASSERT_NE(data, nullptr) << want.category;
        // The boards' carousel moves on by itself after 20 s without input.
        auto shown = [&] { return lb->FindSlot(want.category) >= 0 && data->GetRowCount() > 2; };
        run.stepUntil(shown, 25 * 60);
        ASSERT_TRUE(shown()) << "the carousel never showed category " << want.category;
        auto const& own = *static_cast<cBasicLeaderboardDataDefaultRow*>(data->GetRow(1));
        ASSERT_TRUE(run.stepUntil([&] { return own.GetRowState() == cBasicLeaderboardDataDefaultRow::Row_Data; }, 240))
            << "category " << want.category << " (board " << data->GetLeaderboardID() << ") never showed a row";
        EXPECT_EQ(own.GetNameText(), alias()) << "category " << want.category;
        EXPECT_EQ(own.GetScoreText(), written(want.value, cResultEventHandler::MillionLimit)) << "category " << want.category;
        EXPECT_TRUE(own.IsHighlighted()) << "category " << want.category;
    }
    run.press(ScriptedKey::Escape);
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 180));
}

// The info box's list of the table the collection shows: local (the
// table's ten best, initials) or online (the table's board, aliases).
std::vector<LBPaneData::sEntry> paneEntries(bool local)
{
    Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("InfoPane");
    auto* panes = dynamic_cast<cInfoPaneLayer*>(layer.get());
    for (int i = 0; panes && i < panes->GetPanes().count; ++i) {
        auto* pane = dynamic_cast<cLBPane*>(cInfoPaneLayer::PaneOf(panes->GetPanes()[i]));
        if (pane && pane->IsLocal() == local && pane->GetData().get()) {
            auto const& entries = pane->GetData()->GetEntries();
            return std::vector<LBPaneData::sEntry>(entries.data(), entries.data() + entries.count);
        }
    }
    return {};
}

bool paneHolds(bool local, u64 score)
{
    for (LBPaneData::sEntry const& e : paneEntries(local))
        if (u64(e.score) == score)
            return true;
    return false;
}
// The local list is full of ten and every one of them beats `score`: a
// game that did not make the ten best.
bool belowTheTenBest(u64 score)
{
    std::vector<LBPaneData::sEntry> const entries = paneEntries(true);
    for (LBPaneData::sEntry const& e : entries)
        if (u64(e.score) <= score)
            return false;
    return entries.size() == 10;
}

// The scores a start left for the next one, in the documents folder.
struct Left {
    long long demo = 0, harbour = 0;
    void read(std::string const& folder) { std::ifstream(folder + "/left.txt") >> demo >> harbour; }
    void write(std::string const& folder) const { std::ofstream(folder + "/left.txt") << demo << " " << harbour; }
};

// A start of the program that plays table `index` once (from the menus'
// start, as a player does after starting the program).
void start(std::string const& folder, int index, unsigned seed)
{
    Left left;
    left.read(folder);
    long long const before = index == 0 ? left.demo : left.harbour;
    MenuRun run(folder, signedIn);
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900));
    Played game;
    play(run, index, seed, game);
    if (::testing::Test::HasFatalFailure())
        return;
    checkResult(game);
    cPinballScoreCounter const& c = game.counter;
    EXPECT_EQ(c.m_PreviousBest, before) << "the profile kept the table's best";
    long long const best = std::max<long long>(before, c.m_Score);
    long long const other = index == 0 ? left.harbour : left.demo;
    EXPECT_EQ(c.m_Multiplier, other > 0 ? 2 : 1) << "the tables played";
    EXPECT_EQ(c.m_OtherTablesPart, other);
    EXPECT_EQ(c.m_PublicSuperScore, (best + other) / 1000000) << "the super score: every table's best, in millions";
    if (before + other > 0) {
        EXPECT_GE(c.m_PublicSuperScore, c.m_PreviousPublicSuperScore);
    }
    // The info box on the collection: the game on the table's ten best when
    // it made them (else below all ten), and beside an earlier game of the
    // table that made them in the order of their scores.
    ASSERT_TRUE(run.stepUntil([&] { return paneHolds(true, u64(c.m_Score)) || belowTheTenBest(u64(c.m_Score)); }, 300))
        << "the info box's local list";
    if (before > 0 && paneHolds(true, u64(before)) && paneHolds(true, u64(c.m_Score))) {
        std::vector<LBPaneData::sEntry> const entries = paneEntries(true);
        int at[2] = {-1, -1};
        for (int i = 0; i < int(entries.size()); ++i) {
            long long const score = entries[size_t(i)].score;
            if (score == c.m_Score && at[0] < 0)
                at[0] = i;
            else if (score == before && at[1] < 0)
                at[1] = i;
        }
        EXPECT_GE(at[1], 0) << "the first game left the list";
        EXPECT_EQ(at[0] < at[1], c.m_Score > before) << "the two games in the order of their scores";
    }
    checkBoards(run, best, c.m_PublicSuperScore, c.m_WizardScore);
    (index == 0 ? left.demo : left.harbour) = best;
    left.write(folder);
    std::printf("scores that count: table %d %lld (super %lld, wizard %lld) in %d frames\n", index, c.m_Score,
                c.m_PublicSuperScore, c.m_WizardScore, game.frames);
    if (before == 0)
        return;
    // The trophies: the wizard-score group, its first trophy won by play.
    cTrophyScreen* trophies = MenuRunning::showWizardTrophies(run);
    ASSERT_NE(trophies, nullptr) << "the carousel never showed the wizard-score trophies";
    EXPECT_TRUE(trophies->GetIcon(0)->IsUnlocked()) << "wizard score " << c.m_WizardScore;
}

// Three starts on one documents folder: a game on the demo, one on Harbour
// Night, and the demo again, whose second game is ranked beside the first
// (seeds whose demo games both make the table's ten best).
TEST(ScoresThatCount, PlayedGamesFillTheBoardsTheResultScreenAndTheTrophiesTwiceInOneProfile)
{
    bool const parent = GTEST_FLAG_GET(internal_run_death_test).empty();
    std::string const folder = ::testing::TempDir() + "/scores_that_count.home";
    std::error_code ignored;
    if (parent) {
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder + "/docs");
    }
    QeTest::inFreshProcess([&] { start(folder, 0, 1); });
    QeTest::inFreshProcess([&] { start(folder, 1, 2); });
    QeTest::inFreshProcess([&] { start(folder, 0, 5); });
    if (parent)
        std::filesystem::remove_all(folder, ignored);
}

} }  // namespace QE_TEST_FILE_SCOPE
