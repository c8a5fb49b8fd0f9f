#pragma once
// The message boxes of the menus, run as processes. Until the menu layer
// exists they draw nothing: they keep their text, kind and buttons, and a
// press (Press, from the GUI or a test) calls the button's handler and ends
// the box.
#include "Process/PlatformLib/Process.h"
#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class cGUIDefaultMsgBoxInstance;

class cGUIMsgBoxProcess : public PlatformLib::Process {
public:
    using Handler = Qe::Delegate<void(cGUIMsgBoxProcess*)>;
    static constexpr int kMaxButtons = 4;

    struct Button {
        Qe::String key;
        int function = 0;
        Handler handler;
    };

    // A text that is a string-table key is shown translated, any other text
    // as given.
    cGUIMsgBoxProcess(Qe::PureString text, unsigned int kind, signed char, unsigned char,
                      cGUIDefaultMsgBoxInstance* = nullptr)
        : Process("cGUIMsgBoxProcess", true), m_Text(text), m_Kind(kind) {
        Last() = this;
    }
    cGUIMsgBoxProcess(const Qe::PureUcs2& text, unsigned int kind, signed char, unsigned char,
                      cGUIDefaultMsgBoxInstance* = nullptr)
        : Process("cGUIMsgBoxProcess", true), m_WideText(text), m_Kind(kind) {
        Last() = this;
    }
    ~cGUIMsgBoxProcess() override {
        if (Last() == this) Last() = nullptr;
    }

    void AddFunction(Qe::PureString key, int function, Handler handler, unsigned char) {
        if (m_ButtonCount >= kMaxButtons) return;
        Button& b = m_Buttons[m_ButtonCount++];
        b.key = Qe::String(key);
        b.function = function;
        b.handler = handler;
    }

    // The player presses button `index`: its handler runs, the box ends.
    void Press(int index) {
        if (index < 0 || index >= m_ButtonCount || m_Pressed) return;
        m_Pressed = true;
        if (m_Buttons[index].handler.getObject()) m_Buttons[index].handler(this);
    }

    bool OnWork(double) override { return m_Pressed; }

    const Qe::String& GetText() const { return m_Text; }
    Qe::PureUcs2 GetWideText() const { return m_WideText; }
    unsigned int GetKind() const { return m_Kind; }
    int GetButtonCount() const { return m_ButtonCount; }
    const Button& GetButton(int i) const { return m_Buttons[i]; }

    // The box made last (tests look at it), null once it is gone.
    static cGUIMsgBoxProcess*& Last() {
        static cGUIMsgBoxProcess* last = nullptr;
        return last;
    }

private:
    Qe::String m_Text;
    Qe::Ucs2 m_WideText;
    unsigned int m_Kind;
    Button m_Buttons[kMaxButtons];
    int m_ButtonCount = 0;
    bool m_Pressed = false;
};

class cGUIWaitMsgBoxProcess : public PlatformLib::Process {
public:
    using Handler = Qe::Delegate<void(cGUIWaitMsgBoxProcess*)>;

    cGUIWaitMsgBoxProcess(Qe::PureString text, float minimumSeconds, unsigned int kind, signed char, unsigned char)
        : Process("cGUIWaitMsgBoxProcess", true), m_Text(text), m_MinimumSeconds(minimumSeconds), m_Kind(kind) {
        Last() = this;
    }
    ~cGUIWaitMsgBoxProcess() override {
        if (Last() == this) Last() = nullptr;
    }

    void SetCancelable(Qe::PureString key, Handler handler) {
        m_CancelKey = Qe::String(key);
        m_CancelHandler = handler;
    }
    // With `now` the box closes at once, else once it was up its minimum time.
    void Invalidate(bool now) {
        m_Invalidated = true;
        m_CloseNow = m_CloseNow || now;
    }
    // The player presses the cancel button.
    void PressCancel() {
        if (m_CancelKey.isEmpty()) return;
        Cancel();
        if (m_CancelHandler.getObject()) m_CancelHandler(this);
    }

    bool OnWork(double) override {
        return m_Invalidated && (m_CloseNow || GetStateTime() >= m_MinimumSeconds);
    }

    const Qe::String& GetText() const { return m_Text; }
    const Qe::String& GetCancelKey() const { return m_CancelKey; }
    unsigned int GetKind() const { return m_Kind; }
    bool IsInvalidated() const { return m_Invalidated; }

    static cGUIWaitMsgBoxProcess*& Last() {
        static cGUIWaitMsgBoxProcess* last = nullptr;
        return last;
    }

private:
    Qe::String m_Text;
    float m_MinimumSeconds;
    unsigned int m_Kind;
    Qe::String m_CancelKey;
    Handler m_CancelHandler;
    bool m_Invalidated = false;
    bool m_CloseNow = false;
};
