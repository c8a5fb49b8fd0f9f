#pragma once
// Circular random switches pass each input on to one connected output drawn
// at random: every connected output once per cycle, and none of the last
// minDistance draws again (the window spans the refill). Subclasses with a
// payload of their own (the dot-matrix switch) build their descriptor on
// CircularRandomSwitchBase's, declare "input" and "Signal1".."Signal32" with
// their payload, route "input" to HandleInput and override CallSignal.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"

// Logic type "CircularRandomSwitchBase": "Cases", "LastCases",
// "minDistance" and the slot "reset"; no outputs of its own.
class CircularRandomSwitchBase : public TSTarget {
public:
    static constexpr int kOutputs = 32;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Collects the connected outputs below the instance count, then Reset.
    void Initialize() override;
    // A new cycle: Cases holds every connected output; LastCases stays.
    void Reset() override;
    // Delivers the payload on output `index`; the base emits it as void.
    virtual void CallSignal(int index, void* data);

    // The draw. When every remaining case is among the last draws (a
    // minDistance not below the outputs in play, or a description's
    // LastCases), this draw ignores the no-repeat rule rather than never
    // ending.
    void HandleInput(void* data);

    void SetCases(const Qe::DynamicArray<s64>& v) { m_Cases = v; }
    Qe::DynamicArray<s64>& GetCases() { return m_Cases; }
    void SetLastCases(const Qe::DynamicArray<s64>& v) { m_LastCases = v; }
    Qe::DynamicArray<s64>& GetLastCases() { return m_LastCases; }
    void SetminDistance(const s64& v) { m_MinDistance = v; }
    s64 GetminDistance() const { return m_MinDistance; }

    Qe::DynamicArray<s64> m_Cases;
    Qe::DynamicArray<s64> m_LastCases;
    s64 m_MinDistance = 0;
    Qe::DynamicArray<s64> m_AllOutputs;

private:
    bool isRecent(s64 candidate) const;
    void SlotHandlerreset(const s64&) { Reset(); }
};

template <class Payload>
class TSCircularRandomSwitch : public CircularRandomSwitchBase {
public:
    using Value = typename Payload::Value;
    static void Describe(TSTargetDesc& desc);
    void CallSignal(int index, void* data) override;
    void Oninput(const Value& v) { HandleInput(const_cast<Value*>(&v)); }
};

class CircularRandomSwitchVOID : public TSCircularRandomSwitch<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class CircularRandomSwitchINT : public TSCircularRandomSwitch<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
