/*
 * Splits the account in two: the user id travels through write and read with the profile, while
 * the key goes straight to the keychain, so changing it needs no profile save.
 */
#include "shell/UserProfileGameServerSection.h"

#include "Process/PlatformLib/_linux/Keychain.h"

bool UserProfileGameServerSection::SetUserKey(const Qe::String& key) {
    if (key.length() == 0) {
        PlatformLib::Keychain::Remove(KeychainService, KeychainAccount);
        return true;
    }
    return PlatformLib::Keychain::Set(KeychainService, KeychainAccount, key);
}

Qe::String UserProfileGameServerSection::GetUserKey() const {
    Qe::String key;
    // A failed lookup answers a fresh empty string, whatever Get left in key.
    if (!PlatformLib::Keychain::Get(KeychainService, KeychainAccount, key)) return Qe::String();
    return key;
}

void UserProfileGameServerSection::ClearSensitiveData() {
    m_UserId = 0;
    PlatformLib::Keychain::Remove(KeychainService, KeychainAccount);
}

void UserProfileGameServerSection::write(ProfileWriter& out) const { out.u64_(m_UserId); }

bool UserProfileGameServerSection::read(ProfileReader& in, u8) {
    m_UserId = in.u64_();
    return in.ok();
}
