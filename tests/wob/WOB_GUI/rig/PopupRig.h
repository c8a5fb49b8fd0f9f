#pragma once
// The pop-up screen part of the menu rig, over the message-box files: the
// layer "PopupScreens" (cGUIPopupScreenLayer, priority 90, following the
// orientation, its landscape and portrait backgrounds "popup_bg.cfg" a
// model holding only the camera "Cam_GUI" at (0, 0, 10); the screens have
// no portrait movie of their own) with three screens:
// - "ProgressPopupScreen" (cProgressWaitPopupScreen) on "progress_popup.cfg":
//   the window model "popup.qem" (the message box's model plus a 8 x 1 quad
//   "bar" of grey BarGrey at z 1.1 and the rectangle "percentRect"), its
//   darkened screen and window as the message box's, "Root.Anim" and
//   "Root.DarkenAnim" the box's half-second "in" and "out", the bar moved by
//   "Root.Window.ProgressAnim" ("popup_bar.qea", one second, from x -8 at 0
//   to x 0 at its end, at y BarY), "Root.Window.Title",
//   "Root.Window.ProgressText" and the cancel button "Root.Window.Cancel"
//   (the box's button model on "dummy_button02" at (0, -1.5)).
// - "Question" (cPopupScreenBase, "BackEnabled" on) and "Plain"
//   (cPopupScreenBase) on "question_popup.cfg": the window without the bar.
#include "wob/WOB_GUI/rig/MsgBoxRig.h"

#include <string>

namespace MenuRig {

constexpr unsigned char BarGrey = 0x60;
constexpr float BarY = -0.5f;
constexpr float CancelX = 0.0f;
constexpr float CancelY = -1.5f;

// The layer's block; `keys` are added to it, `screens` replace the three.
std::string PopupLayerBlock(const std::string& keys = "", const std::string& screens = "");
// The standard screens' blocks of the layer.
std::string PopupScreenBlocks();
// The message-box files plus the pop-up files; "layers.cfg" holds the
// message-box layer and the pop-up layer.
GuiPackages WithPopups(GuiPackages packages);

} // namespace MenuRig
