#pragma once
// The game-server account of the player (profile section 1). The account
// key is a credential: it lives only in the keychain stand-in (a file only
// the user can read), never in "profile.dat" and never in a log. The
// section itself holds the user id.
#include "shell/UserProfileSection.h"

class UserProfileGameServerSection : public UserProfileSection {
public:
    static constexpr u16 Id = 1;
    static constexpr u8 Version = 1;
    // The keychain entry of the key.
    static constexpr const char* KeychainService = "wob.game-server";
    static constexpr const char* KeychainAccount = "key";

    UserProfileGameServerSection() : UserProfileSection(Id, Version) {}

    void SetUserID(u64 id) { m_UserId = id; }
    u64 GetUserID() const { return m_UserId; }
    // Stores the key in the keychain (an empty key removes it); false when
    // it cannot be stored.
    bool SetUserKey(const Qe::String& key);
    // The stored key, empty when there is none.
    Qe::String GetUserKey() const;
    // Forgets the user id and removes the key.
    void ClearSensitiveData();

    void write(ProfileWriter& out) const override;
    bool read(ProfileReader& in, u8 version) override;
    void reset() override { m_UserId = 0; }

private:
    u64 m_UserId = 0;
};
