#pragma once
// A small table made in code, for tests, benchmarks and the program until a
// real table exists: its model is written with the model writer (the
// collision converter makes the blocks of its col_* and sen_* meshes), then
// loaded and bound exactly as a table from a package is. No binary is
// checked in; `package()` writes the same models as a table package.
//
// The playfield lies in y = 0, 0.52 wide (x) and 1.06 long (z), the player
// at +z; gravity leans 6.5 degrees towards the player through the "gravity"
// space. Elements: walls, a plunger lane with its spring (moved by the clip
// "plunger.qea", written with the clip writer) and a curved guide at its top
// that turns the launched ball onto the playfield, two flippers sloping down
// to the drain at rest, a bumper, two slingshots, a spinner, outlanes that
// slope from both sides below the flippers to a drain sensor between them, two lamps
// under one light controller (each with its own material, whose "amount"
// shows the lamp's level), a sprite-gadget set of two parts (shown, without
// frames), a ball spline ("spline_rail", straight along x, 20 cm above the
// playfield), and behind the top a backbox with the dot-matrix display's
// three faces (materials with the display's "textureSampler").
#include "qe/Texture.h"  // the gadget set keeps counted textures
#include "qeanim/QeaWriter.h"
#include "qemodel/QemWriter.h"
#include "table/AnimatedSpring.h"
#include "table/Bodies.h"
#include "table/Gadget.h"
#include "table/Lights.h"
#include "table/Table.h"

#include <initializer_list>
#include <memory>
#include <vector>

class SampleTable {
public:
    static constexpr int kMaxTableBalls = 4;
    static constexpr f32 kWidth = 0.52f;
    static constexpr f32 kLength = 1.06f;
    static constexpr f32 kTiltDegrees = 6.5f;
    // The plunger lane's inner wall (x) and where it ends up the table (z);
    // above it the lane's guide turns the ball onto the playfield.
    static constexpr f32 kLaneWallX = 0.5f * kWidth - 0.04f;
    static constexpr f32 kLaneTopZ = -0.36f;
    // How far the flippers slope down towards the drain at rest.
    static constexpr f32 kFlipperRestDegrees = 25.0f;

    // The table's and the ball's model descriptions (blocks converted).
    static QeModel::Model tableModel();
    static QeModel::Model ballModel();
    // The plunger's clip: the spring's space pulled back 4 cm over 1 s, for
    // the model's animatable of that index.
    static QeAnim::Animation plungerAnimation(int key);
    // A package holding "table.qem", "ball.qem" and "plunger.qea".
    static std::vector<uint8_t> package();
    // Effect materials of these names (one plain effect) and the components
    // they need, for models made in code.
    static void addEffectMaterials(QeModel::Model& model, std::initializer_list<const char*> names);
    // The effect sources of the sample's looks, as the raw blocks of a model
    // (with its shader-program component): the plain effect (pale where a
    // surface stands above its base), the lamp insert's (its "tint" times
    // the level in "amount") and the dot-matrix face's ("textureSampler").
    enum : uint32_t { kPlainEffectBlock = 1, kLampEffectBlock, kDisplayEffectBlock };
    static void addEffectSources(QeModel::Model& model);
    // The record a sample table runs with.
    static TableInfo info();

    explicit SampleTable(const TableInfo& tableInfo = info());
    // Binds onto a table made elsewhere (a play table), which must outlive
    // this object.
    explicit SampleTable(Table& external);
    SampleTable(const SampleTable&) = delete;
    SampleTable& operator=(const SampleTable&) = delete;

    // Loads the models from memory and binds every element. False when a
    // model does not load (it always should).
    bool build();
    // Binds the next ball at a point with a velocity; null when all four are
    // in play.
    Physics::Ball* addBall(const Qe::Point3_float& position, const Qe::Vector3_float& velocity);
    // A ball resting at the bottom of the plunger lane.
    static Qe::Point3_float laneStart();
    void setFlippers(bool left, bool right);
    // Pulls the plunger back (0 to 1) or releases it (0).
    void setPlunger(f32 pull) { plunger.setTargetPosition(pull); }
    int ballCount() const { return m_BallCount; }

private:
    std::unique_ptr<Table> m_OwnedTable;

public:
    Table& table;
    Collider playfield;
    Collider walls;
    Collider lane;
    Collider laneGuide;
    Collider outlanes;
    Arm leftFlipper;
    Arm rightFlipper;
    Bumper bumper;
    HalfSlingShot leftSling;
    HalfSlingShot rightSling;
    Spinner spinner;
    Physics::Sensor drain;
    AnimatedSpring plunger;
    AnimationPlayer* plungerPlayer = nullptr;
    Light1 lamps[2];
    SimpleLightController lampController;
    Gadget gadget;
    Physics::Ball balls[kMaxTableBalls];

private:
    int m_BallCount = 0;
};
