/*
 * Makes the files of a message box in memory and adds them to a set of packages. WithMsgBox
 * gathers the parts: models built node by node, clip files, small grey textures and the
 * configuration text of the movie and its layer. The parts find each other by name only, as the
 * movie text refers to rectangles, planes and dummies that the model functions create and to files
 * under the keys WithMsgBox uses. A renamed node or file therefore has to change in both places.
 */
#include "wob/WOB_GUI/rig/MsgBoxRig.h"

#include "wob/GUI/support/MovieFiles.h"

#include "qe/TypeInfo.h"

namespace MenuRig {

// Elements 12 to 14 hold the translation and are overwritten, not added to. The rest of the matrix
// stays, so a scale set beforehand survives. The node is taken by value, which leaves the caller's
// copy unchanged.
QeModel::Node Placed(QeModel::Node node, float x, float y, float z)
{
    node.matrix[12] = x;
    node.matrix[13] = y;
    node.matrix[14] = z;
    return node;
}

void AddTexturedQuad(QeModel::Model& model, const char* material, int priority, const char* name, float width,
                     float height, float x, float y, float z)
{
    QeModel::EffectMaterialDesc desc;
    desc.name = material;
    desc.sourceBlock = 2;
    desc.priority = priority;
    for (const char* v : {"alpha", "fadeHorizontal", "fadeVertical"}) desc.vectors.push_back({v, {1, 1, 1, 1}});
    desc.textures = {"textureSampler"};
    // The material and the mesh are appended first and then referred to as the last entry, size()
    // - 1. In a model that already has two materials, the new quad uses index 2.
    model.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(desc)});
    QeModel::PrimitiveDesc quad;
    quad.shape = QeModel::PrimitiveDesc::Quad;
    quad.material = static_cast<uint32_t>(model.materials.size() - 1);
    model.meshes.push_back(QeModel::QemWriter::primitiveMesh(quad));
    QeModel::Node node;
    node.type = QeModel::Transformable_Mesh;
    node.name = name;
    node.mesh = static_cast<uint32_t>(model.meshes.size() - 1);
    // Elements 0 and 5 scale the quad in x and y, and Placed then fills in only the position.
    node.matrix[0] = width;
    node.matrix[5] = height;
    model.root.children.push_back(Placed(node, x, y, z));
}

// Starts from the movie kit's model and adds what the window movie refers to. With the camera at z
// = 10 looking down -z, the depths stack towards the viewer: darkened plane at 0, window at 1,
// text and area rectangles at 1.05, button dummies at 1.1. Changing one depth can put a part
// behind another.
QeModel::Model MsgBoxWindowModel()
{
    QeModel::Model model = GUITest::MovieModel();
    AddTexturedQuad(model, "windowMat", 3, "window", 10, 6, 0, 0, 1);
    // Only a direct child of the root named "plane" is resized; the "window" quad just added keeps
    // its 10 x 6.
    for (QeModel::Node& node : model.root.children)
        if (node.name == "plane") node.matrix[0] = node.matrix[5] = 40;

    model.root.children.push_back(
        Placed(QeModel::QemWriter::perspectiveCamera("Cam_GUI", 1.5707964f, 16.0f / 9.0f, 1.0f, 100.0f), 0, 0, 10));
    model.root.children.push_back(Placed(QeModel::QemWriter::rectangle("msgRect", 8, 2), 0, 1.5f, 1.05f));
    model.root.children.push_back(Placed(QeModel::QemWriter::rectangle("windowRect", 10, 6), 0, 0, 1.05f));
    const char* dummies[3] = {"dummy_button01", "dummy_button02", "dummy_button03"};
    for (int i = 0; i < 3; ++i) {
        QeModel::Node dummy;
        dummy.name = dummies[i];
        model.root.children.push_back(Placed(dummy, ButtonDummyX[i], ButtonDummyY, 1.1f));
    }
    QeModel::Node animated;
    // It stays at the origin and draws nothing; it exists as the target of the clips in
    // "msgbox.qea", which name it.
    animated.name = "animDummy";
    model.root.children.push_back(animated);
    return model;
}

// Lengths and clip bounds are in frames. At 10 frames a second a length of 10 lasts one second,
// and a clip from 0 to 5 lasts half a second.
std::string MsgBoxClips(const std::string& target, std::vector<QeAnim::Clip> clips, int length)
{
    QeAnim::Animation animation;
    animation.framesPerSecond = 10;
    animation.length = length;
    animation.clips = std::move(clips);
    QeAnim::Node node;
    node.key = 0x200000;  // spaces, by name
    node.name = target;
    node.channel.type = QeAnim::Linear_Point3_float;
    // Each row is a time followed by x, y and z. The first and last frame hold the same zero
    // position, so the target does not move while a clip plays.
    node.channel.rows = {{0, 0, 0, 0}, {static_cast<float>(length), 0, 0, 0}};
    animation.nodes.push_back(node);
    return GUITest::ClipFile(animation);
}

namespace {

// The rectangle names are the ones ButtonBlock refers to, and "buttonDummy" is the target of the
// clips in "msgbox_button.qea".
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

// Every block made here names "dummy_button02", the middle place, so Button00 and Button01 share
// one position in the configuration.
std::string ButtonBlock(const std::string& name)
{
    return "    " + name + " = { Class = cGUIQEModelNode File = msgbox_button.qem PosDummy = dummy_button02\n"
           "      Caption = { Class = cGUIQEDynamicTextNode Rectangle = captionRect Font = test.guifont FontSize = 40 }\n"
           "      Area = { Class = cGUIQERectangleAreaNode Rectangle = btnRect }\n"
           "      ButtonBG = { Class = cGUIQERectangleAreaNode Rectangle = bgRect }\n"
           "      Anim = { Class = cGUIQEAnimNode File = msgbox_button.qea } }\n";
}

// The button blocks sit inside the Window group, which puts them at "Root.Window.Button00" and
// "Root.Window.Button01". The "msgbox.qea" clips are used twice, once for the root and once for
// the Blackness group, so that each has an Anim node of its own.
std::string WindowMovie()
{
    return "Root = { Class = cGUIQEModelNode File = msgbox.qem\n"
           "  Anim = { Class = cGUIQEAnimNode File = msgbox.qea }\n"
           "  Hidden = { Class = cGUIQESpaceOwnerNode SpaceName = button Hidden = 1 }\n"
           "  Blackness = { Class = cGUIQEGroupNode\n"
           "    Plane = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = msgbox_dark.tga }\n"
           "    Anim = { Class = cGUIQEAnimNode File = msgbox.qea } }\n"
           "  ButtonLine = { Class = cGUIQEGroupNode }\n"
           "  Window = { Class = cGUIQEGroupNode\n"
           "    Plane = { Class = cGUIQEPlaneNode Plane = window DefaultTextureName = msgbox_window.tga }\n"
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
    // A line break is added only if the keys lack one, so the closing brace starts its own line;
    // empty keys add nothing.
    if (!keys.empty() && keys.back() != '\n') text += "\n";
    return text + "}\n";
}

// `packages` is a copy, so the caller's set stays as it was. Entries that already have one of
// these names are replaced, "layers.cfg" included.
GuiPackages WithMsgBox(GuiPackages packages, const std::string& layerKeys)
{
    packages.config["msgbox_screen.cfg"] = WindowMovie();
    packages.config["layers.cfg"] = MsgBoxLayerBlock(layerKeys);
    packages.graphics["msgbox.qem"] = GUITest::ModelFile(MsgBoxWindowModel());
    packages.graphics["msgbox_dark.tga"] = GUITest::SmallTga(BlacknessGrey);
    packages.graphics["msgbox_window.tga"] = GUITest::SmallTga(WindowGrey);
    // The clips meet at frame 5: "in" covers 0 to 5 and "out" 5 to 10, half a second each. The
    // button's clips below take two frames each, or 0.2 seconds.
    packages.graphics["msgbox.qea"] = MsgBoxClips("animDummy", {{"in", 0, 5}, {"out", 5, 10}}, 10);
    packages.graphics["msgbox_button.qem"] = ButtonModel();
    packages.graphics["msgbox_button.qea"] = MsgBoxClips("buttonDummy", {{"default", 0, 2}, {"select", 2, 4}}, 4);
    return packages;
}

} // namespace MenuRig
