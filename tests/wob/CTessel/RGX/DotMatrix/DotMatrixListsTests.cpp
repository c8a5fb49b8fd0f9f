// The dot-matrix logic's value lists as their providers show them.
#include "CTessel/RGX/DotMatrix/DotMatrixLists.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Copies by length, so the view needs no terminator.
std::string str(const TSStr& s) { return std::string(s.view().data(), size_t(s.view().length())); }

TEST(DotMatrixLists, PositionLabelsRunFromWordsToNumberedDots) {
    struct Case {
        unsigned count;
        const char* (*label)(unsigned);
        unsigned index;
        const char* text;
    };
    // The words come first, then the dots from -32 up. The vertical list has three words, so index
    // i reads P(i - 35): 35 gives P0 and 66 gives P31. The horizontal list has four, so it is i -
    // 36, and 163 gives P127. The counts follow: 3 + 64 = 67 and 4 + 160 = 164.
    const Case cases[] = {
        {67, &VPosList::GetLabel, 0, "Up"},        {67, &VPosList::GetLabel, 2, "Center"},
        {67, &VPosList::GetLabel, 3, "P-32"},      {67, &VPosList::GetLabel, 35, "P0"},
        {67, &VPosList::GetLabel, 66, "P31"},      {164, &HPosList::GetLabel, 2, "WideRight"},
        {164, &HPosList::GetLabel, 3, "Center"},   {164, &HPosList::GetLabel, 4, "P-32"},
        {164, &HPosList::GetLabel, 163, "P127"},   {4, &BorderList::GetLabel, 3, "Transparent"},
    };
    EXPECT_EQ(VPosList::GetCount(), 67u);
    EXPECT_EQ(HPosList::GetCount(), 164u);
    for (const Case& c : cases) EXPECT_STREQ(c.label(c.index), c.text) << c.index;

    TSVPosListPVP v;
    EXPECT_EQ(str(v.ParseValue(nullptr, "P31")), "P31");
    EXPECT_FALSE(v.HasError());
    // One past the last label. Only the error flag tells the caller, so the test looks at that and
    // not at the returned text.
    v.ParseValue(nullptr, "P32");
    EXPECT_TRUE(v.HasError());
    EXPECT_EQ(str(v.GetSignature()), "TSStr");
    TSHPosListPVP h;
    EXPECT_EQ(str(h.ParseValue(nullptr, "P127")), "P127");
    EXPECT_EQ(str(h.ToString(nullptr, TSStr("WideRight"))), "\"WideRight\"");
    const std::string definition = str(h.GetDefinition(0));
    // rfind from position 0 can match only at the very start, so this pins the beginning of the
    // list, and the next check its end.
    EXPECT_EQ(definition.rfind("StringListProvider([\"Left\", \"Right\", \"WideRight\", \"Center\", \"P-32\", ", 0), 0u)
        << definition;
    EXPECT_NE(definition.find("\"P126\", \"P127\"])"), std::string::npos) << definition;
}

TEST(DotMatrixLists, BorderLevelsParseCaseSensitively) {
    TSBorderListPVP p;
    EXPECT_EQ(str(p.GetDefinition(0)), "StringListProvider([\"Black\", \"Half\", \"Full\", \"Transparent\"])");
    EXPECT_EQ(str(p.GetSignature()), "int");
    EXPECT_EQ(p.ParseValue(nullptr, "Half"), 1);
    // INT_MIN stands for "no value": a failed parse returns it, and ToString writes it as "None".
    EXPECT_EQ(p.ParseValue(nullptr, "half"), INT_MIN);
    ASSERT_TRUE(p.HasError());
    EXPECT_EQ(std::string(p.GetErrorText().data(), size_t(p.GetErrorText().length())),
              "Invalid enum value : half\nEnum definition:\n"
              "StringListProvider([\"Black\", \"Half\", \"Full\", \"Transparent\"])");
    EXPECT_EQ(str(p.ToString(nullptr, INT_MIN)), "None");
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
