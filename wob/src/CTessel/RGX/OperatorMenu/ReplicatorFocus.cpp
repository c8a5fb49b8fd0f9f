/*
 * Passes one incoming Focus on to a fixed number of outputs, in index order. Input and outputs
 * share one payload type text, so what arrives can be forwarded unchanged.
 */
#include "CTessel/RGX/OperatorMenu/FocusRouting.h"

TSTargetDesc* ReplicatorFocus::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorFocus>(TSTarget::GetDescStatic(), "ReplicatorFocus");
}

void ReplicatorFocus::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&ReplicatorFocus::Oninput>(), Focus::kTypeText);
    desc.AddSignalRun("Signal", 1, kOutputs, Focus::kTypeText);
}

void ReplicatorFocus::Oninput(const Focus& focus) {
    // A copy: what the outputs run must not see the sender's payload change.
    const Focus copy = focus;
    // The calls run one after another, and each gets the address of the same copy.
    for (unsigned i = 0; i < unsigned(kOutputs); ++i) GetConnection(i)._Call(this, &copy);
}

namespace {
const bool registeredReplicatorFocus = TSTypeInitializer::Get().Add(&ReplicatorFocus::GetDescStatic);
}
