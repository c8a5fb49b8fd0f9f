/*
 * Runs a text entry inside a message box: Show opens the box, makes this controller the one that
 * receives SDL events and turns on text input. Events then pass from the sink through
 * HandleTextEvent to TypeText or PressBackspace, which edit the UTF-8 in m_Text and have UpdateBox
 * redraw it. Confirming and cancelling both end in Dismiss, which gives the input back;
 * m_Confirmed is what tells them apart afterwards.
 */
#include "Process/Online/_linux/CustomKeyboardViewController.h"

#include "WOB_GUI/GUIMsgBox.h"
#include "qe/Utf8Util.h"
#include "shell/_linux/TextInputSink.h"

#include <SDL.h>

#include <string>

namespace {

// Not owned: Show sets it, and Dismiss, which the destructor also calls, clears it before the
// controller is gone.
CustomKeyboardViewController* s_Active = nullptr;

bool HandleTextEvent(const SDL_Event& event)
{
    if (!s_Active) return false;
    if (event.type == SDL_TEXTINPUT) {
        const int length = static_cast<int>(SDL_strlen(event.text.text));
        s_Active->TypeText(event.text.text, length);
        return true;
    }
    // Backspace produces no SDL_TEXTINPUT event, so it has to be picked out of the key presses.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_BACKSPACE) {
        s_Active->PressBackspace();
        return true;
    }
    return false;
}

// SDL's text input, where a video subsystem runs (tests have none).
void SetTextInput(bool on)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

} // namespace

CustomKeyboardViewController::CustomKeyboardViewController() = default;

CustomKeyboardViewController::~CustomKeyboardViewController()
{
    // The box's two functions are bound to this object by raw pointer, so the box is invalidated
    // before the controller goes away.
    if (!m_Box.IsNull()) m_Box->Invalidate(true);
    Dismiss();
}

CustomKeyboardViewController* CustomKeyboardViewController::GetActive() { return s_Active; }

void CustomKeyboardViewController::SetText(const Qe::PureUcs2& text)
{
    std::string utf8(static_cast<size_t>(Qe::Utf8Util::encodedSize(text.data(), text.length())), '\0');
    const int written = Qe::Utf8Util::encode(text.data(), text.length(), utf8.data(), static_cast<int>(utf8.size()));
    // A negative count from the encoder leaves the text empty.
    m_Text = Qe::String(utf8.data(), written < 0 ? 0 : written);
    if (m_Text.length() > MaxBytes) m_Text = Qe::String(m_Text.data(), MaxBytes);
    UpdateBox();
}

void CustomKeyboardViewController::Show()
{
    // m_Loaded is not reset by Dismiss, so a controller can be shown a single time; another entry
    // needs a new one.
    if (m_Loaded) return;
    m_Loaded = true;
    m_Box = PlatformLib::RCOReference<cGUIMsgBoxProcess>(new cGUIMsgBoxProcess(ShownText(), 0, 1, 0));
    m_Box->AddFunction(Qe::PureString("MBOK"), 0,
                       cGUIMsgBoxProcess::Handler::create<CustomKeyboardViewController, &CustomKeyboardViewController::OnConfirm>(this), 0);
    m_Box->AddFunction(Qe::PureString("MBCANCEL"), 1,
                       cGUIMsgBoxProcess::Handler::create<CustomKeyboardViewController, &CustomKeyboardViewController::OnCancel>(this), 0);
    s_Active = this;
    setTextInputSink(&HandleTextEvent);
    SetTextInput(true);
}

bool CustomKeyboardViewController::IsInWindow() const
{
    return !m_Box.IsNull() && m_Box->GetState() != PlatformLib::eProcessState::Finished;
}

void CustomKeyboardViewController::TypeText(const char* utf8, int length)
{
    // A piece that does not fit is dropped whole, not cut: with 1020 bytes held, 4 more are taken
    // and 5 are refused.
    if (!IsInWindow() || !utf8 || length <= 0 || m_Text.length() + length > MaxBytes) return;
    // The game's texts are 16-bit: a character beyond them (an emoji) is not
    // taken. Broken sequences are kept as delivered; the reader of the text
    // refuses them.
    for (const char *p = utf8, *end = utf8 + length; p < end;) {
        const u32 c = Qe::Utf8Util::getAndAdvance(p, end);
        if (c != Qe::Utf8Util::invalid && c > 0xFFFF) return;
    }
    m_Text += Qe::PureString(utf8, length);
    UpdateBox();
}

void CustomKeyboardViewController::PressBackspace()
{
    // For "aé" (61 C3 A9) the scan starts at A9, steps back to C3 and keeps the one byte before
    // it, "a".
    if (!IsInWindow() || m_Text.isEmpty()) return;
    // Back over continuation bytes to the start of the last character.
    int end = m_Text.length() - 1;
    while (end > 0 && (static_cast<unsigned char>(m_Text.data()[end]) & 0xC0) == 0x80) --end;
    m_Text = Qe::String(m_Text.data(), end);
    UpdateBox();
}

void CustomKeyboardViewController::OnConfirm(cGUIMsgBoxProcess*)
{
    m_Confirmed = true;
    Dismiss();
}

void CustomKeyboardViewController::OnCancel(cGUIMsgBoxProcess*) { Dismiss(); }

void CustomKeyboardViewController::Dismiss()
{
    // Ending a second time, or after another controller took the input, must not switch off the
    // input of the one now active.
    if (s_Active != this) return;
    s_Active = nullptr;
    setTextInputSink(nullptr);
    SetTextInput(false);
}

Qe::Ucs2 CustomKeyboardViewController::ShownText() const
{
    // Shown as far as it decodes (a broken sequence shows nothing more),
    // with the caret after it.
    Qe::Ucs2 shown;
    // The extra unit is for the caret: a text that fills all 1024 units puts it at index 1024.
    u16 buffer[MaxBytes + 1];
    const s32 count = Qe::Ucs2Detail::decodeBounded(buffer, MaxBytes, m_Text.data(), m_Text.length());
    buffer[count] = '_';
    shown.set(buffer, count + 1);
    return shown;
}

void CustomKeyboardViewController::UpdateBox()
{
    if (m_Box.IsNull() || !m_Box->GetInstance()) return;
    m_Box->GetInstance()->m_Text = ShownText();
    m_Box->GetInstance()->Changed();
}
