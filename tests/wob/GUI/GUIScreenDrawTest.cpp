// A shown screen of a collection, driven through the program's own input
// path (fingers on the context's view, keys into the input stand-in) and
// drawn on llvmpipe: a tap on an animated button plays its "hit" clip and
// clicks once, the first Down both reveals the focus and moves it, a second
// finger drags the stick while the first rests on the button, and the
// button's label is drawn inside the button.
#include "wob/GUI/support/FrameDriver.h"
#include "wob/GUI/support/MovieDrawFixture.h"
#include "wob/GUI/support/ScreenKit.h"
#include "wob/GUI/support/TestComponents.h"

#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/OnScreenStickBaseComponent.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUITouchButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sTouchEventData;
using Qe::TouchPhase;

constexpr int White = 0xFFFFFF, Red = 0xFF0000, Green = 0x00FF00;

// A list entry showing the pad focus by its text's selection colour.
class Item : public GUITest::PlainNav {
public:
    using PlainNav::PlainNav;
    void OnFocused() override
    {
        cBasicNavComponent::OnFocused();
        m_Node.AnimateSelectionColor(1, false);
    }
    void OnFocusLost() override
    {
        cBasicNavComponent::OnFocusLost();
        m_Node.SetDefaultTextColor(false);
    }
};

using Stick = GUITest::QuietStick;

class ButtonHandler : public GUI::cGUIScreenHandler, public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
public:
    void OnClick(int) override
    {
        ++clicks;
        if (button) button->Flash();
    }
    bool IsEnabled() const override { return true; }

    GUI::cGUIAnimatedTouchButton* button = nullptr;
    int clicks = 0;
};

class GUIScreenDrawTest : public GUITest::MovieDrawFixture {
protected:
    void SetUp() override
    {
        MovieDrawFixture::SetUp();
        if (IsSkipped()) return;
        // The program's own root runs the layer: screens draw with its frame
        // time and make rays at its display size. The movie kit's root only
        // lends its graphics library (files, fonts, text material).
        GUITest::GlobalHolder();
        SetExtent(5);
        // The screen's model: the movie kit's, with the rectangles of this
        // page (4 x 1 unless said) and a "hit" clip.
        QeModel::Model model = GUITest::MovieModel();
        auto place = [&](const char* name, float x, float y, float w = 4, float h = 1) {
            QeModel::Node rect = QeModel::QemWriter::rectangle(name, w, h);
            rect.matrix[12] = x;
            rect.matrix[13] = y;
            model.root.children.push_back(rect);
        };
        place("okRect", 0, 3);
        place("item1", -2.5f, 0.5f);
        place("item2", -2.5f, -1);
        place("stickRect", 2.5f, -2.5f, 2, 2);
        files.add("gui/gfx/screen.qem", GUITest::ModelFile(model));
        QeAnim::Animation clips = GUITest::MovieClips();
        clips.clips.push_back({"hit", 0, 5});
        files.add("gui/gfx/screen.qea", GUITest::ClipFile(clips));
        holder->texts["ok"] = u"OK";
        holder->texts["entry"] = u"WWWW";
        const std::string text = "Color = " + std::to_string(White) + " SelectionColor = " + std::to_string(Red) +
                                 " Font = test.guifont Text = entry FontSize = 80 MinFontSize = 80 VAlign = 2 HAlign = 4 }\n";
        files.add("gui/main.cfg",
                  "Root = { Class = cGUIQEModelNode File = screen.qem Abstract = 1\n"
                  "  Anim = { Class = cGUIQEAnimNode File = screen.qea }\n"
                  "  Button = { Class = cGUIQEGroupNode\n"
                  "    Area = { Class = cGUIQERectangleAreaNode Rectangle = okRect }\n"
                  "    Label = { Class = cGUIQEStaticTextNode Rectangle = okRect Font = test.guifont Text = ok\n"
                  "      Color = " + std::to_string(Green) + " FontSize = 80 MinFontSize = 80 VAlign = 2 HAlign = 4 } }\n"
                  "  Item1 = { Class = cGUIQEStaticTextNode Rectangle = item1 " + text +
                  "  Item2 = { Class = cGUIQEStaticTextNode Rectangle = item2 " + text +
                  "  Stick = { Class = cGUIQEGroupNode\n"
                  "    Area = { Class = cGUIQERectangleAreaNode Rectangle = stickRect } }\n"
                  "}\n");

        collection = new GUITest::TestCollection("", &calls);
        handler = new ButtonHandler();
        screen = new GUI::cGUIScreen(handler, "main", "main.cfg", collection);
        collection->AddScreen(screen);
        collection->SetScene(&scene);
        collection->Initialize(holder->loadRepository, &lib());
        lib().Initialize(false);
        lib().Upload();

        const Qe::SharedPointer<cGUIQEMovie>& movie = screen->GetMovie();
        GUI::cGUIComponentGroup* group = &screen->m_ComponentGroup;
        item1 = new Item(group, movie, Qe::PureString("Root.Item1"), 1);
        item2 = new Item(group, movie, Qe::PureString("Root.Item2"), 2);
        stick = new Stick(group, movie, Qe::PureString("Root.Stick"), 3);
        stick->m_OuterRadius = 1;
        stick->m_KnobRadius = 0.25f;
        stick->SetState(stick->GetState() | GUI::cGUIComponent::StateActivateWithGroup);
        collection->PostInitialize();
        GUI::cGUINavigationLayout& layout = screen->GetNavigationLayout();
        layout.SetVLink(item1->GetNavNode(), item2->GetNavNode());
        layout.SetFirstNode(item1->GetNavNode());
        screen->AutoRegisterTouchableComponents(true);

        button = std::make_unique<GUI::cGUIAnimatedTouchButton>(movie, movie->GetRoot()->GetNode("Root.Button"), 7, true);
        button->m_Anim.Set(movie, "Root.Anim");
        button->SetTarget(handler);
        handler->button = button.get();
        button->Activate();
        screen->m_TouchHandler.AddEventHandler(button.get());

        GUI::gGUI.AddGUILayer(collection);
        collection->Activate("main", 0);
        driver = std::make_unique<GUITest::FrameDriver>(GUI::gGUI, View());
    }
    void TearDown() override
    {
        // The fingers end on the root while the layer is there; the layer
        // and its screens go before the scene they are shown in.
        if (collection) {
            View()->dropAllTouches();
            driver->Frame(0);
            collection->Deactivate(0);
            collection->Process(0);
            GUI::gGUI.RemoveGUILayer(collection);
            driver.reset();
        }
        MovieDrawFixture::TearDown();
    }

    // Finger `finger` at world (x, y), in the view's points.
    void Finger(u64 finger, TouchPhase phase, float x, float y)
    {
        const float px = (x / Extent() + 1) * 0.5f * Size;
        const float py = (1 - y / Extent()) * 0.5f * Size;
        driver->Touch(finger, phase, px, py);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) driver->Frame(1.0f / 60);
        GUI::gGUI.PreRender();
    }
    // Pixels of colour `rgb` inside and outside the world rectangle.
    std::pair<int, int> CountColour(const std::vector<unsigned char>& pixels, int rgb, float x0, float y0, float x1,
                                    float y1) const
    {
        std::pair<int, int> count{0, 0};
        const float step = 2 * Extent() / Size;
        for (float y = -Extent() + step / 2; y < Extent(); y += step)
            for (float x = -Extent() + step / 2; x < Extent(); x += step) {
                if (!Is(At(pixels, x, y), (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)) continue;
                const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                ++(inside ? count.first : count.second);
            }
        return count;
    }
    bool Shows(const std::vector<unsigned char>& pixels, float x, float y, int rgb) const
    {
        return Is(At(pixels, x, y), (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

    std::vector<std::string> calls;
    GUITest::TestCollection* collection = nullptr;  // the global root owns it
    ButtonHandler* handler = nullptr;
    GUI::cGUIScreen* screen = nullptr;
    Item* item1 = nullptr;
    Item* item2 = nullptr;
    Stick* stick = nullptr;
    std::unique_ptr<GUI::cGUIAnimatedTouchButton> button;
    std::unique_ptr<GUITest::FrameDriver> driver;
};

TEST_F(GUIScreenDrawTest, TapFocusAndSecondFingerThroughTheInputPath)
{
    ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
    Frames(2);  // the layer joins the root's active list
    std::vector<unsigned char> pixels = Draw();
    // The label inside the button's rectangle, nothing of its colour
    // elsewhere; both entries in their own colour, the focus still hidden.
    const auto label = CountColour(pixels, Green, -2, 2.5f, 2, 3.5f);
    EXPECT_GT(label.first, 20) << QeTest::saveFailedFrame("screen-shown", pixels, Size, Size);
    EXPECT_EQ(label.second, 0);
    EXPECT_TRUE(Shows(pixels, -2.5f, 0.5f, White));
    EXPECT_TRUE(Shows(pixels, -2.5f, -1, White));

    // A tap on the button: one click, the "hit" clip playing.
    Finger(1, TouchPhase::began, 0.5f, 3);
    Frames(2);
    Finger(1, TouchPhase::ended, 0.5f, 3);
    Frames(1);
    EXPECT_EQ(handler->clicks, 1);
    cGameGUIQEAnim* player = button->m_Anim.AsAnim();
    ASSERT_NE(player, nullptr);
    const int hit = player->GetAnimation()->findClipIndexByName("hit");
    EXPECT_EQ(player->GetClip(), hit);
    EXPECT_TRUE(player->m_Playing);
    const float started = player->GetTime();
    Frames(3);
    EXPECT_GT(player->GetTime(), started) << "the clip runs with the frames";
    EXPECT_EQ(handler->clicks, 1);

    // Down: the hidden focus on the first entry is shown and moves on.
    driver->Key(true, SDLK_DOWN);
    Frames(1);
    driver->Key(false, SDLK_DOWN);
    Frames(1);
    EXPECT_EQ(screen->GetNavigationLayout().GetFocusedNode(), item2->GetNavNode());
    EXPECT_TRUE(item2->IsFocused());
    EXPECT_FALSE(item1->IsFocused());
    pixels = Draw();
    EXPECT_TRUE(Shows(pixels, -2.5f, -1, Red)) << QeTest::saveFailedFrame("screen-focus", pixels, Size, Size);
    EXPECT_TRUE(Shows(pixels, -2.5f, 0.5f, White));

    // The first finger rests on the button; a second one drags the stick
    // from its centre to half its travel.
    Finger(1, TouchPhase::began, 0.5f, 3);
    Frames(1);
    Finger(2, TouchPhase::began, 2.5f, -2.5f);
    Frames(1);
    for (float x = 2.5f; x <= 2.875f + 1e-4f; x += 0.125f) {
        Finger(2, TouchPhase::moved, x, -2.5f);
        Frames(1);
    }
    Frames(1);  // the stick reads its area in the update after the input
    EXPECT_NEAR(stick->GetStickValue().x, 0.5f, 0.03f);
    EXPECT_NEAR(stick->GetStickValue().y, 0.0f, 0.03f);
    EXPECT_EQ(handler->clicks, 1) << "the resting finger does not click";
    Finger(2, TouchPhase::ended, 2.875f, -2.5f);
    Frames(2);
    EXPECT_EQ(stick->GetStickValue().x, 0.0f);
    EXPECT_EQ(stick->GetStickValue().y, 0.0f);
}

} }  // namespace QE_TEST_FILE_SCOPE
