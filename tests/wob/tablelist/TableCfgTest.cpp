// The table description reader: keys, numbers, texts, languages and the
// lines it must skip without writing past a fixed field.
#include "shell/Applet.h"
#include "support/LogCapture.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

// Every call starts from a fresh TableInfo, so a field the text does not set shows its default.
// The path given here is the one that must turn up in the logged warnings, which
// MalformedLinesAreSkippedAndLogged looks for.
TableInfo Parse(const std::string& text)
{
    TableInfo info;
    parseTableCfg(text.data(), static_cast<int>(text.size()), info, "test/table.cfg");
    return info;
}

// Turns the reader's 16-bit text into a type that compares with u"" literals. It copies by length,
// not up to a terminator.
std::u16string Text(const Qe::PureUcs2& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.data()), s.length()); }

// The applet's language codes, put back afterwards.
class Languages {
public:
    // The members are initialised before the body runs, so the old codes are read before the
    // setters replace them.
    Languages(const char* current, const char* second)
        : m_current(gApplet.GetLanguage()), m_second(gApplet.GetSecondLanguage())
    {
        gApplet.SetLanguage(current);
        gApplet.SetSecondLanguage(second);
    }
    // Runs on any way out of the test, an early return from a failed ASSERT included, so later
    // tests see the codes they started with.
    ~Languages()
    {
        gApplet.SetLanguage(m_current);
        gApplet.SetSecondLanguage(m_second);
    }

private:
    Qe::PureString m_current;
    Qe::PureString m_second;
};

TEST(TableCfg, EveryKeySetsItsField)
{
    const TableInfo t = Parse(
        "name=Big Top\n"
        "shortName=BT\n"
        "packName=Circus Pack\n"
        "contextId=0x2A\n"
        "PITid=017\n"
        "groupId= 7\n"
        "guiIndex=-3\n"
        "guiCategory=2\n"
        "leaderboardId_allTime=4711\n"
        "leaderboardId_weekly=1\n"
        "appVersion=3\n"
        "version=9\n"
        "tesselVersion=0xFFFFFFFF\n"
        "gfxVersion=5\n"
        "baseTable=2\n"
        "skinOfTable=12\n"
        "skinColor1=0x336699\n"
        "skinColor2=0xFF8000\n"
        "hideForMirror=Glass\n"
        "hideForMirror=Ramp\n"
        "systemachievement07=77\n"
        "achievementNFriends00=5\n"
        "highScore=XYZ:2750000\n"
        "plunger=Launcher:0.2:0.8:0.1:0.1\n");
    EXPECT_EQ(Text(t.name), u"Big Top");
    EXPECT_EQ(t.shortName, "BT");
    EXPECT_EQ(Text(t.packName), u"Circus Pack");
    EXPECT_EQ(Text(t.description), u"Big Top") << "no description line: the name";
    // The number's prefix chooses its base: 0x2A is 2 * 16 + 10 = 42.
    EXPECT_EQ(t.contextId, 42);
    // A leading zero means octal: 017 is 1 * 8 + 7 = 15, not 17.
    EXPECT_EQ(t.platformTableId, 15);
    // A blank before the number is accepted, while one after it makes the line malformed, as the
    // "contextId=7 " case shows.
    EXPECT_EQ(t.groupId, 7);
    EXPECT_EQ(t.guiIndex, -3);
    EXPECT_EQ(t.guiCategory, 2);
    EXPECT_EQ(t.leaderboardIdAllTime, 4711);
    EXPECT_EQ(t.appVersion, 3);
    EXPECT_EQ(t.version, 9);
    // The largest 32-bit value must survive, which a signed 32-bit read could not hold.
    EXPECT_EQ(t.tesselVersion, 0xFFFFFFFFu);
    EXPECT_EQ(t.gfxVersion, 5u);
    // Written as 2 in the text: a value other than 1 also counts as true.
    EXPECT_TRUE(t.baseTable);
    EXPECT_EQ(t.skinOfTable, 12);
    // Colours are 0xRRGGBB with each byte divided by 255: 0x33 is 51, and 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(t.skinColor1[0], 0.2f);
    EXPECT_FLOAT_EQ(t.skinColor1[1], 0.4f);
    EXPECT_FLOAT_EQ(t.skinColor1[2], 0.6f);
    EXPECT_FLOAT_EQ(t.skinColor2[0], 1.0f);
    // 0x80 is 128, and 128 / 255 = 0.50196, so the rounded 0.502 needs a tolerance.
    EXPECT_NEAR(t.skinColor2[1], 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(t.skinColor2[2], 0.0f);
    // A repeated hideForMirror line appends instead of replacing. The count is asserted first
    // because the entries are indexed next.
    ASSERT_EQ(t.hideForMirror.count, 2);
    EXPECT_EQ(t.hideForMirror[0], "Glass");
    EXPECT_EQ(t.hideForMirror[1], "Ramp");
    // The two digits that end the key are the slot, so 07 fills slot 7 and the others stay at -1.
    EXPECT_EQ(t.achievementIds[7], 77);
    EXPECT_EQ(t.achievementIds[0], -1);
    EXPECT_EQ(t.friendsAchievementIds[0], 5);
    ASSERT_EQ(t.highScoreCount, 1);
    // The initials carry their own length, so the string is built from both and needs no
    // terminator.
    EXPECT_EQ(std::string(t.highScores[0].initials, t.highScores[0].initialsLength), "XYZ");
    EXPECT_EQ(t.highScores[0].score, 2750000);
    ASSERT_EQ(t.plungerCount, 1);
    EXPECT_EQ(std::string(t.plungers[0].prefix, t.plungers[0].prefixLength), "Launcher");
    EXPECT_FLOAT_EQ(t.plungers[0].values[0], 0.2f);
    EXPECT_FLOAT_EQ(t.plungers[0].values[1], 0.8f);
    EXPECT_FLOAT_EQ(t.plungers[0].values[3], 0.1f);
}

// These starting values are also what the malformed-line cases compare against: a skipped id line
// leaves -1 behind.
TEST(TableCfg, DefaultsForAnEmptyFile)
{
    const TableInfo t = Parse("");
    EXPECT_EQ(t.shortName, "TABLE");
    EXPECT_EQ(t.contextId, -1);
    EXPECT_EQ(t.appVersion, 1);
    EXPECT_EQ(t.tesselVersion, 1u);
    EXPECT_FLOAT_EQ(t.skinColor1[0], 1.0f);
    EXPECT_EQ(t.highScoreCount, 0);
    EXPECT_TRUE(t.name.isEmpty());
}

TEST(TableCfg, AByteOrderMarkAndCrLfReadAsWithout)
{
    const std::string plain = "name=Zeta\ncontextId=12\nshortName=Z\n";
    // The mark is put before the second line too, so it must be dropped at a line's start and not
    // just at the file's. The literal is split there because a hex escape takes in every hex digit
    // that follows, and the c of contextId is one.
    const std::string marked = "\xEF\xBB\xBFname=Zeta\r\n\xEF\xBB\xBF" "contextId=12\r\nshortName=Z\r\n";
    const TableInfo a = Parse(plain);
    const TableInfo b = Parse(marked);
    EXPECT_EQ(Text(a.name), Text(b.name));
    // A carriage return left on the line would count as trailing text after the number and leave
    // the id at -1.
    EXPECT_EQ(b.contextId, 12);
    EXPECT_EQ(a.shortName, b.shortName);
}

TEST(TableCfg, DescriptionsFollowTheLanguageCodes)
{
    // The current language stays ita throughout. Its line wins over the second language's in
    // either order, and of two lines for the second language the first is kept. With no match, an
    // empty second code or a line without '=', the description falls back to the name.
    struct Case {
        const char* second;
        const char* lines;
        const char16_t* expected;
    } cases[] = {
        {"eng", "description_eng=E\ndescription_ita=I\n", u"I"},
        {"eng", "description_ita=I\ndescription_eng=E\n", u"I"},
        {"eng", "description_eng=E1\ndescription_eng=E2\n", u"E1"},
        {"eng", "", u"N"},
        {"", "description_eng=E\n", u"N"},
        {"eng", "description_eng\n", u"N"},
    };
    // Declared outside the loop, so the codes are put back once, after the last row, although each
    // row sets the second code again.
    Languages languages("ita", "eng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        gApplet.SetSecondLanguage(c.second);
        EXPECT_EQ(Text(Parse(std::string("name=N\n") + c.lines).description), c.expected);
    }
}

TEST(TableCfg, MalformedLinesAreSkippedAndLogged)
{
    // Eleven entries of each kind, one more than the ten the reader keeps.
    std::string many;
    for (int i = 0; i < 11; ++i) many += "highScore=AA:" + std::to_string(100 + i) + "\n";
    for (int i = 0; i < 11; ++i) many += "plunger=P" + std::to_string(i) + ":1:2:3:4\n";
    struct Case {
        std::string text;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*check)(const TableInfo&);
    } cases[] = {
        {"contextId=7 \n", [](const TableInfo& t) { return t.contextId == -1; }},
        {"contextId=\n", [](const TableInfo& t) { return t.contextId == -1; }},
        {"contextId=12x\n", [](const TableInfo& t) { return t.contextId == -1; }},
        {"contextId=99999999999\n", [](const TableInfo& t) { return t.contextId == -1; }},
        {"systemachievement15=3\n", [](const TableInfo& t) { return t.achievementIds[14] == -1; }},
        {"systemachievementA1=3\n", [](const TableInfo& t) { return t.achievementIds[0] == -1; }},
        {"systemachievement0\n", [](const TableInfo& t) { return t.achievementIds[0] == -1; }},
        {"achievementNFriends99=3\n", [](const TableInfo& t) { return t.friendsAchievementIds[9] == -1; }},
        {"highScore=ABCDE:100\n", [](const TableInfo& t) { return t.highScoreCount == 0; }},
        {"highScore=ABC100\n", [](const TableInfo& t) { return t.highScoreCount == 0; }},
        {"highScore=ABC:1e5\n", [](const TableInfo& t) { return t.highScoreCount == 0; }},
        {"plunger=" + std::string(129, 'p') + ":1:2:3:4\n", [](const TableInfo& t) { return t.plungerCount == 0; }},
        {"plunger=P:1:2:3\n", [](const TableInfo& t) { return t.plungerCount == 0; }},
        {"name=\xF0\x9F\x98\x80\n", [](const TableInfo& t) { return t.name.isEmpty(); }},
        {many, [](const TableInfo& t) {
             // The first ten are kept and the eleventh dropped: scores run from 100 to 109,
             // without 110, and prefixes from P0 to P9, without P10.
             return t.highScoreCount == 10 && t.highScores[9].score == 109 && t.plungerCount == 10 &&
                    t.plungers[9].prefix[1] == '9';
         }},
    };
    for (const Case& c : cases) {
        // Shortened because some rows are long, such as the 129-character prefix.
        SCOPED_TRACE(c.text.substr(0, 40));
        // A new capture for each row, so one row's warning cannot satisfy the next row's check.
        QeTest::LogCapture log(Qe::WARNING);
        EXPECT_TRUE(c.check(Parse(c.text)));
        // Must be an ASSERT: the next check reads the first logged line.
        ASSERT_FALSE(log.lines.empty()) << "a skipped line is reported";
        EXPECT_NE(log.lines[0].find("test/table.cfg line"), std::string::npos) << log.lines[0];
    }
}

// Each call takes a token off the front of the text and removes it together with its separator, so
// the calls depend on their order.
TEST(TableCfg, NextTokenCutsAtTheSeparator)
{
    Qe::PureString text("a:bc::d");
    EXPECT_EQ(NextToken(text, ':'), "a");
    EXPECT_EQ(NextToken(text, ':'), "bc");
    // Two separators in a row give an empty token between them; they are not merged.
    EXPECT_EQ(NextToken(text, ':'), "");
    EXPECT_EQ(NextToken(text, ':'), "d");
    EXPECT_TRUE(text.isEmpty());
    // An exhausted text also gives an empty token, so only isEmpty() on the text tells the end
    // from an empty field.
    EXPECT_EQ(NextToken(text, ':'), "");
}

} }  // namespace QE_TEST_FILE_SCOPE
