/*
 * Builds a mail message from parts set beforehand and stores it as a new file in the outbox. The
 * setters clean what will stand in header lines, because Compose inserts the stored strings as
 * they are; the body is kept raw and gets its line ends in Compose. Present composes once, looks
 * for a free file name, writes the bytes and reports a single result to the delegate, with Failed
 * standing until the file is complete.
 */
#include "Process/Online/_linux/MailComposeViewController.h"

#include "Process/PlatformLib/_linux/Device.h"
#include "qe/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Qe::Log log_mail(Qe::log, "mail", Qe::INFO);

// Separates the parts of a message with attachments. Base64 has no underscore, so an encoded
// attachment cannot contain this text.
constexpr const char* kBoundary = "=_wob_feedback_part_=";

// A null string becomes an empty one, since std::string must not be built from a null pointer.
std::string Str(Qe::PureString s) { return s.data() ? std::string(s.data(), static_cast<size_t>(s.length())) : std::string(); }

bool HasControl(const std::string& text)
{
    // Read as unsigned, so UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// A header value of our own making: control characters and quotes go.
std::string HeaderSafe(const std::string& text)
{
    std::string out;
    // A quote would end the quoted name in an attachment's header and a backslash would start an
    // escape there; a line break would start a new header line.
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\') out += static_cast<char>(c);
    return out;
}

// Line ends as a message carries them.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Line ends that are already CR LF stay as they are: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped. An
// interrupted call is repeated, while a result of zero counts as failure so that the loop cannot
// spin.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool MailComposeViewController::CanSendMail()
{
    const Qe::String folder = getMailOutboxFolder();
    if (folder.isEmpty()) return false;
    struct stat info{};
    // Tells that the folder exists, not that it can be written to; Present learns that when it
    // opens the file.
    return ::stat(Str(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void MailComposeViewController::SetToRecipients(const std::vector<Qe::String>& recipients)
{
    // A new list replaces the earlier one. Empty entries are dropped along with those holding
    // control characters.
    m_Recipients.clear();
    for (const Qe::String& r : recipients) {
        const std::string text = Str(r);
        if (text.empty() || HasControl(text)) {
            log_mail.write(Qe::WARNING, "a recipient with a control character is left out");
            continue;
        }
        m_Recipients.push_back(text);
    }
}

void MailComposeViewController::SetSubject(Qe::PureString subject) { m_Subject = HeaderSafe(Str(subject)); }

void MailComposeViewController::AddAttachmentData(std::string bytes, Qe::PureString mimeType, Qe::PureString fileName)
{
    const std::string name = HeaderSafe(Str(fileName));
    // The limit covers the raw bytes of all attachments together. Base64 turns 3 bytes into 4
    // characters, so 16 MiB grow to about 21.3 MiB before line breaks, which leaves room below 32
    // MiB for the rest.
    if (m_AttachedBytes + bytes.size() > MaxMessageBytes / 2) {
        log_mail.write(Qe::WARNING, "attachment %n (%n bytes) left out: the message would be too large",
                       Qe::PureString(name.c_str()), static_cast<long long>(bytes.size()));
        return;
    }
    // Counted before the move below, which leaves the size of `bytes` unspecified.
    m_AttachedBytes += bytes.size();
    m_Attachments.push_back(Attachment{std::move(bytes), HeaderSafe(Str(mimeType)), name});
}

void MailComposeViewController::SetMessageBody(Qe::PureString body, bool isHTML)
{
    m_Body = Str(body);
    m_Html = isHTML;
}

std::string MailComposeViewController::Compose() const
{
    std::string to;
    for (const std::string& r : m_Recipients) to += (to.empty() ? "" : ", ") + r;
    char date[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Taken in UTC to match the fixed "+0000" in the format.
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);

    std::string m = "To: " + to + "\r\nSubject: " + m_Subject + "\r\nDate: " + date + "\r\nMIME-Version: 1.0\r\n";
    const std::string bodyType = std::string("Content-Type: ") + (m_Html ? "text/html" : "text/plain") +
                                 "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    // Without attachments the body is the whole message and no boundary is needed.
    if (m_Attachments.empty()) return m + bodyType + Crlf(m_Body) + "\r\n";
    m += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n\r\n";
    m += std::string("--") + kBoundary + "\r\n" + bodyType + Crlf(m_Body) + "\r\n";
    for (const Attachment& a : m_Attachments) {
        m += std::string("--") + kBoundary + "\r\nContent-Type: " + a.mimeType + "; name=\"" + a.fileName +
             "\"\r\nContent-Disposition: attachment; filename=\"" + a.fileName +
             "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        // 76 characters is the longest base64 line MIME allows.
        const Qe::String encoded = Qe::getBase64Encoded(a.bytes.data(), static_cast<int>(a.bytes.size()), 76);
        m += Str(encoded) + "\r\n";
    }
    return m + "--" + kBoundary + "--\r\n";
}

void MailComposeViewController::Present()
{
    m_Presented = true;
    m_WrittenPath.clear();
    int result = MailComposeViewControllerDelegate::Failed;
    const std::string folder = Str(getMailOutboxFolder());
    if (CanSendMail()) {
        const std::string message = Compose();
        // The numbers run from 0001 to 9999; when all are taken the loop ends with the result
        // still Failed.
        for (int n = 1; n < 10000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/feedback-%04d.eml", n);
            const std::string path = folder + name;
            // O_EXCL makes the test for a free name and the creation one step, so an existing
            // message is not overwritten even if another program writes here at the same time.
            // Mode 0600 keeps the mail readable by its owner alone.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) {
                log_mail.write(Qe::WARNING, "cannot write into the outbox: %n", Qe::PureString(std::strerror(errno)));
                break;
            }
            const bool written = WriteAll(fd, message);
            // close stands first so that it also runs after a failed write, and because it can
            // itself report a write error. Either failure removes the partial file, so a mail
            // program does not pick up half a message.
            if (::close(fd) != 0 || !written) {
                log_mail.write(Qe::WARNING, "the message could not be written whole: %n",
                               Qe::PureString(std::strerror(errno)));
                ::unlink(path.c_str());
                break;
            }
            m_WrittenPath = path;
            result = MailComposeViewControllerDelegate::Sent;
            log_mail.write(Qe::INFO, "message written to the outbox as %n", Qe::PureString(name + 1));
            break;
        }
    }
    // Called last, when the path and result are settled; the delegate can read GetWrittenPath from
    // here.
    if (m_Delegate) m_Delegate->mailComposeControllerDidFinish(this, result);
}
