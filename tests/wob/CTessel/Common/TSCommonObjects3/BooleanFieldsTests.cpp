// Boolean fields, the passive interface and the pointer controller.
#include "CTessel/Common/TSCommonObjects3/BooleanFields.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// A field "f" of `count` flags holding `word`, every signal watched.
struct FieldCase {
    // Label for the trace, since several cases use the same slots.
    const char* name;
    int count;
    s32 word;
    std::vector<std::pair<const char*, s64>> calls; // slot, payload (-99: none)
    // Signals in the exact order they are sent; an empty list means the calls must stay silent.
    Lines lines;
    s32 after;
};

TEST(BooleanField, FlagChangesAndTheFullCheck) {
    // Stands for "no payload". It is not -1, because -1 is itself sent as an out-of-range index.
    const s64 none = -99;
    // Payload indices count from 0, signal names from 1: setOn with 2 on word 0 sets bit 2, giving
    // word 4, and sends turnOn3, turnOn(2) and changed3(true) in that order. A flag already in the
    // wanted state sends nothing. allTurnedOn or allTurnedOff follows the flag signals, and
    // setIntValue sends it even when no flag changed. Bits above the length survive: writing 15
    // into a 4-flag word of 0xFF leaves 255.
    const FieldCase cases[] = {
        {"setOn", 4, 0, {{"setOn", 2}}, {"f.turnOn3", "f.turnOn(2)", "f.changed3(true)"}, 4},
        {"setOn again", 4, 4, {{"setOn", 2}}, {}, 4},
        {"last dark flag", 4, 7, {{"setOn4", none}}, {"f.turnOn4", "f.turnOn(3)", "f.changed4(true)", "f.allTurnedOn"},
         15},
        {"last lit flag", 4, 2, {{"setOff", 1}}, {"f.turnOff2", "f.turnOff(1)", "f.changed2(false)", "f.allTurnedOff"},
         0},
        {"invert", 4, 2, {{"invert", 0}}, {"f.turnOn1", "f.turnOn(0)", "f.changed1(true)"}, 3},
        {"out of range", 4, 0, {{"setOn", -1}, {"setOn", 4}, {"setOn5", none}, {"get", 4}, {"invert", 9}}, {}, 0},
        {"setAllOn", 3, 2, {{"setAllOn", none}, {"setAllOn", none}},
         {"f.turnOn1", "f.turnOn(0)", "f.changed1(true)", "f.turnOn3", "f.turnOn(2)", "f.changed3(true)",
          "f.allTurnedOn"},
         7},
        {"shiftUp", 4, 1, {{"shiftUp", none}},
         {"f.turnOn2", "f.turnOn(1)", "f.changed2(true)", "f.turnOff1", "f.turnOff(0)", "f.changed1(false)"}, 2},
        {"shiftDown wraps", 4, 1, {{"shiftDown", none}},
         {"f.turnOff1", "f.turnOff(0)", "f.changed1(false)", "f.turnOn4", "f.turnOn(3)", "f.changed4(true)"}, 8},
        {"setIntValue unchanged", 4, 0, {{"setIntValue", 0}}, {"f.allTurnedOff"}, 0},
        {"bits above the length", 4, 0xFF, {{"setIntValue", 15}, {"getIntValue", none}}, {"f.intValue(255)"}, 0xFF},
        {"get", 4, 4, {{"get", 2}, {"get3", none}, {"get1", none}},
         {"f.value3(true)", "f.value3(true)", "f.value1(false)"}, 4},
        {"length 1 does not rotate", 1, 1, {{"shiftUp", none}, {"shiftDown", none}}, {}, 1},
    };
    // A fresh rig for each case, so neither the word nor the recorded lines carry over.
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogicRig rig;
        ASSERT_TRUE(rig.Build("f = BooleanFieldX" + std::to_string(c.count) + "()\nf.Field = " + std::to_string(c.word) +
                              "\n"));
        rig.WatchAll("f");
        for (const auto& [slot, payload] : c.calls) {
            if (payload == none)
                rig.Call("f", slot);
            else
                rig.CallInt("f", slot, payload);
        }
        EXPECT_EQ(rig.Lines(), c.lines);
        EXPECT_EQ(rig.Get<BooleanField>("f")->m_Field, c.after);
    }
}

TEST(BooleanField, ResetClearsAndSkipHotseatKeepsTheWordAcrossPlayers) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("f = BooleanFieldX4()\nf.Field = 5\ng = BooleanFieldX4()\ng.skipHotseat = True\n"));
    auto* f = rig.Get<BooleanField>("f");
    auto* g = rig.Get<BooleanField>("g");
    g->m_Field = 3;
    // The snapshot holds f = 5 and g = 3. Both are changed before loading, so f returning to 5 and
    // g staying at 6 shows which of them took the stored word.
    const std::vector<u8> snapshot = rig.SaveSnapshot();
    f->m_Field = 1;
    g->m_Field = 6;
    ASSERT_TRUE(rig.LoadSnapshot(snapshot));
    EXPECT_EQ(f->m_Field, 5);
    EXPECT_EQ(g->m_Field, 6); // carried over from the other player
    const std::vector<u8> state = rig.Save();
    // Cleared so that the 6 afterwards can only come from the saved state.
    g->m_Field = 0;
    ASSERT_TRUE(rig.Load(state, true));
    EXPECT_EQ(g->m_Field, 6); // an ordinary save keeps it
    rig.ResetLogic();
    // A reset clears the word; it does not bring back the 5 from the description.
    EXPECT_EQ(f->m_Field, 0);
    EXPECT_EQ(g->m_Field, 0);
}

TEST(BooleanFieldPassiveInterface, ReadsFlagsWithinTheFieldOnly) {
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build("f = BooleanFieldX3()\nf.Field = 4\np = BooleanFieldPassiveInterfaceX3()\np.field = f\n"
                          "lost = BooleanFieldPassiveInterface()\n"));
    EXPECT_EQ(log.Count("\"field\" names no boolean field"), 1);
    rig.WatchAll("p");
    // Word 4 has only bit 2 set, so index 2 reads true and 0 reads false. Indices 3 and -1 lie
    // outside the three flags and get no answer.
    for (s64 i : {2, 3, -1, 0}) rig.CallInt("p", "get", i);
    // This interface has no field to read; the call only has to return.
    rig.CallInt("lost", "get", 0);
    EXPECT_EQ(rig.Lines(), (Lines{"p.value3(true)", "p.value1(false)"}));
}

// gtest creates a new fixture for each test, so the rig starts empty and build has to run before
// move.
class Controller : public ::testing::Test {
protected:
    // A controller "c" over a field of `count` flags holding `word`, its
    // pointer "n" at `pointer`.
    void build(int count, s32 word, s64 pointer, bool selectable) {
        ASSERT_TRUE(rig.Build("f = BooleanFieldX" + std::to_string(count) + "()\nf.Field = " + std::to_string(word) +
                              "\nn = IntNumber()\nc = SemiAutomaticCircularSwitchControllOverABooleanField()\n"
                              "c.filed = f\nc.pointer = n\nc.selectableValue = " +
                              (selectable ? "True" : "False") + "\n"));
        // Set in the member after Build, so the pointer starts where the test wants it without
        // going through a slot.
        rig.Get<IntNumber>("n")->m_Number = pointer;
        rig.WatchAll("c");
    }
    Lines move(const char* slot) {
        // Drops earlier lines, so the result holds only what this one step sent.
        rig.Journal().clear();
        rig.Call("c", slot);
        return rig.TakeLines();
    }
    LogicRig rig;
};

TEST_F(Controller, StepsAmongTheFlagsOfTheSelectableState) {
    // The selectable state is false, so the dark flags count. Bits 1, 2 and 4 are lit, which
    // leaves 0 and 3, and stepping past either end wraps around.
    build(5, 0b10110, 0, false); // candidates 0 and 3
    EXPECT_EQ(move("setNext"), (Lines{"c.pointerValue(3)"}));
    EXPECT_EQ(move("setNext"), (Lines{"c.pointerValue(0)"}));
    EXPECT_EQ(move("setPrev"), (Lines{"c.pointerValue(3)"}));
    EXPECT_EQ(move("setPrev"), (Lines{"c.pointerValue(0)"}));
    EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, 0);
    EXPECT_EQ(rig.Get<BooleanField>("f")->m_Field, 0b10110); // the field is never changed
}

TEST_F(Controller, OneCandidateCannotStepAndNoneClosesAll) {
    build(3, 0b010, 0, true);
    // With flag 1 as the only candidate, cantStep comes first and the pointer value is still sent.
    // The second call behaves the same with the pointer already on that flag.
    EXPECT_EQ(move("setRandom"), (Lines{"c.cantStep", "c.pointerValue(1)"}));
    EXPECT_EQ(move("setDifferentRandom"), (Lines{"c.cantStep", "c.pointerValue(1)"}));
    // Turns off the last lit flag, leaving no candidate. The pointer is then put at 2, to show
    // that a refused step does not move it.
    rig.CallInt("f", "setOff", 1);
    rig.Get<IntNumber>("n")->m_Number = 2;
    EXPECT_EQ(move("setNext"), (Lines{"c.allCasesClosed"}));
    EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, 2);
}

TEST_F(Controller, DifferentRandomLeavesTheCurrentFlag) {
    build(6, 0b101010, 3, true); // candidates 1, 3, 5
    rig.Seed(11);
    for (int i = 0; i < 20; ++i) {
        // Each draw moves the pointer, so it goes back to 3 before the next one; otherwise later
        // draws would exclude a different flag.
        rig.Get<IntNumber>("n")->m_Number = 3;
        const Lines lines = move("setDifferentRandom");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0] == "c.pointerValue(1)" || lines[0] == "c.pointerValue(5)") << lines[0];
    }
}

TEST(ControllerReferences, WithoutFieldOrPointerIsReportedAndDoesNothing) {
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = SemiAutomaticCircularSwitchControllOverABooleanField()\n"));
    // One report for the missing field and one for the missing pointer.
    EXPECT_EQ(log.Count("names no"), 2);
    rig.WatchAll("c");
    for (const char* slot : {"setRandom", "setDifferentRandom", "setNext", "setPrev"}) rig.Call("c", slot);
    EXPECT_TRUE(rig.Lines().empty());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
