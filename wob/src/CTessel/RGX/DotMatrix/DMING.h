#pragma once
// The render-signal display channel: it takes part in the table's channel
// list like any other channel (priority, on/off, stop flag) but owns nothing
// to show. Each time the root displays it, it emits `render` with itself as
// the payload, and whatever hangs on that signal (text and animation
// renderers, the initials console, routing nodes) draws through the three
// drawing operations it offers while the signal is being delivered.
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"

class DotmatrixAnimation;
class DotMatrixDevice;
class TSFont;

// Logic type "DMING_Interface": the type between the channel base and the
// render-signal channel, after which the render replicator is named.
class DMING_Interface : public DMInterfaceBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
};

class DMING : public DMING_Interface {
public:
    // A placement word that lands nowhere.
    static constexpr int kNowhere = -9999999;
    // The longest x or y placement text looked at; the rest is cut.
    static constexpr int kMaxPlacement = 16;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Off whatever the description said, priority from the owner and delta,
    // and the snapshot Reset brings back.
    void Initialize() override;
    void Reset() override;

    // Re-applies its own priority.
    void DMInit(DotMatrix* root) override;
    // Counts the display, sets the blink phase, emits `render`; answers
    // stopProcess.
    bool Display(DotMatrix* root) override;

    void OnsetOn();
    void OnsetOff() { Off(); }
    void OnsetStopProcess(const bool& value) { m_StopProcess = value; }

    // A text placed by number or word ("L", "R", "C"; "U"/"T", "D"/"B"),
    // blinking with the channel when it fits its clip and asked to, swinging
    // with a period of `scrollTime` seconds when it does not. Answers the
    // text's left x plus its width plus 1. Draws into the root being
    // displayed: nothing outside `render`.
    int TextAt(const TSStr& x, const TSStr& y, const TSUcs2& text, TSFont* font, bool blink, int clipWidth,
               int clipHeight, int rightXLimit, f32 scrollTime) const;
    // A text at integer coordinates (a text that is no integer counts as 0)
    // with an explicit clip, on the root's device.
    void DrawTextXYClip(const TSStr& x, const TSStr& y, const TSUcs2& text, TSFont* font, int clipX, int clipY,
                        int clipWidth, int clipHeight) const;
    // The same at coordinates already numbers (the console's many
    // one-character texts, without printing and reading them back).
    void DrawTextXYClip(int x, int y, const TSUcs2& text, TSFont* font, int clipX, int clipY, int clipWidth,
                        int clipHeight) const;
    // The animation's current frame at (x, y), clipped to the display;
    // answers whether its movie still plays.
    bool DrawAnimXY(DotmatrixAnimation* animation, int x, int y) const;

    bool GetBlinkPhase() const { return m_BlinkPhase; }
    s32 GetDisplayCount() const { return m_DisplayCount; }
    DotMatrix* GetCurrentRoot() const { return m_CurrentRoot; }

    void SetStartTime(const f32& v) { m_StartTime = v; }

    static unsigned SignalrenderIndex;

    f32 m_StartTime = 0.0f;

private:
    void SlotHandlersetOn(const s64&) { OnsetOn(); }
    void SlotHandlersetOff(const s64&) { OnsetOff(); }
    DotMatrixDevice* Device() const;

    DotMatrix* m_CurrentRoot = nullptr;
    bool m_BlinkPhase = true;
    s32 m_DisplayCount = 0;
    // The saved properties as they stood at the end of Initialize.
    struct Initial {
        s32 priority = 0;
        bool run = false;
        f32 startTime = 0.0f;
    } m_Initial;
};

struct TSObjectPVPDMING : TSObjectPVP<DMING*> {
    TSObjectPVPDMING() : TSObjectPVP<DMING*>("DMING") {}
};

// The drawing helpers the renderers share: the value of an integer text,
// 0 (and `bad` set) for any other text.
s32 DMINGIntegerOf(const TSStr& text, bool* bad = nullptr);
