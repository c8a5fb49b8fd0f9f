// The logic step of the kicking, pulling and holding playfield elements
// beside the physics step of the same frame, in one run, on the sample
// table's model: 3 bumpers and 2 slingshots with their interfaces, 2
// magnets, 4 vari-targets with interfaces, 6 hit targets on placeholder
// mechanisms, 2 diverters with interfaces and a gadget manager of 8
// gadgets, 4 balls. Every frame the physics steps the scene
// (Physics::Scene::step); then the bench gives every body a contact of each
// ball, sets the kickers' hit flags, stops their clips and puts the hit
// targets back up, and the table runs its logic step (ProcessCoreTS).
// Goal: under 50 us a frame and under a quarter of the physics step
// (ours_vs_plain < 0.25).
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Bumper/Bumper.h"
#include "CTessel/RGX/Button/Button.h"
#include "CTessel/RGX/Button/Collider.h"
#include "CTessel/RGX/Diverter/Diverter.h"
#include "CTessel/RGX/Mechanics.h"
#include "CTessel/RGX/VariTarget.h"
#include "SampleModelTable.h"
#include "qeanim/QeaWriter.h"
#include "table/AnimationPlayer.h"
#include "table/Bodies.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Indexed by the same i that numbers col0 to col5 in description(). The array must hold as many
// names as that loop has turns, because an entry without an initialiser would be null and end up
// in a string concatenation.
const char* const kTargets[6] = {"col_walls", "col_lane", "col_lane_guide", "col_outlanes", "col_playfield",
                                 "col_plunger"};

// The ids built here (bump0, sling1, col5 and so on) are the ones the benchmark passes to
// bench.Get, so an id or a loop count changed here has to change there too.
std::string description() {
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\nmode = ResourceOwner()\n"
                       "gm = GadgetManager()\ngm.geometry_base = \"gadget\"\n";
    // The settings carry the object's id on each of their lines and must end in a newline, since
    // the next object is appended straight after them.
    auto add = [&text](const std::string& id, const std::string& type, const std::string& settings) {
        text += id + " = " + type + "()\n" + settings;
    };
    // Puts an interface on the element named by `resource`. Its owner is `mode`, which the
    // benchmark activates once before the frames start.
    auto face = [&](const std::string& id, const std::string& type, const std::string& resource) {
        add(id, type, id + ".Owner = mode\n" + id + ".Resource = " + resource + "\n" + id + ".AutoOn = True\n");
    };
    for (int i = 0; i < 3; ++i) {
        const std::string b = "bump" + std::to_string(i);
        add(b, "Bumper",
            b + ".geometry = \"col_bumper\"\n" + b + ".Animation = \"kick\"\n" + b + ".Clipname = \"kick\"\n" + b +
                ".processEnabled = True\n");
        face(b + "i", "BumperInterface", b);
    }
    // Slingshots, magnets and diverters share one loop because there are two of each. Each
    // slingshot names two geometries, and the benchmark collects both faces as kickers.
    for (int i = 0; i < 2; ++i) {
        const std::string s = "sling" + std::to_string(i);
        add(s, "SlingShot",
            s + ".geometry1 = \"col_sling_l\"\n" + s + ".geometry2 = \"col_sling_r\"\n" + s +
                ".Animation = \"kick\"\n" + s + ".Clipname = \"kick\"\n" + s + ".processEnabled = True\n");
        face(s + "i", "SlingShotInterface", s);
        const std::string m = "mag" + std::to_string(i);
        add(m, "PointMagnet", m + ".geometry = \"col_bumper\"\n");
        face(m + "i", "PointMagnetInterface", m);
        const std::string d = "div" + std::to_string(i);
        add(d, "Diverter", d + ".geometry = \"col_spinner\"\n");
        face(d + "i", "DiverterInterface", d);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string v = "vari" + std::to_string(i);
        add(v, "VariTarget", v + ".geometry = \"col_spinner\"\n");
        face(v + "i", "VariTargetInterface", v);
    }
    // One hit target takes three objects. For i = 0, col0 lies on "col_walls", mech0 names the
    // "kick" animation, and hit0 refers to both. The button sets its own Owner and AutoOn, so it
    // needs no face().
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        add("col" + n, "Collider", "col" + n + ".geometry = \"" + kTargets[i] + "\"\n");
        add("mech" + n, "MechanicsBase", "mech" + n + ".Animation = \"kick\"\n");
        add("hit" + n, "Button",
            "hit" + n + ".Owner = mode\nhit" + n + ".Collider = col" + n + "\nhit" + n + ".Mechanics = mech" + n +
                "\nhit" + n + ".AutoOn = True\n");
    }
    for (int i = 0; i < 8; ++i) {
        const std::string g = "gad" + std::to_string(i);
        add(g, "Gadget",
            g + ".gadgetManager = gm\n" + g + ".Foreground_NumOfParts = 2\n" + g + ".Foreground_frames = 1\n" + g +
                ".Foreground_FPS = 10.0\n");
    }
    return text;
}

// Returns a file name and its contents. The clip's name has to match the Clipname given to the
// bumpers and slingshots. The bytes are copied by range, so zeros among them do not cut the string
// short.
std::pair<std::string, std::string> kickClip() {
    QeAnim::Animation animation;
    animation.length = 6;
    animation.clips = {{"kick", 0, 6}};
    QeAnim::Bytes bytes;
    QeAnim::QeaWriter::write(animation, bytes);
    return {"kick.qea", std::string(bytes.begin(), bytes.end())};
}

void BM_KickersLogicBesidePhysicsStep(benchmark::State& state) {
    RGXBench::SampleModelTable bench("rgxbench_kickers", description(), {kickClip()});
    if (!bench.Ready()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    bench.Get<TSResourceOwner>("mode")->Activate();

    bench.AddBalls();
    // Pointers are gathered once, so that the per-frame callback looks nothing up by name. The
    // lists end with 7 kickers (3 bumpers, 2 slingshots of 2 faces), 5 players, 6 mechanisms and
    // 19 bodies (2 diverters, 4 vari-targets, 6 colliders, the 7 kickers).
    std::vector<Physics::RigidBodyBase*> bodies;
    std::vector<Physics::Effector*> kickers;
    std::vector<AnimationPlayer*> players;
    std::vector<MechanicsBase*> mechanisms;
    for (int i = 0; i < 3; ++i) {
        auto* bumper = bench.Get<TSBumper>("bump" + std::to_string(i));
        kickers.push_back(bumper->GetBody());
        players.push_back(bumper->GetPlayer());
    }
    for (int i = 0; i < 2; ++i) {
        auto* sling = bench.Get<SlingShot>("sling" + std::to_string(i));
        kickers.push_back(sling->GetFace(0));
        kickers.push_back(sling->GetFace(1));
        players.push_back(sling->GetPlayer());
        bodies.push_back(bench.Get<TSDiverter>("div" + std::to_string(i))->GetBody());
    }
    for (int i = 0; i < 4; ++i) bodies.push_back(bench.Get<TSVariTarget>("vari" + std::to_string(i))->GetBody());
    for (int i = 0; i < 6; ++i) {
        bodies.push_back(bench.Get<TSCollider>("col" + std::to_string(i))->GetBody());
        mechanisms.push_back(bench.Get<MechanicsBase>("mech" + std::to_string(i)));
    }
    // Runs after the kicker list is complete. It gives the kickers contacts like the other bodies,
    // and lets the null check below cover them as well.
    for (Physics::Effector* kicker : kickers) bodies.push_back(kicker);
    for (auto* body : bodies)
        if (!body) {
            state.SkipWithError("an element has no body");
            return;
        }
    // The callback writes through these pointers unchecked, so a missing player ends the run here.
    for (AnimationPlayer* player : players)
        if (!player) {
            state.SkipWithError("a kicker has no player");
            return;
        }

    bench.RunBesidePhysicsStep(state, [&](u32 frame) {
        for (Physics::RigidBodyBase* body : bodies) {
            // Drops what the list held before, so each body carries exactly four contacts a frame,
            // 76 in all, instead of a growing number.
            body->m_Contacts.removeAll();
            for (int b = 0; b < 4; ++b) {
                Physics::Contact contact;
                contact.ball = bench.Ball(b);
                // The mask keeps the sum in 0 to 3, so speeds run from 0.5 to 3.5 and the four
                // balls always differ. In frame 5, balls 0 to 3 get 1.5, 2.5, 3.5 and 0.5.
                contact.normalVelocity = 0.5f + f32((frame + u32(b)) & 3);
                body->m_Contacts.add(contact);
            }
        }
        // These three fields are written anew every frame, so the logic step starts from the same
        // values whatever the previous one left in them.
        for (Physics::Effector* kicker : kickers) kicker->m_Hit = true;
        for (AnimationPlayer* player : players) player->m_Playing = false;
        for (MechanicsBase* mechanism : mechanisms) mechanism->m_State = 0;
    });
}
BENCHMARK(BM_KickersLogicBesidePhysicsStep)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
