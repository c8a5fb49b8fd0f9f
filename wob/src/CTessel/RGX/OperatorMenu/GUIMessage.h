#pragma once
// Elements shown for a moment over the menu: a message of up to four
// centred lines that closes by itself or at a press, and a yes-or-no
// question. Both remember the element that had focus and give it back.
#include "CTessel/RGX/OperatorMenu/GUIParent.h"

// Logic type "GUIMessage".
class GUIMessage : public GUIElement {
public:
    static constexpr int kLines = 4;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers its name and lines with the host.
    void Initialize() override;
    void TakeFocus() override;
    // After MinTime a press closes the message ("cancel"); before, it is
    // refused.
    bool Check();
    bool Enter() override { return Check(); }
    bool Left() override { return Check(); }
    bool Right() override { return Check(); }
    bool Back() override { return Check(); }
    // The lines centred; after MaxTime the message closes ("done").
    void Render(GUIDisplay& display) override;

    void SetLine(u16 n, const TSStr& v) { m_Lines[n - 1] = v; }
    TSStr& GetLine(u16 n) { return m_Lines[n - 1]; }
    void SetBlink(u16 n, const bool& v) { m_Blink[n - 1] = v; }
    bool& GetBlink(u16 n) { return m_Blink[n - 1]; }
    void SetMinTime(const f32& v) { m_MinTime = v; }
    void SetMaxTime(const f32& v) { m_MaxTime = v; }

    static unsigned SignaldoneIndex;
    static unsigned SignalcancelIndex;

    TSStr m_Lines[kLines];
    bool m_Blink[kLines] = {};
    f32 m_MinTime = 0.0f;
    f32 m_MaxTime = 2.0f;
    GUIParent* m_ReturnTo = nullptr;
    f32 m_StartTime = 0.0f;
    s32 m_LineCount = 0;

private:
    // Logic time since the message took focus.
    f32 shown() const;
    void close(unsigned signal);
};

// Logic type "GUIQuestion": two lines of question, the false answer on the
// left, the true one on the right; the selected one blinks.
class GUIQuestion : public GUIElement {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void TakeFocus() override;
    // Gives the focus back, then "True" or "False".
    void End();
    bool Enter() override {
        End();
        return true;
    }
    // Select an answer; true only when the selection changed.
    bool Left() override;
    bool Right() override;
    // Answers the opposite of Default.
    bool Back() override;
    void Render(GUIDisplay& display) override;

    void SetLine1(const TSUcs2& v) { m_Line1.Set(v.view()); }
    void SetLine2(const TSUcs2& v) { m_Line2.Set(v.view()); }
    void SetTrueTxt(const TSUcs2& v) { m_TrueTxt.Set(v.view()); }
    void SetFalseTxt(const TSUcs2& v) { m_FalseTxt.Set(v.view()); }
    void SetDefault(const bool& v) { m_Default = v; }

    static unsigned SignalTrueIndex;
    static unsigned SignalFalseIndex;

    TSUcs2 m_Line1;
    TSUcs2 m_Line2;
    TSUcs2 m_TrueTxt;
    TSUcs2 m_FalseTxt;
    bool m_Default = true;
    GUIParent* m_ReturnTo = nullptr;
    bool m_Answer = true;
};
