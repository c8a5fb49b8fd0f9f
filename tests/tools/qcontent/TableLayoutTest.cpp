// The demo table's layout: its names are the contract, the generator
// refuses shapes the ball could pass through or miss, and the shots and the
// drop sweep play on the physics.
#include "ContentTestSupport.h"

#include "qcontent/Lint.h"
#include "qcontent/TableLayout.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"
#include "qe/MaterialRepository.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qepack/PackageWriter.h"
#include "table/TableModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace QContentTest;

// The root of the data folder. Without QE_TEST_DATA it is the relative path "data", so the tests
// then depend on the working directory they are started in.
std::string dataDir()
{
    char const* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

std::string demoLayoutPath() { return dataDir() + "/tables/demo/layout.cfg"; }

std::string demoLayoutText() { return QContentTest::fileText(demoLayoutPath()); }

using QContentTest::edited;

// The demo layout without its opMenuKeys block.
std::string withoutKeys(std::string text)
{
    // The block is taken to run from its key to the first closing brace after it, so this cuts the
    // right text only while opMenuKeys holds no braces of its own.
    size_t const from = text.find("opMenuKeys = {");
    size_t const to = text.find('}', from);
    EXPECT_NE(from, std::string::npos);
    // EXPECT_NE records a failure and carries on, so the positions are tested again here: erase
    // throws when its start is past the end of the text. The length to + 1 - from takes the
    // closing brace along.
    if (from != std::string::npos && to != std::string::npos)
        text.erase(from, to + 1 - from);
    return text;
}

// The errors of reading and generating a layout ("" when it passes).
std::string problemsOf(std::string const& text)
{
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    // Generating is tried only on a layout that was read, so the text returned comes from one
    // stage or the other. Reading errors carry the file name "layout.cfg" given here, which the
    // line-number test relies on.
    if (!QContent::readLayout("layout.cfg", text, layout, diagnostics))
        return diagnostics.text();
    QContent::GeneratedTable table;
    std::string error;
    // The shader folder is passed because a layout with materials cannot be generated without it.
    // An empty result is what the tests take as a pass.
    return QContent::generateTable(layout, table, error, dataDir() + "/shaders") ? "" : error;
}

// A package of the layout's table.qem and plunger.qea, as the build makes it.
std::vector<u8> packageOf(std::string const& text)
{
    std::vector<QePack::MemberSpec> members(2);
    members[0].name = "plunger.qea";
    members[1].name = "table.qem";
    QContent::Diagnostics diagnostics;
    std::vector<u8> const source(text.begin(), text.end());
    QContent::TableStage stage;
    // Both members are built from the same layout text, and the member's name tells the stage
    // which of them to make. A failed build is reported with its diagnostics, but the loop goes on
    // and the package is still written.
    for (QePack::MemberSpec& m : members)
        EXPECT_TRUE(stage.build("layout.cfg", m.name, source, m.data, diagnostics, dataDir())) << diagnostics.text();
    QePack::Bytes out;
    QePack::writePackage(members, QePack::PackageOptions{}, out);
    return out;
}

// Edits of the demo layout, each refused with its complaint among the errors.
struct RefusedLayout {
    // Shown as the trace of a failing case, so it should say in words which edit was made.
    char const* what;
    std::string text;
    // Only a part of the expected errors: it is searched for in the whole text, so an edit may
    // cause other complaints too.
    char const* complaint;
};

// Runs the cases one by one and keeps going after a failure. A layout that is wrongly accepted
// gives "" from problemsOf, in which no complaint is found, so acceptance fails the case as well
// as a wrong message does.
void expectEachRefused(std::vector<RefusedLayout> const& cases)
{
    for (RefusedLayout const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const problems = problemsOf(c.text);
        EXPECT_NE(problems.find(c.complaint), std::string::npos) << problems;
    }
}

class DemoLayout : public testing::Test {
protected:
    // The material repository is global, so it is emptied of one test's use before the next
    // begins. GoogleTest calls TearDown even when a fatal assertion ended the test body early.
    void TearDown() override { Qe::materialRepository.shutdown(); }
    // The demo's layout read, its table generated and the model loaded
    // from the bytes the generator writes, as the game loads it.
    void BuildDemo()
    {
        QContent::Diagnostics diagnostics;
        // A fatal assertion in a helper leaves only the helper. Tests therefore wrap BuildDemo in
        // ASSERT_NO_FATAL_FAILURE, or they would go on with a model that was never loaded.
        ASSERT_TRUE(QContent::readLayout(demoLayoutPath(), demoLayoutText(), layout, diagnostics))
            << diagnostics.text();
        QContent::GeneratedTable generated;
        std::string error;
        ASSERT_TRUE(QContent::generateTable(layout, generated, error, dataDir() + "/shaders")) << error;
        QeModel::Bytes const bytes = QeModel::QemWriter::write(generated.model);
        Qe::TypeInfo::update();
        // The stream is given a pointer into bytes, so bytes must stay alive and unchanged until
        // the load below is done.
        Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(model.loadableLoad("demo/table.qem", stream, nullptr));
    }
    // Kept beside the model so that a test can compare what was loaded with the numbers the layout
    // asked for.
    QContent::TableLayout layout;
    TableModel model;
};

TEST_F(DemoLayout, EveryNameOfTheContractIsInTheTableWithItsBlockAndMaterialSlot)
{
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    // Counts the contract names that own a collision block. The total is compared with the model's
    // own count after the loop, which is how a block under some other name would show.
    int blocks = 0;
    for (std::string const& name : QContent::contractNames()) {
        SCOPED_TRACE(name);
        Qe::Fp::Space* space = model.findSpaceByName(Qe::PureString(name.c_str()));
        ASSERT_NE(space, nullptr);
        Physics::CollisionBlock const* block = model.collisionBlock(*space);
        // rfind with position 0 can match only at the start, so this is a prefix test. The prefix
        // decides what is expected: sen_ and col_ names must own a collision block, and other
        // names must own none.
        bool const sensor = name.rfind("sen_", 0) == 0;
        if (!sensor && name.rfind("col_", 0) != 0) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        ++blocks;
        // Compared with sensor rather than just tested, so it works both ways: a sen_ block must
        // have the flag and a col_ block must not. A wall flagged as a sensor fails here too.
        EXPECT_EQ((block->flags & Physics::kBlockSensorOnly) != 0, sensor);
    }
    EXPECT_EQ(blocks, model.blockCount()) << "no block outside the contract";
    struct Slot {
        char const* name;
        // The index expected in the block's material slot. Elements of one surface kind share it:
        // both flippers have 4, and the sling has 3 like the rubbers.
        s32 material;
    } const slots[] = {{"col_playfield", 0}, {"col_rubbers", 3}, {"col_flipper_L", 4}, {"col_flipper_R", 4},
                       {"col_bumper_2", 6}, {"col_walls", 11}, {"col_ramp", 13}, {"col_sling_R_b", 3}};
    for (Slot const& s : slots)
        EXPECT_EQ(model.collisionBlock(*model.findSpaceByName(s.name))->material, s.material) << s.name;
    // The flippers hinge on their local Z, the right one mirrored, so a
    // positive angle turns both bats up the table (towards -z).
    for (char const* name : {"col_flipper_L", "col_flipper_R"}) {
        Qe::Matrix_float const& m = model.findSpaceByName(name)->getWorldMatrix();
        // The local X and Z axes in world space, read from the matrix as elements 0 to 2 and 8 to
        // 10.
        Qe::Vector3_float const x{m.m[0], m.m[1], m.m[2]}, z{m.m[8], m.m[9], m.m[10]};
        // The cross product of z and x: the direction in which a point out along local X starts to
        // move when the angle about Z grows. With x = (1, 0, 0) and z = (0, 1, 0) it is (0, 0,
        // -1), up the table. Were z (0, -1, 0) instead, it would be (0, 0, 1) and the check would
        // fail. A bat pointing the other way, x = (-1, 0, 0), needs z = (0, -1, 0) to pass.
        Qe::Vector3_float const swing{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
        // For unit axes the swing has length 1, so -0.5 accepts a bat at rest whose swing is less
        // than 60 degrees off straight up the table.
        EXPECT_LT(swing.z, -0.5f) << name << ": a small positive turn moves the tip up the table";
    }
    // The model is destroyed here, in the body, because TearDown shuts down the material
    // repository afterwards.
    model.loadableDestroy();
}

TEST_F(DemoLayout, ALayoutThatBreaksTheContractFailsWithTheName)
{
    std::string const demo = demoLayoutText();
    // Each case changes the good layout in one place. One change can break two rules: renaming
    // col_target_3 to col_target_1 leaves one name missing and gives the other twice, and the case
    // asks only for the missing one.
    expectEachRefused({
        {"an element named twice", demo + "bumpers += { name = col_bumper_1  at = [ 0 0 ] }\n",
         "'col_bumper_1' is named twice"},
        {"an element left out",
         edited(demo, "targets += { name = col_target_3", "targets += { name = col_target_1"),
         "'col_target_3' is missing"},
        {"a name outside the contract", edited(demo, "name = lamp_extra", "name = lamp_bonus"),
         "'lamp_bonus' is not a name of the table's contract"},
        {"a label taking a contract name", edited(demo, "name = post_left", "name = col_walls"),
         "the post 'col_walls' takes a name of the contract"},
        {"an unknown key", edited(demo, "colour = [ 1.0 0.9 0.3 ]", "color = [ 1.0 0.9 0.3 ]"),
         "'color' is not a key here"},
        {"a point short of a number", edited(demo, "pivot = [ -0.1085 0.40 ]", "pivot = [ -0.1085 ]"),
         "'pivot' takes 2 numbers"},
        {"a number that is not finite", edited(demo, "travel = 0.05", "travel = nan"), "must be finite numbers"},
        {"a shot naming no sensor", edited(demo, "leave = sen_lane  reach", "leave = sen_lane2  reach"),
         "'sen_lane2' is not a sensor"},
        {"a shot fired from no flipper", edited(demo, "flipper = col_flipper_L", "flipper = col_bumper_1"),
         "shot ramp: 'col_bumper_1' is not a flipper"},
        {"no operator-menu keys", withoutKeys(demo), "no 'opMenuKeys'"},
        {"an added entry that is no block", demo + "lamps += 0.5\n", "'lamps' must be a block"},
        {"keys facing no camera", edited(demo, "towards = camera", "towards = lane_rest"),
         "opMenuKeys: 'towards' names no camera of the layout (lane_rest)"},
        {"three key icons", edited(demo, " tex/opmenu_cancel.qet ]", " ]"), "'icons' takes four textures"},
        {"a key's space named by another element", demo + "points += { name = icon_ok  at = [ 0 0 0 ] }\n",
         "'icon_ok' is named twice"},
    });
    // The unedited layout must pass. Otherwise the complaints above could come from the demo
    // itself and not from the edits.
    EXPECT_EQ(problemsOf(demo), "");
}

// A shot naming an element the layout lacks fails at the file and the line
// that names it (a shot's block may take several lines).
TEST_F(DemoLayout, AShotNamingAMissingElementFailsAtTheLineNamingIt)
{
    std::string const demo = demoLayoutText();
    auto lineHolding = [](std::string const& text, std::string const& what) {
        size_t const at = text.find(what);
        return at == std::string::npos ? 0 : 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
    };
    struct Case {
        char const* what;
        std::string text;
        char const* named;  // the text on the line that must be reported
    } const cases[] = {
        {"a sensor a shot leaves", edited(demo, "leave = sen_lane  reach", "leave = sen_lane2  reach"),
         "leave = sen_lane2"},
        {"a sensor on the shot's second line", edited(demo, "enter = [ sen_ramp_in sen_ramp_out ]", "enter = [ sen_ramp_in sen_ramp_gone ]"),
         "enter = [ sen_ramp_in sen_ramp_gone ]"},
        {"an element a shot touches", edited(demo, "touch = col_target_2 ", "touch = col_target_9 "),
         "touch = col_target_9"},
        {"a flipper", edited(demo, "flipper = col_flipper_L", "flipper = col_bumper_1"), "flipper = col_bumper_1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        const int line = lineHolding(c.text, c.named);
        ASSERT_GT(line, 0);
        // File, line and the start of the message are searched for as one string, so the right
        // line number on some other error does not count. In the case of the shot's second line,
        // the line holding "enter" must be reported and not the line where the shot begins.
        EXPECT_NE(problemsOf(c.text).find("layout.cfg:" + std::to_string(line) + ": error: shot "), std::string::npos)
            << problemsOf(c.text);
    }
}

TEST_F(DemoLayout, TheGeneratorRefusesShapesTheBallCouldPassThrough)
{
    std::string const demo = demoLayoutText();
    // The edits stay close to the limits. The demo's lane wall of 0.014 m passes and 0.01 m is
    // refused, so the ball's radius lies between them. The aura case moves the outline's far edge
    // from -0.5335 to -0.5 and leaves the aura where it is. The sen_lock case gives its first
    // point twice, which leaves a side of no length.
    expectEachRefused({
        {"a wall thinner than the ball's radius",
         edited(demo, "name = lane_wall  thickness = 0.014", "name = lane_wall  thickness = 0.01"),
         "wall lane_wall: 0.010000 m thick, less than the ball's radius"},
        {"a post thinner than the ball's radius",
         edited(demo, "name = post_left  at = [ -0.2175 0.20 ]  radius = 0.01", "name = post_left  at = [ -0.2175 0.20 ]  radius = 0.006"),
         "post post_left:"},
        {"ramp rails thinner than the ball's radius", edited(demo, "railThickness = 0.014", "railThickness = 0.005"),
         "col_ramp rails:"},
        {"the aura's floor beyond the playfield",
         edited(demo, "outline = [ -0.257 -0.5335  0.257 -0.5335", "outline = [ -0.257 -0.5  0.257 -0.5"),
         "sen_aura: its floor at"},
        {"a ramp that starts above the playfield", edited(demo, "-0.074 0 0.10  -0.074 0 0.0", "-0.074 0.01 0.10  -0.074 0 0.0"),
         "col_ramp: the floor starts on the playfield"},
        {"a sensor that is no convex polygon",
         edited(demo, "name = sen_lock  points = [ -0.21 -0.43  -0.17 -0.43", "name = sen_lock  points = [ -0.21 -0.43  -0.21 -0.43"),
         "sen_lock: a sensor is a convex polygon"},
    });
}

TEST_F(DemoLayout, TheLookIsRefusedWhenASurfaceHasNoSoundMaterial)
{
    std::string const demo = demoLayoutText();
    // Spelled out once because it is used in two ways: removed to leave the rubbers without a
    // material, and appended to give the material twice. It must match the demo's line character
    // for character to be found.
    std::string const rubbers =
        "materials += { name = rubbers  preset = colour  colour = [ 0.55 0.04 0.03 1 ]  specular = 0.05  shininess = 8 }\n";
    expectEachRefused({
        {"a surface kind without its material", edited(demo, rubbers, ""),
         "the table has rubbers surfaces but the layout gives no material 'rubbers'"},
        {"an unknown preset", edited(demo, "name = walls  preset = colour", "name = walls  preset = velvet"),
         "'preset' is textured, colour, chrome, plastic, plasticArt, lamp or unlit"},
        {"a textured preset without its texture", edited(demo, "preset = textured  texture = tex/playfield.qet", "preset = textured"),
         "the preset 'textured' needs a 'texture'"},
        {"a colour given a texture", edited(demo, "name = walls  preset = colour", "name = walls  preset = colour  texture = tex/env.qet"),
         "the preset 'colour' takes no 'texture'"},
        {"a material given twice", demo + rubbers, "the material 'rubbers' is given twice"},
        {"an occlusion map on another material",
         edited(demo, "name = apron  preset = textured  texture = tex/apron.qet",
                "name = apron  preset = textured  texture = tex/apron.qet  occlusion = tex/occlusion.qet"),
         "'occlusion' is for the playfield's textured material only"},
        {"lamps without their inserts' material",
         edited(demo, "materials += { name = inserts  preset = lamp  texture = tex/insert.qet }\n", ""),
         "the lamps need the material 'inserts' of preset lamp"},
        {"a plate without a material", edited(demo, "thickness = 0.003  material = plastics\n            points = [ -0.1605",
                                              "thickness = 0.003\n            points = [ -0.1605"),
         "a plate needs three points or more and a 'material'"},
        {"a plate taking a contract name", edited(demo, "name = plastic_L", "name = col_walls"),
         "the plate 'col_walls' takes a name of the contract"},
    });
    // The layout is read directly here, as problemsOf always passes the shader folder and this
    // check is about leaving it out.
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout("layout.cfg", demo, layout, diagnostics));
    QContent::GeneratedTable table;
    std::string error;
    // The same layout is accepted when the folder is given, so the missing argument is the only
    // reason for this failure.
    EXPECT_FALSE(QContent::generateTable(layout, table, error));
    EXPECT_NE(error.find("the table's materials need the folder of the effect sources"), std::string::npos) << error;
}

// The operator menu's keys (cOpMenuModeLayer binds "icon_<key>",
// "icon_<key>_select" and "rectangle_icon_<key>"): drawn quads that show a
// texture the layer can swap, hidden until the layer shows them, facing the
// player's camera in a row left to right, each with a touch rectangle a
// ray from the camera through the icon hits.
TEST_F(DemoLayout, TheOperatorMenuKeysAreHiddenIconsWithOverlaysAndTouchRectanglesFacingTheCamera)
{
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    Qe::Fp::Space* camera = model.findSpaceByName(Qe::PureString(layout.opMenuKeys.towards.c_str()));
    ASSERT_NE(camera, nullptr);
    Qe::Point3_float const eye = camera->getWorldMatrix().getTranslation();
    // The surface's material with its texture parameter, the one the
    // layer's plane button sets.
    auto material = [](Qe::Fp::Space* space) -> Qe::EffectMaterial* {
        // One null result stands for several faults: no such space, nothing to draw, no surface,
        // or a material without the parameter. The assertions in the loop can then test them all
        // at once. The order matters, since each test guards the pointer used by the next.
        if (!space || !space->renderable || space->renderable->nSurfaces() < 1)
            return nullptr;
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(space->renderable->surface(0)->material());
        return effect && effect->findParameterIndexByName("textureSampler") >= 0 ? effect : nullptr;
    };
    // The distinct icon materials. Its size also tells the loop whether it is past the first key.
    std::set<Qe::EffectMaterial*> icons;
    // Far to the left of any table, so the first key passes the spacing check.
    float left = -1e9f;
    Qe::Vector3_float facing{};
    Qe::Point3_float middle{};
    // The order of these names is also the order expected from left to right.
    for (char const* key : QContent::opMenuKeyNames()) {
        SCOPED_TRACE(key);
        std::string const k = key;
        Qe::Fp::Space* icon = model.findSpaceByName(Qe::PureString(("icon_" + k).c_str()));
        Qe::Fp::Space* select = model.findSpaceByName(Qe::PureString(("icon_" + k + "_select").c_str()));
        // The cast gives null both when the space is missing and when it is of another type, so
        // the one assertion below covers both.
        auto* touch = dynamic_cast<Qe::Fp::Transformable_MaxRectangle*>(
            model.findSpaceByName(Qe::PureString(("rectangle_icon_" + k).c_str())));
        ASSERT_NE(material(icon), nullptr) << "a drawn icon with its texture parameter";
        ASSERT_NE(material(select), nullptr) << "a drawn overlay";
        ASSERT_NE(touch, nullptr) << "a touch rectangle";
        EXPECT_EQ(icon->visible, 0) << "hidden until the operator menu opens";
        EXPECT_EQ(select->visible, 0);
        EXPECT_EQ(model.collisionBlock(*icon), nullptr) << "no ball touches a key";
        icons.insert(material(icon));
        EXPECT_GT(material(select)->sceneRenderPriority(), material(icon)->sceneRenderPriority())
            << "the overlay over its icon";
        EXPECT_GT(material(icon)->sceneRenderPriority(), 0u) << "over the table's surfaces";
        // A flat row left to right, facing the camera from its middle.
        Qe::Matrix_float const& m = icon->getWorldMatrix();
        Qe::Point3_float const at = m.getTranslation();
        Qe::Vector3_float const z = m.getAxisZ();
        // The first key has nothing to be compared with, as facing is still zero. Its material has
        // already been inserted, so the size is 1 on that pass.
        if (icons.size() > 1) {
            EXPECT_NEAR(z.x, facing.x, 1e-5f);
            EXPECT_NEAR(z.y, facing.y, 1e-5f);
            EXPECT_NEAR(z.z, facing.z, 1e-5f);
        }
        facing = z;
        // Adds a quarter of each position, so after four keys middle is their average. The factor
        // holds for a row of four, and would have to change with the number of keys.
        middle = {middle.x + 0.25f * at.x, middle.y + 0.25f * at.y, middle.z + 0.25f * at.z};
        // left is the middle of the key before. The step in x must be larger than one key's size,
        // so neighbouring icons leave a gap between them.
        EXPECT_GT(at.x, left + layout.opMenuKeys.size);
        left = at.x;
        // The margin is added on both sides: a size of 0.1 with a margin of 0.01 gives a rectangle
        // 0.12 wide.
        EXPECT_NEAR(touch->width, layout.opMenuKeys.size + 2 * layout.opMenuKeys.margin, 1e-5f);
        EXPECT_NEAR(touch->length, touch->width, 1e-5f);
        // A ray from the camera through the icon's middle lands on its
        // rectangle; one through a point a key above it does not.
        Qe::Vector3_float const through{(at.x - eye.x) * 1.5f, (at.y - eye.y) * 1.5f, (at.z - eye.z) * 1.5f};
        // The result is a fraction of the segment, and below 1 means a hit within it. The segment
        // is drawn half as far again as the icon, so the icon's middle lies at about 0.67 and a
        // rectangle in the icon's plane is crossed well before the end.
        EXPECT_LT(touch->intersectSegmentMin(eye, through), 1.0f);
        Qe::Vector3_float const up = m.getAxisY();
        // Two key sizes up the icon's own Y axis, measured from its middle. With a size of 0.1 and
        // a margin of 0.01 the rectangle reaches 0.06 from the middle, and this ray aims 0.2 above
        // it.
        float const s = 2.0f * layout.opMenuKeys.size;
        Qe::Vector3_float const above{(at.x + up.x * s - eye.x) * 1.5f, (at.y + up.y * s - eye.y) * 1.5f,
                                      (at.z + up.z * s - eye.z) * 1.5f};
        // The counterpart of the hit: without it, a rectangle far too large would pass.
        EXPECT_GT(touch->intersectSegmentMin(eye, above), 1.0f);
    }
    EXPECT_EQ(icons.size(), 4u) << "each icon its own material: the layer swaps the ok and cancel textures";
    Qe::Vector3_float const toEye = eye - middle;
    float const distance = std::sqrt(toEye.x * toEye.x + toEye.y * toEye.y + toEye.z * toEye.z);
    // The cosine of the angle between the icons' Z axis and the direction to the camera; 0.999
    // allows about 2.5 degrees. The axis of the last key can stand for the row, because each key
    // was compared with the one before it.
    EXPECT_GT((facing.x * toEye.x + facing.y * toEye.y + facing.z * toEye.z) / distance, 0.999f);
    // The layout gives the middle of the whole row, not the place of its first key.
    EXPECT_NEAR(middle.x, layout.opMenuKeys.at[0], 1e-4f);
    EXPECT_NEAR(middle.y, layout.opMenuKeys.at[1], 1e-4f);
    EXPECT_NEAR(middle.z, layout.opMenuKeys.at[2], 1e-4f);
    model.loadableDestroy();
}

TEST(TableElementMesh, RefusesDegenerateOrNonFiniteTrianglesAndOpenSensors)
{
    // A closed tetrahedron, wound outwards.
    std::vector<Qe::Point3_float> const tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each edge is used by two triangles, once in each direction, which is what makes the volume
    // closed.
    std::vector<u32> const closed = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    // Without the last triangle (1, 2, 3), its three edges belong to one triangle only.
    std::vector<u32> const open(closed.begin(), closed.end() - 3);
    std::vector<Qe::Point3_float> withNan = tetra;
    withNan[3].z = std::numeric_limits<f32>::quiet_NaN();
    std::vector<Qe::Point3_float> flat = tetra;
    flat[2] = {2, 0, 0};  // triangle 0 (0, 2, 1) now lies on a line
    struct Case {
        char const* name;
        // References to the meshes above, which outlive the cases. The same mesh can so serve
        // under several names.
        std::vector<Qe::Point3_float> const& vertices;
        std::vector<u32> const& indices;
        char const* complaint;  // null: accepted
    } const cases[] = {
        {"sen_closed", tetra, closed, nullptr},
        {"col_open", tetra, open, nullptr},  // a wall may be a single sheet
        {"sen_open", tetra, open, "sen_open: the sensor's volume is not closed"},
        {"col_nan", withNan, closed, "col_nan: a vertex is not finite"},
        {"col_flat", flat, closed, "col_flat: triangle 0 has no area"},
    };
    for (Case const& c : cases) {
        std::string error;
        // The name is part of the input. The same open mesh is accepted as col_open and refused as
        // sen_open, so the need for a closed volume follows from the prefix.
        bool const ok = QContent::checkElementMesh(c.name, c.vertices, c.indices, error);
        EXPECT_EQ(ok, c.complaint == nullptr) << c.name << ": " << error;
        if (c.complaint) {
            // The whole message is compared here, not a part of it, so a change of wording in
            // checkElementMesh must be made in the cases too.
            EXPECT_EQ(error, c.complaint);
        }
    }
}

class DemoShots : public DemoLayout {};

// Every shot of the layout and the drop sweep pass on the package this
// build made; the ramp shot runs up the ramp within its time.
TEST_F(DemoShots, EveryShotAndTheDropSweepPassOnTheBuiltPackage)
{
    // Unlike the data folder, this one has no default: the test needs a package that was built
    // before it runs. The assertion must come first, as a std::string must not be made from a null
    // pointer.
    char const* built = std::getenv("QE_CONTENT_DIR");
    ASSERT_NE(built, nullptr);
    QContent::Bytes package;
    ASSERT_TRUE(QePack::readFile(std::string(built) + "/demo.qep", package));
    // Hides the fixture's member of the same name. BuildDemo is not called in this test, so the
    // member stays unfilled.
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout(demoLayoutPath(), demoLayoutText(), layout, diagnostics));
    std::vector<QContent::ShotResult> results;
    std::string error;
    ASSERT_TRUE(QContent::replayShots(layout, package, results, error)) << error;
    // One result per shot, so a shot that was skipped cannot go unnoticed in the loop below.
    ASSERT_EQ(results.size(), layout.shots.size());
    std::set<std::string> names;
    for (QContent::ShotResult const& r : results) {
        EXPECT_TRUE(r.passed) << r.name << ": " << r.detail;
        names.insert(r.name);
    }
    // The loop above judges only the shots the layout has. This list makes the test fail when one
    // of these is removed or renamed, which would otherwise look like a pass.
    for (char const* name : {"plunger_full", "plunger_half", "ramp", "spinner", "target_1", "target_2", "target_3",
                             "bumper", "sling"})
        EXPECT_EQ(names.count(name), 1u) << "the layout keeps the shot " << name;
    QContent::SweepResult sweep;
    ASSERT_TRUE(QContent::dropSweep(layout, package, sweep, error)) << error;
    EXPECT_TRUE(sweep.passed()) << sweep.failures;
    EXPECT_GE(sweep.drops, 15) << "most of the grid is open playfield";
    // The outcomes must add up to the number of drops, so a ball that ended in none of them would
    // show here.
    EXPECT_EQ(sweep.drops, sweep.drained + sweep.onFlipper + sweep.inLane + sweep.inPocket + sweep.held);
}

// A layout change that moves the ramp off the left flipper's shot fails the
// ramp shot, while the shots that do not go near the ramp still pass.
TEST_F(DemoShots, MovingTheRampOffTheFlipperShotFailsTheRampShot)
{
    std::string text = demoLayoutText();
    // Each pass edits the result of the one before, to move four points of the path. The first
    // coordinate goes from -0.074 to -0.004, which shifts them by 0.07 m.
    for (int i = 0; i < 4; ++i)
        text = edited(text, "-0.074 0", "-0.004 0");
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout("layout.cfg", text, layout, diagnostics)) << diagnostics.text();
    std::vector<QContent::ShotResult> results;
    std::string error;
    // The package is made from the edited text. The one already built holds the ramp in its old
    // place, and the shot would be played on a table that does not match this layout.
    ASSERT_TRUE(QContent::replayShots(layout, packageOf(text), results, error)) << error;
    for (QContent::ShotResult const& r : results) {
        if (r.name == "ramp") {
            EXPECT_FALSE(r.passed) << r.detail;
        }
        // Two shots that must be unaffected. They show that the edit broke the ramp shot and not
        // the whole table.
        if (r.name == "plunger_full" || r.name == "target_1") {
            EXPECT_TRUE(r.passed) << r.name << ": " << r.detail;
        }
    }
}

// The command prints one line per shot and the sweep's counts, the same in
// every run, and exits 0 when everything passes; 1 for a package without
// the table.
TEST_F(DemoShots, TheCommandPrintsTheSameLinesInEveryRun)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    ASSERT_NE(built, nullptr);
    std::string const package = std::string(built) + "/demo.qep";
    // The same command is run twice and its whole output compared, so any value that varies
    // between runs makes the test fail.
    RunResult const first = runTool({"shots", demoLayoutPath(), package});
    RunResult const second = runTool({"shots", demoLayoutPath(), package});
    EXPECT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("shot ramp: pass: sen_ramp_in at"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("sweep: "), std::string::npos) << first.out;

    // A package that can be opened but holds no table, so the error is about the missing member
    // and not about a missing file.
    std::string const other = std::string(built) + "/game_cfg.qep";
    RunResult const wrong = runTool({"shots", demoLayoutPath(), other});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_NE(wrong.err.find("the package has no table.qem"), std::string::npos) << wrong.err;
    // Leaving out the package argument gives code 2, which keeps a wrong call apart from a failed
    // check, code 1.
    EXPECT_EQ(runTool({"shots", demoLayoutPath()}).code, 2);
}

TEST(TableDescription, OnlyKeysTheTableListReadsOnLinesItReadsWhole)
{
    // The numbers in the complaints follow from the texts. "description_eng=" is 16 bytes, and
    // 1010 letters make it 1026, the line end not counted. "x=1" is 3 bytes, under the 5 the
    // reader needs. The faults on a second line also check that lines are counted from 1.
    struct Case {
        char const* what;
        std::string text;
        char const* complaint;  // null: accepted
    } const cases[] = {
        {"the keys of a table", "name=Demo\nshortName=DEMO\nhighScore=AAA:1000000\nplunger=Launcher:0.2:0.8:0.1:0.1\n",
         nullptr},
        {"a byte-order mark and CR LF line ends", "\xEF\xBB\xBFname=Demo\r\ncontextId=0\r\n", nullptr},
        {"a misspelt key", "name=Demo\nshortname=DEMO\n", "t.cfg:2: error: 'shortname' is not a key"},
        {"a line over 1024 bytes", "description_eng=" + std::string(1010, 'a') + "\n", "t.cfg:1: error: a line of 1026 bytes"},
        {"a line the reader skips", "name=Demo\nx=1\n", "t.cfg:2: error: a line shorter than 5 bytes"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QContent::Diagnostics diagnostics;
        bool const ok = QContent::lintTableCfg("t.cfg", QContent::Bytes(c.text.begin(), c.text.end()), diagnostics);
        EXPECT_EQ(ok, c.complaint == nullptr) << diagnostics.text();
        if (c.complaint) {
            // A part of the text is enough here, as the diagnostics may hold more than the one
            // complaint.
            EXPECT_NE(diagnostics.text().find(c.complaint), std::string::npos) << diagnostics.text();
        }
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
