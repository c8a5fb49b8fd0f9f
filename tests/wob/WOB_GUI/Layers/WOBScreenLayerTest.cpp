// The screen layer: built from its block through a menu object, spot locks,
// the background chosen by orientation, keys and buttons routed to the
// active screen, the layer winding itself down after its last screen, the
// render flags it draws in, and the orientation protocol.
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "support/LogCapture.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIScreen.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Loadable.h"
#include "qe/Scene.h"
#include "qe/UploadRepository.h"
#include "shell/Applet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using MenuRig::Log;

// Builds a cWOBScreenLayer from menu configuration and drives it by hand, with a handler and
// screens that write each call to a shared log. Tests clear the log just before the step they look
// at, then check entries and their order. A recording handler's activateDone and deactivateDone
// flags hold a screen in its transition, which makes the layer's waiting visible frame by frame.
// Activate and Deactivate start a change and the layer's Process carries it on, so most checks
// come after a Process. Cursor requests and key handlers are counted against the value before,
// because other code may hold some as well.
std::string Str(Qe::PureString s)
{
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length()));
}

bool Logged(const std::string& entry)
{
    return std::find(Log().begin(), Log().end(), entry) != Log().end();
}

// Gives the first match, or -1 when the entry is missing. A test that compares positions should
// know that the earlier entry is there.
int IndexOf(const std::string& entry)
{
    auto it = std::find(Log().begin(), Log().end(), entry);
    return it == Log().end() ? -1 : static_cast<int>(it - Log().begin());
}

GUI::sButtonEventData Button(int button)
{
    GUI::sButtonEventData event;
    event.button = button;
    event.type = 0;
    return event;
}

// Build makes the menu on request, as each test needs other keys. Tests that make menu objects of
// their own must destroy them themselves, since TearDown looks after the member only.
class WOBScreenLayerTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Set at the end of Build, so a menu that was not built is not removed or destroyed.
        if (m_Built) {
            menu.removeFrom();
            menu.destroy();
        }
    }
    // The layer of a menu file with one screen layer "Main" of screens A
    // and B; the stages run as the stage switcher runs them.
    cWOBScreenLayer& Build(const std::string& keys)
    {
        rig.AddConfig("layer.cfg", MenuRig::ScreenLayerBlock("Main", keys, {"A", "B"}));
        menu.CreateFrom("layer.cfg");
        EXPECT_EQ(menu.GetLayers().count, 1);
        EXPECT_EQ(menu.addTo(load), 0);
        // The stages depend on this order: the load is registered first, then initialize and
        // upload prepare the data, and postInitialize runs on the loaded layer.
        menu.initialize(uploads);
        menu.upload();
        menu.postInitialize();
        m_Built = true;
        return *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    }
    static MenuRig::TestScreenLayerHandler& Handler(cWOBScreenLayer& layer)
    {
        // Unchecked cast: valid for layers from ScreenLayerBlock, whose handler is the test one.
        return *static_cast<MenuRig::TestScreenLayerHandler*>(layer.GetHandler());
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;

private:
    bool m_Built = false;
};

// Two movies and orientation support, for the tests in which the background has to change. kPlain
// has one background, which then serves as both landscape and portrait movie.
const char* const kOriented = "  SupportOrientationChange = 1\n  LandscapeMovie = bg_land.cfg\n"
                              "  PortraitMovie = bg_port.cfg\n";
const char* const kPlain = "  BackgroundMovie = bg_land.cfg\n";

TEST_F(WOBScreenLayerTest, TheBlockBuildsScreensThroughTheHandlerAndTheLayerOffersItsInterfaces)
{
    cWOBScreenLayer& layer = Build(std::string(kPlain) + "  RenderToPrimary = 1\n  PauseMenu = 1\n  Camera = Cam_GUI\n");
    EXPECT_TRUE(Logged("handler.CreateScreen A"));
    EXPECT_TRUE(Logged("handler.CreateScreen B"));
    EXPECT_EQ(layer.m_Screens.count, 2);
    EXPECT_TRUE(layer.m_RenderToPrimary);
    EXPECT_TRUE(layer.IsPauseMenu());
    EXPECT_EQ(Handler(layer).GetLayer(), &layer);
    // The layer has no scene of its own here.
    EXPECT_EQ(layer.GetScene(), menu.GetScene()) << "the owner's scene";

    cWOBScreenLayerInterface* screens = layer.GetInterface<cWOBScreenLayerInterface>();
    ASSERT_NE(screens, nullptr);
    EXPECT_TRUE(screens->IsMainScreenLayer());
    // Asking for the base interface must lead to the same object as asking for the derived one.
    EXPECT_EQ(layer.GetInterface<cWOBGUILayerInterface>(), screens);
    EXPECT_NE(layer.GetInterface<cWOBGUIFlaggedRenderableLayerInterface>(), nullptr);
    EXPECT_EQ(screens->GetLandscapeMovie(), screens->GetPortraitMovie()) << "both fall back to the background";
    EXPECT_EQ(Str(screens->GetLandscapeMovie()->GetPath()), "gui_cfg.qep|bg_land.cfg");
}

TEST_F(WOBScreenLayerTest, SpotsBelongToTheFirstOwnerUntilItLetsGo)
{
    cWOBScreenLayer& layer = Build(kPlain);
    // Just two distinct addresses. The layer compares owners by pointer and the values do not
    // matter.
    int a = 0, b = 0;
    using Lock = bool (cWOBScreenLayer::*)(void*);
    using Unlock = void (cWOBScreenLayer::*)(void*);
    // Member function pointers let the three spots run through the same steps, so they are held to
    // one rule.
    struct Spot {
        const char* name;
        Lock lock;
        Unlock unlock;
    } spots[] = {{"right menu", &cWOBScreenLayer::LockRightMenuSpot, &cWOBScreenLayer::UnlockRightMenuSpot},
                 {"info pane", &cWOBScreenLayer::LockInfoPaneSpot, &cWOBScreenLayer::UnlockInfoPaneSpot},
                 {"screen", &cWOBScreenLayer::LockScreen, &cWOBScreenLayer::UnlockScreen}};
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.name);
        EXPECT_TRUE((layer.*spot.lock)(&a));
        EXPECT_FALSE((layer.*spot.lock)(&b));
        EXPECT_TRUE((layer.*spot.lock)(&a)) << "the owner again";
        (layer.*spot.unlock)(&b);
        EXPECT_FALSE((layer.*spot.lock)(&b)) << "not the owner's unlock: still held";
        (layer.*spot.unlock)(&a);
        EXPECT_TRUE((layer.*spot.lock)(&b));
    }
    // At this point b holds all three spots from the end of the loop, so the null owners below
    // show that PostInitialize clears them.
    layer.PostInitialize();
    EXPECT_EQ(layer.GetRightMenuSpotOwner(), nullptr);
    EXPECT_EQ(layer.GetInfoPaneSpotOwner(), nullptr);
    EXPECT_EQ(layer.GetScreenSpotOwner(), nullptr);
}

TEST_F(WOBScreenLayerTest, ActivatingAfterTheDeviceTurnedSwapsTheBackgroundBeforeTheScreenOpens)
{
    // Starts the device in the orientation the GUI root has, so the layer is built without a turn
    // waiting.
    rig.SetOrientation(GUI::gGUI.GetOrientation());
    cWOBScreenLayer& layer = Build(kOriented);
    ASSERT_EQ(layer.GetCurrentOrientation(), 0);
    EXPECT_EQ(layer.GetBackgroundMovie(), layer.GetLandscapeMovie());
    const int cursors = gApplet.GetCursorRequests();
    Log().clear();
    rig.SetOrientation(1);  // the device turned; the root has not yet
    layer.Activate("A", 0);
    const int swapped = IndexOf("handler.SetMovie gui_cfg.qep|bg_port.cfg");
    // Rules out -1 for a missing entry, which would make the order check below pass for nothing.
    ASSERT_GE(swapped, 0);
    EXPECT_LT(swapped, IndexOf("A.Activate"));
    EXPECT_EQ(layer.GetBackgroundMovie(), layer.GetPortraitMovie());
    EXPECT_TRUE(layer.GetBackgroundMovie()->IsShown());
    EXPECT_FALSE(layer.GetLandscapeMovie()->IsShown());
    EXPECT_EQ(layer.GetCurrentOrientation(), 1);
    EXPECT_EQ(layer.GetOrientationState(), cWOBScreenLayer::Running);
    // An active layer holds one cursor request and gives it back once it has wound down.
    EXPECT_EQ(gApplet.GetCursorRequests(), cursors + 1);
    EXPECT_NE(layer.Get3DCameraSpace(), nullptr) << "the background model has 3D_Cam_GUI";
    EXPECT_NE(layer.GetScene()->explicitCamera, nullptr) << "the fitted Cam_GUI";
    layer.Deactivate(0);
    // Deactivate alone does not finish the job; the cursor request is released in this Process.
    layer.Process(0);
    EXPECT_EQ(gApplet.GetCursorRequests(), cursors);
    rig.SetOrientation(0);
}

TEST_F(WOBScreenLayerTest, KeyButton12ReachesTheActiveScreenAsAButtonEvent)
{
    cWOBScreenLayer& layer = Build(kPlain);
    layer.Activate("A", 0);
    // Takes the screen from activating to active, the state asserted next.
    layer.Process(0);
    ASSERT_EQ(layer.GetCurrentScreen()->GetState(), GUI::cGUIScreen::StateActive);
    GUI::cGUIKeyboardEventDispatcher* root = MenuRig::Rig::Holder().GetKeyEventHandlersRoot();
    ASSERT_TRUE(layer.IsKeyboardHandlerAdded());
    // With a screen that consumes everything, a false from the dispatcher means that the key did
    // not get to it.
    Handler(layer).Logic("A")->consume = true;
    Log().clear();
    // Includes both neighbours of 12, so a range instead of the single value would show.
    for (int button : {0, 1, 11, 13}) {
        GUI::sButtonEventData event = Button(button);
        EXPECT_FALSE(root->OnKeyEvent(event)) << button;
    }
    EXPECT_EQ(Log(), std::vector<std::string>{}) << "other keys reach no screen";
    GUI::sButtonEventData event = Button(12);
    EXPECT_TRUE(root->OnKeyEvent(event));
    EXPECT_EQ(Log(), std::vector<std::string>{"A.Button"});

    // Buttons: the screen first; the handler only when it did not consume.
    Handler(layer).Logic("A")->consume = false;
    Log().clear();
    GUI::sButtonEventData back = Button(1);
    // Goes to the layer directly, past the key dispatcher that lets only 12 through, so button 1
    // can reach the screen.
    layer.OnButtonEvent(back);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A.Button", "handler.Button 1"}));
}

TEST_F(WOBScreenLayerTest, TheLastScreenDoneWindsTheLayerDown)
{
    cWOBScreenLayer& layer = Build(kPlain);
    const int cursors = gApplet.GetCursorRequests();
    GUI::cGUIKeyboardEventDispatcher* root = MenuRig::Rig::Holder().GetKeyEventHandlersRoot();
    const int handlers = root->GetHandlers().count;
    layer.Activate("A", 0);
    EXPECT_TRUE(layer.GetBackgroundMovie()->IsShown());
    EXPECT_EQ(gApplet.GetCursorRequests(), cursors + 1);
    EXPECT_EQ(root->GetHandlers().count, handlers + 1);
    GUITest::RecordingHandler* a = Handler(layer).Logic("A");
    // Keeps A from finishing its way out. The layer has to stay active with its background shown
    // as long as that lasts.
    a->deactivateDone = false;
    layer.Deactivate(0);
    layer.Process(0);
    EXPECT_TRUE(layer.IsActive()) << "A still winding down";
    EXPECT_TRUE(layer.GetBackgroundMovie()->IsShown());
    Log().clear();
    a->deactivateDone = true;
    // The frame in which A is done also ends the layer: handler told, background hidden, cursor
    // request and key handler given back.
    layer.Process(0);
    EXPECT_FALSE(layer.IsActive());
    EXPECT_TRUE(Logged("handler.Deactivated"));
    EXPECT_FALSE(layer.GetBackgroundMovie()->IsShown());
    EXPECT_EQ(gApplet.GetCursorRequests(), cursors);
    EXPECT_FALSE(layer.IsKeyboardHandlerAdded());
    EXPECT_EQ(root->GetHandlers().count, handlers);
}

TEST_F(WOBScreenLayerTest, ScreensDrawOnlyInThePassesTheLayerIsMarkedFor)
{
    // A layer marked for the primary target draws when both bits of 0x84 are set; 0x4 or 0x80
    // alone is not enough. For the secondary target the pair is 0x108. The last case passes all
    // four bits, 0x18C, to a layer with no mark and still expects no drawing.
    struct Case {
        const char* keys;
        int flags;
        bool draws;
    } cases[] = {
        {"  RenderToPrimary = 1\n", 0x84, true},      {"  RenderToPrimary = 1\n", 0x4, false},
        {"  RenderToPrimary = 1\n", 0x80, false},     {"  RenderToPrimary = 1\n", 0x108, false},
        {"  RenderToSecondary = 1\n", 0x108, true},   {"  RenderToSecondary = 1\n", 0x84, false},
        {"  RenderToSecondary = 1\n", 0x100, false},  {"", 0x18C, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << " flags " << c.flags);
        // A fresh menu object for each case, because the marks are read when the layer is built.
        cWOBMenuObject local;
        rig.AddConfig("render.cfg", MenuRig::ScreenLayerBlock("R", std::string(kPlain) + c.keys, {"A"}));
        local.CreateFrom("render.cfg");
        ASSERT_EQ(local.addTo(load), 0);
        local.postInitialize();
        auto& layer = *static_cast<cWOBScreenLayer*>(local.GetLayers()[0].get());
        layer.Activate("A", 0);
        // Drops the entries of the activation, so an OnRender found below comes from this Render
        // call.
        Log().clear();
        layer.GetInterface<cWOBGUIFlaggedRenderableLayerInterface>()->Render(c.flags);
        EXPECT_EQ(Logged("A.OnRender"), c.draws);
        local.destroy();
    }
}

TEST_F(WOBScreenLayerTest, ARotationAskedDuringTheActivationAnimationWaitsThenWindsDown)
{
    rig.SetOrientation(GUI::gGUI.GetOrientation());
    cWOBScreenLayer& layer = Build(kOriented);
    GUITest::RecordingHandler* a = Handler(layer).Logic("A");
    // Holds A in its activation for as long as the test wants.
    a->activateDone = false;
    layer.Activate("A", 0);
    ASSERT_EQ(layer.GetCurrentScreen()->GetState(), GUI::cGUIScreen::StateActivating);

    // Only asks for the turn. The layer works towards it in Process and reports when it is ready.
    layer.PrepareForOrientationChange();
    std::vector<int> states;
    for (int frame = 0; frame < 3; ++frame) {
        layer.Process(0.1f);
        states.push_back(layer.GetOrientationState());
    }
    // State 1 in each frame: the request is kept, and the animation is not cut short.
    EXPECT_EQ(states, (std::vector<int>{1, 1, 1})) << "waits while the screen animates in";
    EXPECT_FALSE(layer.IsReadyForOrientationChange());
    a->activateDone = true;
    a->deactivateDone = false;
    // Needs a frame of its own: this one completes the activation and the wind-down begins in the
    // next.
    layer.Process(0.1f);  // the screen is in
    layer.Process(0.1f);  // now it winds down with 255
    EXPECT_EQ(layer.GetOrientationState(), cWOBScreenLayer::WaitingForScreens);
    // A came in with flags 0. The 255 checked after the turn therefore belongs to the second
    // activation.
    EXPECT_EQ(a->lastActivateFlags, 0);
    a->deactivateDone = true;
    layer.Process(0.1f);
    EXPECT_EQ(layer.GetOrientationState(), cWOBScreenLayer::Ready);
    EXPECT_TRUE(layer.IsReadyForOrientationChange());
    // The layer keeps the orientation flags, so the screen can tell a return after a turn from a
    // normal opening.
    EXPECT_EQ(layer.GetActivationFlags(), cWOBScreenLayer::OrientationFlags);

    Log().clear();
    // Swaps the background first and then activates the screen again, so the screen opens over the
    // right movie.
    layer.ChangeOrientation(1);
    EXPECT_EQ(layer.GetOrientationState(), cWOBScreenLayer::Running);
    EXPECT_EQ(layer.GetBackgroundMovie(), layer.GetPortraitMovie());
    EXPECT_TRUE(Logged("A.Activate")) << "the screen comes back";
    EXPECT_EQ(a->lastActivateFlags, 255);
    EXPECT_LT(IndexOf("handler.SetMovie gui_cfg.qep|bg_port.cfg"), IndexOf("A.Activate"));

    // Made ready at once: the same end without waiting.
    layer.BeReadyForOrientationChangeNow();
    EXPECT_TRUE(layer.IsReadyForOrientationChange());
    // There may be no current screen at this point, and that counts as inactive too.
    EXPECT_FALSE(layer.GetCurrentScreen() && layer.GetCurrentScreen()->IsActive());
    layer.ChangeOrientation(0);
    EXPECT_EQ(layer.GetBackgroundMovie(), layer.GetLandscapeMovie());
    layer.Deactivate(0);
    layer.Process(0);
}

TEST_F(WOBScreenLayerTest, AMissingBackgroundOrHandlerLeavesTheLayerWithoutItNeverStopped)
{
    // In place before Build, because the movie is loaded and its failure logged in there.
    QeTest::LogCapture log;
    cWOBScreenLayer& layer = Build("  BackgroundMovie = missing.cfg\n  Camera = NoSuchCamera\n");
    EXPECT_FALSE(log.lines.empty()) << "the movie that does not load is logged";
    layer.Activate("A", 0);
    layer.Process(0.1f);
    EXPECT_TRUE(layer.IsActive());
    // A movie object exists even though its content did not load, so the layer can be used without
    // a null check on it.
    EXPECT_FALSE(layer.GetBackgroundMovie()->IsShown()) << "no background";
    EXPECT_EQ(layer.Get3DCameraSpace(), nullptr);
    layer.Deactivate(0);
    layer.Process(0.1f);
    EXPECT_FALSE(layer.IsActive());

    // Screens of a layer without a handler are logged and left out.
    rig.AddConfig("bare.cfg", "Bare = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg\n"
                              "  A = { Movie = screen.cfg } }\n");
    cWOBMenuObject bare;
    // Removes the messages about the missing movie, so the check below sees those of the bare
    // layer alone.
    log.lines.clear();
    bare.CreateFrom("bare.cfg");
    ASSERT_EQ(bare.GetLayers().count, 1);
    EXPECT_EQ(static_cast<cWOBScreenLayer*>(bare.GetLayers()[0].get())->m_Screens.count, 0);
    EXPECT_FALSE(log.lines.empty());
    // Not the fixture's menu, so TearDown would not destroy it.
    bare.destroy();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
