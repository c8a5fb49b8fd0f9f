#pragma once
// A text renderer (logic type "DMING_Text"): one text placed by number or
// alignment word, optionally blinking, swinging when wider than its clip.
// It draws when the render-signal channel its `render` slot hangs on is
// displayed; slots move and change it at any time, and a table reset puts
// everything back as it stood after initialisation.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

class DMING;
class TSFont;

class DMING_Text : public TSTarget {
public:
    // clipWidth not given: from x to the display's right edge.
    static constexpr s64 kUnset = -0x7FFFFFFFFFFFFFFFLL - 1;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Derives the clip width, localises the text, takes the snapshot.
    void Initialize() override;
    // Localises the loaded text again.
    bool PostLoad() override;
    // Back to the snapshot (initialClipWidth stays).
    void Reset() override;

    void OnsetText(const TSUcs2& text);
    void OnsetX(const s64& value);
    void OnsetY(const s64& value);
    void OnsetBlink(const bool& value) { m_Blink = value; }
    void OnsetRightXLimit(const s64& value) { m_RightXLimit = s64(s32(u32(u64(value)))); }
    void OnsetScrollTime(const f32& value) { m_ScrollTime = value; }
    void Onrender(DMING* const& channel);

    void Setmsg(const TSUcs2& v) { m_Msg.Set(v.view()); }
    void Setfont(TSFont* const& v) { m_Font = v; }
    void Setscroll_time(const f32& v) { m_ScrollTime = v; }
    void Setx(const TSStr& v) { m_X = v; }
    void Sety(const TSStr& v) { m_Y = v; }
    void SetclipWidth(const s64& v) { m_ClipWidth = v; }
    void SetclipHeight(const s64& v) { m_ClipHeight = v; }
    void Setblink(const bool& v) { m_Blink = v; }
    void SetRightXLimit(const s64& v) { m_RightXLimit = v; }

    TSUcs2 m_Msg;
    TSFont* m_Font = nullptr;
    f32 m_ScrollTime = 1.0f;
    TSStr m_X;
    TSStr m_Y;
    s64 m_ClipWidth = kUnset;
    s64 m_ClipHeight = 32;
    bool m_Blink = false;
    s64 m_RightXLimit = 0;

    s64 m_InitialClipWidth = kUnset;

private:
    // The text as the host has it for the key (upper-cased with an AllCaps
    // font).
    void Localise();

    // The saved properties as they stood at the end of Initialize, whole
    // (texts of any length).
    struct Initial {
        TSUcs2 msg;
        TSFont* font = nullptr;
        f32 scrollTime = 1.0f;
        TSStr x;
        TSStr y;
        s64 clipWidth = kUnset;
        s64 clipHeight = 32;
        bool blink = false;
        s64 rightXLimit = 0;
    } m_Initial;
};

// Decimal text of a value, as the renderers store their positions.
TSStr DMINGDecimal(s64 value);
// A 64-bit setting as the 32-bit int the drawing takes, saturated.
int DMINGClampInt(s64 value);
