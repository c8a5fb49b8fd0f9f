#pragma once
// Routing nodes for Focus payloads, so one description can build the menu
// tree differently per case or per platform: a replicator to 32 outputs in
// order, a case router to one of eight, a cast to a plain trigger, a gate
// that swallows its input (and so keeps what hangs behind it out of the
// tree), and the platform-and-edition switch.
#include "CTessel/Common/TSCommonObjects2/Cases.h"
#include "CTessel/RGX/OperatorMenu/GUIParent.h"
#include "CTessel/RGX/VersionChecker.h"

// Logic type "ReplicatorFocus": Signal1 first, Signal32 last.
class ReplicatorFocus : public TSTarget {
public:
    static constexpr int kOutputs = 32;
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oninput(const Focus& focus);
};

// Logic type "CaseFOCUS": the input goes to the output of the current case;
// cases without an output (8 and up) drop it.
class CaseFOCUS : public CaseBase {
public:
    static constexpr int kOutputs = 8;
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oninput(const Focus& focus);

private:
    static unsigned m_SignalsIndex;
};

// Logic type "Cast_Focus_VOID": "signal" for every Focus.
class Cast_Focus_VOID : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const Focus&) { EmitVoid(m_SignalIndex); }

private:
    static unsigned m_SignalIndex;
};

// Logic type "GUIDebugGate": takes a Focus and passes nothing on.
class GUIDebugGate : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Onfocus(const Focus&) {}
};

// Logic type "VersionCheckerNG_Focus": the input goes out on the output
// named after the running platform and edition, if the switch has one.
class VersionCheckerNG_Focus : public VersionCheckerBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void OngetPlatform(const Focus& focus);
    void TriggerSignal(int index, void* payload) override;
};
