#pragma once
// The ball logic's tests: the playfield rig on the sample's models with a
// probe "p" and real balls b0, b1, ... in index order.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/CallJournal.h"
#include "LogCapture.h"
#include "PlayfieldRig.h"
#include "physics/Ball.h"
#include "physics/Scene.h"

#include <string>
#include <vector>

// `count` balls b0, b1, ... on the sample's ball model, then `description`.
inline std::string Balls(int count, const std::string& description = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string id = "b" + std::to_string(i);
        text += id + " = Ball()\n" + id + ".Geometry = \"ball.qem\"\n";
    }
    return text + description;
}

struct BallTable : PlayfieldRig {
    explicit BallTable(const std::string& description) : PlayfieldRig("p = SignalProbe()\n" + description, true) {}
    TSBall* Ball(int i) { return rig.Table().m_Balls[i]; }
    Physics::Ball& Physical(int i) { return *Ball(i)->m_Ball; }
    u32 InPlay() { return rig.Table().m_BallsInPlay; }
    Physics::Scene& Scene() { return rig.Play().physics(); }
    // The probes' float payloads since the last call.
    std::vector<f32> Floats() {
        std::vector<f32> values;
        for (const ProbeEntry& e : SignalProbe::Journal()) values.push_back(e.kind == ProbeEntry::kFloat ? e.f : -999.0f);
        SignalProbe::Journal().clear();
        return values;
    }
    // The controller's push pulses (left motor, 0.1 s, full) since the last
    // call.
    int Pulses() {
        int n = 0;
        for (const std::string& call : CallJournal::Calls()) n += call == "TSController::SetLeftVibration(0.1, 1)";
        CallJournal::Clear();
        return n;
    }
};

// Whether a captured line contains `text`.
inline bool Mentions(const QeTest::LogCapture& log, const std::string& text) {
    for (const std::string& line : log.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}
