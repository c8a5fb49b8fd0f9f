// A screen's worth of components: five buttons laid out in a row with
// automatic navigation (the pad reveals and moves the focus, wraps at the
// end, a tap on the focused button plays "hit" and clicks once), and every
// component of the menus driven by thousands of scripted touches, drags,
// pad presses and indicator calls from a fixed seed.
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"

#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/GUIComponent.h"
#include "GUI/GUIInput.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "WOB_GUI/Components/Indicators.h"
#include "WOB_GUI/Components/ShortcutButton.h"
#include "WOB_GUI/Components/SimpleButtons.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Animation.h"
#include "qe/HelperShapes.h"
#include "qe/Model.h"
#include "qe/Texture.h"
#include "shell/DisplayManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// The screen's navigation delegate.
struct Navigator {
    // Hands the layout's question to the automatic navigation, adding the group to search. The
    // group is dereferenced unchecked, so it must be set before the first pad press.
    GUI::cGUINavigationNode* Navigate(GUI::cGUINavigationNode* current, Qe::Vector2_float direction)
    {
        return WOBAutoNavigate(*group, current, direction);
    }
    // Set in SetUp to the fixture's group; the draw test points it at its screen's group instead.
    GUI::cGUIComponentGroup* group = nullptr;
};

// Holds what a screen would hold (components, navigation, touch handling and movie), so the row
// can be driven without a menu. The draw test reuses the row helpers on a real screen.
class MenuScreenTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        rig.SetDisplay(1280, 720);
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
        // The layout keeps only a pointer to the navigator, so the navigator is a member that
        // lives as long as the layout does.
        navigator.group = &group;
        layout.SetNavigationDelegate(
            GUI::cGUINavigationLayout::NavigationDelegate::create<Navigator, &Navigator::Navigate>(&navigator));
    }
    // The movie nodes of five buttons "B0".."B4" and their 4 x 1 "Row" area.
    static std::string RowNodes(const std::string& extra = "")
    {
        // The extra nodes are added after the row's own, at the same level, so they too are found
        // under "Root.".
        std::string nodes = "  Row = { Class = cGUIQERectangleAreaNode Rectangle = box }\n";
        for (int i = 0; i < 5; ++i) nodes += MenuRig::ButtonNode("B" + std::to_string(i), MenuRig::FullButtonChildren());
        return nodes + extra;
    }
    // Five buttons laid out in a row in the 4 x 1 "Row" area.
    void MakeRow(const std::string& extra = "")
    {
        movie = Movie("screen.cfg", RowNodes(extra));
        PlaceRow(group, touch, movie);
    }
    // The five buttons of `on`'s row nodes, in `into`, taking touches from
    // `touches`.
    void PlaceRow(GUI::cGUIComponentGroup& into, GUI::cGUITouchHandler& touches, const Qe::SharedPointer<cGUIQEMovie>& on)
    {
        // The row is filled first and then handed to the area component, which applies it to the
        // "Row" area. It does not fill its parent.
        auto* row = new GUI::cGUILayoutLinear();
        row->SetOrientation(0);
        row->m_FillParent = false;
        for (int i = 0; i < 5; ++i) {
            const std::string path = "Root.B" + std::to_string(i);
            buttons[i] = new cButtonSetButton(&into, on, Qe::PureString(path.c_str()), i, 0.5f);
            // The button is initialised before its layout object is taken and before it is added
            // to the touch handler.
            buttons[i]->PostInitialize();
            row->AddObject(buttons[i]->GetLayoutObject());
            buttons[i]->AddTo(&touches);
        }
        // Id 50 keeps the area apart from the buttons, whose ids 0 to 4 are what the click events
        // are counted by.
        auto* area = new cGUIAreaLayoutComponent(&into, on, "Root.Row", 50, row);
        area->PostInitialize();
    }
    void Start()
    {
        // The group is activated first, then its components are tied to the layout, and the layout
        // is activated last with its first and focused nodes already set. The focus is on button 0
        // from here on, but its highlight stays off until a pad press.
        group.Activate();
        WOBAutoNavSetLayout(group, &layout);
        layout.SetFirstNode(buttons[0]->GetNavNode());
        layout.SetFocused(buttons[0]->GetNavNode());
        layout.OnActivate();
        Frame(0.01f);
    }
    void Frame(float dt)
    {
        // Clips first, then touches, then components, so the group's update works with this
        // frame's clip times and touch state.
        movie->Process(dt);
        touch.Update(dt);
        group.Update(dt);
    }
    bool Press(int button)
    {
        // Goes to the layout directly, without a pad. The result tells whether the layout handled
        // the press; it is false when there is nowhere to move.
        GUI::sButtonEventData event;
        event.button = button;
        return layout.OnButtonEvent(event);
    }
    int Focused() const
    {
        // Compares navigation nodes by address, and gives -1 when the focus is on none of the
        // row's buttons.
        for (int i = 0; i < 5; ++i)
            if (focusLayout->GetFocusedNode() == buttons[i]->GetNavNode()) return i;
        return -1;
    }
    static GUI::sTouchEventData TouchAt(float x, float y, int kind, int id = 1)
    {
        // A ray along the view direction at (x, y): it starts at z = 10, is 20 long and so crosses
        // z = 0 halfway. One id stands for one finger from Begin to End.
        GUI::sTouchEventData t;
        t.touchId = id;
        t.kind = kind;
        t.flags = GUI::sTouchEventData::FlagRay;
        t.rayOrigin[0] = x;
        t.rayOrigin[1] = y;
        t.rayOrigin[2] = 10;
        t.rayDirection[2] = -20;
        return t;
    }
    // Elements 12 and 13 of the result are the x and y of the area's centre, which is where the
    // tests aim their touches.
    static Qe::Matrix_float AreaMatrix(cButtonSetButton& b) { return AutoNavWorldMatrix(b.m_Area); }

    GUI::cGUIComponentGroup group;
    GUI::cGUINavigationLayout layout;
    // The layout Focused() asks.
    const GUI::cGUINavigationLayout* focusLayout = &layout;
    GUI::cGUITouchHandler touch;
    Navigator navigator;
    Events events;
    Qe::SharedPointer<cGUIQEMovie> movie;
    // The row's buttons by index, filled by PlaceRow. The fixture never deletes them, and in the
    // draw test they belong to the screen's group.
    cButtonSetButton* buttons[5] = {};
};

TEST_F(MenuScreenTest, ThePadMovesTheFocusAlongTheRowAndATapClicksOnce)
{
    MakeRow();
    Start();
    for (int i = 1; i < 5; ++i)
        EXPECT_GT(AreaMatrix(*buttons[i])[12], AreaMatrix(*buttons[i - 1])[12] + 0.1f) << "laid out left to right";
    EXPECT_FALSE(buttons[0]->IsFocused()) << "the highlight waits for the pad";

    // Button 5 means right. The press does not stop at showing button 0 as focused; it moves on to
    // button 1 at once.
    EXPECT_TRUE(Press(5));
    EXPECT_EQ(Focused(), 1) << "the first press reveals and moves";
    EXPECT_TRUE(buttons[1]->IsFocused());
    EXPECT_TRUE(buttons[1]->m_Selection.GetNode()->IsVisibleFlag());
    EXPECT_FALSE(buttons[0]->IsFocused());
    EXPECT_FALSE(buttons[0]->m_Selection.GetNode()->IsVisibleFlag());
    // Half a second, so the animations of one press are over before the next.
    for (int i = 0; i < 10; ++i) Frame(0.05f);
    EXPECT_TRUE(Press(5));
    EXPECT_EQ(Focused(), 2);
    for (int i = 0; i < 10; ++i) Frame(0.05f);

    // A tap on the focused third button: "hit", one click.
    const Qe::Matrix_float at = AreaMatrix(*buttons[2]);
    GUI::sTouchEventData down = TouchAt(at[12], at[13], GUI::sTouchEventData::Begin);
    EXPECT_TRUE(touch.OnTouch(down));
    // "hit" starts on touch down; the click itself needs the tap that follows.
    EXPECT_EQ(buttons[2]->m_Anim.AsAnim()->GetClip(), buttons[2]->m_HitClip);
    GUI::sGestureData tap;
    tap.touchId = 1;
    tap.kind = 1;
    // The gesture arrives while the finger is still down, and the End event follows it.
    touch.OnGesture(tap);
    GUI::sTouchEventData up = TouchAt(at[12], at[13], GUI::sTouchEventData::End);
    touch.OnTouch(up);
    for (int i = 0; i < 10; ++i) Frame(0.05f);
    // Event 0 from the component with id 2, once for the whole touch, tap and release.
    EXPECT_EQ(events.Count(0, 2), 1);
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(events.Count(0, i), 0) << i;

    // Right to the end, then round to the first.
    Press(5);
    // Two presses take the focus from 2 to 4; the next finds nothing further right and starts
    // again at 0.
    Press(5);
    EXPECT_EQ(Focused(), 4);
    Press(5);
    EXPECT_EQ(Focused(), 0) << "wrapped";
    Press(6);
    EXPECT_EQ(Focused(), 4) << "and back the other way";
    // The row has no neighbour above or below, and vertical moves do not wrap, so the press is
    // reported as not handled.
    EXPECT_FALSE(Press(4)) << "nothing above or below keeps the focus";
    EXPECT_EQ(Focused(), 4);
}

// The same row on a screen of a menu object, run as the program runs it:
// keys through the input stand-in into the pad, fingers on the context's
// view, the frame drawn headless on llvmpipe and read back.
class MenuScreenDrawTest : protected MenuRig::MenuDrawFixture, public MenuScreenTest {
protected:
    void SetUp() override
    {
        // The context comes first, as all that follows needs it. Skipping returns from here, so
        // the base fixture is not set up either.
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        MenuScreenTest::SetUp();
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        // Runs the GUI once with no time passing, after the display's size and orientation are set
        // and before a menu is loaded.
        GUI::gGUI.Process(0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. With no context nothing was set up, so there
        // is nothing to undo.
        if (!headless.context) return;
        // Taken down in reverse: the driver, which works on the context's view, then the menu,
        // then the base fixture, and the context last.
        driver.reset();
        movie = nullptr;  // the screen's: it goes with the menu
        menu.removeFrom();
        menu.destroy();
        MenuScreenTest::TearDown();
        GiveBackContext();
    }
    // The row on screen "A" of a screen layer over the landscape background,
    // the pad's focus on the first button, the screen active. A button's
    // "Selection" is its plane (black: no texture is bound to it); no other
    // quad is drawn.
    GUI::cGUIScreen& ShowRow()
    {
        std::string nodes = "  Row = { Class = cGUIQERectangleAreaNode Rectangle = box }\n";
        // The root model's own two quads would be drawn as well and could cover the pixels that
        // are read back, so both are hidden.
        for (const char* space : {"plane", "button"})
            nodes += std::string("  Hide") + space + " = { Class = cGUIQESpaceOwnerNode SpaceName = " + space +
                     " Hidden = 1 }\n";
        std::string children = MenuRig::FullButtonChildren();
        // The selection takes over the plane, and a new node hides the button quad it used before.
        // Only the selection is then left to draw at a button's centre.
        Replace(children, "SpaceName = button }",
                "SpaceName = plane }\n    Quad = { Class = cGUIQESpaceOwnerNode SpaceName = button Hidden = 1 }");
        for (int i = 0; i < 5; ++i) nodes += MenuRig::ButtonNode("B" + std::to_string(i), children);
        rig.AddConfig("row.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n" + nodes + "}\n");
        std::string layers =
            MenuRig::ScreenLayerBlock("Main", "  BackgroundMovie = bg_land.cfg\n  RenderToPrimary = 1\n", {"A"});
        // The generated block names a default movie; this points the screen at the row's config
        // instead.
        Replace(layers, "Movie = screen.cfg", "Movie = row.cfg");
        rig.AddConfig("main.cfg", layers);
        EXPECT_TRUE(LoadMenu(menu, "main.cfg", load, uploads));
        // The cast is unchecked: the config must make the screen layer the menu's first layer.
        auto& layer = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
        GUI::cGUIScreen& screen = *layer.GetScreenByName("A");
        movie = screen.GetMovie();
        // The buttons join the screen's own group and touch handler, so input has to reach them
        // through the running GUI and not through the fixture's members.
        PlaceRow(screen.GetComponentGroup(), screen.GetTouchHandler(), movie);
        navigator.group = &screen.GetComponentGroup();
        GUI::cGUINavigationLayout& nav = screen.GetNavigationLayout();
        nav.SetNavigationDelegate(
            GUI::cGUINavigationLayout::NavigationDelegate::create<Navigator, &Navigator::Navigate>(&navigator));
        WOBAutoNavSetLayout(screen.GetComponentGroup(), &nav);
        nav.SetFirstNode(buttons[0]->GetNavNode());
        // From here on Focused() asks the screen's layout; the fixture's own layout plays no part
        // in this test.
        focusLayout = &nav;
        // Activated only when the row, the navigation and the first node are in place, since the
        // screen starts from them.
        layer.Activate("A", 0);
        driver = std::make_unique<GUITest::FrameDriver>(GUI::gGUI, headless.context->view);
        Frames(10);
        return screen;
    }
    static void Replace(std::string& text, const std::string& what, const std::string& with)
    {
        // Replaces the first match only. If the text is missing, the assertion fails the test and
        // returns from this helper alone, leaving the string as it was.
        const size_t at = text.find(what);
        ASSERT_NE(at, std::string::npos) << what;
        text.replace(at, what.size(), with);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) driver->Frame(1.0f / 60);
    }
    // Where a button's area centre shows in the frame, in view points (y
    // down): the camera at z = 10 sees the 20 units across the frame.
    static float ViewX(const Qe::Matrix_float& m) { return Width / 2.0f + m[12] * Width / 20.0f; }
    // Height is scaled by Width too, since a unit is as long down the frame as across it. The
    // minus turns the scene's upward y into the view's downward one.
    static float ViewY(const Qe::Matrix_float& m) { return Height / 2.0f - m[13] * Width / 20.0f; }

    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
    // A pointer, because the driver can only be made once the context exists and has to go before
    // it does.
    std::unique_ptr<GUITest::FrameDriver> driver;
};

TEST_F(MenuScreenDrawTest, ARightKeyShowsTheNextSelectionAndATapOnTheThirdButtonClicksOnce)
{
    GUI::cGUIScreen& screen = ShowRow();
    ASSERT_EQ(screen.GetState(), GUI::cGUIScreen::StateActive);
    // What shows at the buttons' centres: '-' the background, '#' a
    // selection, '?' anything else.
    auto shown = [&] {
        // Draws a new frame at each call, so the string shows the state at that moment, one
        // character a button.
        const std::vector<unsigned char> frame = DrawMenu(menu);
        std::string at;
        for (int i = 0; i < 5; ++i) {
            const Qe::Matrix_float m = AreaMatrix(*buttons[i]);
            // The rows read back start at the bottom, while view points count from the top, so y
            // is turned over. Each pixel takes four bytes, and the first is enough for a grey.
            const int x = static_cast<int>(ViewX(m)), y = Height - 1 - static_cast<int>(ViewY(m));
            const int grey = frame[static_cast<size_t>(4 * (y * Width + x))];
            // A tolerance of 3 absorbs rounding in the drawing. The background is tested first,
            // then near black.
            at += std::abs(grey - MenuRig::LandscapeGrey) <= 3 ? '-' : grey <= 3 ? '#' : '?';
        }
        return at;
    };
    EXPECT_EQ(shown(), "-----") << "no highlight before the pad";

    // One frame passes between key down and key up, so the press is seen as held for a frame and
    // not lost.
    driver->Key(true, SDLK_RIGHT);
    Frames(1);
    driver->Key(false, SDLK_RIGHT);
    Frames(10);
    EXPECT_EQ(Focused(), 1) << "the first press reveals and moves";
    EXPECT_EQ(shown(), "-#---") << "the second button's selection shows";

    // A tap on the third button: "hit", and one click reaches the screen.
    MenuRig::Log().clear();
    const Qe::Matrix_float third = AreaMatrix(*buttons[2]);
    driver->Touch(1, Qe::TouchPhase::began, ViewX(third), ViewY(third));
    Frames(1);
    // One frame after the finger goes down the clip is already playing; no release is needed for
    // it.
    EXPECT_EQ(buttons[2]->m_Anim.AsAnim()->GetClip(), buttons[2]->m_HitClip);
    driver->Touch(1, Qe::TouchPhase::ended, ViewX(third), ViewY(third));
    // Half a second, long enough for a second click to turn up if the tap were counted twice.
    Frames(30);
    std::vector<std::string> clicks;
    // Keeps the lines that begin with the screen's event 0; the number after the colon is the
    // button's id. The whole list is compared, so both a repeated click and one from another
    // button would fail.
    for (const std::string& line : MenuRig::Log())
        if (line.rfind("A.Event0:", 0) == 0) clicks.push_back(line);
    EXPECT_EQ(clicks, std::vector<std::string>{"A.Event0:2"});
}

// False as soon as one of the 16 elements is infinite or not a number.
bool Finite(const Qe::Matrix_float& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

TEST_F(MenuScreenTest, ThousandsOfScriptedInputsLeaveEveryComponentFinite)
{
    const std::string indicator = "    Indicator = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "      Anim = { Class = cGUIQEAnimNode File = bare.qea }\n"
                                  "      SizeAnim = { Class = cGUIQEAnimNode File = bare.qea } }\n";
    const std::string shortcut = "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                                 "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                 "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont }\n";
    // One node for each further component, beside the row, so that all of them share a movie, a
    // group and a touch handler.
    MakeRow(MenuRig::ButtonNode("Bar", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = track }\n" + indicator) +
            MenuRig::ButtonNode("Circle", indicator + "    Loading = { Class = cGUIQEModelNode File = ui.qem\n"
                                                      "      Anim = { Class = cGUIQEAnimNode File = bare.qea } }\n") +
            MenuRig::ButtonNode("Scroll", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = track }\n" + indicator) +
            MenuRig::ButtonNode("Tile", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                                        "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = clip }\n") +
            MenuRig::ButtonNode("Simple", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n") +
            MenuRig::ButtonNode("Hint", shortcut) +
            MenuRig::ButtonNode("Press", MenuRig::FullButtonChildren()) +
            MenuRig::ButtonNode("Pic", "    Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                       "    Anim = { Class = cGUIQEAnimNode File = button.qea }\n"));
    // Ids from 60 up keep clear of the buttons' 0 to 4 and the row area's 50.
    auto* bar = new cIndicatorHandlerComponent(&group, movie, "Root.Bar", 60);
    auto* circle = new cCircleIndicatorHandlerComponent(&group, movie, "Root.Circle", 61);
    auto* scroll = new cMETROScrollBarComponent(&group, movie, "Root.Scroll", 62);
    auto* tile = new cMETROButtonComponent(&group, movie, "Root.Tile", 63);
    auto* simple = new cSimpleGUIButtonComponent(&group, movie, "Root.Simple", 64);
    auto* hint = new cGUIShortcutButton(&group, movie, "Root.Hint", 65);
    auto* press = new cPressableGUIButton(&group, movie, "Root.Press", 66, 0.1f);
    auto* pic = new cAnimatedPlaneComponent(&group, movie, "Root.Pic", 67);
    auto* plane = new cGUIQEPlaneButton(&group, 68);
    // The plane button is left out, as it has no movie node; it is bound to spaces of a model
    // below.
    for (GUI::cGUIComponent* c : std::initializer_list<GUI::cGUIComponent*>{bar, circle, scroll, tile, simple, hint, press, pic})
        c->PostInitialize();
    Qe::Fp::Model* model = static_cast<cGUIQEModelNode*>(movie->GetRoot()->GetNode("Root.Simple"))->GetModel();
    // Borrows three spaces from the "Simple" node's model, so that node has to exist and the movie
    // has to be loaded first.
    plane->BindToSpace(model->findSpaceByName("plane"), model->findSpaceByName("button"), model->findSpaceByName("area"));
    struct Source : cGUIScrollBar::cScrollableInterface {
        void SetScrollPos(float p) override { position = p; }
        float GetScrollPos() const override { return position; }
        float GetScrollRangeSize() const override { return range; }
        // Enabled follows the range, so the extreme values also switch the bar on and off. A range
        // that is not a number compares false and counts as disabled.
        bool IsEnabled() const override { return range > 1; }
        void OnNext() override {}
        void OnPrev() override {}
        float position = 0, range = 3;
    } source;
    scroll->SetTarget(&source);
    // The cast is unchecked, so only components derived from cBasicNavComponent may stand in this
    // list.
    for (GUI::cGUIComponent* c : std::initializer_list<GUI::cGUIComponent*>{tile, simple, hint, press})
        static_cast<cBasicNavComponent*>(c)->AddTo(&touch);
    plane->AddTo(&touch);
    scroll->AddTo(&touch);
    // Started only after every component has joined the group, so that one activation reaches them
    // all.
    Start();
    cGUIQETexture pictures[2];
    pictures[0].Create("pic.tga", true);
    pictures[1].Create("other.tga", true);

    // A fixed seed gives the same steps again, so a failure can be repeated.
    u32 seed = 12345;
    auto next = [&](u32 range) {
        // A linear congruential generator that relies on unsigned wrap-around. Its low bits repeat
        // quickly, so the lowest eight are dropped before the remainder is taken. The range must
        // not be 0.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    // Values from -1 to 1 in steps of 0.0001: 0 gives -1, 10000 gives 0 and 20000 gives 1.
    auto unit = [&] { return static_cast<float>(next(20001)) / 10000.0f - 1.0f; };
    // Eight entries, which is the 8 passed to next() wherever this table is indexed; change both
    // together.
    const float extremes[] = {0.0f, -1.0f, 1e30f, -1e30f, INFINITY, NAN, 0.5f, 3.0f};
    // The finger last put down or moved, or -1 for none. It only decides whether the next touch
    // has to be a Begin.
    int touching = -1;
    for (int step = 0; step < 4000; ++step) {
        // Nine outcomes for seven cases: 7 and 8 fall to the default, so about two steps in nine
        // let time pass.
        switch (next(9)) {
        case 0: {
            const int kind = touching < 0 ? GUI::sTouchEventData::Begin : static_cast<int>(next(3));
            // The id is drawn anew each time, so a move or an end may name a finger that never
            // went down; the handler has to bear that.
            GUI::sTouchEventData t = TouchAt(3 * unit(), 2 * unit(), kind, 1 + static_cast<int>(next(2)));
            touch.OnTouch(t);
            touching = kind == GUI::sTouchEventData::End ? -1 : t.touchId;
            break;
        }
        case 1: {
            GUI::sGestureData g;
            g.touchId = 1 + static_cast<int>(next(2));
            g.kind = static_cast<int>(next(11));
            g.dx = unit();
            g.dy = unit();
            // About one gesture in four arrives already consumed, as if something else had taken
            // it.
            g.flags = next(4) == 0 ? GUI::sGestureData::FlagConsumed : 0;
            touch.OnGesture(g);
            break;
        }
        case 2: {
            GUI::sButtonEventData e;
            e.button = static_cast<int>(next(8));
            e.type = static_cast<s16>(next(3));
            layout.OnButtonEvent(e);
            break;
        }
        case 3: {
            cIndicatorInterface& face = next(2) ? *bar->GetInterface<cIndicatorInterface>()
                                                : *circle->GetInterface<cIndicatorInterface>();
            switch (next(4)) {
            // Up to 299 pages, beyond what the low byte holds, and also 0. The pages chosen below
            // run from -2 to 9, so many lie out of range.
            case 0: face.SetSize(static_cast<int>(next(300))); break;
            case 1: face.SetSelected(static_cast<int>(next(12)) - 2); break;
            // Zero times infinity is not a number either, so bad positions also come from the
            // product and not just from the table.
            case 2: face.SetPosition(extremes[next(8)] * unit(), extremes[next(8)]); break;
            default: face.SetLoading(next(2) != 0); break;
            }
            break;
        }
        case 4:
            source.range = extremes[next(8)];
            source.position = unit();
            scroll->SetScrollPos(extremes[next(8)]);
            break;
        // One call in three takes the picture away with a null texture.
        case 5: pic->ChangeTexture(next(3) == 0 ? nullptr : static_cast<Qe::PlaneTexture*>(pictures[next(2)].GetTexture())); break;
        case 6:
            if (next(10) == 0) {
                // A full cycle in the middle of everything: the exit gets at most 20 frames, so a
                // component that never finishes cannot hang the test, and the group is activated
                // again in any case.
                group.Deactivate();
                for (int i = 0; i < 20 && group.IsProcessing(); ++i) Frame(0.05f);
                group.Deactivated();
                group.Activate();
            } else {
                hint->Setup(next(2) ? &pictures[0] : nullptr, "hello", unit(), next(2) != 0);
                // Setup may follow a deactivation, so the hint is brought back before the next
                // inputs reach it.
                if (!hint->IsActive()) hint->Activate();
                next(2) ? tile->Disable() : tile->Enable();
            }
            break;
        // Steps of 0 to 0.099 s, so a frame in which no time passes is covered too.
        default: Frame(static_cast<float>(next(100)) / 1000.0f); break;
        }
    }
    // One value that is not a number would stay in a matrix and spread from there, so checking
    // once at the end is enough to catch it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Finite(static_cast<cGUIQEModelNode*>(buttons[i]->GetNodeOwner().GetNode())->GetOffsetMatrix())) << i;
        EXPECT_TRUE(Finite(AreaMatrix(*buttons[i]))) << i;
    }
    for (const cGUIQEMovieNodeOwner* node : {&bar->m_Indicator, &circle->m_Indicator})
        EXPECT_TRUE(Finite(static_cast<cGUIQEModelNode*>(node->GetNode())->GetOffsetMatrix()));
    // The thumb may have no space; the identity then stands in for it and passes.
    EXPECT_TRUE(Finite(scroll->m_Thumb.AsSpace() ? scroll->m_Thumb.AsSpace()->getWorldMatrix() : Qe::Matrix_float::identity));
    EXPECT_TRUE(std::isfinite(scroll->GetTouchPosFromArea()));
    EXPECT_TRUE(std::isfinite(hint->GetWidth()));
    // Destroyed by hand to match the Create calls, after the last step that could use them.
    pictures[0].Destroy();
    pictures[1].Destroy();
}

} }  // namespace QE_TEST_FILE_SCOPE
