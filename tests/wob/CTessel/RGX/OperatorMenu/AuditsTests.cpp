// The audit counters on a table: their value texts, the view switch, the
// changes through the interfaces, the reset and the statistics.
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "rig/MenuRig.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "shell/UserProfile.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

// Cuts each 16-bit unit down to one char so that texts can be compared with plain literals. This
// is exact for the ASCII texts used here; other characters would lose their upper byte.
std::string narrow(Qe::PureUcs2 text) {
    std::string out;
    for (int i = 0; i < text.length(); ++i) out += char(text.data()[i]);
    return out;
}

// Integer, time and text bookings, an average and a percent over them, and
// an interface for each changeable one.
const char* const kAudits =
    "balls = BookingINT()\nballs.EntryName = \"BALLS\"\n"
    "games = BookingINT()\ngames.EntryName = \"GAMES\"\n"
    "time = BookingTIME()\ntime.EntryName = \"TIME\"\n"
    "name = BookingString()\n"
    "avg = BookingAverage()\navg.summed = games\navg.count = balls\n"
    "tavg = BookingAverage()\ntavg.summed = time\ntavg.count = balls\n"
    "pct = BookingPercent()\npct.part = games\npct.total = balls\n"
    "bi = BookingInterface_INT()\nbi.Booking = balls\n"
    "gi = BookingInterface_INT()\ngi.Booking = games\n"
    "ti = BookingInterface_Time()\nti.Booking = time\n"
    "si = BookingInterface_String()\nsi.Booking = name\n";

// Starts a table holding the bookings of kAudits. Value gives the text of the view currently
// switched on, while Get gives both numbers, the one since the last reset and the all-time one.
struct Audits {
    explicit Audits(const TableRig::Options& options = TableRig::Options()) : rig(TableRig::Minimal() + kAudits, options) {
        rig.Start();
    }
    std::string Value(const char* id) { return narrow(rig.Get<Booking>(id)->GetValue()); }
    BookingValuePair Get(const char* id) { return rig.Get<Booking>(id)->Get(); }
    TableRig rig;
};

TEST(Bookings, FreshValuesAndTheValueTexts) {
    Audits a;
    EXPECT_EQ(a.Value("balls"), "0");
    EXPECT_EQ(a.Value("time"), "00:00:00");
    EXPECT_EQ(a.Value("name"), "");
    // With a count or total of 0 there is nothing to divide by, so averages and percentages show
    // dashes.
    EXPECT_EQ(a.Value("avg"), "--");
    EXPECT_EQ(a.Value("tavg"), "--");
    EXPECT_EQ(a.Value("pct"), "--");

    CallFloat(a.rig.Find("ti"), "add", 183845.0f);
    // 183845 s is 2 x 86400 = 172800 plus 11045, and 11045 is 3 h, 4 min and 5 s.
    EXPECT_EQ(a.Value("time"), "2 day 03:04:05");
    CallInt(a.rig.Find("gi"), "set", 9);
    CallInt(a.rig.Find("bi"), "set", 2);
    // 4.5 printed as its integer sum prints: rounded.
    EXPECT_EQ(a.Value("avg"), "5");
    // A time sum gives a time: 183845 / 2 = 91922.5 s.
    EXPECT_EQ(a.Value("tavg"), "1 day 01:32:03");
    CallUcs2(a.rig.Find("si"), "set", u"ACE");
    EXPECT_EQ(a.Value("name"), "ACE");

    struct Case {
        s64 part, total;
        const char* shown;
    };
    // Two decimals, rounded: 2/3 is 66.666... and shows as 66.67%. A total of 0 gives dashes and
    // not an error.
    for (const Case& c : {Case{2, 3, "66.67%"}, Case{1, 3, "33.33%"}, Case{3, 3, "100.00%"}, Case{1, 0, "--"}}) {
        CallInt(a.rig.Find("gi"), "set", c.part);
        CallInt(a.rig.Find("bi"), "set", c.total);
        EXPECT_EQ(a.Value("pct"), c.shown) << c.part << "/" << c.total;
    }
    auto* pct = a.rig.Get<BookingPercent>("pct");
    // The whole part is padded to two digits, so 5.5 shows as 05.50%, while 100 takes the three
    // digits it needs.
    EXPECT_EQ(narrow(pct->Convert(BookingValue(5.5f))), "05.50%");
    EXPECT_EQ(narrow(pct->Convert(BookingValue(100.0f))), "100.00%");
}

TEST(Bookings, OperandsThatAreNoNumbersShowNoValue) {
    // The store is outside input: an edited profile may hold anything.
    Audits a;
    SettingsHandler* handler = a.rig.Table().m_SettingsHandler;
    const int games = a.rig.Get<Booking>("games")->m_Index;
    const int balls = a.rig.Get<Booking>("balls")->m_Index;
    // Gives the count a good value, so that the sum written in the loop is the only operand that
    // can spoil the result.
    handler->m_BookingGroup->Get(balls) = BookingValue(2.0f);
    // Infinity, not-a-number and the bookings' own mark for a missing value must all end as dashes
    // in both the average and the percentage.
    for (f32 bad : {std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::quiet_NaN(), Booking::kNoValue}) {
        handler->m_BookingGroup->Get(games) = BookingValue(bad);
        EXPECT_EQ(a.Value("avg"), "--") << bad;
        EXPECT_EQ(a.Value("pct"), "--") << bad;
    }
    // A text in a number booking shows its AsInt.
    handler->m_BookingGroup->Get(games) = BookingValue(TSUcs2());
    handler->m_BookingGroup->Get(games).m_Text.SetWidened(Qe::PureString("12"));
    EXPECT_EQ(a.Value("games"), "12");
}

TEST(Bookings, ChangesThroughTheHandler) {
    Audits a;
    SettingsHandler* handler = a.rig.Table().m_SettingsHandler;
    auto* games = a.rig.Get<Booking>("games");
    // Each value is compared by itself.
    handler->m_BookingGroup->Get(games->m_Index) = BookingValue(s64(3));
    // The two groups hold the value since the last reset and the all-time value. Starting from 3
    // and 7, setMax 5 raises only the first; setMax 9 then raises both.
    handler->m_PermBookingGroup->Get(games->m_Index) = BookingValue(s64(7));
    CallInt(a.rig.Find("gi"), "setMax", 5);
    EXPECT_EQ(a.Get("games").m_Actual.AsInt(), 5);
    EXPECT_EQ(a.Get("games").m_AllTime.AsInt(), 7);
    CallInt(a.rig.Find("gi"), "setMax", 9);
    EXPECT_EQ(a.Get("games").m_Actual.AsInt(), 9);
    EXPECT_EQ(a.Get("games").m_AllTime.AsInt(), 9);
    // The booking's kind does not restrict the value's.
    CallInt(a.rig.Find("gi"), "set", 2);
    // Adding a float to the integer 2 turns the stored value into the float 3.5, even though games
    // is an integer booking.
    handler->AddBooking(games, BookingValue(1.5f));
    EXPECT_EQ(a.Get("games").m_Actual.GetKind(), BookingValue::kFloat);
    EXPECT_EQ(a.Get("games").m_Actual.AsFloat(), 3.5f);
    // Set replaces the all-time value too, so the following steps give 2 + 1 + 10 = 13 there and
    // not a sum with the earlier 3.5.
    CallInt(a.rig.Find("gi"), "set", 2);
    Call(a.rig.Find("gi"), "inc");
    CallInt(a.rig.Find("gi"), "add", 10);
    EXPECT_EQ(a.Get("games").m_AllTime.AsInt(), 13);

    // "get" answers both values.
    ProbeJournal journal;
    TableRig probed(TableRig::Minimal() + kAudits + "pa = SignalProbe()\npt = SignalProbe()\n"
                    "connect(gi.valueActual, pa.int)\nconnect(gi.valueAllTime, pt.int)\n"
                    "sa = SignalProbe()\nconnect(si.valueAllTime, sa.string)\n");
    probed.Start();
    CallInt(probed.Find("gi"), "set", 4);
    CallUcs2(probed.Find("si"), "set", u"ME");
    Call(probed.Find("gi"), "get");
    Call(probed.Find("si"), "get");
    // The value since the reset is answered before the all-time one. For the text booking only the
    // all-time signal is connected, so it leaves a single line.
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"pa.int(4)", "pt.int(4)", "sa.string(\"ME\")"}));
}

TEST(Bookings, MultiplayerModesWhereChangesAreDropped) {
    // Modes -1 and 1 drop every change; 0 and 2 keep them, giving 1 + 5 = 6 games and 3 s.
    for (int mode : {-1, 1, 0, 2}) {
        TableRig::Options options;
        options.mode = mode;
        Audits a(options);
        Call(a.rig.Find("gi"), "inc");
        CallInt(a.rig.Find("gi"), "add", 5);
        CallFloat(a.rig.Find("ti"), "add", 3.0f);
        const bool dropped = mode == -1 || mode == 1;
        EXPECT_EQ(a.Get("games").m_AllTime.AsInt(), dropped ? 0 : 6) << mode;
        EXPECT_EQ(a.Get("time").m_Actual.AsFloat(), dropped ? 0.0f : 3.0f) << mode;
    }
}

TEST(Bookings, TheTimerAddsTheTimeSinceItsStart) {
    Audits a;
    a.rig.Frame(0.5f);
    a.rig.Frame(0.5f);
    const f32 now = a.rig.Table().GetLogicTime();
    ASSERT_GT(now, 0.0f);
    // Without "startTimer" the start is 0: the whole logic time.
    Call(a.rig.Find("ti"), "addTimeAndRestartTimer");
    // The call also moves the start to the present time, which is why the same call made again at
    // once adds 0 s.
    EXPECT_FLOAT_EQ(a.Get("time").m_Actual.AsFloat(), now);
    // At the start time itself: nothing.
    Call(a.rig.Find("ti"), "addTimeAndRestartTimer");
    EXPECT_FLOAT_EQ(a.Get("time").m_Actual.AsFloat(), now);
    // This half second passes before startTimer and must not be counted.
    a.rig.Frame(0.5f);
    Call(a.rig.Find("ti"), "startTimer");
    a.rig.Frame(0.25f);
    Call(a.rig.Find("ti"), "addTimeAndRestartTimer");
    // The time since now is 0.5 + 0.25 s; taking off the 0.5 s before startTimer leaves the 0.25 s
    // that the timer should add.
    EXPECT_FLOAT_EQ(a.Get("time").m_Actual.AsFloat(), now + (a.rig.Table().GetLogicTime() - now - 0.5f));
}

// Keeps the profile's node of one table as it was.
struct AltNodeScope {
    // Copies the node before clearing it, so the table under test starts with an empty one. The
    // profile is global, and without this its changes would reach other tests.
    explicit AltNodeScope(int id) : contextId(id), saved(*userProfile.tableNodeAlt(id)) {
        *userProfile.tableNodeAlt(id) = sTableNodeAlt();
    }
    // Runs on an early return from a failed assertion too, so the old node comes back either way.
    ~AltNodeScope() { *userProfile.tableNodeAlt(contextId) = saved; }
    int contextId;
    sTableNodeAlt saved;
};

TEST(Bookings, TheResetClearsNumbersSinceTheResetAndCommits) {
    // Declared before the rig, so that the node is already empty when the table reads it and is
    // put back only after the table is gone. Its id must match options.contextId.
    AltNodeScope scope(101);
    TableRig::Options options;
    options.contextId = 101;
    Audits a(options);
    CallInt(a.rig.Find("gi"), "set", 9);
    CallInt(a.rig.Find("bi"), "set", 2);
    CallFloat(a.rig.Find("ti"), "add", 60.0f);
    CallUcs2(a.rig.Find("si"), "set", u"ACE");
    // Remembered so that the check after the reset can demand exactly one new write request for
    // all the cleared bookings together.
    const int writes = userProfile.writeRequestCount();
    Call(a.rig.Find("sh"), "resetBookings");
    EXPECT_EQ(userProfile.writeRequestCount(), writes + 1);
    EXPECT_EQ(a.Value("games"), "0");
    EXPECT_EQ(a.Value("time"), "00:00:00");
    // The reset clears integers and times but leaves texts alone, and the all-time values checked
    // below stay as well.
    EXPECT_EQ(a.Value("name"), "ACE");
    EXPECT_EQ(a.Get("games").m_AllTime.AsInt(), 9);
    EXPECT_EQ(a.Get("time").m_AllTime.AsFloat(), 60.0f);
    // The menu's reset is the same; cleared audits reach the profile at once.
    CallInt(a.rig.Find("gi"), "set", 4);
    a.rig.Table().m_OperatorMenu->ResetBookings();
    EXPECT_EQ(a.Value("games"), "0");
    // A second table with the same context id reads its bookings from the profile. The first one
    // is still alive, so the values must have been written at the reset and not at its end. The
    // all-time value is 4 because set had replaced the earlier 9.
    TableRig again(TableRig::Minimal() + kAudits, options);
    again.Start();
    EXPECT_EQ(narrow(again.Get<Booking>("games")->GetValue()), "0");
    EXPECT_EQ(again.Get<Booking>("games")->Get().m_AllTime.AsInt(), 4);
}

TEST(Bookings, TheViewSwitchAndStatistics) {
    TableRig rig(TableRig::Minimal() + kAudits +
                 "x = BookingINT()\nx.EntryName = \"X\"\nx.statRank = 3\nx.measurement = \"pts\"\n"
                 "y = BookingINT()\ny.EntryName = \"Y\"\ny.statRank = 1\n"
                 "z = BookingINT()\nz.EntryName = \"Z\"\n"
                 "w = BookingINT()\nw.EntryName = \"W\"\nw.statRank = 1\n"
                 "xi = BookingInterface_INT()\nxi.Booking = x\n");
    // Y has a text in both lists, and the statistics show the one from the second, "why". W and X
    // have none and fall back to their EntryName.
    rig.SetStrings({{"Y", "yy"}}, {{"Y", "why"}});
    rig.Start();
    TSTable& table = rig.Table();
    // Only bookings with a statRank are listed, so Z and the bookings of kAudits are left out.
    // They are sorted by rank, and Y and W, both of rank 1, keep the order of their declaration.
    ASSERT_EQ(table.GetStatsNum(), 3);
    EXPECT_EQ(narrow(table.GetStatName(0)), "why");
    EXPECT_EQ(narrow(table.GetStatName(1)), "W");
    EXPECT_EQ(narrow(table.GetStatName(2)), "X");
    // Past the last: empty.
    EXPECT_EQ(narrow(table.GetStatName(3)), "");
    EXPECT_EQ(narrow(table.GetStatValue(3, 0)), "");
    EXPECT_EQ(narrow(table.GetStatName(-1)), "");

    CallInt(rig.Find("xi"), "set", 7);
    Call(rig.Find("sh"), "resetBookings");
    // Column 1 is the all-time value and column 0 the value since the reset. Set had written 7 to
    // both, and the reset cleared only the latter. The measurement follows after a space.
    EXPECT_EQ(narrow(table.GetStatValue(2, 1)), "7 pts");
    EXPECT_EQ(narrow(table.GetStatValue(2, 0)), "0 pts");
    EXPECT_EQ(narrow(table.GetStatValue(0, 1)), "0");
    EXPECT_FALSE(table.showAllTime);

    // Enter on any booking switches every booking; a query keeps the switch.
    EXPECT_TRUE(rig.Get<Booking>("y")->Enter());
    EXPECT_TRUE(table.showAllTime);
    // The booking's own value text follows the switch and has no measurement, while the statistics
    // query below names its column and is not affected by the switch.
    EXPECT_EQ(narrow(rig.Get<Booking>("x")->GetValue()), "7");
    EXPECT_EQ(narrow(table.GetStatValue(2, 0)), "0 pts");
    EXPECT_TRUE(table.showAllTime);
    rig.Get<Booking>("x")->Enter();
    EXPECT_EQ(narrow(rig.Get<Booking>("x")->GetValue()), "0");

    // The same through the logic-table interface the statistics screen
    // uses, whose reset is the operator menu's.
    LogicTable& logic = table;
    CallInt(rig.Find("xi"), "set", 9);
    EXPECT_EQ(logic.GetStatsNum(), 3);
    EXPECT_EQ(narrow(logic.GetStatName(2)), "X");
    EXPECT_NE(narrow(logic.GetStatValue(2, 0)), "0 pts");
    logic.ResetBookings();
    EXPECT_EQ(narrow(logic.GetStatValue(2, 0)), "0 pts");
    EXPECT_NE(narrow(logic.GetStatValue(2, 1)), "0 pts");
}

TEST(Bookings, ThePageOfABooking) {
    // The replicator hands the folder's parent signal first to b and then to c. That order gives
    // the tags A00 and A01: the folder's letter and a two-digit index.
    MenuRig rig("fold = GUIItemFolder()\nfold.tag = \"A\"\nconnect(om.Childs, fold.parent)\n"
                "b = BookingINT()\nb.EntryName = \"GAMES\"\nb.measurement = \"x\"\n"
                "rep = ReplicatorFocus()\nconnect(fold.Childs, rep.input)\n"
                "c = BookingINT()\nc.EntryName = \"C\"\n"
                "connect(rep.Signal1, b.parent)\nconnect(rep.Signal2, c.parent)\n"
                "bi = BookingInterface_INT()\nbi.Booking = b\n");
    CallInt(rig.Rig().Find("bi"), "set", 1234567);
    rig.Open();
    // One idle frame after opening lets the menu settle before the focus is checked.
    rig.Idle(1);
    auto* b = rig.Get<Booking>("b");
    ASSERT_EQ(rig.Menu().m_FocusedElement, b);
    EXPECT_EQ(narrow(b->GetTag()), "A00");
    const int wName = rig.Width(u"GAMES");
    const int xTag = rig.Width(u"A00") + 3;
    const int wValue = rig.Width(u"1234567 x");
    // The value is right-aligned but never left of the tag line's end.
    const int xValue = std::max(126 - wValue, xTag);
    // The name is centred within 126 columns, with 0.5 added so that the cut to an integer rounds
    // to the nearest column.
    const std::vector<MenuRig::Draw> page = {{u"GAMES", int((126.0f - float(wName)) / 2.0f + 0.5f), 4},
                                             {u"A00", 0, 16},
                                             {u"LAST RESET", 0, 24},
                                             {u"1234567 x", xValue, 16}};
    EXPECT_EQ(rig.Dots(), rig.Expected(page));
    // Enter switches the view of every booking.
    rig.Press(0x1);
    EXPECT_TRUE(rig.Table().showAllTime);
    // Moves the focus on to the next booking in the folder.
    rig.Press(0x20);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Get<Booking>("c"));
    EXPECT_EQ(narrow(rig.Get<Booking>("c")->GetTag()), "A01");
}

TEST(Bookings, MissingReferencesAreReportedOnceAndDoNothing) {
    // Created before the rig and set to warnings, so that reports made while the table loads and
    // starts are caught.
    QeTest::LogCapture log(Qe::WARNING);
    TableRig rig(TableRig::Minimal() + "avg = BookingAverage()\npct = BookingPercent()\n"
                 "bi = BookingInterface_INT()\nsi = BookingInterface_String()\nti = BookingInterface_Time()\n");
    rig.Start();
    int reports = 0;
    for (const std::string& line : log.lines) reports += line.find("it does nothing") != std::string::npos;
    // One report for each of the five objects, even for the average and the percentage, which lack
    // two references each.
    EXPECT_EQ(reports, 5);
    // These calls reach interfaces that have no booking; they must return without doing anything.
    Call(rig.Find("bi"), "inc");
    Call(rig.Find("bi"), "get");
    CallUcs2(rig.Find("si"), "set", u"A");
    Call(rig.Find("ti"), "addTimeAndRestartTimer");
    EXPECT_EQ(narrow(rig.Get<Booking>("avg")->GetValue()), "--");
    EXPECT_EQ(narrow(rig.Get<Booking>("pct")->GetValue()), "--");
}

} }  // namespace QE_TEST_FILE_SCOPE
