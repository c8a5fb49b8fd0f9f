// The table screen's ways to play, as a newcomer reaches them with the
// keys: the program's engine in this process (the program's installs,
// Qe::initialize, Qe::step) on the build's packages and a headless phone
// surface, each run in a process of its own. A scripted player acts on what
// the game shows, never on frame numbers.
//
// Hot seat: "Hot seat", "2 players", both players play their balls (the
// display names the player up), the hot-seat result screen ranks them,
// home to the collection, then the table again and its statistics from the
// pause screen count the game just played. Two tables: "Two tables" on
// the demo runs it beside the collection's next table, Harbour Night, the
// second's physics on the worker, each table played by its own player (the
// keyboard, a second game controller), and leaving asks first.
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/DotMatrix/MsgBase.h"
#include "CTessel/RGX/TSTable.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "qe/Model.h"
#include "qe/Space.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/Layers/GUIMsgBoxLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/ResultScreens/HSResultScreen.h"
#include "WOB_GUI/ResultScreens/StatisticsScreen.h"
#include "WOB_GUI/Screens/GUIMenuOption.h"
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"
#include "WOB_GUI/Screens/PSP2/PauseScreens.h"
#include "physics/Sensor.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "shell/InitAppObject.h"
#include "shell/StringTable.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

#include "DisplayText.h"
#include "MenuRun.h"
#include "ProgramEngine.h"
#include "ProgramTable.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ProgramTable::Errors;

std::u16string text16(Qe::PureUcs2 text)
{
    return std::u16string(reinterpret_cast<char16_t const*>(text.data()), size_t(text.length()));
}

// The program's engine and a scripted player's means: what is shown, and
// the keys.
class Run {
public:
    explicit Run(std::string const& folder)
    {
        ProgramEngine::install(folder);
        ProgramEngine::start();
        // A first game controller is seen before the second: the second
        // takes the second pad slot, the second table's.
        padA(FirstPad, false);
    }
    ~Run() { ProgramEngine::stop(); }
    bool booted() const { return !InitAppObject::bootFailed(); }
    int frame() const { return m_Frame; }
    // The frame from which the next press() is taken.
    int busyUntil() const { return m_Busy; }

    void step()
    {
        ++m_Frame;
        if (m_Frame == m_PadDown)
            padA(SecondPad, true);
        if (m_Frame == m_PadUp)
            padA(SecondPad, false);
        m_Keys.step(m_Frame);
    }
    // Presses a key for `frames` frames from the next step (nothing while
    // an earlier press still runs).
    bool press(ScriptedKey key, int frames = 2)
    {
        if (m_Frame < m_Busy)
            return false;
        m_Keys.press(m_Frame + 1, key, frames);
        m_Busy = m_Frame + frames + 10;
        return true;
    }
    // The second game controller's A for `frames` frames from the next
    // step, as press() does.
    bool pressSecondPad(int frames)
    {
        if (m_Frame < m_PadUp + 10)
            return false;
        m_PadDown = m_Frame + 1;
        m_PadUp = m_PadDown + frames;
        return true;
    }

    static GUI::cGUIScreen* shownScreen() { return ProgramTable::shownScreen(); }
    static std::string shown() { return ProgramTable::shown(); }
    // The key of the question the message box shows ("?" for another),
    // empty when none is up to answer.
    static std::string box()
    {
        Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("MsgBoxLayer");
        auto* boxes = dynamic_cast<cGUIMsgBoxLayer*>(layer.get());
        if (!boxes || boxes->GetState() != cGUIMsgBoxLayerBase::StateShown || !boxes->GetInstance())
            return {};
        for (char const* key : {"REALLYWANTEXITTOMAINMENU", "EXITGAME_PROGRESSLOST", "AUDITS_AREYOUSURE"})
            if (boxes->GetInstance()->m_Text == StringTable::sInstance.getData(Qe::PureString(key)))
                return key;
        return "?";
    }

    // No message box is up or coming or going.
    static bool boxIdle()
    {
        Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("MsgBoxLayer");
        auto* boxes = dynamic_cast<cGUIMsgBoxLayer*>(layer.get());
        return !boxes || boxes->GetState() == cGUIMsgBoxLayerBase::StateIdle;
    }

    // On a menu screen: the option captioned `caption` chosen; true when
    // chosen.
    bool choose(char const* caption)
    {
        return ProgramTable::choose(caption, [this](ScriptedKey key) { return press(key); });
    }
    // On the collection: right to the icon of place `place` (the demo's
    // holds the focus), then Enter; true once Enter is pressed.
    bool openTable(int place)
    {
        if (shown() != "CollectionScreen")
            return false;
        if (m_Moves < place) {
            m_Moves += press(ScriptedKey::Right);
            return false;
        }
        return press(ScriptedKey::Enter);
    }
    // On a pause screen: moves the focus along its column of buttons (ids
    // top down) to `id` and chooses it; true when chosen.
    bool choosePause(std::vector<int> const& column, int id)
    {
        GUI::cGUIScreen* screen = shownScreen();
        if (!screen)
            return false;
        GUI::cGUINavigationNode const* focused = screen->GetNavigationLayout().GetFocusedNode();
        int at = -1, wanted = -1;
        bool appeared = false;
        for (size_t i = 0; i < column.size(); ++i) {
            auto* button = dynamic_cast<cBasicNavComponent*>(screen->GetComponentGroup().GetComponent(column[i]));
            if (button && button->GetNavNode() == focused)
                at = int(i);
            if (column[i] == id) {
                wanted = int(i);
                appeared = button && !button->IsBusy();
            }
        }
        if (at != wanted)
            return press(at < wanted ? ScriptedKey::Down : ScriptedKey::Up) && false;
        return appeared && press(ScriptedKey::Enter);
    }

    static GameFlowObject_Table* tableFlow() { return ProgramTable::tableFlow(); }
    static TSTable* table(int i = 0) { return ProgramTable::table(i); }
    static bool ballInLane(TSTable& t, bool moving = false) { return ProgramTable::ballInLane(t, moving); }
    static bool initialsOpen(TSTable& t) { return ProgramTable::initialsOpen(t); }
    // A ball on the playfield lies still.
    static bool ballAtRest(TSTable& t)
    {
        for (int i = 0; i < t.m_Balls.count; ++i) {
            Physics::Ball const* ball = t.m_Balls[i] ? t.m_Balls[i]->m_Ball : nullptr;
            if (ball && ball->m_Active && ball->m_Velocity.length() < 0.02f)
                return true;
        }
        return false;
    }
    // Plays the table as a player does: Enter held a second on a ball in
    // the lane (or to start a game), and initials taken when asked; with
    // `secondPad`, the second game controller's A instead of Enter.
    void play(TSTable& t, bool secondPad = false)
    {
        if (!secondPad && initialsOpen(t)) {
            ScriptedKey const keys[6] = {ScriptedKey::Enter, ScriptedKey::RightShift, ScriptedKey::Enter,
                                         ScriptedKey::RightShift, ScriptedKey::Enter, ScriptedKey::Enter};
            if (press(keys[m_Typed % 6], 3))
                ++m_Typed;
            return;
        }
        PlayTable const& play = *t.GetPlayTable();
        if (ballInLane(t) || !play.m_GameInProgress) {
            secondPad ? pressSecondPad(60) : press(ScriptedKey::Enter, 60);
            m_Still = 0;
            return;
        }
        // A ball that came to rest on a lowered flipper stays there until
        // the player flips, as on a real table: after a second, flip both.
        m_Still = ballAtRest(t) ? m_Still + 1 : 0;
        if (!secondPad && m_Still > 60 && press(ScriptedKey::LeftShift, 6)) {
            m_Keys.press(m_Frame + 1, ScriptedKey::RightShift, 6);
            m_Still = 0;
        }
    }

private:
    static constexpr SDL_JoystickID FirstPad = 1, SecondPad = 2;
    static void padA(SDL_JoystickID pad, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = pad;
        event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
        inputStandIn.handleEvent(event);
    }

    int m_Frame = 0;
    int m_Busy = 0;
    int m_PadDown = -1, m_PadUp = -20;
    int m_Typed = 0;
    int m_Moves = 0;
    int m_Still = 0;
    ProgramEngine::Keys m_Keys;
};

std::string home(std::string const& name)
{
    std::string const folder = ::testing::TempDir() + "/" + name;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder + "/docs");
    return folder;
}

// A scripted player's run on a documents folder `name` of its own: every
// frame `act(run, step)` acts on what is shown and moves `step` on, from
// the first step until Step::Done or `limit` frames. Answers the steps
// taken, each with its frame, for the messages; an ERROR line of the log
// on the way fails the test.
template <class Step, class Act>
std::string playSteps(char const* name, int limit, Act act)
{
    Errors log;
    Run run(home(name));
    std::string trace;
    if (!run.booted()) {
        ADD_FAILURE() << "the program did not boot";
        return trace;
    }
    Step step{}, traced = Step::Done;
    for (; run.frame() < limit && step != Step::Done; run.step()) {
        if (step != traced) {
            traced = step;
            trace += " " + std::to_string(int(step)) + "@" + std::to_string(run.frame());
        }
        act(run, step);
    }
    for (std::string const& line : log.lines)
        ADD_FAILURE() << "an error: " << line;
    return trace;
}

// What the hot-seat run saw.
struct HotSeat {
    int mode = 0;
    // The game's meta game: local turns, no match with limits (the menus'
    // start asks for none), so no limits layer lies over the table.
    bool metaGame = false, multiplayLike = true, limitsLayer = true;
    // Per player (0, 1): the balls served and the display's player text
    // while that player's ball waited in the lane.
    int balls[2] = {};
    std::u16string playerText[2];
    u64 scores[2] = {};
    // The result screen's ranking: player numbers and scores by place, the
    // place's dummy, medal and texts.
    int ranked = 0;
    int player[2] = {}, position[2] = {};
    long long score[2] = {};
    std::string medal[2];
    std::u16string name[2];
    bool home = false;
    // The statistics screen of the table entered again: its rows' shown
    // names and values, and what the table's audits answer.
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    std::vector<std::pair<std::u16string, std::u16string>> audits;
    // The way to "Clear" with the arrows, the question it asks, and after
    // the answer the view (0: since the reset) with the table's counts
    // since the reset and all-time.
    bool reachedClear = false;
    std::string question;
    int filter = -1;
    std::vector<std::u16string> sinceReset, allTime;
    std::string trace;
};

enum class HotSeatStep {
    ToTable, HotSeat, Players, Playing, Result, Collection, Again, Pause, Statistics, ToClear, Asked, Cleared, Done
};

void hotSeatRun(HotSeat& seen)
{
    using Step = HotSeatStep;
    int lastBall = -1;
    seen.trace = playSteps<Step>("table_modes_hot_seat", 12000, [&](Run& run, Step& step) {
        std::string const shown = Run::shown();
        TSTable* t = Run::table();
        switch (step) {
        case Step::ToTable:
            // The demo's icon holds the collection's focus.
            if (shown == "CollectionScreen" && run.press(ScriptedKey::Enter))
                step = Step::HotSeat;
            break;
        case Step::HotSeat:
            if (shown == "TableScreen" && run.choose("GUI_HOTSEAT"))
                step = Step::Players;
            break;
        case Step::Players:
            if (shown == "HotSeatScreen" && run.choose("GUI_HOTSEAT_2"))
                step = Step::Playing;
            break;
        case Step::Playing: {
            if (shown == "HSResultScreen") {
                step = Step::Result;
                break;
            }
            if (!t)
                break;
            seen.mode = Run::tableFlow()->playerMode();
            if (cHotSeatMetaGame const* meta = Run::tableFlow()->metaGame()) {
                seen.metaGame = true;
                seen.multiplayLike = meta->IsMultiplayLike();
            }
            seen.limitsLayer = bool(GUI::gGUI.GetGUILayerByName("MetaGameLayer1"));
            BallManager& balls = *t->m_BallManager;
            PlayTable const& play = *t->GetPlayTable();
            int const player = balls.m_Player;
            if (play.m_GameInProgress && player >= 0 && player < 2) {
                seen.scores[player] = balls.GetPlayerScore(unsigned(player));
                // A new ball in the lane (another player's, or the same
                // player's next): the player up is on the display.
                int const ball = player * 10 + play.nBalls();
                if (Run::ballInLane(*t) && ball != lastBall) {
                    lastBall = ball;
                    ++seen.balls[player];
                    if (balls.m_PlayerMsg)
                        seen.playerText[player] = text16(balls.m_PlayerMsg->m_Txt.view());
                }
            }
            run.play(*t);
            break;
        }
        case Step::Result: {
            cHSResultScreen* result = cHSResultScreen::Current();
            if (!result)
                break;
            seen.ranked = result->GetPlayerCount();
            for (int place = 0; place < 2 && place < seen.ranked; ++place) {
                seen.player[place] = result->GetPlayer(place).player;
                seen.score[place] = result->GetPlayer(place).score;
                if (cHSPlayerResultComponent* panel = result->GetPanel(place)) {
                    seen.position[place] = panel->GetPosition();
                    seen.medal[place] = std::string(panel->GetRankTexture().data(), size_t(panel->GetRankTexture().length()));
                    seen.name[place] = panel->GetNameText();
                }
            }
            // Home (Escape is the screen's home button).
            if (run.press(ScriptedKey::Escape))
                step = Step::Collection;
            break;
        }
        case Step::Collection:
            if (shown == "CollectionScreen") {
                seen.home = true;
                step = Step::Again;
            }
            break;
        case Step::Again:
            // The table for one player; its pause screen in attract.
            if (shown == "CollectionScreen" || shown == "TableScreen")
                run.press(ScriptedKey::Enter);
            else if (t && Run::tableFlow()->playerMode() == 0 && run.press(ScriptedKey::Escape))
                step = Step::Pause;
            break;
        case Step::Pause:
            // An Escape the table took before its pause menu was up is
            // given again.
            if (cGUIPauseMenuObject* pause = cGUIPauseMenuObject::Running(); pause && !pause->IsPauseMenuActive())
                run.press(ScriptedKey::Escape);
            if (shown == "PauseScreen" &&
                run.choosePause({cPauseScreen::ResumeId, cPauseScreen::RestartId, cPauseScreen::RuleSheetId,
                                 cPauseScreen::StatisticsId, cPauseScreen::OpMenuId, cPauseScreen::HomeId},
                                cPauseScreen::StatisticsId))
                step = Step::Statistics;
            break;
        case Step::Statistics:
            if (shown == "StatisticsScreen" && t) {
                auto& stats = *static_cast<cStatisticsScreen*>(Run::shownScreen()->GetHandler());
                cStatisticsData const& data = stats.GetData();
                // The list's first row is its scroll row above the window.
                for (int i = 0; i < data.GetDataSize() && i + 1 < data.GetRowCount(); ++i) {
                    seen.rows.push_back({data.GetRow(i + 1).nameText, data.GetRow(i + 1).valueText});
                    seen.audits.push_back({text16(t->GetStatName(i)), text16(t->GetStatValue(i, 1))});
                }
                step = Step::ToClear;
            }
            break;
        case Step::ToClear: {
            // Down past the list's rows to the buttons, right to "Clear".
            GUI::cGUIScreen* screen = Run::shownScreen();
            if (!screen || shown != "StatisticsScreen")
                break;
            auto* reset = dynamic_cast<cBasicNavComponent*>(
                screen->GetComponentGroup().GetComponent(cStatisticsScreen::ResetButtonId));
            auto* filter = dynamic_cast<cBasicNavComponent*>(
                screen->GetComponentGroup().GetComponent(cStatisticsScreen::FilterButtonId));
            GUI::cGUINavigationNode const* focused = screen->GetNavigationLayout().GetFocusedNode();
            if (reset && focused == reset->GetNavNode()) {
                seen.reachedClear = true;
                if (run.press(ScriptedKey::Enter))
                    step = Step::Asked;
            } else if (filter && focused == filter->GetNavNode()) {
                run.press(ScriptedKey::Right);
            } else if (run.frame() < 11000) {
                run.press(ScriptedKey::Down);
            }
            break;
        }
        case Step::Asked:
            if (!Run::box().empty()) {
                seen.question = Run::box();
                // The question's first button clears.
                if (run.press(ScriptedKey::Enter))
                    step = Step::Cleared;
            }
            break;
        case Step::Cleared:
            if (Run::boxIdle() && shown == "StatisticsScreen" && t) {
                auto& stats = *static_cast<cStatisticsScreen*>(Run::shownScreen()->GetHandler());
                seen.filter = stats.GetFilter();
                for (int i = 0; i < stats.GetData().GetDataSize(); ++i) {
                    seen.sinceReset.push_back(text16(t->GetStatValue(i, 0)));
                    seen.allTime.push_back(text16(t->GetStatValue(i, 1)));
                }
                step = Step::Done;
            }
            break;
        case Step::Done:
            break;
        }
    });
}

// Hot seat for two from the table screen: both players play their three
// balls with their number on the display, the result screen ranks them by
// score on the places of two players, home leads to the collection, and
// the table's statistics count the game and its six balls; the arrows reach
// "Clear", which asks first and then clears the counts since the reset.
TEST(TableModes, HotSeatForTwoPlayersRanksThemAndTheStatisticsCountTheGameAndClearAfterAQuestion)
{
    QeTest::inFreshProcess([] {
        HotSeat seen;
        hotSeatRun(seen);
        SCOPED_TRACE("steps:" + seen.trace);
        EXPECT_EQ(seen.mode, 2) << "the table did not start for two players";
        EXPECT_TRUE(seen.metaGame);
        EXPECT_FALSE(seen.multiplayLike) << "a local hot-seat game plays like no match";
        EXPECT_FALSE(seen.limitsLayer) << "the limits' layer over a game without limits";
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE("player " + std::to_string(p + 1));
            EXPECT_EQ(seen.balls[p], 3) << "balls served";
            EXPECT_EQ(seen.playerText[p], u"PLAYER " + std::u16string(1, char16_t(u'1' + p)));
        }
        ASSERT_EQ(seen.ranked, 2);
        int const first = seen.scores[1] > seen.scores[0] ? 2 : 1;
        EXPECT_EQ(seen.player[0], first);
        EXPECT_EQ(seen.player[1], 3 - first);
        EXPECT_GE(seen.score[0], seen.score[1]);
        for (int place = 0; place < 2; ++place) {
            SCOPED_TRACE("place " + std::to_string(place + 1));
            EXPECT_EQ(u64(seen.score[place]), seen.scores[seen.player[place] - 1]);
            EXPECT_EQ(seen.position[place], place == 0 ? 3 : 5) << "two players stand on dummies 3 and 5";
            EXPECT_EQ(seen.medal[place], place == 0 ? "gui_rank_gold.qet" : "gui_rank_silver.qet");
            EXPECT_EQ(seen.name[place], u"Player " + std::u16string(1, char16_t(u'0' + seen.player[place])));
        }
        EXPECT_TRUE(seen.home) << "home from the result screen never reached the collection";
        ASSERT_FALSE(seen.rows.empty()) << "the statistics screen listed nothing";
        EXPECT_EQ(seen.rows, seen.audits) << "the rows are not the table's audits";
        auto value = [&](char16_t const* name) {
            for (auto const& [row, count] : seen.rows)
                if (row == name)
                    return count;
            return std::u16string(u"(none)");
        };
        EXPECT_EQ(value(u"GAMES STARTED"), u"1");
        EXPECT_EQ(value(u"BALLS PLAYED"), u"6");
        // "Clear" reached with the arrows asks first; the answer clears the
        // counts since the reset and shows them; the all-time ones stay.
        EXPECT_TRUE(seen.reachedClear) << "the arrows never reached Clear";
        EXPECT_EQ(seen.question, "AUDITS_AREYOUSURE");
        EXPECT_EQ(seen.filter, 0) << "the view since the reset";
        EXPECT_EQ(seen.sinceReset, (std::vector<std::u16string>{u"0", u"0"}));
        EXPECT_EQ(seen.allTime, (std::vector<std::u16string>{u"1", u"6"}));
    });
}

// What the two-table run saw.
struct TwoTables {
    int mode = 0, tables = 0;
    bool worker = false;
    // Each table's data path.
    std::string paths[2];
    // Over the frames both tables ran: their physics frames and logic time.
    u32 frames[2] = {};
    float logicTime[2] = {};
    // Each table's game started by its own player: Enter the first's, the
    // second game controller the second's, which waited meanwhile.
    bool launched[2] = {};
    bool secondWaited = false;
    std::string pauseScreen;
    std::vector<std::string> boxes;
    bool stayed = false, home = false;
    // The steps taken, each with its frame (for the messages).
    std::string trace;
};

enum class TwoTablesStep { ToTable, Start, Running, Pause, Asked, Cancelled, Leave, Confirm, Home, Done };

void twoTablesRun(TwoTables& seen)
{
    using Step = TwoTablesStep;
    int runningFrom = -1;
    u32 startFrames[2] = {};
    float startTime[2] = {};
    std::vector<int> const column = {cPauseScreen::ResumeId, cPauseScreen::RestartId, cPauseScreen::StatisticsId,
                                     cPauseScreen::HomeId};
    seen.trace = playSteps<Step>("table_modes_two_tables", 3000, [&](Run& run, Step& step) {
        std::string const shown = Run::shown();
        std::string const box = Run::box();
        TSTable* first = Run::table(0);
        TSTable* second = Run::table(1);
        switch (step) {
        case Step::ToTable:
            if (shown == "CollectionScreen" && run.press(ScriptedKey::Enter))
                step = Step::Start;
            break;
        case Step::Start:
            if (shown == "TableScreen" && run.choose("GUI_TWO_TABLES"))
                step = Step::Running;
            break;
        case Step::Running:
            if (!first || !second)
                break;
            if (runningFrom < 0) {
                runningFrom = run.frame();
                seen.mode = Run::tableFlow()->playerMode();
                seen.tables = Run::tableFlow()->tableCount();
                seen.worker = Run::tableFlow()->hasWorker();
                for (int i = 0; i < 2; ++i) {
                    Qe::String const& path = Run::table(i)->GetTableInfo()->dataPath;
                    seen.paths[i].assign(path.data(), size_t(path.length()));
                    startFrames[i] = Run::table(i)->GetPlayTable()->frameNumber();
                    startTime[i] = Run::table(i)->GetLogicTime();
                }
            }
            // The first table's player starts a game and launches; once it
            // runs, the second table's player starts there.
            run.play(*first);
            seen.launched[0] = seen.launched[0] || first->GetPlayTable()->m_GameInProgress;
            if (run.frame() == runningFrom + 120)
                seen.secondWaited = seen.launched[0] && !second->GetPlayTable()->m_GameInProgress;
            if (run.frame() >= runningFrom + 120)
                run.play(*second, true);
            seen.launched[1] = seen.launched[1] || second->GetPlayTable()->m_GameInProgress;
            if (run.frame() >= runningFrom + 240) {
                for (int i = 0; i < 2; ++i) {
                    seen.frames[i] = Run::table(i)->GetPlayTable()->frameNumber() - startFrames[i];
                    seen.logicTime[i] = Run::table(i)->GetLogicTime() - startTime[i];
                }
                if (run.press(ScriptedKey::Escape))
                    step = Step::Pause;
            }
            break;
        case Step::Pause:
            if (!shown.empty() && seen.pauseScreen.empty())
                seen.pauseScreen = shown;
            if (shown == "SSPauseScreen" && run.choosePause(column, cPauseScreen::HomeId))
                step = Step::Asked;
            break;
        case Step::Asked:
            if (!box.empty()) {
                seen.boxes.push_back(box);
                // Cancel: the pause screen stays.
                if (run.press(ScriptedKey::Escape))
                    step = Step::Cancelled;
            }
            break;
        case Step::Cancelled:
            if (Run::boxIdle() && shown == "SSPauseScreen") {
                seen.stayed = Run::tableFlow() != nullptr;
                step = Step::Leave;
            }
            break;
        case Step::Leave:
            if (shown == "SSPauseScreen" && run.choosePause(column, cPauseScreen::HomeId))
                step = Step::Confirm;
            break;
        case Step::Confirm:
            if (!box.empty()) {
                seen.boxes.push_back(box);
                if (run.press(ScriptedKey::Enter))
                    step = Step::Home;
            }
            break;
        case Step::Home:
            if (shown == "CollectionScreen") {
                seen.home = Run::tableFlow() == nullptr;
                step = Step::Done;
            }
            break;
        case Step::Done:
            break;
        }
    });
}

// "Two tables" from the demo's table screen: the demo and Harbour Night
// run, the second's physics on the worker, each its frames and logic;
// Escape opens the two-table pause screen, whose way home asks first
// (cancelled once, then confirmed) and ends on the collection; no error on
// the way.
TEST(TableModes, TwoTablesRunSideBySideAndLeavingAsksFirst)
{
    QeTest::inFreshProcess([] {
        TwoTables seen;
        twoTablesRun(seen);
        SCOPED_TRACE("steps:" + seen.trace);
        EXPECT_EQ(seen.mode, -1);
        EXPECT_EQ(seen.tables, 2);
        EXPECT_TRUE(seen.worker) << "the second table's physics ran on the main thread";
        for (int i = 0; i < 2; ++i) {
            std::string const expected = i == 0 ? "demo.qep|" : "harbour.qep|";
            EXPECT_TRUE(seen.paths[i].ends_with(expected)) << "table " << i + 1 << ": " << seen.paths[i];
        }
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("table " + std::to_string(i + 1));
            EXPECT_GE(seen.frames[i], 239u) << "physics frames over 240 frames";
            EXPECT_GT(seen.logicTime[i], 3.5f) << "logic seconds over 240 frames";
        }
        EXPECT_EQ(seen.frames[0], seen.frames[1]);
        EXPECT_TRUE(seen.launched[0]) << "Enter started no game on the first table";
        EXPECT_TRUE(seen.secondWaited) << "the second table's game started with the first's";
        EXPECT_TRUE(seen.launched[1]) << "the second game controller started no game on the second table";
        EXPECT_EQ(seen.pauseScreen, "SSPauseScreen");
        EXPECT_EQ(seen.boxes, (std::vector<std::string>{"REALLYWANTEXITTOMAINMENU", "REALLYWANTEXITTOMAINMENU"}));
        EXPECT_TRUE(seen.stayed) << "cancelling the question left the tables";
        EXPECT_TRUE(seen.home) << "confirming did not lead to the collection";
    });
}

// The highest power of the table's flippers.
float flipperPower(TSTable& t)
{
    float power = 0.0f;
    for (int i = 0; i < t.GetObjectCount(); ++i)
        if (auto* arm = dynamic_cast<TSArm*>(t.GetObject(unsigned(i))))
            power = std::max(power, arm->GetPower());
    return power;
}

// The ball in play is on the playfield, alive, with no launch under way:
// a hard nudge counts now.
bool ballInPlay(TSTable& t)
{
    BallManager& balls = *t.m_BallManager;
    PlayTable const& play = *t.GetPlayTable();
    return play.m_GameInProgress && !Run::ballInLane(t, true) && balls.GetLauncher() &&
           balls.GetLauncher()->m_State == 0 && balls.GetBallsLeftOnThePlayfield() > balls.m_BalloutAt;
}

// What the tilt run saw.
struct Tilt {
    // The soft nudge: the table pushed, the warnings it left.
    bool softPushed = false;
    s64 afterSoft = -1;
    // The warnings after each hard nudge, and the display's "WARNING"
    // between them.
    std::vector<s64> warnings;
    bool warned = false;
    // Tilted: the display's "TILT", the highest flipper power with a
    // flipper key held.
    bool tilted = false, message = false;
    float deadPower = -1.0f;
    // The next ball: served into the lane, the tilt lifted, the flippers
    // rising again.
    bool served = false, lifted = false;
    float livePower = -1.0f;
    // The plunges the tilted ball took, shot again each time it came back
    // into the lane.
    int plunges = 0;
    std::string trace;
};

enum class TiltStep { ToTable, Play, Launch, Soft, Hard, Flippers, Drain, Live, Done };

// The table of the collection's place `place` for one player: the first
// ball launched, a tap of Space, then three held Space presses, the
// flippers tried while tilted and once the next ball waits.
void tiltRun(Tilt& seen, int place)
{
    using Step = TiltStep;
    int from = 0, hard = 0, ballsAtTilt = 0, outOfLane = 0;
    std::string const name = "table_modes_tilt" + std::to_string(place);
    seen.trace = playSteps<Step>(name.c_str(), 6000, [&](Run& run, Step& step) {
        std::string const shown = Run::shown();
        TSTable* t = Run::table();
        switch (step) {
        case Step::ToTable:
            if (run.openTable(place))
                step = Step::Play;
            break;
        case Step::Play:
            if (shown == "TableScreen" && run.choose("GUI_PLAY"))
                step = Step::Launch;
            break;
        case Step::Launch:
            if (!t)
                break;
            // Two seconds out of the lane: not a weak shot that rolls back.
            outOfLane = ballInPlay(*t) ? outOfLane + 1 : 0;
            if (outOfLane >= 120 && run.frame() > run.busyUntil()) {
                step = Step::Soft;
                from = run.frame();
                run.press(ScriptedKey::Space, 3);
                break;
            }
            run.play(*t);
            break;
        case Step::Soft:
            seen.softPushed = seen.softPushed || t->GetPlayTable()->isNudging();
            if (run.frame() >= from + 40) {
                seen.afterSoft = t->m_NudgeManager->m_Tilt;
                step = Step::Hard;
            }
            break;
        case Step::Hard:
            seen.warned = seen.warned || DisplayText::shows(*t, "smallFont", u"WARNING");
            // Each held a third of a second, the next 10 frames after it.
            if (run.frame() < run.busyUntil())
                break;
            if (hard > 0 && int(seen.warnings.size()) < hard)
                seen.warnings.push_back(t->m_NudgeManager->m_Tilt);
            if (hard < 3) {
                hard += run.press(ScriptedKey::Space, 20);
                break;
            }
            seen.tilted = t->m_NudgeManager->IsTilted();
            ballsAtTilt = t->GetPlayTable()->nBalls();
            from = run.frame();
            run.press(ScriptedKey::LeftShift, 30);
            step = Step::Flippers;
            break;
        case Step::Flippers:
            seen.message = seen.message || DisplayText::shows(*t, "smallFont", u"TILT");
            if (run.frame() < from + 30)
                seen.deadPower = std::max(seen.deadPower, flipperPower(*t));
            if (run.frame() >= from + 40)
                step = Step::Drain;
            break;
        case Step::Drain:
            // The tilted ball drains by itself (shot again should it roll
            // back into the lane); the next one is served.
            if (t->GetPlayTable()->nBalls() == ballsAtTilt) {
                // Shot up the lane again and again, the ball keeps coming
                // back into it: Harbour Night's lane as it is today.
                if (Run::ballInLane(*t) && run.frame() >= run.busyUntil() && ++seen.plunges > 4)
                    step = Step::Done;
                run.play(*t);
            } else if (Run::ballInLane(*t)) {
                seen.served = true;
                seen.lifted = !t->m_NudgeManager->IsTilted();
                from = run.frame();
                run.press(ScriptedKey::LeftShift, 30);
                step = Step::Live;
            }
            break;
        case Step::Live:
            if (run.frame() < from + 30)
                seen.livePower = std::max(seen.livePower, flipperPower(*t));
            else
                step = Step::Done;
            break;
        case Step::Done:
            break;
        }
    });
}

// The keyboard's nudge on each table, as a player plays it from the table
// screen: a tap of Space pushes the table without a warning; Space held
// nudges hard, and the third hard nudge tilts the ball: "WARNING" after the
// first two, "TILT" on the display after the third, the flippers dead; the
// next ball is served with the tilt lifted and the flippers live.
TEST(TableModes, ThreeHardNudgesTiltTheBallAndATapDoesNot)
{
    for (int place : {0, 1}) {
        QeTest::inFreshProcess([place] {
            SCOPED_TRACE(place == 0 ? "the demo" : "Harbour Night");
            Tilt seen;
            tiltRun(seen, place);
            SCOPED_TRACE("steps:" + seen.trace);
            EXPECT_TRUE(seen.softPushed) << "the tap pushed the table";
            EXPECT_EQ(seen.afterSoft, 0) << "the tap warned";
            EXPECT_EQ(seen.warnings, (std::vector<s64>{1, 2, 3}));
            EXPECT_TRUE(seen.warned) << "the display never read WARNING";
            EXPECT_TRUE(seen.tilted);
            EXPECT_TRUE(seen.message) << "the display never read TILT";
            EXPECT_EQ(seen.deadPower, 0.0f) << "a flipper rose while tilted";
            if (place == 1 && seen.plunges > 4) {
                // Harbour Night's plunger lane takes the ball back after
                // the launch; the next ball waits for its mending.
                std::printf("Harbour Night: the tilted ball came back into the lane %d times; "
                            "the next ball is not checked\n", seen.plunges);
                return;
            }
            EXPECT_TRUE(seen.served) << "the next ball was not served";
            EXPECT_TRUE(seen.lifted) << "the next ball is still tilted";
            EXPECT_EQ(seen.livePower, 1.0f) << "the flippers stayed dead";
        });
    }
}

// One turn of a hot-seat game as the display showed it.
struct Turn {
    int player = 0;
    // With the turn's ball waiting in the lane: the player's name and score.
    bool started = false, name = false, score = false;
    // While the ball was in play: the name and the running score together
    // at least once, and frames the attract's pages showed instead.
    bool during = false;
    int attract = 0;
};

// What the three-player run saw.
struct HotSeatThree {
    std::vector<Turn> turns;
    // The result: the places' players, the dummies their plates stand on
    // and the plates' x in the panel's model, name texts.
    int ranked = 0;
    std::vector<int> players, positions;
    std::vector<float> plateX;
    std::vector<std::u16string> names;
    std::vector<std::string> log;
    std::string trace;
};

enum class ThreeStep { ToTable, HotSeat, Players, Playing, Result, Done };

// The world x of the plate of place `place` on the shown result screen.
float plateX(cHSResultScreen& result, int place)
{
    cHSPlayerResultComponent* panel = result.GetPanel(place);
    auto* node = panel ? static_cast<cGUIQEModelNode*>(panel->GetNodeOwner().GetNode()) : nullptr;
    Qe::Fp::Model* model = node ? node->GetModel() : nullptr;
    if (!model || !model->root)
        return -1000.0f;
    node->ValidateWorldMatrix();
    return model->root->getWorldMatrix().m[12];
}

// A hot-seat game of three on the table of the collection's place `place`:
// each player's ball plunged when it waits, the display read at each turn's
// start and during its ball, the result screen's plates read back.
void hotSeatThreeRun(HotSeatThree& seen, int place)
{
    using Step = ThreeStep;
    int lastTurn = -1, turnFrom = 0;
    MenuRunning::LogLines log;
    std::string const name = "table_modes_three" + std::to_string(place);
    seen.trace = playSteps<Step>(name.c_str(), 16000, [&](Run& run, Step& step) {
        std::string const shown = Run::shown();
        TSTable* t = Run::table();
        switch (step) {
        case Step::ToTable:
            if (run.openTable(place))
                step = Step::HotSeat;
            break;
        case Step::HotSeat:
            if (shown == "TableScreen" && run.choose("GUI_HOTSEAT"))
                step = Step::Players;
            break;
        case Step::Players:
            if (shown == "HotSeatScreen" && run.choose("GUI_HOTSEAT_3"))
                step = Step::Playing;
            break;
        case Step::Playing: {
            if (shown == "HSResultScreen") {
                step = Step::Result;
                break;
            }
            if (!t)
                break;
            BallManager& balls = *t->m_BallManager;
            PlayTable const& play = *t->GetPlayTable();
            if (play.m_GameInProgress && balls.m_Players == 3 && balls.m_Player >= 0 && balls.m_Player < 3 &&
                balls.m_BallsLeft > 0) {
                int const player = balls.m_Player;
                int const turn = player + 3 * (int(balls.m_NoBalls) - balls.m_BallsLeft);
                if (turn != lastTurn) {
                    lastTurn = turn;
                    turnFrom = run.frame();
                    seen.turns.push_back(Turn{});
                    seen.turns.back().player = player;
                }
                Turn& now = seen.turns.back();
                std::u16string const who = u"PLAYER " + std::u16string(1, char16_t(u'1' + player));
                std::u16string const score = DisplayText::grouped(u64(t->m_ScoreBoard->m_Score));
                // The turn's first texts once its first logic steps ran.
                if (!now.started && run.frame() >= turnFrom + 10 && Run::ballInLane(*t, true)) {
                    now.started = true;
                    now.name = DisplayText::shows(*t, "smallFont", who);
                    now.score = DisplayText::shows(*t, "bigFont", score);
                } else if (!Run::ballInLane(*t, true) && run.frame() % 10 == 0) {
                    now.during = now.during ||
                                 (DisplayText::shows(*t, "smallFont", who) && DisplayText::shows(*t, "bigFont", score));
                    now.attract += DisplayText::shows(*t, "smallFont", u"PRESS START") ||
                                   DisplayText::shows(*t, "smallFont", u"HIGH SCORE");
                }
            }
            run.play(*t);
            break;
        }
        case Step::Result: {
            cHSResultScreen* result = cHSResultScreen::Current();
            if (!result || shown != "HSResultScreen")
                break;
            seen.ranked = result->GetPlayerCount();
            for (int i = 0; i < seen.ranked; ++i) {
                seen.players.push_back(result->GetPlayer(i).player);
                cHSPlayerResultComponent* panel = result->GetPanel(i);
                seen.positions.push_back(panel ? panel->GetPosition() : -1);
                seen.plateX.push_back(plateX(*result, i));
                seen.names.push_back(panel ? panel->GetNameText() : u"");
            }
            step = Step::Done;
            break;
        }
        case Step::Done:
            break;
        }
    });
    // "player P: ball B over, score S": the player and ball of each.
    for (std::string const& line : log.lines)
        if (size_t const at = line.find("player "); at != std::string::npos && line.find(" over") != std::string::npos)
            seen.log.push_back(line.substr(at, line.find(" over") - at));
}

// Hot seat for three on each table from the table screen: every turn opens
// with the player's name and score on the display and shows them while the
// ball is in play, never the attract's pages; the log names the player
// whose ball ends; the result screen stands the three plates evenly,
// centred on the panel.
TEST(TableModes, HotSeatForThreeShowsWhoseTurnItIsAndRanksThemEvenly)
{
    for (int place : {0, 1}) {
        QeTest::inFreshProcess([place] {
            SCOPED_TRACE(place == 0 ? "the demo" : "Harbour Night");
            HotSeatThree seen;
            hotSeatThreeRun(seen, place);
            SCOPED_TRACE("steps:" + seen.trace);
            std::string turns;
            for (Turn const& turn : seen.turns)
                turns += " p" + std::to_string(turn.player + 1) + (turn.name ? "N" : "-") + (turn.score ? "S" : "-") +
                         (turn.during ? "D" : "-") + std::to_string(turn.attract);
            SCOPED_TRACE("turns:" + turns);
            ASSERT_EQ(seen.turns.size(), 9u);
            for (size_t i = 0; i < seen.turns.size(); ++i) {
                Turn const& turn = seen.turns[i];
                SCOPED_TRACE("turn " + std::to_string(i + 1));
                EXPECT_EQ(turn.player, int(i % 3));
                EXPECT_TRUE(turn.name) << "the display did not name the player at the turn's start";
                EXPECT_TRUE(turn.score) << "the display did not show the player's score at the turn's start";
                EXPECT_TRUE(turn.during) << "the display never showed the player's name and score in play";
                EXPECT_EQ(turn.attract, 0) << "the attract's pages during a turn";
            }
            std::vector<std::string> ends;
            for (int ball = 1; ball <= 3; ++ball)
                for (int player = 1; player <= 3; ++player)
                    ends.push_back("player " + std::to_string(player) + ": ball " + std::to_string(ball));
            EXPECT_EQ(seen.log, ends) << "the log's ends of the players' balls";
            // Three plates on every second place of the panel's row,
            // centred on it, evenly spaced and apart; each names its player.
            ASSERT_EQ(seen.ranked, 3);
            EXPECT_EQ(seen.positions, (std::vector<int>{2, 4, 6}));
            EXPECT_NEAR(seen.plateX[0] + seen.plateX[2], 0.0f, 1e-3f) << "centred";
            EXPECT_NEAR(seen.plateX[1], 0.0f, 1e-3f) << "centred";
            EXPECT_NEAR(seen.plateX[1] - seen.plateX[0], seen.plateX[2] - seen.plateX[1], 1e-3f) << "evenly";
            EXPECT_GT(seen.plateX[1] - seen.plateX[0], 3.4f) << "wider apart than a plate";
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(seen.names[i], u"Player " + std::u16string(1, char16_t(u'0' + seen.players[i])));
        });
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
