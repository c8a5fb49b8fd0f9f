// Saved logic states read into a table on the sample model holding the
// camera manager with follow cameras, a fixed-camera interface, the
// motion-sensor, picture-in-picture and ball cameras, ball tracking, four
// balls and the controller interfaces (plain, owned, stick and
// control-method), then frames in which the player's input changes and the
// balls move. The first byte: bit 0 checks the instance hash, bit 1 takes
// the saved logic time. What loads must run, save, and load again.
#include "FuzzTarget.h"
#include "support/FuzzTable.h"
#include "support/SampleModels.h"

#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "physics/Ball.h"
#include "shell/Controller.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kDescription =
    "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\nom = OperatorMenu()\n"
    "sh = SettingsHandler()\nboard = ScoreBoard()\nphys = TablePyhicsDescriptor()\n"
    "mode = ResourceOwner()\nlim = FloatNumber()\nlim.Number = 0.3\nn = IntNumber()\nf = FloatNumber()\n"
    "ci = TSControllerInterface()\nci.pressureLimit = lim\nci.processEnabled = True\n"
    "connect(ci.leftJustPressed, n.inc1)\nconnect(ci.rightJustReleased, n.inc1)\n"
    "connect(ci.launchDetected, n.inc1)\nconnect(ci.viewButtonJustPressed, n.inc1)\n"
    "oci = OwnedControllerInterface()\noci.pressureLimit = lim\noci.Owner = mode\noci.AutoOn = True\n"
    "oci.autoRelease = False\nconnect(oci.leftJustReleased, n.inc1)\nconnect(oci.launchPressureChanged, f.set)\n"
    "stick = DEBUG_Stick_Interface()\nstick.processEnabled = True\nconnect(stick.leftThumbStickX, f.set)\n"
    "cmt = ControlMethod()\n"
    // The cameras on the sample's spaces and four balls.
    "b0 = Ball()\nb0.Geometry = \"ball.qem\"\nb1 = Ball()\nb1.Geometry = \"ball.qem\"\n"
    "b2 = Ball()\nb2.Geometry = \"ball.qem\"\nb3 = Ball()\nb3.Geometry = \"ball.qem\"\n"
    "cm.changeTimeout = 0.1\ncm.FixedCamera = \"camera_top\"\ncm.SplitScreenFixedCamera = \"camera_main\"\n"
    "c0 = BallTrackingCamera()\nc0.index = 0\nc0.centerDummy = \"centre\"\nc0.bottomLimitDummy = \"limit_bottom\"\n"
    "c0.topLimitDummy = \"limit_top\"\nc0.bottomCamera = \"camera_main\"\nc0.topCamera = \"camera_top\"\n"
    "c1 = BallTrackingCamera()\nc1.index = 1\nc1.MultiballCamera = True\nc1.centerDummy = \"centre\"\n"
    "c1.bottomLimitDummy = \"limit_bottom\"\nc1.topLimitDummy = \"limit_top\"\nc1.bottomCamera = \"camera_top\"\n"
    "c1.topCamera = \"camera_main\"\n"
    "fix = SimpleFixedCameraInterface()\nfix.Camera = \"camera_top\"\nfix.disableChange = \"True\"\n"
    "bci = BallCameraInterface()\nbci.Camera = \"camera_main\"\n"
    "six = SixaxisCamera()\nsix.centerDummy = \"centre\"\nsix.bottomLimitDummy = \"limit_bottom\"\n"
    "six.topLimitDummy = \"limit_top\"\nsix.bottomCamera = \"camera_main\"\nsix.topCamera = \"camera_top\"\n"
    "pip = PIP_Camera()\npip.Camera = \"camera_top\"\nconf = PIPConfig()\nconnect(conf.pipMode, n.set)\n"
    "bt = BallTracking()\nbt.dummy = \"ball_light\"\nbt.smooth_position = 0.5\n"
    "connect(fix.activated, n.inc1)\nconnect(cm.cameraJustPressed, c1.activate)\n";

const std::string& folder() {
    static QeFuzz::TableFolder f("camera_state_fuzz_", kDescription, QeFuzz::sampleModelFiles());
    return f.path;
}

class Table : public QeFuzz::FuzzTable {
public:
    Table() : FuzzTable(folder(), 0, &QeFuzz::loadModels) {}

    // Frames of flipper, plunger, view and nudge input, of balls moving in
    // turn and of the camera objects' slots.
    void play(int frames) {
        Controller::Node& node = *controller.m_Active;
        for (int i = 0; i < frames; ++i) {
            node.leftPressure = (i % 4) < 2 ? 1.0f : 0.0f;
            node.rightPressure = (i % 3) == 0 ? 0.5f : 0.0f;
            node.launchPressure = (i % 12) < 5 ? 0.9f : 0.0f;
            node.launchButton = node.launchPressure > 0;
            node.viewJustPressed = i % 7 == 0;
            node.viewHeld = i % 11 < 3;
            for (int b = 0; b < 4; ++b) {
                TSBall* ball = b < (*this)->m_Balls.count ? (*this)->m_Balls[b] : nullptr;
                if (!ball || !ball->m_Ball) continue;
                ball->m_Ball->m_Active = b <= i % 5;
                ball->m_Ball->m_Velocity = Qe::Vector3_float(0.0f, 0.0f, (i + b) % 4 == 0 ? -0.5f : 0.0f);
            }
            node.nudgeY = i % 9 == 1 ? 0.6f : 0.0f;
            node.leftStickX = f32(i % 5) / 5.0f;
            if (i == 2) call("mode", "activate");
            if (i == 6) call("cmt", "getFreeViewControlMethod");
            static const std::pair<const char*, const char*> kCameraCalls[] = {
                {"fix", "activate"},  {"bt", "attachPositionToBall"}, {"c0", "activate"},
                {"bci", "activate"},  {"fix", "restore"},             {"six", "activate"},
                {"pip", "Activate"},  {"conf", "getConf"},            {"bt", "attachOrientationToBall_lookAt"},
                {"pip", "PIPOff"},    {"c1", "getMultiballCamera"},   {"bt", "detach_position"}};
            const auto& [id, slot] = kCameraCalls[i % std::size(kCameraCalls)];
            if (i % 2 == 1) call(id, slot);
            frame();
        }
        node = Controller::Node();
    }
};

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return;
    Table table;
    table.play(3);
    std::vector<u8> exact(data + 1, data + size);
    DataBufferIOHandler in(exact.data(), int(exact.size()));
    if (!table->Load(in, data[0] & 1, data[0] & 2)) return;
    table.play(20);
    if (!std::isfinite(table->GetLogicTime())) QeFuzz::fault("the logic time is not a number after a load");
    std::vector<u8> again = table.save();
    Table fresh;
    DataBufferIOHandler back(again.data(), int(again.size()));
    if (!fresh->Load(back, true, true)) QeFuzz::fault("a loaded controller state does not load again");
    fresh.play(5);
}

void seeds(QeFuzz::Seeds& out) {
    Table table;
    for (int step = 0; step < 3; ++step) {
        table.play(7);
        std::vector<u8> state = table.save();
        state.insert(state.begin(), u8(step == 2 ? 0 : 3));
        out.add("controllers_" + std::to_string(step) + ".bin", state);
    }
    // The camera states at their own steps: a held interface, a multi-ball
    // view, attachments.
    Table cameras;
    for (int step = 0; step < 3; ++step) {
        cameras.play(9 + 4 * step);
        std::vector<u8> state = cameras.save();
        state.insert(state.begin(), u8(3));
        out.add("cameras_" + std::to_string(step) + ".bin", state);
    }
}

} // namespace

QE_FUZZ_TARGET(camera_state, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
