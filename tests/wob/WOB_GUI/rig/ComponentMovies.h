#pragma once
// The menu components' movies, made with the writers: the model
// "button.qem" (the test model's spaces plus a 2 x 1 "area", a 1.8 x 0.8
// "caption" rectangle, the emitter space "gui_particle_menu_select" and a
// 4 x 0.5 "track"), the clip file "button.qea" (10 frames a second: "in"
// 0-4, "out" 4-8, "default" 8-10, "select" 10-12, "hit" 12-14, "on" 14-16,
// "off" 16-18; 30 frames in all) and "bare.qea" (the same length, no clips
// the buttons name: clip 0 "show", 1 "hide", 2 "third"). Buttons of a
// movie are model nodes of their own under the root.
#include "wob/GUI/support/MovieFiles.h"
#include "wob/WOB_GUI/rig/MenuRig.h"
#include "support/SoundFixtures.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GraphicsLib.h"
#include "WOB_GUI/GUISFX.h"
#include "qe/Config.h"
#include "qe/Scene.h"
#include "qe/FileSystem.h"
#include "shell/SoundManager.h"

#include <vector>

#include <string>

namespace MenuRig {

inline QeModel::Model ButtonModel()
{
    QeModel::Model model = GUITest::MovieModel();
    model.root.children.push_back(QeModel::QemWriter::rectangle("area", 2, 1));
    model.root.children.push_back(QeModel::QemWriter::rectangle("caption", 1.8f, 0.8f));
    model.root.children.push_back(QeModel::QemWriter::rectangle("track", 4, 0.5f));
    QeModel::Node particles;
    particles.name = "gui_particle_menu_select";
    model.root.children.push_back(particles);
    return model;
}

inline QeAnim::Animation ButtonClips(bool named = true)
{
    QeAnim::Animation animation = GUITest::MovieClips();
    animation.length = 30;
    if (named)
        animation.clips = {{"in", 0, 4},      {"out", 4, 8}, {"default", 8, 10}, {"select", 10, 12},
                           {"hit", 12, 14},   {"on", 14, 16}, {"off", 16, 18}};
    else
        animation.clips = {{"show", 0, 4}, {"hide", 4, 8}, {"third", 8, 12}};
    animation.nodes[0].channel.rows = {{0, 0, 2, 0}, {30, 3, 2, 0}};
    return animation;
}

// The menu components' model "menubutton.qem": the button model plus the
// quad "saturation" drawn with "satMat" (a "saturation" parameter) and the
// plain spaces "gui_choser_on" and "gui_choser_off" a switch shows.
inline QeModel::Model MenuButtonModel()
{
    QeModel::Model model = ButtonModel();
    QeModel::EffectMaterialDesc d;
    d.name = "satMat";
    d.sourceBlock = 1;
    d.priority = 3;
    d.vectors = {{"color", {1, 1, 1, 1}}, {"saturation", {1, 1, 1, 1}}};
    model.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(d)});
    QeModel::PrimitiveDesc quad;
    quad.shape = QeModel::PrimitiveDesc::Quad;
    quad.material = static_cast<uint32_t>(model.materials.size() - 1);
    model.meshes.push_back(QeModel::QemWriter::primitiveMesh(quad));
    QeModel::Node saturation;
    saturation.type = QeModel::Transformable_Mesh;
    saturation.name = "saturation";
    saturation.mesh = static_cast<uint32_t>(model.meshes.size() - 1);
    model.root.children.push_back(saturation);
    for (const char* name : {"gui_choser_on", "gui_choser_off"}) {
        QeModel::Node space;
        space.name = name;
        model.root.children.push_back(space);
    }
    return model;
}

// A chooser's children: "Name" (the static text of "hello" on "box"),
// "Option" (on "box"), "Anim" (the button clips), "Btn" (the plane),
// "Data" (Tooltip "hello", DMD "dmd_clip") and, with buttons, the touch
// buttons "PrevButton" and "NextButton" (each with an "Area" and an "Anim").
inline std::string ChooserChildren(bool buttons, const std::string& nameExtra = "")
{
    std::string text = "    Name = { Class = cGUIQEStaticTextNode Rectangle = box Font = test.guifont FontSize = 20 "
                       "Text = hello " + nameExtra + "}\n"
                       "    Option = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 }\n"
                       "    Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "    Btn = { Class = cGUIQEPlaneNode Plane = plane }\n"
                       "    Data = { Class = cGUIQEDataNode Tooltip = hello DMD = dmd_clip }\n";
    if (buttons)
        for (const char* b : {"PrevButton", "NextButton"})
            text += std::string("    ") + b + " = { Class = cGUIQEModelNode File = menubutton.qem\n"
                    "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                    "      Anim = { Class = cGUIQEAnimNode File = button.qea } }\n";
    return text;
}

// A slider's children: "Anim", "ScrollAnim" (the 3-second button clips),
// "Caption", "SlideArea" (the 2 x 1 "area"), "SlideBar" (the 4 x 0.5
// "track"), "Thumb" (a model node), "Selection", "Data" and "Area".
inline std::string SliderChildren()
{
    return "    Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
           "    ScrollAnim = { Class = cGUIQEAnimNode File = bare.qea }\n"
           "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n"
           "    SlideArea = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
           "    SlideBar = { Class = cGUIQERectangleAreaNode Rectangle = track }\n"
           "    Thumb = { Class = cGUIQEModelNode File = ui.qem }\n"
           "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
           "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
           "    Data = { Class = cGUIQEDataNode Tooltip = hello DMD = dmd_clip }\n";
}

// A menu button's children: "Caption", "Anim", "Area", "Btn", "Data",
// "Saturation" (the "saturation" quad), "Tooltip" with its "Anim" (clip 0
// shows, 1 hides) and "Icon".
inline std::string MenuButtonChildren()
{
    return "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n"
           "    Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
           "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
           "    Btn = { Class = cGUIQEPlaneNode Plane = plane }\n"
           "    Data = { Class = cGUIQEDataNode Tooltip = hello DMD = dmd_clip }\n"
           "    Saturation = { Class = cGUIQESpaceOwnerNode SpaceName = saturation }\n"
           "    Tooltip = { Class = cGUIQEModelNode File = ui.qem\n"
           "      Anim = { Class = cGUIQEAnimNode File = bare.qea } }\n"
           "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n";
}

// One button node named `name` with the given children (blocks of the
// movie notation).
inline std::string ButtonNode(const std::string& name, const std::string& children)
{
    return "  " + name + " = { Class = cGUIQEModelNode File = button.qem\n" + children + "  }\n";
}

// Every node a button-set button reads.
inline std::string FullButtonChildren(const std::string& clips = "button.qea")
{
    return "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
           "    Anim = { Class = cGUIQEAnimNode File = " + clips + " }\n"
           "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
           "    Tooltip = { Class = cGUIQEModelNode File = ui.qem\n"
           "      Anim = { Class = cGUIQEAnimNode File = bare.qea } }\n"
           "    Data = { Class = cGUIQEDataNode Tooltip = hello }\n"
           "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n"
           "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n";
}

// The button layer's movie: "Root.Anim" (the button clips), a
// "Root.ButtonBackground" plane, "Root.ButtonSet.Area" on the rectangle
// `box` and four shortcut buttons "Root.ButtonSet.Button1".."4".
inline std::string LayerMovie(const char* box)
{
    std::string text = "Root = { Class = cGUIQEModelNode File = button.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  ButtonBackground = { Class = cGUIQEPlaneNode Plane = plane }\n"
                       "  ButtonSet = { Class = cGUIQEGroupNode\n"
                       "    Area = { Class = cGUIQERectangleAreaNode Rectangle = " +
                       std::string(box) + " }\n";
    for (int i = 1; i <= 4; ++i)
        text += "    Button" + std::to_string(i) +
                " = { Class = cGUIQEModelNode File = button.qem\n"
                "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                "      Icon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                "      Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 } }\n";
    return text + "  } }\n";
}

// A button layer with both movies, orientation support and icons for ids 0
// and 1 (and two entries the layer refuses).
inline std::string ButtonLayerFile()
{
    return "ButtonLayer = { Class = cButtonLayer\n"
           "  SupportOrientationChange = 1\n"
           "  LandscapeMovie = layer_land.cfg PortraitMovie = layer_port.cfg\n"
           "  Buttons = [ { Button = 0 Texture = pic.tga Size = 0.3 }\n"
           "              { Button = 1 Texture = other.tga Size = 0.4 }\n"
           "              { Button = 9 Texture = other.tga Size = 0.5 }\n"
           "              { Button = -1 Texture = other.tga } ] }\n";
}

// Gives the GUI root's graphics library the packages' font and text
// material again when a drawing test released them (the components' texts
// need both).
inline void PrepareGraphicsLib(GuiPackages& packages)
{
    cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
    if (lib.GetFontStorage().GetCount() > 0 && lib.GetTextMaterials().count > 0) return;
    Qe::Config config;
    Qe::TextFileMessages messages{Qe::PureString("preinit.cfg")};
    if (config.load(Qe::ConstString(packages.config["preinit.cfg"].c_str()), messages))
        lib.PreInit(Rig::Holder().GetGFxPath(), config);
    messages.destroy();
    lib.Initialize(false);
}

// The standard packages with the components' models, clips, the layer's
// files and a ten-second "button_press" wave.
inline GuiPackages ComponentPackages()
{
    GuiPackages packages = GuiPackages::Standard();
    packages.graphics["button.qem"] = GUITest::ModelFile(ButtonModel());
    packages.graphics["menubutton.qem"] = GUITest::ModelFile(MenuButtonModel());
    packages.graphics["button.qea"] = GUITest::ClipFile(ButtonClips());
    packages.graphics["bare.qea"] = GUITest::ClipFile(ButtonClips(false));
    packages.config["layer_land.cfg"] = LayerMovie("box");
    packages.config["layer_port.cfg"] = LayerMovie("track");
    packages.config["buttonlayer.cfg"] = ButtonLayerFile();
    packages.sounds["button_press.wav"] = QeTest::pcmWave(220500);
    return packages;
}

} // namespace MenuRig
