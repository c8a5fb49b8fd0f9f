#pragma once
// The high-score initials entry on the dot-matrix display (logic type
// "InitialsConsole"). While an entry runs it reads the player's controls
// every frame: left and right (stick or pad) turn a wheel of the offered
// characters, enter takes the one under the selector, back deletes the last
// initial, and once the initials are complete a blinking confirmation asks
// for a last enter. It draws through a render-signal channel and hands the
// final initials out on `initial`, which the description connects to the
// table settings' `registerInitial`.
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSValueProvider.h"

class DMING;
class DotmatrixAnimation;
class TSFont;
class TSStringBase;

class InitialsConsole : public TSProcessableTarget<kProcessGeneral> {
public:
    // The entered initials live in an inline buffer of this many characters.
    static constexpr int kMaxInitials = 16;
    // The delete symbol among the offered characters, and how the wheel shows it.
    static constexpr u16 kDelete = u16('#');
    static constexpr u16 kDeleteShown = 0x00AB;
    // Pad bits that move the cursor besides the stick: start, down and
    // right (and the right flipper, 0x1000), select, left and up (and the
    // left flipper, 0x800), so a player at the table chooses with the
    // flippers and takes with the launch button.
    static constexpr u32 kRightBits = 0x4030 | 0x1000;
    static constexpr u32 kLeftBits = 0x20C0 | 0x800;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    // An entry in progress goes on: nudging off, the menu mode, the entered
    // text rebuilt from the loaded Name.
    bool PostLoad() override;
    void Reset() override;
    void Process(float dt) override;

    void OngetInitial();
    void Oncancel();
    void OnsetName(const TSUcs2& text);
    void OntextPos(const s64& value) { m_Pos = s32(u32(u64(value))); }
    void Onrender(DMING* const& channel);

    // The offered characters: the Chars text, without its last character
    // (the delete symbol) while no initial is entered.
    Qe::PureUcs2 Offered() const;
    const TSUcs2& GetName() const { return m_Name; }
    int GetEnteredLength() const { return m_Entered.GetLength(); }

    void SetName(const TSUcs2& v);
    void SetPos(const s32& v) { m_Pos = v; }
    void SetX(const s32& v) { m_X = v; }
    void SetChars(TSStringBase* const& v) { m_Chars = v; }
    void SetselectableFont(TSFont* const& v) { m_SelectableFont = v; }
    void Setselector(DotmatrixAnimation* const& v) { m_Selector = v; }
    void Setchar_width(const s64& v) { m_CharWidth = v; }
    void Setselector_width(const s64& v) { m_SelectorWidth = v; }
    void Setselector_Y(const s64& v) { m_SelectorY = v; }
    void SetGuide1(const TSUcs2& v) { m_Guide1.Set(v.view()); }
    void Settimeout(const f32& v) { m_Timeout = v; }
    // Held to 0 ... 16: the buffer holds no more.
    void SetinitialLenght(const s64& v) { m_InitialLenght = v < 0 ? 0 : (v > kMaxInitials ? kMaxInitials : v); }
    void SetinitialDoneTxt(const TSUcs2& v) { m_InitialDoneTxt.Set(v.view()); }

    static unsigned SignalneedTextPosIndex;
    static unsigned SignalinitialIndex;
    static unsigned SignalinitialCrusorIndex;
    static unsigned SignalactivatedIndex;
    static unsigned SignaldeactivatedIndex;
    static unsigned SignaldoneIndex;

    TSUcs2 m_Name;
    s32 m_Pos = 0;
    s32 m_X = 0;
    TSStringBase* m_Chars = nullptr;
    TSFont* m_SelectableFont = nullptr;
    DotmatrixAnimation* m_Selector = nullptr;
    s64 m_CharWidth = 8;
    s64 m_SelectorWidth = 4;
    s64 m_SelectorY = 18;
    TSUcs2 m_Guide1;
    f32 m_Timeout = 45.0f;
    s64 m_InitialLenght = 3;
    TSUcs2 m_InitialDoneTxt;

    TSEmbeddedUcs2<kMaxInitials> m_Entered;
    TSUcs2 m_DoneText;

private:
    void SlotHandlergetInitial(const s64&) { OngetInitial(); }
    void SlotHandlercancel(const s64&) { Oncancel(); }
    // Name := the entered text (a copy of its own).
    void EnteredChanged();
    void CursorRule();
    void DisplayInitial();
    void DelChar();
    void Off();
    void EnterMode(bool entering);
    void TakeDoneText();
};
