// A shown movie drawn on llvmpipe and read back: a static text's glyphs
// inside its rectangle, a plane's texture, the plane's new texture after
// SetTexture and a frame, and an empty scene after Hide.
#include "wob/GUI/support/MovieDrawFixture.h"

#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIQETexture.h"
#include "GUI/RenderableTextObject.h"
#include "qe/BitmapRepository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

class GUIQEMovieDrawTest : public GUITest::MovieDrawFixture {};

TEST_F(GUIQEMovieDrawTest, TextsAndPlanesAreDrawnAndGoneAfterHide)
{
    holder->texts["title"] = u"WWWWWWWWWWWWWWWWWWWW";
    // The root model only lends its rectangle; the inner one, on its dummy,
    // draws its plane (its button hidden).
    auto movie = Load("drawn.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem Abstract = 1\n"
                                   "  Title = { Class = cGUIQEStaticTextNode Rectangle = box Font = test.guifont\n"
                                   "    Text = title FontSize = 40 MinFontSize = 40 VAlign = 2 HAlign = 4 }\n"
                                   "  Inner = { Class = cGUIQEModelNode File = ui.qem PosDummy = dummy\n"
                                   "    Plane = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = pic.tga }\n"
                                   "    Button = { Class = cGUIQESpaceOwnerNode SpaceName = button Hidden = 1 }\n"
                                   "  }\n"
                                   "}\n");
    movie->Show();
    // A fifth of the size: the 4 x 1 box spans x -0.4..0.4, y -0.1..0.1; the
    // inner model's plane sits at (0.2, 0.4), 0.2 wide.
    Qe::Matrix_float scale = Qe::Matrix_float::identity;
    scale[0] = scale[5] = scale[10] = 0.2f;
    cGUIQEMovieNodeOwner rootHandle, title, plane;
    rootHandle.Set(movie, "Root");
    title.Set(movie, "Root.Title");
    plane.Set(movie, "Root.Inner.Plane");
    rootHandle.SetWorldMatrix(scale);
    movie->Process(0.1f);
    ASSERT_NE(title.AsText(), nullptr);
    ASSERT_GT(title.AsText()->GetRenderable().indexCount, 0) << "a mesh was built";

    std::vector<unsigned char> pixels = Draw();
    const std::string saved = "movie-drawn";
    // Glyphs (white) inside the box's left part, the clear colour outside it.
    int white = 0;
    for (float x = -0.38f; x < -0.12f; x += 0.02f)
        if (Is(At(pixels, x, 0), 255, 255, 255)) ++white;
    EXPECT_GT(white, 4) << QeTest::saveFailedFrame(saved, pixels, Size, Size);
    EXPECT_TRUE(Is(At(pixels, -0.3f, -0.4f), 0, 0, 255)) << "below the box";
    EXPECT_TRUE(Is(At(pixels, -0.7f, 0), 0, 0, 255)) << "left of the box";
    EXPECT_TRUE(Is(At(pixels, 0.2f, 0.4f), 0x7f, 0x7f, 0x7f)) << "the plane's default texture";

    cGUIQETexture other(&root);
    ASSERT_TRUE(other.Create("other.tga", true));
    Qe::bitmapRepository.updateBitmapManagers();  // the contexts' tables take the new texture
    other.Upload();
    plane.AsPlane()->SetTexture(&other);
    movie->Process(0.1f);
    pixels = Draw();
    EXPECT_TRUE(Is(At(pixels, 0.2f, 0.4f), 0x20, 0x20, 0x20)) << QeTest::saveFailedFrame(saved + "-new", pixels, Size, Size);

    cRenderableTextObject* object = title.AsText();
    movie->Hide();
    EXPECT_FALSE(object->IsInUse()) << "back in the library's pool";
    pixels = Draw();
    bool empty = true;
    for (size_t i = 0; i < pixels.size(); i += 4) empty = empty && Is(&pixels[i], 0, 0, 255);
    EXPECT_TRUE(empty) << QeTest::saveFailedFrame(saved + "-hidden", pixels, Size, Size);
    other.Destroy();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
