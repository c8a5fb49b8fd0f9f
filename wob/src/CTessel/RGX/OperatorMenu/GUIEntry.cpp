/*
 * A menu line without a page of its own, whose tag is the selected index of the menu it hangs in,
 * without that menu's tag.
 */
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "qe/Print.h"

unsigned GUIEntry::SignalactivatedIndex = 0;

TSTargetDesc* GUIEntry::GetDescStatic() {
    return TSDescribeClassOnce<GUIEntry>(*GUIElement::GetDescStatic(), "GUIEntry");
}

void GUIEntry::Describe(TSTargetDesc& desc) {
    SignalactivatedIndex = unsigned(desc.AddSignal("activated", "void"));
}

TSUcs2 GUIEntry::GetTag() {
    TSUcs2 tag;
    if (!m_Parent) return tag;
    // Two blanks and two digits take 4 of the 8 units: index 7 gives "  07".
    u16 buffer[8];
    Qe::StaticUcs2 text(buffer, 8);
    text.format(Qe::PureString("  %n"), Qe::fs32(2, Qe::AlignZeroFill, m_Parent->GetAct()));
    tag.Set(text);
    return tag;
}

namespace {
const bool registeredGUIEntry = TSTypeInitializer::Get().Add(&GUIEntry::GetDescStatic);
}
