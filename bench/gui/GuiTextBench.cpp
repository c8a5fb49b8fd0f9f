// A screen of text: 24 text objects of 100 characters wrapped in their
// rectangles (about 2,400 glyphs), laid out and meshed with SetText, and
// with SetScaleText from 30 down to 20, beside a bare loop that takes each
// character's glyph record and writes its four vertices and six indices
// without wrapping or aligning. The meshes go into buffers on the
// recording GL table, as they would into the driver's.
#include "support/InTurns.h"
#include "wob/GUI/support/GUITestHolder.h"

#include "GUI/Font/GUIQEFont.h"
#include "GUI/GUI.h"
#include "GUI/RenderableTextObject.h"
#include "GuiFontWriter.h"
#include "qe/Display.h"
#include "qe/EffectMaterial.h"
#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"
#include "qe/HelperShapes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ObjectCount = 24;
constexpr int TextLength = 100;

class BenchHolder : public GUITest::TestParamHolder {
public:
    Qe::GraphicsContext* GetGraphicsContext() const override { return context; }
    Qe::GraphicsContext* context = nullptr;
};

struct Screen {
    Qe::GlRecorder recorder;
    Qe::Display display{Qe::DisplayConfig{64, 64}};
    Qe::GraphicsContext context{display, nullptr};
    GUI::cGUI root;
    GUI::cGUIQEFont font;
    Qe::Fp::Transformable_MaxRectangle rect;
    Qe::SharedPointer<Qe::EffectMaterial> material{new Qe::EffectMaterial};
    std::vector<cRenderableTextObject*> objects;
    std::vector<std::u16string> texts;
    std::vector<GUI::cGUITextCreator::sVertex> vertices;
    std::vector<u16> indices;

    Screen()
    {
        recorder.keepCalls = false;
        auto* holder = new BenchHolder;
        holder->context = &context;
        root.Initialize(holder);

        // Printable ASCII, advances 6 to 14 pixels, 24-pixel lines.
        GuiFont::GuiFontWriter writer;
        writer.SetLineHeight(24);
        for (int c = 32; c < 127; ++c) {
            const uint16_t advance = static_cast<uint16_t>(6 + c % 9);
            writer.AddCell(static_cast<uint16_t>(c), advance, std::vector<uint8_t>(size_t{advance} * 24 * 4, 0xFF));
        }
        std::string error;
        writer.PackCells(256, error);
        const std::vector<uint8_t> bytes = writer.Bytes();
        font.Load(bytes.data(), static_cast<s64>(bytes.size()), "bench");

        for (const char* name : {"alpha", "color", "fadeHorizontal", "fadeVertical", "textureSampler"}) {
            Qe::EffectMaterial::Parameter& p = material->parameters.add();
            p.name = name;
            p.kind = std::string(name) == "textureSampler" ? Qe::EffectMaterial::Kind_Texture
                                                           : Qe::EffectMaterial::Kind_Float4;
        }
        rect.width = 3;
        rect.length = 0.8f;
        const std::u16string words = u"Extra ball lit at the ramp, jackpot ready: shoot the left orbit twice now ";
        for (int i = 0; i < ObjectCount; ++i) {
            cRenderableTextObject* object = root.GetGraphicsLib().GetTextObject(0, false);
            object->Init(&font, &rect, 12, material.get(), true);
            objects.push_back(object);
            std::u16string text;
            while (text.size() < TextLength) text += words.substr(static_cast<size_t>(i) % 7);
            texts.push_back(text.substr(0, TextLength));
        }
        vertices.resize(size_t{ObjectCount} * TextLength * 4);
        indices.resize(size_t{ObjectCount} * TextLength * 6);
    }

    // Each character's glyph record and quad, no wrapping or aligning.
    bool Bare()
    {
        size_t v = 0, n = 0;
        const float scale = 12 * 0.01f / font.GetFontHeight();
        for (const std::u16string& text : texts) {
            float pen = 0;
            for (char16_t c : text) {
                const GUI::sGlyphInfo& g = *font.GetGlyphInfo(c);
                const float w = g.advance * scale;
                const u16 base = static_cast<u16>(v);
                vertices[v++] = {pen, 0, 0, g.left, g.top};
                vertices[v++] = {pen, -0.12f, 0, g.left, g.bottom};
                vertices[v++] = {pen + w, -0.12f, 0, g.right, g.bottom};
                vertices[v++] = {pen + w, 0, 0, g.right, g.top};
                const u16 order[6] = {1, 2, 0, 2, 3, 0};
                for (u16 k : order) indices[n++] = static_cast<u16>(base + k);
                pen += w;
            }
            v = 0;  // each text its own mesh, as the objects have
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        return true;
    }
};

// The screen laid out by `layout` (one object, one text) beside the bare
// loop, in turns.
template <class Layout>
void RunScreen(benchmark::State& state, Layout layout)
{
    Screen screen;
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            for (size_t i = 0; i < ObjectCount; ++i)
                layout(*screen.objects[i], Qe::PureUcs2(screen.texts[i].c_str()));
            return screen.objects[0]->GetRenderable().indexCount > 0;
        },
        [&] { return screen.Bare(); }, ours, bare, "no mesh was built");
    QeBench::reportPairedRatio(state, ours, bare);
}

void BM_GuiTextScreen_SetText(benchmark::State& state)
{
    RunScreen(state, [](cRenderableTextObject& object, Qe::PureUcs2 text) {
        object.SetText(text, GUI::eAlign_Top, GUI::eAlign_Left, 0, true, 0);
    });
}
BENCHMARK(BM_GuiTextScreen_SetText)->Unit(benchmark::kMillisecond);

void BM_GuiTextScreen_SetScaleText(benchmark::State& state)
{
    RunScreen(state, [](cRenderableTextObject& object, Qe::PureUcs2 text) {
        object.SetScaleText(text, GUI::eAlign_Top, GUI::eAlign_Left, 30, 20, 0, true, 0);
    });
}
BENCHMARK(BM_GuiTextScreen_SetScaleText)->Unit(benchmark::kMillisecond);

} // namespace
