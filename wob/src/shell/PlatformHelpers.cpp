/*
 * Answers folder, language and device queries, and hands links to an external program. The
 * link-opening functions all go through one path: isLinkAllowed decides, then startDetached runs
 * the configured program with the link. PingURL shares the check but sends through a hook or an
 * HTTP request instead. The opener and the two page links live in function-local statics that the
 * setters at the end replace. The trailer and skin functions only pass their calls on to
 * shellHooks.
 */
#include "shell/PlatformHelpers.h"

#include "Process/PlatformLib/HTTP.h"
#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/Checksum.h"
#include "qe/Log.h"
#include "shell/Globals.h"
#include "shell/ShellHooks.h"
#include "shell/_linux/LinkOpener.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {
Qe::Log log_links(Qe::log, "links", Qe::INFO);

constexpr int MaxLinkLength = 2048;
// What a ping's answer may bring in; a longer one fails the request.
constexpr u32 kPingBodyLimit = 64 * 1024;

// Being a function-local static, the string is built on first use, so a setter called during
// another file's static initialisation still finds it constructed. The two link settings below
// work the same way.
Qe::String& linkOpener() {
    static Qe::String program("xdg-open");
    return program;
}
Qe::String& privacyPolicyLink() {
    static Qe::String link("https://www.example.com/privacy");
    return link;
}
Qe::String& ratingLink() {
    static Qe::String link("https://www.example.com/rate");
    return link;
}

// Joins with exactly one '/': "/home/u/docs" and "Library/" give "/home/u/docs/Library/". mkdir
// makes only the last folder of the path, so its parent has to exist. When the folder is already
// there mkdir merely fails, and the path is returned either way.
Qe::String withSlash(Qe::String folder, const char* tail) {
    if (folder.isEmpty() || folder[folder.length() - 1] != '/') folder += '/';
    folder += Qe::PureString(tail);
    Qe::StringZeroTerminator<512> path(folder);
    ::mkdir(path, 0700);
    return folder;
}

// Only the text is folded to lower case, so the prefix must be given in lower case. A text shorter
// than the prefix ends the loop at its zero byte, which differs from the prefix character, so
// nothing past its end is read.
bool startsWithIgnoreCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

bool checked(const char* link, const char* what) {
    if (isLinkAllowed(link)) return true;
    // The link itself is outside data: say what was refused, not the text.
    log_links.write(Qe::WARNING, "%n: link refused (only http and https links of at most 2048 bytes without control characters)", what);
    return false;
}

bool open(const char* link, const char* what) {
    if (!checked(link, what)) return false;
    Qe::StringZeroTerminator<64> program(linkOpener());
    return startDetached(program, link);
}
} // namespace

Qe::String getLibraryPath() { return withSlash(getDocumentPath(), "Library/"); }

Qe::String getLibraryCachesPath() { return withSlash(getCachePath(), ""); }

Qe::String getDeviceUID() { return PlatformLib::System::Get()->GetDeviceIDText(); }

Qe::String appleLanguage() {
    // The device's preferred languages: LANGUAGE's entries as written ('_'
    // read as '-', so "fr_CA" is the regional "fr-CA"), else the bare
    // language of the first locale variable that is set. The first entry
    // that is exactly one of the game's languages decides.
    static const struct {
        const char* language;
        const char* code;
    } languages[] = {{"en", "eng"}, {"fr", "fr"}, {"de", "ger"}, {"it", "ita"}, {"es", "spa"}};
    // The entry is a slice of a longer string and need not end at its length, so the lengths are
    // compared before the characters: "fr" in "fr:en" matches, "fra" does not.
    auto match = [](const char* entry, size_t length) -> const char* {
        for (const auto& language : languages)
            if (length == std::strlen(language.language) && std::strncmp(entry, language.language, length) == 0)
                return language.code;
        return nullptr;
    };
    const char* preferred = std::getenv("LANGUAGE");
    if (preferred && preferred[0]) {
        // With "fr_CA:de:en" the first entry is five characters long and matches nothing, then
        // "de" matches and the result is "ger". Empty entries, as in "::de", have length 0 and are
        // passed over.
        for (const char* entry = preferred; *entry;) {
            const char* end = std::strchr(entry, ':');
            const size_t length = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
            // A regional entry ("fr-CA") is longer than every language here.
            if (const char* code = match(entry, length)) return Qe::String(code);
            if (!end) break;
            entry = end + 1;
        }
        // A LANGUAGE that is set decides alone: "pt:nl" gives "eng" here even when LANG is
        // "de_DE.UTF-8".
        return Qe::String("eng");
    }
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* v = std::getenv(name);
        // An empty variable counts as unset. The first one with a text decides, even if it matches
        // no language: LC_ALL set to "C" gives "eng" whatever LANG says.
        if (!v || !v[0]) continue;
        const size_t length = std::strcspn(v, "_.@");
        const char* code = match(v, length);
        return Qe::String(code ? code : "eng");
    }
    return Qe::String("eng");
}

void getAndroidEncodedTableName(Qe::EmbeddedString<48>& out, Qe::ConstString fileName, Qe::ConstString deviceId) {
    Qe::Sha256 sha;
    sha.add(fileName.data(), fileName.length() > 0 ? fileName.length() : 0);
    // The zero byte separates the two texts. Without it "ab" with "c" and "a" with "bc" would feed
    // the same bytes to the hash and share one name.
    sha.add_u8(0);
    sha.add(deviceId.data(), deviceId.length() > 0 ? deviceId.length() : 0);
    u8 digest[32];
    sha.getBytes(digest);
    static const char hex[] = "0123456789abcdef";
    char* text = out.data();
    // Two characters per byte, high half first, so 0xA7 becomes "a7". 24 of the 32 digest bytes
    // give 48 characters, which is the whole size of the output string. Changing the byte count or
    // the order changes the names of tables already stored.
    for (int i = 0; i < 24; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 15];
    }
    out.setLength(48);
}

void setSkipBackup(Qe::ConstString) {}

bool isLinkAllowed(const char* link) {
    if (!link) return false;
    if (!startsWithIgnoreCase(link, "http://") && !startsWithIgnoreCase(link, "https://")) return false;
    int length = 0;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not negative and pass the
    // control-character test. The length includes the scheme: 2048 bytes pass, the 2049th refuses
    // the link.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(link); *p; ++p) {
        if (++length > MaxLinkLength) return false;
        if (*p < 0x20 || *p == 0x7F) return false;
    }
    return true;
}

bool openLink(const char* link) { return open(link, "openLink"); }

bool openPrivacyPolicy() {
    // The zero-terminated copy is both what the check reads and what the opener receives, so the
    // two cannot differ.
    Qe::StringZeroTerminator<256> link(privacyPolicyLink());
    return open(link, "openPrivacyPolicy");
}

bool rate() {
    Qe::StringZeroTerminator<256> link(ratingLink());
    return open(link, "rate");
}

// True means the ping was handed over, not that it was answered; false comes only from the link
// check. A registered hook replaces the HTTP request entirely.
bool PingURL(const char* link) {
    if (!checked(link, "PingURL")) return false;
    if (!shellHooks.sendPing.isEmpty()) {
        shellHooks.sendPing(link);
        return true;
    }
    // Nobody waits for the answer: the process manager holds the request
    // until it ends, and a ping wants no body worth keeping.
    PlatformLib::RCOReference<PlatformLib::IphoneHTTP> ping(
        new PlatformLib::IphoneHTTP(link, PlatformLib::RCOReference<PlatformLib::DataBuffer>()));
    ping->SetMaxBodySize(kPingBodyLimit);
    return true;
}

void showPromotion() {}

void watchTrailer(int contextId) {
    // Resolved once, so both hooks get the same table even if the first one's handler changes
    // gActiveTableID.
    const int id = contextId == -1 ? gActiveTableID : contextId;
    shellHooks.onWatchTrailer(id);
    shellHooks.showTrailer(id);
}

// The setting is read at each opening, so a new value applies from the next link on.
void setLinkOpener(Qe::PureString program) { linkOpener() = Qe::String(program); }
void setPrivacyPolicyLink(Qe::PureString link) { privacyPolicyLink() = Qe::String(link); }
void setRatingLink(Qe::PureString link) { ratingLink() = Qe::String(link); }

void ActivateGUISkin(int contextId) { shellHooks.activateGuiSkin(contextId); }
void ActivateGUISkinByIndex(int index) { shellHooks.activateGuiSkinByIndex(index); }
void RefreshGUISkin(int contextId) { shellHooks.refreshGuiSkin(contextId); }
void guiSkinInitialize() { shellHooks.guiSkinInitialize(); }
void guiSkinProcess(float dt) { shellHooks.guiSkinProcess(dt); }
void guiSkinUpdateMaterials(Qe::Fp::Model* model) { shellHooks.guiSkinUpdateMaterials(model); }
bool isGuiSkinChangePrepared() { return shellHooks.isGuiSkinChangePrepared.callFirst(true); }
