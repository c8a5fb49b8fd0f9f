#pragma once
// Message templates: a text (or the key of a localised one) and the fonts
// for each dot-matrix language, never drawn themselves. Each time an event
// shows one it makes a fresh live message with its own timer. A message
// clip restricts the live message horizontally.
#include "CTessel/Common/TSMemory.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

class DotmatrixAnimation;
class MsgBase;
class TSFont;

class DotmatrixMessageClip : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetOffset(const s64& v) { m_Offset = v; }
    void SetWidth(const s64& v) { m_Width = v; }

    s64 m_Offset = 0;
    s64 m_Width = 128;
};

struct TSObjectPVPDotmatrixMessageClip : TSObjectPVP<DotmatrixMessageClip*> {
    TSObjectPVPDotmatrixMessageClip() : TSObjectPVP<DotmatrixMessageClip*>("DotmatrixMessageClip") {}
};

// The base of the templates (logic type "MessageBase"): it resolves its font
// and text for the table's dot-matrix language and makes no live message.
class MessageBase : public TSTarget {
public:
    // The working lengths of a text: after "$" expansion and after formatting.
    static constexpr int kMaxExpanded = 1023;
    static constexpr int kMaxFormatted = 2048;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers `msg` with the host's strings, then resolves.
    void Initialize() override;
    bool PostLoad() override;
    // The font for the language and the text, each "$" a placeholder.
    void Reset() override;
    // One live message; none from the base.
    virtual TSPtr<MsgBase> GetMsg(DotmatrixAnimation* animation, DotmatrixMessageClip* clip, const TSUcs2& argument);

    // The text of one showing: resolved again first when the localisation
    // switch changed; the argument fills the placeholders.
    TSUcs2 GetMessageText(const TSUcs2& argument);

    void Setfont(TSFont* const& v) { m_Font = v; }
    void Setfont_lang_ENG(TSFont* const& v) { m_FontENG = v; }
    void Setfont_lang_FR(TSFont* const& v) { m_FontFR = v; }
    void Setfont_lang_IT(TSFont* const& v) { m_FontIT = v; }
    void Setfont_lang_GER(TSFont* const& v) { m_FontGER = v; }
    void Setfont_lang_SPA(TSFont* const& v) { m_FontSPA = v; }
    void Setfont_lang_JAP(TSFont* const& v) { m_FontJAP = v; }
    void Setmsg(const TSStr& v) { m_Msg = v; }

    TSFont* m_Font = nullptr;
    TSFont* m_FontENG = nullptr;
    TSFont* m_FontFR = nullptr;
    TSFont* m_FontIT = nullptr;
    TSFont* m_FontGER = nullptr;
    TSFont* m_FontSPA = nullptr;
    TSFont* m_FontJAP = nullptr;
    TSStr m_Msg;

    TSFont* m_ActiveFont = nullptr;
    TSUcs2 m_ActiveText;
    bool m_HasArgument = false;
    bool m_LocalisedWith = false;

protected:
    // The name of an object a showing creates, the template's name with
    // `suffix`: kept in the engine's memory at the first showing, so later
    // showings neither copy it nor build it again.
    const TSStr& ShowingName(TSStr& kept, const char* suffix);

    TSStr m_MsgName;
    TSStr m_TimerName;
};

struct TSObjectPVPMessageBase : TSObjectPVP<MessageBase*> {
    TSObjectPVPMessageBase() : TSObjectPVP<MessageBase*>("MessageBase") {}
};

// A template of standing messages (logic type "Message"): alignment, display
// time (0 until replaced; below 0 as long as the event's animation, else
// 1 s) and whether its messages only replace those of equal key.
class Message : public MessageBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // A "Msg" named "<name>_msg" with a timer named "<name>_timer".
    TSPtr<MsgBase> GetMsg(DotmatrixAnimation* animation, DotmatrixMessageClip* clip, const TSUcs2& argument) override;

    void Sethorizontal(const TSStr& v) { m_Horizontal = v; }
    void Setvertical(const TSStr& v) { m_Vertical = v; }
    void Settime(const f32& v) { m_Time = v; }
    void SetReplaceOnly(const bool& v) { m_ReplaceOnly = v; }

    TSStr m_Horizontal;
    TSStr m_Vertical;
    f32 m_Time = -1.0f;
    bool m_ReplaceOnly = false;
};

class IntNumber;

// A template of scrolling messages (logic type "ScrolledMessage"): each
// showing crosses the display once at `speed` dots per 1/60 s (a negative
// speed is the scroll time in seconds), `y_offset` dots off the vertical
// centre, within a clip that number objects give. `setSpeed` lasts until
// the template is reset (a table reset, a load, a change of the
// localisation switch).
class ScrolledMessage : public MessageBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Keeps the described speed, then resolves.
    void Initialize() override;
    // Resolves and takes the described speed back.
    void Reset() override;
    // A "ScrolledMsg" named "<name>_msg"; the animation and clip are not used.
    TSPtr<MsgBase> GetMsg(DotmatrixAnimation* animation, DotmatrixMessageClip* clip, const TSUcs2& argument) override;

    void OnsetSpeed(const s64& value) { m_Speed = f32(value); }

    void Sety_offset(const s64& v) { m_YOffset = v; }
    void Setspeed(const f32& v) { m_Speed = v; }
    void Setclip_X(IntNumber* const& v) { m_ClipX = v; }
    void Setclip_Y(IntNumber* const& v) { m_ClipY = v; }
    void Setclip_Width(IntNumber* const& v) { m_ClipW = v; }
    void Setclip_Height(IntNumber* const& v) { m_ClipH = v; }

    s64 m_YOffset = 0;
    f32 m_Speed = 2.0f;
    IntNumber* m_ClipX = nullptr;
    IntNumber* m_ClipY = nullptr;
    IntNumber* m_ClipW = nullptr;
    IntNumber* m_ClipH = nullptr;
    f32 m_InitialSpeed = 2.0f;
};

// The table's dot-matrix language: the host's "LANG_LANG" text, in English
// while the localisation switch is off or the host does not localise.
TSStr DMLanguage(TSEngine* engine);
