#include "wob/WOB_GUI/rig/MsgBoxRig.h"

#include "wob/GUI/support/MovieFiles.h"

#include "qe/TypeInfo.h"

namespace MenuRig {

namespace {

const char* FlatColorEffect()
{
    return "// QEBEGIN vs\nattribute vec4 pos;\nuniform mat4 worldViewProjection;\n"
           "void main() { gl_Position = pos * worldViewProjection; }\n// QEEND\n"
           "// QEBEGIN ps\nprecision mediump float;\nuniform vec4 color;\n"
           "void main() { gl_FragColor = vec4(color.rgb, 1.0); }\n// QEEND\n"
           "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
           "PixelShader = compile ps_2_0 ps(); } }\n";
}

QeModel::Node Placed(QeModel::Node node, float x, float y, float z = 0)
{
    node.matrix[12] = x;
    node.matrix[13] = y;
    node.matrix[14] = z;
    return node;
}

std::string WindowModel()
{
    Qe::TypeInfo::update();
    QeModel::Model model;
    auto flat = [&](const char* name, const float color[3]) {
        QeModel::EffectMaterialDesc material;
        material.name = name;
        material.sourceBlock = 1;
        material.vectors.push_back({"color", {color[0], color[1], color[2], 1}});
        model.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(material)});
    };
    flat("darkMat", BlacknessColor);
    flat("windowMat", WindowColor);
    model.components.push_back(QeModel::QemWriter::shaderPrograms({""}));
    model.components.push_back(QeModel::QemWriter::rawBlocks({"", FlatColorEffect()}));
    auto quad = [&](float w, float h, uint32_t material) {
        QeModel::PrimitiveDesc desc;
        desc.shape = QeModel::PrimitiveDesc::Quad;
        desc.size[0] = w;
        desc.size[1] = h;
        desc.material = material;
        model.meshes.push_back(QeModel::QemWriter::primitiveMesh(desc));
    };
    quad(40, 40, 0);
    quad(10, 6, 1);

    model.root.name = "root";
    model.root.children.push_back(
        Placed(QeModel::QemWriter::perspectiveCamera("Cam_GUI", 1.5707964f, 16.0f / 9.0f, 1.0f, 100.0f), 0, 0, 10));
    QeModel::Node blackness;
    blackness.type = QeModel::Transformable_Mesh;
    blackness.name = "blackness";
    blackness.mesh = 0;
    model.root.children.push_back(blackness);
    QeModel::Node window;
    window.type = QeModel::Transformable_Mesh;
    window.name = "window";
    window.mesh = 1;
    model.root.children.push_back(Placed(window, 0, 0, 1));
    model.root.children.push_back(Placed(QeModel::QemWriter::rectangle("msgRect", 8, 2), 0, 1.5f, 1.05f));
    model.root.children.push_back(Placed(QeModel::QemWriter::rectangle("windowRect", 10, 6), 0, 0, 1.05f));
    const char* dummies[3] = {"dummy_button01", "dummy_button02", "dummy_button03"};
    for (int i = 0; i < 3; ++i) {
        QeModel::Node dummy;
        dummy.name = dummies[i];
        model.root.children.push_back(Placed(dummy, ButtonDummyX[i], ButtonDummyY, 1.1f));
    }
    QeModel::Node animated;
    animated.name = "animDummy";
    model.root.children.push_back(animated);
    return GUITest::ModelFile(model);
}

std::string ButtonModel()
{
    Qe::TypeInfo::update();
    QeModel::Model model;
    model.root.name = "buttonRoot";
    model.root.children.push_back(QeModel::QemWriter::rectangle("btnRect", 2, 1));
    model.root.children.push_back(QeModel::QemWriter::rectangle("bgRect", 2, 1));
    model.root.children.push_back(QeModel::QemWriter::rectangle("captionRect", 2, 1));
    QeModel::Node animated;
    animated.name = "buttonDummy";
    model.root.children.push_back(animated);
    return GUITest::ModelFile(model);
}

std::string Clips(const std::string& target, std::vector<QeAnim::Clip> clips, int length)
{
    QeAnim::Animation animation;
    animation.framesPerSecond = 10;
    animation.length = length;
    animation.clips = std::move(clips);
    QeAnim::Node node;
    node.key = 0x200000;  // spaces, by name
    node.name = target;
    node.channel.type = QeAnim::Linear_Point3_float;
    node.channel.rows = {{0, 0, 0, 0}, {static_cast<float>(length), 0, 0, 0}};
    animation.nodes.push_back(node);
    return GUITest::ClipFile(animation);
}

std::string ButtonBlock(const std::string& name)
{
    return "    " + name + " = { Class = cGUIQEModelNode File = msgbox_button.qem PosDummy = dummy_button02\n"
           "      Caption = { Class = cGUIQEDynamicTextNode Rectangle = captionRect Font = test.guifont FontSize = 40 }\n"
           "      Area = { Class = cGUIQERectangleAreaNode Rectangle = btnRect }\n"
           "      ButtonBG = { Class = cGUIQERectangleAreaNode Rectangle = bgRect }\n"
           "      Anim = { Class = cGUIQEAnimNode File = msgbox_button.qea } }\n";
}

std::string WindowMovie()
{
    return "Root = { Class = cGUIQEModelNode File = msgbox.qem\n"
           "  Anim = { Class = cGUIQEAnimNode File = msgbox.qea }\n"
           "  Blackness = { Class = cGUIQEGroupNode\n"
           "    Anim = { Class = cGUIQEAnimNode File = msgbox.qea } }\n"
           "  ButtonLine = { Class = cGUIQEGroupNode }\n"
           "  Window = { Class = cGUIQEGroupNode\n"
           "    Msg = { Class = cGUIQEDynamicTextNode Rectangle = msgRect Font = test.guifont FontSize = 40 }\n"
           "    Area = { Class = cGUIQERectangleAreaNode Rectangle = windowRect }\n" +
           ButtonBlock("Button00") + ButtonBlock("Button01") +
           "  }\n"
           "}\n";
}

} // namespace

std::string MsgBoxLayerBlock(const std::string& keys)
{
    std::string text = "MsgBoxLayer = {\n  Class = cGUIMsgBoxLayer\n  Priority = 100\n";
    text += keys;
    if (!keys.empty() && keys.back() != '\n') text += "\n";
    return text + "}\n";
}

GuiPackages WithMsgBox(GuiPackages packages, const std::string& layerKeys)
{
    packages.config["msgbox_screen.cfg"] = WindowMovie();
    packages.config["layers.cfg"] = MsgBoxLayerBlock(layerKeys);
    packages.graphics["msgbox.qem"] = WindowModel();
    packages.graphics["msgbox.qea"] = Clips("animDummy", {{"in", 0, 5}, {"out", 5, 10}}, 10);
    packages.graphics["msgbox_button.qem"] = ButtonModel();
    packages.graphics["msgbox_button.qea"] = Clips("buttonDummy", {{"default", 0, 2}, {"select", 2, 4}}, 4);
    return packages;
}

} // namespace MenuRig
