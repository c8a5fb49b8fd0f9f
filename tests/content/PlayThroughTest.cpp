// The whole game as a newcomer plays it: the program's engine in this
// process (the program's installs, Qe::initialize, Qe::step) on a headless
// phone surface, in fixed 1/60 s steps with seed 1, on the build's data
// folder and a documents folder of its own whose profile holds nine high
// scores for the demo, so any score takes the tenth place. A scripted
// player acts on what the game shows, never on frame numbers, and the run
// logs each state it reaches with its frame.
#include "Catalogue/OnlineServices.h"
#include "CTessel/RGX/TSTable.h"
#include "Events/InstallEvents.h"
#include "physics/Ball.h"
#include "physics/Sensor.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/BitmapRepository.h"
#include "qe/Log.h"
#include "qe/MaterialRepository.h"
#include "qe/System.h"
#include "shell/Applet.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/InitAppObject.h"
#include "shell/ScriptedKeys.h"
#include "shell/UserProfile.h"
#include "shell/_linux/InputStandIn.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "tablelist/TableList.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUI.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/InfoPane/LBPane.h"
#include "WOB_GUI/InfoPane/LBPaneData.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/ResultEventHandler.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "shell/ScoreText.h"

#include "DemoRunFiles.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using DemoRun::contentDir;
using DemoRun::dataDir;

// The states in the order a play-through reaches them.
char const* const kStates[] = {"splash",     "CollectionScreen", "TableScreen", "LoadingScreen",
                               "demo loaded", "game begin",      "ball 1",      "ball 2",
                               "ball 3",     "initials console", "ResultScreen", "CollectionScreen"};
// The pause script's: as far as ball 2, then the pause screen and the game
// going on after it.
char const* const kPauseStates[] = {"splash",      "CollectionScreen", "TableScreen", "LoadingScreen",
                                    "demo loaded", "game begin",       "ball 1",      "ball 2",
                                    "PauseScreen", "resumed"};
// What the log may say during a play-through, each with its reason: the
// file beside this test, one "text # reason" per line; "ERROR text" for a
// fault at ERROR still to mend.
struct AllowList {
    std::vector<std::string> warnings, errors;
    AllowList()
    {
        std::ifstream in(std::string(QE_PLAY_THROUGH_DIR) + "/PlayThroughWarnings.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            size_t const reason = line.find(" # ");
            std::string text = reason == std::string::npos ? line : line.substr(0, reason);
            if (text.rfind("ERROR ", 0) == 0)
                errors.push_back(text.substr(6));
            else
                warnings.push_back(text);
        }
    }
    static bool holds(std::vector<std::string> const& list, std::string const& line)
    {
        for (std::string const& text : list)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Every log line at WARNING and above. Delivery stops at the first empty
// slot: this takes the first, and what was there moves to the second.
struct Warnings : Qe::LogOutput {
    Warnings() : Qe::LogOutput(Qe::WARNING)
    {
        Qe::Log::update();
        m_First = Qe::log.output(0);
        m_Second = Qe::log.output(1);
        Qe::log.setOutput(0, this);
        if (!m_Second)
            Qe::log.setOutput(1, m_First);
    }
    ~Warnings() override
    {
        Qe::log.setOutput(0, m_First);
        Qe::log.setOutput(1, m_Second);
    }
    Qe::LogOutput* m_First = nullptr;
    Qe::LogOutput* m_Second = nullptr;
    void output(Qe::LogEntry const& entry) override
    {
        if (entry.level >= Qe::WARNING)
            lines.push_back({entry.level >= Qe::ERROR, std::string(entry.text.data(), size_t(entry.text.length()))});
    }
    struct Line {
        bool error;
        std::string text;
    };
    std::vector<Line> lines;
};

// The program's engine and the scripted player.
class PlayThrough {
public:
    static constexpr int kFrameLimit = 6000;
    // The whole game, or a pause during ball 2 (see pauseAct).
    enum class Script { Whole, Pause };

    PlayThrough(std::string const& folder, Script script) : m_Folder(folder), m_Script(script)
    {
        static char name[] = "pinball";
        static char* argv[] = {name, nullptr};
        Qe::initializeSystem(1, argv);
        setDocumentPathOverride(Qe::PureString((folder + "/docs").c_str()));
        setCachePathOverride(Qe::PureString((folder + "/cache").c_str()));
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        gApplet.SetGameDataFolder(Qe::String(contentDir().c_str()));
        // As the program's main installs them, without --table.
        installTableLogic();
        installOnlineServices();
        installEvents();
        installTelemetry();
        installMenus();
        installResultScreens();
        gameFlow.setUploadBudgeted(false);
        // The phone's surface without drawing: the sanitized software
        // renderer would spend a minute on every few hundred frames.
        Qe::initialize(480, 800, nullptr);
        Qe::seedRandom(1);
        Qe::setPadWriter([] { inputStandIn.write(Qe::gamepads[0]); });
    }
    ~PlayThrough()
    {
        Qe::shutdown();
        Qe::setPadWriter(nullptr);
        releaseOnlineServices();
        // The table list holds its icons for the process's life (the copy
        // the menus read shares them); never uploaded without a GL context,
        // the textures stay with their materials until the repositories let
        // them go.
        eraseTableInfo(fsTableInfo);
        tableInfo.destroy();
        Qe::materialRepository.shutdown();
        Qe::bitmapRepository.cleanup();
    }

    bool booted() const { return !InitAppObject::bootFailed(); }

    // Plays until the way back ends on the collection, or the limit.
    void play()
    {
        while (m_Frame < kFrameLimit && !finished()) {
            act();
            step();
        }
    }

    std::vector<std::pair<int, std::string>> const& states() const { return m_States; }
    std::string statesText() const
    {
        std::string text;
        for (auto const& [frame, state] : m_States)
            text += std::to_string(frame) + " " + state + "\n";
        return text;
    }
    u64 score() const { return m_Score; }
    // The score line the result screen showed, and the tenth row of the
    // info pane's local list back on the collection (empty when never read).
    std::u16string const& resultScore() const { return m_ResultScore; }
    LBPaneData::sEntry const* localTenth() const { return m_LocalRead ? &m_LocalTenth : nullptr; }
    // The logic time moved while the pause screen showed.
    bool timeMovedWhilePaused() const { return m_TimeMoved; }

private:
    // The screen the main menu shows, when it shows one and has finished
    // making it active.
    std::string screen() const
    {
        auto* flow = dynamic_cast<cGUIMainMenuGameFlowObject*>(gameFlow.getCurrent());
        cGUIMainMenuObject* menu = flow ? flow->GetMenu() : nullptr;
        cWOBScreenLayer* layer = menu ? menu->GetMainScreenLayer() : nullptr;
        // Over a running table: the pause menu's screens.
        if (!flow)
            if (cGUIPauseMenuObject* pause = cGUIPauseMenuObject::Running())
                layer = pause->GetMainScreenLayer();
        GUI::cGUIScreen* current = layer ? layer->GetCurrentScreen() : nullptr;
        if (!current || !current->IsActive())
            return {};
        Qe::PureString const name = current->GetName();
        return std::string(name.data(), size_t(name.length()));
    }
    TSTable* table() const
    {
        GameFlowObject_Table* flow = GameFlowObject_Table::instance();
        auto* t = flow ? dynamic_cast<TSTable*>(flow->logicTable(0)) : nullptr;
        return t && t->IsLoaded() ? t : nullptr;
    }
    // A ball lies still in the plunger lane.
    bool ballInLane(TSTable& t)
    {
        if (!m_Lane)
            for (int i = 0; i < t.GetObjectCount() && !m_Lane; ++i)
                if (auto* sensor = dynamic_cast<PolySensor*>(t.GetObject(unsigned(i))))
                    if (sensor->m_Geometry.view() == Qe::PureString("sen_lane"))
                        m_Lane = sensor;
        if (!m_Lane || !m_Lane->m_PhysicsSensor)
            return false;
        for (int i = 0; i < t.m_Balls.count; ++i) {
            Physics::Ball const* ball = t.m_Balls[i] ? t.m_Balls[i]->m_Ball : nullptr;
            bool const inside = i < 32 && (m_Lane->m_PhysicsSensor->inside() & (1u << i));
            if (ball && ball->m_Active && inside && ball->m_Velocity.length() < 0.02f)
                return true;
        }
        return false;
    }
    bool initialsOpen(TSTable& t) const
    {
        TSTarget* channel = t.FindObjectByShortID(TSStr("initialsCh"));
        for (int i = 0; channel && i < t.m_DMIs.GetCount(); ++i)
            if (t.m_DMIs[i] == channel)
                return true;
        return false;
    }

    // Each state is logged when first reached (the collection a second
    // time on the way back).
    void reach(std::string const& state)
    {
        int seen = 0;
        for (auto const& reached : m_States)
            seen += reached.second == state;
        if (seen > (state == "CollectionScreen" && m_InitialsTyped ? 1 : 0))
            return;
        m_States.push_back({m_Frame, state});
    }
    bool finished() const
    {
        if (m_Script == Script::Pause)
            return m_Resumed;
        // Back on the collection, once its local list was read or had its
        // time to fill.
        return m_Home >= 0 && (m_LocalRead || m_Frame >= m_Home + kListWait);
    }
    void readResultScore()
    {
        cSingleResultScreen* result = cSingleResultScreen::GetInstance();
        cResultLabelComponent* label = result ? result->GetLabel(cSingleResultScreen::ScoreId) : nullptr;
        if (label)
            m_ResultScore = label->GetShownText();
    }
    // The info pane's local list of the table the collection shows.
    void readLocalList()
    {
        Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("InfoPane");
        auto* panes = dynamic_cast<cInfoPaneLayer*>(layer.get());
        for (int i = 0; panes && i < panes->GetPanes().count && !m_LocalRead; ++i) {
            auto* pane = dynamic_cast<cLBPane*>(cInfoPaneLayer::PaneOf(panes->GetPanes()[i]));
            if (!pane || !pane->IsLocal() || !pane->GetData().get())
                continue;
            auto const& entries = pane->GetData()->GetEntries();
            if (entries.count >= 10) {
                m_LocalTenth = entries[9];
                m_LocalRead = true;
            }
        }
    }
    // Presses a key for `frames` frames from the next step (nothing while
    // an earlier press still runs).
    void press(ScriptedKey key, int frames)
    {
        if (m_Frame < m_Busy)
            return;
        m_Keys.push_back({m_Frame + 1, key, true});
        m_Keys.push_back({m_Frame + 1 + frames, key, false});
        m_Busy = m_Frame + frames + 10;
    }

    // The pause script, from ball 2 on: Escape once the ball is launched
    // opens the pause screen, whose logic time must stand still over 60
    // frames; Escape resumes, and the game goes on once the time runs
    // again. True when the frame is the pause screen's.
    bool pauseAct(std::string const& shown)
    {
        TSTable* t = table();
        if (!t || m_Ball != 2)
            return false;
        float const time = t->GetLogicTime();
        if (shown == "PauseScreen") {
            if (m_PausedAt < 0) {
                reach(shown);
                m_PausedAt = m_Frame;
                m_PausedTime = time;
            } else {
                m_TimeMoved = m_TimeMoved || time != m_PausedTime;
                if (m_Frame >= m_PausedAt + 60)
                    press(ScriptedKey::Escape, 2);
            }
            return true;
        }
        if (m_PausedAt >= 0 && !m_Resumed && time > m_PausedTime) {
            reach("resumed");
            m_Resumed = true;
        }
        if (m_PausedAt < 0 && !ballInLane(*t))
            press(ScriptedKey::Escape, 2);
        return false;
    }

    // The player: looks at what is shown and acts on it.
    void act()
    {
        GameFlowObject* current = gameFlow.getCurrent();
        if (dynamic_cast<cGUISplashObjectP1*>(current) || dynamic_cast<cGUISplashObjectP2*>(current))
            reach("splash");
        std::string const shown = screen();
        if (m_Script == Script::Pause && pauseAct(shown))
            return;
        if (shown == "ResultScreen") {
            reach(shown);
            m_InitialsTyped = m_InitialsTyped || m_Typed == 6;
            // Home once the score shows.
            if (m_ResultScore.empty())
                readResultScore();
            else
                press(ScriptedKey::Escape, 2);
            return;
        }
        if (shown == "CollectionScreen" && m_InitialsTyped) {
            reach(shown);
            if (m_Home < 0)
                m_Home = m_Frame;
            readLocalList();
            return;
        }
        if (shown == "CollectionScreen" || shown == "TableScreen" || shown == "LoadingScreen") {
            reach(shown);
            // The demo's icon holds the focus; "Play" is the table screen's
            // first menu entry.
            if (shown != "LoadingScreen")
                press(ScriptedKey::Enter, 2);
            return;
        }
        TSTable* t = table();
        if (!t)
            return;
        reach("demo loaded");
        PlayTable& play = *t->GetPlayTable();
        if (play.m_GameInProgress && !play.m_GameOver) {
            reach("game begin");
            m_Score = play.score();
        }
        int const balls = play.nBalls();
        if (play.m_GameInProgress && balls > 0 && balls != m_BallsLeft) {
            m_BallsLeft = balls;
            m_Ball = std::min(m_Ball + 1, 3);
            if (m_Ball <= 3)
                reach("ball " + std::to_string(m_Ball));
        }
        if (initialsOpen(*t)) {
            reach("initials console");
            // A, on to B, B, on to C, C, then the whole entry taken: the
            // launch button takes, the right flipper moves along.
            if (m_Typed < 6 && m_Frame >= m_Busy) {
                ScriptedKey const keys[6] = {ScriptedKey::Enter, ScriptedKey::RightShift, ScriptedKey::Enter,
                                             ScriptedKey::RightShift, ScriptedKey::Enter, ScriptedKey::Enter};
                press(keys[m_Typed++], 3);
            }
            return;
        }
        if (m_Typed == 6) {
            m_InitialsTyped = true;
            return;
        }
        // Attract or a ball waiting: Enter held 1 s starts the game and
        // pulls the plunger.
        if (ballInLane(*t) || !play.m_GameInProgress)
            press(ScriptedKey::Enter, 60);
    }
    void step()
    {
        ++m_Frame;
        for (size_t i = 0; i < m_Keys.size();) {
            if (m_Keys[i].frame <= m_Frame) {
                inputStandIn.handleScriptedKey(m_Keys[i]);
                m_Keys.erase(m_Keys.begin() + long(i));
            } else {
                ++i;
            }
        }
        gameFlow.waitForLoader();
        Qe::step(1.0f / 60.0f);
    }

    std::string m_Folder;
    Script m_Script;
    int m_Frame = 0;
    int m_Busy = 0;
    std::vector<ScriptedKeyEvent> m_Keys;
    std::vector<std::pair<int, std::string>> m_States;
    PolySensor* m_Lane = nullptr;
    int m_BallsLeft = -1;
    int m_Ball = 0;
    int m_Typed = 0;
    bool m_InitialsTyped = false;
    u64 m_Score = 0;
    std::u16string m_ResultScore;
    static constexpr int kListWait = 120;
    int m_Home = -1;
    bool m_LocalRead = false;
    LBPaneData::sEntry m_LocalTenth;
    int m_PausedAt = -1;
    float m_PausedTime = 0.0f;
    bool m_TimeMoved = false;
    bool m_Resumed = false;
};

// A profile with nine high scores for the demo (9,000,000 down to
// 1,000,000), written where the run's documents folder is.
void writeNineHighScores(std::string const& folder)
{
    setDocumentPathOverride(Qe::PureString((folder + "/docs").c_str()));
    UserProfile profile;
    sTableNodeBase* node = profile.tableNode(0);
    node->highScoreCount = 0;
    char16_t const* names[9] = {u"AAA", u"BBB", u"CCC", u"DDD", u"EEE", u"FFF", u"GGG", u"HHH", u"III"};
    for (int i = 0; i < 9; ++i)
        node->AddLocalHighScore(Qe::PureUcs2(reinterpret_cast<u16 const*>(names[i]), 3), (9 - i) * 1000000LL);
    profile.forceWrite(true);
    profile.finishSave();
}

// After the whole game: the profile's tenth entry, the result screen's
// score line and the info pane's local list back on the collection.
void checkGameEnd(PlayThrough const& game)
{
    sTableNodeBase* node = userProfile.tableNode(0);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->highScoreCount, 10);
    Qe::PureUcs2 const initials = node->highScores[9].getInitials();
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(initials.data()), size_t(initials.length())), u"ABC");
    EXPECT_EQ(u64(node->highScores[9].score), game.score());
    // The result screen's score line holds the score as the game writes
    // scores.
    u16 digits[40];
    Qe::StaticUcs2 number(digits, 40);
    getScoreString(static_cast<long long>(game.score()), number, 0x7FFFFFFFFFFFFFFFLL);
    std::u16string const written(reinterpret_cast<char16_t const*>(number.data()), size_t(number.length()));
    EXPECT_FALSE(written.empty());
    EXPECT_NE(game.resultScore().find(written), std::u16string::npos)
        << "the result screen shows no score " << std::string(written.begin(), written.end());
    // Back on the collection the info pane's local list has "ABC" tenth.
    LBPaneData::sEntry const* tenth = game.localTenth();
    ASSERT_TRUE(tenth) << "the info pane's local list never held ten entries";
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(tenth->name.data()), size_t(tenth->name.length())),
              u"ABC");
    EXPECT_EQ(u64(tenth->score), game.score());
}

// One play-through in a process of its own: its states and the final score
// written to a file for the comparison, the log held to the allow-list.
void playThrough(std::string const& out, PlayThrough::Script script)
{
    std::string const folder = out + ".home";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder + "/docs");
    writeNineHighScores(folder);
    Warnings warnings;
    AllowList const allowed;
    ASSERT_FALSE(allowed.warnings.empty()) << "the allow-list beside the test is missing";
    {
        PlayThrough game(folder, script);
        ASSERT_TRUE(game.booted());
        game.play();
        std::ofstream(out + ".states") << game.statesText() << "score " << game.score() << "\n";
        if (script == PlayThrough::Script::Pause)
            EXPECT_FALSE(game.timeMovedWhilePaused()) << "the logic time ran on under the pause screen";
        else
            checkGameEnd(game);
    }
    for (Warnings::Line const& line : warnings.lines) {
        if (line.error)
            EXPECT_TRUE(AllowList::holds(allowed.errors, line.text)) << "an error: " << line.text;
        else
            EXPECT_TRUE(AllowList::holds(allowed.warnings, line.text)) << "a warning not on the allow-list: "
                                                                       << line.text;
    }
    std::filesystem::remove_all(folder, ignored);
}

std::string slurp(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The states of a run's file, in order, each frame checked against the
// one before and the limit.
std::vector<std::string> statesIn(std::string const& text)
{
    std::vector<std::string> reached;
    std::istringstream in(text);
    int last = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "score")
            continue;
        int const frame = std::atoi(head.c_str());
        EXPECT_GE(frame, last) << line;
        EXPECT_LE(frame, PlayThrough::kFrameLimit) << line;
        last = frame;
        std::string state;
        std::getline(words >> std::ws, state);
        reached.push_back(state);
    }
    return reached;
}

// From the boot through the menus into the demo, three balls, the initials
// entry and the result screen back to the collection, twice in processes of
// their own: the states in order, alike in both runs, frames and score too.
TEST(PlayThrough, FromTheBootToTheResultScreenAndBackTwiceAlike)
{
    std::string const folder = ::testing::TempDir();
    for (int i = 0; i < 2; ++i) {
        std::string const out = folder + "/play_through" + std::to_string(i);
        QeTest::inFreshProcess([&] { playThrough(out, PlayThrough::Script::Whole); });
    }
    std::string const first = slurp(folder + "/play_through0.states");
    std::string const second = slurp(folder + "/play_through1.states");
    EXPECT_EQ(statesIn(first), std::vector<std::string>(std::begin(kStates), std::end(kStates))) << first;
    EXPECT_EQ(first, second) << "the two play-throughs differ";
}

// Escape during ball 2 opens the pause screen and holds the logic time;
// Escape resumes and the game goes on.
TEST(PlayThrough, PauseDuringTheSecondBall)
{
    std::string const out = ::testing::TempDir() + "/play_through_pause";
    QeTest::inFreshProcess([&] { playThrough(out, PlayThrough::Script::Pause); });
    std::string const states = slurp(out + ".states");
    EXPECT_EQ(statesIn(states), std::vector<std::string>(std::begin(kPauseStates), std::end(kPauseStates))) << states;
}

} }  // namespace QE_TEST_FILE_SCOPE
