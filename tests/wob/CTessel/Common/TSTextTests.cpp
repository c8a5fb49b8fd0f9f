/*
 * Turns scores into display text and checks digit grouping, the wording of whole millions and the
 * choice of language. The words come from a host that is installed globally, so the fixture
 * creates it before a test and removes it afterwards. The host notes the language flag it was
 * given, which lets the tests see a choice that the text alone may not show.
 */
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"

#include <gtest/gtest.h>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The units are 16 bits wide like char16_t, so they are read as they stand, with the length taken
// from the text.
std::u16string U(const TSUcs2& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.GetData()), text.GetLength()); }

// A host with a two-word string table that records the language asked for.
class WordHost : public TSInterface {
public:
    bool IsLocalizationEnabled() override { return localised; }
    // The flag is stored before any return, so it is also recorded when the host has no words.
    // Unknown keys come back as their own text.
    TSUcs2 GetString(const Qe::PureString& key, bool englishOnly) override {
        lastEnglishOnly = englishOnly;
        TSUcs2 text;
        if (wordless) return text;
        if (key == Qe::PureString("Million"))
            text.Set(Qe::PureUcs2(englishOnly ? u"Million" : u"Mio."));
        else if (key == Qe::PureString("Million_s"))
            text.Set(Qe::PureUcs2(englishOnly ? u"Millions" : u"Mio"));
        else
            text.SetWidened(key);
        return text;
    }
    bool localised = true;
    bool wordless = false;  // every key's text is empty
    bool lastEnglishOnly = false;
};

class ScoreText : public ::testing::Test {
protected:
    void SetUp() override { host = TSInterface::CreateInterface<WordHost>(); }
    // The host is global; left in place, it would be seen by tests that expect none.
    void TearDown() override { TSInterface::DestroyInterface(); }
    TSEngine engine{16, 1};
    WordHost* host = nullptr;
};

// Asking for millions changes nothing unless the value is a whole, non-zero multiple: 0 stays "0"
// and 1,500,000 keeps its digits.
TEST_F(ScoreText, GroupsDigitsInThrees) {
    const struct {
        unsigned long long value;
        bool millions;
        const char16_t* text;
    } cases[] = {
        {0, false, u"0"},
        {0, true, u"0"},
        {7, false, u"7"},
        {999, false, u"999"},
        {1000, false, u"1,000"},
        {12345, false, u"12,345"},
        {1234567, false, u"1,234,567"},
        {1000000, false, u"1,000,000"},
        {1500000, true, u"1,500,000"},                  // not a whole multiple
        {18446744073709551615ull, false, u"18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(U(Point2Str(&engine, c.value, c.millions)), c.text) << c.value;
}

// Exactly one million takes the word for "Million", larger counts the one for "Million_s". The
// number in front is grouped as well, as in 1,234.
TEST_F(ScoreText, WholeMillionsUseTheHostsWords) {
    EXPECT_EQ(U(Point2Str(&engine, 1000000, true)), u"1 Mio.");
    EXPECT_EQ(U(Point2Str(&engine, 3000000, true)), u"3 Mio");
    EXPECT_EQ(U(Point2Str(&engine, 1234000000ull, true)), u"1,234 Mio");
    EXPECT_FALSE(host->lastEnglishOnly);
    engine.SetDotmatrixLocalisation(false);
    EXPECT_EQ(U(Point2Str(&engine, 2000000, true)), u"2 Millions");
    EXPECT_TRUE(host->lastEnglishOnly);
}

TEST_F(ScoreText, AnEmptyMillionWordLeavesNoBlank) {
    host->wordless = true;
    // The separating blank depends on the word: without one, the text ends after the number.
    EXPECT_EQ(U(Point2Str(&engine, 1000000, true)), u"1");
    EXPECT_EQ(U(Point2Str(&engine, 7000000, true)), u"7");
}

// English is forced unless both the engine's switch and the host's localisation are on.
TEST_F(ScoreText, EnglishOnlyRule) {
    const struct {
        bool engineSwitch;
        bool hostLocalised;
        bool englishOnly;
    } cases[] = {
        {false, true, true},
        {false, false, true},
        {true, false, true},
        {true, true, false},
    };
    for (const auto& c : cases) {
        engine.SetDotmatrixLocalisation(c.engineSwitch);
        host->localised = c.hostLocalised;
        EXPECT_EQ(TSEnglishOnly(&engine), c.englishOnly) << c.engineSwitch << c.hostLocalised;
        // Called for its effect on the host: the flag passed along must agree with the rule.
        TSLocalisedString(&engine, "Million");
        EXPECT_EQ(host->lastEnglishOnly, c.englishOnly);
    }
}

TEST(ScoreTextWithoutHost, TheKeyStandsIn) {
    TSInterface::DestroyInterface();
    TSEngine engine(16, 1);
    // With no host to ask, the key itself becomes the word, and five takes the plural key.
    EXPECT_EQ(U(Point2Str(&engine, 5000000, true)), u"5 Million_s");
    EXPECT_FALSE(TSEnglishOnly(&engine));
    // A missing engine is accepted and does not force English.
    EXPECT_FALSE(TSEnglishOnly(nullptr));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
