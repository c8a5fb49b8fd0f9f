// The edges of what a table maker writes: both ends of every range the
// layout reader checks, a bank's targets where its width and gap put them,
// the table stage building again when the layout's text changes under the
// same path, and the diverter replayed from both sides with either side
// blocked.
#include "ContentTestSupport.h"
#include "qcontent/TableLayout.h"
#include "qe/MaterialRepository.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "table/TableModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

// Without QE_TEST_DATA the path is relative, so it then resolves against the directory the test is
// started from.
std::string dataDir()
{
    // getenv returns null for an unset variable, and a std::string can't be built from null, hence
    // the choice below.
    char const* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

// Reads the layout from disk on each call, so a test works on the text as it stands in the data
// folder and edits only its own copy.
std::string layoutText(char const* table)
{
    return QContentTest::fileText(dataDir() + "/tables/" + table + "/layout.cfg");
}

using QContentTest::edited;

// Each value either side of each end of the reader's ranges: the refused
// ones fail with the range's complaint, the taken ones without it (other
// complaints may follow, a bank of eight names targets no contract holds).
TEST(LayoutRanges, EachRangeTakesItsEndsAndRefusesWhatLiesPastThem)
{
    // The cases below hold references to these two strings, so both must stay alive and unchanged
    // until the loop has finished.
    std::string const harbour = layoutText("harbour");
    std::string const demo = layoutText("demo");
    // This and the fragments after it are the passages the cases swap out, quoted with the
    // layout's exact numbers and double spaces. Retuning one of these elements in a layout means
    // changing its fragment here too.
    std::string const bank = "count = 3  width = 0.03  gap = 0.01";
    // The wall's name is part of the fragment so that it picks out this one wall; the points alone
    // would not say whose they are.
    std::string const wall = "lane_wall  thickness = 0.014  height = 0.05  points = [ 0.217 0.5335  0.217 -0.28 ]";
    std::string const sling = "corners = [ -0.1585 0.24  -0.1135 0.34  -0.165 0.31 ]";
    // Four control points of three numbers each, the 1 + 3n of n = 1. The cases try one, five and
    // seven points: seven is n = 2 and is taken, five fits no n, and one is refused although n = 0
    // would give it.
    std::string const wire = "points = [ 0.03 0.0135 -0.02  0.03 0.06 -0.28  -0.24 0.10 -0.30  -0.19 0.02 0.10 ]";
    std::string const plate = "points = [ -0.1605 0.2610  -0.1290 0.3310  -0.1699 0.3134 ]";
    std::string const keys = "size = 0.09  gap = 0.025  margin = 0.0125";
    // Only the tail of the icon list, with its closing bracket. The replacement writes one more
    // texture before the bracket, which turns four icons into five.
    std::string const icons = "tex/opmenu_ok.qet tex/opmenu_cancel.qet ]";
    // The leave condition after the time ties the fragment to one shot, as a time limit alone
    // could stand in several.
    std::string const within = "within = 1.0  leave = sen_lane";
    std::string const block = "diverter = col_diverter  block = 1";
    std::string const steps = "steps = 16";
    // The last two points of the ramp's list. Keeping one of them leaves three points in place of
    // four, and writing five in their place makes 4 - 2 + 5 = 7, the next count that 1 + 3n
    // allows.
    std::string const ramp = "-0.074 0.015 -0.15  -0.074 0.05 -0.53 ]";
    // The table's four corners as (x z) pairs. Cutting only the last number leaves seven, three
    // points and a half, which must be refused although three whole points are enough.
    std::string const outline = "outline = [ -0.257 -0.5335  0.257 -0.5335  0.257 0.5335  -0.257 0.5335 ]";
    // The post's height stands in for any number in a layout: the cases use it to try the bound of
    // a million on either sign, where the reader's complaint speaks of finite numbers.
    std::string const post = "post_left  at = [ -0.2175 0.20 ]  radius = 0.01  height = 0.04";
    struct Case {
        char const* what;
        // A reference, so the whole layout text is not copied into each case.
        std::string const& layout;
        // Where both are the same fragment, the case reads the layout unedited and shows that its
        // own value already sits on the edge of the range.
        std::string from, to;
        // Looked for as a part of the diagnostics. For a taken value it is the text that must not
        // appear, so it has to match the reader's wording, or the case would pass without checking
        // anything.
        char const* complaint;
        bool refused;
    } const cases[] = {
        {"a bank of none", harbour, bank, "count = 0  width = 0.03  gap = 0.01", "'count' is 1 to 8", true},
        {"a bank of one", harbour, bank, "count = 1  width = 0.03  gap = 0.01", "'count' is 1 to 8", false},
        {"a bank of eight", harbour, bank, "count = 8  width = 0.03  gap = 0.01", "'count' is 1 to 8", false},
        {"a bank of nine", harbour, bank, "count = 9  width = 0.03  gap = 0.01", "'count' is 1 to 8", true},
        {"a bank without gaps", harbour, bank, "count = 3  width = 0.03  gap = 0", "'gap' not below 0", false},
        {"a bank of overlaps", harbour, bank, "count = 3  width = 0.03  gap = -0.001", "'gap' not below 0", true},
        {"a wall of one point", harbour, wall, "lane_wall  thickness = 0.014  height = 0.05  points = [ 0.217 0.5335 ]",
         "a wall needs two points or more", true},
        {"a wall of two points", harbour, wall, wall, "a wall needs two points or more", false},
        {"a sling of two corners", harbour, sling, "corners = [ -0.1585 0.24  -0.1135 0.34 ]",
         "'corners' takes three (x z) points", true},
        {"a sling of four corners", harbour, sling, "corners = [ -0.1585 0.24  -0.1135 0.34  -0.165 0.31  -0.16 0.3 ]",
         "'corners' takes three (x z) points", true},
        {"a wire ramp of one point", harbour, wire, "points = [ 0.03 0.0135 -0.02 ]", "'points' takes 1 + 3n", true},
        {"a wire ramp of five points", harbour, wire,
         "points = [ 0.03 0.0135 -0.02  0.03 0.06 -0.28  -0.24 0.10 -0.30  -0.19 0.02 0.10  -0.19 0.02 0.20 ]",
         "'points' takes 1 + 3n", true},
        {"a wire ramp of seven points", harbour, wire,
         "points = [ 0.03 0.0135 -0.02  0.03 0.06 -0.28  -0.24 0.10 -0.30  -0.19 0.02 0.10"
         "  -0.19 0.02 0.15  -0.19 0.02 0.20  -0.19 0.02 0.25 ]",
         "'points' takes 1 + 3n", false},
        {"a plate of two points", harbour, plate, "points = [ -0.1605 0.2610  -0.1290 0.3310 ]",
         "a plate needs three points or more", true},
        {"a plate of three points", harbour, plate, plate, "a plate needs three points or more", false},
        {"keys of no size", harbour, keys, "size = 0  gap = 0.025  margin = 0.0125", "'size' is above 0", true},
        {"keys of the least size, no gap or margin", harbour, keys, "size = 0.000001  gap = 0  margin = 0",
         "'size' is above 0", false},
        {"keys overlapping", harbour, keys, "size = 0.09  gap = -0.001  margin = 0.0125", "'size' is above 0", true},
        {"keys past the edge", harbour, keys, "size = 0.09  gap = 0.025  margin = -0.001", "'size' is above 0", true},
        {"five key icons", harbour, icons, "tex/opmenu_ok.qet tex/opmenu_cancel.qet tex/opmenu_ok.qet ]",
         "'icons' takes four textures", true},
        {"a shot within no time", harbour, within, "within = 0  leave = sen_lane", "'within' is 0 to 20 seconds", true},
        {"a shot within the least time", harbour, within, "within = 0.001  leave = sen_lane",
         "'within' is 0 to 20 seconds", false},
        {"a shot within 20 s", harbour, within, "within = 20  leave = sen_lane", "'within' is 0 to 20 seconds", false},
        {"a shot within more than 20 s", harbour, within, "within = 20.001  leave = sen_lane",
         "'within' is 0 to 20 seconds", true},
        {"a diverter's side 0 blocked", harbour, block, "diverter = col_diverter  block = 0", "'block' is", false},
        {"a diverter's both sides open", harbour, block, "diverter = col_diverter  block = -1", "'block' is", false},
        {"a diverter's side 2", harbour, block, "diverter = col_diverter  block = 2", "'block' is -1, 0 or 1", true},
        {"a diverter's side -2", harbour, block, "diverter = col_diverter  block = -2", "'block' is -1, 0 or 1", true},
        {"a ramp of no steps", demo, steps, "steps = 0", "'steps' is 1 to 128", true},
        {"a ramp of one step", demo, steps, "steps = 1", "'steps' is 1 to 128", false},
        {"a ramp of 128 steps", demo, steps, "steps = 128", "'steps' is 1 to 128", false},
        {"a ramp of 129 steps", demo, steps, "steps = 129", "'steps' is 1 to 128", true},
        {"a ramp of three points", demo, ramp, "-0.074 0.015 -0.15 ]", "ramp: 'points' takes 1 + 3n", true},
        {"a ramp of seven points", demo, ramp,
         "-0.074 0.015 -0.15  -0.074 0.05 -0.53  -0.074 0.05 -0.53  -0.074 0.05 -0.53  -0.074 0.05 -0.53 ]",
         "ramp: 'points' takes 1 + 3n", false},
        {"an outline of two points", harbour, outline, "outline = [ -0.257 -0.5335  0.257 -0.5335 ]",
         "outline: a list of at least three", true},
        {"an outline of three points", harbour, outline, "outline = [ -0.257 -0.5335  0.257 -0.5335  0.257 0.5335 ]",
         "outline: a list of at least three", false},
        {"an outline of half a point", harbour, outline, "outline = [ -0.257 -0.5335  0.257 -0.5335  0.257 0.5335  -0.257 ]",
         "outline: a list of at least three", true},
        {"a number of a million", harbour, post, "post_left  at = [ -0.2175 0.20 ]  radius = 0.01  height = 1000000",
         "must be finite numbers", false},
        {"a number of minus a million", harbour, post, "post_left  at = [ -0.2175 0.20 ]  radius = 0.01  height = -1e6",
         "must be finite numbers", false},
        {"a number past a million", harbour, post, "post_left  at = [ -0.2175 0.20 ]  radius = 0.01  height = 1000001",
         "must be finite numbers", true},
        {"a number past minus a million", harbour, post,
         "post_left  at = [ -0.2175 0.20 ]  radius = 0.01  height = -1000001", "must be finite numbers", true},
    };
    // Each case starts from the untouched layout and from empty diagnostics, so no complaint
    // carries over into the next one.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QContent::TableLayout layout;
        QContent::Diagnostics diagnostics;
        // The text is handed over directly; the path given here is just a name and need not exist
        // on disk.
        bool const read = QContent::readLayout("layout.cfg", edited(c.layout, c.from, c.to), layout, diagnostics);
        std::string const text = diagnostics.text();
        // One comparison serves both kinds of case: the complaint must be there exactly when the
        // value is refused.
        EXPECT_EQ(text.find(c.complaint) != std::string::npos, c.refused) << text;
        // The result is checked for refused values alone. A taken value may still fail the read
        // for another reason: a bank of eight makes names up to col_drop_8, which the contract
        // doesn't have.
        if (c.refused) {
            EXPECT_FALSE(read);
        }
    }
}

class LayoutTable : public testing::Test {
protected:
    // The repository is shared by the whole process, so it is emptied between tests. GoogleTest
    // runs this even when a failed ASSERT has ended the test's body early.
    void TearDown() override { Qe::materialRepository.shutdown(); }
    // The table.qem a stage makes of the layout's text.
    static std::vector<u8> qemOf(QContent::TableStage& stage, std::string const& text)
    {
        std::vector<u8> const source(text.begin(), text.end());
        std::vector<u8> out;
        QContent::Diagnostics diagnostics;
        // The path and member are the same on each call, so between two calls on one stage only
        // the text differs. EXPECT is used because ASSERT can't stand in a function that returns a
        // value; after a failure the caller still gets whatever is in out.
        EXPECT_TRUE(stage.build("tables/harbour/layout.cfg", "table.qem", source, out, diagnostics, dataDir()))
            << diagnostics.text();
        return out;
    }
};

// Harbour Night's bank of three, 3 cm targets 1 cm apart up the left wall
// from (-0.235, -0.04): each target's place in the model the game loads.
TEST_F(LayoutTable, ABanksTargetsStandTheirWidthAndGapApart)
{
    QContent::TableStage stage;
    std::vector<u8> const bytes = qemOf(stage, layoutText("harbour"));
    Qe::TypeInfo::update();
    TableModel model;
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(model.loadableLoad("harbour/table.qem", stream, nullptr));
    // The step from target to target is width plus gap, 0.03 + 0.01 = 0.04, so z runs -0.04,
    // -0.08, -0.12 while x stays on the wall. Up the table is towards negative z.
    struct Target {
        char const* name;
        float x, z;
    } const targets[] = {{"col_drop_1", -0.235f, -0.04f}, {"col_drop_2", -0.235f, -0.08f}, {"col_drop_3", -0.235f, -0.12f}};
    for (Target const& t : targets) {
        Qe::Fp::Space* space = model.findSpaceByName(Qe::PureString(t.name));
        ASSERT_NE(space, nullptr) << t.name;
        // The world matrix takes in the transforms of the parent spaces, so this is the place on
        // the table however the bank is nested.
        Qe::Point3_float const at = space->getWorldMatrix().getTranslation();
        // A hundredth of a millimetre: room for float rounding, yet far less than the 1 cm gap
        // being checked.
        EXPECT_NEAR(at.x, t.x, 1e-5f) << t.name;
        EXPECT_NEAR(at.z, t.z, 1e-5f) << t.name;
    }
    // Done while the material repository is still up, since TearDown shuts it down only after the
    // body ends.
    model.loadableDestroy();
}

// One stage given the same path with another text builds that text, as a
// fresh stage would, and the first text again after it.
TEST_F(LayoutTable, TheStageBuildsAgainWhenTheTextChangesUnderTheSamePath)
{
    std::string const harbour = layoutText("harbour");
    // The step grows from 0.04 to 0.05, but the text keeps its length, so a stage that compared
    // only path and size would miss the change.
    std::string const moved = edited(harbour, "gap = 0.01", "gap = 0.02");
    QContent::TableStage stage;
    std::vector<u8> const first = qemOf(stage, harbour);
    std::vector<u8> const second = qemOf(stage, moved);
    // Has seen no other text, so its model is the reference for what the moved bank should give.
    QContent::TableStage fresh;
    EXPECT_TRUE(second == qemOf(fresh, moved)) << "the moved bank's model";
    // Guards the check above: if the edit made no difference to the model, a stage that kept its
    // old result would pass there too.
    EXPECT_FALSE(second == first);
    // Going back must give the first bytes again, with nothing left over from the moved bank.
    EXPECT_TRUE(qemOf(stage, harbour) == first);
}

// Harbour Night's flap from both sides: from below a ball passes under it
// up the lane unless side 1 is blocked, which turns it right into the side
// lane (the layout's own shots, open and shut, replay that at every build);
// side 0 blocked lets it through. From above it passes down unless side 0
// is blocked, which turns it left across the playfield into the drop
// targets.
TEST_F(LayoutTable, TheDiverterTurnsABallFromEitherSideOnlyWithThatSideBlocked)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    ASSERT_NE(built, nullptr);
    std::ifstream in(std::string(built) + "/harbour.qep", std::ios::binary);
    // Braces, because with parentheses this line would declare a function. A file that can't be
    // opened gives an empty vector, which the next check catches.
    std::vector<u8> const package{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(package.empty());
    std::string text = layoutText("harbour");
    struct Case {
        char const* name;
        // The side that is shut, 0 or 1, or -1 for both open.
        int block;
        // From above the ball starts at z = -0.30 and moves towards positive z; from below it
        // starts at z = -0.10 and moves the other way.
        bool fromAbove;
        bool turned;
    } const cases[] = {
        {"up_side0", 0, false, false},
        {"down_open", -1, true, false},
        {"down_side0", 0, true, true},
        {"down_side1", 1, true, false},
    };
    // Each shot passes when the ball is turned (from below, before a ball
    // let through comes back down).
    for (Case const& c : cases)
        text += std::string("shots += { name = ") + c.name + "  diverter = col_diverter  block = " +
                std::to_string(c.block) +
                (c.fromAbove ? "  within = 0.8  at = [ 0.13 0.0135 -0.30 ]  velocity = [ 0 0 1.5 ]  touch = col_drop_2 }\n"
                             : "  within = 0.3  at = [ 0.13 0.0135 -0.10 ]  velocity = [ 0 0 -1.8 ]  enter = [ sen_div_side ] }\n");
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout("harbour/layout.cfg", text, layout, diagnostics)) << diagnostics.text();
    // Drops the shots that don't use the diverter, to replay only what matters here. The layout's
    // own diverter shots stay in and are replayed, but their results are not looked at below.
    std::erase_if(layout.shots, [](QContent::LayoutShot const& s) { return s.diverter.empty(); });
    std::vector<QContent::ShotResult> results;
    std::string error;
    ASSERT_TRUE(QContent::replayShots(layout, package, results, error)) << error;
    std::map<std::string, QContent::ShotResult> byName;
    for (QContent::ShotResult const& r : results)
        byName[r.name] = r;
    for (Case const& c : cases) {
        // Checked first because operator[] would add an empty result for a missing name, and a
        // shot that never ran could then pass for one that wasn't turned.
        ASSERT_EQ(byName.count(c.name), 1u) << c.name;
        // A shot's pass means the ball was turned, so a failed shot is the right outcome for a
        // ball let through. Only down_side0 must pass: its ball has 0.8 s to touch col_drop_2.
        EXPECT_EQ(byName[c.name].passed, c.turned) << c.name << ": " << byName[c.name].detail;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
