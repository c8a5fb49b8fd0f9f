// Texts drawn on llvmpipe: the DejaVu test font, the text material of
// data/shaders/gui_text.fx in a menu model (data/models/gui_text.cfg) that
// the graphics library loads, a text object in that model's rectangle,
// drawn through a scene under an orthographic camera and read back. The
// glyphs must show in the text's colour where the layout measured them and
// nowhere else, the fades must cut them at the border, and an invalidated
// text must draw nothing.
#include "qe/graphics/GlTestSupport.h"
#include "wob/GUI/support/GUIFixture.h"

#include "GUI/GUI.h"
#include "GUI/GraphicsLib.h"
#include "GUI/RenderableTextObject.h"
#include "qe/Camera.h"
#include "qe/FrameBuffer.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/HelperShapes.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/Scene.h"
#include "qe/TypeInfo.h"
#include "qemodel/Description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The box is 4 x 2 units drawn on 256 x 128 pixels: 64 pixels a unit.
constexpr int Width = 256, Height = 128;
constexpr float PixelsPerUnit = 64;
// A line of the 24-pixel font about one pixel per font pixel.
constexpr float TextSize = 44;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string DataDir()
{
    const char* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

// Pixels as read: rows bottom up, RGBA.
struct Frame {
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int rowFromTop) const
    {
        return &rgba[static_cast<size_t>(4 * ((Height - 1 - rowFromTop) * Width + x))];
    }
    // A glyph pixel: mostly the text's red.
    bool Lit(int x, int row) const
    {
        const unsigned char* p = At(x, row);
        return p[0] >= 128 && p[1] < 32 && p[2] < 32;
    }
    bool Background(int x, int row) const
    {
        const unsigned char* p = At(x, row);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

// Pixel bounds of a layout box (units from the box's top-left, y down).
struct PixelBox {
    int left, top, right, bottom;  // right and bottom exclusive
};
PixelBox ToPixels(float x, float y, float w, float h)
{
    return {static_cast<int>(x * PixelsPerUnit), static_cast<int>(y * PixelsPerUnit),
            static_cast<int>((x + w) * PixelsPerUnit + 0.999f), static_cast<int>((y + h) * PixelsPerUnit + 0.999f)};
}

class RenderableTextDrawTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
#ifndef GUI_TEST_FONT
        GTEST_SKIP() << "the build made no test font (no FreeType or DejaVu Sans)";
#else
        headless = std::make_unique<QeTest::HeadlessContext>(Width, Height);
        ASSERT_NE(headless->context, nullptr);
        Qe::materialRepository.shutdown();
        Qe::TypeInfo::update();

        QeModel::Model description;
        std::string error;
        ASSERT_TRUE(QeModel::readDescription(ReadFile(DataDir() + "/models/gui_text.cfg"), "gui_text.cfg", DataDir(),
                                             description, error))
            << error;
        const QeModel::Bytes bytes = QeModel::QemWriter::write(description);
        files.add("gui/gfx/gui_text.qem", std::string(bytes.begin(), bytes.end()));
        files.add("gui/fonts/dejavu.guifont", ReadFile(GUI_TEST_FONT));
        files.add("gui/init.cfg", "Models = { File = gui_text.qem CopyFlags = 1 CopyMaterial = 0 NoReload = 0 }\n"
                                  "MaterialLib = { File = gui_text.qem TextMaterial = guiText }\n"
                                  "Fonts = { Type = QE File = dejavu.guifont }\n");
        auto* holder = NewHolder();
        holder->graphicsContext = headless->context.get();
        holder->initCfgName = "gui/init.cfg";
        root = std::make_unique<GUI::cGUI>();
        root->Initialize(holder);

        cGraphicsLib& lib = root->GetGraphicsLib();
        model = lib.GetModel(0);
        ASSERT_NE(model.instance, nullptr);
        box = dynamic_cast<Qe::Fp::Transformable_MaxRectangle*>(model.instance->GetModel()->findSpaceByName("textBox"));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(lib.GetTextMaterials().count, 1);
        ASSERT_NE(lib.GetTextMaterials()[0].material, nullptr);
        font = lib.GetFontStorage().GetFont(0);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->GetGlyphInfo('H'), nullptr);
        text = lib.GetTextObject(0, false);
        text->Init(font, box, TextSize, lib.GetTextMaterials()[0].material, true);
        text->SetColor({1, 0, 0});
        text->SetAlpha(1);

        Qe::FrameBufferConfig config;
        config.width = Width;
        config.height = Height;
        config.colorFormat = Qe::RGBA8888;
        target = headless->context->addFrameBuffer(config);
        camera.orthoFrustum.set(-2, 2, -1, 1, -1, 1);
        scene.cullingEnabled = false;  // orthographic cameras do not cull
        scene.explicitCamera = &camera;
        text->AddRenderableTo(&scene);
#endif
    }
    void TearDown() override
    {
        if (text) text->RemoveRenderableFrom(&scene);
        if (headless && headless->context) {
            root.reset();  // its texts, models and fonts leave the context first
            headless->context->glslManager->cleanup();
            if (target) headless->context->removeFrameBuffer(target);
            Qe::materialRepository.shutdown();
        }
        GUIFixture::TearDown();
    }

    Frame Draw()
    {
        Qe::GraphicsContext& context = *headless->context;
        Qe::Graphics graphics(context);
        graphics.lock();
        context.setFrameBuffer(*target);
        graphics.setViewport(0, 0, Width, Height);
        Qe::gl.clearColor(0, 0, 0, 1);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render(graphics, Qe::RenderFlags{});
        return Frame{QeTest::readPixels(0, 0, Width, Height)};
    }

    std::unique_ptr<QeTest::HeadlessContext> headless;
    std::unique_ptr<GUI::cGUI> root;
    cGraphicsLib::sModelRef model;
    Qe::Fp::Transformable_MaxRectangle* box = nullptr;
    GUI::cGUIBasicFont* font = nullptr;
    cRenderableTextObject* text = nullptr;
    Qe::FrameBuffer* target = nullptr;
    Qe::Fp::OrthoCamera camera;
    Qe::Fp::Scene scene;
};

TEST_F(RenderableTextDrawTest, GlyphsShowInTheirColourWhereTheLayoutPutsThem)
{
    struct Case {
        const char16_t* text;
        int vertical, horizontal;
        int lines;
    } cases[] = {
        {u"HIH", GUI::eAlign_Top, GUI::eAlign_Left, 1},
        {u"HIH", GUI::eAlign_Center, GUI::eAlign_Center, 1},
        {u"HIHIHIH HIHIHIH HIHIHIH", GUI::eAlign_Bottom, GUI::eAlign_Right, 2},
    };
    for (const Case& c : cases) {
        const std::u16string s(c.text);
        SCOPED_TRACE(std::string(s.begin(), s.end()) + " " + std::to_string(c.vertical) + "/" +
                     std::to_string(c.horizontal));
        text->SetText(Qe::PureUcs2(c.text), c.vertical, c.horizontal, 0, true, 0);
        const GUI::cGUITextCreator::sTextInfo info = text->GetTextInfo();
        ASSERT_EQ(info.lineCount, c.lines);
        ASSERT_GT(text->GetRenderable().indexCount, 0);
        const Frame frame = Draw();
        const PixelBox inside = ToPixels(info.x, info.y, info.width, info.height);

        // Ink only inside the measured box (a pixel of filtering around it),
        // the exact background everywhere else.
        int lit = 0, outside = 0;
        PixelBox ink{Width, Height, -1, -1};
        for (int row = 0; row < Height; ++row)
            for (int x = 0; x < Width; ++x) {
                const bool in = x >= inside.left - 1 && x <= inside.right && row >= inside.top - 1 &&
                                row <= inside.bottom;
                if (!in && !frame.Background(x, row)) ++outside;
                if (frame.Lit(x, row)) {
                    ++lit;
                    ink = {std::min(ink.left, x), std::min(ink.top, row), std::max(ink.right, x + 1),
                           std::max(ink.bottom, row + 1)};
                }
            }
        const std::string saved = "frame saved as " +
                                  QeTest::saveFailedFrame("gui-text-" + std::to_string(&c - cases), frame.rgba,
                                                          Width, Height);
        EXPECT_EQ(outside, 0) << saved;
        ASSERT_GT(lit, 40 * c.lines) << saved;
        // The ink spans the box: H's side bearings are a few pixels, its
        // cap stands below the line's top and its base above the descent.
        const int line = static_cast<int>(info.height * PixelsPerUnit / c.lines);
        EXPECT_LE(ink.left - inside.left, 4) << saved;
        EXPECT_LE(inside.right - ink.right, 4) << saved;
        EXPECT_LE(ink.top - inside.top, line / 3) << saved;
        EXPECT_LE(inside.bottom - ink.bottom, line / 3) << saved;
        // Strokes at about full strength (filtering softens the glyph
        // edges a little): the alpha and the fades are 1 inside the box.
        int strongest = 0;
        for (int row = ink.top; row < ink.bottom; ++row)
            for (int x = ink.left; x < ink.right; ++x) strongest = std::max<int>(strongest, frame.At(x, row)[0]);
        EXPECT_GE(strongest, 200) << saved;
    }
}

TEST_F(RenderableTextDrawTest, TheBorderFadesCutTheTextAndAnInvalidatedTextDrawsNothing)
{
    text->SetText(Qe::PureUcs2(u"HIHIHIHIHIH"), GUI::eAlign_Top, GUI::eAlign_Left, 0, true, 0);
    const PixelBox inside = ToPixels(0, 0, text->GetTextInfo().width, text->GetTextInfo().height);
    ASSERT_GT(inside.right, Width / 2 + 8) << "the text reaches past the middle";

    // Faded out from half the box's width on: nothing right of 0.55 W.
    text->SetDefaultBorder(box, -0.05f, 0, 0.5f, 0.55f, -0.05f, 0, 1, 1.05f);
    const Frame faded = Draw();
    int left = 0, right = 0;
    for (int row = 0; row < Height; ++row)
        for (int x = 0; x < Width; ++x) {
            const bool ink = !faded.Background(x, row);
            left += ink && x < Width / 2 ? 1 : 0;
            right += ink && x >= static_cast<int>(0.55f * Width) + 1 ? 1 : 0;
        }
    const std::string saved = "frame saved as " + QeTest::saveFailedFrame("gui-text-faded", faded.rgba, Width, Height);
    EXPECT_GT(left, 40) << saved;
    EXPECT_EQ(right, 0) << saved;

    text->InvalidateText();
    const Frame none = Draw();
    int ink = 0;
    for (int row = 0; row < Height; ++row)
        for (int x = 0; x < Width; ++x) ink += none.Background(x, row) ? 0 : 1;
    EXPECT_EQ(ink, 0) << "frame saved as " << QeTest::saveFailedFrame("gui-text-invalidated", none.rgba, Width, Height);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
