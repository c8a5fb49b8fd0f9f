/*
 * Drives the on-screen keyboard one step per OnWork call: step 0 shows it, step 1 polls until it
 * has closed, and steps 2 and 3 finish with the entered text or with an error. Returning false
 * asks for another call, so the result is reported one call after the keyboard closes.
 */
#include "Process/Online/OSKDialogProcess.h"

#include "Process/Online/_linux/CustomKeyboardViewController.h"
#include "qe/Log.h"

namespace {
Qe::Log log_osk(Qe::log, "keyboard", Qe::INFO);
} // namespace

PlatformLib::RCOReference<cPinballOSKDialogProcess> cPinballOSKDialogProcess::Create(const Qe::PureUcs2& text)
{
    return PlatformLib::RCOReference<cPinballOSKDialogProcess>(new cAppleOSKDialogProcess(text));
}

cPinballOSKDialogProcess::cPinballOSKDialogProcess(const Qe::PureUcs2& text)
    : Process(Qe::PureString("cPinballOSKDialogProcess"), true), m_Text(text)
{
}

cAppleOSKDialogProcess::cAppleOSKDialogProcess(const Qe::PureUcs2& text) : cPinballOSKDialogProcess(text) {}

// Defined here because the header only forward-declares the controller, and unique_ptr needs the
// complete type to delete it.
cAppleOSKDialogProcess::~cAppleOSKDialogProcess() = default;

bool cAppleOSKDialogProcess::OnWork(double)
{
    switch (m_Step) {
    case 0:
        m_Controller = std::make_unique<CustomKeyboardViewController>();
        m_Controller->SetText(m_Text);
        m_Controller->Show();
        m_Step = 1;
        return false;
    case 1: {
        // A view that is not loaded yet is also outside the window, so both tests are needed to
        // tell not shown yet from closed.
        if (!m_Controller->IsViewLoaded() || m_Controller->IsInWindow()) return false;
        if (m_Controller->IsCancelled()) {
            m_Step = 3;
            return false;
        }
        const Qe::String& typed = m_Controller->GetText();
        Qe::Ucs2 text;
        if (!text.set(typed.data(), typed.length())) {
            // Outside input: the text is kept and the caller told.
            log_osk.write(Qe::WARNING, "the keyboard's text is no valid UTF-8 (%n bytes): kept the old text",
                          typed.length());
            SetError(ErrorBadText);
            return true;
        }
        m_Text = text;
        m_Step = 2;
        return false;
    }
    case 2: return true;
    default:
        SetError(ErrorCancelled);
        return true;
    }
}
