#pragma once
// Platform switches: one description serves several platforms and editions;
// a switch passes its input, with its value, through the one output named
// by the running table's platform id (TSTable::GetPlatformName). Outputs of
// other platforms exist so those descriptions parse, and stay silent here.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"

class TSTable;

// Logic type "VersionCheckerBase" (abstract): the chosen output and the
// start-up choice.
class VersionCheckerBase : public TSTarget {
public:
    // The outputs of every platform switch.
    static constexpr int kOutputCount = 44;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Picks the first output whose name equals the table's platform id,
    // byte for byte; -1 when none does (the switch then stays silent).
    void Initialize() override;
    virtual void TriggerSignal(int index, void* payload);
    void HandleInput(void* payload) { TriggerSignal(m_Chosen, payload); }

    int GetChosen() const { return m_Chosen; }

    // The output names in the order of "VersionCheckerNG"; the typed
    // switches put "osx_kp2" first.
    static const char* const kOutputNames[kOutputCount];

protected:
    int m_Chosen = -1;
};

class VersionCheckerNG : public VersionCheckerBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void TriggerSignal(int index, void* payload) override;

private:
    void SlotHandlergetPlatform(const s64&) { HandleInput(nullptr); }
};

// The switches that pass a value of their payload type.
template <class Payload>
class VersionCheckerTyped : public VersionCheckerBase {
public:
    using Value = typename Payload::Value;
    static void Describe(TSTargetDesc& desc);
    void TriggerSignal(int index, void* payload) override;
    void OngetPlatform(const Value& value) { HandleInput(const_cast<Value*>(&value)); }
};

class VersionCheckerNG_BOOL : public VersionCheckerTyped<TSPayloadBOOL> {
public:
    static TSTargetDesc* GetDescStatic();
};
class VersionCheckerNG_INT : public VersionCheckerTyped<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class VersionCheckerNG_FLOAT : public VersionCheckerTyped<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class VersionCheckerNG_STRING : public VersionCheckerTyped<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};

// An older switch with fixed outputs: on this system the platform answer is
// the phone or the tablet, and the version answer is always the same.
class VersionChceker_OnlyForQuillfen : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Initialize() override;

private:
    void SlotHandlergetPlatform(const s64&);
    void SlotHandlergetVersion(const s64&);

    int m_PlatformOutput = -1;
    int m_VersionOutput = -1;
};
