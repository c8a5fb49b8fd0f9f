#include "CTessel/RGX/OperatorMenu/FocusRouting.h"

#include <cstring>

TSTargetDesc* VersionCheckerNG_Focus::GetDescStatic() {
    return TSDescribeClassOnce<VersionCheckerNG_Focus>(*VersionCheckerBase::GetDescStatic(), "VersionCheckerNG_Focus");
}

void VersionCheckerNG_Focus::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0;  // unlike its base, a type of its own
    desc.AddSlot("getPlatform", TSBindSlot<&VersionCheckerNG_Focus::OngetPlatform>(), Focus::kTypeText);
    // The typed switches' order: "osx_kp2" first, the rest as listed.
    const char* const first = "osx_kp2";
    desc.AddSignal(first, Focus::kTypeText);
    for (const char* name : kOutputNames)
        if (std::strcmp(name, first) != 0) desc.AddSignal(name, Focus::kTypeText);
}

void VersionCheckerNG_Focus::OngetPlatform(const Focus& focus) {
    // The menu builds its tree in its own start-up, which may come before
    // this switch's: choose the output first.
    CheckInitialized();
    Focus copy = focus;
    HandleInput(&copy);
}

void VersionCheckerNG_Focus::TriggerSignal(int index, void* payload) {
    if (index >= 0) GetConnection(unsigned(index))._Call(this, payload);
}

namespace {
const bool registeredVersionCheckerNG_Focus = TSTypeInitializer::Get().Add(&VersionCheckerNG_Focus::GetDescStatic);
}
