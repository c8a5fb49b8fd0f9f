#pragma once
// The kit of the UI movie tests: a GUI root over memory files holding a
// model written with the model writer, a clip file written with the clip
// writer, a font file and a small texture, and movies written by the tests
// next to them.
//
// The model "ui.qem" (the root space "root"):
//   box      a 4 x 1 rectangle at (0, 0, 0): texts are laid out in it
//   clip     a 2 x 2 rectangle at (10, 0, 0)
//   dummy    a plain space at (1, 2, 0), the clip file moves it along x
//   plane    a quad drawn with "planeMat" ("textureSampler", the fades, no
//            "color"; priority 2)
//   button   a quad drawn with "buttonMat" ("color"; priority 3)
//   text     is a material only: the text material of the library
// The clip file "ui.qea": 10 frames a second, clip "a" frames 0-10, clip "b"
// frames 10-20, the dummy's x = the time in seconds.
#include "wob/GUI/support/GUIFixture.h"
#include "wob/GUI/support/TestFonts.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GraphicsLib.h"
#include "qe/Scene.h"
#include "qe/TypeInfo.h"
#include "qeanim/QeaWriter.h"
#include "qemodel/QemWriter.h"

#include <map>
#include <string>

namespace GUITest {

// One effect for every material of the model: the parameters the GUI writes
// are real uniforms.
inline const char* MovieEffect()
{
    return "// QEBEGIN vs\nattribute vec4 pos;\nattribute vec2 tex0;\nuniform mat4 worldViewProjection;\n"
           "varying vec2 uv;\nvoid main() { uv = tex0; gl_Position = pos * worldViewProjection; }\n// QEEND\n"
           "// QEBEGIN ps\nprecision mediump float;\nuniform sampler2D textureSampler;\nuniform vec4 color;\n"
           "uniform vec4 alpha;\nuniform vec4 fadeHorizontal;\nuniform vec4 fadeVertical;\nvarying vec2 uv;\n"
           "void main() { gl_FragColor = texture2D(textureSampler, uv) * vec4(color.rgb, alpha.x)"
           " + 0.0 * (fadeHorizontal + fadeVertical); }\n// QEEND\n"
           "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
           "PixelShader = compile ps_2_0 ps(); } }\n";
}

inline std::string MovieModelFile()
{
    Qe::TypeInfo::update();
    QeModel::Model model;
    auto material = [&](const char* name, std::vector<const char*> vectors, bool texture, uint32_t priority) {
        QeModel::EffectMaterialDesc d;
        d.name = name;
        d.sourceBlock = 1;
        d.priority = priority;
        for (const char* v : vectors) d.vectors.push_back({v, {1, 1, 1, 1}});
        if (texture) d.textures = {"textureSampler"};
        model.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(d)});
    };
    material("text", {"alpha", "color", "fadeHorizontal", "fadeVertical"}, true, 0);
    material("planeMat", {"alpha", "fadeHorizontal", "fadeVertical"}, true, 2);
    material("buttonMat", {"color"}, false, 3);
    model.components.push_back(QeModel::QemWriter::shaderPrograms({"", ""}));
    model.components.push_back(QeModel::QemWriter::rawBlocks({"", MovieEffect()}));
    model.meshes.push_back({{0, 0, 0, 2}, {QeModel::QemWriter::quad(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1)}});
    model.meshes.push_back({{0, 0, 0, 2}, {QeModel::QemWriter::quad(-0.5f, -0.5f, 0.5f, 0.5f, 2, 1)}});

    model.root.name = "root";
    model.root.children.push_back(QeModel::QemWriter::rectangle("box", 4, 1));
    QeModel::Node clip = QeModel::QemWriter::rectangle("clip", 2, 2);
    clip.matrix[12] = 10;
    model.root.children.push_back(clip);
    QeModel::Node dummy;
    dummy.name = "dummy";
    dummy.matrix[12] = 1;
    dummy.matrix[13] = 2;
    model.root.children.push_back(dummy);
    QeModel::Node plane;
    plane.type = QeModel::Transformable_Mesh;
    plane.name = "plane";
    plane.mesh = 0;
    model.root.children.push_back(plane);
    // The text material is used by no surface: a material library lists it.
    QeModel::Node library;
    library.type = QeModel::Transformable_MaterialLib;
    library.name = "materials";
    library.materials = {0};
    model.root.children.push_back(library);
    QeModel::Node button;
    button.type = QeModel::Transformable_Mesh;
    button.name = "button";
    button.mesh = 1;
    model.root.children.push_back(button);
    const QeModel::Bytes bytes = QeModel::QemWriter::write(model);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string MovieClipFile()
{
    QeAnim::Animation animation;
    animation.framesPerSecond = 10;
    animation.length = 20;
    animation.clips = {{"a", 0, 10}, {"b", 10, 20}};
    QeAnim::Node node;
    node.key = 0x200000;  // spaces, by name
    node.name = "dummy";
    node.channel.type = QeAnim::Linear_Point3_float;
    node.channel.rows = {{0, 0, 2, 0}, {20, 2, 2, 0}};
    animation.nodes.push_back(node);
    QeAnim::Bytes bytes;
    QeAnim::QeaWriter::write(animation, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A 2 x 2 32-bit TGA of one colour.
inline std::string MovieTga(unsigned char value = 0x7f)
{
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 2;
    t[14] = 2;
    t[16] = 32;
    t[17] = 8;
    t += std::string(16, static_cast<char>(value));
    return t;
}

// A font file of 20-pixel lines whose glyphs are cells 10 wide, upper-case
// letters (A-Z, U+00C0-U+00DE) 20 wide: a width tells the case.
inline std::string MovieFont()
{
    GuiFont::GuiFontWriter writer;
    writer.SetTexture(2, 64, 64, std::vector<uint8_t>(64 * 64 * 4, 0xFF));
    writer.SetLineHeight(20);
    writer.AddGlyph(0, 0, 0, 10);
    for (unsigned c = 33; c < 256; ++c) {
        const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        writer.AddGlyph(static_cast<uint16_t>(c), 10, 0, upper ? 20 : 10);
    }
    const std::vector<uint8_t> bytes = writer.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Texts by key for static texts.
class MovieHolder : public TestParamHolder {
public:
    Qe::PureUcs2 GetText(const Qe::PureString& key) const override
    {
        auto it = texts.find(std::string(key.data() ? key.data() : "", static_cast<size_t>(key.length())));
        return it == texts.end() ? Qe::PureUcs2(u"") : Qe::PureUcs2(it->second.c_str());
    }
    std::map<std::string, std::u16string> texts;
};

class MovieFixture : public GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        files.add("gui/gfx/ui.qem", MovieModelFile());
        files.add("gui/gfx/ui.qea", MovieClipFile());
        files.add("gui/gfx/pic.tga", MovieTga(0x7f));
        files.add("gui/gfx/other.tga", MovieTga(0x20));
        files.add("gui/fonts/test.guifont", MovieFont());
        files.add("gui/init.cfg", "MaterialLib = { File = ui.qem TextMaterial = text }\n"
                                  "Fonts = { Type = QE File = test.guifont }\n");
        holder = new MovieHolder();
        holder->initCfgName = "gui/init.cfg";
        root.Initialize(holder);
    }

    cGraphicsLib& lib() { return root.GetGraphicsLib(); }

    // The movie "gui/<name>" holding `text`, initialised, its files loaded
    // by the library and post-initialised, as a screen builds its movie.
    Qe::SharedPointer<cGUIQEMovie> Load(const std::string& name, const std::string& text, bool post = true)
    {
        files.add(("gui/" + name).c_str(), text);
        Qe::SharedPointer<cGUIQEMovie> movie(new cGUIQEMovie());
        movie->Initialize(name.c_str(), holder->loadRepository, &lib(), &scene);
        lib().Initialize(false);
        lib().Upload();
        if (post) movie->PostInitialize();
        return movie;
    }

    // The instance of model node `node` the next GetModel hands out.
    Qe::Fp::Model* NextInstance(int node)
    {
        const cGraphicsLib::sModelRef ref = lib().GetModel(node);
        lib().ReleaseModel(ref);
        return ref.instance ? ref.instance->GetModel() : nullptr;
    }

    MovieHolder* holder = nullptr;
    GUI::cGUI root;
    Qe::Fp::Scene scene;
};

} // namespace GUITest
