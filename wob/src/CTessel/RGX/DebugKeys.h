#pragma once
// Development aids of a table: keys bound to a "pressed" signal
// ("DebugKeys"), keys bound to a function of the table itself
// (DebugKeyCallFunction), and "TableDebugInterface", whose slots pause the
// table, switch god mode and the speed, open the operator menu and write or
// read a snapshot of the stored table state ("DEBUG.SAVE" in the documents
// folder).
//
// Descriptions come from downloads, so the aids are safe there: a speed
// other than 1.0 or god mode switched on takes the game out of the rankings
// (legal state 1), and the snapshot slots act only while the game
// configuration's "DebugTools" key is 1.
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSTarget.h"
#include "table/DebugKeyInput.h"
#include "qe/String.h"

class TSTable;

class DebugKeysBase {
public:
    virtual ~DebugKeysBase() = default;
    virtual void Press() = 0;
};

// A debug key that calls a function of its table.
template <class Owner>
class DebugKeyCallFunction : public DebugKeysBase {
public:
    DebugKeyCallFunction(Owner* owner, void (Owner::*call)()) : m_Owner(owner), m_Call(call) {}
    void Press() override {
        if (m_Owner) (m_Owner->*m_Call)();
    }

private:
    Owner* m_Owner;
    void (Owner::*m_Call)();
};

// Logic type "DebugKeys": registered under its controller sequence and,
// when its Key starts with a blank or a digit, under its Key. A key is dead
// until its processing is enabled.
class DebugKeys : public TSProcessableTarget<kProcessDebugKeys>, public DebugKeysBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Reset() override { ResetProcess(); }
    void Press() override;

    void SetKey(const TSStr& v) { m_Key.Set(v.view()); }
    void SetSequence(const TSStr& v) { m_Sequence.Set(v.view()); }

    TSStr m_Key;
    TSStr m_Sequence; // "xbox36_key_sequence_ABXYUDLR"
};

class TableDebugInterface : public TSTarget {
public:
    // The configuration key that opens the snapshot slots.
    static constexpr const char* kDebugToolsKey = DebugKeyInput::kDebugToolsKey;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    // The snapshot file: the documents folder followed by "DEBUG.SAVE".
    static Qe::String SnapshotPath();

private:
    void Ondump(const s64&) {}
    void Onom(const s64&);
    void OnsetPause(const bool& on);
    void OnsetGodMode(const bool& on);
    void OnpauseToggle(const s64&);
    void OntoggleGodMode(const s64&);
    void OnsetSpeed(const f32& factor);
    void OndebugSave(const s64&);
    void OndebugLoad(const s64&);
    void OnOMG(const s64&) {}
    void OnreloadTS(const s64&) {}
    void OnreloadTS_and_LoadLastSave(const s64&) {}
    bool debugToolsOn() const;

    TSTable* m_Table = nullptr;
};
