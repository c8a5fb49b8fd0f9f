// A 60 Hz frame of the controller input: the table's snapshot
// (TSController::Process), six controller interfaces in their queue and the
// camera manager's two frame calls over four balls on the sample model
// (the followed ball changes every few frames), with the pad's flippers,
// plunger and view changing every frame; beside a hand-written frame that
// reads the same node and ball fields, emits the same signals through the
// same connections and asks the 3D table for the same follow camera.
// Goal: within 2x (ours_vs_plain < 2) and under 10 us a frame.
#include "BenchReport.h"
#include "BenchTable.h"
#include "SampleModelTable.h"

#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/RGXCamera/CameraManager.h"
#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/StickBarrier.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/Controller.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr f32 kControllerStep = 1.0f / 60.0f;
constexpr int kInterfaces = 6;

std::string controllerDescription() {
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\nlim = FloatNumber()\nlim.Number = 0.5\n"
                       "n = IntNumber()\nf = FloatNumber()\n";
    for (int i = 0; i < kInterfaces; ++i) {
        const std::string c = "ci" + std::to_string(i);
        text += c + " = TSControllerInterface()\n" + c + ".pressureLimit = lim\n" + c + ".processEnabled = True\n";
        for (const char* s : {"leftJustPressed", "leftJustReleased", "rightJustPressed", "rightJustReleased",
                              "launchDetected", "viewButtonJustPressed"})
            text += "connect(" + c + "." + s + ", n.inc1)\n";
        for (const char* s : {"leftPressureChanged", "rightPressureChanged", "launchPressureChanged"})
            text += "connect(" + c + "." + s + ", f.set)\n";
    }
    for (int i = 0; i < 4; ++i) {
        const std::string b = "b" + std::to_string(i);
        text += b + " = Ball()\n" + b + ".Geometry = \"ball.qem\"\n";
    }
    for (int i = 0; i < 2; ++i) {
        const std::string c = "cam" + std::to_string(i);
        text += c + " = BallTrackingCamera()\n" + c + ".index = " + std::to_string(i) + "\n" + c +
                ".centerDummy = \"centre\"\n" + c + ".bottomLimitDummy = \"limit_bottom\"\n" + c +
                ".topLimitDummy = \"limit_top\"\n" + c + ".bottomCamera = \"camera_main\"\n" + c +
                ".topCamera = \"camera_top\"\n";
    }
    return text;
}

// The frame's input: flippers and view change every few frames, the
// plunger is pulled and let go.
void writeInput(Controller::Node& node, int frame) {
    node.leftPressure = (frame % 4) < 2 ? 1.0f : 0.0f;
    node.rightPressure = (frame % 6) < 3 ? 0.8f : 0.0f;
    node.launchPressure = (frame % 24) < 12 ? 0.9f : 0.0f;
    node.launchButton = node.launchPressure > 0.0f;
    node.viewJustPressed = frame % 30 == 0;
}

// The balls' speeds: one of the four moves, a new one every eight frames.
void moveBalls(TSTable& table, int frame) {
    for (int i = 0; i < 4 && i < table.m_Balls.count; ++i)
        table.m_Balls[i]->m_Ball->m_Velocity = Qe::Vector3_float(0.0f, 0.0f, (frame / 8) % 4 == i ? -0.5f : 0.0f);
}

// What a hand-written frame does for the camera: the view button's edge and
// the last moving ball, the follow camera when it changes.
struct PlainCamera {
    TSTable* table = nullptr;
    bool viewDown = false;
    int followed = 0;
    void frame(const Controller::Node& node) {
        if (node.viewHeld != viewDown) viewDown = node.viewHeld;
        int candidate = followed;
        const u32 parked = table->m_StickBarrier->GetLegalMask();
        for (int i = 0; i < table->m_Balls.count; ++i) {
            const TSBall* ball = table->m_Balls[i];
            if (!ball->m_Ball->m_Active || ball->m_Captured || (parked >> i) & 1u) continue;
            if (ball->m_Ball->m_Velocity.lengthSquared() >= 0.0004f) candidate = i;
        }
        if (candidate == followed) return;
        followed = candidate;
        table->SetSingleBallCameraMode(followed, "centre", "limit_bottom", "limit_top", "camera_main", "camera_top",
                                       false);
    }
};

// What a hand-written frame does for one interface: the same node reads
// and edge tests, the same signals through the same connections.
struct PlainInterface {
    TSControllerInterfaceBase* target = nullptr;
    bool left = false, right = false;
    f32 leftValue = 0.0f, rightValue = 0.0f, position = 0.0f;

    void frame(const Controller::Node& node, f32 limit) {
        using B = TSControllerInterfaceBase;
        if (node.viewJustPressed) target->EmitVoid(B::SignalviewButtonJustPressedIndex);
        const bool l = node.leftPressure > limit;
        if (l != left) target->EmitVoid(l ? B::SignalleftJustPressedIndex : B::SignalleftJustReleasedIndex);
        left = l;
        if (leftValue != node.leftPressure) target->EmitFloat(B::SignalleftPressureChangedIndex, node.leftPressure);
        leftValue = node.leftPressure;
        const bool r = node.rightPressure > limit;
        if (r != right) target->EmitVoid(r ? B::SignalrightJustPressedIndex : B::SignalrightJustReleasedIndex);
        right = r;
        if (rightValue != node.rightPressure)
            target->EmitFloat(B::SignalrightPressureChangedIndex, node.rightPressure);
        rightValue = node.rightPressure;
        const f32 q = node.launchPressure > 0.2f ? (node.launchPressure - 0.2f) * 1.25f : 0.0f;
        const f32 next = q > 0.0f ? (q + 5.0f * position) / 6.0f : 0.0f;
        if (next != position) {
            target->EmitFloat(B::SignallaunchPressureChangedIndex, next);
            if (next == 0.0f) target->EmitVoid(B::SignallaunchDetectedIndex);
        }
        position = next;
    }
};

void BM_ControllerFrameBesideAHandWrittenFrame(benchmark::State& state) {
    RGXBench::SampleModelTable bench("controller_bench", controllerDescription());
    TSTable* table = bench.Ready() ? &bench.Table() : nullptr;
    Controller::Node saved = *controller.m_Active;
    Controller::Node& node = *controller.m_Active;
    PlainInterface plain[kInterfaces];
    PlainCamera camera{table};
    bool built = table && table->m_CameraManager != nullptr && table->m_Balls.count == 4;
    for (int i = 0; i < kInterfaces && built; ++i) {
        plain[i].target = static_cast<TSControllerInterfaceBase*>(
            table->FindObjectByShortID(TSStr(("ci" + std::to_string(i)).c_str())));
        built = plain[i].target != nullptr;
    }
    // Four balls in play, one above the ball-out count: single-ball play.
    if (built) table->m_BallManager->m_BalloutAt = 3;
    const f32 limit = 0.5f;
    double ours = 0.0, hand = 0.0;
    int frame = 0;
    for (auto _ : state) {
        if (!built) break;
        writeInput(node, frame);
        moveBalls(*table, frame++);
        auto start = std::chrono::steady_clock::now();
        table->m_Controller->Process();
        table->m_CameraManager->Process();
        table->m_CameraManager->ProcessBallMoving();
        table->ProcessQueue(kProcessControllers, kControllerStep);
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        for (PlainInterface& p : plain) p.frame(node, limit);
        camera.frame(node);
        hand += LogicBench::seconds(start);
    }
    *controller.m_Active = saved;
    if (!built) {
        state.SkipWithError("the controller table does not build");
        return;
    }
    LogicBench::report(state, ours, hand);
    state.counters["frame_us"] = ours * 1e6 / double(state.iterations());
}
BENCHMARK(BM_ControllerFrameBesideAHandWrittenFrame)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
