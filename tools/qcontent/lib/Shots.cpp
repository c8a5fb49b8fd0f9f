// The table's layout played on the physics: each shot from its start on a
// freshly bound table, and balls dropped over the playfield.
#include "qcontent/Build.h"
#include "qcontent/TableLayout.h"

#include "qe/MaterialRepository.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "table_sample/SampleTable.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using Qe::Point3_float;
using Qe::Vector3_float;

namespace QContent {

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

bool load(Qe::Loadable& target, std::vector<u8> const& bytes, char const* path)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    Qe::NullInputStreamErrorHandler quiet;
    stream.setErrorHandler(&quiet);
    return target.loadableLoad(Qe::PureString(path), stream, nullptr);
}

void step(Table& table)
{
    bool const ran = table.process(kFrame, 1.0f);
    table.postProcess(ran, ran ? kFrame : 0.0f);
}

std::string fixed(f32 v, int digits = 2)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(v));
    return text;
}

} // namespace

LayoutBinding::~LayoutBinding()
{
    // The bodies leave the scene before the table goes.
    table.reset();
}

bool bindLayoutElements(TableLayout const& layout, std::vector<u8> const& package, LayoutBinding& out,
                        std::string& error)
{
    std::vector<PackageMember> members;
    if (!readPackage(package, members)) {
        error = "the package does not read";
        return false;
    }
    std::vector<u8> const* qem = nullptr;
    std::vector<u8> const* qea = nullptr;
    for (PackageMember const& m : members) {
        if (m.name == "table.qem")
            qem = &m.data;
        if (m.name == "plunger.qea")
            qea = &m.data;
    }
    if (!qem || !qea) {
        error = std::string("the package has no ") + (qem ? "plunger.qea" : "table.qem");
        return false;
    }
    Qe::TypeInfo::update();
    TableInfo info;
    info.dataPath = "demo/";
    info.shortName = "DEMO";
    info.contextId = 0;
    out.table = std::make_unique<Table>(info);
    Table& table = *out.table;
    table.addModelRepository("ball.qem");
    if (!load(table.model(), *qem, "demo/table.qem")) {
        error = "table.qem does not load";
        return false;
    }
    QeModel::Bytes const ball = QeModel::QemWriter::write(SampleTable::ballModel());
    if (!load(*table.extraModel("ball.qem"), ball, "demo/ball.qem")) {
        error = "the ball's model does not load";
        return false;
    }
    out.plungerPlayer = table.addAnimationPlayer("plunger");
    if (!out.plungerPlayer || !load(table.animationOf(table.animationPlayerCount() - 1), *qea, "demo/plunger.qea")) {
        error = "plunger.qea does not load";
        return false;
    }
    Qe::UploadRepository uploads;
    table.initialize(uploads);
    table.upload();
    table.setGravity("gravity");

    bool ok = true;
    auto bind = [&](std::string const& name, auto& body) {
        if (!table.add(Qe::PureString(name.c_str()), body)) {
            error = name + " does not bind";
            ok = false;
        }
        body.m_ContactRegistrationVelocity = 0.0f;
        out.bodies[name] = &body;
    };
    char const* statics[4] = {"col_playfield", "col_walls", "col_rubbers", "col_ramp"};
    for (int i = 0; i < 4; ++i)
        bind(statics[i], out.statics[i]);
    for (LayoutFlipper const& f : layout.flippers) {
        Arm& arm = out.flippers[f.left() ? 0 : 1];
        bind(f.name, arm);
        arm.initialize();
        arm.m_MaxAngle = f.upDegrees * 3.14159265f / 180.0f;
    }
    for (int i = 0; i < 3; ++i) {
        Bumper& bumper = out.bumpers[i];
        bind("col_bumper_" + std::to_string(i + 1), bumper);
        bumper.initialize();
        bumper.m_KickThreshold = 0.05f;
        bumper.m_KickStrength = 0.8f;
        bumper.m_KickRandomness = 0.1f;
    }
    char const* slings[4] = {"col_sling_L_a", "col_sling_L_b", "col_sling_R_a", "col_sling_R_b"};
    for (int i = 0; i < 4; ++i) {
        HalfSlingShot& sling = out.slings[i];
        bind(slings[i], sling);
        sling.initialize();
        sling.m_KickThreshold = 0.01f;
        sling.m_BaseStrength = 1.0f;
        sling.m_Strength = 8.0f;
    }
    bind(layout.spinner.name, out.spinner);
    out.spinner.m_Mass = 0.01f;
    out.spinner.m_InverseMoment = 2000.0f;
    out.spinner.m_CentreOfMassDistance = -0.015f;
    out.spinner.m_Friction[0] = 0.5f;
    out.spinner.m_Friction[1] = 0.05f;
    out.spinner.initialize();
    for (int i = 0; i < 3; ++i)
        bind("col_target_" + std::to_string(i + 1), out.targets[i]);
    for (size_t i = 0; i < layout.sensors.size() && i < 6; ++i) {
        std::string const& name = layout.sensors[i].name;
        if (!table.add(Qe::PureString(name.c_str()), out.sensors[i])) {
            error = name + " does not bind";
            ok = false;
        }
        out.sensorByName[name] = &out.sensors[i];
    }
    bind(layout.plunger.name, out.plunger);
    if (Qe::Fp::Space* space = table.findSpace(Qe::PureString(layout.plunger.name.c_str())))
        out.plunger.setSpace(*space);
    out.plunger.setAnimationPlayer(*out.plungerPlayer);
    out.plunger.m_Strength = 2.5f;
    out.plunger.m_Acceleration = 4500.0f;
    out.plunger.initialize();
    if (!out.plunger.postInitialize()) {
        error = "the plunger's spring does not follow its clip";
        ok = false;
    }
    table.material(kRubberSlot).restitution = 0.5f;
    table.material(kArmsSlot).restitution = 0.3f;
    table.material(kMetalSlot).restitution = 0.5f;
    table.material(kWoodSlot).restitution = 0.4f;
    table.material(kRampPlasticSlot).restitution = 0.2f;
    if (ok && !table.add("ball.qem", out.ball)) {
        error = "the ball does not go into play";
        ok = false;
    }
    return ok;
}

namespace {

Point3_float spaceAt(Table& table, std::string const& name)
{
    Qe::Fp::Space* s = table.findSpace(Qe::PureString(name.c_str()));
    if (!s)
        return {};
    Qe::Matrix_float const& m = s->getWorldMatrix();
    return {m.m[12], m.m[13], m.m[14]};
}

void place(Physics::Ball& ball, Point3_float at, Vector3_float velocity)
{
    ball.m_Position = ball.m_PreviousPosition = at;
    ball.m_Velocity = velocity;
    ball.m_AngularVelocity = Vector3_float{};
}

ShotResult play(TableLayout const& layout, LayoutShot const& shot, LayoutBinding& bound)
{
    ShotResult result;
    result.name = shot.name;
    Table& table = *bound.table;
    Physics::Ball& ball = bound.ball;
    f32 const r = layout.ballRadius;
    Arm* flipper = nullptr;
    if (shot.plunger >= 0.0f) {
        Point3_float at = spaceAt(table, "lane_rest");
        at.y = r;
        place(ball, at, {});
        for (int i = 0; i < 20; ++i)
            step(table);
        bound.plunger.setTargetPosition(shot.plunger);
        for (int i = 0; i < 60; ++i)
            step(table);
        bound.plunger.setTargetPosition(0.0f);
    } else if (!shot.flipper.empty()) {
        // At rest on the bat's upper side, `distance` from the pivot.
        for (LayoutFlipper const& f : layout.flippers)
            if (f.name == shot.flipper) {
                flipper = &bound.flippers[f.left() ? 0 : 1];
                f32 const a = f.restDegrees * 3.14159265f / 180.0f;
                Vector3_float const along{f.left() ? std::cos(a) : -std::cos(a), 0.0f, std::sin(a)};
                Vector3_float const upTable{f.left() ? std::sin(a) : -std::sin(a), 0.0f, -std::cos(a)};
                f32 const t = std::fmin(1.0f, std::fmax(0.0f, shot.distance / f.length));
                f32 const half = f.baseRadius + (f.tipRadius - f.baseRadius) * t;
                Point3_float const at = Point3_float{f.pivot[0], r, f.pivot[1]} + along * shot.distance +
                                        upTable * (half + r + 0.0005f);
                place(ball, at, {});
            }
    } else {
        Point3_float at{shot.at[0], shot.at[1], shot.at[2]};
        if (!shot.space.empty()) {
            at = spaceAt(table, shot.space);
            at.y = std::fmax(at.y, r);
        }
        place(ball, at, {shot.velocity[0], shot.velocity[1], shot.velocity[2]});
    }

    Physics::RigidBodyBase* touched = nullptr;
    if (auto b = bound.bodies.find(shot.touch); b != bound.bodies.end())
        touched = b->second;
    size_t entered = 0;
    std::vector<f32> enteredAt;
    bool wasIn = false, left = false, reached = false;
    f32 leftAt = -1.0f, reachedAt = -1.0f;
    f32 bestTouch = 0.0f, leaveSpeed = 0.0f;
    int touchEnded = -1;  // frame the ball last touched the body
    s32 const turns0 = bound.spinner.turnCount();
    int const frames = static_cast<int>(std::lround(shot.within * 60.0f));
    for (int frame = 0; frame < frames; ++frame) {
        if (flipper && frame == shot.frame)
            flipper->m_Stroke = true;
        step(table);
        f32 const t = static_cast<f32>(frame + 1) * kFrame;
        if (entered < shot.enter.size()) {
            Physics::Sensor* s = bound.sensorByName[shot.enter[entered]];
            if (s && (s->inside() & ball.bit())) {
                ++entered;
                enteredAt.push_back(t);
            }
        }
        if (!shot.leave.empty()) {
            Physics::Sensor* s = bound.sensorByName[shot.leave];
            bool const in = s && (s->inside() & ball.bit());
            wasIn = wasIn || in;
            if (wasIn && !in && !left) {
                left = true;
                leftAt = t;
            }
        }
        if (!reached && ball.m_Position.z < shot.reach) {
            reached = true;
            reachedAt = t;
        }
        if (touched) {
            bool touching = false;
            for (int c = 0; c < touched->m_Contacts.count; ++c)
                if (touched->m_Contacts[c].ball == &ball) {
                    touching = true;
                    bestTouch = std::fmax(bestTouch, touched->m_Contacts[c].normalVelocity);
                }
            if (touching)
                touchEnded = frame;
            else if (touchEnded >= 0 && frame - touchEnded <= 6)
                leaveSpeed = std::fmax(leaveSpeed, ball.m_Velocity.length());
        }
    }
    bool passed = entered == shot.enter.size();
    std::ostringstream detail;
    for (size_t i = 0; i < shot.enter.size(); ++i)
        detail << (i ? ", " : "") << shot.enter[i]
               << (i < enteredAt.size() ? " at " + fixed(enteredAt[i]) + " s" : " not entered");
    auto more = [&](std::string const& text) { detail << (detail.tellp() > 0 ? ", " : "") << text; };
    if (!shot.leave.empty()) {
        passed = passed && left;
        more(left ? "left " + shot.leave + " at " + fixed(leftAt) + " s" : "never left " + shot.leave);
    }
    if (shot.reach < 1e8f) {
        passed = passed && reached;
        more(reached ? "up the table at " + fixed(reachedAt) + " s" : "never got up the table");
    }
    if (!shot.touch.empty()) {
        passed = passed && touched && bestTouch >= shot.touchSpeed && bestTouch > 0.0f;
        more(bestTouch > 0.0f ? "touched " + shot.touch + " at " + fixed(bestTouch) + " m/s" : "never touched " + shot.touch);
        if (shot.leaveSpeed > 0.0f) {
            passed = passed && leaveSpeed >= shot.leaveSpeed;
            more("left it at " + fixed(leaveSpeed) + " m/s");
        }
    }
    if (shot.turns > 0) {
        s32 const turned = std::abs(bound.spinner.turnCount() - turns0);
        passed = passed && turned >= shot.turns;
        more("spinner turned " + std::to_string(turned) + " times");
    }
    result.passed = passed;
    result.detail = detail.str();
    return result;
}

} // namespace

bool replayShots(TableLayout const& layout, std::vector<u8> const& package, std::vector<ShotResult>& results,
                 std::string& error)
{
    results.clear();
    for (LayoutShot const& shot : layout.shots) {
        LayoutBinding bound;
        if (!bindLayoutElements(layout, package, bound, error))
            return false;
        results.push_back(play(layout, shot, bound));
    }
    return true;
}

bool dropSweep(TableLayout const& layout, std::vector<u8> const& package, SweepResult& result, std::string& error)
{
    result = SweepResult{};
    LayoutBinding bound;
    if (!bindLayoutElements(layout, package, bound, error))
        return false;
    Table& table = *bound.table;
    Physics::Ball& ball = bound.ball;
    f32 const r = layout.ballRadius;
    Physics::Sensor* drain = bound.sensorByName["sen_drain"];
    Physics::Sensor* lane = bound.sensorByName["sen_lane"];
    Physics::Sensor* aura = bound.sensorByName["sen_aura"];
    if (!drain || !lane || !aura) {
        error = "the sweep needs sen_drain, sen_lane and sen_aura";
        return false;
    }
    Qe::Aabb_float const auraBounds = aura->shape().mesh()->bounds();
    Physics::TriangleMesh const* ramp = bound.statics[3].shape().mesh();
    std::ostringstream failures;
    for (int iz = 0; iz < 8; ++iz)
        for (int ix = 0; ix < 5; ++ix) {
            f32 const x = layout.width * ((static_cast<f32>(ix) + 0.5f) / 5.0f - 0.5f);
            f32 const z = layout.length * ((static_cast<f32>(iz) + 0.5f) / 8.0f - 0.5f);
            Point3_float const at{x, r + 0.02f, z};
            // Covered: a ball there would overlap an element, or the point
            // lies under the ramp.
            bool covered = false;
            for (auto const& [name, body] : bound.bodies) {
                Physics::TriangleMesh const* mesh = body->shape().mesh();
                if (!mesh || name == "col_playfield")
                    continue;
                Qe::Matrix3x4c_float const& m = body->m_Matrix;
                for (f32 y : {r, r + 0.02f}) {
                    Vector3_float const d = Point3_float{x, y, z} - m.getTranslation();
                    Point3_float const local{dot(d, m.getAxisX()), dot(d, m.getAxisY()), dot(d, m.getAxisZ())};
                    covered = covered || mesh->touches(local, r + 0.003f);
                }
            }
            if (ramp) {
                for (int t = 0; t < ramp->triangleCount() && !covered; ++t) {
                    Point3_float const &a = ramp->vertex(static_cast<int>(ramp->triangle(t)[0])),
                                       &b = ramp->vertex(static_cast<int>(ramp->triangle(t)[1])),
                                       &c = ramp->vertex(static_cast<int>(ramp->triangle(t)[2]));
                    auto side = [&](Point3_float const& p, Point3_float const& q) {
                        return (q.x - p.x) * (z - p.z) - (q.z - p.z) * (x - p.x);
                    };
                    f32 const s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
                    covered = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
                }
            }
            if (covered)
                continue;
            ++result.drops;
            place(ball, at, {});
            bound.flippers[0].m_Stroke = bound.flippers[1].m_Stroke = false;
            bool ended = false, outside = false, sank = false;
            int still = 0;
            for (int frame = 0; frame < 15 * 60 && !ended; ++frame) {
                step(table);
                Point3_float const& p = ball.m_Position;
                outside = outside || p.x < auraBounds.min.x - r || p.x > auraBounds.max.x + r ||
                          p.z < auraBounds.min.z - r || p.z > auraBounds.max.z + r;
                sank = sank || p.y < r - 0.005f;
                if (drain->inside() & ball.bit()) {
                    ++result.drained;
                    ended = true;
                    continue;
                }
                still = ball.m_Velocity.length() < 0.01f ? still + 1 : 0;
                if (still < 30)
                    continue;
                // Resting, the ball presses on the bat without approaching
                // it, so no contact is recorded: it is on a flipper when it
                // touches the bat's shape.
                bool onFlipper = false;
                for (Arm& arm : bound.flippers) {
                    Qe::Matrix3x4c_float const& m = arm.m_Matrix;
                    Vector3_float const d = ball.m_Position - m.getTranslation();
                    Point3_float const local{dot(d, m.getAxisX()), dot(d, m.getAxisY()), dot(d, m.getAxisZ())};
                    onFlipper = onFlipper || (arm.shape().mesh() && arm.shape().mesh()->touches(local, r + 0.002f));
                }
                if (onFlipper) {
                    ++result.onFlipper;
                    ended = true;
                } else if (lane->inside() & ball.bit()) {
                    ++result.inLane;
                    ended = true;
                }
            }
            std::string const where = "(" + fixed(x, 3) + ", " + fixed(z, 3) + ")";
            if (!ended) {
                ++result.held;
                failures << " dropped at " << where << ", held at (" << fixed(ball.m_Position.x, 3) << ", "
                         << fixed(ball.m_Position.z, 3) << ");";
            }
            if (outside) {
                ++result.leftAura;
                failures << " left the aura from " << where << ";";
            }
            if (sank) {
                ++result.sank;
                failures << " sank into the playfield from " << where << ";";
            }
        }
    result.failures = failures.str();
    return true;
}

int runShots(std::string const& layoutPath, std::string const& packagePath, std::FILE* out, std::FILE* err)
{
    Bytes layoutText, package;
    if (!QePack::readFile(layoutPath, layoutText)) {
        std::fprintf(err, "%s: error: cannot read the layout\n", layoutPath.c_str());
        return 1;
    }
    if (!QePack::readFile(packagePath, package)) {
        std::fprintf(err, "%s: error: cannot read the package\n", packagePath.c_str());
        return 1;
    }
    TableLayout layout;
    Diagnostics diagnostics;
    if (!readLayout(layoutPath, std::string(layoutText.begin(), layoutText.end()), layout, diagnostics)) {
        std::fputs(diagnostics.text().c_str(), err);
        return 1;
    }
    std::vector<ShotResult> results;
    SweepResult sweep;
    std::string error;
    bool ok = replayShots(layout, package, results, error) && dropSweep(layout, package, sweep, error);
    Qe::materialRepository.shutdown();
    if (!ok) {
        std::fprintf(err, "%s: error: %s\n", packagePath.c_str(), error.c_str());
        return 1;
    }
    int passed = 0;
    for (ShotResult const& s : results) {
        std::fprintf(out, "shot %s: %s: %s\n", s.name.c_str(), s.passed ? "pass" : "FAIL", s.detail.c_str());
        passed += s.passed;
    }
    std::fprintf(out, "sweep: %d drops, %d drained, %d on a flipper, %d in the lane, %d held, %d left the aura, %d sank%s\n",
                 sweep.drops, sweep.drained, sweep.onFlipper, sweep.inLane, sweep.held, sweep.leftAura, sweep.sank,
                 sweep.failures.c_str());
    std::fprintf(out, "%d of %zu shots pass; the sweep %s\n", passed, results.size(), sweep.passed() ? "passes" : "FAILS");
    return passed == static_cast<int>(results.size()) && sweep.passed() ? 0 : 1;
}

} // namespace QContent
