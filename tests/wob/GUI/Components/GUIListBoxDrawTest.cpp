// A list box of 50 items under a scroll bar on a shown screen, dragged by a
// finger through the program's own input path and drawn on llvmpipe: later
// rows show and the thumb moves down.
#include "wob/GUI/support/FrameDriver.h"
#include "wob/GUI/support/MovieDrawFixture.h"
#include "wob/GUI/support/RecordingLayer.h"
#include "wob/GUI/support/ScreenKit.h"
#include "wob/GUI/support/TestComponents.h"

#include "GUI/Components/GUIListBox.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Qe::TouchPhase;

// Colours are packed as 0xRRGGBB; Count splits them into bytes again. The six slots are the four
// whole rows of the list plus one above and one below, which show partly while it scrolls.
constexpr int Green = 0x00FF00, Red = 0xFF0000;
constexpr int Slots = 6;

// Rows painted through the text nodes "Row0" to "Row5": the first two items
// in green, the later ones in red, slots outside the list blank.
class TextRows : public cGUIListBox::cHandlerInterface {
public:
    int GetDataSize() const override { return 50; }
    int Initialize(GUI::cGUIComponentGroup&, GUI::cGUITouchHandler&, cGUIQEMovieNodeOwner& node) override
    {
        // Looks each text node up by name under the list's own node and keeps it, so that SetupRow
        // can paint by slot number. The value returned is the number of slots.
        for (int i = 0; i < Slots; ++i)
            rows[i].Set(node.GetMovie(), node.FindNodeByName(Qe::PureString(("Row" + std::to_string(i)).c_str())));
        return Slots;
    }
    int OnMovieChanged(GUI::cGUIComponentGroup& g, GUI::cGUITouchHandler& t, cGUIQEMovieNodeOwner& n) override
    {
        // The kept nodes belong to the movie they were found in, so a new movie means looking all
        // of them up again.
        return Initialize(g, t, n);
    }
    void SetupRow(GUI::cGUIComponentGroup&, int slot, int item, bool) override
    {
        // A slot out of range, or a node that is no text, gives null and is skipped.
        cRenderableTextObject* text = slot >= 0 && slot < Slots ? rows[slot].AsText() : nullptr;
        if (!text) return;
        // Items outside 0 to 49 get an empty string rather than being skipped; otherwise the slot
        // would go on showing the text of its previous item.
        const bool inList = item >= 0 && item < GetDataSize();
        text->SetText(Qe::PureUcs2(inList ? u"WWWW" : u""), 2, 4, 0, true, 0);
        // Items 0 and 1 are green. A negative item is green too, but its empty text draws nothing.
        text->SetColor(cGUIQETextNode::ColorOf(item < 2 ? Green : Red));
    }
    void SetFocused(GUI::cGUIComponentGroup&, int, int) override {}

    cGUIQEMovieNodeOwner rows[Slots];
};

class GUIListBoxDrawTest : public GUITest::MovieDrawFixture {
protected:
    void SetUp() override
    {
        MovieDrawFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here.
        // The pointers then stay null, which TearDown relies on.
        if (IsSkipped()) return;
        GUITest::GlobalHolder();
        SetExtent(5);
        // Rows one unit high: slot r at y 2.5 - r, the list's drag area over
        // the four whole rows, the bar 8 high on the right.
        QeModel::Model model = GUITest::MovieModel();
        // Adds a w by h rectangle centred on (x, y); elements 12 and 13 of the matrix are its
        // translation.
        auto place = [&](const std::string& name, float x, float y, float w, float h) {
            QeModel::Node rect = QeModel::QemWriter::rectangle(name.c_str(), w, h);
            rect.matrix[12] = x;
            rect.matrix[13] = y;
            model.root.children.push_back(rect);
        };
        std::string rows;
        for (int r = 0; r < Slots; ++r) {
            // Slot 0 covers y 2 to 3, just above the list area of -2 to 2, and slot 5 covers -3 to
            // -2, just below. Item 0 therefore starts in slot 1.
            place("row" + std::to_string(r), -2, 2.5f - static_cast<float>(r), 4, 1);
            rows += "    Row" + std::to_string(r) + " = { Class = cGUIQEDynamicTextNode Rectangle = row" +
                    std::to_string(r) + " Font = test.guifont FontSize = 80 VAlign = 2 HAlign = 4 }\n";
        }
        place("listRect", -2, 0, 4, 4);
        place("barRect", 3.5f, 0, 1, 8);
        files.add("gui/gfx/list.qem", GUITest::ModelFile(model));
        files.add("gui/list.cfg", "Root = { Class = cGUIQEModelNode File = list.qem\n"
                                  "  List = { Class = cGUIQEGroupNode\n"
                                  "    ScrollArea = { Class = cGUIQERectangleAreaNode Rectangle = listRect }\n" +
                                      rows +
                                      "  }\n"
                                      "  Bar = { Class = cGUIQEGroupNode\n"
                                      "    Thumb = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = pic.tga }\n"
                                      "    Bar = { Class = cGUIQERectangleAreaNode Rectangle = barRect } }\n"
                                      "}\n");

        collection = new GUITest::TestCollection("", &calls);
        screen = new GUI::cGUIScreen(new GUI::cGUIScreenHandler(), "main", "list.cfg", collection);
        collection->AddScreen(screen);
        collection->SetScene(&scene);
        collection->Initialize(holder->loadRepository, &lib());
        lib().Initialize(false);
        lib().Upload();

        // Taken after the collection has been initialized, since the list, its scroll area and the
        // bar are all bound to nodes of this movie.
        const Qe::SharedPointer<cGUIQEMovie>& movie = screen->GetMovie();
        GUI::cGUIComponentGroup* group = &screen->m_ComponentGroup;
        cGUIListBox::sDescriptor d;
        d.selectionOnlyWhenFocused = false;
        list = new cGUIListBox(group, d, Qe::SharedPointer<cGUIListBox::cHandlerInterface>(new TextRows()), movie,
                               Qe::PureString("Root.List"), 1);
        area.Set(movie, Qe::PureString("Root.List.ScrollArea"));
        // The selector is given the address of a fixture member, not of a local, so it stays valid
        // after SetUp returns.
        GUITest::InitListSelector(*list, &area);
        list->Initialize();
        bar = new cGUIScrollBar(group, movie, Qe::PureString("Root.Bar"), 2);
        collection->PostInitialize();
        bar->SetTarget(list->GetScrollBarTarget());
        // Comes after both the list and the bar exist in the screen's group, so that both can be
        // registered for touches.
        screen->AutoRegisterTouchableComponents(true);

        GUI::gGUI.AddGUILayer(collection);
        collection->Activate("main", 0);
        driver = std::make_unique<GUITest::FrameDriver>(GUI::gGUI, View());
    }
    void TearDown() override
    {
        // Null when SetUp was skipped; there is then no driver or layer to take down.
        if (collection) {
            // The touches are dropped and a frame of no time is run while the layer is still in
            // place, so the release can pass through it. Only then is the collection deactivated
            // and removed. The driver goes before the base TearDown because it was built on the
            // fixture's view.
            View()->dropAllTouches();
            driver->Frame(0);
            collection->Deactivate(0);
            collection->Process(0);
            GUI::gGUI.RemoveGUILayer(collection);
            driver.reset();
        }
        MovieDrawFixture::TearDown();
    }

    void Finger(TouchPhase phase, float x, float y)
    {
        // World to pixels, with y turned over because pixel rows count downwards. With an extent
        // of 5, (-2, -1.5) becomes 0.3 of Size across and 0.65 of Size down.
        driver->Touch(1, phase, (x / Extent() + 1) * 0.5f * Size, (1 - y / Extent()) * 0.5f * Size);
    }
    void Frames(int count)
    {
        // Steps of a sixtieth of a second; PreRender runs once after the last one, not after each.
        for (int i = 0; i < count; ++i) driver->Frame(1.0f / 60);
        GUI::gGUI.PreRender();
    }
    // Pixels of the colour in the world rectangle.
    int Count(const std::vector<unsigned char>& pixels, int rgb, float x0, float y0, float x1, float y1) const
    {
        int n = 0;
        // One pixel in world units: the view is twice the extent wide, here 10 units over Size
        // pixels. Starting half a step in keeps the samples off the rectangle's edges.
        const float step = 2 * Extent() / Size;
        for (float y = y0 + step / 2; y < y1; y += step)
            for (float x = x0 + step / 2; x < x1; x += step)
                if (Is(At(pixels, x, y), (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)) ++n;
        return n;
    }
    // The mean height of what is drawn (not the blue clear) in the bar's
    // column.
    float ThumbY(const std::vector<unsigned char>& pixels) const
    {
        float sum = 0;
        int n = 0;
        const float step = 2 * Extent() / Size;
        // Scans the full height of the view but only x 3.1 to 3.9, inside the bar's 3 to 4, so its
        // side edges do not count.
        for (float y = -Extent() + step / 2; y < Extent(); y += step)
            for (float x = 3.1f; x < 3.9f; x += step)
                if (!Is(At(pixels, x, y), 0, 0, 255)) {
                    sum += y;
                    ++n;
                }
        // With nothing drawn the result is 100, far outside the view. That would pass a check for
        // being high up, so the test also asks for less than 5.
        return n ? sum / static_cast<float>(n) : 100.0f;
    }

    std::vector<std::string> calls;
    GUITest::TestCollection* collection = nullptr;  // the global root owns it
    GUI::cGUIScreen* screen = nullptr;
    cGUIListBox* list = nullptr;
    cGUIScrollBar* bar = nullptr;
    cGUIQEMovieNodeOwner area;
    std::unique_ptr<GUITest::FrameDriver> driver;
};

TEST_F(GUIListBoxDrawTest, ADragShowsLaterRowsAndMovesTheThumbDown)
{
    Frames(3);
    // Stops here if the bar is not enabled, as the thumb positions below would mean nothing.
    ASSERT_TRUE(bar->IsEnabledBar());
    std::vector<unsigned char> before = Draw();
    // The top whole row (y 1 to 2) shows item 0.
    EXPECT_GT(Count(before, Green, -4, 1, 0, 2), 10) << QeTest::saveFailedFrame("list-before", before, Size, Size);
    EXPECT_EQ(Count(before, Red, -4, 1, 0, 2), 0);
    const float thumbBefore = ThumbY(before);
    EXPECT_GT(thumbBefore, 2.5f) << "at the top of the bar";
    EXPECT_LT(thumbBefore, 5.0f) << "drawn";

    // Three strokes up the list, each over three rows.
    for (int stroke = 0; stroke < 3; ++stroke) {
        // Each stroke runs from y -1.5 to 1.5 in twelve moves of 0.25, which is three rows, and
        // stays inside the list area. A frame after each event lets every position arrive as its
        // own step.
        Finger(TouchPhase::began, -2, -1.5f);
        Frames(1);
        for (int i = 1; i <= 12; ++i) {
            Finger(TouchPhase::moved, -2, -1.5f + 0.25f * static_cast<float>(i));
            Frames(1);
        }
        Finger(TouchPhase::ended, -2, 1.5f);
        // Two seconds without a finger, time for the list to come to rest before the next stroke
        // or the drawing.
        Frames(120);
    }
    // Three strokes cover nine rows of finger travel. Six is enough to carry the two green items
    // clear of all the slots, even the one above the area.
    EXPECT_GE(list->GetFirst(), 6);

    std::vector<unsigned char> after = Draw();
    EXPECT_GT(Count(after, Red, -4, 1, 0, 2), 10) << QeTest::saveFailedFrame("list-after", after, Size, Size);
    // Searches the full height of the view, so a green row left in any slot would be found, not
    // just one in the top row.
    EXPECT_EQ(Count(after, Green, -4, -5, 0, 5), 0) << "the first items scrolled away";
    // Also fails if the thumb has vanished, since ThumbY would then give 100.
    EXPECT_LT(ThumbY(after), thumbBefore - 0.5f);
}

} }  // namespace QE_TEST_FILE_SCOPE
