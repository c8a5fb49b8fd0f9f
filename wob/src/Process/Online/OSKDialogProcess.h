#pragma once
// The on-screen keyboard as a process: the publish screen starts it with
// the current text and reads the entered text once it has finished. A
// process error of 1 means the player cancelled; -1 that the keyboard gave
// text that is no valid UTF-8 (logged). Either way the text stays the
// initial one.
#include "Process/PlatformLib/Process.h"
#include "qe/Ucs2.h"

#include <memory>

class CustomKeyboardViewController;

class cPinballOSKDialogProcess : public PlatformLib::Process {
public:
    static constexpr int ErrorCancelled = 1;
    static constexpr int ErrorBadText = -1;

    // A registered keyboard process holding `text`.
    static PlatformLib::RCOReference<cPinballOSKDialogProcess> Create(const Qe::PureUcs2& text);

    // The initial text, after success the entered one.
    const Qe::Ucs2& GetText() const { return m_Text; }

protected:
    explicit cPinballOSKDialogProcess(const Qe::PureUcs2& text);

    Qe::Ucs2 m_Text;
};

class cAppleOSKDialogProcess : public cPinballOSKDialogProcess {
public:
    explicit cAppleOSKDialogProcess(const Qe::PureUcs2& text);
    ~cAppleOSKDialogProcess() override;

    // 0 show, 1 shown, 2 entered, 3 cancelled.
    bool OnWork(double dt) override;
    int GetStep() const { return m_Step; }
    CustomKeyboardViewController* GetController() const { return m_Controller.get(); }

private:
    s32 m_Step = 0;
    std::unique_ptr<CustomKeyboardViewController> m_Controller;
};
