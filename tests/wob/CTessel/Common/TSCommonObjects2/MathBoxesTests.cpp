/*
 * Runs arithmetic boxes through a LogicRig: a text description creates them, a slot call supplies
 * one operand, and the signals that come back are compared as text. The other operand is the box's
 * own "const" or a number object it refers to. The order is build, watch, call, then read the
 * lines. Integer cases pass through a helper that reduces a call to one line; the later tests
 * compare the whole list.
 */
#include "CTessel/Common/TSCommonObjects2/MathBoxes.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// The lowest s64 has no positive counterpart, so abs and division by -1 give it back unchanged.
constexpr s64 kLowest = std::numeric_limits<s64>::min();

struct IntCase {
    const char* constant; // the description's text for "const"; null: unset
    const char* slot;
    s64 x;
    const char* expected;
};

// Each box's every signal is watched, so an error signal must come alone.
std::string run(LogicRig& rig, const char* slot, s64 x) {
    rig.Journal().clear();
    rig.CallInt("m", slot, x);
    const Lines lines = rig.Lines();
    // No signal, or several, becomes a text such as "(2 signals)", which equals no expected line,
    // so one comparison checks the value and that nothing came with it.
    return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " signals)";
}

TEST(MathBox, IntegerOperationsOnAConstant) {
    // The constant is the right operand and the "inv_" slots swap the two: with 3 and input 4, sub
    // gives 4 - 3 = 1 and inv_sub 3 - 4 = -1. For pow the input is the base, so 2 gives 2^3 = 8,
    // and inv_pow gives 3^2 = 9. mod takes the dividend's sign. Sums wrap around in s64, while
    // powers too large, such as 10^10, or infinite, such as 0^-2, stop at 2147483647.
    const IntCase cases[] = {
        {"3", "add", 4, "m.output(7)"},
        {"3", "sub", 4, "m.output(1)"},
        {"3", "inv_sub", 4, "m.output(-1)"},
        {"3", "mul", -4, "m.output(-12)"},
        {"3", "div", 7, "m.output(2)"},
        {"3", "div", -7, "m.output(-2)"},
        {"3", "mod", -7, "m.output(-1)"},
        {"-3", "mod", 7, "m.output(1)"},
        {"3", "inv_mod", 2, "m.output(1)"},
        {"3", "pow", 2, "m.output(8)"},
        {"3", "inv_pow", 2, "m.output(9)"},
        {"3", "pow", -2, "m.output(-7)"},  // -8 + 0.5, cut toward zero
        {"-1", "pow", 2, "m.output(1)"},   // 2^-1 + 0.5
        {"-1", "pow", 4, "m.output(0)"},
        {"3", "abs", -5, "m.output(5)"},
        {"3", "abs", kLowest, "m.output(-9223372036854775808)"},
        {"0", "div", 5, "m.divisionByZero"},
        {"0", "mod", 5, "m.divisionByZero"},
        {"0", "inv_div", 5, "m.output(0)"},
        {"0", "inv_div", 0, "m.divisionByZero"},
        {"0", "inv_mod", 0, "m.divisionByZero"},
        {"-1", "div", kLowest, "m.output(-9223372036854775808)"},
        {"-1", "mod", kLowest, "m.output(0)"},
        {"10", "pow", 10, "m.output(2147483647)"},
        {"0", "inv_pow", -2, "m.output(2147483647)"},
        {"9223372036854775807", "add", 1, "m.output(-9223372036854775808)"},
    };
    for (const char* type : {"BaseMathINT", "ConstMathINT"}) {
        for (const IntCase& c : cases) {
            SCOPED_TRACE(std::string(type) + " const " + c.constant + " " + c.slot + " " + std::to_string(c.x));
            LogicRig rig;
            ASSERT_TRUE(rig.Build(std::string("m = ") + type + "()\nm.const = " + c.constant + "\n"));
            rig.WatchAll("m");
            EXPECT_EQ(run(rig, c.slot, c.x), c.expected);
        }
    }
}

TEST(MathBox, AnUnsetConstantMeansZeroOnlyForOlderDescriptions) {
    for (int version : {6, 7}) {
        LogicRig rig(version);
        ASSERT_TRUE(rig.Build("m = BaseMathINT()\nf = BaseMathFLOAT()\n"));
        rig.Watch("m", "output");
        rig.Watch("f", "output");
        rig.CallInt("m", "add", 5);
        rig.CallFloat("f", "add", 1.0f);
        // Version 6 adds 0. Version 7 uses the unset marker itself as operand: the lowest s64 plus
        // 5 ends in 803, and the lowest float plus 1 rounds back to the lowest float.
        EXPECT_EQ(rig.Lines(), version == 6 ? (Lines{"m.output(5)", "f.output(1)"})
                                            : (Lines{"m.output(-9223372036854775803)", "f.output(-3.40282347e+38)"}));
    }
}

TEST(MathBox, FloatOperationsOnAConstant) {
    struct Case {
        const char* constant;
        const char* slot;
        f32 x;
        const char* expected;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // The constant is the base of log_const: log2(8) = 3. An input of zero, below zero or NaN, or
    // a negative base, is refused, but base 1 passes and gives infinity, since ln 1 is 0. A
    // divisor of -0.0 counts as zero.
    const Case cases[] = {
        {"2.0", "log_const", 8.0f, "m.output(3)"},
        {"2.0", "log_const", 0.0f, "m.unknownOperation"},
        {"2.0", "log_const", -1.0f, "m.unknownOperation"},
        {"2.0", "log_const", nan, "m.unknownOperation"},
        {"-2.0", "log_const", 8.0f, "m.unknownOperation"},
        {"1.0", "log_const", 8.0f, "m.output(inf)"},
        {"2.0", "mod", -7.5f, "m.output(-1.5)"},
        {"-2.0", "mod", 7.5f, "m.output(1.5)"},
        {"2.0", "inv_mod", 0.0f, "m.divisionByZero"},
        {"2.0", "abs", -0.0f, "m.output(0)"},
        {"2.0", "abs", -3.5f, "m.output(3.5)"},
        {"2.0", "pow", 3.0f, "m.output(9)"},
        {"2.0", "inv_pow", -1.0f, "m.output(0.5)"},
        {"2.0", "inv_div", 8.0f, "m.output(0.25)"},
        {"-0.0", "div", 1.0f, "m.divisionByZero"},
        {"0.0", "mod", 1.0f, "m.divisionByZero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.constant) + " " + c.slot + " " + std::to_string(c.x));
        LogicRig rig;
        ASSERT_TRUE(rig.Build(std::string("m = ConstMathFLOAT()\nm.const = ") + c.constant + "\n"));
        rig.WatchAll("m");
        rig.CallFloat("m", c.slot, c.x);
        EXPECT_EQ(rig.Lines(), Lines{c.expected});
    }
    // -0.0 from abs has its sign bit cleared.
    LogicRig rig;
    ASSERT_TRUE(rig.Build("m = BaseMathFLOAT()\nm.const = 1.0\n"));
    rig.Watch("m", "output");
    rig.CallFloat("m", "abs", -0.0f);
    ASSERT_EQ(rig.Journal().size(), 1u);
    // -0.0 == 0.0 holds, so comparing values would pass even with the sign bit still set.
    EXPECT_FALSE(std::signbit(rig.Journal()[0].f));
}

TEST(MathBox, NumberBoxesReadTheNumberAndLeaveIt) {
    LogicRig rig;
    LogCapture log;
    ASSERT_TRUE(rig.Build("n = IntNumber()\nn.Number = 4\nm = MathINT()\nm.number = n\n"
                          "f = FloatNumber()\nf.Number = 2.0\nmf = MathFLOAT()\nmf.number = f\n"
                          "z = IntNumber()\nz.Number = 0\nmz = MathINT()\nmz.number = z\n"
                          "none = MathINT()\nnonef = MathFLOAT()\n"));
    // "none" and "nonef" are reported while being built, so the capture has to exist before Build.
    // The count is checked again at the end: later calls add no report.
    EXPECT_EQ(log.Count("names no number"), 2);
    for (const char* box : {"m", "mf", "mz", "none", "nonef"}) rig.WatchAll(box);
    rig.WatchAll("n");
    rig.WatchAll("f");
    rig.CallInt("m", "sub", 10);
    rig.CallInt("m", "inv_sub", 10);
    rig.CallInt("m", "inv_div", 2);
    rig.CallInt("m", "abs", -3);
    rig.CallFloat("mf", "mod", 7.5f);
    rig.CallFloat("mf", "inv_mod", 0.0f);
    rig.CallFloat("mf", "abs", -2.5f); // emits, as every other "abs" does
    rig.CallInt("mz", "div", 1);
    rig.CallInt("mz", "mod", 1);
    rig.CallInt("none", "add", 1);
    rig.CallFloat("nonef", "abs", -1.0f);
    // With n = 4: 10 - 4 = 6, 4 - 10 = -6, 4 / 2 = 2. The boxes without a number stay silent, and
    // so do the watched n and f, because reading a number sends nothing.
    EXPECT_EQ(rig.Lines(), (Lines{"m.output(6)", "m.output(-6)", "m.output(2)", "m.output(3)", "mf.output(1.5)",
                                  "mf.divisionByZero", "mf.output(2.5)", "mz.divisionByZero", "mz.divisionByZero"}));
    EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, 4);
    EXPECT_EQ(log.Count("names no number"), 2);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
