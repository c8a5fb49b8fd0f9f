/*
 * Builds in memory what the pop-up layer reads: two models, the bar's clip, two movies and the
 * layer's text block. WithPopups ties them together: it runs the packages through WithMsgBox,
 * appends the layer block to "layers.cfg" and stores each file under the name by which the block
 * and the movies ask for it. Those names are the only link, so a name changed in a movie has to
 * change in WithPopups too. The movies also name message-box files such as "msgbox.qea", which are
 * not made here.
 */
#include "wob/WOB_GUI/rig/PopupRig.h"

#include "wob/GUI/support/MovieFiles.h"

namespace MenuRig {

namespace {

// The box's window model with the bar quad of a material of its own.
std::string PopupWindowModel()
{
    QeModel::Model model = MsgBoxWindowModel();
    AddTexturedQuad(model, "barMat", 4, "bar", 8, 1, -8, BarY, 1.1f);
    model.root.children.push_back(Placed(QeModel::QemWriter::rectangle("percentRect", 4, 1), 3, 2.2f, 1.05f));
    return GUITest::ModelFile(model);
}

std::string PopupBackgroundModel()
{
    QeModel::Model model;
    model.root.name = "popupBg";
    // With a field of 90 degrees (1.5707964 radians) and the camera at z 10, the plane z = 0 lies
    // 10 away and spans 20 units across, since the tangent of 45 degrees is 1.
    model.root.children.push_back(
        Placed(QeModel::QemWriter::perspectiveCamera("Cam_GUI", 1.5707964f, 16.0f / 9.0f, 1.0f, 100.0f), 0, 0, 10));
    return GUITest::ModelFile(model);
}

// One second: the bar from x -8 to 0.
std::string BarClips()
{
    QeAnim::Animation animation;
    animation.framesPerSecond = 10;
    animation.length = 10;
    animation.clips = {{"fill", 0, 10}};
    QeAnim::Node node;
    node.key = 0x200000;  // spaces, by name
    node.name = "bar";
    node.channel.type = QeAnim::Linear_Point3_float;
    // Each row is a frame followed by x, y and z. Between the two rows x runs linearly: at frame
    // 5, half a second in, the bar is at -4.
    node.channel.rows = {{0, -8, BarY, 1.1f}, {10, 0, BarY, 1.1f}};
    animation.nodes.push_back(node);
    return GUITest::ClipFile(animation);
}

std::string PopupMovie(bool progress)
{
    std::string text = "Root = { Class = cGUIQEModelNode File = popup.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = msgbox.qea }\n"
                       "  DarkenAnim = { Class = cGUIQEAnimNode File = msgbox.qea }\n"
                       "  Hidden = { Class = cGUIQESpaceOwnerNode SpaceName = button Hidden = 1 }\n"
                       "  Darken = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = msgbox_dark.tga }\n"
                       "  Window = { Class = cGUIQEGroupNode\n"
                       "    Plane = { Class = cGUIQEPlaneNode Plane = window DefaultTextureName = msgbox_window.tga }\n";
    // Both movies use "popup.qem", which holds the bar's quad, so the form without progress has to
    // hide the space "bar" or the quad would show in a plain question.
    if (progress)
        text += "    Bar = { Class = cGUIQEPlaneNode Plane = bar DefaultTextureName = popup_bar.tga }\n"
                "    Title = { Class = cGUIQEDynamicTextNode Rectangle = msgRect Font = test.guifont FontSize = 40 }\n"
                "    ProgressText = { Class = cGUIQEDynamicTextNode Rectangle = percentRect Font = test.guifont "
                "FontSize = 40 }\n"
                "    ProgressAnim = { Class = cGUIQEAnimNode File = popup_bar.qea }\n"
                "    Cancel = { Class = cGUIQEModelNode File = msgbox_button.qem PosDummy = dummy_button02\n"
                "      Caption = { Class = cGUIQEDynamicTextNode Rectangle = captionRect Font = test.guifont "
                "FontSize = 40 }\n"
                "      Area = { Class = cGUIQERectangleAreaNode Rectangle = btnRect }\n"
                "      Anim = { Class = cGUIQEAnimNode File = msgbox_button.qea } }\n";
    else
        text += "    Hidden = { Class = cGUIQESpaceOwnerNode SpaceName = bar Hidden = 1 }\n";
    // Closes Window and then Root, which the text above left open so that either branch could add
    // its nodes inside the window.
    return text + "  }\n}\n";
}

} // namespace

std::string PopupScreenBlocks()
{
    return "  ProgressPopupScreen = { Handler = cProgressWaitPopupScreen Movie = progress_popup.cfg }\n"
           "  Question = { Handler = { Class = cPopupScreenBase BackEnabled = 1 } Movie = question_popup.cfg }\n"
           "  Plain = { Handler = cPopupScreenBase Movie = question_popup.cfg }\n";
}

std::string PopupLayerBlock(const std::string& keys, const std::string& screens)
{
    std::string text = "PopupScreens = {\n  Class = cGUIPopupScreenLayer\n  Priority = 90\n"
                       "  SupportOrientationChange = 1\n  LandscapeMovie = popup_bg.cfg\n  PortraitMovie = popup_bg.cfg\n"
                       "  Camera = Cam_GUI\n";
    // A missing final line break is added to the keys, since the screens' text follows at once: "A
    // = 1" becomes "A = 1\n". Empty keys add nothing.
    text += keys;
    if (!keys.empty() && keys.back() != '\n') text += "\n";
    // An empty string stands for the three standard screens, so a layer without screens needs a
    // text that is blank but not empty, such as "\n".
    text += screens.empty() ? PopupScreenBlocks() : screens;
    return text + "}\n";
}

GuiPackages WithPopups(GuiPackages packages)
{
    packages = WithMsgBox(std::move(packages));
    // Appended, not assigned, so that the message-box layer already in "layers.cfg" stays; the
    // entries below replace whatever had their name.
    packages.config["layers.cfg"] += PopupLayerBlock();
    packages.config["popup_bg.cfg"] = "Root = { Class = cGUIQEModelNode File = popup_bg.qem }\n";
    packages.config["progress_popup.cfg"] = PopupMovie(true);
    packages.config["question_popup.cfg"] = PopupMovie(false);
    packages.graphics["popup.qem"] = PopupWindowModel();
    packages.graphics["popup_bg.qem"] = PopupBackgroundModel();
    packages.graphics["popup_bar.qea"] = BarClips();
    packages.graphics["popup_bar.tga"] = GUITest::SmallTga(BarGrey);
    return packages;
}

} // namespace MenuRig
