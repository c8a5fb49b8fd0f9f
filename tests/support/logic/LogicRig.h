#pragma once
// The rig the logic tests build on: an engine of a chosen logic version with
// per-test user flags, the table's logic step, saves, hot-seat snapshots,
// slots called by name, probes on signals and a host with string tables.
//
//   LogicRig rig;                          // logic version 1
//   ASSERT_TRUE(rig.Build("n = IntNumber()\nn.Number = 3\n"));
//   rig.Watch("n", "setted");              // or rig.WatchAll("n")
//   rig.CallInt("n", "set", 7);
//   EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"n.setted(7)"}));
//   rig.StepLogic(0.25f);                  // time + dt, queues 5 7 6 4 0 2 3
//
// Everything global a rig touches (the probes' journal, the host, both
// random generators) is put back when it goes, so tests may run in one
// process in any order.
#include "CTessel/Common/TSEngine.h"
#include "logic/RigHost.h"
#include "logic/SignalProbe.h"

#include <set>
#include <string>
#include <vector>

// The engine a table would be, as far as the logic classes can tell.
class RigEngine : public TSEngine {
public:
    explicit RigEngine(int logicVersion) : TSEngine(256, logicVersion) {}
    bool CheckUserFlag(const TSStr& flag) override {
        return flags.count(std::string(flag.GetData(), flag.GetLength())) > 0;
    }
    std::set<std::string> flags;
};

class LogicRig {
public:
    explicit LogicRig(int logicVersion = 1);
    ~LogicRig();
    LogicRig(const LogicRig&) = delete;
    LogicRig& operator=(const LogicRig&) = delete;

    RigEngine& Engine() { return m_Engine; }
    void SetUserFlag(const char* flag, bool on);

    // Reads a text description strictly (a failure adds a test failure with
    // the reader's messages) and runs the four initialisation passes.
    bool Build(const std::string& text);
    // Only the reading, for tests of what the passes do.
    bool Parse(const std::string& text);
    void Initialize();

    // One logic step: the logic time grows by dt, then the queues run in the
    // table's order (kTableQueueOrder), then the delayed-call pass.
    void StepLogic(float dt);
    void StepLogic(float dt, int steps) {
        for (int i = 0; i < steps; ++i) StepLogic(dt);
    }
    // The table's reset: logic time 0, every object's Reset, and the engine's
    // pending delayed calls dropped.
    void ResetLogic();

    // The saved state (with the instance hash) and its load; `loadTime`
    // takes the saved logic time, else the current one stays.
    std::vector<u8> Save();
    bool Load(const std::vector<u8>& state, bool loadTime);
    // A player's hot-seat snapshot: saved and loaded with the user flag
    // "HotseatSaveMode" set, the load keeping the current logic time.
    std::vector<u8> SaveSnapshot();
    bool LoadSnapshot(const std::vector<u8>& snapshot);

    // The object with that short id; a test failure when there is none.
    TSTarget* Find(const char* shortId);
    template <class T>
    T* Get(const char* shortId) {
        return dynamic_cast<T*>(Find(shortId));
    }

    // Calls a slot by name as a signal would (no sender). A test failure
    // when the object or slot is unknown or takes another payload (a "void"
    // slot takes any call).
    bool Call(const char* shortId, const char* slot);
    bool CallInt(const char* shortId, const char* slot, s64 value);
    bool CallFloat(const char* shortId, const char* slot, f32 value);
    bool CallBool(const char* shortId, const char* slot, bool value);
    bool CallText(const char* shortId, const char* slot, const std::u16string& value);

    // Connects the signal to a probe of its own, labelled "object.signal".
    // A signal has one connection, so this replaces one the description made.
    // Answers the probe (null, with a test failure, for an unknown signal).
    SignalProbe* Watch(const char* shortId, const char* signal);
    SignalProbe* Watch(TSTarget* object, const char* signal);
    // Every signal of the object.
    void WatchAll(const char* shortId);
    std::vector<ProbeEntry>& Journal() { return SignalProbe::Journal(); }
    std::vector<std::string> Lines() const { return SignalProbe::Lines(); }
    // The lines so far, and an empty journal.
    std::vector<std::string> TakeLines();

    // Seeds the engine's generator and the process-wide Qe::goodRandom.
    void Seed(u32 seed);

    // What a game start does to the logic: every "StartSignal" fires.
    void StartGame();
    // Every slot of every object called once, as a signal would, with a
    // zero payload (the empty text for text slots).
    void CallEverySlotWithZero();

    // A RigHost installed as the process's host, made on first use.
    RigHost& Host();

private:
    bool call(const char* shortId, const char* slot, const char* payload, const void* value);

    // Qe::goodRandom as it was before the engine drew its seed from it; put
    // back when the rig goes.
    struct SavedRandom {
        SavedRandom();
        ~SavedRandom();
        u32 state[4];
    };

    SavedRandom m_SavedRandom;
    RigEngine m_Engine;
    std::vector<TSTarget*> m_Probes; // not in the engine's list: saves stay as the description made them
    RigHost* m_Host = nullptr;
};
