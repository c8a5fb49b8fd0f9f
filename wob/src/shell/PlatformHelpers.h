#pragma once
// Folder, device and language queries, table storage names, and the links
// the game opens. The documents folder, cache folder, device type and
// version come from the platform library (Process/PlatformLib/_linux/Device.h).
//
// Links come from outside data (downloaded packages, push payloads), so
// every link goes through isLinkAllowed: only http:// and https:// links of
// at most 2048 bytes without control characters; the browser is started with
// fork and execvp and the link as its one argument, never through a shell.
#include "qe/String.h"

namespace Qe::Fp {
class Model;
}

// The documents folder + "Library/", created when missing.
Qe::String getLibraryPath();
// The cache folder + "/", created when missing.
Qe::String getLibraryCachesPath();
// The device identity the platform library keeps in the keychain stand-in:
// the same in every process of this user. Never logged.
Qe::String getDeviceUID();
// "eng", "fr", "ger", "ita" or "spa" for the first of the preferred
// languages that is exactly "en", "fr", "de", "it" or "es"; "eng" when none
// is. The preferred languages are LANGUAGE's entries as written ("fr_CA" is
// regional French, no match), else the bare language of the first set of
// LC_ALL, LC_MESSAGES and LANG ("de" of "de_DE.UTF-8").
Qe::String appleLanguage();
// The storage name of a downloaded table package: lower-case hexadecimal of
// the first 24 bytes of SHA-256(fileName, one zero byte, deviceId).
void getAndroidEncodedTableName(Qe::EmbeddedString<48>& out, Qe::ConstString fileName, Qe::ConstString deviceId);
// Marks a file as excluded from backups: nothing to do on this platform.
void setSkipBackup(Qe::ConstString path);

// The link rule above.
bool isLinkAllowed(const char* link);
// Each refuses (false, logged) a link the rule does not allow.
bool openLink(const char* link);
bool openPrivacyPolicy();
bool rate();
// An HTTP GET through the platform library's request, not awaited (or
// through the shellHooks.sendPing hook when one is registered).
bool PingURL(const char* link);
// The platform's promotion: nothing on this platform.
void showPromotion();
// Raises the watch-trailer event with the context id (the active table's
// for -1), then has the trailer opened (or the coming-soon message shown).
void watchTrailer(int contextId);

// The program that opens links ("xdg-open"), and the pages the game links
// to; settings with these defaults.
void setLinkOpener(Qe::PureString program);
void setPrivacyPolicyLink(Qe::PureString link);
void setRatingLink(Qe::PureString link);

// Forwards to the GUI skin handler (empty until it registers its hooks).
void ActivateGUISkin(int contextId);
void ActivateGUISkinByIndex(int index);
void RefreshGUISkin(int contextId);
void guiSkinInitialize();
void guiSkinProcess(float dt);
void guiSkinUpdateMaterials(Qe::Fp::Model* model);
bool isGuiSkinChangePrepared();
