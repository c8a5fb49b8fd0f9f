#pragma once
// What the mechanism tests share: a table whose animation "arm" holds the
// clips "a" (1 s), "b" (1 s), "c" (2 s), "d" (1 s) and "e" (3 s), frames
// of a quarter second that run the players and the table's finished-clip
// notifications, and the probes' journal.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Mechanics.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"
#include "table/AnimationPlayer.h"

#include <string>
#include <vector>

using MechJournal = std::vector<std::string>;

// How many captured lines mention `text`.
inline int LinesWith(const QeTest::LogCapture& log, const char* text) {
    int n = 0;
    for (const std::string& line : log.lines) n += line.find(text) != std::string::npos;
    return n;
}

inline TableRig::Options MechanismOptions(int logicVersion = 1) {
    TableRig::Options options = ElementOptions(
        {ClipFile("arm", {{"a", 0, 30}, {"b", 30, 60}, {"c", 60, 120}, {"d", 120, 150}, {"e", 150, 240}})});
    options.runtimeFrames = true;
    options.engineParameter = logicVersion;
    return options;
}

// A mechanism "m" of four states on the clips a, b, c and d, its
// enteringState on probe "en" and its AnimFinished on probe "fin".
inline const char* ArmMechanism() {
    return "m = MechanicsBaseX4()\nm.Animation = \"arm\"\nm.clip0 = \"a\"\nm.clip1 = \"b\"\nm.clip2 = \"c\"\n"
           "m.clip3 = \"d\"\nen = SignalProbe()\nfin = SignalProbe()\nconnect(m.enteringState, en.int)\n"
           "connect(m.AnimFinished, fin.int)\n";
}

struct MechanismRig {
    explicit MechanismRig(const std::string& description, int logicVersion = 1)
        : rig(WithMode(description), MechanismOptions(logicVersion)) {
        rig.Start();
        journal.Take();
    }
    // Quarter-second frames until `seconds` have passed.
    void Run(float seconds) {
        for (int i = 0; i < int(seconds * 4.0f + 0.5f); ++i) rig.Frame(0.25f);
    }
    MechJournal Take() { return journal.Take(); }
    MechanicsBase* Mech(const char* name = "m") { return rig.Get<MechanicsBase>(name); }
    AnimationPlayer& Player(const char* name = "m") { return *Mech(name)->GetPlayer(); }
    TSResourceOwner* Mode() { return rig.Get<TSResourceOwner>("mode"); }
    // Player 0's hot-seat snapshot, stored and brought back by the ball
    // manager as at a turn change (the table's "HotseatSaveMode" set).
    void SaveSnapshot() { EXPECT_TRUE(rig.Table().m_BallManager->StoreState(0, true)); }
    void RestoreSnapshot() { EXPECT_TRUE(rig.Table().m_BallManager->RestoreState(0, true)); }

    ProbeJournal journal;
    TableRig rig;
};
