#pragma once
// The user-profile handler of the online services: it will keep the
// profile copy of the signed-in player and tell listeners when that profile
// changed (a download of the player's settings, another screen's write).
// Until the online profile exists it never holds a valid copy, so the
// profile setters write the local profile; the settings screens listen to
// its profile-changed event while they are shown.
#include "Process/PlatformLib/Event.h"

class cUserProfileHandler {
public:
    static cUserProfileHandler& GetInstance()
    {
        static cUserProfileHandler handler;
        return handler;
    }

    // Whether the handler holds the profile the setters should write.
    bool IsValid() const { return false; }
    PlatformLib::Event<void()>& GetProfileChangedEvent() { return m_ProfileChanged; }
    // Tells the listeners the profile changed.
    void OnProfileChanged() { m_ProfileChanged.Trigger(); }

private:
    cUserProfileHandler() = default;
    PlatformLib::Event<void()> m_ProfileChanged;
};
