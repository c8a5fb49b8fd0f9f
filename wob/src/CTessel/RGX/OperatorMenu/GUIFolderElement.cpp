/*
 * Draws a folder's page as one line, asking the parent for position and page count at each draw.
 */
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "qe/Print.h"

TSTargetDesc* GUIFolderElement::GetDescStatic() {
    return TSDescribeClassOnce<GUIFolderElement>(*GUIElement::GetDescStatic(), "GUIFolderElement");
}

void GUIFolderElement::Render(GUIDisplay& display) {
    display.Clear();
    const TSUcs2 name = TSLocalisedString(m_Engine, m_EntryName.view());
    u16 buffer[GUIDisplay::kMaxText];
    Qe::StaticUcs2 line(buffer, GUIDisplay::kMaxText);
    // GetAct counts from 0, the display from 1: index 2 of 5 children shows "3-5 : name", and an
    // element without a parent "0-0 : name".
    const s32 page = m_Parent ? m_Parent->GetAct() + 1 : 0;
    const s32 pages = m_Parent ? m_Parent->ChildCount() : 0;
    line.format(Qe::PureString("%n-%n : %n"), Qe::fs32(page), Qe::fs32(pages), Qe::fucs2(name.view()));
    display.TextAt("0", "0", line, false);
}

namespace {
const bool registeredGUIFolderElement = TSTypeInitializer::Get().Add(&GUIFolderElement::GetDescStatic);
}
