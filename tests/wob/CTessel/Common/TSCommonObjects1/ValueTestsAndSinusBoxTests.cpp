/*
 * Feeds values to limit tests and to a sine and cosine box, and checks what they send out. A limit
 * test answers with "under", "over" or "equals"; the _VOID kinds send the same answers without the
 * value. Limits come from the description or a slot, and a save keeps the current one while a
 * reset returns to the description's. The box test reads the raw floats of the journal instead of
 * its text, to allow exact and near comparisons.
 */
#include "CTessel/Common/TSCommonObjects1/SinusBox.h"
#include "CTessel/Common/TSCommonObjects1/ValueTests.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

TEST(ValueTests, IntegersAndFloatsAgainstTheLimit) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    LogicRig rig;
    ASSERT_TRUE(rig.Build("i = TestINT()\ni.limit = 5\nv = TestINT_VOID()\nv.limit = 5\nd = TestINT()\n"
                          "f = TestFLOAT()\nf.limit = 1.5\nfd = TestFLOAT()\nfv = TestFLOAT_VOID()\n"));
    for (const char* id : {"i", "v", "d", "f", "fd", "fv"}) rig.WatchAll(id);
    for (s64 x : {4, 6, 5}) rig.CallInt("i", "test", x);
    for (s64 x : {4, 6, 5}) rig.CallInt("v", "test", x);
    // Without a limit in the description, "d" compares against the lowest s64: that value equals
    // it, the next one is already over, and no value can be under.
    for (s64 x : {std::numeric_limits<s64>::min(), std::numeric_limits<s64>::min() + 1}) rig.CallInt("d", "test", x);
    // NaN is neither below nor above 1.5, so it ends up as "equals".
    for (f32 x : {nan, 1.5f, 1.0f, 2.0f}) rig.CallFloat("f", "test", x);
    // The limit of "fd" is the lowest finite float, which only -inf can go under.
    for (f32 x : {-inf, -3.4028235e38f}) rig.CallFloat("fd", "test", x);
    rig.CallFloat("fv", "test", nan);
    EXPECT_EQ(rig.TakeLines(),
              (Lines{"i.under(4)", "i.over(6)", "i.equals(5)", "v.under", "v.over", "v.equals",
                     "d.equals(-9223372036854775808)", "d.over(-9223372036854775807)", "f.equals(nan)",
                     "f.equals(1.5)", "f.under(1)", "f.over(2)", "fd.under(-inf)", "fd.equals(-3.40282347e+38)",
                     "fv.equals"}));
}

TEST(ValueTests, TextsCompareByUnitsWithoutCaseFolding) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = TestSTR()\ns.limit = \"abc\"\nd = TestSTR()\nv = TestSTR_VOID()\n"));
    for (const char* id : {"s", "d", "v"}) rig.WatchAll(id);
    // A prefix is under the longer text, and "ABC" is under "abc" because 'A' is 65 and 'a' is 97.
    for (const char16_t* x : {u"ab", u"ABC", u"", u"abd", u"abc"}) rig.CallText("s", "test", x);
    for (const char16_t* x : {u"A", u"!", u"?"}) rig.CallText("d", "test", x);
    // Unit 0xE9 is 233 when unsigned and comes out as over; taken as a signed byte it would be
    // negative and fall below every ASCII character.
    rig.CallText("v", "test", u"\xE9");
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.under(\"ab\")", "s.under(\"ABC\")", "s.under(\"\")", "s.over(\"abd\")",
                                      "s.equals(\"abc\")", "d.over(\"A\")", "d.under(\"!\")", "d.equals(\"?\")",
                                      "v.over"}));
}

TEST(ValueTests, AChangedLimitIsSavedAndAResetRestoresTheDescriptions) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("i = TestINT()\ni.limit = 5\ns = TestSTR_VOID()\ns.limit = \"m\"\n"));
    rig.CallInt("i", "setLimit", 10);
    rig.CallText("s", "setLimit", u"z");
    const std::vector<u8> state = rig.Save();
    rig.ResetLogic();
    EXPECT_EQ(rig.Get<TestINT>("i")->m_Limit, 5);
    // The reset just before put 5 back, so the 10 can only come from the load.
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(rig.Get<TestINT>("i")->m_Limit, 10);
    EXPECT_EQ(rig.Get<TestSTR_VOID>("s")->m_Limit.GetLength(), 1u);
    EXPECT_EQ(rig.Get<TestSTR_VOID>("s")->m_Limit.GetData()[0], u16('z'));
    rig.ResetLogic();
    EXPECT_EQ(rig.Get<TestINT>("i")->m_Limit, 5);
    EXPECT_EQ(rig.Get<TestSTR_VOID>("s")->m_Limit.GetData()[0], u16('m'));
}

TEST(SinusBox, ScalesAndShiftsTheAngleAndTheResult) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("d = SinusBox()\nb = SinusBox()\nb.input_scale = 2.0\nb.input_offset = 0.5\n"
                          "b.output_scale = 10.0\nb.output_offset = 3.0\nz = SinusBox()\nz.output_scale = 0.0\n"
                          "z.output_offset = 4.0\n"));
    for (const char* id : {"d", "b", "z"}) rig.Watch(id, "output");
    rig.CallFloat("d", "cos", 0.0f);
    rig.CallFloat("d", "sin", 0.0f);
    rig.CallFloat("d", "sin", 1.5707964f);
    // The angle is scaled before it is shifted: 0.5 * 2 + 0.5 = 1.5, and sin(1.5) * 10 + 3 is
    // about 12.97495.
    rig.CallFloat("b", "sin", 0.5f);
    rig.CallFloat("z", "cos", 123.0f);
    rig.CallFloat("d", "sin", std::numeric_limits<f32>::infinity());
    const std::vector<ProbeEntry>& out = rig.Journal();
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].f, 1.0f);
    EXPECT_EQ(out[1].f, 0.0f);
    EXPECT_EQ(out[2].f, 1.0f);
    EXPECT_NEAR(out[3].f, 12.97495f, 1e-5f);
    EXPECT_EQ(out[4].f, 4.0f);
    EXPECT_TRUE(std::isnan(out[5].f));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
