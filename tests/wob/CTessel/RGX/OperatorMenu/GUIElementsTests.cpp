// The menu elements on a running operator menu: tags, menus and item
// folders, timed messages, questions, the texts they look up, and the dots
// each page leaves on the display.
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "CTessel/RGX/OperatorMenu/GUIMessage.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "rig/MenuRig.h"
#include "rig/TableCalls.h"
#include "shell/Applet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

std::u16string u16(const TSUcs2& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetData()), text.GetLength());
}

// "top" (tag T) lists n entries through a replicator; "m" with entries
// below it when asked.
std::string menuOf(int n, const std::string& more = "") {
    // Entry eN hangs on rep.SignalN, so elements in `more` that join the same replicator start at
    // Signal n+1, as "sub" does on Signal14 after 13 entries. All of them together have to fit the
    // replicator's 32 outputs.
    std::string d = "top = GUIMenu()\ntop.EntryName = \"top\"\ntop.tag = \"T\"\nconnect(om.Childs, top.parent)\n"
                    "rep = ReplicatorFocus()\nconnect(top.Childs, rep.input)\n";
    for (int i = 1; i <= n; ++i) {
        const std::string e = "e" + std::to_string(i);
        d += e + " = GUIEntry()\n" + e + ".EntryName = \"" + e + "\"\nconnect(rep.Signal" + std::to_string(i) + ", " +
             e + ".parent)\n";
    }
    // `more` comes last, so it can also assign a property again: the page test replaces the tag
    // "T" with "Tg" and renames e2 this way.
    return d + more;
}

TEST(MenuTags, TheMenusTagTwoBlanksAndTheSelectedIndex) {
    MenuRig rig(menuOf(13, "sub = GUIMenu()\nsub.tag = \"S\"\nconnect(rep.Signal14, sub.parent)\n"
                           "deep = GUIFolderElement()\nconnect(sub.Childs, deep.parent)\n"
                           "page = GUIFolderElement()\nconnect(rep.Signal15, page.parent)\n"));
    auto* top = rig.Get<GUIMenu>("top");
    // The selection is set directly, without presses. The index is counted from 0 and written with
    // two digits, so 3 reads "03" and 12 reads "12".
    top->m_Act = 3;
    EXPECT_EQ(u16(rig.Get<GUIFolderElement>("page")->GetTag()), u"T  03");
    EXPECT_EQ(u16(rig.Get<GUIMenu>("sub")->GetTag()), u"S");
    EXPECT_EQ(u16(rig.Get<GUIFolderElement>("deep")->GetTag()), u"S  00");  // its menu's tag only
    // An entry leaves out its menu's tag and keeps the blanks and the index, because the menu's
    // page draws its own tag just in front of the selected child's.
    EXPECT_EQ(u16(rig.Get<GUIEntry>("e1")->GetTag()), u"  03");
    top->m_Act = 12;
    EXPECT_EQ(u16(rig.Get<GUIFolderElement>("page")->GetTag()), u"T  12");
    EXPECT_EQ(u16(rig.Get<GUIEntry>("e1")->GetTag()), u"  12");
    // An element below the menu itself: the menu's (empty) tag.
    EXPECT_EQ(u16(top->GUIElement::GetTag()), u"  00");
    // Without a parent there is no menu to ask for a tag or an index, so the text is empty and not
    // "  00".
    GUIFolderElement loose;
    EXPECT_EQ(u16(loose.GetTag()), u"");
}

TEST(Menus, LeftAndRightWrapAndTheDefaultSelects) {
    MenuRig rig(menuOf(3));
    rig.Open();
    auto* top = rig.Get<GUIMenu>("top");
    // 0x40 is left and 0x20 is right. Left from index 0 of three wraps to 2, and right from 2
    // wraps to 0.
    rig.Press(0x40);
    EXPECT_EQ(top->m_Act, 2);
    rig.Press(0x20);
    EXPECT_EQ(top->m_Act, 0);
    struct Case {
        s64 byDefault;
        int before;
        int after;
    };
    // A default past the end is held at the last child: 5 gives 2. A negative one and kNoDefault
    // leave the selection as it was. The last two rows need a comparison in 64 bits: cut to 32
    // bits, 4294967295 would become -1 and 4294967296 would become 0, and neither would select 2.
    const Case cases[] = {{5, 0, 2}, {1, 0, 1}, {-1, 1, 1}, {GUIMenu::kNoDefault, 2, 2}, {4294967295LL, 0, 2},
                          {4294967296LL, 1, 2}};
    for (const Case& c : cases) {
        top->m_Default = c.byDefault;
        top->m_Act = c.before;
        top->TakeFocus();
        EXPECT_EQ(top->m_Act, c.after) << c.byDefault;
    }
}

TEST(Menus, EnterFocusesTheSelectedChildAndAMenuWithoutChildrenRefuses) {
    ProbeJournal journal;
    // "sub" has no children of its own, which makes it the menu that refuses Enter further down.
    // Its "focused" signal shows that focus arrived by the normal way.
    MenuRig rig(menuOf(2, "sub = GUIMenu()\nconnect(rep.Signal3, sub.parent)\np = SignalProbe()\n"
                          "connect(e2.activated, p.void)\nf = SignalProbe()\nconnect(sub.focused, f.void)\n"));
    rig.Open();
    rig.Press(0x20);
    rig.Press(0x1);
    EXPECT_EQ(journal.Take(), Lines{"p.void"});
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));  // an entry leaves the focus with its menu
    rig.Press(0x20);
    rig.Press(0x1);
    EXPECT_EQ(journal.Take(), Lines{"f.void"});
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("sub"));
    // Drops the sounds of the presses that led here, so that the list below holds those made
    // inside "sub" alone.
    MenuSoundProbe::Journal().clear();
    rig.Press(0x1);
    rig.Press(0x40);
    // Enter has no child to go to and fails, while left on the same empty menu still counts as a
    // move and plays its ordinary sound.
    EXPECT_EQ(MenuSoundProbe::Journal(), (Lines{"play s_failed", "play s_left"}));
    rig.Press(0x2);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));
}

// The folder's default is set to 0 on purpose: were it applied on each visit, the second visit
// below would land on p1 and not on p4, the page left last.
const char* const kFolder = "top = GUIMenu()\nconnect(om.Childs, top.parent)\n"
                            "f = GUIItemFolder()\nf.default = 0\nconnect(top.Childs, f.parent)\n"
                            "rep = ReplicatorFocus()\nconnect(f.Childs, rep.input)\n"
                            "p1 = GUIFolderElement()\np2 = GUIFolderElement()\np3 = GUIFolderElement()\n"
                            "p4 = GUIFolderElement()\np4.EntryName = \"fourth\"\n"
                            "connect(rep.Signal1, p1.parent)\nconnect(rep.Signal2, p2.parent)\n"
                            "connect(rep.Signal3, p3.parent)\nconnect(rep.Signal4, p4.parent)\n";

TEST(ItemFolders, PagesWrapAndBackLandsOnTheFoldersParent) {
    MenuRig rig(kFolder);
    rig.Open();
    // Enter on "top" selects the folder, which hands the focus on to its current page, so p1 and
    // not "f" ends up in focus.
    rig.Press(0x1);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("p1"));
    rig.Press(0x40);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("p4"));
    rig.Press(0x20);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("p1"));
    rig.Press(0x40);
    // Back from a page goes past the folder to the folder's own parent. Stopping at the folder
    // would not do, since a folder that takes focus passes it on to a page.
    rig.Press(0x2);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));
    // The folder keeps its page between visits (its default is not applied).
    rig.Press(0x1);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("p4"));
    // Its page line: "<page>-<pages> : <name>".
    EXPECT_EQ(rig.Dots(), rig.Expected({{u"4-4 : fourth", 0, 0}}));
}

// Here the folder hangs directly below the operator menu, so opening already lands on its first
// page and two presses to the right reach the third.
TEST(ItemFolders, TheThirdOfSevenDrawsItsPageLine) {
    std::string d = "top = GUIItemFolder()\nconnect(om.Childs, top.parent)\nrep = ReplicatorFocus()\n"
                    "connect(top.Childs, rep.input)\n";
    for (int i = 1; i <= 7; ++i) {
        const std::string e = "p" + std::to_string(i);
        d += e + " = GUIFolderElement()\n" + e + ".EntryName = \"item\"\nconnect(rep.Signal" + std::to_string(i) +
             ", " + e + ".parent)\n";
    }
    MenuRig rig(d);
    rig.Open();
    rig.Press(0x20);
    rig.Press(0x20);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("p3"));
    const std::vector<u8> dots = rig.Dots();
    EXPECT_EQ(dots, rig.Expected({{u"3-7 : item", 0, 0}}));
    // A counter-check: a text of the same form with another name must leave different dots,
    // otherwise the equality above would prove little about what was drawn.
    EXPECT_NE(dots, rig.Expected({{u"3-7 : ITEMS", 0, 0}}));
}

// "ask" (a question) and "msg" (a message) are shown through the menu's
// entries "showMsg" and "showAsk".
std::string shownBy(const std::string& element) {
    // showMsg is the first entry and is selected on opening; showAsk needs one press to the right
    // first. `element` must define both "msg" and "ask", because the connections after it name
    // both, even in a test that uses one of them.
    return "top = GUIMenu()\nconnect(om.Childs, top.parent)\nrep = ReplicatorFocus()\nconnect(top.Childs, rep.input)\n"
           "showMsg = GUIEntry()\nconnect(rep.Signal1, showMsg.parent)\n"
           "showAsk = GUIEntry()\nconnect(rep.Signal2, showAsk.parent)\n" +
           element +
           "connect(showMsg.activated, msg.setFocus)\nconnect(showAsk.activated, ask.setFocus)\n"
           "done = SignalProbe()\ncancel = SignalProbe()\nyes = SignalProbe()\nno = SignalProbe()\n"
           "connect(msg.done, done.void)\nconnect(msg.cancel, cancel.void)\n"
           "connect(ask.True, yes.void)\nconnect(ask.False, no.void)\n";
}

const char* const kElements = "msg = GUIMessage()\nmsg.Line2 = \"hello\"\nmsg.MinTime = 0.5\nmsg.MaxTime = 2.0\n"
                              "ask = GUIQuestion()\nask.Line1 = \"sure\"\nask.TrueTxt = \"yes\"\n"
                              "ask.FalseTxt = \"no\"\n";

TEST(Messages, PressesBeforeMinTimeAreRefusedAndMaxTimeClosesIt) {
    struct Case {
        const char* what;
        float pressAt;
        Lines signals;
        Lines sounds;
        const char* focus;
    };
    // MinTime is 0.5 s, so 0.3 s is too early and 0.6 s is accepted. The expected sounds begin
    // with s_enter, from the press that showed the message. A refused press plays s_failed and
    // leaves the message up; an accepted one signals cancel, not done.
    const Case cases[] = {
        {"a press at 0.3 s", 0.3f, {}, {"play s_enter", "play s_failed"}, "msg"},
        {"a press at 0.6 s", 0.6f, {"cancel.void"}, {"play s_enter", "play s_right"}, "top"},
    };
    for (const Case& c : cases) {
        ProbeJournal journal;
        MenuRig rig(shownBy(kElements));
        rig.Open();
        rig.Press(0x1);  // the message takes focus at this frame's logic time
        ASSERT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("msg")) << c.what;
        // Time passes without a press up to one frame short of pressAt; the frame of the press
        // itself brings it to the full value.
        rig.Frame(0, 0.0f, c.pressAt - MenuRig::kFrame);
        rig.Press(0x20);
        EXPECT_EQ(journal.Take(), c.signals) << c.what;
        EXPECT_EQ(MenuSoundProbe::Journal(), c.sounds) << c.what;
        EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find(c.focus)) << c.what;
    }
    // Without a press: "done" in the first frame drawn after 2.0 s, and the
    // focus back where the message was shown from.
    ProbeJournal journal;
    MenuRig rig(shownBy(kElements));
    rig.Open();
    rig.Press(0x1);
    const float start = rig.Table().GetLogicTime();
    float closedAfter = -1.0f;
    // The loop is bounded so that a message that does not close fails the checks below, with
    // closedAfter still at -1, and does not hang the test.
    for (int i = 0; i < 200 && closedAfter < 0.0f; ++i) {
        rig.Idle(1);
        const Lines lines = journal.Take();
        if (lines.empty()) continue;
        EXPECT_EQ(lines, Lines{"done.void"});
        closedAfter = rig.Table().GetLogicTime() - start;
    }
    EXPECT_GT(closedAfter, 2.0f);
    // One frame earlier the time was not yet past MaxTime. Together with the check above, this
    // pins the closing to the first frame beyond 2.0 s.
    EXPECT_LE(closedAfter - MenuRig::kFrame, 2.0f);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));
}

TEST(Messages, LinesAreCentredAndTimesThatAreNoNumbersCloseAtOnce) {
    // The question has no texts and is there because the connections in shownBy name "ask".
    MenuRig rig(shownBy("msg = GUIMessage()\nmsg.Line2 = \"one\"\nmsg.MaxTime = 10.0\n"
                        "ask = GUIQuestion()\n"));
    rig.Open();
    rig.Press(0x1);
    auto* msg = rig.Get<GUIMessage>("msg");
    ASSERT_EQ(rig.Menu().m_FocusedElement, msg);
    EXPECT_EQ(msg->m_LineCount, 1);
    const int w = rig.Width(u"one");
    // Centres the text in 126 dots and rounds halves up: a text 15 dots wide gives 55.5 + 0.5, so
    // x is 56.
    const int xo = int((126.0f - float(w)) / 2.0f + 0.5f);
    // A single line is drawn at height 20 whichever of the four it was set as; "one" is Line2 but
    // does not take the second row here.
    EXPECT_EQ(rig.Dots(), rig.Expected({{u"one", xo, 20}}));
    // Four lines at 0, 8, 16 and 24.
    for (const char* line : {"Line1", "Line3", "Line4"}) msg->m_Lines[line[4] - '1'].Set(Qe::PureString("WW"));
    auto* top = rig.Get<GUIMenu>("top");
    // A closing message gives the focus back to the element it was shown from. "msg" is still in
    // focus at this point, so "top" is put back first; otherwise the later checks for "top" would
    // have nothing to return to.
    rig.Menu().m_FocusedElement = top;
    msg->TakeFocus();
    rig.Idle(1);
    EXPECT_EQ(msg->m_LineCount, 4);
    const int ww = rig.Width(u"WW");
    const int xw = int((126.0f - float(ww)) / 2.0f + 0.5f);
    EXPECT_EQ(rig.Dots(), rig.Expected({{u"WW", xw, 0}, {u"one", xo, 8}, {u"WW", xw, 16}, {u"WW", xw, 24}}));
    // A minimum or maximum time that is no number counts as 0.
    msg->m_MinTime = std::numeric_limits<float>::quiet_NaN();
    rig.Idle(1);
    // MaxTime is still 10 s here, so it is this press that closes the message, which a minimum
    // time counted as 0 allows.
    rig.Press(0x1);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));
    msg->m_MaxTime = std::numeric_limits<float>::infinity();
    msg->TakeFocus();
    // Taking focus does not close the message, even with a maximum time that counts as 0; the next
    // frame does, as the last check shows.
    EXPECT_EQ(rig.Menu().m_FocusedElement, msg);
    rig.Idle(1);
    EXPECT_EQ(rig.Menu().m_FocusedElement, top);
}

TEST(Questions, AnswersAndRefusals) {
    struct Case {
        const char* what;
        std::vector<u32> presses;
        Lines signals;
        Lines sounds;
    };
    // The default answer is true, so Enter alone gives "yes" and back gives "no". In the last row
    // right fails on true, left goes to false, left fails there, right returns to true, and Enter
    // answers "yes". There is no wrapping between the two answers, unlike in a menu.
    const Case cases[] = {
        {"back answers the opposite of the default", {0x2}, {"no.void"}, {"play s_back"}},
        {"enter answers the default", {0x1}, {"yes.void"}, {"play s_enter"}},
        {"left then enter", {0x40, 0x1}, {"no.void"}, {"play s_left", "play s_enter"}},
        {"right on true is refused", {0x20, 0x40, 0x40, 0x20, 0x1}, {"yes.void"},
         {"play s_failed", "play s_left", "play s_failed", "play s_right", "play s_enter"}},
    };
    for (const Case& c : cases) {
        ProbeJournal journal;
        MenuRig rig(shownBy(kElements));
        rig.Open();
        // Moves from showMsg to showAsk, the second entry; the next press then shows the question.
        rig.Press(0x20);
        rig.Press(0x1);
        ASSERT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("ask")) << c.what;
        // Removes the sounds of the two presses that led to the question, so each row lists the
        // sounds of its own presses.
        MenuSoundProbe::Journal().clear();
        for (u32 bits : c.presses) rig.Press(bits);
        EXPECT_EQ(journal.Take(), c.signals) << c.what;
        EXPECT_EQ(MenuSoundProbe::Journal(), c.sounds) << c.what;
        EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top")) << c.what;
    }
}

TEST(Pages, EachPageLeavesExactlyTheDotsOfItsTexts) {
    MenuRig rig(menuOf(2, "top.tag = \"Tg\"\ne2.EntryName = \"second entry\"\n"));
    rig.Open();
    rig.Press(0x20);  // blink phase on: ticks restart at the press
    // Name at (0, 0); tag at (0, 10); the child's tag and name blinking.
    const int x1 = rig.Width(u"Tg") + 3;
    // Each text starts where the one before it ended plus 3 dots, the gap that TextAt adds to its
    // answer. The child's name is set 4 dots further on, hence x2 + 4 below.
    const int x2 = x1 + rig.Width(u"  01") + 3;
    const std::vector<MenuRig::Draw> page = {
        {u"top", 0, 0}, {u"Tg", 0, 10}, {u"  01", x1, 10}, {u"second entry", x2 + 4, 10}};
    EXPECT_EQ(rig.Dots(), rig.Expected(page));
    // Blink off from tick 22 to 43: the child's line is gone.
    rig.Idle(23);
    // The menu's name and tag do not blink and stay; the child's tag and name go together.
    EXPECT_EQ(rig.Dots(), rig.Expected({page[0], page[1]}));
    // 23 and 22 frames make 45 since the press, just past the end of the dark phase at 43, so the
    // child's line is back.
    rig.Idle(22);
    EXPECT_EQ(rig.Dots(), rig.Expected(page));

    // A question: its lines steady, the selected answer blinking.
    MenuRig asked(shownBy(kElements));
    asked.Open();
    asked.Press(0x20);
    asked.Press(0x1);
    const std::vector<MenuRig::Draw> question = {{u"sure", 0, 0}, {u"", 0, 8}, {u"yes", 64, 22}, {u"no", 4, 22}};
    EXPECT_EQ(asked.Dots(), asked.Expected(question));
    asked.Idle(23);
    // "yes" is the selected answer and disappears in the dark phase, while "no" and the question
    // stay. The empty second line leaves no dots, so it can be missing from this list.
    EXPECT_EQ(asked.Dots(), asked.Expected({question[0], question[3]}));
}

TEST(MenuTexts, TheLocalisationSwitchChoosesTheTable) {
    struct Case {
        bool localisation;
        const char* language;  // "pol": the host does not localise
        std::map<std::string, std::string> english, current;
        std::u16string shown;
    };
    // With the switch off the current language's table is not consulted, even when English lacks
    // the key; the key itself is then shown. With it on, a key missing from the current table
    // falls back to English.
    const Case cases[] = {
        {false, "ger", {{"top", "Main"}}, {{"top", "Haupt"}}, u"Main"},
        {false, "ger", {}, {{"top", "Haupt"}}, u"top"},
        {true, "ger", {{"top", "Main"}}, {{"top", "Haupt"}}, u"Haupt"},
        {true, "ger", {{"top", "Main"}}, {}, u"Main"},
        {true, "pol", {{"top", "Main"}}, {{"top", "Haupt"}}, u"Main"},
    };
    // The language is global to the program. It is kept as a copy of its characters, so that the
    // SetLanguage calls below cannot change what is restored at the end.
    const std::string saved(gApplet.GetLanguage().data(), size_t(gApplet.GetLanguage().length()));
    for (const Case& c : cases) {
        gApplet.SetLanguage(Qe::PureString(c.language));
        MenuRig rig(menuOf(0));
        rig.Rig().SetStrings(c.english, c.current);
        rig.Table().SetDotmatrixLocalisation(c.localisation);
        rig.Open();
        rig.Idle(1);
        // menuOf(0) gives a menu without entries, so its page holds the name and the tag with no
        // child's line after them.
        EXPECT_EQ(rig.Dots(), rig.Expected({{c.shown, 0, 0}, {u"T", 0, 10}}))
            << c.localisation << " " << c.language << " " << std::string(c.shown.begin(), c.shown.end());
    }
    gApplet.SetLanguage(Qe::PureString(saved.data(), int(saved.size())));
}

} }  // namespace QE_TEST_FILE_SCOPE
