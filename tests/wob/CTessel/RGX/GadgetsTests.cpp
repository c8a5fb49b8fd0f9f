// Sprite gadgets on the rig: a manager and its gadgets on the sample
// model's two gadget plates ("gadget_00", "gadget_01").
#include "CTessel/RGX/Gadgets.h"
#include "LogCapture.h"
#include "qe/BitmapRepository.h"
#include "qe/Texture.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"
#include "table/Gadget.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

// Three gadgets: "a" and "b" on the manager's two plates, "c" a classic
// gadget of three parts named on its own.
const char* const kGadgets =
    "gm = GadgetManager()\ngm.geometry_base = \"gadget\"\n"
    "a = Gadget()\na.gadgetManager = gm\na.Foreground_base = \"fg\"\na.Foreground_frames = 8\n"
    "a.Foreground_FPS = 10.0\na.Foreground_NumOfParts = 2\n"
    "b = Gadget()\nb.gadgetManager = gm\nb.Foreground_base = \"other\"\nb.Foreground_frames = 2\n"
    "b.Foreground_FPS = 10.0\nb.Foreground_NumOfParts = 2\nb.Background_base = \"bg\"\nb.Background_frames = 3\n"
    "c = Gadget_Classic()\nc.gadgetManager = gm\nc.geometry_base = \"gadget\"\nc.Foreground_base = \"fg\"\n"
    "c.Foreground_frames = 1\nc.Foreground_NumOfParts = 3\n";

// Builds and starts a table from kGadgets plus any further script, then looks up the manager and
// the set that holds the geometry of its gadgets. Both pointers are fetched once, after Start, so
// set does not follow a later DestroyGeometry.
struct GadgetRig {
    explicit GadgetRig(const std::string& more = "") : rig(WithMode(kGadgets + more), ElementOptions()) {
        rig.Start();
        manager = rig.Get<GadgetManager>("gm");
        set = manager->GetGadgetSet();
    }
    TSGadget* gadget(const char* id) { return rig.Get<TSGadget>(id); }

    // Declared before rig so that it is already capturing when the table loads, and still there
    // when the table goes.
    QeTest::LogCapture log;  // the parts of "c" the model lacks are the set's to report
    TableRig rig;
    GadgetManager* manager = nullptr;
    Gadget* set = nullptr;
};

// Index must be a valid entry of the global bitmap repository, such as the ones a geometry's frame
// lists hold.
std::string entryName(int index) {
    const Qe::String& name = Qe::bitmapRepository.entries[index].name;
    return std::string(name.data(), size_t(name.length()));
}

// Three script gadgets share one set, so the table counts a single gadget with three geometries.
// Their indices follow the order of the script: a is 0, b is 1 and c is 2.
TEST(SpriteGadgets, GadgetsRegisterTheirGeometryFramesAndParts) {
    GadgetRig t;
    ASSERT_NE(t.set, nullptr);
    EXPECT_EQ(t.rig.Play().gadgetCount(), 1);
    ASSERT_EQ(t.set->geometryCount(), 3);
    EXPECT_EQ(t.gadget("a")->GetIndex(), 0);
    EXPECT_EQ(t.gadget("c")->GetIndex(), 2);
    EXPECT_EQ(t.manager->m_GadgetStates.count, 3);
    const Gadget::Geometry& a = t.set->geometry(0);
    ASSERT_EQ(a.foregroundIndices.count, 8);
    // Frames are numbered from 0 with four digits, so the last of eight ends in "fg0007.qet",
    // which is the ten characters compared. The name starts with the table's own folder.
    const std::string seventh = entryName(a.foregroundIndices[7]);
    EXPECT_EQ(seventh.substr(seventh.size() - 10), "fg0007.qet");
    EXPECT_EQ(seventh.substr(0, t.rig.Folder().size()), t.rig.Folder());
    EXPECT_EQ(t.set->geometry(1).backgroundIndices.count, 3);
    ASSERT_EQ(a.parts.count, 2);
    // A part's node is the geometry base plus a two-digit number from 0, so part 1 of "gadget" is
    // "gadget_01".
    ASSERT_NE(a.parts[1].node, nullptr);
    EXPECT_EQ(std::string(a.parts[1].node->name.data(), size_t(a.parts[1].node->name.length())), "gadget_01");
}

// A gadget's state holds one bit for each part played: part 0 is 1, part 1 is 2 and part 2 is 4. A
// part number outside the range is clamped first, so 5 on three parts records 4 and -1 records 1.
TEST(SpriteGadgets, PlayClampsThePartRecordsItAndShowsItsGadget) {
    GadgetRig t;
    Call(t.gadget("b"), "setVisible");
    EXPECT_EQ(t.manager->m_VisibleObj, 1);
    EXPECT_EQ(t.set->visibleGeometry(), 1);
    CallInt(t.gadget("c"), "play", 5);  // three parts: the last
    EXPECT_EQ(t.manager->m_GadgetStates[2], 4);
    EXPECT_EQ(t.manager->m_VisibleObj, 2);
    CallInt(t.gadget("a"), "play", -1);
    EXPECT_EQ(t.manager->m_GadgetStates[0], 1);
    EXPECT_EQ(t.set->visibleGeometry(), 0);  // a hidden gadget comes up, the other goes
    EXPECT_TRUE(t.set->geometry(0).parts[0].running);
    EXPECT_FALSE(t.set->geometry(0).parts[1].running);
}

TEST(SpriteGadgets, ReSetRewindsOneGadgetAndTheManagersResetEverything) {
    GadgetRig t;
    CallInt(t.gadget("a"), "play", 1);
    // At 10 frames a second 0.35 s is enough to leave frame 0; without that the rewind checked
    // below would prove nothing.
    t.set->process(0.35f);
    ASSERT_GT(t.set->geometry(0).parts[1].frame, 0);
    Call(t.gadget("a"), "ReSet");
    EXPECT_EQ(t.set->geometry(0).parts[1].frame, 0);
    EXPECT_FALSE(t.set->geometry(0).parts[1].running);
    EXPECT_EQ(t.manager->m_GadgetStates[0], 0);
    EXPECT_EQ(t.set->visibleGeometry(), 0);  // still shown

    CallInt(t.gadget("a"), "play", 0);
    CallInt(t.gadget("c"), "play", 1);
    t.rig.Table().Reset();
    // The manager marks "no gadget shown" with INT32_MIN, while the set reports the same as -1.
    EXPECT_EQ(t.manager->m_VisibleObj, INT32_MIN);
    EXPECT_EQ(t.manager->m_GadgetStates[0], 0);
    EXPECT_EQ(t.manager->m_GadgetStates[2], 0);
    EXPECT_EQ(t.set->visibleGeometry(), -1);
}

// The recorded bits win over VisibleObj: a and b both have parts recorded, so b, the later one, is
// shown although VisibleObj says 0.
TEST(SpriteGadgets, PostLoadReplaysTheRecordedPartsAndShowsTheLastGadgetWithAny) {
    GadgetRig t;
    t.manager->m_GadgetStates[0] = 2;  // part 1 of "a"
    t.manager->m_GadgetStates[1] = 1;  // part 0 of "b"
    t.manager->m_VisibleObj = 0;
    // The set is first brought into a state that contradicts the record, with part 0 of "a"
    // running and past its first frame. Only a rewind before the replay can clear that.
    t.set->setVisibleGeometry(0);
    t.set->play(0);
    t.set->process(0.35f);
    EXPECT_FALSE(t.manager->PostLoad());
    EXPECT_EQ(t.manager->m_VisibleObj, 1);
    EXPECT_EQ(t.set->visibleGeometry(), 1);
    EXPECT_TRUE(t.set->geometry(1).parts[0].running);
    EXPECT_EQ(t.set->geometry(0).parts[0].frame, 0);  // the set was rewound first
    EXPECT_FALSE(t.set->geometry(0).parts[0].running);

    // Nothing recorded: the loaded VisibleObj is shown; one beyond the
    // gadgets (a damaged state) shows nothing.
    for (s32& state : t.manager->m_GadgetStates) state = 0;
    t.manager->m_VisibleObj = 0;
    t.manager->PostLoad();
    EXPECT_EQ(t.set->visibleGeometry(), 0);
    // The added state has part 0 recorded for a fourth gadget, and the set has three. PostLoad
    // must neither play it nor show gadget 40.
    t.manager->m_GadgetStates.add(1);
    t.manager->m_VisibleObj = 40;
    t.manager->PostLoad();
    EXPECT_EQ(t.set->visibleGeometry(), -1);
}

TEST(SpriteGadgets, ASavedStateBringsBackTheShownGadgetAndItsStartedParts) {
    GadgetRig t;
    CallInt(t.gadget("a"), "play", 1);
    // b is the gadget on display when the state is saved, but it has no part started. After the
    // load a is shown instead, since its state of 2 is the only one recorded.
    Call(t.gadget("b"), "setVisible");
    const std::vector<u8> state = SaveLogic(t.rig);
    // The reset clears states and display, so what is found after the load can only come from the
    // saved state.
    t.rig.Table().Reset();
    ASSERT_TRUE(LoadLogic(t.rig, state));
    EXPECT_EQ(t.manager->m_GadgetStates[0], 2);
    EXPECT_EQ(t.manager->m_VisibleObj, 0);  // the gadget with started parts
    EXPECT_EQ(t.set->visibleGeometry(), 0);
    EXPECT_TRUE(t.set->geometry(0).parts[1].running);
}

// There are two outcomes. Too many frames or parts, or a base name with a path in it, leave x
// without a geometry: index -1, and the set keeps its three. Missing parts or frames still add a
// fourth geometry with index 3, but one that can be neither shown nor played.
TEST(SpriteGadgets, DamagedDescriptionsAreRefusedAndTheRestOfTheTableLoads) {
    struct Case {
        const char* settings;
        int index;  // -1: refused at load
    } cases[] = {
        {"x.Foreground_frames = 10000\nx.Foreground_NumOfParts = 1\n", -1},
        {"x.Background_frames = 10000\nx.Foreground_frames = 1\nx.Foreground_NumOfParts = 1\n", -1},
        {"x.Foreground_frames = 1\nx.Foreground_NumOfParts = 101\n", -1},
        {"x.Foreground_base = \"../up\"\nx.Foreground_frames = 1\nx.Foreground_NumOfParts = 1\n", -1},
        {"x.Background_base = \"a/b\"\nx.Background_frames = 1\nx.Foreground_NumOfParts = 1\n", -1},
        {"x.Foreground_frames = 1\n", 3},                        // no parts
        {"x.Foreground_NumOfParts = 2\n", 3},                    // no foreground frames
        {"x.Foreground_frames = -5\nx.Foreground_NumOfParts = 2\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        GadgetRig t(std::string("x = Gadget()\nx.gadgetManager = gm\n") + c.settings);
        ASSERT_TRUE(t.rig.Table().IsLoaded());
        TSGadget* x = t.gadget("x");
        EXPECT_EQ(x->GetIndex(), c.index);
        // With "a" on display first, a call to x that had any effect would be seen as a change of
        // the shown gadget.
        Call(t.gadget("a"), "setVisible");
        Call(x, "setVisible");
        CallInt(x, "play", 0);
        EXPECT_EQ(t.manager->m_VisibleObj, 0);  // neither shown nor played
        EXPECT_EQ(t.set->visibleGeometry(), 0);
        Call(x, "ReSet");
        EXPECT_EQ(t.set->geometryCount(), c.index < 0 ? 3 : 4);
    }
}

// Once the set is gone, the gadgets' slots and the table's frame still run. They have to find no
// set instead of reaching for the old one, so t.set is not used after DestroyGeometry.
TEST(SpriteGadgets, TheManagerTakesItsSetOutOfTheTableBeforeDeletingIt) {
    GadgetRig t;
    t.manager->DestroyGeometry();
    EXPECT_EQ(t.manager->GetGadgetSet(), nullptr);
    EXPECT_EQ(t.rig.Play().gadgetCount(), 0);
    Call(t.gadget("a"), "ReSet");
    CallInt(t.gadget("a"), "play", 0);
    t.rig.Frame(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
