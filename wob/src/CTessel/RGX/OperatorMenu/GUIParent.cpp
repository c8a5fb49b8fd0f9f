/*
 * Keeps the tree's focus as one pointer in the OperatorMenu singleton, which is looked up at each
 * use; without a menu no focus moves, though TakeFocus still emits "focused".
 */
#include "CTessel/RGX/OperatorMenu/GUIParent.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"

bool GUIDepthGuard::Refused(const TSTarget& object, const char* what) const {
    // The guard has already counted the current call, so 64 nested calls pass and the 65th is
    // refused.
    if (m_Depth <= kMaxDepth) return false;
    log_ts.write(Qe::WARNING, "operator menu: \"%n\" %n deeper than %n levels; the tree leads back into itself",
                 object.GetName().view(), Qe::PureString(what), kMaxDepth);
    return true;
}

TSTargetDesc* GUIParent::GetDescStatic() {
    return TSDescribeClassOnce<GUIParent>(TSTarget::GetDescStatic(), "GUIParent");
}

void GUIParent::Describe(TSTargetDesc& desc) {
    desc.AddSlot("setFocus", TSBindSlot<&GUIParent::SlotHandlersetFocus>(), "void");
    // The order of these three signals has to match kSignalFocused, kSignalIdle and kSignalChilds
    // (0, 1, 2) in the header.
    desc.AddSignal("focused", "void");
    desc.AddSignal("idle", "void");
    desc.AddSignal("Childs", Focus::kTypeText);
}

OperatorMenu* GUIParent::Menu() const {
    return m_Engine ? static_cast<OperatorMenu*>(m_Engine->GetSingleton(TSStr("OperatorMenu"), false)) : nullptr;
}

void GUIParent::TakeFocus() {
    if (OperatorMenu* menu = Menu()) menu->m_FocusedElement = this;
    EmitVoid(kSignalFocused);
}

void GUIParent::FocusBack(GUIParent*) {
    // Unlike TakeFocus this emits nothing, so returning from a child does not rerun logic wired to
    // "focused".
    if (OperatorMenu* menu = Menu()) menu->m_FocusedElement = this;
}

void GUIParent::EmitChilds() {
    Focus focus;
    focus.parent = this;
    GetConnection(kSignalChilds)._Call(this, &focus);
}

namespace {
const bool registeredGUIParent = TSTypeInitializer::Get().Add(&GUIParent::GetDescStatic);
}
