#pragma once
// Small operations the result screens share: a text kept as shown, clips
// started and watched, optional nodes probed.
#include "GUI/GUIQEMovieNodeOwner.h"

class cGUIListBox;
class cGUIQETexture;
class cTableInfoBase;
#include "qe/SharedPointer.h"
#include "qe/Ucs2.h"

#include <string>

namespace GUI {
class cGUILayoutLinear;
class cGUIScreen;
}

// The text as a standard string (what tests and callers read back).
std::u16string ResultCopy(const Qe::PureUcs2& text);
// Starts the named (or numbered) clip of an animation node; a node that is
// none, or a clip it lacks, is left alone.
void ResultPlayClip(cGUIQEMovieNodeOwner& node, const char* name);
void ResultPlayClip(cGUIQEMovieNodeOwner& node, int clip);
// Whether the node is an animation that plays.
bool ResultPlaying(const cGUIQEMovieNodeOwner& node);
// Whether the screen's movie has the node.
bool ResultNodeExists(const GUI::cGUIScreen* screen, const char* path);
// The vertical touch scroller of a list of result rows `rowHeight` apart,
// dragged over `area`.
void ResultInitListSelector(cGUIListBox& list, cGUIQEMovieNodeOwner& area, float rowHeight);
// A row along x filling its area, centred across it, aligned along it by
// `hAlign` with `padding` between its members (added by the caller).
GUI::cGUILayoutLinear* ResultLayoutRow(signed char hAlign, signed char padding);
// The catalogue entry's icon on a plane node through `texture` (the
// plane's default for no entry or no icon); nothing for a node that is no
// plane.
void ResultShowTableIcon(cGUIQEMovieNodeOwner& plane, cGUIQETexture& texture, const Qe::SharedPointer<cTableInfoBase>& entry);
