#pragma once
// Cases and state cases. A case remembers a choice of output ("Case", set by
// "case" and "case1" ...) and sends every input there; a state case chooses
// at each input from a state holder's state (state 0: "Signal1", ...), with
// an optional range check that reports states without an output.
//
// Subclasses elsewhere (the dot-matrix display's, the operator menu's) start
// from CaseBase's descriptor, declare the counts 2, 4, 8, 16, 24, 32 and add
// "input", "case1" ... "case32" and "Signal1" ... "Signal32" as their first
// signals; or start from StateCaseBase's, add "input" calling HandleInput
// and "Signal1" ... "Signal256", and emit those from CallSignalSignals.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

// Logic type "Case": the choice, kept out of the per-type index.
class CaseBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // With SkipHotseat the choice survives a change of player.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
    }
    // Output 1, whatever the description chose.
    void Reset() override { m_Case = 0; }

    // 0 <= v < n chooses output v + 1; anything else is ignored.
    void Oncase(const s64& v);
    // "case" k chooses output k, unchecked (bound to k).
    void SlotHandlercases(unsigned k, const s64&) { m_Case = s32(k) - 1; }

    void SetCase(const s32& v) { m_Case = v; }
    s32 GetCase() const { return m_Case; }
    void SetSkipHotseat(const bool& v) { m_SkipHotseat = v; }
    bool GetSkipHotseat() const { return m_SkipHotseat; }

    s32 m_Case = 0;
    bool m_SkipHotseat = false;
};

template <class Payload, int Room>
class TSCase : public CaseBase {
public:
    using Value = typename Payload::Value;
    static constexpr bool kVoid = std::is_same_v<Payload, TSPayloadVOID>;

    static void Describe(TSTargetDesc& desc);
    // Signal index `case`: an index with no signal goes nowhere.
    void Oninput(const Value& v);
};

class CaseVOID : public TSCase<TSPayloadVOID, 16> {
public:
    static TSTargetDesc* GetDescStatic();
};
class CaseINT : public TSCase<TSPayloadINT, 32> {
public:
    static TSTargetDesc* GetDescStatic();
};
class CaseFLOAT : public TSCase<TSPayloadFLOAT, 32> {
public:
    static TSTargetDesc* GetDescStatic();
};
class CaseSTRING : public TSCase<TSPayloadSTRING, 32> {
public:
    static TSTargetDesc* GetDescStatic();
};

// Logic type "StateCaseBase".
class StateCaseBase : public TSTarget {
public:
    static constexpr int kRoom = 256;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reports a state case that names no holder: its inputs go nowhere.
    void Initialize() override;
    // Emit "Signal" index + 1 with data; nothing in the base.
    virtual void CallSignalSignals(int index, void* data) {
        (void)index;
        (void)data;
    }
    // The state, clamped to 0 .. n - 1, picks the output; with the range
    // check a state outside that range gives "outOfRange" instead.
    template <class T>
    void HandleInput(const T& payload) {
        handleInput(const_cast<void*>(static_cast<const void*>(&payload)));
    }

    void SetStateHolder(StateHolder* const& v) { m_StateHolder = v; }
    StateHolder* GetStateHolder() const { return m_StateHolder; }
    void SetRangeCheck(const bool& v) { m_RangeCheck = v; }
    bool GetRangeCheck() const { return m_RangeCheck; }
    void SetonlyWarningInRangeCheck(const bool& v) { m_OnlyWarningInRangeCheck = v; }
    bool GetonlyWarningInRangeCheck() const { return m_OnlyWarningInRangeCheck; }

    static unsigned SignaloutOfRangeIndex;

    StateHolder* m_StateHolder = nullptr;
    bool m_RangeCheck = false;
    bool m_OnlyWarningInRangeCheck = false;

private:
    void handleInput(void* data);
};

template <class Payload>
class TSStateCase : public StateCaseBase {
public:
    using Value = typename Payload::Value;
    static constexpr bool kVoid = std::is_same_v<Payload, TSPayloadVOID>;

    static void Describe(TSTargetDesc& desc);
    void Oninput(const Value& v) { HandleInput(v); }
    void CallSignalSignals(int index, void* data) override;
    static unsigned SignalSignalsIndex() { return m_SignalsIndex; }

private:
    static inline unsigned m_SignalsIndex = 0;
};

class StateCaseVOID : public TSStateCase<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateCaseINT : public TSStateCase<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateCaseFLOAT : public TSStateCase<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateCaseSTRING : public TSStateCase<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
