// The on-screen keyboard (its box, typing, confirming, cancelling, text the
// game cannot take) and the feedback mail written into the outbox.
#include "wob/Process/Online/support/ProcessTicks.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"

#include "Process/KestGameServer/KESTGameServer.h"
#include "Process/Online/OSKDialogProcess.h"
#include "Process/Online/SendFeedbackMailBaseProcess.h"
#include "Process/Online/_linux/CustomKeyboardViewController.h"
#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/String.h"
#include "shell/GameConfig.h"
#include "shell/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using MsgBoxTest::MsgBoxTestLayer;
using MsgBoxTest::Narrow;
using MsgBoxTest::ScopedMsgBoxService;
using PlatformLib::eProcessState;
using PlatformLib::RCOReference;

// Copies the text by its stored length. A text without data gives an empty string, so the
// comparisons need no null case of their own.
std::u16string Wide(const Qe::PureUcs2& t) { return t.data() ? std::u16string(reinterpret_cast<const char16_t*>(t.data()), size_t(t.length())) : u""; }

class Ticking : public ::testing::Test, protected OnlineTest::ProcessTicks {};

// ---- keyboard ------------------------------------------------------------------------------------

class KeyboardTest : public Ticking {
protected:
    KeyboardTest()
    {
        // Only the captions of the two buttons are needed; the text in the box comes from the
        // keyboard itself.
        const std::string table = "MBOK=OK\nMBCANCEL=Cancel\n";
        StringTable::sInstance.addText("osk.lst", table.data(), static_cast<int>(table.size()), true);
    }
    ~KeyboardTest() override { StringTable::sInstance.clear(); }

    // A keyboard on `initial`, its box up.
    RCOReference<cPinballOSKDialogProcess> Open(const char16_t* initial)
    {
        Qe::Ucs2 text;
        // The length is counted in 16-bit units up to the terminating zero, so u"Hi" passes 2 and
        // u"" passes 0.
        text.set(reinterpret_cast<const u16*>(initial), static_cast<int>(std::char_traits<char16_t>::length(initial)));
        RCOReference<cPinballOSKDialogProcess> osk = cPinballOSKDialogProcess::Create(text);
        // The box is not up right after Create. These frames bring it up, so callers can read,
        // type and press as soon as Open returns.
        Tick(3);
        return osk;
    }
    CustomKeyboardViewController* Keys(cPinballOSKDialogProcess* osk)
    {
        return static_cast<cAppleOSKDialogProcess*>(osk)->GetController();
    }
    std::string Shown() { return Layer().Box() ? Narrow(Layer().Box()->m_Text) : std::string(); }
    MsgBoxTestLayer& Layer() { return *service.layer; }

    ScopedMsgBoxService service{[this] { Tick(); }};
};

TEST_F(KeyboardTest, TypedTextShowsInTheBoxAndOKGivesIt)
{
    RCOReference<cPinballOSKDialogProcess> osk = Open(u"Hi");
    CustomKeyboardViewController* keys = Keys(osk.Get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(CustomKeyboardViewController::GetActive(), keys) << "it takes the text input";
    // The underscore marks the typing position and belongs to the display only; the text handed
    // back at the end has none.
    EXPECT_EQ(Shown(), "Hi_");
    EXPECT_EQ(Layer().Buttons(), (std::vector<std::string>{"MBOK", "MBCANCEL"}));
    keys->TypeText(" th\xC3\xA9", 5);  // " thé"
    keys->PressBackspace();            // the whole two-byte character goes
    keys->TypeText("ere", 3);
    EXPECT_EQ(Shown(), "Hi there_");
    EXPECT_EQ(osk->GetState(), eProcessState::Working) << "open until the player answers";
    ASSERT_TRUE(Layer().Press(0));
    RunOut(osk.Get());
    EXPECT_FALSE(osk->HasError());
    EXPECT_EQ(Wide(osk->GetText()), u"Hi there");
    EXPECT_EQ(CustomKeyboardViewController::GetActive(), nullptr) << "the text input is given back";

    // Non-ASCII text arrives as 16-bit text.
    RCOReference<cPinballOSKDialogProcess> accented = Open(u"");
    // Five UTF-8 bytes go in and four 16-bit units come out, since the last two bytes form one
    // character.
    Keys(accented.Get())->TypeText("Caf\xC3\xA9", 5);
    ASSERT_TRUE(Layer().Press(0));
    RunOut(accented.Get());
    EXPECT_EQ(Wide(accented->GetText()), u"Caf\u00E9");
}

// Every way but "MBOK" keeps the initial text; a text the game cannot read
// is refused the same way, with its own error.
TEST_F(KeyboardTest, CancelledOrUnreadableEntriesKeepTheInitialText)
{
    struct Case {
        const char* name;
        std::string typed;
        int answer;  // 0 OK, 1 Cancel, 2 a tap outside
        int error;
    };
    // The last two cases press OK and still fail: "\xC3" opens a two-byte character whose second
    // byte never comes, and "\x80" continues a character that was never opened.
    const Case cases[] = {
        {"cancel", "new", 1, cPinballOSKDialogProcess::ErrorCancelled},
        {"tap outside", "new", 2, cPinballOSKDialogProcess::ErrorCancelled},
        {"broken sequence", "ok\xC3", 0, cPinballOSKDialogProcess::ErrorBadText},
        {"stray continuation byte", "\x80", 0, cPinballOSKDialogProcess::ErrorBadText},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so the message logged for one broken text cannot satisfy
        // the check of the next.
        MsgBoxTest::LogCapture logs;
        RCOReference<cPinballOSKDialogProcess> osk = Open(u"old");
        // Typing adds to the initial text, so a kept entry would read "oldnew". Getting "old" back
        // shows that the whole entry was dropped and not just its last part.
        Keys(osk.Get())->TypeText(c.typed.data(), static_cast<int>(c.typed.size()));
        ASSERT_TRUE(c.answer == 2 ? Layer().TapOutside() : Layer().Press(c.answer)) << c.name;
        RunOut(osk.Get());
        EXPECT_EQ(osk->GetState(), eProcessState::Finished) << c.name;
        // A refused entry still reaches Finished. The error code is what tells a cancelled entry
        // from an unreadable one, as the text is the same for both.
        EXPECT_EQ(osk->GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(Wide(osk->GetText()), u"old") << c.name;
        if (c.error == cPinballOSKDialogProcess::ErrorBadText) {
            EXPECT_TRUE(logs.Contains("no valid UTF-8")) << c.name;
        }
    }
}

TEST_F(KeyboardTest, TextBeyondTheGamesCharactersOrTheBoundIsNotTaken)
{
    RCOReference<cPinballOSKDialogProcess> osk = Open(u"a");
    CustomKeyboardViewController* keys = Keys(osk.Get());
    // This one is turned away while typing, before any button is pressed, and none of its four
    // bytes stays behind. The broken sequences in the test above are reported only after OK.
    keys->TypeText("\xF0\x9F\x98\x80", 4);  // an emoji: beyond 16-bit text
    EXPECT_EQ(Shown(), "a_");
    // With the "a" already there, MaxBytes - 1 more letters fill the text exactly to the bound.
    // The "y" would be one byte too many, so the length stays and the last byte is still an "x".
    const std::string full(CustomKeyboardViewController::MaxBytes - 1, 'x');
    keys->TypeText(full.data(), static_cast<int>(full.size()));
    keys->TypeText("y", 1);
    EXPECT_EQ(keys->GetText().length(), CustomKeyboardViewController::MaxBytes);
    EXPECT_EQ(keys->GetText().data()[CustomKeyboardViewController::MaxBytes - 1], 'x') << "the bound holds";
    osk->Cancel();
    RunOut(osk.Get());
    // The test's own reference has to go as well before the check that nothing is left; the frames
    // after it give the box time to close.
    osk = RCOReference<cPinballOSKDialogProcess>();
    Tick(3);
    EXPECT_EQ(CustomKeyboardViewController::GetActive(), nullptr) << "a process gone takes its box along";
    EXPECT_EQ(Layer().Box(), nullptr);
}

// ---- feedback mail ----------------------------------------------------------------------------

std::string Std(const Qe::String& s) { return std::string(s.data() ? s.data() : "", size_t(s.length())); }

std::string ReadAll(const std::filesystem::path& path)
{
    // Binary mode keeps every byte as written, which matters because the tests compare "\r\n"
    // exactly. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class FeedbackMailTest : public Ticking {
protected:
    FeedbackMailTest()
    {
        // The process id and the fixture's address go into the folder name, so test runs side by
        // side do not read each other's mails.
        root = std::filesystem::temp_directory_path() /
               ("wob_mail_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(root / "outbox");
        std::filesystem::create_directories(root / "documents");
        setDocumentPathOverride((root / "documents").string().c_str());
        setMailOutboxFolder((root / "outbox").string().c_str());
        gGameConfig.Set("FeedbackMail", "feedback@example.com");
        gGameConfig.Set("GameVersion", "40");
    }
    ~FeedbackMailTest() override
    {
        // The settings are global. They are taken out before the folder is deleted, so nothing is
        // left pointing at a folder that no longer exists.
        gGameConfig.Remove("FeedbackMail");
        gGameConfig.Remove("GameVersion");
        setMailOutboxFolder("");
        setDocumentPathOverride("");
        std::filesystem::remove_all(root);
    }
    void Document(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before a mail is sent.
        std::ofstream(root / "documents" / name, std::ios::binary) << bytes;
    }
    std::vector<std::filesystem::path> Outbox() const
    {
        std::vector<std::filesystem::path> files;
        // The order of a directory listing is not defined, so tests may rely on the number of
        // files but not on their positions.
        for (const auto& entry : std::filesystem::directory_iterator(root / "outbox")) files.push_back(entry.path());
        return files;
    }
    // Sends one mail; the text of the one file it wrote ("" when none).
    std::string Send()
    {
        RCOReference<cSendFeedbackMailBaseProcess> mail = cSendFeedbackMailBaseProcess::Create();
        RunOut(mail.Get());
        EXPECT_EQ(mail->GetState(), eProcessState::Finished);
        EXPECT_FALSE(mail->HasError());
        // GetComposer belongs to the platform's class, so the cast holds only while Create makes
        // one of that kind.
        EXPECT_EQ(static_cast<cSendFeedbackMailiOSProcess*>(mail.Get())->GetComposer(), nullptr)
            << "the composer and its delegate are released";
        const std::vector<std::filesystem::path> files = Outbox();
        // More than one file also gives an empty string, so the text is of use only for the first
        // mail of a test.
        return files.size() == 1 ? ReadAll(files[0]) : std::string();
    }

    std::filesystem::path root;
};

TEST_F(FeedbackMailTest, TheMailCarriesTheDeviceInBodyAndTheLogsAsPlainText)
{
    Document("game_log.txt", "line one\nline two\n");
    // The length has to be given: the first byte is zero, and a string built from the literal
    // alone would end there and be empty.
    Document("a.txt", std::string("\x00\x01\xFF", 3));
    // The extension decides, not the content: this file is readable text and is still left out.
    Document("notes.log", "not a text log");
    const std::string mail = Send();
    ASSERT_FALSE(mail.empty());
    EXPECT_NE(mail.find("To: feedback@example.com\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Subject: Feedback\r\n"), std::string::npos);
    PlatformLib::System* system = PlatformLib::System::Get();
    const std::string body = "GameVersion:40\r\nDeviceType:" + Std(system->GetDeviceName()) +
                             "\r\nOSVersion:" + Std(system->GetOSVersion()) +
                             "\r\nDeviceID:" + std::to_string(system->GetDeviceID()) +
                             "\r\nUserID:" + std::to_string(gKESTGameServer.GetUserID()) + "\r\n";
    // Searching for header, blank line and body as one piece also fixes their order and the "\r\n"
    // after each line.
    EXPECT_NE(mail.find("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body),
              std::string::npos)
        << mail;
    // Both ".txt" files, in name order, as plain text in base64; the ".log"
    // stays home.
    const size_t a = mail.find("Content-Type: text/plain; name=\"a.txt\"");
    const size_t log = mail.find("Content-Type: text/plain; name=\"game_log.txt\"");
    ASSERT_NE(a, std::string::npos) << mail;
    ASSERT_NE(log, std::string::npos) << mail;
    // "game_log.txt" was written first, yet "a.txt" must come first in the mail, so the order does
    // not follow the creation of the files.
    EXPECT_LT(a, log);
    // The two lines are 18 bytes, a multiple of three, so the base64 text is 24 characters with no
    // padding.
    EXPECT_NE(mail.find("filename=\"game_log.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\nbGluZSBvbmUKbGluZSB0d28K\r\n"),
              std::string::npos);
    // The bytes 00 01 FF split into the six-bit values 0, 0, 7 and 63, which base64 writes as
    // "AAH/".
    EXPECT_NE(mail.find("AAH/\r\n"), std::string::npos) << "binary bytes survive";
    EXPECT_EQ(mail.find("notes.log"), std::string::npos);
    EXPECT_EQ(mail.find("txt/rtf"), std::string::npos);
    // The closing boundary with its line break is 27 characters long, so this compares the very
    // end of the mail.
    EXPECT_EQ(mail.substr(mail.size() - 27), "--=_wob_feedback_part_=--\r\n");

    // A second mail takes the next name.
    Send();
    EXPECT_EQ(Outbox().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(root / "outbox" / "feedback-0001.eml"));
    EXPECT_TRUE(std::filesystem::exists(root / "outbox" / "feedback-0002.eml"));
}

TEST_F(FeedbackMailTest, WithoutTextFilesTheMailHasNoAttachment)
{
    Document("profile.dat", "x");
    const std::string mail = Send();
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(mail.find("multipart"), std::string::npos);
    EXPECT_EQ(mail.find("attachment"), std::string::npos);
    // With no parts to separate, the body follows straight after the blank line that ends the
    // headers.
    EXPECT_NE(mail.find("\r\n\r\nGameVersion:40\r\n"), std::string::npos);
}

// No address, no outbox, an outbox that is no folder: the process ends at
// its first step without a word, and nothing is written.
TEST_F(FeedbackMailTest, WithoutAnAddressOrAnOutboxTheProcessEndsAtOnce)
{
    // The file lies beside the outbox folder, not in it, so Outbox() does not count it.
    const std::string notAFolder = (root / "file").string();
    std::ofstream(notAFolder) << "x";
    struct Case {
        const char* name;
        const char* address;
        std::string outbox;
    };
    const Case cases[] = {
        {"no address", "", (root / "outbox").string()},
        {"no outbox", "feedback@example.com", ""},
        {"outbox is a file", "feedback@example.com", notAFolder},
    };
    for (const Case& c : cases) {
        // Both settings are written for each case, since the empty address of the first would
        // otherwise carry over into the others.
        gGameConfig.Set("FeedbackMail", c.address);
        setMailOutboxFolder(c.outbox.c_str());
        RCOReference<cSendFeedbackMailBaseProcess> mail = cSendFeedbackMailBaseProcess::Create();
        // Two frames instead of RunOut: a process that waited or worked for longer would fail the
        // check.
        Tick(2);
        EXPECT_EQ(mail->GetState(), eProcessState::Finished) << c.name;
        EXPECT_EQ(static_cast<cSendFeedbackMailiOSProcess*>(mail.Get())->GetComposer(), nullptr) << c.name;
        // Outbox() reads the fixture's own folder whatever the setting says, so a mail written
        // there despite an empty setting would show.
        EXPECT_TRUE(Outbox().empty()) << c.name;
    }
}

// The address is configuration: one that would write headers of its own is
// left out, and the message keeps the headers it was given.
TEST_F(FeedbackMailTest, AnAddressWithALineBreakWritesNoHeaderOfItsOwn)
{
    gGameConfig.Set("FeedbackMail", "a@example.com\r\nBcc: other@example.com");
    const std::string mail = Send();
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos) << mail;
    // The address is dropped as a whole, not cut at the line break, and the mail is still written
    // with an empty "To:" header.
    EXPECT_NE(mail.find("To: \r\n"), std::string::npos);
}

} } // namespace QE_TEST_FILE_SCOPE
