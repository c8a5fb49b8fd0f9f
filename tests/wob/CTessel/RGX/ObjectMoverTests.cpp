// Object movers and showers on the rig: the sample's bumper space moved
// between the slingshots' places, and shown or hidden.
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/ObjectMover.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "qe/Space.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

// A mover of three positions: 0 at the left slingshot, 1 without a place
// (hidden there), 2 at the right slingshot.
const char* const kMover = "om = ObjectMover3()\nom.geometry = \"col_bumper\"\n"
                           "om.position_0 = \"col_sling_l\"\nom.position_2 = \"col_sling_r\"\nom.visible_1 = False\n"
                           "omi = ObjectMoverInterface()\nomi.Owner = mode\nomi.Resource = om\n";

// Holds a started table with one mover, its interface and the mode that owns the interface. Extra
// description text goes after kMover, so it can change om's settings or add objects. Start has
// already reset the mover to its default position when a test begins.
struct MoverRig {
    explicit MoverRig(const std::string& more = "") : rig(WithMode(kMover + more), ElementOptions()) {
        rig.Start();
        mover = rig.Get<ObjectMover>("om");
        face = rig.Get<ObjectMoverInterface>("omi");
        mode = rig.Get<TSResourceOwner>("mode");
    }
    Qe::Fp::Transformable& space(const char* name) { return rig.Play().transformable(Qe::PureString(name)); }
    // Compares the local translations exactly, with no tolerance. That suits the local placement
    // used by default here; the world placement test compares world matrices instead.
    bool at(const char* place) {
        return space("col_bumper").localMatrix().getTranslation() == space(place).localMatrix().getTranslation();
    }

    TableRig rig;
    // These pointers are borrowed from the table inside rig and must not be used once the rig is
    // gone.
    ObjectMover* mover = nullptr;
    ObjectMoverInterface* face = nullptr;
    TSResourceOwner* mode = nullptr;
};

TEST(ObjectMover, AMoveWithoutAPlaceChangesOnlyTheVisibility) {
    MoverRig t;
    // The count agrees with the number at the end of the type name, ObjectMover3, and not with the
    // two positions that were given a place.
    ASSERT_EQ(t.mover->m_PositionCount, 3);
    EXPECT_EQ(t.mover->GetResetOrder(), 129);
    EXPECT_EQ(t.mover->m_Pos, 0);  // an unset default resets to position 0
    EXPECT_TRUE(t.at("col_sling_l"));
    // The interface passes moves on only while its mode runs, so the mode has to be activated
    // before the first move.
    Call(t.mode, "activate");
    // Position 1 has no place, so only its visible_1 = False takes effect. The mover keeps m_Pos
    // at 0 and the bumper stays at the left slingshot, now hidden.
    CallInt(t.face, "move", 1);
    EXPECT_EQ(t.mover->m_Pos, 0);
    EXPECT_TRUE(t.at("col_sling_l"));
    EXPECT_FALSE(t.space("col_bumper").visible);
    CallInt(t.face, "move", 2);
    EXPECT_EQ(t.mover->m_Pos, 2);
    EXPECT_TRUE(t.at("col_sling_r"));
    // The space was hidden by the step before; visible_2 is not set, and the move to position 2
    // shows it again.
    EXPECT_TRUE(t.space("col_bumper").visible);
    // Masking first means that every bit of TransformDirty must be set, while other dirty flags
    // may be set or not.
    EXPECT_EQ(t.space("col_bumper").dirtyFlags() & Qe::Fp::Space::TransformDirty, Qe::Fp::Space::TransformDirty);
}

TEST(ObjectMover, MovesOutsideTheDeclaredPositionsAreIgnored) {
    MoverRig t;
    Call(t.mode, "activate");
    CallInt(t.face, "move", 2);
    // One below the range, one past it, the highest index the largest mover can have, and a number
    // too wide for 32 bits: 4294967298 + 40 = 4294967338. The mover was put at 2 first, so a
    // wrongly accepted index would show as a change of m_Pos or visibility.
    for (s64 index : {s64(-1), s64(3), s64(31), s64(0x1'0000'0002ll) + 40}) {
        CallInt(t.face, "move", index);
        EXPECT_EQ(t.mover->m_Pos, 2);
        EXPECT_TRUE(t.space("col_bumper").visible);
    }
    t.face->Continue();  // no pause before it: nothing to go back to
    EXPECT_EQ(t.mover->m_Pos, 2);
}

TEST(ObjectMover, TheInterfaceMovesOnlyWhileItsModeRunsAndRestoresAtContinue) {
    MoverRig t;
    CallInt(t.face, "move", 2);
    // The mode is not active yet, so this call has no effect and the mover is still at its reset
    // position.
    EXPECT_EQ(t.mover->m_Pos, 0);
    Call(t.mode, "activate");
    CallInt(t.face, "move", 2);
    t.mode->Pause(false);
    // Calls the mover itself and goes round the paused interface. Continue then has something to
    // undo and puts the bumper back to 2, where it stood at the pause.
    t.mover->Move(0);  // another mode moves it meanwhile
    t.mode->Continue();
    EXPECT_EQ(t.mover->m_Pos, 2);
    EXPECT_TRUE(t.at("col_sling_r"));
}

TEST(ObjectMover, DefaultsResetAndPostLoadReappliesPos) {
    MoverRig t("om.default = 2\n");
    t.rig.Table().Reset();
    EXPECT_EQ(t.mover->m_Pos, 2);
    // Changes only the number, as loading a saved state would, and leaves the bumper at the right
    // slingshot. PostLoad has to move it to the left one, and it returns false although it has
    // done so.
    t.mover->m_Pos = 0;
    EXPECT_FALSE(t.mover->PostLoad());
    EXPECT_TRUE(t.at("col_sling_l"));
}

TEST(ObjectMover, WorldPlacementLandsOnThePlaceWhateverTheParent) {
    MoverRig t("om.moveLocaly = False\n");
    Call(t.mode, "activate");
    CallInt(t.face, "move", 2);
    // World matrices are compared because with moveLocaly off the local translations need not
    // agree. The tolerance of 1e-5 leaves room for rounding in the matrix products.
    const Qe::Point3_float moved = t.space("col_bumper").getWorldMatrix().getTranslation();
    const Qe::Point3_float place = t.space("col_sling_r").getWorldMatrix().getTranslation();
    EXPECT_NEAR(moved.x, place.x, 1e-5f);
    EXPECT_NEAR(moved.y, place.y, 1e-5f);
    EXPECT_NEAR(moved.z, place.z, 1e-5f);
}

TEST(ObjectMover, HotSeatSnapshotsLeaveOutSkippedMoversShowersAndTheirInterfaces) {
    MoverRig t("om.skipHotseat = True\n"
               "os = ObjectShower()\nos.geometry = \"col_bumper\"\nos.skipHotseat = True\n"
               "osi = ObjectShowerInterdace()\nosi.Owner = mode\nosi.Resource = os\n"
               "kept = ObjectShower()\nkept.geometry = \"col_spinner\"\n");
    // Finds the property's description by name and asks the object whether it would be saved right
    // now. The answer can depend on the table's m_HotseatSaveMode, so that flag has to be set
    // before the call. The name must exist, as the index found is used unchecked.
    auto serializable = [&](const char* id, const char* property) {
        TSTarget* object = t.rig.Find(id);
        const TSPropertyDesc& desc = object->GetDesc()->m_Properties[int(object->FindProperty(TSStr(property)))];
        return object->IsPropertySerializable(desc);
    };
    struct Case {
        // The first two carry skipHotseat themselves. The two interfaces do not; they are left out
        // because the object named as their Resource is.
        const char* id;
        const char* property;
    } cases[] = {{"om", "Pos"}, {"os", "State"}, {"osi", "Resource"}, {"omi", "AutoOn"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each turn sets the flag back, because the turn before left it on. The property is saved
        // in normal mode and left out in hot-seat mode.
        t.rig.Table().m_HotseatSaveMode = false;
        EXPECT_TRUE(serializable(c.id, c.property));
        t.rig.Table().m_HotseatSaveMode = true;
        EXPECT_FALSE(serializable(c.id, c.property));
    }
    // This still runs in hot-seat mode, left on by the last turn of the loop. A shower without
    // skipHotseat stays part of the snapshot.
    EXPECT_TRUE(serializable("kept", "State"));
    EXPECT_FALSE(serializable("om", "geometry"));  // a description setting is never saved
    t.rig.Table().m_HotseatSaveMode = false;
}

// The registry refuses a count the mover has no places for, as it refuses
// every type name it cannot make: the description is refused and reported.
TEST(ObjectMover, ACountAboveThirtyTwoIsRefused) {
    // The capture has to exist before the rig, because the description is read, and refused, while
    // the rig is being constructed.
    QeTest::LogCapture log;
    TableRig rig(WithMode("big = ObjectMover33()\n"), ElementOptions());
    EXPECT_FALSE(rig.Table().IsLoaded());
    bool reported = false;
    for (const std::string& line : log.lines) reported |= line.find("ObjectMover33") != std::string::npos;
    EXPECT_TRUE(reported);
    // The other side of the limit: 32 positions are accepted, the last of them having index 31.
    TableRig fits(WithMode("most = ObjectMover32()\nmost.position_31 = \"col_sling_r\"\n"), ElementOptions());
    // Stops the test here if the table did not load, since Start and Get below need a loaded
    // table.
    ASSERT_TRUE(fits.Table().IsLoaded());
    fits.Start();
    EXPECT_EQ(fits.Get<ObjectMover>("most")->m_PositionCount, 32);
}

TEST(ObjectShower, ShowsAndHidesWhileItsModeRunsAndPostLoadFollowsState) {
    TableRig rig(WithMode("os = ObjectShower()\nos.geometry = \"col_bumper\"\nos.defaultVisible = False\n"
                          "osi = ObjectShowerInterdace()\nosi.Owner = mode\nosi.Resource = os\n"),
                 ElementOptions());
    rig.Start();
    auto* shower = rig.Get<ObjectShower>("os");
    auto* face = rig.Get<ObjectShowerInterface>("osi");
    auto* mode = rig.Get<TSResourceOwner>("mode");
    Qe::Fp::Space& space = rig.Play().space(Qe::PureString("col_bumper"));
    EXPECT_FALSE(space.visible);  // reset to defaultVisible
    EXPECT_EQ(shower->m_State, 0);
    // The mode has not been activated, so the interface ignores the call and the space stays
    // hidden.
    Call(face, "show");
    EXPECT_FALSE(space.visible);
    Call(mode, "activate");
    Call(face, "show");
    EXPECT_TRUE(space.visible);
    EXPECT_EQ(shower->m_State, 1);
    mode->Pause(false);
    // Hides the space past the paused interface, so that Continue must restore the shown state by
    // itself.
    shower->Visible(false);
    mode->Continue();
    EXPECT_TRUE(space.visible);
    CallBool(face, "visible", false);
    EXPECT_FALSE(space.visible);

    shower->m_State = ObjectMoverBase::kUnset;
    // Shown by hand, so that the hidden space afterwards can only be PostLoad's work. With an
    // unset state it hides the space here, where defaultVisible is False.
    space.setVisible(true);
    EXPECT_FALSE(shower->PostLoad());
    EXPECT_FALSE(space.visible);
    shower->m_State = 1;
    shower->PostLoad();
    EXPECT_TRUE(space.visible);
}

} }  // namespace QE_TEST_FILE_SCOPE
