#pragma once
// Device identity, device and version texts, the application's background
// and foreground notifications, and the folders of cache and game data.
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/Singleton.h"
#include "qe/String.h"

namespace PlatformLib {

// A random (version 4) UUID in upper-case text, 36 characters.
Qe::String NewUUIDText();

class System {
public:
    // The keychain entry of the device identifier.
    static constexpr const char* kKeychainService = "wob.device-id";
    static constexpr const char* kKeychainAccount = "user";

    System();
    static System* Get() { return Singleton<System>::Get(); }

    // Triggered by the application shell when the application goes to the
    // background and when it comes back.
    Event<void()>& GetGamePausedEvent() { return m_GamePaused; }
    Event<void()>& GetGameResumedEvent() { return m_GameResumed; }

    // ParseHex of a UUID text kept in the keychain, created and stored on
    // first use (an unreadable entry is replaced).
    u64 GetDeviceID();
    // The UUID text behind GetDeviceID: the one device identity, which the
    // shell hands out as its device UID. Never logged.
    const Qe::String& GetDeviceIDText();
    const Qe::String& GetOSVersion();
    const Qe::String& GetDeviceName();
    const Qe::String& GetGameVersionCode();
    void GetDeviceInfo();

    // "cache folder/name", or the name alone when there is no cache folder.
    Qe::String GetExternalCacheFilePath(Qe::PureString name) const;
    // "./" "/" name, or "folder/name" once a game-data folder is set.
    Qe::String GetGameDataFilePath(Qe::PureString name) const;
    // Where the shipped data lies (tests and tools point it elsewhere);
    // empty restores the default.
    void SetGameDataFolder(Qe::PureString folder) { m_GameDataFolder = Qe::String(folder); }
    const Qe::String& GetCacheFolder() const { return m_CacheFolder; }
    void SetCacheFolder(Qe::PureString folder) { m_CacheFolder = Qe::String(folder); }
    const Qe::String& GetLanguage() const { return m_Language; }

private:
    Event<void()> m_GamePaused;
    Event<void()> m_GameResumed;
    Qe::String m_OSVersion;
    Qe::String m_DeviceName;
    Qe::String m_GameVersionCode;
    Qe::String m_CacheFolder;
    Qe::String m_GameDataFolder;
    Qe::String m_Path1;
    Qe::String m_Path2;
    Qe::String m_Language;
};

} // namespace PlatformLib
