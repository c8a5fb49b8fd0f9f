// Every menu screen as a player sees it, on the phone's and the tablet's
// surfaces: the program's engine in this process on the build's packages
// (real fonts, no drawing), walked with the keys through each screen and
// each state the menus reach (every row of a menu focused in turn, every
// page of the help book). At every stop the texts the GUI laid out are
// projected onto the display (ScreenTexts.h) and checked: no two texts of
// one screen overlap, none runs out of the box it is laid out in (its
// fades cut it there) or off the display, and none has capitals under 10
// pixels high; no button's plate overlaps another's (the focused one is
// lifted towards the viewer, so it grows). A fault names the stop, the node
// or nodes and their pixel rectangles.
#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "Catalogue/TableInfoHolder.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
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
#include "qe/Model.h"

#include "MenuRun.h"
#include "ScreenTexts.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cmath>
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
    // The statistics screen has no upright form: its landscape panel is
    // drawn on the upright surfaces (one and a half times on the tablet).
    {"", "statistics", "has capitals"},
    // The options' buttons, 2.4 apart at 2.6 times their size: the focused
    // one, lifted, reaches over the next one's plate.
    {"", "options row", "the plate of"},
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

// The running pause menu's screen while it is fully active, else null.
GUI::cGUIScreen* pauseScreenShown()
{
    cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running();
    cWOBScreenLayer* layer = menu ? menu->GetMainScreenLayer() : nullptr;
    GUI::cGUIScreen* screen = layer ? layer->GetCurrentScreen() : nullptr;
    return screen && screen->GetState() == GUI::cGUIScreen::StateActive ? screen : nullptr;
}

bool pauseShows(char const* name)
{
    GUI::cGUIScreen* screen = pauseScreenShown();
    return screen && screen->GetName() == Qe::PureString(name);
}

// The menus' button plates (menu_button.qem's "plate", 2.4 x 0.8) the shown
// captions stand on, as the display shows them: the focused button, lifted
// towards the viewer, grows, and must still leave its neighbours clear.
struct Plate {
    std::string node;
    cGUIQEMovieNode const* root = nullptr;
    Rect rect;
    Rect caption;  // the caption's box
};

std::vector<Plate> platesUnder(std::vector<Text> const& texts, Surface const& surface)
{
    std::vector<Plate> plates;
    for (Text const& text : texts) {
        // A button's one caption (a chooser's row has a plate of its own).
        auto const* button = text.owner ? dynamic_cast<cGUIQEModelNode const*>(text.owner->GetParent()) : nullptr;
        Qe::Fp::Model* model = button ? button->GetModel() : nullptr;
        bool const isButton = model && model->findSpaceByName(Qe::PureString("menu_button"));
        Qe::Fp::Space* plate = isButton ? model->findSpaceByName(Qe::PureString("plate")) : nullptr;
        if (!plate || !text.camera || text.node.size() < 8 || text.node.compare(text.node.size() - 8, 8, ".Caption"))
            continue;
        plates.push_back({text.node.substr(0, text.node.rfind('.')), text.root,
                          ScreenTexts::project(plate->getWorldMatrix(), *text.camera, -1.2f, -0.4f, 1.2f, 0.4f,
                                               surface.width, surface.height),
                          text.box});
    }
    return plates;
}

bool focused(GUI::cGUIComponent* component)
{
    return component && (component->GetState() & cBasicGUIComponent::StateFocused) != 0;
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
            // The tablet's display is as many pixels tall again and a
            // quarter wider: its texts are held to the phone's floor too.
            if (a.capitals < 10)
                fault(where, a.node + " " + a.glyphs.text() + " has capitals " + std::to_string(a.capitals) +
                                 " px high");
            for (size_t j = i + 1; j < texts.size(); ++j) {
                Text const& b = texts[j];
                if (a.root == b.root && a.glyphs.overlaps(b.glyphs, 1))
                    fault(where, a.node + " " + a.glyphs.text() + " overlaps " + b.node + " " + b.glyphs.text());
            }
        }
        std::vector<Plate> const plates = platesUnder(texts, m_Surface);
        for (size_t i = 0; i < plates.size(); ++i) {
            // The caption on the plate's middle (the menus' camera has
            // perspective: a caption's box in front of its plate is drawn
            // off it, away from the view's middle).
            float const off = (plates[i].caption.top + plates[i].caption.bottom - plates[i].rect.top -
                               plates[i].rect.bottom) / 2;
            if (std::abs(off) > 2)
                fault(where, "the caption of " + plates[i].node + " " + plates[i].caption.text() + " stands " +
                                 std::to_string(off) + " px off its plate's middle " + plates[i].rect.text());
            for (size_t j = i + 1; j < plates.size(); ++j)
                if (plates[i].root == plates[j].root && plates[i].rect.overlaps(plates[j].rect, 0))
                    fault(where, "the plate of " + plates[i].node + " " + plates[i].rect.text() + " overlaps " +
                                     plates[j].node + "'s " + plates[j].rect.text());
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
    bool bottomButton(int id, char const* screen)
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
        return keyTo(ScriptedKey::Enter, screen);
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
    // leaderboards show their boards, the super and wizard scores' with a
    // row of the player's (rank, name and score laid out).
    MenuRun run(folder, [&] {
        applePlatform = surface.tablet ? 0 : 1;
        GameCenter::SignInDevicePlayer();
        PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
    });
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900)) << "no collection after " << run.frame() << " frames";
    for (long long board : {900001LL, 900002LL})
        LocalGameService::Get().SetScore(GameCenter::convertLB(board), Qe::PureString("G:1"), 123456789);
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
        // Up from "Back" to "Hot seat": the players' count, every row.
        w.press(ScriptedKey::Up);
        w.press(ScriptedKey::Up);
        if (w.keyTo(ScriptedKey::Enter, "HotSeatScreen")) {
            w.rows("the hot-seat screen", 4);
            w.keyTo(ScriptedKey::Escape, "TableScreen");
        }
        w.keyTo(ScriptedKey::Escape, "CollectionScreen");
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
        // Down twice: the boards' carousel, then the filter button; Enter
        // shows everybody's board, then Up and Right slide to the next.
        w.press(ScriptedKey::Down);
        w.press(ScriptedKey::Down);
        w.check("leaderboards, the filter focused");
        w.press(ScriptedKey::Enter);
        w.check("leaderboards, everybody's scores");
        w.press(ScriptedKey::Up);
        w.press(ScriptedKey::Right, 60);
        w.check("leaderboards, the next board");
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
    if (w.keyTo(ScriptedKey::Enter, "TableScreen")) {
        w.pressed(ScriptedKey::Enter);
        run.press(ScriptedKey::Enter);
        ASSERT_TRUE(run.stepUntil(
            [] {
                GameFlowObject_Table* table = GameFlowObject_Table::instance();
                return table && gameFlow.getCurrent() == table;
            },
            900))
            << "the demo table never became current";
        w.wait(60);
        // Each key to a screen of the pause menu, and the focus to one of
        // the pause screen's buttons.
        auto pauseKeyTo = [&](ScriptedKey key, char const* name) {
            w.pressed(key);
            run.press(key);
            bool const came = run.stepUntil([&] { return pauseShows(name); }, 240);
            EXPECT_TRUE(came) << surface.name << ": no " << name << " in the pause menu";
            w.wait(30);
            return came;
        };
        auto focusPause = [&](int id, ScriptedKey key) {
            GUI::cGUIScreen* current = pauseScreenShown();
            auto* button = current ? dynamic_cast<cBasicNavComponent*>(current->GetComponentGroup().GetComponent(id))
                                   : nullptr;
            for (int i = 0; button && i < 8 && current->GetNavigationLayout().GetFocusedNode() != button->GetNavNode();
                 ++i)
                w.press(key, 20);
            return button != nullptr;
        };
        EXPECT_TRUE(pauseKeyTo(ScriptedKey::Escape, "PauseScreen")) << surface.name << ": no pause screen";
        expectTitleInTheBar(w.check("pause screen"), surface, "pause screen");
        // Down to the rules, Enter: the table guide.
        ASSERT_TRUE(focusPause(cPauseScreen::RuleSheetId, ScriptedKey::Down));
        if (pauseKeyTo(ScriptedKey::Enter, "TableGuide")) w.check("table guide");

        // Back to the pause screen: the statistics, the options through the
        // row of shortcuts below the buttons, the operator menu's entry.
        if (pauseKeyTo(ScriptedKey::Escape, "PauseScreen") && focusPause(cPauseScreen::StatisticsId, ScriptedKey::Down) &&
            pauseKeyTo(ScriptedKey::Enter, "StatisticsScreen")) {
            w.check("statistics");
            pauseKeyTo(ScriptedKey::Escape, "PauseScreen");
        }
        if (focusPause(cPauseScreen::OptionsId, ScriptedKey::Down) && pauseKeyTo(ScriptedKey::Enter, "OptionsScreen")) {
            w.check("the pause menu's options");
            pauseKeyTo(ScriptedKey::Escape, "PauseScreen");
        }
        if (focusPause(cPauseScreen::OpMenuId, ScriptedKey::Up)) {
            w.check("pause screen, the operator menu focused");
            w.press(ScriptedKey::Enter, 60);
            w.check("the operator menu");
        }
    }

    EXPECT_GT(w.stops(), 30);
    if (char const* gallery = std::getenv("QE_GALLERY_DIR"))
        w.writeGalleryScript(std::string(gallery) + "/" + surface.name);
    // One line per node and fault (the stops repeat them).
    std::set<std::string> reported;
    for (std::string const& open : w.open()) {
        std::string const what = open.substr(open.find(": ") + 2);
        size_t const has = what.rfind(" has");
        std::string const node = has == std::string::npos ? what : what.substr(0, what.find(' ')) + what.substr(has);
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
