#include "CTessel/RGX/OperatorMenu/GUIMenu.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"

#include <algorithm>

namespace {
// Attaching nests once per level of the tree; a tree that leads back into
// itself stops here. Each build of a tree also has a budget of attachments,
// so a description that fans out at every level cannot multiply them
// without end either.
int attachDepth = 0;
int attachedInBuild = 0;
constexpr int kMaxAttachments = 8192;
} // namespace

TSTargetDesc* GUIMenu::GetDescStatic() {
    return TSDescribeClassOnce<GUIMenu>(*GUIElement::GetDescStatic(), "GUIMenu");
}

void GUIMenu::Describe(TSTargetDesc& desc) {
    static TSStringPVP tag;
    static TSInt64PVP byDefault;
    byDefault.SetDefaultValue(kNoDefault);
    desc.AddProperty("tag", TSBindSetter<&GUIMenu::Settag>(), TSBindGetter<&GUIMenu::m_TagText>(), &tag, 2);
    desc.AddProperty("default", TSBindSetter<&GUIMenu::Setdefault>(), TSBindGetter<&GUIMenu::m_Default>(), &byDefault,
                     2);
}

void GUIMenu::SetTag() { m_Tag.SetWidened(m_TagText.view()); }

void GUIMenu::Onparent(const Focus& focus) {
    if (!focus.parent) return;
    GUIDepthGuard guard(attachDepth);
    if (attachDepth == 1) attachedInBuild = 0;
    if (guard.Refused(*this, "is attached")) return;
    if (++attachedInBuild > kMaxAttachments) {
        if (attachedInBuild == kMaxAttachments + 1)
            log_ts.write(Qe::WARNING, "operator menu: more than %n menus attached in one tree; \"%n\" and later ones are not",
                         kMaxAttachments, GetName().view());
        return;
    }
    m_Act = 0;
    GUIElement::Onparent(focus);
    EmitChilds();
}

void GUIMenu::TakeFocus() {
    GUIParent::TakeFocus();
    // Compared in 64 bits: a default past the int range still means "the
    // last child".
    if (m_Default >= 0) m_Act = s32(std::min<s64>(s64(ChildCount()) - 1, m_Default));
}

bool GUIMenu::Enter() {
    GUIElement* child = Child(m_Act);
    if (!child) return false;
    child->TakeFocus();
    return true;
}

bool GUIMenu::Left() {
    m_Act = m_Act <= 0 ? ChildCount() - 1 : m_Act - 1;
    return true;
}

bool GUIMenu::Right() {
    m_Act = m_Act + 1 >= ChildCount() ? 0 : m_Act + 1;
    return true;
}

void GUIMenu::Render(GUIDisplay& display) {
    display.Clear();
    display.TextAt("0", "0", TSLocalisedString(m_Engine, m_EntryName.view()), false);
    const int x1 = display.TextAt("0", "10", m_Tag, false);
    if (GUIElement* child = Child(m_Act)) {
        const int x2 = display.TextAt(x1, "10", child->GetTag(), true);
        display.TextAt(x2 + 4, "10", TSLocalisedString(m_Engine, child->m_EntryName.view()), true);
    }
}

namespace {
const bool registeredGUIMenu = TSTypeInitializer::Get().Add(&GUIMenu::GetDescStatic);
}
