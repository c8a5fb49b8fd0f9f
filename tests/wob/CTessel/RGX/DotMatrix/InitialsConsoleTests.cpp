// The initials console: a scripted controller node turns the wheel, takes
// and deletes initials; the signals it reports with, what it draws through
// a render channel, the bounds outside data meets, and an entry that goes
// on after a load; on a whole table, the menu mode and the nudge switch.
#include "RenderRoad.h"

#include "CTessel/Common/TSCommonObjects1/StringObjects.h"
#include "CTessel/RGX/DotMatrix/DMING.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/DotMatrix/InitialsConsole.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "rig/TableRig.h"
#include "shell/Controller.h"

#include <cstdint>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RenderFresh;
using DmlTest::RenderRoad;
using Lines = std::vector<std::string>;

constexpr u32 kEnter = 0x1;
constexpr u32 kBack = 0x2;
constexpr u32 kRight = 0x20;
constexpr u32 kLeft = 0x40;

// The active controller node, scripted frame by frame and put back after.
struct Pad {
    Pad() : node(controller.m_Active), saved(*controller.m_Active) {}
    ~Pad() { *node = saved; }
    // One frame with these buttons newly pressed and the stick at `stick`.
    void Frame(DmlTest::RoadTest& road, u32 pressed, float stick = 0.0f) {
        node->pressedButtons = pressed;
        node->previousAxes[0] = node->axes[0];
        node->axes[0] = stick;
        road.Step(0.01f);
        node->pressedButtons = 0;
    }
    Controller::Node* node;
    Controller::Node saved;
};

std::string console(const char* chars, int length, const char* more = "") {
    return std::string("chars = String()\nchars.Value = \"") + chars +
           "\"\ncon = InitialsConsole()\ncon.Chars = chars\ncon.selectableFont = font\ncon.initialLenght = " +
           std::to_string(length) + "\n" + more;
}

TEST_F(RenderRoad, TheWheelTakesAndDeletesInitialsUntilTheyAreConfirmed) {
    ASSERT_TRUE(Build(console("XYZ#", 2)));
    auto* con = Get<InitialsConsole>("con");
    rig.WatchAll("con");
    Pad pad;
    rig.Call("con", "getInitial");
    EXPECT_EQ(rig.TakeLines(), (Lines{"con.initialCrusor(\"_\")", "con.initial(\" -\")", "con.activated"}));
    EXPECT_TRUE(con->m_ProcessEnabled);

    const struct {
        u32 pressed;
        Lines lines;
        int x;
    } steps[] = {
        {kLeft, {"con.needTextPos(8)"}, 2},  // from the first to the last offered (no "#" yet)
        {kEnter, {"con.initialCrusor(\"Z_\")", "con.initial(\"Z \")"}, 2},
        {kRight, {"con.needTextPos(-8)"}, 3},
        // Enter on "#" deletes; the "#" is withdrawn, so the cursor steps back onto Z.
        {kEnter, {"con.initialCrusor(\"_\")", "con.initial(\" -\")"}, 2},
        {kEnter, {"con.initialCrusor(\"Z_\")", "con.initial(\"Z \")"}, 2},
        {kEnter, {"con.initialCrusor(\"\")", "con.initial(\"ZZ\")"}, 2},
        {kRight | kLeft, {}, 2},  // complete: the cursor stays
        {kEnter, {"con.done", "con.initial(\"ZZ\")", "con.deactivated"}, 2},
        {kEnter, {}, 2},  // no entry running
    };
    for (const auto& step : steps) {
        pad.Frame(*this, step.pressed);
        EXPECT_EQ(rig.TakeLines(), step.lines) << step.pressed;
        EXPECT_EQ(con->m_X, step.x);
    }
    EXPECT_FALSE(con->m_ProcessEnabled);
}

TEST_F(RenderRoad, TheStickMovesOncePerCrossingAndBackDeletes) {
    ASSERT_TRUE(Build(console("XYZ#", 3)));
    rig.WatchAll("con");
    Pad pad;
    rig.Call("con", "getInitial");
    rig.TakeLines();
    for (float stick : {0.95f, 1.0f, 0.95f, 0.5f, 0.91f, -0.95f, -1.0f})
        pad.Frame(*this, 0, stick);
    EXPECT_EQ(rig.TakeLines(),
              (Lines{"con.needTextPos(-8)", "con.needTextPos(-8)", "con.needTextPos(8)"}));
    pad.Frame(*this, kBack);  // nothing to delete
    EXPECT_EQ(rig.TakeLines(), Lines{});
    pad.Frame(*this, kEnter | kBack);  // both act, enter first
    EXPECT_EQ(rig.TakeLines(), (Lines{"con.initialCrusor(\"Y_\")", "con.initial(\"Y -\")",
                                      "con.initialCrusor(\"_\")", "con.initial(\" --\")"}));
    rig.CallText("con", "setName", u"AB");
    EXPECT_EQ(rig.TakeLines(), (Lines{"con.initialCrusor(\"AB_\")", "con.initial(\"AB \")"}));
    rig.Call("con", "cancel");
    EXPECT_EQ(rig.TakeLines(), (Lines{"con.initial(\"\")", "con.deactivated"}));
}

TEST_F(RenderRoad, TheFinalInitialsOutliveTheNextEntry) {
    ASSERT_TRUE(Build(console("XYZ#", 1, "kept = String()\nconnect(con.initial, kept.set)\n")));
    Pad pad;
    rig.Call("con", "getInitial");
    pad.Frame(*this, kEnter);
    pad.Frame(*this, kEnter);
    EXPECT_EQ(DmlTest::utf8(Get<TSStringBase>("kept")->m_Value), "X");
    // A reset empties the console; the name handed out stays.
    Get<InitialsConsole>("con")->Reset();
    EXPECT_TRUE(Get<InitialsConsole>("con")->GetName().IsEmpty());
    EXPECT_EQ(DmlTest::utf8(Get<TSStringBase>("kept")->m_Value), "X");
}

TEST_F(RenderRoad, OutsideSettingsAreHeldToTheConsolesBounds) {
    struct Case {
        const char* chars;
        const char* name;  // set with setName first, or null
    };
    // Nothing to offer: no "#"-only wheel without initials, no empty one.
    for (const Case& c : {Case{"", nullptr}, Case{"#", nullptr}, Case{"", "AB"}}) {
        RenderFresh road;
        ASSERT_TRUE(road.Build(console(c.chars, 3, "ch = DMING()\nconnect(ch.render, con.render)\n")));
        Pad pad;
        road.rig.Call("con", "getInitial");
        if (c.name) road.rig.CallText("con", "setName", u"A");
        road.rig.WatchAll("con");
        road.rig.Call("ch", "setOn");
        for (u32 pressed : {kEnter, kLeft, kRight, kBack}) pad.Frame(road, pressed);
        EXPECT_EQ(road.rig.TakeLines(), Lines{}) << c.chars;
        EXPECT_EQ(road.LitDots(), 0) << c.chars;
    }

    RenderFresh road;
    ASSERT_TRUE(road.Build(console("XYZ#", 40)));
    auto* con = road.Get<InitialsConsole>("con");
    EXPECT_EQ(con->m_InitialLenght, InitialsConsole::kMaxInitials);
    road.rig.CallText("con", "setName", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(DmlTest::utf8(con->GetName()), "ABCDEFGHIJKLMNOP");
    // A cursor past the offered characters is taken modulo their count.
    con->m_X = 9;
    road.rig.WatchAll("con");
    Pad pad;
    road.rig.Call("con", "getInitial");
    road.rig.TakeLines();
    pad.Frame(road, kRight);
    EXPECT_EQ(con->m_X, 1);  // 9 is 0 among X, Y, Z; one to the right
    con->m_X = -7;
    pad.Frame(road, kEnter);
    EXPECT_EQ(DmlTest::utf8(con->GetName()), "Z");  // -7 is 2
    // A saved state may hold any length; a load holds it to the buffer too.
    con->m_InitialLenght = s64(1) << 40;
    const std::vector<u8> state = road.rig.Save();
    ASSERT_TRUE(road.rig.Load(state, true));
    EXPECT_EQ(con->m_InitialLenght, InitialsConsole::kMaxInitials);
}

// Widths from a saved state at the ends of their range render and move the
// wheel without a value past the range (the sanitizer build stops on one).
TEST_F(RenderRoad, WidthsAtTheEndsOfTheirRangeStayInRange) {
    const struct {
        s64 charWidth, selectorWidth;
    } cases[] = {
        {8, -142990327545462709}, {8, INT64_MIN}, {INT64_MIN, 4}, {INT64_MAX, INT64_MAX}, {INT64_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        RenderFresh road;
        ASSERT_TRUE(road.Build(console("XYZ#", 3, "ch = DMING()\nconnect(ch.render, con.render)\n")));
        auto* con = road.Get<InitialsConsole>("con");
        con->m_CharWidth = c.charWidth;
        con->m_SelectorWidth = c.selectorWidth;
        Pad pad;
        road.rig.Call("con", "getInitial");
        road.rig.Call("ch", "setOn");
        road.rig.WatchAll("con");
        for (u32 pressed : {kRight, kLeft, 0u}) pad.Frame(road, pressed);
        EXPECT_EQ(road.rig.TakeLines(), (Lines{"con.needTextPos(" + std::to_string(s64(0 - u64(c.charWidth))) + ")",
                                               "con.needTextPos(" + std::to_string(c.charWidth) + ")"}))
            << c.charWidth << " " << c.selectorWidth;
    }
}

TEST_F(RenderRoad, AnEntrySavedHalfWayGoesOnFromTheLoadedInitials) {
    ASSERT_TRUE(Build(console("XYZ#", 3)));
    Pad pad;
    rig.Call("con", "getInitial");
    pad.Frame(*this, kRight);
    pad.Frame(*this, kEnter);
    const std::vector<u8> state = rig.Save();
    rig.Call("con", "cancel");
    rig.WatchAll("con");
    ASSERT_TRUE(rig.Load(state, true));
    EXPECT_EQ(rig.TakeLines(), (Lines{"con.initialCrusor(\"Y_\")", "con.initial(\"Y -\")"}));
    EXPECT_TRUE(Get<InitialsConsole>("con")->m_ProcessEnabled);
    pad.Frame(*this, kEnter);
    EXPECT_EQ(rig.TakeLines(), (Lines{"con.initialCrusor(\"YY_\")", "con.initial(\"YY \")"}));
}

TEST_F(RenderRoad, TheWheelDrawsOneCharacterPerPlaceAndTheSelectorOverIt) {
    movieFrames["sel"] = 3;
    ASSERT_TRUE(Build(console("XT#", 2,
                              "sel = DotmatrixAnimation()\ncon.selector = sel\ncon.char_width = 6\n"
                              "con.selector_width = 3\ncon.selector_Y = 9\n"
                              "t = DMING_Text()\nt.msg = \"W\"\nt.font = font\nt.x = \"R\"\n"
                              "ch = DMING()\nr = ReplicatorDMING_Interface()\nconnect(ch.render, r.input)\n"
                              "connect(r.Signal1, t.render)\nconnect(r.Signal2, con.render)\n")));
    DotMatrixMovie* selector = Get<DotmatrixAnimation>("sel")->m_Movie;
    rig.Call("con", "getInitial");
    rig.CallText("con", "setName", u"X");  // "#" is offered now
    rig.CallInt("con", "textPos", 2);
    selector->m_Position = 1.0f;
    rig.Call("ch", "setOn");
    Step(0.01f);
    auto* font = Get<TSFont>("font");
    const char* offered = "XT#";
    EXPECT_EQ(Dots(), Expected([&](DotMatrixDevice& d) {
                  const TSDotMatrixTextRef w = DotMatrix::Text(font, DmlTest::text("W"));
                  d.drawText(*w.Get(), 128 - 16, 0, 128 - 16, 0, 16, 32);
                  for (int k = -5; k <= 4; ++k) {
                      const char c = offered[((k % 3) + 3) % 3];
                      int x = 6 * (k + 3) - 2;
                      TSUcs2 one;
                      u16 unit = u16(c);
                      if (c == '#') {
                          unit = 0x00AB;
                          x -= 3;
                      }
                      one.Set(&unit, 1);
                      const TSDotMatrixTextRef glyph = DotMatrix::Text(font, one);
                      d.drawText(*glyph.Get(), x, 9, 0, 0, 42, 32);
                  }
                  d.drawImage(&selector->frame(1), 15, 9, 0, 0, 128, 32);
              }));
    EXPECT_GT(LitDots(), 0);

    // Complete initials: the done text blinks, centred over the 42-dot wheel.
    rig.CallText("con", "setName", u"XT");
    const TSDotMatrixTextRef done = DotMatrix::Text(font, DmlTest::text("Save?"));
    const int left = (42 - done->m_Width) / 2;
    for (int display = 2; display <= 25; ++display) {
        Step(0.01f);
        const bool shown = Get<DMING>("ch")->GetBlinkPhase();
        EXPECT_EQ(display >= 10 && display < 20, shown);
        const TSDotMatrixTextRef w = DotMatrix::Text(font, DmlTest::text("W"));
        EXPECT_EQ(Dots(), Expected([&](DotMatrixDevice& d) {
                      d.drawText(*w.Get(), 128 - 16, 0, 128 - 16, 0, 16, 32);
                      if (shown) d.drawText(*done.Get(), left, 9, left, 9, 42, 32);
                  }))
            << display;
    }
}

TEST(InitialsConsoleOnTheTable, AnEntrySwitchesTheMenuModeAndNudgingAndTakesTheKeys) {
    // A plain text object: the table's reset keeps its value (a "String"
    // would be emptied, leaving the console nothing to offer).
    TableRig rig(TableRig::Minimal() + "chars = StringBase()\nchars.Value = \"AB#\"\n"
                                       "con = InitialsConsole()\ncon.Chars = chars\ncon.initialLenght = 2\n");
    ASSERT_TRUE(rig.Table().IsLoaded());
    rig.Start();
    TSTable& table = rig.Table();
    auto* con = rig.Get<InitialsConsole>("con");
    ASSERT_NE(table.m_NudgeManager, nullptr);
    EXPECT_TRUE(table.m_NudgeManager->m_EnableNudge);
    rig.Play().calls.clear();
    con->OngetInitial();
    EXPECT_FALSE(table.m_NudgeManager->m_EnableNudge);
    ASSERT_EQ(con->Offered().length(), 2) << "A and B: no delete before an initial";

    // The operator menu's keys, frame by frame on the table.
    Pad pad;
    const auto press = [&](u32 keys) {
        pad.node->pressedButtons = keys;
        rig.Frame(1.0f / 60);
        pad.node->pressedButtons = 0;
    };
    const u32 enter = table.m_OperatorMenu->m_EnterMask;
    const u32 back = table.m_OperatorMenu->m_BackMask;
    press(enter);
    EXPECT_EQ(con->GetEnteredLength(), 1) << "enter takes the initial under the cursor";
    press(back);
    EXPECT_EQ(con->GetEnteredLength(), 0) << "back deletes it";
    press(enter);
    press(enter);
    EXPECT_EQ(con->GetEnteredLength(), 2);

    con->Oncancel();
    const std::vector<std::string> modes = rig.Play().Calls("setOperatorMenuMode");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].rfind("setOperatorMenuMode(2", 0), 0u);
    EXPECT_EQ(modes[1].rfind("setOperatorMenuMode(0", 0), 0u);
    EXPECT_FALSE(table.m_NudgeManager->m_EnableNudge);  // stays off until the rules switch it on
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
