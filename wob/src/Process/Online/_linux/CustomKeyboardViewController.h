#pragma once
// The platform's text-entry view on Linux: a small message box that shows
// what the player types (with a caret), answered with "MBOK" (Enter) or
// "MBCANCEL" (Esc). While it is up, SDL's text input reaches it through the
// shell's text-input sink; Backspace takes back the last character. A tap
// outside the box dismisses it as a cancel.
//
// Tests type through TypeText and PressBackspace, as the sink does, and
// answer the box as the player would.
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class cGUIMsgBoxProcess;

class CustomKeyboardViewController {
public:
    // The typed text never grows past this many bytes of UTF-8.
    static constexpr int MaxBytes = 1024;

    CustomKeyboardViewController();
    ~CustomKeyboardViewController();
    CustomKeyboardViewController(const CustomKeyboardViewController&) = delete;
    CustomKeyboardViewController& operator=(const CustomKeyboardViewController&) = delete;

    // The initial text.
    void SetText(const Qe::PureUcs2& text);
    // Opens the box and takes the text input (once).
    void Show();
    // Shown once; in the window until the player confirmed or cancelled.
    bool IsViewLoaded() const { return m_Loaded; }
    bool IsInWindow() const;
    // Dismissed any other way than with "MBOK".
    bool IsCancelled() const { return !m_Confirmed; }
    // The text as typed, UTF-8 (the bytes as the input delivered them).
    const Qe::String& GetText() const { return m_Text; }

    // Typed text; dropped when it would pass MaxBytes or the box is not up.
    void TypeText(const char* utf8, int length);
    void PressBackspace();

    // The controller taking text input, null when none.
    static CustomKeyboardViewController* GetActive();

private:
    void OnConfirm(cGUIMsgBoxProcess*);
    void OnCancel(cGUIMsgBoxProcess*);
    void Dismiss();
    void UpdateBox();
    Qe::Ucs2 ShownText() const;

    Qe::String m_Text;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_Box;
    bool m_Loaded = false;
    bool m_Confirmed = false;
};
