/*
 * Passes focus straight through a folder: paging is GUIMenu's wrapping step followed by Enter on
 * the new child.
 */
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"

namespace {
// A folder listed below itself would page into itself without end.
int focusDepth = 0;
// Counted apart from focusDepth, as nested folders recurse upwards here and downwards there.
int backDepth = 0;
} // namespace

TSTargetDesc* GUIItemFolder::GetDescStatic() {
    return TSDescribeClassOnce<GUIItemFolder>(*GUIMenu::GetDescStatic(), "GUIItemFolder");
}

void GUIItemFolder::TakeFocus() {
    GUIDepthGuard guard(focusDepth);
    if (guard.Refused(*this, "takes focus")) return;
    Enter();
    EmitVoid(kSignalFocused);
}

bool GUIItemFolder::Left() {
    GUIMenu::Left();
    // Without children the step leaves m_Act at -1, so Enter answers false.
    return Enter();
}

bool GUIItemFolder::Right() {
    GUIMenu::Right();
    return Enter();
}

void GUIItemFolder::FocusBack(GUIParent*) {
    GUIDepthGuard guard(backDepth);
    if (guard.Refused(*this, "goes back")) return;
    Back();
}

namespace {
const bool registeredGUIItemFolder = TSTypeInitializer::Get().Add(&GUIItemFolder::GetDescStatic);
}
