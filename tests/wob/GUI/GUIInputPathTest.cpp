// Input through the program's own path, headless: SDL keys into the input
// stand-in and fingers on a headless view reach the global root's top layer.
#include "wob/GUI/support/FrameDriver.h"
#include "wob/GUI/support/GUIFixture.h"

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GUITest::RecordingLayer;

// Sends key and touch events through the frame driver to the global GUI root and checks what two
// recording layers receive. Each test feeds an event, runs a frame and reads the layers' records,
// so nothing is expected before a frame has run. The top layer consumes input, which shows whether
// the lower one is shielded from it.
class GUIInputPathTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        GUITest::GlobalHolder();
        bottom = new RecordingLayer("bottom", 0);
        top = new RecordingLayer("top", 1);
        GUI::gGUI.AddGUILayer(bottom);
        GUI::gGUI.AddGUILayer(top);
    }
    // The root is global and outlasts the test, so both layers have to be taken out again before
    // the base fixture is torn down.
    void TearDown() override
    {
        GUI::gGUI.RemoveGUILayer(top);
        GUI::gGUI.RemoveGUILayer(bottom);
        GUIFixture::TearDown();
    }

    RecordingLayer* bottom = nullptr;
    RecordingLayer* top = nullptr;
};

TEST_F(GUIInputPathTest, EnterKeyReachesTheTopLayerAsAConfirmPress)
{
    GUITest::FrameDriver driver(GUI::gGUI);
    driver.Frame(1.0f / 60);  // the layers join the active list
    top->consumeButtons = true;
    driver.Key(true, SDLK_RETURN);
    driver.Frame(1.0f / 60);
    ASSERT_EQ(top->buttons.size(), 1u);
    EXPECT_EQ(top->buttons[0].type, GUI::sButtonEventData::Pressed);
    EXPECT_EQ(top->buttons[0].button, 0);
    EXPECT_TRUE(bottom->buttons.empty());
    // Down and up between two frames: nothing.
    driver.Key(false, SDLK_RETURN);
    driver.Frame(1.0f / 60);
    // Drops what the first press recorded, so that anything found later comes from the escape key.
    top->buttons.clear();
    driver.Key(true, SDLK_ESCAPE);
    driver.Key(false, SDLK_ESCAPE);
    driver.Frame(1.0f / 60);
    EXPECT_TRUE(top->buttons.empty());
}

TEST_F(GUIInputPathTest, TapOnTheViewBeginsMovesAndEndsWithDownAndTap)
{
    GUITest::FrameDriver driver(GUI::gGUI);
    if (!driver.View()) GTEST_SKIP() << "no GL context here";
    driver.Frame(1.0f / 60);
    top->consumeTouches = true;
    driver.Touch(1, Qe::TouchPhase::began, 100, 200);
    driver.Frame(1.0f / 60);
    // A frame with no new touch event: the finger rests, and the held touch is still reported as a
    // move.
    driver.Frame(1.0f / 60);
    driver.Touch(1, Qe::TouchPhase::ended, 100, 200);
    driver.Frame(1.0f / 60);
    std::vector<int> kinds, gestures;
    for (const auto& t : top->touches) kinds.push_back(t.kind);
    for (const auto& g : top->gestures) gestures.push_back(g.kind);
    // Kinds are 0 for begin, 2 for move and 1 for end; for gestures 0 is down and 1 is tap.
    EXPECT_EQ(kinds, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(gestures, (std::vector<int>{0, 1}));
    ASSERT_FALSE(top->touches.empty());
    EXPECT_EQ(top->touches[0].x, 100);
    EXPECT_EQ(top->touches[0].y, 200);
    EXPECT_TRUE(bottom->touches.empty());
    EXPECT_EQ(bottom->gestures.size(), 2u);  // gestures go to every layer
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
