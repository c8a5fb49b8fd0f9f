// Screens: the activation and deactivation state machine with its handler,
// input only while fully active, the movie shown from the start of the
// activation to the end of the deactivation.
#include "wob/GUI/support/MovieFixture.h"
#include "wob/GUI/support/ScreenKit.h"

#include "GUI/GUIInput.h"
#include "GUI/GUITouchInputHandler.h"

#include <algorithm>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::cGUIScreen;
using GUITest::BusyComponent;
using GUITest::RecordingHandler;
using Calls = std::vector<std::string>;

// Steps a single cGUIScreen through its states by hand, with Activate, Update and Deactivate and
// no collection around it. Make builds the screen over a small page, and a RecordingHandler's
// fields decide whether a step is refused, held or let through. Its calls land in the shared list
// that Count reads, so a test checks the state and the handler's view of it side by side. A state
// that waits is asked again at the next Update, which makes the number of Update calls part of
// each expectation.
class GUIScreenTest : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        // The page has to be among the files before Make initialises a screen from it.
        files.add("gui/page.cfg", "Root = { Class = cGUIQEGroupNode A = { Class = cGUIQEGroupNode } }\n");
    }

    // A screen over "page.cfg", initialised and post-initialised.
    cGUIScreen* Make(GUI::cGUIScreenHandler* handler, const char* name = "page")
    {
        // The caller owns the returned screen, and the tests put it into a unique_ptr. The null is
        // the collection, which these tests do without.
        auto* screen = new cGUIScreen(handler, name, "page.cfg", nullptr);
        screen->Initialize(holder->loadRepository, &lib(), &scene);
        // The library is initialised and uploaded between the screen's two steps: after Initialize
        // has been given the library, and before PostInitialize completes the screen.
        lib().Initialize(false);
        lib().Upload();
        screen->PostInitialize();
        return screen;
    }

    // Matches whole entries, so "Deactivate" and "Deactivated" are counted apart, which several
    // tests rely on.
    int Count(const std::string& what) const { return static_cast<int>(std::count(calls.begin(), calls.end(), what)); }

    Calls calls;
};

TEST_F(GUIScreenTest, BaseHandlerActivatesAndDeactivatesWithinTheCall)
{
    auto* handler = new GUI::cGUIScreenHandler();
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    // The screen hands the handler its back pointers, to itself and to its component group, before
    // any activation.
    EXPECT_EQ(handler->m_Screen, screen.get());
    EXPECT_EQ(handler->m_ComponentGroup, &screen->m_ComponentGroup);
    ASSERT_TRUE(screen->IsValid()) << "bound to the movie's root";
    EXPECT_FALSE(screen->IsMovieShown());

    // The base handler holds nothing up, so the screen runs through all its activation states in
    // this call and needs no Update.
    screen->Activate(0);
    EXPECT_EQ(screen->GetState(), cGUIScreen::StateActive);
    EXPECT_TRUE(screen->IsActive());
    EXPECT_TRUE(screen->IsMovieShown());
    EXPECT_TRUE(screen->m_ComponentGroup.IsActive());

    screen->Deactivate(0);
    EXPECT_EQ(screen->GetState(), cGUIScreen::StateInactive);
    EXPECT_FALSE(screen->IsActive());
    EXPECT_FALSE(screen->IsMovieShown());
}

TEST_F(GUIScreenTest, PreActivationWaitsForTheHandler)
{
    auto* handler = new RecordingHandler(&calls);
    // Activate asks once and the two updates ask twice more, which uses up the three refusals and
    // leaves the screen in its first state.
    handler->preActivateRefusals = 3;
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    screen->Activate(7);
    EXPECT_EQ(handler->lastActivateFlags, 7);
    screen->Update(0.1f);
    screen->Update(0.1f);
    EXPECT_EQ(screen->GetState(), cGUIScreen::StatePreActivating);
    EXPECT_EQ(Count("OnPreActivate"), 3);
    EXPECT_EQ(Count("StartActivation"), 0);
    EXPECT_FALSE(screen->IsMovieShown());
    EXPECT_FALSE(screen->m_ComponentGroup.IsActive());

    screen->Update(0.1f);  // the fourth question
    // The accepted question carries the screen through the start to fully active within the same
    // Update.
    EXPECT_EQ(Count("StartActivation"), 1);
    // The movie must be visible before StartActivation runs, so that an opening animation begun
    // there is seen.
    EXPECT_TRUE(handler->movieShownAtStart);
    EXPECT_TRUE(screen->m_ComponentGroup.IsActive());
    EXPECT_EQ(screen->GetState(), cGUIScreen::StateActive);
}

TEST_F(GUIScreenTest, DeactivateDuringPreActivationSkipsTheHandlersDeactivate)
{
    auto* handler = new RecordingHandler(&calls);
    // More refusals than this test ever asks for, so the screen is still waiting when Deactivate
    // comes.
    handler->preActivateRefusals = 10;
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    screen->Activate(0);
    screen->Deactivate(0);
    // The handler was never started, so it is not told to deactivate, but it still gets the
    // closing Deactivated within the same call.
    EXPECT_EQ(Count("Deactivate"), 0);
    EXPECT_EQ(Count("Deactivated"), 1);
    EXPECT_FALSE(screen->IsActive());
    EXPECT_FALSE(screen->IsMovieShown());
    // An inactive screen ignores a second Deactivate.
    screen->Deactivate(0);
    EXPECT_EQ(Count("Deactivated"), 1);
}

TEST_F(GUIScreenTest, BusyComponentDelaysDeactivated)
{
    auto* handler = new RecordingHandler(&calls);
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    // Busy for three updates: Deactivate spends the first, the first Update the second, and the
    // second Update the third, which is when Deactivated is sent.
    new BusyComponent(&screen->m_ComponentGroup, 1, 3);  // the first update is Deactivate's own
    screen->Activate(0);
    screen->Deactivate(0);
    EXPECT_EQ(Count("Deactivate"), 1);
    EXPECT_EQ(screen->GetState(), cGUIScreen::StateDeactivating);
    EXPECT_TRUE(screen->IsMovieShown()) << "the closing animation is still seen";
    screen->Update(0.1f);
    EXPECT_EQ(Count("Deactivated"), 0);
    screen->Update(0.1f);
    EXPECT_EQ(Count("Deactivated"), 1);
    EXPECT_FALSE(screen->IsActive());
    EXPECT_FALSE(screen->IsMovieShown());
}

TEST_F(GUIScreenTest, StartActivationMayDeactivateTheScreen)
{
    auto* handler = new RecordingHandler(&calls);
    // The handler takes the screen down from inside StartActivation, so Activate must notice this
    // on return and not go on to OnActivate.
    handler->deactivateOnStart = true;
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    screen->Activate(0);
    EXPECT_EQ(Count("OnActivate"), 0);
    EXPECT_FALSE(screen->IsActive());
    EXPECT_EQ(Count("Deactivated"), 1);
}

TEST_F(GUIScreenTest, InputReachesTheHandlerOnlyWhenActive)
{
    auto* handler = new RecordingHandler(&calls);
    // Both done flags are off so that the activating and deactivating states last. With consume
    // on, a false from offer can only mean that the handler was not reached.
    handler->activateDone = false;
    handler->deactivateDone = false;
    handler->consume = true;
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    GUI::sButtonEventData button = GUITest::ButtonEvent(0);
    GUI::sTouchEventData touch;
    GUI::sGestureData gesture;
    // Sends one event of each kind. The results are stored first because a direct "or" would skip
    // the touch once the button was consumed. A gesture returns nothing and shows only in the
    // counts.
    auto offer = [&] {
        const bool b = screen->OnButtonEvent(button);
        const bool t = screen->OnTouchEvent(touch);
        screen->OnGestureEvent(gesture);
        return b || t;
    };
    // Activate uses up this one refusal, so the next Update passes the question and then stops in
    // the activating state.
    handler->preActivateRefusals = 1;
    screen->Activate(0);  // state 1
    EXPECT_FALSE(offer());
    screen->Update(0);  // state 2
    EXPECT_EQ(screen->GetState(), cGUIScreen::StateActivating);
    EXPECT_FALSE(offer());
    handler->activateDone = true;
    screen->Update(0);
    EXPECT_TRUE(offer());
    // One button, one touch and one gesture from the single offer that got through. The same 3
    // after Deactivate shows that nothing was added.
    EXPECT_EQ(Count("Button") + Count("Touch") + Count("Gesture"), 3);
    screen->Deactivate(0);  // state 3
    EXPECT_EQ(screen->GetState(), cGUIScreen::StateDeactivating);
    EXPECT_FALSE(offer());
    EXPECT_EQ(Count("Button") + Count("Touch") + Count("Gesture"), 3);
}

TEST_F(GUIScreenTest, PreRenderOfAHiddenMovieDoesNothing)
{
    auto* handler = new RecordingHandler(&calls);
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    screen->PreRender();
    screen->Render();
    EXPECT_EQ(Count("OnPreRender") + Count("OnRender"), 0);
    screen->Activate(0);
    screen->PreRender();
    screen->Render();
    EXPECT_EQ(Count("OnPreRender"), 1);
    EXPECT_EQ(Count("OnRender"), 1);
}

TEST_F(GUIScreenTest, ComponentEventsReachTheHandler)
{
    auto* handler = new RecordingHandler(&calls);
    std::unique_ptr<cGUIScreen> screen(Make(handler));
    auto* component = new BusyComponent(&screen->m_ComponentGroup, 5, 0);
    // Component 5 raises event 2, recorded as "Event2:5". The screen was never activated, so
    // component events do not depend on its state.
    component->GenerateEvent(2);
    EXPECT_EQ(Count("Event2:5"), 1);
}

TEST_F(GUIScreenTest, LongNamesAreCutAndNamesCompareExactly)
{
    // The name has 40 characters, of which the first 32 remain, as the comparison below shows.
    std::unique_ptr<cGUIScreen> screen(new cGUIScreen(nullptr, "0123456789012345678901234567890123456789", "", nullptr));
    EXPECT_EQ(screen->GetName().length(), cGUIScreen::MaxNameLength);
    EXPECT_TRUE(screen->HasName("01234567890123456789012345678901"));
    std::unique_ptr<cGUIScreen> other(new cGUIScreen(nullptr, "Main", "", nullptr));
    EXPECT_TRUE(other->HasName("Main"));
    EXPECT_FALSE(other->HasName("main"));
    // A leading part of the name is not a match.
    EXPECT_FALSE(other->HasName("Mai"));
    // Without a handler the screen still runs its states.
    other->Activate(0);
    EXPECT_EQ(other->GetState(), cGUIScreen::StateActive);
    other->Deactivate(0);
    EXPECT_FALSE(other->IsActive());
}

// A component that is also a touch handler, with its overrides left empty: the test only needs it
// to be recognised as a touch receiver, not to react.
class TouchReceiverComponent : public GUI::cGUIComponent, public GUI::cGUITouchInputHandler {
public:
    static tClassRTI<TouchReceiverComponent> s_ClassRTI;
    TouchReceiverComponent() = default;
    TouchReceiverComponent(GUI::cGUIComponentGroup* group, int id) : cGUIComponent(group, id) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override {}
    void Deactivate() override {}
    void Deactivated() override {}
    void OnTouchEnter(int) override {}
    void OnTouchLeave(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
};

tClassRTI<TouchReceiverComponent> TouchReceiverComponent::s_ClassRTI("ScreenTestTouchReceiverComponent",
                                                                     [](tChildRTIClass& rti) {
                                                                         rti.AddParent<GUI::cGUIComponent>();
                                                                         // The touch handler is a second base, so it is
                                                                         // recorded as an interface beside the parent
                                                                         // component class.
                                                                         rti.AddInterface(
                                                                             MakeRTIInterface<TouchReceiverComponent,
                                                                                              GUI::cGUITouchInputHandler>());
                                                                     });

TEST_F(GUIScreenTest, AutoRegisterAddsTheComponentsThatTakeTouches)
{
    std::unique_ptr<cGUIScreen> screen(new cGUIScreen(nullptr, "s", "", nullptr));
    // Takes no touches and must be passed over, so two components give one receiver.
    new BusyComponent(&screen->m_ComponentGroup, 1, 0);
    auto* receiver = new TouchReceiverComponent(&screen->m_ComponentGroup, 2);
    screen->AutoRegisterTouchableComponents(false);
    ASSERT_EQ(screen->m_TouchHandler.GetReceivers().count, 1);
    // The list holds pointers to the handler base, which in a class with two bases need not share
    // the component's address, hence the cast.
    EXPECT_EQ(screen->m_TouchHandler.GetReceivers()[0], static_cast<GUI::cGUITouchInputHandler*>(receiver));
    screen->AutoRegisterTouchableComponents(true);
    EXPECT_EQ(screen->m_TouchHandler.GetReceivers().count, 1) << "emptied before the walk";
}

} }  // namespace QE_TEST_FILE_SCOPE
