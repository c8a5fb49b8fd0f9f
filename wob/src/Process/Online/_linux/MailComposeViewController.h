#pragma once
// The platform's mail composer on Linux: presenting it writes the composed
// message as an ".eml" file (MIME, attachments in base64) into the outbox
// folder (the program's --outbox, getMailOutboxFolder), where the player's
// mail program can pick it up, and reports the message as sent; a message
// that cannot be written is reported as failed. Without an outbox folder
// the device cannot send mail.
//
// Tests point the outbox at a folder of their own and read the file.
#include "qe/String.h"

#include <string>
#include <vector>

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    enum Result : int { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController* controller, int result) = 0;
};

class MailComposeViewController {
public:
    // Message files never pass this size; attachments that would are left
    // out (logged).
    static constexpr size_t MaxMessageBytes = 32u << 20;

    // An outbox folder is set and is a folder.
    static bool CanSendMail();

    explicit MailComposeViewController(MailComposeViewControllerDelegate* delegate) : m_Delegate(delegate) {}

    // A recipient with a line break or other control character is left out
    // (logged): it would write headers of its own.
    void SetToRecipients(const std::vector<Qe::String>& recipients);
    void SetSubject(Qe::PureString subject);
    void AddAttachmentData(std::string bytes, Qe::PureString mimeType, Qe::PureString fileName);
    void SetMessageBody(Qe::PureString body, bool isHTML);
    int GetAttachmentCount() const { return static_cast<int>(m_Attachments.size()); }

    // Writes "feedback-NNNN.eml" (the first free number) into the outbox,
    // then tells the delegate Sent, or Failed when nothing could be written.
    void Present();
    bool IsPresented() const { return m_Presented; }
    void Dismiss() { m_Presented = false; }
    // The file written, empty before or on failure.
    const std::string& GetWrittenPath() const { return m_WrittenPath; }

    // The message as written.
    std::string Compose() const;

private:
    struct Attachment {
        std::string bytes;
        std::string mimeType;
        std::string fileName;
    };

    MailComposeViewControllerDelegate* m_Delegate;
    std::vector<std::string> m_Recipients;
    std::string m_Subject;
    std::string m_Body;
    bool m_Html = false;
    std::vector<Attachment> m_Attachments;
    size_t m_AttachedBytes = 0;
    bool m_Presented = false;
    std::string m_WrittenPath;
};
