#pragma once
// The files of the UI movie tests and the movie fuzz target, made in code:
// a model written with the model writer, a clip file written with the clip
// writer, a font file and small textures.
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
#include "support/SmallImages.h"
#include "wob/GUI/support/TestFonts.h"

#include "qe/TypeInfo.h"
#include "qeanim/QeaWriter.h"
#include "qemodel/QemWriter.h"

#include <string>
#include <vector>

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

// The plane's: its texture as it is.
inline const char* MoviePlaneEffect()
{
    return "// QEBEGIN vs\nattribute vec4 pos;\nattribute vec2 tex0;\nuniform mat4 worldViewProjection;\n"
           "varying vec2 uv;\nvoid main() { uv = tex0; gl_Position = pos * worldViewProjection; }\n// QEEND\n"
           "// QEBEGIN ps\nprecision mediump float;\nuniform sampler2D textureSampler;\nvarying vec2 uv;\n"
           "void main() { gl_FragColor = vec4(texture2D(textureSampler, uv).rgb, 1.0); }\n// QEEND\n"
           "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
           "PixelShader = compile ps_2_0 ps(); } }\n";
}

// The model as written into "ui.qem"; tests add spaces of their own.
inline QeModel::Model MovieModel()
{
    Qe::TypeInfo::update();
    QeModel::Model model;
    auto material = [&](const char* name, std::vector<const char*> vectors, bool texture, uint32_t priority,
                        uint32_t source = 1) {
        QeModel::EffectMaterialDesc d;
        d.name = name;
        d.sourceBlock = source;
        d.priority = priority;
        for (const char* v : vectors) d.vectors.push_back({v, {1, 1, 1, 1}});
        if (texture) d.textures = {"textureSampler"};
        model.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(d)});
    };
    material("text", {"alpha", "color", "fadeHorizontal", "fadeVertical"}, true, 0);
    material("planeMat", {"alpha", "fadeHorizontal", "fadeVertical"}, true, 2, 2);
    material("buttonMat", {"color"}, false, 3);
    model.components.push_back(QeModel::QemWriter::shaderPrograms({"", ""}));
    model.components.push_back(QeModel::QemWriter::rawBlocks({"", MovieEffect(), MoviePlaneEffect()}));
    // Unit quads facing +z with texture coordinates.
    for (uint32_t materialIndex : {1u, 2u}) {
        QeModel::PrimitiveDesc quad;
        quad.shape = QeModel::PrimitiveDesc::Quad;
        quad.material = materialIndex;
        model.meshes.push_back(QeModel::QemWriter::primitiveMesh(quad));
    }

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
    return model;
}

inline std::string ModelFile(const QeModel::Model& model)
{
    const QeModel::Bytes bytes = QeModel::QemWriter::write(model);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string MovieModelFile()
{
    return ModelFile(MovieModel());
}

// The clips as written into "ui.qea"; tests add clips of their own.
inline QeAnim::Animation MovieClips()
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
    return animation;
}

inline std::string ClipFile(const QeAnim::Animation& animation)
{
    QeAnim::Bytes bytes;
    QeAnim::QeaWriter::write(animation, bytes);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string MovieClipFile()
{
    return ClipFile(MovieClips());
}

// A 2 x 2 32-bit TGA of one colour.
inline std::string SmallTga(unsigned char value = 0x7f) { return QeTest::SmallTga(value); }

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

} // namespace GUITest
