// Every menu screen as a player sees it, on the phone's and the tablet's
// surfaces: the program's engine in this process on the build's packages
// (real fonts, no drawing), walked with the keys through each screen and
// each state the menus reach (every row of a menu focused in turn, every
// page of the help book and of the table guide, every result screen with
// each of its buttons focused). At every stop the texts the GUI laid out
// are projected onto the display (ScreenTexts.h) and checked: no two texts
// of one screen overlap, none runs out of the box it is laid out in (its
// fades cut it there) or off the display, none has capitals under 10
// pixels high, no button's plate overlaps another's (the focused one is
// lifted towards the viewer, so it grows), and the plate of a row in a
// window stays inside the window's frame. A fault names the stop, the node
// or nodes and their pixel rectangles.
#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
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
#include "WOB_GUI/ResultScreens/HSResultScreen.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "qe/Mesh.h"
#include "qe/Model.h"
#include "qe/MultiStreamStaticMesh.h"

#include "MenuRun.h"
#include "ProgramTable.h"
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
    // Over the collection, while its exit question is up, the layer's home
    // plate stands half way back in its "out" pose behind the info box
    // (the collection offers no way home).
    {"", "exit question", "Root.Home.Caption ("},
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

// The pixel rectangle the mesh of the space `name` of `node`'s model covers
// (its surfaces' boxes, flat in x and y) through `camera`; false without
// such a mesh.
bool meshRect(cGUIQEMovieNode const* node, char const* name, Qe::Fp::Camera const& camera, Surface const& surface,
              Rect& out)
{
    auto const* model = dynamic_cast<cGUIQEModelNode const*>(node);
    Qe::Fp::Model* m = model ? model->GetModel() : nullptr;
    auto* space = m ? dynamic_cast<Qe::Fp::Transformable_Mesh*>(m->findSpaceByName(Qe::PureString(name))) : nullptr;
    Qe::Fp::Mesh* mesh = space ? space->mesh() : nullptr;
    if (!mesh) return false;
    Qe::Aabb_float box = Qe::Aabb_float::empty();
    for (int i = 0; i < mesh->nSurfaces(); ++i)
        if (auto const* part = dynamic_cast<Qe::MultiStreamStaticMeshSurface const*>(mesh->surface(i)))
            part->updateAabb(box);
    if (box.isEmpty()) return false;
    out = ScreenTexts::project(space->getWorldMatrix(), camera, box.min.x, box.min.y, box.max.x, box.max.y,
                               surface.width, surface.height);
    return true;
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
            // The tablet's display is as many pixels tall again and a
            // quarter wider: its texts are held to the phone's floor too.
            if (a.capitals < 10)
                fault(where, a.node + " " + a.glyphs.text() + " has capitals " + std::to_string(a.capitals) +
                                 " px high");
            plateInItsWindow(where, a);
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

    // On the shown screen (the main menu's or the pause menu's): each of
    // the components `ids` that takes the focus focused in turn with the
    // arrows and checked under its name.
    void focusStates(std::string const& stop, std::vector<std::pair<int, char const*>> const& ids)
    {
        for (auto const& [id, name] : ids) {
            GUI::cGUIScreen* screen = ProgramTable::shownScreen();
            auto* button = screen ? dynamic_cast<cBasicNavComponent*>(screen->GetComponentGroup().GetComponent(id))
                                  : nullptr;
            if (!button || !button->IsNavigationActive()) continue;
            // Along the row first; an upright screen stands its buttons
            // in rows and columns.
            for (ScriptedKey key : {ScriptedKey::Right, ScriptedKey::Left, ScriptedKey::Down, ScriptedKey::Up,
                                    ScriptedKey::Right, ScriptedKey::Left})
                for (int i = 0; i < 5 && !button->IsFocused(); ++i)
                    press(key, 20);
            EXPECT_TRUE(button->IsFocused()) << m_Surface.name << " " << stop << ": the arrows never focus " << name;
            // A result stands alone: no info box of the screens before it.
            std::vector<Text> const texts = check(stop + ", " + name + " focused");
            for (char const* box : {"Root.Header", "Root.Description"})
                EXPECT_EQ(find(texts, box), nullptr) << m_Surface.name << " " << stop << ": an info box shows";
        }
    }
    // Steps until the pause menu's layer shows `screen` fully active.
    bool untilShown(char const* screen, int limit)
    {
        bool const came = m_Run.stepUntil([&] { return ProgramTable::shown() == screen; }, limit);
        EXPECT_TRUE(came) << m_Surface.name << ": no " << screen << " within " << limit << " frames";
        return came;
    }
    // Steps until the main menu's collection shows again.
    bool untilHome()
    {
        bool const came = m_Run.stepUntilScreen("CollectionScreen", 900);
        EXPECT_TRUE(came) << m_Surface.name << ": not home, on \"" << ProgramTable::shown() << "\"";
        return came;
    }
    // On the shown menu screen (the main menu's or the pause menu's): the
    // option of that caption chosen with the arrows and Enter.
    bool choose(char const* caption)
    {
        for (int i = 0; i < 12; ++i) {
            if (ProgramTable::choose(caption, [&](ScriptedKey key) {
                    press(key, 20);
                    return true;
                }))
                return true;
            wait(10);
        }
        ADD_FAILURE() << m_Surface.name << ": never chose " << caption;
        return false;
    }
    // Plays the running table's game to its end as a player who lets every
    // ball go: each ball served onto the plunger drains (put into the
    // demo's drain, the logic's own ball end and game over follow); until
    // the menus show `screen`.
    bool drainEveryBall(char const* screen)
    {
        int drains = 0;
        bool const came = m_Run.stepUntil(
            [&] {
                if (ProgramTable::shown() == screen) return true;
                TSTable* t = ProgramTable::table();
                if (t && t->GetPlayTable()->m_GameInProgress && ProgramTable::ballInLane(*t) &&
                    t->m_Balls.count > 0 && t->m_Balls[0] && t->m_Balls[0]->m_Ball) {
                    Physics::Ball& ball = *t->m_Balls[0]->m_Ball;
                    ball.m_Position = ball.m_PreviousPosition =
                        Qe::Point3_float{-0.0235f, t->m_Balls[0]->m_Radius, 0.50f};
                    ball.m_Velocity = Qe::Vector3_float{0.0f, 0.0f, 0.2f};
                    ball.m_AngularVelocity = Qe::Vector3_float{};
                    ball.m_Spline = nullptr;
                    ++drains;
                    if (m_FirstDrain < 0) m_FirstDrain = m_Run.frame() + 1;
                }
                return false;
            },
            3000 * 4);
        EXPECT_TRUE(came) << m_Surface.name << ": no " << screen << " after " << drains << " drains";
        return came;
    }

    int stops() const { return m_Stops; }

    // For the gallery (tools/scripts/gallery.sh): the keys pressed, as the
    // program's --keys reads them, and the stops, as its --shots reads
    // them, into `folder`; the program on the same surface then draws
    // every stop up to the first drained ball, which its keys cannot
    // bring about (the later stops are listed in undrawn.txt).
    void writeGalleryScript(std::string const& folder) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream keys(folder + "/keys.txt"), shots(folder + "/shots.txt"), names(folder + "/names.txt"),
            undrawn(folder + "/undrawn.txt");
        auto drawn = [&](int frame) { return m_FirstDrain < 0 || frame < m_FirstDrain; };
        for (auto const& [frame, key] : m_Keys) {
            if (!drawn(frame)) continue;
            keys << frame << " down " << keyName(key) << "\n";
            keys << frame + 2 << " up " << keyName(key) << "\n";
        }
        int n = 0;
        for (auto const& [frame, stop] : m_Shots) {
            if (!drawn(frame)) {
                undrawn << stop << "\n";
                continue;
            }
            char file[16];
            std::snprintf(file, sizeof file, "%03d", ++n);
            shots << frame << " " << file << "\n";
            names << file << " " << stop << "\n";
        }
    }
    std::vector<std::string> const& faults() const { return m_Faults; }
    std::vector<std::string> const& open() const { return m_Open; }

private:
    // A row's plate (the "plate" mesh of the model the text stands on)
    // in the window its screen draws (the "panel" mesh of the screen's
    // model) stays inside its frame, focused or not: within the panel,
    // clear of its frame (a fiftieth of its width).
    void plateInItsWindow(std::string const& where, Text const& text)
    {
        cGUIQEMovieNode const* row = text.owner ? text.owner->GetParent() : nullptr;
        Rect plate, window;
        if (!row || !text.camera || !meshRect(row, "plate", *text.camera, m_Surface, plate) ||
            !meshRect(text.root, "panel", *text.camera, m_Surface, window))
            return;
        // Plates beside the window (a result's buttons below its panel)
        // are not in it.
        float const x = (plate.left + plate.right) / 2, y = (plate.top + plate.bottom) / 2;
        if (x < window.left || x > window.right || y < window.top || y > window.bottom) return;
        float const frame = window.width() / 50;
        Rect const inner{window.left + frame, window.top + frame, window.right - frame, window.bottom - frame};
        Qe::PureString const name = row->GetName();
        if (!plate.inside(inner, 1) && m_Plates.insert(where + std::string(name.data(), size_t(name.length()))).second)
            fault(where, text.node + "'s plate " + plate.text() + " leaves its window " + inner.text());
    }
    std::set<std::string> m_Plates;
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
    // The frame before whose step a ball was first put into the drain.
    int m_FirstDrain = -1;
};

// From the table guide over the demo in attract: back to the table, a
// game of one played to its result screen, home; then hot-seat games of
// two, three and four from the demo's table screen to their result
// screens, home from each. Every result screen is checked with each of its
// buttons focused.
void resultScreens(MenuRun& run, LayoutWalk& w)
{
    // Back to the table: out of the operator menu level by level, or out
    // of the pause menu.
    for (int i = 0; i < 8; ++i) {
        TSTable* t = ProgramTable::table();
        if (!t || (!t->IsOperatorMenuActive() && ProgramTable::shown().empty()))
            break;
        w.press(ScriptedKey::Escape, 30);
    }
    ASSERT_TRUE(run.stepUntil([] { return ProgramTable::table() && ProgramTable::shown().empty(); }, 240));
    w.wait(30);
    w.press(ScriptedKey::Enter, 60);
    if (!w.drainEveryBall("ResultScreen")) return;
    auto* single = dynamic_cast<cSingleResultScreen*>(ProgramTable::shownScreen()->GetHandler());
    ASSERT_NE(single, nullptr);
    // The lines count up one after the other, then the buttons take keys.
    run.stepUntil([&] { return single->GetQueue().GetLineCount() > 0 && !single->GetQueue().IsPending(); }, 1800);
    w.wait(30);
    w.focusStates("single-game result", {{cSingleResultScreen::RestartId, "Restart"},
                                         {cSingleResultScreen::LeaderboardsId, "Leaderboards"},
                                         {cSingleResultScreen::FacebookId, "Share"},
                                         {cSingleResultScreen::PromotionId, "promotion"},
                                         {cSingleResultScreen::HomeId, "Main menu"}});
    w.pressed(ScriptedKey::Escape);
    run.press(ScriptedKey::Escape);
    if (!w.untilHome()) return;
    for (int players = 2; players <= 4; ++players) {
        std::string const stop = "hot-seat result, " + std::to_string(players) + " players";
        // The collection keeps the demo focused.
        if (!w.keyTo(ScriptedKey::Enter, "TableScreen") || !w.choose("GUI_HOTSEAT") ||
            !w.untilShown("HotSeatScreen", 240) ||
            !w.choose(("GUI_HOTSEAT_" + std::to_string(players)).c_str()))
            return;
        ASSERT_TRUE(run.stepUntil([] { return ProgramTable::table() != nullptr; }, 900));
        w.wait(60);
        TSTable* t = ProgramTable::table();
        for (int i = 0; i < 4 && t && !t->GetPlayTable()->m_GameInProgress; ++i)
            w.press(ScriptedKey::Enter, 60);
        if (!w.drainEveryBall("HSResultScreen")) return;
        // The plates come in one after the other, then the buttons.
        w.wait(60);
        cHSResultScreen* result = cHSResultScreen::Current();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetPlayerCount(), players);
        w.focusStates(stop, {{cHSResultScreen::RestartId, "Restart"}, {cHSResultScreen::HomeId, "Main menu"}});
        w.pressed(ScriptedKey::Enter);
        run.press(ScriptedKey::Enter);
        if (!w.untilHome()) return;
    }
}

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
            std::vector<Text> const sheet = w.check("table guide");
            Text const* header = find(sheet, "Root.BookPanel.Header");
            Text const* sheetText = nullptr;
            for (Text const& text : sheet)
                if (text.node.rfind("Root.BookPanel.Page", 0) == 0 && text.glyphs.left >= 0 &&
                    text.glyphs.right <= surface.width && (!sheetText || text.glyphs.top < sheetText->glyphs.top))
                    sheetText = &text;
            ASSERT_TRUE(header && sheetText) << surface.name << ": the guide's header or rules do not show";
            // Centred (as the sheet's alignment asks) in the room between the
            // header and the sheet's frame below, as drawn (the page stands in
            // front of the sheet, nearer the camera), not low in it.
            Rect sheetRect;
            bool framed = false;
            for (cGUIQEMovieNode const* node = sheetText->owner; node && !framed; node = node->GetParent())
                framed = meshRect(node, "panel", *sheetText->camera, surface, sheetRect);
            ASSERT_TRUE(framed) << surface.name << ": the guide's sheet has no panel";
            float const frameBottom = sheetRect.bottom - sheetRect.height() * 0.06f;
            float const room = frameBottom - header->glyphs.bottom;
            float const middle = (sheetText->glyphs.top + sheetText->glyphs.bottom) / 2;
            EXPECT_NEAR(middle, header->glyphs.bottom + room / 2, room / 20)
                << surface.name << ": the rules " << sheetText->glyphs.text() << " under the header "
                << header->glyphs.text() << " on the sheet " << sheetRect.text();
            // The sheet's other pages, each turned to in turn.
            cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running();
            GUI::cGUIScreen* current = menu && menu->GetMainScreenLayer() ? menu->GetMainScreenLayer()->GetCurrentScreen()
                                                                           : nullptr;
            auto* book = current ? dynamic_cast<cBookScreen*>(current->GetHandler()) : nullptr;
            for (int page = 2; book && page <= book->GetInfo().GetPageNum(); ++page) {
                w.press(ScriptedKey::Right, 60);
                w.check("table guide, page " + std::to_string(page));
            }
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
        // The operator menu's entry; then, out of it, the result screens,
        // which end at home.
        if (w.focusOn(cPauseScreen::OpMenuId)) {
            w.check("pause screen, the operator menu focused");
            w.press(ScriptedKey::Enter, 60);
            w.check("the operator menu");
        }
        resultScreens(run, w);
        // Then the demo beside Harbour Night: the two tables' pause screen
        // and the question before going home from it.
        if (w.keyTo(ScriptedKey::Enter, "TableScreen")) {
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
