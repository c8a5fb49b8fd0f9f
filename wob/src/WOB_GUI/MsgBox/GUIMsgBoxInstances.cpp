/*
 * Gives the default boxes their layout: a box either hands the work back to the layer showing it
 * or, for the list kind, writes its own text node. Buttons collect in a fixed array beforehand.
 */
#include "WOB_GUI/MsgBox/GUIMsgBoxInstances.h"

#include "GUI/GUILog.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxText.h"

void cGUIDefaultMsgBoxInstance::SetupMsgBoxText(cGUIMsgBoxLayoutTarget* layer, cGUIQEMovieNodeOwner& textNode,
                                                bool first) {
    if (layer) layer->SetupMsgBoxText(this, textNode, first);
}

void cGUIDefaultMsgBoxInstance::SetupMsgBoxButtons(cGUIMsgBoxLayoutTarget* layer, cGUIMsgBoxButton* buttons,
                                                   bool first) {
    if (layer) layer->SetupMsgBoxButtons(this, buttons, first);
}

void cGUIDefaultMsgBoxInstance::AddButton(int style, const Qe::PureString& key, u8 kind) {
    if (m_ButtonCount >= MaxButtons) {
        GUI::log_gui.write(Qe::WARNING, "message box: a third button (%n) is left out", key);
        return;
    }
    // The count is both the next free slot and the number of valid entries.
    Button& button = m_Buttons[m_ButtonCount++];
    button.key = key;
    button.style = style;
    button.kind = kind;
}

// The layer is not consulted: the list goes straight into the node, so a null layer is fine here.
// A handle without a text node is left untouched.
void cGUIMsgBoxListInstance::SetupMsgBoxText(cGUIMsgBoxLayoutTarget*, cGUIQEMovieNodeOwner& textNode, bool) {
    cGUIQETextNode* node = MsgBoxText::TextNode(textNode);
    cRenderableTextObject* text = textNode.AsText();
    if (!node || !text) return;
    static const u16 bullet[] = {'-', ' '};
    text->SetListText(m_Text, Qe::PureUcs2(bullet, 2), node->m_VAlign, GUI::eAlign_List, 12.0f, true, 0.0f);
    text->SetAlpha(1.0f);
}
