/*
 * Keeps a message with its font and placement and hands them to TextAt of the channel that arrives
 * with `render`. Initialize and PostLoad localise the message, and Localise ends in OnsetText, so
 * the upper-casing for all-caps fonts is settled when a text is set and not at each drawing. A
 * negative configured clip width means that the clip runs from x to column 128 and follows x when
 * the slot moves it.
 */
#include "CTessel/RGX/DotMatrix/DMING_Text.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/DotMatrix/DMING.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"

#include <cstdio>

TSStr DMINGDecimal(s64 value) {
    // The longest value, -9223372036854775808, takes 20 characters and the terminating zero, so
    // nothing is cut.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    TSStr out;
    out.Set(Qe::PureString(digits, n > 0 ? n : 0));
    return out;
}

// Holds at the limits instead of wrapping: 5000000000 becomes 2147483647.
int DMINGClampInt(s64 value) {
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (value < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
    return int(value);
}

TSTargetDesc* DMING_Text::GetDescStatic() {
    return TSDescribeClassOnce<DMING_Text>(TSTarget::GetDescStatic(), "DMING_Text");
}

void DMING_Text::Describe(TSTargetDesc& desc) {
    using T = DMING_Text;
    static TSUcs2PVP msg;
    static TSObjectPVPTSFont font;
    static TSFloatPVP scrollTime;
    static TSStringPVP place("TSStr");
    static TSInt64PVP clipWidth;
    static TSInt64PVP clipHeight;
    static TSBoolPVP blink;
    static TSInt64PVP rightLimit;
    static const bool defaults = [] {
        scrollTime.SetDefaultValue(1.0f);
        place.SetDefaultValue("0");
        clipWidth.SetDefaultValue(kUnset);
        clipHeight.SetDefaultValue(32);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("msg", TSBindSetter<&T::Setmsg>(), TSBindGetter<&T::m_Msg>(), &msg, 2);
    desc.AddProperty("font", TSBindSetter<&T::Setfont>(), TSBindGetter<&T::m_Font>(), &font, 2);
    desc.AddProperty("scroll_time", TSBindSetter<&T::Setscroll_time>(), TSBindGetter<&T::m_ScrollTime>(), &scrollTime,
                     2);
    desc.AddProperty("x", TSBindSetter<&T::Setx>(), TSBindGetter<&T::m_X>(), &place, 2);
    desc.AddProperty("y", TSBindSetter<&T::Sety>(), TSBindGetter<&T::m_Y>(), &place, 2);
    desc.AddProperty("clipWidth", TSBindSetter<&T::SetclipWidth>(), TSBindGetter<&T::m_ClipWidth>(), &clipWidth, 2);
    desc.AddProperty("clipHeight", TSBindSetter<&T::SetclipHeight>(), TSBindGetter<&T::m_ClipHeight>(), &clipHeight,
                     2);
    desc.AddProperty("blink", TSBindSetter<&T::Setblink>(), TSBindGetter<&T::m_Blink>(), &blink, 2);
    desc.AddProperty("RightXLimit", TSBindSetter<&T::SetRightXLimit>(), TSBindGetter<&T::m_RightXLimit>(), &rightLimit,
                     2);
    desc.AddSlot("setText", TSBindSlot<&T::OnsetText>(), "TSUcs2");
    desc.AddSlot("setX", TSBindSlot<&T::OnsetX>(), "Qe::s64");
    desc.AddSlot("setY", TSBindSlot<&T::OnsetY>(), "Qe::s64");
    desc.AddSlot("setBlink", TSBindSlot<&T::OnsetBlink>(), "bool");
    desc.AddSlot("setRightXLimit", TSBindSlot<&T::OnsetRightXLimit>(), "Qe::s64");
    desc.AddSlot("setScrollTime", TSBindSlot<&T::OnsetScrollTime>(), "float");
    desc.AddSlot("render", TSBindSlot<&T::Onrender>(), "PDMING");
}

void DMING_Text::Localise() {
    TSUcs2 text = m_Msg;
    // Without a host interface the message stays as described, but it still goes through OnsetText
    // for its case.
    if (TSInterface* host = TSInterface::m_Instance) text = host->GetStringU16(m_Msg.view(), TSEnglishOnly(m_Engine));
    OnsetText(text);
}

void DMING_Text::Initialize() {
    // The configured width is remembered before it is replaced, since OnsetX needs its sign later.
    // With x "100" the clip becomes 28; a word such as "R" counts as 0 and gives 128.
    m_InitialClipWidth = m_ClipWidth;
    if (m_InitialClipWidth < 0) m_ClipWidth = 128 - s64(DMINGIntegerOf(m_X));
    Localise();
    m_Initial = Initial{m_Msg, m_Font, m_ScrollTime, m_X, m_Y, m_ClipWidth, m_ClipHeight, m_Blink, m_RightXLimit};
    // Set gives the snapshot its own copy of the localised text, so later changes to m_Msg cannot
    // reach it. Localise has to run before this, or Reset would bring back the raw message.
    m_Initial.msg.Set(m_Msg.view());
}

bool DMING_Text::PostLoad() {
    // Only the live message is redone after a load; the snapshot stays as Initialize took it.
    Localise();
    return false;
}

void DMING_Text::Reset() {
    m_Msg.Set(m_Initial.msg.view());
    m_Font = m_Initial.font;
    m_ScrollTime = m_Initial.scrollTime;
    m_X = m_Initial.x;
    m_Y = m_Initial.y;
    // Restored together with x, so a clip that follows x matches it again.
    m_ClipWidth = m_Initial.clipWidth;
    m_ClipHeight = m_Initial.clipHeight;
    m_Blink = m_Initial.blink;
    m_RightXLimit = m_Initial.rightXLimit;
}

void DMING_Text::OnsetText(const TSUcs2& text) {
    // A renderer without a font draws nothing, so its text is kept as given.
    if (!m_Font || !m_Font->m_AllCaps) {
        if (&text != &m_Msg) m_Msg.Set(text.view());
        return;
    }
    Qe::DynamicArray<u16> upper;
    // At least one element, so an empty text also has a buffer.
    upper.resize_tight(int(text.GetLength()) > 0 ? int(text.GetLength()) : 1);
    for (unsigned i = 0; i < text.GetLength(); ++i) upper[int(i)] = text.GetData()[i];
    // Works in place on the copied buffer, so the caller's text, which may be m_Msg itself, is not
    // altered while it is read.
    Qe::PureStaticUcs2 working(upper.items, s32(text.GetLength()));
    working.toUpperCase();
    m_Msg.Set(upper.items, text.GetLength());
}

void DMING_Text::OnsetX(const s64& value) {
    m_X = DMINGDecimal(value);
    // A width that was configured as 0 or more stays fixed when x moves.
    if (m_InitialClipWidth < 0) m_ClipWidth = 128 - value;
}

void DMING_Text::OnsetY(const s64& value) { m_Y = DMINGDecimal(value); }

void DMING_Text::Onrender(DMING* const& channel) {
    if (!channel || m_Msg.IsEmpty()) return;
    // The clip sizes saturate, but the right limit keeps its low 32 bits: 4294967297 arrives as 1.
    // A limit of 0 means none to TextAt.
    channel->TextAt(m_X, m_Y, m_Msg, m_Font, m_Blink, DMINGClampInt(m_ClipWidth), DMINGClampInt(m_ClipHeight),
                    int(s32(u32(u64(m_RightXLimit)))), m_ScrollTime);
}

namespace {
const bool registeredDMING_Text = TSTypeInitializer::Get().Add(&DMING_Text::GetDescStatic);
}
