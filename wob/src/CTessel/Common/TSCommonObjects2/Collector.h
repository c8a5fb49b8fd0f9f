#pragma once
// The collector and the indexed diverter: between numbered signals and a
// number. A collector's "Select_" k emits "Output" with k; an indexed
// diverter's "select" with v fires "Value_" v, or "Else" when it has no
// such output.
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

// Logic type "Collector" (counts 2, 4, 8, 10, 16, 24, 32, 64; room 128).
class Collector : public TSTarget {
public:
    static constexpr int kRoom = 128;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SlotHandlerSelect_s(unsigned k, const s64&) { EmitInt(SignalOutputIndex(), s64(k)); }
    static unsigned SignalOutputIndex() { return m_OutputIndex; }

private:
    static unsigned m_OutputIndex;
};

// Logic type "DiverterX" (counts 2, 4, 8, 10, 16, 32, 64, 128; room 256):
// "DiverterX8" has 8 outputs.
class DiverterX : public TSTarget {
public:
    static constexpr int kRoom = 256;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Onselect(const s64& v);
    static unsigned SignalElseIndex() { return m_ElseIndex; }

private:
    static unsigned m_ElseIndex;
};
