#pragma once
// What the result screens ask of their movies.
namespace GUI {
class cGUIScreen;
}

// Whether the screen's movie has a node at the dotted path ("Root.Facebook").
bool ScreenHasNode(const GUI::cGUIScreen* screen, const char* path);
