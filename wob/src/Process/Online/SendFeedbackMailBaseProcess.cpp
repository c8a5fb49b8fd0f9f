/*
 * Takes the feedback mail through its steps, one OnWork call at a time. The first call builds the
 * delegate and the composer, fills in the mail and presents it; while it is shown, OnWork only
 * waits. The composer's end reaches the delegate, which sets the step to Closed, and the next
 * OnWork frees both objects and ends the process. The process owns delegate and composer, while
 * the delegate has just a plain pointer back.
 */
#include "Process/Online/SendFeedbackMailBaseProcess.h"

#include "Process/KestGameServer/KESTGameServer.h"
#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/Log.h"
#include "shell/GameConfig.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

Qe::Log log_feedback(Qe::log, "feedback", Qe::INFO);

// A std::string must not be built from a null pointer, so a text without data becomes an empty
// string.
std::string Str(Qe::PureString s) { return s.data() ? std::string(s.data(), static_cast<size_t>(s.length())) : std::string(); }

// The length is tested first because size() - 4 would wrap for a shorter name. The match is
// case-sensitive: "a.txt" passes, "a.TXT" does not.
bool EndsWithTxt(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0; }

} // namespace

PlatformLib::RCOReference<cSendFeedbackMailBaseProcess> cSendFeedbackMailBaseProcess::Create()
{
    return PlatformLib::RCOReference<cSendFeedbackMailBaseProcess>(new cSendFeedbackMailiOSProcess());
}

cSendFeedbackMailBaseProcess::cSendFeedbackMailBaseProcess()
    : Process(Qe::PureString("cSendFeedbackMailBaseProcess"), true)
{
}

// Only sets the step and leaves the freeing to OnWork: the composer is handed in by its own call,
// and destroying it here would pull it away while that call still runs.
void WobMailInterfaceDelegate::mailComposeControllerDidFinish(MailComposeViewController* controller, int)
{
    if (controller) controller->Dismiss();
    if (mFeedbackMailProcess) mFeedbackMailProcess->SetStep(cSendFeedbackMailiOSProcess::Closed);
}

cSendFeedbackMailiOSProcess::cSendFeedbackMailiOSProcess() = default;

// Members go in reverse order of declaration, so the composer is destroyed before the delegate it
// was given, the same order OnWork uses.
cSendFeedbackMailiOSProcess::~cSendFeedbackMailiOSProcess() = default;

Qe::String cSendFeedbackMailiOSProcess::FeedbackBody()
{
    PlatformLib::System* system = PlatformLib::System::Get();
    const std::string body = "GameVersion:" + std::to_string(gGameConfig.GetGameVersion()) +
                             "\nDeviceType:" + Str(system->GetDeviceName()) + "\nOSVersion:" + Str(system->GetOSVersion()) +
                             "\nDeviceID:" + std::to_string(system->GetDeviceID()) +
                             "\nUserID:" + std::to_string(gKESTGameServer.GetUserID());
    return Qe::String(body.data(), static_cast<int>(body.size()));
}

// Needs m_Composer to exist. A folder that cannot be opened leaves the list empty, and the mail
// goes out without attachments.
void cSendFeedbackMailiOSProcess::AttachLogs()
{
    const std::string folder = Str(getDocumentPath());
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (EndsWithTxt(entry->d_name)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // The folder's listing order is the file system's: sorted, every mail
    // lists the same files the same way.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info{};
        // Drops a folder whose name ends in ".txt" and a file that has vanished since the listing.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // Tested before reading, so a huge log is never loaded. The limit is per file: 8388608
        // bytes are still attached, one more is not.
        if (info.st_size > MaxAttachmentBytes) {
            log_feedback.write(Qe::WARNING, "%n left out of the mail: %n bytes", Qe::PureString(name.c_str()),
                               static_cast<long long>(info.st_size));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The iterators read the buffer directly and leave the stream's flags alone, so the stream
        // is still good after a full read; a file that did not open has its fail bit set and is
        // caught here.
        if (!in.good() && !in.eof()) {
            log_feedback.write(Qe::WARNING, "%n cannot be read: left out of the mail", Qe::PureString(name.c_str()));
            continue;
        }
        m_Composer->AddAttachmentData(std::move(bytes), Qe::PureString("text/plain"),
                                      Qe::PureString(name.data(), static_cast<s32>(name.size())));
    }
}

bool cSendFeedbackMailiOSProcess::OnWork(double)
{
    if (m_Step == Closed) {
        m_Composer.reset();
        m_Delegate.reset();
        return true;
    }
    if (m_Step == Shown) return false;
    const Qe::PureString address = gGameConfig.GetFeedbackMail();
    // Ends the process before anything is built, so there is nothing to free.
    if (address.length() == 0 || !MailComposeViewController::CanSendMail()) return true;
    // Made before the composer, which takes its pointer, and given the process before anything can
    // call back.
    m_Delegate = std::make_unique<WobMailInterfaceDelegate>();
    m_Delegate->setFeedbackMailProcess(this);
    m_Composer = std::make_unique<MailComposeViewController>(m_Delegate.get());
    m_Composer->SetToRecipients({Qe::String(address)});
    m_Composer->SetSubject(Qe::PureString("Feedback"));
    AttachLogs();
    m_Composer->SetMessageBody(FeedbackBody(), false);
    // Shown before presenting: a composer that finishes while it is being
    // presented (this platform's writes the message at once) is not
    // forgotten.
    m_Step = Shown;
    m_Composer->Present();
    return false;
}
