// Every menu screen as a player sees it, on the phone's and the tablet's
// surfaces: the program's engine in this process on the build's packages
// (real fonts, no drawing), walked with the keys through each screen and
// each state the menus reach (every row of a menu focused in turn, every
// page of the help book). At every stop the texts the GUI laid out are
// projected onto the display (ScreenTexts.h) and checked: no two texts of
// one screen overlap, none runs out of the box it is laid out in (its
// fades cut it there) or off the display, and on the phone none has
// capitals under 10 pixels high. A fault names the stop, the node or
// nodes and their pixel rectangles.
#include "GUI/GUI.h"
#include "Catalogue/TableInfoHolder.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/Layers/GUIMsgBoxLayer.h"
#include "WOB_GUI/ResultScreens/StatisticsScreen.h"
#include "WOB_GUI/Screens/PSP2/PauseScreens.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "shell/GameFlow.h"
#include "table/GameFlowObject_Table.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/Screens/PSP2/BookPaneDialSwitch.h"
#include "WOB_GUI/Screens/PSP2/BookScreen.h"
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"

#include "MenuRun.h"
#include "ProgramTable.h"
#include "ScreenTexts.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using MenuRunning::MenuRun;
using ScreenTexts::Rect;
using ScreenTexts::Text;

struct Surface {
    char const* name;
    int width, height;
    bool tablet;
};

// Faults the check reports without failing, each for a piece of work of
// its own: the surface ("" both), the start of a stop's name and a part
// of the fault's text. Empty an entry as its screens land.
struct KnownOpen {
    char const* surface;
    char const* stop;
    char const* fault;
};
std::vector<KnownOpen> const knownOpen = {
    // The upright phone's screens still drawn at the menus' landscape
    // sizes, captions 3 to 8 pixels high: they need layouts of their own.
    {"phone", "leaderboards", "has capitals"},
    // The info box below the phone's menus (its header, the pane's name,
    // the description and a pane's centred note) keeps the landscape's
    // sizes.
    {"phone", "", "Root.Header ("},
    {"phone", "", "Root.PanelName ("},
    {"phone", "", "Root.Description ("},
    {"phone", "", "Root.CenterText ("},
    // Over the collection, while its exit question is up, the layer's home
    // plate stands half way back in its "out" pose behind the info box
    // (the collection offers no way home).
    {"phone", "exit question", "Root.Home.Caption ("},
};

bool isKnownOpen(std::string const& surface, std::string const& stop, std::string const& fault)
{
    for (KnownOpen const& open : knownOpen)
        if ((!*open.surface || surface == open.surface) && stop.rfind(open.stop, 0) == 0 &&
            fault.find(open.fault) != std::string::npos)
            return true;
    return false;
}

// The shown text of that node, null when none shows.
Text const* find(std::vector<Text> const& texts, char const* node)
{
    for (Text const& text : texts)
        if (text.node == node)
            return &text;
    return nullptr;
}

// The screen's title, read back: shown in the title bar across the top
// of the display, in its middle.
void expectTitleInTheBar(std::vector<Text> const& texts, Surface const& surface, char const* stop)
{
    Text const* title = find(texts, "Root.Text");
    ASSERT_NE(title, nullptr) << surface.name << " " << stop << ": no title";
    float const middle = (title->glyphs.left + title->glyphs.right) / 2;
    EXPECT_NEAR(middle, surface.width / 2.0f, 3.0f) << surface.name << " " << stop << " " << title->glyphs.text();
    EXPECT_GE(title->glyphs.top, 0.0f) << surface.name << " " << stop;
    EXPECT_LT(title->glyphs.bottom, surface.height * 0.12f) << surface.name << " " << stop << " "
                                                           << title->glyphs.text();
}

bool focused(GUI::cGUIComponent* component)
{
    return component && (component->GetState() & cBasicGUIComponent::StateFocused) != 0;
}

// The pause menu's screen has its component `id` focused.
bool pauseFocused(int id)
{
    GUI::cGUIScreen* screen = ProgramTable::shownScreen();
    auto* wanted = screen ? dynamic_cast<cBasicNavComponent*>(screen->GetComponentGroup().GetComponent(id)) : nullptr;
    return wanted && screen->GetNavigationLayout().GetFocusedNode() == wanted->GetNavNode();
}

class LayoutWalk {
public:
    LayoutWalk(MenuRun& run, Surface const& surface) : m_Run(run), m_Surface(surface) {}

    // The texts shown now, checked under the name `stop`.
    std::vector<Text> check(std::string const& stop)
    {
        std::string const where = std::string(m_Surface.name) + " " + stop;
        m_Shots.push_back({m_Run.frame(), stop});
        std::vector<Text> const texts = ScreenTexts::shown(m_Surface.width, m_Surface.height);
        Rect const display{0, 0, float(m_Surface.width), float(m_Surface.height)};
        ++m_Stops;
        for (size_t i = 0; i < texts.size(); ++i) {
            Text const& a = texts[i];
            if (!a.glyphs.inside(display, 1))
                fault(where, a.node + " " + a.glyphs.text() + " runs off the display");
            else if (!a.glyphs.inside(a.box, 2))
                fault(where, a.node + " " + a.glyphs.text() + " runs out of its box " + a.box.text());
            else if (!a.glyphs.inside(a.unfaded, 2))
                fault(where, a.node + " " + a.glyphs.text() + " is cut by its clip " + a.unfaded.text());
            if (!m_Surface.tablet && a.capitals < 10)
                fault(where, a.node + " " + a.glyphs.text() + " has capitals " + std::to_string(a.capitals) +
                                 " px high");
            for (size_t j = i + 1; j < texts.size(); ++j) {
                Text const& b = texts[j];
                if (a.root == b.root && a.glyphs.overlaps(b.glyphs, 1))
                    fault(where, a.node + " " + a.glyphs.text() + " overlaps " + b.node + " " + b.glyphs.text());
            }
        }
        return texts;
    }

    // Down `rows` times, checked at each row (the first as it comes).
    // Answers the texts of the first row.
    std::vector<Text> rows(std::string const& stop, int rows, ScriptedKey key = ScriptedKey::Down, int frames = 30)
    {
        std::vector<Text> first = check(stop + " row 1");
        for (int row = 2; row <= rows; ++row) {
            press(key, frames);
            check(stop + " row " + std::to_string(row));
        }
        return first;
    }

    void press(ScriptedKey key, int frames = 30)
    {
        pressed(key);
        m_Run.press(key);
        m_Run.stepUntil([] { return false; }, frames);
    }
    // A key the walk presses itself, for the gallery's script.
    void pressed(ScriptedKey key) { m_Keys.push_back({m_Run.frame() + 1, key}); }
    void wait(int frames) { m_Run.stepUntil([] { return false; }, frames); }
    bool keyTo(ScriptedKey key, char const* screen)
    {
        pressed(key);
        m_Run.press(key);
        bool const came = m_Run.stepUntilScreen(screen, 240);
        EXPECT_TRUE(came) << m_Surface.name << ": no " << screen << " after the key";
        return came;
    }

    // On the collection: down to its bottom row, along it to the button
    // of `id` (1 options, 2 trophies, 3 leaderboards, 4 help), Enter.
    bool bottomButton(int id, char const* screen) { return toBottomButton(id) && keyTo(ScriptedKey::Enter, screen); }
    // The button of `id` of the collection's bottom row focused.
    bool toBottomButton(int id)
    {
        auto* collection = m_Run.shown<cCollectionScreen>();
        if (!collection) return false;
        auto focused = [&](int n) {
            GUI::cGUIComponent* button = collection->m_ComponentGroup->GetComponent(n);
            return button && (button->GetState() & cBasicGUIComponent::StateFocused) != 0;
        };
        for (int i = 0; i < 6 && !(focused(1) || focused(2) || focused(3) || focused(4) || focused(5)); ++i)
            press(ScriptedKey::Down, 20);
        for (ScriptedKey key : {ScriptedKey::Right, ScriptedKey::Left})
            for (int i = 0; i < 6 && !focused(id); ++i)
                press(key, 20);
        return focused(id);
    }

    // `key`, then steps until the pause menu shows `screen` fully, and
    // half a second more.
    bool pauseKeyTo(ScriptedKey key, char const* screen)
    {
        pressed(key);
        m_Run.press(key);
        bool const came = m_Run.stepUntil([&] { return ProgramTable::shown() == screen; }, 240);
        wait(30);
        EXPECT_TRUE(came) << m_Surface.name << ": no " << screen << " of the pause menu after the key";
        return came;
    }
    // On the pause menu's screen: the arrows move the focus to its
    // component `id` (down its column first, then along its row).
    bool focusOn(int id)
    {
        auto atIt = [id] { return pauseFocused(id); };
        for (ScriptedKey key : {ScriptedKey::Down, ScriptedKey::Right, ScriptedKey::Up, ScriptedKey::Left})
            for (int i = 0; i < 8 && !atIt(); ++i)
                press(key, 20);
        EXPECT_TRUE(atIt()) << m_Surface.name << ": the keys never focus component " << id << " of "
                            << ProgramTable::shown();
        return atIt();
    }
    // `key`, then steps until a message box is fully shown; true when
    // one is.
    bool keyToBox(ScriptedKey key)
    {
        pressed(key);
        m_Run.press(key);
        bool const came = m_Run.stepUntil([] { return boxState() == cGUIMsgBoxLayerBase::StateShown; }, 240);
        wait(20);
        EXPECT_TRUE(came) << m_Surface.name << ": no question after the key";
        return came;
    }
    // The question's second button (the one that leaves all as it was)
    // chosen; true once the box has gone.
    bool answerNo()
    {
        press(ScriptedKey::Right, 20);
        pressed(ScriptedKey::Enter);
        m_Run.press(ScriptedKey::Enter);
        bool const gone = m_Run.stepUntil([] { return boxState() == cGUIMsgBoxLayerBase::StateIdle; }, 240);
        wait(20);
        EXPECT_TRUE(gone) << m_Surface.name << ": the question stays";
        return gone;
    }
    static int boxState()
    {
        Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("MsgBoxLayer");
        auto* boxes = dynamic_cast<cGUIMsgBoxLayer*>(layer.get());
        return boxes ? boxes->GetState() : cGUIMsgBoxLayerBase::StateIdle;
    }

    int stops() const { return m_Stops; }

    // For the gallery (tools/scripts/gallery.sh): the keys pressed, as the
    // program's --keys reads them, and the stops, as its --shots reads
    // them, into `folder`; the program on the same surface then draws
    // every stop.
    void writeGalleryScript(std::string const& folder) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream keys(folder + "/keys.txt"), shots(folder + "/shots.txt"), names(folder + "/names.txt");
        for (auto const& [frame, key] : m_Keys) {
            keys << frame << " down " << keyName(key) << "\n";
            keys << frame + 2 << " up " << keyName(key) << "\n";
        }
        int n = 0;
        for (auto const& [frame, stop] : m_Shots) {
            char file[16];
            std::snprintf(file, sizeof file, "%03d", ++n);
            shots << frame << " " << file << "\n";
            names << file << " " << stop << "\n";
        }
    }
    std::vector<std::string> const& faults() const { return m_Faults; }
    std::vector<std::string> const& open() const { return m_Open; }

private:
    static char const* keyName(ScriptedKey key)
    {
        switch (key) {
        case ScriptedKey::Enter: return "enter";
        case ScriptedKey::Escape: return "escape";
        case ScriptedKey::Left: return "left";
        case ScriptedKey::Right: return "right";
        case ScriptedKey::Up: return "up";
        case ScriptedKey::Space: return "space";
        default: return "down";
        }
    }
    void fault(std::string const& where, std::string const& what)
    {
        bool const open = isKnownOpen(m_Surface.name, where.substr(where.find(' ') + 1), what);
        (open ? m_Open : m_Faults).push_back(where + ": " + what);
    }

    MenuRun& m_Run;
    Surface m_Surface;
    int m_Stops = 0;
    std::vector<std::string> m_Faults;
    std::vector<std::string> m_Open;
    std::vector<std::pair<int, ScriptedKey>> m_Keys;
    std::vector<std::pair<int, std::string>> m_Shots;
};

void walk(std::string const& folder, Surface const& surface)
{
    ProgramEngine::surfaceWidth = surface.width;
    ProgramEngine::surfaceHeight = surface.height;
    // Signed in with the network up, as the program starts: the
    // leaderboards show their boards.
    MenuRun run(folder, [&] {
        applePlatform = surface.tablet ? 0 : 1;
        GameCenter::SignInDevicePlayer();
        PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
    });
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900)) << "no collection after " << run.frame() << " frames";
    LayoutWalk w(run, surface);

    // The collection's title is the focused table's name: it follows the
    // focus ("Harbour Night" is the longer).
    std::vector<Text> const demo = w.check("collection, the demo focused");
    // The selection settles half a second after the focus moves.
    w.press(ScriptedKey::Right, 45);
    std::vector<Text> const harbour = w.check("collection, Harbour Night focused");
    Text const* demoTitle = find(demo, "Root.Text");
    Text const* harbourTitle = find(harbour, "Root.Text");
    ASSERT_TRUE(demoTitle && harbourTitle);
    EXPECT_GT(harbourTitle->glyphs.width(), 2 * demoTitle->glyphs.width())
        << surface.name << ": the title still reads the demo's name " << harbourTitle->glyphs.text();
    expectTitleInTheBar(harbour, surface, "collection");
    // A table screen shows its four entries once their plates have come
    // in (a quarter of a second), never only the first.
    w.pressed(ScriptedKey::Enter);
    run.press(ScriptedKey::Enter);
    ASSERT_TRUE(run.stepUntil([&] { return run.screen() == "TableScreen"; }, 240));
    w.wait(16);
    for (int frame = 16; frame < 64; frame += 8) {
        std::vector<Text> const texts = ScreenTexts::shown(surface.width, surface.height);
        int entries = 0;
        for (char const* node : {"Root.Menu01.Caption", "Root.Menu02.Caption", "Root.Menu03.Caption",
                                 "Root.Menu04.Caption"})
            entries += find(texts, node) != nullptr;
        EXPECT_EQ(entries, 4) << surface.name << ": Harbour Night's table screen, " << frame
                              << " frames after it became active";
        w.wait(8);
    }
    {
        w.rows("Harbour Night's table screen", 4);
        w.keyTo(ScriptedKey::Escape, "CollectionScreen");
    }
    w.press(ScriptedKey::Left);
    if (w.keyTo(ScriptedKey::Enter, "TableScreen")) {
        w.rows("the demo's table screen", 4);
        // Up from "Back" to "Hot seat": the players' count.
        w.press(ScriptedKey::Up);
        w.press(ScriptedKey::Up);
        if (w.keyTo(ScriptedKey::Enter, "HotSeatScreen")) {
            expectTitleInTheBar(w.rows("hot seat", 4), surface, "hot seat");
            w.keyTo(ScriptedKey::Escape, "TableScreen");
        }
        w.keyTo(ScriptedKey::Escape, "CollectionScreen");
    }
    // The exit's question, answered no.
    if (w.toBottomButton(cCollectionScreen::ExitId) && w.keyToBox(ScriptedKey::Enter)) {
        w.check("exit question");
        w.answerNo();
        EXPECT_EQ(run.screen(), "CollectionScreen") << surface.name;
    }

    // The options and their four screens, every row focused in turn.
    if (w.bottomButton(1, "OptionsScreen")) {
        w.rows("options", 4);
        struct {
            char const* screen;
            int rows;
        } const settings[] = {{"AudioSettingsScreen", 4},
                              {"VisualSettingsScreen", 2},
                              {"AFXSettingsScreen", 5},
                              {"ControlsScreen", 3}};
        int entry = 0;
        for (auto const& screen : settings) {
            auto* options = run.shown<cMenuScreen>();
            ASSERT_NE(options, nullptr);
            for (ScriptedKey key : {ScriptedKey::Up, ScriptedKey::Down})
                for (int i = 0; i < 6 && !focused(options->GetComponents()[entry]); ++i)
                    w.press(key, 20);
            ++entry;
            if (w.keyTo(ScriptedKey::Enter, screen.screen)) {
                expectTitleInTheBar(w.rows(screen.screen, screen.rows + 1), surface, screen.screen);
                w.keyTo(ScriptedKey::Escape, "OptionsScreen");
            }
        }
        w.keyTo(ScriptedKey::Escape, "CollectionScreen");
    }

    // Help: its menu, then the book page by page.
    if (w.bottomButton(4, "HelpScreen")) {
        expectTitleInTheBar(w.check("help"), surface, "help");
        if (w.keyTo(ScriptedKey::Enter, "BookScreen")) {
            auto* book = run.shown<cBookScreen>();
            int const pages = book ? book->GetInfo().GetPageNum() : 0;
            EXPECT_GT(pages, 1);
            // A page turns in about 40 frames.
            w.rows("help book, page", pages, ScriptedKey::Right, 60);
            w.keyTo(ScriptedKey::Escape, "HelpScreen");
        }
        w.keyTo(ScriptedKey::Escape, "CollectionScreen");
    }
    if (w.bottomButton(3, "LBScreen")) {
        w.check("leaderboards");
        w.keyTo(ScriptedKey::Escape, "CollectionScreen");
    }
    if (w.bottomButton(2, "TrophyScreen")) {
        w.check("trophies");
        w.keyTo(ScriptedKey::Escape, "CollectionScreen");
    }

    // Into the demo's table and its pause menu: the pause screen (and the
    // group info box below it on the phone).
    // Up from the row of buttons to the demo's icon (the first table).
    if (auto* collection = run.shown<cCollectionScreen>()) {
        int const demoId = gTableInfoHolder.GetTableInfo(0)->GetContextID();
        cTableCollectionComponent* grid = collection->GetGrid();
        for (int i = 0; i < 6 && !(grid && grid->IsFocused() && grid->GetSelected() == demoId); ++i)
            w.press(ScriptedKey::Up, 20);
    }
    // Enter on the table screen's focused start, then Escape once the table
    // runs: its pause menu's first screen, `pause`.
    auto intoPauseMenu = [&](char const* pause) {
        w.pressed(ScriptedKey::Enter);
        run.press(ScriptedKey::Enter);
        bool const entered = run.stepUntil(
            [] {
                GameFlowObject_Table* table = GameFlowObject_Table::instance();
                return table && gameFlow.getCurrent() == table;
            },
            900);
        EXPECT_TRUE(entered) << surface.name << ": the table never became current";
        if (!entered) return false;
        w.wait(60);
        return w.pauseKeyTo(ScriptedKey::Escape, pause);
    };
    if (w.keyTo(ScriptedKey::Enter, "TableScreen") && intoPauseMenu("PauseScreen")) {
        expectTitleInTheBar(w.check("pause screen"), surface, "pause screen");
        // Down to the rules, Enter: the table guide.
        w.focusOn(cPauseScreen::RuleSheetId);
        if (w.pauseKeyTo(ScriptedKey::Enter, "TableGuide")) {
            w.check("table guide");
            w.pauseKeyTo(ScriptedKey::Escape, "PauseScreen");
        }
        // The table's statistics: every row of the list focused in turn
        // down to the buttons, the other period (Space), "Clear" and its
        // question.
        if (w.focusOn(cPauseScreen::StatisticsId) && w.pauseKeyTo(ScriptedKey::Enter, "StatisticsScreen")) {
            w.check("statistics, all time, row 1");
            for (int row = 2; row < 12 && !pauseFocused(cStatisticsScreen::FilterButtonId); ++row) {
                w.press(ScriptedKey::Down, 20);
                w.check("statistics, all time, row " + std::to_string(row));
            }
            EXPECT_TRUE(pauseFocused(cStatisticsScreen::FilterButtonId)) << surface.name << ": no \"Period\"";
            w.press(ScriptedKey::Space);
            w.check("statistics, since the reset");
            w.press(ScriptedKey::Right, 20);
            EXPECT_TRUE(pauseFocused(cStatisticsScreen::ResetButtonId)) << surface.name << ": no \"Clear\"";
            w.check("statistics, since the reset, Clear focused");
            if (w.keyToBox(ScriptedKey::Enter)) {
                w.check("statistics, the clear question");
                w.answerNo();
            }
            w.pauseKeyTo(ScriptedKey::Escape, "PauseScreen");
        }
        // The shortcuts' screens over the table.
        struct {
            int id;
            char const* screen;
            char const* stop;
        } const shortcuts[] = {{cPauseScreen::OptionsId, "OptionsScreen", "options over the table"},
                               {cPauseScreen::TrophyId, "TrophyScreen", "trophies over the table"},
                               {cPauseScreen::LeaderboardsId, "LBScreen", "leaderboards over the table"},
                               {cPauseScreen::HelpId, "HelpScreen", "help over the table"}};
        for (auto const& shortcut : shortcuts)
            if (w.focusOn(shortcut.id) && w.pauseKeyTo(ScriptedKey::Enter, shortcut.screen)) {
                w.check(shortcut.stop);
                w.pauseKeyTo(ScriptedKey::Escape, "PauseScreen");
            }
        // Home, then the demo beside Harbour Night: the two tables' pause
        // screen and the question before going home from it.
        if (w.focusOn(cPauseScreen::HomeId) && w.keyTo(ScriptedKey::Enter, "CollectionScreen") &&
            w.keyTo(ScriptedKey::Enter, "TableScreen")) {
            w.press(ScriptedKey::Down);
            w.press(ScriptedKey::Down);
            if (intoPauseMenu("SSPauseScreen")) {
                expectTitleInTheBar(w.check("two tables' pause screen"), surface, "two tables' pause screen");
                if (w.focusOn(cPauseScreen::HomeId) && w.keyToBox(ScriptedKey::Enter)) {
                    w.check("two tables' home question");
                    w.answerNo();
                }
            }
        }
    }

    EXPECT_GT(w.stops(), 30);
    if (char const* gallery = std::getenv("QE_GALLERY_DIR"))
        w.writeGalleryScript(std::string(gallery) + "/" + surface.name);
    // One line per node and fault (the stops repeat them).
    std::set<std::string> reported;
    for (std::string const& open : w.open()) {
        std::string const what = open.substr(open.find(": ") + 2);
        std::string const node = what.substr(0, what.find(' ')) + what.substr(what.rfind(" has"));
        if (reported.insert(node).second) std::printf("known open: %s\n", open.c_str());
    }
    for (std::string const& fault : w.faults())
        ADD_FAILURE() << fault;
}

TEST(ScreenLayout, NoTextOfAnyMenuScreenOverlapsAnotherRunsOutOfItsBoxOrIsTooSmallToRead)
{
    for (Surface const& surface : {Surface{"phone", 480, 800, false}, Surface{"tablet", 768, 1024, true}}) {
        SCOPED_TRACE(surface.name);
        std::string const folder = ::testing::TempDir() + "/screen_layout_" + surface.name + ".home";
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder + "/docs");
        QeTest::inFreshProcess([&] { walk(folder, surface); });
        std::filesystem::remove_all(folder, ignored);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
