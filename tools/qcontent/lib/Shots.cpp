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

// Each table step lasts one frame at 60 Hz. Loops that count frames use literals that rest on this
// (60 steps for a second, `within * 60`, `15 * 60`), so a new rate means changing those too.
constexpr f32 kFrame = 1.0f / 60.0f;

// Reads an object from bytes already in memory. The error handler is the null one, so the return
// value is the caller's sign of failure, and the callers turn it into a message that names the
// file.
bool load(Qe::Loadable& target, std::vector<u8> const& bytes, char const* path)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    Qe::NullInputStreamErrorHandler quiet;
    stream.setErrorHandler(&quiet);
    return target.loadableLoad(Qe::PureString(path), stream, nullptr);
}

// Advances the table by one frame. postProcess must follow process and learn whether it ran: if it
// did not, the elapsed time passed on is zero instead of a full frame.
void step(Table& table)
{
    bool const ran = table.process(kFrame, 1.0f);
    table.postProcess(ran, ran ? kFrame : 0.0f);
}

// Formats a number for the report with a fixed count of decimals, so 0.1234 gives "0.12", or
// "0.123" with three digits. snprintf cuts text that is too long for the buffer instead of running
// past it.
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

// Builds the table in `out`, which must be fresh, since the element lists are appended to. The
// order is package, models, clips, initialize, elements, ball. A model or clip that does not load
// returns at once and leaves `out` half filled. An element that does not bind only clears `ok` and
// the work goes on, so `error` then names the last one that failed.
bool bindLayoutElements(TableLayout const& layout, std::vector<u8> const& package, LayoutBinding& out,
                        std::string& error)
{
    std::vector<PackageMember> members;
    if (!readPackage(package, members)) {
        error = "the package does not read";
        return false;
    }
    // Gives a pointer into `members`, or null when the package has no member of that name. The
    // pointers hold as long as `members` is not changed.
    auto member = [&](std::string const& name) -> std::vector<u8> const* {
        for (PackageMember const& m : members)
            if (m.name == name)
                return &m.data;
        return nullptr;
    };
    std::vector<u8> const* qem = member("table.qem");
    if (!qem) {
        error = "the package has no table.qem";
        return false;
    }
    Qe::TypeInfo::update();
    TableInfo info;
    info.dataPath = Qe::PureString((layout.name + "/").c_str());
    info.shortName = "TABLE";
    info.contextId = 0;
    out.table = std::make_unique<Table>(info);
    Table& table = *out.table;
    // The name "ball.qem" ties three steps together: the repository is added here, filled through
    // extraModel below, and named again when the ball goes into play at the end. The ball's model
    // is written from the sample table and does not come from the package.
    table.addModelRepository("ball.qem");
    if (!load(table.model(), *qem, "table/table.qem")) {
        error = "table.qem does not load";
        return false;
    }
    QeModel::Bytes const ball = QeModel::QemWriter::write(SampleTable::ballModel());
    if (!load(*table.extraModel("ball.qem"), ball, "table/ball.qem")) {
        error = "the ball's model does not load";
        return false;
    }
    // Every clip-driven element's player, on its clip member ("col_" off
    // its name; the plunger's is "plunger").
    std::vector<std::string> clipped;
    for (LayoutPlunger const& k : layout.kickbacks) clipped.push_back(k.name);
    for (LayoutBank const& bank : layout.banks)
        for (int k = 0; k < bank.count; ++k) clipped.push_back(bank.targetName(k));
    for (LayoutLiftPost const& p : layout.liftPosts) clipped.push_back(p.name);
    clipped.push_back(layout.plunger.name);
    for (std::string const& name : clipped) {
        // An element called "col_post" would use "post.qea". The four characters are cut without a
        // check of what they are, and substr throws on a name shorter than four, so clip-driven
        // elements need the prefix. The plunger is exempt and may have any name.
        std::string const stem = name == layout.plunger.name ? "plunger" : name.substr(4);
        std::vector<u8> const* qea = member(stem + ".qea");
        AnimationPlayer* player = qea ? table.addAnimationPlayer(Qe::PureString(stem.c_str())) : nullptr;
        // The animation to fill is taken as the last one, so the load must directly follow
        // addAnimationPlayer. When the member is missing no player is added, and the null test
        // stops the line before `qea` is dereferenced.
        if (!player || !load(table.animationOf(table.animationPlayerCount() - 1), *qea, "table/clip.qea")) {
            error = stem + ".qea does not load";
            return false;
        }
        out.players[name] = player;
    }
    out.plungerPlayer = out.players[layout.plunger.name];
    Qe::UploadRepository uploads;
    table.initialize(uploads);
    table.upload();
    table.setGravity("gravity");

    bool ok = true;
    // Adds a body to the table under its layout name and files its address in `out.bodies`, where
    // play and dropSweep look it up. Because the address is kept, the lists in LayoutBinding must
    // not move their elements as they grow. A failed body is still filed, but `ok` is then false
    // and the caller gives up the binding.
    auto bind = [&](std::string const& name, auto& body) {
        if (!table.add(Qe::PureString(name.c_str()), body)) {
            error = name + " does not bind";
            ok = false;
        }
        // play finds touches by reading the bodies' recorded contacts, so the speed threshold for
        // recording one is set to zero.
        body.m_ContactRegistrationVelocity = 0.0f;
        out.bodies[name] = &body;
    };
    // The order matters: the ramp goes in after the three fixed bodies, and dropSweep takes
    // `statics[3]` to be the ramp. Another static must be put after it, and then the size test
    // there no longer tells whether a ramp exists.
    std::vector<std::string> statics = {"col_playfield", "col_walls", "col_rubbers"};
    if (!layout.ramp.points.empty())
        statics.push_back(layout.ramp.name);
    for (std::string const& name : statics)
        bind(name, out.statics.emplace_back());
    // Flippers are added in layout order, and play uses the layout's index to pick the Arm, so the
    // two lists must stay parallel. The same holds for kickbacks, diverters and vari targets.
    for (LayoutFlipper const& f : layout.flippers) {
        Arm& arm = out.flippers.emplace_back();
        bind(f.name, arm);
        arm.initialize();
        // The layout gives degrees and the arm takes radians: 30 degrees becomes about 0.524.
        arm.m_MaxAngle = f.upDegrees * 3.14159265f / 180.0f;
    }
    for (LayoutBumper const& p : layout.bumpers) {
        Bumper& bumper = out.bumpers.emplace_back();
        bind(p.name, bumper);
        bumper.initialize();
        bumper.m_KickThreshold = 0.05f;
        bumper.m_KickStrength = 0.8f;
        bumper.m_KickRandomness = 0.1f;
    }
    for (LayoutSling const& p : layout.slings)
        for (char const* half : {"_a", "_b"}) {
            // Each sling in the layout makes two bodies. A sling named "left" binds
            // "col_sling_left_a" and "col_sling_left_b", and both names must exist in the model.
            HalfSlingShot& sling = out.slings.emplace_back();
            bind("col_sling_" + p.name + half, sling);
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
    // Plain targets, bank targets and lift posts share one list, so an index into it matches no
    // single layout list. They are found by name through `bodies` instead.
    for (LayoutTarget const& t : layout.targets)
        bind(t.name, out.targets.emplace_back());
    for (LayoutBank const& bank : layout.banks)
        for (int k = 0; k < bank.count; ++k)
            bind(bank.targetName(k), out.targets.emplace_back());
    for (LayoutLiftPost const& p : layout.liftPosts)
        bind(p.name, out.targets.emplace_back());
    for (LayoutTarget const& t : layout.variTargets) {
        VariTarget& target = out.variTargets.emplace_back();
        bind(t.name, target);
        target.m_Strength = 40.0f;
        target.m_MassInverse = 20.0f;
        target.m_MaxDistance = 0.012f;
        target.m_Friction[1] = 2.0f;
        target.m_LockTime = 0.5f;
        target.initialize();
    }
    for (LayoutDiverter const& d : layout.diverters) {
        Diverter& flap = out.diverters.emplace_back();
        bind(d.name, flap);
        flap.m_Mass = 0.005f;
        flap.m_InverseMoment = 100000.0f;
        // Half the flap's height, on the negative side: a flap 0.03 high gets -0.015.
        flap.m_CentreOfMassDistance = -0.5f * d.height;
        flap.m_Friction[0] = 0.2f;
        flap.m_Friction[1] = 0.05f;
        flap.initialize();
    }
    // Magnets and sensors do not go through `bind`: they are no bodies to touch, and each kind has
    // its own map by name. This also keeps them out of the overlap test in dropSweep, which walks
    // `bodies`.
    for (LayoutMagnet const& m : layout.magnets) {
        Physics::PointMagnet& magnet = out.magnets.emplace_back();
        if (!table.add(Qe::PureString(m.name.c_str()), magnet)) {
            error = m.name + " does not bind";
            ok = false;
        }
        // The complement of zero sets every bit of the mask, so no ball is left out.
        magnet.m_Mask = ~Physics::BallMask(0);
        out.magnetByName[m.name] = &magnet;
    }
    for (LayoutSensor const& s : layout.sensors) {
        Physics::Sensor& sensor = out.sensors.emplace_back();
        if (!table.add(Qe::PureString(s.name.c_str()), sensor)) {
            error = s.name + " does not bind";
            ok = false;
        }
        out.sensorByName[s.name] = &sensor;
    }
    // Pairs each layout entry with its spring so that the plunger and the kickbacks share one
    // setup. The pairs hold addresses of kickbacks while more are being added, which again needs a
    // list that does not move its elements.
    std::vector<std::pair<LayoutPlunger const*, AnimatedSpring*>> springs = {{&layout.plunger, &out.plunger}};
    for (LayoutPlunger const& k : layout.kickbacks)
        springs.emplace_back(&k, &out.kickbacks.emplace_back());
    for (auto [p, spring] : springs) {
        bind(p->name, *spring);
        if (Qe::Fp::Space* space = table.findSpace(Qe::PureString(p->name.c_str())))
            spring->setSpace(*space);
        // The player is there for each of these names, as the clip loop above has filled it or
        // returned early.
        spring->setAnimationPlayer(*out.players[p->name]);
        spring->m_Strength = 2.5f;
        spring->m_Acceleration = 4500.0f;
        spring->initialize();
        // Must come after the space, the player and initialize. A false result means that the
        // spring is not tied to its clip, and the binding fails.
        if (!spring->postInitialize()) {
            error = p->name + ": the spring does not follow its clip";
            ok = false;
        }
    }
    table.material(kRubberSlot).restitution = 0.5f;
    table.material(kArmsSlot).restitution = 0.3f;
    table.material(kMetalSlot).restitution = 0.5f;
    table.material(kWoodSlot).restitution = 0.4f;
    table.material(kRampPlasticSlot).restitution = 0.2f;
    // The ball goes in last, and only when everything before it has bound.
    if (ok && !table.add("ball.qem", out.ball)) {
        error = "the ball does not go into play";
        ok = false;
    }
    return ok;
}

namespace {

// Reads where a named space is at this moment: elements 12 to 14 of the world matrix are its
// translation. An unknown name gives a default point and no error, and a space that moves later
// must be asked again.
Point3_float spaceAt(Table& table, std::string const& name)
{
    Qe::Fp::Space* s = table.findSpace(Qe::PureString(name.c_str()));
    if (!s)
        return {};
    Qe::Matrix_float const& m = s->getWorldMatrix();
    return {m.m[12], m.m[13], m.m[14]};
}

// Puts the ball somewhere without a trace of its last motion. The previous position is set too, so
// the jump does not look like a path travelled in one frame, and the spin is cleared. Constraints,
// a spline or slowing on the ball are left as they are.
void place(Physics::Ball& ball, Point3_float at, Vector3_float velocity)
{
    ball.m_Position = ball.m_PreviousPosition = at;
    ball.m_Velocity = velocity;
    ball.m_AngularVelocity = Vector3_float{};
}

// Plays the clip of that name on an element's player to its end.
bool playClip(LayoutBinding& bound, std::string const& element, char const* clip)
{
    auto p = bound.players.find(element);
    if (p == bound.players.end())
        return false;
    int const c = p->second->clipIndex(Qe::PureString(clip));
    // Only the start of the clip happens here. It advances as the table is stepped, so callers
    // that need the end pose must step long enough afterwards.
    return c >= 0 && p->second->playClip(c);
}

// Distance seen from above, with height left out: offsets of 0.03 in x and 0.04 in z give 0.05,
// whatever y is.
f32 across(Point3_float const& a, Point3_float const& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Sets up the elements, starts the ball, steps the table for `within` seconds while noting what
// happens, then judges. Each check applies only if the shot asks for it, and all that apply must
// hold. Elements are left moved, stroked or dropped, so each call needs a freshly bound table.
ShotResult play(TableLayout const& layout, LayoutShot const& shot, LayoutBinding& bound)
{
    ShotResult result;
    result.name = shot.name;
    Table& table = *bound.table;
    Physics::Ball& ball = bound.ball;
    f32 const r = layout.ballRadius;
    std::ostringstream detail;
    auto more = [&](std::string const& text) { detail << (detail.tellp() > 0 ? ", " : "") << text; };
    bool passed = true;

    // What the logic set up before the ball comes: clips played to their
    // end (a post up or down), a kickback drawn back.
    bool posed = true;
    // The list holds pairs of element and clip name. Writing `k + 1 < size` skips a last name
    // without a partner and does not wrap around on an empty list. playClip stands before `&&
    // posed` so that later clips still play after one has failed.
    for (size_t k = 0; k + 1 < shot.pose.size(); k += 2)
        posed = playClip(bound, shot.pose[k], shot.pose[k + 1].c_str()) && posed;
    AnimatedSpring* kickback = nullptr;
    for (size_t k = 0; k < layout.kickbacks.size(); ++k)
        if (layout.kickbacks[k].name == shot.kick)
            kickback = &bound.kickbacks[k];
    // Target 1 draws the spring back and target 0 lets it go. The 60 steps below give the clips
    // and the spring one second to get there, before the shot's clock starts.
    if (kickback)
        kickback->setTargetPosition(1.0f);
    if (!shot.pose.empty() || kickback)
        for (int i = 0; i < 60; ++i)
            step(table);
    if (!posed) {
        passed = false;
        more("a pose's clip does not play");
    }
    Diverter* diverter = nullptr;
    for (size_t k = 0; k < layout.diverters.size(); ++k)
        if (layout.diverters[k].name == shot.diverter) {
            diverter = &bound.diverters[k];
            // Blocks the side whose number the shot gives and opens the other. A value other than
            // 0 or 1 leaves both sides open.
            diverter->m_Side0Blocked = shot.block == 0;
            diverter->m_Side1Blocked = shot.block == 1;
        }

    Arm* flipper = nullptr;
    // There are three ways to start, tried in this order: from the plunger when its pull is not
    // negative, from a flipper when one is named, otherwise from a point or space with a given
    // velocity.
    if (shot.plunger >= 0.0f) {
        Point3_float at = spaceAt(table, "lane_rest");
        // The ball's centre is one radius above height zero, so it starts on the surface and not
        // in it. It gets 20 frames to settle, then the plunger has 60 frames to draw back. The
        // release comes just before the frame loop, so times are counted from it.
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
        for (size_t k = 0; k < layout.flippers.size(); ++k) {
            LayoutFlipper const& f = layout.flippers[k];
            if (f.name != shot.flipper)
                continue;
            flipper = &bound.flippers[k];
            f32 const a = f.restDegrees * 3.14159265f / 180.0f;
            // The bat's direction and its normal, for z growing down the table. At 30 degrees a
            // left bat has `along` (0.866, 0, 0.5) and `upTable` (0.5, 0, -0.866). A right bat has
            // the same with x negated. Their dot product is zero on both sides.
            Vector3_float const along{f.left() ? std::cos(a) : -std::cos(a), 0.0f, std::sin(a)};
            Vector3_float const upTable{f.left() ? std::sin(a) : -std::sin(a), 0.0f, -std::cos(a)};
            // The bat narrows from base to tip, so its half width is interpolated: with radii
            // 0.012 and 0.008, a ball halfway along has 0.010 of bat below it. Adding the ball's
            // radius and half a millimetre keeps the two from overlapping at the start. The clamp
            // limits only the width, not the ball's distance.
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
            // A space at floor height is lifted to one radius so the ball does not start inside
            // the playfield. A higher space keeps its height.
            at.y = std::fmax(at.y, r);
        }
        place(ball, at, {shot.velocity[0], shot.velocity[1], shot.velocity[2]});
    }

    // The ball hangs from the pendulum's centre at its start distance.
    Physics::PendulumBallConstraint pendulum;
    f32 length = 0.0f, swing = 0.0f, stretch = 0.0f, lowX = 1e9f, highX = -1e9f;
    Point3_float centre{};
    if (!shot.pendulum.empty()) {
        // The rope length is whatever distance the ball starts at, so the ball must already be
        // placed. `pendulum` is local while the ball belongs to the binding, so the constraint is
        // taken off again before returning.
        pendulum.m_CentreSpace = table.findAnchor(Qe::PureString(shot.pendulum.c_str()));
        centre = spaceAt(table, shot.pendulum);
        length = (ball.m_Position - centre).length();
        pendulum.m_MaxLength = length;
        ball.addConstraint(pendulum);
    }
    Physics::PointMagnet* magnet = nullptr;
    // find is used so that a shot without a magnet adds no empty entry to the map. The same goes
    // for the two body lookups below.
    if (auto m = bound.magnetByName.find(shot.magnet); m != bound.magnetByName.end()) {
        magnet = m->second;
        magnet->m_Strength = 0.02f;
    }
    Point3_float const magnetAt = magnet ? spaceAt(table, shot.magnet) : Point3_float{};
    // Negative means not yet. Recorded times start at one frame, so a test for `> 0` tells the two
    // apart.
    f32 heldAt = -1.0f, awayAt = -1.0f;
    Physics::RigidBodyBase* touched = nullptr;
    if (auto b = bound.bodies.find(shot.touch); b != bound.bodies.end())
        touched = b->second;
    Physics::RigidBodyBase* dropped = nullptr;
    if (auto b = bound.bodies.find(shot.drop); b != bound.bodies.end())
        dropped = b->second;
    bool sank = false;
    VariTarget* pushed = nullptr;
    for (size_t k = 0; k < layout.variTargets.size(); ++k)
        if (layout.variTargets[k].name == shot.push)
            pushed = &bound.variTargets[k];
    f32 deepest = 0.0f;
    Physics::Sensor* slow = shot.slow.empty() ? nullptr : bound.sensorByName[shot.slow];
    f32 slowest = 1e9f;
    bool wasSlowed = false;
    Point3_float tail{}, head{};
    bool aimed = false;
    // A pull needs exactly two names, tail then head. With another count it is left out here, in
    // the loop and in the checks.
    if (shot.pull.size() == 2) {
        tail = spaceAt(table, shot.pull[0]);
        head = spaceAt(table, shot.pull[1]);
    }
    // Counts names and not pairs, so it moves on by two.
    size_t attached = 0;
    int ridden = 0;  // frames on a spline

    size_t entered = 0;
    std::vector<f32> enteredAt;
    bool wasIn = false, left = false, reached = false;
    f32 leftAt = -1.0f, reachedAt = -1.0f;
    f32 bestTouch = 0.0f, leaveSpeed = 0.0f;
    int touchEnded = -1;  // frame the ball last touched the body
    // The spinner's count is compared with this later, so turns made during the setup steps do not
    // count for the shot.
    s32 const turns0 = bound.spinner.turnCount();
    // A shot with `within` 2.5 runs 150 frames.
    int const frames = static_cast<int>(std::lround(shot.within * 60.0f));
    for (int frame = 0; frame < frames; ++frame) {
        // The time at the end of this frame: frame 0 gives 1/60 s, frame 59 gives 1 s.
        f32 const t = static_cast<f32>(frame + 1) * kFrame;
        // The stroke is never taken back, so the bat stays up for the rest of the shot.
        if (flipper && frame == shot.frame)
            flipper->m_Stroke = true;
        if (kickback && t >= shot.kickAt)
            kickback->setTargetPosition(0.0f);
        // Runs once, as the strength is zero afterwards. The ball counts as held if it is within 2
        // cm of the magnet at that moment. Getting away is noted only after that and needs more
        // than 4 cm, so a ball 3 cm off is neither.
        if (magnet && t >= shot.hold && magnet->m_Strength > 0.0f) {
            magnet->m_Strength = 0.0f;
            if (across(ball.m_Position, magnetAt) < 0.02f)
                heldAt = t;
        }
        // A ball pull: a ball near the tail heading for the head within 30
        // degrees is aimed at the head, keeping its speed.
        if (shot.pull.size() == 2 && !aimed && across(ball.m_Position, tail) < 0.08f) {
            Vector3_float const toHead = head - ball.m_Position;
            f32 const speed = ball.m_Velocity.length();
            // 0.866 is the cosine of 30 degrees, and comparing products avoids a division. The
            // comparison is strict, so a ball exactly on the head, where both sides are zero,
            // fails it and the division below never sees a zero length. A ball slower than 0.1 has
            // no clear heading and is left alone.
            if (speed > 0.1f && dot(ball.m_Velocity, toHead) > 0.866f * speed * toHead.length()) {
                // Scales the direction to the old speed: 0.05 away at speed 2 gives a factor of 40
                // and again a length of 2. It is done before the step so that this frame already
                // uses it.
                ball.m_Velocity = toHead * (speed / toHead.length());
                aimed = true;
            }
        }
        step(table);
        // Pairs of sensor and spline, taken in order. It stops at the first sensor the ball is not
        // in and goes on from there next frame, but overlapping sensors can pass several pairs at
        // once. The later check wants every name used, so the list must have an even length.
        for (; attached + 1 < shot.attach.size(); attached += 2) {
            Physics::Sensor* s = bound.sensorByName[shot.attach[attached]];
            if (!s || !(s->inside() & ball.bit()))
                break;
            table.attachBallToSpline(0, Qe::PureString(shot.attach[attached + 1].c_str()));
        }
        ridden += ball.m_Spline != nullptr;
        // Sensors must be entered in the listed order, at most one per frame. Passing through one
        // before its turn does not count. An unknown name yields a null sensor, which stays not
        // entered and fails the shot.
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
            // Leaving needs a frame inside first, so a ball that starts outside has not left. Only
            // the first exit is timed.
            if (wasIn && !in && !left) {
                left = true;
                leftAt = t;
            }
        }
        // Smaller z is further up the table.
        if (!reached && ball.m_Position.z < shot.reach) {
            reached = true;
            reachedAt = t;
        }
        if (magnet && heldAt > 0.0f && awayAt < 0.0f && across(ball.m_Position, magnetAt) > 0.04f)
            awayAt = t;
        if (!shot.pendulum.empty()) {
            // Keeps the largest excess over the starting length. A slack rope gives a negative
            // value, which the maximum with zero drops.
            stretch = std::fmax(stretch, (ball.m_Position - centre).length() - length);
            lowX = std::fmin(lowX, ball.m_Position.x);
            highX = std::fmax(highX, ball.m_Position.x);
            swing = highX - lowX;
        }
        if (pushed)
            deepest = std::fmax(deepest, pushed->m_Displacement);
        if (slow) {
            bool const in = (slow->inside() & ball.bit()) != 0;
            // Only the y component is slowed, and it is reset to zero outside the sensor, or the
            // ball would stay slowed after leaving. The sensor is read after the step, so a change
            // takes effect in the next frame.
            for (int k = 0; k < 3; ++k)
                ball.m_LinearSlow[k] = in ? (k == 1 ? 6.0f : 0.0f) : 0.0f;
            if (in) {
                wasSlowed = true;
                slowest = std::fmin(slowest, ball.m_Velocity.length());
            }
        }
        if (dropped && !sank) {
            // The first contact with the ball sinks the element. `sank` keeps later contacts from
            // starting the clip again.
            for (int c = 0; c < dropped->m_Contacts.count; ++c)
                if (dropped->m_Contacts[c].ball == &ball && !sank) {
                    sank = true;
                    playClip(bound, shot.drop, "down");
                }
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
    passed = passed && entered == shot.enter.size();
    for (size_t i = 0; i < shot.enter.size(); ++i)
        more(shot.enter[i] + (i < enteredAt.size() ? " at " + fixed(enteredAt[i]) + " s" : " not entered"));
    if (!shot.leave.empty()) {
        passed = passed && left;
        more(left ? "left " + shot.leave + " at " + fixed(leftAt) + " s" : "never left " + shot.leave);
    }
    if (shot.reach < 1e8f) {
        passed = passed && reached;
        more(reached ? "up the table at " + fixed(reachedAt) + " s" : "never got up the table");
    }
    if (!shot.touch.empty()) {
        // The extra test for more than zero makes a shot with `touchSpeed` 0 still need a real
        // touch.
        passed = passed && touched && bestTouch >= shot.touchSpeed && bestTouch > 0.0f;
        more(bestTouch > 0.0f ? "touched " + shot.touch + " at " + fixed(bestTouch) + " m/s" : "never touched " + shot.touch);
        if (shot.leaveSpeed > 0.0f) {
            passed = passed && leaveSpeed >= shot.leaveSpeed;
            more("left it at " + fixed(leaveSpeed) + " m/s");
        }
    }
    if (shot.turns > 0) {
        // The absolute value accepts turns in either direction.
        s32 const turned = std::abs(bound.spinner.turnCount() - turns0);
        passed = passed && turned >= shot.turns;
        more("spinner turned " + std::to_string(turned) + " times");
    }
    if (magnet) {
        passed = passed && heldAt > 0.0f && awayAt > 0.0f;
        more(heldAt > 0.0f ? "held on " + shot.magnet + " until " + fixed(heldAt) + " s" : "not held on " + shot.magnet);
        more(awayAt > 0.0f ? "got away at " + fixed(awayAt) + " s" : "never got away");
    }
    if (!shot.pendulum.empty()) {
        ball.removeConstraint(pendulum);
        // The ball must stay within 2 mm of the rope's length, and it must move more than 1 cm
        // across, so one that merely hangs still does not pass.
        passed = passed && stretch < 0.002f && swing > 0.01f;
        more("swung " + fixed(swing * 100.0f, 1) + " cm across, " + fixed(stretch * 1000.0f, 1) + " mm past its length");
    }
    if (pushed) {
        passed = passed && deepest >= shot.depth;
        more(shot.push + " pushed in " + fixed(deepest * 1000.0f, 1) + " mm");
    }
    if (slow) {
        passed = passed && wasSlowed && slowest <= shot.slowTo;
        more(wasSlowed ? "slowed to " + fixed(slowest) + " m/s in " + shot.slow : "never in " + shot.slow);
    }
    if (shot.pull.size() == 2) {
        passed = passed && aimed;
        more(aimed ? "aimed at " + shot.pull[1] : "never aimed at " + shot.pull[1]);
    }
    if (!shot.attach.empty()) {
        // On it for a tenth of a second at least: a ball attached behind
        // the spline's start leaves it at once.
        passed = passed && attached == shot.attach.size() && ridden >= 6;
        more(ridden > 0 ? "rode " + shot.attach.back() + " for " + fixed(static_cast<f32>(ridden) * kFrame) + " s"
                        : "never rode " + shot.attach.back());
    }
    if (!shot.stay.empty()) {
        Physics::Sensor* s = bound.sensorByName[shot.stay];
        bool const in = s && (s->inside() & ball.bit());
        passed = passed && in;
        more(in ? "still in " + shot.stay : "not in " + shot.stay + " at the end");
    }
    if (dropped) {
        // Sunk below the playfield, then raised again.
        f32 const down = dropped->m_Matrix.getTranslation().y;
        playClip(bound, shot.drop, "up");
        for (int i = 0; i < 15; ++i)
            step(table);
        f32 const up = dropped->m_Matrix.getTranslation().y;
        passed = passed && sank && down < -0.02f && std::fabs(up) < 0.001f;
        more(sank ? shot.drop + " sank to " + fixed(down * 100.0f, 1) + " cm and rose to " + fixed(up * 100.0f, 1) + " cm"
                  : "never touched " + shot.drop);
    }
    result.passed = passed;
    result.detail = detail.str();
    return result;
}

} // namespace

// Binds anew for each shot, so no dropped target or raised flipper carries over. False means that
// a binding failed, with the results so far kept. A shot that misses its goal is still a true
// return, with `passed` false in its result.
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

// Drops balls on a grid of 5 by 8 points and sorts where each ends up. One binding serves all
// drops, so what one ball moves is still moved for the next. False means only that the setup
// failed; the verdict on the drops is in `result`.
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
    // Looking up a missing name with [] adds a null entry to the map. Returning here keeps such
    // entries from the loop further down, which dereferences every sensor.
    if (!drain || !lane || !aura) {
        error = "the sweep needs sen_drain, sen_lane and sen_aura";
        return false;
    }
    Qe::Aabb_float const auraBounds = aura->shape().mesh()->bounds();
    Physics::TriangleMesh const* ramp = bound.statics.size() > 3 ? bound.statics[3].shape().mesh() : nullptr;
    std::ostringstream failures;
    for (int iz = 0; iz < 8; ++iz)
        for (int ix = 0; ix < 5; ++ix) {
            // Centres of equal cells, with the table's middle at zero. On a width of 0.5 the
            // columns are at -0.2, -0.1, 0, 0.1 and 0.2, so none lies on the edge.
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
                // Tested at the height where the ball rests and where it is let go. The point is
                // brought into the body's own frame by dot products with its axes, which is right
                // as long as the axes are unit length and perpendicular. The playfield is skipped
                // above, since a resting ball touches it everywhere.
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
                    // Tells on which side of the edge p to q the drop point lies, seen from above.
                    // For corners (0,0), (1,0), (0,1) in x and z and the point (0.2, 0.2) the
                    // three values are 0.2, 0.6 and 0.2. Equal signs mean inside, and both signs
                    // are accepted because the triangle may wind either way. A point on an edge
                    // counts as covered.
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
            for (Arm& arm : bound.flippers)
                arm.m_Stroke = false;
            bool ended = false, outside = false, sank = false;
            int still = 0;
            // A drop has 900 frames, 15 seconds, to come to an end.
            for (int frame = 0; frame < 15 * 60 && !ended; ++frame) {
                step(table);
                Point3_float const& p = ball.m_Position;
                // Both flags stay set once raised and are separate from how the drop ends, so a
                // ball can count as drained and as having left the aura. They are updated before
                // the drain test so that the last frame counts too.
                outside = outside || p.x < auraBounds.min.x - r || p.x > auraBounds.max.x + r ||
                          p.z < auraBounds.min.z - r || p.z > auraBounds.max.z + r;
                sank = sank || p.y < r - 0.005f;
                if (drain->inside() & ball.bit()) {
                    ++result.drained;
                    ended = true;
                    continue;
                }
                // Resting means 30 frames in a row, half a second, below 0.01. One faster frame
                // starts the count again, so a ball at the top of a bounce is not taken for
                // resting.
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
                } else {
                    // At rest in a lock or a saucer, where the logic takes it.
                    for (auto const& [name, sensor] : bound.sensorByName)
                        if (!ended && sensor != aura && (sensor->inside() & ball.bit())) {
                            ++result.inPocket;
                            ended = true;
                        }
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

// Reads both files, runs the shots and the sweep, and prints the report to `out` and errors to
// `err`. Returns 0 only if every shot and the sweep pass, otherwise 1.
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
    // Comes before the test of `ok` so that it also runs after a failure. The bindings are local
    // to the two calls above, so their tables are gone by now.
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
    std::fprintf(out, "sweep: %d drops, %d drained, %d on a flipper, %d in the lane, %d in a pocket, %d held, %d left the aura, %d sank%s\n",
                 sweep.drops, sweep.drained, sweep.onFlipper, sweep.inLane, sweep.inPocket, sweep.held, sweep.leftAura, sweep.sank,
                 sweep.failures.c_str());
    std::fprintf(out, "%d of %zu shots pass; the sweep %s\n", passed, results.size(), sweep.passed() ? "passes" : "FAILS");
    return passed == static_cast<int>(results.size()) && sweep.passed() ? 0 : 1;
}

} // namespace QContent
