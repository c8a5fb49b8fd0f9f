#pragma once
// Small helpers the boxes and their layer share to set a box's text.
#include "qe/String.h"
#include "qe/Ucs2.h"

class cGUIQEMovieNodeOwner;
class cGUIQETextNode;

namespace MsgBoxText {

// The text node a handle holds, null when it holds none.
cGUIQETextNode* TextNode(const cGUIQEMovieNodeOwner& owner);

// What a box shows for a text given as 8-bit: the string table's text when
// the text is a key (at most 64 characters), else the text itself, decoded
// as UTF-8 (byte by byte when it is no valid UTF-8).
Qe::Ucs2 Resolve(Qe::PureString text);
// Whether a text is a key of the loaded string tables: a text longer than a
// key never is, whatever its first 64 characters are.
bool IsKey(Qe::PureString text);

} // namespace MsgBoxText
