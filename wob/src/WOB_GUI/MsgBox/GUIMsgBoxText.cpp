/*
 * Turns 8-bit text into what a box displays, preferring a string-table entry over the literal
 * text, and finds the text node behind a handle.
 */
#include "WOB_GUI/MsgBox/GUIMsgBoxText.h"

#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxInstances.h"
#include "shell/StringTable.h"

namespace MsgBoxText {

cGUIQETextNode* TextNode(const cGUIQEMovieNodeOwner& owner) {
    cGUIQEMovieNode* node = owner.GetNode();
    return node && node->GetKind() == cGUIQEMovieNode::Kind_Text ? static_cast<cGUIQETextNode*>(node) : nullptr;
}

bool IsKey(Qe::PureString text) {
    // Empty or overlong text is refused before the lookup, so Resolve treats it as literal text.
    if (text.length() == 0 || text.length() > cGUIDefaultMsgBoxInstance::MaxKeyLength) return false;
    return StringTable::sInstance.getIndex(text) != -1;
}

Qe::Ucs2 Resolve(Qe::PureString text) {
    if (IsKey(text)) return Qe::Ucs2(StringTable::sInstance.getData(text));
    Qe::Ucs2 out;
    if (!out.set(text.data(), text.length())) {
        // Not UTF-8 (a server's bytes): shown byte by byte rather than lost.
        out.allocate(text.length());
        // Through u8 the byte 0xE9 becomes 0x00E9; a signed char would be widened to 0xFFE9.
        for (int i = 0; i < text.length(); ++i) out.data()[i] = static_cast<u8>(text[i]);
    }
    return out;
}

} // namespace MsgBoxText
