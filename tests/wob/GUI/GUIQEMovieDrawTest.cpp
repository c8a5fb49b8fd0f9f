// A shown movie drawn on llvmpipe and read back: a static text's glyphs
// inside its rectangle, a plane's texture, the plane's new texture after
// SetTexture and a frame, and an empty scene after Hide.
#include "wob/GUI/support/MovieFixture.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIQETexture.h"
#include "GUI/RenderableTextObject.h"
#include "qe/BitmapRepository.h"
#include "qe/Camera.h"
#include "qe/FrameBuffer.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/MaterialRepository.h"
#include "qe/Renderable.h"
#include "qe/TypeInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int Size = 100;

// First base: made before the root and gone after it (the root gives back
// what it keeps on the context first), then the context's programs and the
// materials drawn with it.
struct HeadlessBase {
    HeadlessBase() { Qe::materialRepository.shutdown(); }
    ~HeadlessBase()
    {
        if (!headless.context) return;
        headless.context->glslManager->cleanup();
        if (target) headless.context->removeFrameBuffer(target);
        Qe::materialRepository.shutdown();
    }
    QeTest::HeadlessContext headless{Size, Size};
    Qe::FrameBuffer* target = nullptr;
};

class GUIQEMovieDrawTest : private HeadlessBase, public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        GUITest::GUIFixture::SetUp();
        if (!headless.context) GTEST_SKIP() << "no llvmpipe context";
        Qe::TypeInfo::update();
        AddFiles();
        holder = new GUITest::MovieHolder();
        holder->graphicsContext = headless.context.get();
        holder->initCfgName = "gui/init.cfg";
        root.Initialize(holder);
        // World units are the frame's normalised coordinates.
        camera.orthoFrustum.set(-1, 1, -1, 1, -1, 1);
        scene.cullingEnabled = false;  // orthographic cameras do not cull
        scene.explicitCamera = &camera;
    }

    // The scene drawn into a Size x Size frame on a blue clear: RGBA, rows
    // bottom up.
    std::vector<unsigned char> Draw()
    {
        Qe::GraphicsContext& context = *headless.context;
        Qe::Graphics graphics(context);
        graphics.lock();
        Qe::FrameBufferConfig config;
        config.width = Size;
        config.height = Size;
        config.colorFormat = Qe::RGBA8888;
        if (!target) target = context.addFrameBuffer(config);
        context.setFrameBuffer(*target);
        graphics.setViewport(0, 0, Size, Size);
        Qe::gl.clearColor(0, 0, 1, 1);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render(graphics, Qe::RenderFlags{});
        return QeTest::readPixels(0, 0, Size, Size);
    }
    // The pixel at normalised coordinates (x, y).
    static const unsigned char* At(const std::vector<unsigned char>& pixels, float x, float y)
    {
        const int px = static_cast<int>((x + 1) * 0.5f * Size);
        const int py = static_cast<int>((y + 1) * 0.5f * Size);
        return &pixels[static_cast<size_t>(4 * (py * Size + px))];
    }
    static bool Is(const unsigned char* p, int r, int g, int b)
    {
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    }

    Qe::Fp::OrthoCamera camera;
};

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
