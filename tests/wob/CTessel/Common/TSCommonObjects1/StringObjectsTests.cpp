/*
 * Drives string objects through their slots and checks the signals they send, the text they hold,
 * and what a save, load or reset does to it. Some tests hang a handler on a watched signal; it
 * runs while the slot that sent the signal is still at work, which shows when that slot rereads
 * the text. TakeLines empties the journal, so the next comparison starts from nothing.
 */
#include "CTessel/Common/TSCommonObjects1/StringObjects.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

TEST(TSString, SetAndAddReportEverySetAndEveryChange) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = String()\ns.Value = \"A\"\n"));
    rig.Watch("s", "setted");
    rig.Watch("s", "changed");
    rig.CallText("s", "add", u"B");
    rig.CallText("s", "set", u"AB");
    rig.CallText("s", "add", u"");
    rig.CallText("s", "set", u"X");
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.setted(\"AB\")", "s.changed(\"AB\")", "s.setted(\"AB\")", "s.setted(\"AB\")",
                                      "s.setted(\"X\")", "s.changed(\"X\")"}));

    // "changed" compares what "setted" left: a slot there that sets the text
    // back makes the outer set no change.
    auto* s = rig.Get<TSString>("s");
    TSUcs2 back;
    back.Set(reinterpret_cast<const u16*>(u"X"), 1);
    // The text is "X" when the outer set of "Y" starts. The handler sets "X" again inside
    // "setted", and that inner set reports its own change from "Y" to "X"; the outer one then
    // finds the "X" it began with and stays quiet. The test for "Y" keeps the handler from
    // answering its own set without end.
    rig.Watch("s", "setted")->onDelivery = [s, &back](const ProbeEntry& e) {
        if (e.text == u"Y") s->Onset(back);
    };
    rig.CallText("s", "set", u"Y");
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.setted(\"Y\")", "s.setted(\"X\")", "s.changed(\"X\")"}));
}

TEST(TSString, CharactersLengthAndGet) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = String()\ns.Value = \"ABC\"\ne = String()\n"));
    rig.WatchAll("s");
    rig.WatchAll("e");
    rig.Call("s", "getAllChars");
    rig.CallInt("s", "getChar", 0);
    rig.CallInt("s", "getChar", -1);
    rig.CallInt("s", "getChar", 3);
    rig.CallInt("s", "getChar", 2);
    rig.Call("s", "getLength");
    rig.Call("s", "get");
    rig.Call("e", "getAllChars");
    rig.Call("e", "getLength");
    rig.CallInt("e", "getChar", 0);
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.char(\"A\")", "s.char(\"B\")", "s.char(\"C\")", "s.char(\"A\")",
                                      "s.outOfRange", "s.outOfRange", "s.char(\"C\")", "s.length(3)",
                                      "s.String(\"ABC\")", "e.length(0)", "e.outOfRange"}));

    // The length is read again before every character: a slot on "char"
    // that shortens the text ends the walk.
    auto* s = rig.Get<TSString>("s");
    rig.Watch("s", "char")->onDelivery = [s](const ProbeEntry&) { s->m_Value.Set(reinterpret_cast<const u16*>(u"AB"), 2); };
    rig.Call("s", "getAllChars");
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.char(\"A\")", "s.char(\"B\")"}));
}

TEST(TSString, AResetEmptiesAStringButNotAStringBase) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = String()\ns.Value = \"AB\"\nb = StringBase()\nb.Value = \"kept\"\n"));
    rig.CallText("s", "add", u"C");
    // The text is saved and loaded silently.
    const std::vector<u8> state = rig.Save();
    rig.CallText("s", "set", u"other");
    // Watched before the load, so any signal sent by the load would show up in the lines.
    rig.WatchAll("s");
    ASSERT_TRUE(rig.Load(state, false));
    rig.Call("s", "get");
    // A String comes out of the reset empty, not with the "AB" of its description, so the length
    // asked for next is 0.
    rig.ResetLogic();
    rig.Call("s", "getLength");
    rig.WatchAll("b");
    rig.Call("b", "get");
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.String(\"ABC\")", "s.length(0)", "b.String(\"kept\")"}));
    // Holders of a reference read the text through Get.
    TSStringBase* base = rig.Get<TSStringBase>("b");
    EXPECT_EQ(base->Get().GetLength(), 4u);
    EXPECT_EQ(rig.Find("b")->FindSlot("set"), TSTarget::kNotFound);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
