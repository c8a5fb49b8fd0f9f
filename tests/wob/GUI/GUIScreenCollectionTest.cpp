// Screen collections: the history and the background list under the
// default and the alternative navigator, input to the current screen only,
// the collection winding down to idle.
#include "wob/GUI/support/GUIFixture.h"
#include "wob/GUI/support/ScreenKit.h"

#include "GUI/GUI.h"
#include "GUI/RTISystem/ConfigSerializer.h"

#include <algorithm>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::cGUIScreen;
using GUITest::TestCollection;
using Calls = std::vector<std::string>;

// Drives a TestCollection of one-letter screens whose handlers write their calls into one shared
// list. A navigation test builds the collection from a string of letters, moves it with Activate,
// the Nav calls and Process, then reads back the history, the background list and the recorded
// calls. Handler flags such as deactivateDone hold a screen in a state until the test lets it go
// on. The call list keeps growing through a test, so it is cleared just before a step whose calls
// are to be counted or shown to be absent.
class GUIScreenCollectionTest : public GUITest::GUIFixture {
protected:
    // Compares whole entries, so "C.Deactivate" does not also count "C.Deactivated".
    int Count(const std::string& what) const { return static_cast<int>(std::count(calls.begin(), calls.end(), what)); }
    // Both callers swap the navigator before the first Activate, so the history is built by one
    // navigator from its first entry.
    static void UseAlternative(TestCollection& c)
    {
        c.SetNavigator(Qe::SharedPointer<GUI::cGUIScreenCollectionNavigationInterface>(
            new GUI::cKP3GUIScreenCollectionNavigator()));
    }

    Calls calls;
};

TEST_F(GUIScreenCollectionTest, DefaultNavigatorGoesForwardAndBack)
{
    TestCollection c("ABC", &calls);
    c.Activate("A", 0);
    c.NavForward("B", 0, 0);
    c.Handler('C').deactivateDone = false;  // C winds down over frames
    c.NavForward("C", 0, 0);
    EXPECT_EQ(TestCollection::Names(c.m_History), "ABC");
    EXPECT_FALSE(c.Screen('A')->IsActive());
    EXPECT_FALSE(c.Screen('B')->IsActive());

    calls.clear();
    // One step back from ABC leaves AB. The 3 is the activation flags and must arrive at B's
    // handler unchanged.
    c.NavBack(1, 3, 0);
    EXPECT_EQ(TestCollection::Names(c.m_History), "AB");
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('B'));
    EXPECT_EQ(c.Handler('B').lastActivateFlags, 3);
    EXPECT_EQ(Count("C.Deactivate"), 1);
    EXPECT_EQ(TestCollection::Names(c.m_Background), "C");
    // Two screens count as active here: B as the current one and C, which is still winding down in
    // the background.
    EXPECT_EQ(c.GetActiveScreenNum(), 2);
    c.Process(0.1f);
    EXPECT_EQ(TestCollection::Names(c.m_Background), "C") << "still winding down";
    c.Handler('C').deactivateDone = true;
    c.Process(0.1f);
    EXPECT_EQ(TestCollection::Names(c.m_Background), "");
    EXPECT_EQ(Count("C.Deactivated"), 1);

    // Counts of 0 or the whole history change nothing.
    c.NavBack(0, 0, 0);
    c.NavBack(2, 0, 0);
    EXPECT_EQ(TestCollection::Names(c.m_History), "AB");
    // Back-previous is not supported by the default navigator.
    c.GetNavigator()->NavBackPrevious(0, 0);
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('B'));
}

TEST_F(GUIScreenCollectionTest, NavBackToActivatesWithoutTheGivenFlags)
{
    TestCollection c("ABC", &calls);
    c.Activate("A", 0);
    c.NavForward("B", 0, 0);
    c.NavForward("C", 0, 0);
    // The flags are 9 so that the 0 read from A's handler below shows they were dropped on the
    // way.
    c.GetNavigator()->NavBackTo("A", 9, 9);
    EXPECT_EQ(TestCollection::Names(c.m_History), "A");
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('A'));
    EXPECT_EQ(c.Handler('A').lastActivateFlags, 0);
    EXPECT_TRUE(c.Screen('A')->IsActive());
    // To the current screen or an unknown name: nothing.
    calls.clear();
    c.GetNavigator()->NavBackTo("A", 0, 0);
    c.GetNavigator()->NavBackTo("Z", 0, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GUIScreenCollectionTest, ForwardToCurrentOrToAWindingDownScreen)
{
    TestCollection c("AB", &calls);
    c.Activate("A", 0);
    calls.clear();
    c.NavForward("A", 0, 0);
    c.NavForward("Nowhere", 0, 0);
    EXPECT_TRUE(calls.empty());

    // Both screens are held in their deactivation, so A is still in the background when it is
    // called forward again, and B then takes its place there.
    c.Handler('A').deactivateDone = false;
    c.Handler('B').deactivateDone = false;
    c.NavForward("B", 0, 0);
    ASSERT_EQ(TestCollection::Names(c.m_Background), "A");
    c.NavForward("A", 0, 0);
    EXPECT_EQ(TestCollection::Names(c.m_Background), "B") << "A left the background; B winds down there";
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('A'));
    EXPECT_EQ(c.Screen('A')->GetState(), cGUIScreen::StateActive);
    // The history records visits, not distinct screens, so A stands in it twice.
    EXPECT_EQ(TestCollection::Names(c.m_History), "ABA");
}

TEST_F(GUIScreenCollectionTest, EntryPointsAndUnknownNames)
{
    TestCollection c("ABC", &calls);
    c.NavToEntryPoint("Z", 0, 0);
    EXPECT_EQ(c.GetCurrentScreen(), nullptr);
    c.Activate("A", 0);
    c.NavForward("B", 0, 0);
    c.NavToEntryPoint("Z", 0, 0);  // logged, nothing changes
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('B'));
    EXPECT_EQ(TestCollection::Names(c.m_History), "AB");

    // The history AB is replaced by AC in one step: A becomes its first entry without being
    // started, and the flags 4 go to C alone.
    c.GetNavigator()->NavForwardFromEntryPoint("A", "C", 4, 0);
    EXPECT_EQ(TestCollection::Names(c.m_History), "AC");
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('C'));
    EXPECT_FALSE(c.Screen('A')->IsActive()) << "the entry point is not activated";
    EXPECT_EQ(c.Handler('C').lastActivateFlags, 4);
    // Here A is activated for real, having been only a history entry since the call above.
    c.NavBackToEntryPoint(0, 0);
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('A'));
    EXPECT_TRUE(c.Screen('A')->IsActive());
}

// The entry point that is already shown, fully or still coming up, is not
// taken down and up again; only the history starts over at it. A screen
// that took itself down stays current and comes up anew.
TEST_F(GUIScreenCollectionTest, EntryPointAlreadyShownIsNotActivatedAgain)
{
    for (bool activating : {false, true}) {
        TestCollection c("AB", &calls);
        c.Handler('A').activateDone = !activating;
        c.Activate("A", 128);
        c.NavForward("B", 0, 0);
        c.NavBack(1, 128, 0);
        c.NavForward("B", 0, 0);
        // The history has run A, AB, A, AB, and this call cuts it to B while B is already the
        // current screen.
        c.NavToEntryPoint("B", 128, 0);
        ASSERT_EQ(TestCollection::Names(c.m_History), "B");
        calls.clear();
        // The repeat is the measured call: the history is B alone already, so no handler may hear
        // of it.
        c.NavToEntryPoint("B", 128, 0);
        EXPECT_TRUE(calls.empty()) << activating;
        EXPECT_EQ(TestCollection::Names(c.m_History), "B");
        EXPECT_TRUE(c.Screen('B')->IsActive());
    }
    TestCollection c("A", &calls);
    // A takes itself down from within its own start, yet the collection goes on naming it as the
    // current screen.
    c.Handler('A').deactivateOnStart = true;
    c.Activate("A", 0);
    ASSERT_EQ(c.GetCurrentScreen(), c.Screen('A'));
    // Holds for either way of being down: fully inactive, or active in name but already
    // deactivating.
    ASSERT_FALSE(c.Screen('A')->IsActive() && c.Screen('A')->GetState() != cGUIScreen::StateDeactivating);
    c.Handler('A').deactivateOnStart = false;
    calls.clear();
    c.NavToEntryPoint("A", 0, 0);
    EXPECT_EQ(Count("A.Activate"), 1);
}

TEST_F(GUIScreenCollectionTest, CollectionWithoutCurrentScreenPassesInputOn)
{
    TestCollection c("A", &calls);
    GUI::sButtonEventData button = GUITest::ButtonEvent(0);
    GUI::sTouchEventData touch;
    GUI::sGestureData gesture;
    EXPECT_FALSE(c.OnButtonEvent(button));
    EXPECT_FALSE(c.OnTouchEvent(touch));
    c.OnGestureEvent(gesture);
    // Without a current screen the event calls report false, meaning not consumed, while
    // HandleInput still returns true.
    EXPECT_TRUE(c.HandleInput());
    c.Activate("A", 0);
    // With consume set, a true result shows that the event got as far as A's handler.
    c.Handler('A').consume = true;
    EXPECT_TRUE(c.OnButtonEvent(button));
    EXPECT_TRUE(c.OnTouchEvent(touch));
}

TEST_F(GUIScreenCollectionTest, DeactivateWindsDownToIdle)
{
    TestCollection c("AB", &calls);
    c.Activate("A", 0);
    c.NavForward("B", 0, 0);
    // B holds the whole collection open: there is no current screen any more, but IsActive stays
    // true until B reports that it is done.
    c.Handler('B').deactivateDone = false;
    c.Deactivate(0);
    EXPECT_EQ(c.GetCurrentScreen(), nullptr);
    EXPECT_TRUE(c.IsActive());
    c.Process(0.1f);
    EXPECT_EQ(c.collectionDeactivated, 0);
    c.Handler('B').deactivateDone = true;
    // B now reports done, and this one Process finishes the screen, empties the history and sends
    // the collection's own notice once.
    c.Process(0.1f);
    EXPECT_FALSE(c.IsActive());
    EXPECT_EQ(c.collectionDeactivated, 1);
    EXPECT_EQ(c.m_History.count, 0);
    EXPECT_EQ(Count("B.Deactivated"), 1) << "told once";
}

TEST_F(GUIScreenCollectionTest, EntryPointDuringOrientationChangeIsNotActivated)
{
    // Orientation and display rotation live in a global holder that outlasts this test, so the old
    // values are kept and put back at the end.
    GUITest::TestParamHolder* holder = &GUITest::GlobalHolder();
    const int orientation = holder->orientation;
    const bool rotate = holder->osRotateDisplay;
    holder->osRotateDisplay = false;  // the change waits for the layers
    auto* c = new TestCollection("AB", &calls);
    c->SetLayerName("screens");
    // This reference keeps the collection alive after RemoveGUILayer, so that Destroy can still be
    // called on it.
    Qe::SharedPointer<GUI::cGUILayer> keep(c);
    GUI::gGUI.AddGUILayer(keep.get());
    c->Activate("A", 0);
    GUI::gGUI.Process(0.01f);  // joins the active layers
    // Navigates from inside the prepare call, so the entry point changes while the orientation
    // change is under way.
    c->onPrepare = [](TestCollection& self) { self.NavToEntryPoint("B", 0, 0); };
    // Turns 0 into 1 and any other value into 0, so the new orientation differs whatever the old
    // one was.
    holder->orientation = orientation == 0 ? 1 : 0;
    GUI::gGUI.Process(0.01f);
    EXPECT_EQ(c->orientationCalls.front(), "Prepare");
    EXPECT_TRUE(GUI::gGUI.IsOrientationChangePending());
    EXPECT_EQ(c->GetCurrentScreen(), c->Screen('B'));
    EXPECT_FALSE(c->Screen('B')->IsActive());
    GUI::sButtonEventData button = GUITest::ButtonEvent(0);
    // B would consume the button if it were offered, so the false below shows that a current but
    // inactive screen gets no input.
    c->Handler('B').consume = true;
    EXPECT_FALSE(c->OnButtonEvent(button));

    // Put the root back: the orientation turned back, nothing pending.
    c->readyForOrientation = true;
    holder->orientation = orientation;
    GUI::gGUI.Process(0.01f);
    GUI::gGUI.RemoveGUILayer(keep.get());
    c->Destroy();
    holder->osRotateDisplay = rotate;
    // Runs at most four long frames and stops once nothing is pending. A change that never ends
    // fails the check below instead of looping forever.
    for (int i = 0; i < 4 && GUI::gGUI.IsOrientationChangePending(); ++i) GUI::gGUI.Process(0.5f);
    EXPECT_FALSE(GUI::gGUI.IsOrientationChangePending());
}

TEST_F(GUIScreenCollectionTest, AlternativeNavigatorKeepsIndependentScreensBeneathPopUps)
{
    TestCollection c("AP", &calls);
    UseAlternative(c);
    // A screen that is not independent leaves the one beneath it running. The second flag is what
    // turns up as the single false in backgroundShown.
    c.Screen('P')->m_Independent = false;
    c.Screen('P')->m_PlayBackgroundAnim = false;
    c.Activate("A", 0);
    c.NavForward("P", 0, 0);
    EXPECT_TRUE(c.Screen('A')->IsActive()) << "A stays beneath the pop-up";
    EXPECT_EQ(TestCollection::Names(c.m_Background), "A");
    EXPECT_EQ(c.backgroundShown, std::vector<bool>{false});

    calls.clear();
    c.Process(0.1f);
    c.PreRender();
    // A screen in the background still gets its update each Process, though it gets no input.
    EXPECT_EQ(Count("A.OnUpdate"), 1);
    c.Handler('A').consume = true;
    GUI::sButtonEventData button = GUITest::ButtonEvent(0);
    EXPECT_FALSE(c.OnButtonEvent(button)) << "P has the input";
    EXPECT_EQ(Count("A.Button"), 0);

    // A never stopped, so going back only moves it from the background to the current place,
    // without a second Activate.
    c.NavBack(1, 0, 0);
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('A'));
    EXPECT_EQ(Count("A.Activate"), 0) << "not restarted";
    EXPECT_FALSE(c.Screen('P')->IsActive());
    EXPECT_EQ(c.backgroundShown.back(), true);
    EXPECT_EQ(TestCollection::Names(c.m_Background), "");
    // The entry point always stays.
    c.NavBack(5, 0, 0);
    EXPECT_EQ(TestCollection::Names(c.m_History), "A");
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('A'));
}

TEST_F(GUIScreenCollectionTest, AlternativeNavigatorSweepsTheHistoryForAnIndependentScreen)
{
    TestCollection c("APB", &calls);
    UseAlternative(c);
    c.Screen('P')->m_Independent = false;
    c.Activate("A", 0);
    c.NavForward("P", 0, 0);
    // B is independent, so everything under it goes: P, which it covers directly, and also A, kept
    // alive until now beneath P.
    c.NavForward("B", 0, 0);
    EXPECT_FALSE(c.Screen('P')->IsActive());
    EXPECT_FALSE(c.Screen('A')->IsActive()) << "deactivated by the sweep";
    EXPECT_TRUE(c.Screen('B')->IsActive());
    // The visit log holds the screens reached by going forward, P and then B, and not the entry
    // point A.
    EXPECT_EQ(TestCollection::Names(c.m_VisitLog), "PB");
    c.Process(0.1f);
    EXPECT_EQ(TestCollection::Names(c.m_Background), "");

    // Back-previous: to the entry point, then forward to the visit before last.
    c.GetNavigator()->NavBackPrevious(0, 0);
    EXPECT_EQ(c.GetCurrentScreen(), c.Screen('P'));
    EXPECT_EQ(TestCollection::Names(c.m_History), "AP");
}

TEST_F(GUIScreenCollectionTest, NavigatorsAreCreatedByName)
{
    // Each navigator must be found under its class name and be known there as an implementation of
    // the navigation interface.
    for (const char* name : {"cDefaultGUIScreenCollectionNavigator", "cKP3GUIScreenCollectionNavigator"}) {
        cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_TRUE(record->IsInstanceOf(&GUI::cGUIScreenCollectionNavigationInterface::s_ClassRTI));
    }
    cClassRTIBase* handler = cClassRTIRegistry::GetInstance().GetClass("cGUIScreenHandler");
    ASSERT_NE(handler, nullptr);
    cObjectPtr made = handler->CreateObject();
    EXPECT_NE(made.GetObject(), nullptr);
    // The test made this object itself through the class record, so it also deletes it.
    made.Delete();
}

} }  // namespace QE_TEST_FILE_SCOPE
