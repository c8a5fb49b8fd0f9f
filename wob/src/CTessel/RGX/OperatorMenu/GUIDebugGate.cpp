/*
 * Registers a node whose "focus" slot ignores its input; the "send" signal is declared, so it
 * exists for connections, but the gate emits nothing on it.
 */
#include "CTessel/RGX/OperatorMenu/FocusRouting.h"

TSTargetDesc* GUIDebugGate::GetDescStatic() {
    return TSDescribeClassOnce<GUIDebugGate>(TSTarget::GetDescStatic(), "GUIDebugGate");
}

void GUIDebugGate::Describe(TSTargetDesc& desc) {
    desc.AddSlot("focus", TSBindSlot<&GUIDebugGate::Onfocus>(), Focus::kTypeText);
    desc.AddSignal("send", Focus::kTypeText);
}

namespace {
const bool registeredGUIDebugGate = TSTypeInitializer::Get().Add(&GUIDebugGate::GetDescStatic);
}
