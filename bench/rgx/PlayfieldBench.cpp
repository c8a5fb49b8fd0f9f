// The playfield elements' logic step beside the physics step of the same
// frame, in one run, on the sample table's model: 2 flippers, 3 spinners
// with their interfaces, 20 sensors with 10 sensor interfaces, 4 ramps on
// the other 10, 6 colliders with their interfaces, 4 balls. Every frame the
// physics steps the scene (Physics::Scene::step), then the test fills each
// collider with a contact of every ball, each spinner with two, and moves
// balls in and out of the sensors, and the table runs its logic step
// (ProcessCoreTS). Goal: the elements' logic under 50 us a frame and under
// a quarter of the physics step (ours_vs_plain < 0.25).
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Button/Collider.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "CTessel/RGX/Spinner/TSSpinner.h"
#include "CTessel/RGX/TSTable.h"
#include "SampleModelTable.h"
#include "physics/Sensor.h"
#include "table/Bodies.h"
#include "table/PlayTable.h"

#include <benchmark/benchmark.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kColliders[6] = {"col_walls", "col_lane", "col_lane_guide", "col_outlanes", "col_bumper",
                                   "col_sling_l"};

std::string description() {
    // Only the objects every table declares beside the elements.
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\nmode = ResourceOwner()\n"
                       "armL = Arm()\narmL.geometry = \"col_flipper_l\"\n"
                       "armR = Arm()\narmR.geometry = \"col_flipper_r\"\n";
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        text += "spin" + n + " = Spinner()\nspin" + n + ".geometry = \"col_spinner\"\n";
        text += "ng" + n + " = SpinnerInterfaceNG()\nng" + n + ".Owner = mode\nng" + n + ".Resource = spin" + n +
                "\nng" + n + ".AutoOn = True\n";
    }
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        text += "col" + n + " = Collider()\ncol" + n + ".geometry = \"" + kColliders[i] + "\"\n";
        text += "ci" + n + " = ColliderInterface()\nci" + n + ".Owner = mode\nci" + n + ".Resource = col" + n +
                "\nci" + n + ".AutoOn = True\n";
    }
    for (int i = 0; i < 20; ++i) text += "sen" + std::to_string(i) + " = Sensor()\n";
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        text += "si" + n + " = SensorInterface()\nsi" + n + ".Owner = mode\nsi" + n + ".sensor = sen" + n +
                "\nsi" + n + ".AutoOn = True\n";
    }
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        const int head = 10 + i, tail = 14 + i, off = 18 + (i & 1);
        text += "ramp" + n + " = Ramp()\nramp" + n + ".Owner = mode\nramp" + n + ".head = sen" +
                std::to_string(head) + "\nramp" + n + ".tail = sen" + std::to_string(tail) + "\nramp" + n +
                ".off = sen" + std::to_string(off) + "\nramp" + n + ".AutoOn = True\n";
    }
    return text;
}

void BM_PlayfieldLogicBesidePhysicsStep(benchmark::State& state) {
    RGXBench::SampleModelTable bench("rgxbench_playfield", description());
    if (!bench.Ready()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    TSTable& table = bench.Table();
    static_cast<TSResourceOwner*>(table.FindObjectByShortID(TSStr("mode")))->Activate();
    bench.AddBalls();
    TSSensor* sensors[20];
    for (int i = 0; i < 20; ++i) {
        sensors[i] = static_cast<TSSensor*>(table.FindObjectByShortID(TSStr(("sen" + std::to_string(i)).c_str())));
        sensors[i]->m_PhysicsSensor = new Physics::Sensor();
    }
    Physics::RigidBodyBase* colliders[6];
    for (int i = 0; i < 6; ++i)
        colliders[i] =
            static_cast<TSCollider*>(table.FindObjectByShortID(TSStr(("col" + std::to_string(i)).c_str())))->GetBody();
    Physics::RigidBodyBase* spinners[3];
    for (int i = 0; i < 3; ++i)
        spinners[i] =
            static_cast<TSSpinner*>(table.FindObjectByShortID(TSStr(("spin" + std::to_string(i)).c_str())))->GetBody();
    for (auto* body : colliders)
        if (!body) {
            state.SkipWithError("a collider has no body");
            return;
        }

    bench.RunBesidePhysicsStep(state, [&](u32 frame) {
        for (Physics::RigidBodyBase* body : colliders) {
            body->m_Contacts.removeAll();
            for (int b = 0; b < 4; ++b) {
                Physics::Contact contact;
                contact.ball = bench.Ball(b);
                contact.normalVelocity = 0.5f + f32((frame + b) & 3);
                body->m_Contacts.add(contact);
            }
        }
        for (Physics::RigidBodyBase* body : spinners) {
            if (!body) continue;
            body->m_Contacts.removeAll();
            for (int b = 0; b < 2; ++b) {
                Physics::Contact contact;
                contact.ball = bench.Ball(b);
                contact.normalVelocity = 1.0f;
                body->m_Contacts.add(contact);
            }
        }
        // Every sensor sees a ball come or go every other frame.
        for (int i = 0; i < 20; ++i) {
            Physics::SensorBase* s = sensors[i]->m_PhysicsSensor;
            s->m_Previous = s->m_Current;
            s->m_Current = ((frame + u32(i)) & 1) ? (1u << (i & 3)) : 0u;
        }
    });
}
BENCHMARK(BM_PlayfieldLogicBesidePhysicsStep)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
