/*
 * Supplies the device identity, the device and version texts, and the paths of cache and game
 * data. The identity is a UUID text read from the keychain, or made and stored when no well-formed
 * one is there, and then kept for the life of the process. The device texts are filled together by
 * GetDeviceInfo when a getter first finds its own empty.
 */
#include "Process/PlatformLib/System.h"

#include "Process/PlatformLib/Hex.h"
#include "Process/PlatformLib/Random64.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"

#include <cstdio>

namespace PlatformLib {

Qe::String NewUUIDText() {
    u8 bytes[16];
    bool filled = false;
    if (std::FILE* random = std::fopen("/dev/urandom", "rb")) {
        filled = std::fread(bytes, 1, sizeof bytes, random) == sizeof bytes;
        std::fclose(random);
    }
    // Also taken after a short read; the loop overwrites all 16 bytes, so no half-filled array is
    // used.
    if (!filled) {
        Random64 generator;
        for (int i = 0; i < 16; ++i) bytes[i] = static_cast<u8>(generator.GetNext() >> 24);
    }
    // The high half of byte 6 holds the version and the top two bits of byte 8 the variant: 0xAB
    // becomes 0x4B, and 0xFF becomes 0xBF.
    bytes[6] = static_cast<u8>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<u8>((bytes[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789ABCDEF";
    char text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the ones
        // looksLikeUuid checks. With 32 digits that fills the 36 characters exactly.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
        text[at++] = kHex[bytes[i] >> 4];
        text[at++] = kHex[bytes[i] & 15];
    }
    return Qe::String(text, 36);
}

namespace {
Qe::String newUuidText() { return NewUUIDText(); }

// Checks the shape alone, in either letter case; version and variant bits are not looked at.
bool looksLikeUuid(const Qe::String& text) {
    if (text.length() != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (dash ? c != '-' : !hex) return false;
    }
    return true;
}
} // namespace

System::System() : m_CacheFolder(getDocumentPath()), m_Language("us-en") {}

u64 System::GetDeviceID() { return ParseHex(GetDeviceIDText()); }

const Qe::String& System::GetDeviceIDText() {
    // Static, so all System objects share one identity and the returned reference stays valid.
    static Qe::String text;
    if (text.isEmpty()) {
        Qe::String stored;
        if (Keychain::Get(kKeychainService, kKeychainAccount, stored) && looksLikeUuid(stored)) {
            text = stored;
        } else {
            text = newUuidText();
            // The text is already set, so it serves this process whatever becomes of the stored
            // entry.
            Keychain::Set(kKeychainService, kKeychainAccount, text);
        }
    }
    return text;
}

void System::GetDeviceInfo() {
    m_OSVersion = getSystemNameAndVersion();
    m_DeviceName = getDeviceType();
    m_GameVersionCode = getGameVersionCode();
}

const Qe::String& System::GetOSVersion() {
    // Empty stands for "not asked yet": a text that the platform reports as empty is asked for
    // again on each call.
    if (m_OSVersion.isEmpty()) GetDeviceInfo();
    return m_OSVersion;
}

const Qe::String& System::GetDeviceName() {
    if (m_DeviceName.isEmpty()) GetDeviceInfo();
    return m_DeviceName;
}

const Qe::String& System::GetGameVersionCode() {
    if (m_GameVersionCode.isEmpty()) GetDeviceInfo();
    return m_GameVersionCode;
}

Qe::String System::GetExternalCacheFilePath(Qe::PureString name) const {
    if (m_CacheFolder.isEmpty()) return Qe::String(name);
    Qe::String path(m_CacheFolder);
    path += '/';
    path += name;
    return path;
}

Qe::String System::GetGameDataFilePath(Qe::PureString name) const {
    if (!m_GameDataFolder.isEmpty()) {
        Qe::String path(m_GameDataFolder);
        path += '/';
        path += name;
        return path;
    }
    // "a.dat" becomes ".//a.dat", relative to the working directory; POSIX reads the repeated
    // slash as one.
    Qe::String path("./");
    path += '/';
    path += name;
    return path;
}

} // namespace PlatformLib
