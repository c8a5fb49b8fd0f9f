/*
 * Checks how integers, floats and scores turn into text, partly through the signals of objects
 * built in a LogicRig and partly by calling the formatting functions on a bare buffer. The signal
 * tests build an object from a description, watch its output signal, call the slot and compare the
 * journal lines, which TakeLines hands over and clears. One object serves all rows of a table, so
 * each row has to set its format or flags again. Integer formats and the million words are looked
 * up in the rig host's string tables, which the tests concerned fill before they build.
 */
#include "CTessel/Common/TSCommonObjects1/NumberToText.h"
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

TSUcs2 units(const std::u16string& text) {
    TSUcs2 out;
    out.Set(reinterpret_cast<const u16*>(text.data()), unsigned(text.size()));
    return out;
}

// Widens char by char, which is right for ASCII only, so the tables that pass through here must
// stay ASCII.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(Cast_INT_STRING, FormatsTheFirstFieldAndKeepsTheRest) {
    // Zero padding goes in front of the sign, unlike printf: -42 in "%05d" gives "00-42". The
    // character that ends the field is swallowed whatever it is, so "%5.2d" prints 7 in width 5,
    // drops the dot and leaves "2d" as text. A percent sign followed by another is copied, and the
    // second may still open a field, as "%%d" shows.
    struct Case {
        const char* format; // null: the default
        s64 value;
        const char* expected;
    } const cases[] = {
        {nullptr, 5, "  5"},
        {nullptr, -5, " -5"},
        {nullptr, 123456, "123456"},
        {"%03d", -7, "0-7"},
        {"%05d", -42, "00-42"},
        {"%-3d.", 7, "7  ."},
        {"Ball %d of 3", 2, "Ball 2 of 3"},
        {"100%%", 5, "100%%"},
        {"%%d", 5, "%5"},
        {"%ld", 3, "3d"},
        {"%5.2d", 7, "    72d"},
        {"%", 5, "%"},
        {"", 5, ""},
        // A field cut short by the end of the text: the number in its width.
        {"Ball %5", 42, "Ball    42"},
        {"%-", 42, "42"},
        {"%0", -9223372036854775807LL - 1, "-9223372036854775808"},
    };
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = Cast_INT_STRING()\n"));
    auto* cast = rig.Get<Cast_INT_STRING>("c");
    rig.Watch("c", "signal");
    // Kept so that the rows with a null format can put the default back after other rows have
    // replaced it.
    const TSUcs2 original = cast->m_Formating;
    for (const Case& c : cases) {
        cast->Setformating(c.format ? units(wide(c.format)) : original);
        rig.CallInt("c", "cast", c.value);
        EXPECT_EQ(rig.TakeLines(), Lines{std::string("c.signal(\"") + c.expected + "\")"})
            << (c.format ? c.format : "default") << " with " << c.value;
    }
}

TEST(Cast_INT_STRING, AWidthBeyondTheCapacityIsCappedSoTheTextFits) {
    u16 out[kNumberTextCapacity];
    // 4294967297 is 2^32 + 1: a width that wrapped at 32 bits would become 1, give just "x1" and
    // fail the length check below.
    for (const char* format : {"x%999999999999d!", "x%-4294967297d", "x%02100d"}) {
        const std::u16string f = wide(format);
        const int n = TSFormatInteger(Qe::PureUcs2(reinterpret_cast<const u16*>(f.data()), int(f.size())), 1, out);
        EXPECT_EQ(n, kNumberTextCapacity) << format;
        EXPECT_EQ(out[0], u16('x'));
        // The left-aligned number follows the "x" directly, while the right-aligned ones end the
        // buffer, which leaves no room for the "!" of the first format.
        EXPECT_TRUE(out[1] == '1' || out[n - 1] == '1') << format;
    }
}

TEST(Cast_INT_STRING, TheFormatIsAStringKeyInThePlayersLanguage) {
    LogicRig rig;
    RigHost& host = rig.Host();
    host.english["BONUS"] = u"BONUS %5d";
    host.current["BONUS"] = u"PRIME %5d";
    ASSERT_TRUE(rig.Build("c = Cast_INT_STRING()\nc.formating = \"BONUS\"\n"));
    EXPECT_EQ(host.registered, 1);
    rig.Watch("c", "signal");
    // The same object answers in another language from one cast to the next, so the choice is made
    // at each cast and not when the key is registered. Width 5 pads 42 with three spaces, which
    // join the one already in the format.
    host.localised = true;
    rig.CallInt("c", "cast", 42);
    rig.Engine().SetDotmatrixLocalisation(false);
    rig.CallInt("c", "cast", 42);
    rig.Engine().SetDotmatrixLocalisation(true);
    host.localised = false;
    rig.CallInt("c", "cast", 42);
    EXPECT_EQ(rig.TakeLines(), (Lines{"c.signal(\"PRIME    42\")", "c.signal(\"BONUS    42\")",
                                      "c.signal(\"BONUS    42\")"}));
}

TEST(Cast_FLOAT_STRING, PrintsThroughTheListsFormats) {
    // 2.5 and 0.5 are exact in binary, so they are true ties and round to the even neighbour, 2
    // and 0.
    struct Case {
        const char* format;
        f32 value;
        const char* expected;
    } const cases[] = {
        {"%0.2f", 3.14159f, "3.14"}, {"%0.1f", 3.14159f, "3.1"}, {"%0.0f", 3.14159f, "3"},
        {"%0.0f", 2.5f, "2"},        {"%0.2f", -0.5f, "-0.50"},  {"%0.2f", 2.0f, "2.00"},
        {"%0.0f", 0.5f, "0"},
    };
    LogicRig rig;
    // d takes its format through the description's parser, whereas c gets its formats straight
    // from the setter.
    ASSERT_TRUE(rig.Build("c = Cast_FLOAT_STRING()\nd = Cast_FLOAT_STRING()\nd.formating = \"%0.0f\"\n"));
    rig.Watch("c", "signal");
    rig.Watch("d", "signal");
    auto* cast = rig.Get<Cast_FLOAT_STRING>("c");
    for (const Case& c : cases) {
        cast->Setformating(units(wide(c.format)));
        rig.CallFloat("c", "cast", c.value);
        EXPECT_EQ(rig.TakeLines(), Lines{std::string("c.signal(\"") + c.expected + "\")"})
            << c.format << " with " << c.value;
    }
    rig.CallFloat("d", "cast", 2.5f);
    EXPECT_EQ(rig.TakeLines(), Lines{"d.signal(\"2\")"});
}

// Looked-up formats come from string tables: only a plain float field ever
// reaches the C library; anything else goes out as it is.
TEST(Cast_FLOAT_STRING, OnlyAPlainFloatFieldReachesTheCLibrary) {
    // Doubled percent signs stay doubled. In "%-8.3e|" the number has nine characters, more than
    // the width, so no padding shows. One unacceptable field keeps the whole text as it is, even
    // when a good "%f" follows it.
    struct Case {
        const char* format;
        const char* expected; // for 1.5
    } const cases[] = {
        {"Speed %5.1f km", "Speed   1.5 km"},
        {"%%%0.1f%%", "%%1.5%%"},
        {"%-8.3e|", "1.500e+00|"},
        {"%g", "1.5"},
        {"%s%f", "%s%f"},
        {"%n%f", "%n%f"},
        {"%d", "%d"},
        {"%1234.5f", "%1234.5f"},
        {"%.f", "%.f"},
        {"%0.123f", "%0.123f"},
        {"%+5.1f", "%+5.1f"},
        {"%5.1F", "%5.1F"},
        {"%5.1", "%5.1"},
        {"%", "%"},
    };
    u16 out[kNumberTextCapacity];
    for (const Case& c : cases) {
        const std::u16string f = wide(c.format);
        const int n = TSFormatFloat(Qe::PureUcs2(reinterpret_cast<const u16*>(f.data()), int(f.size())), 1.5f, out);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), size_t(n)), wide(c.expected)) << c.format;
    }
}

TEST(Cast_FLOAT_STRING, ALabelOutsideTheListLeavesAnEmptyFormat) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = Cast_FLOAT_STRING()\n"));
    TSTarget* cast = rig.Find("c");
    const TSPropertyDesc& property = cast->GetDesc()->m_Properties[int(cast->FindProperty("formating"))];
    EXPECT_EQ(property.provider->GetSignature(), "ucs2");
    // Parse flags the error but still returns a value; handing that to the setter is what leaves
    // the format empty.
    const void* parsed = property.provider->Parse(&rig.Engine(), Qe::PureString("%5.3f"));
    ASSERT_TRUE(property.provider->HasError());
    const Qe::String& error = property.provider->GetErrorText();
    // Searching backwards from position 0 makes this a prefix test, so whatever follows the first
    // line of the error is left open.
    EXPECT_EQ(std::string(error.data(), size_t(error.length())).rfind("Invalid enum value : %5.3f\n", 0), 0u);
    property.setter.Call(cast, parsed);
    rig.Watch("c", "signal");
    rig.CallFloat("c", "cast", 1.0f);
    EXPECT_EQ(rig.TakeLines(), Lines{"c.signal(\"\")"});
    // Saved as the byte 0xFF, which loads back as the empty text too.
    const std::vector<u8> state = rig.Save();
    // Puts a listed format in place first; otherwise the format would be empty already and the
    // check after the load would prove nothing.
    rig.Get<Cast_FLOAT_STRING>("c")->Setformating(FloatFormatList::GetValue(1));
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(rig.Get<Cast_FLOAT_STRING>("c")->m_Formating.GetLength(), 0u);
}

TEST(Point2String, GroupsDigitsAndNamesWholeMillions) {
    // Only whole, non-zero multiples of a million are put into words, and the count itself is
    // grouped too: 10^12 gives "1,000,000 millions". The value is printed as unsigned, so -1
    // appears as 2^64 - 1.
    struct Case {
        s64 value;
        bool convertMillion;
        bool upperCase;
        const char* expected;
    } const cases[] = {
        {0, true, false, "0"},
        {1234567, true, false, "1,234,567"},
        {1500000, true, false, "1,500,000"},
        {1000000, true, false, "1 million"},
        {3000000, true, false, "3 millions"},
        {1000000000000, true, false, "1,000,000 millions"},
        {2000000, false, false, "2,000,000"},
        {-1, true, false, "18,446,744,073,709,551,615"},
        {3000000, true, true, "3 MILLIONS"},
        {1234567, true, true, "1,234,567"},
    };
    LogicRig rig;
    rig.Host().english["Million"] = u"million";
    rig.Host().english["Million_s"] = u"millions";
    ASSERT_TRUE(rig.Build("p = Point2Str()\n"));
    auto* point = rig.Get<Point2String>("p");
    // The defaults have to be checked before the loop overwrites both flags.
    EXPECT_TRUE(point->m_ConvertMillion);
    EXPECT_FALSE(point->m_UpperCase);
    rig.Watch("p", "str");
    for (const Case& c : cases) {
        point->SetconvertMillion(c.convertMillion);
        point->SetupperCase(c.upperCase);
        rig.CallInt("p", "point", c.value);
        EXPECT_EQ(rig.TakeLines(), Lines{std::string("p.str(\"") + c.expected + "\")"}) << c.value;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
