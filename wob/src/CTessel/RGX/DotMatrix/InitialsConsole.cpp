/*
 * Lets a player enter initials by turning a wheel of characters on the dot-matrix display.
 * OngetInitial starts an entry and enables processing; Process then reads the controller, moves
 * the cursor m_X and adds to or shortens m_Entered, and Off ends the entry. m_Entered is the
 * working text and m_Name the copy that is displayed, saved and sent out, so a change to the first
 * is followed by EnteredChanged and DisplayInitial. Onrender draws the wheel from the same cursor
 * and the same offered characters that Process uses.
 */
#include "CTessel/RGX/DotMatrix/InitialsConsole.h"

#include "CTessel/Common/TSCommonObjects1/StringObjects.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/DotMatrix/DMING.h"
#include "CTessel/RGX/DotMatrix/DMING_Text.h"
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "shell/Controller.h"

#include <algorithm>

unsigned InitialsConsole::SignalneedTextPosIndex = 0;
unsigned InitialsConsole::SignalinitialIndex = 0;
unsigned InitialsConsole::SignalinitialCrusorIndex = 0;
unsigned InitialsConsole::SignalactivatedIndex = 0;
unsigned InitialsConsole::SignaldeactivatedIndex = 0;
unsigned InitialsConsole::SignaldoneIndex = 0;

namespace {

// Wheel positions are drawn on the 128-dot display: a wider wheel shows
// nothing more, so the loop over its positions stays bounded whatever a
// description says.
constexpr s64 kMaxSideWidth = 128;

} // namespace

TSTargetDesc* InitialsConsole::GetDescStatic() {
    return TSDescribeClassOnce<InitialsConsole>(TSTarget::GetDescStatic(), "InitialsConsole");
}

void InitialsConsole::Describe(TSTargetDesc& desc) {
    using C = InitialsConsole;
    static TSBoolPVP original, enabled;
    static TSUcs2PVP name;
    static TSIntPVP number;
    static TSObjectPVPTSStringBase chars;
    static TSObjectPVPTSFont font;
    static TSObjectPVPDotmatrixAnimation selector;
    static TSInt64PVP charWidth, selectorWidth, selectorY, initialLenght;
    static TSUcs2PVP guide, doneText;
    static TSFloatPVP timeout;
    // Runs once, as the providers are static. A char_width of 8 and a selector_width of 4 give a
    // wheel (2 x 4 + 1) x 8 = 72 dots wide in Onrender.
    static const bool defaults = [] {
        number.SetDefaultValue(0);
        charWidth.SetDefaultValue(8);
        selectorWidth.SetDefaultValue(4);
        selectorY.SetDefaultValue(18);
        guide.SetDefaultValue("Enter Initials");
        timeout.SetDefaultValue(45.0f);
        initialLenght.SetDefaultValue(3);
        doneText.SetDefaultValue("Save?");
        return true;
    }();
    (void)defaults;
    DescribeProcessing(desc, original, enabled);
    desc.AddProperty("Name", TSBindSetter<&C::SetName>(), TSBindGetter<&C::m_Name>(), &name, 3);
    desc.AddProperty("Pos", TSBindSetter<&C::SetPos>(), TSBindGetter<&C::m_Pos>(), &number, 3);
    desc.AddProperty("X", TSBindSetter<&C::SetX>(), TSBindGetter<&C::m_X>(), &number, 3);
    desc.AddProperty("Chars", TSBindSetter<&C::SetChars>(), TSBindGetter<&C::m_Chars>(), &chars, 2);
    desc.AddProperty("selectableFont", TSBindSetter<&C::SetselectableFont>(), TSBindGetter<&C::m_SelectableFont>(),
                     &font, 2);
    desc.AddProperty("selector", TSBindSetter<&C::Setselector>(), TSBindGetter<&C::m_Selector>(), &selector, 2);
    desc.AddProperty("char_width", TSBindSetter<&C::Setchar_width>(), TSBindGetter<&C::m_CharWidth>(), &charWidth, 2);
    desc.AddProperty("selector_width", TSBindSetter<&C::Setselector_width>(), TSBindGetter<&C::m_SelectorWidth>(),
                     &selectorWidth, 2);
    desc.AddProperty("selector_Y", TSBindSetter<&C::Setselector_Y>(), TSBindGetter<&C::m_SelectorY>(), &selectorY, 2);
    desc.AddProperty("Guide1", TSBindSetter<&C::SetGuide1>(), TSBindGetter<&C::m_Guide1>(), &guide, 2);
    desc.AddProperty("timeout", TSBindSetter<&C::Settimeout>(), TSBindGetter<&C::m_Timeout>(), &timeout, 2);
    desc.AddProperty("initialLenght", TSBindSetter<&C::SetinitialLenght>(), TSBindGetter<&C::m_InitialLenght>(),
                     &initialLenght, 2);
    desc.AddProperty("initialDoneTxt", TSBindSetter<&C::SetinitialDoneTxt>(), TSBindGetter<&C::m_InitialDoneTxt>(),
                     &doneText, 2);
    desc.AddSlot("getInitial", TSBindSlot<&C::SlotHandlergetInitial>(), "void");
    desc.AddSlot("render", TSBindSlot<&C::Onrender>(), "PDMING");
    desc.AddSlot("textPos", TSBindSlot<&C::OntextPos>(), "Qe::s64");
    desc.AddSlot("cancel", TSBindSlot<&C::SlotHandlercancel>(), "void");
    desc.AddSlot("setName", TSBindSlot<&C::OnsetName>(), "TSUcs2");
    SignalneedTextPosIndex = unsigned(desc.AddSignal("needTextPos", "Qe::s64"));
    SignalinitialIndex = unsigned(desc.AddSignal("initial", "TSUcs2"));
    SignalinitialCrusorIndex = unsigned(desc.AddSignal("initialCrusor", "TSUcs2"));
    SignalactivatedIndex = unsigned(desc.AddSignal("activated", "void"));
    SignaldeactivatedIndex = unsigned(desc.AddSignal("deactivated", "void"));
    SignaldoneIndex = unsigned(desc.AddSignal("done", "void"));
}

void InitialsConsole::SetName(const TSUcs2& v) {
    // Setting the text from itself would read from the very text being replaced. This changes
    // m_Name alone; OnsetName is the way to change the entry behind it too.
    if (&v != &m_Name) m_Name.Set(v.view());
}

// m_DoneText is derived from m_InitialDoneTxt, through the host's text lookup when there is a host
// and as written otherwise. It has to be taken again after the source text changes, which is why
// PostLoad calls this as well as Initialize.
void InitialsConsole::TakeDoneText() {
    TSInterface* host = TSInterface::m_Instance;
    if (host)
        m_DoneText = host->GetStringU16(m_InitialDoneTxt.view(), TSEnglishOnly(m_Engine));
    else
        m_DoneText.Set(m_InitialDoneTxt.view());
}

void InitialsConsole::Initialize() {
    TSProcessableTarget::Initialize();
    TakeDoneText();
}

bool InitialsConsole::PostLoad() {
    // A load writes the saved value without the setter's bound.
    SetinitialLenght(m_InitialLenght);
    if (m_ProcessEnabled) {
        // The entered text is not saved: the loaded Name is the entry so far,
        // so the next key adds to it.
        m_Entered.Set(m_Name.view());
        // Must follow the line above: it copies m_Entered over m_Name, so calling it first would
        // overwrite the loaded name.
        EnteredChanged();
        // The menu mode and the nudge flag belong to the table, so an entry that was under way
        // when saved has to set them again.
        EnterMode(true);
        DisplayInitial();
    }
    TakeDoneText();
    return false;
}

// Drops the entry without sending any text itself; Oncancel is the path that tells the receivers.
void InitialsConsole::Reset() {
    m_Entered.Clear();
    m_Name.Clear();
    m_Pos = 0;
    m_X = 0;
    if (m_Selector) m_Selector->ReInit();
    ResetProcess();
}

Qe::PureUcs2 InitialsConsole::Offered() const {
    if (!m_Chars) return Qe::PureUcs2(nullptr, 0);
    const TSUcs2& chars = m_Chars->Get();
    int n = int(chars.GetLength());
    // While nothing has been entered the last character of Chars is held back. With 28 characters,
    // 27 are offered at first and 28 after the first one is entered, so callers must ask again
    // whenever m_Entered changes.
    if (m_Entered.GetLength() == 0 && n > 0) --n;
    return Qe::PureUcs2(chars.GetData(), n);
}

void InitialsConsole::EnteredChanged() { m_Name.Set(m_Entered.view()); }

void InitialsConsole::CursorRule() {
    // Call this after m_Entered has changed. If the cursor stands on index 27 of 28 and the entry
    // becomes empty, 27 characters remain and the cursor steps back to 26.
    if (m_X == Offered().length()) --m_X;
}

void InitialsConsole::DisplayInitial() {
    const int length = int(m_Name.GetLength());
    Qe::DynamicArray<u16> padded;
    for (int i = 0; i < length; ++i) padded.add(m_Name.GetData()[i]);
    TSUcs2 cursor;
    // For three initials and the name "A", the padded text becomes "A -" and the cursor text "A_":
    // the blank in one leaves room for the mark in the other. A full name gets neither padding nor
    // mark.
    if (length < m_InitialLenght) {
        padded.add(u16(' '));
        while (padded.count < m_InitialLenght) padded.add(u16('-'));
        Qe::DynamicArray<u16> withMark;
        for (int i = 0; i < length; ++i) withMark.add(m_Name.GetData()[i]);
        withMark.add(u16('_'));
        cursor.Set(withMark.items, unsigned(withMark.count));
    }
    TSUcs2 shown;
    shown.Set(padded.items, unsigned(padded.count));
    // The cursor text is emitted even when it is empty, so that a receiver can take the mark away
    // once the entry is full.
    EmitText(SignalinitialCrusorIndex, cursor);
    EmitText(SignalinitialIndex, shown);
}

void InitialsConsole::EnterMode(bool entering) {
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    if (entering && table->m_NudgeManager) table->m_NudgeManager->m_EnableNudge = false;
    table->SetOperatorMenuMode(entering ? 2 : 0);
}

void InitialsConsole::OngetInitial() {
    m_Entered.Clear();
    m_Name.Clear();
    // Emptying the entry may have shortened the offered range. Apart from that the cursor is kept,
    // so the wheel opens where it last stood.
    CursorRule();
    DisplayInitial();
    EnableProcess();
    // The selector, or its movie, may be absent; the entry works without them.
    if (DotMatrixMovie* movie = m_Selector ? m_Selector->m_Movie : nullptr) {
        movie->reset();
        movie->playForward(0);
    }
    EmitVoid(SignalactivatedIndex);
    EnterMode(true);
}

void InitialsConsole::DelChar() {
    // Deleting from an empty entry emits nothing.
    if (m_Entered.GetLength() == 0) return;
    m_Entered.DeleteAt(m_Entered.GetLength() - 1, 1);
    EnteredChanged();
    DisplayInitial();
    CursorRule();
}

// The text is not cut to initialLenght. A longer one simply counts as full, since Process,
// Onrender and DisplayInitial compare lengths by order and not for equality.
void InitialsConsole::OnsetName(const TSUcs2& text) {
    m_Entered.Set(text.view());
    EnteredChanged();
    DisplayInitial();
    CursorRule();
}

void InitialsConsole::Off() {
    // The final initials as a text of their own: whoever keeps them keeps
    // them past the next entry.
    TSUcs2 initials;
    initials.Set(m_Name.view());
    EmitText(SignalinitialIndex, initials);
    // Stops processing after the text has been sent and before deactivated is emitted, so a
    // receiver of deactivated finds the entry finished.
    DisableProcess();
    if (TSTable* table = TSTable::Of(m_Engine)) table->SetOperatorMenuMode(0);
    EmitVoid(SignaldeactivatedIndex);
}

// Clearing first makes Off send an empty text. No done signal is emitted, which is how a cancelled
// entry differs from a confirmed one.
void InitialsConsole::Oncancel() {
    m_Entered.Clear();
    m_Name.Clear();
    Off();
}

namespace {

// The cursor as an index into `n` characters (a loaded one may lie anywhere).
s32 wrapped(s64 x, int n) {
    // The remainder takes the sign of x: for n = 27, x = -1 gives -1 and then 26. n must not be 0,
    // so callers return early when nothing is offered. x is 64 bits wide so that cursor plus
    // offset cannot overflow.
    const s64 m = x % n;
    return s32(m < 0 ? m + n : m);
}

} // namespace

// Takes the enter key, then the back key, then the wheel. The order matters because either key can
// change the entry, and with it the number of characters the wheel turns through.
void InitialsConsole::Process(float dt) {
    (void)dt;
    const Controller::Node* node = controller.m_Active;
    if (!node) return;
    Qe::PureUcs2 offered = Offered();
    // Nothing to offer: the keys have nothing to act on.
    if (offered.length() == 0) return;
    const u32 pressed = node->pressedButtons;
    TSTable* table = TSTable::Of(m_Engine);
    const OperatorMenu* menu = table ? table->m_OperatorMenu : nullptr;
    // Without an operator menu, bit 0 enters and bit 1 deletes.
    const u32 enterMask = menu ? menu->m_EnterMask : 1u;
    const u32 backMask = menu ? menu->m_BackMask : 2u;

    if (pressed & enterMask) {
        const u16 c = offered[wrapped(m_X, offered.length())];
        // Tested before the length, so the delete character also works on a full entry. For any
        // other character a full entry means confirmation: with three initials, the fourth press
        // emits done.
        if (c == kDelete) {
            DelChar();
        } else if (m_Entered.GetLength() >= m_InitialLenght) {
            EmitVoid(SignaldoneIndex);
            Off();
            // Leaves at once, so a back key pressed in the same step cannot alter initials already
            // sent.
            return;
        } else {
            m_Entered.Append(c);
            EnteredChanged();
            DisplayInitial();
        }
    }
    if (pressed & backMask) DelChar();

    // Counted again because the keys above may have changed the range. A full entry holds the
    // wheel still, leaving just confirming or deleting.
    const int n = Offered().length();
    if (n == 0 || m_Entered.GetLength() >= m_InitialLenght) return;
    const f32 previous = node->previousAxes[0];
    const f32 current = node->axes[0];
    // The stick moves one position when it crosses 0.9: going from 0.5 to 0.95 counts, staying at
    // 0.95 does not. The text position sent is minus one width, and Onrender subtracts m_Pos; with
    // width 8 and selector width 4, an m_Pos of -8 puts the new character at 32 + 8 = 40, where it
    // stood before the step.
    if ((previous <= 0.9f && current > 0.9f) || (pressed & kRightBits)) {
        m_X = wrapped(s64(wrapped(m_X, n)) + 1, n);
        // Negated as unsigned: the smallest width stays itself, not past the range.
        EmitInt(SignalneedTextPosIndex, s64(0 - u64(m_CharWidth)));
    }
    if ((previous >= -0.9f && current < -0.9f) || (pressed & kLeftBits)) {
        const s32 at = wrapped(m_X, n);
        // Stepping left from 0 goes to the last offered character, and the position sent has the
        // opposite sign to a step right.
        m_X = at <= 0 ? n - 1 : at - 1;
        EmitInt(SignalneedTextPosIndex, m_CharWidth);
    }
}

void InitialsConsole::Onrender(DMING* const& channel) {
    if (!channel) return;
    // Both sizes are bounded before they are multiplied, so the products below stay far inside 64
    // bits.
    const s64 w = m_CharWidth < -kMaxSideWidth ? -kMaxSideWidth : (m_CharWidth > kMaxSideWidth ? kMaxSideWidth : m_CharWidth);
    const s64 h = std::clamp(m_SelectorWidth, -kMaxSideWidth, kMaxSideWidth);
    const int clipWidth = DMINGClampInt((2 * h + 1) * w);
    const int y = DMINGClampInt(m_SelectorY);
    // Once the entry is full the done text replaces the wheel, matching Process, where the next
    // enter press confirms.
    if (s64(m_Name.GetLength()) >= m_InitialLenght) {
        channel->TextAt(TSStr("C"), DMINGDecimal(m_SelectorY), m_DoneText, m_SelectableFont, true, clipWidth, 32, 0,
                        1.0f);
        return;
    }
    const Qe::PureUcs2 offered = Offered();
    const int n = offered.length();
    if (n == 0) return;
    // Goes beyond the visible -h to h on both sides, so that characters sliding in under m_Pos are
    // already drawn and cut by the clip. For h = 4 and width 8, k runs from -6 to 5; at m_Pos 8
    // the character at k = 5 moves from 72 to 64 and comes into view.
    for (s64 k = -(h + 2); k <= h + 1; ++k) {
        u16 ch = offered[wrapped(s64(m_X) + k, n)];
        s64 x = w * (k + h) - m_Pos;
        if (ch == kDelete) {
            // ch is a copy, so the swap affects the drawing alone and Process still finds kDelete
            // in Chars. The shown character sits 3 dots further left.
            ch = kDeleteShown;
            x -= 3;
        }
        TSUcs2 one;
        one.Attach(&ch, 1);
        channel->DrawTextXYClip(DMINGClampInt(x), y, one, m_SelectableFont, 0, 0, clipWidth, 32);
    }
    // Leaves m_Pos out, so the selector stays put while the wheel slides. With width 8 and h = 4
    // it is at 32 - 4 = 28, half a width left of the cursor's character at 32.
    channel->DrawAnimXY(m_Selector, DMINGClampInt(w * h - w / 2), y);
}

namespace {
const bool registeredInitialsConsole = TSTypeInitializer::Get().Add(&InitialsConsole::GetDescStatic);
}
