// A screen of text: 24 text objects of 100 characters wrapped in their
// rectangles (about 2,400 glyphs), laid out and meshed with SetText, and
// with SetScaleText from 30 down to 20, beside a bare loop that takes each
// character's glyph record and writes its four vertices and six indices
// without wrapping or aligning. The meshes go into buffers on the
// recording GL table, as they would into the driver's.
//
// The same screen drawn through the scene under an orthographic camera
// with the GUI text effect (data/shaders/gui_text.fx), beside a bare loop
// issuing the same binds and draws by hand: program, the text's matrix and
// material values, font texture, buffers, attributes, one draw per text.
//
// A list box of 1,000 items coasting after a flick, every row of a passing
// item repainted with two texts, beside the same texts laid out with bare
// SetText calls.
#include "support/InTurns.h"
#include "wob/GUI/support/GUITestHolder.h"

#include "GUI/Components/GUIListBox.h"
#include "GUI/Font/GUIQEFont.h"
#include "GUI/GUI.h"
#include "GUI/RenderableTextObject.h"
#include "GuiFontWriter.h"
#include "qe/BitmapRepository.h"
#include "qe/Camera.h"
#include "qe/Display.h"
#include "qe/EffectMaterial.h"
#include "qe/GlRecorder.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/HelperShapes.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/Scene.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qemodel/Description.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int ObjectCount = 24;
constexpr int TextLength = 100;

// The GUI text effect, from the model fixture that carries it.
bool LoadTextModel(Qe::Fp::Model& model)
{
    Qe::TypeInfo::update();
    std::ifstream in(std::string(QE_BENCH_DATA_DIR) + "/models/gui_text.cfg", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QeModel::Model description;
    std::string error;
    if (!QeModel::readDescription(text, "gui_text.cfg", QE_BENCH_DATA_DIR, description, error)) return false;
    const QeModel::Bytes bytes = QeModel::QemWriter::write(description);
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    return model.loadWithHeader("gui_text.qem", stream, nullptr, nullptr) && model.findMaterialByName("guiText");
}

struct Screen {
    Qe::GlRecorder recorder;
    Qe::Display display{Qe::DisplayConfig{64, 64}};
    Qe::GraphicsContext context{display, nullptr};
    Qe::Fp::Model model;
    GUI::cGUIQEFont font;  // outlives the texts drawn with it
    std::unique_ptr<GUI::cGUI> root = std::make_unique<GUI::cGUI>();
    Qe::Fp::Transformable_MaxRectangle rect;
    Qe::SharedPointer<Qe::EffectMaterial> material{new Qe::EffectMaterial};
    std::vector<cRenderableTextObject*> objects;
    std::vector<std::u16string> texts;
    std::vector<GUI::cGUITextCreator::sVertex> vertices;
    std::vector<u16> indices;
    bool loaded = true;

    // With `effect`, the texts use the GUI text effect and the font is on
    // the context, ready to draw; else a material of the right parameters
    // made by hand.
    explicit Screen(bool effect = false)
    {
        recorder.keepCalls = false;
        // The recording table answers for any uniform; the text effect
        // declares only its own and the matrix it is fed, and reads the
        // position and texture coordinate at 0 and 1.
        for (const char* name : {"world", "worldInverseTranspose", "worldView", "worldViewInverse",
                                 "worldCameraPosition", "viewInverse", "viewProjection", "worldViewThirdRow",
                                 "jointMatrices"})
            recorder.absentUniforms.add(name);
        recorder.presentAttributes.add("pos");
        recorder.presentAttributes.add("tex0");
        auto* holder = new GUITest::TestParamHolder;
        holder->graphicsContext = &context;
        root->Initialize(holder);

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
        Qe::Material* textMaterial = material.get();
        if (effect) {
            loaded = LoadTextModel(model);
            if (loaded) textMaterial = model.findMaterialByName("guiText");
            Qe::bitmapRepository.updateBitmapManagers();
            Qe::materialRepository.updateMaterialManagers();
            font.Upload(context, false);
        }
        rect.width = 3;
        rect.length = 0.8f;
        const std::u16string words = u"Extra ball lit at the ramp, jackpot ready: shoot the left orbit twice now ";
        for (int i = 0; i < ObjectCount; ++i) {
            cRenderableTextObject* object = root->GetGraphicsLib().GetTextObject(0, false);
            object->Init(&font, &rect, 12, textMaterial, true);
            // Four columns of six, as a menu lays its texts out.
            Qe::Matrix_float at = Qe::Matrix_float::identity;
            at.m[12] = -4.5f + 3.0f * static_cast<float>(i % 4);
            at.m[13] = 2.0f - 0.8f * static_cast<float>(i / 4);
            object->SetWorldMatrix(at);
            objects.push_back(object);
            std::u16string text;
            while (text.size() < TextLength) text += words.substr(static_cast<size_t>(i) % 7);
            texts.push_back(text.substr(0, TextLength));
        }
        vertices.resize(size_t{ObjectCount} * TextLength * 4);
        indices.resize(size_t{ObjectCount} * TextLength * 6);
    }
    ~Screen()
    {
        root.reset();  // the texts leave the context before the materials go
        Qe::materialRepository.shutdown();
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

// ---- drawing ---------------------------------------------------------------------

// What one text's draw binds: read from a frame the scene drew.
struct DrawCall {
    cRenderableTextObject* object;
    GLuint arrayBuffer, elementBuffer;
    GLsizei count;
};

// The screen drawn through the scene beside a bare loop that issues the
// same binds and draws by hand.
void BM_GuiTextScreen_Draw(benchmark::State& state)
{
    Screen screen(true);
    if (!screen.loaded) {
        state.SkipWithError("the text effect's model did not load");
        return;
    }
    for (size_t i = 0; i < ObjectCount; ++i)
        screen.objects[i]->SetText(Qe::PureUcs2(screen.texts[i].c_str()), GUI::eAlign_Top, GUI::eAlign_Left, 0,
                                   true, 0);
    Qe::Graphics graphics(screen.context);
    Qe::Fp::OrthoCamera camera;
    camera.orthoFrustum.set(-6, 6, -2.4f, 2.4f, -1, 1);
    graphics.setCamera(camera);
    Qe::Fp::Scene scene;
    scene.cullingEnabled = false;  // orthographic cameras do not cull
    for (cRenderableTextObject* object : screen.objects) object->AddRenderableTo(&scene);

    // One frame recorded: the program, the font texture and each text's
    // buffers, in the order drawn.
    Qe::GlRecorder& recorder = screen.recorder;
    recorder.keepCalls = true;
    recorder.clear();
    scene.render_(graphics, Qe::RenderFlags{});
    GLuint program = 0, texture = 0, arrayBuffer = 0, elementBuffer = 0;
    std::vector<DrawCall> draws;
    for (const Qe::GlCall& call : recorder.calls()) {
        const std::string name = call.name;
        if (name == "glUseProgram") program = static_cast<GLuint>(call[0]);
        if (name == "glBindTexture") texture = static_cast<GLuint>(call[1]);
        if (name == "glBindBuffer" && call[0] == GL_ARRAY_BUFFER) arrayBuffer = static_cast<GLuint>(call[1]);
        if (name == "glBindBuffer" && call[0] == GL_ELEMENT_ARRAY_BUFFER) elementBuffer = static_cast<GLuint>(call[1]);
        // The k-th draw takes the k-th text's matrix and values: the scene
        // may sort them otherwise, which costs the same.
        if (name == "glDrawElements" && draws.size() < ObjectCount)
            draws.push_back({screen.objects[draws.size()], arrayBuffer, elementBuffer,
                             static_cast<GLsizei>(call[1])});
    }
    recorder.keepCalls = false;
    if (draws.size() != ObjectCount || !program || !texture) {
        state.SkipWithError("the scene did not draw every text");
        return;
    }
    const GLint wvp = recorder.uniformLocation("worldViewProjection");
    const GLint alpha = recorder.uniformLocation("alpha"), color = recorder.uniformLocation("color");
    const GLint fadeH = recorder.uniformLocation("fadeHorizontal"), fadeV = recorder.uniformLocation("fadeVertical");
    const GLint sampler = recorder.uniformLocation("textureSampler");
    const Qe::EffectMaterial& m = *screen.objects[0]->GetMaterial();
    const int iAlpha = m.findParameterIndexByName("alpha"), iColor = m.findParameterIndexByName("color");
    const int iFadeH = m.findParameterIndexByName("fadeHorizontal");
    const int iFadeV = m.findParameterIndexByName("fadeVertical");
    Qe::Matrix_float viewProjection;
    Qe::multiply(&viewProjection, &graphics.view, &graphics.projection);

    const auto bare = [&] {
        for (const DrawCall& d : draws) {
            const Qe::EffectMaterial& mat = *d.object->GetMaterial();
            const auto values = [&](int index) { return reinterpret_cast<const float*>(mat.parameters[index].value); };
            Qe::Matrix_float world;
            Qe::multiply(&world, &d.object->GetRenderable().getWorldMatrix(), &viewProjection);
            Qe::gl.useProgram(program);
            Qe::gl.uniformMatrix4fv(wvp, 1, GL_FALSE, world.m);
            Qe::gl.uniform1f(alpha, values(iAlpha)[0]);
            Qe::gl.uniform3fv(color, 1, values(iColor));
            Qe::gl.uniform4fv(fadeH, 1, values(iFadeH));
            Qe::gl.uniform4fv(fadeV, 1, values(iFadeV));
            Qe::gl.activeTexture(GL_TEXTURE0);
            Qe::gl.bindTexture(GL_TEXTURE_2D, texture);
            Qe::gl.uniform1i(sampler, 0);
            Qe::gl.bindBuffer(GL_ARRAY_BUFFER, d.arrayBuffer);
            Qe::gl.enableVertexAttribArray(0);
            Qe::gl.vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
            Qe::gl.enableVertexAttribArray(1);
            Qe::gl.vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
            Qe::gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.elementBuffer);
            Qe::gl.drawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_SHORT, nullptr);
        }
        return true;
    };
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(
        state,
        [&] {
            scene.render_(graphics, Qe::RenderFlags{});
            return scene.renderNodes.count == ObjectCount;
        },
        bare, ours, theirs, "the scene did not draw every text");
    QeBench::reportPairedRatio(state, ours, theirs);
    for (cRenderableTextObject* object : screen.objects) object->RemoveRenderableFrom(&scene);
}
BENCHMARK(BM_GuiTextScreen_Draw)->Unit(benchmark::kMillisecond);


// ---- list box ----------------------------------------------------------------------

// A leaderboard of 1,000 entries in a list box of four rows (six slots
// with the partly visible ones), each row a name and a score text, coasting
// after a flick: every item that passes repaints the six slots. Beside it,
// the same row texts laid out with bare SetText calls, in the same order.
constexpr int ListItems = 1000;
constexpr int ListSlots = 6;
constexpr int ListFrames = 120;

struct ListRows : cGUIListBox::cHandlerInterface {
    ListRows(Screen& s) : screen(s)
    {
        for (int i = 0; i < ListItems; ++i) {
            names.push_back(u"Player number " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
            scores.push_back(std::u16string(u"1,") + static_cast<char16_t>(u'0' + i % 10) + u"45,200");
        }
    }
    int GetDataSize() const override { return ListItems; }
    int Initialize(GUI::cGUIComponentGroup&, GUI::cGUITouchHandler&, cGUIQEMovieNodeOwner&) override
    {
        return ListSlots;
    }
    int OnMovieChanged(GUI::cGUIComponentGroup&, GUI::cGUITouchHandler&, cGUIQEMovieNodeOwner&) override
    {
        return ListSlots;
    }
    void SetupRow(GUI::cGUIComponentGroup&, int slot, int item, bool) override
    {
        Paint(screen, slot, item);
        if (recording) painted.push_back(item);
    }
    void SetFocused(GUI::cGUIComponentGroup&, int, int) override {}

    void Paint(Screen& s, int slot, int item) const
    {
        const bool in = item >= 0 && item < ListItems;
        s.objects[2 * slot]->SetText(Qe::PureUcs2(in ? names[item].c_str() : u""), GUI::eAlign_Top,
                                     GUI::eAlign_Left, 0, true, 0);
        s.objects[2 * slot + 1]->SetText(Qe::PureUcs2(in ? scores[item].c_str() : u""), GUI::eAlign_Top,
                                         GUI::eAlign_Right, 0, true, 0);
    }

    Screen& screen;
    std::vector<std::u16string> names, scores;
    bool recording = false;
    std::vector<int> painted;  // the items of the slots, as painted
};

void BM_GuiListBoxScroll(benchmark::State& state)
{
    Screen screen;
    auto* rows = new ListRows(screen);
    cGUIListBox::sDescriptor d;
    cGUIListBox list(nullptr, d, Qe::SharedPointer<cGUIListBox::cHandlerInterface>(rows),
                     Qe::SharedPointer<cGUIQEMovie>(), Qe::PureString(""), 1);
    cAbstractSelector::sDescriptor s;
    // The list screens' constants, with the friction of a long flick.
    s.selector = {0.1f, 50, 0.3f, 20, 8, 0, 0.5f, 0.2f, 0, false};
    s.vertical = true;
    list.m_Selector.Init(s);
    list.Initialize();
    list.PostInitialize();
    list.Activate();

    // A flick from the top at 30 items a second, then the frames.
    const auto scroll = [&] {
        list.SetSelection(0, 0);
        list.m_Selector.m_Selector.SetSelection(1.0f, 30.0f);
        list.m_Selector.m_State = cAbstractSelector::State_Animating;
        for (int f = 0; f < ListFrames; ++f) list.Update(1.0f / 60);
        return list.GetFirst() > 0;
    };
    scroll();  // the second flick starts from a scrolled list, as every timed one
    rows->recording = true;
    scroll();
    rows->recording = false;
    const std::vector<int> painted = rows->painted;
    const auto bare = [&] {
        for (size_t i = 0; i < painted.size(); ++i)
            rows->Paint(screen, static_cast<int>(i % ListSlots), painted[i]);
        return true;
    };
    std::vector<double> ours, theirs;
    QeBench::timeInTurns(state, scroll, bare, ours, theirs, "the list did not scroll");
    QeBench::reportPairedRatio(state, ours, theirs);
    state.counters["ms_per_frame"] = QeBench::median(ours) * 1e3 / ListFrames;
    state.counters["repaints"] = static_cast<double>(painted.size() / ListSlots);
}
BENCHMARK(BM_GuiListBoxScroll)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
