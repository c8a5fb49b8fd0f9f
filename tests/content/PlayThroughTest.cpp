// The whole game as a newcomer plays it: the program's engine in this
// process (the program's installs, Qe::initialize, Qe::step) on a headless
// phone surface, in fixed 1/60 s steps with seed 1, on the build's data
// folder and a documents folder of its own whose profile holds nine high
// scores for the table played (the demo, or Harbour Night beside it), so
// any score takes the tenth place. A scripted
// player acts on what the game shows, never on frame numbers, and the run
// logs each state it reaches with its frame.
#include "Catalogue/OnlineServices.h"
#include "Catalogue/TableInfoHolder.h"
#include "CTessel/RGX/TSTable.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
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
#include "shell/Globals.h"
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
#include "WOB_GUI/Layers/GUIMsgBoxLayer.h"
#include "WOB_GUI/Layers/InGameGUILayer.h"
#include "WOB_GUI/Layers/OpMenuModeLayer.h"
#include "WOB_GUI/Components/InGamePlunger.h"
#include "WOB_GUI/Components/SimpleButtons.h"
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"
#include "WOB_GUI/Screens/PSP2/PauseScreens.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/Screens/PSP2/TableGuideScreen.h"
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/ScrollableTextComponent.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "qe/FileSystem.h"
#include "qe/Space.h"
#include "shell/StringTable.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/ResultEventHandler.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "shell/ScoreText.h"

#include "DemoRunFiles.h"
#include "ProgramEngine.h"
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
// The pause script's: as far as ball 2, then the pause screen, the
// restart's question (answered no), the table guide paged through, the
// options through the row of shortcuts, resume, and from the pause screen
// again the operator menu's warning, the operator menu and the reset table
// Back closes it onto.
char const* const kPauseStates[] = {"splash",      "CollectionScreen",   "TableScreen", "LoadingScreen",
                                    "demo loaded", "game begin",         "ball 1",      "ball 2",
                                    "PauseScreen", "RESTARTGAME_REALLY", "TableGuide",  "OptionsScreen",
                                    "resumed",     "OP_MENU_WARNING",    "operator menu", "reset table"};
// The whole game on the collection's second table, Harbour Night.
char const* const kHarbourStates[] = {"splash",         "CollectionScreen", "TableScreen", "LoadingScreen",
                                      "harbour loaded", "game begin",       "ball 1",      "ball 2",
                                      "ball 3",         "initials console", "ResultScreen", "CollectionScreen"};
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

// Every log line at WARNING and above.
struct Warnings : ProgramEngine::LogCapture {
    Warnings() : ProgramEngine::LogCapture(Qe::WARNING) {}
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
    // The whole game, a pause during ball 2 (see pauseAct), or the whole
    // game on the collection's second table.
    enum class Script { Whole, Pause, Harbour };
    // The table a script plays: its place in the collection, which is the
    // profile's context id of its table.
    static int tableIndex(Script script) { return script == Script::Harbour ? 1 : 0; }

    PlayThrough(std::string const& folder, Script script) : m_Folder(folder), m_Script(script)
    {
        ProgramEngine::install(folder);
        ProgramEngine::start();
    }
    ~PlayThrough() { ProgramEngine::stop(); }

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
    // Back on the collection after the game: the context ids of the table
    // the collection selects (-1: none), of the table whose info box has
    // come in (-1: the box never came), and of the icon the first arrow
    // shows focused; whether the grid held the screen's focus before it.
    struct HomeFindings {
        int selected = -1, boxTable = -1, revealed = -1;
        bool gridFocused = false;
    };
    HomeFindings const& homeFindings() const { return m_HomeSeen; }
    // The pause script's findings (see pauseAct).
    struct PauseFindings {
        // The logic time moved while the pause screen and the restart's
        // question showed.
        bool timeMoved = false;
        // The game still ran after the restart's question was answered no.
        bool restartKept = false;
        // The table guide's pages, and those shown with their rule-sheet
        // text, in order; the sheet's own count.
        int guidePages = -1, pagesShown = 0, sheetPages = 0;
        std::string pageFault;
        // The resume countdown the table had when the pause menu closed,
        // and the frames from the choice to the time running.
        float countdown = -1.0f;
        int resumeFrames = -1;
        // In the operator menu: its mode, the touch keys' layer on, the
        // buttons shown; after Back: the mode and the game.
        int opMenuMode = -1;
        bool opMenuLayerOn = false;
        int opMenuButtonsShown = 0;
        int modeAfter = -1;
        bool gameAfter = true;
        bool menuAfter = true;
    };
    PauseFindings const& pauseFindings() const { return m_Found; }
    // The in-game GUI over the game: frames its notice window ran, frames
    // "Root.CompText" and the model's "icon_pause" disagreed then, frames
    // both showed; frames the first ball rested in the lane with the hint
    // shown and without it, frames the hint showed after that ball had left
    // the lane.
    struct GuiFindings {
        int notifyFrames = 0, compMismatch = 0, compShown = 0;
        int hintInLane = 0, hintMissing = 0, hintAfterLaunch = 0;
        std::string firstMismatch;
    };
    GuiFindings const& guiFindings() const { return m_Gui; }

private:
    // The screen the main menu shows, when it shows one and has finished
    // making it active.
    std::string screen() const
    {
        GUI::cGUIScreen* current = currentScreen();
        // Active once its activation has run to its end: a screen takes no
        // input before.
        if (!current || current->GetState() != GUI::cGUIScreen::StateActive)
            return {};
        Qe::PureString const name = current->GetName();
        return std::string(name.data(), size_t(name.length()));
    }
    static GUI::cGUIScreen* currentScreen()
    {
        auto* flow = dynamic_cast<cGUIMainMenuGameFlowObject*>(gameFlow.getCurrent());
        cGUIMainMenuObject* menu = flow ? flow->GetMenu() : nullptr;
        cWOBScreenLayer* layer = menu ? menu->GetMainScreenLayer() : nullptr;
        // Over a running table: the pause menu's screens.
        if (!flow)
            if (cGUIPauseMenuObject* pause = cGUIPauseMenuObject::Running())
                layer = pause->GetMainScreenLayer();
        return layer ? layer->GetCurrentScreen() : nullptr;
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
            return m_Pause == Pause::Done;
        // Back on the collection, once its local list was read or had its
        // time to fill.
        return m_Home >= 0 && ((m_LocalRead && m_HomeSeen.revealed >= 0) || m_Frame >= m_Home + kListWait);
    }
    void readResultScore()
    {
        cSingleResultScreen* result = cSingleResultScreen::GetInstance();
        cResultLabelComponent* label = result ? result->GetLabel(cSingleResultScreen::ScoreId) : nullptr;
        if (label)
            m_ResultScore = label->GetShownText();
    }
    // The info pane's local list of the table the collection shows.
    // The collection as the player finds it home: what it selects and
    // focuses, the info box once it has come in; then a first arrow (up,
    // from the grid's top row) shows the focus, on the icon it held.
    void readHome()
    {
        auto* screen = currentScreen();
        auto* collection = screen ? dynamic_cast<cCollectionScreen*>(screen->GetHandler()) : nullptr;
        cTableCollectionComponent* grid = collection ? collection->GetGrid() : nullptr;
        if (!grid)
            return;
        if (m_HomeSeen.boxTable < 0) {
            m_HomeSeen.selected = gActiveTableID;
            m_HomeSeen.gridFocused = screen->GetNavigationLayout().GetFocusedNode() == grid->GetNavNode();
            Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("InfoPane");
            auto* box = dynamic_cast<cInfoPaneLayer*>(layer.get());
            if (box && box->GetState() == cInfoPaneLayer::StateShown && box->GetMovie() &&
                box->GetMovie()->IsShown() && box->GetFocusedPane())
                m_HomeSeen.boxTable = box->GetShownTableID();
            return;
        }
        if (m_RevealAt < 0 && press(ScriptedKey::Up, 2))
            m_RevealAt = m_Frame;
        else if (m_RevealAt >= 0 && m_Frame > m_RevealAt + 20 && grid->IsFocused())
            m_HomeSeen.revealed = grid->GetSelected();
    }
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
    bool press(ScriptedKey key, int frames)
    {
        if (m_Frame < m_Busy)
            return false;
        m_Keys.press(m_Frame + 1, key, frames);
        m_Busy = m_Frame + frames + 10;
        return true;
    }

    // The current screen of the pause menu's main screen layer.
    static GUI::cGUIScreen* pauseScreen()
    {
        cGUIPauseMenuObject* pause = cGUIPauseMenuObject::Running();
        cWOBScreenLayer* layer = pause ? pause->GetMainScreenLayer() : nullptr;
        return layer ? layer->GetCurrentScreen() : nullptr;
    }
    // The key of the question the message box shows, "?" for another text,
    // empty when none is up to answer.
    static std::string boxShown()
    {
        Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("MsgBoxLayer");
        auto* boxes = dynamic_cast<cGUIMsgBoxLayer*>(layer.get());
        if (!boxes || boxes->GetState() != cGUIMsgBoxLayerBase::StateShown || !boxes->GetInstance())
            return {};
        for (char const* key : {"RESTARTGAME_REALLY", "OP_MENU_WARNING"})
            if (boxes->GetInstance()->m_Text == StringTable::sInstance.getData(Qe::PureString(key)))
                return key;
        return "?";
    }
    // Moves the pause screen's focus towards the button `id` (the column
    // top down: resume, restart, rules, statistics, operator menu, home;
    // the row of shortcuts below it); true once it is there.
    bool focusOn(int id)
    {
        static int const column[] = {cPauseScreen::ResumeId,     cPauseScreen::RestartId, cPauseScreen::RuleSheetId,
                                     cPauseScreen::StatisticsId, cPauseScreen::OpMenuId,  cPauseScreen::HomeId};
        GUI::cGUIScreen* screen = pauseScreen();
        if (!screen)
            return false;
        GUI::cGUINavigationNode const* focused = screen->GetNavigationLayout().GetFocusedNode();
        int at = -1, wanted = -1;
        bool appeared = false;
        for (int i = 0; i < 6; ++i) {
            auto* button = dynamic_cast<cBasicNavComponent*>(screen->GetComponentGroup().GetComponent(column[i]));
            if (button && button->GetNavNode() == focused)
                at = i;
            if (column[i] == id) {
                wanted = i;
                // A button still coming in (busy) takes no Enter.
                appeared = button && !button->IsBusy();
            }
        }
        if (at == wanted)
            return appeared;
        // Up from the row of shortcuts below the column.
        press(at >= 0 && at < wanted ? ScriptedKey::Down : ScriptedKey::Up, 2);
        return false;
    }
    // Moves the pause screen's focus to the row of shortcuts' first button
    // (the options): down from home; true once it is there and has come in.
    bool focusOnShortcut()
    {
        GUI::cGUIScreen* screen = pauseScreen();
        auto* options =
            screen ? dynamic_cast<cBasicNavComponent*>(screen->GetComponentGroup().GetComponent(cPauseScreen::OptionsId))
                   : nullptr;
        if (!options)
            return false;
        if (screen->GetNavigationLayout().GetFocusedNode() == options->GetNavNode())
            return !options->IsBusy();
        if (focusOn(cPauseScreen::HomeId))
            press(ScriptedKey::Down, 2);
        return false;
    }
    // The table guide's page shown now: checks it against the rule sheet
    // (the demo's "HTP_" pages in the order of HTP_eng.lst) and turns on.
    void readGuide(cTableGuideScreen& guide)
    {
        if (m_SheetKeys.empty()) {
            StringTable sheet;
            sheet.addFile(*Qe::fileSystem, Qe::PureString((contentDir() + "/demo.qep|HTP").c_str()), false);
            for (int i = 0; i < sheet.getCount(); ++i) {
                Qe::PureString const key = sheet.getKey(i);
                std::string const name(key.data(), size_t(key.length()));
                if (name.rfind("HTP_DEMO_", 0) == 0 && name.find("_HEAD") == std::string::npos) {
                    m_SheetKeys.push_back(name);
                    m_SheetTexts.push_back(sheet.getData(i));
                }
            }
            m_Found.sheetPages = int(m_SheetKeys.size());
            m_Found.guidePages = guide.GetInfo().GetPageNum();
        }
        int const page = guide.GetInfo().m_CurrentPage;
        int const next = m_Found.pagesShown;
        if (page == next && next < int(m_SheetKeys.size())) {
            // Shown: in a slot of the book, its text laid out there.
            int const slot = guide.FindSlot(page);
            cScrollableTextComponent* text = slot >= 0 ? guide.GetSlot(slot).text : nullptr;
            cRenderableTextObject* drawn = text ? text->GetTextNode().AsText() : nullptr;
            Qe::Ucs2 composed;
            guide.ComposePageText(page, composed);
            Qe::PureString const key = guide.GetInfo().m_Pages[page].pageKey.Get();
            if (!drawn || !drawn->IsTextValid() || drawn->GetTextInfo().lineCount < 1)
                return;  // not laid out yet
            if (std::string(key.data(), size_t(key.length())) != m_SheetKeys[size_t(next)] ||
                composed != m_SheetTexts[size_t(next)])
                m_Found.pageFault = "page " + std::to_string(page) + " shows " + std::string(key.data(), size_t(key.length())) +
                                    ", not " + m_SheetKeys[size_t(next)];
            ++m_Found.pagesShown;
            m_TurnedAt = m_Frame;
        }
        if (m_Found.pagesShown >= int(m_SheetKeys.size()) || !m_Found.pageFault.empty()) {
            press(ScriptedKey::Escape, 2);
            m_Pause = Pause::Shortcut;
        } else if (page == next - 1 && m_Frame >= m_TurnedAt + 20) {
            // Right turns to the next page.
            if (press(ScriptedKey::Right, 2))
                m_TurnedAt = m_Frame + 40;  // a turn that got lost is asked again
        }
    }
    // The operator menu's touch keys drawn on the table.
    static int opMenuButtonsShown(bool& layerOn)
    {
        Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("OpMenuLayer");
        auto* keys = dynamic_cast<cOpMenuModeLayer*>(layer.get());
        layerOn = keys && keys->IsActive();
        int shown = 0;
        for (int i = 0; keys && i < 4; ++i)
            if (cGUIQEPlaneButton* button = keys->GetButton(i))
                shown += button->IsActive() && button->m_IconSpace && button->m_IconSpace->isEffectiveVisible();
        return shown;
    }

    // The pause script, from ball 2 on, each step on what the game shows:
    // Escape once the ball is launched opens the pause screen, whose logic
    // time must stand still over 60 frames; "Restart" asks first, and "no"
    // keeps the game; "Rules" opens the table guide, paged through with
    // Right and left with Escape; down from "Main menu" to the row of
    // shortcuts, its first one opens the options, where the time stands
    // still too, and Escape comes back; "Resume" lets the game go on; Escape
    // again and "Operator menu" warns, "continue" opens the operator menu,
    // and Back there closes it onto the reset table. True when the frame is
    // the script's.
    bool pauseAct(std::string const& shown)
    {
        TSTable* t = table();
        if (!t || m_Ball < 2)
            return false;
        PlayTable& play = *t->GetPlayTable();
        float const time = t->GetLogicTime();
        std::string const box = boxShown();
        switch (m_Pause) {
        case Pause::Launched:
            if (shown == "PauseScreen") {
                reach(shown);
                m_PausedAt = m_Frame;
                m_PausedTime = time;
                m_Pause = Pause::Held;
                return true;
            }
            if (!ballInLane(*t))
                press(ScriptedKey::Escape, 2);
            return false;
        case Pause::Held:
            m_Found.timeMoved = m_Found.timeMoved || time != m_PausedTime;
            if (shown == "PauseScreen" && m_Frame >= m_PausedAt + 60 && focusOn(cPauseScreen::RestartId) &&
                press(ScriptedKey::Enter, 2))
                m_Pause = Pause::Restart;
            return true;
        case Pause::Restart:
            m_Found.timeMoved = m_Found.timeMoved || time != m_PausedTime;
            if (box == "RESTARTGAME_REALLY") {
                reach(box);
                // No: the game goes on.
                if (press(ScriptedKey::Escape, 2))
                    m_Pause = Pause::Rules;
            }
            return true;
        case Pause::Rules:
            if (shown == "PauseScreen" && box.empty()) {
                m_Found.timeMoved = m_Found.timeMoved || time != m_PausedTime;
                m_Found.restartKept = play.m_GameInProgress && play.nBalls() == m_BallsLeft;
                if (focusOn(cPauseScreen::RuleSheetId) && press(ScriptedKey::Enter, 2))
                    m_Pause = Pause::Guide;
            }
            return true;
        case Pause::Guide:
            if (shown == "TableGuide") {
                reach(shown);
                if (auto* guide = dynamic_cast<cTableGuideScreen*>(pauseScreen()->GetHandler()))
                    readGuide(*guide);
            }
            return true;
        case Pause::Shortcut:
            if (shown == "PauseScreen" && focusOnShortcut() && press(ScriptedKey::Enter, 2))
                m_Pause = Pause::Options;
            return true;
        case Pause::Options:
            if (shown == "OptionsScreen") {
                if (m_OptionsAt < 0) {
                    reach(shown);
                    m_OptionsAt = m_Frame;
                    m_PausedTime = time;
                }
                m_Found.timeMoved = m_Found.timeMoved || time != m_PausedTime;
                // Back to the pause screen once the options have shown a while.
                if (m_Frame >= m_OptionsAt + 30 && press(ScriptedKey::Escape, 2))
                    m_Pause = Pause::Resume;
            }
            return true;
        case Pause::Resume:
            if (shown == "PauseScreen" && focusOn(cPauseScreen::ResumeId) && press(ScriptedKey::Enter, 2)) {
                m_ResumeAt = m_Frame;
                m_PausedTime = time;
                m_Pause = Pause::Resumed;
            }
            return true;
        case Pause::Resumed:
            if (!cGUIPauseMenuObject::Running() || !cGUIPauseMenuObject::Running()->IsTablePaused()) {
                if (m_Found.countdown < 0.0f)
                    m_Found.countdown = play.resumeCountdown();
                if (time != m_PausedTime) {
                    reach("resumed");
                    m_Found.resumeFrames = m_Frame - m_ResumeAt;
                    m_Pause = Pause::OpMenu;
                }
            }
            return false;
        case Pause::OpMenu:
            if (shown == "PauseScreen") {
                if (focusOn(cPauseScreen::OpMenuId) && press(ScriptedKey::Enter, 2))
                    m_Pause = Pause::Warned;
                return true;
            }
            if (!ballInLane(*t) && play.m_GameInProgress)
                press(ScriptedKey::Escape, 2);
            return false;
        case Pause::Warned:
            if (box == "OP_MENU_WARNING") {
                reach(box);
                // Continue.
                if (press(ScriptedKey::Enter, 2))
                    m_Pause = Pause::InMenu;
            }
            return true;
        case Pause::InMenu:
            if (t->IsOperatorMenuActive()) {
                if (m_InMenuAt < 0) {
                    reach("operator menu");
                    m_InMenuAt = m_Frame;
                }
                m_Found.opMenuMode = play.operatorMenuMode();
                m_Found.opMenuButtonsShown = opMenuButtonsShown(m_Found.opMenuLayerOn);
                // Back, once the menu has drawn a while.
                if (m_Frame >= m_InMenuAt + 30 && press(ScriptedKey::Escape, 2))
                    m_Pause = Pause::Closing;
            }
            return true;
        case Pause::Closing:
            if (!t->IsOperatorMenuActive()) {
                reach("reset table");
                m_Found.modeAfter = play.operatorMenuMode();
                m_Found.gameAfter = play.m_GameInProgress;
                bool layerOn = true;
                opMenuButtonsShown(layerOn);
                m_Found.menuAfter = layerOn;
                m_Pause = Pause::Done;
            }
            return true;
        case Pause::Done:
            return true;
        }
        return false;
    }

    // A ball of the table inside the lane, at rest or not.
    bool ballInsideLane(TSTable& t)
    {
        ballInLane(t);  // finds the sensor
        if (!m_Lane || !m_Lane->m_PhysicsSensor)
            return false;
        for (int i = 0; i < t.m_Balls.count && i < 32; ++i)
            if (t.m_Balls[i] && t.m_Balls[i]->m_Ball && t.m_Balls[i]->m_Ball->m_Active &&
                (m_Lane->m_PhysicsSensor->inside() & (1u << i)))
                return true;
        return false;
    }
    // The in-game GUI's checks, every frame it lies over the game: while
    // its notice window runs, the competition text shows exactly while the
    // model's pause icon does; the plunger's hint shows while the first
    // ball rests in the lane and not once it has left the lane.
    void checkInGameGui(TSTable& t, PlayTable& play)
    {
        Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("InGameGUI");
        auto* gui = dynamic_cast<cInGameGUILayer*>(layer.get());
        if (!gui || !gui->IsActive() || !gui->GetMovie() || !gui->GetMovie()->IsShown()) {
            m_GuiWasOn = false;
            return;
        }
        // The frame of an activation comes before the layer's first frame
        // (the pause menu switches it on after the layers' frames).
        bool const first = !m_GuiWasOn;
        m_GuiWasOn = true;
        if (!first && (!gui->IsNotifyDisabled() || gui->GetWindowState() != cInGameGUILayer::WindowClosed)) {
            ++m_Gui.notifyFrames;
            cGUIQEMovieNodeOwner const& comp = gui->GetCompTextNode();
            bool const compShown = comp.IsVisible() && comp.GetNode()->IsVisibleFlag();
            Qe::Fp::Space const* icon = play.findSpace(Qe::PureString("icon_pause"));
            bool const iconShown = icon && icon->isEffectiveVisible();
            if (compShown != iconShown && m_Gui.compMismatch++ == 0)
                m_Gui.firstMismatch = "frame " + std::to_string(m_Frame) + ": Root.CompText " +
                                      (compShown ? "shown" : "hidden") + ", icon_pause " +
                                      (icon ? (iconShown ? "shown" : "hidden") : "missing");
            m_Gui.compShown += compShown && iconShown;
        }
        if (!m_HintRoot.IsValid())
            m_HintRoot.Set(gui->GetMovie(), Qe::PureString("Root.PlungerHelp.Root"));
        Qe::Fp::Space const* hintSpace = m_HintRoot.AsSpace();
        bool const hint = m_HintRoot.IsVisible() && hintSpace && hintSpace->isEffectiveVisible();
        if (!play.m_GameInProgress)
            return;
        bool const resting = ballInLane(t);
        if (m_Ball == 1 && resting && !m_Launched)
            ++(hint ? m_Gui.hintInLane : m_Gui.hintMissing);
        if (!m_Launched && m_Gui.hintInLane + m_Gui.hintMissing > 0 && !ballInsideLane(t)) {
            m_Launched = true;
            m_LeftLaneAt = m_Frame;
        }
        // The layer hears of the launch in the frame after the ball left:
        // its frame runs before the table's.
        if (m_Launched && !resting && m_Frame > m_LeftLaneAt)
            m_Gui.hintAfterLaunch += hint;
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
            readHome();
            return;
        }
        if (shown == "CollectionScreen" || shown == "TableScreen" || shown == "LoadingScreen") {
            reach(shown);
            // The demo's icon holds the focus, Harbour Night's is right of
            // it; "Play" is the table screen's first menu entry.
            if (shown == "CollectionScreen" && m_Moves < tableIndex(m_Script)) {
                m_Moves += press(ScriptedKey::Right, 2);
                return;
            }
            if (shown != "LoadingScreen")
                press(ScriptedKey::Enter, 2);
            return;
        }
        TSTable* t = table();
        if (!t)
            return;
        // Named after the package the table came from.
        Qe::String const& path = t->GetTableInfo()->dataPath;
        std::string const package(path.data(), size_t(path.length()));
        size_t const slash = package.find_last_of('/');
        size_t const dot = package.find(".qep|");
        if (dot != std::string::npos)
            reach(package.substr(slash == std::string::npos ? 0 : slash + 1, dot - (slash + 1)) + " loaded");
        PlayTable& play = *t->GetPlayTable();
        checkInGameGui(*t, play);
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
        m_Keys.step(++m_Frame);
    }

    std::string m_Folder;
    Script m_Script;
    int m_Frame = 0;
    int m_Busy = 0;
    ProgramEngine::Keys m_Keys;
    std::vector<std::pair<int, std::string>> m_States;
    PolySensor* m_Lane = nullptr;
    int m_BallsLeft = -1;
    int m_Ball = 0;
    int m_Typed = 0;
    int m_Moves = 0;
    bool m_InitialsTyped = false;
    u64 m_Score = 0;
    std::u16string m_ResultScore;
    static constexpr int kListWait = 120;
    int m_Home = -1;
    int m_RevealAt = -1;
    HomeFindings m_HomeSeen;
    bool m_LocalRead = false;
    LBPaneData::sEntry m_LocalTenth;
    enum class Pause {
        Launched, Held, Restart, Rules, Guide, Shortcut, Options, Resume, Resumed, OpMenu, Warned, InMenu, Closing, Done
    };
    Pause m_Pause = Pause::Launched;
    int m_PausedAt = -1;
    float m_PausedTime = 0.0f;
    int m_ResumeAt = -1;
    int m_InMenuAt = -1;
    int m_OptionsAt = -1;
    int m_TurnedAt = 0;
    std::vector<std::string> m_SheetKeys;
    std::vector<Qe::Ucs2> m_SheetTexts;
    PauseFindings m_Found;
    GuiFindings m_Gui;
    cGUIQEMovieNodeOwner m_HintRoot;
    bool m_Launched = false;
    int m_LeftLaneAt = -1;
    bool m_GuiWasOn = false;
};

// A profile with nine high scores for the table of that context id
// (9,000,000,000 down to 1,000,000,000), written where the run's documents folder
// is; with `notices` the player's table layout has the competition notice
// window on (a fresh profile has it off).
void writeNineHighScores(std::string const& folder, int table, bool notices)
{
    setDocumentPathOverride(Qe::PureString((folder + "/docs").c_str()));
    UserProfile profile;
    sTableNodeBase* node = profile.tableNode(table);
    node->highScoreCount = 0;
    char16_t const* names[9] = {u"AAA", u"BBB", u"CCC", u"DDD", u"EEE", u"FFF", u"GGG", u"HHH", u"III"};
    for (int i = 0; i < 9; ++i)
        node->AddLocalHighScore(Qe::PureUcs2(reinterpret_cast<u16 const*>(names[i]), 3), (9 - i) * 1000000000LL);
    if (notices)
        profile.setTableHudLayout(1 << 14);
    profile.forceWrite(true);
    profile.finishSave();
}

// After the whole game: the profile's tenth entry of the table played, the
// result screen's score line and the info pane's local list back on the
// collection.
void checkGameEnd(PlayThrough const& game, int table)
{
    sTableNodeBase* node = userProfile.tableNode(table);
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
    // Home, the collection keeps the table just played: selected, its grid
    // holding the focus on that table's icon, and the table's info box in.
    int const played = gTableInfoHolder.GetTableInfo(table)->GetContextID();
    PlayThrough::HomeFindings const& home = game.homeFindings();
    EXPECT_EQ(home.selected, played);
    EXPECT_TRUE(home.gridFocused) << "home, the collection's focus is not on its grid";
    EXPECT_EQ(home.boxTable, played) << "home, the info box did not come in with the table played (-1: no box)";
    EXPECT_EQ(home.revealed, played) << "home, the first arrow showed the focus on another icon (-1: on none)";
}

// The in-game GUI over the game: the competition text with the pause icon,
// the plunger's hint with the first ball in the lane.
void checkInGameGui(PlayThrough const& game, bool notices)
{
    PlayThrough::GuiFindings const& gui = game.guiFindings();
    EXPECT_EQ(gui.compMismatch, 0) << "Root.CompText and icon_pause disagree, first at " << gui.firstMismatch;
    if (notices) {
        EXPECT_GT(gui.notifyFrames, 0) << "the notice window never ran";
        EXPECT_GT(gui.compShown, 0) << "Root.CompText never showed with icon_pause";
    }
    EXPECT_GT(gui.hintInLane, 0) << "Root.PlungerHelp never showed while the first ball rested in the lane";
    EXPECT_EQ(gui.hintMissing, 0) << "frames the first ball rested in the lane without Root.PlungerHelp";
    EXPECT_EQ(gui.hintAfterLaunch, 0) << "frames Root.PlungerHelp showed after the first launch";
}

// The pause script: the time held, the restart asked and refused, the
// guide's pages, resume without a countdown, the operator menu and the
// reset table.
void checkPauseMenu(PlayThrough const& game)
{
    PlayThrough::PauseFindings const& found = game.pauseFindings();
    EXPECT_FALSE(found.timeMoved) << "the logic time ran on under the pause screen or the options";
    EXPECT_TRUE(found.restartKept) << "answering no to the restart's question did not keep the game";
    EXPECT_GT(found.sheetPages, 1) << "demo.qep|HTP_eng.lst holds no pages";
    EXPECT_EQ(found.guidePages, found.sheetPages) << "the table guide's pages are not the rule sheet's";
    EXPECT_EQ(found.pagesShown, found.sheetPages) << "the table guide did not show every page";
    EXPECT_EQ(found.pageFault, "");
    // No countdown: the game runs again in the frames the pause menu takes
    // to close.
    EXPECT_EQ(found.countdown, 0.0f);
    EXPECT_GT(found.resumeFrames, 0);
    EXPECT_LE(found.resumeFrames, 30) << "the game took long to go on after resume";
    EXPECT_EQ(found.opMenuMode, 1);
    EXPECT_TRUE(found.opMenuLayerOn) << "the operator menu's touch keys were off";
    // Played with keys: the four touch keys (left, right, ok, cancel), on
    // and touchable, are not drawn over the flippers.
    EXPECT_EQ(found.opMenuButtonsShown, 0) << "the operator menu's touch keys drawn on a keyboard's game";
    EXPECT_EQ(found.modeAfter, 0);
    EXPECT_FALSE(found.gameAfter) << "the table was not reset: the game ran on";
    EXPECT_FALSE(found.menuAfter) << "the operator menu's touch keys stayed on";
}

// One play-through in a process of its own: its states and the final score
// written to a file for the comparison, the log held to the allow-list.
void playThrough(std::string const& out, PlayThrough::Script script)
{
    std::string const folder = out + ".home";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder + "/docs");
    bool const notices = script == PlayThrough::Script::Pause;
    writeNineHighScores(folder, PlayThrough::tableIndex(script), notices);
    Warnings warnings;
    AllowList const allowed;
    ASSERT_FALSE(allowed.warnings.empty()) << "the allow-list beside the test is missing";
    {
        PlayThrough game(folder, script);
        ASSERT_TRUE(game.booted());
        game.play();
        std::ofstream(out + ".states") << game.statesText() << "score " << game.score() << "\n";
        checkInGameGui(game, notices);
        if (script == PlayThrough::Script::Pause)
            checkPauseMenu(game);
        else
            checkGameEnd(game, PlayThrough::tableIndex(script));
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

// The same on Harbour Night, the icon right of the demo's: its three balls,
// the initials entry into its own list and the result screen.
TEST(PlayThrough, HarbourNightFromTheCollectionToTheResultScreen)
{
    std::string const out = ::testing::TempDir() + "/play_through_harbour";
    QeTest::inFreshProcess([&] { playThrough(out, PlayThrough::Script::Harbour); });
    std::string const states = slurp(out + ".states");
    EXPECT_EQ(statesIn(states), std::vector<std::string>(std::begin(kHarbourStates), std::end(kHarbourStates)))
        << states;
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
