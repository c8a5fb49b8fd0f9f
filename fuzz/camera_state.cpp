// Saved logic states read into a table holding the camera manager and the
// controller interfaces (plain, owned, stick and control-method), then
// frames in which the player's input changes. The first byte: bit 0 checks
// the instance hash, bit 1 takes the saved logic time. What loads must run,
// save, and load again.
#include "FuzzTarget.h"
#include "support/FuzzTable.h"

#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "shell/Controller.h"

#include <cmath>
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
    "cmt = ControlMethod()\n";

const std::string& folder() {
    static QeFuzz::TableFolder f("camera_state_fuzz_", kDescription);
    return f.path;
}

class Table : public QeFuzz::FuzzTable {
public:
    Table() : FuzzTable(folder(), 0) {}

    // Frames of flipper, plunger, view and nudge input.
    void play(int frames) {
        Controller::Node& node = *controller.m_Active;
        for (int i = 0; i < frames; ++i) {
            node.leftPressure = (i % 4) < 2 ? 1.0f : 0.0f;
            node.rightPressure = (i % 3) == 0 ? 0.5f : 0.0f;
            node.launchPressure = (i % 12) < 5 ? 0.9f : 0.0f;
            node.launchButton = node.launchPressure > 0;
            node.viewJustPressed = i % 7 == 0;
            node.nudgeY = i % 9 == 1 ? 0.6f : 0.0f;
            node.leftStickX = f32(i % 5) / 5.0f;
            if (i == 2) call("mode", "activate");
            if (i == 6) call("cmt", "getFreeViewControlMethod");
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
}

} // namespace

QE_FUZZ_TARGET(camera_state, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
