/*
 * Checks how value providers turn a property's value into text, bytes and an ordering, and back
 * again. The helpers at the top run a provider over a DataBufferIOHandler on a plain byte array,
 * so the expected bytes are written out literally and a change to the saved layout fails here.
 * Scalar providers come first, then enumerations, then arrays and maps whose layout is built from
 * their element providers. Object references come last: their fixture replaces the global engine
 * hooks with fakes for the length of one test and then restores what was there.
 */
#include "CTessel/Common/TSValueProvider.h"
#include "support/LogCapture.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<u8>;

// Copies by length, so the comparison does not depend on a terminator.
std::string str(const TSStr& s) { return std::string(s.GetData(), s.GetLength()); }

// The bytes a provider saves for one value.
template <class P, class T>
Bytes saved(P& provider, const T& value) {
    // The longest value saved in these tests takes 255 bytes, so 512 leaves room; a longer case
    // would need a larger buffer.
    u8 memory[512] = {};
    DataBufferIOHandler h(memory, 512);
    provider.SaveValue(h, value, 0xFFFFFFFFu);
    // The handler's position after the save is the number of bytes written, which cuts the unused
    // zeros off the result.
    return Bytes(memory, memory + h.GetPosition());
}

// A value loaded from the given bytes.
template <class P>
typename P::ValueType loaded(P& provider, Bytes bytes) {
    // The vector is taken by value to give the handler writable storage. Its exact size is passed
    // on, so a value cut short really runs into the end of the data.
    DataBufferIOHandler h(bytes.data(), int(bytes.size()));
    return provider.LoadValue(nullptr, h, 0xFFFFFFFFu);
}

// Whether loading the bytes marks the handler refused.
template <class P>
bool refused(P& provider, Bytes bytes) {
    DataBufferIOHandler h(bytes.data(), int(bytes.size()));
    provider.LoadValue(nullptr, h, 0xFFFFFFFFu);
    return h.HasRefused();
}

TEST(TSBoolPVP, ParsesPrintsSavesAndCompares) {
    TSBoolPVP p;
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"1", true}, {"t", true}, {"TRUE", true}, {"", true}, {"tRu", true},
                 {"0", false}, {"yes", false}, {"truex", false}, {"None", false}, {"2", false}};
    // Letter case does not matter, and a text that is not one of the true forms is simply false:
    // "truex" and "2" do not count as true.
    for (const Case& c : cases) EXPECT_EQ(*static_cast<const bool*>(p.Parse(nullptr, Qe::PureString(c.text))), c.value) << c.text;
    EXPECT_EQ(str(p.ToString(nullptr, true)), "True");
    EXPECT_EQ(str(p.ToString(nullptr, false)), "False");
    // The sign is the reverse of the usual one: the smaller value given first yields a positive
    // result. The integer and float providers below do the same.
    EXPECT_EQ(p.Compare(false, true), 1);
    EXPECT_EQ(p.Compare(true, false), -1);
    EXPECT_EQ(saved(p, false), Bytes{0x00});
    EXPECT_EQ(saved(p, true), Bytes{0x01});
    // A byte other than zero loads as true, yet a value such as 2 also marks the handler refused,
    // as the refusal test further down shows.
    EXPECT_TRUE(loaded(p, {0x07}));
    EXPECT_FALSE(loaded(p, {}));
    EXPECT_EQ(str(p.GetSignature()), "bool");
    EXPECT_EQ(str(p.GetDefinition(0)), "BoolProvider()");
}

TEST(TSIntPVP, TextFormsAndMalformedNumbers) {
    TSIntPVP p;
    EXPECT_EQ(str(p.ToString(nullptr, -42)), "-42");
    // INT_MIN doubles as the invalid value, so it has no numeric text of its own and prints as
    // None.
    EXPECT_EQ(str(p.ToString(nullptr, INT_MIN)), "None");
    EXPECT_EQ(p.ParseValue(nullptr, "None"), INT_MIN);
    EXPECT_EQ(p.ParseValue(nullptr, "+17"), 17);
    // Written as digits, INT_MIN is still within range: it gives the same value as None and raises
    // no error.
    EXPECT_EQ(p.ParseValue(nullptr, "-2147483648"), INT_MIN);
    EXPECT_FALSE(p.HasError());
    // Outside input: a bad number is an error for the reader, never a stop.
    for (const char* bad : {"12a", "", "1.5", "2147483648", "0x10", "--1", " 1"}) {
        // Without this, an error left by the previous text could make the next check pass.
        p.ClearError();
        EXPECT_EQ(*static_cast<const s32*>(p.Parse(nullptr, Qe::PureString(bad))), INT_MIN) << bad;
        EXPECT_TRUE(p.HasError()) << bad;
    }
    // Saved in four bytes, lowest byte first.
    EXPECT_EQ(saved(p, 0x01020304), (Bytes{0x04, 0x03, 0x02, 0x01}));
    // Three bytes are too few for an s32. The result is 0, not the partial number 0x00020304.
    EXPECT_EQ(loaded(p, {0x04, 0x03, 0x02}), 0);
    // Only the sign counts, and the invalid value against 1 does not overflow.
    EXPECT_GT(p.Compare(INT_MIN, 1), 0);
    // The true difference does not fit an s32 here either, so a plain subtraction could give the
    // wrong sign.
    EXPECT_LT(p.Compare(INT_MAX, INT_MIN), 0);
}

TEST(TSInt64PVP, TextFormsAndBytes) {
    TSInt64PVP p;
    EXPECT_EQ(str(p.ToString(nullptr, LLONG_MIN)), "None");
    EXPECT_EQ(p.ParseValue(nullptr, "None"), LLONG_MIN);
    EXPECT_EQ(p.ParseValue(nullptr, "9223372036854775807"), LLONG_MAX);
    EXPECT_EQ(str(p.ToString(nullptr, 1234567890123LL)), "1234567890123");
    // Two's complement in eight bytes, lowest first: -2 is 0xFE followed by seven 0xFF.
    EXPECT_EQ(saved(p, s64(-2)), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(loaded(p, {1, 2, 3, 4, 5, 6, 7}), 0); // fewer than 8 bytes
    EXPECT_EQ(p.Compare(1, 2), 1);
    EXPECT_EQ(p.Compare(2, 1), -1);
    EXPECT_EQ(str(p.GetSignature()), "s64");
    // One more than LLONG_MAX, so the text is a well-formed number that does not fit; it is
    // reported as an error.
    p.ParseValue(nullptr, "9223372036854775808");
    EXPECT_TRUE(p.HasError());
}

TEST(TSFloatPVP, TextFormsAndBytes) {
    TSFloatPVP p;
    EXPECT_EQ(str(p.ToString(nullptr, 1.5f)), "1.500");
    EXPECT_EQ(str(p.ToString(nullptr, -FLT_MAX)), "None");
    // None covers a range and not just the one value -FLT_MAX: -1.8e38 is only a little more than
    // half way there and already prints as None.
    EXPECT_EQ(str(p.ToString(nullptr, -1.8e38f)), "None");
    EXPECT_EQ(p.ParseValue(nullptr, "None"), -FLT_MAX);
    EXPECT_EQ(p.ParseValue(nullptr, "-2.25"), -2.25f);
    EXPECT_EQ(p.ParseValue(nullptr, "1e3"), 1000.0f);
    // The C library's strtof accepts "nan", "inf" and the hexadecimal "0x1p3", and stops quietly
    // at the x of "1.5x". The provider must refuse them all, along with 1e999, which is too large
    // for a float.
    for (const char* bad : {"abc", "1.5x", "nan", "inf", "1e999", "0x1p3", ""}) {
        p.ClearError();
        EXPECT_EQ(p.ParseValue(nullptr, Qe::PureString(bad)), -FLT_MAX) << bad;
        EXPECT_TRUE(p.HasError()) << bad;
    }
    // 1.0f has the bit pattern 0x3F800000, saved lowest byte first.
    EXPECT_EQ(saved(p, 1.0f), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(loaded(p, {0x00, 0x00, 0x80}), 0.0f);
    EXPECT_EQ(p.Compare(1.0f, 2.0f), 1);
}

TEST(TSStringPVP, TextsLiveOnAndSaveWithALengthByte) {
    TSStringPVP p;
    p.SetDefaultValue("dflt");
    EXPECT_EQ(str(*static_cast<const TSStr*>(p.GetDefaultValue())), "dflt");
    EXPECT_EQ(str(p.ToString(nullptr, TSStr("hi"))), "\"hi\"");
    EXPECT_EQ(str(p.ToString(nullptr, TSStr(""))), "None");

    // The text has 11 characters, the same number as the later overwrite, so the '#' characters
    // land in the same buffer. A parsed value that only pointed into it would then read as
    // "###########".
    std::string transient = "hello world";
    const TSStr parsed = *static_cast<const TSStr*>(p.Parse(nullptr, Qe::PureString(transient.c_str())));
    transient.assign(11, '#'); // the description's buffer changes: the value does not
    EXPECT_EQ(str(parsed), "hello world");

    // One length byte, then the characters, with no terminator.
    EXPECT_EQ(saved(p, TSStr("ab")), (Bytes{0x02, 'a', 'b'}));
    // The length byte promises three characters but two follow; the load returns the two that are
    // there.
    EXPECT_EQ(str(loaded(p, {0x03, 'x', 'y'})), "xy");
    // Texts sort in ascending order, unlike the numeric providers.
    EXPECT_LT(p.Compare(TSStr("a"), TSStr("b")), 0);
    EXPECT_EQ(str(p.GetSignature()), "TSStr");

    // The selector providers still hold a TSStr, as the signature shows. What sets them apart is
    // the extra dependency or the definition text they report.
    TSClipSelectorPVPAnimation clip;
    EXPECT_EQ(str(clip.GetAdditionalDependency()), "Animation");
    EXPECT_EQ(str(clip.GetSignature()), "TSStr");
    EXPECT_EQ(str(TSGeometryPVPTable().GetDefinition(0)), "GeometrySelector(\"table.qem\")");
}

TEST(TSUcs2PVP, WidensTextsAndSavesUtf8) {
    TSUcs2PVP p;
    TSUcs2 hi;
    hi.Set(Qe::PureUcs2(u"Hi"));
    EXPECT_EQ(str(p.ToString(nullptr, hi)), "\"Hi\"");
    EXPECT_EQ(str(p.ToString(nullptr, TSUcs2())), "None");
    EXPECT_EQ(p.ParseValue(nullptr, "None").view(), Qe::PureUcs2(u"None")); // an ordinary text here
    EXPECT_EQ(p.ParseValue(nullptr, "\xE9").GetData()[0], 0xE9);          // widened, not decoded

    TSUcs2 e;
    e.Set(Qe::PureUcs2(u"\u00e9"));
    // The length byte counts UTF-8 bytes, not characters: the single character U+00E9 becomes C3
    // A9 and is saved with length 2.
    EXPECT_EQ(saved(p, e), (Bytes{0x02, 0xC3, 0xA9}));
    EXPECT_EQ(loaded(p, {0x02, 0xC3, 0xA9}).view(), Qe::PureUcs2(u"\u00e9"));
    EXPECT_EQ(str(p.ToString(nullptr, e)), "\"\xC3\xA9\"");

    // 200 two-byte characters: the saved text is cut at a character boundary.
    std::u16string many(200, u'\u00e9');
    TSUcs2 longText;
    longText.Set(Qe::PureUcs2(many.c_str()));
    // 200 characters need 400 bytes, more than a length byte can state. Its maximum of 255 would
    // split a two-byte character, so 127 whole characters are kept, which is 254 bytes, or 255
    // with the length byte.
    const Bytes bytes = saved(p, longText);
    EXPECT_EQ(bytes[0], 254);
    EXPECT_EQ(bytes.size(), 255u);
    EXPECT_EQ(loaded(p, bytes).GetLength(), 127u);

    p.SetDefaultValue("abc");
    EXPECT_EQ(static_cast<const TSUcs2*>(p.GetDefaultValue())->view(), Qe::PureUcs2(u"abc"));

    // The binary stream uses another layout than the saved state: here the length 2 counts 16-bit
    // units, each stored lowest byte first, so 41 00 42 00 reads as "AB".
    const u8 binary[] = {0x02, 0x41, 0x00, 0x42, 0x00};
    Qe::MemoryInputStream stream(binary, sizeof binary);
    TSStreamReader reader(stream);
    TSUcs2 fromBinary;
    EXPECT_TRUE(p.Parse(nullptr, reader, &fromBinary));
    EXPECT_EQ(fromBinary.view(), Qe::PureUcs2(u"AB"));
}

TEST(TSVoidAndIntEnumPVP, SmallForms) {
    TSVoidPVP v;
    EXPECT_EQ(str(v.ToString(nullptr, TSVoid())), "None");
    EXPECT_EQ(saved(v, TSVoid()), Bytes{});
    EXPECT_EQ(str(v.GetSignature()), "void");

    TSIntEnumPVP e;
    // A single signed byte holds the value, so -2 is saved as 0xFE.
    EXPECT_EQ(saved(e, -2), Bytes{0xFE});
    EXPECT_EQ(loaded(e, {0xFE}), -2); // sign-extended
    EXPECT_EQ(str(e.ToString(nullptr, INT_MIN)), "None");
    const u8 binary[] = {0xFF};
    Qe::MemoryInputStream stream(binary, 1);
    TSStreamReader reader(stream);
    // Starts at 0 so that the expected -1 can only have come from the stream.
    s32 value = 0;
    e.Parse(nullptr, reader, &value);
    EXPECT_EQ(value, -1);
}

// An entry list for TSEnumPVP: the provider takes both functions from the type, and an entry's
// position is its value, so reordering the labels changes what saved bytes mean. GetLabel does not
// check its index, which must be below GetCount.
struct BorderList {
    static unsigned GetCount() { return 4; }
    static const char* GetLabel(unsigned i) {
        static const char* labels[] = {"Black", "Half", "Full", "Transparent"};
        return labels[i];
    }
};

// Two entries only; an index other than 0 gives "Right", so here too the caller must stay below
// GetCount.
struct HPosList {
    static unsigned GetCount() { return 2; }
    static const char* GetLabel(unsigned i) { return i ? "Right" : "Left"; }
};

TEST(TSEnumPVP, LabelsErrorsAndBytes) {
    TSEnumPVP<BorderList, int> p;
    EXPECT_EQ(str(p.GetDefinition(0)), "StringListProvider([\"Black\", \"Half\", \"Full\", \"Transparent\"])");
    EXPECT_EQ(str(p.GetSignature()), "int");
    EXPECT_EQ(p.ParseValue(nullptr, "Half"), 1);
    EXPECT_FALSE(p.HasError());
    // Labels are matched with letter case, unlike the words for booleans: "half" is not "Half" and
    // gives the invalid value with an error.
    EXPECT_EQ(p.ParseValue(nullptr, "half"), INT_MIN);
    ASSERT_TRUE(p.HasError());
    // The message quotes the rejected text and then the full definition, so whoever reads it sees
    // the labels that would have been accepted.
    EXPECT_EQ(std::string(p.GetErrorText().data(), size_t(p.GetErrorText().length())),
              "Invalid enum value : half\nEnum definition:\n"
              "StringListProvider([\"Black\", \"Half\", \"Full\", \"Transparent\"])");
    p.ParseValue(nullptr, "Full");
    EXPECT_FALSE(p.HasError()); // each parse starts clean
    EXPECT_EQ(str(p.ToString(nullptr, 2)), "\"Full\"");
    EXPECT_EQ(str(p.ToString(nullptr, INT_MIN)), "None");
    // 7 lies outside the four entries, so it is saved as 0xFF, the byte that stands for None.
    EXPECT_EQ(saved(p, 7), Bytes{0xFF});
    EXPECT_EQ(saved(p, 3), Bytes{0x03});
    EXPECT_EQ(loaded(p, {0x09}), INT_MIN); // past the list
    // With no data at all the result is 0, the first entry, and not None.
    EXPECT_EQ(loaded(p, {}), 0);
    // The result is the second value minus the first, 3 - 1 = 2.
    EXPECT_EQ(p.Compare(1, 3), 2);
    // Against the invalid value only the sign is given, since 0 - INT_MIN does not fit an int.
    EXPECT_EQ(p.Compare(INT_MIN, 0), 1);

    // With a text value type the value is the label itself, but the saved byte is still its
    // position in the list: "Right" is 1, and a text not in the list becomes 0xFF.
    TSEnumPVP<HPosList, TSStr> texts;
    EXPECT_EQ(str(texts.GetSignature()), "TSStr");
    EXPECT_EQ(str(texts.ParseValue(nullptr, "Right")), "Right");
    EXPECT_EQ(saved(texts, TSStr("Right")), Bytes{0x01});
    EXPECT_EQ(saved(texts, TSStr("Middle")), Bytes{0xFF});
    EXPECT_EQ(str(texts.ToString(nullptr, TSStr(""))), "None");

    TSEnumPVP<HPosList, TSUcs2> wide;
    EXPECT_EQ(str(wide.GetSignature()), "ucs2");
    EXPECT_EQ(wide.ParseValue(nullptr, "Left").view(), Qe::PureUcs2(u"Left"));
    EXPECT_EQ(saved(wide, wide.ParseValue(nullptr, "Right")), Bytes{0x01});
}

TEST(TSArrayPVP, IntArrays) {
    TSIntArrayPVP p;
    EXPECT_EQ(str(p.GetSignature()), "[int]");
    EXPECT_EQ(str(p.GetDefinition(0)), "int[]");
    // The blanks around braces and commas are not part of the elements; an integer with a leading
    // blank would be an error by itself.
    const Qe::DynamicArray<s32> parsed = p.ParseValue(nullptr, "{ 1 , 2 }");
    ASSERT_EQ(parsed.count, 2);
    EXPECT_EQ(parsed[0], 1);
    EXPECT_EQ(parsed[1], 2);
    EXPECT_EQ(p.ParseValue(nullptr, "None").count, 0);
    EXPECT_EQ(str(p.ToString(nullptr, parsed)), "{1, 2}");
    EXPECT_EQ(str(p.ToString(nullptr, Qe::DynamicArray<s32>())), "{}");
    EXPECT_EQ(saved(p, Qe::DynamicArray<s32>()), (Bytes{0x00, 0x00}));
    // A two-byte count, lowest byte first, then each element as its own provider saves it: 2 + 2 *
    // 4 = 10 bytes.
    EXPECT_EQ(saved(p, parsed), (Bytes{0x02, 0x00, 0x01, 0, 0, 0, 0x02, 0, 0, 0}));

    Qe::DynamicArray<s32> three;
    for (int v : {1, 2, 3}) three.add(v);
    Qe::DynamicArray<s32> one;
    one.add(1);
    // Different counts decide first, as the second minus the first: 1 - 3 = -2.
    EXPECT_EQ(p.Compare(three, one), -2);
    Qe::DynamicArray<s32> other = three;
    other[2] = 9;
    // With equal counts, a differing element gives 1 in both directions. The result only says that
    // the arrays differ, so it cannot serve as a sort order.
    EXPECT_EQ(p.Compare(three, other), 1);
    EXPECT_EQ(p.Compare(other, three), 1);
    EXPECT_EQ(p.Compare(three, three), 0);

    p.ParseValue(nullptr, "{ 1 , x }");
    EXPECT_TRUE(p.HasError()); // an element's error reaches the reader
}

TEST(TSArrayPVP, LoadsOnlyWhatTheDataHolds) {
    TSIntArrayPVP p;
    const Qe::DynamicArray<s32> back = loaded(p, {0x02, 0x00, 0x05, 0, 0, 0, 0x06, 0, 0, 0});
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back[1], 6);
    EXPECT_FALSE(refused(p, {0x02, 0x00, 0x05, 0, 0, 0, 0x06, 0, 0, 0}));
    EXPECT_FALSE(refused(p, {0x00, 0x00}));
    // A count the bytes cannot hold, or a negative one, loads empty (not
    // padded with defaults past the end of the data) and refuses the state
    // it is in: what follows would be read from the wrong bytes. The state's
    // reader reports it, once.
    const struct {
        Bytes bytes;
        const char* why;
    } forged[] = {
        {{0xFF, 0x7F, 0x01, 0, 0, 0}, "32767 entries in 4 bytes"},
        {{0x03, 0x00, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03}, "the third entry one byte long"},
        {{0x02, 0x00, 0x01, 0, 0, 0}, "the second entry missing"},
        {{0xFF, 0xFF}, "a negative count"},
    };
    // Captures from warnings upwards for the rest of the test. The final check that nothing was
    // logged shows that the providers refuse silently and leave the report to their caller.
    QeTest::LogCapture log(Qe::WARNING);
    for (const auto& f : forged) {
        EXPECT_EQ(loaded(p, f.bytes).count, 0) << f.why;
        EXPECT_TRUE(refused(p, f.bytes)) << f.why;
    }
    TSMapPVP<TSStr, s32, TSStringPVP, TSIntPVP> map;
    // The count says 2 but only the entry "a" is there. The map comes back empty instead of half
    // filled; the same bytes with a count of 1 are accepted below.
    EXPECT_EQ(loaded(map, {0x02, 0x00, 0x01, 'a', 0x01, 0, 0, 0}).GetCount(), 0);
    EXPECT_TRUE(refused(map, {0x02, 0x00, 0x01, 'a', 0x01, 0, 0, 0}));
    EXPECT_TRUE(refused(map, {0xFF, 0x7F, 0x01, 'a', 0x01, 0, 0, 0}));
    EXPECT_TRUE(refused(map, {0xFF, 0xFF})) << "a negative count";
    EXPECT_FALSE(refused(map, {0x00, 0x00}));
    EXPECT_FALSE(refused(map, {0x01, 0x00, 0x01, 'a', 0x01, 0, 0, 0}));
    EXPECT_TRUE(log.lines.empty());
}

// What a saved state's reader refuses: values no writer of this program
// writes and no setter takes, and reads past the end of the data.
TEST(TSPropertyValueProvider, SavedValuesNoPropertyTakesAreRefused) {
    TSBoolPVP boolean;
    TSFloatPVP number;
    TSFloatPVP finite;
    // Refusing infinity has to be switched on for each provider. The plain float provider refuses
    // NaN but lets infinity through.
    finite.SetFiniteOnly();
    TSEnumPVP<BorderList, int> border;
    TSUcs2PVP wide;
    TSIntPVP integer;
    // Copies the bit pattern unchanged, so NaN and infinity reach the provider exactly as a saved
    // state would hold them.
    auto f32Bytes = [](f32 v) {
        Bytes b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Each load runs while the table is being built; the loop afterwards only compares the outcome
    // with the expectation.
    const struct {
        const char* what;
        bool refusedIs;
        bool got;
    } cases[] = {
        {"bool 1", false, refused(boolean, {0x01})},
        {"bool 2", true, refused(boolean, {0x02})},
        {"float 1.5", false, refused(number, f32Bytes(1.5f))},
        {"float NaN", true, refused(number, f32Bytes(std::numeric_limits<f32>::quiet_NaN()))},
        {"float infinity, as a sound's last play saves it", false, refused(number, f32Bytes(inf))},
        {"finite float infinity", true, refused(finite, f32Bytes(-inf))},
        {"finite float NaN", true, refused(finite, f32Bytes(std::numeric_limits<f32>::quiet_NaN()))},
        {"finite float -FLT_MAX (None)", false, refused(finite, f32Bytes(-FLT_MAX))},
        {"enumeration's last entry", false, refused(border, {0x03})},
        {"enumeration's None", false, refused(border, {0xFF})},
        {"enumeration past its list", true, refused(border, {0x04})},
        {"text cut short", true, refused(wide, {0x05, 'h', 'i'})},
        {"text", false, refused(wide, {0x02, 'h', 'i'})},
        {"integer cut short", true, refused(integer, {0x01, 0x02})},
        {"float cut short", true, refused(number, {0x00})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.refusedIs) << c.what;
    // A refused float leaves the member as it was.
    f32 kept = 2.0f;
    Bytes nan = f32Bytes(std::numeric_limits<f32>::quiet_NaN());
    DataBufferIOHandler h(nan.data(), 4);
    // This overload writes into an existing member instead of returning a value, so the caller's
    // old value can survive a refusal.
    number.LoadValue(nullptr, h, kept, 0xFFFFFFFFu);
    EXPECT_EQ(kept, 2.0f);
}

TEST(TSMapPVP, StringToIntMaps) {
    TSMapPVP<TSStr, s32, TSStringPVP, TSIntPVP> p;
    EXPECT_EQ(str(p.GetSignature()), "TSStr->int");
    EXPECT_EQ(str(p.GetDefinition(0)), "Map<TSStr,int>");
    // An entry without a colon has no value and is left out, so three pieces give two entries.
    const TSMap<TSStr, s32> map = p.ParseValue(nullptr, "{ a:1 , b:2 , skipped }");
    ASSERT_EQ(map.GetCount(), 2);
    // The count comes first, then key and value in turn, each in its own provider's format: 2 + 2
    // * (2 + 4) = 14 bytes.
    EXPECT_EQ(saved(p, map), (Bytes{0x02, 0x00, 0x01, 'a', 0x01, 0, 0, 0, 0x01, 'b', 0x02, 0, 0, 0}));
    EXPECT_EQ(str(p.ToString(nullptr, map)), "{\"a\":1, \"b\":2}");

    const TSMap<TSStr, s32> back = loaded(p, saved(p, map));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetValue(back.Find("b")), 2);

    TSMap<TSStr, s32> other;
    other.Add("a", 5);
    other.Add("c", 2);
    EXPECT_EQ(p.Compare(map, other), -1); // "b" < "c"; values take no part
    other.Add("d", 0);
    // With different counts the keys no longer matter: the second map has three entries against
    // two, which gives 1.
    EXPECT_EQ(p.Compare(map, other), 1);
    EXPECT_EQ(p.Compare(map, map), 0);
    EXPECT_EQ(p.ParseValue(nullptr, "None").GetCount(), 0);
}

// ---- object references, through a stand-in engine --------------------------------------

struct FakeObject {
    // Must equal the object's position in FakeEngine::objects: saving asks for this index, and
    // loading looks the object up by position.
    unsigned index;
    const char* name;
    const TSTargetDesc* desc;
};

struct FakeEngine {
    std::vector<FakeObject*> objects;
};

// The pointers do not lead to real TSTarget objects. They may only be passed around and handed to
// the hooks set in SetUp, which cast them back; using a TSTarget member through one is undefined
// behaviour.
TSTarget* asTarget(FakeObject* o) { return reinterpret_cast<TSTarget*>(o); }
const FakeObject* asFake(const TSTarget* t) { return reinterpret_cast<const FakeObject*>(t); }

class TSObjectPVPTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The access table is global, so it is copied before the first hook is replaced. TearDown
        // writes the copy back, or later tests would run against the fakes.
        saved_ = TSEngineAccess::Get();
        TSEngineAccess& access = TSEngineAccess::Get();
        access.findObjectByShortID = [](TSEngine* e, const TSStr& id) -> TSTarget* {
            for (FakeObject* o : reinterpret_cast<FakeEngine*>(e)->objects)
                if (id == o->name) return asTarget(o);
            return nullptr;
        };
        access.getObject = [](TSEngine* e, unsigned index) -> TSTarget* {
            auto& objects = reinterpret_cast<FakeEngine*>(e)->objects;
            // An index past the list gives null, which is how a stale or forged saved index ends
            // up as None.
            return index < objects.size() ? asTarget(objects[index]) : nullptr;
        };
        access.getObjectIndex = [](const TSTarget* t) { return asFake(t)->index; };
        access.getObjectName = [](const TSTarget* t) { return TSStr(asFake(t)->name); };
        access.getObjectDesc = [](const TSTarget* t) { return asFake(t)->desc; };

        ballDesc.m_Name = "TestBall";
        otherDesc.m_Name = "TestOther";
        // The registry receives these addresses and TearDown does not take them out again. The
        // descriptors are therefore static and outlive each fixture object.
        TSTypeRegistry::GetGlobal().Register(&ballDesc);
        TSTypeRegistry::GetGlobal().Register(&otherDesc);
        engine.objects = {&a, &b, &c, &other};
    }
    void TearDown() override { TSEngineAccess::Get() = saved_; }

    TSEngine* E() { return reinterpret_cast<TSEngine*>(&engine); }

    TSEngineAccess saved_;
    static TSTargetDesc ballDesc, otherDesc;
    FakeObject a{0, "A", &ballDesc}, b{1, "B", &ballDesc}, c{2, "C", &ballDesc}, other{3, "O", &otherDesc};
    FakeEngine engine;
};
TSTargetDesc TSObjectPVPTest::ballDesc;
TSTargetDesc TSObjectPVPTest::otherDesc;

TEST_F(TSObjectPVPTest, ReferencesResolveByShortIdAndIndex) {
    TSObjectPVP<TSTarget*> p("TestBall");
    EXPECT_TRUE(p.IsObject());
    EXPECT_EQ(str(p.GetDefinition(0)), "ObjectSelector(TestBall,True)");
    EXPECT_EQ(str(p.GetSignature()), "TestBall");
    EXPECT_EQ(p.ParseValue(E(), "B"), asTarget(&b));
    EXPECT_EQ(p.ParseValue(E(), "None"), nullptr);
    EXPECT_EQ(p.ParseValue(E(), "Nobody"), nullptr);
    EXPECT_EQ(str(p.ToString(E(), asTarget(&c))), "C");
    EXPECT_EQ(str(p.ToString(E(), static_cast<TSTarget*>(nullptr))), "None");

    // A reference is saved as the object's index in two bytes, lowest first; 0xFFFF stands for no
    // object.
    EXPECT_EQ(saved(p, asTarget(&c)), (Bytes{0x02, 0x00}));
    EXPECT_EQ(saved(p, static_cast<TSTarget*>(nullptr)), (Bytes{0xFF, 0xFF}));
    auto load = [&](Bytes bytes) {
        DataBufferIOHandler h(bytes.data(), int(bytes.size()));
        // Starts out as a real object, so a null result proves that the load overwrote it. Unlike
        // a refused float, a reference that cannot be resolved does not keep its old value.
        TSTarget* value = asTarget(&a);
        p.LoadValue(E(), h, value, 18);
        return value;
    };
    EXPECT_EQ(load({0x01, 0x00}), asTarget(&b));
    EXPECT_EQ(load({0xFF, 0xFF}), nullptr);
    EXPECT_EQ(load({0x09, 0x00}), nullptr); // past the objects
    EXPECT_EQ(load({0x00}), nullptr);       // cut short: not object 0

    const u8 binary[] = {0x02, 0x00};
    Qe::MemoryInputStream stream(binary, 2);
    TSStreamReader reader(stream);
    TSTarget* fromBinary = nullptr;
    EXPECT_TRUE(p.Parse(E(), reader, &fromBinary));
    EXPECT_EQ(fromBinary, asTarget(&c));
}

TEST_F(TSObjectPVPTest, AnObjectOfAnotherTypeIsRefused) {
    TSObjectPVP<TSTarget*> p("TestBall");
    // "O" does exist, but its descriptor is TestOther, so finding the name is not enough: the type
    // must match as well.
    EXPECT_EQ(p.ParseValue(E(), "O"), nullptr);
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(p.ParseValue(E(), "A"), asTarget(&a));
    EXPECT_FALSE(p.HasError());
    // Index 3 is that same object, so the type check holds for saved bytes as well as for text.
    Bytes bytes{0x03, 0x00};
    DataBufferIOHandler h(bytes.data(), 2);
    EXPECT_EQ(p.LoadValue(E(), h, 18), nullptr);

    TSObjectPVP<TSTarget*> any; // the generic reference takes every object
    EXPECT_EQ(str(any.GetSignature()), "TSTarget");
    EXPECT_EQ(any.ParseValue(E(), "O"), asTarget(&other));
}

TEST_F(TSObjectPVPTest, ComparesByNameWithNoneLast) {
    TSObjectPVP<TSTarget*> p("TestBall");
    TSTarget* none = nullptr;
    EXPECT_EQ(p.Compare(none, asTarget(&a)), 1);
    EXPECT_EQ(p.Compare(asTarget(&a), none), -1);
    EXPECT_EQ(p.Compare(none, none), 0);
    // Names sort in ascending order, "A" before "B", and a null reference comes after a named
    // object.
    EXPECT_EQ(p.Compare(asTarget(&a), asTarget(&b)), -1);
    EXPECT_EQ(p.Compare(asTarget(&b), asTarget(&b)), 0);

    TSArrayPVP<TSTarget*, TSObjectPVP<TSTarget*>> list;
    EXPECT_EQ(str(list.GetSignature()), "[TSTarget]");
    const Qe::DynamicArray<TSTarget*> parsed = list.ParseValue(E(), "{ A , None , C }");
    // None inside a list keeps its place as a null entry, so the count is 3 and C stays at index
    // 2.
    ASSERT_EQ(parsed.count, 3);
    EXPECT_EQ(parsed[2], asTarget(&c));
    EXPECT_EQ(str(list.ToString(E(), parsed)), "{A, None, C}");
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
