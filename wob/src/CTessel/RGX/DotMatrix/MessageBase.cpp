/*
 * Turns message templates into live messages for the dot-matrix display. Reset picks the font for
 * the current language and rewrites the localised text with its placeholders, leaving both in
 * m_ActiveFont and m_ActiveText. GetMessageText fills the placeholders for one showing, and
 * resolves again first if the localisation switch has changed since. The GetMsg overrides then
 * create a named live object, hand it font and text and stamp it with the template's name as its
 * key. Initialize has to run before the first showing, since it is what first resolves the
 * template.
 */
#include "CTessel/RGX/DotMatrix/MessageBase.h"

#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/DotMatrix/DotMatrixLists.h"
#include "CTessel/RGX/DotMatrix/MsgBase.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/DotMatrix/Timers.h"
#include "qe/Utf8Util.h"

#include <cmath>

TSTargetDesc* DotmatrixMessageClip::GetDescStatic() {
    return TSDescribeClassOnce<DotmatrixMessageClip>(TSTarget::GetDescStatic(), "DotmatrixMessageClip");
}

void DotmatrixMessageClip::Describe(TSTargetDesc& desc) {
    static TSInt64PVP offset;
    static TSInt64PVP width;
    // The lambda behind a static sets the default once, however often Describe runs. The 128
    // repeats the initial value of m_Width in the class, so the two change together.
    static const bool defaults = [] {
        width.SetDefaultValue(128);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("Offset", TSBindSetter<&DotmatrixMessageClip::SetOffset>(),
                     TSBindGetter<&DotmatrixMessageClip::m_Offset>(), &offset, 2);
    desc.AddProperty("Width", TSBindSetter<&DotmatrixMessageClip::SetWidth>(),
                     TSBindGetter<&DotmatrixMessageClip::m_Width>(), &width, 2);
}

// ---- templates ----------------------------------------------------------------------

TSStr DMLanguage(TSEngine* engine) {
    const TSUcs2 text = TSLocalisedString(engine, Qe::PureString("LANG_LANG"));
    const int units = int(text.GetLength());
    // Measured first, so the buffer is exactly large enough. An empty text still gets one byte of
    // storage, but the result is cut by `bytes` and stays empty; no terminator is written or
    // needed.
    const int bytes = Qe::Utf8Util::encodedSize(text.GetData(), units);
    Qe::DynamicArray<char> utf8;
    utf8.resize_tight(bytes > 0 ? bytes : 1);
    Qe::Utf8Util::encode(text.GetData(), units, utf8.items, bytes);
    TSStr out;
    out.Set(Qe::PureString(utf8.items, bytes));
    return out;
}

TSTargetDesc* MessageBase::GetDescStatic() {
    return TSDescribeClassOnce<MessageBase>(TSTarget::GetDescStatic(), "MessageBase");
}

void MessageBase::Describe(TSTargetDesc& desc) {
    using M = MessageBase;
    // One font description serves all seven font properties. Their names matter beyond the
    // description: Reset builds a name from "font_" and the language text, so "lang_FR" finds
    // font_lang_FR. Renaming a property here silently sends that language to the plain font.
    static TSObjectPVPTSFont font;
    static TSStringPVP msg("TSStr");
    desc.AddProperty("font", TSBindSetter<&M::Setfont>(), TSBindGetter<&M::m_Font>(), &font, 0);
    desc.AddProperty("font_lang_ENG", TSBindSetter<&M::Setfont_lang_ENG>(), TSBindGetter<&M::m_FontENG>(), &font, 0);
    desc.AddProperty("font_lang_FR", TSBindSetter<&M::Setfont_lang_FR>(), TSBindGetter<&M::m_FontFR>(), &font, 0);
    desc.AddProperty("font_lang_IT", TSBindSetter<&M::Setfont_lang_IT>(), TSBindGetter<&M::m_FontIT>(), &font, 0);
    desc.AddProperty("font_lang_GER", TSBindSetter<&M::Setfont_lang_GER>(), TSBindGetter<&M::m_FontGER>(), &font, 0);
    desc.AddProperty("font_lang_SPA", TSBindSetter<&M::Setfont_lang_SPA>(), TSBindGetter<&M::m_FontSPA>(), &font, 0);
    desc.AddProperty("font_lang_JAP", TSBindSetter<&M::Setfont_lang_JAP>(), TSBindGetter<&M::m_FontJAP>(), &font, 0);
    desc.AddProperty("msg", TSBindSetter<&M::Setmsg>(), TSBindGetter<&M::m_Msg>(), &msg, 0);
}

void MessageBase::Initialize() {
    // Without a host the registration is skipped and the template still resolves.
    if (TSInterface* host = TSInterface::m_Instance) host->RegisterString(m_Msg.view());
    Reset();
}

bool MessageBase::PostLoad() {
    // The active font and text are not described properties, so they are worked out again from
    // those that are. Reset is virtual: a ScrolledMessage takes its initial speed back here too.
    Reset();
    return false;
}

void MessageBase::Reset() {
    // The language font: the property "font_" + language, when there is one.
    Qe::String property("font_");
    property += DMLanguage(m_Engine).view();
    TSStr name;
    name.Set(Qe::PureString(property));
    TSFont* languageFont = nullptr;
    // Looked up before it is read, because the language may have no property of its own. A missing
    // property and a font left null both end in m_Font.
    if (FindProperty(name) != kNotFound) languageFont = GetProperty<TSFont*>(name);
    m_ActiveFont = languageFont ? languageFont : m_Font;

    // Each "$" becomes "%n"; the expanded text is cut at its working length.
    const TSUcs2 text = TSLocalisedString(m_Engine, m_Msg.view());
    // "SCORE $" grows from 7 units to "SCORE %n" with 8, so the output has its own counter and
    // limit, apart from the index into the source.
    u16 expanded[kMaxExpanded];
    int n = 0;
    m_HasArgument = false;
    for (unsigned i = 0; i < text.GetLength() && n < kMaxExpanded; ++i) {
        const u16 c = text.GetData()[i];
        if (c != '$') {
            expanded[n++] = c;
            continue;
        }
        // A placeholder goes in whole or not at all. With n at 1022 only one unit is left, so the
        // text ends before the "$" rather than with a lone "%".
        if (n + 2 > kMaxExpanded) break;
        expanded[n++] = '%';
        expanded[n++] = 'n';
        m_HasArgument = true;
    }
    m_ActiveText.Set(expanded, unsigned(n));
    // Remembers which switch position this text belongs to; GetMessageText compares against it.
    // Without an engine both sides read true, so no new resolve is triggered.
    m_LocalisedWith = m_Engine ? m_Engine->GetDotmatrixLocalisation() : true;
}

TSUcs2 MessageBase::GetMessageText(const TSUcs2& argument) {
    const bool localised = m_Engine ? m_Engine->GetDotmatrixLocalisation() : true;
    if (localised != m_LocalisedWith) Reset();
    // A text without placeholders skips formatting: the argument is ignored and a "%" of its own
    // stays as written.
    if (!m_HasArgument) return m_ActiveText;
    u16 formatted[kMaxFormatted];
    Qe::StaticUcs2 out(formatted, kMaxFormatted);
    const Qe::PureUcs2 value = argument.view();
    out.format(m_ActiveText.view(), value);
    TSUcs2 result;
    result.Set(formatted, unsigned(out.length()));
    return result;
}

TSPtr<MsgBase> MessageBase::GetMsg(DotmatrixAnimation* animation, DotmatrixMessageClip* clip, const TSUcs2& argument) {
    (void)animation;
    (void)clip;
    (void)argument;
    // The empty pointer is a valid answer, so callers have to test for it; the derived templates
    // also return one when their object cannot be created.
    return TSPtr<MsgBase>();
}

TSTargetDesc* Message::GetDescStatic() {
    return TSDescribeClassOnce<Message>(*MessageBase::GetDescStatic(), "Message");
}

void Message::Describe(TSTargetDesc& desc) {
    static TSHPosListPVP horizontal;
    static TSVPosListPVP vertical;
    static TSFloatPVP time;
    static TSBoolPVP replaceOnly;
    static const bool defaults = [] {
        time.SetDefaultValue(-1.0f);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("horizontal", TSBindSetter<&Message::Sethorizontal>(), TSBindGetter<&Message::m_Horizontal>(),
                     &horizontal, 0);
    desc.AddProperty("vertical", TSBindSetter<&Message::Setvertical>(), TSBindGetter<&Message::m_Vertical>(), &vertical,
                     0);
    desc.AddProperty("time", TSBindSetter<&Message::Settime>(), TSBindGetter<&Message::m_Time>(), &time, 0);
    desc.AddProperty("ReplaceOnly", TSBindSetter<&Message::SetReplaceOnly>(), TSBindGetter<&Message::m_ReplaceOnly>(),
                     &replaceOnly, 0);
}

const TSStr& MessageBase::ShowingName(TSStr& kept, const char* suffix) {
    // A template named "BONUS" yields "BONUS_timer" once and then returns the kept text. Nothing
    // here clears it, so a later change of m_Name does not reach the names of its showings.
    if (!kept.IsEmpty()) return kept;
    Qe::String text;
    text += m_Name.view();
    text += Qe::PureString(suffix);
    kept.Set(Qe::PureString(text));
    if (m_Engine) kept = m_Engine->KeepText(kept);
    return kept;
}

TSPtr<MsgBase> Message::GetMsg(DotmatrixAnimation* animation, DotmatrixMessageClip* clip, const TSUcs2& argument) {
    const TSStr& timerName = ShowingName(m_TimerName, "_timer");
    TSPtr<TimerBase> timer;
    // Time -1 with an animation gives a VideoTimer, -1 without one a SimpleTimer of 1 s, 2.5 a
    // SimpleTimer of 2.5 s with or without an animation, and 0 an EndlessTimer. The negated
    // comparison puts a NaN time with the negative ones.
    if (animation && !(m_Time >= 0.0f)) {
        auto* video = static_cast<VideoTimer*>(TSTarget::Create(m_Engine, "VideoTimer", timerName, true));
        if (video) video->m_Anim = animation;
        timer = video;
    } else if (m_Time != 0.0f) {
        auto* simple = static_cast<SimpleTimer*>(TSTarget::Create(m_Engine, "SimpleTimer", timerName, true));
        if (simple) {
            simple->m_Length = m_Time > 0.0f ? m_Time : 1.0f;
            simple->m_Start = m_Engine ? m_Engine->GetLogicTime() : 0.0f;
        }
        timer = simple;
    } else {
        timer = static_cast<TimerBase*>(TSTarget::Create(m_Engine, "EndlessTimer", timerName, true));
    }
    const TSStr& msgName = ShowingName(m_MsgName, "_msg");
    TSPtr<MsgBase> message(static_cast<MsgBase*>(TSTarget::Create(m_Engine, "Msg", msgName, true)));
    if (!message) return message;
    message->Create(m_ActiveFont, GetMessageText(argument), timer, m_Horizontal, m_Vertical, clip);
    // The key is the template's name, so repeated showings of one template share a key, which is
    // what ReplaceOnly matches on.
    message->m_Key = m_Name;
    message->m_ReplaceOnly = m_ReplaceOnly;
    return message;
}

TSTargetDesc* ScrolledMessage::GetDescStatic() {
    return TSDescribeClassOnce<ScrolledMessage>(*MessageBase::GetDescStatic(), "ScrolledMessage");
}

void ScrolledMessage::Describe(TSTargetDesc& desc) {
    using S = ScrolledMessage;
    static TSInt64PVP yOffset;
    static TSFloatPVP speed;
    static TSObjectPVPIntNumber clip;
    static const bool defaults = [] {
        speed.SetDefaultValue(2.0f);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("y_offset", TSBindSetter<&S::Sety_offset>(), TSBindGetter<&S::m_YOffset>(), &yOffset, 0);
    desc.AddProperty("speed", TSBindSetter<&S::Setspeed>(), TSBindGetter<&S::m_Speed>(), &speed, 2);
    // The clip is given as number objects, not values. The live message reads them at every draw,
    // so the clip can change while a text is scrolling.
    desc.AddProperty("clip_X", TSBindSetter<&S::Setclip_X>(), TSBindGetter<&S::m_ClipX>(), &clip, 0);
    desc.AddProperty("clip_Y", TSBindSetter<&S::Setclip_Y>(), TSBindGetter<&S::m_ClipY>(), &clip, 0);
    desc.AddProperty("clip_Width", TSBindSetter<&S::Setclip_Width>(), TSBindGetter<&S::m_ClipW>(), &clip, 0);
    desc.AddProperty("clip_Height", TSBindSetter<&S::Setclip_Height>(), TSBindGetter<&S::m_ClipH>(), &clip, 0);
    desc.AddSlot("setSpeed", TSBindSlot<&S::OnsetSpeed>(), "Qe::s64");
}

void ScrolledMessage::Initialize() {
    // Must come before the base call, which runs the virtual Reset and copies m_InitialSpeed into
    // m_Speed. The other way round, a described speed of 3 would be replaced by the initial 2.
    m_InitialSpeed = m_Speed;
    MessageBase::Initialize();
}

void ScrolledMessage::Reset() {
    MessageBase::Reset();
    m_Speed = m_InitialSpeed;
}

TSPtr<MsgBase> ScrolledMessage::GetMsg(DotmatrixAnimation* animation, DotmatrixMessageClip* clip,
                                       const TSUcs2& argument) {
    (void)animation;
    (void)clip;
    auto* scrolled = static_cast<ScrolledMsg*>(TSTarget::Create(m_Engine, "ScrolledMsg", ShowingName(m_MsgName, "_msg"), true));
    TSPtr<MsgBase> message(scrolled);
    if (!scrolled) return message;
    // The unformatted m_ActiveText goes along as the text whose width sets the scroll time, so a
    // long argument does not make the scroll last longer. The offset keeps its low 32 bits:
    // 4294967297 becomes 1.
    scrolled->Create(m_ActiveFont, GetMessageText(argument), m_Speed, m_ActiveText, int(s32(u32(u64(m_YOffset)))),
                     m_ClipX, m_ClipY, m_ClipW, m_ClipH);
    scrolled->m_Key = m_Name;
    scrolled->m_ReplaceOnly = false;
    return message;
}

namespace {
// Evaluated during static initialisation for its side effect. The chain stops at the first Add
// that returns false, leaving the types after it unregistered.
const bool registeredMessageBase = TSTypeInitializer::Get().Add(&DotmatrixMessageClip::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&MessageBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ScrolledMessage::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Message::GetDescStatic);
}
