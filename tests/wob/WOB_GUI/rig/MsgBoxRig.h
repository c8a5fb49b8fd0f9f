#pragma once
// The message-box part of the menu rig: the layer's movie "msgbox_screen.cfg"
// over the model "msgbox.qem" (camera "Cam_GUI" at (0, 0, 10) looking down
// -z; the movie kit's textured "plane" spread to 40 x 40 at z = 0 as the
// darkened screen and a textured window quad "window" of 10 x 6 at z = 1; the rectangles "msgRect" 8 x 2 at (0, 1.5),
// "windowRect" 10 x 6; the dummies "dummy_button01" (-2.5, -1.5, 1.1),
// "dummy_button02" (0, -1.5, 1.1), "dummy_button03" (2.5, -1.5, 1.1)), its
// clips "msgbox.qea" ("in" and "out", half a second each), the button model
// "msgbox_button.qem" (rectangles "btnRect" and "bgRect" 2 x 1, "captionRect")
// with its clips "msgbox_button.qea" ("default", "select"), and a
// "layers.cfg" declaring the layer.
#include "wob/WOB_GUI/rig/MenuRig.h"

#include <string>
#include <vector>

namespace MenuRig {

// Places of the dummies (x, y).
constexpr float ButtonDummyX[3] = {-2.5f, 0.0f, 2.5f};
constexpr float ButtonDummyY = -1.5f;
// The grey levels of the window and of the darkened screen (textures
// "msgbox_window.tga" and "msgbox_dark.tga").
constexpr unsigned char WindowGrey = 0xF0;
constexpr unsigned char BlacknessGrey = 0x18;

// The window model "msgbox.qem" described above (the movie kit's model, its
// "plane" spread to 40 x 40 as the darkened screen, "window", "Cam_GUI",
// the rectangles, dummies and "animDummy").
QeModel::Model MsgBoxWindowModel();
// The node moved to (x, y, z).
QeModel::Node Placed(QeModel::Node node, float x, float y, float z = 0);
// Appends a quad `name` of width x height at (x, y, z) drawn with a
// textured material of its own (its "textureSampler" filled by a plane
// node's texture).
void AddTexturedQuad(QeModel::Model& model, const char* material, int priority, const char* name, float width,
                     float height, float x, float y, float z);
// A clip file of 10 frames a second whose clips move nothing: `target`'s
// position stays at the origin.
std::string MsgBoxClips(const std::string& target, std::vector<QeAnim::Clip> clips, int length);

// The layer block as "layers.cfg" holds it, with the keys given.
std::string MsgBoxLayerBlock(const std::string& keys = "");
// The standard packages plus the message-box files; `layerKeys` go into the
// layer's block of "layers.cfg".
GuiPackages WithMsgBox(GuiPackages packages, const std::string& layerKeys = "");

} // namespace MenuRig
