// Message templates: the timer each showing gets, texts with and without
// the data placeholder, the language's font and text, upper-case layouts
// and texts longer than the working lengths.
#include "DotMatrixRoad.h"

#include "dotmatrix_device/DotMatrixFont.h"

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::RoadTest;
using DmlTest::text;
using DmlTest::utf8;

// Asks a template from the test's script for a message, as a showing does. With withAnimation set,
// the script must also have built an animation called "anim", because it is looked up by that
// name.
struct TemplateTest : RoadTest {
    TSPtr<MsgBase> Show(const char* tmpl, const char* data = "", bool withAnimation = false) {
        auto* t = Get<MessageBase>(tmpl);
        return t->GetMsg(withAnimation ? Get<DotmatrixAnimation>("anim") : nullptr, nullptr, text(data));
    }
};

// The template's time picks the timer. Unset, it follows the animation, 24 / 12 = 2 s, or falls
// back to 1 s without one. Zero means endless and a positive time is used as it is; both win over
// an animation that is present.
TEST_F(TemplateTest, EachShowingGetsTheTimerItsTimeAsks) {
    ASSERT_TRUE(Build("anim = DotmatrixAnimation()\nanim.fps = 12.0\n"
                      "video = Message()\nvideo.msg = \"V\"\n"
                      "zero = Message()\nzero.msg = \"Z\"\nzero.time = 0.0\n"
                      "timed = Message()\ntimed.msg = \"T\"\ntimed.time = 3.5\ntimed.ReplaceOnly = True\n"));
    struct Case {
        const char* tmpl;
        bool withAnimation;
        const char* timerType;
        f32 length;
    };
    const Case cases[] = {
        {"video", true, "VideoTimer", 2.0f},  // 24 frames at 12 fps
        {"video", false, "SimpleTimer", 1.0f},
        {"zero", true, "EndlessTimer", 100000000.0f},
        {"timed", true, "SimpleTimer", 3.5f},
    };
    // The names of message and timer are built from the template's name, such as "video_msg" and
    // "video_timer", while the key is the bare name. ReplaceOnly is copied from the template, so
    // it is true for "timed" alone.
    for (const Case& c : cases) {
        const TSPtr<MsgBase> m = Show(c.tmpl, "", c.withAnimation);
        ASSERT_TRUE(m) << c.tmpl;
        ASSERT_TRUE(m->m_Timer) << c.tmpl;
        EXPECT_EQ(std::string(m->m_Timer->GetTypeName().GetData()), c.timerType) << c.tmpl;
        EXPECT_EQ(m->m_Timer->Length(), c.length) << c.tmpl;
        EXPECT_EQ(std::string(m->m_Timer->GetName().GetData()), std::string(c.tmpl) + "_timer");
        EXPECT_EQ(std::string(m->GetName().GetData()), std::string(c.tmpl) + "_msg");
        EXPECT_TRUE(m->m_Key == TSStr(c.tmpl));
        EXPECT_EQ(m->m_ReplaceOnly, std::string(c.tmpl) == "timed");
    }
    // The qualified call skips virtual dispatch and reaches the base implementation, which makes
    // no message.
    EXPECT_FALSE(Get<MessageBase>("video")->MessageBase::GetMsg(nullptr, nullptr, TSUcs2()));
}

// The names of a showing's objects are kept once: however many messages a
// session shows, the engine's memory stays where the first showings left it.
TEST_F(TemplateTest, ShowingsKeepTheEnginesMemoryFlat) {
    ASSERT_TRUE(Build("timed = Message()\ntimed.msg = \"T\"\ntimed.time = 3.5\n"
                      "scroll = ScrolledMessage()\nscroll.msg = \"S\"\n"));
    // One showing of each template comes before the measurement, because the first one stores the
    // names that later showings share. Measured earlier, that single allocation would look like
    // growth.
    Show("timed");
    Show("scroll");
    const size_t warm = rig.Engine().GetAllocator().GetBytesAllocated();
    for (int i = 0; i < 50000; ++i) {
        // Each returned message is a temporary and is released at the end of the statement, along
        // with the references it holds. Whatever still adds up over the loop has therefore been
        // kept by the engine.
        ASSERT_TRUE(Show("timed"));
        ASSERT_TRUE(Show("scroll"));
    }
    // The comparison is exact, so even one byte kept per showing would fail it.
    EXPECT_EQ(rig.Engine().GetAllocator().GetBytesAllocated(), warm);
    EXPECT_EQ(std::string(Show("timed")->GetName().GetData()), "timed_msg");
}

// '$' marks the place for the data. A text without it ignores the data, and a percent sign in the
// template is ordinary text: "50% OFF" comes out unchanged even though "7" is passed.
TEST_F(TemplateTest, TheDataFillsThePlaceholderOnly) {
    ASSERT_TRUE(Build("bonus = Message()\nbonus.msg = \"BONUS $\"\n"
                      "plain = Message()\nplain.msg = \"50% OFF\"\n"
                      "only = Message()\nonly.msg = \"$\"\n"
                      "twice = Message()\ntwice.msg = \"$ $ %7\"\n"));
    EXPECT_EQ(utf8(Show("bonus", "7")->m_Txt), "BONUS 7");
    EXPECT_EQ(utf8(Show("plain", "7")->m_Txt), "50% OFF");
    EXPECT_EQ(utf8(Show("only", "12")->m_Txt), "12");
    // With two placeholders and a "%7" in the text there is still one argument. The check is that
    // 'Q' does not appear twice; the rest of the text is left open.
    const std::string twice = utf8(Show("twice", "Q")->m_Txt);
    EXPECT_EQ(twice.find('Q'), twice.rfind('Q')) << twice;  // the one argument, once
}

// The current language is "lang_GER", so a template's font_lang_GER is preferred and the text
// "GREET" is looked up as "HALLO". Template "u" has no such font and keeps its plain one.
TEST_F(TemplateTest, LanguageFontAndTextFollowTheSwitch) {
    RigHost& host = rig.Host();
    host.english["LANG_LANG"] = u"lang_ENG";
    host.current["LANG_LANG"] = u"lang_GER";
    host.english["GREET"] = u"HELLO";
    host.current["GREET"] = u"HALLO";
    ASSERT_TRUE(Build("german = Font()\ngerman.font_file = \"font\"\n"
                      "t = Message()\nt.msg = \"GREET\"\nt.font = font\nt.font_lang_GER = german\n"
                      "u = Message()\nu.msg = \"GREET\"\nu.font = font\n"));
    EXPECT_EQ(utf8(Show("t")->m_Txt), "HALLO");
    EXPECT_EQ(Show("t")->m_Font, Get<TSFont>("german"));
    EXPECT_EQ(Show("u")->m_Font, Get<TSFont>("font"));  // no font for the language: the template's
    // Held across the switch to show that a message owns its finished text; the new language
    // applies to messages made afterwards.
    const TSPtr<MsgBase> before = Show("t");
    rig.Engine().SetDotmatrixLocalisation(false);
    EXPECT_EQ(utf8(before->m_Txt), "HALLO");  // made already: unchanged
    EXPECT_EQ(utf8(Show("t")->m_Txt), "HELLO");
    EXPECT_EQ(Show("t")->m_Font, Get<TSFont>("font"));  // English has no font of its own here
    // Localisation is switched on again first, so that the English text checked below can come
    // only from the host's own setting.
    rig.Engine().SetDotmatrixLocalisation(true);
    host.localised = false;  // the host does not localise: English
    // The host's flag was changed behind the template's back, so the template is reset to take it
    // in. The engine's switch above needed no such call.
    Get<MessageBase>("t")->Reset();
    EXPECT_EQ(utf8(Show("t")->m_Txt), "HELLO");
    host.localised = true;
}

// The message keeps the text as written, "x", and upper case is applied while the layout is made.
// Code that compares message texts therefore sees the original spelling.
TEST_F(TemplateTest, AllCapsUpperCasesTheLayoutOnly) {
    ASSERT_TRUE(Build("font.AllCaps = True\nt = Message()\nt.msg = \"x\"\nt.font = font\n"));
    const TSPtr<MsgBase> m = Show("t");
    EXPECT_EQ(utf8(m->m_Txt), "x");
    // Asserted before the first entry is read, since an empty layout would have none.
    ASSERT_EQ(m->m_TextLayout->m_Count, 1u);
    EXPECT_EQ(m->m_TextLayout->m_Entries[0].image, Get<TSFont>("font")->m_Font->findGlyph('X')->image);
}

// Three limits apply one after another: the template's expanded text, the text after the data is
// filled in, and the characters of a layout. Each test text is longer than its limit or grows when
// filled, and must be cut, not written past the end.
TEST_F(TemplateTest, LongTextsAreCutAtTheWorkingLengths) {
    ASSERT_TRUE(Build(std::string("dollars = Message()\ndollars.msg = \"") + std::string(700, '$') +
                      "\"\ndollars.font = font\n"
                      "long = Message()\nlong.msg = \"" + std::string(1500, 'X') + "$\"\nlong.font = font\n"));
    auto* dollars = Get<MessageBase>("dollars");
    EXPECT_LE(dollars->m_ActiveText.GetLength(), unsigned(MessageBase::kMaxExpanded));
    // Forty characters for a placeholder make the filled text much longer than the template, which
    // puts the second limit to work.
    const TSPtr<MsgBase> a = Show("dollars", std::string(40, 'D').c_str());
    EXPECT_LE(a->m_Txt.GetLength(), unsigned(MessageBase::kMaxFormatted));
    // Equality, not just an upper bound: 1500 'X' and a '$' fill the working length completely, so
    // the cut falls exactly at the limit.
    EXPECT_EQ(Get<MessageBase>("long")->m_ActiveText.GetLength(), unsigned(MessageBase::kMaxExpanded));
    const TSPtr<MsgBase> b = Show("long", "D");
    EXPECT_LE(b->m_TextLayout->m_Count, unsigned(TSFont::kMaxLayoutChars));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
