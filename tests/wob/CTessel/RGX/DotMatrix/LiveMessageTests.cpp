// Live messages: alignment in the clip, the swing of a text too wide for
// it, the dots they leave, and how they and their timers are saved inline
// (one object per save pass, times relative to the save).
#include "DotMatrixLogicFixture.h"

#include "CTessel/RGX/DotMatrix/DMIEventEntry.h"
#include "CTessel/RGX/DotMatrix/MsgBase.h"

#include <cmath>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::LogicTest;
using DmlTest::text;

// The expected numbers below rest on this font: ten 'X' make 30 dots, ten 'W' make 160 and so
// exceed the 128 dots of the display, and a line with 'T' is 9 dots high. Changing a glyph here
// shifts the positions, widths and swing that the tests compare.
struct MessageTest : LogicTest {
    MessageTest() {
        // 'X' 3 dots on, 'T' 9 dots high; 'W' 16 dots on.
        font = makeFont({{'T', 3, 1, 7}, {'W', 16, 16, 3}, {'X', 3, 1, 1}});
    }
    // The cast is unchecked, so T must be the class that the type name creates; the compiler
    // cannot see a mismatch between the two.
    template <class T>
    T* make(const char* type, const char* name = "m") {
        return static_cast<T*>(TSTarget::Create(&engine, type, name, true));
    }
    // Sets the timer's length and start before Create, because Create is handed the timer and the
    // message takes its m_Length from it. The start is the current logic time, so a test ages the
    // message by moving the engine's clock after this call. With a null clip the text is placed in
    // the whole 128 by 32 display.
    TSPtr<MsgBase> message(const char* txt, const char* h, const char* v, f32 seconds = 4.0f,
                           DotmatrixMessageClip* clip = nullptr) {
        TSPtr<TimerBase> timer(make<SimpleTimer>("SimpleTimer", "m_timer"));
        static_cast<SimpleTimer*>(timer.Get())->m_Length = seconds;
        static_cast<SimpleTimer*>(timer.Get())->m_Start = engine.GetLogicTime();
        TSPtr<MsgBase> m(make<MsgBase>("Msg", "m_msg"));
        m->Create(font, text(txt), timer, TSStr(h), TSStr(v), clip);
        return m;
    }
    TSFont* font = nullptr;
};

// Words leave a margin of one dot at the sides: "Left" gives 1, or 10 + 1 = 11 in the clip with
// offset 10, and "Right" gives 128 - 30 - 1 = 97. "Up" and "Down" have no margin: 0, and 32 - 9 =
// 23. A 'P' followed by a number is a position of its own.
TEST_F(MessageTest, AlignmentInTheClip) {
    DotmatrixMessageClip* clip = make<DotmatrixMessageClip>("DotmatrixMessageClip", "clip");
    clip->m_Offset = 10;
    clip->m_Width = 60;
    struct Case {
        const char* text;
        const char* h;
        const char* v;
        DotmatrixMessageClip* clip;
        f32 x;
        f32 y;
    };
    // Centring keeps the half dot: (128 - 30) / 2 = 49 across, but (32 - 9) / 2 = 11.5 down.
    // Positions are therefore floats and are rounded only for drawing.
    const Case cases[] = {
        {"XXXXXXXXXX", "Center", "Up", nullptr, 49.0f, 0.0f},  // 30 dots wide
        {"XXXXXXXXXX", "Right", "Up", nullptr, 97.0f, 0.0f},
        {"XXXXXXXXXX", "P-5", "Up", nullptr, 0.0f, 0.0f},       // held at the clip's edge
        {"XXXXXXXXXX", "P12", "P7", nullptr, 12.0f, 7.0f},
        {"XXXXXXXXXX", "Left", "Up", clip, 11.0f, 0.0f},
        {"T", "Left", "Down", nullptr, 1.0f, 23.0f},             // 9 dots high
        {"T", "Left", "Center", nullptr, 1.0f, 11.5f},
    };
    for (const Case& c : cases) {
        TSPtr<MsgBase> m = message(c.text, c.h, c.v, 4.0f, c.clip);
        m->Align(root);
        EXPECT_EQ(m->m_PosX, c.x) << c.text << " " << c.h;
        EXPECT_EQ(m->m_PosY, c.y) << c.text << " " << c.v;
        EXPECT_TRUE(m->m_PosValid);
    }
    // Align has not run on these two, so the word is already shortened when the message is
    // created. A plain word is kept as its first letter, while a 'P' position stays whole because
    // its number is needed later; "P-5" keeps its minus sign here and is held at 0 only by Align.
    EXPECT_TRUE(message("X", "WideRight", "Down")->m_Horizontal == "W");
    EXPECT_TRUE(message("X", "P-5", "Down")->m_Horizontal == "P-5");
}

// The text is 160 dots wide in a display of 128, so it cannot stand still and show everything. One
// swing lasts as long as the timer, 4 s, which puts the far end at 2 s.
TEST_F(MessageTest, ATextTooWideSwingsBetweenItsEnds) {
    TSPtr<MsgBase> m = message("WWWWWWWWWW", "Left", "Up");  // 160 dots on a 4 s timer
    EXPECT_EQ(m->m_Length, 4.0f);
    // Draws the message and then scans one row from the left. The buffer is cleared first, since
    // dots left by an earlier position would otherwise be found too. The answer is -1 when the row
    // has no lit dot.
    auto leftmostLitColumn = [&] {
        device->clearPresentBuffer(0);
        m->Display(root);
        for (int x = 0; x < 128; ++x)
            if (dot(x, 1) == 2) return x;
        return -1;
    };
    // Scans what is already in the buffer and draws nothing itself, so the message has to be
    // displayed before this is called.
    auto rightmostLitColumn = [&] {
        for (int x = 127; x >= 0; --x)
            if (dot(x, 1) == 2) return x;
        return -1;
    };
    const f32 start = engine.GetLogicTime();
    EXPECT_EQ(leftmostLitColumn(), 1);  // left-aligned at its start, as "L" stands
    engine.SetLogicTime(start + 2.0f);
    // Called for its drawing, not its answer: it redraws the message at the new time so that the
    // next line scans fresh dots.
    leftmostLitColumn();
    EXPECT_EQ(rightmostLitColumn(), 126);  // right-aligned half a period later, as "R" stands
    // A timer of zero length gives a period of zero, unlike the endless timer below, which gets a
    // fixed period.
    EXPECT_EQ(message("W", "Left", "Up", 0.0f)->m_Length, 0.0f);
    // An endless message swings every 5 s.
    TSPtr<TimerBase> endless(make<EndlessTimer>("EndlessTimer"));
    TSPtr<MsgBase> e(make<MsgBase>("Msg"));
    e->Create(font, text("W"), endless, TSStr("L"), TSStr("U"), nullptr);
    EXPECT_EQ(e->m_Length, 5.0f);
}

// Compares Display with a direct call of the device's text drawing for the same layout and
// position. The vertical position is (32 - 9) / 2 = 11.5, so the two agree only if Display rounds
// as Round does.
TEST_F(MessageTest, AMessageLeavesTheDotsTheDeviceDrawsForTheSameLayout) {
    TSPtr<MsgBase> m = message("XTX", "Center", "Center");
    device->clearPresentBuffer(0);
    m->Display(root);
    // A copy is needed because the same present buffer is cleared and drawn again for the
    // comparison.
    std::vector<u8> shown(device->presentBuffer(), device->presentBuffer() + DotMatrixDevice::kDots);
    device->clearPresentBuffer(0);
    device->drawText(*m->m_TextLayout.Get(), Round(m->m_PosX), Round(m->m_PosY), 0, 0, 128, 32);
    EXPECT_EQ(shown, std::vector<u8>(device->presentBuffer(), device->presentBuffer() + DotMatrixDevice::kDots));
    // Two blank buffers would also be equal, so this makes sure that something was lit.
    EXPECT_NE(std::count(shown.begin(), shown.end(), 2), 0);

    // Without a font it draws nothing and still ends on its timer.
    TSPtr<TimerBase> timer(make<SimpleTimer>("SimpleTimer"));
    static_cast<SimpleTimer*>(timer.Get())->m_Length = 1.0f;
    static_cast<SimpleTimer*>(timer.Get())->m_Start = engine.GetLogicTime();
    TSPtr<MsgBase> bare(make<MsgBase>("Msg"));
    bare->Create(nullptr, text("XX"), timer, TSStr("C"), TSStr("C"), nullptr);
    device->clearPresentBuffer(0);
    bare->Display(root);
    for (int i = 0; i < DotMatrixDevice::kDots; ++i) ASSERT_EQ(device->presentBuffer()[i], 0);
    EXPECT_FALSE(bare->End());
    // 1.5 s is past the timer's 1 s, so the end comes from the clock although there is no font and
    // no text was drawn.
    engine.SetLogicTime(engine.GetLogicTime() + 1.5f);
    EXPECT_TRUE(bare->End());
}

// Setting an equal text keeps the position valid and saves a new layout. A different text is
// measured at once, three 'X' giving 9 dots, while its position stays invalid until the next
// Align.
TEST_F(MessageTest, SetTextLaysOutAgainOnlyForANewText) {
    TSPtr<MsgBase> m = message("X", "Center", "Up");
    m->Align(root);
    m->SetText(text("X"));
    EXPECT_TRUE(m->m_PosValid);
    m->SetText(text("XXX"));
    EXPECT_FALSE(m->m_PosValid);
    EXPECT_EQ(m->m_FullWidth, 9.0f);
}

// ---- saved inline -------------------------------------------------------------------

std::vector<u8> bytes(const u8* data, int n) { return std::vector<u8>(data, data + n); }

// The first reference in a pass is written in full: 0x01, four bytes of id, the length of the type
// name, the name itself and then the rest. A later reference to the same object is 0x00 and the
// same id, 5 bytes, and a null pointer is the single byte 0xFF. The two short forms add 5 + 1 = 6
// bytes after the first object.
TEST_F(MessageTest, ATimerHeldTwiceInAPassIsWrittenOnce) {
    TSDynObjectPVPTimerBase provider;
    TSPtr<TimerBase> timer(make<SimpleTimer>("SimpleTimer", "tm"));
    static_cast<SimpleTimer*>(timer.Get())->m_Length = 2.0f;
    u8 buffer[256] = {};
    // The second round shows that "already written" is remembered per pass: the same timer must
    // come out in full again, or the new buffer would hold a reference to an object it does not
    // contain.
    for (int pass = 0; pass < 2; ++pass) {
        DataBufferIOHandler out(buffer, sizeof buffer);
        // A fresh save pass of the engine.
        std::vector<u8> scratch(64);
        DataBufferIOHandler engineOut(scratch.data(), int(scratch.size()));
        // Saving the engine starts the new pass. Without it the provider would still count the
        // timer as written in the round before.
        engine.Save(engineOut, false);
        provider.SaveValue(out, timer, 0xFFFFFFFFu);
        // Marks where the full object ends, and so where the short reference begins.
        const int first = out.GetPosition();
        provider.SaveValue(out, timer, 0xFFFFFFFFu);
        provider.SaveValue(out, TSPtr<TimerBase>(), 0xFFFFFFFFu);
        ASSERT_GT(first, 5);
        EXPECT_EQ(buffer[0], 0x01) << pass;
        const std::vector<u8> id = bytes(buffer + 1, 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer + 6), buffer[5]), "SimpleTimer");
        EXPECT_EQ(buffer[first], 0x00);
        EXPECT_EQ(bytes(buffer + first + 1, 4), id);
        EXPECT_EQ(buffer[first + 5], 0xFF);
        EXPECT_EQ(out.GetPosition(), first + 6);

        // Loaded back in one pass: one object for both references.
        engine.Load(engineOut = DataBufferIOHandler(scratch.data(), int(scratch.size())), false, false);
        // The reader is limited to the bytes written, not to the whole buffer.
        DataBufferIOHandler in(buffer, out.GetPosition());
        TSPtr<TimerBase> a = provider.LoadValue(&engine, in, 0xFFFFFFFFu);
        TSPtr<TimerBase> b = provider.LoadValue(&engine, in, 0xFFFFFFFFu);
        TSPtr<TimerBase> none = provider.LoadValue(&engine, in, 0xFFFFFFFFu);
        ASSERT_TRUE(a);
        // Both references must lead to one new object, distinct from the timer that was saved. The
        // second read finds it by the id that the first one registered in this load pass.
        EXPECT_EQ(a.Get(), b.Get());
        EXPECT_NE(a.Get(), timer.Get());
        EXPECT_FALSE(none);
        EXPECT_EQ(a->Length(), 2.0f);
        EXPECT_TRUE(a->GetName() == "tm");
    }
}

// Covers a type name that creates nothing and one that creates a real object of the wrong class, a
// message where a timer is wanted. Both must give null.
TEST_F(MessageTest, ObjectsOfAnUnknownOrWrongTypeAreRefused) {
    TSDynObjectPVPTimerBase provider;
    for (const char* type : {"NoSuchType", "Msg"}) {
        // Hand-made data in the full form: the marker 0x01, an id, then the length of the type
        // name, which is 10 for "NoSuchType" and 3 for "Msg".
        std::vector<u8> data = {0x01, 1, 0, 0, 0, u8(std::strlen(type))};
        data.insert(data.end(), type, type + std::strlen(type));
        data.insert(data.end(), {1, 'x', 0x01, 1, 0, 0, 0});
        DataBufferIOHandler in(data.data(), int(data.size()));
        TSPtr<TimerBase> value = provider.LoadValue(&engine, in, 0xFFFFFFFFu);
        EXPECT_FALSE(value) << type;
        // A refused object still has to leave the reader at the end of its data, so that a value
        // following it in a stream would be read from the right place.
        EXPECT_EQ(in.GetRemaining(), 0) << type;
    }
    // As text too: an object of another class is never made (an event made
    // here would enter the event map and leave a dangling entry there).
    TSDynObjectPVPMsgBase messages;
    EXPECT_FALSE(messages.ParseValue(&engine, "[Event]ghost = \n{\n}\n"));
    EXPECT_TRUE(messages.HasError());
    EXPECT_EQ(root->GetEvent("ghost"), nullptr);
    // The same provider is used again after its failure: a parse that succeeds must also clear the
    // error.
    const TSPtr<MsgBase> made = messages.ParseValue(&engine, "[Msg]m = \n{\nKey = \"k\"\n}\n");
    ASSERT_TRUE(made);
    EXPECT_FALSE(messages.HasError());
    EXPECT_TRUE(TSStr(made->GetTypeName()) == "Msg");
}

// Saved at 11 after a start at 10, the message has run for 1 s. Loaded at 20, its start becomes 20
// - 1 = 19, and with a length of 2 s it ends at 21. Storing the absolute start would make it end
// at once after the load.
TEST_F(MessageTest, AMessageSavedDuringPlayKeepsItsAbsoluteStart) {
    engine.SetLogicTime(10.0f);
    TSPtr<MsgBase> m = message("XX", "Left", "Up", 2.0f);
    engine.SetLogicTime(11.0f);
    TSDynObjectPVPMsgBase provider;
    u8 buffer[512] = {};
    DataBufferIOHandler out(buffer, sizeof buffer);
    provider.SaveValue(out, m, 0xFFFFFFFFu);
    // A save without a load (the stored table state) must not end it.
    EXPECT_EQ(m->m_StartTime, 10.0f);
    // The message and its timer each hold a start time, and saving must leave both untouched,
    // since play goes on with the same objects.
    EXPECT_EQ(static_cast<SimpleTimer*>(m->m_Timer.Get())->m_Start, 10.0f);
    EXPECT_FALSE(m->End());

    // Loaded at 20: it had 1 s left.
    engine.SetLogicTime(20.0f);
    std::vector<u8> scratch(64);
    DataBufferIOHandler pass(scratch.data(), int(scratch.size()));
    // Opens the load pass before the provider reads the message, just as the timer test does for
    // its shared references.
    engine.Load(pass, false, false);
    DataBufferIOHandler in(buffer, out.GetPosition());
    TSPtr<MsgBase> loaded = provider.LoadValue(&engine, in, 0xFFFFFFFFu);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_StartTime, 19.0f);
    EXPECT_EQ(loaded->m_FullWidth, 6.0f);  // laid out again
    EXPECT_FALSE(loaded->End());
    // Just past 19 + 2 = 21, which avoids a comparison on the exact boundary.
    engine.SetLogicTime(21.01f);
    EXPECT_TRUE(loaded->End());
}

// The text form is for display: "{ev,7}" is written, but parsing it gives an empty entry. The
// binary form is the one that brings back both event and text.
TEST(DMIEventEntries, TextsSavedFormsAndOrder) {
    TSEngine engine;
    Event* a = static_cast<Event*>(engine.AddObject("Event", "ev", "ev", false));
    TSDMIEventEntryPVP provider;
    const DMIEventEntry entry(a, text("7"));
    EXPECT_TRUE(provider.ToString(&engine, entry) == "{ev,7}");
    EXPECT_TRUE(provider.ToString(&engine, DMIEventEntry()) == "None");
    EXPECT_TRUE(provider.ParseValue(&engine, "{ev,7}") == DMIEventEntry());
    const DMIEventEntry other(a, text("8"));
    // Compare and equality differ on purpose in this check: entries with the same event but other
    // texts tie in order, yet are not equal. A zero from Compare must not be taken as equality.
    EXPECT_EQ(provider.Compare(entry, other), 0);
    EXPECT_FALSE(entry == other);

    u8 buffer[64] = {};
    DataBufferIOHandler out(buffer, sizeof buffer);
    provider.SaveValue(out, entry, 0xFFFFFFFFu);
    DataBufferIOHandler in(buffer, out.GetPosition());
    EXPECT_TRUE(provider.LoadValue(&engine, in, 0xFFFFFFFFu) == entry);
    EXPECT_TRUE(TSStr(provider.GetSignature()) == "DMIEventEntry");
    TSMsgEndPVP msgEnd;
    // Signatures and definitions are compared as exact strings, so a renamed type or changed
    // punctuation shows up here. A map joins its key and value signatures with "->", and a list
    // puts its element in brackets.
    EXPECT_TRUE(msgEnd.GetSignature() == "MsgBase->DMIEventEntry");
    EXPECT_TRUE(msgEnd.GetDefinition(0) == "Map<MsgBase,DMIEventEntry>");
    TSAnimEndPVP animEnd;
    EXPECT_TRUE(animEnd.GetSignature() == "DotmatrixAnimation->DMIEventEntry");
    TSMessageListPVP messages;
    EXPECT_TRUE(messages.GetSignature() == "[MsgBase]");
    EXPECT_TRUE(TSDynObjectPVPMsgBase().GetDefinition(0) == "DynObject(MsgBase)");
    EXPECT_TRUE(TSDynObjectPVPTimerBase().GetSignature() == "TimerBase");
    EXPECT_TRUE(TSObjectPVPDMInterfaceBase().GetDefinition(0) == "ObjectSelector(DMInterfaceBase,True)");
    EXPECT_TRUE(TSObjectPVPTSLightControllerBase().GetDefinition(0) == "ObjectSelector(LightControllerBase,True)");
    EXPECT_TRUE(TSObjectPVPTSStringBase().GetSignature() == "StringBase");
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
