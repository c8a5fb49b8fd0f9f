/*
 * Links an element to its parent when the "parent" slot receives a Focus, and builds its tag by
 * asking upwards: each GetTag calls the parent's until one answers from a tag of its own, as a
 * GUIMenu does.
 */
#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/OperatorMenu/GUIParent.h"
#include "qe/Print.h"

TSTargetDesc* GUIElement::GetDescStatic() {
    return TSDescribeClassOnce<GUIElement>(*GUIParent::GetDescStatic(), "GUIElement");
}

void GUIElement::Describe(TSTargetDesc& desc) {
    static TSStringPVP name;
    desc.AddProperty("EntryName", TSBindSetter<&GUIElement::SetEntryName>(), TSBindGetter<&GUIElement::m_EntryName>(),
                     &name, 0);
    desc.AddSlot("parent", TSBindSlot<&GUIElement::SlotHandlerparent>(), Focus::kTypeText);
}

void GUIElement::Initialize() {
    if (TSInterface* host = TSInterface::m_Instance) host->RegisterString(m_EntryName.view());
}

TSUcs2 GUIElement::GetTag() {
    TSUcs2 tag;
    if (!m_Parent) return tag;
    const TSUcs2 above = m_Parent->GetTag();
    u16 buffer[1024 + 16];
    Qe::StaticUcs2 text(buffer, int(std::size(buffer)));
    // A parent tagged "A" whose selected index is 3 gives "A  03".
    text.format(Qe::PureString("%n  %n"), Qe::fucs2(above.view()), Qe::fs32(2, Qe::AlignZeroFill, m_Parent->GetAct()));
    tag.Set(text);
    return tag;
}

void GUIElement::Onparent(const Focus& focus) {
    // A Focus that names no parent leaves an earlier link as it was.
    if (!focus.parent) return;
    m_Parent = focus.parent;
    m_Parent->AddChild(this);
}

// Answers true even without a parent, when the focus stays where it is.
bool GUIElement::BackToParent() {
    if (m_Parent) m_Parent->FocusBack(this);
    return true;
}

namespace {
const bool registeredGUIElement = TSTypeInitializer::Get().Add(&GUIElement::GetDescStatic);
}
