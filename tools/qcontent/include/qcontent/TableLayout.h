#pragma once
// A table's playfield described as text (data/tables/<table>/layout.cfg, the
// configuration language, metres, the playfield in the y = 0 plane, x across
// and z towards the player): walls, posts, flippers, bumpers, slingshots,
// the spinner, targets, sensors, lamps, the ramp, the plunger, plain spaces,
// cameras, the operator menu's touch keys and the shots the build replays on
// the physics. `generateTable`
// turns it into the table's model (collision blocks included) and the
// plunger's clip; `replayShots` and `dropSweep` play it.
//
// The element names are the contract with the table's logic: the logic binds
// these and only these (docs/content.md lists them). A layout that names one
// twice, leaves one out or adds one outside the contract is refused with
// the name.
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"
#include "qemodel/QemWriter.h"
#include "qeanim/QeaWriter.h"

#include "physics/Ball.h"
#include "physics/Sensor.h"
#include "table/AnimatedSpring.h"
#include "table/Bodies.h"
#include "table/Table.h"

#include <array>
#include <deque>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QContent {

using Xz = std::array<f32, 2>;
using Xyz = std::array<f32, 3>;

// The physics material slots the table's surfaces are made of.
enum SurfaceSlot : u32 {
    kPlayfieldSlot = 0,
    kRubberSlot = 3,
    kArmsSlot = 4,
    kMetalSlot = 6,
    kWoodSlot = 11,
    kRampPlasticSlot = 13,
};

// A wall along a polyline (its centre line), rounded at every join and end.
struct LayoutWall {
    std::string name;
    std::vector<Xz> points;
    f32 height = 0.05f;
    f32 thickness = 0.015f;
    bool rubber = false;  // col_rubbers instead of col_walls
};

// A round post (rubber ring or metal post) standing on the playfield.
struct LayoutPost {
    std::string name;
    Xz at{};
    f32 radius = 0.01f;
    f32 height = 0.04f;
};

struct LayoutFlipper {
    std::string name;  // col_flipper_L, col_flipper_R or an upper flipper
    std::string side;  // left or right; by default the name's last letter (L or R)
    Xz pivot{};
    f32 length = 0.07f;
    f32 baseRadius = 0.013f;
    f32 tipRadius = 0.007f;
    f32 height = 0.025f;
    f32 restDegrees = 25.0f;  // below the line across the table, towards the drain
    f32 upDegrees = 55.0f;    // the swing from rest
    bool left() const { return side.empty() ? name.size() >= 2 && name.back() == 'L' : side == "left"; }
};

struct LayoutBumper {
    std::string name;
    Xz at{};
    f32 radius = 0.025f;
    f32 height = 0.05f;
};

// Three corners: the top and bottom of the kicking side and the outer
// corner. The kicking side is two faces, `a` from the top corner to its
// middle and `b` from the bottom corner to its middle.
struct LayoutSling {
    std::string name;  // L or R: spaces col_sling_<name>_a and _b
    std::array<Xz, 3> corners{};
    f32 height = 0.04f;
    f32 thickness = 0.014f;
};

struct LayoutSpinner {
    std::string name = "col_spinner";
    Xz at{};
    f32 width = 0.05f;       // along the axle
    f32 plate = 0.035f;      // hanging below the axle
    f32 axleHeight = 0.045f;
    f32 degrees = 0.0f;      // the axle's turn from across the table
};

struct LayoutTarget {
    std::string name;
    Xz at{};
    f32 width = 0.03f;
    f32 thickness = 0.014f;
    f32 height = 0.035f;
    f32 degrees = 0.0f;  // its face's normal, turned from +z (towards the player)
};

// A bank of drop targets standing in a row, each a target "<name>_<k>" (k
// from 1) that its clip sinks below the playfield and raises again.
struct LayoutBank {
    std::string name;
    Xz at{};               // the first target's middle
    f32 degrees = 0.0f;    // the faces' normal, turned from +z
    int count = 3;
    f32 width = 0.03f;
    f32 gap = 0.01f;       // between two targets
    f32 thickness = 0.014f;
    f32 height = 0.035f;
    std::string targetName(int k) const { return name + "_" + std::to_string(k + 1); }
};

// A post its clip raises from below the playfield and sinks again.
struct LayoutLiftPost {
    std::string name;
    Xz at{};
    f32 radius = 0.008f;
    f32 height = 0.04f;
};

// A magnet under the playfield: its space at the playfield's surface.
struct LayoutMagnet {
    std::string name;
    Xz at{};
    f32 radius = 0.03f;  // the disc drawn over it
};

// A flap hanging from an axle `height` above the playfield, `width` wide,
// the axle turned by `angle` from across the table.
struct LayoutDiverter {
    std::string name;
    Xz at{};
    f32 width = 0.05f;
    f32 height = 0.03f;
    f32 degrees = 0.0f;
};

// A wire ramp: a cubic Bezier spline of control points (x, height, z) the
// ball's centre follows once the logic attaches it.
struct LayoutWireRamp {
    std::string name;
    std::vector<Xyz> points;
};

// A closed prism over a convex polygon.
struct LayoutSensor {
    std::string name;
    std::vector<Xz> points;
    f32 bottom = 0.0f;
    f32 top = 0.003f;
    // The ramp the sensor also lies over: a sheet `top` above the ramp's
    // floor, so a ball running up the ramp stays in it.
    std::string over;
};

struct LayoutLamp {
    std::string name;
    std::string shape = "circle";  // circle, triangle, rect
    Xz at{};
    f32 size = 0.02f;
    f32 degrees = 0.0f;
    std::array<f32, 3> colour{1.0f, 1.0f, 1.0f};
};

// The ramp: a floor and two rails swept along a cubic Bezier spline of
// control points (x, height, z), three more per segment. The floor starts
// on the playfield tangent to it.
struct LayoutRamp {
    std::string name = "col_ramp";
    std::vector<Xyz> points;
    f32 width = 0.05f;
    f32 railHeight = 0.03f;
    f32 railThickness = 0.014f;
    f32 floorThickness = 0.004f;
    f32 bankingDegrees = 0.0f;
    int steps = 16;  // pieces per segment
};

struct LayoutPlunger {
    std::string name = "col_plunger";
    Xz tip{};
    f32 width = 0.025f;
    f32 travel = 0.05f;
};

// A plain space: a point, with an optional parent.
struct LayoutPoint {
    std::string name;
    Xyz at{};
    std::string parent;
};

// A view: a space at `at` looking along -Z, pitched down by `pitch` degrees
// from looking level up the table.
struct LayoutCamera {
    std::string name;
    Xyz at{};
    f32 pitchDegrees = 0.0f;
    std::string parent;
};

struct LayoutLight {
    std::string name;
    Xyz towards{0.0f, 1.0f, 0.0f};  // where the light comes from
    std::array<f32, 3> colour{1.0f, 1.0f, 1.0f};
    f32 intensity = 1.0f;
    bool ambient = false;  // lights everything alike; `towards` unused
};

// How one kind of surface is drawn: a preset of the effects under
// data/shaders and its values. `texture` is a member of the table's package
// (the playfield's art, the environment a chrome surface reflects).
struct LayoutMaterial {
    std::string name;    // the surface kind: playfield, walls, rubbers, ...
    std::string preset;  // textured, colour, chrome, plastic, plasticArt, lamp, unlit
    std::string texture;
    // The playfield's only: the member the table stage bakes its occlusion
    // into, which its effect reads (without it, no baked shadows).
    std::string occlusion;
    std::array<f32, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    f32 specular = 0.0f;
    f32 shininess = 16.0f;
};

// A flat plate drawn over the playfield (a plastic, the apron): a convex
// polygon at `height`, `thickness` thick, its top textured across its
// bounding box. Decor only: no collision.
struct LayoutPlate {
    std::string name;
    std::vector<Xz> points;
    f32 height = 0.045f;
    f32 thickness = 0.003f;
    std::string material;
};

// The operator menu's four touch keys (left, right, ok, cancel), in a row
// across `at`, facing the camera space `towards`: for each key its icon
// "icon_<key>" (a `size` square quad showing `icons[k]`), its selected
// overlay "icon_<key>_select" (a quad 1.25 times as wide showing `select`,
// just in front) and its touch rectangle "rectangle_icon_<key>" (`margin`
// wider than the icon on each side). The icons are drawn over everything
// and stay hidden until the operator menu's GUI layer shows them.
struct LayoutOpMenuKeys {
    Xyz at{};
    std::string towards;
    f32 size = 0.08f;
    f32 gap = 0.02f;
    f32 margin = 0.01f;
    std::vector<std::string> icons;  // textures (members of the package): left, right, ok, cancel
    std::string select;
};

// The keys in the row's order, left to right: left, right, ok, cancel.
std::array<char const*, 4> const& opMenuKeyNames();

// A shot: a ball start and what must follow within `within` seconds.
struct LayoutShot {
    std::string name;
    // The start: the plunger pulled (0 to 1) with the ball at rest on it, a
    // flipper fired at `frame` with the ball at rest on it `distance` from
    // its pivot, or a ball placed at a point or space with a velocity.
    f32 plunger = -1.0f;
    std::string flipper;
    f32 distance = 0.0f;
    int frame = 30;
    std::string space;
    Xyz at{};
    Xyz velocity{};
    f32 within = 2.0f;
    // What must follow.
    std::vector<std::string> enter;  // sensors entered, in this order
    std::string leave;               // a sensor the ball is in at the start and leaves
    f32 reach = 1e9f;                // the ball gets further up the table (z below this)
    std::string touch;               // a node touched at `touchSpeed` or more
    f32 touchSpeed = 0.0f;
    f32 leaveSpeed = 0.0f;           // and left at this speed or more
    int turns = 0;                   // spinner turns
    // What the logic would do on the way, and what must follow from it.
    std::string magnet;              // switched on from the start for `hold` seconds
    f32 hold = 0.0f;                 // the ball stays within 2 cm of it, then gets away
    std::string diverter;            // with side `block` blocked (-1: both open)
    int block = -1;
    std::vector<std::string> attach; // (sensor spline): entering the sensor puts the ball on the spline
    std::vector<std::string> pose;   // (element clip) pairs played to their end before the start
    std::string drop;                // a bank target sunk when touched, and raised again at the end
    std::string push;                // a vari-target pushed in at least `depth`
    f32 depth = 0.0f;
    std::string pendulum;            // the ball hangs from this space at its start distance
    std::string slow;                // a sensor braking the ball inside it to below `slowTo`
    f32 slowTo = 0.0f;
    std::vector<std::string> pull;   // (tail head): a ball near the tail heading for the head is aimed at it
    std::string stay;                // a sensor the ball is in at the end
    std::string kick;                // a kickback fired at `kickAt` seconds
    f32 kickAt = 0.0f;
};

struct TableLayout {
    std::string name = "demo";  // whose contract of names the layout keeps
    f32 width = 0.514f;
    f32 length = 1.067f;
    f32 slopeDegrees = 6.5f;
    f32 ballRadius = 0.0135f;
    std::vector<Xz> outline;  // the playfield's convex outline
    std::vector<LayoutWall> walls;
    std::vector<LayoutPost> posts;
    std::vector<LayoutFlipper> flippers;
    std::vector<LayoutBumper> bumpers;
    std::vector<LayoutSling> slings;
    LayoutSpinner spinner;
    std::vector<LayoutTarget> targets;
    std::vector<LayoutSensor> sensors;
    std::vector<LayoutLamp> lamps;
    LayoutRamp ramp;  // none when it has no points
    LayoutPlunger plunger;
    std::vector<LayoutPlunger> kickbacks;  // springs like the plunger's, each with its clip
    std::vector<LayoutTarget> variTargets;
    std::vector<LayoutBank> banks;
    std::vector<LayoutLiftPost> liftPosts;
    std::vector<LayoutMagnet> magnets;
    std::vector<LayoutDiverter> diverters;
    std::vector<LayoutWireRamp> wireRamps;
    std::vector<LayoutPoint> points;
    std::vector<LayoutCamera> cameras;
    std::vector<LayoutLight> lights;
    std::vector<LayoutShot> shots;
    std::vector<LayoutMaterial> materials;  // none: the sample table's plain effects
    std::vector<LayoutPlate> plates;
    LayoutOpMenuKeys opMenuKeys;
    f32 backboxWidth = 0.40f;
};

// Reads a layout; false with every error (at `path`) when a key is unknown,
// a value is not a number of the right count, or the contract's names are
// not each there exactly once.
bool readLayout(std::string const& path, std::string const& text, TableLayout& out, Diagnostics& diagnostics);

// The spaces of a table's contract (by the layout's `name`), every one of
// which its layout has once; empty for a table without one.
std::vector<std::string> const& contractNames(std::string const& table = "demo");

struct GeneratedTable {
    QeModel::Model model;
    QeAnim::Animation plungerClip;  // clip "pull": the plunger's travel
    std::vector<std::string> effectFiles;  // the effect sources the materials were made from
};

// The model and the plunger's clip. False, naming the element, for a
// collision mesh with a zero-area triangle or a vertex that is not finite,
// a sensor volume that is not closed, a wall, post or rail thinner than the
// ball's radius, or a point of sen_aura's floor that col_playfield does not
// cover.
//
// With materials in the layout, `effectsDir` is the folder of the effect
// sources (data/shaders) and every surface kind the table has needs its
// material; without them the table is drawn with the sample's plain effects.
bool generateTable(TableLayout const& layout, GeneratedTable& out, std::string& error,
                   std::string const& effectsDir = {});

// The check every generated element's mesh passes: some triangles, every
// vertex finite, no triangle of zero area (the converter would drop it or
// the game's load refuse the model), and for a sensor (a name starting
// "sen_") a closed volume (an open one misses balls). False with `error`
// naming the element.
bool checkElementMesh(std::string const& name, std::vector<Qe::Point3_float> const& vertices,
                      std::vector<u32> const& indices, std::string& error);

// The table stage: `table.qem` or a clip `NAME.qea` (by the member's name)
// from a layout, read back through the engine's loaders.
// `dataDir` holds the effect sources (its shaders/ folder), whose files are
// added to `effectFiles` (dependencies of the package).
//
// A package draws its model and every clip from one layout: the stage
// generates, writes and reads back the table once for the layout it was
// last given (the same path and bytes) and cuts each member from that one.
// A layout that failed is reported once; its other members fail quietly.
class TableStage {
public:
    bool build(std::string const& path, std::string const& member, std::vector<u8> const& source,
               std::vector<u8>& output, Diagnostics& diagnostics, std::string const& dataDir = {},
               std::vector<std::string>* effectFiles = nullptr);
    // The members the last layout's materials name (textures, the
    // occlusion map), each once; empty before a layout built.
    std::vector<std::string> textureMembers() const;

private:
    bool generate(std::string const& path, std::vector<u8> const& source, Diagnostics& diagnostics,
                  std::string const& dataDir);
    int animatableIndex(std::string const& name) const;

    bool m_Made = false;  // something generated (m_Path and m_Source say from what)
    bool m_Ok = false;
    std::string m_Path, m_DataDir;
    std::vector<u8> m_Source;
    TableLayout m_Layout;
    std::vector<u8> m_Qem;
    std::vector<std::string> m_Animatables;  // the loaded model's, in its order
    std::vector<std::string> m_EffectFiles;
};

// One member through a stage of its own.
bool buildTableMember(std::string const& path, std::string const& member, std::vector<u8> const& source,
                      std::vector<u8>& output, Diagnostics& diagnostics, std::string const& dataDir = {},
                      std::vector<std::string>* effectFiles = nullptr);

// The layout's elements bound to their bodies on a table, as the table's
// logic binds them: static colliders, flippers, bumpers, slingshot halves,
// the spinner, targets (bank targets and lift posts too, each following its
// clip's player), vari-targets, diverters, magnets, sensors, and the
// plunger's and kickbacks' springs driven by their clips through animation
// players.
struct LayoutBinding {
    std::unique_ptr<Table> table;
    std::deque<Collider> statics;  // col_playfield, col_walls, col_rubbers, col_ramp
    std::deque<Arm> flippers;      // in the layout's order
    std::deque<Bumper> bumpers;
    std::deque<HalfSlingShot> slings;  // L_a, L_b, R_a, R_b
    Spinner spinner;
    std::deque<Collider> targets;  // targets, bank targets, lift posts
    std::deque<VariTarget> variTargets;
    std::deque<Diverter> diverters;
    std::deque<Physics::PointMagnet> magnets;
    AnimatedSpring plunger;
    AnimationPlayer* plungerPlayer = nullptr;
    std::deque<AnimatedSpring> kickbacks;
    std::deque<Physics::Sensor> sensors;  // in the layout's order
    std::map<std::string, Physics::RigidBodyBase*> bodies;
    std::map<std::string, Physics::Sensor*> sensorByName;
    std::map<std::string, Physics::PointMagnet*> magnetByName;
    std::map<std::string, AnimationPlayer*> players;  // each clip's player, by its element's name
    Physics::Ball ball;

    ~LayoutBinding();
};

// Loads the package's table.qem and its clips into a new table (the ball
// drawn with the sample ball) and binds every element. False, with `error`,
// when a member is missing or does not load, or a name does not bind.
bool bindLayoutElements(TableLayout const& layout, std::vector<u8> const& package, LayoutBinding& out,
                        std::string& error);

struct ShotResult {
    std::string name;
    bool passed = false;
    std::string detail;  // what happened, in numbers
};

struct SweepResult {
    int drops = 0;
    int drained = 0;
    int onFlipper = 0;
    int inLane = 0;
    int inPocket = 0;    // at rest in another sensor (a lock, a saucer)
    int held = 0;        // none of the above within the time
    int leftAura = 0;
    int sank = 0;        // more than 5 mm below the playfield's surface
    std::string failures;
    bool passed() const { return drops > 0 && held == 0 && leftAura == 0 && sank == 0; }
};

// Plays every shot of the layout on the table built from the package's
// `table.qem` and `plunger.qea` (bound as the logic binds them), at 60 Hz.
bool replayShots(TableLayout const& layout, std::vector<u8> const& package, std::vector<ShotResult>& results,
                 std::string& error);
// Drops a ball at rest 2 cm above the playfield at each point of a 5 x 8
// grid that no element covers, and follows it for up to 15 s.
bool dropSweep(TableLayout const& layout, std::vector<u8> const& package, SweepResult& result, std::string& error);

// "qcontent shots LAYOUT PACKAGE": one line per shot and the sweep's
// counts; 0 when everything passes, 1 when something fails, 2 for usage.
int runShots(std::string const& layoutPath, std::string const& packagePath, std::FILE* out, std::FILE* err);

} // namespace QContent
