#pragma once
// The feedback mail: the collection screen's feedback button starts it. It
// composes a mail to the game configuration's "FeedbackMail" address with
// subject "Feedback", the game version, device, system, device id and user
// id in its body and the ".txt" files of the Documents folder (the logs)
// attached, and shows the platform's mail composer. Without an address or a
// way to send mail it ends at once, without a word.
#include "Process/PlatformLib/Process.h"
#include "Process/Online/_linux/MailComposeViewController.h"

#include <memory>

class cSendFeedbackMailBaseProcess : public PlatformLib::Process {
public:
    // A registered feedback process; the caller may drop the reference.
    static PlatformLib::RCOReference<cSendFeedbackMailBaseProcess> Create();

protected:
    cSendFeedbackMailBaseProcess();
};

class cSendFeedbackMailiOSProcess;

// Hears the composer's end for the feedback process.
class WobMailInterfaceDelegate : public MailComposeViewControllerDelegate {
public:
    void setFeedbackMailProcess(cSendFeedbackMailiOSProcess* process) { mFeedbackMailProcess = process; }
    // Whatever the result: the composer goes and the process may end.
    void mailComposeControllerDidFinish(MailComposeViewController* controller, int result) override;

    cSendFeedbackMailiOSProcess* mFeedbackMailProcess = nullptr;
};

class cSendFeedbackMailiOSProcess : public cSendFeedbackMailBaseProcess {
public:
    enum : int { NotShown = 0, Shown = 1, Closed = 2 };
    // Each attached file is read up to this size; a larger one is left out.
    static constexpr long long MaxAttachmentBytes = 8ll << 20;

    cSendFeedbackMailiOSProcess();
    ~cSendFeedbackMailiOSProcess() override;

    bool OnWork(double dt) override;
    void SetStep(int step) { m_Step = step; }
    int GetStep() const { return m_Step; }
    const MailComposeViewController* GetComposer() const { return m_Composer.get(); }
    // The body's text for the current device and connection.
    static Qe::String FeedbackBody();

private:
    void AttachLogs();

    s32 m_Step = NotShown;
    std::unique_ptr<WobMailInterfaceDelegate> m_Delegate;
    std::unique_ptr<MailComposeViewController> m_Composer;
};
