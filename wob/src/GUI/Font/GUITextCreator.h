#pragma once
// Lays texts out with the GUI fonts: wraps, aligns and measures them. The
// GUI root embeds one; the text layout fills it in.
namespace GUI {

class cGUITextCreator {
};

} // namespace GUI
