#pragma once
// The camera tests' table: the playfield rig on the sample model (its
// follow-camera spaces centre, limit_bottom, limit_top, camera_main and
// camera_top), balls b0, b1, ... and probes on the signals a test names.
#include "BallTableRig.h"
#include "CTessel/RGX/RGXCamera/CameraManager.h"
#include "CTessel/RGX/RGXCamera/Cameras.h"
#include "CTessel/Common/PermanentStorage.h"

#include <string>
#include <vector>

// A follow-camera set on the sample's spaces.
inline std::string FollowCamera(const std::string& id, int index, bool multiball = false,
                                const std::string& type = "BallTrackingCamera") {
    return id + " = " + type + "()\n" + id + ".index = " + std::to_string(index) + "\n" + id + ".cameraName = \"CAM" +
           std::to_string(index) + "\"\n" + id + ".centerDummy = \"centre\"\n" + id +
           ".bottomLimitDummy = \"limit_bottom\"\n" + id + ".topLimitDummy = \"limit_top\"\n" + id +
           ".bottomCamera = \"camera_main\"\n" + id + ".topCamera = \"camera_top\"\n" +
           (multiball ? id + ".MultiballCamera = True\n" : std::string());
}

// A probe "object_signal" on each signal; its lines read
// "object_signal.slot(payload)".
inline std::string Probes(const std::string& object, const std::vector<std::pair<std::string, std::string>>& signals) {
    std::string text;
    for (const auto& [signal, slot] : signals) {
        const std::string probe = object + "_" + signal;
        text += probe + " = SignalProbe()\nconnect(" + object + "." + signal + ", " + probe + "." + slot + ")\n";
    }
    return text;
}

// The follow call the manager makes for a camera of the sample's spaces.
inline std::string FollowCall(int ball, bool immediately = false) {
    return "setSingleBallCameraMode(" + std::to_string(ball) +
           ", centre, limit_bottom, limit_top, camera_main, camera_top" + (immediately ? ", true)" : ", false)");
}

// The minimal table with the manager of that type ("CameraManager" or
// "CameraManagerNG") in place of the plain one.
inline std::string WithManager(const std::string& type) {
    std::string minimal = TableRig::Minimal();
    const std::string plain = "cm = CameraManager()\n";
    minimal.replace(minimal.find(plain), plain.size(), "cm = " + type + "()\n");
    return minimal;
}

struct CameraTable {
    explicit CameraTable(const std::string& description, int balls = 0, const std::string& manager = "CameraManager",
                         int mode = 0, int logicVersion = 1)
        : rig(WithManager(manager) + "p = SignalProbe()\n" + Balls(balls, description), options(mode, logicVersion)) {
        EXPECT_TRUE(rig.Table().IsLoaded());
        rig.Start();
    }
    static TableRig::Options options(int mode, int logicVersion) {
        TableRig::Options o;
        o.sampleModels = true;
        o.mode = mode;
        o.engineParameter = logicVersion;
        return o;
    }

    CameraManager& Manager() { return *rig.Table().m_CameraManager; }
    TSBall* Ball(int i) { return rig.Table().m_Balls[i]; }
    Physics::Ball& Physical(int i) { return *Ball(i)->m_Ball; }
    // The probes' lines and the play table's camera calls since the last
    // call of each.
    std::vector<std::string> Take() { return journal.Take(); }
    std::vector<std::string> Views() {
        std::vector<std::string> views;
        for (size_t i = seen; i < rig.Play().calls.size(); ++i) {
            const std::string& call = rig.Play().calls[i];
            if (call.rfind("setFixedCameraMode", 0) == 0 || call.rfind("setSingleBallCameraMode", 0) == 0 ||
                call.rfind("setSixaxisCameraMode", 0) == 0)
                views.push_back(call);
        }
        seen = rig.Play().calls.size();
        return views;
    }
    // The stored camera choices.
    PermanentStorageGroup& Group() { return rig.Table().m_Storage.GetSettings(TSStr("camera")); }

    TableRig rig;
    ProbeJournal journal;
    size_t seen = 0;
};
