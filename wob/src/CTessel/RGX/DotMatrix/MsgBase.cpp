/*
 * Lays out, places and draws the live messages and decides when they are over. Create fills a
 * message, lays out its text and marks the position invalid; the first Display then aligns it,
 * when the display's size is known. A plain message lasts as long as its timer and swings if it
 * runs past its clip, while a scrolled one keeps its own duration and crosses from right to left.
 * Both measure age from m_StartTime on the logic clock, which is made relative around a save so
 * that a message resumes at the same age.
 */
#include "CTessel/RGX/DotMatrix/MsgBase.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "dotmatrix_device/DotMatrixDevice.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

TSTargetDesc* MsgBase::GetDescStatic() {
    return TSDescribeClassOnce<MsgBase>(TSTarget::GetDescStatic(), "MsgBase");
}

void MsgBase::Describe(TSTargetDesc& desc) {
    static TSStringPVP key("TSStr");
    static TSObjectPVPTSFont font;
    static TSUcs2PVP txt;
    static TSDynObjectPVPTimerBase timer;
    static TSStringPVP horizontal("TSStr");
    static TSStringPVP vertical("TSStr");
    static TSFloatPVP startTime;
    static TSFloatPVP number;
    static TSFloatPVP clipWidth;
    static TSBoolPVP flag;
    static const bool defaults = [] {
        // The lowest float stands for a message that was never started; ScrolledMsg::End tests for
        // it.
        startTime.SetDefaultValue(-FLT_MAX);
        clipWidth.SetDefaultValue(128.0f);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("Key", TSBindSetter<&MsgBase::SetKey>(), TSBindGetter<&MsgBase::m_Key>(), &key, 2);
    desc.AddProperty("Font", TSBindSetter<&MsgBase::SetFont>(), TSBindGetter<&MsgBase::m_Font>(), &font, 2);
    desc.AddProperty("Txt", TSBindSetter<&MsgBase::SetTxt>(), TSBindGetter<&MsgBase::m_Txt>(), &txt, 2);
    desc.AddProperty("Timer", TSBindSetter<&MsgBase::SetTimer>(), TSBindGetter<&MsgBase::m_Timer>(), &timer, 2);
    desc.AddProperty("Horizontal", TSBindSetter<&MsgBase::SetHorizontal>(), TSBindGetter<&MsgBase::m_Horizontal>(),
                     &horizontal, 2);
    desc.AddProperty("Vertical", TSBindSetter<&MsgBase::SetVertical>(), TSBindGetter<&MsgBase::m_Vertical>(),
                     &vertical, 2);
    desc.AddProperty("StartTime", TSBindSetter<&MsgBase::SetStartTime>(), TSBindGetter<&MsgBase::m_StartTime>(),
                     &startTime, 2);
    desc.AddProperty("PosX", TSBindSetter<&MsgBase::SetPosX>(), TSBindGetter<&MsgBase::m_PosX>(), &number, 2);
    desc.AddProperty("PosY", TSBindSetter<&MsgBase::SetPosY>(), TSBindGetter<&MsgBase::m_PosY>(), &number, 2);
    desc.AddProperty("PosValid", TSBindSetter<&MsgBase::SetPosValid>(), TSBindGetter<&MsgBase::m_PosValid>(), &flag, 2);
    desc.AddProperty("ClipOffset", TSBindSetter<&MsgBase::SetClipOffset>(), TSBindGetter<&MsgBase::m_ClipOffset>(),
                     &number, 2);
    desc.AddProperty("ClipWidth", TSBindSetter<&MsgBase::SetClipWidth>(), TSBindGetter<&MsgBase::m_ClipWidth>(),
                     &clipWidth, 2);
    desc.AddProperty("ClipLast", TSBindSetter<&MsgBase::SetClipLast>(), TSBindGetter<&MsgBase::m_ClipLast>(), &number,
                     2);
    desc.AddProperty("Length", TSBindSetter<&MsgBase::SetLength>(), TSBindGetter<&MsgBase::m_Length>(), &number, 2);
    desc.AddProperty("Width", TSBindSetter<&MsgBase::SetWidth>(), TSBindGetter<&MsgBase::m_Width>(), &number, 2);
    desc.AddProperty("Height", TSBindSetter<&MsgBase::SetHeight>(), TSBindGetter<&MsgBase::m_Height>(), &number, 2);
    desc.AddProperty("First", TSBindSetter<&MsgBase::SetFirst>(), TSBindGetter<&MsgBase::m_First>(), &flag, 2);
    desc.AddProperty("ReplaceOnly", TSBindSetter<&MsgBase::SetReplaceOnly>(), TSBindGetter<&MsgBase::m_ReplaceOnly>(),
                     &flag, 2);
}

// Without an engine the clock stands at 0, so ages do not advance.
f32 MsgBase::LogicTime() const { return m_Engine ? m_Engine->GetLogicTime() : 0.0f; }

namespace {

// A word label keeps its first letter, a "P" label (or an empty one) all of it.
TSStr alignmentCode(const TSStr& code) {
    // "Center" is reduced to "C", the single letter isCode expects, while "P12" has to stay whole
    // because positionOf reads the number behind the letter.
    TSStr out;
    const Qe::PureString v = code.view();
    if (v.length() < 1 || v.data()[0] == 'P')
        out.Set(v);
    else
        out.Set(Qe::PureString(v.data(), 1));
    return out;
}

bool isCode(const TSStr& code, char lower) {
    const Qe::PureString v = code.view();
    // Accepts exactly one character in either case, so 'u' matches "u" and "U" but not "up". The
    // caller must pass a lower-case letter, or the upper-case form comes out wrong.
    return v.length() == 1 && (v.data()[0] == lower || v.data()[0] == lower - 'a' + 'A');
}

bool isPosition(const TSStr& code) {
    const Qe::PureString v = code.view();
    return v.length() >= 1 && (v.data()[0] == 'P' || v.data()[0] == 'p');
}

// The number after the "P", 0 when it is none or not finite.
f32 positionOf(const TSStr& code) {
    const Qe::PureString v = code.view();
    char digits[32];
    // The view carries its own length, whereas strtof needs a terminated text, hence the copy of
    // at most 31 characters. For a bare "P" n is 0 and the empty text converts to 0; the check on
    // the terminator's index covers an empty code, where n is -1.
    const int n = v.length() - 1 < int(sizeof digits) - 1 ? v.length() - 1 : int(sizeof digits) - 1;
    for (int i = 0; i < n; ++i) digits[i] = v.data()[i + 1];
    digits[n > 0 ? n : 0] = 0;
    const f32 value = std::strtof(digits, nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

void MsgBase::Create(TSFont* font, const TSUcs2& text, const TSPtr<TimerBase>& timer, const TSStr& horizontal,
                     const TSStr& vertical, DotmatrixMessageClip* clip) {
    m_Font = font;
    m_Txt.Set(text.view());
    m_Timer = timer;
    m_Horizontal = alignmentCode(horizontal);
    m_Vertical = alignmentCode(vertical);
    m_StartTime = LogicTime();
    // Alignment waits for Display, which knows the display's height; by then the clip below is in
    // place as well.
    m_PosValid = false;
    Update();
    if (clip) {
        m_ClipOffset = f32(clip->m_Offset);
        m_ClipWidth = f32(clip->m_Width);
    }
    // The end of the clip, one past its last column: offset 10 and width 100 give 110. Align and
    // Display both measure against it.
    m_ClipLast = m_ClipOffset + m_ClipWidth;
    const f32 length = m_Timer ? m_Timer->Length() : 0.0f;
    // This is the period of the swing, not the life of the message. A 2 s message swings once in
    // its life, a 20 s one four times at 5 s each; without a timer it is 0 and the text does not
    // swing.
    m_Length = length < 5.0f ? length : 5.0f;
}

void MsgBase::SetText(const TSUcs2& text) {
    // An unchanged text keeps its layout and position. A new one is laid out and aligned again,
    // but m_StartTime stays, so a swing goes on in phase.
    if (text == m_Txt) return;
    m_Txt.Set(text.view());
    m_PosValid = false;
    Update();
}

void MsgBase::Update() {
    m_TextLayout = DotMatrix::Text(m_Font, m_Txt);
    m_Height = f32(m_TextLayout->m_Height);
    m_FullWidth = f32(m_TextLayout->m_Width);
    // Two widths are kept: the capped one serves right alignment, the full one the overflow test,
    // centring and the swing.
    m_Width = m_FullWidth < 128.0f ? m_FullWidth : 128.0f;
}

void MsgBase::Align(DotMatrix* root) {
    const f32 h = root ? f32(root->GetHeight()) : 32.0f;
    m_PosX = 0.0f;
    m_PosY = 0.0f;
    // On a display 32 high, a text 8 high goes to 0 for "U", 24 for "D" and 12 for "C". An empty
    // or unknown code leaves it at the top.
    if (!m_Vertical.IsEmpty()) {
        if (isCode(m_Vertical, 'u'))
            m_PosY = 0.0f;
        else if (isCode(m_Vertical, 'd'))
            m_PosY = h - m_Height;
        else if (isCode(m_Vertical, 'c'))
            m_PosY = (h - m_Height) * 0.5f;
        else if (isPosition(m_Vertical))
            m_PosY = positionOf(m_Vertical);
    }
    // For 40 dots in a clip from 0 to 128, "L" gives 1, "R" 87, "W" 88 and "C" 44: left and right
    // keep a margin of one dot, "W" sits flush with the end.
    if (!m_Horizontal.IsEmpty()) {
        if (isCode(m_Horizontal, 'l'))
            m_PosX = m_ClipOffset + 1.0f;
        else if (isCode(m_Horizontal, 'r'))
            m_PosX = m_ClipLast - 1.0f - m_Width;
        else if (isCode(m_Horizontal, 'w'))
            m_PosX = m_ClipLast - m_FullWidth;
        else if (isCode(m_Horizontal, 'c'))
            m_PosX = m_ClipOffset + (m_ClipWidth - m_FullWidth) * 0.5f;
        else if (isPosition(m_Horizontal))
            m_PosX = positionOf(m_Horizontal);
    }
    // Centring 200 dots in a clip of 128 gives -36, which is pulled back to 0. Display then sees
    // the right end at 200, beyond the clip, and swings the text.
    if (m_PosX < m_ClipOffset) m_PosX = m_ClipOffset;
    m_PosValid = true;
}

void MsgBase::Display(DotMatrix* root) {
    DotMatrixDevice* device = root ? root->GetDevice() : nullptr;
    if (!device || !m_TextLayout.Get()) return;
    if (!m_PosValid) Align(root);
    const DotMatrixText& layout = *m_TextLayout.Get();
    if (!(m_FullWidth + m_PosX > m_ClipLast)) {
        device->drawText(layout, Round(m_PosX), Round(m_PosY), Round(m_ClipOffset), 0, Round(m_ClipWidth), 32);
        return;
    }
    // Too wide: swings between left-aligned (f 0) and right-aligned (f -1),
    // dwelling at each end. A period of 0 (or a start time that is not a
    // time) stays left-aligned.
    const f32 t = LogicTime() - m_StartTime;
    f32 f = 0.0f;
    if (m_Length > 0.0f && std::isfinite(t)) {
        // The quarter-turn offset starts the sine at its peak, so the text begins left-aligned.
        // The factor 1.2 overshoots and the limits cut it flat, which makes the dwell: about 19%
        // of the period at each end, or 0.9 s of 5 s. Halfway through the period c is -1.2, cut to
        // -1, and f reaches -1.
        f32 c = 1.2f * std::sin(6.2831855f * t / m_Length + 1.5707964f);
        if (c > 1.0f) c = 1.0f;
        f = c < -1.0f ? -1.0f : (c - 1.0f) * 0.5f;
    }
    // With 200 dots in a clip of 128 at offset 0, x runs from 1 to -73. The last position puts the
    // text's end at 127, so both ends show the same margin of one dot.
    const f32 x = m_ClipOffset + (m_FullWidth - m_ClipWidth + 2.0f) * f + 1.0f;
    device->drawText(layout, Round(x), Round(m_PosY), Round(m_ClipOffset), Round(m_PosY), Round(m_ClipWidth),
                     Round(m_Height));
}

// A message without a timer does not end by itself.
bool MsgBase::End() { return m_Timer ? m_Timer->After() : false; }

// Stores the start as a negative age: started at 100 and saved at 103, it becomes -3. PostSave
// adds the same clock back for the running game, so the two must be called as a pair with no
// change of logic time between them.
void MsgBase::PreSave() { m_StartTime -= LogicTime(); }

void MsgBase::PostSave() { m_StartTime += LogicTime(); }

bool MsgBase::PostLoad() {
    // The loaded value is an age relative to the save. With the clock at 10 now, -3 becomes 7, and
    // the message is again 3 s old.
    m_StartTime += LogicTime();
    // The layout and the full width are not described properties, so they are rebuilt from the
    // font and text.
    Update();
    return false;
}

TSTargetDesc* Msg::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    // Read before TSDescribeClass is given `done`, so the first call can be told apart and the
    // pooled creator installed on the finished description.
    const bool first = !done;
    TSTargetDesc* d = TSDescribeClass<Msg>(desc, done, *MsgBase::GetDescStatic(), "Msg", &Msg::Describe);
    if (first) d->m_Create = &Msg::CreatePooled;
    return d;
}

// ---- scrolled messages -----------------------------------------------------------------

TSTargetDesc* ScrolledMsg::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    const bool first = !done;
    TSTargetDesc* d =
        TSDescribeClass<ScrolledMsg>(desc, done, *MsgBase::GetDescStatic(), "ScrolledMsg", &ScrolledMsg::Describe);
    if (first) d->m_Create = &ScrolledMsg::CreatePooled;
    return d;
}

void ScrolledMsg::Describe(TSTargetDesc& desc) {
    using S = ScrolledMsg;
    static TSObjectPVPIntNumber clip;
    static TSFloatPVP number;
    static TSUcs2PVP engMsg;
    static TSBoolPVP flag;
    desc.AddProperty("Clip_X", TSBindSetter<&S::SetClip_X>(), TSBindGetter<&S::m_ClipX>(), &clip, 3);
    desc.AddProperty("Clip_Y", TSBindSetter<&S::SetClip_Y>(), TSBindGetter<&S::m_ClipY>(), &clip, 3);
    desc.AddProperty("Clip_Width", TSBindSetter<&S::SetClip_Width>(), TSBindGetter<&S::m_ClipW>(), &clip, 3);
    desc.AddProperty("Clip_Height", TSBindSetter<&S::SetClip_Height>(), TSBindGetter<&S::m_ClipH>(), &clip, 3);
    desc.AddProperty("Speed", TSBindSetter<&S::SetSpeed>(), TSBindGetter<&S::m_Speed>(), &number, 2);
    desc.AddProperty("FullTime", TSBindSetter<&S::SetFullTime>(), TSBindGetter<&S::m_FullTime>(), &number, 2);
    desc.AddProperty("EngMsg", TSBindSetter<&S::SetEngMsg>(), TSBindGetter<&S::m_EngMsg>(), &engMsg, 2);
    desc.AddProperty("End", TSBindSetter<&S::SetEnd>(), TSBindGetter<&S::m_End>(), &flag, 2);
}

void ScrolledMsg::Create(TSFont* font, const TSUcs2& text, f32 speed, const TSUcs2& engMsg, int yOffset,
                         IntNumber* clipX, IntNumber* clipY, IntNumber* clipWidth, IntNumber* clipHeight) {
    m_ClipX = clipX;
    m_ClipY = clipY;
    m_ClipW = clipWidth;
    m_ClipH = clipHeight;
    m_Font = font;
    m_Txt.Set(text.view());
    // A speed that is not finite counts as 0, which makes the scroll time below infinite: the text
    // waits beyond the right edge and End stays false.
    m_Speed = std::isfinite(speed) ? speed : 0.0f;
    m_PosValid = false;
    m_End = false;
    m_EngMsg.Set(engMsg.view());
    m_YOffset = yOffset;
    Update();
    m_StartTime = LogicTime();
    // Needs the width that Update has just measured. A reference text of 112 dots at speed 2 takes
    // (112 + 128) / 2 / 60 = 2 s; a speed of -3 means 3 s whatever the width.
    m_FullTime = m_Speed < 0.0f ? -m_Speed : (m_EngWidth + 128.0f) / m_Speed / 60.0f;
}

void ScrolledMsg::Update() {
    MsgBase::Update();
    // Laid out for its width alone; the text drawn is the one MsgBase::Update laid out.
    const TSDotMatrixTextRef eng = DotMatrix::Text(m_Font, m_EngMsg);
    m_EngWidth = f32(eng->m_Width);
}

void ScrolledMsg::Align(DotMatrix* root) {
    const f32 h = root ? f32(root->GetHeight()) : 32.0f;
    m_PosX = root ? f32(root->GetWidth()) : 128.0f;
    // A text 8 high with an offset of 3 on 32 rows lands at 15. Only this coordinate is used for
    // drawing, as Display works out x from the time.
    m_PosY = (h - m_Height) * 0.5f + f32(m_YOffset);
    m_PosValid = true;
}

// The bound lies about halfway to the lowest float, so the default start time counts as not
// started, and such a message is not over.
bool ScrolledMsg::End() { return m_StartTime >= -1.7014117e38f && LogicTime() - m_StartTime > m_FullTime; }

namespace {

int clipValue(IntNumber* number, int fallback) {
    if (!number) return fallback;
    const s64 v = number->GetNumber();
    // Values beyond int are held at its limits, so 5000000000 becomes 2147483647 instead of
    // wrapping. The lower limit is written as a difference because 0x80000000 would be an unsigned
    // literal.
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : int(v));
}

} // namespace

void ScrolledMsg::Display(DotMatrix* root) {
    const f32 now = LogicTime();
    DotMatrixDevice* device = root ? root->GetDevice() : nullptr;
    if (!device || !m_TextLayout.Get()) return;
    if (!m_PosValid) Align(root);
    if (End()) return;
    const f32 width = root ? f32(root->GetWidth()) : 128.0f;
    // A scroll time of 0 is over at once; an endless one stays at the start.
    f32 p = 1.0f - (m_FullTime > 0.0f ? (now - m_StartTime) / m_FullTime : 1.0f);
    // The share of the way still to go, held to 0 ... 1. The negated test also turns a NaN into 0.
    if (!(p > 0.0f)) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    // With a display of 128 and a text of 100, x goes from 128 through 14 at half time to -100,
    // from just outside one edge to just outside the other. The distance uses the shown text but
    // the time the reference text, so a longer filled-in text moves faster.
    const f32 x = (width + m_FullWidth) * p - m_FullWidth;
    device->drawText(*m_TextLayout.Get(), Round(x), Round(m_PosY), clipValue(m_ClipX, 0), clipValue(m_ClipY, 0),
                     clipValue(m_ClipW, 128), clipValue(m_ClipH, 32));
}

namespace {
// Each pooled type registers the cleanup of its memory before its description; a false result
// anywhere stops the rest of the chain.
const bool registeredMsgBase = TSTypeInitializer::Get().Add(&MsgBase::GetDescStatic) &&
                        TSGlobalMemoryHolderManager::Get().Register(&Msg::CleanupGlobalMemory) &&
                        TSTypeInitializer::Get().Add(&Msg::GetDescStatic) &&
                        TSGlobalMemoryHolderManager::Get().Register(&ScrolledMsg::CleanupGlobalMemory) &&
                        TSTypeInitializer::Get().Add(&ScrolledMsg::GetDescStatic);
}
